/*
 * Tests a worker thread in two situations: the name the system shows for it, and its destruction
 * from inside its own body.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <pthread.h>

#include "platform/Event.h"

namespace kst::platform {
namespace {

TEST(ThreadConcurrencyTest, WorkerRunsUnderItsNameCutTo15Characters) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {{"frame-3", "frame-3"}, {"recorder-thread-number-3", "recorder-thread"}};
    for (const auto& c : cases) {
        std::string seen;
        WorkerThread w;
        ASSERT_TRUE(w.Start(c.name, [&seen](std::stop_token) {
            char buf[32] = {};
            // Linux keeps 15 characters and a terminating null, so "recorder-thread-number-3"
            // reads back as "recorder-thread".
            pthread_getname_np(pthread_self(), buf, sizeof buf);
            seen = buf;
        }));
        // Joining first makes the worker's unlocked write to the string visible here.
        w.Join();
        EXPECT_EQ(seen, c.shown);
    }
}

TEST(ThreadConcurrencyTest, WorkerMayBeReleasedFromItsOwnBody) {
    auto owned = std::make_unique<WorkerThread>();
    Event started(true, false);
    Event released(true, false);
    ASSERT_TRUE(owned->Start("self-release", [&](std::stop_token st) {
        // Holds the body until Start has returned, since Start is still using the object that the
        // next line destroys.
        started.Wait();
        owned.reset(); // joining itself would abort the process
        // The token is the body's own copy and shares the stop state, so it can be asked after the
        // worker is gone.
        EXPECT_TRUE(st.stop_requested());
        released.Set();
    }));
    started.Set();
    EXPECT_TRUE(released.Wait());
}

} // namespace
} // namespace kst::platform
