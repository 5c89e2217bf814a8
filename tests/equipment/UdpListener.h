#pragma once
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kst::test {

// A UDP socket bound to 127.0.0.1 for tests of the TDT sender. Port 0 picks a free port.
// Header-only: both test programs of the folder use it.
class UdpListener {
public:
    explicit UdpListener(uint16_t port = 0);
    ~UdpListener();
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    uint16_t Port() const { return port_; }
    // Next datagram, waiting at most about two seconds; empty when none came.
    std::vector<uint8_t> Receive();
    // True when no datagram is waiting right now.
    bool IsQuiet();

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

inline UdpListener::UdpListener(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(a.sin_port);
}

inline UdpListener::~UdpListener() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

inline std::vector<uint8_t> UdpListener::Receive() {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&p, 1, 2000) <= 0) {
        return {};
    }
    std::vector<uint8_t> buffer(65536);
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buffer;
}

inline bool UdpListener::IsQuiet() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

} // namespace kst::test
