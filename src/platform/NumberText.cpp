/*
 * Wraps the C formatting and scanning functions in a ScopedCLocale and builds the strict
 * whole-text parsers on from_chars, which does not depend on the locale. The three public parsers
 * share one template, so blanks, signs and trailing characters are treated alike for each type.
 */
#include "platform/NumberText.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/CLocale.h"

namespace kst::platform {

std::string VFormatC(const char* format, va_list args) {
    ScopedCLocale c;
    char small[256];
    va_list copy;
    // The first vsnprintf uses up the list it is given; the copy keeps args fresh for the second
    // pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) {
        return {};
    }
    // n does not count the terminating zero: 255 characters fit in the small buffer, 256 need the
    // large one.
    if (static_cast<size_t>(n) < sizeof small) {
        return std::string(small, static_cast<size_t>(n));
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string FormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = VFormatC(format, args);
    va_end(args);
    return s;
}

int ScanC(const char* text, const char* format, ...) {
    ScopedCLocale c;
    va_list args;
    va_start(args, format);
    const int n = std::vsscanf(text, format, args);
    va_end(args);
    return n;
}

namespace {

std::string_view Trim(std::string_view s) {
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

template <typename T>
bool ParseWhole(std::string_view text, T& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1); // from_chars takes no plus sign
        // from_chars accepts a minus sign, so without this check "+-5" would be read as -5.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return false;
        }
    }
    if (text.empty()) {
        return false;
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12x" parses without an error but stops at the x, while a number too
    // large for the type consumes its digits and reports a range error.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

bool ParseInt(std::string_view text, int32_t& out) { return ParseWhole(text, out); }
bool ParseInt64(std::string_view text, int64_t& out) { return ParseWhole(text, out); }
bool ParseDouble(std::string_view text, double& out) { return ParseWhole(text, out); }

std::string FormatDoubleRoundTrip(double value) {
    char buf[64];
    // Without a precision argument to_chars picks the shortest digits that restore the value.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

} // namespace kst::platform
