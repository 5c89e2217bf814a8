/*
 * Moves tracking events and the global event options between the running program and three stored
 * forms: text blocks, binary blocks and record sets. StoredTrackingEvent is the meeting point: a
 * reader decodes its layout into one and hands it to AddEvent, and a writer gets one from
 * GetStored and lays it out. ApplyRules tells AddEvent which parts the source format can supply.
 * Angle conversion sits in AddEvent and GetStored, while older times in seconds become frames in
 * the readers. AddEvent appends a new event and does not look for one with the same id. The
 * Register overloads connect the handlers; record sets are read through the two Apply methods at
 * the end.
 */
#include "settings/records/EventRecords.h"

#include <algorithm>
#include <cmath>

#include "events/KST_EventGlobal.h"
#include "events/SourceEventSet.h"
#include "foundation/SettingsLineReaders.h"
#include "platform/CLocale.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/RecordFields.h"

namespace kst {

using record_fields::DegreesToRadians;
using record_fields::GetName;
using record_fields::LockEngine;
using record_fields::PutName;
using record_fields::SecondsToFrames;
using record_fields::StoredDegrees;
using record_fields::WriteFixedRecord;

namespace {

// Puts rgb[0] in the lowest byte, so {255, 128, 0} becomes 0x0080FF. GetStored takes the bytes
// apart in the same order, so both must change together.
uint32_t PackColour(const uint8_t rgb[3]) {
    return static_cast<uint32_t>(rgb[0]) | (static_cast<uint32_t>(rgb[1]) << 8) | (static_cast<uint32_t>(rgb[2]) << 16);
}

bool IsAngleTarget(int t) { return t == kTargetHeadDirection || t == kTargetConnectionAngle; }

// The threshold line of a text block: the zone (targets 0, 1) or a real value (2, 3, 4, 6).
enum class ThresholdLine { None, Int, Real };

ThresholdLine LineOf(int target, int maxTarget, bool angleBetweenHasLine) {
    if (target < 0 || target > maxTarget) return ThresholdLine::None;
    switch (target) {
    case kTargetZone:
    case kTargetZoneSequence: return ThresholdLine::Int;
    case kTargetHeadingToZone: return ThresholdLine::None;
    case kTargetConnectionAngle: return angleBetweenHasLine ? ThresholdLine::Real : ThresholdLine::None;
    default: return ThresholdLine::Real;
    }
}

// The threshold as stored for a target: speed, whole degrees or the photometry value; 0 otherwise.
double StoredThreshold(const KST_TrackEvent& e) {
    if (e.target == kTargetSpeed) return e.threshold;
    if (IsAngleTarget(e.target)) return StoredDegrees(e.threshold);
    if (e.target == kTargetPhotometry) return e.photometryThreshold;
    return 0.0;
}

// The record-set and binary layout shared by 1083 and 10083 from the id on differs; these read the
// fields after the common head of the record-set forms.
void ReadPairs(ByteView v, size_t offset, int out[4]) {
    // Reads four consecutive 32-bit integers, 16 bytes in all, which is the step callers add to
    // move past the group.
    for (int k = 0; k < 4; ++k) out[k] = v.I32(offset + 4 * static_cast<size_t>(k));
}

} // namespace

EventRecords::EventRecords(SettingsRecordsHost& host, KST_EventGlobal& options) : host_(host), options_(options) {}

// Appends one event to the source and fills it from v. Returns the index of the new event in the
// set, which is not the stored id, or -1 if the source has no event set or the event could not be
// added or fetched. Fields that are out of range or switched off by the rules keep the value
// AddTrackingEvent left in them.
int EventRecords::AddEvent(int source, const StoredTrackingEvent& v, const ApplyRules& rules) {
    SourceEventSet* events = host_.GetEventSet(source);
    if (events == nullptr) return -1;
    const int i = events->AddTrackingEvent();
    if (i < 0) return -1;
    // Held in a local until the method returns, so the field writes and the output line assignment
    // below all happen under it.
    auto lock = LockEngine(host_, source);
    KST_TrackEvent* e = events->GetEvent(i);
    if (e == nullptr) return -1;
    events->SetEventId(i, v.id);
    e->name = v.name;
    e->color = PackColour(v.rgb);
    e->animation = v.animation ? 1 : 0;
    // An unknown target does not reject the event: it is still added, but keeps its initial
    // target, index and thresholds. The limit comes from the rules because older formats know
    // fewer targets.
    if (v.target >= 0 && v.target <= rules.maxTarget) {
        e->target = v.target;
        switch (v.target) {
        case kTargetZone:
        case kTargetZoneSequence: e->index = v.zone; break;
        case kTargetSpeed:
            e->threshold = v.threshold;
            // The speed threshold is kept twice, as stored and multiplied by the calibration scale
            // of the source. With a threshold of 4 and a scale of 0.5, thresholdInUnits is 2. Only
            // the unscaled value is written back by GetStored.
            e->thresholdInUnits = v.threshold * host_.GetCalibrationScale(source);
            break;
        case kTargetHeadDirection:
        case kTargetConnectionAngle: e->threshold = DegreesToRadians(v.threshold); break;
        case kTargetPhotometry:
            e->photometryThreshold = v.threshold;
            // A photometry event uses its threshold and may also carry a zone index, which is
            // applied only if the format's rules allow it.
            if (rules.zoneForPhotometry) e->index = v.zone;
            break;
        default: break;
        }
    }
    // A stored tolerance of exactly 0 degrees is applied as 1 degree, so zero never reaches the
    // event from here. Without rules.tolerance the stored number is ignored and the event keeps
    // its initial tolerance.
    if (rules.tolerance) e->angleTolerance = DegreesToRadians(v.toleranceDegrees == 0.0 ? 1.0 : v.toleranceDegrees);
    e->timeThreshold = v.timeFrames;
    // Accepts 0 to 3; another number leaves the initial condition in place.
    if (v.condition >= 0 && v.condition <= 3) e->condition = v.condition;
    e->useAvCG = v.useAvCG ? 1 : 0;
    e->activeLed = v.activeLed;
    e->activeMarker = v.activeMarker;
    e->vectorLed1 = v.vectors[0];
    e->vectorLed2 = v.vectors[1];
    e->vectorMarker1 = v.vectors[2];
    e->vectorMarker2 = v.vectors[3];
    e->ledConnection1 = v.connections[0];
    e->ledConnection2 = v.connections[1];
    e->markerConnection1 = v.connections[2];
    e->markerConnection2 = v.connections[3];
    if (rules.heading) {
        // The stored form has one type, zone and correction for both headings, so they go to the
        // LED and the marker test alike. Only the point numbers below differ. A type other than 0
        // is reduced to 1.
        for (EventHeadingTest* h : {&e->ledHeading, &e->markerHeading}) {
            h->type = v.headingType != 0 ? 1 : 0;
            h->zone = v.headingZone;
            h->correctionDegrees = v.headingCorrection;
        }
        e->ledHeading.left = v.ledPoints[0];
        e->ledHeading.right = v.ledPoints[1];
        e->ledHeading.neck = v.ledPoints[2];
        e->ledHeading.nose = v.ledPoints[3];
        e->markerHeading.left = v.markerPoints[0];
        e->markerHeading.right = v.markerPoints[1];
        e->markerHeading.neck = v.markerPoints[2];
        e->markerHeading.nose = v.markerPoints[3];
    }
    if (rules.output) {
        if (v.outputLine >= 0 && host_.AreDigitalOutputsAvailable())
            events->AssignEventOutputLine(i, v.outputLine, kKindTrackingEvent);
        else if (v.outputLine >= 0 && rules.missingOutputs == MissingOutputs::KeepNumber)
            e->outputLine = v.outputLine; // kept for a later start with hardware; the line stays free
        else
            events->AssignEventOutputLine(i, -1, kKindTrackingEvent);
        if (v.signalType >= 0 && v.signalType <= 2) e->signalType = v.signalType;
        e->pulseDuration = v.pulseDuration;
    }
    return i;
}

// Fills v from event i of the source, the counterpart of AddEvent that all three writers rely on.
// Here i is the position in the set, not the event id. Returns false, with v untouched, if the
// source has no event set or no event at that position.
bool EventRecords::GetStored(int source, int i, StoredTrackingEvent& v) {
    SourceEventSet* events = host_.GetEventSet(source);
    const KST_TrackEvent* e = events != nullptr ? events->GetEvent(i) : nullptr;
    if (e == nullptr) return false;
    v.id = e->id;
    v.name = e->name;
    v.rgb[0] = static_cast<uint8_t>(e->color);
    v.rgb[1] = static_cast<uint8_t>(e->color >> 8);
    v.rgb[2] = static_cast<uint8_t>(e->color >> 16);
    v.animation = e->animation != 0;
    v.target = e->target;
    // The index is stored only for targets that use it; for the others the zone is written as 0 so
    // that a leftover index does not reach the file.
    v.zone = (e->target == kTargetZone || e->target == kTargetZoneSequence || e->target == kTargetPhotometry) ? e->index : 0;
    v.threshold = StoredThreshold(*e);
    v.toleranceDegrees = StoredDegrees(e->angleTolerance);
    v.timeFrames = e->timeThreshold;
    v.condition = e->condition;
    v.useAvCG = e->useAvCG != 0;
    v.activeLed = e->activeLed;
    v.activeMarker = e->activeMarker;
    const int vectors[4] = {e->vectorLed1, e->vectorLed2, e->vectorMarker1, e->vectorMarker2};
    const int connections[4] = {e->ledConnection1, e->ledConnection2, e->markerConnection1, e->markerConnection2};
    std::copy(vectors, vectors + 4, v.vectors);
    std::copy(connections, connections + 4, v.connections);
    // One type, zone and correction serve both tests in the stored form, and they are taken from
    // the LED test. AddEvent writes the same three values to both.
    v.headingType = e->ledHeading.type != 0 ? 1 : 0;
    v.headingZone = e->ledHeading.zone;
    v.headingCorrection = e->ledHeading.correctionDegrees;
    // The point order is left, right, neck, nose. AddEvent and the text form use it too, while the
    // binary and record forms swap the last two on disk.
    const int led[4] = {e->ledHeading.left, e->ledHeading.right, e->ledHeading.neck, e->ledHeading.nose};
    const int mrk[4] = {e->markerHeading.left, e->markerHeading.right, e->markerHeading.neck, e->markerHeading.nose};
    std::copy(led, led + 4, v.ledPoints);
    std::copy(mrk, mrk + 4, v.markerPoints);
    v.outputLine = e->outputLine;
    v.signalType = e->signalType;
    v.pulseDuration = e->pulseDuration;
    return true;
}

// ------------------------------------------------------------------ text form

class EventRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(EventRecords& r) : r_(r) {}

    // Reads one text block field by field in file order. Numbers 1031, 1054 and 1078 are older
    // event layouts, and 1083 is the one written today. The whole block is consumed before
    // deciding whether to apply it, so the file position ends up behind the block either way.
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        if (number == 1092) return ReadOptions(reader, file);
        const int source = reader.GetCurrentSource();
        StoredTrackingEvent v;
        ApplyRules rules;
        const bool older = number != 1083;
        // Blocks 1031 and 1054 hold the time threshold as a real number of seconds; 1078 and 1083
        // hold it as a whole number of frames.
        const bool seconds = number == 1054 || number == 1031;
        rules.maxTarget = older ? 4 : 6;
        rules.heading = !older;
        v.id = ReadInt(file);
        ReadText(file, v.name);
        ReadByteTriple(file, v.rgb[0], v.rgb[1], v.rgb[2]);
        v.animation = ReadBool(file);
        v.target = ReadInt(file);
        // Block 1031 has no threshold line for the connection angle target, though the later
        // blocks do. It also lacks the connection pairs skipped further down.
        switch (LineOf(v.target, rules.maxTarget, number != 1031)) {
        case ThresholdLine::Int: v.zone = ReadInt(file); break;
        case ThresholdLine::Real: v.threshold = ReadDouble(file); break;
        case ThresholdLine::None: break;
        }
        v.toleranceDegrees = ReadDouble(file);
        const double time = seconds ? ReadDouble(file) : static_cast<double>(ReadInt(file));
        v.condition = ReadInt(file);
        v.useAvCG = ReadBool(file);
        v.activeLed = ReadInt(file);
        v.activeMarker = ReadInt(file);
        ReadIntPair(file, v.vectors[0], v.vectors[1]);
        ReadIntPair(file, v.vectors[2], v.vectors[3]);
        if (number != 1031) {
            ReadIntPair(file, v.connections[0], v.connections[1]);
            ReadIntPair(file, v.connections[2], v.connections[3]);
        }
        if (!older) {
            v.headingType = ReadInt(file);
            v.headingZone = ReadInt(file);
            v.headingCorrection = ReadFloat(file);
            for (int& p : v.ledPoints) p = ReadInt(file);
            for (int& p : v.markerPoints) p = ReadInt(file);
        }
        v.outputLine = ReadInt(file);
        v.signalType = ReadInt(file);
        v.pulseDuration = ReadDouble(file);
        // Returning earlier would leave unread lines of this block for the next read.
        if (!reader.ShouldApply(SettingsScope::PerItem)) return;
        // Conversion waits until here because it needs the frame rate of the source the event is
        // going to, which matters only when the block is really applied.
        v.timeFrames = seconds ? SecondsToFrames(time, r_.host_.GetFrameRate(source)) : static_cast<int>(time);
        r_.AddEvent(source, v, rules);
    }

private:
    void ReadOptions(SettingsTextReader& reader, std::FILE* file) {
        const bool compute = ReadBool(file);
        const bool interrupt = ReadBool(file);
        const int wait = ReadInt(file);
        // The three values are read even in a check-only pass, to move past the block; only the
        // setters are held back. These options are global, so the per-item test used for events
        // does not apply.
        if (reader.IsCheckOnly()) return;
        r_.options_.SetComputeWhenArmed(compute);
        r_.options_.SetInterruptOnLoss(interrupt);
        r_.options_.SetLossTimeout(wait);
    }

    EventRecords& r_;
};

class EventRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(EventRecords& r) : r_(r) {}

    // Block 1092 ignores the source, as its options are global. For events, a source without an
    // event set writes nothing.
    void Write(std::FILE* file, int number, int source) override {
        if (number == 1092) {
            settings_text::WriteTagLine(file, 1092);
            settings_text::WriteInt(file, r_.options_.GetComputeWhenArmed() ? 1 : 0,
                                    "// Compute events when armed for remote recording");
            settings_text::WriteInt(file, r_.options_.GetInterruptOnLoss() ? 1 : 0, "//Interrupt events if object disappears");
            settings_text::WriteInt(file, static_cast<int>(r_.options_.GetLossTimeout()), "//Max wait time before interrupting");
            return;
        }
        // Without an item: every event of the source.
        SourceEventSet* events = r_.host_.GetEventSet(source);
        for (int i = 0; events != nullptr && i < events->GetEventCount(); ++i) WriteEvent(file, source, i);
    }

    void WriteItem(std::FILE* file, int number, int source, int item, int subItem) override {
        // An item of 0 or more writes just that event. A negative item, or block 1092, falls back
        // to Write, which covers all events of the source or the options.
        if (number == 1083 && item >= 0)
            WriteEvent(file, source, item);
        else
            Write(file, number, source);
        (void)subItem;
    }

private:
    // Writes one 1083 block. Order and number of lines must match what TextReaders::Read expects
    // for 1083, since the trailing texts are only labels and the reader goes by position.
    void WriteEvent(std::FILE* file, int source, int i) {
        StoredTrackingEvent v;
        if (!r_.GetStored(source, i, v)) return;
        // Dereferencing without checks is possible because GetStored has just succeeded, which
        // requires both the event set and the event to exist.
        const std::string sn = r_.host_.GetEventSet(source)->GetEvent(i)->shortName;
        auto c = [&](const char* key) { return "//Event " + sn + key; };
        using namespace settings_text;
        // Keeps the decimal separator a point whatever the user's locale, including in the direct
        // fprintf calls below.
        platform::ScopedCLocale locale;
        WriteTagLine(file, 1083);
        WriteInt(file, v.id, c(" index").c_str());
        WriteWord(file, v.name, c(" name").c_str());
        WriteColour(file, v.rgb[0], v.rgb[1], v.rgb[2], c(" color").c_str());
        WriteInt(file, v.animation ? 1 : 0, c(" animation").c_str());
        WriteInt(file, v.target, c(" target").c_str());
        // Must emit a line for exactly those targets where LineOf expects one in block 1083. A new
        // target with a value needs a case here and in LineOf, otherwise reading goes out of step
        // after the target line.
        switch (v.target) {
        case kTargetZone: WriteInt(file, v.zone, c(" zone number").c_str()); break;
        case kTargetZoneSequence: WriteInt(file, v.zone, c(" zone sequence").c_str()); break;
        case kTargetSpeed: WriteFloat(file, v.threshold, c(" speed threshold").c_str()); break;
        case kTargetHeadDirection:
        case kTargetConnectionAngle: WriteFloat(file, v.threshold, c(" angle threshold").c_str()); break;
        case kTargetPhotometry: WriteFloat(file, v.threshold, c(" photometry threshold").c_str()); break;
        default: break;
        }
        WriteFloat(file, v.toleranceDegrees, c(" angle tolerance").c_str());
        WriteInt(file, v.timeFrames, c(" time threshold in frames").c_str());
        WriteInt(file, v.condition, c(" condition").c_str());
        WriteInt(file, v.useAvCG ? 1 : 0, c(" use averaged cent.grav.").c_str());
        WriteInt(file, v.activeLed, c(" active LED").c_str());
        WriteInt(file, v.activeMarker, c(" active marker").c_str());
        std::fprintf(file, "%d\t%d\t%s\n", v.vectors[0], v.vectors[1], c(" vector points for LED").c_str());
        std::fprintf(file, "%d\t%d\t%s\n", v.vectors[2], v.vectors[3], c(" vector points for markers").c_str());
        std::fprintf(file, "%d\t%d\t%s\n", v.connections[0], v.connections[1], c(" LED connections").c_str());
        std::fprintf(file, "%d\t%d\t%s\n", v.connections[2], v.connections[3], c(" Markers connections").c_str());
        WriteInt(file, v.headingType, c(" Head direction to zone - type").c_str());
        WriteInt(file, v.headingZone, c(" Head direction zone").c_str());
        // The correction keeps one decimal in text, so 12.34 is written as 12.3.
        std::fprintf(file, "%.1f\t%s\n", static_cast<double>(v.headingCorrection),
                     c(" Head direction zone - correction angle").c_str());
        const char* led[4] = {" Head direction Left LED", " Head direction Right LED", " Head direction Neck LED",
                              " Head direction Nose LED"};
        const char* mrk[4] = {" Head direction Left Mrk", " Head direction Right Mrk", " Head direction Neck Mrk",
                              " Head direction Nose Mrk"};
        for (int k = 0; k < 4; ++k) WriteInt(file, v.ledPoints[k], c(led[k]).c_str());
        for (int k = 0; k < 4; ++k) WriteInt(file, v.markerPoints[k], c(mrk[k]).c_str());
        WriteInt(file, v.outputLine, c(" bit number").c_str());
        WriteInt(file, v.signalType, c(" signal type").c_str());
        WriteFloat(file, v.pulseDuration, c(" pulse duration").c_str());
    }

    EventRecords& r_;
};

// One reader object serves all five block numbers, but only 1083 and 1092 are written; the older
// numbers are for loading. The handlers keep a plain reference to this object, so it must outlive
// any use of the reader and writer.
void EventRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    auto readers = std::make_shared<TextReaders>(*this);
    for (int n : {1031, 1054, 1078, 1083, 1092}) reader.RegisterBlockReader(n, readers);
    auto writers = std::make_shared<TextWriters>(*this);
    for (int n : {1083, 1092}) writer.RegisterBlockWriter(n, writers);
}

// ------------------------------------------------------------------ binary form

class EventRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(EventRecords& r) : r_(r) {}

    // Decodes a block at fixed offsets that mirror BuildStruct. Block 10094 carries two of the
    // options and leaves the compute-when-armed setting alone. For events the source is at offset
    // 0; the item number at offset 4 is not used, as AddEvent appends and picks the position
    // itself.
    void Apply(SettingsBinaryReader&, const BinaryBlock& block) override {
        const ByteView v = block.View();
        if (block.id == 10094) {
            r_.options_.SetInterruptOnLoss(v.I32(0) != 0);
            r_.options_.SetLossTimeout(v.I32(4));
            return;
        }
        StoredTrackingEvent e;
        e.threshold = v.F64(8);
        e.toleranceDegrees = v.F64(16);
        e.id = v.I32(24);
        e.name = GetName(v, 28, kBinaryNameField);
        e.target = v.I32(80);
        e.zone = v.I32(84);
        e.timeFrames = v.I32(88);
        e.condition = v.I32(92);
        e.activeLed = v.I32(96);
        e.activeMarker = v.I32(100);
        ReadPairs(v, 104, e.vectors);
        ReadPairs(v, 120, e.connections);
        e.headingType = v.I32(136);
        e.headingZone = v.I32(140);
        e.headingCorrection = v.F32(144);
        // this form stores nose before neck
        const int led[4] = {v.I32(148), v.I32(152), v.I32(160), v.I32(156)};
        const int mrk[4] = {v.I32(164), v.I32(168), v.I32(176), v.I32(172)};
        std::copy(led, led + 4, e.ledPoints);
        std::copy(mrk, mrk + 4, e.markerPoints);
        e.outputLine = v.I32(180);
        e.signalType = v.I32(184);
        e.pulseDuration = v.F32(188);
        for (int k = 0; k < 3; ++k) e.rgb[k] = v.U8(192 + static_cast<size_t>(k));
        e.animation = v.U8(195) != 0;
        e.useAvCG = v.U8(196) != 0;
        // Output lines come back as the text form brings them: a start from an overlay must not
        // silently lose every digital output.
        r_.AddEvent(v.I32(0), e, ApplyRules{});
    }

private:
    EventRecords& r_;
};

class EventRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(EventRecords& r) : r_(r) {}

    // Builds the payload for one block; the order of the writes is the layout, so any insertion
    // moves the offsets used in BinaryReaders::Apply. An event block starts with source and item,
    // then puts the two doubles at offsets 8 and 16. A missing event gives nullopt instead of an
    // empty payload.
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t source, int32_t item, int32_t) override {
        ByteWriter w;
        if (id == 10094) {
            w.I32(r_.options_.GetInterruptOnLoss() ? 1 : 0);
            w.I32(static_cast<int32_t>(r_.options_.GetLossTimeout()));
            return w.Take();
        }
        StoredTrackingEvent e;
        if (!r_.GetStored(source, item, e)) return std::nullopt;
        w.I32(source);
        w.I32(item);
        w.F64(e.threshold);
        w.F64(e.toleranceDegrees);
        w.I32(e.id);
        PutName(w, e.name, kBinaryNameField);
        w.I32(e.target);
        w.I32(e.zone);
        w.I32(e.timeFrames);
        w.I32(e.condition);
        w.I32(e.activeLed);
        w.I32(e.activeMarker);
        for (int x : e.vectors) w.I32(x);
        for (int x : e.connections) w.I32(x);
        w.I32(e.headingType);
        w.I32(e.headingZone);
        w.F32(e.headingCorrection);
        // Nose goes out before neck: index 3, the nose, lands at offset 156 and index 2, the neck,
        // at 160. The reader undoes the swap.
        for (int k : {0, 1, 3, 2}) w.I32(e.ledPoints[k]);
        for (int k : {0, 1, 3, 2}) w.I32(e.markerPoints[k]);
        w.I32(e.outputLine);
        w.I32(e.signalType);
        // Narrowed to 32 bits here, so a duration such as 0.1 comes back with float precision,
        // unlike the two thresholds, which stay doubles.
        w.F32(static_cast<float>(e.pulseDuration));
        for (uint8_t c : e.rgb) w.U8(c);
        w.U8(e.animation ? 1 : 0);
        w.U8(e.useAvCG ? 1 : 0);
        // Filler after the flag at offset 196, which ends the struct at 200 bytes.
        w.Zeros(3);
        return w.Take();
    }

private:
    EventRecords& r_;
};

void EventRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    for (uint16_t id : {10083, 10094}) {
        reader.RegisterBlockReader(id, readers);
        writer.RegisterBlockWriter(id, writers);
    }
}

// ------------------------------------------------------------------ record set

class EventRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(EventRecords& r) : r_(r) {}

    // Writes either the one options record or one 1083 record per event, in set order. Unlike the
    // binary form, the payload holds no source or item number; ApplyTrackingEventRecords gets the
    // source as an argument and finds events by record position.
    void Write(SettingsMemFile& file, int id, int source) override {
        if (id == 1092) {
            ByteWriter w;
            w.U8(r_.options_.GetComputeWhenArmed() ? 1 : 0);
            w.U8(r_.options_.GetInterruptOnLoss() ? 1 : 0);
            // Fills up the two flag bytes so that the timeout starts at offset 4, where
            // ApplyGlobalEventSettings reads it.
            w.Zeros(2);
            w.I32(static_cast<int32_t>(r_.options_.GetLossTimeout()));
            WriteFixedRecord(file, 1092, w.Take());
            return;
        }
        SourceEventSet* events = r_.host_.GetEventSet(source);
        for (int i = 0; events != nullptr && i < events->GetEventCount(); ++i) {
            StoredTrackingEvent e;
            if (!r_.GetStored(source, i, e)) continue;
            ByteWriter w;
            w.I32(e.id);
            PutName(w, e.name, kRecordNameField);
            for (uint8_t c : e.rgb) w.U8(c);
            w.U8(e.animation ? 1 : 0);
            // Bytes 58 and 59 are filler that puts the target at offset 60. The four bytes after
            // the zone do the same for the threshold, which starts at 72.
            w.Zeros(2);
            w.I32(e.target);
            w.I32(e.zone);
            w.Zeros(4);
            w.F64(e.threshold);
            w.F64(e.toleranceDegrees);
            w.I32(e.timeFrames);
            w.I32(e.condition);
            w.U8(e.useAvCG ? 1 : 0);
            w.Zeros(3);
            w.I32(e.activeLed);
            w.I32(e.activeMarker);
            for (int x : e.vectors) w.I32(x);
            for (int x : e.connections) w.I32(x);
            w.I32(e.headingType);
            w.I32(e.headingZone);
            w.F32(e.headingCorrection);
            for (int k : {0, 1, 3, 2}) w.I32(e.ledPoints[k]);
            for (int k : {0, 1, 3, 2}) w.I32(e.markerPoints[k]);
            w.I32(e.outputLine);
            w.I32(e.signalType);
            w.F32(static_cast<float>(e.pulseDuration));
            WriteFixedRecord(file, 1083, w.Take());
        }
    }

private:
    EventRecords& r_;
};

void EventRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    writer.RegisterWriter(1083, writers);
    writer.RegisterWriter(1092, writers);
}

// Adds the events of a record set to the source. It takes one record type per call, and
// reader.eventCount and reader.recordingVersion must already be set, as they control how many
// records are used and whether the tolerance counts.
void EventRecords::ApplyTrackingEventRecords(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    int id = 0;
    // Takes the first type present, from the lowest number up. If a set held both 1054 and 1083
    // records, only the 1054 ones would be read.
    for (int candidate : {1031, 1054, 1078, 1083})
        if (set.GetCount(candidate) > 0) {
            id = candidate;
            break;
        }
    if (id == 0) return;
    const std::array<int, 4>& version = reader.recordingVersion;
    ApplyRules rules;
    rules.maxTarget = id == 1083 ? 6 : 4;
    rules.zoneForPhotometry = false;
    rules.heading = id == 1083;
    rules.tolerance = version[0] > 3 || (version[0] == 3 && version[3] > 3);
    // Without digital outputs the stored line number is dropped and -1 assigned, rather than being
    // kept in the event.
    rules.missingOutputs = MissingOutputs::TakeBack;
    // A negative count becomes 0, and a count above the set's limit is cut to it. Records beyond
    // the count are ignored, and gaps within it are skipped.
    const int n = std::clamp(reader.eventCount, 0, kMaxEventsPerSet);
    for (int k = 0; k < n; ++k) {
        const SettingsRecord* rec = set.GetRecord(id, k);
        if (rec == nullptr) continue;
        const ByteView v = rec->PayloadView();
        StoredTrackingEvent e;
        e.id = v.I32(0);
        e.name = GetName(v, 4, kRecordNameField);
        for (int c = 0; c < 3; ++c) e.rgb[c] = v.U8(54 + static_cast<size_t>(c));
        e.animation = v.U8(57) != 0;
        e.target = v.I32(60);
        e.zone = v.I32(64);
        e.threshold = v.F64(72);
        e.toleranceDegrees = v.F64(80);
        // Up to offset 88 the four layouts agree. After that the position is tracked, because
        // seconds take 8 bytes where frames take 4, and 1031 has no connections. The output line
        // therefore sits at 128 in 1031, 144 in 1054, 140 in 1078 and 184 in 1083.
        size_t at = 88;
        if (id == 1031 || id == 1054) {
            e.timeFrames = SecondsToFrames(v.F64(88), host_.GetFrameRate(source));
            at = 96;
        } else {
            e.timeFrames = v.I32(88);
            at = 92;
        }
        e.condition = v.I32(at);
        e.useAvCG = v.U8(at + 4) != 0;
        e.activeLed = v.I32(at + 8);
        e.activeMarker = v.I32(at + 12);
        ReadPairs(v, at + 16, e.vectors);
        // Moves past condition, flag with filler, active LED and active marker (16 bytes) and the
        // four vector points (another 16).
        at += 32;
        if (id != 1031) {
            ReadPairs(v, at, e.connections);
            at += 16;
        }
        // Fixed offsets work here because at is always 140 for 1083: 92 + 32 + 16. The heading
        // fields fill 140 to 183, hence the jump to 184. Neck and nose are swapped back as in the
        // binary form.
        if (id == 1083) {
            e.headingType = v.I32(140);
            e.headingZone = v.I32(144);
            e.headingCorrection = v.F32(148);
            const int led[4] = {v.I32(152), v.I32(156), v.I32(164), v.I32(160)};
            const int mrk[4] = {v.I32(168), v.I32(172), v.I32(180), v.I32(176)};
            std::copy(led, led + 4, e.ledPoints);
            std::copy(mrk, mrk + 4, e.markerPoints);
            at = 184;
        }
        e.outputLine = v.I32(at);
        e.signalType = v.I32(at + 4);
        e.pulseDuration = v.F32(at + 8);
        AddEvent(source, e, rules);
    }
}

// Record 1075 holds only the compute-when-armed flag and wins over 1092: when it is present, the
// other two options stay as they are. With neither record, nothing changes.
void EventRecords::ApplyGlobalEventSettings(const SettingsRecordSet& set) {
    if (const SettingsRecord* r1075 = set.GetRecord(1075, 0); r1075 != nullptr) {
        options_.SetComputeWhenArmed(r1075->PayloadView().U8(0) != 0);
        return;
    }
    if (const SettingsRecord* r = set.GetRecord(1092, 0); r != nullptr) {
        const ByteView v = r->PayloadView();
        options_.SetComputeWhenArmed(v.U8(0) != 0);
        options_.SetInterruptOnLoss(v.U8(1) != 0);
        options_.SetLossTimeout(v.I32(4));
    }
}

} // namespace kst
