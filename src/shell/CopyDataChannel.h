#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace kst {

// What the acquisition system's server sends the main frame (its copy-data records), on a
// Unix-domain socket in the per-user runtime folder: records of a 32-bit tag, a 32-bit byte count
// (both little-endian) and the bytes. Only processes of the same user are heard (SO_PEERCRED); a
// record longer than kMaxRecord closes its connection. At most kMaxConnections are held at once (a
// further one is closed as it comes) and a connection that sends nothing for kIdleSeconds is
// closed, so that idle peers cannot pile up. After each record the program answers one byte,
// kAccepted or kRefused, which the acquisition system does not read and kst-send does.
// Everything runs on the thread that polls.
class CopyDataChannel {
public:
    static constexpr uint32_t kMaxRecord = 1024;
    static constexpr std::size_t kMaxConnections = 8;
    static constexpr double kIdleSeconds = 10.0;
    static constexpr uint8_t kAccepted = 1;
    static constexpr uint8_t kRefused = 0;
    // True when the record was taken, false when it was refused.
    using Handler = std::function<bool(uint32_t tag, const std::vector<uint8_t>& bytes)>;

    explicit CopyDataChannel(const platform::Clock& clock = platform::SystemClock()) : clock_(clock) {}
    ~CopyDataChannel();
    CopyDataChannel(const CopyDataChannel&) = delete;
    CopyDataChannel& operator=(const CopyDataChannel&) = delete;

    // Listens on path (replacing a socket a dead instance left there). False with the reason.
    bool Listen(const std::string& path, std::string& error);
    bool IsListening() const { return listenFd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Takes new connections and hands every complete record to handler; returns how many.
    int Poll(const Handler& handler);
    std::size_t ConnectionCount() const { return connections_.size(); }

    // The socket of this user's program ("KestrioAtelion.copydata" in the runtime folder).
    static std::string DefaultPath();
    // Sends one record to path without waiting for the answer (the sending side, for tests that
    // poll on the same thread). False on failure.
    static bool Send(const std::string& path, uint32_t tag, const std::vector<uint8_t>& bytes);
    // Sends one record and waits up to limitSeconds for the program's answer. False, with the
    // reason in why, when the record could not be sent, was refused or was not answered.
    static bool SendAndWait(const std::string& path, uint32_t tag, const std::vector<uint8_t>& bytes,
                            double limitSeconds, std::string& why);

private:
    struct Connection {
        std::vector<uint8_t> pending; // bytes not yet a whole record
        uint64_t lastHeard = 0;       // clock ticks
    };
    const platform::Clock& clock_;
    int listenFd_ = -1;
    std::string path_;
    std::map<int, Connection> connections_;
};

// A recording file name the server may give: a bare file name of at most 255 bytes, without
// separators, "..", control characters or NUL (it names files in the recording folder only).
bool IsAcceptableRecordingName(const std::string& name);

} // namespace kst
