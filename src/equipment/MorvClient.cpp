/*
 * Keeps sent words and call counts in memory and returns the results a test has set.
 */
#include "equipment/MorvClient.h"

namespace kst {

int SimulatedMorvClient::MV_InitClientEx3(int, const char*, void*) {
    ++initCalls;
    return initResult;
}

int SimulatedMorvClient::MV_SendTimestampedUserEventWord(uint32_t word, uint32_t ticksLow, uint32_t ticksHigh) {
    if (word > 0xFFFFu || ticksHigh > 0xFFu) {
        ++malformedCalls;
    }
    if (sendResult == 0) {
        // Malformed calls are recorded too, with the word cut to 16 bits: 0x12345 becomes 0x2345.
        // High 1 and low 2 join as 0x100000002.
        sent.push_back({static_cast<uint16_t>(word), (static_cast<uint64_t>(ticksHigh) << 32) | ticksLow});
    }
    return sendResult;
}

int SimulatedMorvClient::MV_CloseClient() {
    ++closeCalls;
    return 0;
}

} // namespace kst
