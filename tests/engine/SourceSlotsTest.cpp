#include <gtest/gtest.h>

#include <cmath>

#include "EngineStandIns.h"
#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"

namespace kst {
namespace {

class SourceSlotsTest : public ::testing::Test {
protected:
    // One world per test: the framework builds a new fixture for each test body and destroys it
    // afterwards.
    test::StandInWorld world;

    // SourceCount is set before the first slot is created. A failed ASSERT in here leaves only
    // this helper, so the calling test still runs on and may meet a missing engine.
    void CreateSlots(int count, int w = 640, int h = 480)
    {
        SourceCount = count;
        for (int i = 0; i < count; ++i) {
            ASSERT_NE(CreateSourceSlot(i, 0, 0, w, h), nullptr);
        }
    }
    // Nothing is read from disk: the engine is merely put into the state of an open file at a
    // chosen frame. The slot must already exist, because the engine pointer is used unchecked.
    // Passing at equal to frames means the end has been reached.
    void OpenFile(int i, uint32_t frames, uint32_t at)
    {
        SourceEngine* e = EngineOf(i);
        e->fileSource = true;
        e->videoFilePath = "/tmp/x.avi";
        e->frameCount = frames;
        e->playbackFrame = at;
    }
};

TEST_F(SourceSlotsTest, NineSlotsInitialiseResizeAndTearDown)
{
    CreateSlots(9);
    EXPECT_FALSE(NoSlotsCreated());
    for (int i = 0; i < 9; ++i) {
        SourceEngine* e = EngineOf(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(SourceSlots[i]->index, i);
        EXPECT_EQ(e->sourceIndex, i);
        EXPECT_TRUE(e->IsInitialized());
        // The working frame has to start on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(e->WorkingFrame()) % 16, 0u);
        EXPECT_EQ(e->FullFrame()->size32, 640 * 480 * 4);
        // The scale maps the last column to the top of the coordinate range: x = 639 times
        // 1023/639 gives 1023.
        EXPECT_FLOAT_EQ(e->Tools().coordinateScale, 1023.0f / 639.0f);
        EXPECT_EQ(world.RecorderOf(i)->kind, -2); // kind not set yet
    }
    struct Size {
        int w, h;
    };
    // The odd size shows the integer rounding: 321 x 241 gives a half frame of 160 x 120 and 77361
    // / 16 = 4835 for the block count and the large threshold. Going down and up again shows that
    // dependent sizes follow in both directions.
    for (const Size s : {Size{320, 240}, Size{321, 241}, Size{640, 480}}) {
        for (int i = 0; i < 9; ++i) {
            SourceSlots[i]->SetFrameSize(s.w, s.h, s.w, s.h, false);
            SourceEngine* e = EngineOf(i);
            EXPECT_EQ(e->FullFrame()->width, s.w);
            EXPECT_EQ(e->HalfFrame()->width, s.w / 2);
            EXPECT_EQ(e->HalfFrame()->height, s.h / 2);
            EXPECT_EQ(e->FullFrame()->pixels16, s.w * s.h / 16);
            EXPECT_EQ(e->thresholdLarge, s.w * s.h / 16);
            EXPECT_EQ(e->Tools().Overlay().cols, s.w);
            EXPECT_EQ(e->Tools().halfSet.width, s.w / 2);
            EXPECT_EQ(world.RecorderOf(i)->width, s.w);
            EXPECT_EQ(e->Objects()->body.full.limitRight, s.w - 1);
        }
    }
    DestroyAllSourceSlots();
    EXPECT_TRUE(NoSlotsCreated());
}

TEST_F(SourceSlotsTest, FrameGeometryRecord)
{
    KST_Frame f(321, 241);
    EXPECT_EQ(f.size24, 3 * 321 * 241);
    EXPECT_EQ(f.stride32, 4 * 321);
    EXPECT_EQ(f.blocks16, 2 * 321 * 241 / 16);
    KST_Frame n(-3, 5);
    // The product is 2 * -3 * 5 = -30. Division gives -1 where an arithmetic right shift by four
    // would give -2, so the two are not interchangeable here.
    EXPECT_EQ(n.blocks16, -30 / 16); // rounds towards zero
    EXPECT_EQ(n.blocks16, -1);
}

TEST_F(SourceSlotsTest, OverlayBoxSizesFollowWidth)
{
    struct Case {
        int width, kind, tcW, tcH, fnH, photoW;
    };
    // Both inputs matter: width 376 takes the large boxes for kind 0 but the small ones for kind
    // 6. For kind 0 the change falls between 320 and 321.
    for (const Case& c : {Case{320, 0, 240, 16, 16, 320}, Case{321, 0, 384, 20, 20, 640},
                          Case{376, 0, 384, 20, 20, 640}, Case{376, 6, 240, 16, 16, 320},
                          Case{377, 7, 384, 20, 20, 640}}) {
        const OverlayBoxes b = OverlayBoxesFor(c.width, c.kind);
        EXPECT_EQ(b.timeCodeWidth, c.tcW) << c.width << "/" << c.kind;
        EXPECT_EQ(b.timeCodeHeight, c.tcH);
        EXPECT_EQ(b.fileNameHeight, c.fnH);
        EXPECT_EQ(b.photoWidth, c.photoW);
    }
    CreateSlots(1, 321, 240);
    EXPECT_EQ(EngineOf(0)->Boxes().timeCodeWidth, 384);
    // A resize has to recompute the boxes, otherwise the width of 384 chosen for 321 pixels would
    // remain.
    SourceSlots[0]->SetFrameSize(320, 240, 320, 240, false);
    EXPECT_EQ(EngineOf(0)->Boxes().timeCodeWidth, 240);
}

TEST_F(SourceSlotsTest, GroupQueriesInCameraConfiguration)
{
    CreateSlots(3);
    VideoConfig = kConfigCameras;
    CameraSlotInUse[0] = 1;
    FileSlotInUse[1] = 1;
    ActiveCameraCount = 1;
    OpenFile(1, 10, 3);
    // Slot 1 is flagged and has a file, yet the answer is false because the active count is still
    // 0.
    EXPECT_FALSE(AllFileSourcesOpen()); // no active file source
    ActiveFileCount = 1;
    EXPECT_TRUE(AllFileSourcesOpen());
    // Slot 1 stands at frame 3 of 10, but outside the file configuration its position is not
    // consulted: these "all" queries hold, the "any" queries fail and the maximum is 0.
    EXPECT_TRUE(AllFileSourcesAtEnd());
    EXPECT_TRUE(AllFileSourcesAtTargetFrame());
    EXPECT_TRUE(NoVideoFileOpen());
    EXPECT_FALSE(AnyVideoFileOpen());
    EXPECT_FALSE(AnyFileSourceAtTargetFrame());
    EXPECT_FALSE(AnyFileSourceBeforeEnd());
    EXPECT_EQ(MaxFileFrameCount(), 0u);
    EXPECT_TRUE(IsSourceSlotInUse(0));
    // Slot 1 carries only the file flag, which does not count as use in the camera configuration.
    EXPECT_FALSE(IsSourceSlotInUse(1));
    EXPECT_EQ(LastCameraSource(), 0);
    ActiveCameraCount = 0;
    EXPECT_EQ(LastCameraSource(), -1); // flags set, count 0
    EXPECT_EQ(RecountActiveFileSources(), 0);
    EXPECT_EQ(ActiveFileCount, 1);      // untouched outside the file configuration
    FileSlotInUse[2] = 1;
    EXPECT_EQ(RecountFileSources(), 3); // returns SourceCount, counts in any configuration
    // The count comes from the two file flags, slots 1 and 2, and not from the returned value of
    // 3.
    EXPECT_EQ(ActiveFileCount, 2);
    EXPECT_FALSE(FirstFileSourceRecordFolderExists());
    EXPECT_TRUE(AllFileSourcesStopped());
    EngineOf(1)->playbackState = kPlaying;
    EXPECT_FALSE(AllFileSourcesStopped()); // any configuration
}

TEST_F(SourceSlotsTest, GroupQueriesInFileConfiguration)
{
    CreateSlots(4);
    VideoConfig = kConfigFiles;
    // Slots 1 and 2 are the active file sources; 0 and 3 exist but must stay out of the answers.
    FileSlotInUse = {0, 1, 1, 0, 0, 0, 0, 0, 0};
    ActiveFileCount = 2;
    EXPECT_FALSE(AllFileSourcesOpen());
    EXPECT_TRUE(NoVideoFileOpen());
    // Source 1 is at its end (100 of 100) and source 2 is midway (20 of 50), so "all" and "any"
    // queries give different answers.
    OpenFile(1, 100, 100);
    OpenFile(2, 50, 20);
    EXPECT_TRUE(AllFileSourcesOpen());
    EXPECT_FALSE(NoVideoFileOpen());
    EXPECT_TRUE(AnyVideoFileOpen());
    EXPECT_EQ(MaxFileFrameCount(), 100u);
    EXPECT_FALSE(AllFileSourcesAtEnd());
    EXPECT_TRUE(AnyFileSourceAtLastFrame());
    // Only source 2 stands at frame 20; source 1 is at 100.
    TargetFrame = 20;
    EXPECT_FALSE(AllFileSourcesAtTargetFrame());
    EXPECT_TRUE(AnyFileSourceAtTargetFrame());
    EXPECT_TRUE(AnyFileSourceBeforeEnd());
    EXPECT_EQ(FirstActiveFileSource(), 1);
    EXPECT_EQ(FirstSourceWithOpenFile(), 1);
    EXPECT_EQ(LastSourceWithOpenFile(), 2);
    EXPECT_TRUE(AnyForeignVideoFileOpen()); // no reader with per-frame data
    EXPECT_EQ(RecountActiveFileSources(), 2);
    SelectedSource = 2;
    EngineOf(2)->playbackFrame = 50;
    // Cleared first so that the redraw request raised by the end query below can be seen. That
    // query therefore has a side effect on the selected source.
    EngineOf(2)->displayRequest = false;
    EXPECT_TRUE(AllFileSourcesAtEnd());
    EXPECT_TRUE(EngineOf(2)->displayRequest); // the selected source is asked to redraw
    EXPECT_TRUE(AnySourceWritesOutput());
    EXPECT_TRUE(IsTrackingSource(1));
    EXPECT_FALSE(IsTrackingSource(7)); // never created
    EXPECT_FALSE(AnyAuxiliaryCameraSource());
    EXPECT_EQ(FirstAuxiliaryCameraSource(), -1);
    EXPECT_TRUE(AllActiveSlotsReady());
    SourceSlots[2]->ready = 0;
    EXPECT_FALSE(AllActiveSlotsReady());
}

TEST_F(SourceSlotsTest, StartKindsUseTheFlagOfTheConfiguration)
{
    CreateSlots(3);
    CameraSlotInUse = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    FileSlotInUse = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    // Both flag arrays stay as they are; switching VideoConfig alone decides which one gives a
    // slot its kind.
    VideoConfig = kConfigFiles;
    ApplyStartKinds();
    EXPECT_EQ(SourceSlots[0]->kind, kSourceNone);
    EXPECT_EQ(SourceSlots[1]->kind, kSourceFile);
    EXPECT_EQ(world.RecorderOf(1)->kind, kSourceFile);
    VideoConfig = kConfigCameras;
    // The second call also takes back a kind set earlier: slot 1 returns from file to none.
    ApplyStartKinds();
    EXPECT_EQ(SourceSlots[0]->kind, kSourceCamera);
    EXPECT_EQ(SourceSlots[1]->kind, kSourceNone);
}

TEST_F(SourceSlotsTest, FactoryDefaultsOfAnUnusedSlotReleaseTheBarrier)
{
    CreateSlots(2);
    SourceSlots[0]->SetKind(kSourceNone);
    EXPECT_FALSE(SourceSlots[0]->frameDoneEvent->IsSet());
    // These values differ from the defaults, so the checks below prove a reset and not leftovers
    // from creation.
    VisualizRecord(0).trackPointsToShow = 5;
    SourceEngine* e = EngineOf(0);
    e->outputDvt = true;
    e->syncInterval2 = 3;
    SourceSlots[0]->LoadFactoryDefaults();
    EXPECT_TRUE(SourceSlots[0]->frameDoneEvent->IsSet());
    EXPECT_FALSE(e->outputDvt);
    EXPECT_EQ(e->syncInterval, 9);
    EXPECT_EQ(e->syncInterval2, 10);
    EXPECT_EQ(VisualizRecord(0).trackPointsToShow, 60);
    SourceSlots[1]->SetKind(kSourceFile);
    SourceSlots[1]->LoadFactoryDefaults();
    // A slot in use keeps its event unset when defaults are loaded; only the unused slot signalled
    // it.
    EXPECT_FALSE(SourceSlots[1]->frameDoneEvent->IsSet());
}

TEST_F(SourceSlotsTest, EngineStartValues)
{
    CreateSlots(1);
    SourceEngine* e = EngineOf(0);
    EXPECT_EQ(e->playbackState, kStopped);
    EXPECT_EQ(e->dataOutputKind, 1);
    EXPECT_EQ(e->frameRate, 30);
    EXPECT_TRUE(e->objectLost);
    EXPECT_EQ(e->role, kRoleTracking);
    EXPECT_EQ(e->syncInterval, 9);
    EXPECT_EQ(e->syncInterval2, 10);
    // Gain level 20 (factor 2.0) saturates from 128 on; contrast level 10 is the identity.
    EXPECT_EQ(e->gainTable[19][100], 200);
    EXPECT_EQ(e->gainTable[19][128], 255);
    // The row index is the level minus one. In row 0 the value 255 becomes 25, a tenth of it with
    // the fraction dropped.
    EXPECT_EQ(e->gainTable[0][255], 25);
    for (int v : {0, 77, 128, 255}) {
        EXPECT_NEAR(e->contrastTable[9][v], v, 1);
    }
    // The last row checked is steep enough to push 10 down to 0 and 250 up to 255.
    EXPECT_EQ(e->contrastTable[50][10], 0);
    EXPECT_EQ(e->contrastTable[50][250], 255);
}

TEST_F(SourceSlotsTest, TeardownOfSourceZeroIdlesTheOutputs)
{
    int released = 0;
    Services().releaseGlobalOutputs = [&] { ++released; };
    CreateSlots(2);
    // Entries recorded during creation are dropped, so only teardown can satisfy the trace checks.
    world.trace.Clear();
    // Source 1 goes first to show that removing another source leaves the shared outputs alone;
    // they are idled and released with source 0.
    DestroySourceSlot(1);
    EXPECT_FALSE(world.trace.Has("out.SetAllIdle"));
    EXPECT_EQ(released, 0);
    DestroySourceSlot(0);
    EXPECT_TRUE(world.trace.Has("out.SetAllIdle"));
    EXPECT_EQ(released, 1);
}

} // namespace
} // namespace kst
