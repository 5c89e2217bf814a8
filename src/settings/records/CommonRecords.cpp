/*
 * Moves the settings shared by the sources, and the basic ones of a single source, between the
 * engines and three stored forms: text file, binary file and record set. On the way in, a block or
 * record is taken apart into plain values and given to the shared Apply methods, which hold the
 * range checks, engine locks and host calls, so the three forms behave alike. Text and binary
 * blocks arrive through objects registered by block number. Records are applied by direct calls,
 * and there ApplyCommonRecord has to come first, because it sets the source count the later calls
 * loop over.
 */
#include "settings/records/CommonRecords.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/VisualizStruct.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/settings/SettingsKeys.h"
#include "foundation/MorvLog.h"
#include "foundation/SettingsLineReaders.h"
#include "foundation/StartStopConditions.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/SettingsValueRules.h"
#include "settings/records/RecordFields.h"

namespace kst {

using record_fields::GetName;
using record_fields::LockEngine;
using record_fields::PutName;
using record_fields::WriteFixedRecord;

namespace {

// First value of text block 1000. The record set has its own number below, and the binary form
// uses settings_binary::kFileVersion, so the three are raised separately.
constexpr int kTextVersion = 40;
constexpr int kRecordSetVersion = 30;
// Speeds are numbered from 0, so 0 to 5 are accepted and 6 is not.
constexpr int kPlaySpeeds = 6;
// Written where the computer name is empty and read back as no name. A computer really called this
// would therefore be treated as unnamed.
constexpr const char* kNoName = "NoName";

// Looks one character ahead and puts it back, because the end-of-file flag is set only after a
// read has failed. Loops driven by a count from the file use it to stop when the data run out
// before the count does.
bool AtEnd(std::FILE* file) {
    const int ch = std::fgetc(file);
    if (ch == EOF) return true;
    std::ungetc(ch, file);
    return false;
}

// Brightness and contrast belong to the reader of the source's open file; a source without one
// plays nothing, so it shows the neutral 1.0.
float Brightness(SourceEngine& e) {
    const FileFrameReader* r = FileFrameReaderOf(e);
    return r != nullptr ? r->Brightness() : 1.0f;
}
float Contrast(SourceEngine& e) {
    const FileFrameReader* r = FileFrameReaderOf(e);
    return r != nullptr ? r->Contrast() : 1.0f;
}
// Factors as the binary and record-set forms store them: tenfold in single precision (0.7 gives 7),
// truncated toward zero.
uint8_t Tenfold(float factor) {
    // The product has to stay in single precision: there 0.7 times 10 rounds to exactly 7, while
    // in double precision the same float gives 6.9999999, which truncates to 6. The next line
    // limits the result to a byte, so a factor of 30 is stored as 255, and a value that is not
    // finite as 0.
    const float v = std::trunc(factor * 10.0f);
    return static_cast<uint8_t>(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 255.0f));
}

// Supplies only the trailing remark of the line; the mode number itself is written beside it.
// Modes other than 1 and 2 get the button text, also those out of range.
const char* StartComment(int mode) {
    switch (mode) {
    case 1: return "//Start recording after time period";
    case 2: return "//Start recording at the input";
    default: return "//Start recording afterec button is pressed";
    }
}
const char* StopComment(int mode) {
    switch (mode) {
    case 1: return "//Stop recording after time period";
    case 2: return "//Stop recording at the input";
    default: return "//Stop recording after Stop Rec button is pressed";
    }
}

// The order is the one ApplyStartStop expects of the ten-value layout. As each value takes four
// bytes, the start input lands at byte 16, the stop mode at 20 and the stop input at 36. The
// binary and record-set forms both use it, so a change here changes both.
void PutConditions(ByteWriter& w, const StartStopConditions& c) {
    for (int32_t v : {c.startMode, c.startDelayHours, c.startDelayMinutes, c.startDelaySeconds, c.startInputEvent,
                      c.stopMode, c.stopDurationHours, c.stopDurationMinutes, c.stopDurationSeconds, c.stopInputEvent})
        w.I32(v);
}

} // namespace

CommonRecords::CommonRecords(SettingsRecordsHost& host) : host_(host) {}

// ------------------------------------------------------------------ shared appliers

void CommonRecords::ApplyCommon(int sourceCount, int frameRate, int playSpeed, bool fromFile) {
    // The rate sizes the speed history of every tracked object: a damaged file's value beyond what
    // any camera or video has is no rate and is not applied.
    constexpr int kMaxFileFrameRate = 1000;
    // Zero takes the same path as a missing rate: playback is still stopped and the play speed
    // still set, only the rate setters are passed over.
    if (frameRate > kMaxFileFrameRate) frameRate = 0;
    const int maxRate = host_.GetCameraMaxFrameRate();
    for (int s = 0; s < sourceCount; ++s) {
        SourceEngine* e = host_.GetEngine(s);
        if (e == nullptr) continue;
        // Comes before the rate test, so loading a settings file stops playback even when it
        // brings no usable rate.
        if (fromFile && e->IsFileSource()) host_.StopFilePlayback(s);
        if (frameRate <= 0) continue;
        auto lock = LockEngine(host_, s);
        // A settings file lowers the rate for cameras only; a recording's rate is lowered for every
        // kind of source. The lowered rate stays for the sources after it.
        if ((!fromFile || e->sourceKind == kSourceCamera) && maxRate > 0 && frameRate > maxRate) frameRate = maxRate;
        // Example with a camera maximum of 60 and a file rate of 100, for a video, a camera and a
        // second video in that order: the first video gets 100, the camera 60, and the second
        // video also 60, because frameRate itself was lowered. With fromFile false all three get
        // 60.
        e->SetNominalFrameRate(frameRate);
        if (fromFile) e->SetRecorderFrameRate(frameRate);
    }
    // A speed outside the range leaves the running one as it is. With no sources nothing is set at
    // all.
    if (sourceCount > 0 && playSpeed >= 0 && playSpeed < kPlaySpeeds) host_.SetFilePlaySpeed(playSpeed);
}

// Passes the value on without a check, so normalizing is up to the caller; text block 1093 is the
// one that deliberately hands it over as written. Empty slots are skipped, and the lock is taken
// for one engine at a time, as in the other loops over sources.
void CommonRecords::ApplyQuality(int sourceCount, int quality) {
    for (int s = 0; s < sourceCount; ++s)
        if (SourceEngine* e = host_.GetEngine(s)) {
            auto lock = LockEngine(host_, s);
            e->SetMpegQuality(quality);
        }
}

void CommonRecords::ApplyCoords(int sourceCount, int sending, int multipleAnimals) {
    for (int s = 0; s < sourceCount; ++s)
        if (SourceEngine* e = host_.GetEngine(s)) {
            auto lock = LockEngine(host_, s);
            // A sending mode outside 0 to 2 is dropped on its own; the two animal flags below are
            // still set. Both flags get the same value so that the engine and its markers agree.
            if (sending >= 0 && sending <= 2) e->SetSendingCoords(sending);
            e->SetMultipleAnimals(multipleAnimals != 0);
            e->SetMarkerMultipleAnimals(multipleAnimals != 0);
        }
}

void CommonRecords::ApplyWindow(int sourceCount, double seconds) {
    for (int s = 0; s < sourceCount; ++s)
        if (SourceEngine* e = host_.GetEngine(s)) {
            auto lock = LockEngine(host_, s);
            e->SetSpeedWindow(seconds);
        }
}

// Takes two layouts. The older one has eight values and no inputs, so its stop part begins at
// index 4; the newer one has ten, with the start input at index 4 and the stop part from index 5.
// "Start after 5 minutes, stop after 30" is 1,0,5,0,1,0,30,0 in the older layout and
// 1,0,5,0,i,1,0,30,0,j in the newer, where i and j are the inputs.
void CommonRecords::ApplyStartStop(const StartStopValues& v) {
    StartStopConditions& c = host_.GetStartStopConditions();
    const int* x = v.values;
    if (v.older) {
        // The older layout knows only button or time period, so a positive value of whatever size
        // becomes mode 1. The two input fields are left as they were.
        c.startMode = x[0] > 0 ? 1 : 0;
        c.startDelayHours = x[1];
        c.startDelayMinutes = x[2];
        c.startDelaySeconds = x[3];
        c.stopMode = x[4] > 0 ? 1 : 0;
        c.stopDurationHours = x[5];
        c.stopDurationMinutes = x[6];
        c.stopDurationSeconds = x[7];
    } else {
        // An unknown mode keeps the current one, while the delay that came with it is still taken
        // over.
        if (x[0] >= 0 && x[0] <= 2) c.startMode = x[0];
        c.startDelayHours = x[1];
        c.startDelayMinutes = x[2];
        c.startDelaySeconds = x[3];
        c.startInputEvent = x[4];
        if (x[5] >= 0 && x[5] <= 2) c.stopMode = x[5];
        c.stopDurationHours = x[6];
        c.stopDurationMinutes = x[7];
        c.stopDurationSeconds = x[8];
        c.stopInputEvent = x[9];
    }
    // Has to follow the assignments, so that it works from the new hours, minutes and seconds.
    c.UpdateSeconds();
}

// Shared by the three writers. Without an engine it returns the defaults of OutputValues, which is
// why the writers test the engine first and leave the block out instead of storing defaults as if
// they were settings.
CommonRecords::OutputValues CommonRecords::GetOutputs(int source) const {
    OutputValues v;
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return v;
    v.avi = e->IsOutputAvi();
    v.dvt = e->IsOutputDvt();
    v.timecode = e->IsTimecodeVisible();
    v.frameNumber = e->IsFrameNumberVisible();
    v.timecodeLocation = e->GetTimecodeLocation();
    v.timecodeFormat = e->GetTimecodeFormat();
    e->GetTimecodeColor(v.timecodeColor[0], v.timecodeColor[1], v.timecodeColor[2]);
    v.fileName = e->IsFileNameVisible();
    v.fileNameLocation = e->GetFileNameLocation();
    e->GetFileNameColor(v.fileNameColor[0], v.fileNameColor[1], v.fileNameColor[2]);
    return v;
}

// All or nothing: the locations and the format are checked before the first setter runs, so one
// bad corner also keeps the flags and colours of that block from being applied. The source must
// have an engine and lie below the active count.
void CommonRecords::ApplyOutputs(int source, const OutputValues& v) {
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr || source < 0 || source >= host_.GetActiveSourceCount()) return;
    // Corners and formats index the overlay tables of the frame overlays.
    const auto corner = [](int c) { return c >= 1 && c <= 4; };
    if (!corner(v.timecodeLocation) || !corner(v.fileNameLocation) || v.timecodeFormat < 1 || v.timecodeFormat > 2) {
        KST_LOG(0, "C705", "Recording outputs of source %d skipped: time-code corner %d, format %d, file-name corner %d",
                source + 1, v.timecodeLocation, v.timecodeFormat, v.fileNameLocation);
        return;
    }
    auto lock = LockEngine(host_, source);
    e->SetOutputAvi(v.avi);
    e->SetOutputDvt(true); // tracking data are recorded whatever the file says
    e->SetTimecodeVisible(v.timecode);
    e->SetFrameNumberVisible(v.frameNumber);
    e->SetTimecodeLocation(v.timecodeLocation);
    e->SetTimecodeFormat(v.timecodeFormat);
    e->SetTimecodeColor(v.timecodeColor[0], v.timecodeColor[1], v.timecodeColor[2]);
    e->SetFileNameVisible(v.fileName);
    e->SetFileNameLocation(v.fileNameLocation);
    e->SetFileNameColor(v.fileNameColor[0], v.fileNameColor[1], v.fileNameColor[2]);
    // Small frames have room for the two texts only in opposite corners.
    if (e->GetFrameWidth() < 640) {
        e->SetTimecodeLocation(1);
        e->SetFileNameLocation(4);
    }
}

// Callers reduce the stored arena count to yes or no, so a count of 3 still leads to one
// CreateEmptyArena call. With toEngine false, as the binary form passes it, the transparency goes
// to the display records but not to the engine.
void CommonRecords::ApplyView(int source, bool arena, float transparency, bool toEngine) {
    if (arena) host_.CreateEmptyArena(source);
    if (toEngine)
        if (SourceEngine* e = host_.GetEngine(source)) {
            auto lock = LockEngine(host_, source);
            e->SetZoneTransparency(transparency);
        }
    // The display records share one transparency, so each slot gets it, whichever source it came
    // from. When several sources are loaded the last one decides, and the writers can read it back
    // from record 0.
    for (int i = 0; i < kSourceSlotCount; ++i) VisualizRecord(i).zoneTransparency = transparency;
}

// The factors live in the file reader, so the source must already have its file open. Without one
// the values are dropped and are not kept for a file opened later.
void CommonRecords::ApplyPlayback(int source, float brightness, float contrast) {
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return;
    auto lock = LockEngine(host_, source);
    if (FileFrameReader* r = FileFrameReaderOf(*e)) {
        r->SetBrightness(brightness);
        r->SetContrast(contrast);
    }
}

// The system and the name are handled apart: a system number that is not accepted does not stop
// the name from being taken. Nothing happens when the host has no external sender.
void CommonRecords::ApplyExternalSender(int system, const std::string& name) {
    if (!host_.HasExternalDataSender()) return;
    // 0 is the TDT system and -1 is none; other numbers leave the current choice.
    if (system == -1 || system == 0) host_.SetExternalSystem(system);
    // No name in the file means no change, so loading such a file does not erase the destination
    // already set.
    if (name.empty() || name == kNoName) return;
    // Fetched before the new name is stored, because the comparison, the log entry and the
    // notification all need the old one.
    const std::string previous = host_.GetTdtNetBiosName();
    if (name == previous) {
        host_.TdtDestinationKept(name);
        return;
    }
    // Taking a new destination from a file must not start streaming to another computer unasked:
    // the name is kept and the connection waits for the user.
    host_.SetTdtNetBiosName(name);
    KST_LOG(0, "C706", "Settings file names TDT computer \"%s\" (was \"%s\"); not reconnected until confirmed",
            name.c_str(), previous.c_str());
    host_.TdtDestinationChanged(previous, name);
}

// ------------------------------------------------------------------ text form

class CommonRecords::TextReaders : public TextBlockReader, public TextCommonBlockApplier {
public:
    explicit TextReaders(CommonRecords& r) : r_(r) {}

    // The rate and speed come from the block, but the number of sources comes from the reader.
    // Passing true marks the values as coming from a settings file, which stops playback and also
    // sets the recorder's rate.
    void Apply(SettingsTextReader& reader, const TextCommonBlock& block) override {
        r_.ApplyCommon(reader.GetSourceCount(), block.frameRate, block.playSpeed, true);
    }

    // Values are read in file order, with no offsets to fall back on. Blocks such as 1001 and 1009
    // therefore read all their fields first and test the scope afterwards: a block that is not
    // applied moves the file on just as far as one that is.
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        // Blocks under the global scope go to the first n sources; those under the source scope go
        // to the current source alone.
        const bool global = reader.ShouldApply(SettingsScope::Global);
        const bool source = reader.ShouldApply(SettingsScope::PerSource);
        const int current = reader.GetCurrentSource();
        const int n = reader.GetSourceCount();
        std::string line;
        switch (number) {
        case 1001: {
            // Two leading values stand before the quality and are read only to get past them.
            ReadInt(file);
            ReadInt(file);
            const int q = ReadInt(file);
            if (global) r_.ApplyQuality(n, settings_values::NormalizeMpegQuality(q));
            break;
        }
        case 1093: {
            const int q = ReadInt(file); // taken as written
            if (global) r_.ApplyQuality(n, q);
            break;
        }
        case 1002:
            // Nothing in this block is used; its three lines are read to get past it.
            for (int i = 0; i < 3; ++i) ReadSettingsLine(file, line);
            break;
        case 1003: {
            const int sending = ReadInt(file);
            const bool multiple = ReadBool(file);
            if (global) r_.ApplyCoords(n, sending, multiple ? 1 : 0);
            break;
        }
        case 1004: ReadView(reader, file); break;
        case 1008: {
            std::string name;
            // The name is read for its place in front of the factors and then dropped. In text the
            // factors are plain decimals, not the tenfold bytes of the other two forms.
            ReadString(file, name);
            const float brightness = ReadFloat(file);
            const float contrast = ReadFloat(file);
            if (source) r_.ApplyPlayback(current, brightness, contrast);
            break;
        }
        case 1009: {
            OutputValues v;
            v.avi = ReadBool(file);
            // Read to keep the sequence in step; ApplyOutputs turns this output on whatever the
            // value. The order of these reads has to match the writer of block 1009.
            v.dvt = ReadBool(file);
            v.timecode = ReadBool(file);
            v.frameNumber = ReadBool(file);
            v.timecodeLocation = ReadInt(file);
            v.timecodeFormat = ReadInt(file);
            ReadByteTriple(file, v.timecodeColor[0], v.timecodeColor[1], v.timecodeColor[2]);
            v.fileName = ReadBool(file);
            v.fileNameLocation = ReadInt(file);
            ReadByteTriple(file, v.fileNameColor[0], v.fileNameColor[1], v.fileNameColor[2]);
            if (source) r_.ApplyOutputs(current, v);
            break;
        }
        case 1037: {
            const double seconds = ReadDouble(file);
            if (global) r_.ApplyWindow(n, seconds);
            break;
        }
        case 1039: {
            const int w = ReadInt(file);
            const int h = ReadInt(file);
            // Kept in the reader whatever the scope; the frame size of an engine is not touched.
            reader.SetFrameSize(w, h);
            break;
        }
        case 1060: {
            const int system = ReadInt(file);
            std::string name;
            ReadString(file, name);
            if (global) r_.ApplyExternalSender(system, name);
            break;
        }
        case 1080: {
            // The recording folder is in the file for information; the running one stays.
            if (ReadInt(file) > 0) ReadText(file, line);
            break;
        }
        case 1082:
        case 1085: {
            StartStopValues v;
            // Block 1082 carries the older eight values, block 1085 the ten of the newer layout.
            // The flag must be set before the loop, which takes its length from it.
            v.older = number == 1082;
            for (int i = 0; i < (v.older ? 8 : 10); ++i) v.values[i] = ReadInt(file);
            if (global) r_.ApplyStartStop(v);
            break;
        }
        case 1087: {
            const bool on = ReadBool(file);
            if (source)
                if (SourceEngine* e = r_.host_.GetEngine(current)) {
                    auto lock = LockEngine(r_.host_, current);
                    e->SetJitterDetection(on);
                }
            break;
        }
        case 5000: ReadExcludedSessions(file, global); break;
        case 5001: ReadAnalysisElements(file, global); break;
        default: break;
        }
    }

private:
    // The dispatcher has read the source line.
    void ReadView(SettingsTextReader& reader, std::FILE* file) {
        ReadInt(file); // the source kind follows from the slot
        const int arenas = ReadInt(file);
        const float transparency = ReadFloat(file);
        // The two counts go to the reader before the early returns below, so they are also there
        // in a check-only pass and for a source that gets skipped.
        reader.SetSequenceCount(ReadInt(file));
        reader.SetEventCount(ReadInt(file));
        // Ends a check-only pass ahead of the scope test, so it does not log the source as
        // skipped.
        if (reader.IsCheckOnly()) return;
        const int source = reader.GetCurrentSource();
        if (!reader.ShouldApply(SettingsScope::PerSource)) {
            KST_LOG(0, "C725", "Settings of source %d skipped: %d source(s) active", source + 1,
                    reader.Environment().GetActiveSourceCount());
            return;
        }
        r_.ApplyView(source, arenas > 0, transparency, true);
    }

    // Marks sessions of the selected experiment as excluded from analysis. The file holds session
    // ids, while the host is called with the position of the session in its own list.
    void ReadExcludedSessions(std::FILE* file, bool apply) {
        const int ch = std::fgetc(file);
        if (ch == EOF) return;
        // The character is put back in both cases: it is either the first digit of the count or
        // the start of the next tag, which the next block needs whole.
        std::ungetc(ch, file);
        if (ch == 'K') return; // the next block's tag: an empty list
        const int n = ReadInt(file);
        const std::vector<int> ids = apply && r_.host_.HasSelectedExperiment() ? r_.host_.GetSessionIds() : std::vector<int>{};
        // Without a selected experiment, or outside the scope, the ids are still read one by one,
        // so the file ends up at the same place.
        const bool walk = apply && r_.host_.HasSelectedExperiment();
        size_t at = 0;
        // The end test keeps a count too large for the file from looping on after the data have
        // run out.
        for (int k = 0; k < n && !AtEnd(file); ++k) {
            const int id = ReadInt(file);
            if (!walk) continue;
            // The sessions are in ascending id order and walked once: an id below the walk's place
            // is passed over.
            while (at < ids.size() && ids[at] < id) ++at;
            // With sessions 2, 5, 9 and the file listing 5, 3, 9: 5 is found at position 1 and the
            // walk moves to position 2; 3 is below the 9 standing there and is ignored; 9 is found
            // at position 2. Because a match moves the walk on, an id listed twice is excluded
            // once.
            if (at < ids.size() && ids[at] == id) r_.host_.ExcludeSessionFromAnalysis(static_cast<int>(at++));
        }
    }

    // Restores the analysis elements only when the file has as many as the host has now. With
    // another count the positions would not line up, so the rest of the block is left unread and
    // the host unchanged.
    void ReadAnalysisElements(std::FILE* file, bool apply) {
        const int n = ReadInt(file);
        if (!apply || n <= 0 || n != r_.host_.GetAnalysisElementCount()) return;
        const bool flag = ReadBool(file);
        const int first = ReadInt(file);
        const int second = ReadInt(file);
        // Each element gets the common values before the individual entries are read. If the list
        // breaks off early, the later elements keep these.
        for (int e = 0; e < n; ++e) r_.host_.SetAnalysisElementBasics(e, flag, first, second);
        for (int i = 0; i < n && !AtEnd(file); ++i) {
            const int d = ReadInt(file);
            const int kind = ReadInt(file);
            // The element number must lie in 0 to n - 1, and number 0 is accepted only with kind
            // 0. After a bad entry the position of the following fields is uncertain, so reading
            // stops; entries already applied stay.
            if ((d == 0 && kind != 0) || d < 0 || d >= n) {
                KST_LOG(0, "C726", "Analysis element %d of the settings file names element %d of kind %d; the rest skipped", i,
                        d, kind);
                return;
            }
            // The kind decides how many fields follow: three flags for kind 0; an index, three
            // flags and two more for kinds 1 and 2. Other kinds have no further fields read. The
            // braces of f only set the starting values; the loop fills them in file order.
            if (kind == 0) {
                std::array<bool, 3> f{};
                for (bool& x : f) x = ReadBool(file);
                r_.host_.SetAnalysisElementFlags(i, f);
            } else if (kind == 1 || kind == 2) {
                const int index = ReadInt(file);
                std::array<bool, 3> f{};
                for (bool& x : f) x = ReadBool(file);
                std::array<bool, 2> further{};
                for (bool& x : further) x = ReadBool(file);
                r_.host_.SetAnalysisElementFlags(i, f);
                r_.host_.SetAnalysisElementTarget(i, index, further);
            }
        }
    }

    CommonRecords& r_;
};

class CommonRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(CommonRecords& r) : r_(r) {}

    // Writes one block in the field order TextReaders reads. The source number matters only to
    // 1004, 1008, 1009 and 1087. Missing engines are treated in two ways: 1004 and the shared
    // blocks are written with zeros, while 1008, 1009 and 1087 are left out.
    void Write(std::FILE* file, int number, int source) override {
        using namespace settings_text;
        SettingsRecordsHost& h = r_.host_;
        // Shared values are taken from source 0, since on loading one value is given to all
        // sources.
        SourceEngine* first = h.GetEngine(0);
        switch (number) {
        case 1000:
            // The file header goes out together with block 1000, so this block has to be the first
            // one written.
            WriteFileHeader(file);
            WriteTagLine(file, 1000);
            WriteInt(file, kTextVersion, "//Version number");
            WriteInt(file, h.GetActiveSourceCount(), "//Number of sources");
            WriteInt(file, first != nullptr ? first->GetFrameRate() : 0, "//Camera framerate");
            WriteInt(file, h.GetFilePlaySpeed(), "// File play speed");
            WriteInt(file, first != nullptr ? first->GetTrackingMode() : 0, keys::kTrackingMode);
            WriteInt(file, 0, "//Independent 3D");
            break;
        case 1093:
            // The text form stores the quality in this block; 1001 is still read but has no writer
            // here.
            WriteTagLine(file, 1093);
            WriteInt(file, first != nullptr ? first->compressionQuality : 0, keys::kMpegQuality);
            break;
        case 1003:
            WriteTagLine(file, 1003);
            WriteInt(file, first != nullptr ? first->GetSendingCoords() : 0, keys::kSendingCoords);
            WriteInt(file, first != nullptr && first->GetMultipleAnimals() ? 1 : 0, keys::kMultipleAnimals);
            break;
        case 1004: {
            SourceEngine* e = h.GetEngine(source);
            SourceEventSet* events = h.GetEventSet(source);
            WriteTagLine(file, 1004);
            // The dispatcher consumes this line to learn which source the following blocks belong
            // to, so ReadView starts with the line after it.
            WriteInt(file, source, "//View num");
            WriteInt(file, e != nullptr ? e->sourceKind : kSourceNone, "//Src type");
            WriteInt(file, h.GetArena(source) != nullptr ? 1 : 0, "//Num arenas");
            WriteFloat2(file, VisualizRecord(0).zoneTransparency, keys::kArenaTranspar);
            WriteInt(file, events != nullptr ? static_cast<int>(events->Sequences().size()) : 0, "//Num zone sequences");
            WriteInt(file, events != nullptr ? events->GetEventCount() : 0, keys::kNumTrackingEvents);
            break;
        }
        case 1008: {
            SourceEngine* e = h.GetEngine(source);
            // Tested before the tag is written, so no tag is left standing without its values.
            if (e == nullptr) return;
            WriteTagLine(file, 1008);
            WriteWord(file, "NA", "//File name");
            WriteFloat2(file, Brightness(*e), "//Brightness");
            WriteFloat2(file, Contrast(*e), "//Contrast");
            break;
        }
        case 1009: {
            if (h.GetEngine(source) == nullptr) return;
            const OutputValues v = r_.GetOutputs(source);
            WriteTagLine(file, 1009);
            WriteInt(file, v.avi, keys::kOutputAvi);
            WriteInt(file, v.dvt, keys::kOutputDvt);
            WriteInt(file, v.timecode, keys::kTimecodeVisible);
            WriteInt(file, v.frameNumber, keys::kFrameNumberVisible);
            WriteInt(file, v.timecodeLocation, keys::kTimecodeLocation);
            WriteInt(file, v.timecodeFormat, keys::kTimecodeFormat);
            WriteColour(file, v.timecodeColor[0], v.timecodeColor[1], v.timecodeColor[2], keys::kTimecodeColor);
            WriteInt(file, v.fileName, keys::kFilenameVisible);
            WriteInt(file, v.fileNameLocation, keys::kFilenameLocation);
            WriteColour(file, v.fileNameColor[0], v.fileNameColor[1], v.fileNameColor[2], keys::kFilenameColor);
            break;
        }
        case 1037:
            WriteTagLine(file, 1037);
            WriteFloat(file, first != nullptr ? first->GetSpeedWindow() : 0.0, keys::kSpeedWindow);
            break;
        case 1039:
            WriteTagLine(file, 1039);
            WriteInt(file, first != nullptr ? first->GetFrameWidth() : 0, "//Frame W");
            WriteInt(file, first != nullptr ? first->GetFrameHeight() : 0, "//Frame H");
            break;
        case 1060: {
            if (!h.HasExternalDataSender()) return;
            // Reduced to the two numbers ApplyExternalSender accepts: a system of 3, for instance,
            // is written as -1.
            const int system = h.GetExternalSystem() == 0 ? 0 : -1;
            const std::string name = h.GetTdtNetBiosName();
            WriteTagLine(file, 1060);
            WriteInt(file, system, system == 0 ? "// TDT system" : "// No External system");
            std::fprintf(file, "%s%s\n", name.empty() ? kNoName : name.c_str(), " // NetBIOS name");
            break;
        }
        case 1080: {
            const std::string path = h.GetDataRootPath();
            WriteTagLine(file, 1080);
            // One more than the number of characters, so 7 characters give 8, and 0 is left to
            // mean that there is no path. The reader uses it only to decide whether a path
            // follows.
            WriteInt(file, path.empty() ? 0 : static_cast<int>(path.size()) + 1, "//Path String Length");
            WriteWord(file, path.empty() ? "NA" : path, "//Data Path");
            break;
        }
        case 1085: {
            const StartStopConditions& c = h.GetStartStopConditions();
            // The ten values follow in the order of the newer layout. The remark on each mode line
            // changes with the mode, but the number is what is read back.
            WriteTagLine(file, 1085);
            WriteInt(file, c.startMode, StartComment(c.startMode));
            WriteInt(file, c.startDelayHours, "//Hours");
            WriteInt(file, c.startDelayMinutes, "//Minutes");
            WriteInt(file, c.startDelaySeconds, "//Seconds");
            WriteInt(file, c.startInputEvent, "//Start Input");
            WriteInt(file, c.stopMode, StopComment(c.stopMode));
            WriteInt(file, c.stopDurationHours, "//Hours");
            WriteInt(file, c.stopDurationMinutes, "//Minutes");
            WriteInt(file, c.stopDurationSeconds, "//Seconds");
            WriteInt(file, c.stopInputEvent, "//Stop Input");
            break;
        }
        case 1087: {
            SourceEngine* e = h.GetEngine(source);
            if (e == nullptr) return;
            WriteTagLine(file, 1087);
            WriteInt(file, e->GetJitterDetection() ? 1 : 0, keys::kJitterDetection);
            break;
        }
        default: break;
        }
    }

private:
    CommonRecords& r_;
};

void CommonRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    // One object serves all the block numbers and the common block. It holds a plain reference to
    // this CommonRecords, which therefore has to outlive the reader and the writer it is
    // registered with.
    auto readers = std::make_shared<TextReaders>(*this);
    reader.SetCommonBlockApplier(readers);
    for (int n : {1001, 1002, 1003, 1004, 1008, 1009, 1037, 1039, 1060, 1080, 1082, 1085, 1087, 1093, 5000, 5001})
        reader.RegisterBlockReader(n, readers);
    auto writers = std::make_shared<TextWriters>(*this);
    // Shorter than the list of readers: 1001, 1002, 1082, 5000 and 5001 can be loaded but are not
    // written by this class.
    for (int n : {1000, 1003, 1004, 1008, 1009, 1037, 1039, 1060, 1080, 1085, 1087, 1093}) writer.RegisterBlockWriter(n, writers);
}

// ------------------------------------------------------------------ binary form

class CommonRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(CommonRecords& r) : r_(r) {}

    // Fields are taken by byte offset, so each case depends on the layout BuildStruct gives the
    // same id. Changing a width or the order there shifts what is read here.
    void Apply(SettingsBinaryReader& reader, const BinaryBlock& block) override {
        const ByteView b = block.View();
        const int n = reader.GetSourceCount();
        switch (block.id) {
        // The version is at byte 0 and the source count at 4. The count is not taken from there
        // but from the reader, as in the text form.
        case 10000: r_.ApplyCommon(n, b.I32(8), b.I32(12), true); break;
        // The quality follows two other values here, hence offset 8; in 10095 it stands alone at
        // 0. Both are normalized, which the text block 1093 is not.
        case 10001: r_.ApplyQuality(n, settings_values::NormalizeMpegQuality(b.I32(8))); break;
        case 10095: r_.ApplyQuality(n, settings_values::NormalizeMpegQuality(b.I32(0))); break;
        case 10003: r_.ApplyCoords(n, b.I32(0), b.I32(4)); break;
        // Source and kind fill the first eight bytes, so the arena count is at 8 and the
        // transparency at 12.
        case 10004: r_.ApplyView(block.source, b.I32(8) > 0, b.F32(12), false); break;
        case 10008: ApplyFile(reader, block.source, b); break;
        case 10009: {
            OutputValues v;
            v.timecodeLocation = b.I32(4);
            v.timecodeFormat = b.I32(8);
            v.fileNameLocation = b.I32(12);
            // The two colours lie one after the other: bytes 16 to 18 for the time code and 19 to
            // 21 for the file name. The five flags follow from 22 to 26.
            for (size_t k = 0; k < 3; ++k) {
                v.timecodeColor[k] = b.U8(16 + k);
                v.fileNameColor[k] = b.U8(19 + k);
            }
            v.avi = b.U8(22) != 0;
            v.dvt = b.U8(23) != 0;
            v.timecode = b.U8(24) != 0;
            v.frameNumber = b.U8(25) != 0;
            v.fileName = b.U8(26) != 0;
            r_.ApplyOutputs(block.source, v);
            break;
        }
        case 10037: r_.ApplyWindow(n, b.F64(0)); break;
        case 10039: reader.SetFrameSize(b.I32(0), b.I32(4)); break;
        case 10060: r_.ApplyExternalSender(b.I32(0), GetName(b, 4, kNetBiosNameField)); break;
        case 10085: {
            StartStopValues v;
            // Ten values at offsets 0 to 36. This form has no block for the older eight-value
            // layout, so the older flag is left at its default.
            for (size_t i = 0; i < 10; ++i) v.values[i] = b.I32(4 * i);
            r_.ApplyStartStop(v);
            break;
        }
        case 10087:
            if (SourceEngine* e = r_.host_.GetEngine(block.source)) {
                auto lock = LockEngine(r_.host_, block.source);
                // The flag comes after the four-byte source number.
                e->SetJitterDetection(b.U8(4) != 0);
            }
            break;
        default: break;
        }
    }

private:
    // Files of version 420 store the factors tenfold, those of 410 as they are; a file read without
    // its common block (no index entry) is taken as it stands.
    void ApplyFile(SettingsBinaryReader& reader, int source, ByteView b) {
        float divisor = 1.0f;
        // The version is asked for only when the index lists a common block; otherwise the divisor
        // stays 1. A version that is neither of the two known ones returns without touching the
        // picture settings.
        if (reader.Index().Find(10000, -1, -1, -1) != nullptr) {
            const int version = reader.LastCommonBlock().version;
            if (version == settings_binary::kFileVersion)
                divisor = 10.0f;
            else if (version != 410)
                return;
        }
        // A stored 7 becomes 0.7 with divisor 10, undoing Tenfold, whereas in a file of version
        // 410 a stored 1 stays 1.0.
        r_.ApplyPlayback(source, static_cast<float>(b.U8(4)) / divisor, static_cast<float>(b.U8(5)) / divisor);
    }

    CommonRecords& r_;
};

class CommonRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(CommonRecords& r) : r_(r) {}

    // Builds the bytes of one block in w and hands them over at the end. An empty result means
    // that there is nothing to store: an unknown id, no external sender, or no engine for 10008,
    // 10009 and 10087. 10004 is built even without an engine, with kSourceNone as the kind.
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t source, int32_t, int32_t) override {
        SettingsRecordsHost& h = r_.host_;
        SourceEngine* first = h.GetEngine(0);
        ByteWriter w;
        switch (id) {
        case 10000:
            w.I32(settings_binary::kFileVersion);
            w.I32(h.GetActiveSourceCount());
            w.I32(first != nullptr ? first->GetFrameRate() : 0);
            w.I32(h.GetFilePlaySpeed());
            w.I32(first != nullptr ? first->GetTrackingMode() : 0);
            break;
        case 10001:
            // Two fixed values put the quality at offset 8, where the reader expects it.
            w.I32(1);
            w.I32(0);
            w.I32(QualityOfFiles());
            break;
        case 10095: w.I32(QualityOfFiles()); break;
        case 10003:
            w.I32(first != nullptr ? first->GetSendingCoords() : 0);
            w.I32(first != nullptr && first->GetMultipleAnimals() ? 1 : 0);
            break;
        case 10004: {
            SourceEngine* e = h.GetEngine(source);
            SourceEventSet* events = h.GetEventSet(source);
            // The source number opens this struct and those of 10008, 10009 and 10087, which is
            // why their own values begin at offset 4.
            w.I32(source);
            w.I32(e != nullptr ? e->sourceKind : kSourceNone);
            w.I32(h.GetArena(source) != nullptr ? 1 : 0);
            w.F32(VisualizRecord(0).zoneTransparency);
            w.I32(events != nullptr ? static_cast<int32_t>(events->Sequences().size()) : 0);
            w.I32(events != nullptr ? events->GetEventCount() : 0);
            break;
        }
        case 10008: {
            SourceEngine* e = h.GetEngine(source);
            if (e == nullptr) return std::nullopt;
            w.I32(source);
            w.U8(Tenfold(Brightness(*e)));
            w.U8(Tenfold(Contrast(*e)));
            // Fills the struct up to eight bytes; the reader uses only bytes 4 and 5 of it.
            w.Zeros(2);
            break;
        }
        case 10009: {
            if (h.GetEngine(source) == nullptr) return std::nullopt;
            const OutputValues v = r_.GetOutputs(source);
            w.I32(source);
            w.I32(v.timecodeLocation);
            w.I32(v.timecodeFormat);
            w.I32(v.fileNameLocation);
            for (uint8_t c : v.timecodeColor) w.U8(c);
            for (uint8_t c : v.fileNameColor) w.U8(c);
            for (bool f : {v.avi, v.dvt, v.timecode, v.frameNumber, v.fileName}) w.U8(f ? 1 : 0);
            // The flags end at byte 26, so one more byte makes the struct 28 long.
            w.Zeros(1);
            break;
        }
        case 10037: w.F64(first != nullptr ? first->GetSpeedWindow() : 0.0); break;
        case 10039:
            w.I32(first != nullptr ? first->GetFrameWidth() : 0);
            w.I32(first != nullptr ? first->GetFrameHeight() : 0);
            break;
        case 10060: {
            if (!h.HasExternalDataSender()) return std::nullopt;
            const std::string name = h.GetTdtNetBiosName();
            w.I32(h.GetExternalSystem() == 0 ? 0 : -1);
            PutName(w, name.empty() ? kNoName : name, kNetBiosNameField);
            break;
        }
        case 10085: PutConditions(w, h.GetStartStopConditions()); break;
        case 10087: {
            SourceEngine* e = h.GetEngine(source);
            if (e == nullptr) return std::nullopt;
            w.I32(source);
            w.U8(e->GetJitterDetection() ? 1 : 0);
            // Source number, one flag byte and this padding make eight bytes.
            w.Zeros(3);
            break;
        }
        default: return std::nullopt;
        }
        return w.Take();
    }

private:
    // The quality of the first source that plays a video file, else of the first source.
    int QualityOfFiles() {
        SettingsRecordsHost& h = r_.host_;
        // The text and record-set writers take the quality of source 0 without this search. With a
        // camera as source 0 and a video open on source 1, the binary file therefore holds the
        // quality of source 1, and loading it gives that value to all the sources.
        for (int s = 0; s < h.GetActiveSourceCount(); ++s)
            if (SourceEngine* e = h.GetEngine(s); e != nullptr && IsVideoFileOpened(*e)) return e->compressionQuality;
        SourceEngine* first = h.GetEngine(0);
        return first != nullptr ? first->compressionQuality : 0;
    }

    CommonRecords& r_;
};

void CommonRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    // Here each id has both a reader and a writer, unlike the text form. The same lifetime rule
    // holds: both objects refer back to this CommonRecords.
    for (uint16_t id : {10000, 10001, 10003, 10004, 10008, 10009, 10037, 10039, 10060, 10085, 10087, 10095}) {
        reader.RegisterBlockReader(id, readers);
        writer.RegisterBlockWriter(id, writers);
    }
}

// ------------------------------------------------------------------ record set

class CommonRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(CommonRecords& r) : r_(r) {}

    // Most ids fill w and leave through the call at the end, which wraps the bytes into a record
    // of fixed size. A return inside the switch writes no record at all; 1080 is the exception, as
    // it writes its own record of variable length.
    void Write(SettingsMemFile& file, int id, int source) override {
        SettingsRecordsHost& h = r_.host_;
        SourceEngine* first = h.GetEngine(0);
        SourceEngine* e = h.GetEngine(source);
        ByteWriter w;
        switch (id) {
        case 1000:
            w.I32(kRecordSetVersion);
            w.I32(h.GetActiveSourceCount());
            w.I32(first != nullptr ? first->GetFrameRate() : 0);
            w.I32(h.GetFilePlaySpeed());
            w.I32(first != nullptr ? first->GetTrackingMode() : 0);
            // A sixth value that the binary struct 10000 does not have; ApplyCommonRecord does not
            // read it.
            w.I32(0);
            break;
        case 1001:
            w.I32(1);
            w.I32(0);
            w.I32(first != nullptr ? first->compressionQuality : 0);
            break;
        case 1003:
            w.I32(first != nullptr ? first->GetSendingCoords() : 0);
            w.I32(first != nullptr && first->GetMultipleAnimals() ? 1 : 0);
            break;
        case 1004: {
            SourceEventSet* events = h.GetEventSet(source);
            w.I32(source);
            w.I32(e != nullptr ? e->sourceKind : kSourceNone);
            w.I32(h.GetArena(source) != nullptr ? 1 : 0);
            w.F32(VisualizRecord(0).zoneTransparency);
            w.I32(events != nullptr ? static_cast<int32_t>(events->Sequences().size()) : 0);
            w.I32(events != nullptr ? events->GetEventCount() : 0);
            break;
        }
        case 1008: {
            if (e == nullptr) return;
            // The path field is 512 bytes wide, which puts brightness at byte 512 and contrast at
            // 513, where ApplyFileSettings looks for them. A source without an open video gets an
            // empty path.
            PutName(w, IsVideoFileOpened(*e) ? e->videoFilePath : std::string(), 512);
            w.U8(Tenfold(Brightness(*e)));
            w.U8(Tenfold(Contrast(*e)));
            w.Zeros(2);
            break;
        }
        case 1009: {
            if (e == nullptr) return;
            const OutputValues v = r_.GetOutputs(source);
            // The layout differs from binary struct 10009, so the two must not share a reader.
            // Flags take bytes 0 to 2, the time-code corner 4, the format 8, the first colour 12
            // to 14, two flags 15 and 16, the file-name corner 20 and the second colour 24 to 26.
            for (bool f : {v.avi, v.dvt, v.timecode}) w.U8(f ? 1 : 0);
            w.Zeros(1);
            w.I32(v.timecodeLocation);
            w.I32(v.timecodeFormat);
            for (uint8_t c : v.timecodeColor) w.U8(c);
            w.U8(v.frameNumber ? 1 : 0);
            w.U8(v.fileName ? 1 : 0);
            // The padding brings the next four-byte value to offset 20; without it the reader
            // would take the corner from the wrong bytes.
            w.Zeros(3);
            w.I32(v.fileNameLocation);
            for (uint8_t c : v.fileNameColor) w.U8(c);
            w.Zeros(1);
            break;
        }
        case 1037: w.F64(first != nullptr ? first->GetSpeedWindow() : 0.0); break;
        case 1039:
            w.I32(first != nullptr ? first->GetFrameWidth() : 0);
            w.I32(first != nullptr ? first->GetFrameHeight() : 0);
            break;
        case 1060: {
            if (!h.HasExternalDataSender()) return;
            const std::string name = h.GetTdtNetBiosName();
            w.I32(h.GetExternalSystem() == 0 ? 0 : -1);
            PutName(w, name.empty() ? kNoName : name, kNetBiosNameField);
            break;
        }
        case 1093: w.I32(first != nullptr ? first->compressionQuality : 0); break;
        case 1080: {
            std::string path = h.GetDataRootPath();
            // Keeps the text and one further byte within kMaxRecordPath, so a longer path is
            // stored cut off at its end.
            if (path.size() + 1 > kMaxRecordPath) path.resize(kMaxRecordPath - 1);
            std::unique_ptr<SettingsRecord> rec = SettingsRecord::MakeVariable(1080, static_cast<int>(path.size()) + 1);
            // When no record can be made, the path is left out and the other records are not
            // affected.
            if (!rec) return;
            std::copy(path.begin(), path.end(), rec->Part(0).begin());
            rec->Write(file);
            return;
        }
        case 1085: PutConditions(w, h.GetStartStopConditions()); break;
        case 1087:
            if (e == nullptr) return;
            w.U8(e->GetJitterDetection() ? 1 : 0);
            w.Zeros(3);
            break;
        case 1099:
            w.I32(source);
            // Stored the other way round from the question asked: a tracking source gives 0, any
            // other 1.
            w.I32(h.IsTrackingSource(source) ? 0 : 1);
            break;
        default: return;
        }
        WriteFixedRecord(file, id, w.Take());
    }

private:
    CommonRecords& r_;
};

void CommonRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    // Only writers are registered for record sets. Reading has no dispatch by number; it goes
    // through the Apply methods below, each of which fetches its own record.
    for (int id : {1000, 1001, 1003, 1004, 1008, 1009, 1037, 1039, 1060, 1080, 1085, 1087, 1093, 1099})
        writer.RegisterWriter(id, writers);
}

// Returns the number of sources to work on, or -1 when the set has no record 1000, in which case
// reader and trackingMode stay as they were. It must run before ApplySourceRecords, whose steps
// loop over the count stored here.
int CommonRecords::ApplyCommonRecord(SettingsRecordReader& reader, const SettingsRecordSet& set, int& trackingMode) {
    const SettingsRecord* rec = set.GetRecord(1000, 0);
    if (rec == nullptr) return -1;
    const ByteView b = rec->PayloadView();
    // A recording of 6 sources opened with 4 active gives 4, and a negative count gives 0.
    reader.sourceCount = std::clamp(b.I32(4), 0, host_.GetActiveSourceCount());
    // Passing false tells ApplyCommon that this is a recording: playback is not stopped, the
    // recorder's rate is left alone, and the camera maximum limits the rate for each kind of
    // source.
    ApplyCommon(reader.sourceCount, b.I32(8), b.I32(12), false);
    const int mode = b.I32(16);
    // A mode outside 0 to 4 becomes 0. With no source to apply it to, the caller's value is kept.
    if (reader.sourceCount > 0) trackingMode = (mode >= 0 && mode <= 4) ? mode : 0;
    return reader.sourceCount;
}

// Record 1001 wins when both are there, and 1093 is looked at only in its absence. RecordWriters
// stores both with the same value, so for its sets the choice makes no difference.
void CommonRecords::ApplyVideoCompression(SettingsRecordReader& reader, const SettingsRecordSet& set) {
    if (const SettingsRecord* older = set.GetRecord(1001, 0))
        ApplyQuality(reader.sourceCount, settings_values::NormalizeMpegQuality(older->PayloadView().I32(8)));
    else if (const SettingsRecord* rec = set.GetRecord(1093, 0))
        ApplyQuality(reader.sourceCount, settings_values::NormalizeMpegQuality(rec->PayloadView().I32(0)));
}

// The older record 1082 is preferred to 1085 when a set has both. With neither, the conditions in
// force stay unchanged.
void CommonRecords::ApplyStartStopConditions(const SettingsRecordSet& set) {
    StartStopValues v;
    const SettingsRecord* rec = set.GetRecord(1082, 0);
    v.older = rec != nullptr;
    if (rec == nullptr) rec = set.GetRecord(1085, 0);
    if (rec == nullptr) return;
    // Reads no further than the layout goes: offset 28 is the last for eight values, 36 for ten.
    for (size_t i = 0; i < (v.older ? 8u : 10u); ++i) v.values[i] = rec->PayloadView().I32(4 * i);
    ApplyStartStop(v);
}

void CommonRecords::ApplyExperimentCommon(SettingsRecordReader& reader, const SettingsRecordSet& set) {
    // Without the record both settings keep their current values; the same holds for the speed
    // window below.
    if (const SettingsRecord* rec = set.GetRecord(1003, 0))
        ApplyCoords(reader.sourceCount, rec->PayloadView().I32(0), rec->PayloadView().I32(4));
}

void CommonRecords::ApplySpeedWindow(SettingsRecordReader& reader, const SettingsRecordSet& set) {
    if (const SettingsRecord* rec = set.GetRecord(1037, 0)) ApplyWindow(reader.sourceCount, rec->PayloadView().F64(0));
}

void CommonRecords::ApplyFrameSize(SettingsRecordReader& reader, const SettingsRecordSet& set) {
    // Exactly one record is required. With none, or with several that might disagree, the size in
    // the reader stays as it was.
    if (set.GetCount(1039) != 1) return;
    const ByteView b = set.GetRecord(1039, 0)->PayloadView();
    reader.frameWidth = b.I32(0);
    reader.frameHeight = b.I32(4);
}

// Returns 0 when the record was applied, 2 when the set has none, and 1 when it does not fit: it
// belongs to another source, or the source is not active. The caller stops at a result other than
// 0.
int CommonRecords::ApplyViewInfo(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* rec = set.GetRecord(1004, 0);
    if (rec == nullptr) return 2;
    const ByteView b = rec->PayloadView();
    const int stored = b.I32(0);
    // A set stored for source 2 is refused for source 0, unless the host ignores the stored
    // number; then its settings go to source 0.
    if (!host_.IgnoresRecordingSourceIndex() && stored != source) return 1;
    if (source < 0 || source >= host_.GetActiveSourceCount()) {
        KST_LOG(0, "C727", "Recording settings for source %d skipped: %d source(s) active", source + 1,
                host_.GetActiveSourceCount());
        return 1;
    }
    // Keeps the number from the record, not the one being applied to. The two can differ when the
    // host ignores the stored number.
    reader.sourceIndex = stored;
    ApplyView(source, b.I32(8) > 0, b.F32(12), true);
    reader.sequenceCount = b.I32(16);
    reader.eventCount = b.I32(20);
    return 0;
}

void CommonRecords::ApplyFileSettings(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* rec = set.GetRecord(1008, 0);
    if (rec == nullptr) return;
    const ByteView b = rec->PayloadView();
    const auto& v = reader.recordingVersion;
    if (v[0] == 3 && v[1] == 0 && v[2] == 0 && v[3] == 0) {
        ApplyPlayback(source, b.U8(512), b.U8(513));
    } else if (v[0] > 3 || (v[0] == 3 && v[1] >= 0 && v[2] >= 0 && v[3] > 0)) {
        // Later versions start every recording neutral.
        ApplyPlayback(source, 1.0f, 1.0f);
    }
}

void CommonRecords::ApplyRecordingOutputs(int source, const SettingsRecordSet& set) {
    const SettingsRecord* rec = set.GetRecord(1009, 0);
    if (rec == nullptr) return;
    const ByteView b = rec->PayloadView();
    OutputValues v;
    v.avi = b.U8(0) != 0;
    v.dvt = b.U8(1) != 0;
    v.timecode = b.U8(2) != 0;
    v.timecodeLocation = b.I32(4);
    v.timecodeFormat = b.I32(8);
    // The colours are not adjacent in this record: bytes 12 to 14 hold the first and 24 to 26 the
    // second, with two flags and the file-name corner between them. The offsets follow what
    // RecordWriters writes for 1009.
    for (size_t k = 0; k < 3; ++k) {
        v.timecodeColor[k] = b.U8(12 + k);
        v.fileNameColor[k] = b.U8(24 + k);
    }
    v.frameNumber = b.U8(15) != 0;
    v.fileName = b.U8(16) != 0;
    v.fileNameLocation = b.I32(20);
    ApplyOutputs(source, v);
}

// Applies the set of one source in a fixed order and returns the result of ApplyViewInfo. The
// caller supplies the steps for cameras, trackers, events and the like; this method decides only
// when they run.
int CommonRecords::ApplySourceRecords(SettingsRecordReader& reader, int source, const SettingsRecordSet& set,
                                      const SourceRecordSteps& steps) {
    const auto run = [&](const SourceRecordSteps::Step& step) {
        // A step that was not supplied is passed over, so callers may fill in only those they
        // need.
        if (step) step(reader, source, set);
    };
    // These first five work on shared settings and run before the set is matched to the source.
    // Their effect remains even when the view record is then refused.
    ApplyVideoCompression(reader, set);
    ApplyStartStopConditions(set);
    ApplyExperimentCommon(reader, set);
    ApplySpeedWindow(reader, set);
    ApplyFrameSize(reader, set);
    // From here on the settings belong to this source. On a refusal none of the supplied steps
    // runs, so nothing of another source's set reaches it.
    if (const int result = ApplyViewInfo(reader, source, set); result != 0) return result;
    run(steps.cameras);
    ApplyFileSettings(reader, source, set);
    ApplyRecordingOutputs(source, set);
    run(steps.syncAndCalibration);
    run(steps.trackers);
    run(steps.visualisation);
    run(steps.arenaAndEvents);
    // Comes after the arena and events, because the operands of a combination refer to event items
    // that have to be in place first.
    run(steps.combinations);
    return 0;
}

} // namespace kst
