/*
 * Writes a recording's settings records as text: for each record a tag line with its id, then its
 * values with a comment behind them. WriteAll goes through the groups in a fixed order, and a
 * record the set lacks leaves out its block. The order also carries data: the LED and marker
 * counts found while writing the trackers limit the averaging lists written later. Many records
 * exist in several forms with different ids, so offsets into the payload depend on the id found.
 * WriteSettingsTextFile runs all this into memory first, then converts the line ends and hands the
 * finished text over for writing.
 */
#include "experiments/extractor/SettingsTextExporter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/settings/SettingsKeys.h"
#include "experiments/extractor/ExtractExport.h"
#include "platform/CLocale.h"
#include "platform/SafeFiles.h"
#include "settings/SettingsBytes.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextWriter.h"

namespace kst {

namespace {

// The record-set version number the export states on its version line.
constexpr int kExportVersion = 30;

// Null both when the record is missing and when it occurs more than once, so a block asked for
// this way is left out rather than filled from an arbitrary copy.
const SettingsRecord* Only(const SettingsRecordSet& set, int id)
{
    return set.GetCount(id) == 1 ? set.GetRecord(id, 0) : nullptr;
}

// The first id of a chain of record forms that the set holds exactly once.
const SettingsRecord* OnlyOfFirst(const SettingsRecordSet& set, std::initializer_list<int> ids)
{
    // The search ends at the first id present, even if it is there twice: two records 1082 and one
    // 1085 give null, not the 1085.
    for (int id : ids) {
        if (set.GetCount(id) > 0) {
            return Only(set, id);
        }
    }
    return nullptr;
}

// The first id of a chain that the set holds at all.
int FirstHeld(const SettingsRecordSet& set, std::initializer_list<int> ids)
{
    // Repeated records are accepted here, unlike above: callers take record 0 or go through them
    // all. The 0 returned for "none" means that no record form may have the id 0.
    for (int id : ids) {
        if (set.GetCount(id) > 0) {
            return id;
        }
    }
    return 0;
}

// Bytes of one part of a variable record (empty when the record has no such part).
std::span<const uint8_t> PartOf(const SettingsRecord& r, size_t part)
{
    // The span owns no bytes, so it must not be used after the record is gone.
    return part < r.PartCount() ? std::span<const uint8_t>(r.Part(part)) : std::span<const uint8_t>();
}

// Byte k of a part, 0 past its end.
int ByteAt(std::span<const uint8_t> bytes, size_t k) { return k < bytes.size() ? bytes[k] : 0; }

} // namespace

// ---------------------------------------------------------------------------------------- line forms

void SettingsTextExporter::Tag(int id, const std::string& title) { settings_text::WriteTagLine(file_, id, title); }

void SettingsTextExporter::Int(int value, const std::string& comment)
{
    settings_text::WriteInt(file_, value, comment.c_str());
}

void SettingsTextExporter::IntThenSpace(int value, const std::string& comment)
{
    platform::ScopedCLocale c;
    // The blank comes after the line end, so it becomes the first character of the next line
    // written.
    std::fprintf(file_, "%d\t%s\n ", value, comment.c_str());
}

void SettingsTextExporter::Real(double value, const std::string& comment)
{
    settings_text::WriteFloat(file_, value, comment.c_str());
}

void SettingsTextExporter::Real1(double value, const std::string& comment)
{
    // In a locale with a decimal comma, 0.5 would be printed as "0,5"; the C locale keeps the
    // point while this object lives.
    platform::ScopedCLocale c;
    std::fprintf(file_, "%.1f\t%s\n", value, comment.c_str());
}

void SettingsTextExporter::Real2(double value, const std::string& comment)
{
    settings_text::WriteFloat2(file_, value, comment.c_str());
}

void SettingsTextExporter::Real3(double value, const std::string& comment)
{
    platform::ScopedCLocale c;
    std::fprintf(file_, "%.3f\t%s\n", value, comment.c_str());
}

void SettingsTextExporter::Text(const std::string& value, const std::string& comment)
{
    // A stored name is one value line whatever bytes it holds.
    std::string v = value;
    // A line break inside the value would split it and shift the lines that follow. Replacing it
    // by a space keeps the length, so a length line written before the text stays right.
    std::replace_if(v.begin(), v.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, ' ');
    settings_text::WriteWord(file_, v, comment.c_str());
}

void SettingsTextExporter::Colour(ByteView b, size_t at, const std::string& comment)
{
    // Red, green and blue are three bytes in a row starting at the given offset.
    settings_text::WriteColour(file_, b.U8(at), b.U8(at + 1), b.U8(at + 2), comment.c_str());
}

void SettingsTextExporter::Colour(const uint8_t* rgb, const std::string& comment)
{
    // This form serves colours put together by the caller; rgb must point to three readable bytes.
    settings_text::WriteColour(file_, rgb[0], rgb[1], rgb[2], comment.c_str());
}

void SettingsTextExporter::BarEnds(ByteView b, size_t at, const std::string& comment)
{
    // The four numbers take 16 bytes from the given offset and share one line.
    platform::ScopedCLocale c;
    std::fprintf(file_, "%d\t%d\t%d\t%d\t%s\n", b.I32(at), b.I32(at + 4), b.I32(at + 8), b.I32(at + 12),
                 comment.c_str());
}

void SettingsTextExporter::Pair(int a, int b, const std::string& comment)
{
    platform::ScopedCLocale c;
    std::fprintf(file_, "%d\t%d\t%s\n", a, b, comment.c_str());
}

// ---------------------------------------------------------------------------------------- the order

void SettingsTextExporter::WriteAll(std::FILE* file, const SettingsRecordSet& set, int dialogView)
{
    // The line functions write to this member, so they may be called only while WriteAll runs. The
    // file remains the caller's: it is flushed at the end but not closed.
    file_ = file;
    view_ = dialogView;
    // The trackers and markers must come before the visualisation, which uses the counts they
    // store. The view set above is a starting value that WriteCommon replaces when the set holds a
    // view record.
    WriteCommon(set, dialogView);
    WriteCameras(set);
    WriteCalibration(set);
    WriteTrackers(set, dialogView);
    WriteMarkers(set, dialogView);
    WriteVisualisation(set);
    WriteArena(set);
    WriteZones(set);
    WriteSequences(set);
    WriteEvents(set);
    WriteCombinations(set);
    WriteInputEvents(set);
    WriteTail(set);
    std::fflush(file_);
    file_ = nullptr;
}

void SettingsTextExporter::WriteCommon(const SettingsRecordSet& set, int /*dialogView*/)
{
    if (const SettingsRecord* r = Only(set, 1000)) {
        const ByteView b = r->PayloadView();
        settings_text::WriteFileHeader(file_);
        Tag(1000, "//Common settings");
        // This line states the export's own number instead of a value from the record, whose
        // fields are read from offset 4 on.
        Int(kExportVersion, "//Version number");
        Int(b.I32(4), "//Number of sources");
        Int(b.I32(8), "//Camera framerate");
        Int(b.I32(12), "// File play speed");
        Int(b.I32(16), keys::kTrackingMode);
        Int(b.I32(20), "//Independent 3D");
    }
    // Recordings of this program carry the compression as 1093.
    if (const SettingsRecord* r = Only(set, 1001)) {
        const ByteView b = r->PayloadView();
        Tag(1001, "//Video compression common settings");
        Int(b.I32(0), "//Compression");
        Int(b.I32(4), "//MJPEG quality");
        Int(b.I32(8), "//MPEG quality");
    } else if (const SettingsRecord* q = set.GetCount(1001) == 0 ? Only(set, 1093) : nullptr) {
        Tag(1093, "//Video compression common settings");
        Int(q->PayloadView().I32(0), "//MPEG quality");
    }
    if (const SettingsRecord* r = Only(set, 1003)) {
        const ByteView b = r->PayloadView();
        Tag(1003, "//Experiment common settings");
        Int(b.I32(0), "//Sending coords to QRD");
        Int(b.I32(4), "//Single or multiple animals");
    }
    if (const SettingsRecord* r = Only(set, 1080)) {
        const std::span<const uint8_t> bytes = PartOf(*r, 0);
        // The path ends at the first zero byte or, without one, at the end of the part, so the
        // search never leaves the record.
        const std::string path(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0}));
        Tag(1080, "//Rec Folder");
        // The stated length counts a closing zero that is not written: "/data" gives 6.
        Int(static_cast<int>(path.size()) + 1, "//Path String Length");
        Text(path, "//Data Path");
    }
    if (const SettingsRecord* r = OnlyOfFirst(set, {1082, 1085})) {
        const ByteView b = r->PayloadView();
        Tag(r->Id(), "//Start and Stop Conditions");
        // The two forms differ in layout as well as in id. 1082 has no input fields, so its stop
        // group begins at 16; 1085 keeps the start input there and its stop group begins at 20.
        if (r->Id() == 1082) {
            Int(b.I32(0), b.I32(0) != 0 ? "//Start recording after time period" : "//Start recording when Rec button pressed");
            Int(b.I32(4), "//Hours");
            Int(b.I32(8), "//Minutes");
            Int(b.I32(12), "//Seconds");
            Int(b.I32(16), b.I32(16) != 0 ? "//Stop recording after time period"
                                          : "//Stop recording when Stop Rec button pressed");
            Int(b.I32(20), "//Hours");
            Int(b.I32(24), "//Minutes");
            Int(b.I32(28), "//Seconds");
        } else {
            static const char* const kStart[] = {"//Start recording when Rec button pressed",
                                                 "//Start recording after time period", "//Start recording at the input"};
            static const char* const kStop[] = {"//Stop recording when Stop Rec button pressed",
                                                "//Stop recording after time period", "//Stop recording at the input"};
            const int start = b.I32(0);
            const int stop = b.I32(20);
            // The number also selects the comment, so it is checked against the three texts before
            // the array is read.
            if (start >= 0 && start <= 2) Int(start, kStart[start]);
            Int(b.I32(4), "//Hours");
            Int(b.I32(8), "//Minutes");
            Int(b.I32(12), "//Seconds");
            // The inputs belong to the block as the settings reader reads it.
            Int(b.I32(16), "//Start Input");
            if (stop >= 0 && stop <= 2) Int(stop, kStop[stop]);
            Int(b.I32(24), "//Hours");
            Int(b.I32(28), "//Minutes");
            Int(b.I32(32), "//Seconds");
            Int(b.I32(36), "//Stop Input");
        }
    }
    if (const SettingsRecord* r = Only(set, 1004)) {
        const ByteView b = r->PayloadView();
        Tag(1004, "//View info");
        // The view, sequence count and event count are kept in members as well as written. The
        // dialogView argument used for the tracker and marker blocks is not affected.
        view_ = b.I32(0);
        sequenceCount_ = b.I32(16);
        eventCount_ = b.I32(20);
        Int(view_, "//View num");
        Int(b.I32(4), "//Src type");
        Int(b.I32(8), "//Num arenas");
        Real2(b.F32(12), "//Arena transpar");
        Int(sequenceCount_, "//Num zone sequences");
        Int(eventCount_, "//Num tracking events");
    }
}

void SettingsTextExporter::WriteCameras(const SettingsRecordSet& set)
{
    if (const SettingsRecord* r = Only(set, 1007)) {
        const ByteView b = r->PayloadView();
        Tag(1007, "//Stingray camera");
        Int(b.U8(0), "//Trig");
        Int(b.I32(8), "//Frame width");
        Int(b.I32(12), "//Frame height");
        Int(b.U8(16), "//Auto gain");
        Int(b.I32(20), "//Gain");
        Int(b.U8(24), "//Auto white balance");
        Int(b.I32(28), "//White balance CR");
        Int(b.I32(32), "//White balance CB");
        Int(b.U8(36), "//Auto brightness");
        Int(b.I32(40), "//Brightness");
        Int(b.I32(44), "//Shutter");
        Int(b.I32(48), "//Gamma");
        Int(b.I32(52), "//Sharpness");
        Int(b.I32(56), "//Saturation");
        Int(b.I32(60), "//Hue");
    }
    // Both forms share one layout and differ only in id and title. Unlike the camera block above,
    // there is no automatic brightness flag at 36, so the brightness itself lies there and the
    // later fields move up.
    if (const int pike = FirstHeld(set, {1040, 1048}); pike != 0) {
        const ByteView b = set.GetRecord(pike, 0)->PayloadView();
        Tag(pike, pike == 1040 ? "//Pike camera" : "//Pike camera high res");
        Int(b.U8(0), "//Trig");
        Int(b.I32(8), "//Frame width");
        Int(b.I32(12), "//Frame height");
        Int(b.U8(16), "//Auto gain");
        Int(b.I32(20), "//Gain");
        Int(b.U8(24), "//Auto white balance");
        Int(b.I32(28), "//White balance CR");
        Int(b.I32(32), "//White balance CB");
        Int(b.I32(36), "//Brightness");
        Int(b.I32(40), "//Shutter");
        Int(b.I32(44), "//Gamma");
        Int(b.I32(48), "//Saturation");
        Int(b.I32(52), "//Hue");
    }
    if (const SettingsRecord* r = Only(set, 1079)) {
        const ByteView b = r->PayloadView();
        Tag(1079, "//PGR FireFly color camera");
        Int(b.I32(0), "//Framerate");
        Int(b.I32(4), "//Frame width");
        Int(b.I32(8), "//Frame height");
        Int(b.I32(12), "//Gain");
        Int(b.U8(16), "//Auto brightness");
        Int(b.I32(20), "//Brightness");
        Int(b.I32(24), "//White balance red value");
        Int(b.I32(28), "//White balance blue value");
        Real3(b.F32(32), "//Shutter");
    }
    if (const SettingsRecord* r = Only(set, 1008)) {
        const ByteView b = r->PayloadView();
        const auto& v = version_;
        Tag(1008, "//File settings");
        Text("NA", "//File name"); // the recording's own path is not part of its settings
        if (v[0] == 3 && v[1] == 0 && v[2] == 0 && v[3] == 0) {
            Int(b.U8(512), "//Brightness");
            Int(b.U8(513), "//Contrast");
        } else if (v[0] > 3 || (v[0] == 3 && v[1] >= 0 && v[2] >= 0 && v[3] > 0)) {
            Real2(b.U8(512) / 10.0, "//Brightness");
            Real2(b.U8(513) / 10.0, "//Contrast");
        }
    }
    if (const SettingsRecord* r = Only(set, 1009)) {
        const ByteView b = r->PayloadView();
        Tag(1009, "//DVR settings");
        Int(b.U8(0), keys::kOutputAvi);
        Int(b.U8(1), keys::kOutputDvt);
        Int(b.U8(2), keys::kTimecodeVisible);
        // This flag sits in the byte after the three colour bytes at 12 to 14, but its line
        // belongs with the other flags. The order of the lines is therefore not the order of the
        // offsets.
        Int(b.U8(15), keys::kFrameNumberVisible);
        Int(b.I32(4), keys::kTimecodeLocation);
        Int(b.I32(8), keys::kTimecodeFormat);
        Colour(b, 12, keys::kTimecodeColor);
        Int(b.U8(16), keys::kFilenameVisible);
        Int(b.I32(20), keys::kFilenameLocation);
        Colour(b, 24, keys::kFilenameColor);
    }
    if (const SettingsRecord* r = Only(set, 1041)) {
        const ByteView b = r->PayloadView();
        Tag(1041, "//Sync digital outputs");
        Int(b.U8(0), "//Output sync pulse");
        Int(b.I32(4), "//N frames between sync output pulses");
        Int(b.U8(8), "//Output record level");
    }
}

void SettingsTextExporter::WriteCalibration(const SettingsRecordSet& set)
{
    if (const SettingsRecord* r = Only(set, 1010)) {
        const ByteView b = r->PayloadView();
        Tag(1010, "//Calib settings");
        Int(b.U8(0), "//Use calib");
        Int(b.I32(4), "//Calib units");
        Int(b.I32(8), "//Calib type");
        Colour(b, 12, "//Calib bars color");
    }
    if (const SettingsRecord* r = Only(set, 1011)) {
        const ByteView b = r->PayloadView();
        Tag(1011, "//One-bar calib");
        BarEnds(b, 0, "//Bar ends");
        Real2(b.F64(16), "//Num units");
    }
    if (const SettingsRecord* r = Only(set, 1012)) {
        const ByteView b = r->PayloadView();
        Tag(1012, "//Two-bar calib (horiz and vert)");
        BarEnds(b, 0, "//Horiz bar ends");
        // Each bar takes 24 bytes: four ends of 4 bytes, then an 8-byte length. That puts the
        // second bar at 24 and its length at 40.
        Real2(b.F64(16), "//Num horiz units");
        BarEnds(b, 24, "//Vert bar ends");
        Real2(b.F64(40), "//Num vert units");
    }
}

void SettingsTextExporter::WriteTrackers(const SettingsRecordSet& set, int dialogView)
{
    // The later forms insert fields: 1045 adds one after the threshold, and 1072 adds a maximum
    // area as well. Everything behind an insertion moves by 4 bytes, which the running offset
    // takes care of.
    if (const int id = FirstHeld(set, {1014, 1045, 1072}); id != 0) {
        const ByteView b = set.GetRecord(id, 0)->PayloadView();
        Tag(id, "//Whole body tracker");
        Int(b.I32(0), keys::kObjectBackgroundType);
        Int(b.U8(4), keys::kBodyThreshold);
        size_t at = 8; // the fields after the threshold, in the form's layout
        if (id != 1014) {
            Int(b.I32(8), keys::kContTreatment);
            at = 12;
        }
        // For 1014 the filter is at 8 and the motion flag at 20. For 1072 the filter is at 12, the
        // minimum area at 20, the maximum area at 24 and the motion flag at 28.
        Int(b.I32(at), keys::kDetailFilter);
        Int(b.U8(at + 4), keys::kCloseContourLevel);
        Int(b.I32(at + 8), keys::kBodyMinArea);
        at += 12;
        if (id == 1072) {
            Int(b.I32(at), keys::kBodyMaxArea);
            at += 4;
        }
        Int(b.U8(at), keys::kMotionMeasure);
        Int(b.U8(at + 1), keys::kUseBackground);
        // From here the fields are packed without gaps: two flag bytes, then four colours of 3
        // bytes each, hence the steps 2, 5, 8 and 11.
        Colour(b, at + 2, keys::kBodyTrackColor);
        Colour(b, at + 5, keys::kBodyCGColor);
        Colour(b, at + 8, keys::kBodyContourColor);
        Colour(b, at + 11, keys::kBodyFillColor);
    }
    // The MMF blocks are written for view 0 only; for other views the record is ignored even if
    // the set holds it.
    if (const SettingsRecord* r = dialogView == 0 ? Only(set, 1034) : nullptr) {
        const ByteView b = r->PayloadView();
        Tag(1034, "//MMF data for for whole body tracking");
        Int(b.U8(0), keys::kSendBodyCGToMMF);
        Int(b.U8(1), keys::kSendMotionToMMF);
    }
    if (const SettingsRecord* r = OnlyOfFirst(set, {1015, 1073})) {
        const ByteView b = r->PayloadView();
        const bool current = r->Id() == 1073;
        Tag(r->Id(), "//LED tracker - general settings");
        Int(b.I32(0), "//Max num LED");
        Int(b.U8(4), keys::kUseAutoColorsLED);
        Int(b.U8(5), keys::kUseDetailFilterLED);
        Int(b.I32(8), keys::kLEDMinArea);
        if (current) Int(b.I32(12), keys::kLEDMaxArea);
        // The maximum area of the current form takes the four bytes at 12 and pushes the threshold
        // to 16.
        Int(b.U8(current ? 16 : 12), keys::kLEDThreshold);
    }
    if (const SettingsRecord* r = Only(set, 1016)) {
        // The tracker has three LEDs: a longer list in a damaged record is cut there.
        ledCount_ = std::clamp(r->Count(), 0, kMaxLEDs);
        // The count stored just above also limits the MMF block below and the averaging list in
        // WriteVisualisation. Both rely on this record having been handled first.
        Tag(1016, "//LED tracker - single LED settings");
        Int(ledCount_, "//Max num LED");
        const std::span<const uint8_t> flags = PartOf(*r, 0);
        // A part shorter than the count reads as 0 past its end, so each counted LED still gets
        // its line and the stated number holds.
        for (int k = 0; k < ledCount_; ++k) Int(ByteAt(flags, static_cast<size_t>(k)), keys::LED(k + 1, keys::kLEDActiveSuffix));
        const char* const suffixes[] = {keys::kLEDTargetColorSuffix, keys::kLEDTrackColorSuffix, keys::kLEDCGColorSuffix,
                                        keys::kLEDContourColorSuffix, keys::kLEDFillColorSuffix};
        // Part 0 holds the flags, so colour list 0 is in part 1 and list 4 in part 5. The suffixes
        // must stay in the order of the parts. One list is written for all LEDs before the next
        // begins.
        for (size_t list = 0; list < 5; ++list) {
            const std::span<const uint8_t> colours = PartOf(*r, list + 1);
            for (int k = 0; k < ledCount_; ++k) {
                // The second LED (k = 1) has its colour in bytes 3, 4 and 5.
                const size_t at = 3 * static_cast<size_t>(k);
                const uint8_t rgb[3] = {static_cast<uint8_t>(ByteAt(colours, at)), static_cast<uint8_t>(ByteAt(colours, at + 1)),
                                        static_cast<uint8_t>(ByteAt(colours, at + 2))};
                Colour(rgb, keys::LED(k + 1, suffixes[list]));
            }
        }
    }
    if (const SettingsRecord* r = dialogView == 0 ? Only(set, 1032) : nullptr) {
        const std::span<const uint8_t> flags = PartOf(*r, 0);
        // The flags are indexed directly below, without ByteAt, so the count must not exceed the
        // bytes present.
        const int n = std::min(ledCount_, static_cast<int>(flags.size()));
        Tag(1032, "//MMF data for for LED tracking");
        Int(n, "//Max num LED");
        for (int k = 0; k < n; ++k) Int(flags[static_cast<size_t>(k)], keys::LED(k + 1, keys::kLEDCGToMMFSuffix));
    }
    WriteConnections(set, 1050, 1053, 1063, "//LED Connection %d", " LED 1", " LED 2", " name");
}

void SettingsTextExporter::WriteMarkers(const SettingsRecordSet& set, int dialogView)
{
    // Recordings of this program carry the current form 1088 of the general settings.
    if (const SettingsRecord* r = OnlyOfFirst(set, {1017, 1066, 1074, 1088})) {
        const ByteView b = r->PayloadView();
        // The clamped number limits the lists below and the averaging list later. The line written
        // for this field shows the stored number itself.
        markerCount_ = std::clamp(b.I32(0), 0, kMaxMarkers);
        Tag(r->Id(), "//Marker tracker - general settings");
        Int(b.I32(0), "//Max num markers");
        Int(b.U8(4), keys::kUseAutoColorsMarkers);
        // Offset 8 changes its meaning between forms: in 1017 it is the minimum area, later a
        // filter level. 1066 and 1074 have the minimum area at 12, and 1074 adds the maximum at
        // 16. 1088 has neither, as its sizes come per marker in record 1089.
        if (r->Id() == 1017) {
            Int(b.U8(5), "//Use detail filter Markers");
            Int(b.I32(8), "//Markers min area");
        } else {
            Int(b.I32(8), keys::kDetailFilterLevelMarkers);
            if (r->Id() != 1088) Int(b.I32(12), "//Markers min area");
            if (r->Id() == 1074) Int(b.I32(16), "//Markers max area");
        }
    }
    // The marker lists hold as many markers as the general settings name and the list itself has.
    const auto count = [this](const SettingsRecord& r, size_t part, size_t perMarker) {
        // The division drops an incomplete last marker: a colour part of 10 bytes at 3 bytes per
        // marker counts as 3.
        return std::min(markerCount_, static_cast<int>(PartOf(r, part).size() / perMarker));
    };
    if (const SettingsRecord* r = Only(set, 1018)) {
        int n = markerCount_;
        // Parts 0 and 2 hold one byte per marker, the other five a colour of three. Taking the
        // smallest count keeps the loops below inside every part: with 12 markers and one colour
        // part of only 30 bytes, n becomes 10.
        for (size_t part = 0; part < 7; ++part) n = std::min(n, count(*r, part, part == 0 || part == 2 ? 1 : 3));
        Tag(1018, "//Marker tracker - single marker settings");
        Int(n, "//Max num markers");
        const auto flags = [&](size_t part, const char* suffix) {
            for (int k = 0; k < n; ++k) Int(PartOf(*r, part)[static_cast<size_t>(k)], keys::Marker(k + 1, suffix));
        };
        const auto colours = [&](size_t part, const char* suffix) {
            for (int k = 0; k < n; ++k) Colour(ByteView(PartOf(*r, part)), 3 * static_cast<size_t>(k), keys::Marker(k + 1, suffix));
        };
        // One property is written for all markers before the next one follows. The threshold goes
        // through the flag function because it, too, is a single byte per marker.
        flags(0, keys::kMarkerActiveSuffix);
        colours(1, keys::kMarkerTargetColorSuffix);
        flags(2, keys::kMarkerThresholdSuffix);
        colours(3, keys::kMarkerTrackColorSuffix);
        colours(4, keys::kMarkerCGColorSuffix);
        colours(5, keys::kMarkerContourColorSuffix);
        colours(6, keys::kMarkerFillColorSuffix);
    }
    if (const SettingsRecord* r = Only(set, 1043)) {
        const int n = count(*r, 0, 1);
        Tag(1043, "//Marker tracker - single marker sensitivity settings");
        Int(n, "//Max num markers");
        for (int k = 0; k < n; ++k) Int(PartOf(*r, 0)[static_cast<size_t>(k)], keys::Marker(k + 1, keys::kMarkerSensitivitySuffix));
    }
    if (const SettingsRecord* r = Only(set, 1065)) {
        // Twelve groups whatever the count says, as far as the record holds them.
        const int groups = std::min({kMaxMarkers, std::max(r->Count(), 0), static_cast<int>(PartOf(*r, 0).size() / 2)});
        Tag(1065, "//Marker tracker - single marker advanced tracking settings");
        Int(markerCount_, "//Max num markers");
        const ByteView hue(PartOf(*r, 0));
        // The number of groups is limited by the hue part at two bytes each, so the 16-bit reads
        // stay inside it. The other parts go through ByteAt and give 0 when they are shorter. Here
        // all values of one marker stand together, unlike the block of single marker settings.
        for (int k = 0; k < groups; ++k) {
            const size_t i = static_cast<size_t>(k);
            // The cast restores the sign of the stored 16 bits: 0xFFFF is written as -1, not as
            // 65535.
            Int(static_cast<int16_t>(hue.U16(2 * i)), keys::Marker(k + 1, keys::kMarkerHueSuffix));
            Int(ByteAt(PartOf(*r, 1), i), keys::Marker(k + 1, keys::kMarkerHToleranceSuffix));
            Int(ByteAt(PartOf(*r, 2), i), keys::Marker(k + 1, keys::kMarkerSaturationSuffix));
            Int(ByteAt(PartOf(*r, 3), i), keys::Marker(k + 1, keys::kMarkerSToleranceSuffix));
            Int(ByteAt(PartOf(*r, 4), i), keys::Marker(k + 1, keys::kMarkerValueSuffix));
            Int(ByteAt(PartOf(*r, 5), i), keys::Marker(k + 1, keys::kMarkerVToleranceSuffix));
        }
    }
    // The sizes of recordings of this program, in the settings file's block.
    if (const SettingsRecord* r = Only(set, 1089)) {
        // Minimum and maximum are separate lists of 4-byte numbers. The shorter one sets the
        // count, since each marker writes a value from both.
        const int n = std::min(count(*r, 0, 4), count(*r, 1, 4));
        const ByteView mins(PartOf(*r, 0)), maxes(PartOf(*r, 1));
        Tag(1089, "//Marker tracker - single marker size settings");
        Int(n, "//Max num markers");
        for (int k = 0; k < n; ++k) {
            Int(mins.I32(4 * static_cast<size_t>(k)), keys::Marker(k + 1, keys::kMarkerMinSizeSuffix));
            Int(maxes.I32(4 * static_cast<size_t>(k)), keys::Marker(k + 1, keys::kMarkerMaxSizeSuffix));
        }
    }
    if (const SettingsRecord* r = dialogView == 0 ? Only(set, 1033) : nullptr) {
        const int n = count(*r, 0, 1);
        Tag(1033, "//MMF data for for marker tracking");
        Int(n, "//Max num markers");
        for (int k = 0; k < n; ++k) Int(PartOf(*r, 0)[static_cast<size_t>(k)], keys::Marker(k + 1, keys::kMarkerCGToMMFSuffix));
    }
    WriteConnections(set, 1049, 1052, 1062, "//Marker Connection %d", " Marker 1", " Marker 2", " name");
}

void SettingsTextExporter::WriteConnections(const SettingsRecordSet& set, int older, int middle, int current,
                                            const char* title, const char* end1, const char* end2, const char* nameSuffix)
{
    // Serves LED, marker and 3D connections, which share three layouts. Only the first id present
    // is used, but each of its records becomes a block of its own, numbered from 1.
    const int id = FirstHeld(set, {older, middle, current});
    for (int k = 0; id != 0 && k < set.GetCount(id); ++k) {
        const ByteView b = set.GetRecord(id, k)->PayloadView();
        char head[64];
        // The title must contain exactly one %d, which takes the block number. A longer title
        // would be cut at 63 characters.
        std::snprintf(head, sizeof head, title, k + 1);
        const std::string t = head;
        Tag(id, t);
        // Offsets of the end points and the colour in the form's layout.
        size_t at = 0;
        // The oldest form starts with the end points at 0 and 4 and the colour at 8. The middle
        // form puts an index in front, which moves them to 4, 8 and 12. The current form also has
        // a name of up to 52 bytes at 4, which moves them to 56, 60 and 64.
        if (id != older) {
            Int(b.I32(0), t + " Index");
            at = 4;
        }
        if (id == current) {
            std::string name;
            // The name ends at its first zero byte or after 52 bytes, so a name that fills its
            // field needs no closing zero.
            for (size_t c = 4; c < 56 && b.U8(c) != 0; ++c) name.push_back(static_cast<char>(b.U8(c)));
            Text(name, t + nameSuffix);
            at = 56;
        }
        // End points are stored from 0 and written from 1: stored 0 and 2 become 1 and 3.
        Int(b.I32(at) + 1, t + end1);
        Int(b.I32(at + 4) + 1, t + end2);
        Colour(b, at + 8, t + " color");
    }
}

void SettingsTextExporter::WriteVisualisation(const SettingsRecordSet& set)
{
    // If a set holds several forms, the one listed first wins, and its first record is used.
    const int id = FirstHeld(set, {1019, 1038, 1055, 1095, 1100});
    if (id != 0) {
        const ByteView b = set.GetRecord(id, 0)->PayloadView();
        Tag(id, "//Tracking visualiz");
        const bool first = id == 1019;
        Int(b.U8(0), "//Show track");
        // Place of the centre of gravity flag in the forms after 1019. Added flags in front of it
        // move it from 8 in 1038 to 9 in 1055 and 10 in 1095 and 1100.
        size_t cg = 8;
        if (id == 1095 || id == 1100) {
            // The current forms, in the lines the settings file gives them, with the space every
            // form puts before the line that follows the whole-track line.
            IntThenSpace(b.U8(1), "//Show whole track");
            Int(b.I32(4), "//Number of track points to show when part of trajectory");
            Int(b.U8(8), "//Show points of track");
            Int(b.U8(9), "//Show LED and marker connections");
            cg = 10;
        } else {
            IntThenSpace(b.U8(1), "//Show whole track");
            Int(first ? b.U8(2) : b.I32(4), "//Track points to show");
            if (id == 1055) {
                Int(b.U8(8), "//Show LED and marker connections");
                cg = 9;
            }
        }
        // 1019 packs its fields tighter than the later forms.
        const size_t shape = first ? 4 : 12, avcg = first ? 12 : 20, wnd = first ? 16 : 24, contour = first ? 20 : 28;
        // In 1019 this flag is byte 3, and the fields from here on lie 8 bytes lower than in the
        // later forms: the shape at 4 instead of 12, the contour flags at 20 instead of 28, the
        // transparencies at 28 and 32 instead of 36 and 40.
        Int(b.U8(first ? 3 : cg), "//Show cent. grav.");
        Int(b.I32(shape), "//Cent. grav. shape");
        Int(b.I32(shape + 4), "//Cent. grav. size");
        Int(b.U8(avcg), keys::kShowAvCG);
        // The three colour bytes directly follow their flag, as they do for the tracking window.
        Colour(b, avcg + 1, keys::kAvCGColor);
        Int(b.U8(wnd), "//Show tracking wnd");
        Colour(b, wnd + 1, "//Color of tracking wnd");
        Int(b.U8(contour), "//Show contour");
        Int(b.U8(contour + 1), "//Fill contour");
        Int(b.U8(contour + 2), "//Fill all contours");
        Colour(b, contour + 3, "//Color to fill all found contours");
        // The fill colour ends at byte 33, and 1100 uses the byte after it, in front of the number
        // at 36. The other forms write no such line.
        if (id == 1100) Int(b.U8(34), "//Color track by zone");
        Real2(b.F32(first ? 28 : 36), "//Contour transpar");
        Real2(b.F32(first ? 32 : 40), "//Track transpar");
    }
    if (const SettingsRecord* r = Only(set, 1020)) {
        // The LED count comes from the tracker block, so the list is never longer than the LEDs
        // described there or the bytes held here.
        const int n = std::min(ledCount_, static_cast<int>(PartOf(*r, 0).size()));
        Tag(1020, "//LED for averaged cent. grav.");
        Int(n, "//Max num LED");
        for (int k = 0; k < n; ++k) Int(PartOf(*r, 0)[static_cast<size_t>(k)], keys::LED(k + 1, keys::kLEDAvCGSuffix));
    }
    if (const SettingsRecord* r = Only(set, 1021)) {
        const int n = std::min(markerCount_, static_cast<int>(PartOf(*r, 0).size()));
        Tag(1021, "//Markers for averaged cent. grav.");
        Int(n, "//Max num markers");
        for (int k = 0; k < n; ++k) Int(PartOf(*r, 0)[static_cast<size_t>(k)], keys::MarkerAvCG(k + 1));
    }
}

void SettingsTextExporter::WriteTail(const SettingsRecordSet& set)
{
    if (const SettingsRecord* r = Only(set, 1037)) {
        Tag(1037, "//Speed window size common settings");
        Real(r->PayloadView().F64(0), keys::kSpeedWindow);
    }
    if (const SettingsRecord* r = Only(set, 1039)) {
        Tag(1039, "//Frame size size common settings");
        Int(r->PayloadView().I32(0), "//Frame W");
        Int(r->PayloadView().I32(4), "//Frame H");
    }
    if (const SettingsRecord* r = Only(set, 1044)) {
        const ByteView b = r->PayloadView();
        Tag(1044, "//3D settings");
        // Board width and height are stored one lower than they are written: a stored 8 gives 9.
        Int(b.I32(0) + 1, "//Board width");
        Int(b.I32(4) + 1, "//Board height");
        Real(b.F32(8), "//Square size");
        Int(b.I32(12), "//N calib frames");
        Int(b.I32(16), "//Time delay between calibration frames");
        Int(b.I32(20), "//Time delay after reference frame");
        Int(b.U8(24), "//Measure reference frame quality");
        Int(b.U8(25), "//Vertical reference");
        Int(b.U8(26), "//Do advanced calib");
    }
    // Several copies are accepted here, and the first is used, in contrast to the blocks above
    // that need exactly one.
    if (set.GetCount(1047) > 0) {
        const ByteView b = set.GetRecord(1047, 0)->PayloadView();
        Tag(1047, "//3D reconstruct settings");
        Int(b.U8(0), "//use advanced calib");
        Int(b.U8(1), "//Record 3D reconstruction online");
        Int(b.U8(2), "//Connect 3D points");
        Int(b.U8(3), "//2D Data source");
        Real(b.F64(8), "//Reconstruction threshold");
        Real(b.F64(16), "//Reconstruction precise threshold");
    }
    WriteConnections(set, 1046, 1051, 1061, "//3D Connection %d", " Mrk 1", " Mrk 2", " Name");
    if (set.GetCount(1060) > 0) {
        const ByteView b = set.GetRecord(1060, 0)->PayloadView();
        const int system = b.I32(0);
        std::string name;
        // The name field runs from byte 4 to 23, so at most 20 characters are taken when no zero
        // byte ends it earlier.
        for (size_t c = 4; c < 24 && b.U8(c) != 0; ++c) name.push_back(static_cast<char>(b.U8(c)));
        // This name is printed directly below and not through Text, so its line breaks have to be
        // replaced here to keep it on one line.
        std::replace_if(name.begin(), name.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, ' ');
        Tag(1060, "//Ext Data Sender Param");
        // Only the system numbers -1 and 0 have a line of their own; for another number the block
        // holds just the name.
        if (system == -1) Int(-1, "// No External system");
        if (system == 0) Int(0, "// TDT system");
        std::fprintf(file_, "%s\n", name.c_str());
    }
    // When both forms are present, 1075 wins and the two extra options of 1092 are not written.
    if (set.GetCount(1075) > 0) {
        Tag(1075, "//Common settings for events");
        Int(set.GetRecord(1075, 0)->PayloadView().U8(0), "// Compute events when armed for remote recording");
    } else if (set.GetCount(1092) > 0) {
        // Recordings of this program carry the event options in their current form.
        const ByteView b = set.GetRecord(1092, 0)->PayloadView();
        Tag(1092, "//Common settings for events");
        Int(b.U8(0), "// Compute events when armed for remote recording");
        Int(b.U8(1), "//Interrupt events if object disappears");
        Int(b.I32(4), "//Max wait time before interrupting");
    }
}

platform::FileResult WriteSettingsTextFile(const std::string& path, SettingsTextExporter& exporter,
                                           const SettingsRecordSet& set, int dialogView)
{
    // Checked before any text is built, so a target that may not be written costs no work and
    // returns its reason to the caller.
    if (platform::FileResult target = CheckExtractTarget(path); !target) return target;
    char* bytes = nullptr;
    size_t size = 0;
    // The whole text is built in memory first, so an error during the export returns before the
    // target file is written.
    std::FILE* memory = open_memstream(&bytes, &size);
    if (memory == nullptr) {
        return platform::FileResult::FromErrno(path, errno);
    }
    exporter.WriteAll(memory, set, dialogView);
    // The error state must be read before the stream is closed, since the stream is gone
    // afterwards.
    const bool failed = std::ferror(memory) != 0;
    // Closing also completes the buffer: bytes and size may be relied on only after this call.
    std::fclose(memory);
    std::string text;
    // Leaves room for one added character per 16; with shorter lines the string simply grows.
    text.reserve(size + size / 16);
    for (size_t k = 0; k < size; ++k) {
        // Each line end becomes a carriage return and a line feed: "a\nb\n" grows from 4 to 6
        // bytes. The writers above must therefore use a plain line feed, or the carriage return
        // would be doubled.
        if (bytes[k] == '\n') text.push_back('\r');
        text.push_back(bytes[k]);
    }
    // The buffer made by open_memstream belongs to the caller. It is freed before the error test
    // so that both ways out release it.
    std::free(bytes);
    if (failed) {
        return platform::FileResult::Fail(path + ": out of memory");
    }
    return platform::WriteFileReplacing(path, text);
}

} // namespace kst
