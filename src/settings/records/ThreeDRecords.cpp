/*
 * Moves the 3D calibration and 3D reconstruction settings between the live objects and three
 * stored forms: numbered text blocks, binary blocks, and the records of a record set. The nested
 * reader and writer classes only translate one form and share the packing functions and the
 * private helpers of ThreeDRecords, which fetches the live objects from the host at each use and
 * does nothing when the one it needs is null. The Apply methods for a record set depend on each
 * other through the calibration object: frame count, the multi-reference flag (1067) and the
 * camera maps (1069) fix the table sizes, so they must be in place before 1057 and 1058 are
 * applied. Pair calibration (1059) must likewise precede the reconstruction settings, which accept
 * the advanced calibration only when pairwise data exist.
 */
#include "settings/records/ThreeDRecords.h"

#include <algorithm>
#include <cmath>

#include "engine/MrkConnect.h"
#include "foundation/MorvLog.h"
#include "foundation/SettingsLineReaders.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/RecordFields.h"

namespace kst {

using record_fields::GetName;
using record_fields::Numbered;
using record_fields::PutName;
using record_fields::WriteFixedRecord;

namespace {

constexpr int kMinPointSize = 1;
constexpr int kMaxPointSize = 20;
// No calibration takes anywhere near this many frames; a larger table comes from a damaged record.
constexpr int kMaxTableRows = 10000;

// The calibration settings of 1070, 1044 (up to the pairwise flag) and 1042 (the older layout).
std::vector<uint8_t> PackCalibSettings(const ThreeDCalibSettings& s, int record) {
    // The field order is the stored format, so it must not change. Six 4-byte values fill bytes 0
    // to 23 and the three flags follow at 24, 25 and 26. Record 1070 adds a flag at 27, which
    // brings the trial count to the aligned offset 28 and the total to 32 bytes; 1044 ends after
    // 27.
    ByteWriter w;
    w.I32(s.boardWidth);
    w.I32(s.boardHeight);
    w.F32(s.squareSize);
    w.I32(s.frameCount);
    w.I32(s.frameDelay);
    w.I32(s.refFrameDelay);
    w.U8(s.measureSnapshotQuality ? 1 : 0);
    w.U8(s.verticalReference ? 1 : 0);
    w.U8(s.pairwiseCalib ? 1 : 0);
    if (record == 1070) {
        w.U8(s.useAllTrialsForPairwise ? 1 : 0);
        w.I32(s.pairwiseTrialCount);
    }
    return w.Take();
}

// Reads the 25 bytes that 1042, 1044 and 1070 have in common. From byte 25 on the layouts differ,
// so the caller reads the rest by record number. The board size is taken as stored here, whereas
// the text block 1042 holds it one higher.
void UnpackCommonCalib(ByteView b, ThreeDCalibSettings& s) {
    s.boardWidth = b.I32(0);
    s.boardHeight = b.I32(4);
    s.squareSize = b.F32(8);
    s.frameCount = b.I32(12);
    s.frameDelay = b.I32(16);
    s.refFrameDelay = b.I32(20);
    s.measureSnapshotQuality = b.U8(24) != 0;
}

// Both layouts put the two thresholds at offsets 8 and 16, with zeros filling the gap before them.
// In 1047 the connect flag is at 2 and the data source at 3, 24 bytes in all. In 1071 the data
// source is at 2, the connect flag moves to 24, and the display values end the record at 36 bytes.
// UnpackReconstructRecord must mirror any change.
std::vector<uint8_t> PackReconstructRecord(const ThreeDReconstructSettings& s, int record) {
    ByteWriter w;
    w.U8(s.useAdvancedCalib ? 1 : 0);
    w.U8(s.recordOnline ? 1 : 0);
    if (record == 1047) {
        w.U8(s.connectPoints ? 1 : 0);
        w.U8(s.dataSource);
        w.Zeros(4);
        w.F64(s.threshold);
        w.F64(s.preciseThreshold);
        return w.Take();
    }
    w.U8(s.dataSource);
    w.Zeros(5);
    w.F64(s.threshold);
    w.F64(s.preciseThreshold);
    w.U8(s.connectPoints ? 1 : 0);
    w.U8(s.showTrajectory ? 1 : 0);
    w.Zeros(2);
    w.I32(s.pointSizeLevel);
    // The width is a float in memory but a whole number in storage, so a width of 2.7 is written
    // as 2 and comes back as 2.0.
    w.I32(static_cast<int32_t>(std::floor(s.connectionsWidth)));
    return w.Take();
}

// For 1047 the trajectory flag, point size and connection width keep the defaults of a new
// settings object, because that record does not hold them. ApplyReconstruct therefore must not
// copy them for 1047.
ThreeDReconstructSettings UnpackReconstructRecord(ByteView b, int record) {
    ThreeDReconstructSettings s;
    s.useAdvancedCalib = b.U8(0) != 0;
    s.recordOnline = b.U8(1) != 0;
    if (record == 1047) {
        s.connectPoints = b.U8(2) != 0;
        s.dataSource = b.U8(3);
    } else {
        s.dataSource = b.U8(2);
        s.connectPoints = b.U8(24) != 0;
        s.showTrajectory = b.U8(25) != 0;
        s.pointSizeLevel = b.I32(28);
        s.connectionsWidth = static_cast<float>(b.I32(32));
    }
    s.threshold = b.F64(8);
    s.preciseThreshold = b.F64(16);
    return s;
}

// The binary block orders the same settings differently from record 1071: eight zero bytes, the
// thresholds at 8 and 16, the two display numbers at 24 and 28, then five flag bytes from 32 and
// padding to 40. The two layouts can't be exchanged.
std::vector<uint8_t> PackReconstructBlock(const ThreeDReconstructSettings& s) {
    ByteWriter w;
    w.Zeros(8);
    w.F64(s.threshold);
    w.F64(s.preciseThreshold);
    w.I32(s.pointSizeLevel);
    w.I32(static_cast<int32_t>(std::floor(s.connectionsWidth)));
    w.U8(s.useAdvancedCalib ? 1 : 0);
    w.U8(s.recordOnline ? 1 : 0);
    w.U8(s.dataSource);
    w.U8(s.connectPoints ? 1 : 0);
    w.U8(s.showTrajectory ? 1 : 0);
    w.Zeros(3);
    return w.Take();
}

ThreeDReconstructSettings UnpackReconstructBlock(ByteView b) {
    ThreeDReconstructSettings s;
    s.threshold = b.F64(8);
    s.preciseThreshold = b.F64(16);
    s.pointSizeLevel = b.I32(24);
    s.connectionsWidth = static_cast<float>(b.I32(28));
    s.useAdvancedCalib = b.U8(32) != 0;
    s.recordOnline = b.U8(33) != 0;
    s.dataSource = b.U8(34);
    s.connectPoints = b.U8(35) != 0;
    s.showTrajectory = b.U8(36) != 0;
    return s;
}

// A connection as the binary block (after its list position) and the record set store it.
void PackConnection(ByteWriter& w, const CMrkConnect& list, int i) {
    w.I32(list.GetId(i));
    // The name takes a field of fixed width, so what follows has fixed offsets: with the id at 0
    // and the name at 4, the points lie at 56 and 60 and the colour at 64 to 66. One zero byte
    // rounds the connection up to 68 bytes.
    PutName(w, list.GetName(i), ThreeDRecords::kNameField);
    w.I32(list.GetFirstPoint(i));
    w.I32(list.GetSecondPoint(i));
    uint8_t r, g, b;
    list.GetColor(i, r, g, b);
    w.U8(r);
    w.U8(g);
    w.U8(b);
    w.Zeros(1);
}

// Counts the entries of map 1 that are not negative, since -1 marks an empty place. A map of 0, 2,
// 1 followed by six times -1 gives 3.
int CalibCameraCount(const ThreeDCalibration& c) {
    const ThreeDCalibration::CameraMap map = c.GetCameraMap(1);
    return static_cast<int>(std::count_if(map.begin(), map.end(), [](int32_t v) { return v >= 0; }));
}

// Only the first record of an id counts for settings that exist once; further records with the
// same id are ignored. Gives null when the set has none.
const SettingsRecord* First(const SettingsRecordSet& set, int id) { return set.GetCount(id) > 0 ? set.GetRecord(id, 0) : nullptr; }

} // namespace

ThreeDRecords::ThreeDRecords(SettingsRecordsHost& host) : host_(host) {}

// Guards each camera index read from a record before it is used on the per-camera tables. The
// bound is the smaller of the running sources and the camera limit, so with two sources a record
// for camera 2 is logged and refused, even though the calibration object has room for it.
bool ThreeDRecords::CameraInRange(int record, int camera) const {
    const int limit = std::min(host_.GetActiveSourceCount(), ThreeDCalibration::kCameras);
    if (camera >= 0 && camera < limit) return true;
    KST_LOG(0, "C720", "Settings record %d names camera %d, outside 0..%d; skipped", record, camera, limit - 1);
    return false;
}

// Tells how many rows the tables of a camera have, from the current settings, multi-reference flag
// and maps. The camera must already have passed CameraInRange, because it indexes the map
// directly. A result of 0 means the frame count is unusable and the caller must skip the record.
int ThreeDRecords::TableRows(const ThreeDCalibration& c, int camera) const {
    const int frames = c.GetSettings().frameCount;
    // Checked before adding, so that neither addition below can overflow or pass the limit: the
    // largest frame count let through is 9998, which gives 9999 rows, or 10000 with the extra one.
    if (frames < 0 || frames >= kMaxTableRows - 1) return 0;
    int rows = frames + 1;
    if (c.IsMultiRef()) {
        // With several references, a camera between the first and the last position has one more
        // row. For 20 frames and four cameras, positions 0 and 3 have 21 rows and positions 1 and
        // 2 have 22.
        const int position = c.GetCameraMap(0)[static_cast<size_t>(camera)];
        if (position != 0 && position != CalibCameraCount(c) - 1) ++rows;
    }
    return rows;
}

// Starts from the current settings and overwrites only what the given record number may change.
// Callers pass setAdvanced as false when their source must leave the advanced calibration choice
// as it is, as the binary block does.
void ThreeDRecords::ApplyReconstruct(const ThreeDReconstructSettings& v, int record, bool setAdvanced) {
    ThreeDReconstruction* recon = host_.Get3DReconstruction();
    if (recon == nullptr) return;
    ThreeDReconstructSettings s = recon->GetSettings();
    if (setAdvanced) {
        const ThreeDCalibration* cal = host_.Get3DCalibration();
        // The stored wish counts only if pairwise calibration data are present at this moment.
        // Pairs loaded afterwards do not turn the option on again, so the order of the calls
        // matters.
        s.useAdvancedCalib = cal != nullptr && cal->HasPairwiseCalib() && v.useAdvancedCalib;
    }
    s.recordOnline = v.recordOnline;
    s.dataSource = v.dataSource;
    s.threshold = v.threshold;
    s.preciseThreshold = v.preciseThreshold;
    // The display settings change for 1071 only; with 1047 the current ones stay. The binary block
    // 10071 is passed in as 1071 for this reason.
    if (record == 1071) {
        s.connectPoints = v.connectPoints;
        s.showTrajectory = v.showTrajectory;
        // The level picks a size from a table of twenty.
        s.pointSizeLevel = std::clamp(v.pointSizeLevel, kMinPointSize, kMaxPointSize);
        s.connectionsWidth = v.connectionsWidth;
    }
    recon->SetSettings(s);
}

// Appends one connection with zero-based points. Nothing is cleared and no equal id is looked for,
// so applying the same stored connections twice appends them twice.
void ThreeDRecords::AddConnection(int id, const std::string& name, int first, int second, const uint8_t rgb[3]) {
    ThreeDReconstruction* recon = host_.Get3DReconstruction();
    if (recon == nullptr) return;
    CMrkConnect& list = recon->Connections();
    list.AddConnection();
    // The setters work by list position, and the new entry is taken to be the last one.
    const int i = list.GetCount() - 1;
    list.SetId(i, id);
    list.SetName(i, name);
    list.SetFirstPoint(i, first);
    list.SetSecondPoint(i, second);
    list.SetColor(i, rgb[0], rgb[1], rgb[2]);
}

// ------------------------------------------------------------------ text form

class ThreeDRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(ThreeDRecords& r) : r_(r) {}

    // Every value of a block is read before the decision to apply it. Returning earlier would
    // leave the file in the middle of the block, and the next reader would take leftover values
    // for its own.
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        const bool apply = reader.ShouldApply(SettingsScope::Global);
        if (number == 1042) {
            ThreeDCalibSettings v;
            // The text form holds the board dimensions one higher than the settings do: a 9 in the
            // file becomes 8.
            v.boardWidth = ReadInt(file) - 1;
            v.boardHeight = ReadInt(file) - 1;
            v.squareSize = ReadFloat(file);
            v.frameCount = ReadInt(file);
            v.frameDelay = ReadInt(file);
            v.refFrameDelay = ReadInt(file);
            v.measureSnapshotQuality = ReadBool(file);
            v.pairwiseCalib = ReadBool(file);
            const bool advanced = ReadBool(file);
            const bool connect = ReadBool(file);
            ThreeDCalibration* cal = r_.host_.Get3DCalibration();
            if (!apply || cal == nullptr) return;
            ThreeDCalibSettings s = cal->GetSettings();
            // The 1042 block has no values for these three, so the current ones are carried over.
            // Without this, SetSettings would replace them with the defaults of the new object.
            v.verticalReference = s.verticalReference;
            v.useAllTrialsForPairwise = s.useAllTrialsForPairwise;
            v.pairwiseTrialCount = s.pairwiseTrialCount;
            cal->SetSettings(v);
            if (ThreeDReconstruction* recon = r_.host_.Get3DReconstruction(); recon != nullptr) {
                ThreeDReconstructSettings rs = recon->GetSettings();
                rs.useAdvancedCalib = cal->HasPairwiseCalib() && advanced;
                rs.connectPoints = connect;
                recon->SetSettings(rs);
            }
            return;
        }
        if (number == 1061) {
            const int id = ReadInt(file);
            std::string name;
            ReadString(file, name);
            // Points are numbered from 1 in the text and from 0 in the list, so point 1 in the
            // file is stored as 0. WriteItem adds the one back.
            const int first = ReadInt(file) - 1;
            const int second = ReadInt(file) - 1;
            uint8_t rgb[3];
            ReadByteTriple(file, rgb[0], rgb[1], rgb[2]);
            if (apply) r_.AddConnection(id, name, first, second, rgb);
            return;
        }
        // Only 1047 and 1071 get here. They share the two leading flags, then differ in order:
        // 1047 has the connect flag before the data source, 1071 has it after the thresholds.
        ThreeDReconstructSettings v;
        v.useAdvancedCalib = ReadBool(file);
        v.recordOnline = ReadBool(file);
        if (number == 1047) {
            v.connectPoints = ReadBool(file);
            v.dataSource = static_cast<uint8_t>(ReadInt(file));
            v.threshold = ReadDouble(file);
            v.preciseThreshold = ReadDouble(file);
        } else {
            v.dataSource = static_cast<uint8_t>(ReadInt(file));
            v.threshold = ReadDouble(file);
            v.preciseThreshold = ReadDouble(file);
            v.connectPoints = ReadBool(file);
            v.showTrajectory = ReadBool(file);
            v.pointSizeLevel = ReadInt(file);
            v.connectionsWidth = static_cast<float>(ReadInt(file));
        }
        if (apply) r_.ApplyReconstruct(v, number, true);
    }

private:
    ThreeDRecords& r_;
};

class ThreeDRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(ThreeDRecords& r) : r_(r) {}

    // Writes the single 1071 block. The line order must match the order in which TextReaders reads
    // it, since values are found by position and the trailing texts are only labels.
    void Write(std::FILE* file, int number, int) override {
        using namespace settings_text;
        ThreeDReconstruction* recon = r_.host_.Get3DReconstruction();
        if (recon == nullptr || number != 1071) return;
        const ThreeDReconstructSettings s = recon->GetSettings();
        WriteTagLine(file, 1071);
        WriteInt(file, s.useAdvancedCalib ? 1 : 0, "//use advanced calib");
        WriteInt(file, s.recordOnline ? 1 : 0, "//Record 3D reconstruction online");
        WriteInt(file, s.dataSource, "//2D Data source");
        WriteFloat(file, s.threshold, "//Reconstruction threshold");
        WriteFloat(file, s.preciseThreshold, "//Reconstruction precise threshold");
        WriteInt(file, s.connectPoints ? 1 : 0, "//Connect 3D points");
        WriteInt(file, s.showTrajectory ? 1 : 0, "//Show 3D trajectory");
        WriteInt(file, s.pointSizeLevel, "//3D point size");
        WriteInt(file, static_cast<int>(std::floor(s.connectionsWidth)), "//3D connections width");
    }

    // One 1061 block per connection, the item its list position.
    void WriteItem(std::FILE* file, int number, int source, int item, int) override {
        using namespace settings_text;
        if (number != 1061) {
            Write(file, number, source);
            return;
        }
        ThreeDReconstruction* recon = r_.host_.Get3DReconstruction();
        // An item outside the list writes nothing at all, not even the tag line, so no empty block
        // ends up in the file.
        if (recon == nullptr || item < 0 || item >= recon->Connections().GetCount()) return;
        const CMrkConnect& list = recon->Connections();
        const std::string title = Numbered("//3D Connection %d", item + 1);
        WriteTagLine(file, 1061, title);
        WriteInt(file, list.GetId(item), (title + " Index").c_str());
        WriteWord(file, list.GetName(item), (title + " Name").c_str());
        WriteInt(file, list.GetFirstPoint(item) + 1, (title + " Mrk 1").c_str());
        WriteInt(file, list.GetSecondPoint(item) + 1, (title + " Mrk 2").c_str());
        uint8_t r, g, b;
        list.GetColor(item, r, g, b);
        WriteColour(file, r, g, b, (title + " color").c_str());
    }

private:
    ThreeDRecords& r_;
};

// One reader object and one writer object serve all their numbers and branch on the number they
// are given. Both keep a reference to this ThreeDRecords, which must therefore outlive their use
// by the text reader and writer. Blocks 1042 and 1047 are registered for reading only; the
// settings are written as 1071.
void ThreeDRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    auto readers = std::make_shared<TextReaders>(*this);
    for (int n : {1042, 1047, 1061, 1071}) reader.RegisterBlockReader(n, readers);
    auto writers = std::make_shared<TextWriters>(*this);
    for (int n : {1061, 1071}) writer.RegisterBlockWriter(n, writers);
}

// ------------------------------------------------------------------ binary form

class ThreeDRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(ThreeDRecords& r) : r_(r) {}

    void Apply(SettingsBinaryReader&, const BinaryBlock& block) override {
        const ByteView b = block.View();
        if (block.id == 10071) {
            // The false keeps the current advanced calibration choice, although the block holds a
            // value for it.
            r_.ApplyReconstruct(UnpackReconstructBlock(b), 1071, false);
            return;
        }
        // What remains is 10061. Its offsets are 4 higher than those of record 1061, because the
        // list position comes first. That position is not used here: connections are appended in
        // the order in which their blocks arrive.
        const uint8_t rgb[3] = {b.U8(68), b.U8(69), b.U8(70)};
        r_.AddConnection(b.I32(4), GetName(b, 8, kNameField), b.I32(60), b.I32(64), rgb);
    }

private:
    ThreeDRecords& r_;
};

class ThreeDRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(ThreeDRecords& r) : r_(r) {}

    // 10061 takes the connection's list position in b (its key is (-1, position)).
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t, int32_t b, int32_t) override {
        if (id == 10070) {
            const ThreeDCalibration* cal = r_.host_.Get3DCalibration();
            if (cal == nullptr) return std::nullopt;
            // Block 10070 has the same 32 bytes as record 1070, so a change to that layout alters
            // both forms.
            return PackCalibSettings(cal->GetSettings(), 1070);
        }
        ThreeDReconstruction* recon = r_.host_.Get3DReconstruction();
        if (recon == nullptr) return std::nullopt;
        if (id == 10071) return PackReconstructBlock(recon->GetSettings());
        // No value is returned for a position outside the list, just as for an absent object, so
        // the caller can tell this from a struct with content.
        if (b < 0 || b >= recon->Connections().GetCount()) return std::nullopt;
        ByteWriter w;
        w.I32(b);
        PackConnection(w, recon->Connections(), b);
        return w.Take();
    }

private:
    ThreeDRecords& r_;
};

// As with the text form, the registered objects refer back to this ThreeDRecords and are valid
// only as long as it lives.
void ThreeDRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    for (uint16_t id : {10061, 10071}) reader.RegisterBlockReader(id, readers);
    for (uint16_t id : {10061, 10070, 10071}) writer.RegisterBlockWriter(id, writers);
}

// ------------------------------------------------------------------ record set

class ThreeDRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(ThreeDRecords& r) : r_(r) {}

    // The meaning of source depends on the id: a camera for 1056 to 1058, and without effect for
    // the settings and the maps. Fixed-size records collect their bytes in w and leave the switch
    // by break to the common write at the end; the others write themselves and return.
    void Write(SettingsMemFile& file, int id, int source) override {
        if (id == 1047 || id == 1071) {
            if (ThreeDReconstruction* recon = r_.host_.Get3DReconstruction(); recon != nullptr)
                WriteFixedRecord(file, id, PackReconstructRecord(recon->GetSettings(), id));
            return;
        }
        const ThreeDCalibration* cal = r_.host_.Get3DCalibration();
        if (cal == nullptr) return;
        ByteWriter w;
        switch (id) {
        case 1044:
        case 1070: WriteFixedRecord(file, id, PackCalibSettings(cal->GetSettings(), id)); return;
        case 1059: ThreeDRecords::WritePair(file, *cal, source); return; // source: the pair index
        case 1067: w.I32(cal->IsMultiRef() ? 1 : 0); break;
        case 1068:
            w.U8(cal->GetPairTrialsByNumber() ? 1 : 0);
            w.Zeros(3);
            w.I32(cal->GetMaxPairTrials());
            break;
        case 1056: {
            if (source < 0 || source >= ThreeDCalibration::kCameras) return;
            // The four zero bytes after the camera put the doubles on offset 8. Nine matrix values
            // then end at 80, where ApplyCameraIntrinsics expects the four coefficients.
            w.I32(source);
            w.Zeros(4);
            for (double d : cal->GetCameraMatrix(source)) w.F64(d);
            for (double d : cal->GetCameraCoefficients(source)) w.F64(d);
            break;
        }
        case 1057:
        case 1058: {
            if (source < 0 || source >= ThreeDCalibration::kCameras) return;
            const std::vector<double> values =
                id == 1057 ? cal->GetCameraExtrinsics(source) : cal->GetCameraReference(source);
            // The record's count is the number of doubles, not of rows. A camera with 21 rows of
            // six values has a 1057 record with count 126, while its 1058 record counts 21 and
            // carries the camera's single value in a third part.
            auto rec = SettingsRecord::MakeVariable(id, static_cast<int>(values.size()));
            if (!rec) return;
            ByteWriter head, body;
            head.I32(source);
            for (double d : values) body.F64(d);
            rec->Part(0) = head.Take();
            rec->Part(1) = body.Take();
            if (id == 1058) {
                ByteWriter tail;
                tail.F64(cal->GetCameraValue(source));
                rec->Part(2) = tail.Take();
            }
            rec->Write(file);
            return;
        }
        case 1064:
        case 1069: {
            // The board sides are written for the running sources only, the two maps of 1069 for
            // all cameras whatever the number of sources.
            const int n = id == 1064 ? std::min(host().GetActiveSourceCount(), ThreeDCalibration::kCameras)
                                     : ThreeDCalibration::kCameras;
            auto rec = SettingsRecord::MakeVariable(id, n);
            if (!rec) return;
            ByteWriter first, second;
            const ThreeDCalibration::CameraMap m0 = cal->GetCameraMap(0), m1 = cal->GetCameraMap(1);
            for (int i = 0; i < n; ++i) {
                if (id == 1064) {
                    first.I32(cal->GetBoardSide(i) ? 1 : 0);
                } else {
                    first.I32(m0[static_cast<size_t>(i)]);
                    second.I32(m1[static_cast<size_t>(i)]);
                }
            }
            rec->Part(0) = first.Take();
            if (id == 1069) rec->Part(1) = second.Take();
            rec->Write(file);
            return;
        }
        default: return;
        }
        WriteFixedRecord(file, id, w.Take());
    }

private:
    SettingsRecordsHost& host() { return r_.host_; }
    ThreeDRecords& r_;
};

void ThreeDRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    for (int id : {1044, 1047, 1056, 1057, 1058, 1059, 1064, 1067, 1068, 1069, 1070, 1071}) writer.RegisterWriter(id, writers);
}

// Record 1061 doesn't store the list position, so the order of the records is what preserves the
// order of the list. Without connections nothing is written.
void ThreeDRecords::WriteConnections(SettingsMemFile& file) {
    ThreeDReconstruction* recon = host_.Get3DReconstruction();
    if (recon == nullptr) return;
    for (int i = 0; i < recon->Connections().GetCount(); ++i) {
        ByteWriter w;
        PackConnection(w, recon->Connections(), i);
        WriteFixedRecord(file, 1061, w.Take());
    }
}

// Skips a pair that is not present instead of writing an empty matrix; when read back, a stored
// pair counts as pairwise calibration. The pair number is at 0 and the nine matrix values start at
// 8, after four zero bytes.
void ThreeDRecords::WritePair(SettingsMemFile& file, const ThreeDCalibration& cal, int pair) {
    if (pair < 0 || pair >= ThreeDCalibration::kPairs || !cal.IsPairPresent(pair)) return;
    ByteWriter w;
    w.I32(pair);
    w.Zeros(4);
    for (double d : cal.GetPairMatrix(pair)) w.F64(d);
    WriteFixedRecord(file, 1059, w.Take());
}

void ThreeDRecords::WritePairs(SettingsMemFile& file) {
    const ThreeDCalibration* cal = host_.Get3DCalibration();
    if (cal == nullptr) return;
    for (int p = 0; p < ThreeDCalibration::kPairs; ++p) WritePair(file, *cal, p);
}

// Takes the settings from one record only and starts from the current ones, so that fields the
// record doesn't hold keep their values: with 1044, for example, the pairwise trial count stays.
void ThreeDRecords::Apply3DCalibrationSettings(const SettingsRecordSet& set) {
    ThreeDCalibration* cal = host_.Get3DCalibration();
    if (cal == nullptr) return;
    int id = 0;
    // The order of the ids is the order of preference. A set with both 1042 and 1070 is read from
    // 1042.
    for (int candidate : {1042, 1044, 1070})
        if (set.GetCount(candidate) > 0) {
            id = candidate;
            break;
        }
    if (id == 0) return;
    const ByteView b = set.GetRecord(id, 0)->PayloadView();
    ThreeDCalibSettings s = cal->GetSettings();
    UnpackCommonCalib(b, s);
    if (id == 1042) {
        // The bytes after the common part mean something else in 1042: 25 is the pairwise flag, 26
        // the advanced calibration and 27 the connect flag. In the later records 25 is the
        // vertical reference and 26 the pairwise flag. The last two belong to the reconstruction
        // object, hence the second update.
        s.pairwiseCalib = b.U8(25) != 0;
        cal->SetSettings(s);
        if (ThreeDReconstruction* recon = host_.Get3DReconstruction(); recon != nullptr) {
            ThreeDReconstructSettings rs = recon->GetSettings();
            rs.useAdvancedCalib = cal->HasPairwiseCalib() && b.U8(26) != 0;
            rs.connectPoints = b.U8(27) != 0;
            recon->SetSettings(rs);
        }
        return;
    }
    s.verticalReference = b.U8(25) != 0;
    s.pairwiseCalib = b.U8(26) != 0;
    if (id == 1070) {
        s.useAllTrialsForPairwise = b.U8(27) != 0;
        s.pairwiseTrialCount = b.I32(28);
    }
    cal->SetSettings(s);
}

// Prefers 1047 when both records are present. The chosen id goes along to both calls, since it
// decides the byte layout as well as which settings may change.
void ThreeDRecords::Apply3DReconstructSettings(const SettingsRecordSet& set) {
    const int id = set.GetCount(1047) > 0 ? 1047 : 1071;
    if (const SettingsRecord* rec = First(set, id); rec != nullptr)
        ApplyReconstruct(UnpackReconstructRecord(rec->PayloadView(), id), id, true);
}

// The flag also changes the row count TableRows gives, so tables applied before it could be sized
// for the wrong number of rows.
void ThreeDRecords::ApplyRecord1067(const SettingsRecordSet& set) {
    ThreeDCalibration* cal = host_.Get3DCalibration();
    const SettingsRecord* rec = First(set, 1067);
    if (cal != nullptr && rec != nullptr) cal->SetMultiRef(rec->PayloadView().I32(0) != 0);
}

void ThreeDRecords::ApplyRecord1068(const SettingsRecordSet& set) {
    ThreeDCalibration* cal = host_.Get3DCalibration();
    const SettingsRecord* rec = First(set, 1068);
    // The number lies at offset 4, because the writer puts three zero bytes after the flag.
    if (cal != nullptr && rec != nullptr) cal->SetPairTrials(rec->PayloadView().U8(0) != 0, rec->PayloadView().I32(4));
}

// Replaces both maps or neither. The entries go into copies first, so a bad entry in the second
// map leaves the first one unchanged too.
void ThreeDRecords::ApplyRecord1069(const SettingsRecordSet& set) {
    ThreeDCalibration* cal = host_.Get3DCalibration();
    const SettingsRecord* rec = First(set, 1069);
    if (cal == nullptr || rec == nullptr || rec->PartCount() < 2) return;
    const int n = std::min(rec->Count(), ThreeDCalibration::kCameras);
    // Starting from the current maps keeps the entries beyond the record's count: a record with
    // four entries changes places 0 to 3 and leaves 4 to 8.
    ThreeDCalibration::CameraMap maps[2] = {cal->GetCameraMap(0), cal->GetCameraMap(1)};
    for (int m = 0; m < 2; ++m) {
        const ByteView v(rec->Part(static_cast<size_t>(m)));
        for (int i = 0; i < n; ++i) {
            const int32_t entry = v.I32(4 * static_cast<size_t>(i));
            // Entries are camera positions or sources, -1 for none; anything else would index past
            // the nine cameras.
            if (entry < -1 || entry >= ThreeDCalibration::kCameras) {
                KST_LOG(0, "C721", "Settings record 1069 names camera %d, outside -1..%d; skipped", entry,
                        ThreeDCalibration::kCameras - 1);
                return;
            }
            maps[m][static_cast<size_t>(i)] = entry;
        }
    }
    cal->SetCameraMap(0, maps[0]);
    cal->SetCameraMap(1, maps[1]);
}

void ThreeDRecords::Apply3DPointSettings(const SettingsRecordSet& set) {
    // When the set also holds a 1051 record, the 1061 records are left alone, so that connections
    // are not added from both kinds.
    if (host_.Get3DReconstruction() == nullptr || set.GetCount(1051) > 0) return;
    for (int i = 0; i < set.GetCount(1061); ++i) {
        const ByteView b = set.GetRecord(1061, i)->PayloadView();
        const uint8_t rgb[3] = {b.U8(64), b.U8(65), b.U8(66)};
        AddConnection(b.I32(0), GetName(b, 4, kNameField), b.I32(56), b.I32(60), rgb);
    }
}

// The result tells whether there was a calibration object and at least one record. It is true even
// if each record was skipped for its camera number.
bool ThreeDRecords::ApplyCameraIntrinsics(const SettingsRecordSet& set) {
    ThreeDCalibration* cal = host_.Get3DCalibration();
    if (cal == nullptr || set.GetCount(1056) == 0) return false;
    for (int k = 0; k < set.GetCount(1056); ++k) {
        const ByteView b = set.GetRecord(1056, k)->PayloadView();
        const int camera = b.I32(0);
        if (!CameraInRange(1056, camera)) continue;
        ThreeDCalibration::Matrix m;
        std::array<double, 4> coefficients;
        for (size_t i = 0; i < m.size(); ++i) m[i] = b.F64(8 + 8 * i);
        for (size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = b.F64(80 + 8 * i);
        cal->SetCameraIntrinsics(camera, m, coefficients);
    }
    return true;
}

// Returns 3 when there is nothing to apply, 2 when records are too few for the mapped cameras, and
// 0 otherwise, also if single records were skipped. Tables are sized by TableRows and not by the
// record, so the settings that function uses must be current.
int ThreeDRecords::ApplyCameraExtrinsics(const SettingsRecordSet& set) {
    ThreeDCalibration* cal = host_.Get3DCalibration();
    const int count = set.GetCount(1057);
    if (cal == nullptr || count == 0) return 3;
    // Checked only if the set brings its own maps, and against the maps already in the calibration
    // object. With four mapped cameras and three records no table is touched.
    if (set.GetCount(1069) > 0 && count < CalibCameraCount(*cal)) return 2;
    for (int k = 0; k < count; ++k) {
        const SettingsRecord* rec = set.GetRecord(1057, k);
        const int camera = ByteView(rec->Part(0)).I32(0);
        if (!CameraInRange(1057, camera)) continue;
        const int rows = TableRows(*cal, camera);
        if (rows == 0) {
            KST_LOG(0, "C722", "Settings record 1057: %d calibration frames is out of range; skipped",
                    cal->GetSettings().frameCount);
            continue;
        }
        // A record with fewer values than the table fills what it holds.
        std::vector<double> table(static_cast<size_t>(rows) * 6, 0.0);
        const ByteView values(rec->Part(1));
        // Surplus values are dropped. For 20 frames the table takes 21 rows of six, so of a record
        // with 132 values the first 126 are used.
        const size_t n = std::min(table.size(), static_cast<size_t>(rec->Count()));
        for (size_t i = 0; i < n; ++i) table[i] = values.F64(8 * i);
        cal->SetCameraExtrinsics(camera, rows, std::move(table));
    }
    return 0;
}

// Works like ApplyCameraExtrinsics, but with one value per row and one further value per camera.
// The result is true once records exist, accepted or not.
bool ThreeDRecords::ApplyCameraCalibration2(const SettingsRecordSet& set) {
    ThreeDCalibration* cal = host_.Get3DCalibration();
    if (cal == nullptr || set.GetCount(1058) == 0) return false;
    for (int k = 0; k < set.GetCount(1058); ++k) {
        const SettingsRecord* rec = set.GetRecord(1058, k);
        const int camera = ByteView(rec->Part(0)).I32(0);
        if (!CameraInRange(1058, camera)) continue;
        const int rows = TableRows(*cal, camera);
        if (rows == 0) {
            KST_LOG(0, "C723", "Settings record 1058: %d calibration frames is out of range; skipped",
                    cal->GetSettings().frameCount);
            continue;
        }
        std::vector<double> row(static_cast<size_t>(rows), 0.0);
        const ByteView values(rec->Part(1));
        const size_t n = std::min(row.size(), static_cast<size_t>(rec->Count()));
        for (size_t i = 0; i < n; ++i) row[i] = values.F64(8 * i);
        cal->SetCameraReference(camera, std::move(row));
        cal->SetCameraValue(camera, ByteView(rec->Part(2)).F64(0));
        // Set inside the loop so that the calibration counts as done only after at least one
        // camera was accepted.
        cal->SetCalibrated(true);
    }
    return true;
}

bool ThreeDRecords::ApplyPairCalibration(const SettingsRecordSet& set) {
    ThreeDCalibration* cal = host_.Get3DCalibration();
    if (cal == nullptr || set.GetCount(1059) == 0) return false;
    // Pairs from an earlier calibration must not mix with the new ones, so they are reset first.
    // This happens only after the check above; a set without 1059 records leaves the present pairs
    // as they are.
    cal->ResetPairs();
    for (int k = 0; k < set.GetCount(1059); ++k) {
        const ByteView b = set.GetRecord(1059, k)->PayloadView();
        const int pair = b.I32(0);
        if (pair < 0 || pair >= ThreeDCalibration::kPairs) {
            KST_LOG(0, "C724", "Settings record 1059 names pair %d, outside 0..%d; skipped", pair,
                    ThreeDCalibration::kPairs - 1);
            continue;
        }
        ThreeDCalibration::Matrix m;
        for (size_t i = 0; i < m.size(); ++i) m[i] = b.F64(8 + 8 * i);
        cal->SetPair(pair, m);
        cal->SetHasPairwiseCalib(true);
    }
    return true;
}

void ThreeDRecords::ApplyRecord1064(const SettingsRecordSet& set) {
    ThreeDCalibration* cal = host_.Get3DCalibration();
    const SettingsRecord* rec = First(set, 1064);
    if (cal == nullptr || rec == nullptr || rec->PartCount() < 1) return;
    // Bounded by the sources, the record and the camera limit together, as the record may come
    // from a setup with another number of sources. With two sources and four stored sides only the
    // first two are applied; sides beyond the bound stay unchanged.
    const int n = std::min({host_.GetActiveSourceCount(), rec->Count(), ThreeDCalibration::kCameras});
    const ByteView v(rec->Part(0));
    for (int i = 0; i < n; ++i) cal->SetBoardSide(i, v.I32(4 * static_cast<size_t>(i)) != 0);
}

} // namespace kst
