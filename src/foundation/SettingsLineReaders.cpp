/*
 * Reads typed values from a settings file, one line per value or group of values, so the calls
 * must follow the order of the lines in the file. The text readers go through ReadSettingsLine and
 * then parse the line, with the floating-point ones doing so under ScopedCLocale. End of file
 * gives zeros or empty text in most readers, while a line that is present but incomplete can leave
 * the caller's values untouched. ReadChunkHeader is the binary counterpart and reads raw bytes.
 */
#include "foundation/SettingsLineReaders.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/CLocale.h"

namespace kst {

namespace {

constexpr int kTagLineMax = 99;

// Strips the line end (LF or CR LF) so that no reader sees the CR of a Windows-written file.
std::string StripLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

} // namespace

// The line keeps its line end. A line longer than maxChars is cut, and its rest stays in the file
// for the next read.
bool ReadSettingsLine(std::FILE* file, std::string& line, int maxChars) {
    line.clear();
    if (file == nullptr || maxChars <= 0) return false;
    // A settings file is read line by line, thousands of lines per load: the usual line fits a
    // buffer on the stack instead of one allocated and cleared for every line.
    char local[kSettingsLineMax + 1];
    std::vector<char> large;
    char* buffer = local;
    if (maxChars > kSettingsLineMax) {
        large.resize(static_cast<size_t>(maxChars) + 1);
        buffer = large.data();
    }
    // The size passed to fgets includes the terminating zero, hence the + 1 here and in both
    // buffers.
    if (std::fgets(buffer, maxChars + 1, file) == nullptr) return false;
    line.assign(buffer);
    return true;
}

void ReadFloatPair(std::FILE* file, float& a, float& b) {
    std::string line;
    if (!ReadSettingsLine(file, line)) {
        a = b = 0.0f;
        return;
    }
    platform::ScopedCLocale c;
    char sep = 0;
    // Any single character may separate the numbers. Conversion stops at the first mismatch, so a
    // line with only "3" sets a and leaves b as the caller had it.
    std::sscanf(line.c_str(), "%f%c%f", &a, &sep, &b);
}

void ReadIntPair(std::FILE* file, int& a, int& b) {
    std::string line;
    if (!ReadSettingsLine(file, line)) {
        a = b = 0;
        return;
    }
    platform::ScopedCLocale c;
    char sep = 0;
    std::sscanf(line.c_str(), "%d%c%d", &a, &sep, &b);
}

void ReadByteTriple(std::FILE* file, uint8_t& r, uint8_t& g, uint8_t& b) {
    // Parsing into zeroed ints first means that missing numbers become 0, unlike in the pair and
    // quad readers.
    int v[3] = {0, 0, 0};
    std::string line;
    if (ReadSettingsLine(file, line)) {
        platform::ScopedCLocale c;
        char s1 = 0, s2 = 0;
        std::sscanf(line.c_str(), "%d%c%d%c%d", &v[0], &s1, &v[1], &s2, &v[2]);
    }
    // Keeps the low 8 bits and does not clamp: 300 becomes 44 and -1 becomes 255.
    r = static_cast<uint8_t>(v[0] & 0xFF);
    g = static_cast<uint8_t>(v[1] & 0xFF);
    b = static_cast<uint8_t>(v[2] & 0xFF);
}

void ReadIntQuad(std::FILE* file, int& a, int& b, int& c, int& d) {
    std::string line;
    if (!ReadSettingsLine(file, line)) {
        a = b = c = d = 0;
        return;
    }
    platform::ScopedCLocale loc;
    char s1 = 0, s2 = 0, s3 = 0;
    std::sscanf(line.c_str(), "%d%c%d%c%d%c%d", &a, &s1, &b, &s2, &c, &s3, &d);
}

int ReadInt(std::FILE* file) {
    std::string line;
    if (!ReadSettingsLine(file, line)) return 0;
    const char* start = line.c_str();
    char* end = nullptr;
    const long v = std::strtol(start, &end, 10);
    // No digits at all gives 0, while text after the number is ignored: "12 abc" gives 12. Values
    // beyond the 32-bit range are clamped below.
    if (end == start) return 0;
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<int>(v);
}

bool ReadBool(std::FILE* file) { return ReadInt(file) > 0; }

float ReadFloat(std::FILE* file) {
    std::string line;
    float v = 0.0f;
    if (ReadSettingsLine(file, line)) {
        platform::ScopedCLocale c;
        std::sscanf(line.c_str(), "%f", &v);
    }
    return v;
}

double ReadDouble(std::FILE* file) {
    std::string line;
    double v = 0.0;
    if (ReadSettingsLine(file, line)) {
        platform::ScopedCLocale c;
        std::sscanf(line.c_str(), "%lf", &v);
    }
    return v;
}

void ReadString(std::FILE* file, std::string& out) {
    std::string line;
    if (!ReadSettingsLine(file, line)) {
        out.clear();
        return;
    }
    const char* ws = " \t\r\n\v\f";
    const size_t start = line.find_first_not_of(ws);
    // A blank line leaves out unchanged, whereas end of file clears it. Otherwise only the first
    // word is taken: "  one two" gives "one".
    if (start == std::string::npos) return;
    const size_t end = line.find_first_of(ws, start);
    out = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void ReadText(std::FILE* file, std::string& out) {
    std::string line;
    if (!ReadSettingsLine(file, line)) {
        out.clear();
        return;
    }
    // The value ends at the first slash or tab, and blanks before it are kept: "Main view/note"
    // gives "Main view".
    const size_t stop = line.find_first_of("/\t");
    out = StripLineEnd(stop == std::string::npos ? line : line.substr(0, stop));
}

void ReadDoubleRow(std::FILE* file, std::span<double> out, int rows, int columns) {
    std::string line;
    // The line is consumed before the dimensions are tested, so the file position advances even
    // for an empty matrix.
    if (!ReadSettingsLine(file, line)) return;
    if (rows <= 0 || columns <= 0) return;
    const size_t wanted = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    // Bounded by the span as well, so rows and columns larger than the buffer cannot write past
    // its end.
    const size_t limit = wanted < out.size() ? wanted : out.size();
    line = StripLineEnd(line);
    platform::ScopedCLocale c;
    size_t k = 0;
    size_t start = 0;
    while (k < limit) {
        const size_t tab = line.find('\t', start);
        const std::string field = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        double v = 0.0;
        // An empty or unreadable field keeps the old element but still uses up its position:
        // "1\t\t3" sets out[0] and out[2] and leaves out[1].
        if (std::sscanf(field.c_str(), "%lf", &v) == 1) out[k] = v;
        ++k;
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
}

int16_t ParseBlockTag(const std::string& line) {
    // The first four characters are skipped without a check and the number starts at the fifth:
    // "abcd12" gives 12. A result of 0 therefore means either no tag or a tag of 0.
    if (line.size() < 5) return 0;
    // strtol saturates where a scanf conversion would overflow; anything beyond 16 bits is no tag.
    const char* start = line.c_str() + 4;
    char* end = nullptr;
    const long v = std::strtol(start, &end, 10);
    if (end == start || v < INT16_MIN || v > INT16_MAX) return 0;
    return static_cast<int16_t>(v);
}

int16_t ReadBlockTag(std::FILE* file) {
    std::string line;
    if (!ReadSettingsLine(file, line, kTagLineMax)) return 0;
    return ParseBlockTag(line);
}

uint16_t ReadChunkHeader(std::FILE* file) {
    if (file == nullptr) return 0;
    unsigned char tag[4];
    if (std::fread(tag, 1, 4, file) != 4) return 0;
    unsigned char id[2];
    if (std::fread(id, 1, 2, file) != 2) return 0;
    // The low byte comes first, whatever the machine's byte order: bytes 0x34 0x12 give 0x1234.
    // The four tag bytes before them are read only to move past them.
    return static_cast<uint16_t>(id[0] | (id[1] << 8));
}

} // namespace kst
