/*
 * Keeps bytes in memory behind one position that reading and writing share, and copies the
 * finished content into a blob of even length.
 */
#include "settings/SettingsMemFile.h"

#include <algorithm>

namespace kst {

void SettingsMemFile::Write(std::span<const uint8_t> data) {
    const size_t end = position_ + data.size();
    if (end > bytes_.size()) bytes_.resize(end);
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = end;
}

// The span points into bytes_, so a later Write that grows the file can leave it dangling.
std::span<const uint8_t> SettingsMemFile::Read(size_t n) {
    const size_t take = std::min(n, BytesLeft());
    std::span<const uint8_t> out(bytes_.data() + position_, take);
    position_ += take;
    return out;
}

// A length of 5 gives 6, and 6 stays 6.
size_t GetEvenLength(const SettingsMemFile& file) { return (file.Length() + 1) & ~static_cast<size_t>(1); }

size_t CopyMemFileTo(const SettingsMemFile& file, std::span<uint8_t> buffer) {
    const size_t n = std::min(buffer.size(), file.Length());
    std::copy_n(file.Bytes().begin(), n, buffer.begin());
    return n;
}

std::vector<uint8_t> MakeSettingsBlob(const SettingsMemFile& file) {
    std::vector<uint8_t> blob(GetEvenLength(file), 0);
    CopyMemFileTo(file, blob);
    return blob;
}

} // namespace kst
