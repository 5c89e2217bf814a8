/*
 * Binds a UDP socket to loopback so that tests can read back what a sender puts out; if that fails
 * the socket stays closed and Receive returns an empty vector.
 */
#include "UdpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kst::test {

UdpListener::UdpListener(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // With port 0 the system chooses the port during bind, so it can only be asked for afterwards.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(a.sin_port);
}

UdpListener::~UdpListener() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::vector<uint8_t> UdpListener::Receive() {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&p, 1, 2000) <= 0) {
        return {};
    }
    // Larger than any UDP payload, so no datagram is cut short.
    std::vector<uint8_t> buffer(65536);
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buffer;
}

bool UdpListener::IsQuiet() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

} // namespace kst::test
