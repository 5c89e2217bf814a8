#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kst {

// Little-endian field access and four-character codes shared by the AVI writer, the AVI reader and
// the legacy frame-file reader. Fields are read and written one by one, never as packed structs.
namespace riff {

constexpr uint32_t FourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t GetU64(const uint8_t* p) { return uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32; }
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, uint32_t(v));
    PutU32(p + 4, uint32_t(v >> 32));
}

// The code as printable text; bytes outside 0x20..0x7E show as '.'.
std::string FourCCText(uint32_t code);
inline bool IsPrintableFourCC(uint32_t code) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = uint8_t(code >> (8 * i));
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Size of an open file in bytes (-1 when it cannot be found); the position is left unchanged.
int64_t FileSize(std::FILE* f);

// Reads exactly n bytes at the current position; false on a short read.
inline bool ReadExact(std::FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }
// Seeks to an absolute position; false when the system refuses it.
bool SeekTo(std::FILE* f, int64_t pos);
int64_t Tell(std::FILE* f);

} // namespace riff
} // namespace kst
