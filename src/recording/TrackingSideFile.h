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

// The binary form read whole: the header's tracking-mode code (0 none, 1 LEDs, 2 colour markers,
// 3 object contour), object count and motion flag, then per record its frame number, its time and
// its values (x and y per object as floats in frame pixels with y counted from the frame's bottom,
// -1 for an object not found, then the motion measure in object-contour mode), flat.
struct TrackingBinaryFile {
    int32_t trackingCode = 0;
    int32_t objects = 0;
    bool motion = false;
    size_t valuesPerRecord = 0;
    std::vector<int32_t> frames;
    std::vector<double> times;
    std::vector<float> values; // valuesPerRecord per record
    size_t Records() const { return frames.size(); }
    const float* Values(size_t record) const { return values.data() + record * valuesPerRecord; }
};
// False with the reason for bytes that are not the binary form, an unknown tracking mode, more than
// twelve objects, or a record count beyond the bytes there are.
bool ParseBinaryTrackingFile(std::span<const uint8_t> bytes, TrackingBinaryFile& out, std::string& reason);
// Its 32-byte header alone (no records): count is the number of records it announces.
bool ParseBinaryTrackingHeader(std::span<const uint8_t> bytes, TrackingBinaryFile& out, uint32_t& count,
                               std::string& reason);

// The time in seconds of the last whole record of a text side file; only its end is read, so a
// recording of hours costs no more than one of seconds. -1.0 when the file holds no whole line or
// its last one does not parse.
double LastTextTrackingTime(const std::string& path);

} // namespace kst
