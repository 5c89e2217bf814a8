#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/FileResult.h"

namespace kst {

// No settings file of either form comes near this size.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 64ull << 20;

// The two forms of a settings file, as its first bytes announce them.
enum class SettingsFileForm {
    Text,    // a comment line first ("//Kestrio Atelion Settings", "//Ombrial Application Settings")
    Binary,  // one of the two 29-byte header texts
    Unknown, // neither: no settings file, or one damaged at its start
};

// The form the first bytes of a file announce.
SettingsFileForm SettingsFormOfStart(std::string_view start);

// Every door through which a settings file enters the program opens it here: only a regular file
// of at most kMaxSettingsFileBytes is opened (a FIFO, a device or a folder is refused at once,
// without waiting for a writer). On failure the message names the path and the reason.
platform::FileResult OpenSettingsFile(const std::string& path, std::FILE** out);
// The same, read whole.
platform::FileResult ReadSettingsFile(const std::string& path, std::string& bytes);

// The form of an open settings file; the stream is back at its start afterwards.
SettingsFileForm SettingsFormOf(std::FILE* file);

// The form of the file at path; Unknown when it cannot be opened as a settings file.
SettingsFileForm SettingsFormOfFile(const std::string& path);

} // namespace kst
