// Combinations from a settings file, run by kst-run as a user runs it: a source combination NOT(the
// demo's in-zone event) drives HTO1, a global combination counts with it, and the recording's
// per-frame data holds both combinations' entries in every frame (read by kst-settings).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "equipment/DigitalOutputs.h"
#include "events/KST_EventComb.h"
#include "events/KST_TrackEventBasic.h"
#include "settings/records/CombinationInputRecords.h"
#include "settings/records/SettingsRecordFamilies.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#if defined(KST_SETTINGS_TOOL) && defined(KST_RUN_TOOL)

namespace kst {
namespace {

using test::RunTool;
using test::ToolRun;
using test::LineTransitions;

int LineNamed(const std::string& name)
{
    for (int l = 0; l < DigitalOutputs::kOutputLineCount; ++l)
        if (DigitalOutputs::GetLineName(l) == name) return l;
    return -1;
}

TEST(CombinationRun, AFloatKindRunSwitchesAndCountsItsCombinationsAndRecordsThemWithTheBinarySideFile)
{
    test::TempFolder dir("kst-comb");
    const std::string d = dir.Path().string();
    ASSERT_EQ(RunTool(KST_RUN_TOOL, {"--make-demo", d}, 300).status, 0);
    const std::string video = dir / "demo.avi";
    const std::string settings = dir / "combinations.vqst";
    {
        // The demo's settings with the two combinations added, written as a settings file.
        MainFrameCore maker;
        std::string error;
        ASSERT_TRUE(maker.OpenVideoFiles({video}, error)) << error;
        ASSERT_TRUE(maker.ApplySettingsFile(dir / "demo.vqst", error)) << error;
        CombinationInputRecords& combinations = maker.Loader()->Families().Combinations();
        StoredCombination outside;
        outside.name = "Outside";
        outside.operation = kCombNot;
        outside.ref1 = {0, 0, kKindTrackingEvent};
        outside.outputLine = LineNamed("HTO1");
        outside.signalType = 1; // the line follows the combination
        ASSERT_EQ(combinations.AddCombination(0, outside, CombinationInputRecords::Names::FromStoredId,
                                              CombinationInputRecords::MissingOutputs::KeepNumber),
                  0);
        StoredCombination either;
        either.name = "Either";
        either.operation = kCombOr;
        either.ref1 = {0, 0, kKindTrackingEvent};
        either.ref2 = {0, 0, kKindSourceComb};
        ASSERT_EQ(combinations.AddCombination(-1, either, CombinationInputRecords::Names::FromStoredId,
                                              CombinationInputRecords::MissingOutputs::KeepNumber),
                  0);
        maker.Loader()->Families().EndLoad();
        ASSERT_TRUE(maker.WriteSettingsFile(settings, error)) << error;
    }

    // A file source's combinations are evaluated with the float data-output kinds, with which a
    // file plays back the positions it was recorded with: first a recording of the demo tracked.
    const ToolRun first = RunTool(KST_RUN_TOOL, {"--fast", "--settings", dir / "demo.vqst", "--record", d, video}, 300);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    std::smatch m;
    const std::regex recording("recording of source 1: ([^\n]+)");
    ASSERT_TRUE(std::regex_search(first.out, m, recording)) << first.out;
    const std::string tracked = m[1].str();
    const std::string again = dir / "again";
    std::filesystem::create_directory(again);
    const ToolRun run =
        RunTool(KST_RUN_TOOL, {"--fast", "--output-kind", "5", "--settings", settings, "--record", again, tracked}, 300);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // HTO1 (active high) rises with the first frame, outside the centre, and then follows the negated
    // event exactly where the event's line LTO1 (active low) switches.
    const auto event = LineTransitions(run.out, "LTO1");
    const auto outsideLine = LineTransitions(run.out, "HTO1");
    ASSERT_EQ(event.size(), 2u) << run.out;
    std::vector<std::pair<int, int>> expected = {{0, 1}};
    expected.insert(expected.end(), event.begin(), event.end()); // the same level is the opposite state
    EXPECT_EQ(outsideLine, expected) << run.out;
    // Outside before the centre and again after it; one of the two is always true.
    EXPECT_NE(run.out.find("combination \"Outside\" of source 1: count 2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("global combination \"Either\": count 1"), std::string::npos) << run.out;

    ASSERT_TRUE(std::regex_search(run.out, m, recording)) << run.out;
    const ToolRun dump = RunTool(KST_SETTINGS_TOOL, {"dump-sidedata", m[1].str()}, 300);
    ASSERT_EQ(dump.status, 0) << dump.out << dump.err;
    // The layout holds the event (2004), the source combination (2010) and the global one (2007).
    for (const char* kind : {"kind 2004", "kind 2010", "kind 2007"})
        EXPECT_NE(dump.out.find(kind), std::string::npos) << kind << "\n" << dump.out.substr(0, 600);
    // Which entry is which, from the layout's "event entry I: kind K at O" lines.
    std::map<int, int> entryOfKind;
    const std::regex entry("event entry ([0-9]+): kind ([0-9]+) at");
    for (auto it = std::sregex_iterator(dump.out.begin(), dump.out.end(), entry); it != std::sregex_iterator(); ++it)
        entryOfKind[std::stoi((*it)[2])] = std::stoi((*it)[1]);
    ASSERT_EQ(entryOfKind.size(), 3u) << dump.out.substr(0, 600);
    const std::regex frame("frame ([0-9]+): ([^\n]*)");
    int frames = 0;
    for (auto it = std::sregex_iterator(dump.out.begin(), dump.out.end(), frame); it != std::sregex_iterator(); ++it) {
        const int n = std::stoi((*it)[1]);
        const std::string values = (*it)[2];
        const auto state = [&](int kind) {
            const std::string key = "event " + std::to_string(entryOfKind[kind]) + " state ";
            const size_t at = values.find(key);
            return at == std::string::npos ? -1 : values[at + key.size()] - '0';
        };
        const int inCentre = n >= event[0].first && n < event[1].first ? 1 : 0;
        EXPECT_EQ(state(2004), inCentre) << "frame " << n << ": " << values;
        EXPECT_EQ(state(2010), 1 - inCentre) << "frame " << n << ": " << values;
        EXPECT_EQ(state(2007), 1) << "frame " << n << ": " << values;
        ++frames;
    }
    EXPECT_EQ(frames, 140) << dump.out.substr(0, 600);

    // The binary side file of the float kinds: its header with the record count patched at the end
    // and the object contour's descriptor, then per frame its number, time and the object's x and y
    // as the run printed them (-1 where nothing was found).
    const std::regex side("tracking data of source 1: ([^\n]+)");
    ASSERT_TRUE(std::regex_search(run.out, m, side)) << run.out;
    std::ifstream in(m[1].str(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 32u);
    const auto i32 = [&](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(i32(4), 140);
    EXPECT_EQ(i32(8), 3) << "object contour";
    EXPECT_EQ(i32(12), 1) << "one recorded object";
    EXPECT_EQ(bytes[17], 1) << "its object flag";
    const size_t values = static_cast<size_t>(bytes[16] != 0 ? 3 : 2); // x, y and the motion measure when on
    const size_t record = 4 + 8 + 4 * values;
    ASSERT_EQ(bytes.size(), 32 + 140 * record);
    const std::regex row("(?:^|\n)([0-9]+),1,([0-9.]+),([01]),([-0-9.]+),([-0-9.]+),");
    int rows = 0;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), row); it != std::sregex_iterator(); ++it) {
        const int n = std::stoi((*it)[1]);
        ASSERT_LT(n, 140);
        const size_t at = 32 + static_cast<size_t>(n) * record;
        double time = 0.0;
        float x = 0.0f, y = 0.0f;
        std::memcpy(&time, bytes.data() + at + 4, 8);
        std::memcpy(&x, bytes.data() + at + 12, 4);
        std::memcpy(&y, bytes.data() + at + 16, 4);
        EXPECT_EQ(i32(at), n);
        EXPECT_NEAR(time, std::stod((*it)[2]), 0.0005) << "frame " << n;
        const bool found = (*it)[3] == "1";
        EXPECT_NEAR(x, found ? std::stof((*it)[4]) : -1.0f, 0.005f) << "frame " << n;
        EXPECT_NEAR(y, found ? std::stof((*it)[5]) : -1.0f, 0.005f) << "frame " << n;
        ++rows;
    }
    EXPECT_EQ(rows, 140);
}

} // namespace
} // namespace kst

#endif
