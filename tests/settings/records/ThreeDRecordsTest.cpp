/*
 * Checks how 3D calibration, reconstruction and connection records are stored, by writing them
 * from one fake set-up, reading them into another and comparing bytes and values. A Side is one
 * complete set-up: plain-value fakes hang on the host, ThreeDRecords works through the host, and
 * the readers and writers are registered with it. Data leaves as text, binary blocks or a record
 * set and enters the second Side through the matching reader or the Apply calls. Those calls
 * depend on order, since the row counts of the extrinsics follow from settings, flags and camera
 * maps applied earlier.
 */
#include "settings/records/ThreeDRecords.h"

#include <gtest/gtest.h>

#include <string>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "engine/MrkConnect.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsFileOrder.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"

namespace kst {
namespace {

using test::FakeRecordsHost;
using test::FakeSettingsEnvironment;
using test::FilePtr;
using test::TempFolder;

// The 3D calibration manager as plain values.
struct FakeCalibration : ThreeDCalibration {
    // Map entries start at -1 because 0 names a real camera. A test can then tell an entry that
    // was never written from one set to camera 0.
    FakeCalibration() {
        maps[0].fill(-1);
        maps[1].fill(-1);
    }
    ThreeDCalibSettings GetSettings() const override { return settings; }
    void SetSettings(const ThreeDCalibSettings& s) override { settings = s; }
    bool IsCalibrated() const override { return calibrated; }
    void SetCalibrated(bool on) override { calibrated = on; }
    bool HasPairwiseCalib() const override { return pairwise; }
    void SetHasPairwiseCalib(bool on) override { pairwise = on; }
    bool IsMultiRef() const override { return multiRef; }
    void SetMultiRef(bool on) override { multiRef = on; }
    bool GetPairTrialsByNumber() const override { return byNumber; }
    int GetMaxPairTrials() const override { return maxTrials; }
    void SetPairTrials(bool n, int m) override {
        byNumber = n;
        maxTrials = m;
    }
    // The index is not checked here, so callers must pass 0 or 1. The per-camera accessors use
    // at() instead: a bad camera index throws and fails the test rather than touching a neighbour,
    // and so does a negative one, which the cast makes huge.
    CameraMap GetCameraMap(int which) const override { return maps[which]; }
    void SetCameraMap(int which, const CameraMap& m) override { maps[which] = m; }
    bool GetBoardSide(int s) const override { return sides.at(static_cast<size_t>(s)); }
    void SetBoardSide(int s, bool b) override { sides.at(static_cast<size_t>(s)) = b; }
    Matrix GetCameraMatrix(int c) const override { return matrices.at(static_cast<size_t>(c)); }
    std::array<double, 4> GetCameraCoefficients(int c) const override { return coefficients.at(static_cast<size_t>(c)); }
    void SetCameraIntrinsics(int c, const Matrix& m, const std::array<double, 4>& k) override {
        matrices.at(static_cast<size_t>(c)) = m;
        coefficients.at(static_cast<size_t>(c)) = k;
    }
    std::vector<double> GetCameraExtrinsics(int c) const override { return extrinsics.at(static_cast<size_t>(c)); }
    // The row count is kept apart from the flat table so that a test can check both: four rows go
    // with 24 values, six for each row.
    void SetCameraExtrinsics(int c, int r, std::vector<double> t) override {
        rows.at(static_cast<size_t>(c)) = r;
        extrinsics.at(static_cast<size_t>(c)) = std::move(t);
    }
    std::vector<double> GetCameraReference(int c) const override { return references.at(static_cast<size_t>(c)); }
    void SetCameraReference(int c, std::vector<double> r) override { references.at(static_cast<size_t>(c)) = std::move(r); }
    double GetCameraValue(int c) const override { return values.at(static_cast<size_t>(c)); }
    void SetCameraValue(int c, double v) override { values.at(static_cast<size_t>(c)) = v; }
    // Clears presence flags and matrices together, so no pair of an earlier calibration survives,
    // and counts the calls so a test can require exactly one reset.
    void ResetPairs() override {
        present.fill(false);
        pairs.fill(Matrix{});
        ++resets;
    }
    bool IsPairPresent(int p) const override { return present.at(static_cast<size_t>(p)); }
    Matrix GetPairMatrix(int p) const override { return pairs.at(static_cast<size_t>(p)); }
    void SetPair(int p, const Matrix& m) override {
        present.at(static_cast<size_t>(p)) = true;
        pairs.at(static_cast<size_t>(p)) = m;
    }

    ThreeDCalibSettings settings;
    bool calibrated = false, pairwise = false, multiRef = false, byNumber = false;
    int maxTrials = 0;
    CameraMap maps[2];
    std::array<bool, kCameras> sides{};
    std::array<Matrix, kCameras> matrices{};
    std::array<std::array<double, 4>, kCameras> coefficients{};
    std::array<std::vector<double>, kCameras> extrinsics, references;
    std::array<int, kCameras> rows{};
    std::array<double, kCameras> values{};
    std::array<bool, kPairs> present{};
    std::array<Matrix, kPairs> pairs{};
    int resets = 0;
};

// Settings arrive through the setter, which counts its calls, so a test can see that they were
// delivered that way. Connections are handed out by reference, so changes to them take effect at
// once and leave the counter alone.
struct FakeReconstruction : ThreeDReconstruction {
    ThreeDReconstructSettings GetSettings() const override { return settings; }
    void SetSettings(const ThreeDReconstructSettings& s) override {
        settings = s;
        ++viewUpdates;
    }
    CMrkConnect& Connections() override { return connections; }
    ThreeDReconstructSettings settings;
    CMrkConnect connections;
    int viewUpdates = 0;
};

enum class Form { Text, Binary, RecordSet };
const char* Name(Form f) { return f == Form::Text ? "text" : f == Form::Binary ? "binary" : "record set"; }

struct Side {
    explicit Side(int sources = 2, bool objects = true)
        : host(sources), records(host), textReader(env), binaryReader(env, readIndex), binaryWriter(writeIndex) {
        env.activeSources = sources;
        // Without the objects the host gets no calibration or reconstruction from here, which is
        // how a test reaches the path where 3D blocks have nothing to be applied to.
        if (objects) {
            host.calibration3D = &calibration;
            host.reconstruction3D = &reconstruction;
        }
        records.Register(textReader, textWriter);
        records.Register(binaryReader, binaryWriter);
        records.Register(recordWriter);
    }

    std::string WriteText(const std::vector<SettingsBlockRequest>& order) {
        TempFolder folder;
        const std::string path = folder.File("s.vqst");
        EXPECT_TRUE(WriteWholeTextFile(path, order, textWriter));
        return test::ReadTextFile(path);
    }
    std::string WriteBinary(const std::vector<std::pair<uint16_t, int>>& blocks) {
        TempFolder folder;
        const std::string path = folder.File("s.vqst");
        {
            // The inner scope closes the file before it is read back below; bytes still buffered
            // in an open stream would be absent from the returned string.
            FilePtr f(std::fopen(path.c_str(), "wb"));
            settings_binary::WriteFileHeader(f.get());
            // The source argument is -1 because these blocks belong to no source. The last
            // argument is the zero-based connection, or -1 for a block that exists once.
            for (auto [id, b] : blocks) EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), id, -1, b));
        }
        return test::ReadFileBytes(path);
    }
    void ReadText(const std::string& text) {
        FilePtr f = test::MemoryStream(text);
        textReader.ReadAll(f.get());
    }
    void ReadBinary(const std::string& bytes) {
        FilePtr f = test::MemoryStream(bytes);
        std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
        EXPECT_TRUE(binaryReader.ReadAll(f.get()));
    }

    // Members are initialised in this order, whatever the initialiser list says. The environment,
    // host and indexes must stand before the records, readers and writers built from them.
    FakeSettingsEnvironment env;
    FakeCalibration calibration;
    FakeReconstruction reconstruction;
    FakeRecordsHost host;
    ThreeDRecords records;
    SettingsTextReader textReader;
    SettingsTextWriter textWriter;
    SettingsChunkIndex readIndex, writeIndex;
    SettingsBinaryReader binaryReader;
    SettingsBinaryWriter binaryWriter;
    SettingsRecordWriter recordWriter;
};

SettingsRecordSet SetOf(const std::vector<uint8_t>& bytes) {
    SettingsMemFile file(bytes);
    SettingsRecordSet set;
    set.ReadAll(file);
    return set;
}

ThreeDReconstructSettings ExampleReconstruction() {
    ThreeDReconstructSettings s;
    s.useAdvancedCalib = true;
    s.recordOnline = true;
    s.dataSource = 2;
    s.threshold = 0.25;
    s.preciseThreshold = 1.5;
    s.connectPoints = true;
    s.showTrajectory = true;
    s.pointSizeLevel = 20;
    s.connectionsWidth = 3.0f;
    return s;
}

// Points are zero-based here and one-based in the text form: the second connection's points 2 and
// -1 are written as 3 and 0. The -1 is no valid index, and it has to survive the round trip too.
void ExampleConnections(CMrkConnect& c) {
    c.AddConnection();
    c.SetId(0, 4);
    c.SetName(0, "spine");
    c.SetFirstPoint(0, 0);
    c.SetSecondPoint(0, 1);
    c.SetColor(0, 200, 10, 30);
    c.AddConnection();
    c.SetId(1, 7);
    c.SetName(1, "tail");
    c.SetFirstPoint(1, 2);
    c.SetSecondPoint(1, -1);
    c.SetColor(1, 1, 2, 3);
}

// One Side writes, a second reads and writes again. Equal output shows that nothing the form
// stores was lost; the value checks after it show that the data also landed in the right fields,
// which two matching wrong conversions could hide.
TEST(ThreeDRecords, ReconstructionSettingsAndConnectionsRoundTripInEveryForm) {
    for (Form form : {Form::Text, Form::Binary, Form::RecordSet}) {
        SCOPED_TRACE(Name(form));
        Side a, b;
        // Reading turns the advanced calibration off where there is no pairwise data. Both ends
        // need the flag, or the second text would hold 0 where the first holds 1.
        a.calibration.pairwise = b.calibration.pairwise = true;
        a.reconstruction.settings = ExampleReconstruction();
        ExampleConnections(a.reconstruction.connections);
        // the binary reader leaves the advanced-calibration flag as it is
        if (form == Form::Binary) b.reconstruction.settings.useAdvancedCalib = true;
        std::string first, again;
        if (form == Form::Text) {
            const std::vector<SettingsBlockRequest> order = {{1071, -1}, {1061, -1, 0}, {1061, -1, 1}};
            first = a.WriteText(order);
            b.ReadText(first);
            again = b.WriteText(order);
            EXPECT_NE(std::string::npos, first.find("KST_1061\t//3D Connection 2\n7\t//3D Connection 2 Index\n"
                                                    "tail\t//3D Connection 2 Name\n3\t//3D Connection 2 Mrk 1\n"
                                                    "0\t//3D Connection 2 Mrk 2\n"));
        } else if (form == Form::Binary) {
            // Binary block ids are the text numbers plus 9000, so 1071 becomes 10071 and 1061
            // becomes 10061.
            const std::vector<std::pair<uint16_t, int>> blocks = {{10071, -1}, {10061, 0}, {10061, 1}};
            first = a.WriteBinary(blocks);
            b.ReadBinary(first);
            again = b.WriteBinary(blocks);
            EXPECT_NE(nullptr, b.readIndex.Find(10061, -1, 1, -1));
        } else {
            SettingsMemFile fa, fb;
            a.recordWriter.WriteRecord(fa, 1071, 0);
            a.records.WriteConnections(fa);
            const SettingsRecordSet set = SetOf(fa.Bytes());
            b.records.Apply3DReconstructSettings(set);
            b.records.Apply3DPointSettings(set);
            b.recordWriter.WriteRecord(fb, 1071, 0);
            b.records.WriteConnections(fb);
            // Copied into strings so that one comparison below serves all three forms.
            first.assign(fa.Bytes().begin(), fa.Bytes().end());
            again.assign(fb.Bytes().begin(), fb.Bytes().end());
        }
        EXPECT_EQ(first, again);
        const CMrkConnect& c = b.reconstruction.connections;
        ASSERT_EQ(2, c.GetCount());
        EXPECT_EQ(0, c.GetFirstPoint(0));
        EXPECT_EQ(-1, c.GetSecondPoint(1));
        EXPECT_EQ("tail", c.GetName(1));
        EXPECT_EQ(20, b.reconstruction.settings.pointSizeLevel);
        EXPECT_FLOAT_EQ(3.0f, b.reconstruction.settings.connectionsWidth);
        EXPECT_GE(b.reconstruction.viewUpdates, 1);
    }
}

// Side a writes all the files but the one typed in by hand, and its settings change on the way:
// the threshold of 9.5 set for record 1047 is also what the binary block near the end carries.
// Moving the parts about changes what they must expect.
TEST(ThreeDRecords, ReconstructionRules) {
    // without pairwise calibration data the advanced calibration is off, whatever the file says
    Side a, b;
    a.calibration.pairwise = true;
    a.reconstruction.settings = ExampleReconstruction();
    a.reconstruction.settings.pointSizeLevel = 7;
    b.ReadText(a.WriteText({{1071, -1}}));
    EXPECT_FALSE(b.reconstruction.settings.useAdvancedCalib);
    EXPECT_TRUE(b.reconstruction.settings.showTrajectory);
    // ... and so in a set; a set with 1047 and 1071 applies the 1047 only
    Side c;
    c.calibration.pairwise = true;
    c.reconstruction.settings.pointSizeLevel = 5;
    c.reconstruction.settings.connectPoints = true;
    SettingsMemFile f;
    a.recordWriter.WriteRecord(f, 1071, 0);
    // Changed between the two writes so that the records differ: 1071 holds 0.25 and 1047 holds
    // 9.5, and the threshold found in c tells which one was used.
    a.reconstruction.settings.threshold = 9.5;
    a.reconstruction.settings.connectPoints = false;
    a.recordWriter.WriteRecord(f, 1047, 0);
    c.records.Apply3DReconstructSettings(SetOf(f.Bytes()));
    EXPECT_TRUE(c.reconstruction.settings.useAdvancedCalib);
    EXPECT_DOUBLE_EQ(9.5, c.reconstruction.settings.threshold);
    EXPECT_EQ(5, c.reconstruction.settings.pointSizeLevel);
    EXPECT_TRUE(c.reconstruction.settings.connectPoints); // 1047 carries it, but it is not applied
    // a point-size level from a damaged file stays within the twenty sizes
    Side d;
    // The eighth value line is the point size level, 900 here, which is cut to 20. The ninth is
    // the width; its 2 arriving intact shows that the reader stayed in step.
    d.ReadText("KST_1071\t\n0\t\n0\t\n0\t\n0.0\t\n0.0\t\n0\t\n0\t\n900\t\n2\t\n");
    EXPECT_EQ(20, d.reconstruction.settings.pointSizeLevel);
    EXPECT_FLOAT_EQ(2.0f, d.reconstruction.settings.connectionsWidth);
    // a binary block does not touch the advanced calibration
    Side e;
    // With pairwise data present the flag would be allowed, and a has it on, so the false found
    // below means that the block left the default alone.
    e.calibration.pairwise = true;
    e.ReadBinary(a.WriteBinary({{10071, -1}}));
    EXPECT_FALSE(e.reconstruction.settings.useAdvancedCalib);
    EXPECT_DOUBLE_EQ(9.5, e.reconstruction.settings.threshold);
}

// A reader that left a dropped block early or late would take a value for a tag or a tag for a
// value. The four blocks have ten, nine, five and six value lines, so the last is reached in step
// only if those before it were consumed in full.
TEST(ThreeDRecords, WithoutTheThreeDObjectsTextBlocksAreDroppedLineByLine) {
    Side b(2, false);
    FakeReconstruction r;
    const std::string text = "KST_1042\t\n8\t\n6\t\n2.5\t\n10\t\n3\t\n4\t\n1\t\n1\t\n1\t\n1\t\n"
                             "KST_1071\t//3D reconstruct settings\n1\t\n1\t\n1\t\n0.5\t\n0.5\t\n1\t\n1\t\n3\t\n4\t\n"
                             "KST_1061\t//3D Connection 1\n1\t\nname\t\n1\t\n2\t\n1\t2\t3\t\n"
                             "KST_1047\t//3D reconstruct settings\n1\t\n1\t\n1\t\n1\t\n0.5\t\n0.75\t\n";
    b.ReadText(text);
    // now with the triangulation object only: 1047 is applied, 1042 still dropped
    b.host.reconstruction3D = &r;
    b.ReadText(text);
    EXPECT_TRUE(r.settings.recordOnline);
    // 0.75 is the last line of the 1047 block. The 1071 earlier in the text gave 0.5, so the later
    // block wins.
    EXPECT_DOUBLE_EQ(0.75, r.settings.preciseThreshold);
    EXPECT_FALSE(r.settings.useAdvancedCalib);
    EXPECT_EQ(1, r.connections.GetCount());
    EXPECT_EQ(0, r.connections.GetFirstPoint(0));
}

ThreeDCalibSettings ExampleCalibSettings() {
    ThreeDCalibSettings s;
    s.boardWidth = 7;
    s.boardHeight = 5;
    s.squareSize = 2.5f;
    s.frameCount = 3;
    s.frameDelay = 2;
    s.refFrameDelay = 4;
    s.measureSnapshotQuality = true;
    s.verticalReference = true;
    s.pairwiseCalib = true;
    s.useAllTrialsForPairwise = true;
    s.pairwiseTrialCount = 11;
    return s;
}

// Where a set holds two versions their contents differ, and the values found afterwards tell which
// was applied. The older number wins whole: nothing from the newer record fills the gaps it
// leaves.
TEST(ThreeDRecords, CalibrationSettingsPreferTheOldestFormTheSetHolds) {
    Side a, b;
    a.calibration.settings = ExampleCalibSettings();
    SettingsMemFile f70;
    a.recordWriter.WriteRecord(f70, 1070, 0);
    b.records.Apply3DCalibrationSettings(SetOf(f70.Bytes()));
    SettingsMemFile again;
    b.recordWriter.WriteRecord(again, 1070, 0);
    EXPECT_EQ(f70.Bytes(), again.Bytes());

    // 1044 and 1070 in one set: the 1044 is applied, and it carries no pairwise trials
    Side c;
    a.calibration.settings.frameCount = 8;
    SettingsMemFile both;
    a.recordWriter.WriteRecord(both, 1044, 0);
    // Records follow each other with nothing between them, so joined bytes parse as one set. The
    // saved 1070 still holds 3 frames, against 8 in the 1044.
    both.Write(f70.Bytes());
    c.records.Apply3DCalibrationSettings(SetOf(both.Bytes()));
    EXPECT_EQ(8, c.calibration.settings.frameCount);
    EXPECT_TRUE(c.calibration.settings.verticalReference);
    EXPECT_EQ(0, c.calibration.settings.pairwiseTrialCount);

    // 1042 (text and record set): board sides 1-based in the text, pairwise from its eighth line,
    // the advanced calibration only with pairwise data
    for (bool pairwise : {false, true}) {
        Side d;
        // The calibration object reports pairwise data, not the block, so the same text gives a
        // different advanced flag in each pass. The first two lines, 8 and 6, become 7 and 5 in
        // memory.
        d.calibration.pairwise = pairwise;
        d.ReadText("KST_1042\t\n8\t\n6\t\n2.5\t\n10\t\n3\t\n4\t\n1\t\n1\t\n1\t\n1\t\n");
        EXPECT_EQ(7, d.calibration.settings.boardWidth);
        EXPECT_EQ(5, d.calibration.settings.boardHeight);
        EXPECT_EQ(10, d.calibration.settings.frameCount);
        EXPECT_TRUE(d.calibration.settings.pairwiseCalib);
        EXPECT_EQ(pairwise, d.reconstruction.settings.useAdvancedCalib);
        EXPECT_TRUE(d.reconstruction.settings.connectPoints);
    }
    Side e;
    e.calibration.pairwise = true;
    auto r1042 = SettingsRecord::MakeFixed(1042);
    r1042->Payload()[12] = 6; // frames
    r1042->Payload()[25] = 1;
    r1042->Payload()[26] = 1;
    SettingsMemFile f42;
    r1042->Write(f42);
    f42.Write(f70.Bytes());
    e.records.Apply3DCalibrationSettings(SetOf(f42.Bytes()));
    EXPECT_EQ(6, e.calibration.settings.frameCount);
    EXPECT_TRUE(e.reconstruction.settings.useAdvancedCalib);
    EXPECT_FALSE(e.calibration.settings.verticalReference);
}

// A calibrated three-camera set-up as a recording carries it, applied in the main frame's order.
void ExampleCalibrationData(FakeCalibration& c, int cameras) {
    c.settings = ExampleCalibSettings();
    c.calibrated = true;
    c.multiRef = true;
    c.byNumber = true;
    c.maxTrials = 25;
    for (int i = 0; i < cameras; ++i) {
        c.maps[0][static_cast<size_t>(i)] = i;
        c.maps[1][static_cast<size_t>(i)] = i;
        c.sides[static_cast<size_t>(i)] = i % 2 == 1;
        // Each element is 10 times the camera plus its position, so a swapped camera or a shifted
        // element shows. Camera 1 starts with 10.0, which a later test looks for.
        for (size_t k = 0; k < 9; ++k) c.matrices[static_cast<size_t>(i)][k] = 10.0 * i + static_cast<double>(k);
        c.coefficients[static_cast<size_t>(i)] = {0.1 * i, 0.2, 0.3, 0.4};
        // Three frames give four rows, and camera 1 gets a fifth. It is the middle of the chain
        // only with three cameras, so another camera count needs another rule here.
        const int rows = c.settings.frameCount + 1 + (i == 1 ? 1 : 0);
        c.extrinsics[static_cast<size_t>(i)].assign(static_cast<size_t>(rows) * 6, 0.5 + i);
        c.references[static_cast<size_t>(i)].assign(static_cast<size_t>(rows), 1.5 + i);
        c.values[static_cast<size_t>(i)] = 7.25 * i;
    }
    c.present[1] = c.present[20] = true;
    c.pairs[1].fill(3.0);
    c.pairs[20].fill(-4.0);
}

// Records that exist once are written with source 0; for the per-camera ones the last argument is
// the camera. Two results are compared byte by byte, so both must come from this same order and
// camera count.
std::vector<uint8_t> WriteCalibrationSet(Side& s, int cameras) {
    SettingsMemFile f;
    for (int id : {1070, 1067, 1068, 1069}) s.recordWriter.WriteRecord(f, id, 0);
    for (int i = 0; i < cameras; ++i)
        for (int id : {1056, 1057, 1058}) s.recordWriter.WriteRecord(f, id, i);
    s.records.WritePairs(f);
    s.recordWriter.WriteRecord(f, 1064, 0);
    return f.Bytes();
}

// Returns what the extrinsics step reported: 0 when the tables were applied, a positive code when
// they were not, and -1 when missing intrinsics kept it from being tried.
int ApplyCalibrationSet(Side& s, const SettingsRecordSet& set) {
    s.records.Apply3DCalibrationSettings(set);
    // The extrinsics step works out its row counts from the frame count, the multi-reference flag
    // and the camera maps, so all three have to be applied before it.
    s.records.ApplyRecord1067(set);
    s.records.ApplyRecord1068(set);
    s.records.ApplyRecord1069(set);
    int extrinsics = -1;
    if (s.records.ApplyCameraIntrinsics(set)) {
        extrinsics = s.records.ApplyCameraExtrinsics(set);
        if (extrinsics == 0) s.records.ApplyCameraCalibration2(set);
    }
    s.records.ApplyPairCalibration(set);
    s.records.ApplyRecord1064(set);
    return extrinsics;
}

TEST(ThreeDRecords, CalibrationDataRoundTripsThroughTheRecordSet) {
    Side a(3), b(3);
    ExampleCalibrationData(a.calibration, 3);
    const std::vector<uint8_t> first = WriteCalibrationSet(a, 3);
    EXPECT_EQ(0, ApplyCalibrationSet(b, SetOf(first)));
    EXPECT_EQ(first, WriteCalibrationSet(b, 3));
    // multi-reference: the middle camera of the chain has one row more
    EXPECT_EQ(4, b.calibration.rows[0]);
    EXPECT_EQ(5, b.calibration.rows[1]);
    EXPECT_EQ(4, b.calibration.rows[2]);
    EXPECT_TRUE(b.calibration.calibrated);
    // The example data leaves this off in a, so it was derived while applying the set and not
    // copied.
    EXPECT_TRUE(b.calibration.pairwise);
    EXPECT_EQ(1, b.calibration.resets);

    // without multi-reference every camera has frames + 1 rows, and a longer table is cut to them
    Side c(3);
    c.calibration.multiRef = true;
    SettingsRecordSet set = SetOf(first);
    auto off = SettingsRecord::MakeFixed(1067);
    SettingsMemFile f;
    off->Write(f);
    f.Write(first);
    const SettingsRecordSet withOff = SetOf(f.Bytes());
    c.records.ApplyRecord1067(withOff); // the first 1067 says 0
    c.calibration.settings.frameCount = 3;
    c.calibration.maps[1] = a.calibration.maps[1];
    c.records.ApplyCameraExtrinsics(set);
    EXPECT_EQ(4, c.calibration.rows[1]);
    // Camera 1 was stored with five rows, 30 values; four rows of six remain.
    EXPECT_EQ(24u, c.calibration.extrinsics[1].size());
}

TEST(ThreeDRecords, CalibrationDataAppliersReportWhatTheyFound) {
    Side a(3);
    ExampleCalibrationData(a.calibration, 3);
    const SettingsRecordSet full = SetOf(WriteCalibrationSet(a, 3));

    Side none(3, false);
    EXPECT_FALSE(none.records.ApplyCameraIntrinsics(full));
    EXPECT_FALSE(none.records.ApplyPairCalibration(full));

    Side empty(3);
    const SettingsRecordSet nothing;
    EXPECT_FALSE(empty.records.ApplyCameraIntrinsics(nothing));
    // 3 is the answer when no table is found, and 2 further down when some are missing. It is a
    // code, not a count of the cameras found or lacking.
    EXPECT_EQ(3, empty.records.ApplyCameraExtrinsics(nothing));
    EXPECT_FALSE(empty.records.ApplyCameraCalibration2(nothing));
    EXPECT_FALSE(empty.records.ApplyPairCalibration(nothing));

    // a recording calibrated with three cameras, of which two carry frame tables
    Side two(3);
    SettingsMemFile f;
    a.recordWriter.WriteRecord(f, 1069, 0);
    for (int i = 0; i < 2; ++i) a.recordWriter.WriteRecord(f, 1057, i);
    const SettingsRecordSet partial = SetOf(f.Bytes());
    two.records.ApplyRecord1069(partial);
    EXPECT_EQ(2, two.records.ApplyCameraExtrinsics(partial));
    // Camera 0 did have a table, yet nothing was stored: the tables are applied together or not at
    // all.
    EXPECT_TRUE(two.calibration.extrinsics[0].empty());
}

// Indexes read from a recording are checked: a record naming a camera, pair or map entry outside
// the running set-up is skipped.
TEST(ThreeDRecords, OutOfRangeIndexesAreSkipped) {
    Side a(3), b(2);
    ExampleCalibrationData(a.calibration, 3);
    SettingsMemFile f;
    for (int i = 0; i < 3; ++i) a.recordWriter.WriteRecord(f, 1056, i);
    auto pair = SettingsRecord::MakeFixed(1059);
    pair->Payload()[0] = 36;
    pair->Write(f);
    a.records.WritePairs(f);
    const SettingsRecordSet set = SetOf(f.Bytes());
    EXPECT_TRUE(b.records.ApplyCameraIntrinsics(set));
    EXPECT_DOUBLE_EQ(10.0, b.calibration.matrices[1][0]);
    // The file's third matrix begins with 20.0, so 0.0 is the untouched start value. Skipping that
    // record does not make the call report failure.
    EXPECT_DOUBLE_EQ(0.0, b.calibration.matrices[2][0]);
    EXPECT_TRUE(b.records.ApplyPairCalibration(set));
    EXPECT_TRUE(b.calibration.present[1]);
    EXPECT_TRUE(b.calibration.present[20]);
    EXPECT_EQ(2, std::count(b.calibration.present.begin(), b.calibration.present.end(), true));

    // The count is the number of entries in each of the two maps, and the entry is the value
    // placed at index 8, the last one applied. Other entries are 0.
    struct Case {
        const char* what;
        int count;
        int32_t entry;
        bool applied;
    };
    for (const Case& c : {Case{"twelve entries apply nine", 12, 4, true}, Case{"entry 40 skips the record", 9, 40, false},
                          Case{"entry -2 skips the record", 9, -2, false}}) {
        SCOPED_TRACE(c.what);
        auto maps = SettingsRecord::MakeVariable(1069, c.count);
        for (size_t part = 0; part < 2; ++part)
            for (int i = 0; i < c.count; ++i) maps->Part(part)[4 * static_cast<size_t>(i)] = i == 8 ? static_cast<uint8_t>(c.entry) : 0;
        // The cast keeps only 0xFE of -2, which alone would read as 254. Entries are four bytes,
        // low byte first, so entry 8 starts at byte 32, and 0xFF in the three bytes after it gives
        // a true negative number.
        if (c.entry < 0) maps->Part(0)[32] = 0xFE, maps->Part(0)[33] = maps->Part(0)[34] = maps->Part(0)[35] = 0xFF;
        SettingsMemFile m;
        maps->Write(m);
        Side s(3);
        s.records.ApplyRecord1069(SetOf(m.Bytes()));
        EXPECT_EQ(c.applied ? c.entry : -1, s.calibration.maps[0][8]);
        // The second map's first entry is a valid 0 in each case, so -1 here shows that one bad
        // entry rejects the whole record.
        EXPECT_EQ(c.applied ? 0 : -1, s.calibration.maps[1][0]);
    }
}

} // namespace
} // namespace kst
