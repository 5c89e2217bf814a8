/*
 * Checks that log entries written from several threads at once keep the file and line of their own
 * writer. Each message encodes its thread and entry number, from which a subscriber rebuilds the
 * expected location and counts the differences. The main thread joins the writers before it reads
 * the counters, which is why it needs no lock there.
 */
#include "foundation/MorvLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace kst {
namespace {

// Checks on every notification that the entry carries the location of the thread that wrote it.
class LocationChecker : public MorvLogSubscriber {
public:
    void OnLogMessage(int, const std::string& fileName, int line, const platform::SystemTime&,
                      const std::string& message, int, int64_t) override {
        // If the message cannot be parsed these stay at -1, and the entry is counted as a
        // mismatch.
        int thread = -1;
        int n = -1;
        std::sscanf(message.c_str(), "thread %d entry %d", &thread, &n);
        char expected[32];
        std::snprintf(expected, sizeof expected, "thread%d.cpp", thread);
        // Notifications may arrive from several writers at once, and the counters are shared.
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        if (fileName != expected || line != thread * 1000 + n) {
            ++mismatches;
        }
    }
    std::mutex mutex;
    int calls = 0;
    int mismatches = 0;
};

TEST(MorvLogConcurrencyTest, EntriesKeepTheirWritersLocation) {
    MorvLog log;
    LocationChecker checker;
    log.Subscribe(&checker);
    constexpr int kThreads = 4;
    constexpr int kEntries = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            char file[32];
            std::snprintf(file, sizeof file, "thread%d.cpp", t);
            for (int i = 0; i < kEntries; ++i) {
                if (i % 2 == 0) {
                    log.LogAt(file, t * 1000 + i, 0, "C001", "thread %d entry %d", t, i);
                } else {
                    // Other threads can log between these two calls, so the location must be held
                    // per thread for Log to find its own.
                    log.SetLocation(file, t * 1000 + i, 0);
                    log.Log("C002", "thread %d entry %d", t, i);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    log.Unsubscribe(&checker);
    EXPECT_EQ(checker.calls, kThreads * kEntries);
    EXPECT_EQ(checker.mismatches, 0);
    EXPECT_EQ(log.GetLastIndex(), kThreads * kEntries - 1);
    // Every held slot is a whole entry of one writer.
    for (int64_t i = log.GetLastIndex() - 999; i <= log.GetLastIndex(); ++i) {
        const MorvLogEntry e = log.GetEntry(i);
        EXPECT_TRUE(e.code == "C001" || e.code == "C002");
        EXPECT_EQ(e.message.rfind("thread ", 0), 0u);
    }
}

} // namespace
} // namespace kst
