#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kst {

// The tracking side file beside a recording comes in two forms, chosen by the source's output
// kind when it was recorded: kinds 0-4 write text lines "frame, time,w1,w2,..." (the coordinate
// words of the frame's objects, x then y, 10-bit values scaled to the frame and counted from its
// bottom), kinds 5 and 6 a 32-byte header and binary records of float pixel values. Every reader
// of a recording's tracking data takes both, told apart by the first byte (4 for the binary form,
// a digit for the text form).
enum class TrackingFileForm { kUnknown, kText, kBinary };

TrackingFileForm TrackingFileFormOf(std::span<const uint8_t> head);

// One text line without its line end (a CR before it is ignored). False for a line that is not a
// frame number, a time and zero or more unsigned words.
bool ParseTrackingTextLine(std::string_view line, int32_t& frame, double& time, std::vector<uint32_t>& words);

// The frame size the words were scaled to: square frames keep their pixels, others take
// 1023 / (width - 1) in single precision, y counted from the frame's bottom.
struct TrackingWordScale {
    int width = 0;
    int height = 0;
    bool Valid() const { return width > 1 && height > 0; }
    float ToPixelX(uint32_t word) const;
    float ToPixelY(uint32_t word) const;
};

// The time in seconds of the last whole record of a text side file; only its end is read, so a
// recording of hours costs no more than one of seconds. -1.0 when the file holds no whole line or
// its last one does not parse.
double LastTextTrackingTime(const std::string& path);

} // namespace kst
