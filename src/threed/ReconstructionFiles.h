#pragma once
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kst {

// The text layouts of the 3D reconstruction files: the ".dv3" 3D lines and the ".dvt" 2D lines.
// Fields are separated by commas; readers accept LF and CR LF line ends and lines of any length.
namespace recon_files {

struct Dv3Point {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int visible = 0;
};

struct Dv3Line {
    int frame = 0;
    double time = 0.0;
    bool hasTime = false; // an offline file made without a file source leaves the field empty
    std::vector<Dv3Point> points;
};

// "%d,%f" then ",%f,%f,%f,%d" per point; no line end.
std::string FormatDv3Head(int frame, double time);
// "%d," (the time field left empty), for an offline file without a file source.
std::string FormatDv3HeadNoTime(int frame);
std::string FormatDv3Point(float x, float y, float z, bool visible);

// A DV3 line: frame, time, then four fields per point. Nothing when the field count is not
// 2 + 4 × n or a field is not a number.
std::optional<Dv3Line> ParseDv3Line(std::string_view line);

struct DvtLine {
    int frame = 0;
    double time = 0.0;
    std::vector<float> values; // x, y pairs as stored
};

// A DVT line: "%d, %f" then ",%f,%f" per mapped point. Nothing for a malformed line.
std::optional<DvtLine> ParseDvtLine(std::string_view line);
std::string FormatDvtLine(int frame, double time, std::span<const float> xy);

// 10-bit DVT coordinates (0..1023 across the frame) to pixels of a frame this wide.
double DvtScale(int frameWidth);

// The 2D file beside a video: its path with the last four characters (".AVI", ".avi") replaced by
// ".DVT" or ".dvt", the one in the video's case unless only the other exists; where neither does,
// the Extractor's export under the name it proposes (base + "Dat.dvt"), if that exists.
std::string DvtPathFor(const std::string& videoPath);

// Reads the next line (without its line end) of any length; false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line);

} // namespace recon_files
} // namespace kst
