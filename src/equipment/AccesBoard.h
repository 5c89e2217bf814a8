#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/RecursiveLock.h"

namespace kst {

// The digital I/O board's driver. Required: all operations; offsets are absolute port addresses.
class IoBoardDriver {
public:
    virtual ~IoBoardDriver() = default;
    virtual void OutPortB(uint32_t address, uint8_t value) = 0;
    virtual void ForgetIRP(int card) = 0;
    virtual void CloseCard(int card) = 0;
    // The request word goes to the board each time it changes: its low byte raised while a
    // recording's files are open ahead of its start, cleared when the recorder starts.
    virtual void WriteRequestWord(uint16_t word) = 0;
};

// Stand-in driver that records every register write and call.
class SimulatedIoBoardDriver final : public IoBoardDriver {
public:
    struct Write {
        uint32_t address;
        uint8_t value;
        bool operator==(const Write&) const = default;
    };
    void OutPortB(uint32_t address, uint8_t value) override { writes.push_back({address, value}); }
    void ForgetIRP(int) override { ++forgetCalls; }
    void CloseCard(int) override { ++closeCalls; }
    void WriteRequestWord(uint16_t word) override { requestWords.push_back(word); }

    std::vector<Write> writes;
    std::vector<uint16_t> requestWords; // every request word handed over, in order
    int forgetCalls = 0;
    int closeCalls = 0;
};

// The process-wide I/O board: the acquisition clock, the equipment mode register and each frame's
// coordinate words for output.
//
// Threads: the output words are written by the frame thread of source 0 and read by the board layer,
// both under the board lock; the rest is called from the user-interface thread or under an engine
// lock. The lock lives as long as the object, so Close may be called any number of times and later
// calls are safe.
class AccesBoard {
public:
    static constexpr uint32_t kModeRegister = 14;
    static constexpr uint32_t kCloseRegister = 13;
    static constexpr int kMaxOutputWords = 64;

    AccesBoard() = default;
    ~AccesBoard();
    AccesBoard(const AccesBoard&) = delete;
    AccesBoard& operator=(const AccesBoard&) = delete;

    // The board layer opens the board with its driver at a base address.
    void Open(std::shared_ptr<IoBoardDriver> driver, uint32_t baseAddress);
    void Close();

    bool IsOpen() const;
    bool HasClock() const;
    int GetFramePeriodUs() const;
    uint16_t GetInputWord() const;
    double GetClockRate() const;

    void RaiseRequest();
    void ClearRequest();
    uint16_t GetRequestWord() const;

    // Copies the frame's words (at most kMaxOutputWords; a negative count or null words stores none).
    void SetOutputWords(int count, const uint16_t* words);
    // The board layer's side: the words stored for output.
    std::vector<uint16_t> GetOutputWords() const;

    void SetMode(int mode);
    int GetMode() const;

    // The board layer's side: what the board reports.
    void SetInputWords(uint16_t first, uint16_t second);
    void SetClockRate(double rate);
    void SetTiming(int a, int b);

private:
    void SetRequestWord(uint16_t word); // board lock held

    mutable platform::RecursiveLock lock_;
    std::shared_ptr<IoBoardDriver> driver_;
    uint32_t base_ = 0;
    bool open_ = false;
    uint16_t input_[2] = {0, 0};
    uint16_t request_ = 0;
    int position_ = 0;
    int count_ = 0;
    uint16_t words_[kMaxOutputWords] = {};
    double clockRate_ = 0.0;
    int timing_[2] = {0, 0};
    int mode_ = 0;
};

} // namespace kst
