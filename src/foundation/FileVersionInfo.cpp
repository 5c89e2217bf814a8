/*
 * Serves the running program's version data from values built into it, laid out like a version
 * resource. Load accepts only the program's own path, fills in the version numbers, language and
 * code page, and marks the object loaded. GetString then builds a sub-block path from language,
 * code page and string name and looks it up in a constant map. GetVersionText formats the product
 * version and adds the special-build text where IsSpecialBuild allows it.
 */
#include "foundation/FileVersionInfo.h"

#include <cstdio>
#include <map>

#include "foundation/BuildSettings.h"
#include "foundation/ProgramFolders.h"

namespace kst {

namespace {

// The position is the public string index, so the order must stay; GetString treats index 11
// specially. The lookup is exact, so the spelling must match the keys in ProgramBlock.
const char* const kNames[FileVersionInfo::kStringCount] = {
    "CompanyName",      "FileDescription", "FileVersion", "InternalName", "LegalCopyRight", "OriginalFileName",
    "ProductName",      "ProductVersion",  "Comments",    "LegalTrademarks", "PrivateBuild", "SpecialBuild"};

// The running program's own version block, by sub-block path.
const std::map<std::string, std::string>& ProgramBlock() {
    // The digits in the keys must equal the language and code page set by Load, in lower-case hex.
    // Names without an entry, such as Comments, read as empty.
    static const std::map<std::string, std::string> block = {
        {"\\StringFileInfo\\040904e4\\CompanyName", "Morvane, Inc."},
        {"\\StringFileInfo\\040904e4\\FileDescription", "Kestrio Atelion"},
        {"\\StringFileInfo\\040904e4\\FileVersion", build::kVersion},
        {"\\StringFileInfo\\040904e4\\InternalName", "kestrio-atelion"},
        {"\\StringFileInfo\\040904e4\\OriginalFileName", "kestrio-atelion"},
        {"\\StringFileInfo\\040904e4\\ProductName", "Kestrio Atelion"},
        {"\\StringFileInfo\\040904e4\\ProductVersion", build::kVersion},
        {"\\StringFileInfo\\040904e4\\LegalCopyRight", build::kLegalNotice},
    };
    return block;
}

} // namespace

const char* FileVersionInfo::StringName(int index) { return index >= 0 && index < kStringCount ? kNames[index] : ""; }

FileVersionInfo::FileVersionInfo() {
    const std::string self = ModuleFilePath();
    if (!self.empty()) Load(self);
}

void FileVersionInfo::Reset() {
    path_.clear();
    loaded_ = false;
    language_ = 0;
    codePage_ = 0;
    fixed_ = FixedFileInfo{};
}

bool FileVersionInfo::Load(const std::string& path) {
    Reset();
    // Reset has already run, so a refused path leaves the object unloaded. The comparison is by
    // text: another spelling of the same file's path is refused too.
    if (path.empty() || path != ModuleFilePath()) return false;
    fixed_.signature = 0xFEEF04BD;
    fixed_.structVersion = 0x00010000;
    // Two 16-bit halves in one word: major 3 and minor 4 give 0x00030004.
    fixed_.fileVersionMS = fixed_.productVersionMS = (build::kVersionMajor << 16) | build::kVersionMinor;
    fixed_.fileVersionLS = fixed_.productVersionLS = (build::kVersionPatch << 16) | build::kVersionTweak;
    fixed_.fileType = 1; // an application
    language_ = 0x0409;
    codePage_ = 0x04e4;
    path_ = path;
    loaded_ = true;
    return true;
}

std::string FileVersionInfo::SubBlockOf(int index) const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "\\StringFileInfo\\%04x%04x\\%s", language_, codePage_, StringName(index));
    return buf;
}

std::string FileVersionInfo::GetString(int index) const {
    // Text given to SetProductVersion comes before the block, which has no SpecialBuild entry of
    // its own.
    if (index == 11 && loaded_ && !special_.empty()) return special_;
    if (index < 0 || index >= kStringCount || !loaded_) return std::string();
    const auto& block = ProgramBlock();
    const auto it = block.find(SubBlockOf(index));
    return it == block.end() ? std::string() : it->second;
}

bool FileVersionInfo::IsSpecialBuild() const
{
    // Requiring text keeps GetVersionText from adding empty brackets.
    return loaded_ && (fixed_.flagsMask & 0x20u) != 0 && (fixed_.flags & 0x20u) != 0 && !GetString(11).empty();
}

std::string FileVersionInfo::GetVersionText() const
{
    if (!loaded_) {
        return std::string();
    }
    // The low half of the second word is left out: 0x00020005 and 0x00030007 give "2.5.3".
    const std::string v = std::to_string(fixed_.productVersionMS >> 16) + "." +
                          std::to_string(fixed_.productVersionMS & 0xFFFFu) + "." +
                          std::to_string(fixed_.productVersionLS >> 16);
    return IsSpecialBuild() ? v + " (" + GetString(11) + ")" : v;
}

void FileVersionInfo::SetProductVersion(uint32_t ms, uint32_t ls, uint32_t flagsMask, uint32_t flags,
                                        const std::string& special)
{
    // The loaded mark is not touched, so on an unloaded object the version text stays empty.
    fixed_.productVersionMS = ms;
    fixed_.productVersionLS = ls;
    fixed_.flagsMask = flagsMask;
    fixed_.flags = flags;
    special_ = special;
}

} // namespace kst
