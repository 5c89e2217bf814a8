// A window's edit saved through the running main frame into the selected experiment's current
// overlay: one block rewritten in place, nothing written without an experiment.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ExperimentTestSupport.h"
#include "engine/SourceEngine.h"
#include "experiments/ExperimentList.h"
#include "platform/SafeFiles.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"

namespace kst {
namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int DifferentBytes(const std::string& a, const std::string& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

void SetThreshold(MainFrameCore& core, int value)
{
    SourceEngine& e = *core.Engine(0);
    platform::ScopedLock g(e.Lock());
    e.SetBodyThreshold(value);
}

TEST(OverlayBlockUpdate, AnEditOfTheRunningSourceRewritesItsBlockOfTheCurrentOverlay)
{
    test::TempFolder root("overlay_block");
    const std::string r = root.Path().string();
    ASSERT_EQ(test::RunTool({"create", r, "Exp"}), 0);
    const std::string video = root / "v.avi";
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, video, error)) << error;

    MainFrameCore core;
    // Without sources, and with sources but no experiment, nothing is written.
    EXPECT_EQ(core.UpdateOverlaySettingsBlock(10072, 0), OverlaySave::NotSaved);
    ASSERT_TRUE(core.OpenVideoFiles({video}, error)) << error;
    core.UseObjectContourTracker(0);
    ExperimentDb().ClearExperiments();
    EXPECT_EQ(core.UpdateOverlaySettingsBlock(10072, 0), OverlaySave::NotSaved);

    ASSERT_NE(ExperimentDb().OpenExperiment(r, "Exp"), nullptr);
    const std::string path = ExperimentDb().CurrentOverlaySettingsPath();
    ASSERT_FALSE(path.empty());
    // The sources' whole settings first (the experiment's file was written for its creation), then
    // the one changed value.
    SetThreshold(core, 40);
    ASSERT_EQ(core.Store()->SaveOverlaySettingsAndIndex(), OverlaySave::WholeFile);
    const std::string before = ReadAll(path);
    SetThreshold(core, 50);
    EXPECT_EQ(core.UpdateOverlaySettingsBlock(10072, 0), OverlaySave::Rewritten);
    const std::string after = ReadAll(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(DifferentBytes(before, after), 1);

    // The overlay loads back with the new value.
    SetThreshold(core, 10);
    ASSERT_TRUE(core.Loader()->LoadBinarySettings(path, false));
    SourceEngine& e = *core.Engine(0);
    platform::ScopedLock g(e.Lock());
    EXPECT_EQ(e.GetBodyThreshold(), 50);
    ExperimentDb().ClearExperiments();
}

} // namespace
} // namespace kst
