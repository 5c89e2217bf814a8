#pragma once
#include <string>

namespace kst {

// SIGTERM and SIGINT ask for an orderly close: the handler only notes the request and wakes the
// user-interface thread through a pipe, which then stops every recording and closes as the
// window's close does. A second signal ends the process at once (exit code 128 + signal).
// Installed once per process; later calls change nothing.
void InstallTerminationHandlers();
// The read end the driver watches (a QSocketNotifier, a poll); -1 before installation.
int TerminationFd();
// True once a termination signal arrived; the driver then closes. Reading drains the pipe.
bool TakeTerminationRequest();
// The signal that asked (0 none yet).
int TerminationSignal();

// Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and std::terminate write a short text
// report — program, signal, fault address, time, backtrace — into folder as
// "<program>-YYYY-MM-DD-hh-mm-ss.dmp" and end the process with exit code 1. The handler runs on
// its own stack and uses only async-signal-safe calls: the folder, the program name and the time
// zone are fixed here, at installation.
void InstallCrashHandlers(const std::string& folder, const std::string& programName);
// The report name of a crash at that local time (for the notice and the tests).
std::string CrashReportName(const std::string& programName, int year, int month, int day, int hour, int minute,
                            int second);
// Reports in folder newer than the last one acknowledged (acknowledging marks them all seen);
// the program shows its error notice at the next start.
std::string TakeUnseenCrashReport(const std::string& folder);
// The notice about a crash report (the display name, the folder).
std::string CrashNoticeText(const std::string& displayName, const std::string& folder, const std::string& support);

} // namespace kst
