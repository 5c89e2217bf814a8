/*
 * Reads and writes the frame of the binary settings file: the header text, the block headers and
 * the structs behind them. A block is read in two steps, ReadBinaryBlockHeader and then
 * ReadBinaryStruct, which must follow directly because it starts at the file's current position.
 * The block table gives each struct's size and key layout, and sizes are compared with the bytes
 * left before memory is taken. Failures come back as a status, and nothing here logs or seeks back
 * to the start of a block.
 */
#include "settings/SettingsBinaryFile.h"

#include <sys/stat.h>

#include <cstring>

namespace kst {

namespace settings_binary {

void WriteFileHeader(std::FILE* file) {
    // The text has 28 characters, so the zeroed array supplies the closing zero as the 29th byte.
    char header[kHeaderSize] = {};
    std::memcpy(header, kHeaderText, std::strlen(kHeaderText));
    std::fwrite(header, 1, kHeaderSize, file);
}

// The low byte of the id goes first: 10000 is 0x2710 and is written as 0x10, 0x27.
void WriteBlockHeader(std::FILE* file, uint16_t id) {
    const unsigned char h[kBlockHeaderSize] = {'K', 'S', 'T', '_', static_cast<unsigned char>(id & 0xFF),
                                               static_cast<unsigned char>(id >> 8)};
    std::fwrite(h, 1, kBlockHeaderSize, file);
}

int64_t BytesLeft(std::FILE* file) {
    const long pos = std::ftell(file);
    if (pos < 0) return 0;
    // Stays -1 when neither way of measuring works, which makes the difference below negative and
    // the result 0.
    int64_t size = -1;
    struct stat st {};
    const int fd = fileno(file);
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size = static_cast<int64_t>(st.st_size);
    } else if (std::fseek(file, 0, SEEK_END) == 0) {
        // A stream without a file behind it (a memory stream): measure by seeking.
        size = std::ftell(file);
        std::fseek(file, pos, SEEK_SET);
    }
    const int64_t left = size - pos;
    return left > 0 ? left : 0;
}

} // namespace settings_binary

BinaryHeaderCheck CheckBinarySettingsHeader(std::FILE* file) {
    using namespace settings_binary;
    // One byte more than is read, so that strcmp finds an end even if the file's 29 bytes hold no
    // zero.
    char header[kHeaderSize + 1] = {};
    if (std::fread(header, 1, kHeaderSize, file) != kHeaderSize) return BinaryHeaderCheck::UnsupportedHeader;
    if (std::strcmp(header, kHeaderText) != 0 && std::strcmp(header, kOlderHeaderText) != 0)
        return BinaryHeaderCheck::UnsupportedHeader;
    uint16_t id = 0;
    // From here on a failure counts as an unsupported version, because the header text has already
    // been accepted.
    if (ReadBinaryBlockHeader(file, id) != BlockReadStatus::Ok || id != 10000) return BinaryHeaderCheck::UnsupportedVersion;
    unsigned char v[kCommonBlockSize];
    if (std::fread(v, 1, sizeof v, file) != sizeof v) return BinaryHeaderCheck::UnsupportedVersion;
    const int32_t version = ByteView(v).I32(0);
    // There is a lower bound only: 30 passes, 29 does not, and a version above kFileVersion is
    // accepted.
    return version >= kFirstVersion ? BinaryHeaderCheck::Accepted : BinaryHeaderCheck::UnsupportedVersion;
}

BlockReadStatus ReadBinaryBlockHeader(std::FILE* file, uint16_t& id) {
    unsigned char h[settings_binary::kBlockHeaderSize];
    const size_t n = std::fread(h, 1, sizeof h, file);
    // No byte at all is a regular end; one to five bytes are a header cut short.
    if (n == 0) return BlockReadStatus::End;
    if (n != sizeof h) return BlockReadStatus::Damaged;
    id = static_cast<uint16_t>(h[4] | (h[5] << 8));
    // Comes before the tag check, so that a tail of zeros ends the reading as End and not as
    // Unknown.
    if (id == 0) return BlockReadStatus::End;
    if (std::memcmp(h, "KST_", 4) != 0) return BlockReadStatus::Unknown;
    const BinaryBlockInfo* info = FindBinaryBlock(id);
    // Ids whose record is marked as written only are refused like ids missing from the table. The
    // id is already set by then, so callers can name it in their messages.
    if (info == nullptr || (info->record != 0 && FindSettingsRecord(info->record) != nullptr &&
                            FindSettingsRecord(info->record)->binaryWrittenOnly))
        return BlockReadStatus::Unknown;
    return BlockReadStatus::Ok;
}

// Parts the key kind does not use stay -1. An AB struct starting with 2, 5 gives a = 2, b = 5 and
// source = 2; the MinusOne kinds fill b alone and name no source.
void KeyOfStruct(const BinaryBlockInfo& info, ByteView data, int32_t& source, int32_t& a, int32_t& b, int32_t& c) {
    source = a = b = c = -1;
    switch (info.key) {
    case BlockKey::None: break;
    case BlockKey::A: a = data.I32(static_cast<size_t>(info.sourceOffset)); break;
    case BlockKey::AB:
        a = data.I32(0);
        b = data.I32(4);
        break;
    case BlockKey::ABC:
        a = data.I32(0);
        b = data.I32(4);
        c = data.I32(8);
        break;
    case BlockKey::MinusOneA: b = data.I32(0); break;
    case BlockKey::MinusOneB: b = data.I32(4); break;
    }
    if (info.key == BlockKey::A || info.key == BlockKey::AB || info.key == BlockKey::ABC) source = a;
}

BlockReadStatus ReadBinaryStruct(std::FILE* file, uint16_t id, BinaryBlock& block) {
    block = BinaryBlock{};
    block.id = id;
    block.info = FindBinaryBlock(id);
    if (block.info == nullptr) return BlockReadStatus::Unknown;
    // Taken before the read, so it is the offset of the struct itself, just behind its six-byte
    // header. The chunk index stores this value.
    block.position = std::ftell(file);
    const int64_t left = settings_binary::BytesLeft(file);
    const size_t fixed = static_cast<size_t>(block.info->fixedSize);
    if (static_cast<int64_t>(fixed) > left) return BlockReadStatus::Damaged;
    block.data.resize(fixed);
    if (fixed > 0 && std::fread(block.data.data(), 1, fixed, file) != fixed) return BlockReadStatus::Damaged;
    if (IsVariableBlock(*block.info)) {
        // The count is widened to 64 bits so that the product does not wrap at 32 bits before it
        // is checked. With a fixed part of 8 bytes, a count of 3 and 16 bytes per item, 48 more
        // bytes are read and the data ends up 56 long.
        const int64_t n = ByteView(block.data).I32(static_cast<size_t>(block.info->countOffset));
        const int64_t extra = n * block.info->bytesPerCount;
        if (n < 0 || n > settings_binary::kMaxCount || extra > left - static_cast<int64_t>(fixed))
            return BlockReadStatus::Damaged;
        block.data.resize(fixed + static_cast<size_t>(extra));
        if (extra > 0 && std::fread(block.data.data() + fixed, 1, static_cast<size_t>(extra), file) != static_cast<size_t>(extra))
            return BlockReadStatus::Damaged;
    }
    KeyOfStruct(*block.info, block.View(), block.source, block.a, block.b, block.c);
    return BlockReadStatus::Ok;
}

BlockReadStatus ReadBinaryBlock(std::FILE* file, BinaryBlock& block) {
    uint16_t id = 0;
    const BlockReadStatus s = ReadBinaryBlockHeader(file, id);
    if (s != BlockReadStatus::Ok) {
        // Clears what an earlier read left in a reused block, but keeps the id for the caller's
        // message.
        block = BinaryBlock{};
        block.id = id;
        return s;
    }
    return ReadBinaryStruct(file, id, block);
}

const char* BlockReadStatusText(BlockReadStatus status) {
    switch (status) {
    case BlockReadStatus::Ok: return "ok";
    case BlockReadStatus::End: return "end";
    case BlockReadStatus::Unknown: return "unknown block (damaged file or newer version)";
    case BlockReadStatus::Damaged: return "damaged block";
    }
    return "";
}

} // namespace kst
