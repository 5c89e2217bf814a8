#pragma once
#include <cstdint>

// Rules shared by the record readers of every form for values that come from a file.
namespace kst::settings_values {

inline constexpr int kMaxOutputLine = 11;

// An index read from a file: valid when 0 <= index < count, or -1 where the format lets -1 mean
// "none" or "the arena".
inline bool IsValidIndex(int64_t index, int64_t count, bool minusOneAllowed) {
    return (index >= 0 && index < count) || (minusOneAllowed && index == -1);
}

// An output line read from a file: -1 (none) or 0..11; anything else is taken as no line.
inline int SanitizeOutputLine(int64_t line) { return (line >= 0 && line <= kMaxOutputLine) ? static_cast<int>(line) : -1; }

// Video quality as stored: a value above 10 is a bit rate and becomes bit rate / 500000; the result
// is kept within 1..10 so that the engine's bit-rate product (`MpegQualityBitRate`) cannot overflow.
int NormalizeMpegQuality(int64_t stored);

} // namespace kst::settings_values
