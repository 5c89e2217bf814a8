/*
 * Holds two constant tables, one for numbered settings records and one for binary blocks, and the
 * lookups over them. Both tables are sorted by their first column, because the finders use binary
 * search and would miss rows that are out of order. A binary block leads to its record through its
 * last column, and from there to the record's scope and title. SettingsRecord::StoredSize takes
 * the size of fixed records from the same rows, so a wrong size there shifts the reading of
 * everything that follows in a recording. Nothing here changes at run time, so the pointers and
 * spans handed out stay valid.
 */
#include "settings/SettingsRecordTable.h"

#include <algorithm>
#include <utility>

namespace kst {

namespace {

// Fields: number, title, scope, written to text, read from text, binary id, binary read only,
// binary written only, record-set size.
constexpr SettingsRecordInfo kRecords[] = {
    {1000, "//Common settings", SettingsScope::Global, true, true, 10000, false, false, 28},
    {1001, nullptr, SettingsScope::Global, false, true, 10001, false, false, 16},
    {1002, nullptr, SettingsScope::Global, false, true, 0, false, false, 16},
    {1003, "//Experiment common settings", SettingsScope::Global, true, true, 10003, false, false, 12},
    {1004, "//View info", SettingsScope::PerSource, true, true, 10004, false, false, 28},
    {1005, nullptr, SettingsScope::None, false, false, 0, false, false, 20},
    {1006, nullptr, SettingsScope::None, false, false, 0, false, false, 56},
    {1007, "//Stingray camera", SettingsScope::PerSource, true, true, 10007, false, false, 68},
    {1008, "//File settings", SettingsScope::PerSource, true, true, 10008, false, false, 520},
    {1009, "//DVR settings", SettingsScope::PerSource, true, true, 10009, false, false, 32},
    {1010, "//Calib settings", SettingsScope::PerSource, true, true, 10010, false, false, 20},
    {1011, "//One-bar calib", SettingsScope::PerSource, true, true, 10011, false, false, 28},
    {1012, "//Two-bar calib (horiz and vert)", SettingsScope::PerSource, true, true, 10012, false, false, 52},
    {1013, nullptr, SettingsScope::None, false, false, 0, false, false, 4},
    {1014, "//Whole body tracker", SettingsScope::PerSource, false, true, 0, false, false, 40},
    {1015, "//LED tracker - general settings", SettingsScope::PerSource, false, true, 0, false, false, 20},
    {1016, "//LED tracker - single LED settings", SettingsScope::PerSource, true, true, 10016, false, false, -1},
    {1017, nullptr, SettingsScope::PerSource, false, true, 0, false, false, 16},
    {1018, "//Marker tracker - single marker settings", SettingsScope::PerSource, true, true, 10018, false, false, -1},
    {1019, nullptr, SettingsScope::PerSource, false, true, 0, false, false, 40},
    {1020, "//LED for averaged cent. grav.", SettingsScope::PerSource, true, true, 10020, false, false, -1},
    {1021, "//Markers for averaged cent. grav.", SettingsScope::PerSource, true, true, 10021, false, false, -1},
    {1022, "//Arena", SettingsScope::PerSource, true, true, 10022, false, false, 76},
    {1023, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 76},
    {1024, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 84},
    {1025, "//Circle shape", SettingsScope::PerItem, true, true, 10025, false, false, 32},
    {1026, "//Ellipse shape", SettingsScope::PerItem, true, true, 10026, false, false, 32},
    {1027, "//Rect shape", SettingsScope::PerItem, true, true, 10027, false, false, 32},
    {1028, "//Freehand shape", SettingsScope::PerItem, true, true, 10028, false, false, 16},
    {1029, "//Points in freehand shape", SettingsScope::PerItem, true, false, 0, false, false, -1},
    {1030, "//Zone sequence", SettingsScope::PerItem, true, true, 10030, false, false, -1},
    {1031, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 148},
    {1032, "//MMF data for LED tracking", SettingsScope::Global, true, true, 10032, false, false, -1},
    {1033, "//MMF data for for marker tracking", SettingsScope::Global, true, true, 10033, false, false, -1},
    {1034, "//MMF data for for whole body tracking", SettingsScope::Global, true, true, 10034, false, false, 8},
    {1035, nullptr, SettingsScope::PerItem, false, true, 10035, true, false, 96},
    {1036, nullptr, SettingsScope::PerSource, false, false, 0, false, false, -1},
    {1037, "//Speed window size common settings", SettingsScope::Global, true, true, 10037, false, false, 12},
    {1038, nullptr, SettingsScope::PerSource, false, true, 0, false, false, 48},
    {1039, "//Frame size size common settings", SettingsScope::Global, true, true, 10039, false, false, 12},
    {1040, "//Pike camera", SettingsScope::PerSource, true, true, 10040, false, false, 60},
    {1041, "//Sync digital outputs", SettingsScope::PerSource, true, true, 10041, false, false, 16},
    {1042, nullptr, SettingsScope::Global, false, true, 0, false, false, 32},
    {1043, "//Marker tracker - single marker sensitivity settings", SettingsScope::PerSource, true, true, 10043, false, false, -1},
    {1044, nullptr, SettingsScope::Global, false, false, 0, false, false, 32},
    {1045, "//Whole body tracker", SettingsScope::PerSource, false, true, 0, false, false, 44},
    {1046, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 16},
    {1047, "//3D reconstruct settings", SettingsScope::Global, false, true, 0, false, false, 28},
    {1048, "//Pike camera high res", SettingsScope::PerSource, true, true, 10048, false, false, 60},
    {1049, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 16},
    {1050, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 16},
    {1051, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 20},
    {1052, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 20},
    {1053, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 20},
    {1054, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 164},
    {1055, nullptr, SettingsScope::PerSource, false, true, 10055, true, false, 48},
    {1056, nullptr, SettingsScope::PerItem, false, false, 0, false, false, 116},
    {1057, nullptr, SettingsScope::PerItem, false, false, 0, false, false, -1},
    {1058, nullptr, SettingsScope::PerItem, false, false, 0, false, false, -1},
    {1059, nullptr, SettingsScope::PerItem, false, false, 0, false, false, 84},
    {1060, "//Ext Data Sender Param", SettingsScope::Global, true, true, 10060, false, false, 28},
    {1061, "//3D Connection %d", SettingsScope::PerItem, true, true, 10061, false, false, 72},
    {1062, "//Mrk Connection %d.%d", SettingsScope::PerItem, true, true, 10062, false, false, 72},
    {1063, "//LED Connection %d.%d", SettingsScope::PerItem, true, true, 10063, false, false, 72},
    {1064, nullptr, SettingsScope::None, false, false, 0, false, false, -1},
    {1065, "//Marker tracker - single marker advanced tracking settings", SettingsScope::PerSource, true, true, 10065, false, false, -1},
    {1066, nullptr, SettingsScope::PerSource, false, true, 0, false, false, 20},
    {1067, nullptr, SettingsScope::None, false, false, 0, false, false, 8},
    {1068, nullptr, SettingsScope::None, false, false, 0, false, false, 12},
    {1069, nullptr, SettingsScope::None, false, false, 0, false, false, -1},
    {1070, "//3D calib settings", SettingsScope::Global, false, false, 10070, false, true, 36},
    {1071, "//3D reconstruct settings", SettingsScope::Global, true, true, 10071, false, false, 44},
    {1072, "//Whole body tracker", SettingsScope::PerSource, true, true, 10072, false, false, 48},
    {1073, "//LED tracker - general settings", SettingsScope::PerSource, true, true, 10073, false, false, 24},
    {1074, nullptr, SettingsScope::PerSource, false, true, 10074, true, false, 24},
    {1075, nullptr, SettingsScope::Global, false, true, 10075, false, false, 8},
    {1076, "//Zone ", SettingsScope::PerItem, true, true, 10076, false, false, 76},
    {1077, "//Zone ", SettingsScope::PerItem, true, true, 10077, false, false, 84},
    {1078, nullptr, SettingsScope::PerItem, false, true, 0, false, false, 156},
    {1079, "//PGR FireFly color camera", SettingsScope::PerSource, true, true, 10079, false, false, 40},
    {1080, "//Rec Folder", SettingsScope::Global, true, true, 0, false, false, -1},
    {1081, "//PGR FireFly monochrome camera", SettingsScope::PerSource, true, true, 10081, false, false, 32},
    {1082, nullptr, SettingsScope::Global, false, true, 0, false, false, 36},
    {1083, "//Tracking event", SettingsScope::PerItem, true, true, 10083, false, false, 204},
    {1084, nullptr, SettingsScope::PerItem, false, true, 10084, true, false, 100},
    {1085, "//Start and Stop Conditions", SettingsScope::Global, true, true, 10085, false, false, 44},
    {1086, nullptr, SettingsScope::PerItem, false, true, 10086, false, false, 68},
    {1087, "//Jitter Detection", SettingsScope::PerSource, true, true, 10087, false, false, 8},
    {1088, "//Marker tracker - general settings", SettingsScope::PerSource, true, true, 10092, false, false, 16},
    {1089, "//Marker tracker - single marker size settings", SettingsScope::PerSource, true, true, 10093, false, false, -1},
    {1090, nullptr, SettingsScope::PerSource, false, false, 0, false, false, 48},
    {1091, "//Tracking visualiz", SettingsScope::PerSource, false, true, 10089, false, false, 60},
    {1092, "//Common settings for events", SettingsScope::Global, true, true, 10094, false, false, 12},
    {1093, "//Video compression common settings", SettingsScope::Global, true, true, 10095, false, false, 8},
    {1094, "//GuppyPro camera", SettingsScope::PerSource, true, true, 10096, false, false, 32},
    {1095, "//Tracking visualiz", SettingsScope::PerSource, false, true, 10097, false, false, 48},
    {1096, nullptr, SettingsScope::PerItem, false, true, 10098, false, false, 36},
    {1097, "//Event combination for one camera", SettingsScope::PerItem, true, true, 10100, false, false, 108},
    {1098, "//Event combination", SettingsScope::PerItem, true, true, 10101, false, false, 104},
    {1099, nullptr, SettingsScope::PerSource, false, false, 0, false, false, 12},
    {1100, "//Tracking visualiz", SettingsScope::PerSource, true, true, 10102, false, false, 48},
    {1101, nullptr, SettingsScope::None, false, false, 0, false, false, 0},
    {1102, nullptr, SettingsScope::None, false, false, 0, false, false, 0},
    {5000, nullptr, SettingsScope::Global, false, true, 0, false, false, 0},
    {5001, nullptr, SettingsScope::Global, false, true, 0, false, false, 0},
    {10091, "//Exper visualiz settings", SettingsScope::Global, true, true, 10091, false, false, 0},
};
// Sorted by block id, as FindBinaryBlock needs. The last column is the number of the matching row
// in kRecords, and that row's binary id points back here, so a change to one table needs the same
// change in the other. Don't compute one number from the other: 10016 belongs to 1016, but 10092
// belongs to 1088 and 10089 to 1091. Record 10091 has the same number in both tables. A 0 in the
// last column, as for 10090 and 10099, means that no row of kRecords describes the block. Records
// whose binary id is 0, such as 1029 and 1080, have no row here.
constexpr BinaryBlockInfo kBlocks[] = {
    {10000, 20, -1, 0, 0, BlockKey::None, 1000},
    {10001, 12, -1, 0, 0, BlockKey::None, 1001},
    {10003, 8, -1, 0, 0, BlockKey::None, 1003},
    {10004, 24, -1, 0, 0, BlockKey::A, 1004},
    {10007, 56, -1, 0, 0, BlockKey::A, 1007},
    {10008, 8, -1, 0, 0, BlockKey::A, 1008},
    {10009, 28, -1, 0, 0, BlockKey::A, 1009},
    {10010, 16, -1, 0, 0, BlockKey::A, 1010},
    {10011, 32, -1, 0, 24, BlockKey::A, 1011},
    {10012, 56, -1, 0, 48, BlockKey::A, 1012},
    {10016, 8, 4, 16, 0, BlockKey::A, 1016},
    {10018, 8, 4, 17, 0, BlockKey::A, 1018},
    {10020, 8, 4, 1, 0, BlockKey::A, 1020},
    {10021, 8, 4, 1, 0, BlockKey::A, 1021},
    {10022, 80, -1, 0, 0, BlockKey::A, 1022},
    {10025, 36, -1, 0, 0, BlockKey::ABC, 1025},
    {10026, 36, -1, 0, 0, BlockKey::ABC, 1026},
    {10027, 36, -1, 0, 0, BlockKey::ABC, 1027},
    {10028, 36, 32, 8, 0, BlockKey::ABC, 1028},
    {10030, 76, -1, 0, 0, BlockKey::AB, 1030},
    {10032, 8, 4, 1, 0, BlockKey::A, 1032},
    {10033, 8, 4, 1, 0, BlockKey::A, 1033},
    {10034, 8, -1, 0, 0, BlockKey::A, 1034},
    {10035, 100, -1, 0, 0, BlockKey::MinusOneB, 1035},
    {10037, 8, -1, 0, 0, BlockKey::None, 1037},
    {10039, 8, -1, 0, 0, BlockKey::None, 1039},
    {10040, 52, -1, 0, 0, BlockKey::A, 1040},
    {10041, 12, -1, 0, 0, BlockKey::A, 1041},
    {10043, 8, 4, 1, 0, BlockKey::A, 1043},
    {10048, 52, -1, 0, 0, BlockKey::A, 1048},
    {10055, 48, -1, 0, 0, BlockKey::A, 1055},
    {10060, 24, -1, 0, 0, BlockKey::None, 1060},
    {10061, 72, -1, 0, 0, BlockKey::MinusOneA, 1061},
    {10062, 76, -1, 0, 0, BlockKey::AB, 1062},
    {10063, 76, -1, 0, 0, BlockKey::AB, 1063},
    {10065, 8, 4, 7, 0, BlockKey::A, 1065},
    {10070, 32, -1, 0, 0, BlockKey::None, 1070},
    {10071, 40, -1, 0, 0, BlockKey::None, 1071},
    {10072, 40, -1, 0, 0, BlockKey::A, 1072},
    {10073, 20, -1, 0, 0, BlockKey::A, 1073},
    {10074, 24, -1, 0, 0, BlockKey::A, 1074},
    {10075, 1, -1, 0, 0, BlockKey::None, 1075},
    {10076, 84, -1, 0, 0, BlockKey::AB, 1076},
    {10077, 88, -1, 0, 0, BlockKey::AB, 1077},
    {10079, 40, -1, 0, 0, BlockKey::A, 1079},
    {10081, 32, -1, 0, 0, BlockKey::A, 1081},
    {10083, 200, -1, 0, 0, BlockKey::AB, 1083},
    {10084, 100, -1, 0, 0, BlockKey::AB, 1084},
    {10085, 40, -1, 0, 0, BlockKey::None, 1085},
    {10086, 68, -1, 0, 0, BlockKey::MinusOneA, 1086},
    {10087, 8, -1, 0, 0, BlockKey::A, 1087},
    {10089, 56, -1, 0, 0, BlockKey::A, 1091},
    {10090, 16, -1, 0, 0, BlockKey::ABC, 0},
    {10091, 8, -1, 0, 0, BlockKey::None, 10091},
    {10092, 16, -1, 0, 0, BlockKey::A, 1088},
    {10093, 8, 4, 8, 0, BlockKey::A, 1089},
    {10094, 8, -1, 0, 0, BlockKey::None, 1092},
    {10095, 4, -1, 0, 0, BlockKey::None, 1093},
    {10096, 32, -1, 0, 0, BlockKey::A, 1094},
    {10097, 48, -1, 0, 0, BlockKey::A, 1095},
    {10098, 32, -1, 0, 0, BlockKey::AB, 1096},
    {10099, 16, -1, 0, 0, BlockKey::A, 0},
    {10100, 108, -1, 0, 0, BlockKey::AB, 1097},
    {10101, 108, -1, 0, 0, BlockKey::MinusOneB, 1098},
    {10102, 48, -1, 0, 0, BlockKey::A, 1100},
};

// What the records without a title hold, for listings of a file's blocks.
constexpr std::pair<int, const char*> kDescriptions[] = {
    {1001, "video compression, older form"},
    {1002, "older block, read and ignored"},
    {1082, "start and stop conditions, older form"},
    {1099, "source role"},
    {5000, "sessions excluded from analysis"},
    {5001, "analysis elements"},
};

} // namespace

// Takes a record number, not a block id: for a block, pass the record from its row, so 1088 for
// block 10092. The title comes back exactly as the table has it, with the leading slashes and any
// placeholders unfilled: 1062 gives "//Mrk Connection %d.%d", and the caller has to supply both
// numbers if it formats the text. The title of 1076 ends in a space with no number after it.
// Titles aren't unique either, since 1014, 1045 and 1072 share one, so a title can't serve as a
// key.
const char* SettingsRecordName(int number) {
    if (const SettingsRecordInfo* r = FindSettingsRecord(number); r != nullptr && r->title != nullptr) return r->title;
    // Reached when the record has no title or the number has no row at all. The list is short and
    // searched from the front, so its order doesn't matter. An entry for a record that has a title
    // would never be used.
    for (const auto& [n, text] : kDescriptions)
        if (n == number) return text;
    // Known records can end here too: 1005 has neither a title nor a description, so callers must
    // be ready for nullptr even when FindSettingsRecord succeeds.
    return nullptr;
}

// Rows come in ascending number order, which is not the order of blocks in a settings file. They
// include records that are neither written to nor read from text, such as 1005 and 1101, so a
// caller has to test the flags of each row. A record-set size of -1 marks a variable-size record
// and must not be added up as a length.
std::span<const SettingsRecordInfo> AllSettingsRecords() { return kRecords; }
// Rows come in ascending block id order. That differs from record order near the end, where 10089
// belongs to record 1091 and 10092 to record 1088.
std::span<const BinaryBlockInfo> AllBinaryBlocks() { return kBlocks; }

// Finds the row of a record number, or nullptr for a number the table doesn't hold. A hit says
// only that the number is known, not that it may appear in a given kind of file: 1064 has a row
// although its text flags are off and its binary id is 0. The pointer refers to the constant
// table, so callers may keep it and must not free it.
const SettingsRecordInfo* FindSettingsRecord(int number) {
    // Gives the first row whose number is not below the one asked for, which is a match only if
    // the numbers are equal. Asking for 1103 lands on 5000, and asking for 10092 runs to the end.
    const auto* it = std::lower_bound(std::begin(kRecords), std::end(kRecords), number,
                                      [](const SettingsRecordInfo& r, int n) { return r.number < n; });
    // The end test must come first, because the end pointer can't be read. The comparison then
    // turns a near miss, such as 5000 for 1103, into nullptr.
    return (it != std::end(kRecords) && it->number == number) ? it : nullptr;
}

// Looks up the block id of the binary format, which is a different number from the record's: 1016
// finds nothing here, while 10016 does. The 16-bit parameter holds every id in the table, but a
// larger integer passed in is cut to its low 16 bits and could then match an unrelated block, so
// check the range before narrowing.
const BinaryBlockInfo* FindBinaryBlock(uint16_t id) {
    // Same search as for records, on the block id. 10088 has no row, so the search stops at 10089.
    const auto* it = std::lower_bound(std::begin(kBlocks), std::end(kBlocks), id,
                                      [](const BinaryBlockInfo& b, uint16_t v) { return b.id < v; });
    // For 10088 the ids differ and the result is nullptr; for 10103 the search has reached the end
    // and nothing is read.
    return (it != std::end(kBlocks) && it->id == id) ? it : nullptr;
}

// The scope isn't stored with the block but taken from its record, so text and binary handling
// can't disagree about it: 10083 leads to record 1083 and gives PerItem, 10000 leads to 1000 and
// gives Global. The key column is no substitute for this call, because the two don't always
// correspond: 10034 has key A, yet its record 1034 is Global.
SettingsScope BinaryBlockScope(const BinaryBlockInfo& info) {
    // A record number of 0 means the block has no record, so the search is skipped and the default
    // below applies.
    const SettingsRecordInfo* r = info.record != 0 ? FindSettingsRecord(info.record) : nullptr;
    // Blocks without a record count as PerSource. That holds for 10099 and also for 10090, even
    // though the key of 10090 is ABC. A record number missing from kRecords would get the same
    // answer with no sign of the mismatch, so check the last column when adding a block.
    return r != nullptr ? r->scope : SettingsScope::PerSource;
}

} // namespace kst
