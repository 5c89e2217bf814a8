/*
 * Turns termination signals into a request the program can wait for, and crashes into report
 * files. The first SIGTERM or SIGINT is recorded and wakes whoever polls TerminationFd;
 * TakeTerminationRequest then empties the pipe and reports the request. InstallCrashHandlers
 * prepares the folder, program name, UTC offset and alternate stack in advance, so that the crash
 * path works from fixed buffers. TakeUnseenCrashReport later finds the newest report that has not
 * been announced, using the time of a marker file.
 */
#include "shell/ProcessSignals.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <vector>

#include "foundation/MorvLog.h"
#include "platform/SafeFiles.h"

namespace kst {

namespace {

// ---- termination

std::atomic<int> terminationSignal{0};
// A value of -1 means the termination handlers are not installed.
int pipeRead = -1;
int pipeWrite = -1;

void OnTermination(int sig)
{
    int expected = 0;
    // Only the first signal finds 0 here. A second one of either kind ends the process, with
    // status 130 for SIGINT (2) or 143 for SIGTERM (15).
    if (!terminationSignal.compare_exchange_strong(expected, sig)) {
        // The orderly close did not finish in time for the user: end now.
        _exit(128 + sig);
    }
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t w = write(pipeWrite, &byte, 1);
    errno = saved;
}

// ---- crash reports (everything below the handlers' entry is async-signal-safe)

constexpr size_t kPathMax = 1024;
char crashFolder[kPathMax];
char crashProgram[256];
long crashUtcOffset = 0; // seconds east of UTC at installation
std::atomic<bool> crashing{false};
std::vector<char> altStack;

size_t Length(const char* s)
{
    size_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

// Appends s to buf (capacity cap, always terminated).
void Append(char* buf, size_t cap, const char* s)
{
    // The buffer must already hold a terminated string, so callers set its first character to
    // zero. Text that does not fit is cut: with cap 4, "ab" plus "xyz" gives "abx".
    size_t n = Length(buf);
    for (size_t i = 0; s[i] != '\0' && n + 1 < cap; ++i) {
        buf[n++] = s[i];
    }
    buf[n] = '\0';
}

// Decimal with at least width digits.
void AppendNumber(char* buf, size_t cap, unsigned long long v, int width)
{
    char digits[24];
    int n = 0;
    // Digits come out lowest first, are padded with zeros and then reversed: 7 with width 2 is
    // stored as '7', '0' and appended as "07". The do loop gives zero its one digit.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 23);
    while (n < width && n < 23) {
        digits[n++] = '0';
    }
    char out[24];
    for (int i = 0; i < n; ++i) {
        out[i] = digits[n - 1 - i];
    }
    out[n] = '\0';
    Append(buf, cap, out);
}

void AppendHex(char* buf, size_t cap, uintptr_t v)
{
    char out[2 + 2 * sizeof(uintptr_t) + 1];
    out[0] = '0';
    out[1] = 'x';
    for (size_t i = 0; i < 2 * sizeof(uintptr_t); ++i) {
        // The highest four bits come first and leading zeros stay, so with 64-bit pointers the
        // text always has 16 digits after "0x".
        const unsigned d = static_cast<unsigned>((v >> (4 * (2 * sizeof(uintptr_t) - 1 - i))) & 0xF);
        out[2 + i] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    }
    out[sizeof out - 1] = '\0';
    Append(buf, cap, out);
}

struct Civil {
    int year, month, day, hour, minute, second;
};

// Local calendar time from seconds since the epoch, by arithmetic alone.
Civil CivilFromSeconds(long long t)
{
    long long days = t / 86400;
    long long rest = t % 86400;
    // Division rounds toward zero, so times before 1970 need a correction: -1 gives day 0 and rest
    // -1, which becomes day -1 and rest 86399, or 23:59:59 on the day before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian).
    const long long z = days + 719468;
    // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
    // days. For 1970-01-01, z is 719468, era 4, doe 135080, yoe 369 and doy 306.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    // Month 0 is March here, so January and February belong to the next calendar year. With doy
    // 306, mp is 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(rest / 3600),
            static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60)};
}

// The handler and CrashReportName share this, so both form the same name, such as
// "prog-2024-03-05-07-08-09.dmp". Zero padding makes one program's reports sort by time.
void AppendReportName(char* buf, size_t cap, const char* program, const Civil& c)
{
    Append(buf, cap, program);
    Append(buf, cap, "-");
    AppendNumber(buf, cap, static_cast<unsigned long long>(c.year), 4);
    const int parts[] = {c.month, c.day, c.hour, c.minute, c.second};
    for (const int p : parts) {
        Append(buf, cap, "-");
        AppendNumber(buf, cap, static_cast<unsigned long long>(p), 2);
    }
    Append(buf, cap, ".dmp");
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (segment violation)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (floating-point error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "terminate";
    }
}

void WriteAll(int fd, const char* s)
{
    size_t n = Length(s);
    while (n > 0) {
        const ssize_t w = write(fd, s, n);
        // A partial write continues with the remainder and an interrupted one is repeated; any
        // other failure gives up, as a crashing process has no one to tell.
        if (w <= 0) {
            if (w < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        s += w;
        n -= static_cast<size_t>(w);
    }
}

[[noreturn]] void WriteCrashReport(int sig, const void* address)
{
    // A further crash while a report is being written, even one caused by the writing, ends the
    // process instead of starting over.
    if (crashing.exchange(true)) {
        _exit(1);
    }
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const Civil c = CivilFromSeconds(static_cast<long long>(now.tv_sec) + crashUtcOffset);
    // This holds the longest folder (1023), the longest program name (255) and the 24 characters
    // of date and extension.
    char path[kPathMax + 300];
    path[0] = '\0';
    Append(path, sizeof path, crashFolder);
    AppendReportName(path, sizeof path, crashProgram, c);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char line[512];
        line[0] = '\0';
        Append(line, sizeof line, crashProgram);
        Append(line, sizeof line, " program encountered an error and needs to close.\nsignal: ");
        Append(line, sizeof line, SignalName(sig));
        Append(line, sizeof line, "\naddress: ");
        AppendHex(line, sizeof line, reinterpret_cast<uintptr_t>(address));
        Append(line, sizeof line, "\nprocess: ");
        AppendNumber(line, sizeof line, static_cast<unsigned long long>(getpid()), 1);
        Append(line, sizeof line, "\nbacktrace:\n");
        WriteAll(fd, line);
        void* frames[64];
        const int n = backtrace(frames, 64);
        // This form writes straight to the descriptor, whereas backtrace_symbols would allocate
        // memory from a heap that may be damaged.
        backtrace_symbols_fd(frames, n, fd);
        close(fd);
    }
    _exit(1);
}

void OnCrashSignal(int sig, siginfo_t* info, void*)
{
    WriteCrashReport(sig, info != nullptr ? info->si_addr : nullptr);
}

// Signal 0 makes SignalName answer "terminate". The report ends in _exit, so the usual abort and
// its SIGABRT do not follow.
void OnTerminate() { WriteCrashReport(0, nullptr); }

void CopyBounded(char* dst, size_t cap, const std::string& s)
{
    const size_t n = std::min(cap - 1, s.size());
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

} // namespace

void InstallTerminationHandlers()
{
    if (pipeRead >= 0) {
        return;
    }
    int fds[2];
    // Without a pipe no handler is installed and the signals keep their previous effect.
    // Non-blocking ends keep the handler's write from waiting and let the draining loop stop once
    // the pipe is empty.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        return;
    }
    // Both ends must be set before sigaction, since a signal may arrive right after it and the
    // handler writes to pipeWrite.
    pipeRead = fds[0];
    pipeWrite = fds[1];
    struct sigaction sa {};
    sa.sa_handler = OnTermination;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

int TerminationFd() { return pipeRead; }

bool TakeTerminationRequest()
{
    if (pipeRead >= 0) {
        char buf[16];
        while (read(pipeRead, buf, sizeof buf) > 0) {
        }
    }
    // Draining only makes the descriptor quiet again. The signal number is never cleared, so later
    // calls also return true.
    return terminationSignal.load() != 0;
}

int TerminationSignal() { return terminationSignal.load(); }

void InstallCrashHandlers(const std::string& folderIn, const std::string& programName)
{
    std::string folder = folderIn;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    CopyBounded(crashFolder, sizeof crashFolder, folder);
    CopyBounded(crashProgram, sizeof crashProgram, programName.empty() ? std::string("program") : programName);
    const time_t t = time(nullptr);
    tm local {};
    localtime_r(&t, &local);
    // The offset is taken now because localtime_r is not async-signal-safe. A clock change for
    // summer time after this point does not show in report names.
    crashUtcOffset = local.tm_gmtoff;
    // The first backtrace loads what it needs; in the handler it then only walks the stack.
    void* frames[4];
    backtrace(frames, 4);
    // A stack overflow leaves no room for a handler on the normal stack. The system keeps the
    // pointer, so altStack must not be resized once registered, and sigaltstack applies only to
    // the calling thread.
    if (altStack.empty()) {
        altStack.resize(std::max<size_t>(SIGSTKSZ, 64 * 1024));
        stack_t ss {};
        ss.ss_sp = altStack.data();
        ss.ss_size = altStack.size();
        sigaltstack(&ss, nullptr);
    }
    struct sigaction sa {};
    sa.sa_sigaction = OnCrashSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND restores the default action on entry, so the same fault raised again inside the
    // handler kills the process.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        sigaction(sig, &sa, nullptr);
    }
    std::set_terminate(OnTerminate);
}

std::string CrashReportName(const std::string& programName, int year, int month, int day, int hour, int minute,
                            int second)
{
    char buf[512];
    buf[0] = '\0';
    AppendReportName(buf, sizeof buf, programName.c_str(), Civil{year, month, day, hour, minute, second});
    return buf;
}

std::string TakeUnseenCrashReport(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path marker = fs::path(folder) / "crash-reports-seen";
    fs::file_time_type seen = fs::file_time_type::min();
    if (fs::exists(marker, ec)) {
        seen = fs::last_write_time(marker, ec);
    }
    std::string newest;
    // Starting from the marker's time and comparing strictly leaves out the report already
    // announced. Without a marker, any report is newer.
    fs::file_time_type newestTime = seen;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".dmp") {
            continue;
        }
        const fs::file_time_type t = it->last_write_time(ec);
        if (!ec && t > newestTime) {
            newestTime = t;
            newest = it->path().string();
        }
    }
    if (!newest.empty()) {
        // A failure here is only logged; the report is still returned and may be announced again.
        if (const platform::FileResult r = platform::WriteFileReplacing(marker.string(), "seen\n"); !r) {
            KST_LOG(0, "C791", "Cannot note the crash report as seen: %s", r.message().c_str());
        }
        // The marker takes the report's own time rather than the present, so a report written
        // after the scan still counts as unseen. Older unseen reports are passed over for good.
        fs::last_write_time(marker, newestTime, ec);
    }
    return newest;
}

std::string CrashNoticeText(const std::string& displayName, const std::string& folder, const std::string& support)
{
    return displayName + " program encountered an error and needs to close.\n\nError information is being saved to\n\n" +
           folder + "\n\nPlease report the problem to the technical support at " + support + ".";
}

} // namespace kst
