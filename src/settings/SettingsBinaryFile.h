#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "settings/SettingsBytes.h"
#include "settings/SettingsRecordTable.h"

namespace kst {

// Framing of the binary settings file: a 29-byte header text, then blocks of a 6-byte header
// ("KST_" and a 16-bit little-endian id) and the id's struct, to the end of the file.
namespace settings_binary {

inline constexpr size_t kHeaderSize = 29;
inline constexpr const char* kHeaderText = "Quessan Application Settings";
inline constexpr const char* kOlderHeaderText = "Ombrial Application Settings";
inline constexpr size_t kBlockHeaderSize = 6;
inline constexpr int kFileVersion = 420;
inline constexpr int kFirstVersion = 30;
inline constexpr int kCommonBlockSize = 20;
// No list in a settings struct comes near this many items; a larger count marks a damaged file.
inline constexpr int64_t kMaxCount = 1 << 20;

void WriteFileHeader(std::FILE* file);
void WriteBlockHeader(std::FILE* file, uint16_t id);
// Bytes from the current position to the end of the file (0 when unknown).
int64_t BytesLeft(std::FILE* file);

} // namespace settings_binary

enum class BinaryHeaderCheck { Accepted, UnsupportedHeader, UnsupportedVersion };

// Header text, first block id 10000 and a version above 29, from the file's start.
BinaryHeaderCheck CheckBinarySettingsHeader(std::FILE* file);

// One block as read: its struct bytes, where they lie and the key they give.
struct BinaryBlock {
    uint16_t id = 0;
    const BinaryBlockInfo* info = nullptr;
    int64_t position = 0;
    std::vector<uint8_t> data;
    int32_t source = -1; // the struct's source index, -1 for blocks that carry none
    int32_t a = -1, b = -1, c = -1;

    ByteView View() const { return ByteView(data); }
};

enum class BlockReadStatus {
    Ok,
    End,     // no further header (end of the file or a zero id)
    Unknown, // a tag other than "KST_" or an id no reader knows: damaged or of a newer version
    Damaged, // a struct cut short, or a count that is negative or larger than the bytes left
};

// Reads a block header; on Ok, id is set and the file lies at the struct.
BlockReadStatus ReadBinaryBlockHeader(std::FILE* file, uint16_t& id);
// Reads the struct of a known id at the current position into block (data, position, key).
BlockReadStatus ReadBinaryStruct(std::FILE* file, uint16_t id, BinaryBlock& block);
// Both in one.
BlockReadStatus ReadBinaryBlock(std::FILE* file, BinaryBlock& block);
// The key and source index of a struct of the given kind.
void KeyOfStruct(const BinaryBlockInfo& info, ByteView data, int32_t& source, int32_t& a, int32_t& b, int32_t& c);

const char* BlockReadStatusText(BlockReadStatus status);

} // namespace kst
