// Drawing and moving shapes on the video with real mouse events on the view.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include <cmath>

#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "shell/FrameExperimentFixture.h"
#include "views/VideoRenderTarget.h"
#include "zones/Arena.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

// Edits shapes on the first source's view through mouse and key events, then checks the live
// arena, the view's edit state, the log codes and the recorded prompts. The fixture opens the demo
// and stops its file, so the tests edit over a stopped video. A test picks arena or zone editing
// and a tool, then clicks in frame pixels that At turns into view positions. A finished shape sets
// the tool back to 0, select and edit, so the next click selects instead of drawing. The scene
// window test makes the same choices through the grid and toolbar instead of calling the view.
class ShapeEditingTest : public VideoViewFixture {
protected:
    void SetUp() override
    {
        VideoViewFixture::SetUp();
        OpenDemo();
        frame->Core().OnStopFile();
        view = ShowVideoView(0);
        ASSERT_NE(view, nullptr);
        arena = frame->Core().Engine(0)->LiveArena();
        ASSERT_NE(arena, nullptr);
    }
    // The window position that the view converts to frame pixel (x, y).
    QPoint At(int x, int y) const
    {
        // Rounds up so that the view's conversion back lands on the same frame pixel; the 1e-3
        // absorbs floating-point noise just above a whole number. The two checks below prove the
        // round trip for each point used, so a wrong scale shows up here and not as a puzzling
        // shape.
        QPoint p(static_cast<int>(std::ceil(x * view->ScaleX() - 1e-3)), static_cast<int>(std::ceil(y * view->ScaleY() - 1e-3)));
        EXPECT_EQ(view->ToFrameX(p.x()), x);
        EXPECT_EQ(view->ToFrameY(p.y()), y);
        return p;
    }
    // Collects the codes logged after the mark. The entry at the mark itself is left out, so a
    // test takes the last index before it acts.
    std::vector<std::string> CodesSince(int64_t mark) const
    {
        std::vector<std::string> codes;
        for (int64_t i = mark + 1; i <= MorvLog::Instance().GetLastIndex(); ++i) {
            codes.push_back(MorvLog::Instance().GetCode(i));
        }
        return codes;
    }
    CVideoView* view = nullptr;
    KST_Arena* arena = nullptr;
};

TEST_F(ShapeEditingTest, OneClickWithTheCircleToolLeavesACircleOfDiameterEight)
{
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    view->SetArenaMode(true);
    view->SetTool(1);
    // Press and release fall on the same spot, so there is no drag to give a size and the circle
    // gets its default one.
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
    ASSERT_EQ(arena->ShapeCount(), 1);
    const KST_Shape* circle = arena->ShapeAt(0);
    EXPECT_EQ(circle->Type(), 0);
    EXPECT_FLOAT_EQ(circle->x, 100.0f);
    EXPECT_FLOAT_EQ(circle->y, 100.0f);
    // halfWidth is the radius, 4 here. That is why (110, 100), 10 pixels from the centre, lies
    // outside.
    EXPECT_FLOAT_EQ(2 * circle->halfWidth, 8.0f);
    EXPECT_EQ(view->Edit().tool, 0) << "the tool returns to select and edit";
    const auto codes = CodesSince(mark);
    EXPECT_NE(std::find(codes.begin(), codes.end(), "C172"), codes.end());
    EXPECT_TRUE(arena->ContainsPoint(100, 100));
    EXPECT_FALSE(arena->ContainsPoint(110, 100));
}

TEST_F(ShapeEditingTest, FreehandPolygonsNeedThreePointsAndMayNotCrossThemselves)
{
    view->SetArenaMode(true);
    view->SetTool(4);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
    QTest::mouseClick(view, Qt::LeftButton, {}, At(200, 100));
    // A right click asks to close the polygon. With two points it is refused and the points are
    // kept, so the clicks below add the third and fourth.
    test::RightClick(view, At(200, 100));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C909 Polygon can not have less than 3 points.");
    EXPECT_TRUE(view->IsArenaEditActive()) << "the polygon stays open";

    // (100, 200) then (200, 200): closing back to (100, 100) crosses the edge (200, 100)-(100, 200).
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 200));
    QTest::mouseClick(view, Qt::LeftButton, {}, At(200, 200));
    test::RightClick(view, At(200, 200));
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, "C910 Can not create self-intersecting polygons.");
    EXPECT_TRUE(view->IsArenaEditActive());
    // At y = 120 the upper half of the crossed figure would span x from 120 to 180, so this point
    // would be inside if the polygon had been accepted.
    EXPECT_FALSE(arena->ContainsPoint(150, 120));
}

TEST_F(ShapeEditingTest, ATriangleClosesAndDraggingAZoneShapeMovesWhatTheZoneContains)
{
    view->SetArenaMode(true);
    view->SetTool(4);
    for (const QPoint& p : {At(100, 100), At(200, 100), At(150, 200)}) {
        QTest::mouseClick(view, Qt::LeftButton, {}, p);
    }
    // The right click closes the triangle. At y = 130 its sides are at x = 115 and x = 185, so 150
    // is inside and 60 is outside.
    test::RightClick(view, At(150, 200));
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_FALSE(view->IsArenaEditActive());
    EXPECT_TRUE(arena->ContainsPoint(150, 130));
    EXPECT_FALSE(arena->ContainsPoint(60, 130));

    // A rectangle zone dragged 100 pixels to the right.
    std::string error;
    const int zone = frame->Core().AddStaticZone(0, "Centre", DemoZoneDescription(), error);
    ASSERT_GE(zone, 0) << error;
    const KST_BasicZOI* z = arena->ZoneAt(zone);
    ASSERT_TRUE(z->ContainsPoint(250, 240));
    // From here the zone is edited, not the arena, and tool 0 makes a press on a shape pick it up
    // instead of starting a new one.
    view->SetArenaMode(false);
    view->SetTool(0);
    QTest::mousePress(view, Qt::LeftButton, {}, At(320, 240));
    // The pointer moves in steps of 10 from the press at 320 to 420, so the shape shifts by 100 in
    // all.
    for (int x = 330; x <= 420; x += 10) {
        QTest::mouseMove(view, At(x, 240));
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(420, 240));
    EXPECT_FALSE(z->ContainsPoint(250, 240));
    // The point 490 corresponds to 390 before the drag. Together with the check at 250, this shows
    // that the zone moved rather than grew.
    EXPECT_TRUE(z->ContainsPoint(490, 240));
    QApplication::processEvents();
    SaveScreenshot(*view, QStringLiteral("video_pane_shapes_edited.png"));
}

// What a user does in the window: the scene window's grid row and toolbar buttons found by their
// accessible names, clicks in the view found by its own, a right click in the order X11 gives it.
TEST_F(ShapeEditingTest, ThroughTheSceneWindowASixCornerPolygonClosesOnARightClickAndACircleZoneFollowsTheDrag)
{
    test::SelectedExperiment experiment(frame->Core()); // the scene's buttons need a current experiment
    // Records the menus that open during the test; the check at the end expects none, although the
    // polygon is closed with a right click.
    MenuWatch menus;
    const int sceneId = FamilyPaneIds(SourceFamily::Scene)[0];
    frame->PresentPane(sceneId);
    CMorvPane* scene = frame->FindPane(sceneId);
    ASSERT_NE(scene, nullptr);
    // The pane may have no dock yet right after it is presented, so the wait tests the pointer
    // before asking whether it is visible.
    ASSERT_TRUE(RunUntil([&] { return scene->DockingPane() != nullptr && scene->DockingPane()->isVisible(); }));
    QWidget* dock = scene->DockingPane();
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Scenes 1"));

    QAccessibleInterface* named = FindAccessible(nullptr, QStringLiteral("Video Source 1"));
    ASSERT_NE(named, nullptr);
    // The name must lead to the very view the test clicks on, not just to some element with that
    // caption.
    EXPECT_EQ(named->object(), view);
    QAccessibleInterface* picture = FindAccessible(view, QStringLiteral("Video Picture 1"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->object(), view->RenderTarget());
    EXPECT_EQ(picture->rect().size(), QSize(view->DisplayWidth(), view->DisplayHeight()));

    // A toolbar button by its caption, its tool tip as its description, pressed once it is enabled.
    const auto press = [&](const char* caption, const char* tip) {
        // A failed ASSERT leaves only this lambda, not the test, so the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        QAccessibleInterface* a = FindAccessible(dock, QString::fromLatin1(caption));
        ASSERT_NE(a, nullptr) << caption;
        EXPECT_EQ(a->text(QAccessible::Description).toStdString(), tip);
        auto* button = qobject_cast<QToolButton*>(a->object());
        ASSERT_NE(button, nullptr) << caption;
        ASSERT_TRUE(RunUntil([&] { return button->isEnabled(); })) << caption;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    // The grid's "Arena" row clicked where the tool sees it: arena editing.
    QAccessibleInterface* row = FindAccessible(dock, QStringLiteral("Arena"));
    ASSERT_NE(row, nullptr);
    // The row's accessible parent is the grid. A missing parent gives a null object, which the
    // cast passes on as null for the check below.
    auto* grid = qobject_cast<QAbstractItemView*>(row->parent() != nullptr ? row->parent()->object() : nullptr);
    ASSERT_NE(grid, nullptr);
    // Accessible rectangles are in screen coordinates, while the click needs a position inside the
    // viewport, hence the mapping.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->viewport()->mapFromGlobal(row->rect().center()));
    ASSERT_TRUE(view->Edit().arenaMode);
    ASSERT_NO_FATAL_FAILURE(press("Polygon", "Draw Polygon"));
    ASSERT_EQ(view->Edit().tool, 4);

    // A regular hexagon of radius 100 around (320, 240). The slanted corners are 50 across and
    // about 87 up or down, which gives the rows 327 and 153.
    const std::vector<QPoint> corners = {{420, 240}, {370, 327}, {270, 327}, {220, 240}, {270, 153}, {370, 153}};
    for (const QPoint& c : corners) {
        QTest::mouseMove(view, At(c.x(), c.y()));
        QTest::mouseClick(view, Qt::LeftButton, {}, At(c.x(), c.y()));
    }
    // The right click lands on the last corner and must add no point of its own: the polygon is
    // expected to have 6 vertices.
    test::RightClick(view, At(corners.back().x(), corners.back().y()));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_FALSE(view->IsArenaEditActive()) << "the polygon is closed";
    EXPECT_EQ(view->Edit().tool, 0);
    ASSERT_EQ(arena->ShapeCount(), 1);
    const auto* polygon = dynamic_cast<const KST_FreehandShape*>(arena->ShapeAt(0));
    ASSERT_NE(polygon, nullptr);
    ASSERT_TRUE(polygon->IsBuilt());
    ASSERT_EQ(polygon->VertexCount(), 6);
    for (const QPoint& c : corners) {
        bool found = false;
        // The corners are looked for in any order and with a tolerance of one pixel, so neither
        // the starting vertex nor the direction of the polygon matters.
        for (int i = 0; i < polygon->VertexCount() && !found; ++i) {
            float vx = 0, vy = 0;
            found = polygon->GetVertex(i, vx, vy) && std::fabs(vx - c.x()) <= 1.0f && std::fabs(vy - c.y()) <= 1.0f;
        }
        EXPECT_TRUE(found) << c.x() << ", " << c.y();
    }
    EXPECT_TRUE(arena->ContainsPoint(320, 240));
    // The leftmost corner is at x = 220, so this point is 20 pixels outside.
    EXPECT_FALSE(arena->ContainsPoint(200, 240));

    // A static zone, selected as it is added, and a circle dragged from (100, 100) to (160, 160):
    // the press and the release are opposite corners of the circle's box.
    ASSERT_NO_FATAL_FAILURE(press("Add static zone", "Add static zone to current arena"));
    ASSERT_EQ(arena->ZoneCount(), 1);
    ASSERT_TRUE(view->Edit().zoneMode);
    ASSERT_NO_FATAL_FAILURE(press("Circle", "Draw Circle"));
    ASSERT_EQ(view->Edit().tool, 1);
    QTest::mouseMove(view, At(100, 100));
    QTest::mousePress(view, Qt::LeftButton, {}, At(100, 100));
    // The last step, d = 60, brings the pointer to (160, 160), where the button is released.
    for (int d = 10; d <= 60; d += 10) {
        QTest::mouseMove(view, At(100 + d, 100 + d));
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(160, 160));
    const KST_BasicZOI* zone = arena->ZoneAt(0);
    ASSERT_EQ(zone->ShapeCount(), 1);
    const KST_Shape* circle = zone->ShapeAt(0);
    EXPECT_EQ(circle->Type(), kShapeCircle);
    // The centre is halfway between the corners, (100 + 160) / 2 = 130, and the radius is half of
    // the 60 pixel box.
    EXPECT_FLOAT_EQ(circle->x, 130.0f);
    EXPECT_FLOAT_EQ(circle->y, 130.0f);
    EXPECT_FLOAT_EQ(circle->halfWidth, 30.0f);
    EXPECT_FLOAT_EQ(circle->halfHeight, 30.0f);
    // The two points lie 20 and 35 pixels from the centre, on either side of the radius of 30.
    EXPECT_TRUE(zone->ContainsPoint(150, 130));
    EXPECT_FALSE(zone->ContainsPoint(165, 130));
    EXPECT_EQ(view->Edit().tool, 0);

    QApplication::processEvents();
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(menus.shown.empty()) << menus.shown.front().toStdString();
    // Lets a running experiment database job finish before the selected experiment and the window
    // go away.
    RunUntil([] { return !ExperimentDb().IsJobRunning(); });
}

TEST_F(ShapeEditingTest, TheDeleteKeyRemovesTheSelectedShapeButNotTheLastOfAZoneAnEventUses)
{
    std::string error;
    ASSERT_TRUE(ApplyDemoSetup(frame->Core(), error)) << error; // the zone "Centre" and its event
    ASSERT_EQ(arena->ZoneCount(), 1);
    view->SetArenaMode(true);
    view->SetTool(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
    ASSERT_EQ(arena->ShapeCount(), 1);

    // The circle selected with a click inside it, then the Delete key.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(arena->ShapeCount(), 0);
    const auto codes = CodesSince(mark);
    EXPECT_NE(std::find(codes.begin(), codes.end(), "C174"), codes.end());

    // The zone's one shape is what its event looks at: it stays.
    QTest::mouseClick(view, Qt::LeftButton, {}, At(320, 240));
    QTest::keyClick(view, Qt::Key_Delete);
    // A single message in all also shows that deleting the arena's circle, the last one it had,
    // raised no prompt.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "C924 Can't delete the last remaining shape from selected zone, since this zone is used for generation "
              "of tracking event(s). Modify the event(s) first.");
    EXPECT_EQ(arena->ZoneAt(0)->ShapeCount(), 1);
}

} // namespace
} // namespace kst
