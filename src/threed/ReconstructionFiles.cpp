/*
 * Writes and reads the comma-separated lines of the 3D and 2D point files and finds the 2D file
 * that belongs to a video. Both parsers split a line into fields, check the field count before
 * indexing, and return nothing if a single field is bad, so a caller never gets half a line.
 */
#include "threed/ReconstructionFiles.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/NumberText.h"

namespace kst::recon_files {

namespace {

// The fields are views into the caller's text, valid only as long as it is. Empty fields are kept:
// "5," gives "5" and an empty one.
std::vector<std::string_view> SplitFields(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

// Infinities and NaN are refused even where the parse itself accepts them.
bool Number(std::string_view field, double& out) {
    return platform::ParseDouble(field, out) && std::isfinite(out);
}

bool Integer(std::string_view field, int& out) {
    int32_t v = 0;
    if (!platform::ParseInt(field, v)) return false;
    out = v;
    return true;
}

} // namespace

std::string FormatDv3Head(int frame, double time) { return platform::FormatC("%d,%f", frame, time); }

// The comma leaves an empty time field, so the points, which bring their own leading comma, still
// begin at the third field.
std::string FormatDv3HeadNoTime(int frame) { return platform::FormatC("%d,", frame); }

std::string FormatDv3Point(float x, float y, float z, bool visible) {
    return platform::FormatC(",%f,%f,%f,%d", static_cast<double>(x), static_cast<double>(y), static_cast<double>(z),
                             visible ? 1 : 0);
}

std::optional<Dv3Line> ParseDv3Line(std::string_view text) {
    const std::vector<std::string_view> f = SplitFields(text);
    // Frame and time, then four fields a point: 10 fields are two points, 7 are refused. The size
    // test comes first because the unsigned subtraction would wrap below 2.
    if (f.size() < 2 || (f.size() - 2) % 4 != 0) return std::nullopt;
    Dv3Line line;
    if (!Integer(f[0], line.frame)) return std::nullopt;
    // A blank time is valid and leaves hasTime unset; other text there must be a number.
    if (f[1].find_first_not_of(" \t") != std::string_view::npos) {
        if (!Number(f[1], line.time)) return std::nullopt;
        line.hasTime = true;
    }
    for (size_t i = 2; i < f.size(); i += 4) {
        double x, y, z;
        Dv3Point p;
        if (!Number(f[i], x) || !Number(f[i + 1], y) || !Number(f[i + 2], z) || !Integer(f[i + 3], p.visible))
            return std::nullopt;
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
        p.z = static_cast<float>(z);
        line.points.push_back(p);
    }
    return line;
}

std::optional<DvtLine> ParseDvtLine(std::string_view text) {
    const std::vector<std::string_view> f = SplitFields(text);
    // Frame and time plus pairs of values make an even count, so an odd one means a cut or damaged
    // line.
    if (f.size() < 2 || f.size() % 2 != 0) return std::nullopt;
    DvtLine line;
    if (!Integer(f[0], line.frame) || !Number(f[1], line.time)) return std::nullopt;
    for (size_t i = 2; i < f.size(); ++i) {
        double v;
        if (!Number(f[i], v)) return std::nullopt;
        line.values.push_back(static_cast<float>(v));
    }
    return line;
}

std::string FormatDvtLine(int frame, double time, std::span<const float> xy) {
    std::string s = platform::FormatC("%d, %f", frame, time);
    for (float v : xy) s += platform::FormatC(",%f", static_cast<double>(v));
    return s;
}

double DvtScale(int frameWidth) {
    // A width of 1024 gives 1.0 and 640 about 0.6246; a width of 1 or less takes the fixed 0.625.
    return frameWidth > 1 ? (frameWidth - 1) / 1023.0 : 0.625;
}

std::string DvtPathFor(const std::string& videoPath) {
    // The last four characters are dropped as the extension, whatever they are: "run.AVI" tries
    // "run.DVT", "run.dvt", then "runDat.dvt". If none exists the first is returned, so a returned
    // path does not prove there is a file.
    const std::string base = videoPath.size() < 4 ? videoPath : videoPath.substr(0, videoPath.size() - 4);
    // The recorder writes ".DVT" beside its ".AVI", the Extractor and hand-made files ".dvt": the
    // ending in the video's own case is taken first, the other where only that one exists.
    const bool upper = videoPath.size() >= 4 && std::isupper(static_cast<unsigned char>(videoPath.back())) != 0;
    const std::string first = base + (upper ? ".DVT" : ".dvt");
    const std::string second = base + (upper ? ".dvt" : ".DVT");
    // With an error code the checks do not throw; a path that cannot be examined counts as absent.
    std::error_code ec;
    if (std::filesystem::is_regular_file(first, ec)) return first;
    if (std::filesystem::is_regular_file(second, ec)) return second;
    // The Extractor proposes base + "Dat.dvt" for its export of the recording: a video with no
    // other 2D file beside it reads that one.
    const std::string extracted = base + "Dat.dvt";
    if (std::filesystem::is_regular_file(extracted, ec)) return extracted;
    return first;
}

bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    // Tells an empty line, which returns true, from the end of the file. A last line without a
    // newline is still delivered.
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

} // namespace kst::recon_files
