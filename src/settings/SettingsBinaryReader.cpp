#include "settings/SettingsBinaryReader.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/MorvLog.h"

namespace kst {

namespace {

// Where a block is applied: blocks that others build on come first, whatever their place in the
// file. Files of earlier builds, and blocks appended by single-block updates, hold the same blocks
// in other places; applying them in one order makes every such file load alike. Ids of one rank
// keep their order in the file, except that zones and sequences are grouped by the zone or sequence
// their key names, so that a shape or step always follows what it belongs to.
constexpr uint16_t kBeforeSources[] = {10000, 10001, 10095, 10037, 10039, 10003, 10094, 10085};
constexpr uint16_t kPerSource[] = {
    10004, 10007, 10040, 10048, 10096, 10079, 10081, 10008, 10009, 10041, 10010, 10011, 10012, 10087, 10072, 10034,
    10073, 10016, 10032, 10063, 10092, 10018, 10043, 10065, 10074, 10093, 10033, 10062, 10102, 10055, 10089, 10097,
    10020, 10021, 10022,
    // one rank for the arena's shapes and the zones with theirs; one for the sequences with their steps
    10025, 10098, 10030, 10099, 10083, 10100, 10084};
constexpr uint16_t kAfterSources[] = {10101, 10035, 10070, 10071, 10061, 10060, 10075, 10086, 10091};

constexpr bool IsZoneOrShape(uint16_t id) { return id == 10076 || id == 10077 || (id >= 10025 && id <= 10028); }

int RankIn(std::span<const uint16_t> ids, uint16_t id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

// (phase, source, rank, group, member): phase 0 before the sources, 1 the sources, 2 after them.
// Wide enough for any key a file holds.
using ApplyKey = std::tuple<int, int64_t, int, int64_t, int>;

ApplyKey ApplyOrder(const BinaryBlock& b) {
    if (const int r = RankIn(kBeforeSources, b.id); r >= 0) return {0, 0, r, 0, 0};
    if (const int r = RankIn(kAfterSources, b.id); r >= 0) return {2, 0, r, 0, 0};
    if (IsZoneOrShape(b.id)) {
        // Shapes are keyed (source, zone, shape), zone -1 for the arena; zones (source, zone).
        const bool shape = b.id <= 10028;
        return {1, b.source, RankIn(kPerSource, 10025), int64_t{b.b} + 1, shape ? 1 : 0};
    }
    if (b.id == 10030 || b.id == 10090) return {1, b.source, RankIn(kPerSource, 10030), b.b, b.id == 10090 ? 1 : 0};
    if (const int r = RankIn(kPerSource, b.id); r >= 0) return {1, b.source, r, 0, 0};
    // Every id the reader knows has its place above; any other would have stopped the reading.
    return {0, 0, static_cast<int>(std::size(kBeforeSources)), 0, 0};
}

} // namespace

SettingsBinaryReader::SettingsBinaryReader(const SettingsEnvironment& environment, SettingsChunkIndex& index)
    : environment_(environment), index_(index) {}

void SettingsBinaryReader::Reset() {
    sourceCount_ = 0;
    ledCount_ = kMaxLEDs;
    markerCount_ = kMaxMarkers;
    frameWidth_ = 640;
    frameHeight_ = 480;
    checkOnly_ = false;
    apply3D_ = true;
    applyInputEvents_ = true;
    lastStatus_ = BlockReadStatus::End;
    lastCommon_ = BinaryCommonBlock{};
}

bool SettingsBinaryReader::RegisterBlockReader(uint16_t id, std::shared_ptr<BinaryBlockReader> reader) {
    const BinaryBlockInfo* info = FindBinaryBlock(id);
    if (info == nullptr || reader == nullptr) return false;
    const SettingsRecordInfo* record = info->record != 0 ? FindSettingsRecord(info->record) : nullptr;
    if (record != nullptr && record->binaryWrittenOnly) return false;
    readers_[id] = std::move(reader);
    return true;
}

void SettingsBinaryReader::ReportStop(std::FILE* file, BlockReadStatus status, uint16_t id) {
    lastStatus_ = status;
    if (status == BlockReadStatus::Unknown || status == BlockReadStatus::Damaged)
        KST_LOG(0, "C701", "Settings file damaged or of a newer version: %s (id %u) at offset %ld; reading stopped",
                BlockReadStatusText(status), static_cast<unsigned>(id), std::ftell(file));
}

void SettingsBinaryReader::HandleBlock(const BinaryBlock& block) {
    if (checkOnly_) return;
    index_.Add({block.id, block.a, block.b, block.c, block.position, static_cast<int64_t>(block.data.size())});
    if ((block.id == 10061 || block.id == 10071) && !apply3D_) return;
    if (block.id == 10086 && !applyInputEvents_) return;
    const BlockKey key = block.info->key;
    const bool namesSource = key == BlockKey::A || key == BlockKey::AB || key == BlockKey::ABC;
    if (BinaryBlockScope(*block.info) != SettingsScope::Global && namesSource &&
        (block.source < 0 || block.source >= environment_.GetActiveSourceCount()))
        return; // read and indexed, not applied
    auto it = readers_.find(block.id);
    if (it != readers_.end()) it->second->Apply(*this, block);
}

int SettingsBinaryReader::ReadCommonBlock(std::FILE* file, int& trackingMode) {
    if (!checkOnly_) index_.Clear();
    std::fseek(file, 0, SEEK_SET);
    unsigned char header[settings_binary::kHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) return -1;
    uint16_t id = 0;
    BinaryBlock block;
    if (ReadBinaryBlockHeader(file, id) != BlockReadStatus::Ok || id != 10000 ||
        ReadBinaryStruct(file, id, block) != BlockReadStatus::Ok)
        return -1;
    const ByteView v = block.View();
    lastCommon_ = {v.I32(0), v.I32(4), v.I32(8), v.I32(12), v.I32(16)};
    int count = v.I32(4);
    if (count < 0) count = 0;
    if (count > environment_.GetActiveSourceCount()) count = environment_.GetActiveSourceCount();
    sourceCount_ = count;
    HandleBlock(block);
    const int mode = v.I32(16);
    if (count > 0) trackingMode = (mode >= 0 && mode <= 4) ? mode : 0;
    return count;
}

bool SettingsBinaryReader::ReadAll(std::FILE* file) {
    lastStop_.clear();
    // Held until the end so that they apply in one order; no settings file comes near this many,
    // and a file made of nothing but tiny blocks must not take the memory of a hundred files.
    constexpr size_t kMaxBlocks = 500000;
    std::vector<BinaryBlock> blocks;
    std::vector<std::pair<ApplyKey, size_t>> order;
    const auto finish = [&](BlockReadStatus s, uint16_t id, const std::string& stop) {
        // What was read whole before a stop is applied, as it always was.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [key, at] : order) HandleBlock(blocks[at]);
        ReportStop(file, s, id);
        lastStop_ = stop;
        if (!checkOnly_) {
            index_.Sort();
            index_.SetComplete(s == BlockReadStatus::End);
        }
        return s == BlockReadStatus::End;
    };
    for (;;) {
        const long offset = std::ftell(file);
        // In the words of the tools' block listing, so that both name the same place.
        const auto where = [&](uint16_t id, const char* what) {
            return "offset " + std::to_string(offset) + ": id " + std::to_string(id) + ": " + what;
        };
        BinaryBlock block;
        const BlockReadStatus s = ReadBinaryBlock(file, block);
        if (s == BlockReadStatus::End) return finish(s, block.id, std::string());
        if (s != BlockReadStatus::Ok) return finish(s, block.id, where(block.id, BlockReadStatusText(s)));
        if (blocks.size() == kMaxBlocks)
            return finish(BlockReadStatus::Damaged, block.id, where(block.id, "more blocks than a settings file holds"));
        order.emplace_back(ApplyOrder(block), blocks.size());
        blocks.push_back(std::move(block));
    }
}

bool SettingsBinaryReader::FindBlock(std::FILE* file, uint16_t wanted) {
    for (;;) {
        uint16_t id = 0;
        BlockReadStatus s = ReadBinaryBlockHeader(file, id);
        if (s != BlockReadStatus::Ok) {
            ReportStop(file, s, id);
            return false;
        }
        if (id == wanted) return true;
        BinaryBlock block;
        s = ReadBinaryStruct(file, id, block);
        if (s != BlockReadStatus::Ok) {
            ReportStop(file, s, id);
            return false;
        }
        HandleBlock(block);
    }
}

int SettingsBinaryReader::ReadSourceCount(std::FILE* file) {
    unsigned char b[8];
    if (std::fseek(file, static_cast<long>(settings_binary::kHeaderSize + settings_binary::kBlockHeaderSize), SEEK_SET) != 0 ||
        std::fread(b, 1, 8, file) != 8)
        return 0;
    return ByteView(b).I32(4);
}

int SettingsBinaryReader::ReadFrameRate(std::FILE* file) {
    unsigned char b[12];
    if (std::fseek(file, static_cast<long>(settings_binary::kHeaderSize + settings_binary::kBlockHeaderSize), SEEK_SET) != 0 ||
        std::fread(b, 1, 12, file) != 12)
        return 0;
    return ByteView(b).I32(8);
}

int SettingsBinaryReader::CheckSize(std::FILE* file, int mode) {
    if (!FindBlock(file, 10039)) return 1;
    BinaryBlock block;
    if (ReadBinaryStruct(file, 10039, block) != BlockReadStatus::Ok) return 1;
    frameWidth_ = block.View().I32(0);
    frameHeight_ = block.View().I32(4);
    if (mode == 2) return (frameWidth_ == 640 && frameHeight_ == 480) ? 0 : 2;
    const int w = environment_.GetFrameWidth(0);
    const int h = environment_.GetFrameHeight(0);
    if (frameWidth_ == w && frameHeight_ == h) return 0;
    if (mode == 1) {
        if (frameWidth_ == w / 2 && frameHeight_ == h / 2) return 0;
        if (static_cast<long long>(frameWidth_) == 2LL * w && static_cast<long long>(frameHeight_) == 2LL * h) return 0;
    }
    return 2;
}

int SettingsBinaryReader::CheckFrameSize(std::FILE* file) { return CheckSize(file, 0); }
int SettingsBinaryReader::CheckCameraFrameSize(std::FILE* file) { return CheckSize(file, 1); }
int SettingsBinaryReader::CheckDefaultFrameSize(std::FILE* file) { return CheckSize(file, 2); }

int SettingsBinaryReader::CheckBody(std::FILE* file) {
    if (!FindBlock(file, 10072)) return 2;
    BinaryBlock block;
    if (ReadBinaryStruct(file, 10072, block) != BlockReadStatus::Ok) return 2;
    const int source = block.View().I32(0);
    if (source < 0 || source >= environment_.GetActiveSourceCount()) return 0;
    const bool fileFlag = block.View().U8(38) != 0;
    return fileFlag == environment_.GetMotionMeasure(source) ? 0 : 3;
}

int SettingsBinaryReader::CheckActiveFlags(std::FILE* file, uint16_t id, int maxItems, bool led) {
    if (!FindBlock(file, id)) return 2;
    BinaryBlock block;
    if (ReadBinaryStruct(file, id, block) != BlockReadStatus::Ok) return 2;
    const ByteView v = block.View();
    const int source = v.I32(0);
    const int n = v.I32(4); // checked against the struct's size by the read
    if (led)
        ledCount_ = n < maxItems ? n : maxItems;
    else
        markerCount_ = n < maxItems ? n : maxItems;
    if (source < 0 || source >= environment_.GetActiveSourceCount()) return 0;
    const size_t flags = 8 + 15 * static_cast<size_t>(n); // after five colour arrays of 3n bytes
    const int compared = n < maxItems ? n : maxItems;
    for (int i = 0; i < compared; ++i) {
        const bool fileFlag = v.U8(flags + static_cast<size_t>(i)) != 0;
        const bool live = led ? environment_.IsLEDActive(source, i) : environment_.IsMarkerActive(source, i);
        if (fileFlag != live) return 1;
    }
    return 0;
}

int SettingsBinaryReader::CheckTrackingSettings(std::FILE* file, int trackingMode) {
    switch (trackingMode) {
    case 0: return 0;
    case 1: return CheckBody(file);
    case 2: return CheckActiveFlags(file, 10016, kMaxLEDs, true);
    case 3:
    case 4: return CheckActiveFlags(file, 10018, kMaxMarkers, false);
    default: return 1;
    }
}

} // namespace kst
