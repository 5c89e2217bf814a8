/*
 * Common settings such as play speed, tracking mode, video quality, overlays and start and stop
 * conditions are written by one rig and read into another as text, as binary and as the record set
 * of a recording. A full round trip must reproduce the same text or bytes, while the other tests
 * patch or hand-build single blocks to pin how odd values are treated. The common block is read
 * first, since it yields the source count and the tracking mode, which the rig itself hands on to
 * the engines. The zone transparency is process-wide and shared by the rigs, so the round trips
 * overwrite it between writing and reading.
 */
#include "settings/records/CommonRecords.h"

#include <gtest/gtest.h>

#include <sstream>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "engine/VisualizStruct.h"
#include "engine/playback/FileFrameReader.h"
#include "foundation/MorvLog.h"
#include "recording/AviTestMedia.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsFileOrder.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/RecordFields.h"

namespace kst {
namespace {

using test::FakeRecordsHost;
using test::FakeSettingsEnvironment;
using test::FilePtr;
using test::HostLayout;
using test::TempFolder;

// The literal texts and expected lists below spell this count out as 2, so changing it here alone
// would break them.
constexpr int kSources = 2;

// The zone transparency lives in the process-wide visualisation records; every test leaves it as
// it found it.
struct TransparencyGuard {
    float saved[kSourceSlotCount];
    // The values are taken at construction, so the guard has to be declared before anything in the
    // test configures a rig or reads a view block.
    TransparencyGuard() {
        for (int i = 0; i < kSourceSlotCount; ++i) saved[i] = VisualizRecord(i).zoneTransparency;
    }
    ~TransparencyGuard() {
        for (int i = 0; i < kSourceSlotCount; ++i) VisualizRecord(i).zoneTransparency = saved[i];
    }
};

// Two sources with engines of the given width, the running configuration the records write.
struct Rig {
    FakeSettingsEnvironment env;
    FakeRecordsHost host{kSources};
    CommonRecords records{host};
    SettingsTextReader textReader{env};
    SettingsTextWriter textWriter;
    // Shared by the binary reader and writer, and filled by BuildChunkIndex as well before a block
    // is updated in place.
    SettingsChunkIndex index;
    SettingsBinaryReader binaryReader{env, index};
    SettingsBinaryWriter binaryWriter{index};
    SettingsRecordWriter recordWriter;
    SettingsRecordReader recordReader;

    // The height follows as three quarters of the width: 640 gives 480, and 320 gives 240. Some
    // tests use the narrow size because the overlay corners are treated differently there.
    explicit Rig(int width = 640) {
        env.activeSources = kSources;
        for (int s = 0; s < kSources; ++s) host.AddEngine(s, width, width * 3 / 4);
        host.dataRootPath = "/home/lab/MorvaneData/";
        // Registering connects the records with the two readers and three writers. The record set
        // reader is not registered, as it is passed to each apply call instead.
        records.Register(textReader, textWriter);
        records.Register(binaryReader, binaryWriter);
        records.Register(recordWriter);
    }
    SourceEngine& E(int s) { return *host.GetEngine(s); }

    // A configuration that differs from the defaults in every value the records carry.
    void Configure() {
        // Where the two sources get different values (frame number, file name corner, jitter
        // detection), a block applied to the wrong source is noticed.
        host.playSpeed = 3;
        for (int s = 0; s < kSources; ++s) {
            SourceEngine& e = E(s);
            e.SetNominalFrameRate(25);
            e.SetTrackingMode(kTrackLEDs);
            e.SetMpegQuality(7);
            e.SetSendingCoords(2);
            e.SetMultipleAnimals(true);
            e.SetSpeedWindow(0.75);
            e.SetOutputAvi(false);
            e.SetOutputDvt(true);
            e.SetTimecodeVisible(true);
            e.SetFrameNumberVisible(s == 0);
            e.SetTimecodeLocation(3);
            e.SetTimecodeFormat(2);
            e.SetTimecodeColor(10, 20, 30);
            e.SetFileNameVisible(true);
            // Corner 2 for source 0 and corner 3 for source 1.
            e.SetFileNameLocation(2 + s);
            e.SetFileNameColor(40, 50, 60);
            e.SetJitterDetection(s == 1);
        }
        StartStopConditions& c = host.startStop;
        c.startMode = 1;
        c.startDelayHours = 0;
        c.startDelayMinutes = 2;
        c.startDelaySeconds = 5;
        c.startInputEvent = 3;
        c.stopMode = 2;
        c.stopDurationHours = 1;
        c.stopDurationMinutes = 0;
        c.stopDurationSeconds = 30;
        c.stopInputEvent = 4;
        // The delays in seconds are derived from the separate fields and have to be refreshed
        // after those are set: 0:02:05 becomes 125 and 1:00:30 becomes 3630.
        c.UpdateSeconds();
        host.externalSystem = 0;
        host.netBiosName = "rig-tdt";
        VisualizRecord(0).zoneTransparency = 0.25f;
    }

    std::vector<SettingsBlockRequest> TextOrder() {
        auto order = TextFileOrder(HostLayout(host));
        // The sender block is added by hand at the end of the order that the host's layout gives.
        order.push_back({1060});
        return order;
    }
    std::string WriteText(TempFolder& folder) {
        const std::string path = folder.File("common.txt");
        EXPECT_TRUE(WriteWholeTextFile(path, TextOrder(), textWriter));
        return test::ReadTextFile(path);
    }
    // The tracking mode the common block gives goes to the sources, as the loaders do.
    void TakeMode(int mode) {
        // A negative mode means that no common block was taken, so the sources keep the mode they
        // have.
        if (mode < 0) return;
        for (int s = 0; s < kSources; ++s) E(s).SetTrackingMode(mode);
    }
    void ReadText(const std::string& text) {
        FilePtr f = test::MemoryStream(text);
        // Clears what the reader kept from an earlier file, such as the current source and the
        // frame size, as one rig reads several texts in some tests.
        textReader.Reset();
        int mode = -1;
        textReader.ReadCommonBlock(f.get(), mode);
        // Continues from where the common block ended, so the two calls must share the file
        // position and stay in this order. The mode is handed to the engines after all other
        // blocks.
        textReader.ReadAll(f.get());
        TakeMode(mode);
    }
    // Blocks after a common block of two sources that changes nothing.
    void ReadBlocks(const std::string& blocks) {
        // The six numbers are version, source count, frame rate, play speed, tracking mode and
        // independent 3D. A play speed of -1 is out of range and leaves the running one.
        ReadText("//Ombrial Application Settings\nKST_1000\t//Common settings\n40\n2\n0\n-1\n0\n0\n" + blocks);
    }
    std::string WriteBinary(TempFolder& folder) {
        auto order = BinaryFileOrder(HostLayout(host));
        // These two blocks are last in the file, and the bit rate test relies on that when it cuts
        // them off the end.
        order.push_back({10001});
        order.push_back({10060});
        const std::string path = folder.File("common.vqst");
        EXPECT_TRUE(WriteWholeBinaryFile(path, order, binaryWriter, index));
        return test::ReadFileBytes(path);
    }
    void ReadBinary(const std::string& bytes) {
        FilePtr f = test::MemoryStream(bytes);
        binaryReader.Reset();
        int mode = -1;
        binaryReader.ReadCommonBlock(f.get(), mode);
        EXPECT_TRUE(binaryReader.ReadAll(f.get()));
        TakeMode(mode);
    }
    std::vector<uint8_t> WriteRecordSet(int source) {
        SettingsMemFile file;
        // The sender's record 1060 is not in the list, so a recording made here says nothing about
        // the external system.
        for (int id : {1000, 1001, 1003, 1004, 1008, 1009, 1037, 1039, 1080, 1085, 1087, 1099})
            recordWriter.WriteRecord(file, id, source);
        return MakeSettingsBlob(file);
    }
    // Returns what ApplySourceRecords returns. The tests pin 0 for records that were applied, 1
    // for a recording made by another source, and 2 for a set without view information.
    int ApplyRecordSet(const std::vector<uint8_t>& blob, int source, const SourceRecordSteps& steps = {}) {
        SettingsMemFile file(blob);
        SettingsRecordSet set;
        set.ReadAll(file);
        recordReader.Reset();
        int mode = -1;
        records.ApplyCommonRecord(recordReader, set, mode);
        // Here the mode reaches the engines before the records of the source are applied, whereas
        // the text and binary paths set it last.
        TakeMode(mode);
        return records.ApplySourceRecords(recordReader, source, set, steps);
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    // A newline at the end of the text does not yield an extra empty line, so the sizes the tests
    // compare count real lines only.
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The lines of block number from its tag line to the next tag line.
std::vector<std::string> Block(const std::string& text, int number) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : Lines(text)) {
        // The tab after the number keeps a search for 100 from matching 1004. When several sources
        // write the same block, their lines are returned one after another in a single list.
        if (l.rfind("KST_", 0) == 0) in = l.rfind("KST_" + std::to_string(number) + "\t", 0) == 0;
        if (in) out.push_back(l);
    }
    return out;
}

// Jitter detection is left out and checked by the tests themselves, and the delays are compared
// through their derived seconds.
void ExpectSameConfiguration(Rig& want, Rig& got) {
    EXPECT_EQ(want.host.playSpeed, got.host.playSpeed);
    EXPECT_EQ(want.host.netBiosName, got.host.netBiosName);
    EXPECT_EQ(want.host.externalSystem, got.host.externalSystem);
    EXPECT_EQ(want.host.startStop.startDelayInSeconds, got.host.startStop.startDelayInSeconds);
    EXPECT_EQ(want.host.startStop.stopInputEvent, got.host.startStop.stopInputEvent);
    for (int s = 0; s < kSources; ++s) {
        SCOPED_TRACE("source " + std::to_string(s));
        SourceEngine& w = want.E(s);
        SourceEngine& g = got.E(s);
        EXPECT_EQ(w.GetFrameRate(), g.GetFrameRate());
        EXPECT_EQ(w.compressionQuality, g.compressionQuality);
        EXPECT_EQ(w.GetSendingCoords(), g.GetSendingCoords());
        EXPECT_EQ(w.GetMultipleAnimals(), g.GetMultipleAnimals());
        EXPECT_DOUBLE_EQ(w.GetSpeedWindow(), g.GetSpeedWindow());
        EXPECT_EQ(w.IsOutputAvi(), g.IsOutputAvi());
        EXPECT_EQ(w.IsFrameNumberVisible(), g.IsFrameNumberVisible());
        EXPECT_EQ(w.GetTimecodeLocation(), g.GetTimecodeLocation());
        EXPECT_EQ(w.GetTimecodeFormat(), g.GetTimecodeFormat());
        EXPECT_EQ(w.GetFileNameLocation(), g.GetFileNameLocation());
        EXPECT_EQ(w.timeCodeColor, g.timeCodeColor);
        EXPECT_EQ(w.fileNameColor, g.fileNameColor);
    }
}

TEST(CommonTextRecords, WholeFileReadIntoAFreshHostWritesTheSameText) {
    TransparencyGuard guard;
    TempFolder folder;
    Rig a;
    a.Configure();
    const std::string text = a.WriteText(folder);

    const std::vector<std::string> common = {"//Ombrial Application Settings", "KST_1000\t//Common settings",
                                             "40\t//Version number",            "2\t//Number of sources",
                                             "25\t//Camera framerate",          "3\t// File play speed",
                                             "2\t//Tracking mode",              "0\t//Independent 3D"};
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), common.size());
    for (size_t i = 0; i < common.size(); ++i) EXPECT_EQ(common[i], lines[i]);
    EXPECT_EQ(Block(text, 1060), (std::vector<std::string>{"KST_1060\t//Ext Data Sender Param", "0\t// TDT system",
                                                           "rig-tdt // NetBIOS name"}));
    EXPECT_EQ(Block(text, 1085)[1], "1\t//Start recording after time period");
    EXPECT_EQ(Block(text, 1085)[6], "2\t//Stop recording at the input");
    // The length counts the terminating zero: the path has 22 characters and 23 is written.
    EXPECT_EQ(Block(text, 1080), (std::vector<std::string>{"KST_1080\t//Rec Folder", "23\t//Path String Length",
                                                           "/home/lab/MorvaneData/\t//Data Path"}));
    EXPECT_EQ(Block(text, 1004)[4], "0.25\t//Arena transpar");
    // Two lines for each source, the tag line and its value.
    EXPECT_EQ(Block(text, 1087).size(), 2u * kSources);

    // Both rigs see the same transparency, so without this change the second would write 0.25 even
    // if the block had not been read.
    VisualizRecord(0).zoneTransparency = 0.5f;
    Rig b;
    b.ReadText(text);
    ExpectSameConfiguration(a, b);
    EXPECT_TRUE(b.E(1).GetJitterDetection());
    EXPECT_FALSE(b.E(0).GetJitterDetection());
    // The name differs from the fresh host's, so exactly one change is reported.
    EXPECT_TRUE(b.host.tdtChanges.size() == 1 && b.host.tdtChanges[0].second == "rig-tdt");
    EXPECT_EQ(b.host.arenasRecreated, (std::vector<int>{0, 1}));
    EXPECT_EQ(b.textReader.GetFrameWidth(), 640);
    EXPECT_EQ(b.textReader.GetFrameHeight(), 480);
    // Catches values that the comparison above does not list, since any that were lost would alter
    // the text.
    EXPECT_EQ(b.WriteText(folder), text);
}

TEST(CommonBinaryRecords, WholeFileReadIntoAFreshHostWritesTheSameBytes) {
    TransparencyGuard guard;
    TempFolder folder;
    Rig a;
    a.Configure();
    const std::string bytes = a.WriteBinary(folder);

    VisualizRecord(0).zoneTransparency = 0.5f;
    Rig b;
    b.ReadBinary(bytes);
    ExpectSameConfiguration(a, b);
    EXPECT_TRUE(b.E(1).GetJitterDetection());
    // Only record 0 was given 0.25 before writing; finding it in record 8, beyond the two sources,
    // shows that reading sets more than the slots in use.
    EXPECT_FLOAT_EQ(VisualizRecord(8).zoneTransparency, 0.25f);
    EXPECT_EQ(b.binaryReader.GetFrameWidth(), 640);
    EXPECT_EQ(b.WriteBinary(folder), bytes);
}

TEST(CommonRecordSet, RecordingReadIntoAFreshHostWritesTheSameRecords) {
    TransparencyGuard guard;
    Rig a;
    a.Configure();
    for (int s = 0; s < kSources; ++s) {
        SCOPED_TRACE("source " + std::to_string(s));
        const std::vector<uint8_t> blob = a.WriteRecordSet(s);
        VisualizRecord(0).zoneTransparency = 0.5f;
        Rig b;
        // The start and stop conditions come from the record set only; the external sender is not
        // part of a recording.
        b.host.externalSystem = 0;
        b.host.netBiosName = "rig-tdt";
        // Jitter detection, the recording folder and the role are in a recording for information.
        b.E(s).SetJitterDetection(a.E(s).GetJitterDetection());
        // The recording of source s goes to the same source of the fresh rig, so its stored source
        // index matches and nothing is refused.
        EXPECT_EQ(b.ApplyRecordSet(blob, s), 0);
        EXPECT_EQ(b.recordReader.sourceCount, kSources);
        EXPECT_EQ(b.recordReader.sourceIndex, s);
        EXPECT_EQ(b.WriteRecordSet(s), blob);
        EXPECT_EQ(b.E(s).GetFileNameLocation(), a.E(s).GetFileNameLocation());
        EXPECT_EQ(b.host.startStop.startInputEvent, 3);
    }
}

// Values each form carries for block 1000 and the video quality, and what they do.
TEST(CommonRecords, PlaySpeedTrackingModeAndQualityFollowTheirRules) {
    // One row is tried in each form. The two expected qualities differ because text keeps a large
    // number as it stands, while the record set takes it for a bit rate: 3000000 stays 3000000 in
    // text but becomes quality 6 in a record. Small values such as 10 or 2 are the same in both.
    struct Case {
        int playSpeed, mode;
        int64_t quality;
        int wantSpeed, wantMode, textQuality, binaryQuality;
    };
    const Case cases[] = {
        {5, 4, 10, 5, 4, 10, 10},
        {6, 7, 3000000, 3, 0, 3000000, 6}, // speed 6 ignored (3 kept), mode 7 read as 0
        {-1, -2, 2, 3, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.playSpeed) + " mode " + std::to_string(c.mode));
        const std::string text = "//Ombrial Application Settings\nKST_1000\t//Common settings\n40\t//Version number\n2\n0\n" +
                                 std::to_string(c.playSpeed) + "\n" + std::to_string(c.mode) + "\n0\nKST_1093\t//x\n" +
                                 std::to_string(c.quality) + "\t//MPEG quality\n";
        Rig t;
        // Set to a valid speed beforehand, so that an ignored value can be told from one that was
        // taken.
        t.host.playSpeed = 3;
        FilePtr f = test::MemoryStream(text);
        int mode = -1;
        EXPECT_EQ(t.textReader.ReadCommonBlock(f.get(), mode), 2);
        t.textReader.ReadAll(f.get());
        EXPECT_EQ(mode, c.wantMode);
        EXPECT_EQ(t.host.playSpeed, c.wantSpeed);
        EXPECT_EQ(t.E(1).compressionQuality, c.textQuality);
        // Even a quality of 3000000 must not push the recorder's bit rate above 5000000.
        EXPECT_LE(t.E(1).recorderBitRate, 5000000);

        Rig b;
        b.host.playSpeed = 3;
        TempFolder folder;
        std::string bytes = b.WriteBinary(folder);
        // patch play speed, mode and the 10095 quality of the file written
        auto put = [&](size_t at, int32_t v) {
            // Writes the number with its low byte first: 3000000 is 2DC6C0 in hexadecimal and goes
            // out as C0 C6 2D 00. The cast to unsigned keeps the shift well defined for negative
            // values such as -2.
            for (int k = 0; k < 4; ++k) bytes[at + static_cast<size_t>(k)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
        };
        const size_t common = settings_binary::kHeaderSize + settings_binary::kBlockHeaderSize;
        // The payload of the common block is five 32-bit numbers, so the fourth, the play speed,
        // starts at byte 12 and the fifth, the mode, at 16. Block 10095 follows directly: its
        // value lies 20 payload bytes and one block header further on.
        put(common + 12, c.playSpeed);
        put(common + 16, c.mode);
        put(common + 20 + settings_binary::kBlockHeaderSize, static_cast<int32_t>(c.quality));
        FilePtr g = test::MemoryStream(bytes);
        b.binaryReader.Reset();
        mode = -1;
        b.binaryReader.ReadCommonBlock(g.get(), mode);
        b.binaryReader.ReadAll(g.get());
        EXPECT_EQ(mode, c.wantMode);
        EXPECT_EQ(b.host.playSpeed, c.wantSpeed);

        Rig r;
        r.host.playSpeed = 3;
        SettingsMemFile m;
        ByteWriter w;
        // The record has six numbers, like the text and one more than the binary block; speed and
        // mode are fourth and fifth in each form.
        for (int32_t v : {30, 2, 0, c.playSpeed, c.mode, 0}) w.I32(v);
        record_fields::WriteFixedRecord(m, 1000, w.Take());
        ByteWriter q;
        q.I32(static_cast<int32_t>(c.quality));
        record_fields::WriteFixedRecord(m, 1093, q.Take());
        SettingsRecordSet set;
        SettingsMemFile in(MakeSettingsBlob(m));
        set.ReadAll(in);
        mode = -1;
        EXPECT_EQ(r.records.ApplyCommonRecord(r.recordReader, set, mode), 2);
        // The quality is not part of record 1000, so it takes a separate call.
        r.records.ApplyVideoCompression(r.recordReader, set);
        EXPECT_EQ(mode, c.wantMode);
        EXPECT_EQ(r.host.playSpeed, c.wantSpeed);
        EXPECT_EQ(r.E(1).compressionQuality, c.binaryQuality);
    }
}

TEST(CommonBinaryRecords, QualityBlockTakesALargeValueAsABitRate) {
    Rig t;
    TempFolder folder;
    // Source 0 starts at quality 4, so the 6 expected at the end has to come from the patched
    // block.
    t.E(0).SetMpegQuality(4);
    std::string bytes = t.WriteBinary(folder);
    // Drop the trailing 10001 and 10060 blocks, then set 10095 to 3000000.
    bytes.resize(bytes.size() - (settings_binary::kBlockHeaderSize * 2 + 12 + 24));
    const size_t at = settings_binary::kHeaderSize + settings_binary::kBlockHeaderSize + 20 + settings_binary::kBlockHeaderSize;
    const uint32_t v = 3000000;
    for (int k = 0; k < 4; ++k) bytes[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
    t.ReadBinary(bytes);
    EXPECT_EQ(t.E(0).compressionQuality, 6);
    EXPECT_EQ(t.E(1).compressionQuality, 6);
}

TEST(CommonRecords, FrameRateAboveTheCameraMaximumIsLoweredForCamerasAndStaysLowered) {
    Rig t;
    t.host.cameraMaxFrameRate = 30;
    // The order of the sources matters. The camera in slot 0 lowers 60 to 30, and the file source
    // after it is then given the lowered rate; a check of source 1 alone would not explain its 30.
    t.E(0).sourceKind = kSourceCamera;
    t.E(1).sourceKind = kSourceFile;
    t.E(1).fileSource = true;
    FilePtr f = test::MemoryStream("//Ombrial Application Settings\nKST_1000\t//Common settings\n40\n2\n60\n0\n1\n0\n");
    int mode = -1;
    t.textReader.ReadCommonBlock(f.get(), mode);
    EXPECT_EQ(t.E(0).GetFrameRate(), 30);
    EXPECT_EQ(t.E(1).GetFrameRate(), 30); // a file source after a camera keeps the lowered rate
    EXPECT_EQ(t.E(1).recorderFrameRate, 30);
    // Only the file source has its playback stopped for the new rate.
    EXPECT_EQ(t.host.playbackStops, (std::vector<int>{1}));

    Rig files;
    files.host.cameraMaxFrameRate = 30;
    f = test::MemoryStream("//Ombrial Application Settings\nKST_1000\t//Common settings\n40\n2\n60\n0\n1\n0\n");
    files.textReader.ReadCommonBlock(f.get(), mode);
    // The same text with the same camera limit, but without a camera among the sources, so 60 goes
    // through.
    EXPECT_EQ(files.E(0).GetFrameRate(), 60); // no camera: nothing lowered

    // a recording's rate is lowered for every kind, and stays lowered for the sources after it
    Rig r;
    r.host.cameraMaxFrameRate = 30;
    SettingsMemFile m;
    ByteWriter w;
    for (int32_t v : {30, 2, 60, 0, 1, 0}) w.I32(v);
    record_fields::WriteFixedRecord(m, 1000, w.Take());
    SettingsMemFile in(MakeSettingsBlob(m));
    SettingsRecordSet set;
    set.ReadAll(in);
    r.records.ApplyCommonRecord(r.recordReader, set, mode);
    EXPECT_EQ(r.E(0).GetFrameRate(), 30);
    EXPECT_EQ(r.E(1).GetFrameRate(), 30);
    // Applying the rate of a recording stops no playback, in contrast to the text form above.
    EXPECT_TRUE(r.host.playbackStops.empty());
}

// Record 1009 in each form on a source 320 pixels wide ends with the time code top left and the
// file name in corner 4; a corner outside 1..4 skips the record with a log entry.
TEST(CommonRecords, RecordingOutputsOnASmallFrameAndOutOfRangeCorners) {
    struct Case {
        int location, format;
        // Tells whether the record should take effect. Corner 2 with format 1 is accepted; corners
        // 7 and 0, and format 3 with a valid corner, make the whole record be skipped.
        bool applied;
    };
    for (const Case c : {Case{2, 1, true}, Case{7, 1, false}, Case{0, 1, false}, Case{3, 3, false}}) {
        SCOPED_TRACE("corner " + std::to_string(c.location) + " format " + std::to_string(c.format));
        TempFolder folder;
        // The writing rig is wide, so the corners go into the files as given and the adjustment
        // for a small frame happens on reading.
        Rig a(640);
        a.E(0).SetTimecodeLocation(c.location);
        a.E(0).SetFileNameLocation(c.location);
        a.E(0).SetTimecodeFormat(c.format);
        a.E(0).SetTimecodeVisible(true);
        // Stored as off on purpose: where the record is applied, the output must end up on all the
        // same.
        a.E(0).SetOutputDvt(false);
        const std::string text = a.WriteText(folder);
        const std::string bytes = a.WriteBinary(folder);
        const std::vector<uint8_t> blob = a.WriteRecordSet(0);
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE("form " + std::to_string(form));
            Rig b(320);
            // The log is shared by the whole process, so only entries added after this index count
            // for the present case.
            const int64_t before = MorvLog::Instance().GetLastIndex();
            if (form == 0) b.ReadText(text);
            if (form == 1) b.ReadBinary(bytes);
            if (form == 2) b.ApplyRecordSet(blob, 0);
            const SourceEngine& e = b.E(0);
            EXPECT_EQ(e.IsTimecodeVisible(), c.applied);
            EXPECT_EQ(e.IsOutputDvt(), c.applied); // switched on whatever the file says
            // Holds in both outcomes, for different reasons: an applied record moves the time code
            // to corner 1, and a skipped one leaves it at the initial corner, which is also 1. The
            // file name tells them apart, with 4 against 1.
            EXPECT_EQ(e.GetTimecodeLocation(), 1);
            EXPECT_EQ(e.GetFileNameLocation(), c.applied ? 4 : 1);
            bool logged = false;
            for (int64_t i = before + 1; i <= MorvLog::Instance().GetLastIndex(); ++i)
                logged = logged || MorvLog::Instance().GetCode(i) == "C705";
            EXPECT_EQ(logged, !c.applied);
        }
    }
}

// A small video file played by source 0, for the brightness and contrast of record 1008.
bool OpenClip(SourceEngine& e, const std::string& path) {
    // Needs ffmpeg on the search path. Two frames of 320 by 240 match the size of the rig that
    // plays them; a failed run returns false, and the caller's assertion ends the test.
    const test::ProgramResult r =
        test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-frames:v",
                          "2", "-c:v", "mjpeg", path});
    if (r.exitCode != 0) return false;
    // Held while the path and the source kind are set and until the file is open, so no other user
    // of the engine sees them half changed.
    platform::ScopedLock g(e.Lock());
    e.videoFilePath = path;
    e.fileSource = true;
    return OpenVideoFile(e);
}

// A binary file of block 10000 with the given version and one 10008 block for source 0.
std::string FileSettingsBlock(int version, uint8_t brightness, uint8_t contrast) {
    // Builds the file byte by byte: the header text with its terminating zero, then for each block
    // the four tag letters, a 16-bit number and the payload. No length is stored, so the payload
    // sizes must match exactly what the reader expects.
    std::string out(settings_binary::kHeaderText);
    out.push_back('\0');
    ByteWriter w;
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>("KST_"), 4));
    w.U16(10000);
    // Version first, then a source count of one; the other three stay zero.
    for (int32_t v : {version, 1, 0, 0, 0}) w.I32(v);
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>("KST_"), 4));
    w.U16(10008);
    w.I32(0);
    w.U8(brightness);
    w.U8(contrast);
    // Fills the payload up to eight bytes: four for the source, one each for brightness and
    // contrast, and these two.
    w.Zeros(2);
    out.append(w.bytes().begin(), w.bytes().end());
    return out;
}

TEST(CommonRecords, FileBrightnessAndContrastByFormAndVersion) {
    TempFolder folder;
    Rig t(320);
    ASSERT_TRUE(OpenClip(t.E(0), folder.File("clip.avi")));
    FileFrameReader& reader = *FileFrameReaderOf(t.E(0));

    struct Case {
        int version;
        float brightness, contrast;
    };
    // 420 stores tenfold; 410 as they are (the reader keeps factors within 0.1..5.1); others nothing.
    for (const Case c : {Case{420, 1.5f, 2.0f}, Case{410, 5.1f, 5.1f}, Case{400, 1.0f, 1.0f}}) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        // Back to neutral before each version, so a file that sets nothing is seen as 1.0 and not
        // as the result of the case before. The stored bytes are 15 and 20: version 420 reads them
        // as 1.5 and 2.0, version 410 as 15 and 20, which are both limited to 5.1.
        reader.SetBrightness(1.0f);
        reader.SetContrast(1.0f);
        t.ReadBinary(FileSettingsBlock(c.version, 15, 20));
        EXPECT_FLOAT_EQ(reader.Brightness(), c.brightness);
        EXPECT_FLOAT_EQ(reader.Contrast(), c.contrast);
    }

    // text and binary round trips keep the factors; the record set keeps the file's path
    reader.SetBrightness(1.5f);
    reader.SetContrast(0.7f);
    const std::string text = t.WriteText(folder);
    EXPECT_EQ(Block(text, 1008)[2], "1.50\t//Brightness");
    const std::string bytes = t.WriteBinary(folder);
    const std::vector<uint8_t> blob = t.WriteRecordSet(0);
    SettingsMemFile in(blob);
    SettingsRecordSet set;
    set.ReadAll(in);
    ASSERT_EQ(set.GetCount(1008), 1);
    EXPECT_EQ(record_fields::GetName(set.GetRecord(1008, 0)->PayloadView(), 0, 512), folder.File("clip.avi"));
    // The two factors follow the 512 bytes of the path, one byte each and tenfold: 1.5 is stored
    // as 15 and 0.7 as 7.
    EXPECT_EQ(set.GetRecord(1008, 0)->PayloadView().U8(512), 15);
    EXPECT_EQ(set.GetRecord(1008, 0)->PayloadView().U8(513), 7);
    for (int form = 0; form < 2; ++form) {
        // Neutral values first, so the factors found afterwards can only come from the file.
        reader.SetBrightness(1.0f);
        reader.SetContrast(1.0f);
        if (form == 0) t.ReadText(text);
        if (form == 1) t.ReadBinary(bytes);
        EXPECT_FLOAT_EQ(reader.Brightness(), 1.5f) << form;
        EXPECT_FLOAT_EQ(reader.Contrast(), 0.7f) << form;
    }

    // an in-place update of 10008 in a file of version 410 brings the file to 420 first
    const std::string old = folder.File("old.vqst");
    test::WriteFileBytes(old, FileSettingsBlock(410, 15, 20));
    // The update finds the block through the index, so the index has to be built from this very
    // file first.
    ASSERT_TRUE(BuildChunkIndex(old, t.index));
    // Writing tenfold values into a file still marked 410 would make them read as 15 instead of
    // 1.5, so the version has to change too, and the result is a rewritten file and not a block
    // patched in place.
    EXPECT_EQ(t.binaryWriter.UpdateBlock(old, 10008, 0, -1, -1), BlockUpdate::Rewritten);
    // Looks at the first number of the common block, the version, just behind the file and block
    // headers.
    EXPECT_EQ(ByteView(std::span(reinterpret_cast<const uint8_t*>(test::ReadFileBytes(old).data()) +
                                     settings_binary::kHeaderSize + settings_binary::kBlockHeaderSize,
                                 4))
                  .I32(0),
              420);
    reader.SetBrightness(1.0f);
    t.ReadBinary(test::ReadFileBytes(old));
    EXPECT_FLOAT_EQ(reader.Brightness(), 1.5f);

    // the recording's program version decides: 3.0.0.0 as stored, later versions neutral, older nothing
    struct VersionCase {
        std::array<int, 4> version;
        float brightness;
    };
    for (const VersionCase v : {VersionCase{{3, 0, 0, 0}, 5.1f}, VersionCase{{4, 3, 0, 0}, 1.0f},
                                VersionCase{{3, 1, 0, 2}, 1.0f}, VersionCase{{2, 9, 0, 0}, 2.5f}}) {
        reader.SetBrightness(2.5f);
        t.recordReader.recordingVersion = v.version;
        t.records.ApplyFileSettings(t.recordReader, 0, set);
        EXPECT_FLOAT_EQ(reader.Brightness(), v.brightness) << v.version[0] << "." << v.version[1];
    }
}

TEST(CommonRecords, ViewInformationOfTheRecordingAndTheOrderOfTheAppliers) {
    TransparencyGuard guard;
    Rig a;
    a.Configure();
    // Made by source 1 but applied to source 0 below, so the stored source index does not match
    // the target.
    const std::vector<uint8_t> ofSource1 = a.WriteRecordSet(1);

    struct Case {
        bool ignoreIndex;
        int wantResult;
    };
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        Rig b;
        b.host.ignoreRecordingSource = c.ignoreIndex;
        std::vector<std::string> calls;
        SourceRecordSteps steps;
        // Makes a step that does nothing but note its name and source, so the list shows which
        // steps ran, in which order and for which source.
        const auto step = [&calls](const char* name) {
            return [&calls, name](SettingsRecordReader&, int source, const SettingsRecordSet&) {
                calls.push_back(std::string(name) + std::to_string(source));
            };
        };
        steps.cameras = step("cameras");
        steps.syncAndCalibration = step("sync");
        steps.trackers = step("trackers");
        steps.visualisation = step("visualisation");
        steps.arenaAndEvents = step("arena");
        steps.combinations = step("combinations");
        // With the source respected, applying stops at the view information and returns 1 without
        // running a step; with it ignored, the six steps run in order.
        EXPECT_EQ(b.ApplyRecordSet(ofSource1, 0, steps), c.wantResult);
        // the common records before the view information are applied either way
        EXPECT_EQ(b.E(0).compressionQuality, 7);
        EXPECT_DOUBLE_EQ(b.E(1).GetSpeedWindow(), 0.75);
        if (c.wantResult == 0) {
            EXPECT_EQ(calls, (std::vector<std::string>{"cameras0", "sync0", "trackers0", "visualisation0", "arena0",
                                                       "combinations0"}));
            EXPECT_EQ(b.E(0).GetFileNameLocation(), 3); // source 1's outputs
            // Still the source stored in the recording, not the one it was applied to.
            EXPECT_EQ(b.recordReader.sourceIndex, 1);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(b.E(0).GetFileNameLocation(), 1);
        }
    }

    Rig none;
    SettingsRecordSet empty;
    // Nothing is found in an empty set, so the result is 2 and the empty steps are not called.
    EXPECT_EQ(none.records.ApplySourceRecords(none.recordReader, 0, empty, {}), 2);
}

TEST(CommonRecords, ViewBlockRecreatesTheArenaOnlyWhenItHasOne) {
    TransparencyGuard guard;
    for (int arenas : {0, 1}) {
        Rig t;
        // The values after the tag are the source, a number not examined here, whether there is an
        // arena, the transparency and the counts of sequences and events. The second block names
        // source 5, which is not active, to separate what is dropped from what the reader still
        // remembers.
        t.ReadBlocks("KST_1004\t//View info\n1\n0\n" + std::to_string(arenas) +
                     "\n0.30\n4\n6\nKST_1004\t//View info\n5\n0\n1\n0.40\n7\n9\n");
        EXPECT_EQ(t.host.arenasRecreated, arenas ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_FLOAT_EQ(VisualizRecord(3).zoneTransparency, 0.3f); // source 5 is not active: dropped
        EXPECT_EQ(t.textReader.GetCurrentSource(), 5);
        // counts are kept also for a source that is not active
        EXPECT_EQ(t.textReader.GetSequenceCount(), 7);
        EXPECT_EQ(t.textReader.GetEventCount(), 9);
    }
}

TEST(CommonRecords, StartStopConditionsKeepModesOutsideTheirRangeAndPreferTheOlderRecord) {
    Rig t;
    t.host.startStop.startMode = 2;
    // Start mode 5 and stop mode 9 are out of range, so 2 and 0 stay, while the other fields are
    // still taken. The start delay 1:02:03 is 3600 + 120 + 3 = 3723 seconds, and the stop duration
    // is 45.
    t.ReadBlocks("KST_1085\t//Start and Stop Conditions\n5\n1\n2\n3\n7\n9\n0\n0\n45\n8\n");
    const StartStopConditions& c = t.host.startStop;
    EXPECT_EQ(c.startMode, 2);
    EXPECT_DOUBLE_EQ(c.startDelayInSeconds, 3723.0);
    EXPECT_EQ(c.startInputEvent, 7);
    EXPECT_EQ(c.stopMode, 0);
    EXPECT_DOUBLE_EQ(c.stopDurationInSeconds, 45.0);

    // The older form has eight numbers and no input events. Its start mode 4 comes out as 1
    // instead of leaving the 2 in place, and the duration 0:01:00 gives 60 seconds.
    t.ReadBlocks("KST_1082\t//x\n4\n0\n0\n10\n0\n0\n1\n0\n");
    EXPECT_EQ(c.startMode, 1);
    EXPECT_EQ(c.stopMode, 0);
    EXPECT_EQ(c.startInputEvent, 7); // not part of the older form
    EXPECT_DOUBLE_EQ(c.stopDurationInSeconds, 60.0);

    // a record set holding both applies the older one
    SettingsMemFile m;
    ByteWriter older, newer;
    for (int32_t v : {0, 0, 0, 20, 1, 0, 0, 5}) older.I32(v);
    for (int32_t v : {2, 0, 0, 1, 1, 2, 0, 0, 1, 1}) newer.I32(v);
    record_fields::WriteFixedRecord(m, 1085, newer.Take());
    record_fields::WriteFixedRecord(m, 1082, older.Take());
    SettingsMemFile in(MakeSettingsBlob(m));
    SettingsRecordSet set;
    set.ReadAll(in);
    // The two records disagree in each checked value: the older one gives modes 0 and 1 and 5
    // seconds, the newer one 2 and 2 and 1 second.
    t.records.ApplyStartStopConditions(set);
    EXPECT_EQ(c.startMode, 0);
    EXPECT_EQ(c.stopMode, 1);
    EXPECT_DOUBLE_EQ(c.stopDurationInSeconds, 5.0);
}

TEST(CommonRecords, ExperimentAndSenderValuesOutsideTheirRangeChangeNothing) {
    Rig t;
    t.E(0).SetSendingCoords(1);
    t.host.externalSystem = 0;
    t.host.netBiosName = "rig-tdt";
    // The fields of block 1003 are judged one by one: 3 is no valid setting for sending
    // coordinates and is ignored, yet the 1 after it still turns on multiple animals.
    t.ReadBlocks("KST_1003\t//x\n3\n1\nKST_1060\t//x\n5\nNoName // NetBIOS name\n");
    EXPECT_EQ(t.E(0).GetSendingCoords(), 1);
    EXPECT_TRUE(t.E(0).GetMultipleAnimals());
    EXPECT_EQ(t.host.externalSystem, 0);
    EXPECT_EQ(t.host.netBiosName, "rig-tdt");
    EXPECT_TRUE(t.host.tdtChanges.empty());

    // an equal name changes nothing; a new one is kept, logged and left for the user to confirm
    t.ReadBlocks("KST_1060\t//x\n-1\nrig-tdt // NetBIOS name\nKST_1060\t//x\n-1\nother-rig // NetBIOS name\n");
    EXPECT_EQ(t.host.externalSystem, -1);
    EXPECT_EQ(t.host.netBiosName, "other-rig");
    EXPECT_EQ(t.host.tdtChanges, (std::vector<std::pair<std::string, std::string>>{{"rig-tdt", "other-rig"}}));
    EXPECT_EQ(t.host.tdtKept, std::vector<std::string>{"rig-tdt"});

    // Without a sender the block changes nothing, so the name from the previous step stays.
    t.host.hasExternalSender = false;
    t.ReadBlocks("KST_1060\t//x\n0\nthird // NetBIOS name\n");
    EXPECT_EQ(t.host.netBiosName, "other-rig");
}

TEST(CommonRecords, ExcludedSessionsAreClearedInOneWalk) {
    struct Case {
        const char* lines;
        std::vector<int> excluded;
    };
    // The first line is the count, the others are session ids, and the expected list holds
    // positions in the session list: id 3 is at position 1 and id 12 at 3. An id without a
    // session, like 8, must not use up the walk, or 12 would not be found after it.
    const Case cases[] = {
        {"3\n3\n8\n12\n", {1, 3}},    // 8 has no session
        {"3\n12\n3\n20\n", {3, 4}},   // after 12 the walk does not go back to 3
        {"", {}},                     // an empty block: the next tag follows at once
        {"2000000000\n5\n", {2}},     // a count beyond the file ends with the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Rig t;
        t.host.experimentSelected = true;
        // The ids ascend, which the single walk depends on: it can only find ids that come in the
        // same order as this list.
        t.host.sessionIds = {2, 3, 5, 12, 20};
        t.ReadBlocks(std::string("KST_5000\t\n") + c.lines + "KST_1093\t//x\n9\n");
        EXPECT_EQ(t.host.excludedSessions, c.excluded);
        // The block after the sessions shows where reading stopped. With a count of 2000000000 the
        // lines of block 1093 are consumed as well, so the quality keeps its initial 4; in the
        // other cases the 9 arrives.
        EXPECT_EQ(t.E(0).compressionQuality, std::string(c.lines).rfind("2000000000", 0) == 0 ? 4 : 9);
    }
}

TEST(CommonRecords, AnalysisElementsTakeTheirFlagsAndTargets) {
    Rig t;
    t.host.analysisElements.resize(3);
    // The first four numbers are the element count, one flag and two values given to all elements.
    // Each further group starts with an element index and a kind; the last one names index 3, just
    // past the three elements, and ends the block.
    t.ReadBlocks("KST_5001\t\n3\n1\n7\n8\n"
               "0\n0\n1\n0\n1\n"      // element 0, kind 0: three flags
               "1\n1\n4\n1\n1\n0\n0\n1\n" // element 1, kind 1: zone 4, flags, further flags
               "3\n0\n");          // element index 3 is not below 3: the rest is skipped
    const auto& e = t.host.analysisElements;
    // The shared values reach element 2 as well, although no group names it.
    for (const auto& x : e) {
        EXPECT_TRUE(x.flags[3]);
        EXPECT_EQ(x.first, 7);
        EXPECT_EQ(x.second, 8);
    }
    EXPECT_EQ(e[0].flags[0], true);
    EXPECT_EQ(e[0].flags[1], false);
    EXPECT_EQ(e[0].flags[2], true);
    EXPECT_EQ(e[1].index, 4);
    // The zone 4 is followed by three flags, 1, 1, 0, for places 0 to 2 and two more, 0, 1, for
    // places 4 and 5. Place 3 belongs to the shared flag and is skipped.
    EXPECT_TRUE(e[1].flags[0] && e[1].flags[1] && !e[1].flags[2] && !e[1].flags[4] && e[1].flags[5]);
    // Still the initial -1, since no group was applied to this element.
    EXPECT_EQ(e[2].index, -1);

    Rig other;
    other.host.analysisElements.resize(2);
    // Three elements are announced but the list has two, so even the shared values are not
    // applied.
    other.ReadBlocks("KST_5001\t\n3\n1\n7\n8\n");
    EXPECT_EQ(other.host.analysisElements[0].first, 0); // a count other than the list's applies nothing
}

} // namespace
} // namespace kst
