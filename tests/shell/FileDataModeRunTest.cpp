/*
 * Checks that a recording can be replayed from the positions stored in it or tracked again from
 * its pictures. The suite set-up records two demo sources once and keeps the rows of that run with
 * the paths of both recordings, which the tests then compare against. One test switches the mode
 * inside a session and looks at the log and the engines; the other runs kst-run as a separate
 * program and parses what it prints. Small helpers bring both kinds of output to the same text
 * form, so that rows can be compared as strings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "shell/FrameExperimentFixture.h"
#include "engine/SourceEngine.h"
#include "shell/DemoMaterial.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

// The CSV rows kst-run prints, without the header and the summary.
std::vector<std::string> Rows(const std::string& out)
{
    std::vector<std::string> rows;
    std::stringstream in(out);
    std::string line;
    // Reading ends at the summary heading, so a summary line that begins with a digit is not taken
    // for a row. Before it, the leading digit of the frame number tells a row from the header.
    while (std::getline(in, line) && line != "== summary") {
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            rows.push_back(line);
        }
    }
    return rows;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Found in the row ("frame,source,time,found,x,y,events").
bool Found(const std::string& row)
{
    std::stringstream in(row);
    std::string field;
    // The empty loop leaves the fourth field in the variable: "3,1,0.500,1,160.00,240.00,0" is
    // read as 3, 1, 0.500 and then 1, so the object was found. The row needs at least four fields.
    for (int i = 0; i < 4 && std::getline(in, field, ','); ++i) {
    }
    return field == "1";
}

// Plays the session to rows in the layout kst-run prints, less the events column. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<std::string> PlayRows(MainFrameCore& session)
{
    std::vector<std::string> rows;
    EXPECT_TRUE(session.Play(true, [&](const std::vector<SessionFrameRow>& played) {
        for (const SessionFrameRow& r : played) {
            char line[96];
            // The number formats must match the program's output, as rows are compared as text.
            // Frame 3 of source index 0 at 0.5 s, found at 160, 240, becomes
            // "3,1,0.500,1,160.00,240.00".
            std::snprintf(line, sizeof line, "%u,%d,%.3f,%d,%.2f,%.2f", r.frame, r.source + 1, r.time, r.found ? 1 : 0,
                          r.x, r.y);
            rows.push_back(line);
        }
    }));
    // Ends the recording the suite set-up starts before calling this, so the caller can take the
    // recordings' paths from the summary next.
    session.StopRecording();
    return rows;
}

// The rows without their events column.
std::vector<std::string> WithoutEvents(std::vector<std::string> rows)
{
    for (std::string& r : rows) {
        // Cuts at the last comma, so each row must contain one; "3,1,0.500,1,160.00,240.00,0"
        // loses its final ",0".
        r.resize(r.rfind(','));
    }
    return rows;
}

// Enough frames for the object to cross the picture's first part.
constexpr int kFrames = 24;

// The recordings are made once and shared through static pointers, so tests must only read them.
// The prompts are ordinary members and therefore new for each test.
class FileDataModeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new test::TempFolder("kst-filedata");
        const std::string video = dir_->File("demo.avi");
        std::string error;
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kFrames, video, error)) << error;
        // Two sources recorded at once: one recording each.
        MainFrameCore session;
        ASSERT_TRUE(session.OpenVideoFiles({video, video}, error)) << error;
        // The tracker has to be set up before recording starts, since the positions tracked during
        // this run are what the replays must give back.
        ASSERT_TRUE(ApplyDemoSetup(session, error)) << error;
        ASSERT_TRUE(session.StartRecording(dir_->File("rec"), error)) << error;
        tracked_ = new std::vector<std::string>(PlayRows(session));
        recording_ = new std::string(session.Summary().sources.at(0).videoPath);
        second_ = new std::string(session.Summary().sources.at(1).videoPath);
    }
    static void TearDownTestSuite()
    {
        delete tracked_;
        delete recording_;
        delete second_;
        delete dir_;
    }
    static test::TempFolder* dir_;
    static std::vector<std::string>* tracked_;
    static std::string* recording_;
    static std::string* second_;
    // The rows of the first source.
    static std::vector<std::string> FirstSourceRows()
    {
        std::vector<std::string> rows;
        for (const std::string& r : *tracked_) {
            // Keeps a row only if the first ",1," begins at its first comma, that is, if the
            // source field is 1. In "7,2,0.280,1,160.00,240.00" the match comes later, at the
            // found flag, and the row is left out.
            if (r.find(",1,") == r.find(',')) {
                rows.push_back(r);
            }
        }
        return rows;
    }
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
};
test::TempFolder* FileDataModeTest::dir_ = nullptr;
std::vector<std::string>* FileDataModeTest::tracked_ = nullptr;
std::string* FileDataModeTest::recording_ = nullptr;
std::string* FileDataModeTest::second_ = nullptr;

TEST_F(FileDataModeTest, TheBoxSwitchesEverySourceOnceAndOnlyOnAChange)
{
    // One row for each source and frame: 2 times 24 is 48.
    ASSERT_EQ(tracked_->size(), static_cast<size_t>(2 * kFrames));
    MainFrameCore session;
    std::string error;
    ASSERT_TRUE(session.OpenVideoFiles({*recording_, *second_}, error)) << error;
    ASSERT_EQ(session.FileDataMode(), 1) << "files open to be tracked again";
    int64_t mark = MorvLog::Instance().GetLastIndex();
    // Mode 1 is already in force and -1 is no mode to switch to; both must be refused without
    // touching the log.
    EXPECT_FALSE(session.OnFileDataOrRetrack(1));
    EXPECT_FALSE(session.OnFileDataOrRetrack(-1));
    EXPECT_TRUE(test::LogLinesSince(mark).empty()) << "no change, no log entry";

    mark = MorvLog::Instance().GetLastIndex();
    EXPECT_TRUE(session.OnFileDataOrRetrack(0));
    EXPECT_EQ(session.FileDataMode(), 0);
    // The entry is logged once for each of the two sources.
    EXPECT_EQ(test::CountLines(test::LogLinesSince(mark), "C206 Switched to 'Data from AVI' mode"), 2);
    EXPECT_FALSE(session.Engine(0)->retrack);
    EXPECT_FALSE(session.Engine(1)->retrack);
    // Without a set-up of its own every source replays what the recording stored.
    EXPECT_EQ(PlayRows(session), *tracked_);

    mark = MorvLog::Instance().GetLastIndex();
    EXPECT_TRUE(session.OnFileDataOrRetrack(1));
    EXPECT_EQ(test::CountLines(test::LogLinesSince(mark), "C207 Switched to 'Retrack AVI' mode"), 2);
    EXPECT_TRUE(session.Engine(0)->retrack && session.Engine(1)->retrack);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(FileDataModeTest, RunModesReplayTheStoredPositionsOrTrackThePicturesAgain)
{
    const std::string kstRun = test::BuiltProgram("kst-run");
    // "Data from AVI": no settings of its own; the recording brings them and its positions.
    const test::ToolRun replay = test::RunTool(kstRun, {"--fast", "--mode", "from-recording", *recording_});
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(Count(replay.err, "log: C206 Switched to 'Data from AVI' mode"), 1) << replay.err;
    // Only the first recording is passed, so the program numbers it as source 1 and its rows can
    // match those of the first source.
    EXPECT_EQ(WithoutEvents(Rows(replay.out)), FirstSourceRows()) << "the stored positions come back as tracked";

    // "Retrack AVI": the pictures are tracked again; without a tracker set up nothing is tracked.
    const test::ToolRun bare = test::RunTool(kstRun, {"--fast", "--mode", "retrack", *recording_});
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(Count(bare.err, "log: C207 Switched to 'Retrack AVI' mode"), 1) << bare.err;
    // No rows at all shows that retracking does not fall back on the stored positions.
    EXPECT_TRUE(Rows(bare.out).empty()) << "nothing replayed";
    // With the recording's own tracker the pictures give the positions again.
    const test::ToolRun retrack = test::RunTool(kstRun, {"--fast", "--apply-recording", "--mode", "retrack", *recording_});
    ASSERT_EQ(retrack.status, 0) << retrack.err;
    const std::vector<std::string> again = Rows(retrack.out);
    // Tracking again is held to the same number of rows with the object found in each; the
    // coordinates are not compared.
    ASSERT_EQ(again.size(), FirstSourceRows().size());
    for (const std::string& r : again) {
        EXPECT_TRUE(Found(r)) << r;
    }
    // An unknown mode name ends the program with status 2, unlike the 0 of the runs above.
    EXPECT_EQ(test::RunTool(kstRun, {"--mode", "replay", *recording_}).status, 2);
}

} // namespace
} // namespace kst
