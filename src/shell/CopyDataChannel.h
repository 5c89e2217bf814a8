#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kst {

// What the acquisition system's server sends the main frame (its copy-data records), on a
// Unix-domain socket in the per-user runtime folder: records of a 32-bit tag, a 32-bit byte count
// (both little-endian) and the bytes. Only processes of the same user are heard (SO_PEERCRED); a
// record longer than kMaxRecord closes its connection. Everything runs on the thread that polls.
class CopyDataChannel {
public:
    static constexpr uint32_t kMaxRecord = 1024;
    using Handler = std::function<void(uint32_t tag, const std::vector<uint8_t>& bytes)>;

    CopyDataChannel() = default;
    ~CopyDataChannel();
    CopyDataChannel(const CopyDataChannel&) = delete;
    CopyDataChannel& operator=(const CopyDataChannel&) = delete;

    // Listens on path (replacing a socket a dead instance left there). False with the reason.
    bool Listen(const std::string& path, std::string& error);
    bool IsListening() const { return listenFd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Takes new connections and hands every complete record to handler; returns how many.
    int Poll(const Handler& handler);

    // The socket of this user's program ("KestrioAtelion.copydata" in the runtime folder).
    static std::string DefaultPath();
    // Sends one record to path (the sending side, for the tool and the tests). False on failure.
    static bool Send(const std::string& path, uint32_t tag, const std::vector<uint8_t>& bytes);

private:
    int listenFd_ = -1;
    std::string path_;
    std::map<int, std::vector<uint8_t>> connections_; // fd -> bytes not yet a whole record
};

// A recording file name the server may give: a bare file name of at most 255 bytes, without
// separators, "..", control characters or NUL (it names files in the recording folder only).
bool IsAcceptableRecordingName(const std::string& name);

} // namespace kst
