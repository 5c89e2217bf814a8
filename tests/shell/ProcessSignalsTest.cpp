/*
 * Checks termination signals, crash reports, the single-instance lock, and the text and paths
 * built for durations, sizes and files. The handlers under test end their process, so those tests
 * run in forked children, and the parent judges them by wait status and by the report files left
 * in a temporary folder. The lock test also forks, as a lock left by a killed process needs a real
 * second process. The formatting tests are plain tables of input and expected text.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shell/FrameFormats.h"
#include "shell/ProcessSignals.h"
#include "shell/SingleInstance.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

// Runs body in a child process and returns its wait status.
template <class Body>
int InChild(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        // A body that returns ends here with 99, a code no test expects. _exit keeps the child
        // from running on into the remaining tests or flushing output buffers copied from the
        // parent.
        _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

using test::ReadText;

TEST(ProcessSignalsTest, TheFirstTerminationSignalAsksForACloseTheSecondEndsAtOnce)
{
    // Codes 2 to 5 each name the step that failed; success is the exit made by the second signal's
    // handler.
    const int status = InChild([] {
        InstallTerminationHandlers();
        if (TakeTerminationRequest()) {
            _exit(2);
        }
        // raise returns only after the handler has run, so its byte is already in the pipe for the
        // read below.
        raise(SIGTERM);
        // Still running: the request is only noted, and the pipe woke whoever watches it.
        char byte = 0;
        if (read(TerminationFd(), &byte, 1) != 1 || TerminationSignal() != SIGTERM) {
            _exit(3);
        }
        if (!TakeTerminationRequest()) {
            _exit(4);
        }
        raise(SIGINT);
        _exit(5);
    });
    ASSERT_TRUE(WIFEXITED(status));
    // 128 + 2 = 130 for SIGINT, reached through a normal exit and not through death by the signal.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
}

TEST(ProcessSignalsTest, ACrashWritesItsReportAndEndsWithExitCodeOne)
{
    test::TempFolder dir("kst-crash");
    const std::string folder = dir.Path().string();
    for (const int sig : {SIGBUS, SIGFPE}) {
        const int status = InChild([&] {
            InstallCrashHandlers(folder, "Tracker");
            raise(sig);
        });
        ASSERT_TRUE(WIFEXITED(status)) << sig;
        EXPECT_EQ(WEXITSTATUS(status), 1) << sig;
    }
    std::vector<std::string> reports;
    for (const auto& f : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = f.path().filename().string();
        EXPECT_EQ(name.rfind("Tracker-", 0), 0u) << name;
        EXPECT_EQ(f.path().extension(), ".dmp");
        reports.push_back(ReadText(f.path()));
    }
    ASSERT_FALSE(reports.empty());
    // Report names go down to the second, so two quick crashes may share one file. SIGFPE is
    // raised last and is looked for in either case; directory order is unspecified, hence the
    // joined text.
    const std::string all = reports.size() == 1 ? reports[0] : reports[0] + reports[1];
    EXPECT_NE(all.find("signal: SIGFPE"), std::string::npos) << all;
    EXPECT_NE(all.find("backtrace:\n"), std::string::npos);
    // The next start shows the notice once for the newest report.
    const std::string newest = TakeUnseenCrashReport(folder);
    EXPECT_FALSE(newest.empty());
    EXPECT_EQ(TakeUnseenCrashReport(folder), "");
}

TEST(ProcessSignalsTest, ReportNamesCarryTheLocalTimeInFixedWidths)
{
    EXPECT_EQ(CrashReportName("Tracker", 2018, 10, 30, 9, 5, 3), "Tracker-2018-10-30-09-05-03.dmp");
    EXPECT_EQ(CrashReportName("a", 2024, 2, 29, 23, 59, 59), "a-2024-02-29-23-59-59.dmp");
}

TEST(SingleInstanceTest, ASecondInstanceIsRefusedAndADeadOnesLockIsTakenOver)
{
    test::TempFolder dir("kst-lock");
    const std::string folder = dir.Path().string() + "/";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t first = fork();
    if (first == 0) {
        SingleInstanceLock lock;
        const char r = lock.Acquire("KestrioAtelion", folder) == SingleInstanceLock::Result::kAcquired ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = write(ready[1], &r, 1);
        // Keeps the process, and with it the lock, alive until the parent kills it.
        pause();
        _exit(0);
    }
    char r = 0;
    // Waits for the child's answer, so the second attempt cannot run before the lock is taken.
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    ASSERT_EQ(r, 'y');
    {
        SingleInstanceLock second;
        EXPECT_EQ(second.Acquire("KestrioAtelion", folder), SingleInstanceLock::Result::kOtherInstance);
        EXPECT_FALSE(second.Held());
    }
    kill(first, SIGKILL);
    // SIGKILL skips the lock's destructor; reaping the child makes sure it is gone before the
    // takeover.
    waitpid(first, nullptr, 0);
    SingleInstanceLock after;
    EXPECT_EQ(after.Acquire("KestrioAtelion", folder), SingleInstanceLock::Result::kAcquired);
    // Even within one process a second holder is refused.
    SingleInstanceLock again;
    EXPECT_EQ(again.Acquire("KestrioAtelion", folder), SingleInstanceLock::Result::kOtherInstance);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(SecondInstanceText("Kestrio Atelion"),
              "An instance of Kestrio Atelion is already running.\nOnly one instance of Kestrio Atelion can run.");
}

TEST(FrameFormatsTest, DurationsAndByteSizes)
{
    // 3725.5 s is 1 h 2 min 5.5 s. Fractions are cut, not rounded (0.0015 gives .001), negatives
    // show as zero, and hours may exceed two digits.
    const struct {
        double seconds;
        int kind;
        const char* text;
    } durations[] = {{3725.5, 1, "03725.500"}, {3725.5, 2, "01 hr 02 min"}, {3725.5, 3, "01:02:05"},
                     {-4, 3, "00:00:00"},      {0.0015, 1, "00000.001"},    {360000, 0, "100:00:00"}};
    for (const auto& d : durations) {
        EXPECT_EQ(FormatDuration(d.seconds, d.kind), d.text) << d.seconds << " " << d.kind;
    }
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
    // KB and rounds to 1024.00.
    const struct {
        double bytes;
        const char* text;
    } sizes[] = {{1048575, "1024.00 KB"}, {1048576, "1.00 MB"}, {512, "0.50 KB"}, {1073741824.0 * 3, "3.00 GB"}};
    for (const auto& s : sizes) {
        EXPECT_EQ(FormatByteSize(s.bytes), s.text) << s.bytes;
    }
    EXPECT_EQ(GetOverlaySettingsPath("/d/", "Open", true, true), "/d/Open/Overlays/0/Open.vqst");
    EXPECT_EQ(GetOverlaySettingsPath("/d", "Open", false, true), "/d/Open/Open.vqst");
    EXPECT_EQ(GetOverlaySettingsPath("/d/", "Open", false, false), "");
    // The last folder is replaced by its sibling Manual.
    EXPECT_EQ(AgreementPathOf("/opt/Programs/Tracker/"), "/opt/Programs/Manual/eula.pdf");
    EXPECT_EQ(ManualPathOf("/opt/kst/bin/", "Kestrio Atelion"), "/opt/kst/Manual/Kestrio AtelionV4Manual.pdf");
}

} // namespace
} // namespace kst
