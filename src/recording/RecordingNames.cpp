/*
 * Builds the file names a recording is written under and picks numbers or suffixes whose names are
 * still free. Each search makes the candidate names for one number, asks the supplied PathExists
 * about them and moves on when one is taken; FileSystemPathExists is the variant that asks the
 * disk. Nothing here creates or reserves a file, so an answer holds only until something else
 * takes the name. A path is the folder and the name joined as they stand, so a folder argument
 * must already end in its separator.
 */
#include "recording/RecordingNames.h"

#include <sys/stat.h>

#include <cstdio>
#include <limits>

#include "foundation/MorvLog.h"

namespace kst {

namespace {

// The whole formatted name, however long the base: a name cut to a buffer could end where the
// video and the data name still agree and give both files one path. Length limits are applied by
// the callers, which refuse a name that is too long.
template <typename... Numbers>
std::string Format(const char* fmt, const std::string& a, Numbers... numbers) {
    // With a null buffer snprintf only measures, and its count leaves out the terminator. Date
    // "20240131" with number 7 in "%s%03d" measures 11, so 12 bytes are allocated and the last one
    // is dropped after the second call.
    const int size = std::snprintf(nullptr, 0, fmt, a.c_str(), numbers...);
    // A negative size reports a formatting error and must not reach the cast below, where it would
    // become a huge length.
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt, a.c_str(), numbers...);
    out.resize(static_cast<size_t>(size));
    return out;
}

RecordingNames InFolder(const std::string& folder, const std::string& videoName, const std::string& dataName) {
    return RecordingNames{folder + videoName, videoName, folder + dataName, dataName};
}

// Only the bare names count towards the limit, not the folder. A name of exactly 256 characters
// still passes.
bool FitsRecorder(const RecordingNames& n) {
    return n.videoName.size() <= kMaxRecordingNameLength && n.dataName.size() <= kMaxRecordingNameLength;
}

// The position just after the folder part of a path (either separator).
size_t FileNameStart(const std::string& path) {
    // A path that ends in a separator gives its own length, which substr accepts and turns into an
    // empty name.
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? 0 : p + 1;
}

std::string WithoutAviEnding(const std::string& videoPath) {
    const std::string ending = ".AVI";
    // The length test has to come first: for a shorter path the subtraction would wrap and compare
    // would throw. The match is case-sensitive, so ".avi" stays on.
    if (videoPath.size() >= ending.size() &&
        videoPath.compare(videoPath.size() - ending.size(), ending.size(), ending) == 0)
        return videoPath.substr(0, videoPath.size() - ending.size());
    return videoPath;
}

// The recording's common stem: the video path without ".AVI" and without the "_k" source suffix.
std::string RecordingStem(const std::string& videoPath) {
    std::string stem = WithoutAviEnding(videoPath);
    size_t nameStart = FileNameStart(stem);
    size_t underscore = stem.find_last_of('_');
    // An underscore in a folder name must not cut the path: "/rec_a/20240131001.AVI" keeps its
    // whole stem, while "/rec_a/20240131001_2.AVI" loses "_2".
    if (underscore != std::string::npos && underscore >= nameStart) stem.resize(underscore);
    return stem;
}

} // namespace

PathExists FileSystemPathExists() {
    // The entry itself, not what it points to: a dangling symbolic link holds its name, so a
    // recording is never sent through it to wherever it leads.
    return [](const std::string& path) {
        struct stat st{};
        return ::lstat(path.c_str(), &st) == 0;
    };
}

std::string FormatRecordingDate(const platform::SystemTime& t) {
    char buf[16];
    // For non-negative fields the remainders hold the text to eight digits, which fits the buffer
    // with its terminator.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year % 10000, t.month % 100, t.day % 100);
    return buf;
}

std::string StripExtension(const std::string& name) {
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string CompanionName(const std::string& name, bool toData) {
    std::string r = name;
    const char* ext = toData ? "DVT" : "AVI";
    // The dot is not among the three replaced characters, so "clip.AVI" becomes "clip.DVT". A name
    // shorter than three characters is replaced entirely, and the test keeps the subtraction from
    // wrapping.
    size_t keep = r.size() >= 3 ? r.size() - 3 : 0;
    r.resize(keep);
    r += ext;
    return r;
}

std::string UdpHeaderPathFor(const std::string& videoPath) { return RecordingStem(videoPath) + "_UDPHeader.txt"; }

std::string Dv3PathFor(const std::string& videoPath) { return RecordingStem(videoPath) + ".DV3"; }

// Gaps are filled: with 001 and 003 taken the result is 002. 'out' is written only on success.
NamingResult FindNumberedNames(const std::string& folder, const std::string& date, int sourceNumber,
                               const PathExists& exists, RecordingNames& out) {
    for (int n = 1; n <= 999; ++n) {
        RecordingNames names =
            sourceNumber <= 0
                ? InFolder(folder, Format("%s%03d.AVI", date, n), Format("%s%03d.DVT", date, n))
                : InFolder(folder, Format("%s%03d_%d.AVI", date, n, sourceNumber),
                           Format("%s%03d_%d.DVT", date, n, sourceNumber));
        // The number always takes three digits here, so a name too long for one n is too long for
        // the others and the search can stop.
        if (!FitsRecorder(names)) return NamingResult::kNameTooLong;
        if (!exists(names.videoPath) && !exists(names.dataPath)) {
            out = std::move(names);
            return NamingResult::kNamed;
        }
    }
    KST_LOG(0, "C968",
            "Can not start recording. File number cannot exceed 999. Delete or rename video (*.AVI and *.DVT) "
            "files in the recording folder and try again.");
    return NamingResult::kNumberOverflow;
}

// The extension goes first, then the folder: "/v/clip.01.avi" gives "clip.01".
std::string FileModeBase(const std::string& videoFilePath) {
    std::string base = StripExtension(videoFilePath);
    return base.substr(FileNameStart(base));
}

namespace {
// Two digits are the minimum width, so number 100 gives "-100" and the name grows by one
// character.
RecordingNames FileModeNames(const std::string& folder, const std::string& base, int n) {
    return InFolder(folder, Format("%s-%02d.AVI", base, n), Format("%s-%02d.DVT", base, n));
}
} // namespace

NamingResult FindFileModeNames(const std::string& folder, const std::string& base, const PathExists& exists,
                               RecordingNames& out) {
    std::vector<RecordingNames> all;
    NamingResult r = FindFileModeNamesAll(folder, {base}, exists, all);
    // front() is valid because success delivers one entry per base, and exactly one base was
    // passed.
    if (r == NamingResult::kNamed) out = all.front();
    return r;
}

NamingResult FindFileModeNamesAll(const std::string& folder, const std::vector<std::string>& bases,
                                  const PathExists& exists, std::vector<RecordingNames>& out) {
    // Without this an empty list would count as free at number 1 and report success with no names.
    if (bases.empty()) return NamingResult::kNoVideoFile;
    // Unbounded in the count of numbers, but every number is tested against existing files, so
    // the loop ends after at most as many rounds as there are files.
    for (int n = 1; n < std::numeric_limits<int>::max(); ++n) {
        // Started afresh for each number, so names gathered before a clash are dropped. If
        // "A-01.AVI" is free but "B-01.DVT" exists, both bases move on to 02. The result keeps the
        // order of 'bases'.
        std::vector<RecordingNames> names;
        bool free = true;
        for (const std::string& base : bases) {
            RecordingNames r = FileModeNames(folder, base, n);
            if (!FitsRecorder(r)) return NamingResult::kNameTooLong;
            if (exists(r.videoPath) || exists(r.dataPath)) {
                free = false;
                break;
            }
            names.push_back(std::move(r));
        }
        if (free) {
            out = std::move(names);
            return NamingResult::kNamed;
        }
    }
    return NamingResult::kNumberOverflow;
}

std::optional<std::string> SanitizeReceivedName(const std::string& received) {
    // The folder part goes before any check, so "../x.avi" is judged as "x.avi".
    std::string name = received.substr(FileNameStart(received));
    if (name.empty() || name == "." || name == "..") {
        KST_LOG(0, "C411", "Received recording file name \"%s\" is empty or not a file name; it is not used.",
                received.c_str());
        return std::nullopt;
    }
    // Bytes above 127 match none of the ranges, so a name with UTF-8 accented letters is refused.
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                  c == '-' || c == '_' || c == '.' || c == '(' || c == ')' || c == '+';
        if (!ok) {
            KST_LOG(0, "C412", "Received recording file name \"%s\" holds characters that are not allowed; it is not used.",
                    received.c_str());
            return std::nullopt;
        }
    }
    // StripExtension returns an empty string for a name without a dot, so such a name has to
    // bypass it.
    std::string base = name.find('.') == std::string::npos ? name : StripExtension(name);
    // Dots alone can remain after the extension is cut: "...avi" leaves "..", and ".avi" leaves
    // nothing.
    if (base.empty() || base.find_first_not_of('.') == std::string::npos) {
        KST_LOG(0, "C413", "Received recording file name \"%s\" has no base name; it is not used.", received.c_str());
        return std::nullopt;
    }
    // The longest base accepted has 250 characters. With a one-digit source number
    // ReceivedFinalNames adds six, as in "_2.AVI", which reaches exactly 256.
    if (base.size() + 6 > kMaxRecordingNameLength) {
        KST_LOG(0, "C414", "Received recording file name \"%s\" is too long; it is not used.", received.c_str());
        return std::nullopt;
    }
    return base;
}

RecordingNames ReceivedFinalNames(const std::string& folder, const std::string& base, int sourceNumber) {
    if (sourceNumber <= 0) return InFolder(folder, base + ".AVI", base + ".DVT");
    const std::string k = "_" + std::to_string(sourceNumber);
    return InFolder(folder, base + k + ".AVI", base + k + ".DVT");
}

std::string PathWithSuffix(const std::string& path, int n) {
    if (n <= 0) return path;
    const size_t nameStart = FileNameStart(path);
    size_t dot = path.find_last_of('.');
    // A dot in the folder part is no extension: "/a.b/clip" with n 1 becomes "/a.b/clip_1", and
    // "clip.AVI" with n 2 becomes "clip_2.AVI".
    if (dot == std::string::npos || dot < nameStart) dot = path.size();
    return path.substr(0, dot) + "_" + std::to_string(n) + path.substr(dot);
}

int FirstFreeSuffix(const std::vector<std::string>& paths, const PathExists& exists) {
    for (int n = 0;; ++n) {
        bool free = true;
        // An empty entry counts as free and never reaches 'exists'. After the first taken path the
        // remaining ones are not asked about.
        for (const std::string& p : paths) free = free && (p.empty() || !exists(PathWithSuffix(p, n)));
        if (free) return n;
    }
}

std::string FirstFreePath(const std::string& path, const PathExists& exists) {
    return PathWithSuffix(path, FirstFreeSuffix({path}, exists));
}

SessionNames MakeSessionNames(const std::string& experimentFolder, const std::string& date, int number,
                              int sourceNumber, bool photometryPair) {
    // The extension becomes part of the format string, so it must not contain '%'.
    auto name = [&](const char* ext) {
        return sourceNumber <= 0 ? Format((std::string("%s%05d") + ext).c_str(), date, number)
                                 : Format((std::string("%s%05d_%d") + ext).c_str(), date, number, sourceNumber);
    };
    SessionNames s;
    s.main = InFolder(experimentFolder, name(".AVI"), name(".vqtk"));
    s.scName = name(".vqsc");
    s.scPath = experimentFolder + s.scName;
    s.cbName = name(".vqcb");
    s.cbPath = experimentFolder + s.cbName;
    // These names carry no source number, so every source of a session yields the same photometry
    // pair. Without photometry the four strings stay empty.
    if (photometryPair)
        s.photometry = InFolder(experimentFolder, Format("%s%05dp.AVI", date, number), Format("%s%05d.vqpt", date, number));
    return s;
}

// A single-source session must pass 0 in sourceNumbers; an empty list tests no file and returns
// the starting number.
std::optional<int> FindSessionNumber(const std::string& experimentFolder, const std::string& date, int next,
                                     const std::vector<int>& sourceNumbers, bool photometryPair,
                                     const PathExists& exists) {
    // Numbers below 'next' are not tried even when free. A 'next' above the maximum skips the loop
    // and ends in the log entry.
    for (int n = next < 0 ? 0 : next; n <= kMaxSessionNumber; ++n) {
        bool taken = false;
        for (int k : sourceNumbers) {
            SessionNames s = MakeSessionNames(experimentFolder, date, n, k, photometryPair);
            taken = exists(s.main.videoPath) || exists(s.main.dataPath) || exists(s.scPath) || exists(s.cbPath) ||
                    (photometryPair && (exists(s.photometry.videoPath) || exists(s.photometry.dataPath)));
            // Needed for correctness, not just speed: the next source would overwrite 'taken' and
            // could make a used number look free.
            if (taken) break;
        }
        if (!taken) return n;
    }
    KST_LOG(0, "C968",
            "Can not start recording. File number cannot exceed 99999. Delete or rename video (*.AVI and *.DVT) "
            "files in the recording folder and try again.");
    return std::nullopt;
}

} // namespace kst
