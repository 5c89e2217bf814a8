// Colour markers matched through their colour tables (tracking mode 3) by kst-run on nine simulated
// cameras, whose sources share the markers' tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/SyntheticVideo.h"
#include "equipment/SimulatedCameras.h"
#include "shell/FrameExperimentFixture.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

TEST(MarkerTablesRun, NineCamerasOfColourMarkersTrackAlikeAndWhereTheSceneIs)
{
    const test::ToolRun nine = test::RunTool(
        test::BuiltProgram("kst-run"),
        {"--cameras", "9", "--camera-scene", "colour-markers", "--seconds", "1", "--fast"}, 240);
    ASSERT_EQ(nine.status, 0) << nine.err;
    const SyntheticVideo truth(CameraSceneOf(CameraSceneKind::kColourMarkers, 640, 480, 25));
    // Frame -> the rest of its row (time, found, position, events) as the first camera gave it.
    std::map<unsigned, std::string> first;
    std::map<int, int> perSource;
    std::istringstream in(nine.out);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line) && line.rfind("== summary", 0) != 0) {
        unsigned frame = 0;
        int source = 0, found = 0, used = 0;
        float time = 0, x = 0, y = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%u,%d,%f,%d,%f,%f%n", &frame, &source, &time, &found, &x, &y, &used), 6)
            << line;
        SCOPED_TRACE(line);
        ++perSource[source];
        const SynthPoint p = truth.Truth(0, static_cast<int>(frame));
        EXPECT_EQ(found, 1);
        EXPECT_NEAR(x, p.x, 2.0f);
        EXPECT_NEAR(y, p.y, 2.0f);
        const std::string rest = line.substr(line.find(',', line.find(',') + 1));
        const auto [at, added] = first.emplace(frame, rest);
        EXPECT_EQ(at->second, rest) << "every camera sees the same scene";
    }
    ASSERT_EQ(perSource.size(), 9u);
    for (const auto& [source, n] : perSource) {
        EXPECT_EQ(n, 25) << "source " << source;
    }
}

} // namespace
} // namespace kst
