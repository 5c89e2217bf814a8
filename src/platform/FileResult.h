#pragma once
#include <string>
#include <utility>

namespace kst::platform {

// Outcome of a file operation. On failure the message names the path and the operating system's
// reason ("/data/a.vqst: No space left on device"), ready for a log entry or a console line.
class [[nodiscard]] FileResult {
public:
    static FileResult Ok() { return FileResult(true, {}); }
    static FileResult Fail(std::string message) { return FileResult(false, std::move(message)); }
    // "path: reason" from an errno value.
    static FileResult FromErrno(const std::string& path, int error);

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& message() const { return message_; }

private:
    FileResult(bool ok, std::string message) : ok_(ok), message_(std::move(message)) {}
    bool ok_;
    std::string message_;
};

} // namespace kst::platform
