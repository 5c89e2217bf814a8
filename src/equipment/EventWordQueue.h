#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "equipment/DeviceClient.h"

namespace kst {

class LoadedModule;
class MorvClient;

// Shows a warning to the user (a message box with an OK button); installed by the main frame.
using EquipmentWarningSink = std::function<void(const std::string& text)>;

// Time-stamped coordinate words on their way to the acquisition system: 80 slots of up to six words,
// one slot per frame, each stamped with the frame's recording time and sent as ticks of 1/40000 s
// from the recording's time zero.
//
// Threads: only the frame thread of source 0 adds, closes, flushes and sends, under that source's
// engine lock; the other setters are called under the same lock. IsOutputWorking may be read from
// any thread.
class EventWordQueue {
public:
    static constexpr int kSlotCount = 80;
    static constexpr int kWordsPerSlot = 6;
    static constexpr double kTicksPerSecond = 40000.0;

    enum ClientMode { kNoClient = -1, kOlderClient = 0, kDeviceClient = 1 };

    struct Slot {
        double time = 0.0;
        std::array<uint16_t, kWordsPerSlot> words{};
        int count = 0; // words added before the slot was closed
    };

    EventWordQueue();
    ~EventWordQueue();
    EventWordQueue(const EventWordQueue&) = delete;
    EventWordQueue& operator=(const EventWordQueue&) = delete;

    void SetWarningSink(EquipmentWarningSink sink) { warn_ = std::move(sink); }

    // Connects the older system's client (not owned; it must outlive the connection). On a failed
    // initialisation the queue stays unconnected and logs the result. True when connected.
    bool ConnectOlderClient(MorvClient* client, void* window);
    // MV_CloseClient when connected to the older client; the queue is then unconnected.
    void CloseOlderClient();
    // Loads the device-client module from an absolute path named in the settings; true when
    // connected. Failures show the warning of the missing piece and leave the queue unconnected.
    bool LoadDeviceClient(const std::string& modulePath);

    void Reset();
    // Stores the word in the current slot; words beyond the sixth of a frame are dropped (counted).
    void AddWord(uint16_t word);
    void SetSlotTime(double seconds);
    void NextSlot();
    // Sends every closed slot, oldest first, then empties the queue. Nothing in mode -1.
    void Flush();
    void SetCurrentTime(double seconds);
    // Sends one word at once with the current ticks, then current ticks + 1.
    void SendWord(uint16_t word);

    // Ticks for a time: time zero + seconds x 40000, truncated.
    uint64_t TicksFor(double seconds) const;

    int GetClientMode() const { return mode_; }
    bool IsConnected() const { return connected_; }
    // False once a send or the connection has failed: the output is shown as not working.
    bool IsOutputWorking() const { return outputWorking_.load(std::memory_order_acquire); }

    void ResetWordsAdded() { wordsAdded_ = 0; }
    int GetWordsAdded() const { return wordsAdded_; }
    // Words per slot, kept within 0..6.
    void SetWordsPerSlot(int count);
    int GetWordsPerSlot() const { return wordsPerSlot_; }
    int GetWriteIndex() const { return writeIndex_; }
    int GetReadIndex() const { return readIndex_; }
    const Slot& GetSlot(int i) const { return slots_[static_cast<size_t>(i)]; }
    uint64_t GetDroppedWordCount() const { return droppedWords_; }
    // Words the client took (its call succeeded), since construction; read from any thread.
    uint64_t GetDeliveredWordCount() const { return wordsDelivered_.load(std::memory_order_relaxed); }

    bool IsSendNow() const { return sendNow_; }
    void SetSendNow(bool flag) { sendNow_ = flag; }
    uint64_t GetTimeZero() const { return timeZero_; }
    void SetTimeZero(uint64_t ticks) { timeZero_ = ticks; }
    void SetRequestFlags(bool timeZero, bool fileName) {
        requestTimeZero_ = timeZero;
        requestFileName_ = fileName;
    }
    bool IsTimeZeroRequested() const { return requestTimeZero_; }
    bool IsFileNameRequested() const { return requestFileName_; }
    uint64_t GetCurrentTicks() const { return currentTicks_; }

private:
    bool SendOne(uint16_t word, uint64_t ticks);
    void Warn(const std::string& text);
    void ReportFailure(const char* what, int result);
    void Disconnect();

    int mode_ = kNoClient;
    bool connected_ = false;
    int wordsAdded_ = 0;
    int wordsPerSlot_ = 0;
    int writeIndex_ = 0;
    int readIndex_ = 0;
    std::array<Slot, kSlotCount> slots_{};
    bool sendNow_ = false;
    uint64_t timeZero_ = 0;
    bool requestTimeZero_ = false;
    bool requestFileName_ = false;
    uint64_t currentTicks_ = 0;
    uint64_t droppedWords_ = 0;
    std::atomic<bool> outputWorking_{true};
    std::atomic<uint64_t> wordsDelivered_{0};
    bool failureLogged_ = false;

    MorvClient* olderClient_ = nullptr;
    std::unique_ptr<LoadedModule> module_;
    TVADAQStartedFn daqStarted_ = nullptr;
    GetRecordingTimeZeroFn getTimeZero_ = nullptr;
    GetRecordingFileNameFn getFileName_ = nullptr;
    SendTimeStampedEventWordsFn sendWords_ = nullptr;

    EquipmentWarningSink warn_;
};

} // namespace kst
