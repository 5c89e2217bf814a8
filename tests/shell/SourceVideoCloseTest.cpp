// A change of the video configuration closes every source's video first: the played files close,
// and the 3D side drops what it reconstructed from them, so the 3D view and its property window
// never show the data of sources that are gone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"

namespace kst {
namespace {

struct CountingThreeDWindows final : ThreeDWindows {
    void SceneDropped() override { ++dropped; }
    void BuildPropertyGrid() override { ++rebuilt; }
    int dropped = 0, rebuilt = 0;
};

TEST(SourceVideoClose, AConfigurationChangeDropsTheThreeDDataOfTheSourcesThatGo)
{
    test::TempFolder dir("kst-close");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    MainFrameCore session;
    CountingThreeDWindows windows;
    session.ThreeD().SetWindows(&windows);
    SynthScene scene = DemoScene();
    scene.width = 160;
    scene.height = 120;
    const std::string video = dir.File("v.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), 3, video, error)) << error;
    CMetr3D& metr = session.ThreeD().Triangulation();
    // Two frames of one reconstructed point, as a reconstruction of the files leaves them.
    const std::string dv3 = dir.File("r.DV3");
    {
        std::ofstream out(dv3);
        out << "1,0.040000,10.0,20.0,30.0,1\n2,0.080000,11.0,21.0,31.0,1\n";
    }
    struct Step {
        const char* name;
        bool cameras;
    };
    const Step steps[] = {{"files to cameras", true}, {"cameras to files", false}, {"files to files", false}};
    ASSERT_TRUE(session.OpenVideoFiles({video, video}, error)) << error;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(metr.LoadDV3(dv3), Dv3Load::kLoaded);
        ASSERT_TRUE(metr.Has3DData());
        const int dropped = windows.dropped, rebuilt = windows.rebuilt;
        if (s.cameras) {
            CameraSetup setup;
            setup.count = 2;
            setup.width = 160;
            setup.height = 120;
            ASSERT_TRUE(session.OpenCameras(setup, error)) << error;
        } else {
            ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
        }
        EXPECT_FALSE(metr.Has3DData());
        EXPECT_GT(windows.dropped, dropped);
        EXPECT_GT(windows.rebuilt, rebuilt);
    }
    session.ThreeD().SetWindows(nullptr);
}

TEST(SourceVideoClose, ChangingTheRecordingFolderClosesEachFileOnce)
{
    test::TempFolder dir("kst-close-folder");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    MainFrameCore session;
    const std::string first = dir.File("a.avi"), second = dir.File("b.avi");
    std::string error;
    for (const std::string& video : {first, second}) {
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 3, video, error)) << error;
    }
    ASSERT_TRUE(session.OpenVideoFiles({first, second}, error)) << error;
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    // Closing the files and the factory settings that follow both close every file source's file.
    session.ChangeRecordingFolder(dir.File("database"));
    const std::vector<std::string> lines = test::LogLinesSince(mark);
    EXPECT_EQ(test::CountLines(lines, "C109 File " + first + " closed for View 1"), 1);
    EXPECT_EQ(test::CountLines(lines, "C109 File " + second + " closed for View 2"), 1);
    int closes = 0;
    for (const std::string& l : lines) {
        closes += l.rfind("C109 ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(closes, 2);
    ExperimentDb().ClearExperiments();
}

} // namespace
} // namespace kst
