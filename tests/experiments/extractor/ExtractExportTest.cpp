// Data and DVT exports of recordings into files: line ends, progress, Stop, failures, the names the
// Extractor proposes and the command-line tool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ExtractTestSupport.h"
#include "platform/FileAttributes.h"
#include "experiments/extractor/ExtractExport.h"
#include "experiments/extractor/ExtractItems.h"
#include "experiments/extractor/ExtractRecording.h"
#include "experiments/extractor/ExtractSource.h"
#include "experiments/extractor/ExtractorController.h"
#include "foundation/MorvLog.h"
#include "recording/AviTestMedia.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

using test::ReadText;

// Lines without their CR LF; a line end without CR fails the test.
std::vector<std::string> CrLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        EXPECT_NE(lf, std::string::npos) << "last line without a line end";
        if (lf == std::string::npos) break;
        // The test lf > start keeps text[lf - 1] from reading the previous line's LF, or from
        // wrapping below zero at position 0. For "ab\r\n", lf is 3 and 3 - 0 - 1 = 2 characters
        // are kept.
        EXPECT_TRUE(lf > start && text[lf - 1] == '\r') << "line " << lines.size() + 1 << " ends without CR";
        lines.push_back(text.substr(start, lf - start - (lf > start && text[lf - 1] == '\r' ? 1 : 0)));
        start = lf + 1;
    }
    return lines;
}

// Writes the planned recording into dir and opens it. The checks are EXPECT because an ASSERT
// returns no value and this function must return a pointer, so callers test the result for null
// before use.
std::unique_ptr<ExtractRecording> Record(const test::TempFolder& dir, const std::string& name,
                                         const test::TestRecording& plan)
{
    std::string error;
    const std::string path = dir.File(name);
    EXPECT_TRUE(test::WriteTestRecording(path, plan, error)) << error;
    auto r = ExtractRecording::Open(path, error);
    EXPECT_NE(r, nullptr) << error;
    return r;
}

std::unique_ptr<ExtractExport> DataExport(ExtractRecording& r, std::vector<ExtractDataItem> items)
{
    return ExtractExport::ForData(r, std::make_unique<CsvRowWriter>(std::move(items), ExtractUnits{}, r.Version(),
                                                                    r.Settings(), r.HasSideData()));
}

// Takes the whole list offered for source 0. A recording without per-frame data is passed as a
// null layout, which reduces the list to the timestamp.
std::vector<ExtractDataItem> AllItems(const ExtractRecording& r, int mode)
{
    std::vector<ExtractDataItem> items;
    for (const ExtractListEntry& e : AvailableItems(0, mode, r.HasSideData() ? &r.SideData() : nullptr, r.Settings()))
        items.push_back(e.item);
    return items;
}

TEST(ExtractExport, ARecordingBecomesOneCrLfRowPerFrameWithProgressEveryHundredRows)
{
    test::TempFolder dir("kst-extract");
    auto rec = Record(dir, "long.AVI", test::BodyRecording(1000, 320.0f, 240.0f));
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->FrameCount(), 1000);
    auto job = DataExport(*rec, AllItems(*rec, 1));
    ASSERT_TRUE(job->Begin(dir.File("long.csv")));
    std::vector<int> progress;
    const ExtractExportResult r = job->Run({[&](int p) { progress.push_back(p); }, {}});
    EXPECT_EQ(r.status, ExtractExportResult::Status::Done);
    EXPECT_EQ(r.rows, 1000);
    // The percentages fit a zero-based row index cut to a whole number: row 100 has index 99, and
    // 99 * 100 / 1000 gives 9; row 1000 gives 999 * 100 / 1000 = 99. The reports therefore end at
    // 99, not 100.
    ASSERT_EQ(progress.size(), 10u);
    EXPECT_EQ(progress.front(), 9);
    EXPECT_EQ(progress.back(), 99);
    const std::vector<std::string> lines = CrLfLines(ReadText(dir.File("long.csv")));
    // One header and 1000 rows. Frames lie 0.04 s apart from 0 on, so the last timestamp is 999 *
    // 0.04 = 39.96.
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines[0], "#,Timestamp,Frame_Number,X_pix,Y_pix");
    EXPECT_EQ(lines[1], "1,0.000000,1,320.00,240.00");
    EXPECT_EQ(lines[1000], "1000,39.960000,1000,320.00,240.00");

    // The factor maps pixels 0 to 639 onto 0 to 1023 and serves both coordinates: 320 * 1023 / 639
    // is 512.3 and 240 * 1023 / 639 is 384.2, written as 512 and 384. A DVT file has no header,
    // hence 1000 lines and not 1001.
    auto dvt = ExtractExport::ForDvt(*rec, std::make_unique<DvtRowWriter>(1, 1023.0f / 639.0f, rec->Settings()));
    ASSERT_TRUE(dvt->Begin(dir.File("long.dvt")));
    EXPECT_EQ(dvt->Run({}).rows, 1000);
    const std::vector<std::string> d = CrLfLines(ReadText(dir.File("long.dvt")));
    ASSERT_EQ(d.size(), 1000u);
    EXPECT_EQ(d[0], "1,0.000000,512,384");
    EXPECT_EQ(d[999].rfind("1000,", 0), 0u);
}

TEST(ExtractExport, StopLeavesTheHeaderAndEveryCompleteRow)
{
    test::TempFolder dir("kst-extract");
    auto rec = Record(dir, "stop.AVI", test::BodyRecording(1000, 10.0f, 20.0f));
    ASSERT_NE(rec, nullptr);
    auto job = DataExport(*rec, AllItems(*rec, 1));
    ASSERT_TRUE(job->Begin(dir.File("stop.csv")));
    ExtractExport* j = job.get();
    // Stop from the progress report after row 300, as the dialog's button would between two rows.
    const ExtractExportResult r = job->Run({[j](int p) {
                                                if (p >= 29) j->Stop();
                                            },
                                            {}});
    // A stopped export still leaves its file under the target name. Reports come at 9, 19 and 29
    // percent, so the stop lands after row 300 of 1000.
    EXPECT_EQ(r.status, ExtractExportResult::Status::Stopped);
    EXPECT_EQ(r.rows, 300);
    const std::vector<std::string> lines = CrLfLines(ReadText(dir.File("stop.csv")));
    ASSERT_EQ(lines.size(), 301u);
    EXPECT_EQ(lines[300].rfind("300,", 0), 0u);
}

TEST(ExtractExport, AFullDiskEndsWithAnErrorAndKeepsTheEarlierFile)
{
    test::TempFolder dir("kst-extract");
    auto rec = Record(dir, "full.AVI", test::BodyRecording(2000, 10.0f, 20.0f));
    ASSERT_NE(rec, nullptr);
    const std::string target = dir.Write("full.csv", "earlier export\r\n");
    auto job = DataExport(*rec, AllItems(*rec, 1));
    // A file-size limit makes every write past 8 KiB fail as a full disk would.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored the write returns an error instead, which is what the export has to handle.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    // Lowering the soft limit alone keeps the hard limit, so an ordinary user may raise it again
    // afterwards; a lowered hard limit could not be undone without privileges.
    struct rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ExtractExportResult r;
    // The outcome of Begin is stored and not asserted here: a failing ASSERT would leave the test
    // with the small limit still in force, and later tests in the same process could then not
    // write their recordings.
    const bool begun = static_cast<bool>(job->Begin(target));
    if (begun) r = job->Run({});
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_TRUE(begun);
    EXPECT_EQ(r.status, ExtractExportResult::Status::Failed);
    EXPECT_EQ(r.message.rfind("C761 ", 0), 0u) << r.message;
    // The failed export must leave the earlier content untouched, and the folder must hold just
    // full.AVI and full.csv.
    EXPECT_EQ(ReadText(target), "earlier export\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "a temporary file was left";
}

TEST(ExtractExport, AFileWithoutPerFrameDataExportsTimesOnlyWhenTheTimestampComesFirst)
{
    test::TempFolder dir("kst-extract");
    test::TestRecording plan;
    plan.frames = 4;
    plan.noSideData = true;
    auto rec = Record(dir, "plain.AVI", plan);
    ASSERT_NE(rec, nullptr);
    EXPECT_FALSE(rec->HasSideData());
    const std::vector<ExtractDataItem> items = AllItems(*rec, 1);
    ASSERT_EQ(items.size(), 1u);
    auto job = DataExport(*rec, items);
    ASSERT_TRUE(job->Begin(dir.File("plain.csv")));
    EXPECT_EQ(job->Run({}).rows, 4);
    // This file has no # column and its rows carry no row number, unlike exports of recordings
    // with per-frame data. The four times are 0.04 s apart, the last at 3 * 0.04 = 0.12.
    EXPECT_EQ(CrLfLines(ReadText(dir.File("plain.csv"))),
              (std::vector<std::string>{"Timestamp", "0.000000", "0.040000", "0.080000", "0.120000"}));
}

TEST(ExtractorNames, ProposedNamesLieBesideTheVideo)
{
    struct Case {
        const char* video;
        const char* base;
    };
    // A dot starts an extension only in the last part of the path: /data/a.b/Rat keeps its
    // folder's dot and loses nothing.
    const Case cases[] = {{"/data/Rat01.AVI", "/data/Rat01"}, {"/data/a.b/Rat", "/data/a.b/Rat"}, {"R.x", "R"}};
    for (const Case& c : cases) EXPECT_EQ(ExtractBaseName(c.video), c.base) << c.video;
    // The extension is swapped for .dvt in either case, and .dvt is appended when there is none.
    // An empty data name stays empty rather than becoming a file called .dvt.
    EXPECT_EQ(DvtNameForDataName("/data/Rat01Dat.csv"), "/data/Rat01Dat.dvt");
    EXPECT_EQ(DvtNameForDataName("x.CSV"), "x.dvt");
    EXPECT_EQ(DvtNameForDataName("x"), "x.dvt");
    EXPECT_EQ(DvtNameForDataName(""), "");
}

// The dialog's controller on a recording: names, refusals and the worker's messages.
class ExtractorControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        video = dir.File("Rat01.AVI");
        ASSERT_TRUE(test::WriteTestRecording(video, test::BodyRecording(250, 5.0f, 6.0f), error)) << error;
        source.index = 0;
        source.playsFile = true;
        source.videoPath = video;
        source.trackingMode = 1;
        ASSERT_TRUE(controller.Open(source));
    }

    // Starts a data export of every item and waits for its end.
    ExtractExportResult ExportAll()
    {
        std::vector<ExtractDataItem> items;
        for (const ExtractListEntry& e : controller.Available()) items.push_back(e.item);
        // The end callback runs on the worker thread and writes to locals of this function, so the
        // function may not return before it has run. The mutex guards them, and the flag covers an
        // export that ends before the wait begins.
        std::mutex m;
        std::condition_variable cv;
        bool ended = false;
        ExtractExportResult result;
        const bool started = controller.StartData(items, 2, {{}, [&](const ExtractExportResult& r) {
                                                                 std::lock_guard<std::mutex> g(m);
                                                                 result = r;
                                                                 ended = true;
                                                                 cv.notify_all();
                                                             }});
        // After a refused start no end callback is expected, and waiting for one would hang. The
        // Failed status is set by this helper, so tests find the reason in the prompts.
        if (!started) {
            result.status = ExtractExportResult::Status::Failed;
            return result;
        }
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return ended; });
        g.unlock();
        controller.FinishExport(result);
        return result;
    }

    // Order matters: members are built from top to bottom and destroyed in reverse. controller is
    // given prompts, so prompts stands above it; and controller, whose end joins a running worker,
    // goes before the folder that the worker may be writing to.
    test::TempFolder dir{"kst-extractor"};
    std::string video;
    test::ScriptedUserPrompts prompts;
    ExtractorController controller{prompts};
    ExtractSource source;
};

TEST_F(ExtractorControllerTest, ProposesTheNamesAndFollowsTheDataName)
{
    EXPECT_EQ(controller.SettingsName(), dir.File("Rat01Set.txt"));
    EXPECT_EQ(controller.DataName(), dir.File("Rat01Dat.csv"));
    EXPECT_EQ(controller.DvtName(), dir.File("Rat01Dat.dvt"));
    controller.SetDataName("x.csv");
    EXPECT_EQ(controller.DvtName(), "x.dvt");
    EXPECT_TRUE(controller.CanExtractSettings());
}

TEST_F(ExtractorControllerTest, NamesAndTargetsAreCheckedBeforeAnythingStarts)
{
    controller.SetDataName("");
    EXPECT_NE(ExportAll().status, ExtractExportResult::Status::Done);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Bad file name.");

    // An existing file: No leaves it alone, Yes replaces it.
    const std::string data = dir.Write("data.csv", "keep\r\n");
    controller.SetDataName(data);
    prompts.answers = {PromptAnswer::No};
    EXPECT_NE(ExportAll().status, ExtractExportResult::Status::Done);
    EXPECT_EQ(prompts.messages.back().text, "File exists already. Replace?");
    EXPECT_EQ(ReadText(data), "keep\r\n");
    prompts.answers = {PromptAnswer::Yes};
    EXPECT_EQ(ExportAll().status, ExtractExportResult::Status::Done);
    EXPECT_EQ(CrLfLines(ReadText(data)).size(), 251u);
    EXPECT_FALSE(controller.IsExporting());
}

TEST_F(ExtractorControllerTest, AReadOnlyTargetIsReportedWithC995)
{
    const std::string data = dir.Write("locked.csv", "keep\r\n");
    ASSERT_EQ(chmod(data.c_str(), 0444), 0);
    controller.SetDataName(data);
    // The user agrees to replace the file, so the refusal comes from the mode bits and not from
    // the answer; the last message is then the warning, not the question.
    prompts.answers = {PromptAnswer::Yes};
    // The log is one instance shared by the process, so earlier tests may have left a C995 in it.
    // Searching above this index takes in just what was logged from here on, whatever the number
    // of entries.
    const int64_t before = MorvLog::Instance().GetLastIndex();
    EXPECT_NE(ExportAll().status, ExtractExportResult::Status::Done);
    ASSERT_FALSE(prompts.messages.empty());
    EXPECT_EQ(prompts.messages.back().text, "C995 Cannot write to the file. The file might be opened by other "
                                            "application. Please close the file first.");
    EXPECT_EQ(prompts.messages.back().icon, PromptIcon::Warning);
    bool logged = false;
    for (int64_t i = before + 1; i <= MorvLog::Instance().GetLastIndex(); ++i)
        logged = logged || MorvLog::Instance().GetCode(i) == "C995";
    EXPECT_TRUE(logged);
    EXPECT_EQ(ReadText(data), "keep\r\n");
    EXPECT_FALSE(controller.IsExporting());
}

TEST(ExtractorController, RefusesWithoutAFileSource)
{
    test::ScriptedUserPrompts prompts;
    ExtractSource none;
    EXPECT_FALSE(ExtractorController::CheckSource(none, prompts));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("C763 ", 0), 0u);
    ExtractorController c(prompts);
    EXPECT_FALSE(c.Open(none));
    EXPECT_TRUE(c.Available().empty());
}

// The tool beside the test programs in the build folder.
std::string ToolPath(const char* name)
{
    // Resolving /proc/self/exe gives the real path of the running test, whatever the working
    // directory. Two parent steps lead from build/tests/prog to build, and the tool's name is
    // added there.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().append(name).string();
}

TEST(KstExtract, ListsTheItemsAndWritesTheChosenColumns)
{
    test::TempFolder dir("kst-extract-tool");
    test::TestRecording plan = test::BodyRecording(3, 320.0f, 240.0f);
    plan.width = 640;
    plan.height = 480;
    std::string error;
    const std::string video = dir.File("Rat01.AVI");
    ASSERT_TRUE(test::WriteTestRecording(video, plan, error)) << error;
    const std::string tool = ToolPath("kst-extract");
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool;

    const test::ProgramResult list = test::RunProgram({tool, video});
    EXPECT_EQ(list.exitCode, 0);
    // The numbers before the tabs are what --items takes: 1,3 below picks the timestamp and the
    // center of gravity and leaves out the frame number.
    EXPECT_EQ(list.output, "1\tTimestamp\n2\tFrame Number\n3\tCenter of Gravity\n");

    const test::ProgramResult run =
        test::RunProgram({tool, video, "--items", "1,3", "--decimals", "3", "--csv", dir.File("a.csv"), "--dvt",
                          dir.File("a.dvt"), "--settings", dir.File("aSet.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // --decimals changes the coordinates to 320.000, while the timestamp keeps its six decimals.
    // The # column is written although it is not an item to choose.
    EXPECT_EQ(CrLfLines(ReadText(dir.File("a.csv"))),
              (std::vector<std::string>{"#,Timestamp,X_pix,Y_pix", "1,0.000000,320.000,240.000",
                                        "2,0.040000,320.000,240.000", "3,0.080000,320.000,240.000"}));
    EXPECT_EQ(CrLfLines(ReadText(dir.File("a.dvt"))).at(0), "1,0.000000,512,384");
    const std::vector<std::string> settings = CrLfLines(ReadText(dir.File("aSet.txt")));
    ASSERT_GE(settings.size(), 4u);
    EXPECT_EQ(settings[0], "//Ombrial Application Settings");
    EXPECT_EQ(settings[3], "0\t//Number of sources");

    // Item 4 lies past the list of three, so the tool ends with code 2 and leaves no output file;
    // a refused target gives code 1 instead.
    EXPECT_EQ(test::RunProgram({tool, video, "--items", "4", "--csv", dir.File("b.csv")}).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.csv")));
}

// A target the user made read-only is kept, whichever export would replace it, even when the tool
// runs as a user who could write it anyway: the mode bits decide.
TEST(KstExtract, ReadOnlyTargetsAreRefusedWithC995AndKept)
{
    test::TempFolder dir("kst-extract-tool");
    test::TestRecording plan = test::BodyRecording(3, 320.0f, 240.0f);
    std::string error;
    const std::string video = dir.File("Rat01.AVI");
    ASSERT_TRUE(test::WriteTestRecording(video, plan, error)) << error;
    const std::string tool = ToolPath("kst-extract");
    for (const char* option : {"--csv", "--dvt", "--settings"}) {
        // option + 2 skips the two dashes, so --csv writes to keptcsv.txt and the three exports
        // get separate targets.
        const std::string target = dir.File(std::string("kept") + (option + 2) + ".txt");
        {
            std::ofstream(target) << "mine";
        }
        ASSERT_TRUE(platform::SetReadOnly(target, true));
        const test::ProgramResult run = test::RunProgram({tool, video, option, target});
        EXPECT_EQ(run.exitCode, 1) << option;
        EXPECT_NE(run.output.find("C995 Cannot write to the file. The file might be opened by other application. "
                                  "Please close the file first."),
                  std::string::npos)
            << option << ": " << run.output;
        EXPECT_EQ(ReadText(target), "mine") << option;
        // A refusal must not clear the attribute either, or a second run would overwrite the file.
        EXPECT_TRUE(platform::IsReadOnly(target)) << option;
        // Made writable again, it is replaced.
        ASSERT_TRUE(platform::SetReadOnly(target, false));
        // No confirmation is passed on the command line: the tool replaces an existing file that
        // may be written.
        EXPECT_EQ(test::RunProgram({tool, video, option, target}).exitCode, 0) << option;
        EXPECT_NE(ReadText(target), "mine") << option;
    }
}

} // namespace
} // namespace kst
