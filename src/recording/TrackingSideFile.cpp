/*
 * Reads back the tracking data stored beside a recording, either as comma-separated text lines or
 * as a binary file with a 32-byte header and fixed-size records. TrackingFileFormOf tells the two
 * apart from the first bytes. The binary parser checks the header, then the record count against
 * the bytes present, and only then sizes its arrays. LastTextTrackingTime reads just the end of a
 * text file and uses the line parser on its last whole line.
 */
#include "recording/TrackingSideFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/NumberText.h"
#include "platform/SafeFiles.h"

namespace kst {

namespace {

// The longest line the recorder writes is well below this (24 words of at most five digits).
constexpr size_t kTailBytes = 1024;
constexpr uint64_t kMaxSideFileBytes = UINT64_C(1) << 42;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

} // namespace

TrackingFileForm TrackingFileFormOf(std::span<const uint8_t> head)
{
    if (head.empty()) return TrackingFileForm::kUnknown;
    // The binary mark is the byte value 4, not the character '4' (0x34), so it cannot be mistaken
    // for a text line's first digit.
    if (head[0] == 4) return head.size() >= 4 && head[1] == 0 ? TrackingFileForm::kBinary : TrackingFileForm::kUnknown;
    return IsDigit(head[0]) ? TrackingFileForm::kText : TrackingFileForm::kUnknown;
}

// The line "120,4.5,300,12" gives frame 120, time 4.5 and words {300, 12}; a line with only frame
// and time is valid too. On failure words is empty, but frame and time may already be overwritten.
bool ParseTrackingTextLine(std::string_view line, int32_t& frame, double& time, std::vector<uint32_t>& words)
{
    words.clear();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t field = 0;
    bool ok = true;
    while (ok) {
        const size_t comma = line.find(',');
        // For the last field comma is npos, and substr then takes all that is left.
        const std::string_view text = line.substr(0, comma);
        if (field == 0) {
            ok = platform::ParseInt(text, frame);
        } else if (field == 1) {
            ok = platform::ParseDouble(text, time);
        } else {
            int64_t w = 0;
            // Parsed as 64 bits so that a negative or too large number is refused instead of
            // wrapping into a valid word.
            ok = platform::ParseInt64(text, w) && w >= 0 && w <= UINT32_MAX;
            if (ok) words.push_back(static_cast<uint32_t>(w));
        }
        ++field;
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    if (!ok || field < 2) {
        words.clear();
        return false;
    }
    return true;
}

namespace {

// The caller must make sure that at + 4 does not pass the end; nothing is checked here.
uint32_t Le32(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

constexpr size_t kBinaryHeader = 32;

} // namespace

bool ParseBinaryTrackingHeader(std::span<const uint8_t> bytes, TrackingBinaryFile& out, uint32_t& count,
                               std::string& reason)
{
    out = TrackingBinaryFile{};
    if (bytes.size() < kBinaryHeader || bytes[0] != 4) {
        reason = "not a tracking-data file";
        return false;
    }
    count = Le32(bytes, 4);
    out.trackingCode = static_cast<int32_t>(Le32(bytes, 8));
    out.objects = static_cast<int32_t>(Le32(bytes, 12));
    out.motion = bytes[16] != 0;
    if (out.trackingCode < 0 || out.trackingCode > 3 || out.objects < 0 || out.objects > 12) {
        reason = "unknown tracking kind or object count";
        return false;
    }
    // Two values per object: 3 objects with code 2 give 6 values. Code 3 with motion set adds one
    // more, giving 7.
    out.valuesPerRecord = out.trackingCode == 0 ? 0 : 2 * static_cast<size_t>(out.objects);
    if (out.trackingCode == 3 && out.motion) out.valuesPerRecord += 1;
    return true;
}

bool ParseBinaryTrackingFile(std::span<const uint8_t> bytes, TrackingBinaryFile& out, std::string& reason)
{
    uint32_t count = 0;
    if (!ParseBinaryTrackingHeader(bytes, out, count, reason)) return false;
    const size_t recordBytes = 12 + 4 * out.valuesPerRecord;
    // Dividing the space avoids an overflow in count * recordBytes, and testing before the resizes
    // keeps a damaged count from asking for huge arrays. With 6 values a record takes 36 bytes, so
    // a 104-byte file holds at most (104 - 32) / 36 = 2.
    if (count > (bytes.size() - kBinaryHeader) / recordBytes) {
        reason = "record count beyond the file's end";
        return false;
    }
    out.frames.resize(count);
    out.times.resize(count);
    out.values.resize(static_cast<size_t>(count) * out.valuesPerRecord);
    size_t at = kBinaryHeader;
    for (uint32_t i = 0; i < count; ++i, at += recordBytes) {
        out.frames[i] = static_cast<int32_t>(Le32(bytes, at));
        const uint64_t bits = static_cast<uint64_t>(Le32(bytes, at + 4)) | static_cast<uint64_t>(Le32(bytes, at + 8)) << 32;
        // The bit pattern is copied, not converted: the stored integer is the double's own
        // representation.
        std::memcpy(&out.times[i], &bits, sizeof bits);
        for (size_t v = 0; v < out.valuesPerRecord; ++v) {
            const uint32_t word = Le32(bytes, at + 12 + 4 * v);
            std::memcpy(&out.values[i * out.valuesPerRecord + v], &word, sizeof word);
        }
    }
    return true;
}

// The words hold trunc(v × 1023 / (width - 1)); the middle of that step is the best guess of v.
float TrackingWordScale::ToPixelX(uint32_t word) const
{
    if (width == height) return static_cast<float>(word) + 0.5f;
    // With width 641 and height 480, word 511 gives 511.5 * 640 / 1023 = 320.
    return static_cast<float>((static_cast<double>(word) + 0.5) * (width - 1) / 1023.0);
}

float TrackingWordScale::ToPixelY(uint32_t word) const
{
    if (width == height) return static_cast<float>(height) - (static_cast<float>(word) + 0.5f);
    // Y is scaled by the width as well, then flipped: in the same 641 by 480 picture word 511
    // gives 480 - 320 = 160.
    return static_cast<float>(height - (static_cast<double>(word) + 0.5) * (width - 1) / 1023.0);
}

double LastTextTrackingTime(const std::string& path)
{
    std::FILE* raw = nullptr;
    uint64_t size = 0;
    if (!platform::OpenRegularFile(path, kMaxSideFileBytes, &raw, &size) || size == 0) {
        // An empty file can be opened successfully and still end up here, so the handle has to be
        // closed by hand before unique_ptr owns it.
        if (raw != nullptr) std::fclose(raw);
        return -1.0;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(raw, &std::fclose);
    // A 5000-byte file is read from 3976 on; one of up to 1024 bytes is read whole.
    const uint64_t start = size > kTailBytes ? size - kTailBytes : 0;
    std::string tail(static_cast<size_t>(size - start), '\0');
    if (std::fseek(f.get(), static_cast<long>(start), SEEK_SET) != 0 ||
        std::fread(tail.data(), 1, tail.size(), f.get()) != tail.size())
        return -1.0;
    // Only a line with its end is whole; the text after the last line end was cut.
    const size_t end = tail.rfind('\n');
    if (end == std::string::npos) return -1.0;
    // With end at 0, end - 1 would wrap round and the search would find the same line end again.
    const size_t begin = end == 0 ? std::string::npos : tail.rfind('\n', end - 1);
    // A line that starts before the bytes read is not whole either.
    if (begin == std::string::npos && start > 0) return -1.0;
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    int32_t frame = 0;
    double time = 0.0;
    std::vector<uint32_t> words;
    if (!ParseTrackingTextLine(std::string_view(tail).substr(from, end - from), frame, time, words)) return -1.0;
    return time;
}

} // namespace kst
