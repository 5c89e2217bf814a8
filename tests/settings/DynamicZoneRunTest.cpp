// A dynamic zone from a settings file, run by kst-run: the zone's circle follows its LED, so an
// in-zone event of another LED on that zone switches its line when the first LED comes near it, and
// the zone stays where its LED was last seen once that LED is lost.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/trackers/LedTracker.h"
#include "events/KST_TrackEvent.h"
#include "events/SourceEventSet.h"
#include "shell/DemoMaterial.h"
#include "shell/EventLink.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

#if defined(KST_RUN_TOOL)

namespace kst {
namespace {

using test::RunTool;
using test::ToolRun;
using test::LineTransitions;

TEST(DynamicZoneRun, TheZoneFollowsItsLedAndStaysWhereTheLedWasLost)
{
    constexpr int kFrames = 40;
    constexpr float kRadius = 40.0f;
    // LED 0 (red) runs right at 8 pixels per frame from x = 200 and vanishes after frame 29; LED 1
    // (green) lies still at x = 400. The zone follows LED 0, so LED 1 enters it once LED 0 is closer
    // than the radius: from frame 21 (x = 368) on.
    SynthScene scene = SyntheticVideo::LedScene(640, 480);
    scene.objects.resize(2);
    for (SynthObject& o : scene.objects) {
        o.orbitRadius = 0.0f;
        o.radius = 6.0f;
        o.y0 = 240.0f;
    }
    scene.objects[0].x0 = 200.0f;
    scene.objects[0].vx = 8.0f;
    scene.objects[0].lastFrame = 29;
    scene.objects[1].x0 = 400.0f;
    const SyntheticVideo truth(scene);
    test::TempFolder dir("kst-dynzone");
    const std::string video = dir.File("leds.avi");
    const std::string settings = dir.File("dynamic.vqst");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(truth, kFrames, video, error)) << error;
    {
        MainFrameCore maker;
        ASSERT_TRUE(maker.OpenVideoFiles({video}, error)) << error;
        SourceEngine& e = *maker.Engine(0);
        KST_Arena* arena = ArenaOf(e);
        ASSERT_NE(arena, nullptr);
        {
            platform::ScopedLock g(e.Lock());
            e.SetTrackingMode(kTrackLEDs);
            e.RestartLEDDefaults();
            for (int i = 0; i < 2; ++i) {
                KST_LED& l = e.Objects()->leds[static_cast<size_t>(i)];
                l.active = true;
                l.targetRed = scene.objects[static_cast<size_t>(i)].red;
                l.targetGreen = scene.objects[static_cast<size_t>(i)].green;
                l.targetBlue = scene.objects[static_cast<size_t>(i)].blue;
                l.threshold = 60;
            }
            ComputeLedTargetVectors(*e.Objects());
            e.UpdateLEDColorVectors();
            // Made as the arena window makes one, then bound to LED 0; far from LED 1 to begin with.
            auto zone = std::make_unique<KST_DynamicZOI>(0);
            zone->name = "Around LED 1";
            zone->shortName = "ZD1.1";
            zone->labelName = "Zone 1";
            zone->ledIndex = 0;
            ASSERT_TRUE(zone->AddShape(std::make_unique<KST_CircleShape>(0, 1.0f, 1.0f, kRadius, kRadius, 0.0f, 3)));
            ASSERT_TRUE(arena->AddZone(std::move(zone)));
            e.EventSet()->UpdateEventsZoneCount(arena->ZoneCount());
        }
        const int event = maker.AddInZoneEvent(0, "LED 2 near LED 1", 0, kDemoLine, 1, 1);
        ASSERT_EQ(event, 0);
        {
            platform::ScopedLock g(e.Lock());
            e.EventSet()->GetEvent(event)->activeLed = 1;
        }
        ASSERT_TRUE(maker.WriteSettingsFile(settings, error)) << error;
    }

    const ToolRun run = RunTool(KST_RUN_TOOL, {"--fast", "--settings", settings, video}, 300);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The event's line (active low) goes active once, when LED 1 enters the moving zone, and stays
    // so to the end: the lost LED leaves its zone behind, around LED 1.
    const auto line = LineTransitions(run.out, kDemoLine);
    ASSERT_EQ(line.size(), 1u) << run.out;
    EXPECT_EQ(line[0].second, 0) << run.out;
    EXPECT_GE(line[0].first, 20) << run.out;
    EXPECT_LE(line[0].first, 23) << run.out;
}

} // namespace
} // namespace kst

#endif
