/*
 * Writes to the process-wide log and checks what the message list, its saved file and the support
 * mail make of it. Entries reach an existing list only when events are processed, so the tests
 * write, process events and then read the model. A simulated clock makes the time stamps
 * predictable, and scripted prompts answer the file dialogs and record message boxes and opened
 * URLs. Log, clock and level are shared by the whole process, so the fixture resets them before
 * and after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "foundation/SupportMail.h"
#include "foundation/ui/CMessagesPane.h"
#include "foundation/ui/LayoutNode.h"
#include "platform/Clock.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedUserPrompts.h"

using namespace kst;

namespace {

class MessagesPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this time the saved lines begin with 09:05:7.25: hour and minute are padded to two
        // digits, the second isn't, and the 250 ms appear as 25.
        platform::SystemTime t;
        t.hour = 9;
        t.minute = 5;
        t.second = 7;
        t.milliseconds = 250;
        clock.SetLocalTime(t);
        MorvLog::Instance().SetClock(&clock);
        MorvLog::Instance().SetShowLevel(0);
        MorvLog::Instance().Clear();
        // Process id and test name keep tests that run at the same time out of each other's files.
        file = std::filesystem::temp_directory_path() /
               ("kst_messages_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
    }
    void TearDown() override {
        // Delivers what is still queued before the log is emptied and its clock taken away.
        QApplication::processEvents();
        MorvLog::Instance().Clear();
        MorvLog::Instance().SetShowLevel(0);
        // The clock is a member of the fixture, so the log must let go of it before the fixture is
        // destroyed.
        MorvLog::Instance().SetClock(nullptr);
        std::error_code ec;
        // With the error code a file that a test never wrote isn't a failure.
        std::filesystem::remove(file, ec);
    }
    static void Write(int n) {
        // The numbering starts at 0 on each call, so a second Write repeats the texts of the
        // first.
        for (int i = 0; i < n; ++i) KST_LOG(0, "C100", "entry %d", i);
    }
    static std::string Slurp(const std::filesystem::path& p) {
        // Binary, so that the CR LF line ends are compared as they were written.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    platform::SimulatedClock clock;
    std::filesystem::path file;
    test::ScriptedUserPrompts prompts;
    // Declared after prompts: it is set up from them and destroyed before them.
    test::ScopedPrompts scoped{prompts};
};

TEST_F(MessagesPaneTest, RowsFollowTheRingAndDropBackWhenItWraps) {
    CLogMessagesCtl list(true);
    EXPECT_EQ(list.RowCount(), 0);
    struct Step {
        int write;
        int rows;
    };
    // Entries 0…999, then 1000, then 1001 and 1002.
    for (const Step& s : {Step{1000, 1000}, Step{1, 1}, Step{2, 3}}) {
        Write(s.write);
        // The ring has 1000 slots. The first step fills it with 1000 rows; the next entry goes
        // into slot 0 and the list drops back to 1 row, and two more make 3.
        QApplication::processEvents();
        EXPECT_EQ(list.RowCount(), s.rows);
    }
    // Row 2 is the second entry of the last Write(2), whose numbering began again at 0.
    EXPECT_EQ(list.model()->index(2, 2).data().toString(), QStringLiteral("entry 1"));
    EXPECT_EQ(list.model()->index(2, 1).data().toString(), QStringLiteral("C100"));
    list.Erase();
    EXPECT_EQ(list.RowCount(), 0);
    Write(1);
    QApplication::processEvents();
    EXPECT_EQ(list.RowCount(), 1);
}

TEST_F(MessagesPaneTest, ListCreatedLateShowsTheEntriesSinceTheRingPassedSlotZero) {
    Write(1501);
    QApplication::processEvents();
    CLogMessagesCtl list(false);
    // Entries 0 to 999 filled the ring once, so the list starts at the entry now in slot 0, number
    // 1000, and has 1501 - 1000 = 501 rows.
    EXPECT_EQ(list.RowCount(), 501);
    // Without the code column the text moves from column 2 to column 1.
    EXPECT_EQ(list.model()->columnCount(), 2);
    EXPECT_EQ(list.model()->index(0, 1).data().toString(), QStringLiteral("entry 1000"));
}

TEST_F(MessagesPaneTest, PauseFreezesAfterItsNoteAndResumeShowsEverything) {
    CLogMessagesCtl list(true);
    Write(5);
    QApplication::processEvents();
    ASSERT_EQ(list.RowCount(), 5);
    list.OnCommand(CLogMessagesCtl::kCmdPause);
    QApplication::processEvents();
    EXPECT_TRUE(list.IsPaused());
    ASSERT_EQ(list.RowCount(), 6);
    EXPECT_EQ(list.model()->index(5, 2).data().toString(), QStringLiteral("****** Log is Paused, press space bar to resume"));
    EXPECT_EQ(list.model()->index(5, 1).data().toString(), QString()); // a plain note has no code
    Write(20);
    QApplication::processEvents();
    // The log keeps taking entries while paused; only the list stands still.
    EXPECT_EQ(list.RowCount(), 6);
    list.TogglePause();
    QApplication::processEvents();
    EXPECT_FALSE(list.IsPaused());
    // 5 entries, the pause note, the 20 written meanwhile and the resume note make 27.
    ASSERT_EQ(list.RowCount(), 27);
    EXPECT_EQ(list.model()->index(26, 2).data().toString(), QStringLiteral("****** Log Resuming"));
}

TEST_F(MessagesPaneTest, DebugEntriesOnlyWhileShown) {
    CLogMessagesCtl list(true);
    KST_LOG(1, "C101", "hidden");
    QApplication::processEvents();
    EXPECT_EQ(list.RowCount(), 0);
    list.OnCommand(CLogMessagesCtl::kCmdShowDebug);
    // Only this entry turns up: one written while debug was off doesn't come back when debug is
    // switched on.
    KST_LOG(1, "C101", "shown");
    QApplication::processEvents();
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.model()->index(0, 2).data().toString(), QStringLiteral("*DEBUG* shown"));
    list.OnCommand(CLogMessagesCtl::kCmdShowDebug); // off again: the row stays
    EXPECT_EQ(list.RowCount(), 1);
}

TEST_F(MessagesPaneTest, SavedTextInBothColumnForms) {
    KST_LOG(0, "C120", "first");
    MorvLog::Instance().SetShowLevel(1);
    KST_LOG(1, "C121", "detail");
    struct Case {
        bool codes;
        const char* text;
    };
    const Case cases[] = {{true, "09:05:7.25 C120 first\r\n09:05:7.25 C121 *DEBUG* detail\r\n"},
                          {false, "09:05:7.25 first\r\n09:05:7.25 *DEBUG* detail\r\n"}};
    for (const Case& c : cases) {
        // The list is created after the entries and saved with no event pass in between, so it
        // must take up the existing log by itself.
        CLogMessagesCtl list(c.codes);
        // One queued path answers one save dialog; the second case writes over the file of the
        // first.
        prompts.files.push_back(file.string());
        ASSERT_TRUE(list.SaveToFile());
        EXPECT_EQ(Slurp(file), c.text);
        ASSERT_FALSE(prompts.saveRequests.empty());
        EXPECT_EQ(prompts.saveRequests.back().fileName, "Morvane.log");
        EXPECT_EQ(prompts.saveRequests.back().defaultExtension, "log");
    }
}

TEST_F(MessagesPaneTest, ErasedLogSavesAnEmptyFileAndAFailedSaveSays) {
    Write(3);
    CLogMessagesCtl list(true);
    list.OnCommand(CLogMessagesCtl::kCmdErase);
    prompts.files.push_back(file.string());
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_TRUE(std::filesystem::exists(file));
    // An empty log still produces a file, of 0 bytes, and counts as a successful save.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);

    // The folder doesn't exist, so the file can't be opened. The path is used up by this save, and
    // the next one finds no answer queued, which counts as a cancelled dialog.
    prompts.files.push_back("/nonexistent-folder-kst/x.log");
    EXPECT_FALSE(list.SaveToFile());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Cannot open output file!");
    // A cancelled dialog writes nothing and says nothing.
    EXPECT_FALSE(list.SaveToFile());
    EXPECT_EQ(prompts.messages.size(), 1u);
}

// Saving the messages over an earlier log on a full disk leaves that log byte for byte and says
// why; the same save through a symbolic link replaces the file the link names.
TEST_F(MessagesPaneTest, AFailedSaveLeavesTheEarlierLogAndALinkIsWrittenThrough) {
    Write(50);
    CLogMessagesCtl list(true);
    const std::string earlier(200, 'e');
    std::ofstream(file, std::ios::binary) << earlier;
    prompts.files.push_back(file.string());
    {
        // The limit equals the earlier log's 200 bytes, while 50 lines of 25 or 26 bytes need
        // 1290. The block ends the limit before the save through the link, which has to succeed.
        kst::test::FileSizeLimit full(earlier.size());
        EXPECT_FALSE(list.SaveToFile());
    }
    EXPECT_EQ(Slurp(file), earlier);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Cannot save the messages to " + file.string() + ": File too large");

    const std::filesystem::path link = file.string() + "-link";
    std::filesystem::create_symlink(file, link);
    prompts.files.push_back(link.string());
    EXPECT_TRUE(list.SaveToFile());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The earlier content was 200 letters e, so a line end here proves that the link's target was
    // rewritten.
    EXPECT_NE(Slurp(file).find("\r\n"), std::string::npos);
    // TearDown removes only the file, not the link.
    std::filesystem::remove(link);
}

TEST_F(MessagesPaneTest, MailOpensAMailtoUrlWithTheEncodedLog) {
    SetSupportMailAddress("support@example.org");
    // The doubled percent sign is one percent sign after formatting, which becomes %25 in the URL.
    KST_LOG(0, "C130", "a&b = 100%%");
    CLogMessagesCtl list(true);
    list.OnCommand(CLogMessagesCtl::kCmdMail);
    ASSERT_EQ(prompts.urls.size(), 1u);
    EXPECT_EQ(prompts.urls[0], "mailto:support@example.org?subject=Log%20Output&body=09%3A05%3A7.25%20C130%20a%26b%20%3D%20100%25%0D%0A");
    // A question mark or equals sign in the address is encoded, so it can't begin further mail
    // fields; only the @ stays as it is.
    EXPECT_EQ(BuildMailtoUrl("x?cc=evil@y", "s", ""), "mailto:x%3Fcc%3Devil@y?subject=s&body=");
    prompts.openUrlResult = false;
    // -3 is the result when the URL could not be opened.
    EXPECT_EQ(MailLogToSupport("s", "t", prompts), -3);
    SetSupportMailAddress("");
}

TEST_F(MessagesPaneTest, ALongLogLosesItsOldestLinesToFitIntoAMail) {
    std::string log;
    // The 400 lines come to 13490 characters even before encoding.
    for (int i = 0; i < 400; ++i) log += "09:05:07.25 C130 entry number " + std::to_string(i) + "\n";
    const std::string body = BoundedMailBody("support@example.org", "Log Output", log);
    // The limit applies to the finished URL, in which encoded characters take three places each,
    // not to the body.
    EXPECT_LE(BuildMailtoUrl("support@example.org", "Log Output", body).size(), kMaxMailtoLength);
    // rfind from position 0 is a test for the beginning: the note about the cut comes first.
    EXPECT_EQ(body.rfind(kShortenedNote, 0), 0u);
    EXPECT_NE(body.find("entry number 399\n"), std::string::npos) << "the newest line stays";
    EXPECT_EQ(body.find("entry number 0\n"), std::string::npos);
    // Whole lines only: every kept line starts with its time.
    const std::string kept = body.substr(body.find('\n') + 1);
    EXPECT_EQ(kept.rfind("09:05:07.25 C130 entry number ", 0), 0u);
    // A short log is mailed as it is.
    EXPECT_EQ(BoundedMailBody("a@b", "s", "one line\n"), "one line\n");
}

TEST_F(MessagesPaneTest, PaneOptionsCarryTheDebugLevel) {
    CMessagesPane pane(true);
    EXPECT_EQ(pane.GetTitle(), QStringLiteral("Messages"));
    EXPECT_EQ(pane.GetDefaultSize(), QSize(500, 200));
    EXPECT_EQ(pane.TypeId(), 46063);
    // The level is kept by the log, not by the pane; saving the pane's options reads it from there
    // and stores it as true or false.
    MorvLog::Instance().SetShowLevel(1);
    LayoutNode saved(QStringLiteral("Messages_46063_101"), false);
    pane.DoPropExchange(saved);
    ASSERT_EQ(saved.Values().size(), 1u);
    EXPECT_EQ(saved.Values()[0].key, QStringLiteral("ShowDebugLevel"));
    EXPECT_EQ(saved.Values()[0].text, QStringLiteral("true"));
    MorvLog::Instance().SetShowLevel(0);
    LayoutNode loading(QStringLiteral("Settings"), true);
    pane.DoPropExchange(loading); // missing value: the default, level 0
    EXPECT_EQ(MorvLog::Instance().GetShowLevel(), 0);
}

} // namespace
