// Deleting an arena shape of the photometry source with real mouse and key events on its view.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>

#include "engine/EngineServices.h"
#include "engine/SourceSlots.h"
#include "events/KST_TrackEvent.h"
#include "events/SourceEventSet.h"
#include "foundation/MorvLog.h"
#include "zones/Arena.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

// Checks what deleting a shape does on a source that measures photometry. The fixture makes source
// 0 the photometry camera, opens the demo, stops its file and keeps the view, engine and live
// arena for the tests. Clicks and the Delete key go to the view, while their effect is read from
// the arena, the engine's fibres, the log and the recorded prompts. Fibre results are read and set
// under the engine's lock.
class PhotometryShapeDeletionTest : public VideoViewFixture {
protected:
    void SetUp() override
    {
        saved_ = Services().isAuxiliaryCamera;
        // The override is in place before the base set-up runs, and TearDown restores the saved
        // function only after the base tear-down, so both run with source 0 as the photometry
        // camera.
        Services().isAuxiliaryCamera = [](int source) { return source == 0; };
        VideoViewFixture::SetUp();
        OpenDemo();
        frame->Core().OnStopFile();
        view = ShowVideoView(0);
        ASSERT_NE(view, nullptr);
        engine = frame->Core().Engine(0);
        arena = engine->LiveArena();
        ASSERT_NE(arena, nullptr);
    }
    void TearDown() override
    {
        VideoViewFixture::TearDown();
        Services().isAuxiliaryCamera = saved_;
    }
    // Scales a frame pixel to a view position and rounds up: at a scale of 1.5, pixel 101 gives
    // 151.5 and so 152. Taking off 1e-3 first keeps floating-point noise such as 150.00001 from
    // becoming 151.
    QPoint At(int x, int y) const
    {
        return QPoint(static_cast<int>(std::ceil(x * view->ScaleX() - 1e-3)),
                      static_cast<int>(std::ceil(y * view->ScaleY() - 1e-3)));
    }
    int ReadyFibres()
    {
        platform::ScopedLock g(engine->Lock());
        int ready = 0;
        for (int i = 0; i < engine->Photometry()->FibreCount(); ++i) {
            PhotometryFibreResult r;
            // A fibre whose result can't be fetched counts as not ready.
            ready += engine->Photometry()->GetFibreResult(i, r) && r.ready ? 1 : 0;
        }
        return ready;
    }
    // Puts values straight into each fibre, so the tests need no running video to get ready
    // fibres.
    void MakeFibresReady()
    {
        platform::ScopedLock g(engine->Lock());
        for (int i = 0; i < engine->Photometry()->FibreCount(); ++i) {
            engine->Photometry()->SetFibreValues(i, 100.0f, 90.0, 0.1);
        }
    }

    std::function<bool(int)> saved_;
    CVideoView* view = nullptr;
    SourceEngine* engine = nullptr;
    KST_Arena* arena = nullptr;
};

TEST_F(PhotometryShapeDeletionTest, DeletingAnArenaShapeStartsEveryFibreAgainWhateverTheShapesIndex)
{
    std::string error;
    ASSERT_GE(frame->Core().AddStaticZone(0, "Fibre A", "rect 100 300 40 40\n", error), 0) << error;
    ASSERT_GE(frame->Core().AddStaticZone(0, "Fibre B", "rect 500 300 40 40\n", error), 0) << error;
    // The two zones become two fibres here, with indices 0 and 1.
    engine->RebuildPhotometry();
    ASSERT_EQ(engine->Photometry()->FibreCount(), 2);

    // Four arena circles, one click each.
    view->SetArenaMode(true);
    const int xs[] = {100, 200, 300, 400};
    for (const int x : xs) {
        // The tool is chosen again before each click because it falls back to select and edit once
        // a circle is drawn.
        view->SetTool(1);
        QTest::mouseClick(view, Qt::LeftButton, {}, At(x, 100));
    }
    ASSERT_EQ(arena->ShapeCount(), 4);

    // The last shape has an index beyond the fibres; the first one's index names a fibre.
    struct Case {
        int x;
        int shapeNumber;
    };
    // Shape 4 goes first, so shape 1 keeps its number for the second round. The numbers are one
    // above the indices: 4 stands for index 3, past the two fibres, and 1 for index 0.
    for (const Case c : {Case{400, 4}, Case{100, 1}}) {
        // The previous round left no fibre ready, so they are made ready again; otherwise a count
        // of 0 after the deletion would prove nothing.
        MakeFibresReady();
        ASSERT_EQ(ReadyFibres(), 2);
        const int shapes = arena->ShapeCount();
        // With the tool back at select and edit, a click inside the circle selects it for the
        // Delete key.
        QTest::mouseClick(view, Qt::LeftButton, {}, At(c.x, 100));
        QTest::keyClick(view, Qt::Key_Delete);
        ASSERT_EQ(arena->ShapeCount(), shapes - 1) << c.shapeNumber;
        EXPECT_EQ(ReadyFibres(), 0) << "shape #" << c.shapeNumber;
        // The fibres themselves remain; only their results start over.
        EXPECT_EQ(engine->Photometry()->FibreCount(), 2);
        const int64_t last = MorvLog::Instance().GetLastIndex();
        EXPECT_EQ(MorvLog::Instance().GetMessage(last),
                  "Shape #" + std::to_string(c.shapeNumber) + " deleted from Arena of View 1");
    }
}

// The one circle of a fibre that a photometry event watches stays, and the box says why in the
// photometry source's words.
TEST_F(PhotometryShapeDeletionTest, TheLastShapeOfAFibreAnEventUsesStaysWithTheFibreWording)
{
    std::string error;
    ASSERT_GE(frame->Core().AddStaticZone(0, "Fibre A", "rect 320 240 40 40\n", error), 0) << error;
    {
        // The block releases the lock before the mouse and key events are sent.
        platform::ScopedLock g(engine->Lock());
        SourceEventSet& set = *engine->EventSet();
        KST_TrackEvent& ev = *set.GetEvent(set.AddTrackingEvent());
        ev.target = kTargetPhotometry;
        // Index 0 is Fibre A, the only zone, so the event watches the fibre whose shape is about
        // to be deleted.
        ev.index = 0;
    }
    view->SetArenaMode(true);
    // Arena mode is on, yet the click selects the fibre's shape, as the arena has no shape of its
    // own at this place.
    QTest::mouseClick(view, Qt::LeftButton, {}, At(320, 240));
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "C924 Can't delete the circle shape from selected fiber, since this fiber is used for generation of "
              "photometry event(s). Modify the event(s) first.");
    EXPECT_EQ(arena->ZoneAt(0)->ShapeCount(), 1);
}

} // namespace
} // namespace kst
