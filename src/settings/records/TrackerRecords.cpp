/*
 * Moves the object-contour and LED tracker settings between a source's engine and three stored
 * forms: text blocks, binary blocks and record-set records. When writing, the engine's values are
 * gathered into a plain value struct and then laid out in the requested form. When reading, each
 * form fills the same struct, and one applier per struct passes it to the engine's setters under
 * the engine lock, with the rules of the stored version. Offset tables describe the fixed structs,
 * while the text form relies on reader and writer handling the lines in the same order. The
 * Register overloads hook up the block readers and the writers; the record-set appliers are called
 * directly.
 */
#include "settings/records/TrackerRecords.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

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
using record_fields::ReadRgb;
using record_fields::ReadListLines;
using record_fields::WriteFixedRecord;
using Rgb = TrackerRecords::Rgb;

namespace {

// The LED count line: the writers always store three LEDs.
constexpr const char* kMaxNumLED = "//Max num LED";

// Where the fields of an object-contour struct lie (-1: the version has no such field). The
// type, treatment, detail filter and areas are int32; threshold, close-contour level, motion
// measure and background flag one byte each; the four colours 12 bytes in a row.
struct BodyLayout {
    // Whole struct in bytes, padding included: in 1072 the last colour ends at byte 42, yet the
    // size is 44.
    int size;
    int type, threshold, treatment, detail, closeContour, minArea, maxArea, motion, background, colours;
};
// The numbers follow the member order of BodyLayout, so a new member there shifts the meaning of
// each table below. Here the bytes at 4 and 16 are each followed by three bytes of padding,
// because an int32 comes next.
constexpr BodyLayout kRecord1072{44, 0, 4, 8, 12, 16, 20, 24, 28, 29, 30};
constexpr BodyLayout kRecord1045{40, 0, 4, 8, 12, 16, 20, -1, 24, 25, 26};
constexpr BodyLayout kRecord1014{36, 0, 4, -1, 8, 12, 16, -1, 20, 21, 22};
// The block keeps its int32 fields and colours together and puts the single bytes last: the
// colours fill 24 to 35, then come threshold 36, close-contour level 37, motion 38 and background
// 39.
constexpr BodyLayout kBlock10072{40, 4, 36, 8, 12, 37, 16, 20, 38, 39, 24}; // source index at 0

// The LED general struct: count, areas int32; the two flags and the threshold one byte each.
struct LEDGeneralLayout {
    int size;
    int count, autoColors, detail, minArea, maxArea, threshold;
};
constexpr LEDGeneralLayout kRecord1073{20, 0, 4, 5, 8, 12, 16};
// Without a maximum area the threshold moves up from 16 to 12 and the struct shrinks by four
// bytes.
constexpr LEDGeneralLayout kRecord1015{16, 0, 4, 5, 8, -1, 12};
constexpr LEDGeneralLayout kBlock10073{20, 4, 17, 18, 8, 12, 16}; // source index at 0

// Any number other than 1014 and 1045 gets the 1072 layout; the callers pass just these three
// numbers.
const BodyLayout& RecordBodyLayout(int number) {
    return number == 1014 ? kRecord1014 : number == 1045 ? kRecord1045 : kRecord1072;
}

// Stores v with the lowest byte first, whatever the machine's own byte order: 300 becomes 44, 1,
// 0, 0. The cast to unsigned makes the shifts work on the plain bit pattern of a negative value.
// An offset of -1 writes nothing, which lets one put routine serve all versions.
void PutI32(std::vector<uint8_t>& b, int at, int32_t v) {
    if (at < 0) return;
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Keeps the low eight bits of v; a field the version lacks is skipped as in PutI32.
void PutU8(std::vector<uint8_t>& b, int at, int v) {
    if (at >= 0) b[static_cast<size_t>(at)] = static_cast<uint8_t>(v);
}

// Has no test for a missing field, since every body layout has colours.
void PutRgb(std::vector<uint8_t>& b, size_t at, const Rgb& c) { std::copy(c.begin(), c.end(), b.begin() + static_cast<long>(at)); }

// A field the version lacks reads as 0, and so as false for a flag. The appliers must therefore
// know the version wherever 0 would overwrite a good engine value, as with the maximum area.
int GetI32(ByteView v, int at) { return at < 0 ? 0 : v.I32(static_cast<size_t>(at)); }
int GetU8(ByteView v, int at) { return at < 0 ? 0 : v.U8(static_cast<size_t>(at)); }

std::vector<uint8_t> PutBody(const BodyLayout& l, const TrackerRecords::BodyValues& v) {
    // Starting from zeros gives the padding a fixed content and leaves bytes 0 to 3 of a 10072
    // block free for the source index, which BuildStruct fills in afterwards.
    std::vector<uint8_t> b(static_cast<size_t>(l.size), 0);
    PutI32(b, l.type, v.objectBackground);
    PutU8(b, l.threshold, v.threshold);
    PutI32(b, l.treatment, v.contourTreatment);
    PutI32(b, l.detail, v.detailFilter);
    PutU8(b, l.closeContour, v.closeContourLevel);
    PutI32(b, l.minArea, v.minArea);
    PutI32(b, l.maxArea, v.maxArea);
    PutU8(b, l.motion, v.motionMeasure ? 1 : 0);
    PutU8(b, l.background, v.useBackground ? 1 : 0);
    size_t at = static_cast<size_t>(l.colours);
    // The order track, centre of gravity, contour, fill is part of the stored format and must
    // match GetBody. In 1072 they land at 30, 33, 36 and 39.
    for (const Rgb* c : {&v.track, &v.cg, &v.contour, &v.fill}) {
        PutRgb(b, at, *c);
        at += 3;
    }
    return b;
}

// The inverse of PutBody over the same table. It checks no ranges; ApplyBody decides which values
// the engine gets.
TrackerRecords::BodyValues GetBody(const BodyLayout& l, ByteView b) {
    TrackerRecords::BodyValues v;
    v.objectBackground = GetI32(b, l.type);
    v.threshold = GetU8(b, l.threshold);
    v.contourTreatment = GetI32(b, l.treatment);
    v.detailFilter = GetI32(b, l.detail);
    v.closeContourLevel = GetU8(b, l.closeContour);
    v.minArea = GetI32(b, l.minArea);
    v.maxArea = GetI32(b, l.maxArea);
    v.motionMeasure = GetU8(b, l.motion) != 0;
    v.useBackground = GetU8(b, l.background) != 0;
    size_t at = static_cast<size_t>(l.colours);
    for (Rgb* c : {&v.track, &v.cg, &v.contour, &v.fill}) {
        *c = GetRgb(b, at);
        at += 3;
    }
    return v;
}

// Works like PutBody, with the first four bytes of a 10073 block again left at zero for the source
// index.
std::vector<uint8_t> PutLEDGeneral(const LEDGeneralLayout& l, const TrackerRecords::LEDGeneralValues& v) {
    std::vector<uint8_t> b(static_cast<size_t>(l.size), 0);
    PutI32(b, l.count, v.ledCount);
    PutU8(b, l.autoColors, v.autoColors ? 1 : 0);
    PutU8(b, l.detail, v.detailFilter ? 1 : 0);
    PutI32(b, l.minArea, v.minArea);
    PutI32(b, l.maxArea, v.maxArea);
    PutU8(b, l.threshold, v.threshold);
    return b;
}

TrackerRecords::LEDGeneralValues GetLEDGeneral(const LEDGeneralLayout& l, ByteView b) {
    TrackerRecords::LEDGeneralValues v;
    v.ledCount = GetI32(b, l.count);
    v.autoColors = GetU8(b, l.autoColors) != 0;
    v.detailFilter = GetU8(b, l.detail) != 0;
    v.minArea = GetI32(b, l.minArea);
    v.maxArea = GetI32(b, l.maxArea);
    v.threshold = GetU8(b, l.threshold);
    return v;
}

// The five colour lists of the LED record, in stored order.
template <class Values>
auto ColourLists(Values& v) {
    // Returns pointers into v, so v must outlive the array. A const v gives pointers to const
    // lists, which lets the same helper serve reading and writing; a temporary returned by
    // ReadLEDs does not bind here and needs a named variable first.
    return std::array{&v.target, &v.track, &v.cg, &v.contour, &v.fill};
}

// Indexed by the same number as ColourLists, so both must keep the same order, as must the
// switches in GetLEDColour and SetLEDColour. A swap in just one of them would store a colour under
// another colour's name.
constexpr const char* kColourSuffixes[5] = {keys::kLEDTargetColorSuffix, keys::kLEDTrackColorSuffix,
                                            keys::kLEDCGColorSuffix, keys::kLEDContourColorSuffix,
                                            keys::kLEDFillColorSuffix};

// Colour list l of LED i, in stored order: target, track, centre of gravity, contour, fill.
void GetLEDColour(const SourceEngine& e, size_t l, int i, Rgb& c) {
    switch (l) {
    case 0: e.GetLEDTargetColor(i, c[0], c[1], c[2]); break;
    case 1: e.GetLEDTrackColor(i, c[0], c[1], c[2]); break;
    case 2: e.GetLEDCGColor(i, c[0], c[1], c[2]); break;
    case 3: e.GetLEDContourColor(i, c[0], c[1], c[2]); break;
    default: e.GetLEDFillColor(i, c[0], c[1], c[2]); break;
    }
}

// Counterpart of GetLEDColour with the same numbering; list 4, fill, is the default case in both.
void SetLEDColour(SourceEngine& e, size_t l, int i, const Rgb& c) {
    switch (l) {
    case 0: e.SetLEDTargetColor(i, c[0], c[1], c[2]); break;
    case 1: e.SetLEDTrackColor(i, c[0], c[1], c[2]); break;
    case 2: e.SetLEDCGColor(i, c[0], c[1], c[2]); break;
    case 3: e.SetLEDContourColor(i, c[0], c[1], c[2]); break;
    default: e.SetLEDFillColor(i, c[0], c[1], c[2]); break;
    }
}

// Limits a stored count to what the arrays hold: 5 gives 3, and -1 gives 0, so loops up to the
// result stay within bounds.
int TakenLEDs(int count) { return std::clamp(count, 0, TrackerRecords::kLEDs); }

} // namespace

TrackerRecords::TrackerRecords(SettingsRecordsHost& host) : host_(host) {}

// ------------------------------------------------------------------ engine values

TrackerRecords::BodyValues TrackerRecords::ReadBody(const SourceEngine& e) {
    // Gathers the full set of fields whatever version is being written; the layout table or the
    // text writer then drops those the version lacks.
    BodyValues v;
    v.objectBackground = e.GetObjectBackgroundType();
    v.threshold = e.GetBodyThreshold();
    v.contourTreatment = e.GetContourTreatment();
    v.detailFilter = e.GetBodyDetailFilter();
    v.closeContourLevel = e.GetBodyCloseContourLevel();
    v.minArea = e.GetBodyMinArea();
    v.maxArea = e.GetBodyMaxArea();
    v.motionMeasure = e.GetMotionMeasure();
    v.useBackground = e.GetUseBackground();
    e.GetBodyTrackColor(v.track[0], v.track[1], v.track[2]);
    e.GetBodyCGColor(v.cg[0], v.cg[1], v.cg[2]);
    e.GetBodyContourColor(v.contour[0], v.contour[1], v.contour[2]);
    e.GetBodyFillColor(v.fill[0], v.fill[1], v.fill[2]);
    return v;
}

TrackerRecords::LEDGeneralValues TrackerRecords::ReadLEDGeneral(const SourceEngine& e) {
    LEDGeneralValues v;
    // The count is the fixed number of LEDs, not the number of active ones.
    v.ledCount = kLEDs;
    v.autoColors = e.GetUseAutoLedColors();
    v.detailFilter = e.GetLEDDetailFilter();
    v.minArea = e.GetLEDMinArea();
    v.maxArea = e.GetLEDMaxArea();
    v.threshold = e.GetLEDThreshold(0); // one value for all three
    return v;
}

TrackerRecords::LEDValues TrackerRecords::ReadLEDs(const SourceEngine& e) {
    LEDValues v;
    v.count = kLEDs;
    // Turns the engine's per-LED access into one list per colour, which is how all three stored
    // forms arrange the data.
    for (int i = 0; i < kLEDs; ++i) {
        const size_t k = static_cast<size_t>(i);
        v.active[k] = e.IsLEDActive(i);
        const auto lists = ColourLists(v);
        for (size_t l = 0; l < lists.size(); ++l) GetLEDColour(e, l, i, (*lists[l])[k]);
    }
    return v;
}

void TrackerRecords::ApplyBody(int source, int number, const BodyValues& v) {
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return;
    // Taken only once the engine is known to exist, and kept to the end of the method so that the
    // whole group of settings goes in under one lock.
    auto lock = LockEngine(host_, source);
    // The older versions take only type 0; a stored 1 leaves the current type.
    if (number == 1072 ? (v.objectBackground == 0 || v.objectBackground == 1) : v.objectBackground == 0)
        e->SetObjectBackgroundType(v.objectBackground);
    e->SetBodyThreshold(v.threshold);
    // Treatment 3 is accepted from 1072 only; a 1045 record holding 3 leaves the engine's current
    // treatment alone. A 1014 record has no treatment, and its default of 0 must not be taken for
    // a stored one.
    const int lastTreatment = number == 1072 ? 3 : 2;
    if (number != 1014 && v.contourTreatment >= 0 && v.contourTreatment <= lastTreatment)
        e->SetContourTreatment(v.contourTreatment);
    e->SetBodyDetailFilter(v.detailFilter);
    e->SetBodyCloseContourLevel(v.closeContourLevel);
    e->SetBodyMinArea(v.minArea);
    // The older forms carry no maximum area, so v.maxArea is 0 there; passing it on would replace
    // the engine's limit with a value that was never stored.
    if (number == 1072) e->SetBodyMaxArea(v.maxArea);
    // The oldest form always switches the motion measure on; its stored flag is not taken.
    e->SetMotionMeasure(number == 1014 || v.motionMeasure);
    e->SetUseBackground(v.useBackground);
    e->SetBodyTrackColor(v.track[0], v.track[1], v.track[2]);
    e->SetBodyCGColor(v.cg[0], v.cg[1], v.cg[2]);
    e->SetBodyContourColor(v.contour[0], v.contour[1], v.contour[2]);
    e->SetBodyFillColor(v.fill[0], v.fill[1], v.fill[2]);
}

int TrackerRecords::ApplyLEDGeneral(int source, const LEDGeneralValues& v, bool hasMaxArea) {
    // Worked out before the engine test, so the caller gets the count to keep even when the source
    // has no engine.
    const int count = TakenLEDs(v.ledCount);
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return count;
    auto lock = LockEngine(host_, source);
    e->SetLEDAutoColors(v.autoColors);
    e->SetLEDDetailFilter(v.detailFilter);
    e->SetLEDMinArea(v.minArea);
    // False for 1015, where v.maxArea is merely the default 0.
    if (hasMaxArea) e->SetLEDMaxArea(v.maxArea);
    // A threshold is one byte: a text value above 255 means the brightest, not its low bits.
    const auto threshold = static_cast<uint8_t>(std::clamp(v.threshold, 0, 255));
    // The single stored threshold goes to all three LEDs even when the stored count is lower. This
    // is why ReadLEDGeneral can take LED 0 as the value for all.
    for (int i = 0; i < kLEDs; ++i) e->SetLEDThreshold(i, threshold);
    return count;
}

int TrackerRecords::ApplyLEDs(int source, const LEDValues& v, bool mapTo3D) {
    const int m = TakenLEDs(v.count);
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return m;
    auto lock = LockEngine(host_, source);
    // LEDs beyond the stored count keep their flag and colours: with a count of 2, the third LED
    // stays as it was.
    for (int i = 0; i < m; ++i) {
        e->SetLEDActive(i, v.active[static_cast<size_t>(i)]);
        // The flag is read back from the engine, so the 3D mapping follows the state the engine
        // really holds after the setter.
        if (mapTo3D) host_.Set3DPointMapping(source, i, e->IsLEDActive(i));
    }
    // List by list: target, track, centre of gravity, contour, fill.
    const auto lists = ColourLists(v);
    for (size_t l = 0; l < lists.size(); ++l)
        for (int i = 0; i < m; ++i) SetLEDColour(*e, l, i, (*lists[l])[static_cast<size_t>(i)]);
    // The tracker counts the active LEDs itself at every frame.
    e->UpdateLEDColorVectors();
    // Comes last, so that tracking restarts with the new flags and colours in place.
    e->RestartLEDTracking();
    return m;
}

// ------------------------------------------------------------------ text form

class TrackerRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(TrackerRecords& r) : r_(r) {}

    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        const int source = reader.GetCurrentSource();
        // Decides only whether the values reach the engine. The lines are read in either case,
        // because the file position must move past the block for whatever follows it.
        const bool apply = reader.ShouldApply(SettingsScope::PerSource);
        if (number == 1016) {
            LEDValues v;
            v.count = ReadInt(file);
            const int taken = TakenLEDs(v.count);
            const int lines = v.count; // the reader stops at the end of the file
            // Gets both counts: the file holds a line for each stored LED, while the arrays have
            // room for three. With a stored count of 5, each list has 5 lines of which 3 are kept.
            ReadListLines(file, lines, taken, [&](int i) { v.active[static_cast<size_t>(i)] = ReadBool(file); });
            for (auto* list : ColourLists(v))
                ReadListLines(file, lines, taken, [&](int i) { (*list)[static_cast<size_t>(i)] = ReadRgb(file); });
            // The text form maps the LEDs to 3D points only while the sources track LEDs.
            if (apply) reader.SetLEDCount(r_.ApplyLEDs(source, v, r_.host_.GetGlobalTrackingMode() == 2));
            return;
        }
        if (number == 1015 || number == 1073) {
            LEDGeneralValues v;
            v.ledCount = ReadInt(file);
            v.autoColors = ReadBool(file);
            v.detailFilter = ReadBool(file);
            v.minArea = ReadInt(file);
            // Reading this line for a 1015 block would take the threshold as the maximum area and
            // shift the rest.
            if (number == 1073) v.maxArea = ReadInt(file);
            v.threshold = ReadInt(file);
            if (apply) reader.SetLEDCount(r_.ApplyLEDGeneral(source, v, number == 1073));
            return;
        }
        // What remains is 1014, 1045 or 1072. The reads below must follow the order in which
        // TextWriters::Write puts out the lines, including which lines each version leaves out.
        BodyValues v;
        v.objectBackground = ReadInt(file);
        v.threshold = ReadInt(file);
        if (number != 1014) v.contourTreatment = ReadInt(file);
        v.detailFilter = ReadInt(file);
        v.closeContourLevel = ReadInt(file);
        v.minArea = ReadInt(file);
        if (number == 1072) v.maxArea = ReadInt(file);
        v.motionMeasure = ReadInt(file) != 0;
        v.useBackground = ReadBool(file);
        for (Rgb* c : {&v.track, &v.cg, &v.contour, &v.fill}) *c = ReadRgb(file);
        if (apply) r_.ApplyBody(source, number, v);
    }

private:
    TrackerRecords& r_;
};

class TrackerRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(TrackerRecords& r) : r_(r) {}

    void Write(std::FILE* file, int number, int source) override {
        using namespace settings_text;
        const SourceEngine* e = r_.host_.GetEngine(source);
        // Tested before the tag line goes out, so a source without an engine leaves no tag without
        // values behind it.
        if (e == nullptr) return;
        WriteTagLine(file, number);
        if (number == 1016) {
            LEDValues v = ReadLEDs(*e);
            WriteInt(file, kLEDs, kMaxNumLED);
            // LED names in the keys count from 1, the arrays from 0.
            for (int i = 0; i < kLEDs; ++i)
                WriteInt(file, v.active[static_cast<size_t>(i)] ? 1 : 0, keys::LED(i + 1, keys::kLEDActiveSuffix).c_str());
            const auto lists = ColourLists(v);
            // All three LEDs of one colour list come before the next list, as the reader expects.
            // A 1016 block thus has 19 values: the count, 3 flags and 15 colours.
            for (size_t k = 0; k < lists.size(); ++k)
                for (int i = 0; i < kLEDs; ++i) {
                    const Rgb& c = (*lists[k])[static_cast<size_t>(i)];
                    WriteColour(file, c[0], c[1], c[2], keys::LED(i + 1, kColourSuffixes[k]).c_str());
                }
            return;
        }
        if (number == 1015 || number == 1073) {
            const LEDGeneralValues v = ReadLEDGeneral(*e);
            WriteInt(file, kLEDs, kMaxNumLED);
            WriteInt(file, v.autoColors ? 1 : 0, keys::kUseAutoColorsLED);
            WriteInt(file, v.detailFilter ? 1 : 0, keys::kUseDetailFilterLED);
            WriteInt(file, v.minArea, keys::kLEDMinArea);
            // Left out for 1015, matching the condition in the reader.
            if (number == 1073) WriteInt(file, v.maxArea, keys::kLEDMaxArea);
            WriteInt(file, v.threshold, keys::kLEDThreshold);
            return;
        }
        const BodyValues v = ReadBody(*e);
        WriteInt(file, v.objectBackground, keys::kObjectBackgroundType);
        WriteInt(file, v.threshold, keys::kBodyThreshold);
        // Written whatever the treatment: a block without this line would shift every later value
        // by one and take the next tag line as the fill colour. The readers ignore a treatment they
        // do not know.
        if (number != 1014) WriteInt(file, v.contourTreatment, keys::kContTreatment);
        WriteInt(file, v.detailFilter, keys::kDetailFilter);
        WriteInt(file, v.closeContourLevel, keys::kCloseContourLevel);
        WriteInt(file, v.minArea, keys::kBodyMinArea);
        if (number == 1072) WriteInt(file, v.maxArea, keys::kBodyMaxArea);
        WriteInt(file, v.motionMeasure ? 1 : 0, keys::kMotionMeasure);
        WriteInt(file, v.useBackground ? 1 : 0, keys::kUseBackground);
        WriteColour(file, v.track[0], v.track[1], v.track[2], keys::kBodyTrackColor);
        WriteColour(file, v.cg[0], v.cg[1], v.cg[2], keys::kBodyCGColor);
        WriteColour(file, v.contour[0], v.contour[1], v.contour[2], keys::kBodyContourColor);
        WriteColour(file, v.fill[0], v.fill[1], v.fill[2], keys::kBodyFillColor);
    }

private:
    TrackerRecords& r_;
};

void TrackerRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    // One reader and one writer object serve all six numbers and tell them apart by the number
    // passed in. They hold a plain reference to this TrackerRecords, which must therefore outlive
    // them.
    auto readers = std::make_shared<TextReaders>(*this);
    auto writers = std::make_shared<TextWriters>(*this);
    for (int n : {1014, 1015, 1016, 1045, 1072, 1073}) {
        reader.RegisterBlockReader(n, readers);
        writer.RegisterBlockWriter(n, writers);
    }
}

// ------------------------------------------------------------------ binary form

class TrackerRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(TrackerRecords& r) : r_(r) {}

    void Apply(SettingsBinaryReader& reader, const BinaryBlock& block) override {
        const ByteView b = block.View();
        if (block.id == 10072) {
            // The block carries every field of the newest record, so it is applied under the 1072
            // rules: treatment up to 3, and the maximum area taken.
            r_.ApplyBody(block.source, 1072, GetBody(kBlock10072, b));
            return;
        }
        if (block.id == 10073) {
            reader.SetLEDCount(r_.ApplyLEDGeneral(block.source, GetLEDGeneral(kBlock10073, b), true));
            return;
        }
        // 10016: the colour lists of n LEDs, then their flags. The reader has checked n against
        // the struct's size.
        LEDValues v;
        v.count = b.I32(4);
        // Offsets depend on the stored count, not on the three LEDs taken: with 5 stored LEDs the
        // track list starts at 8 + 15 = 23 and the flags at 8 + 75 = 83. The lower bound of 0
        // keeps a negative count from turning into a huge unsigned number.
        const size_t n = static_cast<size_t>(std::max(v.count, 0));
        const int taken = TakenLEDs(v.count);
        const auto lists = ColourLists(v);
        for (int i = 0; i < taken; ++i) {
            const size_t k = static_cast<size_t>(i);
            // Skips the 8 header bytes, then l whole lists of 3 * n bytes, then k colours. With 3
            // LEDs, the contour colour (l = 3) of the second LED (k = 1) lies at 8 + 27 + 3 = 38.
            for (size_t l = 0; l < lists.size(); ++l) (*lists[l])[k] = GetRgb(b, 8 + l * 3 * n + 3 * k);
            v.active[k] = b.U8(8 + 15 * n + k) != 0;
        }
        // Unlike the text form, this maps the LEDs to 3D points whatever the tracking mode.
        reader.SetLEDCount(r_.ApplyLEDs(block.source, v, true));
    }

private:
    TrackerRecords& r_;
};

class TrackerRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(TrackerRecords& r) : r_(r) {}

    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t source, int32_t, int32_t) override {
        const SourceEngine* e = r_.host_.GetEngine(source);
        // No engine means no values to store, so no struct is built.
        if (e == nullptr) return std::nullopt;
        std::vector<uint8_t> b;
        if (id == 10072) {
            b = PutBody(kBlock10072, ReadBody(*e));
        } else if (id == 10073) {
            b = PutLEDGeneral(kBlock10073, ReadLEDGeneral(*e));
        } else {
            // This branch is 10016. It writes in the order BinaryReaders::Apply computes its
            // offsets: source, count, five colour lists, flags. That makes 8 + 45 + 3 = 56 bytes
            // for three LEDs.
            LEDValues v = ReadLEDs(*e);
            ByteWriter w;
            w.I32(source);
            w.I32(kLEDs);
            for (const auto* list : ColourLists(v))
                for (const Rgb& c : *list) w.Bytes(c);
            for (bool a : v.active) w.U8(a ? 1 : 0);
            return w.Take();
        }
        // Both block layouts reserve the first four bytes for the source index; the put helpers
        // know nothing of it.
        PutI32(b, 0, source);
        return b;
    }

private:
    TrackerRecords& r_;
};

void TrackerRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    for (uint16_t id : {10016, 10072, 10073}) {
        reader.RegisterBlockReader(id, readers);
        writer.RegisterBlockWriter(id, writers);
    }
}

// ------------------------------------------------------------------ record set

class TrackerRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(TrackerRecords& r) : r_(r) {}

    void Write(SettingsMemFile& file, int id, int source) override {
        const SourceEngine* e = r_.host_.GetEngine(source);
        if (e == nullptr) return;
        // Five of the six numbers are fixed structs that differ only in their layout table; 1016
        // alone leaves the switch and is built from parts below.
        switch (id) {
        case 1014:
        case 1045:
        case 1072: WriteFixedRecord(file, id, PutBody(RecordBodyLayout(id), ReadBody(*e))); return;
        case 1015:
        case 1073:
            WriteFixedRecord(file, id, PutLEDGeneral(id == 1015 ? kRecord1015 : kRecord1073, ReadLEDGeneral(*e)));
            return;
        default: break;
        }
        LEDValues v = ReadLEDs(*e);
        std::unique_ptr<SettingsRecord> rec = SettingsRecord::MakeVariable(1016, kLEDs);
        // Part 0 holds one flag byte per LED; parts 1 to 5 hold the colour lists in ColourLists
        // order, three bytes per LED. ApplyLEDSingleRecord relies on this numbering.
        for (size_t k = 0; k < kLEDs; ++k) rec->Part(0)[k] = v.active[k] ? 1 : 0;
        const auto lists = ColourLists(v);
        for (size_t l = 0; l < lists.size(); ++l)
            for (size_t k = 0; k < kLEDs; ++k) std::copy_n((*lists[l])[k].begin(), 3, rec->Part(l + 1).begin() + static_cast<long>(3 * k));
        rec->Write(file);
    }

private:
    TrackerRecords& r_;
};

void TrackerRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    for (int id : {1014, 1015, 1016, 1045, 1072, 1073}) writer.RegisterWriter(id, writers);
}

void TrackerRecords::ApplyBodyTrackerRecord(SettingsRecordReader&, int source, const SettingsRecordSet& set) {
    for (int number : {1014, 1045, 1072}) {
        // A number that occurs twice is passed over like one that is absent: with two 1014 records
        // and one 1072, the 1072 is applied.
        if (set.GetCount(number) != 1) continue;
        ApplyBody(source, number, GetBody(RecordBodyLayout(number), set.GetRecord(number, 0)->PayloadView()));
        return;
    }
}

void TrackerRecords::ApplyLEDGeneralRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    for (int number : {1015, 1073}) {
        if (set.GetCount(number) != 1) continue;
        const LEDGeneralLayout& l = number == 1015 ? kRecord1015 : kRecord1073;
        // If neither number occurs exactly once, the reader's LED count stays as it was.
        reader.ledsPerAnimal = ApplyLEDGeneral(source, GetLEDGeneral(l, set.GetRecord(number, 0)->PayloadView()), number == 1073);
        return;
    }
}

void TrackerRecords::ApplyLEDSingleRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    if (set.GetCount(1016) != 1) return;
    const SettingsRecord* rec = set.GetRecord(1016, 0);
    // The flags and five colour lists make six parts; with fewer, the loop below would ask for a
    // part that does not exist.
    if (rec->PartCount() < 6) return;
    LEDValues v;
    v.count = rec->Count();
    const int taken = TakenLEDs(v.count);
    const auto lists = ColourLists(v);
    for (int i = 0; i < taken; ++i) {
        const size_t k = static_cast<size_t>(i);
        v.active[k] = ByteView(rec->Part(0)).U8(k) != 0;
        for (size_t l = 0; l < lists.size(); ++l) (*lists[l])[k] = GetRgb(ByteView(rec->Part(l + 1)), 3 * k);
    }
    // The count kept here replaces one set earlier by ApplyLEDGeneralRecord, so the later of the
    // two calls decides.
    reader.ledsPerAnimal = ApplyLEDs(source, v, true);
}

} // namespace kst
