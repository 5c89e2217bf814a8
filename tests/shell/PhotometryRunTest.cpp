/*
 * Runs kst-run on synthetic videos and holds its printed fibre values against other copies of the
 * same measurement. A MainFrameCore first writes a settings file with two zones; the tool loads it
 * with source 2 named as the photometry source, and FibreLines turns the output into records. One
 * test compares them with the recorded data file and a playback, the other with a second run from
 * settings the tool saved itself. Records are matched by position, so lines must come frame by
 * frame, fibre 1 before fibre 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "photometry/PhotometryTrackFile.h"
#include "platform/FileAttributes.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

struct FibreLine {
    uint32_t frame = 0;
    int fibre = 0;
    bool ready = false;
    double f = 0.0, f0 = 0.0, ratio = 0.0;
};

// Picks the lines of one source out of the tool's output, in printed order. Cell 1 is the frame, 2
// the source, 3 the fibre number, 4 the state, and 5 to 7 are f, f0 and ratio. Asked for source 2,
// a line starting "fibre,12,2,1,ready" gives frame 12, fibre 1, ready; with 1 in cell 2 it is
// passed over.
std::vector<FibreLine> FibreLines(const std::string& out, int source)
{
    std::vector<FibreLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("fibre,", 0) != 0) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) {
            cells.push_back(cell);
        }
        // This check does not stop, as the function returns a value; the test below then skips a
        // line with the wrong cell count before any cell is indexed.
        EXPECT_EQ(cells.size(), 8u) << line;
        if (cells.size() != 8 || std::stoi(cells[2]) != source) {
            continue;
        }
        FibreLine f;
        f.frame = static_cast<uint32_t>(std::stoul(cells[1]));
        f.fibre = std::stoi(cells[3]);
        EXPECT_TRUE(cells[4] == "ready" || cells[4] == "not ready") << line;
        f.ready = cells[4] == "ready";
        f.f = std::stod(cells[5]);
        f.f0 = std::stod(cells[6]);
        f.ratio = std::stod(cells[7]);
        lines.push_back(f);
    }
    return lines;
}

// A photometry camera beside a behavioural one, both recorded: kst-run prints each frame's fibre
// values, they are the values the recording's photometry data file holds frame by frame, and the
// recording played back shows them again.
TEST(PhotometryRunTest, TheFibreValuesPrintedPerFrameAreTheRecordedOnes)
{
    test::TempFolder dir("kst-photo-run");
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 150, video, error)) << error;
    const std::string settings = dir.File("fibres.vqst");
    {
        // The zones go to index 1, which the command line calls source 2. The block ends the
        // maker's life before the tool opens the file it wrote.
        MainFrameCore maker;
        ASSERT_TRUE(maker.OpenVideoFiles({video, video}, error)) << error;
        ASSERT_GE(maker.AddStaticZone(1, "Left", "rect 200 240 60 60\n", error), 0) << error;
        ASSERT_GE(maker.AddStaticZone(1, "Right", "rect 440 240 60 60\n", error), 0) << error;
        ASSERT_TRUE(maker.WriteSettingsFile(settings, error)) << error;
    }
    const std::string kstRun = test::BuiltProgram("kst-run");
    const std::string rec = dir.File("rec");
    const test::ToolRun run = test::RunTool(
        kstRun, {"--fast", "--settings", settings, "--photometry-source", "2", "--record", rec, video, video});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<FibreLine> lines = FibreLines(run.out, 2);
    EXPECT_TRUE(FibreLines(run.out, 1).empty()) << "a tracking source's zones are no fibres";
    // Two fibres per frame, so the lines come in pairs; at least 100 of the 150 frames must have
    // been printed.
    ASSERT_EQ(lines.size() % 2, 0u);
    ASSERT_GE(lines.size(), 2u * 100u) << run.out;

    // The fibre records lie in the recording's one ".vqpt" file, under the pair's name (the name a
    // session record gives it), not the photometry video's.
    std::string vqpt;
    int vqptFiles = 0;
    for (const auto& entry : fs::directory_iterator(rec)) {
        if (entry.path().extension() == ".vqpt") {
            vqpt = entry.path().string();
            ++vqptFiles;
        }
    }
    EXPECT_EQ(vqptFiles, 1);
    // The last six characters are compared; the guard keeps a shorter name from wrapping the
    // unsigned subtraction.
    EXPECT_NE(vqpt.substr(vqpt.size() < 6 ? 0 : vqpt.size() - 6), "p.vqpt") << vqpt;
    ASSERT_TRUE(fs::exists(vqpt)) << run.out;
    // Once stopped, every file of the recording is read-only, its fibre data as its videos.
    for (const auto& entry : fs::directory_iterator(rec)) {
        EXPECT_TRUE(platform::IsReadOnly(entry.path().string())) << entry.path();
    }
    std::string behaviour, photometry;
    for (const auto& entry : fs::directory_iterator(rec)) {
        const std::string path = entry.path().string();
        // Sorts the videos by name: one ending in p.AVI is the photometry video, any other .AVI
        // the behavioural one.
        if (entry.path().extension() == ".AVI") (path.substr(path.size() - 5) == "p.AVI" ? photometry : behaviour) = path;
    }
    PhotometryTrackReader reader;
    ASSERT_TRUE(reader.Open(vqpt, error)) << error;
    ASSERT_EQ(reader.FibreCount(), 2);
    ASSERT_EQ(static_cast<size_t>(reader.Frames()), lines.size() / 2);
    int ready = 0;
    for (int64_t k = 0; k < reader.Frames(); ++k) {
        double time = 0.0;
        std::vector<PhotometryFrameValues> values;
        ASSERT_TRUE(reader.Read(k, time, values)) << k;
        ASSERT_EQ(values.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const FibreLine& l = lines[static_cast<size_t>(2 * k + i)];
            ASSERT_EQ(l.fibre, i + 1);
            ASSERT_EQ(l.ready, values[static_cast<size_t>(i)].valid) << "frame " << l.frame << " fibre " << i + 1;
            if (!l.ready) {
                continue;
            }
            ++ready;
            // The printed decimals are read as double and narrowed to float before an exact
            // comparison, so the text must carry enough digits to give back the stored value.
            EXPECT_EQ(static_cast<float>(l.f), values[static_cast<size_t>(i)].f) << k;
            EXPECT_EQ(static_cast<float>(l.f0), values[static_cast<size_t>(i)].f0) << k;
            EXPECT_EQ(static_cast<float>(l.ratio), values[static_cast<size_t>(i)].ratio) << k;
        }
    }
    EXPECT_GT(ready, 100) << run.out;

    // Played back, the recording shows the recorded values again, frame by frame.
    const test::ToolRun played = test::RunTool(
        kstRun, {"--fast", "--photometry-source", "2", "--from-recording", behaviour, photometry});
    ASSERT_EQ(played.status, 0) << played.err;
    // The recording was played without a settings file and with the photometry video second, which
    // makes it source 2 again.
    const std::vector<FibreLine> again = FibreLines(played.out, 2);
    ASSERT_EQ(again.size(), lines.size()) << played.out;
    int compared = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        ASSERT_EQ(again[k].frame, lines[k].frame);
        ASSERT_EQ(again[k].ready, lines[k].ready) << "frame " << lines[k].frame;
        if (!lines[k].ready) continue;
        ++compared;
        EXPECT_EQ(static_cast<float>(again[k].f), static_cast<float>(lines[k].f)) << k;
        EXPECT_EQ(static_cast<float>(again[k].f0), static_cast<float>(lines[k].f0)) << k;
        EXPECT_EQ(static_cast<float>(again[k].ratio), static_cast<float>(lines[k].ratio)) << k;
    }
    // As many ready values as in the data file check, so none was left out of this comparison.
    EXPECT_EQ(compared, ready);
    // The two fibres see different parts of the arena.
    bool differ = false;
    // Looks at both fibres of a frame together; one frame with two ready, unequal values is
    // enough. The bound k + 1 < size also holds for an empty list, where size - 1 would wrap.
    for (size_t k = 0; k + 1 < lines.size(); k += 2) {
        differ = differ || (lines[k].ready && lines[k + 1].ready && lines[k].f != lines[k + 1].f);
    }
    EXPECT_TRUE(differ);
}

// Duplicating a behavioural source's settings gives the photometry source its zones as fibres; a
// settings file saved then keeps them, and a program loading it measures them again.
TEST(PhotometryRunTest, DuplicatedZonesAreThePhotometrySourcesFibresAndSurviveTheSave)
{
    test::TempFolder dir("kst-photo-dup");
    const std::string video = dir.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 100, video, error)) << error;
    const std::string settings = dir.File("origin.vqst");
    {
        MainFrameCore maker;
        ASSERT_TRUE(maker.OpenVideoFiles({video, video}, error)) << error;
        // The zones go to index 0 here, the behavioural source, so source 2 can have fibres only
        // through the duplication.
        ASSERT_GE(maker.AddStaticZone(0, "Left", "rect 200 240 60 60\n", error), 0) << error;
        ASSERT_GE(maker.AddStaticZone(0, "Right", "rect 440 240 60 60\n", error), 0) << error;
        ASSERT_TRUE(maker.WriteSettingsFile(settings, error)) << error;
    }
    const std::string kstRun = test::BuiltProgram("kst-run");
    {
        const std::string saved = dir.File("copied.vqst");
        // One run copies, measures and saves, so its printed lines are the reference for the run
        // that loads the saved file.
        const test::ToolRun run =
            test::RunTool(kstRun, {"--fast", "--settings", settings, "--duplicate-settings", "1",
                                   "--photometry-source", "2", "--save-settings", saved, video, video});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("photometry of source 2: 2 fibres"), std::string::npos) << run.out;
        const std::vector<FibreLine> lines = FibreLines(run.out, 2);
        ASSERT_FALSE(lines.empty()) << run.out;
        EXPECT_TRUE(lines.back().ready) << run.out;
        EXPECT_EQ(lines.back().fibre, 2);

        // No duplication is asked for now: the fibres can come only from the saved file.
        const test::ToolRun again =
            test::RunTool(kstRun, {"--fast", "--settings", saved, "--photometry-source", "2", video, video});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("photometry of source 2: 2 fibres"), std::string::npos) << saved << again.out;
        const std::vector<FibreLine> reloaded = FibreLines(again.out, 2);
        // Must stop on a mismatch, as the loop indexes both lists by the same k.
        ASSERT_EQ(reloaded.size(), lines.size()) << saved;
        for (size_t k = 0; k < lines.size(); ++k) {
            // Both sides are parsed from printed text, so the doubles are compared as they are,
            // not-ready lines included.
            EXPECT_EQ(reloaded[k].f, lines[k].f) << k;
            EXPECT_EQ(reloaded[k].ratio, lines[k].ratio) << k;
        }
    }
}

} // namespace
} // namespace kst
