/*
 * Checks that drawing settings survive being written and read back as text, as binary blocks and
 * as a record set, and that a background image is taken only at the tracker's size. Each test
 * hands an in-memory fake to VisualizationRecords. In the round trips the writers take their
 * values from the fake, the test then wipes the fake to defaults, and the read or apply step has
 * to refill it. Register connects the records to a reader and writer, so it comes before the first
 * write. Transparencies and group options are shared by all sources in the fake, while the other
 * drawing settings are held per source.
 */
#include "settings/records/VisualizationRecords.h"

#include <gtest/gtest.h>

#include <sstream>

#include "../SettingsStandIns.h"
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

using test::FakeSettingsEnvironment;
using test::FilePtr;
using test::TempFolder;

// Keeps everything in public fields, so a test can set up state before a write and inspect it
// after a read without going through the interface.
class FakeVisualization : public VisualizationAccess {
public:
    std::vector<VisualizationSettings> sources = std::vector<VisualizationSettings>(2);
    float contour = 0.5f, track = 0.5f;
    bool nameBottom = false, white = false;
    int trackerWidth = 320, trackerHeight = 240;
    std::vector<uint8_t> background;
    // Three states: -1 means SetBackgroundPresent was not called, 0 that it was told false, 1 that
    // it was told true.
    int present = -1;

    int GetActiveSourceCount() const override { return static_cast<int>(sources.size()); }
    // Outside 0 to size - 1 this returns false and leaves out untouched.
    bool Get(int s, VisualizationSettings& out) const override {
        if (s < 0 || s >= GetActiveSourceCount()) return false;
        out = sources[static_cast<size_t>(s)];
        return true;
    }
    // Unlike Get, a bad index throws here: at() checks the range, and a negative s turns into a
    // huge size_t.
    void Set(int s, const VisualizationSettings& v) override { sources.at(static_cast<size_t>(s)) = v; }
    float GetContourTransparency() const override { return contour; }
    float GetTrackTransparency() const override { return track; }
    void SetTransparencies(float c, float t) override {
        contour = c;
        track = t;
    }
    bool GetGroupNameBottom() const override { return nameBottom; }
    bool GetGroupWhiteBackground() const override { return white; }
    void SetGroupViewOptions(bool b, bool w) override {
        nameBottom = b;
        white = w;
    }
    // The size is compared before anything is copied, so a refused image leaves the earlier
    // background as it was. The length of px is not checked here; a buffer that is too short has
    // to be stopped by the caller.
    bool LoadBackground(int, int w, int h, std::span<const uint8_t> px) override {
        if (w != trackerWidth || h != trackerHeight) return false;
        background.assign(px.begin(), px.end());
        return true;
    }
    void SetBackgroundPresent(int, bool p) override { present = p ? 1 : 0; }
};

// The three colours use nine different channel values, so a swapped colour or channel shows up
// when compared. Points are shown but not connected, the combination whose text form does not come
// back unchanged.
VisualizationSettings Sample() {
    VisualizationSettings v;
    v.connectTrackPoints = false;
    v.showTrackPoints = true;
    v.wholeTrack = false;
    v.trackPoints = 77;
    v.connections = true;
    v.showCG = false;
    v.cgShape = 3;
    v.cgSize = 9;
    v.showAvCG = true;
    v.avCGColor = {1, 2, 3};
    v.showWindow = true;
    v.windowColor = {4, 5, 6};
    v.showContour = true;
    v.fillContour = true;
    v.fillAll = true;
    v.fillAllSaved = true;
    v.fillAllColor = {7, 8, 9};
    v.colorTrackByZone = true;
    return v;
}

// The expected value comes first. connectTrackPoints is left out because the text form turns the
// sample's false into true; nose, tail and heat map fields are left to the callers that store
// them.
void ExpectSame(const VisualizationSettings& w, const VisualizationSettings& g) {
    EXPECT_EQ(w.wholeTrack, g.wholeTrack);
    EXPECT_EQ(w.trackPoints, g.trackPoints);
    EXPECT_EQ(w.showTrackPoints, g.showTrackPoints);
    EXPECT_EQ(w.connections, g.connections);
    EXPECT_EQ(w.showCG, g.showCG);
    EXPECT_EQ(w.cgShape, g.cgShape);
    EXPECT_EQ(w.cgSize, g.cgSize);
    EXPECT_EQ(w.showAvCG, g.showAvCG);
    EXPECT_EQ(w.avCGColor, g.avCGColor);
    EXPECT_EQ(w.showWindow, g.showWindow);
    EXPECT_EQ(w.windowColor, g.windowColor);
    EXPECT_EQ(w.showContour, g.showContour);
    EXPECT_EQ(w.fillContour, g.fillContour);
    EXPECT_EQ(w.fillAll, g.fillAll);
    EXPECT_EQ(w.fillAllColor, g.fillAllColor);
    EXPECT_EQ(w.colorTrackByZone, g.colorTrackByZone);
}

TEST(VisualizationRecords, TextBlockHasItsLinesAndRoundTrips) {
    FakeSettingsEnvironment env;
    env.activeSources = 2;
    FakeVisualization access;
    VisualizationRecords records(access);
    SettingsTextReader reader(env);
    SettingsTextWriter writer;
    records.Register(reader, writer);
    access.sources[0] = Sample();
    access.contour = 0.3f;
    access.track = 0.7f;
    access.nameBottom = true;
    TempFolder folder;
    const std::string path = folder.File("v.vqst");
    // The second number of each pair is the source index; -1 goes with the group options, which
    // belong to no single source.
    ASSERT_TRUE(WriteWholeTextFile(path, {{1100, 0}, {10091, -1}}, writer));
    const std::string text = test::ReadTextFile(path);
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // 23 lines: the heading of 1100 at index 0, its 19 values at 1 to 19, the heading of 10091 at
    // 20 and its two values at 21 and 22.
    ASSERT_EQ(1u + 19 + 1 + 2, lines.size());
    EXPECT_EQ("1\t//Show track", lines[1]); // drawn as points only still counts as shown
    EXPECT_EQ("0.30\t//Contour transpar", lines[18]);
    EXPECT_EQ("0.70\t//Track transpar", lines[19]);
    EXPECT_EQ("1\t// Group name - bottom left position", lines[21]);
    // Without this wipe the checks after the read would pass even if the reader applied nothing.
    access.sources[0] = VisualizationSettings{};
    access.contour = access.track = 0.0f;
    access.nameBottom = false;
    FilePtr f = test::MemoryStream(text);
    reader.ReadAll(f.get());
    VisualizationSettings want = Sample();
    ExpectSame(want, access.sources[0]);
    // The sample had false here. The first line of the block only says that the track is shown, so
    // reading its 1 switches the connecting line on.
    EXPECT_TRUE(access.sources[0].connectTrackPoints);
    EXPECT_TRUE(access.sources[0].showTrackPoints);
    EXPECT_FLOAT_EQ(0.3f, access.contour);
    EXPECT_FLOAT_EQ(0.7f, access.track);
    EXPECT_TRUE(access.nameBottom);

    // a 1055 block: the points flag keeps its value, connections from the fourth line, shape 7 ignored
    access.sources[1].showTrackPoints = true;
    // The fourth value has leading blanks and must still parse as 0. The sixth is the refused
    // shape 7, and the seventh is the size 2.
    const std::string old = "KST_1004\tv\n1\nKST_1055\n1\t\n1\t\n5\t\n  0\t\n1\t\n7\t\n2\t\n0\t\n1\t1\t1\t\n0\t\n2\t2\t2\t\n"
                            "0\t\n0\t\n0\t\n3\t3\t3\t\n0.25\t\n0.75\t\n";
    FilePtr g = test::MemoryStream(old);
    reader.ReadAll(g.get());
    EXPECT_TRUE(access.sources[1].showTrackPoints);
    EXPECT_FALSE(access.sources[1].connections);
    // Still the default, since nothing else wrote to source 1's shape. The size read next shows
    // that a refused value does not shift the ones after it.
    EXPECT_EQ(0, access.sources[1].cgShape);
    EXPECT_EQ(2, access.sources[1].cgSize);
    // 0.75 is the last value of the block and replaces the 0.7 from the first read, so the whole
    // block was consumed in step.
    EXPECT_FLOAT_EQ(0.75f, access.track);
}

TEST(VisualizationRecords, BinaryAndRecordSetRoundTrip) {
    FakeSettingsEnvironment env;
    FakeVisualization access;
    VisualizationRecords records(access);
    // Writer and reader get separate indexes, so the reader cannot lean on entries made during
    // writing.
    SettingsChunkIndex wi, ri;
    SettingsBinaryReader reader(env, ri);
    SettingsBinaryWriter writer(wi);
    records.Register(reader, writer);
    VisualizationSettings s = Sample();
    s.showNose = s.showTail = true;
    s.noseColor = {11, 12, 13};
    s.tailColor = {14, 15, 16};
    s.noseTailSize = 6;
    s.heatMaps = true;
    s.autoY = false;
    s.minY = -2.0f;
    s.maxY = 4.5f;
    // Each id carries a different part of the settings: 10102 includes colouring by zone, 10089
    // has nose and tail instead, and 10099 is checked for heat maps and the Y range.
    for (uint16_t id : {10102, 10089, 10099}) {
        SCOPED_TRACE(id);
        access.sources[0] = s;
        access.contour = 0.25f;
        access.track = 0.75f;
        TempFolder folder;
        const std::string path = folder.File("v.bin");
        {
            // The inner scope closes the file before it is opened again for reading, so buffered
            // bytes have reached the disk.
            FilePtr f(std::fopen(path.c_str(), "wb"));
            settings_binary::WriteFileHeader(f.get());
            ASSERT_TRUE(writer.WriteBlock(f.get(), id, 0));
        }
        access.sources[0] = VisualizationSettings{};
        access.contour = access.track = 0.0f;
        FilePtr f(std::fopen(path.c_str(), "rb"));
        // ReadAll is started at the first block, so the file header is skipped by hand.
        std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
        ASSERT_TRUE(reader.ReadAll(f.get()));
        const VisualizationSettings& g = access.sources[0];
        if (id == 10099) {
            EXPECT_TRUE(g.heatMaps);
            EXPECT_FALSE(g.autoY);
            EXPECT_FLOAT_EQ(-2.0f, g.minY);
            EXPECT_FLOAT_EQ(4.5f, g.maxY);
            continue;
        }
        VisualizationSettings want = s;
        // This block does not bring the zone colouring back, so the flag is expected to be false
        // although s had it set.
        if (id == 10089) want.colorTrackByZone = false;
        ExpectSame(want, g);
        EXPECT_FLOAT_EQ(0.25f, access.contour);
        EXPECT_FLOAT_EQ(0.75f, access.track);
        if (id == 10089) {
            EXPECT_EQ(s.noseColor, g.noseColor);
            EXPECT_EQ(s.tailColor, g.tailColor);
            EXPECT_EQ(6, g.noseTailSize);
            EXPECT_TRUE(g.showTail);
        }
    }

    SettingsRecordWriter rw;
    records.Register(rw);
    access.sources[0] = Sample();
    SettingsMemFile file;
    rw.WriteRecord(file, 1100, 0);
    // Writing leaves the position at the end; without the rewind the set would find no record to
    // read.
    file.Seek(0);
    SettingsRecordSet set;
    set.ReadAll(file);
    access.sources[0] = VisualizationSettings{};
    records.ApplyVisualisation(0, set);
    ExpectSame(Sample(), access.sources[0]);
    // a set that also holds one 1019 applies the 1019
    auto r1019 = SettingsRecord::MakeFixed(1019);
    // Element 2 ends up as trackPoints. The 1100 record in the same set says 77, so reading 42
    // proves which of the two was used.
    r1019->Payload()[2] = 42;
    set.AddRecord(std::move(r1019));
    records.ApplyVisualisation(0, set);
    EXPECT_EQ(42, access.sources[0].trackPoints);
}

TEST(VisualizationRecords, BackgroundImageNeedsItsExactSize) {
    struct Case {
        int w, h;
        int bytes;
        int present;
    };
    // In order: a matching image of 307200 bytes, a consistent image of the wrong size, the right
    // size with only 16 bytes, and a negative width with no pixels.
    const Case cases[] = {{320, 240, 320 * 240 * 4, 1}, {640, 480, 640 * 480 * 4, 0}, {320, 240, 16, 0}, {-320, 240, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        FakeVisualization access;
        VisualizationRecords records(access);
        SettingsRecordSet set;
        auto rec = SettingsRecord::MakeVariable(1036, c.bytes);
        ASSERT_NE(nullptr, rec);
        ByteWriter head;
        for (int v : {c.w, c.h, 4, 1}) head.I32(v);
        // Part 0 is replaced by the four header integers; the pixel bytes keep the length given to
        // MakeVariable, which is how the header and the data can disagree.
        rec->Part(0) = head.Take();
        set.AddRecord(std::move(rec));
        records.ApplyBackgroundImage(0, set);
        // A refused image must give 0, not the initial -1: the records have to report the
        // background as absent rather than just return.
        EXPECT_EQ(c.present, access.present);
        EXPECT_EQ(c.present == 1 ? static_cast<size_t>(c.bytes) : 0u, access.background.size());
    }
}

} // namespace
} // namespace kst
