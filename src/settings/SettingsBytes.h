/*
 * Converts between numbers and their stored little-endian bytes by shifting, so the result does
 * not depend on the host's byte order. ByteView decodes at offsets the caller gives, and its wider
 * reads are built on U32 and guarded by Has. ByteWriter is the counterpart that appends at the
 * end, so the order of calls fixes the layout.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kst {

// Little-endian field access on the stored bytes of a settings struct or record. Reads outside the
// bytes give 0, so a short struct can never be read past its end.
class ByteView {
public:
    ByteView() = default;
    // Keeps a span, not a copy: the bytes must outlive the view.
    explicit ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    std::span<const uint8_t> bytes() const { return bytes_; }
    // Testing offset first keeps the subtraction from wrapping. With 4 bytes, offset 2 and width 4
    // compare 4 with 2 and fail.
    bool Has(size_t offset, size_t width) const { return offset <= bytes_.size() && width <= bytes_.size() - offset; }

    uint8_t U8(size_t offset) const { return Has(offset, 1) ? bytes_[offset] : 0; }
    uint16_t U16(size_t offset) const {
        return Has(offset, 2) ? static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8)) : 0;
    }
    uint32_t U32(size_t offset) const {
        if (!Has(offset, 4)) return 0;
        // Each byte is widened before the shift; as a promoted int, a top byte of 0x80 or more
        // would reach the sign bit.
        return static_cast<uint32_t>(bytes_[offset]) | (static_cast<uint32_t>(bytes_[offset + 1]) << 8) |
               (static_cast<uint32_t>(bytes_[offset + 2]) << 16) | (static_cast<uint32_t>(bytes_[offset + 3]) << 24);
    }
    int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
    uint64_t U64(size_t offset) const {
        // The full width is tested first, so a field with 6 of its 8 bytes present gives 0 and not
        // its low half.
        return Has(offset, 8) ? (static_cast<uint64_t>(U32(offset)) | (static_cast<uint64_t>(U32(offset + 4)) << 32)) : 0;
    }
    float F32(size_t offset) const {
        const uint32_t u = U32(offset);
        float f;
        // Copying the bits avoids the aliasing and alignment trouble of a pointer cast.
        std::memcpy(&f, &u, 4);
        return f;
    }
    double F64(size_t offset) const {
        const uint64_t u = U64(offset);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }

private:
    std::span<const uint8_t> bytes_;
};

// Builds stored bytes field by field, little-endian.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void F64(double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        U64(u);
    }
    void Bytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    // Pads with zero bytes up to the next multiple of alignment.
    void Align(size_t alignment) {
        while (bytes_.size() % alignment != 0) bytes_.push_back(0);
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Moves the buffer out, which leaves the writer empty.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace kst
