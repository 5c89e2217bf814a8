// The acquisition server's socket: its answer to each record, its bound on connections and its
// idle time-out.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "shell/CopyDataChannel.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

int Connect(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True when the program has closed its side of the connection (a read sees the end).
bool ClosedByTheProgram(int fd)
{
    timeval t{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    char c = 0;
    return read(fd, &c, 1) == 0;
}

// The sender learns whether its record was taken: an accepted one, a refused one, and one the
// program never answers because the connection goes first.
TEST(CopyDataChannelTest, TheSenderLearnsWhetherItsRecordWasTaken)
{
    test::TempFolder dir("kst-copydata");
    CopyDataChannel channel;
    std::string error;
    ASSERT_TRUE(channel.Listen(dir / "s.sock", error)) << error;
    const struct {
        uint32_t tag;
        std::vector<uint8_t> bytes;
        bool ok;
        const char* why;
    } cases[] = {
        {60, {1, 2}, true, ""},
        {61, {1}, false, "the program refused the record"},
        {60, std::vector<uint8_t>(CopyDataChannel::kMaxRecord + 1, 7), false, "closed the connection"},
    };
    for (const auto& c : cases) {
        std::atomic<bool> done{false};
        bool ok = false;
        std::string why;
        std::thread sender([&] {
            ok = CopyDataChannel::SendAndWait(dir / "s.sock", c.tag, c.bytes, 30, why);
            done = true;
        });
        while (!done) {
            channel.Poll([](uint32_t tag, const std::vector<uint8_t>& bytes) { return tag == 60 && bytes.size() == 2; });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sender.join();
        EXPECT_EQ(ok, c.ok) << c.tag;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        if (!c.ok) {
            EXPECT_EQ(why.rfind(dir / "s.sock", 0), 0u) << why;
        }
    }
}

// Idle peers cannot pile up: past the bound a new connection is closed at once, and a connection
// that sends nothing for the idle time is closed, while one that keeps sending stays.
TEST(CopyDataChannelTest, ConnectionsAreBoundedAndIdleOnesClosed)
{
    test::TempFolder dir("kst-copydata");
    platform::SimulatedClock clock(1000);
    CopyDataChannel channel(clock);
    std::string error;
    ASSERT_TRUE(channel.Listen(dir / "s.sock", error)) << error;
    std::vector<int> fds;
    // Each is taken before the next comes, as the listening queue is short.
    for (size_t i = 0; i < CopyDataChannel::kMaxConnections; ++i) {
        fds.push_back(Connect(dir / "s.sock"));
        ASSERT_GE(fds.back(), 0);
        channel.Poll(nullptr);
    }
    EXPECT_EQ(channel.ConnectionCount(), CopyDataChannel::kMaxConnections);
    const int extra = Connect(dir / "s.sock");
    ASSERT_GE(extra, 0);
    channel.Poll(nullptr);
    EXPECT_EQ(channel.ConnectionCount(), CopyDataChannel::kMaxConnections);
    EXPECT_TRUE(ClosedByTheProgram(extra));
    close(extra);

    // Half a record keeps the first connection alive; the others stay silent past the idle time.
    clock.Advance(static_cast<uint64_t>(CopyDataChannel::kIdleSeconds * 1000) - 1);
    const uint8_t half[4] = {60, 0, 0, 0};
    ASSERT_EQ(write(fds[0], half, sizeof half), 4);
    channel.Poll(nullptr);
    EXPECT_EQ(channel.ConnectionCount(), CopyDataChannel::kMaxConnections);
    clock.Advance(1);
    channel.Poll(nullptr);
    EXPECT_EQ(channel.ConnectionCount(), 1u);
    for (size_t i = 1; i < fds.size(); ++i) EXPECT_TRUE(ClosedByTheProgram(fds[i])) << i;
    // A new connection is welcome again.
    const int again = Connect(dir / "s.sock");
    channel.Poll(nullptr);
    EXPECT_EQ(channel.ConnectionCount(), 2u);
    close(again);
    for (int fd : fds) close(fd);
}

} // namespace
} // namespace kst
