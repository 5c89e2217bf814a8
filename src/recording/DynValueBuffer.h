#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "settings/SettingsEnvironment.h"

namespace kst {

// The values of one event or combination entry of a frame. first and second by kind:
// 2004 track length; 2005 speed, track length; 2006 angle in degrees, track length; 2008 track
// length; 2009 photometry value; 2007 and 2010 none (stored as int32 0).
struct DynEventEntry {
    uint8_t state = 0; // 1 while active
    float first = 0.0f;
    float second = 0.0f;
};

struct DynObjectCoords {
    float x = 0.0f;
    float y = 0.0f; // counted from the bottom of the frame
};

// Per-frame tracking values of a recording and the header that describes their layout.
//
// Recording side: Reset, the Add* calls in layout order, MakeBuffers4DynValues, BuildHeader; then
// per frame the setters and StoreFrame. Playback side: Reset, DecodeDynHeader (which makes the
// buffers), then per frame LoadFrame and the getters. Offsets replace the pointers into the value
// buffer, so a copy of the object stays valid.
class DynValueBuffer {
public:
    enum Kind : int32_t {
        kTimestamp = 2000,
        kFrameNumber = 2001,
        kObject = 2002,
        kReserved = 2003,
        kZoneEvent = 2004,
        kSpeedEvent = 2005,
        kAngleEvent = 2006,
        kGlobalComb = 2007,
        kHeadingEvent = 2008,
        kPhotometryEvent = 2009,
        kSourceComb = 2010,
        kMotionMeasure = 3000,
    };
    static constexpr const char* kErrorCaption = "Error in reading AVI data!";
    // No recording has anywhere near this many entries of one kind; a header that claims more is
    // damaged.
    static constexpr int kMaxEntriesPerKind = 4096;

    // messages: where refused event kinds are shown (may be null: then only logged).
    explicit DynValueBuffer(SettingsUserMessages* messages = nullptr);

    void Reset();

    void AddTimestampEntry();
    void AddFrameNumberEntry();
    void AddObjectEntries(int n);
    void AddMotionMeasureEntry();
    // One event entry of kind 2004..2010; other kinds are refused with a box (false).
    bool AddEvent2header(int kind);
    // Allocates the zero-filled value buffer of the layout and the per-kind entry tables.
    void MakeBuffers4DynValues();
    // The header of the layout: (2000, n), (2001, n), (2002, n), (2003, n), (3000, n) for the
    // counts above 0 (the first two always), then (kind, 1) per event entry.
    std::vector<uint8_t> BuildHeader();
    // Rebuilds the layout from a stored header and makes the buffers. False (and a reset buffer)
    // for a header that claims a negative or absurd count.
    bool DecodeDynHeader(std::span<const uint8_t> header);

    void SetTimestamp(double seconds);
    void SetFrameNumber(int frame);
    void SetObjectCoords(DynObjectCoords position, int i);
    void SetMotionMeasure(uint16_t value);
    void SetZoneEventEntry(const DynEventEntry& e, int i) { SetEventEntry(kZoneEvent, e, i); }
    void SetSpeedEventEntry(const DynEventEntry& e, int i) { SetEventEntry(kSpeedEvent, e, i); }
    void SetAngleEventEntry(const DynEventEntry& e, int i) { SetEventEntry(kAngleEvent, e, i); }
    void SetGlobalCombEntry(const DynEventEntry& e, int i) { SetEventEntry(kGlobalComb, e, i); }
    void SetHeadingEventEntry(const DynEventEntry& e, int i) { SetEventEntry(kHeadingEvent, e, i); }
    void SetPhotometryEventEntry(const DynEventEntry& e, int i) { SetEventEntry(kPhotometryEvent, e, i); }
    void SetSourceCombEntry(const DynEventEntry& e, int i) { SetEventEntry(kSourceComb, e, i); }

    // Copies the value buffer into destination; false when it does not fit.
    bool StoreFrame(std::span<uint8_t> destination) const;
    // Copies a stored frame into the value buffer, only when its size equals the buffer's; false
    // (buffer unchanged, logged) otherwise.
    bool LoadFrame(std::span<const uint8_t> source);

    double GetTimestamp() const;
    int GetFrameNumber() const;
    DynObjectCoords GetObjectCoords(int i) const;
    uint16_t GetMotionMeasure() const;
    DynEventEntry GetZoneEventEntry(int i) const { return GetEventEntry(kZoneEvent, i); }
    DynEventEntry GetSpeedEventEntry(int i) const { return GetEventEntry(kSpeedEvent, i); }
    DynEventEntry GetAngleEventEntry(int i) const { return GetEventEntry(kAngleEvent, i); }
    DynEventEntry GetGlobalCombEntry(int i) const { return GetEventEntry(kGlobalComb, i); }
    DynEventEntry GetHeadingEventEntry(int i) const { return GetEventEntry(kHeadingEvent, i); }

    int GetBufferSize() const { return static_cast<int>(buffer_.size()); }
    int GetLayoutSize() const { return runningSize_; }
    int GetHeaderSize() const { return headerSize_; }
    int GetCount(int kind) const;   // entries of a kind (events: of that event kind)
    int GetEventCount() const { return static_cast<int>(events_.size()); }
    int GetOffset(int kind) const;  // first entry of a single kind (2000..2003, 3000), -1 none
    // Kind and offset of event entry i in order of addition.
    std::pair<int, int> GetEventLayout(int i) const;
    int GetEventOffset(int kind, int i) const; // offset of entry i of an event kind, -1 none
    const std::vector<uint8_t>& Buffer() const { return buffer_; }

    static int EntrySize(int kind); // 0 for a kind that is no entry
    static bool IsEventKind(int kind) { return kind >= kZoneEvent && kind <= kSourceComb; }
    // Angle in radians as stored (degrees, single precision).
    static float StoredDegrees(double radians);

private:
    void AddSingle(int slot, int count, int size);
    void SetEventEntry(int kind, const DynEventEntry& e, int i);
    DynEventEntry GetEventEntry(int kind, int i) const;
    void RefuseKind(const char* where, int kind);
    void Put32(int offset, uint32_t v);
    uint32_t Get32(int offset) const;

    SettingsUserMessages* messages_;
    int runningSize_ = 0;
    int singleCount_[5] = {};   // 2000, 2001, 2002, 2003, 3000
    int singleOffset_[5] = {};
    std::vector<std::pair<int, int>> events_; // kind, offset
    std::vector<int> eventOffsets_[7];        // per event kind 2004..2010
    int eventKindCount_[7] = {};
    std::vector<uint8_t> buffer_;
    int headerSize_ = 0;
    bool boxShown_ = false;
};

// What a source's layout is built from (the engine supplies it at recording start).
struct SideDataLayoutSource {
    bool reduced = false;    // a source that is not the ordinary tracking source
    int trackingMode = 0;    // 0 none, 1 object contour, 2 LEDs, 3 and 4 colour markers
    bool motionMeasure = false;
    int ledsInUse = 0;
    int markersInUse = 0;
    std::vector<int> eventTargets; // target of each tracking event, in list order (0..6)
    int sourceCombinations = 0;
    int globalCombinations = 0;
};

// Resets buffer and adds the entries of a recording's layout, then makes the buffers.
void BuildSideDataLayout(DynValueBuffer& buffer, const SideDataLayoutSource& source);

} // namespace kst
