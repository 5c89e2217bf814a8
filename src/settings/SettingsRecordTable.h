#pragma once
#include <cstdint>
#include <span>

namespace kst {

// What one settings record applies to.
enum class SettingsScope { None, Global, PerSource, PerItem };

// One row of the record numbering shared by the text file, the binary file and the record set of a
// recording. A record need not exist in every form.
struct SettingsRecordInfo {
    int number;
    const char* title;        // the text form's block title after the tag, or nullptr
    SettingsScope scope;
    bool textWritten;         // part of a whole text settings file
    bool textRead;            // applied by the text reader
    uint16_t binaryId;        // 0: no binary block
    bool binaryReadOnly;      // the binary block is read, never written
    bool binaryWrittenOnly;   // written by the appender, known to no reader
    int recordSetSize;        // stored size in a record set, struct id included; -1 variable; 0 none
};

// Which int32 fields of a binary struct form its chunk-index key (a, b, c), -1 for unused fields.
enum class BlockKey {
    None,      // (-1, -1, -1)
    A,         // (source, -1, -1)
    AB,        // (first, second, -1)
    ABC,       // (first, second, third)
    MinusOneA, // (-1, first, -1)
    MinusOneB, // (-1, second, -1)
};

// Size and key of a binary block's struct (the bytes after its 6-byte header).
struct BinaryBlockInfo {
    uint16_t id;
    int fixedSize;      // fixed struct size, or the fixed part of a variable struct (count included)
    int countOffset;    // -1: fixed size; else offset of the int32 count n
    int bytesPerCount;  // a variable struct is fixedSize + bytesPerCount * n bytes
    int sourceOffset;   // offset of the source index for keys of kind A
    BlockKey key;
    int record;         // record number it carries, 0 for blocks that carry none of their own
};

std::span<const SettingsRecordInfo> AllSettingsRecords();
std::span<const BinaryBlockInfo> AllBinaryBlocks();

// The record's title, or for a record whose text form writes none a short description for
// listings ("video compression, older form"); nullptr when the table has neither.
const char* SettingsRecordName(int number);

// nullptr for a number or id outside the table.
const SettingsRecordInfo* FindSettingsRecord(int number);
const BinaryBlockInfo* FindBinaryBlock(uint16_t id);

inline bool IsVariableBlock(const BinaryBlockInfo& info) { return info.countOffset >= 0; }

// Scope of a binary block: the scope of its record, per source for the blocks that carry none.
SettingsScope BinaryBlockScope(const BinaryBlockInfo& info);

} // namespace kst
