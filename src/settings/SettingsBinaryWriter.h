#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsChunkIndex.h"

namespace kst {

// Fills the struct of one binary block (without its header) from the live configuration.
// Registered per block id by the owners of the record's fields; nullopt when the item the key
// names does not exist.
class BinaryBlockWriter {
public:
    virtual ~BinaryBlockWriter() = default;
    virtual std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t a, int32_t b, int32_t c) = 0;
};

enum class BlockUpdate {
    Rewritten,      // the struct was overwritten in place; the file's length is unchanged
    Appended,       // header and struct were added at the end and to the index
    NotWritten,     // the file could not be opened, or the id has no writer (nothing changed)
    NeedsWholeFile, // the block's size changed, a block that is never appended is not in the file, or
                    // the file is not the one indexed and cannot be rescanned (nothing changed)
    WriteFailed,    // a write failed (a full disk); an append was cut back, a rewritten struct may be
                    // half written: the whole file has to be written again
};

const char* BlockUpdateText(BlockUpdate outcome);

// Scans a binary settings file into the index without applying anything, and binds the index to
// the file. False (and an empty, unbound index) when the file is not a settings file; blocks up to a
// damaged or unknown block are kept.
bool BuildChunkIndex(const std::string& path, SettingsChunkIndex& index);

// Block writers of the binary form. Whole-file writing asks WriteBlock for each block in order;
// a single changed setting of the current overlay goes through UpdateBlock.
class SettingsBinaryWriter {
public:
    explicit SettingsBinaryWriter(SettingsChunkIndex& index);

    void RegisterBlockWriter(uint16_t id, std::shared_ptr<BinaryBlockWriter> writer);

    // Header (and the file header first for 10000) and struct at the current position, with its
    // index entry; false for an id without a writer. A list block takes its key in a, b, c.
    bool WriteBlock(std::FILE* file, uint16_t id, int32_t a, int32_t b = -1, int32_t c = -1);
    // Rewrite-or-append of one block of the file at path (opened for update). When the index does
    // not describe that file (another file, or the file changed under it) the file is rescanned
    // first; the six bytes before an indexed position must be the block's header.
    BlockUpdate UpdateBlock(const std::string& path, uint16_t id, int32_t a, int32_t b, int32_t c);
    // The video-quality setting: block 10095 when indexed, else an indexed 10001, else a 10095 block
    // appended at the end.
    BlockUpdate UpdateMpegQualityBlock(const std::string& path);

    // A block the reader refuses (10070) is never written into a file by any of them: the reader
    // would stop at it and lose every block after it.
    static bool CanWrite(uint16_t id);
    static bool CanAppend(uint16_t id);
    static bool CanRewrite(uint16_t id);

private:
    std::optional<std::vector<uint8_t>> Build(uint16_t id, int32_t a, int32_t b, int32_t c);
    BlockUpdate UpdateOpen(const std::string& path, uint16_t id, int32_t a, int32_t b, int32_t c, bool allowAppend);
    void KeyFor(uint16_t id, const std::vector<uint8_t>& data, int32_t& a, int32_t& b, int32_t& c) const;

    SettingsChunkIndex& index_;
    std::map<uint16_t, std::shared_ptr<BinaryBlockWriter>> writers_;
};

} // namespace kst
