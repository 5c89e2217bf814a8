/*
 * Carries tagged byte records between processes over a Unix-domain stream socket, with both ends
 * implemented here. The receiving end binds its path in Listen and then works through repeated
 * calls to Poll, which accepts peers, gathers bytes per connection, passes whole records to a
 * callback and answers each with one byte. The sending end is static and opens a new connection
 * for each record. The two ends share the 8-byte header layout and the answer codes. A separate
 * check at the end judges recording file names.
 */
#include "shell/CopyDataChannel.h"

#include "foundation/MorvLog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/SingleInstance.h"

namespace kst {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // On Linux sun_path holds 108 bytes, so the longest path accepted is 107: the copy below also
    // takes the terminating NUL.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Built from shifts, so neither the host's byte order nor the alignment of p matters. Four bytes
// must be readable at p.
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

CopyDataChannel::~CopyDataChannel()
{
    for (const auto& [fd, connection] : connections_) {
        close(fd);
    }
    // path_ is set only by a successful Listen, so a channel that never bound leaves another
    // process's socket file alone.
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(path_.c_str());
    }
}

std::string CopyDataChannel::DefaultPath()
{
    const std::string folder = SingleInstanceLock::RuntimeFolder();
    // An empty folder gives an empty path, which Listen refuses, instead of a socket in the
    // current directory.
    return folder.empty() ? std::string() : folder + "KestrioAtelion.copydata";
}

bool CopyDataChannel::Listen(const std::string& path, std::string& error)
{
    sockaddr_un addr {};
    if (!MakeAddress(path, addr)) {
        error = "the socket path is empty or too long";
        return false;
    }
    // Non-blocking, so that the accept loop in Poll ends as soon as no peer is waiting.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Only a socket may be replaced (one a dead instance left); this process holds the instance lock.
    struct stat st {};
    // lstat looks at the path itself: a symbolic link or an ordinary file stays where it is, and
    // bind then fails with the address in use.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        unlink(path.c_str());
    }
    // bind creates the socket file under this mask, so group and others get no access. The mask
    // belongs to the whole process and is therefore put back at once.
    const mode_t old = umask(0077);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    umask(old);
    if (bound != 0 || listen(fd, 4) != 0) {
        error = path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    // Set only after bind and listen have both succeeded, so a failed first Listen still reads as
    // not listening.
    listenFd_ = fd;
    path_ = path;
    return true;
}

int CopyDataChannel::Poll(const Handler& handler)
{
    if (listenFd_ < 0) {
        return 0;
    }
    // One reading serves the whole call: peers accepted and bytes read below are all stamped with
    // it.
    const uint64_t now = clock_.Ticks();
    for (;;) {
        const int c = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) {
            break;
        }
        ucred peer {};
        socklen_t len = sizeof peer;
        // The kernel supplies these credentials, so the check does not rest on anything the peer
        // sends.
        if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
            KST_LOG(0, "C522", "A connection to the server socket from user %u was refused",
                    static_cast<unsigned>(peer.uid));
            close(c);
            continue;
        }
        // Tested before the insertion: the eighth connection is taken and a ninth refused.
        // Finished connections are dropped further down, so their places become free for the next
        // call.
        if (connections_.size() >= kMaxConnections) {
            KST_LOG(0, "C793", "A connection to the server socket was refused: %zu connections are open already",
                    connections_.size());
            close(c);
            continue;
        }
        // Idle time counts from the accept; a stamp left at 0 could make a new peer look long
        // silent.
        connections_[c].lastHeard = now;
    }
    const uint64_t idleTicks = static_cast<uint64_t>(kIdleSeconds * static_cast<double>(clock_.Frequency()));
    int records = 0;
    for (auto it = connections_.begin(); it != connections_.end();) {
        const int fd = it->first;
        std::vector<uint8_t>& buffer = it->second.pending;
        bool closed = false;
        uint8_t chunk[4096];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
                buffer.insert(buffer.end(), chunk, chunk + n);
                it->second.lastHeard = now;
                continue;
            }
            // Zero means the peer closed its end, while EAGAIN only means nothing more for now.
            // Bytes read before the close are still parsed below, which is how a record from Send
            // arrives although its sender has already gone.
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            break;
        }
        // Whole records only; a count beyond the bound ends the connection.
        size_t at = 0;
        // With 16 bytes pending and a first count of 5, the first record takes 13 and the
        // remaining 3 wait for a later call.
        while (buffer.size() - at >= 8) {
            const uint32_t tag = Le32(buffer.data() + at);
            const uint32_t count = Le32(buffer.data() + at + 4);
            if (count > kMaxRecord) {
                closed = true;
                break;
            }
            // The loop condition guarantees at least 8 bytes after at, so this unsigned
            // subtraction cannot wrap.
            if (buffer.size() - at - 8 < count) {
                break;
            }
            const std::vector<uint8_t> bytes(buffer.begin() + static_cast<long>(at + 8),
                                             buffer.begin() + static_cast<long>(at + 8 + count));
            at += 8 + count;
            ++records;
            // Without a handler each record is refused, yet it is still consumed and counted.
            const uint8_t answer = handler && handler(tag, bytes) ? kAccepted : kRefused;
            // A peer that does not read the answer, or has gone, loses nothing.
            (void)send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(at));
        // Any byte renews lastHeard, so even part of a record keeps the connection open.
        if (!closed && now - it->second.lastHeard >= idleTicks) {
            KST_LOG(0, "C794", "A connection to the server socket was closed: nothing came for %.0f s", kIdleSeconds);
            closed = true;
        }
        if (closed) {
            close(fd);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    return records;
}

namespace {

// Connects to path and writes the whole record; the connected socket, or -1 with the reason.
int Connect(const std::string& path, uint32_t tag, const std::vector<uint8_t>& bytes, std::string& why)
{
    sockaddr_un addr {};
    if (!MakeAddress(path, addr)) {
        why = path + ": the socket path is empty or too long";
        return -1;
    }
    // Left blocking, unlike the listener's sockets, so the send loop waits for room instead of
    // failing when the buffer is full.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        why = path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    std::vector<uint8_t> record(8);
    const uint32_t count = static_cast<uint32_t>(bytes.size());
    // Low byte first, as Le32 reads it: a count of 300 goes out as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) {
        record[static_cast<size_t>(i)] = static_cast<uint8_t>(tag >> (8 * i));
        record[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(count >> (8 * i));
    }
    record.insert(record.end(), bytes.begin(), bytes.end());
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t w = send(fd, record.data() + done, record.size() - done, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            why = path + ": " + std::strerror(w < 0 ? errno : EPIPE);
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    return fd;
}

} // namespace

bool CopyDataChannel::Send(const std::string& path, uint32_t tag, const std::vector<uint8_t>& bytes)
{
    std::string why;
    const int fd = Connect(path, tag, bytes, why);
    if (fd < 0) {
        return false;
    }
    // Bytes already queued stay readable after the close. Success therefore means the record was
    // written, not that it was accepted.
    close(fd);
    return true;
}

bool CopyDataChannel::SendAndWait(const std::string& path, uint32_t tag, const std::vector<uint8_t>& bytes,
                                  double limitSeconds, std::string& why)
{
    const int fd = Connect(path, tag, bytes, why);
    if (fd < 0) {
        return false;
    }
    pollfd p {fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&p, 1, static_cast<int>(limitSeconds * 1000.0));
    } while (ready < 0 && errno == EINTR);
    uint8_t answer = kRefused;
    // poll also reports a hang-up; read then yields no byte, and the n != 1 branch below gives the
    // reason.
    const ssize_t n = ready > 0 ? read(fd, &answer, 1) : -1;
    close(fd);
    // Tested before n, which is -1 after a timeout too and would otherwise be reported as a closed
    // connection.
    if (ready == 0) {
        why = path + ": the program did not answer within " + std::to_string(static_cast<int>(limitSeconds)) + " s";
        return false;
    }
    if (n != 1) {
        why = path + ": the program closed the connection without taking the record";
        return false;
    }
    if (answer != kAccepted) {
        why = path + ": the program refused the record (its log says why)";
        return false;
    }
    return true;
}

bool IsAcceptableRecordingName(const std::string& name)
{
    // The search for two dots refuses them anywhere, so "a..b" fails as well as "..".
    if (name.empty() || name.size() > 255 || name == "." || name.find("..") != std::string::npos) {
        return false;
    }
    for (const char c : name) {
        // Where char is signed, bytes of 0x80 and above would be negative and fail the
        // control-character test; unsigned, UTF-8 names pass.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

} // namespace kst
