#pragma once
#include <cstdint>
#include <string>

namespace kst {

// The fixed part of a program's version information.
struct FixedFileInfo {
    uint32_t signature = 0;
    uint32_t structVersion = 0;
    uint32_t fileVersionMS = 0, fileVersionLS = 0;
    uint32_t productVersionMS = 0, productVersionLS = 0;
    uint32_t flagsMask = 0, flags = 0;
    uint32_t os = 0, fileType = 0, fileSubtype = 0;
    uint32_t dateMS = 0, dateLS = 0;
};

// Version information of a program file. Linux programs carry no version resource, so the only
// program with a version block is this one: its block is built in (the build's version and legal
// notice, English, code page 1252). Any other file loads nothing and every query then gives the empty string.
class FileVersionInfo {
public:
    static constexpr int kStringCount = 12;
    // Names of the strings by index (spelled as the version block spells them).
    static const char* StringName(int index);

    // Loads the running program's block.
    FileVersionInfo();
    bool Load(const std::string& path);
    // String index (0 … 11) of the loaded block; empty for other indexes or without a block.
    std::string GetString(int index) const;
    // The sub-block under which a string is looked up: "\StringFileInfo\040904e4\ProductName".
    std::string SubBlockOf(int index) const;

    // "%d.%d.%d" of the product version, "%d.%d.%d (%s)" with the special-build text of a special
    // build; empty without a version block.
    std::string GetVersionText() const;
    // The fixed block's mask and flags both mark a special build (0x20) and item 11 is not empty.
    bool IsSpecialBuild() const;
    // For tests of the version text: the product version and the special-build state.
    void SetProductVersion(uint32_t ms, uint32_t ls, uint32_t flagsMask, uint32_t flags, const std::string& special);

    const std::string& Path() const { return path_; }
    uint16_t Language() const { return language_; }
    uint16_t CodePage() const { return codePage_; }
    const FixedFileInfo& Fixed() const { return fixed_; }
    bool IsLoaded() const { return loaded_; }

private:
    void Reset();
    std::string path_;
    bool loaded_ = false;
    uint16_t language_ = 0;
    uint16_t codePage_ = 0;
    FixedFileInfo fixed_;
    std::string special_;
};

} // namespace kst
