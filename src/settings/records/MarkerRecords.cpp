/*
 * Moves the colour-marker settings of a source between its engine and three stored forms: tagged
 * text blocks, binary structs and the record set. Each reader decodes its input into a small plain
 * struct, limits the marker count to twelve, reports that count to the calling reader and then
 * applies the struct under the engine lock through functions the forms share. The writers go the
 * other way, taking values from the engine without a lock and storing twelve markers. Order
 * matters between records: setting the target colours of 1018 derives hue, saturation and value
 * targets, so 1065 has to be applied after 1018 for its own values to last.
 */
#include "settings/records/MarkerRecords.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/settings/SettingsKeys.h"
#include "foundation/SettingsLineReaders.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/RecordFields.h"

namespace kst {

using record_fields::GetRgb;
using record_fields::LockEngine;
using record_fields::PutRgb;
using record_fields::ReadRgb;
using record_fields::ReadListLines;
using record_fields::Single;
using record_fields::WriteFixedRecord;

namespace {

constexpr int kMarkers = MarkerRecords::kMarkers;

using Rgb = std::array<uint8_t, 3>;

// General settings of any version; the sizes only in the older ones.
struct General {
    // ApplyGeneral does not look at the count. The text and record-set readers only pass it on,
    // limited, as the marker count, and the binary reader leaves this default.
    int count = kMarkers;
    bool autoColors = false;
    int detailFilter = 0;
    // Empty means the form carries no such size and the engine keeps its own. 1017 and 1066 fill
    // the minimum only, 1074 and 10074 fill both, 1088 and 10092 neither.
    std::optional<int> minSize, maxSize;
};

// The markers of 1018, in marker order.
struct Markers {
    // The text reader stores the count as written, which may be above twelve or negative, so a
    // loop over these arrays has to go through Applied.
    int count = 0;
    std::array<bool, kMarkers> active{};
    std::array<Rgb, kMarkers> target{}, track{}, cg{}, contour{}, fill{};
    std::array<uint8_t, kMarkers> threshold{};
};

// Hue, saturation and value targets with their tolerances, one entry per marker. Hue takes two
// bytes in the binary and record-set forms and the other five take one, which the element types
// here mirror.
struct Hsv {
    int count = 0;
    std::array<uint16_t, kMarkers> hue{};
    std::array<uint8_t, kMarkers> hTol{}, sat{}, sTol{}, val{}, vTol{};
};

// Per-marker size limits, as opposed to the single pair in General that goes to all markers at
// once.
struct Sizes {
    int count = 0;
    std::array<int, kMarkers> min{}, max{};
};

struct Sensitivities {
    int count = 0;
    std::array<uint8_t, kMarkers> value{};
};

// The markers a record's count applies: the count itself, 0 to 12.
int Applied(int n) { return std::clamp(n, 0, kMarkers); }

// A one-byte value from a text line: numbers beyond a byte are taken as its nearest end rather than
// wrapped (a threshold of 300 is 255, not 44).
uint8_t Byte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Lines of a text block with perMarker lines for each of n markers (no more than an int holds).
int LinesOf(int n, int perMarker) {
    // A zero or negative count means an empty block, so no lines are expected.
    if (n <= 0) return 0;
    // The division tests for overflow before multiplying, because signed overflow is undefined.
    // With six lines per marker the largest count that fits is 357913941; one more would need
    // 2147483652 lines and yields the int maximum instead.
    return n > std::numeric_limits<int>::max() / perMarker ? std::numeric_limits<int>::max() : n * perMarker;
}


// Turns an engine getter that fills three reference parameters into one that returns a colour, so
// TakeMarkers can assign it straight to an array element.
template <typename Get>
Rgb EngineRgb(Get get) {
    Rgb c{};
    get(c[0], c[1], c[2]);
    return c;
}

// ---- applying, shared by the three forms (engine lock held by the caller)

void ApplyGeneral(SourceEngine& e, const General& g) {
    e.SetMarkerAutoColors(g.autoColors);
    e.SetMarkerDetailFilter(g.detailFilter);
    // These set one size for all markers, so per-marker sizes from 1089 or 10093 survive only when
    // they are applied after the general settings.
    if (g.minSize) e.SetAllMarkersMinSize(*g.minSize);
    if (g.maxSize) e.SetAllMarkersMaxSize(*g.maxSize);
}

// Sets the markers property by property and finishes with the steps that depend on them. Markers
// from the count upwards keep their current engine values. A count of zero changes no marker but
// still restarts the tracking.
void ApplyMarkers(SourceEngine& e, const Markers& m) {
    const int n = Applied(m.count);
    for (int i = 0; i < n; ++i) e.SetMarkerActive(i, m.active[i]);
    for (int i = 0; i < n; ++i) e.SetMarkerTargetColor(i, m.target[i][0], m.target[i][1], m.target[i][2]);
    for (int i = 0; i < n; ++i) e.SetMarkerThreshold(i, m.threshold[i]);
    for (int i = 0; i < n; ++i) e.SetMarkerTrackColor(i, m.track[i][0], m.track[i][1], m.track[i][2]);
    for (int i = 0; i < n; ++i) e.SetMarkerCGColor(i, m.cg[i][0], m.cg[i][1], m.cg[i][2]);
    for (int i = 0; i < n; ++i) e.SetMarkerContourColor(i, m.contour[i][0], m.contour[i][1], m.contour[i][2]);
    for (int i = 0; i < n; ++i) e.SetMarkerFillColor(i, m.fill[i][0], m.fill[i][1], m.fill[i][2]);
    // The colour tables are updated only after the target colours and thresholds of all applied
    // markers are set, and the tracking restarts once, after the last table.
    for (int i = 0; i < n; ++i) e.UpdateMarkerColorTable(i);
    e.RestartMarkerTracking();
}

// The triangulation learns which of the source's markers it may use (a no-op without one).
void MapTo3D(SettingsRecordsHost& host, int source, const SourceEngine& e, int markers) {
    // The active state is read back from the engine, so this has to run after ApplyMarkers.
    // Mappings of markers at or beyond the given number are left as they are.
    for (int i = 0; i < markers; ++i) host.Set3DPointMapping(source, i, e.IsMarkerActive(i));
}

// Leaves the tracking running; a caller that wants a restart after the change asks for it itself,
// as the text reader does.
void ApplySensitivities(SourceEngine& e, const Sensitivities& s) {
    for (int i = 0; i < Applied(s.count); ++i) e.SetMarkerSensitivity(i, s.value[i]);
}

// The values override what the target colour of 1018 derived.
void ApplyHsv(SourceEngine& e, const Hsv& h) {
    // Limits the count itself, so the text reader may pass the count exactly as it stood in the
    // file.
    for (int i = 0; i < Applied(h.count); ++i) {
        e.SetMarkerHue(i, h.hue[i]);
        e.SetMarkerHTolerance(i, h.hTol[i]);
        e.SetMarkerSaturation(i, h.sat[i]);
        e.SetMarkerSTolerance(i, h.sTol[i]);
        e.SetMarkerValue(i, h.val[i]);
        e.SetMarkerVTolerance(i, h.vTol[i]);
    }
}

void ApplySizes(SourceEngine& e, const Sizes& s) {
    for (int i = 0; i < Applied(s.count); ++i) {
        e.SetMarkerMinSize(i, s.min[i]);
        e.SetMarkerMaxSize(i, s.max[i]);
    }
}

// ---- taking the values from an engine (writers, no lock)

Markers TakeMarkers(const SourceEngine& e) {
    // A snapshot of all twelve markers, used by the 1018 writers of the three forms so that they
    // agree on where each value comes from.
    Markers m;
    m.count = kMarkers;
    for (int i = 0; i < kMarkers; ++i) {
        m.active[i] = e.IsMarkerActive(i);
        m.target[i] = EngineRgb([&](uint8_t& r, uint8_t& g, uint8_t& b) { e.GetMarkerTargetColor(i, r, g, b); });
        m.threshold[i] = static_cast<uint8_t>(e.GetMarkerThreshold(i));
        m.track[i] = EngineRgb([&](uint8_t& r, uint8_t& g, uint8_t& b) { e.GetMarkerTrackColor(i, r, g, b); });
        m.cg[i] = EngineRgb([&](uint8_t& r, uint8_t& g, uint8_t& b) { e.GetMarkerCGColor(i, r, g, b); });
        m.contour[i] = EngineRgb([&](uint8_t& r, uint8_t& g, uint8_t& b) { e.GetMarkerContourColor(i, r, g, b); });
        m.fill[i] = EngineRgb([&](uint8_t& r, uint8_t& g, uint8_t& b) { e.GetMarkerFillColor(i, r, g, b); });
    }
    return m;
}

} // namespace

// Only a reference is kept, so the host has to outlive this object.
MarkerRecords::MarkerRecords(SettingsRecordsHost& host) : host_(host) {}

// ------------------------------------------------------------------ text form

class MarkerRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(MarkerRecords& r) : r_(r) {}

    // Reads the whole block from the file before deciding whether to apply it. The lines have to
    // be consumed even when the values are not wanted, or the next block would start in the middle
    // of this one. The engine lock is taken only after the reading, so it is not held during file
    // access.
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        const int source = reader.GetCurrentSource();
        const bool apply = reader.ShouldApply(SettingsScope::PerSource);
        SettingsRecordsHost& host = r_.host_;
        // Null when the per-source scope is not to be applied as well as when the source has no
        // engine. In both cases the block is read and dropped, and the reader's marker count stays
        // untouched.
        auto engineIf = [&]() -> SourceEngine* { return apply ? host.GetEngine(source) : nullptr; };
        switch (number) {
        case 1017:
        case 1066:
        case 1074:
        case 1088: {
            General g;
            g.count = ReadInt(file);
            g.autoColors = ReadBool(file);
            // 1017 holds an on/off line here, taken as level 1 or 0; the later records hold the
            // level itself.
            g.detailFilter = number == 1017 ? (ReadBool(file) ? 1 : 0) : ReadInt(file);
            // The size lines come last and depend on the record: none in 1088, a minimum in 1017
            // and 1066, a minimum and then a maximum in 1074.
            if (number != 1088) g.minSize = ReadInt(file);
            if (number == 1074) g.maxSize = ReadInt(file);
            if (SourceEngine* e = engineIf()) {
                reader.SetMarkerCount(Applied(g.count));
                auto lock = LockEngine(host, source);
                ApplyGeneral(*e, g);
            }
            return;
        }
        case 1018: {
            // Every list holds n lines as written; the first twelve markers apply.
            Markers m;
            m.count = ReadInt(file);
            const int taken = Applied(m.count);
            // The lists follow one another without separators, so their order here has to match
            // the writer's: active, target, threshold, track, CG, contour, fill. With a count of
            // 15 each list takes 15 lines, of which the first 12 are stored.
            ReadListLines(file, m.count, taken, [&](int k) { m.active[k] = ReadBool(file); });
            ReadListLines(file, m.count, taken, [&](int k) { m.target[k] = ReadRgb(file); });
            ReadListLines(file, m.count, taken, [&](int k) { m.threshold[k] = Byte(ReadInt(file)); });
            for (auto* list : {&m.track, &m.cg, &m.contour, &m.fill})
                ReadListLines(file, m.count, taken, [&](int k) { (*list)[k] = ReadRgb(file); });
            if (SourceEngine* e = engineIf()) {
                reader.SetMarkerCount(taken);
                auto lock = LockEngine(host, source);
                ApplyMarkers(*e, m);
                // From a text file the markers are mapped only while the sources track markers.
                const int mode = host.GetGlobalTrackingMode();
                if (mode == kTrackMarkers || mode == kTrackMarkersExt) MapTo3D(host, source, *e, taken);
            }
            return;
        }
        case 1043: {
            Sensitivities s;
            s.count = ReadInt(file);
            ReadListLines(file, s.count, Applied(s.count), [&](int k) { s.value[k] = Byte(ReadInt(file)); });
            if (SourceEngine* e = engineIf()) {
                reader.SetMarkerCount(Applied(s.count));
                auto lock = LockEngine(host, source);
                ApplySensitivities(*e, s);
                e->RestartMarkerTracking();
            }
            return;
        }
        case 1065: {
            // Six lines per marker, marker by marker.
            Hsv h;
            h.count = ReadInt(file);
            const int taken = Applied(h.count);
            ReadListLines(file, LinesOf(h.count, 6), 6 * taken, [&](int line) {
                const int k = line / 6;
                const int v = ReadInt(file);
                switch (line % 6) {
                // Hue is cast rather than clamped because the text writer puts it out as a signed
                // 16-bit number. A line of -25536 becomes 40000 again; clamping would turn it into
                // 0.
                case 0: h.hue[k] = static_cast<uint16_t>(v); break;
                case 1: h.hTol[k] = Byte(v); break;
                case 2: h.sat[k] = Byte(v); break;
                case 3: h.sTol[k] = Byte(v); break;
                case 4: h.val[k] = Byte(v); break;
                default: h.vTol[k] = Byte(v); break;
                }
            });
            if (SourceEngine* e = engineIf()) {
                reader.SetMarkerCount(taken);
                auto lock = LockEngine(host, source);
                ApplyHsv(*e, h);
                e->RestartMarkerTracking();
            }
            return;
        }
        case 1089: {
            Sizes s;
            s.count = ReadInt(file);
            const int taken = Applied(s.count);
            ReadListLines(file, LinesOf(s.count, 2), 2 * taken, [&](int line) {
                (line % 2 == 0 ? s.min : s.max)[line / 2] = ReadInt(file);
            });
            if (SourceEngine* e = engineIf()) {
                reader.SetMarkerCount(taken);
                auto lock = LockEngine(host, source);
                ApplySizes(*e, s);
                e->RestartMarkerTracking();
            }
            return;
        }
        default: return;
        }
    }

private:
    // The registered shared pointers own this reader but not the MarkerRecords behind it, which
    // therefore has to live as long as the reader may still be called.
    MarkerRecords& r_;
};

class MarkerRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(MarkerRecords& r) : r_(r) {}

    void Write(std::FILE* file, int number, int source) override {
        using namespace settings_text;
        const SourceEngine* e = r_.host_.GetEngine(source);
        // Without an engine not even the tag line is written, so the file gets no empty block.
        if (e == nullptr) return;
        // Markers count from 0 in the engine but from 1 in the line comments.
        auto comment = [](int k, const char* suffix) { return keys::Marker(k + 1, suffix); };
        switch (number) {
        case 1088:
            WriteTagLine(file, number);
            WriteInt(file, kMarkers, record_fields::kMaxNumMarkersLine);
            WriteInt(file, e->GetMarkerAutoColors() ? 1 : 0, keys::kUseAutoColorsMarkers);
            WriteInt(file, e->GetMarkerDetailFilter(), keys::kDetailFilterLevelMarkers);
            break;
        case 1018: {
            const Markers m = TakeMarkers(*e);
            WriteTagLine(file, number);
            WriteInt(file, kMarkers, record_fields::kMaxNumMarkersLine);
            for (int k = 0; k < kMarkers; ++k)
                WriteInt(file, m.active[k] ? 1 : 0, comment(k, keys::kMarkerActiveSuffix).c_str());
            // Writes one complete colour list, a line per marker, before the next list starts;
            // this is the layout the 1018 reader expects.
            auto colours = [&](const std::array<Rgb, kMarkers>& list, const char* suffix) {
                for (int k = 0; k < kMarkers; ++k)
                    WriteColour(file, list[k][0], list[k][1], list[k][2], comment(k, suffix).c_str());
            };
            colours(m.target, keys::kMarkerTargetColorSuffix);
            for (int k = 0; k < kMarkers; ++k)
                WriteInt(file, m.threshold[k], comment(k, keys::kMarkerThresholdSuffix).c_str());
            colours(m.track, keys::kMarkerTrackColorSuffix);
            colours(m.cg, keys::kMarkerCGColorSuffix);
            colours(m.contour, keys::kMarkerContourColorSuffix);
            colours(m.fill, keys::kMarkerFillColorSuffix);
            break;
        }
        case 1043:
            WriteTagLine(file, number);
            WriteInt(file, kMarkers, record_fields::kMaxNumMarkersLine);
            for (int k = 0; k < kMarkers; ++k)
                WriteInt(file, e->GetMarkerSensitivity(k), comment(k, keys::kMarkerSensitivitySuffix).c_str());
            break;
        case 1065:
            WriteTagLine(file, number);
            WriteInt(file, kMarkers, record_fields::kMaxNumMarkersLine);
            for (int k = 0; k < kMarkers; ++k) {
                // The hue goes out as a signed 16-bit number, so 40000 is written as -25536. The
                // reader's cast to an unsigned 16-bit value undoes this.
                WriteInt(file, static_cast<int16_t>(e->GetMarkerHue(k)), comment(k, keys::kMarkerHueSuffix).c_str());
                WriteInt(file, e->GetMarkerHTolerance(k), comment(k, keys::kMarkerHToleranceSuffix).c_str());
                WriteInt(file, e->GetMarkerSaturation(k), comment(k, keys::kMarkerSaturationSuffix).c_str());
                WriteInt(file, e->GetMarkerSTolerance(k), comment(k, keys::kMarkerSToleranceSuffix).c_str());
                WriteInt(file, e->GetMarkerValue(k), comment(k, keys::kMarkerValueSuffix).c_str());
                WriteInt(file, e->GetMarkerVTolerance(k), comment(k, keys::kMarkerVToleranceSuffix).c_str());
            }
            break;
        case 1089:
            WriteTagLine(file, number);
            WriteInt(file, kMarkers, record_fields::kMaxNumMarkersLine);
            for (int k = 0; k < kMarkers; ++k) {
                WriteInt(file, e->GetMarkerMinSize(k), comment(k, keys::kMarkerMinSizeSuffix).c_str());
                WriteInt(file, e->GetMarkerMaxSize(k), comment(k, keys::kMarkerMaxSizeSuffix).c_str());
            }
            break;
        default: return;
        }
        // Pushes the finished block out of the stream buffer; a number without a case above
        // returns earlier and writes nothing.
        std::fflush(file);
    }

private:
    MarkerRecords& r_;
};

void MarkerRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    auto readers = std::make_shared<TextReaders>(*this);
    // One reader object serves all eight numbers and tells them apart by the number passed to
    // Read. It has no state of its own beyond the reference.
    for (int n : {1017, 1018, 1043, 1065, 1066, 1074, 1088, 1089}) reader.RegisterBlockReader(n, readers);
    auto writers = std::make_shared<TextWriters>(*this);
    // 1017, 1066 and 1074 are missing here on purpose of the list: they are read but not written,
    // and 1088 carries the general settings.
    for (int n : {1018, 1043, 1065, 1088, 1089}) writer.RegisterBlockWriter(n, writers);
}

// ------------------------------------------------------------------ binary form

class MarkerRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(MarkerRecords& r) : r_(r) {}

    // Each struct starts with the source at byte 0 and the marker count n at byte 4, with its
    // values from byte 8. The source comes from the block itself, not from the reader's current
    // source.
    void Apply(SettingsBinaryReader& reader, const BinaryBlock& block) override {
        const ByteView v = block.View();
        const int source = v.I32(0);
        SourceEngine* e = r_.host_.GetEngine(source);
        if (e == nullptr) return;
        const int n = v.I32(4);
        const int m = Applied(n);
        // Arrays of a variable struct are sized by its n (checked against the struct by the reader).
        const size_t count = static_cast<size_t>(std::max(n, 0));
        // Reported for a block of any id handled here, before its values are decoded.
        reader.SetMarkerCount(m);
        auto lock = LockEngine(r_.host_, source);
        switch (block.id) {
        case 10092:
        case 10074: {
            // The flag is one byte at 8 followed by three padding bytes, which puts the filter
            // level at 12 and the two sizes of 10074 at 16 and 20.
            General g;
            g.autoColors = v.U8(8) != 0;
            g.detailFilter = v.I32(12);
            if (block.id == 10074) {
                g.minSize = v.I32(16);
                g.maxSize = v.I32(20);
            }
            ApplyGeneral(*e, g);
            return;
        }
        case 10018: {
            Markers k;
            k.count = m;
            // Values are taken for m markers, but the offset advances by the stored count. With n
            // = 14 a colour list spans 42 bytes: target starts at 8, track at 50, the active flags
            // at 218 and the thresholds at 232. Advancing by the limited 12 would read the later
            // lists from the wrong place.
            size_t at = 8;
            for (auto* list : {&k.target, &k.track, &k.cg, &k.contour, &k.fill}) {
                for (int i = 0; i < m; ++i) (*list)[i] = GetRgb(v, at + 3 * static_cast<size_t>(i));
                at += 3 * count;
            }
            for (int i = 0; i < m; ++i) k.active[i] = v.U8(at + i) != 0;
            at += count;
            for (int i = 0; i < m; ++i) k.threshold[i] = v.U8(at + i);
            ApplyMarkers(*e, k);
            // Mapped whatever the global tracking mode is, unlike in the text form.
            MapTo3D(r_.host_, source, *e, m);
            return;
        }
        case 10043: {
            Sensitivities s;
            s.count = m;
            for (int i = 0; i < m; ++i) s.value[i] = v.U8(8 + i);
            ApplySensitivities(*e, s);
            return;
        }
        case 10065: {
            Hsv h;
            h.count = m;
            size_t at = 8;
            for (int i = 0; i < m; ++i) h.hue[i] = v.U16(at + 2 * static_cast<size_t>(i));
            // Hues take two bytes each, so with n = 12 the hue tolerances start at 8 + 24 = 32;
            // the byte lists after them are 12 bytes apart.
            at += 2 * count;
            for (auto* list : {&h.hTol, &h.sat, &h.sTol, &h.val, &h.vTol}) {
                for (int i = 0; i < m; ++i) (*list)[i] = v.U8(at + i);
                at += count;
            }
            ApplyHsv(*e, h);
            return;
        }
        case 10093: {
            Sizes s;
            s.count = m;
            for (int i = 0; i < m; ++i) {
                s.min[i] = v.I32(8 + 4 * static_cast<size_t>(i));
                // The maxima follow the complete list of minima, so with n = 12 they start at 8 +
                // 48 = 56.
                s.max[i] = v.I32(8 + 4 * count + 4 * static_cast<size_t>(i));
            }
            ApplySizes(*e, s);
            return;
        }
        default: return;
        }
    }

private:
    MarkerRecords& r_;
};

class MarkerRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(MarkerRecords& r) : r_(r) {}

    // Builds the bytes in the layout BinaryReaders::Apply reads. Gives no value when the source
    // has no engine or the id is not one of those below.
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t source, int32_t, int32_t) override {
        const SourceEngine* e = r_.host_.GetEngine(source);
        if (e == nullptr) return std::nullopt;
        ByteWriter w;
        w.I32(source);
        w.I32(kMarkers);
        switch (id) {
        case 10092:
        case 10074:
            w.U8(e->GetMarkerAutoColors() ? 1 : 0);
            // Padding that brings the filter level to byte 12, where the reader looks for it.
            w.Zeros(3);
            w.I32(e->GetMarkerDetailFilter());
            if (id == 10074) {
                // 10074 has room for one size pair only, so the first marker's sizes stand for all
                // twelve.
                w.I32(e->GetFirstMarkerMinSize());
                w.I32(e->GetFirstMarkerMaxSize());
            }
            break;
        case 10018: {
            const Markers m = TakeMarkers(*e);
            // The order differs from the text form: here all five colour lists come first, then
            // the active flags and the thresholds.
            for (const auto* list : {&m.target, &m.track, &m.cg, &m.contour, &m.fill})
                for (const Rgb& c : *list) PutRgb(w, c);
            for (bool a : m.active) w.U8(a ? 1 : 0);
            for (uint8_t t : m.threshold) w.U8(t);
            break;
        }
        case 10043:
            for (int k = 0; k < kMarkers; ++k) w.U8(static_cast<uint8_t>(e->GetMarkerSensitivity(k)));
            break;
        case 10065:
            for (int k = 0; k < kMarkers; ++k) w.U16(e->GetMarkerHue(k));
            for (int k = 0; k < kMarkers; ++k) w.U8(e->GetMarkerHTolerance(k));
            for (int k = 0; k < kMarkers; ++k) w.U8(e->GetMarkerSaturation(k));
            for (int k = 0; k < kMarkers; ++k) w.U8(e->GetMarkerSTolerance(k));
            for (int k = 0; k < kMarkers; ++k) w.U8(e->GetMarkerValue(k));
            for (int k = 0; k < kMarkers; ++k) w.U8(e->GetMarkerVTolerance(k));
            break;
        case 10093:
            for (int k = 0; k < kMarkers; ++k) w.I32(e->GetMarkerMinSize(k));
            for (int k = 0; k < kMarkers; ++k) w.I32(e->GetMarkerMaxSize(k));
            break;
        default: return std::nullopt;
        }
        return w.Take();
    }

private:
    MarkerRecords& r_;
};

void MarkerRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    for (uint16_t id : {10018, 10043, 10065, 10074, 10092, 10093}) {
        reader.RegisterBlockReader(id, readers);
        writer.RegisterBlockWriter(id, writers); // 10074 is only ever rewritten in place
    }
}

// ------------------------------------------------------------------ record set

class MarkerRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(MarkerRecords& r) : r_(r) {}

    // 1088 is a fixed record written directly. The others are variable records made of parts, each
    // part holding one property for all markers.
    void Write(SettingsMemFile& file, int id, int source) override {
        const SourceEngine* e = r_.host_.GetEngine(source);
        if (e == nullptr) return;
        if (id == 1088) {
            ByteWriter w;
            w.I32(kMarkers);
            w.U8(e->GetMarkerAutoColors() ? 1 : 0);
            // Keeps the filter level at byte 8 of the payload, where ApplyMarkerGeneralRecord
            // reads it.
            w.Zeros(3);
            w.I32(e->GetMarkerDetailFilter());
            WriteFixedRecord(file, id, w.Take());
            return;
        }
        std::unique_ptr<SettingsRecord> rec = SettingsRecord::MakeVariable(id, kMarkers);
        if (!rec) return;
        // One byte buffer per part lets the loops below go marker by marker while each property
        // still ends up contiguous in its own part. The part numbers have to match those in the
        // appliers further down.
        std::vector<ByteWriter> parts(rec->PartCount());
        switch (id) {
        case 1018: {
            const Markers m = TakeMarkers(*e);
            for (int k = 0; k < kMarkers; ++k) {
                parts[0].U8(m.active[k] ? 1 : 0);
                PutRgb(parts[1], m.target[k]);
                parts[2].U8(m.threshold[k]);
                PutRgb(parts[3], m.track[k]);
                PutRgb(parts[4], m.cg[k]);
                PutRgb(parts[5], m.contour[k]);
                PutRgb(parts[6], m.fill[k]);
            }
            break;
        }
        case 1043:
            for (int k = 0; k < kMarkers; ++k) parts[0].U8(static_cast<uint8_t>(e->GetMarkerSensitivity(k)));
            break;
        case 1065:
            for (int k = 0; k < kMarkers; ++k) {
                parts[0].U16(e->GetMarkerHue(k));
                parts[1].U8(e->GetMarkerHTolerance(k));
                parts[2].U8(e->GetMarkerSaturation(k));
                parts[3].U8(e->GetMarkerSTolerance(k));
                parts[4].U8(e->GetMarkerValue(k));
                parts[5].U8(e->GetMarkerVTolerance(k));
            }
            break;
        case 1089:
            for (int k = 0; k < kMarkers; ++k) {
                parts[0].I32(e->GetMarkerMinSize(k));
                parts[1].I32(e->GetMarkerMaxSize(k));
            }
            break;
        default: return;
        }
        // The parts are handed over only once they are complete, and the record is written last.
        for (size_t p = 0; p < parts.size(); ++p) rec->Part(p) = parts[p].Take();
        rec->Write(file);
    }

private:
    MarkerRecords& r_;
};

void MarkerRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    for (int id : {1018, 1043, 1065, 1088, 1089}) writer.RegisterWriter(id, writers);
}

namespace {

// A variable record's part p, as bytes to read from.
ByteView PartOf(const SettingsRecord& r, size_t p) {
    // A part the record does not have gives an empty view instead of an access beyond its parts.
    return p < r.PartCount() ? ByteView(r.Part(p)) : ByteView();
}

} // namespace

// Tries the ids in this order and stops at the first one that Single finds, so a 1017 takes
// precedence over a 1088 in the same set.
void MarkerRecords::ApplyMarkerGeneralRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    for (int id : {1017, 1066, 1074, 1088}) {
        const SettingsRecord* r = Single(set, id);
        if (r == nullptr) continue;
        SourceEngine* e = host_.GetEngine(source);
        if (e == nullptr) return;
        const ByteView v = r->PayloadView();
        General g;
        g.count = v.I32(0);
        g.autoColors = v.U8(4) != 0;
        // 1017 packs both flags into bytes 4 and 5 with the minimum size at 8. The later layouts
        // hold the level at 8, the minimum at 12 and the maximum, in 1074 only, at 16.
        if (id == 1017) {
            g.detailFilter = v.U8(5) != 0 ? 1 : 0;
            g.minSize = v.I32(8);
        } else {
            g.detailFilter = v.I32(8);
            if (id != 1088) g.minSize = v.I32(12);
            if (id == 1074) g.maxSize = v.I32(16);
        }
        reader.colourMarkers = Applied(g.count);
        auto lock = LockEngine(host_, source);
        ApplyGeneral(*e, g);
        return;
    }
}

void MarkerRecords::ApplyMarkerSingleRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* r = Single(set, 1018);
    SourceEngine* e = host_.GetEngine(source);
    if (r == nullptr || e == nullptr) return;
    Markers m;
    // Limiting the count here keeps the index inside the twelve-element arrays, however many
    // markers the record states.
    m.count = Applied(r->Count());
    for (int i = 0; i < m.count; ++i) {
        // Colours take three bytes each, so those of marker index 4 start at byte 12 of their
        // part.
        const size_t c = 3 * static_cast<size_t>(i);
        m.active[i] = PartOf(*r, 0).U8(i) != 0;
        m.target[i] = GetRgb(PartOf(*r, 1), c);
        m.threshold[i] = PartOf(*r, 2).U8(i);
        m.track[i] = GetRgb(PartOf(*r, 3), c);
        m.cg[i] = GetRgb(PartOf(*r, 4), c);
        m.contour[i] = GetRgb(PartOf(*r, 5), c);
        m.fill[i] = GetRgb(PartOf(*r, 6), c);
    }
    reader.colourMarkers = m.count;
    auto lock = LockEngine(host_, source);
    ApplyMarkers(*e, m);
    // Follows ApplyMarkers under the same lock, because the mapping reads the active flags just
    // set.
    MapTo3D(host_, source, *e, m.count);
}

void MarkerRecords::ApplyMarkerSensitivities(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* r = Single(set, 1043);
    SourceEngine* e = host_.GetEngine(source);
    if (r == nullptr || e == nullptr) return;
    Sensitivities s;
    s.count = Applied(r->Count());
    for (int i = 0; i < s.count; ++i) s.value[i] = PartOf(*r, 0).U8(i);
    reader.colourMarkers = s.count;
    auto lock = LockEngine(host_, source);
    ApplySensitivities(*e, s);
}

// Belongs after ApplyMarkerSingleRecord for the same source, since the target colours set there
// derive these values anew.
void MarkerRecords::ApplyMarkerHSVRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* r = Single(set, 1065);
    SourceEngine* e = host_.GetEngine(source);
    if (r == nullptr || e == nullptr) return;
    Hsv h;
    h.count = Applied(r->Count());
    for (int i = 0; i < h.count; ++i) {
        // Hues are two bytes wide, so marker index 3 is at byte 6 of part 0, while the byte-wide
        // parts are indexed by the marker itself.
        h.hue[i] = PartOf(*r, 0).U16(2 * static_cast<size_t>(i));
        h.hTol[i] = PartOf(*r, 1).U8(i);
        h.sat[i] = PartOf(*r, 2).U8(i);
        h.sTol[i] = PartOf(*r, 3).U8(i);
        h.val[i] = PartOf(*r, 4).U8(i);
        h.vTol[i] = PartOf(*r, 5).U8(i);
    }
    reader.colourMarkers = h.count;
    auto lock = LockEngine(host_, source);
    ApplyHsv(*e, h);
}

void MarkerRecords::ApplyMarkerSizes(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* r = Single(set, 1089);
    SourceEngine* e = host_.GetEngine(source);
    if (r == nullptr || e == nullptr) return;
    Sizes s;
    s.count = Applied(r->Count());
    for (int i = 0; i < s.count; ++i) {
        // Minima and maxima are separate parts of four-byte values, so both sizes of marker index
        // 3 are at byte 12 of their part.
        s.min[i] = PartOf(*r, 0).I32(4 * static_cast<size_t>(i));
        s.max[i] = PartOf(*r, 1).I32(4 * static_cast<size_t>(i));
    }
    reader.colourMarkers = s.count;
    auto lock = LockEngine(host_, source);
    ApplySizes(*e, s);
}

} // namespace kst
