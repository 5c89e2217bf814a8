#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <numeric>
#include <filesystem>
#include <thread>
#include <vector>

#include "PlaybackTestSupport.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/StripeOps.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackClock.h"
#include "recording/MediaTimer.h"

namespace kst {
namespace {

using namespace std::chrono_literals;

// Waits (without asserting on time) until done holds; false when it never did within a generous
// guard, which means the threads are stuck.
bool Eventually(const std::function<bool()>& done)
{
    const auto guard = std::chrono::steady_clock::now() + 120s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) {
            return false;
        }
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// The order, across all frame threads, in which frames were decoded and finished (presented).
struct StepLog {
    struct Entry {
        int source;
        uint32_t frame;
        bool finished;
        uint64_t picture; // hash of the decoded picture (decode entries)
    };
    void Add(const Entry& e)
    {
        std::lock_guard<std::mutex> g(mutex);
        entries.push_back(e);
    }
    std::mutex mutex;
    std::vector<Entry> entries;
};

class FinishingRenderer final : public EngineRenderer {
public:
    explicit FinishingRenderer(StepLog& l) : log(l) {}
    bool IsInitialized() const override { return true; }
    int UploadOverlay(int, const uint8_t*, int, int) override { return 0; }
    int UploadLayer(int, int, const uint8_t*, int, int) override { return 0; }
    void PresentFrame(SourceEngine& engine) override
    {
        log.Add({engine.sourceIndex, static_cast<uint32_t>(engine.currentFileFrame), true, 0});
    }
    StepLog& log;
};

uint64_t Hash(const uint8_t* p, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i += 7) {
        h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

class FilePlaybackConcurrencyTest : public ::testing::Test {
protected:
    // The frame threads write to the log until TearDown stops them, also after a failed
    // assertion has left the test body early, so the log outlives the body.
    StepLog log;
    FinishingRenderer renderer{log};
    CMediaTimer playTimer;
    FilePlayback playback;
    // Sources over in-memory files of ten frames, in the barrier.
    void PlayInMemory(int sources)
    {
        test::MakeFileSources(sources, 64, 48);
        for (int i = 0; i < sources; ++i) {
            test::PlayMemoryFile(i, 10, nullptr);
            playback.Barrier().SetPlaying(i, true);
        }
    }
    void TearDown() override
    {
        playback.StopFileFrameThreads();
        Services().renderer = nullptr;
        test::ResetPlaybackWorld();
    }
};

TEST_F(FilePlaybackConcurrencyTest, ThreeFilesPlayTheSameFramesInLockStep)
{
    constexpr int kSources = 3;
    constexpr uint32_t kFrames = 250;
    test::TempFolder dir;
    const std::string path = dir.File("testsrc.avi");
    ASSERT_TRUE(test::MakeTestSource(path, 640, 480, static_cast<int>(kFrames)));
    Services().renderer = &renderer;
    test::MakeFileSources(kSources, 640, 480);
    for (int i = 0; i < kSources; ++i) {
        const std::string copy = dir.File("source" + std::to_string(i) + ".avi");
        std::filesystem::copy_file(path, copy);
        SourceEngine* e = EngineOf(i);
        platform::ScopedLock g(e->Lock());
        e->videoFilePath = copy;
        ASSERT_TRUE(OpenVideoFile(*e));
        e->viewVisible = true;
        FileFrameReaderOf(*e)->SetReadObserver(
            [steps = &log, i](uint32_t n, const uint8_t* bgr, size_t bytes) {
                steps->Add({i, n, false, Hash(bgr, bytes)});
            });
    }
    FilePlaybackClock clock(playback, playTimer);
    clock.SetEndOfPlayback([] { return false; });
    ASSERT_TRUE(playback.StartFileFrameThreads());
    PlayState = kPlaying;
    auto allAtEnd = [] {
        for (int i = 0; i < kSources; ++i) {
            SourceEngine* e = EngineOf(i);
            platform::ScopedLock g(e->Lock());
            if (e->playbackFrame < kFrames) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(Eventually([&] {
        clock.OnTick(playTimer);
        return allAtEnd();
    })) << "playback did not reach the end";
    playback.StopFileFrameThreads();

    std::lock_guard<std::mutex> g(log.mutex);
    std::map<int, std::vector<uint32_t>> decoded;
    std::map<uint32_t, uint64_t> pictureOf;
    for (const auto& e : log.entries) {
        if (e.finished) {
            continue;
        }
        decoded[e.source].push_back(e.frame);
        auto [it, fresh] = pictureOf.emplace(e.frame, e.picture);
        EXPECT_TRUE(fresh || it->second == e.picture) << "source " << e.source << " frame " << e.frame;
    }
    std::vector<uint32_t> expected(kFrames);
    std::iota(expected.begin(), expected.end(), 0u);
    for (int i = 0; i < kSources; ++i) {
        EXPECT_EQ(decoded[i], expected) << "source " << i;
    }
    EXPECT_EQ(pictureOf.size(), kFrames);

    // No source starts frame n + 1 before every source has finished frame n.
    std::map<uint32_t, size_t> lastFinish, firstStart;
    for (size_t at = 0; at < log.entries.size(); ++at) {
        const auto& e = log.entries[at];
        if (e.finished) {
            lastFinish[e.frame] = at;
        } else if (!firstStart.count(e.frame)) {
            firstStart[e.frame] = at;
        }
    }
    for (uint32_t n = 0; n + 1 < kFrames; ++n) {
        ASSERT_TRUE(lastFinish.count(n)) << n;
        EXPECT_LT(lastFinish[n], firstStart[n + 1]) << "frame " << n + 1 << " began before all finished " << n;
    }
}

// Three sources over in-memory files; source 2's file closes 1000 times while a round is open
// and opens again: before sources 0 and 1 finish their frames, while they wait for it, and
// racing its own frame of the round. Each round stays open until the close (source 2 or 0 has
// not run yet) and completes after it; a release the closed file never used runs no frame later.
TEST_F(FilePlaybackConcurrencyTest, ClosingAFileDuringARoundNeverLeavesTheOthersWaiting)
{
    enum class Close { BeforeTheOthersFinish, WhileTheOthersWait, DuringItsOwnFrame };
    constexpr Close kPhases[] = {Close::BeforeTheOthersFinish, Close::WhileTheOthersWait, Close::DuringItsOwnFrame};
    test::MakeFileSources(3, 64, 48);
    for (int i = 0; i < 3; ++i) {
        test::PlayMemoryFile(i, 100, nullptr);
        playback.Barrier().SetPlaying(i, true);
    }
    PlayState = kStopped;
    ASSERT_TRUE(playback.StartFileFrameThreads());
    auto tick = [&](std::initializer_list<int> sources) {
        playback.BeginTick();
        for (int s : sources) {
            playback.Release(s);
        }
        playback.EndTick();
    };
    LockstepBarrier& barrier = playback.Barrier();
    SourceEngine* closing = EngineOf(2);
    for (int k = 0; k < 1000; ++k) {
        const Close phase = kPhases[k % 3];
        const uint64_t round = barrier.Generation();
        ASSERT_EQ(barrier.ParticipantMask(), 7u) << "round " << k << " is not over the three playing sources";
        if (phase == Close::DuringItsOwnFrame) {
            tick({1, 2});
        } else {
            tick({0, 1});
        }
        if (phase == Close::WhileTheOthersWait) {
            ASSERT_TRUE(Eventually([&] { return (barrier.DoneMask() & 3u) == 3u || barrier.Generation() != round; }));
        }
        {
            platform::ScopedLock g(closing->Lock());
            ASSERT_EQ(barrier.Generation(), round) << "round " << k << " ended without source 2";
            playback.CloseSourceFile(*closing);
        }
        if (phase == Close::DuringItsOwnFrame) {
            tick({0});
        }
        ASSERT_TRUE(Eventually([&] { return barrier.Generation() > round; })) << "round " << k << " never completed";
        test::PlayMemoryFile(2, 100, nullptr);
        {
            platform::ScopedLock g(closing->Lock());
            barrier.SetPlaying(2, true);
        }
    }
    EXPECT_EQ(barrier.TimeoutCount(), 0u);
}

// A tick that releases a source whose last round is still open (the play timer runs on while a
// slower source works) lets it run its frame only once that round is over, and the round's end
// alone must wake it: no later tick comes to do so. Repeated, so a wake-up lost between the
// source's look at the round and its sleep would hang an iteration.
TEST_F(FilePlaybackConcurrencyTest, AReleaseDuringAnOpenRoundRunsItsFrameWhenTheRoundEnds)
{
    PlayInMemory(2);
    ASSERT_TRUE(playback.StartFileFrameThreads());
    auto tick = [&](int source) {
        playback.BeginTick();
        playback.Release(source);
        playback.EndTick();
    };
    LockstepBarrier& barrier = playback.Barrier();
    for (int k = 0; k < 500; ++k) {
        const uint64_t round = barrier.Generation();
        const uint64_t ran0 = playback.RoundsOf(0);
        const uint64_t ran1 = playback.RoundsOf(1);
        tick(0);
        ASSERT_TRUE(Eventually([&] { return barrier.DoneMask() == 1u; })) << "iteration " << k;
        tick(0); // source 1 has not run: this frame of source 0 belongs to the next round
        tick(1);
        ASSERT_TRUE(Eventually([&] { return playback.RoundsOf(0) == ran0 + 2 && playback.RoundsOf(1) == ran1 + 1; }))
            << "iteration " << k << ": the second frame of source 0 never ran (frames " << playback.RoundsOf(0) - ran0
            << " and " << playback.RoundsOf(1) - ran1 << ", round " << barrier.Generation() - round << ", done "
            << barrier.DoneMask() << ", taking part " << barrier.ParticipantMask() << ")";
        ASSERT_EQ(barrier.Generation(), round + 1) << "iteration " << k;
        ASSERT_EQ(barrier.DoneMask(), 1u) << "iteration " << k << ": source 0 ran before its round was over";
        tick(1);
        // The count of a frame goes up after its arrival: the next iteration starts from settled counts.
        ASSERT_TRUE(Eventually([&] { return barrier.Generation() == round + 2 && playback.RoundsOf(1) == ran1 + 2; }))
            << "iteration " << k;
    }
    EXPECT_EQ(barrier.TimeoutCount(), 0u);
}

// A source released while its round never completes goes on after the round time-out, and the
// time-out is counted once.
TEST_F(FilePlaybackConcurrencyTest, AReleaseWhoseRoundNeverEndsGoesOnAfterTheTimeOut)
{
    PlayInMemory(2);
    playback.Barrier().SetRoundTimeoutMs(20);
    ASSERT_TRUE(playback.StartFileFrameThreads());
    for (int n = 1; n <= 2; ++n) {
        playback.BeginTick();
        playback.Release(0); // source 1 is never released
        playback.EndTick();
        ASSERT_TRUE(Eventually([&] { return playback.RoundsOf(0) == static_cast<uint64_t>(n); }))
            << "frame " << n << " of source 0 never ran";
    }
    EXPECT_EQ(playback.Barrier().TimeoutCount(), 1u);
    EXPECT_EQ(playback.RoundsOf(1), 0u);
}

TEST_F(FilePlaybackConcurrencyTest, ShutdownEndsThreadsWaitingForARound)
{
    PlayInMemory(2);
    ASSERT_TRUE(playback.StartFileFrameThreads());
    playback.BeginTick();
    playback.Release(0); // source 1 never runs: source 0 waits for it
    playback.EndTick();
    ASSERT_TRUE(Eventually([&] { return playback.Barrier().DoneMask() == 1u; }));
    playback.StopFileFrameThreads();
    EXPECT_FALSE(EngineThreads::Instance().IsFrameThreadRunning(0));
    EXPECT_FALSE(EngineThreads::Instance().IsFrameThreadRunning(1));
    EXPECT_EQ(playback.Barrier().TimeoutCount(), 0u);
}

// The stripe operations share the cores among the sources whose frame threads run.
TEST_F(FilePlaybackConcurrencyTest, TheStripeWorkersKnowHowManySourcesStep)
{
    test::MakeFileSources(3, 64, 48);
    for (int i = 0; i < 3; ++i) {
        test::PlayMemoryFile(i, 10, nullptr);
    }
    ASSERT_TRUE(playback.StartFileFrameThreads());
    EXPECT_EQ(StripeActiveSources(), 3);
    playback.StopFileFrameThreads();
    EXPECT_EQ(StripeActiveSources(), 1);
}

} // namespace
} // namespace kst
