/*
 * Lays out, fills and reads the block of side data stored with each video frame. A layout is built
 * either by Add calls or by decoding a header of (kind, count) pairs; both advance one running
 * size that gives every entry its byte offset. MakeBuffers4DynValues then allocates the zeroed
 * block and must come after the last Add and before values are set or loaded. Setters and getters
 * work in that block, and StoreFrame and LoadFrame copy it whole. Reset starts a new layout.
 */
#include "recording/DynValueBuffer.h"

#include <cstdio>
#include <cstring>

#include "foundation/MorvLog.h"
#include "settings/SettingsBytes.h"

namespace kst {

namespace {

// The index here is the slot used in singleCount_ and singleOffset_, and BuildHeader writes the
// pairs in this order. The literal slots 0, 1, 2 and 4 in the methods below depend on it.
constexpr int kSingleKinds[5] = {DynValueBuffer::kTimestamp, DynValueBuffer::kFrameNumber, DynValueBuffer::kObject,
                                 DynValueBuffer::kReserved, DynValueBuffer::kMotionMeasure};

int SingleSlot(int kind) {
    for (int i = 0; i < 5; ++i)
        if (kSingleKinds[i] == kind) return i;
    return -1;
}

// memcpy moves the bit pattern without breaking the aliasing rules; a cast through a pointer would
// be undefined behaviour.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

} // namespace

DynValueBuffer::DynValueBuffer(SettingsUserMessages* messages) : messages_(messages) { Reset(); }

void DynValueBuffer::Reset() {
    runningSize_ = 0;
    for (int i = 0; i < 5; ++i) singleCount_[i] = singleOffset_[i] = 0;
    events_.clear();
    for (auto& v : eventOffsets_) v.clear();
    for (int& n : eventKindCount_) n = 0;
    buffer_.clear();
    headerSize_ = 0;
    boxShown_ = false;
}

// Sizes in bytes include the 4-byte kind that starts each entry. They are part of the stored
// format: changing one shifts every later offset. An unknown kind takes 0 bytes.
int DynValueBuffer::EntrySize(int kind) {
    switch (kind) {
    case kTimestamp: return 16;
    case kFrameNumber: return 8;
    case kObject: return 12;
    case kReserved: return 16;
    case kMotionMeasure: return 8;
    case kSpeedEvent:
    case kAngleEvent: return 16;
    case kZoneEvent:
    case kGlobalComb:
    case kHeadingEvent:
    case kPhotometryEvent:
    case kSourceComb: return 12;
    default: return 0;
    }
}

// The divisor is pi rounded to float precision, so an angle held as float pi converts to exactly
// 180.
float DynValueBuffer::StoredDegrees(double radians) { return static_cast<float>(radians * 180.0 / 3.1415927410125732); }

void DynValueBuffer::RefuseKind(const char* where, int kind) {
    char text[128];
    std::snprintf(text, sizeof text, "Wrong Event Id in %s : Id = %d!", where, kind);
    KST_LOG(0, "C703", "%s", text);
    // One box per operation: a damaged header with many wrong ids must not stack up boxes.
    if (messages_ != nullptr && !boxShown_) {
        // Stays set until Reset; later refusals are still logged.
        boxShown_ = true;
        messages_->ShowError(text, kErrorCaption);
    }
}

// Only the first call for a slot records an offset, and entry i is found at that offset plus i
// times the size. All entries of one kind must therefore be added together, with no other kind in
// between.
void DynValueBuffer::AddSingle(int slot, int count, int size) {
    if (singleCount_[slot] == 0) singleOffset_[slot] = runningSize_;
    singleCount_[slot] += count;
    runningSize_ += size * count;
}

void DynValueBuffer::AddTimestampEntry() { AddSingle(0, 1, 16); }
void DynValueBuffer::AddFrameNumberEntry() { AddSingle(1, 1, 8); }
void DynValueBuffer::AddObjectEntries(int n) {
    if (n > 0) AddSingle(2, n, 12);
}
void DynValueBuffer::AddMotionMeasureEntry() { AddSingle(4, 1, 8); }

bool DynValueBuffer::AddEvent2header(int kind) {
    if (!IsEventKind(kind)) {
        RefuseKind("AddEvent2header", kind);
        return false;
    }
    // The offset is taken before the size grows, so the entry starts where the previous one ended.
    // Unlike single kinds, events keep one offset each and may be mixed in any order.
    events_.emplace_back(kind, runningSize_);
    ++eventKindCount_[kind - kZoneEvent];
    runningSize_ += EntrySize(kind);
    return true;
}

// Replaces the block with zeros, so values set earlier are lost. It also sorts the event offsets
// by kind; until then GetEventOffset returns -1, although GetCount already includes the events.
void DynValueBuffer::MakeBuffers4DynValues() {
    buffer_.assign(static_cast<size_t>(runningSize_), 0);
    for (auto& v : eventOffsets_) v.clear();
    for (const auto& [kind, offset] : events_) {
        if (!IsEventKind(kind)) {
            RefuseKind("MakeBuffers4DynValues", kind);
            continue;
        }
        eventOffsets_[kind - kZoneEvent].push_back(offset);
    }
}

// Header pairs carry no offsets, so a decoder recomputes them from the order. Singles must have
// been added in slot order and before the events, or the decoded offsets differ. One timestamp,
// frame number, object and zone event give four pairs, 32 header bytes, for entries at 0, 16, 24
// and 36 in a 48-byte block.
std::vector<uint8_t> DynValueBuffer::BuildHeader() {
    ByteWriter w;
    for (int slot = 0; slot < 5; ++slot) {
        // Timestamp and frame number are written even with count 0; the other single kinds only
        // when present.
        if (slot >= 2 && singleCount_[slot] == 0) continue;
        w.I32(kSingleKinds[slot]);
        w.I32(singleCount_[slot]);
    }
    for (const auto& e : events_) {
        w.I32(e.first);
        w.I32(1);
    }
    headerSize_ = static_cast<int>(w.bytes().size());
    return w.Take();
}

// Rebuilds the layout from a stored header and allocates its block. A count out of range drops the
// whole layout and returns false, while a wrong id among the events is reported and skipped. Fewer
// than 8 trailing bytes are ignored, and an empty header succeeds with an empty block.
bool DynValueBuffer::DecodeDynHeader(std::span<const uint8_t> header) {
    Reset();
    const ByteView v(header);
    const size_t size = header.size();
    bool inEvents = false;
    for (size_t pos = 0; pos + 8 <= size;) {
        const int kind = v.I32(pos);
        const int count = v.I32(pos + 4);
        pos += 8;
        // The first event kind ends the singles for good: a single kind found after it is refused.
        if (!inEvents && IsEventKind(kind)) inEvents = true;
        if (inEvents) {
            if (IsEventKind(kind)) {
                if (GetCount(kind) >= kMaxEntriesPerKind) {
                    Reset();
                    return false;
                }
                // Each pair adds one event; its count field is not used.
                AddEvent2header(kind);
            } else {
                RefuseKind("DecodeDynHeader", kind);
            }
        } else {
            const int slot = SingleSlot(kind);
            if (slot == 0 || slot == 1) {
                AddSingle(slot, 1, EntrySize(kind)); // always one entry, whatever the count says
            } else if (slot >= 2) {
                // The count is range-checked on its own first, so the sum cannot overflow.
                if (count < 0 || count > kMaxEntriesPerKind || singleCount_[slot] + count > kMaxEntriesPerKind) {
                    KST_LOG(0, "C717", "Per-frame data header damaged: kind %d with count %d", kind, count);
                    Reset();
                    return false;
                }
                if (count > 0) AddSingle(slot, count, EntrySize(kind));
            }
            // any other kind: skipped, no space
        }
        if (pos + 1 >= size) break;
    }
    MakeBuffers4DynValues();
    return true;
}

// Writes little-endian whatever the host order. A position outside the block is dropped silently,
// so setters called before the block exists do nothing.
void DynValueBuffer::Put32(int offset, uint32_t value) {
    if (offset < 0 || static_cast<size_t>(offset) + 4 > buffer_.size()) return;
    for (int i = 0; i < 4; ++i) buffer_[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t DynValueBuffer::Get32(int offset) const {
    if (offset < 0) return 0;
    return ByteView(buffer_).U32(static_cast<size_t>(offset));
}

void DynValueBuffer::SetTimestamp(double seconds) {
    if (singleCount_[0] == 0) return;
    uint64_t u;
    std::memcpy(&u, &seconds, 8);
    Put32(singleOffset_[0], kTimestamp);
    // Bytes 4 to 7 are a zero gap; the double follows at 8, low word first, where GetTimestamp
    // reads it.
    Put32(singleOffset_[0] + 4, 0);
    Put32(singleOffset_[0] + 8, static_cast<uint32_t>(u));
    Put32(singleOffset_[0] + 12, static_cast<uint32_t>(u >> 32));
}

void DynValueBuffer::SetFrameNumber(int frame) {
    if (singleCount_[1] == 0) return;
    Put32(singleOffset_[1], kFrameNumber);
    Put32(singleOffset_[1] + 4, static_cast<uint32_t>(frame));
}

void DynValueBuffer::SetObjectCoords(DynObjectCoords position, int i) {
    if (i < 0 || i >= singleCount_[2]) return;
    const int at = singleOffset_[2] + 12 * i;
    Put32(at, kObject);
    Put32(at + 4, FloatBits(position.x));
    Put32(at + 8, FloatBits(position.y));
}

void DynValueBuffer::SetMotionMeasure(uint16_t value) {
    if (singleCount_[4] == 0) return;
    Put32(singleOffset_[4], kMotionMeasure);
    Put32(singleOffset_[4] + 4, value);
}

// Stores kind, state and first value in 12 bytes, and a second value for 16-byte kinds. The two
// combination kinds have no value, so their third field is written as 0 and GetEventEntry leaves
// it at the default.
void DynValueBuffer::SetEventEntry(int kind, const DynEventEntry& e, int i) {
    const int at = GetEventOffset(kind, i);
    if (at < 0) return;
    Put32(at, static_cast<uint32_t>(kind));
    Put32(at + 4, e.state);
    const bool noValue = kind == kGlobalComb || kind == kSourceComb;
    Put32(at + 8, noValue ? 0u : FloatBits(e.first));
    if (EntrySize(kind) == 16) Put32(at + 12, FloatBits(e.second));
}

DynEventEntry DynValueBuffer::GetEventEntry(int kind, int i) const {
    DynEventEntry e;
    const int at = GetEventOffset(kind, i);
    if (at < 0) return e;
    e.state = static_cast<uint8_t>(Get32(at + 4) & 0xFF);
    if (kind != kGlobalComb && kind != kSourceComb) e.first = BitsFloat(Get32(at + 8));
    if (EntrySize(kind) == 16) e.second = BitsFloat(Get32(at + 12));
    return e;
}

// A larger destination is accepted and its remaining bytes are left untouched.
bool DynValueBuffer::StoreFrame(std::span<uint8_t> destination) const {
    if (destination.size() < buffer_.size()) return false;
    std::copy(buffer_.begin(), buffer_.end(), destination.begin());
    return true;
}

// Needs an exact size match, since the block holds no lengths to check against. The kind fields
// are copied unchecked; the getters go by the layout alone.
bool DynValueBuffer::LoadFrame(std::span<const uint8_t> source) {
    if (source.size() != buffer_.size()) {
        KST_LOG(0, "C718", "Per-frame data of %zu bytes does not match the layout of %zu bytes; frame not loaded",
                source.size(), buffer_.size());
        return false;
    }
    std::copy(source.begin(), source.end(), buffer_.begin());
    return true;
}

double DynValueBuffer::GetTimestamp() const {
    if (singleCount_[0] == 0) return 0.0;
    return ByteView(buffer_).F64(static_cast<size_t>(singleOffset_[0] + 8));
}

int DynValueBuffer::GetFrameNumber() const {
    if (singleCount_[1] == 0) return 0;
    return static_cast<int>(Get32(singleOffset_[1] + 4));
}

DynObjectCoords DynValueBuffer::GetObjectCoords(int i) const {
    if (i < 0 || i >= singleCount_[2]) return {};
    const int at = singleOffset_[2] + 12 * i;
    return {BitsFloat(Get32(at + 4)), BitsFloat(Get32(at + 8))};
}

uint16_t DynValueBuffer::GetMotionMeasure() const {
    if (singleCount_[4] == 0) return 0;
    return static_cast<uint16_t>(Get32(singleOffset_[4] + 4) & 0xFFFF);
}

int DynValueBuffer::GetCount(int kind) const {
    const int slot = SingleSlot(kind);
    if (slot >= 0) return singleCount_[slot];
    return IsEventKind(kind) ? eventKindCount_[kind - kZoneEvent] : 0;
}

int DynValueBuffer::GetOffset(int kind) const {
    const int slot = SingleSlot(kind);
    return (slot >= 0 && singleCount_[slot] > 0) ? singleOffset_[slot] : -1;
}

// Here i counts through all events in the order they were added; in GetEventOffset it counts
// within one kind.
std::pair<int, int> DynValueBuffer::GetEventLayout(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= events_.size()) return {0, -1};
    return events_[static_cast<size_t>(i)];
}

int DynValueBuffer::GetEventOffset(int kind, int i) const {
    if (!IsEventKind(kind) || i < 0) return -1;
    const auto& v = eventOffsets_[kind - kZoneEvent];
    return static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : -1;
}

// The order of the Add calls fixes the stored format. Tracking mode 1 with motion measure and a
// single target 2 gives 16 + 8 + 12 + 8 + 16 = 60 bytes.
void BuildSideDataLayout(DynValueBuffer& buffer, const SideDataLayoutSource& source) {
    buffer.Reset();
    buffer.AddTimestampEntry();
    buffer.AddFrameNumberEntry();
    if (!source.reduced) {
        switch (source.trackingMode) {
        case 1:
            buffer.AddObjectEntries(1);
            if (source.motionMeasure) buffer.AddMotionMeasureEntry();
            break;
        case 2: buffer.AddObjectEntries(source.ledsInUse); break;
        case 3:
        case 4: buffer.AddObjectEntries(source.markersInUse); break;
        default: break;
        }
        for (int target : source.eventTargets) {
            switch (target) {
            case 0:
            case 1: buffer.AddEvent2header(DynValueBuffer::kZoneEvent); break;
            case 2: buffer.AddEvent2header(DynValueBuffer::kSpeedEvent); break;
            case 3:
            case 4: buffer.AddEvent2header(DynValueBuffer::kAngleEvent); break;
            case 5: buffer.AddEvent2header(DynValueBuffer::kHeadingEvent); break;
            case 6: buffer.AddEvent2header(DynValueBuffer::kPhotometryEvent); break;
            default: break;
            }
        }
    } else {
        // The reduced layout drops objects, motion measure and all targets except 6; the
        // combinations below are added in both cases.
        for (int target : source.eventTargets)
            if (target == 6) buffer.AddEvent2header(DynValueBuffer::kPhotometryEvent);
    }
    for (int i = 0; i < source.sourceCombinations; ++i) buffer.AddEvent2header(DynValueBuffer::kSourceComb);
    for (int i = 0; i < source.globalCombinations; ++i) buffer.AddEvent2header(DynValueBuffer::kGlobalComb);
    buffer.MakeBuffers4DynValues();
}

} // namespace kst
