// A device-client module for tests: exports the four entry points and records every word with its
// ticks; TestDeviceClientTake lets the test read them back. Built without
// KST_TEST_DEVICE_CLIENT_COMPLETE it lacks GetRecordingFileName. With KST_TEST_DEVICE_CLIENT_LOG
// naming a file, every word is also appended there as a "word,ticks" line (hexadecimal word), so a
// test can read what a program that loaded the module sent.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {
std::mutex gLock;
std::vector<uint16_t> gWords;
std::vector<int64_t> gTicks;
int gSendResult = 0;
} // namespace

extern "C" {

__attribute__((visibility("default"))) int TVADAQStarted() {
    return 0;
}

__attribute__((visibility("default"))) int GetRecordingTimeZero(int64_t* ticks) {
    if (ticks != nullptr) {
        *ticks = 0;
    }
    return 0;
}

#ifdef KST_TEST_DEVICE_CLIENT_COMPLETE
__attribute__((visibility("default"))) int GetRecordingFileName(char* name, int capacity) {
    if (name != nullptr && capacity > 0) {
        name[0] = '\0';
    }
    return 0;
}
#endif

__attribute__((visibility("default"))) int SendTimeStampedEventWords(const uint16_t* words, const int64_t* ticks,
                                                                     int count) {
    std::lock_guard<std::mutex> guard(gLock);
    const char* logPath = std::getenv("KST_TEST_DEVICE_CLIENT_LOG");
    std::FILE* log = logPath != nullptr ? std::fopen(logPath, "a") : nullptr;
    for (int i = 0; i < count; ++i) {
        gWords.push_back(words[i]);
        gTicks.push_back(ticks[i]);
        if (log != nullptr) {
            std::fprintf(log, "%04X,%" PRId64 "\n", static_cast<unsigned>(words[i]), ticks[i]);
        }
    }
    if (log != nullptr) {
        std::fclose(log);
    }
    return gSendResult;
}

// Copies up to max received (word, ticks) pairs out and forgets all; returns how many were held.
__attribute__((visibility("default"))) int TestDeviceClientTake(uint16_t* words, int64_t* ticks, int max) {
    std::lock_guard<std::mutex> guard(gLock);
    const int n = static_cast<int>(gWords.size());
    for (int i = 0; i < n && i < max; ++i) {
        words[i] = gWords[static_cast<size_t>(i)];
        ticks[i] = gTicks[static_cast<size_t>(i)];
    }
    gWords.clear();
    gTicks.clear();
    return n;
}

__attribute__((visibility("default"))) void TestDeviceClientSetSendResult(int result) {
    std::lock_guard<std::mutex> guard(gLock);
    gSendResult = result;
}
}
