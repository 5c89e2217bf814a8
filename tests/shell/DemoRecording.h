#pragma once
// A recording of this program carrying the demonstration set-up (its zone and tracking event),
// made by a core of its own: call it while no other main frame exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "recording/RecorderWorker.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"

namespace kst::test {

// Records ten frames of the demonstration, played at frameRate, into folder; the recording's path.
inline std::string MakeDemoRecording(const std::string& folder, double frameRate = 25.0)
{
    MainFrameCore core;
    std::string error;
    const std::string video = folder + "/demo.avi";
    SynthScene scene = DemoScene();
    scene.frameRate = frameRate;
    EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), 10, video, error)) << error;
    EXPECT_TRUE(core.OpenVideoFiles({video}, error)) << error;
    EXPECT_TRUE(ApplyDemoSetup(core, error)) << error;
    RecorderLinkOf(*core.Engine(0))->Worker().SetReserveBytes(0);
    EXPECT_TRUE(core.StartRecording(folder + "/rec", error)) << error;
    EXPECT_TRUE(core.Play(true, nullptr));
    core.StopRecording();
    return core.Summary().sources.at(0).videoPath;
}

// The names of source 0's tracking events.
inline std::vector<std::string> EventNames(MainFrameCore& core)
{
    std::vector<std::string> names;
    for (const SessionEventSummary& e : core.Summary().events) {
        if (e.kind == SessionEventSummary::kTrackingEvent && e.source == 0) {
            names.push_back(e.name);
        }
    }
    return names;
}

} // namespace kst::test
