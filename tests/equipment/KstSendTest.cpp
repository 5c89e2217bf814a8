#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "ToolRun.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

enum class OtherUser { Sent, Unreachable, Failed };

// Connects to the socket as another user (the child process gives up root first) and sends a
// whole time-zero record. Unreachable when this machine will not let that user get there at all
// (no right to change user, or a folder above the socket it may not enter): then nothing about the
// program's own check can be learnt.
OtherUser SendAsAnotherUser(const std::string& socketPath)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
        if (fd < 0) {
            _exit(5);
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            _exit(errno == EACCES || errno == EPERM ? 3 : 4);
        }
        // Connected: the program may refuse this user and close the connection before the record
        // is written, so a failed write (without the pipe signal that would kill this child) is a
        // record sent and refused, not a failure of the test.
        signal(SIGPIPE, SIG_IGN);
        const uint8_t record[8 + 5] = {61, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5};
        (void)write(fd, record, sizeof record);
        _exit(0);
    }
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return OtherUser::Failed;
    }
    switch (WEXITSTATUS(status)) {
    case 0: return OtherUser::Sent;
    case 3: return OtherUser::Unreachable;
    default: return OtherUser::Failed;
    }
}

// While a camera records, the server's records arrive through kst-send: a file name with a path in
// front names the recording in its own folder by its last component; a time-zero record too short
// to hold its 40 bits and a connection of another user are ignored and logged.
TEST(KstSend, ServerRecordsNameTheRecordingInItsFolderAndBadOnesAreLogged)
{
    test::TempFolder dir("kst-send");
    const std::string socket = dir.File("server.sock");
    const std::string rec = dir.File("rec");
    const pid_t run = test::SpawnTool({"kst-run", "--cameras", "1", "--seconds", "120", "--listen", socket, "--record",
                                       rec, "--disk-reserve", "0"},
                                      dir.File("run.out"), dir.File("run.err"));
    ASSERT_GT(run, 0);
    // The program listens once its cameras are set up.
    for (int i = 0; i < 3000 && !fs::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!fs::exists(socket)) {
        kill(run, SIGKILL);
        test::WaitTool(run);
        FAIL() << "no server socket: " << test::ReadTextFile(dir.File("run.err"));
    }
    // A name with path parts is refused whole (and kst-send says so); the plain one names the recording.
    const test::ToolResult pathName = test::RunTool({"kst-send", "--socket", socket, "name", "../../y.AVI"}, dir.File(""));
    EXPECT_EQ(pathName.exitCode, 1) << pathName.err;
    const test::ToolResult name = test::RunTool({"kst-send", "--socket", socket, "name", "x.AVI"}, dir.File(""));
    EXPECT_EQ(name.exitCode, 0) << name.err;
    // What the program refuses, kst-send reports as a failure: never success on nothing.
    const test::ToolResult shortRecord = test::RunTool({"kst-send", "--socket", socket, "raw", "61", "0102"}, dir.File(""));
    EXPECT_EQ(shortRecord.exitCode, 1) << shortRecord.err;
    EXPECT_EQ(shortRecord.err, "kst-send: " + socket + ": the program refused the record (its log says why)\n");
    const test::ToolResult noName = test::RunTool({"kst-send", "--socket", socket, "name", ".."}, dir.File(""));
    EXPECT_EQ(noName.exitCode, 1) << noName.err;
    const test::ToolResult unknown = test::RunTool({"kst-send", "--socket", socket, "raw", "99", ""}, dir.File(""));
    EXPECT_EQ(unknown.exitCode, 1) << unknown.err;
    // A record the program cannot hold closes the connection unanswered.
    const test::ToolResult tooLong =
        test::RunTool({"kst-send", "--socket", socket, "raw", "60", std::string(2 * 1025, 'a')}, dir.File(""));
    EXPECT_EQ(tooLong.exitCode, 1) << tooLong.err;
    EXPECT_NE(tooLong.err.find("closed the connection without taking the record"), std::string::npos) << tooLong.err;
    bool other = geteuid() == 0;
    if (other) {
        // Reachable by the other user, so that only the program's own check stands in the way.
        fs::permissions(dir.Path(), fs::perms::all);
        fs::permissions(socket, fs::perms::all);
        const OtherUser sent = SendAsAnotherUser(socket);
        EXPECT_NE(sent, OtherUser::Failed);
        other = sent == OtherUser::Sent;
        if (!other) {
            std::cout << "note: user 65534 cannot reach " << socket << " here; the refusal is not checked\n";
        }
    }
    // The run lasts until every record has been handled (however slow the machine), then stops as a
    // user stops it, so that the recording is named on the way out.
    auto handled = [&] {
        const std::string log = test::ReadTextFile(dir.File("run.err"));
        return log.find("C186 ") != std::string::npos && log.find("C307 ") != std::string::npos &&
               log.find("C308 ") != std::string::npos &&
               (!other || log.find("C522 ") != std::string::npos);
    };
    for (int i = 0; i < 6000 && !handled(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(run, SIGTERM);
    ASSERT_EQ(test::WaitTool(run), 0) << test::ReadTextFile(dir.File("run.err"));
    const std::string err = test::ReadTextFile(dir.File("run.err"));
    EXPECT_TRUE(fs::exists(fs::path(rec) / "x.AVI")) << err;
    EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "x.AVI"));
    EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "y.AVI"));
    EXPECT_FALSE(fs::exists(fs::path(rec) / "y.AVI"));
    EXPECT_NE(err.find("C186 File name x.AVI received"), std::string::npos) << err;
    EXPECT_NE(err.find("C308 A recording time zero from the server was refused: 2 bytes"), std::string::npos) << err;
    if (other) {
        EXPECT_NE(err.find("C522 A connection to the server socket from user 65534 was refused"), std::string::npos)
            << err;
        EXPECT_EQ(err.find("C185 Recording time zero"), std::string::npos) << err;
    }
}

// Command lines kst-send cannot send anything for, and a socket nobody listens on: a message and
// a non-zero status, and nothing sent.
TEST(KstSend, WhatCannotBeSentIsAnErrorNamingTheReason)
{
    test::TempFolder dir("kst-send");
    const std::string nobody = dir.File("nobody.sock");
    const std::string regular = dir.Write("regular.sock", "x");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"name", "x.AVI"}, 1, nobody + ": "},
        {{"name", std::string(256, 'n')}, 2, "256 bytes long"},
        {{"raw", "61", "010"}, 2, "no even count of hexadecimal digits"},
        {{"raw", "61", "01zz"}, 2, "no even count of hexadecimal digits"},
        {{"timezero", "-4"}, 2, "usage"},
        {{"remote", "rewind"}, 2, "usage"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"kst-send", "--socket", nobody};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ToolResult r = test::RunTool(args, dir.File(""));
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    const test::ToolResult notSocket = test::RunTool({"kst-send", "--socket", regular, "name", "x.AVI"}, dir.File(""));
    EXPECT_EQ(notSocket.exitCode, 1);
    EXPECT_NE(notSocket.err.find(regular + ": "), std::string::npos) << notSocket.err;
}

} // namespace
} // namespace kst
