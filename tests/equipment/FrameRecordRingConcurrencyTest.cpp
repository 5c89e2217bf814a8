#include "equipment/FrameRecordRing.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace kst {
namespace {

// A frame thread writes while the synchronisation thread reads and the user-interface thread
// prepares the ring for a new recording: every record read is whole and frames come in order
// between preparations.
TEST(FrameRecordRingConcurrencyTest, WriterReaderAndPrepareStayConsistent) {
    FrameRecordRing ring;
    ring.Prepare(2, {3, false, 2});
    constexpr int kFrames = 20000;
    std::atomic<bool> writerDone{false};
    std::atomic<int> accepted{0};

    std::thread writer([&] {
        for (int f = 0; f < kFrames; ++f) {
            const float v = static_cast<float>(f);
            const float xy[] = {v, v, v, v, v, v};
            const uint32_t events[] = {static_cast<uint32_t>(f), static_cast<uint32_t>(f)};
            if (ring.Write(f, f / 30.0, xy, 0, events)) {
                accepted.fetch_add(1);
            }
        }
        writerDone = true;
    });
    std::thread preparer([&] {
        for (int i = 0; i < 20; ++i) {
            ring.Prepare(2, {3, false, 2});
            std::this_thread::yield();
        }
    });

    int read = 0;
    int torn = 0;
    FrameRecord r;
    while (!writerDone.load() || ring.HasUnread()) {
        int frame = 0;
        double time = 0.0;
        if (!ring.PeekUnread(frame, time, &r)) {
            std::this_thread::yield();
            continue;
        }
        for (float p : r.positions) {
            torn += p != static_cast<float>(frame) ? 1 : 0;
        }
        for (uint32_t e : r.events) {
            torn += e != static_cast<uint32_t>(frame) ? 1 : 0;
        }
        ring.Pop();
        ++read;
    }
    writer.join();
    preparer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_LE(read, accepted.load());
    EXPECT_EQ(static_cast<uint64_t>(accepted.load()) + ring.GetDroppedCount(), static_cast<uint64_t>(kFrames));
}

} // namespace
} // namespace kst
