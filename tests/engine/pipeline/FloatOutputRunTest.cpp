// The float output kinds through kst-run on the demonstration video: the object-contour tracker
// finds the animal in the frames of a foreign video as it does for the side-file kind, and a
// recording of a float kind stores the positions in its side file and in the frames' data, which
// the Extractor reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/NumberText.h"
#include "recording/TrackingSideFile.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

std::string Program(const std::string& name)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / name).string();
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string f; std::getline(cells, f, ',');) {
        fields.push_back(f);
    }
    return fields;
}

// "frame,found,x,y" of every position line that kst-run printed.
std::vector<std::string> PrintedPositions(const std::string& out)
{
    std::vector<std::string> rows;
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() == 7 && !f[0].empty() && std::isdigit(static_cast<unsigned char>(f[0][0]))) {
            rows.push_back(f[0] + "," + f[3] + "," + f[4] + "," + f[5]);
        }
    }
    return rows;
}

// "frame,1,x,y" of every row of the Extractor's CSV export (frames counted from 0 as kst-run does).
std::vector<std::string> ExtractedPositions(const std::string& csv)
{
    std::vector<std::string> rows;
    std::stringstream lines(test::ReadText(csv));
    std::string header;
    std::getline(lines, header);
    const std::vector<std::string> names = Fields(header);
    size_t x = names.size(), y = names.size();
    for (size_t i = 0; i < names.size(); ++i) {
        x = names[i] == "X_pix" ? i : x;
        y = names[i] == "Y_pix" ? i : y;
    }
    EXPECT_LT(y, names.size()) << header;
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = Fields(line);
        if (y < f.size()) {
            rows.push_back(std::to_string(std::stoi(f[0]) - 1) + ",1," + f[x] + "," + f[y]);
        }
    }
    return rows;
}

// The recording's file ending in extension in folder (empty when there is none).
std::string RecordedFile(const std::string& folder, const std::string& extension)
{
    for (const auto& f : std::filesystem::directory_iterator(folder)) {
        if (f.path().extension() == extension) {
            return f.path().string();
        }
    }
    return {};
}

// "frame,found,x,y" of every record of a binary side file (y counted from the bottom of a frame
// this high; -1 for the body not found).
std::vector<std::string> SideFilePositions(const std::string& path, int height)
{
    const std::string bytes = test::ReadText(path);
    TrackingBinaryFile file;
    std::string reason;
    std::vector<std::string> rows;
    if (!ParseBinaryTrackingFile({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, file, reason)) {
        ADD_FAILURE() << path << ": " << reason;
        return rows;
    }
    EXPECT_EQ(file.objects, 1);
    for (size_t k = 0; k < file.Records(); ++k) {
        const float* v = file.Values(k);
        const bool found = v[0] >= 0.0f;
        rows.push_back(std::to_string(file.frames[k]) + (found ? ",1," : ",0,") +
                       platform::FormatC("%.2f,%.2f", found ? v[0] : 0.0f, found ? height - v[1] : 0.0f));
    }
    return rows;
}

TEST(FloatOutputRun, TheDemoIsTrackedAndRecordedAlikeInEveryOutputKind)
{
    test::TempFolder dir("kst-float-kinds");
    const std::string kstRun = Program("kst-run");
    const test::ToolRun made = test::RunTool(kstRun, {"--make-demo", dir / "demo"}, 300);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string demo = dir / "demo/demo.avi";

    const test::ToolRun side = test::RunTool(kstRun, {"--fast", "--demo-setup", "--output-kind", "0", demo}, 300);
    ASSERT_EQ(side.status, 0) << side.err;
    const std::vector<std::string> reference = PrintedPositions(side.out);
    ASSERT_EQ(reference.size(), 140u) << side.out;
    for (const std::string& row : reference) {
        ASSERT_EQ(Fields(row)[1], "1") << "the animal is found in every frame: " << row;
    }

    for (const char* kind : {"5", "6"}) {
        SCOPED_TRACE(testing::Message() << "output kind " << kind);
        const std::string folder = dir / (std::string("rec") + kind);
        const test::ToolRun run =
            test::RunTool(kstRun, {"--fast", "--demo-setup", "--output-kind", kind, "--record", folder, demo}, 300);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(PrintedPositions(run.out), reference);

        const std::string recording = RecordedFile(folder, ".AVI");
        ASSERT_FALSE(recording.empty());
        // The float kinds' binary side file holds the body's position of every recorded frame.
        const std::string side = RecordedFile(folder, ".vqtk");
        ASSERT_FALSE(side.empty());
        EXPECT_EQ(SideFilePositions(side, 480), reference);
        const std::string csv = dir / (std::string("extract") + kind + ".csv");
        const test::ToolRun extracted = test::RunTool(Program("kst-extract"), {recording, "--csv", csv}, 120);
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(ExtractedPositions(csv), reference);

        // The recording has positions of its own: played as recorded, they come back unchanged.
        const test::ToolRun replayed =
            test::RunTool(kstRun, {"--fast", "--output-kind", kind, "--from-recording", recording}, 300);
        ASSERT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_EQ(PrintedPositions(replayed.out), reference);
    }
}

} // namespace
} // namespace kst
