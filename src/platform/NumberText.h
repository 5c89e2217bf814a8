#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace kst::platform {

// Numbers as text in the C locale ('.' decimal point, no grouping), whatever locale the process
// or the user interface has set.

// printf-style formatting; the result is never cut.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* format, va_list args);

// sscanf-style parsing; returns what sscanf returns (fields assigned, or EOF).
int ScanC(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// Whole-text parsers: true only when the text, without surrounding blanks, is one number that
// fits the type. On false, out is unchanged.
bool ParseInt(std::string_view text, int32_t& out);
bool ParseInt64(std::string_view text, int64_t& out);
bool ParseDouble(std::string_view text, double& out);

// Shortest text that reads back as the same double ("0.1", "2.6700000000000004", "1e+300").
std::string FormatDoubleRoundTrip(double value);

} // namespace kst::platform
