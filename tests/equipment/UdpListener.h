#pragma once
#include <cstdint>
#include <vector>

namespace kst::test {

// A UDP socket bound to 127.0.0.1 for tests of the TDT sender. Port 0 picks a free port.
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

} // namespace kst::test
