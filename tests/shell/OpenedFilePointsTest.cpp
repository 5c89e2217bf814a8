// A video file opened for a source brings the 3D metrics in line with the trackers: the first
// source's LEDs or markers colour the points and their connections, and the opened source's tracked
// ones are its mapped points. Through the session's open path, the one the windows use.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"

namespace kst {
namespace {

std::array<float, 3> Colour(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

TEST(OpenedFilePoints, TheFirstSourceColoursThePointsAndEachOpenedSourceMapsItsTrackedOnes)
{
    struct Case {
        const char* name;
        int mode;
        int points;
    };
    const Case cases[] = {{"LEDs", kTrackLEDs, 3}, {"markers", kTrackMarkersExt, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir("kst-points");
        test::ScriptedUserPrompts prompts;
        test::ScopedPrompts scoped(prompts);
        MainFrameCore session;
        SynthScene scene = DemoScene();
        scene.width = 160;
        scene.height = 120;
        const std::string video = dir.File("v.avi");
        std::string error;
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), 3, video, error)) << error;
        ASSERT_TRUE(session.OpenFileInSource(0, video, error)) << error;
        ASSERT_TRUE(session.OpenFileInSource(1, video, error)) << error;
        const bool leds = c.mode == kTrackLEDs;
        // Source 0 tracks every other object, source 1 every third; each with colours of its own.
        for (int i = 0; i < 2; ++i) {
            SourceEngine& e = *session.Engine(i);
            platform::ScopedLock g(e.Lock());
            e.SetTrackingMode(c.mode);
            for (int k = 0; k < c.points; ++k) {
                const bool tracked = i == 0 ? k % 2 == 0 : k % 3 == 0;
                const auto v = static_cast<uint8_t>(20 + 10 * k + 100 * i);
                if (leds) {
                    e.SetLEDActive(k, tracked);
                    e.SetLEDCGColor(k, v, 1, 2);
                    e.SetLEDTrackColor(k, 3, v, 4);
                } else {
                    e.SetMarkerActive(k, tracked);
                    e.SetMarkerCGColor(k, v, 1, 2);
                    e.SetMarkerTrackColor(k, 3, v, 4);
                }
            }
        }
        CMetr3D& metr = session.ThreeD().Triangulation();
        auto expectMapping = [&](int source, int every) {
            for (int k = 0; k < c.points; ++k) {
                EXPECT_EQ(metr.IsPointMapped(source, k), k % every == 0) << "source " << source << " point " << k;
            }
        };
        // The file opened again for the second source: its own tracked objects are its points, and
        // the colours are those of the first source, not its own.
        ASSERT_TRUE(session.OpenFileInSource(1, video, error)) << error;
        for (int k = 0; k < c.points; ++k) {
            EXPECT_EQ(metr.GetPointColor(k), Colour(20 + 10 * k, 1, 2)) << "point " << k;
            EXPECT_EQ(metr.GetConnectionColor(k), Colour(3, 20 + 10 * k, 4)) << "point " << k;
        }
        expectMapping(1, 3);
        ASSERT_TRUE(session.OpenFileInSource(0, video, error)) << error;
        expectMapping(0, 2);
        expectMapping(1, 3);
    }
}

} // namespace
} // namespace kst
