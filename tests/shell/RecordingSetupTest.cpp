/*
 * Exercises what happens when a recording starts and stops: converting frames to UYVY, choosing a
 * naming scheme, logging the files, and collecting the settings records stored for a source. The
 * log tests share one process-wide log, so they remember its last index and read only the entries
 * after it. In the settings tests a writer emits a two-byte marker for a record instead of its
 * real content, and a fake environment decodes the stored blob back into ids and indices. Record
 * order and source selection can then be compared as plain lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/StripeOps.h"
#include "foundation/MorvLog.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "shell/RecorderLink.h"
#include "shell/RecordingLog.h"
#include "shell/RecordingSettings.h"

namespace kst {
namespace {

// ------------------------------------------------------------------ UYVY frames

TEST(RecordingFrameTest, FourBytePixelsBecomeUyvyPairsWithAveragedChroma)
{
    struct Case {
        uint8_t r, g, b;
    };
    const Case colours[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {20, 200, 90}};
    // Pairing the six colours both ways round gives 36 cases, including equal neighbours and pairs
    // whose chroma differs strongly.
    for (const Case& a : colours) {
        for (const Case& b : colours) {
            // Source bytes run B, G, R, unused, while the reference function takes R, G, B; hence
            // the reordering below. The strides are 8 bytes in and 4 out for one row of two
            // pixels.
            const uint8_t src[8] = {a.b, a.g, a.r, 0, b.b, b.g, b.r, 0};
            uint8_t dst[4] = {};
            ConvertBgrxToUyvy(src, 8, dst, 4, 2, 1);
            const uint8_t rgbA[3] = {a.r, a.g, a.b}, rgbB[3] = {b.r, b.g, b.b};
            uint8_t ya = 0, cba = 0, cra = 0, yb = 0, cbb = 0, crb = 0;
            RGBToYCbCrPixel(rgbA, ya, cba, cra);
            RGBToYCbCrPixel(rgbB, yb, cbb, crb);
            // The output order is Cb, first luma, Cr, second luma. Luma belongs to one pixel and
            // may be off by 1. Chroma gets 1.5 because an average can fall between two bytes: 128
            // and 129 average to 128.5, which no byte can hold.
            EXPECT_NEAR(dst[1], ya, 1);
            EXPECT_NEAR(dst[3], yb, 1);
            EXPECT_NEAR(dst[0], (cba + cbb) / 2.0, 1.5);
            EXPECT_NEAR(dst[2], (cra + crb) / 2.0, 1.5);
        }
    }
}

TEST(RecordingFrameTest, RowsKeepTheirStridesAndAnOddColumnRepeatsItsPixel)
{
    // 3 x 2 pixels, source rows padded to 16 bytes, destination rows padded to 10 bytes.
    std::vector<uint8_t> src(32, 0xEE), dst(20, 0xAB);
    // Row 0 is white and row 1 black, so a wrong stride shows up as wrong luma. The padding, bytes
    // 12 to 15 of a row, stays 0xEE: taken as a fourth pixel it would be light grey and match
    // neither row.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = src.data() + 16 * y + 4 * x;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(y == 0 ? 255 : 0);
        }
    }
    // Three pixels round up to two pairs, so 8 of the 10 destination bytes in a row are written
    // and bytes 8 and 9 are padding.
    ConvertBgrxToUyvy(src.data(), 16, dst.data(), 10, 3, 2);
    for (int y = 0; y < 2; ++y) {
        const uint8_t* d = dst.data() + 10 * y;
        // White and black map to 235 and 16, the ends of the video luma range, not to 255 and 0.
        const int luma = y == 0 ? 235 : 16;
        // Odd bytes hold luma. Byte 7 belongs to the missing fourth column and must repeat the
        // third pixel.
        for (int k : {1, 3, 5, 7}) {
            EXPECT_NEAR(d[k], luma, 1) << "row " << y << " byte " << k;
        }
        // Grey pixels have neutral chroma, so the second pair's Cb is 128 in both rows.
        EXPECT_NEAR(d[4], 128, 1);
        EXPECT_EQ(d[8], 0xAB) << "padding untouched";
    }
}

// ------------------------------------------------------------------ naming choice

TEST(RecordingNamingTest, SchemeFollowsConfigurationSourcesAndPhotometry)
{
    struct Case {
        int config, n, source;
        bool photometry, sourceIsPhotometry;
        RecordingNaming expected;
    };
    // A source of -1 stands for all sources. With several sources, configuration 1 lets the index
    // decide between one source and all, whereas configuration 2 names all even when given an
    // index. A single source gets the plain session name, unless it is a photometry source in
    // configuration 2, which is refused. No sources, or configuration 0, gives no name.
    const Case cases[] = {
        {1, 1, 0, false, false, RecordingNaming::kSession},
        {1, 2, 1, false, false, RecordingNaming::kSessionForSource},
        {1, 2, 1, true, false, RecordingNaming::kPhotometrySessionForSource},
        {1, 3, -1, false, false, RecordingNaming::kSessionForAll},
        {1, 2, -1, true, false, RecordingNaming::kPhotometrySessionForAll},
        {1, 0, 0, false, false, RecordingNaming::kNone},
        {2, 1, 0, false, false, RecordingNaming::kSession},
        {2, 1, 0, false, true, RecordingNaming::kPhotometryOnlyRefused},
        {2, 2, 0, true, false, RecordingNaming::kPhotometrySessionForAll}, // a single index still names all
        {2, 3, 1, false, false, RecordingNaming::kSessionForAll},
        {0, 1, 0, false, false, RecordingNaming::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseRecordingNaming(c.config, c.n, c.source, c.photometry, c.sourceIsPhotometry), c.expected)
            << "config " << c.config << " n " << c.n << " source " << c.source;
    }
}

// ------------------------------------------------------------------ log lines

class FixedLogSources final : public RecordingLogSources {
public:
    std::vector<RecordingLogSource> sources;
    int ActiveSourceCount() const override { return static_cast<int>(sources.size()); }
    // at() throws on a bad index, so logging code that runs past the source count fails the test
    // instead of reading stray memory.
    RecordingLogSource Source(int i) const override { return sources.at(static_cast<size_t>(i)); }
};

// Returns the entries after index before as "code text", oldest first. The caller takes
// GetLastIndex() just ahead of the call under test; anything else logged in between would show up
// too.
std::vector<std::string> MessagesSince(int64_t before)
{
    std::vector<std::string> out;
    MorvLog& log = MorvLog::Instance();
    for (int64_t i = before + 1; i <= log.GetLastIndex(); ++i) {
        out.push_back(log.GetCode(i) + " " + log.GetMessage(i));
    }
    return out;
}

TEST(RecordingLogTest, StartEntriesFollowTheStartModeAndTheOpenFiles)
{
    FixedLogSources s;
    RecordingLogSource both;
    both.kind = 0;
    both.writesVideo = both.writesData = true;
    both.videoWriterOpen = true;
    both.videoName = "a.AVI";
    both.dataName = "a.vqtk";
    // The copy keeps the name "a.AVI", so a log line that ignored the cleared video flags would
    // give itself away.
    RecordingLogSource dataOnly = both;
    dataOnly.writesVideo = false;
    dataOnly.videoWriterOpen = false;
    dataOnly.sideFileOpen = true;
    // Only the kind differs from the first source, which shows that -1 alone is enough to silence
    // a source that has files open.
    RecordingLogSource none = both;
    none.kind = -1;
    s.sources = {both, dataOnly, none};
    struct Case {
        int mode;
        int source;
        std::vector<std::string> expected;
    };
    // Mode 0 follows the source argument: -1 covers all sources, 1 picks the data-only one, and 2
    // picks the source of kind -1, which logs nothing. Mode 1 is expected to log both names for
    // source 0, and mode 2 logs nothing.
    const Case cases[] = {
        {0, -1, {"C141 Recording \"a.AVI\" started", "C141 Recording \"a.vqtk\" started"}},
        {0, 1, {"C141 Recording \"a.vqtk\" started"}},
        {1, 0, {"C141 Recording \"a.AVI\" started", "C141 Recording \"a.vqtk\" started"}},
        {2, -1, {}},
        {0, 2, {}},
    };
    for (const Case& c : cases) {
        // Taken anew in each round, so the lines of earlier cases are not counted again.
        const int64_t before = MorvLog::Instance().GetLastIndex();
        LogRecordingStarted(s, c.mode, c.source, "C141", "Recording \"%s\" started");
        EXPECT_EQ(MessagesSince(before), c.expected) << "mode " << c.mode << " source " << c.source;
    }
}

TEST(RecordingLogTest, StopEntryNamesTheVideoFileWhenOneIsWritten)
{
    FixedLogSources s;
    RecordingLogSource both;
    both.kind = 0;
    both.writesVideo = both.writesData = true;
    both.videoName = "a.AVI";
    both.dataName = "a.vqtk";
    both.droppedFrames = 3;
    both.peakQueue = 7;
    RecordingLogSource dataOnly = both;
    // The video name stays set, so the stop entry must choose its file by the flag and not by
    // whether a name exists.
    dataOnly.writesVideo = false;
    s.sources = {both, dataOnly};
    const char* format = "Recording \"%s\" stopped (%d dropped frame(s), %d MQU)";
    // One mark covers both calls, so the comparison also checks that there is one entry per call
    // and in which order.
    int64_t before = MorvLog::Instance().GetLastIndex();
    LogRecordingStopped(s, 0, "C142", format);
    LogRecordingStopped(s, 1, "C142", format);
    EXPECT_EQ(MessagesSince(before), (std::vector<std::string>{"C142 Recording \"a.AVI\" stopped (3 dropped frame(s), 7 MQU)",
                                                              "C142 Recording \"a.vqtk\" stopped (3 dropped frame(s), 7 MQU)"}));
}

// ------------------------------------------------------------------ settings of a new recording

// Writes a tiny marker record per call: two bytes id - 1000 and index, so the blob shows the order.
class MarkerWriter final : public RecordSetWriter {
public:
    void Write(SettingsMemFile& file, int id, int source) override
    {
        // The offset has to fit one byte, which holds for ids 1000 to 1255. Record 1093 for source
        // 0 becomes the bytes 93 and 0.
        const uint8_t bytes[2] = {static_cast<uint8_t>(id - 1000), static_cast<uint8_t>(source)};
        file.Write(bytes);
    }
};

// One decoded marker. The defaulted comparison lets whole vectors of them be checked with
// EXPECT_EQ.
struct Written {
    int id, index;
    bool operator==(const Written&) const = default;
};

class FakeSettingsEnvironment final : public RecordingSettingsEnvironment {
public:
    int sources = 1;
    // Indexed by source and read with at(), so a test that raises the source count must resize
    // these as well. The defaults describe one tracking source that has an arena without shapes or
    // zones.
    std::vector<bool> tracking{true}, photometry{false}, arena{true};
    int shapes = 0, zones = 0;
    bool calibrated = false;
    // Empty by default; a test that sets calibrated has to fill it with one entry per source.
    std::vector<bool> chosen;
    // Keyed by source index. A missing key means that no blob was stored for that source.
    std::map<int, std::vector<Written>> blobs;

    int ActiveSourceCount() const override { return sources; }
    bool IsTrackingSource(int i) const override { return tracking.at(static_cast<size_t>(i)); }
    bool IsPhotometryCameraSource(int i) const override { return photometry.at(static_cast<size_t>(i)); }
    int CameraModelRecord(int) const override { return 0; }
    bool HasArena(int i) const override { return arena.at(static_cast<size_t>(i)); }
    int ArenaShapeCount(int) const override { return shapes; }
    int ArenaZoneCount(int) const override { return zones; }
    bool TrackingSourceHasFibres(int) const override { return false; }
    // The arena parts appear as markers 1101 (shapes) and 1102 (zones).
    void WriteArenaShapes(SettingsMemFile& f, int i) override { Mark(f, 1101, i); }
    void WriteZones(SettingsMemFile& f, int i) override { Mark(f, 1102, i); }
    bool Is3DCalibrated() const override { return calibrated; }
    bool IsChosenInVideoConfig(int i) const override { return chosen.at(static_cast<size_t>(i)); }
    bool HasPairwiseCalibration() const override { return false; }
    std::vector<int> PresentCameraPairs() const override { return {}; }
    bool HasExternalSender() const override { return false; }
    // Turns byte pairs back into markers, so 93, 0 becomes {1093, 0}. Entries are appended:
    // storing twice for one source would lengthen its list and break the order comparisons. The k
    // + 1 bound keeps a blob of odd length from being read past its end.
    bool StoreSettingsBlob(int i, const std::vector<uint8_t>& blob) override
    {
        EXPECT_EQ(blob.size() % 2, 0u);
        std::vector<Written>& out = blobs[i];
        for (size_t k = 0; k + 1 < blob.size(); k += 2) {
            out.push_back({blob[k] + 1000, blob[k + 1]});
        }
        return true;
    }

private:
    // Uses the same two-byte layout as MarkerWriter, so one decoder serves both. Ids 1101 and 1102
    // lie above the registered range of 1000 to 1100 and cannot be confused with a real record.
    static void Mark(SettingsMemFile& f, int marker, int i)
    {
        const uint8_t bytes[2] = {static_cast<uint8_t>(marker - 1000), static_cast<uint8_t>(i)};
        f.Write(bytes);
    }
};

// Registers one marker writer for all 101 ids. Sharing it is fine because it keeps no state
// between calls.
SettingsRecordWriter WriterOfEveryId()
{
    SettingsRecordWriter w;
    auto marker = std::make_shared<MarkerWriter>();
    for (int id = 1000; id <= 1100; ++id) {
        w.RegisterWriter(id, marker);
    }
    return w;
}

std::vector<int> IdsOf(const std::vector<Written>& w)
{
    std::vector<int> ids;
    for (const Written& x : w) {
        ids.push_back(x.id);
    }
    return ids;
}

TEST(RecordingSettingsTest, TrackingSourceRecordsComeInRecordingOrder)
{
    const SettingsRecordWriter writer = WriterOfEveryId();
    FakeSettingsEnvironment env;
    env.shapes = 1;
    env.zones = 2;
    // The result counts the sources that get a blob: 1 here, and 2 of 3 in the next test.
    ASSERT_EQ(WriteRecordingSettings(writer, env), 1);
    // Markers 1101 and 1102 stand directly between 1022 and 1030. The two zones still give a
    // single 1102, because the zones of an arena are written by one call.
    const std::vector<int> expected = {1000, 1093, 1003, 1080, 1085, 1004, 1099, 1008, 1009, 1041, 1010, 1011, 1012,
                                       1087, 1072, 1034, 1073, 1016, 1032, 1063, 1088, 1018, 1033, 1062, 1100, 1020,
                                       1021, 1022, 1101, 1102, 1030, 1083, 1097, 1098, 1086,
                                       1037, 1039, 1043, 1065, 1089, 1070, 1071, 1067, 1068, 1069, 1061, 1092};
    EXPECT_EQ(IdsOf(env.blobs[0]), expected);
}

TEST(RecordingSettingsTest, SharedMemoryRecordsOnlyForTheFirstSourceAndGlobalsWithIndexZero)
{
    const SettingsRecordWriter writer = WriterOfEveryId();
    FakeSettingsEnvironment env;
    env.sources = 3;
    // Source 1 tracks but has no arena. Source 2 has an arena but neither tracks nor does
    // photometry, so the arena alone must not earn it a blob.
    env.tracking = {true, true, false};
    env.photometry = {false, false, false};
    env.arena = {true, false, true};
    ASSERT_EQ(WriteRecordingSettings(writer, env), 2);
    // Uses count() because operator[] would insert an empty entry for the source.
    EXPECT_EQ(env.blobs.count(2), 0u) << "neither tracking nor photometry: no blob";
    for (int id : {1034, 1032, 1033}) {
        auto has = [&](int s) {
            const auto ids = IdsOf(env.blobs[s]);
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        };
        EXPECT_TRUE(has(0)) << id;
        EXPECT_FALSE(has(1)) << id;
    }
    // Records that do not belong to one source. They are repeated in the second source's blob but
    // still carry index 0, while the other records there carry index 1.
    const std::vector<int> globals = {1000, 1093, 1003, 1080, 1085, 1037, 1039, 1092, 1098,
                                      1086, 1070, 1071, 1067, 1068, 1069, 1061};
    for (const Written& w : env.blobs[1]) {
        const bool global = std::find(globals.begin(), globals.end(), w.id) != globals.end();
        EXPECT_EQ(w.index, global ? 0 : 1) << w.id;
    }
    const auto ids1 = IdsOf(env.blobs[1]);
    EXPECT_EQ(std::count(ids1.begin(), ids1.end(), 1022), 0) << "no arena, no arena records";
    EXPECT_EQ(std::count(ids1.begin(), ids1.end(), 1030), 0);
}

TEST(RecordingSettingsTest, ArenaWithoutShapesOrZonesStillListsItsSequences)
{
    const SettingsRecordWriter writer = WriterOfEveryId();
    FakeSettingsEnvironment env;
    WriteRecordingSettings(writer, env);
    const auto ids = IdsOf(env.blobs[0]);
    const auto arena = std::find(ids.begin(), ids.end(), 1022);
    // Stops the test before a missing record would make the lines below dereference the end
    // iterator.
    ASSERT_NE(arena, ids.end());
    EXPECT_EQ(*(arena + 1), 1030);
    EXPECT_EQ(*(arena + 2), 1083);
}

TEST(RecordingSettingsTest, CalibratedThreeDWritesTheChosenSourcesOnly)
{
    const SettingsRecordWriter writer = WriterOfEveryId();
    FakeSettingsEnvironment env;
    env.sources = 5;
    env.tracking = {true, true, true, true, true};
    env.photometry = std::vector<bool>(5, false);
    env.arena = std::vector<bool>(5, false);
    env.calibrated = true;
    env.chosen = {true, false, true, false, true};
    WriteRecordingSettings(writer, env);
    std::vector<Written> per;
    // Source 3 is not chosen itself, yet its blob must hold the calibration records of the chosen
    // sources 0, 2 and 4.
    for (const Written& w : env.blobs[3]) {
        if (w.id >= 1056 && w.id <= 1058) {
            per.push_back(w);
        }
    }
    // Grouped by source, not by id, and indexed by the chosen source instead of the blob's owner.
    const std::vector<Written> expected = {{1056, 0}, {1057, 0}, {1058, 0}, {1056, 2}, {1057, 2},
                                           {1058, 2}, {1056, 4}, {1057, 4}, {1058, 4}};
    EXPECT_EQ(per, expected);
    const auto ids = IdsOf(env.blobs[3]);
    EXPECT_EQ(ids[ids.size() - 2], 1064);
    EXPECT_EQ(ids.back(), 1092);
}

TEST(RecordingSettingsTest, PhotometrySourceGetsTheShortSet)
{
    const SettingsRecordWriter writer = WriterOfEveryId();
    FakeSettingsEnvironment env;
    env.tracking = {false};
    env.photometry = {true};
    // One zone and no shapes: 1102 appears without 1101. Unlike a tracking source, this one gets
    // 1096 after the zones and no 1030.
    env.zones = 1;
    WriteRecordingSettings(writer, env);
    const std::vector<int> expected = {1000, 1093, 1003, 1080, 1085, 1004, 1099, 1008, 1009, 1041, 1022,
                                       1102, 1096, 1083, 1097, 1098, 1086, 1037, 1039, 1092};
    EXPECT_EQ(IdsOf(env.blobs[0]), expected);
}

} // namespace
} // namespace kst
