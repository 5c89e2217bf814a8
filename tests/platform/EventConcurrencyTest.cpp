/*
 * Checks the events, the posted message queue and the worker thread with real threads running
 * against each other. The tests force the orders that matter by spinning on atomic counters or by
 * joining, not by sleeping, so they do not depend on how fast a thread gets scheduled. Waits
 * without a time limit mean that a lost wake shows up as a hanging test.
 */
#include "platform/Event.h"
#include "platform/PostedMessages.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kst::platform {
namespace {

TEST(EventConcurrencyTest, AutoResetWakesExactlyOneOfTwoWaiters) {
    Event ev(false, false);
    std::atomic<int> woken{0};
    std::atomic<int> started{0};
    auto waiter = [&] {
        // Counted before the wait, so Set may run while a thread has not yet reached Wait. That
        // loses nothing: an auto-reset event stays set until a wait takes it.
        started.fetch_add(1);
        if (ev.Wait(kInfinite)) woken.fetch_add(1);
    };
    std::thread a(waiter), b(waiter);
    while (started.load() < 2) std::this_thread::yield();
    ev.Set();
    // Exactly one is released; the second Set releases the other.
    while (woken.load() < 1) std::this_thread::yield();
    // The released waiter took the signal before it raised woken, so the event must be clear by
    // now.
    EXPECT_FALSE(ev.IsSet());
    EXPECT_EQ(woken.load(), 1);
    ev.Set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(EventConcurrencyTest, ManualResetWakesAll) {
    // The first argument selects manual reset, the second is the initial state.
    Event ev(true, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] {
        if (ev.Wait()) woken.fetch_add(1);
    });
    // Some threads may get to Wait only after this call; they still pass, because the event stays
    // set until Reset.
    ev.Set();
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken.load(), 4);
    EXPECT_TRUE(ev.IsSet());
    ev.Reset();
    // A timeout of 0 only polls, so this returns at once.
    EXPECT_FALSE(ev.Wait(0));
}

TEST(EventConcurrencyTest, WaitForAllOverNineEvents) {
    std::vector<std::unique_ptr<Event>> evs;
    std::vector<Event*> ptrs;
    for (int i = 0; i < 9; ++i) {
        evs.push_back(std::make_unique<Event>(false, false));
        ptrs.push_back(evs.back().get());
    }
    // Eight of nine set: times out, and consumes nothing.
    for (int i = 0; i < 8; ++i) ptrs[i]->Set();
    // A wait that took the events one by one would have cleared some of the eight before timing
    // out, and the next wait could then never finish.
    EXPECT_EQ(WaitForAll(ptrs, 20), kWaitTimeout);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(ptrs[i]->IsSet());

    std::thread setter([&] { ptrs[8]->Set(); });
    EXPECT_EQ(WaitForAll(ptrs, kInfinite), 0);
    setter.join();
    // The successful wait consumed the signal of all nine auto-reset events.
    for (Event* e : ptrs) EXPECT_FALSE(e->IsSet());
}

TEST(EventConcurrencyTest, WaitForAnyReturnsSignalledIndex) {
    Event a, b, c;
    Event* ptrs[] = {&a, &b, &c};
    EXPECT_EQ(WaitForAny(ptrs, 0), kWaitTimeout);
    std::thread t([&] { c.Set(); });
    // The result is the position in the array: c stands third, so 2. That wait also resets c, as
    // checked below.
    EXPECT_EQ(WaitForAny(ptrs, kInfinite), 2);
    t.join();
    EXPECT_FALSE(c.IsSet());
}

TEST(EventConcurrencyTest, PostedMessagesArriveInOrderOnReceiver) {
    MessageReceiver receiver;
    const ReceiverId id = receiver.Id();
    WorkerThread worker;
    // The lambda holds the id by value and not the receiver, so the worker reaches the queue
    // through Post alone.
    worker.Start("poster", [id](std::stop_token) {
        for (int i = 0; i < 500; ++i) Post(id, kWmUser + 3, static_cast<uint64_t>(i), -i);
    });
    for (int i = 0; i < 500; ++i) {
        PostedMessage m;
        ASSERT_TRUE(receiver.Get(m, kInfinite));
        EXPECT_EQ(m.msg, kWmUser + 3);
        // Message 7 must carry 7 and -7; a lost, doubled or swapped message breaks the match from
        // there on.
        EXPECT_EQ(m.wParam, static_cast<uint64_t>(i));
        EXPECT_EQ(m.lParam, -i);
    }
    worker.Join();
}

TEST(EventConcurrencyTest, PostToGoneReceiverIsDropped) {
    ReceiverId id;
    {
        MessageReceiver r;
        id = r.Id();
        EXPECT_TRUE(Post(id, 1));
    }
    // The id outlives its receiver, and Post reports the failure by returning false.
    EXPECT_FALSE(Post(id, 1));
}

TEST(EventConcurrencyTest, AClearedWakeCallbackIsNeverCalledAfterwards) {
    // A window's adapter clears its wake callback and is destroyed while a worker keeps posting:
    // once SetWakeCallback(nullptr) has returned, no wake may still reach the destroyed owner.
    MessageReceiver receiver;
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop.load()) Post(receiver.Id(), 1);
    });
    // Many rounds give the clearing a chance to meet a wake in progress at different moments.
    for (int round = 0; round < 2000; ++round) {
        auto owner = std::make_unique<std::atomic<int>>(0);
        // The callback holds a bare pointer and does not keep the owner alive. The spin below
        // makes sure that wakes are arriving when the callback is cleared.
        receiver.SetWakeCallback([o = owner.get()] { o->fetch_add(1); });
        while (owner->load() == 0) std::this_thread::yield();
        receiver.SetWakeCallback(nullptr);
        owner.reset(); // a late wake would now write to freed memory (caught by the sanitizers)
        // Takes out what was posted during the round, so the queue does not grow over all rounds.
        receiver.Pump([](const PostedMessage&) {});
    }
    stop.store(true);
    poster.join();
}

TEST(EventConcurrencyTest, WorkerThreadStopsOnRequest) {
    Event tick(false, false);
    std::atomic<int> turns{0};
    WorkerThread w;
    ASSERT_TRUE(w.Start("stopper", [&](std::stop_token st) {
        while (!st.stop_requested()) {
            // Nobody sets tick, so the wait runs out each time and the loop looks at the stop
            // request again.
            tick.Wait(10);
            turns.fetch_add(1);
        }
    }));
    // A second Start is refused while the first function is still running.
    EXPECT_FALSE(w.Start("again", [](std::stop_token) {}));
    w.RequestStop();
    w.Join();
    EXPECT_FALSE(w.IsRunning());
}

} // namespace
} // namespace kst::platform
