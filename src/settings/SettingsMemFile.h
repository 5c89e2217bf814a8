#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kst {

// A growable in-memory file with a position: where the settings records of a recording are written
// and from which a recording's settings blob is read.
class SettingsMemFile {
public:
    SettingsMemFile() = default;
    explicit SettingsMemFile(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

    void Write(std::span<const uint8_t> data);
    // Up to n bytes from the position (fewer at the end); the position moves past them.
    std::span<const uint8_t> Read(size_t n);
    void Seek(size_t position) { position_ = position < bytes_.size() ? position : bytes_.size(); }
    size_t Position() const { return position_; }
    size_t Length() const { return bytes_.size(); }
    size_t BytesLeft() const { return bytes_.size() - position_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

// The length rounded up to an even number of bytes.
size_t GetEvenLength(const SettingsMemFile& file);
// Copies the whole content from its start into buffer (at most buffer.size() bytes); gives the count.
size_t CopyMemFileTo(const SettingsMemFile& file, std::span<uint8_t> buffer);
// The settings blob of a recording: the content padded with one zero byte to an even length.
std::vector<uint8_t> MakeSettingsBlob(const SettingsMemFile& file);

} // namespace kst
