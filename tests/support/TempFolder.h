#pragma once
#include <filesystem>
#include <string>

namespace kst::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "kst");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // path / name as a string.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Writes text to path / name (parents created) and returns the full path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

// The whole contents of a file (empty when it cannot be read).
std::string ReadText(const std::string& path);

} // namespace kst::test
