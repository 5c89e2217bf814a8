#include <gtest/gtest.h>

#include "EngineStandIns.h"
#include "equipment/DigitalOutputs.h"

namespace kst {
namespace {

// Reads succeed without touching the buffer. Stamps follow from the frame number, so frame 4 gets
// time 2.0 and number 104, and applied counts how often stored results were asked for.
class StandInReader final : public EngineFileReader {
public:
    int Width() const override { return 32; }
    int Height() const override { return 24; }
    bool HasFrameData() const override { return true; }
    bool ReadFrame(uint32_t, uint8_t*, int, int) override { return true; }
    bool FrameStamp(uint32_t n, double& t, uint32_t& f) override
    {
        t = n * 0.5;
        f = n + 100;
        return true;
    }
    void ApplyStoredResults(uint32_t, SourceEngine&) override { ++applied; }
    int applied = 0;
};

class EngineOpsTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    SourceEngine* e = nullptr;
    void SetUp() override
    {
        SourceCount = 1;
        CreateSourceSlot(0, 0, 0, 64, 48);
        e = EngineOf(0);
    }
};

TEST_F(EngineOpsTest, RestartsGiveDefaultGeometryAndReprocessFileFrames)
{
    KST_OneRat& rat = *e->Objects();
    rat.leds[1].active = true;
    rat.markers[4].threshold = 17;
    rat.body.threshold = 3;
    SourceSlots[0]->SetKind(kSourceFile);
    e->SetFileReader(std::make_unique<StandInReader>());
    e->currentFileFrame = 12;
    e->sequentialRead = true;
    // Cleared so that the reset found in the trace below must come from the restart and not from
    // the set-up.
    world.trace.Clear();
    e->RestartLEDDefaults();
    EXPECT_FALSE(rat.leds[1].active);
    EXPECT_EQ(rat.leds[0].full.limitRight, 63); // the frame's last column
    EXPECT_EQ(rat.leds[0].cgColor.Red(), 255);
    // -1 matches no frame of the file, so the frame being shown counts as new and is processed
    // again.
    EXPECT_EQ(e->currentFileFrame, -1);
    EXPECT_FALSE(e->sequentialRead);
    EXPECT_TRUE(world.trace.Has("led.Reset"));
    e->RestartMarkerDefaults();
    EXPECT_EQ(rat.markers[4].threshold, 230);
    EXPECT_EQ(rat.markers[4].targetRed, 255); // colour table restored
    e->dataOutputKind = 6;
    e->RestartBodyDefaults();
    EXPECT_EQ(rat.body.threshold, 128);
    EXPECT_TRUE(e->bodyMotionMeasure);
    EXPECT_TRUE(e->HasValidVideoFile());
}

TEST_F(EngineOpsTest, TrackingWindowRestartKeepsSettingsAndClearsTracks)
{
    KST_OneRat& rat = *e->Objects();
    rat.markers[2].threshold = 99;
    rat.markers[2].trackEmpty = false;
    rat.avcg.trackEmpty = false;
    e->ApplyTrackingWindow();
    EXPECT_EQ(rat.markers[2].threshold, 99);
    EXPECT_TRUE(rat.markers[2].trackEmpty);
    // Marked as filled once more, because the restart may already have emptied it and the clear
    // calls have to be seen working on their own.
    rat.avcg.trackEmpty = false;
    rat.leds[0].trackEmpty = false;
    e->ClearAvCGTrack();
    e->ClearLEDTracks();
    EXPECT_TRUE(rat.avcg.trackEmpty);
    EXPECT_TRUE(rat.leds[0].trackEmpty);
    rat.avcg.show = true;
    e->ResetAvCG();
    EXPECT_FALSE(rat.avcg.show);
}

TEST_F(EngineOpsTest, RecordingHandOver)
{
    test::StandInRecorder* rec = world.RecorderOf(0);
    world.trace.Clear();
    // The count arrives as two halves, low one first: 0x89ABCDEF and 0x01234567 join to
    // 0x0123456789ABCDEF.
    e->StartRecordingAt(0x89ABCDEFu, 0x01234567u);
    EXPECT_TRUE(rec->startFlag);
    EXPECT_EQ(e->startCount, 0x0123456789ABCDEFull);
    // The recorder's SetStartFlag leaves no trace entry, so the flag is checked separately and the
    // two logged calls are compared in order.
    EXPECT_EQ(world.trace.calls, (std::vector<std::string>{"rec.Start", "rec.ClearFrameCounters"}));
    e->PauseRecordingAt(77);
    EXPECT_EQ(e->pauseCount, 77u);
    EXPECT_TRUE(e->IsRecordingPaused());
    rec->startFlag = false;
    e->PauseRecordingAt(99);
    EXPECT_EQ(e->pauseCount, 77u); // kept only while started
    EXPECT_FALSE(e->IsRecordingActive());
    rec->recording = true;
    EXPECT_TRUE(e->IsRecordingActive());
}

// An event follows the object it tracks, whatever its target, unless it uses the averaged centre
// of gravity; the points of a head-direction vector are no tracked object.
TEST_F(EngineOpsTest, ObjectsFollowedByEvents)
{
    e->CreateEventSet(DigitalOutputs::Instance());
    SourceEventSet& set = *e->EventSet();
    struct Made {
        int target, led, marker, averaged, vectorLed;
    } made[] = {{kTargetZone, 1, -1, 0, -1},
                {kTargetSpeed, 2, 5, 1, -1},
                {kTargetSpeed, 0, 7, 0, -1},
                {kTargetHeadDirection, -1, -1, 0, 3}};
    for (const Made& m : made) {
        KST_TrackEvent& ev = *set.GetEvent(set.AddTrackingEvent());
        ev.target = m.target;
        ev.activeLed = m.led;
        ev.activeMarker = m.marker;
        ev.useAvCG = m.averaged;
        ev.vectorLed1 = m.vectorLed;
    }
    EXPECT_TRUE(e->IsLEDUsedByEvent(1));
    EXPECT_TRUE(e->IsLEDUsedByEvent(0)) << "a speed event counts";
    EXPECT_FALSE(e->IsLEDUsedByEvent(2)) << "an event on the averaged centre tracks no LED";
    EXPECT_FALSE(e->IsLEDUsedByEvent(3)) << "a vector point is no tracked object";
    // -1 stands for no object. The head-direction event holds -1 in both its LED and marker
    // fields, and that must not count as a match.
    EXPECT_FALSE(e->IsLEDUsedByEvent(-1));
    EXPECT_TRUE(e->IsMarkerUsedByEvent(7));
    EXPECT_FALSE(e->IsMarkerUsedByEvent(5));
    EXPECT_FALSE(e->IsMarkerUsedByEvent(-1));
    EXPECT_FALSE(e->IsLEDUsedByDynamicZone(0)); // no arena
}

TEST_F(EngineOpsTest, RecorderSettingsBlockIsSizedSafely)
{
    EXPECT_TRUE(e->SetRecorderSettingsSize(1000, 0));
    ASSERT_NE(e->GetRecorderSettingsBuffer(), nullptr);
    EXPECT_EQ(world.RecorderOf(0)->settings.size(), 1000u);
    EXPECT_EQ(e->GetRecorderSettingsBuffer()[999], 0);
    EXPECT_FALSE(e->SetRecorderSettingsSize(0, 1)); // 4 GiB: refused, no buffer left behind
    EXPECT_EQ(e->GetRecorderSettingsBuffer(), nullptr);
}

TEST_F(EngineOpsTest, KindQueries)
{
    struct Case {
        int kind;
        bool direct, strobe;
    };
    // No kind here is both direct and strobe, and kind 0 is neither.
    for (const Case& c : {Case{0, false, false}, Case{2, true, false}, Case{4, true, false}, Case{5, true, false},
                          Case{6, false, true}, Case{7, false, true}, Case{8, true, false}}) {
        e->hardwareKind = c.kind;
        EXPECT_EQ(e->IsDirectCameraKind(), c.direct) << c.kind;
        EXPECT_EQ(e->IsStrobeCameraKind(), c.strobe) << c.kind;
    }
    e->trackingMode = kTrackMarkersExt;
    EXPECT_TRUE(e->IsMarkerMode());
    EXPECT_FALSE(e->IsLEDMode());
}

TEST_F(EngineOpsTest, FramesWithStoredDataTakeTheirStamps)
{
    auto reader = std::make_unique<StandInReader>();
    // The engine takes ownership of the reader, so a plain pointer is kept for looking at its
    // counter later.
    StandInReader* r = reader.get();
    SourceSlots[0]->SetKind(kSourceFile);
    e->SetFileReader(std::move(reader));
    e->frameCount = 10;
    e->dataOutputKind = 0;
    e->FrameStep(4, false);
    EXPECT_EQ(e->runningFrameNumber, 104u);
    EXPECT_EQ(e->recordedFrameNumber, 104u);
    EXPECT_DOUBLE_EQ(world.RecorderOf(0)->frameTime, 2.0);
    EXPECT_EQ(r->applied, 1);
    e->FrameStep(4, false); // the same frame applies nothing again
    EXPECT_EQ(r->applied, 1);
}

TEST_F(EngineOpsTest, DataFileHeaderIsCheckedBeforeUse)
{
    const std::string path = ::testing::TempDir() + "engine_data_header.bin";
    auto write = [&](std::vector<uint8_t> bytes) {
        // Opening for writing empties the file, so a short case keeps no tail of the longer one
        // before it. Binary mode stores the bytes unchanged.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    // Numbers are stored low byte first. After four leading bytes come the flags 0x11, the count 2
    // and the entries 1 and 2, four bytes each: 4 + 4 + 4 + 8 = 20, so the record byte 0xAA sits
    // at offset 20.
    write({7, 8, 1, 0, 0x11, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xAA});
    EXPECT_TRUE(e->ReadDataFileHeader(path));
    EXPECT_EQ(e->dataFileFlags, 0x11u);
    EXPECT_EQ(e->dataFileEntries, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(e->dataFileFirstRecord, 20);
    // The count reads as 2,147,483,647 in a file of only 12 bytes. Besides being refused, the call
    // must not leave the entries of the earlier good header behind.
    write({7, 8, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}); // a count far beyond the file
    EXPECT_FALSE(e->ReadDataFileHeader(path));
    EXPECT_TRUE(e->dataFileEntries.empty());
    write({7});
    EXPECT_FALSE(e->ReadDataFileHeader(path));
    EXPECT_FALSE(e->ReadDataFileHeader(path + ".missing"));
    std::remove(path.c_str());
}

} // namespace
} // namespace kst
