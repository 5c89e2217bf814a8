#pragma once
#include <cstdint>
#include <vector>

namespace kst {

// The older acquisition system's client library. Every call returns 0 on success.
// Required: all three operations. The system calls MV_InitClientEx3 once before any send and
// MV_CloseClient once after the last.
class MorvClient {
public:
    virtual ~MorvClient() = default;
    virtual int MV_InitClientEx3(int flags, const char* server, void* window) = 0;
    // One word with a 40-bit time stamp: the low 32 bits, then bits 32-39.
    virtual int MV_SendTimestampedUserEventWord(uint32_t word, uint32_t ticksLow, uint32_t ticksHigh) = 0;
    virtual int MV_CloseClient() = 0;
};

// In-process stand-in for the client library: records every word with its reassembled tick count;
// tests script the results.
class SimulatedMorvClient final : public MorvClient {
public:
    struct SentWord {
        uint16_t word;
        uint64_t ticks;
        bool operator==(const SentWord&) const = default;
    };

    int MV_InitClientEx3(int flags, const char* server, void* window) override;
    int MV_SendTimestampedUserEventWord(uint32_t word, uint32_t ticksLow, uint32_t ticksHigh) override;
    int MV_CloseClient() override;

    int initResult = 0;
    int sendResult = 0;
    int initCalls = 0;
    int closeCalls = 0;
    std::vector<SentWord> sent;
    // Calls whose arguments were out of range for their field (a word above 16 bits, a high part
    // above 8 bits): counted so tests see the caller widened them correctly.
    int malformedCalls = 0;
};

} // namespace kst
