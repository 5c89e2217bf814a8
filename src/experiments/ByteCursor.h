#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "settings/SettingsBytes.h"

namespace kst {

// Sequential little-endian reads over the bytes of a database file. Every read checks that its
// bytes are there; after the first short read the cursor stays failed and every later read fails
// too, so a parser can read a whole record and test ok() once. Nothing is ever read past the end.
class ByteCursor {
public:
    explicit ByteCursor(std::span<const uint8_t> bytes, size_t position = 0)
        : view_(bytes), pos_(position), ok_(position <= bytes.size())
    {
    }

    bool ok() const { return ok_; }
    size_t Position() const { return pos_; }
    size_t Size() const { return view_.size(); }
    size_t Remaining() const { return ok_ ? view_.size() - pos_ : 0; }
    bool AtEnd() const { return ok_ && pos_ == view_.size(); }
    std::span<const uint8_t> Bytes() const { return view_.bytes(); }

    // Fails the cursor (a count or kind the parser refuses).
    void Fail() { ok_ = false; }
    bool Seek(uint64_t position)
    {
        if (!ok_ || position > view_.size()) return ok_ = false;
        pos_ = static_cast<size_t>(position);
        return true;
    }
    bool Skip(uint64_t n)
    {
        if (!Need(n)) return false;
        pos_ += static_cast<size_t>(n);
        return true;
    }

    bool U8(uint8_t& v) { return Take(1) && (v = view_.U8(pos_ - 1), true); }
    bool U16(uint16_t& v) { return Take(2) && (v = view_.U16(pos_ - 2), true); }
    bool I32(int32_t& v) { return Take(4) && (v = view_.I32(pos_ - 4), true); }
    bool U64(uint64_t& v) { return Take(8) && (v = view_.U64(pos_ - 8), true); }
    bool F32(float& v) { return Take(4) && (v = view_.F32(pos_ - 4), true); }
    bool F64(double& v) { return Take(8) && (v = view_.F64(pos_ - 8), true); }
    // A char[n] field: n bytes, the text up to the first zero byte.
    bool Text(size_t n, std::string& out)
    {
        if (!Take(n)) return false;
        const uint8_t* p = view_.bytes().data() + (pos_ - n);
        const void* zero = std::memchr(p, 0, n);
        const size_t len = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : n;
        out.assign(reinterpret_cast<const char*>(p), len);
        return true;
    }

    // Whether count items of at least itemBytes each can still follow (a count read from the file
    // is checked against the bytes left before it sizes anything).
    bool CanHold(uint64_t count, uint64_t itemBytes) const
    {
        return ok_ && (itemBytes == 0 || count <= Remaining() / itemBytes);
    }

private:
    bool Need(uint64_t n)
    {
        if (!ok_ || n > view_.size() - pos_) return ok_ = false;
        return true;
    }
    bool Take(uint64_t n)
    {
        if (!Need(n)) return false;
        pos_ += static_cast<size_t>(n);
        return true;
    }

    ByteView view_;
    size_t pos_;
    bool ok_;
};

// Writes text into a char[n] field: at most n bytes, zero-filled to n.
inline void WriteFixedText(ByteWriter& w, const std::string& text, size_t n)
{
    const size_t len = std::min(text.size(), n);
    w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), len));
    w.Zeros(n - len);
}

// Text kept to what a char[n] field holds: at most n bytes, and nothing from the first zero byte on.
inline std::string LimitText(const std::string& text, size_t n)
{
    const size_t zero = text.find('\0');
    return text.substr(0, std::min(zero == std::string::npos ? text.size() : zero, n));
}

} // namespace kst
