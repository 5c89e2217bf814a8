// What opening a video file in a file source does to the source, through the session's own open
// path (the one kst-run and the windows use): the recorder's rate, the time-stamp block of the
// program's recordings, the noise meter, the playback position and the engine's frame rate.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/PlaybackControls.h"
#include "experiments/ExperimentList.h"
#include "shell/FrameExperimentFixture.h"
#include "recording/AviReader.h"
#include "recording/AviTestMedia.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

class SourceOpenVideoFileTest : public ::testing::Test {
protected:
    // Writes a plain synthetic clip without the recorder's time-stamp block. It checks with EXPECT
    // because a fatal assertion cannot be used in a function that returns a value.
    std::string Foreign(const std::string& name, double rate, int frames = 4)
    {
        SynthScene scene = DemoScene();
        scene.width = 320;
        scene.height = 240;
        scene.frameRate = rate;
        const std::string path = dir.File(name);
        std::string error;
        EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), frames, path, error)) << error;
        return path;
    }
    // Writes its clip through the recording helper, so the file carries the block in its header
    // that marks the program's own recordings.
    std::string Recording(const std::string& name, float rate)
    {
        test::RecordingPlan plan;
        plan.width = 320;
        plan.height = 240;
        plan.frames = 4;
        plan.fps = rate;
        const std::string path = dir.File(name);
        std::string error;
        EXPECT_TRUE(test::WriteRecording(path, plan, &error)) << error;
        return path;
    }
    void Open(const std::string& path)
    {
        std::string error;
        ASSERT_TRUE(session.OpenFileInSource(0, path, error)) << error;
    }
    // Looks the engine up on each call instead of keeping a reference across an open. Source 0
    // must exist, as the pointer is not checked.
    SourceEngine& Engine() { return *session.Engine(0); }

    test::TempFolder dir{"kst-openvideo"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    MainFrameCore session;
};

TEST_F(SourceOpenVideoFileTest, TheProgramsRecordingGivesItsTimeStampBlockAndAnotherFileNone)
{
    const std::string recording = Recording("own.avi", 25.0f);
    Open(recording);
    AviReader avi(recording);
    ASSERT_TRUE(avi.IsFileOpen());
    // The expected block is read straight from the file with a separate reader. It must not be all
    // zeros, or an engine that never filled its copy would pass too.
    std::array<uint8_t, 16> expected{};
    avi.GetHeaderReserved(expected.data());
    ASSERT_NE(expected, (std::array<uint8_t, 16>{})) << "the recorder writes its block";
    {
        // The inner block gives the lock back before the next file is opened.
        platform::ScopedLock g(Engine().Lock());
        EXPECT_EQ(Engine().fileFirstTimeStamp, expected);
        EXPECT_TRUE(Engine().HasValidVideoFile());
    }
    // Opens in the same source, so a block left over from the recording would show up here.
    Open(Foreign("other.avi", 25.0));
    platform::ScopedLock g(Engine().Lock());
    EXPECT_FALSE(Engine().HasValidVideoFile());
    EXPECT_EQ(Engine().fileFirstTimeStamp, (std::array<uint8_t, 16>{})) << "nothing left of the last file";
}

TEST_F(SourceOpenVideoFileTest, ANewFileStartsTheNoiseMeterAndThePlaybackPositionAgain)
{
    // Eight frames, so that position 5 set below lies inside the old file and the new one. Neither
    // the file's end nor its length can then explain the reset.
    Open(Foreign("first.avi", 25.0, 8));
    {
        // A noisy picture for the meter's whole measuring window.
        platform::ScopedLock g(Engine().Lock());
        const KST_Frame& f = *Engine().FullFrame();
        // A fixed seed gives the same noise on each run. The top byte is taken because the low
        // bits of such a generator repeat after a short period.
        uint32_t seed = 7;
        for (int n = 0; n < 32; ++n) {
            uint8_t* px = Engine().WorkingFrame();
            // Covers the whole buffer, height times stride in bytes, and not just one channel.
            for (int i = 0; i < f.height * f.stride32; ++i) {
                seed = seed * 1664525u + 1013904223u;
                px[i] = static_cast<uint8_t>(seed >> 24);
            }
            Engine().MeasureFrameNoise();
        }
        // Without noise measured here, the zero expected after the second open would prove
        // nothing.
        ASSERT_GT(Engine().GetFrameNoise(), 0.0f);
        Engine().playbackFrame = 5;
        Engine().currentFileFrame = 5;
    }
    GlobalFrame.store(5);
    Open(Foreign("second.avi", 25.0, 8));
    platform::ScopedLock g(Engine().Lock());
    EXPECT_EQ(Engine().GetFrameNoise(), 0.0f);
    EXPECT_EQ(GlobalFrame.load(), 0u);
    EXPECT_EQ(Engine().playbackFrame, 0u);
    // The frame of the file goes back to -1, before the first frame, while the playback position
    // goes back to 0.
    EXPECT_EQ(Engine().currentFileFrame, -1);
    EXPECT_TRUE(Engine().geometryChanged);
}

TEST_F(SourceOpenVideoFileTest, TheFilesRateBecomesTheEnginesUnlessFloatOutputKeepsAnExperimentsFixedRate)
{
    // The experiment's sessions fixed 30 frames per second.
    const std::string file = Foreign("twenty.avi", 20.0);
    Open(file);
    test::SelectedExperiment experiment(session);
    // An experiment fixes a rate only once it holds a session, so one is added before the cases
    // run.
    ExperimentDb().Experiment(experiment.Index())->sessions.push_back(std::make_unique<KST_Trial>());
    struct Case {
        int kind;
        bool sessions;
        int engineRate;
    };
    const Case cases[] = {
        {1, true, 20},  // coordinate words follow the file
        {5, true, 30},  // float values keep the experiment's rate
        {6, true, 30},
        {5, false, 20}, // no fixed rate: the file's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.sessions ? " with sessions" : " without"));
        // Index -1 selects no experiment, which stands for the case without a fixed rate.
        ExperimentDb().SetCurExperimentIndex(c.sessions ? experiment.Index() : -1);
        session.SetDataOutputKind(c.kind);
        if (SourceEngine* e = session.Engine(0)) {
            platform::ScopedLock g(e->Lock());
            // The rate has to be set back to 30 in each round. The first case leaves the engine at
            // 20, and the second would then find 20 where it expects 30.
            e->SetNominalFrameRate(30);
        }
        Open(file);
        platform::ScopedLock g(Engine().Lock());
        // The file's own rate is 20 in each case, whatever the engine runs at; only the engine's
        // rate depends on output kind and sessions.
        EXPECT_EQ(Engine().fileFrameRate, 20);
        EXPECT_EQ(Engine().GetFrameRate(), c.engineRate);
        // The recorder always plays the file at its own rate.
        EXPECT_EQ(Engine().GetRecorderNominalRate(), 20);
    }
}

} // namespace
} // namespace kst
