/*
 * Moves a source's drawing settings between the engine and three settings formats: text lines,
 * packed binary blocks and record sets. Each Register overload hands small reader or writer
 * objects to one format, and these reach the engine through the shared access_ reference. Loading
 * for a source first fetches its current VisualizationSettings, overwrites what the stored version
 * carries and sets the whole struct back, so fields a version lacks stay as they were. The two
 * transparencies travel apart from that struct and are set after it. Byte offsets in the writers
 * and loaders mirror one another and have to change together.
 */
#include "settings/records/VisualizationRecords.h"

#include "foundation/MorvLog.h"
#include "foundation/SettingsLineReaders.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/RecordFields.h"

namespace kst {

using record_fields::GetRgb;
using record_fields::PutRgb;
using record_fields::WriteFixedRecord;

namespace {

// Field numbers in the order of their text lines, one list per layout. 1055 adds field 5 to 1019,
// 1095 adds 4 and 1100 adds 22; 1091 instead extends 1095 with 13 to 17. Lines are read purely by
// position, so inserting or moving an entry shifts the meaning of the lines after it.
constexpr int k1019[] = {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 18, 19, 20, 21, 23, 24};
constexpr int k1055[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 18, 19, 20, 21, 23, 24};
constexpr int k1095[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 19, 20, 21, 23, 24};
constexpr int k1100[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 19, 20, 21, 22, 23, 24};
constexpr int k1091[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24};

// The index is the field number itself, so slot 0 is a filler for numbering from 1. There is no
// range check: callers pass only numbers from the field lists, which end at 24.
const char* Comment(int field) {
    static const char* const kComments[] = {"",
                                            "//Show track",
                                            "//Show whole track",
                                            "//Number of track points to show when part of trajectory",
                                            "//Show points of track",
                                            "//Show LED and marker connections",
                                            "//Show cent. grav.",
                                            "//Cent. grav. shape",
                                            "//Cent. grav. size",
                                            "//Show average cent. grav.",
                                            "//Color of averaged cent. grav.",
                                            "//Show tracking wnd",
                                            "//Color of tracking wnd",
                                            "//Show nose",
                                            "//Color of nose point",
                                            "//Show tail",
                                            "//Color of tail point",
                                            "//Size of nose and tail point ",
                                            "//Show contour",
                                            "//Fill contour",
                                            "//Fill all contours",
                                            "//Color to fill all found contours",
                                            "//Color track by zone",
                                            "//Contour transpar",
                                            "//Track transpar"};
    return kComments[field];
}

// Returns the address of the boolean inside v, or nullptr when the field is not a flag, which is
// how readers and writers tell the kinds of field apart. The pointer lives only as long as v.
bool* Flag(VisualizationSettings& v, int field) {
    switch (field) {
    case 1: return &v.connectTrackPoints;
    case 2: return &v.wholeTrack;
    case 4: return &v.showTrackPoints;
    case 5: return &v.connections;
    case 6: return &v.showCG;
    case 9: return &v.showAvCG;
    case 11: return &v.showWindow;
    case 13: return &v.showNose;
    case 15: return &v.showTail;
    case 18: return &v.showContour;
    case 19: return &v.fillContour;
    case 20: return &v.fillAll;
    case 22: return &v.colorTrackByZone;
    default: return nullptr;
    }
}

VisualizationSettings::Rgb* Colour(VisualizationSettings& v, int field) {
    switch (field) {
    case 10: return &v.avCGColor;
    case 12: return &v.windowColor;
    case 14: return &v.noseColor;
    case 16: return &v.tailColor;
    case 21: return &v.fillAllColor;
    default: return nullptr;
    }
}

// A shape outside 0 to 4 is dropped, not clamped: loading 7 over a current shape of 2 leaves 2.
void SetShape(VisualizationSettings& v, int shape) {
    if (shape >= 0 && shape <= 4) v.cgShape = shape;
}


} // namespace

// 1038 shares the 1019 list, and a number not named here gets the 1100 list, not an empty one. The
// span refers to constants with static storage, so it may be kept.
std::span<const int> VisualizationRecords::TextFields(int number) {
    switch (number) {
    case 1019:
    case 1038: return k1019;
    case 1055: return k1055;
    case 1095: return k1095;
    case 1091: return k1091;
    default: return k1100;
    }
}

VisualizationRecords::VisualizationRecords(VisualizationAccess& access) : access_(access) {}

// ------------------------------------------------------------------ text form

class VisualizationRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(VisualizationRecords& r) : r_(r) {}

    // Consumes the lines of the block whether or not they are applied, because reading goes on
    // from where this block stops.
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        if (number == 10091) {
            // Two statements fix the order of the reads; as arguments of one call they could be
            // evaluated in either order.
            const bool bottom = ReadInt(file) != 0;
            const bool white = ReadInt(file) != 0;
            if (!reader.IsCheckOnly()) r_.access_.SetGroupViewOptions(bottom, white);
            return;
        }
        const int source = reader.GetCurrentSource();
        VisualizationSettings v;
        // ShouldApply is asked first, so the engine is not queried for a block that is skipped.
        // When Get succeeds, v starts from the current settings, and a 1019 block, for one, leaves
        // nose and tail alone; otherwise v is only a sink for the values read.
        const bool apply = reader.ShouldApply(SettingsScope::PerSource) && r_.access_.Get(source, v);
        float transparency[2] = {r_.access_.GetContourTransparency(), r_.access_.GetTrackTransparency()};
        for (int field : TextFields(number)) {
            if (bool* flag = Flag(v, field); flag != nullptr) {
                *flag = ReadBool(file);
            } else if (VisualizationSettings::Rgb* c = Colour(v, field); c != nullptr) {
                ReadByteTriple(file, (*c)[0], (*c)[1], (*c)[2]);
            } else if (field == 23 || field == 24) {
                // Field 23 lands in slot 0, the contour, and field 24 in slot 1, the track.
                transparency[field - 23] = ReadFloat(file);
            } else {
                const int n = ReadInt(file);
                if (field == 3) v.trackPoints = n;
                if (field == 7) SetShape(v, n);
                if (field == 8) v.cgSize = n;
                if (field == 17) v.noseTailSize = n;
            }
        }
        if (!apply) return;
        r_.access_.Set(source, v);
        r_.access_.SetTransparencies(transparency[0], transparency[1]);
    }

private:
    VisualizationRecords& r_;
};

class VisualizationRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(VisualizationRecords& r) : r_(r) {}

    void Write(std::FILE* file, int number, int source) override {
        using namespace settings_text;
        if (number == 10091) {
            WriteTagLine(file, 10091);
            const bool bottom = r_.access_.GetGroupNameBottom(), white = r_.access_.GetGroupWhiteBackground();
            WriteInt(file, bottom ? 1 : 0, bottom ? "// Group name - bottom left position" : "// Group name - top left position");
            WriteInt(file, white ? 1 : 0, white ? "// Group bgr color - white" : "// Group bgr color - black");
            return;
        }
        VisualizationSettings v;
        // Asked before the tag line goes out, so a source without an engine writes nothing instead
        // of a tag with no lines.
        if (!r_.access_.Get(source, v)) return;
        WriteTagLine(file, number);
        for (int field : TextFields(number)) {
            // Has to precede the Flag test, which also accepts field 1 and would write
            // connectTrackPoints alone. With connectTrackPoints false and showTrackPoints true the
            // line is 1.
            if (field == 1) {
                WriteInt(file, (v.connectTrackPoints || v.showTrackPoints) ? 1 : 0, Comment(1));
            } else if (bool* flag = Flag(v, field); flag != nullptr) {
                WriteInt(file, *flag ? 1 : 0, Comment(field));
            } else if (VisualizationSettings::Rgb* c = Colour(v, field); c != nullptr) {
                WriteColour(file, (*c)[0], (*c)[1], (*c)[2], Comment(field));
            } else if (field == 23 || field == 24) {
                WriteFloat2(file, field == 23 ? r_.access_.GetContourTransparency() : r_.access_.GetTrackTransparency(),
                            Comment(field));
            } else {
                // The last alternative stands for field 17; a new integer field needs its own test
                // here, or noseTailSize is written in its place.
                const int n = field == 3 ? v.trackPoints : field == 7 ? v.cgShape : field == 8 ? v.cgSize : v.noseTailSize;
                WriteInt(file, n, Comment(field));
            }
        }
    }

private:
    VisualizationRecords& r_;
};

// 1019, 1038 and 1055 are registered for reading only. The shared objects keep a reference to this
// VisualizationRecords, which therefore has to outlive their use by the reader and writer.
void VisualizationRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    auto readers = std::make_shared<TextReaders>(*this);
    for (int n : {1019, 1038, 1055, 1091, 1095, 1100, 10091}) reader.RegisterBlockReader(n, readers);
    auto writers = std::make_shared<TextWriters>(*this);
    for (int n : {1091, 1095, 1100, 10091}) writer.RegisterBlockWriter(n, writers);
}

// ------------------------------------------------------------------ binary form

class VisualizationRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(VisualizationRecords& r) : r_(r) {}

    // The block id picks the layout. 10091 carries two integers and no source; the other layouts
    // start with the source number at byte 0.
    void Apply(SettingsBinaryReader&, const BinaryBlock& block) override {
        const ByteView b = block.View();
        if (block.id == 10091) {
            r_.access_.SetGroupViewOptions(b.I32(0) != 0, b.I32(4) != 0);
            return;
        }
        const int source = b.I32(0);
        VisualizationSettings v;
        if (!r_.access_.Get(source, v)) return;
        // Bytes 6 and 7 are padding that puts the two floats at 8 and 12. As v came from Get,
        // setting it back changes just these four photometry values.
        if (block.id == 10099) {
            v.heatMaps = b.U8(4) != 0;
            v.autoY = b.U8(5) != 0;
            v.minY = b.F32(8);
            v.maxY = b.F32(12);
            r_.access_.Set(source, v);
            return;
        }
        v.trackPoints = b.I32(4);
        SetShape(v, b.I32(8));
        v.cgSize = b.I32(12);
        // These offsets hold for the layouts with three colours. In 10089 the floats come before
        // the colours, right after the extra integer at 16, so both values are replaced below.
        float contour = b.F32(28), track = b.F32(32);
        if (block.id == 10089) {
            v.noseTailSize = b.I32(16);
            contour = b.F32(20);
            track = b.F32(24);
            v.avCGColor = GetRgb(b, 28);
            v.windowColor = GetRgb(b, 31);
            v.noseColor = GetRgb(b, 34);
            v.tailColor = GetRgb(b, 37);
            v.fillAllColor = GetRgb(b, 40);
            // The array order is the byte order: five colours of three bytes from 28 end at 43,
            // and the twelve flags fill 43 to 54. showNose, at k = 7, is byte 50.
            bool* flags[] = {&v.connectTrackPoints, &v.wholeTrack, &v.showTrackPoints, &v.connections, &v.showCG,
                             &v.showAvCG, &v.showWindow, &v.showNose, &v.showTail, &v.showContour, &v.fillContour,
                             &v.fillAll};
            for (size_t k = 0; k < std::size(flags); ++k) *flags[k] = b.U8(43 + k) != 0;
        } else {
            v.avCGColor = GetRgb(b, 16);
            v.windowColor = GetRgb(b, 19);
            v.fillAllColor = GetRgb(b, 22);
            std::vector<bool*> flags = {&v.connectTrackPoints, &v.wholeTrack};
            // 10055 has no byte for showTrackPoints, which moves the flags behind it forward by
            // one: connections is byte 38 there and byte 39 in 10097 and 10102.
            if (block.id != 10055) flags.push_back(&v.showTrackPoints);
            for (bool* f : {&v.connections, &v.showCG, &v.showAvCG, &v.showWindow, &v.showContour, &v.fillContour,
                            &v.fillAll})
                flags.push_back(f);
            // Comes last, at index 10 and so byte 46, which leaves the offsets before it the same
            // as in 10097.
            if (block.id == 10102) flags.push_back(&v.colorTrackByZone);
            for (size_t k = 0; k < flags.size(); ++k) *flags[k] = b.U8(36 + k) != 0;
        }
        r_.access_.Set(source, v);
        r_.access_.SetTransparencies(contour, track);
    }

private:
    VisualizationRecords& r_;
};

class VisualizationRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(VisualizationRecords& r) : r_(r) {}

    // Gives no block when the source has no engine; 10091 is built before that test because the
    // group options belong to no source. Fields are appended in order, so a byte added or dropped
    // moves all that Apply reads after it.
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t source, int32_t, int32_t) override {
        ByteWriter w;
        if (id == 10091) {
            w.I32(r_.access_.GetGroupNameBottom() ? 1 : 0);
            w.I32(r_.access_.GetGroupWhiteBackground() ? 1 : 0);
            return w.Take();
        }
        VisualizationSettings v;
        if (!r_.access_.Get(source, v)) return std::nullopt;
        w.I32(source);
        if (id == 10099) {
            w.U8(v.heatMaps ? 1 : 0);
            w.U8(v.autoY ? 1 : 0);
            w.Zeros(2);
            w.F32(v.minY);
            w.F32(v.maxY);
            return w.Take();
        }
        const uint8_t shown = (v.connectTrackPoints || v.showTrackPoints) ? 1 : 0;
        w.I32(v.trackPoints);
        w.I32(v.cgShape);
        w.I32(v.cgSize);
        if (id == 10089) {
            w.I32(v.noseTailSize);
            w.F32(r_.access_.GetContourTransparency());
            w.F32(r_.access_.GetTrackTransparency());
            for (const auto& c : {v.avCGColor, v.windowColor, v.noseColor, v.tailColor, v.fillAllColor}) PutRgb(w, c);
            for (bool f : {shown != 0, v.wholeTrack, v.showTrackPoints, v.connections, v.showCG, v.showAvCG, v.showWindow,
                           v.showNose, v.showTail, v.showContour, v.fillContour, v.fillAllSaved})
                w.U8(f ? 1 : 0);
            // Rounds the 55 bytes written so far up to 56.
            w.Zeros(1);
            return w.Take();
        }
        PutRgb(w, v.avCGColor);
        PutRgb(w, v.windowColor);
        PutRgb(w, v.fillAllColor);
        // Nine colour bytes from 16 end at 25; three zeros bring the contour transparency to 28,
        // where Apply looks for it.
        w.Zeros(3);
        w.F32(r_.access_.GetContourTransparency());
        w.F32(r_.access_.GetTrackTransparency());
        w.U8(shown);
        w.U8(v.wholeTrack ? 1 : 0);
        if (id != 10055) w.U8(v.showTrackPoints ? 1 : 0);
        for (bool f : {v.connections, v.showCG, v.showAvCG, v.showWindow, v.showContour, v.fillContour, v.fillAllSaved})
            w.U8(f ? 1 : 0);
        // With this byte 10102 reaches 47 bytes, against 46 for 10097 and 45 for 10055; the loop
        // then fills each up to 48 with zeros.
        if (id == 10102) w.U8(v.colorTrackByZone ? 1 : 0);
        while (w.bytes().size() < 48) w.U8(0);
        return w.Take();
    }

private:
    VisualizationRecords& r_;
};

void VisualizationRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    for (uint16_t id : {10055, 10089, 10091, 10097, 10099, 10102}) {
        reader.RegisterBlockReader(id, readers);
        writer.RegisterBlockWriter(id, writers);
    }
}

// ------------------------------------------------------------------ record set

class VisualizationRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(VisualizationRecords& r) : r_(r) {}

    // Lays out 44 bytes for 1100 and 1095 alike; another id writes nothing, as does a source
    // without an engine. ApplyVisualisation reads the same offsets.
    void Write(SettingsMemFile& file, int id, int source) override {
        VisualizationSettings v;
        if ((id != 1100 && id != 1095) || !r_.access_.Get(source, v)) return;
        ByteWriter w;
        w.U8((v.connectTrackPoints || v.showTrackPoints) ? 1 : 0);
        w.U8(v.wholeTrack ? 1 : 0);
        w.Zeros(2);
        w.I32(v.trackPoints);
        w.U8(v.showTrackPoints ? 1 : 0);
        w.U8(v.connections ? 1 : 0);
        w.U8(v.showCG ? 1 : 0);
        w.Zeros(1);
        w.I32(v.cgShape);
        w.I32(v.cgSize);
        w.U8(v.showAvCG ? 1 : 0);
        PutRgb(w, v.avCGColor);
        w.U8(v.showWindow ? 1 : 0);
        PutRgb(w, v.windowColor);
        w.U8(v.showContour ? 1 : 0);
        w.U8(v.fillContour ? 1 : 0);
        w.U8(v.fillAllSaved ? 1 : 0);
        PutRgb(w, v.fillAllColor);
        // In 1095 byte 34 stays 0, which keeps both records the same length and the transparencies
        // at 36 and 40.
        w.U8(id == 1100 && v.colorTrackByZone ? 1 : 0);
        w.Zeros(1);
        w.F32(r_.access_.GetContourTransparency());
        w.F32(r_.access_.GetTrackTransparency());
        WriteFixedRecord(file, id, w.Take());
    }

private:
    VisualizationRecords& r_;
};

void VisualizationRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    writer.RegisterWriter(1100, writers);
    writer.RegisterWriter(1095, writers);
}

// The candidates are tried in rising order and a number the set holds twice is passed over, so
// with two 1055 records and one 1100 the 1100 is applied. With no match, or without an engine,
// nothing changes.
void VisualizationRecords::ApplyVisualisation(int source, const SettingsRecordSet& set) {
    int id = 0;
    for (int candidate : {1019, 1038, 1055, 1095, 1100})
        if (set.GetCount(candidate) == 1) {
            id = candidate;
            break;
        }
    VisualizationSettings v;
    if (id == 0 || !access_.Get(source, v)) return;
    const ByteView b = set.GetRecord(id, 0)->PayloadView();
    // 1019 has its own packing: trackPoints is one byte, so 0 to 255, and showCG follows at 3,
    // which starts the integers at 4 instead of 12.
    if (id == 1019) {
        v.connectTrackPoints = b.U8(0) != 0;
        v.wholeTrack = b.U8(1) != 0;
        v.trackPoints = b.U8(2);
        v.showCG = b.U8(3) != 0;
        SetShape(v, b.I32(4));
        v.cgSize = b.I32(8);
        v.showAvCG = b.U8(12) != 0;
        v.avCGColor = GetRgb(b, 13);
        v.showWindow = b.U8(16) != 0;
        v.windowColor = GetRgb(b, 17);
        v.showContour = b.U8(20) != 0;
        v.fillContour = b.U8(21) != 0;
        v.fillAll = b.U8(22) != 0;
        v.fillAllColor = GetRgb(b, 23);
        access_.Set(source, v);
        access_.SetTransparencies(b.F32(28), b.F32(32));
        return;
    }
    v.connectTrackPoints = b.U8(0) != 0;
    v.wholeTrack = b.U8(1) != 0;
    v.trackPoints = b.I32(4);
    // The flags from byte 8 depend on the version, so the offset moves on only past those present.
    // showCG is at 8 in 1038, at 9 in 1055 and at 10 in 1095 and 1100; the shape is at 12 in all
    // four.
    size_t at = 8;
    if (id == 1095 || id == 1100) v.showTrackPoints = b.U8(at++) != 0;
    if (id != 1038) v.connections = b.U8(at++) != 0;
    v.showCG = b.U8(at) != 0;
    SetShape(v, b.I32(12));
    v.cgSize = b.I32(16);
    v.showAvCG = b.U8(20) != 0;
    v.avCGColor = GetRgb(b, 21);
    v.showWindow = b.U8(24) != 0;
    v.windowColor = GetRgb(b, 25);
    v.showContour = b.U8(28) != 0;
    v.fillContour = b.U8(29) != 0;
    v.fillAll = b.U8(30) != 0;
    v.fillAllColor = GetRgb(b, 31);
    if (id == 1100) v.colorTrackByZone = b.U8(34) != 0;
    access_.Set(source, v);
    access_.SetTransparencies(b.F32(36), b.F32(40));
}

// Part 0 of the record holds width and height, part 1 the pixels. A set without exactly one such
// record, or a record with fewer than two parts, returns early and leaves the present flag as it
// was.
void VisualizationRecords::ApplyBackgroundImage(int source, const SettingsRecordSet& set) {
    if (set.GetCount(1036) != 1) return;
    const SettingsRecord* rec = set.GetRecord(1036, 0);
    if (rec->PartCount() < 2) return;
    const ByteView head(rec->Part(0));
    // Held in 64 bits so that a product such as 40000 x 20000 x 4, which is 3.2 billion and beyond
    // a 32-bit int, compares exactly with the byte count.
    const int64_t w = head.I32(0), h = head.I32(4);
    const std::vector<uint8_t>& pixels = rec->Part(1);
    // The image is taken only when the record holds exactly the pixels its size names.
    bool loaded = false;
    // For 640 x 480 both the pixel part and the record's own count have to be 1,228,800.
    if (w > 0 && h > 0 && static_cast<int64_t>(pixels.size()) == w * h * 4 && rec->Count() == w * h * 4) {
        loaded = access_.LoadBackground(source, static_cast<int>(w), static_cast<int>(h), pixels);
    } else {
        KST_LOG(0, "C426", "Background image record of %lld bytes does not match its size %lld x %lld; not taken.",
                static_cast<long long>(pixels.size()), static_cast<long long>(w), static_cast<long long>(h));
    }
    // Reached after a mismatch and after a refused load too, and then reports that there is no
    // background.
    access_.SetBackgroundPresent(source, loaded);
}

} // namespace kst
