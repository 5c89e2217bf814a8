#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace kst {

// The four names a source records under: the video file and the tracking-data file beside it,
// each as full path and as bare name (the path without the folder).
struct RecordingNames {
    std::string videoPath;
    std::string videoName;
    std::string dataPath;
    std::string dataName;
};

// Asks whether a directory entry holds a path (a file, a folder, a link even when it leads nowhere).
// Tests replace the file system with a set.
using PathExists = std::function<bool(const std::string&)>;
PathExists FileSystemPathExists();

// Longest name a recorder accepts (its display buffers hold 256 characters). Longer names are
// refused, never cut.
constexpr size_t kMaxRecordingNameLength = 256;

// "YYYYMMDD" of the local date.
std::string FormatRecordingDate(const platform::SystemTime& t);

// The name up to its last '.', empty when it has none.
std::string StripExtension(const std::string& name);

// The companion of an entered name: its last three characters replaced by "DVT" (toData) or "AVI".
std::string CompanionName(const std::string& name, bool toData);

// The UDP header and 3D data paths of a recording, from the video path of its first source:
// ".../YYYYMMDDNNN_2.AVI" gives ".../YYYYMMDDNNN_UDPHeader.txt" and ".../YYYYMMDDNNN.DV3".
std::string UdpHeaderPathFor(const std::string& videoPath);
std::string Dv3PathFor(const std::string& videoPath);

enum class NamingResult {
    kNamed,
    kNumberOverflow, // every number taken (C968)
    kNameTooLong,
    kNoVideoFile,    // file mode: the source plays no file
};

// Numbered naming: the lowest n in 1..999 for which neither the video nor the data file exists.
// sourceNumber 0 gives the single-camera form "YYYYMMDDNNN.AVI", k >= 1 the form "YYYYMMDDNNN_k.AVI".
// On overflow the log gets C968 (the caller shows the box).
NamingResult FindNumberedNames(const std::string& folder, const std::string& date, int sourceNumber,
                               const PathExists& exists, RecordingNames& out);

// File-mode naming: base of the played file's name without folder and extension.
std::string FileModeBase(const std::string& videoFilePath);
// One source: the first n from 1 with "<base>-NN.AVI" and "<base>-NN.DVT" both free.
NamingResult FindFileModeNames(const std::string& folder, const std::string& base, const PathExists& exists,
                               RecordingNames& out);
// Several sources on one number: n rises until no source's video or data file of that number exists.
NamingResult FindFileModeNamesAll(const std::string& folder, const std::vector<std::string>& bases,
                                  const PathExists& exists, std::vector<RecordingNames>& out);

// A recording name received from the acquisition system is outside input: only its last path
// component is kept and only letters, digits, ' ', '-', '_', '.', '(', ')' and '+' are allowed.
// Returns the base (up to the last '.'; a name without '.' is used whole), or nothing when the name
// is empty, invalid or too long (a log entry says why).
std::optional<std::string> SanitizeReceivedName(const std::string& received);
// Final names from a received base: "<base>.AVI"/".DVT" (sourceNumber 0) or "<base>_k.AVI"/".DVT".
RecordingNames ReceivedFinalNames(const std::string& folder, const std::string& base, int sourceNumber);

// A path that does not exist yet: the path itself, or with "_1", "_2", ... before its extension.
// Renaming a finished recording uses it so that an existing file is never replaced.
std::string FirstFreePath(const std::string& path, const PathExists& exists);
// The path with "_n" before its extension (n 0: the path itself).
std::string PathWithSuffix(const std::string& path, int n);
// The lowest n from 0 for which every path with suffix n is free: the files of one recording (its
// videos, data files, 3D file) keep one name among them when an earlier recording has that name.
int FirstFreeSuffix(const std::vector<std::string>& paths, const PathExists& exists);

// Session naming under an experiment folder. The names of session number n and source k
// (0 for the single-source form) are "<date><n:05>[_k].AVI", ".vqtk", ".vqsc", ".vqcb"; with
// photometry the photometry source gets "<date><n:05>p.AVI" and "<date><n:05>.vqpt".
struct SessionNames {
    RecordingNames main;         // video and ".vqtk"
    std::string scPath, scName;  // ".vqsc"
    std::string cbPath, cbName;  // ".vqcb"
    RecordingNames photometry;   // only for a photometry pair
};
constexpr int kMaxSessionNumber = 99999;

SessionNames MakeSessionNames(const std::string& experimentFolder, const std::string& date, int number,
                              int sourceNumber, bool photometryPair);
// The first number from 'next' whose session files of every listed source number are all absent
// (an existing file is never overwritten). Nothing when the number would exceed 99999 (C968 logged).
std::optional<int> FindSessionNumber(const std::string& experimentFolder, const std::string& date, int next,
                                     const std::vector<int>& sourceNumbers, bool photometryPair,
                                     const PathExists& exists);

} // namespace kst
