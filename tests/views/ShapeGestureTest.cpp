// Resizing by handles, dragging polygon vertices, moving grouped zones, copying zones into the linked
// arenas and deleting every shape, with real mouse and key events on the video view.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/EngineServices.h"
#include "engine/SourceSlots.h"
#include "experiments/ExperimentList.h"

#include <opencv2/core.hpp>
#include "foundation/MorvLog.h"
#include "foundation/ui/PropertyGrid.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/MainFrameCameras.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"
#include "zones/Arena.h"
#include "zones/ui/CArenaZonesPropWnd.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

using W = CArenaZonesPropWnd;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int DifferentBytes(const std::string& a, const std::string& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        n += a[i] != b[i] ? 1 : 0;
    }
    return n;
}

// Source 1 is the photometry source, adding new sessions, while it lives.
struct PhotometryAtSourceOne {
    PhotometryAtSourceOne()
    {
        Services().isAuxiliaryCamera = [](int source) { return source == 0; };
        ExperimentDb().SetMode(2);
    }
    ~PhotometryAtSourceOne()
    {
        Services().isAuxiliaryCamera = nullptr;
        ExperimentDb().SetMode(1);
    }
    PhotometryAtSourceOne(const PhotometryAtSourceOne&) = delete;
    PhotometryAtSourceOne& operator=(const PhotometryAtSourceOne&) = delete;
};

class ShapeGestureTest : public VideoViewFixture {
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
    // The window position that view v converts to frame pixel (x, y).
    static QPoint At(const CVideoView* v, int x, int y)
    {
        QPoint p(static_cast<int>(std::ceil(x * v->ScaleX() - 1e-3)), static_cast<int>(std::ceil(y * v->ScaleY() - 1e-3)));
        EXPECT_EQ(v->ToFrameX(p.x()), x);
        EXPECT_EQ(v->ToFrameY(p.y()), y);
        return p;
    }
    QPoint At(int x, int y) const { return At(view, x, y); }
    // Press at from, move in `steps` equal steps of (dx, dy), release where the mouse ended.
    void Drag(QPoint from, int steps, int dx, int dy, bool release = true)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, At(from.x(), from.y()));
        QPoint p = from;
        for (int i = 0; i < steps; ++i) {
            p += QPoint(dx, dy);
            QTest::mouseMove(view, At(p.x(), p.y()));
        }
        if (release) {
            QTest::mouseRelease(view, Qt::LeftButton, {}, At(p.x(), p.y()));
        }
    }
    int CountSince(int64_t mark, const std::string& code) const
    {
        int n = 0;
        for (int64_t i = mark + 1; i <= MorvLog::Instance().GetLastIndex(); ++i) {
            n += MorvLog::Instance().GetCode(i) == code ? 1 : 0;
        }
        return n;
    }
    W* ShowSceneWindow()
    {
        const int id = FamilyPaneIds(SourceFamily::Scene)[0];
        frame->PresentPane(id);
        W* w = nullptr;
        RunUntil([&] { return (w = W::WindowOf(0)) != nullptr; });
        return w;
    }
    // A second tracking source playing the demo too, its arena linked with the first one's.
    KST_Arena* OpenSecondSource()
    {
        EXPECT_TRUE(frame->OpenAndPlay(1, QString::fromStdString(DemoVideo())));
        frame->Core().OnStopFile();
        SourceEngine* second = frame->Core().Engine(1);
        EXPECT_NE(second, nullptr);
        EXPECT_TRUE(IsTrackingSourceAllowed(0) && IsTrackingSourceAllowed(1));
        return second != nullptr ? second->LiveArena() : nullptr;
    }
    int AddZone(int source, const std::string& name, const std::string& description)
    {
        std::string error;
        const int z = frame->Core().AddStaticZone(source, name, description, error);
        EXPECT_GE(z, 0) << error;
        return z;
    }
    // A right click on the view (at frame pixel (x, y)) and a click on the context menu's item of
    // that text (an empty text dismisses the menu): -1 no menu was shown, 0 the menu had no such
    // enabled item, 1 chosen, -2 a menu that is not the view's opened (the docking pane's).
    int ChooseFromContextMenu(const QString& text, int x = 5, int y = 5)
    {
        int outcome = -1;
        QTimer watch; // lives only while the menu may be open
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || outcome != -1) {
                return;
            }
            outcome = 0;
            for (QAction* a : menu->actions()) {
                if (!text.isEmpty() && a->text() == text && a->isEnabled()) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    outcome = 1;
                    return;
                }
            }
            menu->close();
        });
        watch.start();
        test::RightClick(view, At(x, y));
        watch.stop();
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close(); // opened without waiting, as the docking pane's menu does
            return -2;
        }
        return outcome;
    }

    CVideoView* view = nullptr;
    KST_Arena* arena = nullptr;
};

TEST_F(ShapeGestureTest, HandlesResizeTheShapeByTheRuleOfItsType)
{
    struct Case {
        const char* what;
        int tool;       // 1 circle, 2 rectangle, 3 ellipse, drawn from `from` to `to`
        QPoint from, to;
        QPoint handle;  // where the handle is grabbed
        int steps, dx, dy;
        float cx, cy, h, v;
        const char* label; // the size text in the scene window while dragging (null: not checked)
    };
    const Case cases[] = {
        {"circle, right handle: grows right and down, the top stays", 1, {200, 200}, {220, 200}, {224, 200}, 4, 5, 0,
         220.0f, 210.0f, 20.0f, 20.0f, "D = 40 pixel"},
        {"rectangle, right handle: only wider", 2, {100, 100}, {160, 140}, {164, 120}, 4, 5, 0, 140.0f, 120.0f, 40.0f,
         20.0f, "80 x 40 pixel"},
        {"rectangle, bottom-right corner: proportions kept", 2, {100, 100}, {160, 140}, {164, 144}, 3, 5, 0, 137.5f,
         125.0f, 37.5f, 25.0f, nullptr},
        {"ellipse, bottom handle: only taller", 3, {100, 100}, {160, 140}, {130, 144}, 4, 0, 5, 130.0f, 130.0f, 30.0f,
         30.0f, "60 x 60 pixel"},
        {"circle, left handle: never below 4", 1, {200, 200}, {220, 200}, {196, 200}, 8, 5, 0, 230.0f, 180.0f, 4.0f,
         4.0f, nullptr},
        {"circle at the bottom edge: a step out of the frame is dropped", 1, {290, 460}, {310, 460}, {314, 460}, 3, 5, 0,
         302.5f, 462.5f, 12.5f, 12.5f, nullptr},
    };
    W* scene = ShowSceneWindow();
    ASSERT_NE(scene, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->DeleteAllArenaShapes();
        ASSERT_EQ(arena->ShapeCount(), 0);
        view->SetArenaMode(true);
        view->SetZoneMode(false, -1);
        view->SetTool(c.tool);
        QTest::mousePress(view, Qt::LeftButton, {}, At(c.from.x(), c.from.y()));
        QTest::mouseMove(view, At(c.to.x(), c.to.y()));
        QTest::mouseRelease(view, Qt::LeftButton, {}, At(c.to.x(), c.to.y()));
        ASSERT_EQ(arena->ShapeCount(), 1);
        ASSERT_EQ(view->Edit().tool, 0);

        Drag(c.handle, c.steps, c.dx, c.dy, false);
        EXPECT_TRUE(view->IsResizing());
        if (c.label != nullptr) {
            const PropertyGridItem* item = scene->FindItem(0, 0, 1, W::kArenaShapes);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->Value().toStdString(), c.label);
        }
        const QPoint end = c.handle + QPoint(c.steps * c.dx, c.steps * c.dy);
        QTest::mouseRelease(view, Qt::LeftButton, {}, At(end.x(), end.y()));
        const KST_Shape* s = arena->ShapeAt(0);
        EXPECT_NEAR(s->x, c.cx, 1e-3);
        EXPECT_NEAR(s->y, c.cy, 1e-3);
        EXPECT_NEAR(s->halfWidth, c.h, 1e-3);
        EXPECT_NEAR(s->halfHeight, c.v, 1e-3);
        EXPECT_FALSE(view->IsResizing());
        // What the arena contains follows the new box.
        EXPECT_TRUE(arena->ContainsPoint(static_cast<int>(c.cx + c.h - 2), static_cast<int>(c.cy)));
        EXPECT_FALSE(arena->ContainsPoint(static_cast<int>(c.cx + c.h + 3), static_cast<int>(c.cy)));
    }
}

TEST_F(ShapeGestureTest, MovingAndResizingAZoneShapeRewritesItsBlockInPlaceAndMovesWhatTheZoneContains)
{
    const int z = AddZone(0, "Centre", "rect 320 240 80 100\n");
    test::SelectedExperiment experiment(frame->Core());
    const std::string path = experiment.OverlayPath();
    ASSERT_EQ(frame->Core().Store()->SaveOverlaySettingsAndIndex(), OverlaySave::WholeFile);
    const std::string before = ReadAll(path);
    const KST_BasicZOI* zone = arena->ZoneAt(z);
    ASSERT_TRUE(zone->ContainsPoint(250, 240));

    view->SetTool(0);
    Drag({320, 240}, 10, 10, 0); // 100 pixels to the right
    EXPECT_FALSE(zone->ContainsPoint(250, 240));
    EXPECT_TRUE(zone->ContainsPoint(490, 240));
    const std::string moved = ReadAll(path);
    ASSERT_EQ(moved.size(), before.size()) << "one block rewritten in place";
    const int changed = DifferentBytes(before, moved);
    EXPECT_GE(changed, 1);
    EXPECT_LE(changed, 4) << "only the shape's centre x";

    // The right handle of the moved rectangle, 20 pixels further right: 10 wider each side.
    ASSERT_EQ(view->Edit().zoneShape, 0);
    Drag({504, 240}, 4, 5, 0);
    EXPECT_TRUE(zone->ContainsPoint(515, 240));
    EXPECT_FALSE(zone->ContainsPoint(335, 240));
    EXPECT_EQ(ReadAll(path).size(), before.size());

    // The overlay loads back with the moved and resized shape.
    ASSERT_TRUE(frame->Core().Loader()->LoadBinarySettings(path, false));
    const KST_Arena* loaded = frame->Core().Engine(0)->LiveArena();
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->ZoneAt(z), nullptr);
    const KST_Shape* s = loaded->ZoneAt(z)->ShapeAt(0);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->x, 430.0f);
    EXPECT_FLOAT_EQ(s->halfWidth, 90.0f);
    EXPECT_TRUE(loaded->ZoneAt(z)->ContainsPoint(515, 240));
}

TEST_F(ShapeGestureTest, DraggingAPolygonVertexReshapesItAndACrossingPlaceIsRefused)
{
    view->SetArenaMode(true);
    view->SetTool(4);
    for (const QPoint& p : {At(100, 100), At(200, 100), At(200, 200), At(100, 200)}) {
        QTest::mouseClick(view, Qt::LeftButton, {}, p);
    }
    test::RightClick(view, At(100, 200));
    ASSERT_FALSE(view->IsArenaEditActive());
    ASSERT_EQ(arena->ShapeCount(), 1);
    ASSERT_FALSE(arena->ContainsPoint(230, 230));
    W* scene = ShowSceneWindow();
    ASSERT_NE(scene, nullptr);

    // Vertex (200, 200) to (50, 150): the edge from (200, 100) crosses the edge x = 100.
    Drag({200, 200}, 10, -15, -5);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C910 Can not create self-intersecting polygons.");
    EXPECT_TRUE(view->Edit().vertexDragArena) << "the drag goes on";

    // The vertex follows the mouse on to (250, 250), where it is let go.
    QPoint p(50, 150);
    for (int i = 0; i < 10; ++i) {
        p += QPoint(20, 10);
        QTest::mouseMove(view, At(p.x(), p.y()));
    }
    // The scene window shows the polygon's bounds with the vertex where the mouse is.
    const PropertyGridItem* label = scene->FindItem(0, 0, 1, W::kArenaShapes);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Value().toStdString(), "150 x 150 pixel");
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(250, 250));
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_FALSE(view->Edit().vertexDragArena);
    EXPECT_TRUE(arena->ContainsPoint(230, 230));
    EXPECT_TRUE(arena->ContainsPoint(150, 150));
    EXPECT_FALSE(arena->ContainsPoint(90, 150));
    EXPECT_EQ(arena->ShapeAt(0)->VertexCount(), 4);
}

TEST_F(ShapeGestureTest, CopyZoneCentresACopyInEveryLinkedSourceAndAGroupedCopyMovesAsAWhole)
{
    KST_Arena* second = OpenSecondSource();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(AddZone(0, "Zone 1.1", "circle 100 100 4\n"), 0);
    ASSERT_EQ(AddZone(1, "Zone 2.1", "circle 100 100 4\n"), 0);

    // A click inside the circle selects the zone; "Copy Zone" from the view's menu.
    view->SetTool(0);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
    ASSERT_TRUE(view->Edit().zoneMode);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    ASSERT_EQ(ChooseFromContextMenu(QStringLiteral("Copy Zone")), 1);
    EXPECT_TRUE(prompts.messages.empty());
    for (KST_Arena* a : {arena, second}) {
        ASSERT_EQ(a->ZoneCount(), 2);
        const KST_BasicZOI* copy = a->ZoneAt(1);
        ASSERT_EQ(copy->ShapeCount(), 1);
        EXPECT_FLOAT_EQ(copy->ShapeAt(0)->x, 320.0f);
        EXPECT_FLOAT_EQ(copy->ShapeAt(0)->y, 240.0f);
        EXPECT_FLOAT_EQ(copy->ShapeAt(0)->halfWidth, 4.0f);
        EXPECT_TRUE(copy->ContainsPoint(320, 240));
        EXPECT_FALSE(copy->ContainsPoint(100, 100));
        EXPECT_FALSE(copy->grouped);
    }
    EXPECT_EQ(arena->ZoneAt(1)->name, "Zone 1.2");
    EXPECT_EQ(arena->ZoneAt(1)->shortName, "ZS1.2");
    EXPECT_EQ(second->ZoneAt(1)->name, "Zone 2.2");
    EXPECT_EQ(CountSince(mark, "C225"), 2);
    EXPECT_EQ(view->Edit().zoneIndex, 1) << "the view edits the copy";

    // A zone of two shapes: both zones become grouped, and the grouped copy is dragged as a whole.
    const int two = AddZone(0, "Two", "circle 100 300 10\nrect 150 300 20 20\n");
    view->SetZoneMode(false, -1);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 300));
    ASSERT_EQ(view->Edit().zoneIndex, two);
    view->OnCopyZone();
    ASSERT_EQ(arena->ZoneCount(), two + 2);
    const KST_BasicZOI* copy = arena->ZoneAt(two + 1);
    ASSERT_EQ(copy->ShapeCount(), 2);
    EXPECT_TRUE(copy->grouped);
    EXPECT_TRUE(arena->ZoneAt(two)->grouped);
    const float x0 = copy->ShapeAt(0)->x, x1 = copy->ShapeAt(1)->x;
    const int cy = static_cast<int>(copy->ShapeAt(0)->y);
    Drag({static_cast<int>(x0), cy}, 5, -10, 0);
    EXPECT_FLOAT_EQ(copy->ShapeAt(0)->x, x0 - 50.0f);
    EXPECT_FLOAT_EQ(copy->ShapeAt(1)->x, x1 - 50.0f);
    EXPECT_TRUE(copy->ContainsPoint(static_cast<int>(x0) - 50, cy));
    EXPECT_FALSE(copy->ContainsPoint(static_cast<int>(x1) + 15, cy));
}

TEST_F(ShapeGestureTest, ACopyAfterAZoneOfTheLargestIdTakesTheLowestFreeIdAndItsNames)
{
    // A settings file may hold a zone of any stored id (kst-settings keeps 2147483647 as it is).
    ASSERT_EQ(AddZone(0, "Far", "circle 100 100 4\n"), 0);
    arena->ZoneAt(0)->id = INT32_MAX;
    view->SetTool(0);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
    ASSERT_TRUE(view->Edit().zoneMode);
    ASSERT_EQ(ChooseFromContextMenu(QStringLiteral("Copy Zone")), 1);
    ASSERT_EQ(arena->ZoneCount(), 2);
    EXPECT_EQ(arena->ZoneAt(1)->id, 0);
    EXPECT_EQ(arena->ZoneAt(1)->name, "Zone 1.1");
    EXPECT_EQ(arena->ZoneAt(1)->shortName, "ZS1.1");
}

TEST_F(ShapeGestureTest, CopyZoneRefusesBeforeAnythingChangesAndSkipsALinkedSourceWithoutTheZone)
{
    KST_Arena* second = OpenSecondSource();
    ASSERT_NE(second, nullptr);
    view->SetTool(0);

    // A zone without a boundary.
    ASSERT_EQ(AddZone(0, "Empty", ""), 0);
    view->SetZoneMode(true, 0);
    view->OnCopyZone();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C231 Cannot copy zone Empty, since its boundary is not defined in View 1.");
    EXPECT_EQ(arena->ZoneCount(), 1);

    // Source 2's last zone has no boundary.
    ASSERT_EQ(AddZone(0, "A", "circle 100 100 10\n"), 1);
    ASSERT_EQ(AddZone(1, "Open", ""), 0);
    view->SetZoneMode(true, 1);
    view->OnCopyZone();
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text,
              "C917 Can not copy zone, since the boundary of the last added zone in view 2 is not defined.");
    EXPECT_EQ(arena->ZoneCount(), 2);
    EXPECT_EQ(second->ZoneCount(), 1);

    // Source 2 has a boundary now but no zone 2: source 1 copies, source 2 is left alone.
    ASSERT_EQ(AddZone(1, "B", "circle 50 50 10\n"), 1);
    ASSERT_EQ(AddZone(0, "C", "circle 200 100 10\n"), 2);
    ASSERT_EQ(AddZone(0, "D", "circle 300 100 10\n"), 3);
    view->SetZoneMode(true, 3);
    view->OnCopyZone();
    EXPECT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(arena->ZoneCount(), 5);
    EXPECT_EQ(second->ZoneCount(), 2);
}

TEST_F(ShapeGestureTest, CopyFiberTakesTheFirstFreeNumberAndItsQuadrantAndAFifthIsRefused)
{
    PhotometryAtSourceOne photometry;
    SourceEngine* e = frame->Core().Engine(0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(AddZone(0, "F", "circle 100 100 10\n"), i);
    }
    {
        platform::ScopedLock g(e->Lock());
        arena->ZoneAt(2)->id = 3; // fibres 1, 2 and 4
    }
    view->SetZoneMode(true, 0);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    ASSERT_EQ(ChooseFromContextMenu(QStringLiteral("Copy &Fiber")), 1);
    ASSERT_EQ(arena->ZoneCount(), 4);
    const KST_BasicZOI* copy = arena->ZoneAt(2);
    EXPECT_EQ(copy->id, 2) << "the gap is filled";
    EXPECT_EQ(copy->name, "Fiber 3");
    EXPECT_EQ(arena->ZoneAt(3)->id, 3);
    ASSERT_EQ(copy->ShapeCount(), 1);
    // Position 2: left of and below the centre of the fibre layout.
    const int top = e->GetFiberLayoutTop();
    EXPECT_FLOAT_EQ(copy->ShapeAt(0)->x, (640 - 60) / 2 + 60 - 12.0f);
    EXPECT_FLOAT_EQ(copy->ShapeAt(0)->y, static_cast<float>((480 - 2 * top) / 2 + top) + 12.0f);
    EXPECT_FLOAT_EQ(copy->ShapeAt(0)->halfWidth, 10.0f);
    EXPECT_EQ(CountSince(mark, "C225"), 1);
    EXPECT_EQ(view->Edit().zoneIndex, 2);

    view->OnCopyZone();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C916 Can not add new fiber: number of fibers can not exceed 4.");
    EXPECT_EQ(arena->ZoneCount(), 4);
}

TEST_F(ShapeGestureTest, AFibreCircleKeepsOutOfTheCornerBlocksOfThePhotometryFrame)
{
    PhotometryAtSourceOne photometry;
    ASSERT_EQ(AddZone(0, "F", "circle 200 240 10\n"), 0);
    const KST_Shape* circle = arena->ZoneAt(0)->ShapeAt(0);
    const int top = frame->Core().Engine(0)->GetFiberLayoutTop();
    ASSERT_GT(top, 20);
    view->SetTool(0);
    Drag({200, 240}, 14, -10, 0); // into the left edge's block column, clear of the corners
    EXPECT_FLOAT_EQ(circle->x, 60.0f);
    Drag({60, 240}, 20, 0, -10); // then up into the top-left block: refused where it begins
    EXPECT_FLOAT_EQ(circle->x, 60.0f);
    EXPECT_GE(circle->y - circle->halfWidth, static_cast<float>(top));
    EXPECT_LT(circle->y - circle->halfWidth, static_cast<float>(top) + 10.0f) << "it went as far as allowed";
}

TEST_F(ShapeGestureTest, DeletingAllShapesEmptiesTheArenaOrTheZoneInTheLinkedSourcesUnlessEventsUseIt)
{
    KST_Arena* second = OpenSecondSource();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(AddZone(0, "Z", "circle 100 100 10\nrect 200 100 20 20\n"), 0);
    ASSERT_EQ(AddZone(1, "Z", "circle 100 100 10\n"), 0);
    view->SetArenaMode(true);
    for (const QPoint& p : {QPoint(400, 300), QPoint(500, 300)}) {
        view->SetTool(1);
        QTest::mouseClick(view, Qt::LeftButton, {}, At(p.x(), p.y()));
    }
    ASSERT_EQ(arena->ShapeCount(), 2);
    W* scene = ShowSceneWindow();
    ASSERT_NE(scene, nullptr);

    // Delete on the zone's Shapes row: every shape, here and in source 2.
    int64_t mark = MorvLog::Instance().GetLastIndex();
    scene->Grid().SelectItem(scene->FindItem(1, 0, 0, W::kZoneShapes));
    QTest::keyRelease(scene->Grid().Tree(), Qt::Key_Delete);
    EXPECT_EQ(arena->ZoneAt(0)->ShapeCount(), 0);
    EXPECT_EQ(second->ZoneAt(0)->ShapeCount(), 0);
    EXPECT_FALSE(arena->ZoneAt(0)->ContainsPoint(100, 100));
    EXPECT_EQ(CountSince(mark, "C180"), 2);

    // And on the arena's Shapes row (the circles were repeated in source 2's arena): C179 once per
    // source whose arena was emptied.
    ASSERT_EQ(second->ShapeCount(), 2);
    mark = MorvLog::Instance().GetLastIndex();
    scene->Grid().SelectItem(scene->FindItem(0, 0, 0, W::kArenaShapes));
    QTest::keyRelease(scene->Grid().Tree(), Qt::Key_Delete);
    EXPECT_EQ(arena->ShapeCount(), 0);
    EXPECT_EQ(second->ShapeCount(), 0);
    EXPECT_EQ(CountSince(mark, "C179"), 2);
    EXPECT_EQ(view->Edit().arenaShape, -1);
    EXPECT_EQ(view->Edit().clipOperation, 3);

    // A zone that an event uses keeps its shapes, whatever their number.
    std::string error;
    ASSERT_TRUE(ApplyDemoSetup(frame->Core(), error)) << error;
    arena = frame->Core().Engine(0)->LiveArena();
    ASSERT_NE(arena, nullptr);
    scene = W::WindowOf(0);
    ASSERT_NE(scene, nullptr);
    scene->RefillGrid();
    const int used = arena->ZoneCount() - 1;
    const int shapes = arena->ZoneAt(used)->ShapeCount();
    ASSERT_GE(shapes, 1);
    prompts.messages.clear();
    view->DeleteAllZoneShapes(used);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C922 Can't delete all shapes from the selected zone since it is used for "
                                        "generation of tracking event(s). Modify the event(s) first.");
    EXPECT_EQ(arena->ZoneAt(used)->ShapeCount(), shapes);
}

TEST_F(ShapeGestureTest, ANewShapeGoesToTheLinkedArenasThatHoldFewerShapes)
{
    KST_Arena* second = OpenSecondSource();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(AddZone(0, "Z", ""), 0);
    ASSERT_EQ(AddZone(1, "Z", ""), 0);
    view->SetArenaMode(true);
    view->SetTool(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
    ASSERT_EQ(second->ShapeCount(), 1);
    EXPECT_EQ(second->ShapeAt(0)->Type(), kShapeCircle);
    EXPECT_FLOAT_EQ(second->ShapeAt(0)->x, 100.0f);
    EXPECT_TRUE(second->ContainsPoint(100, 100));

    // Source 2 ahead by one shape: the next shape drawn in source 1 is not repeated there.
    {
        SourceEngine* e = frame->Core().Engine(1);
        platform::ScopedLock g(e->Lock());
        second->AddShape(std::make_unique<KST_CircleShape>(1, 500.0f, 400.0f, 10.0f, 10.0f, 0.0f, 3));
    }
    view->SetTool(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(200, 100));
    EXPECT_EQ(arena->ShapeCount(), 2);
    EXPECT_EQ(second->ShapeCount(), 2);
    EXPECT_FALSE(second->ContainsPoint(200, 100));

    // A zone's new shape goes to the same zone of source 2.
    view->SetArenaMode(false);
    view->SetZoneMode(true, 0);
    view->SetTool(2);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(300, 300));
    ASSERT_EQ(second->ZoneAt(0)->ShapeCount(), 1);
    EXPECT_EQ(second->ZoneAt(0)->ShapeAt(0)->Type(), kShapeRectangle);
    EXPECT_TRUE(second->ZoneAt(0)->ContainsPoint(300, 300));
}

TEST_F(ShapeGestureTest, TheContextMenuFollowsThePolygonAndItsDismissalAndClearTrackEmptiesTheTrack)
{
    // The right click that closes a polygon opens no menu; the next one does.
    view->SetArenaMode(true);
    view->SetTool(4);
    for (const QPoint& p : {At(100, 100), At(200, 100), At(150, 200)}) {
        QTest::mouseClick(view, Qt::LeftButton, {}, p);
    }
    EXPECT_EQ(ChooseFromContextMenu({}, 150, 200), -1);
    ASSERT_FALSE(view->IsArenaEditActive());
    EXPECT_EQ(ChooseFromContextMenu({}), 0);

    // After a dismissed menu the next left click only ends it: nothing is selected.
    view->DeselectShape();
    ASSERT_EQ(view->Edit().arenaShape, -1);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(150, 130));
    EXPECT_EQ(view->Edit().arenaShape, -1);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(150, 130));
    EXPECT_EQ(view->Edit().arenaShape, 0);

    // Clear Track is offered while a tracker runs and empties the trail the played frames left.
    EXPECT_EQ(ChooseFromContextMenu(QStringLiteral("Clear Track")), 0) << "no tracking: not offered";
    QTest::mouseClick(view, Qt::LeftButton, {}, At(150, 130)); // ends the dismissed menu
    test::SelectedExperiment experiment(frame->Core());
    ASSERT_TRUE(frame->Core().OnTrackingModeCommand(1));
    const auto tracked = [&] {
        SourceEngine* e = frame->Core().Engine(0);
        platform::ScopedLock g(e->Lock());
        const cv::Mat& layer = e->Tools().wholeTrack;
        return layer.empty() ? 0 : cv::countNonZero(layer.reshape(1));
    };
    OpenDemo(); // played again, now tracked
    ASSERT_TRUE(RunUntil([&] { return tracked() > 0; }));
    frame->Core().OnStopFile();
    ASSERT_GT(tracked(), 0);
    EXPECT_EQ(ChooseFromContextMenu(QStringLiteral("Clear Track")), 1);
    EXPECT_EQ(tracked(), 0);
}

TEST_F(ShapeGestureTest, TheMouseEditsNothingWhileAFileIsNotTrackedAgainOrSessionsAreShownAsRecorded)
{
    SourceEngine* e = frame->Core().Engine(0);
    const int z = AddZone(0, "Centre", "rect 320 240 80 100\n");
    view->SetTool(0);
    {
        platform::ScopedLock g(e->Lock());
        e->retrack = false; // "Data from AVI" of a recording with its positions
    }
    view->SetArenaMode(true);
    view->SetTool(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
    EXPECT_EQ(arena->ShapeCount(), 0);
    view->SetArenaMode(false);
    view->SetTool(0);
    Drag({320, 240}, 5, 10, 0);
    EXPECT_TRUE(arena->ZoneAt(z)->ContainsPoint(250, 240)) << "the zone did not move";
    {
        platform::ScopedLock g(e->Lock());
        e->retrack = true;
    }
    ExperimentDb().SetMode(0); // "View Sessions As Recorded"
    Drag({320, 240}, 5, 10, 0);
    EXPECT_TRUE(arena->ZoneAt(z)->ContainsPoint(250, 240));
    ExperimentDb().SetMode(1);
    Drag({320, 240}, 5, 10, 0);
    EXPECT_FALSE(arena->ZoneAt(z)->ContainsPoint(250, 240)) << "edited again";
}

// The context menu's delete items need a retracked file only in the file configuration: a camera
// source deletes its selected shape whatever its retrack flag says.
TEST_F(ShapeGestureTest, TheDeleteItemsAskForARetrackedFileOnlyInTheFileConfiguration)
{
    const auto drawAndSelect = [&] {
        view->SetArenaMode(true);
        view->SetTool(1);
        QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
        ASSERT_EQ(arena->ShapeCount(), 1);
        QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100));
        ASSERT_EQ(view->Edit().arenaShape, 0);
    };
    const auto setRetrack = [&](bool on) {
        SourceEngine* e = frame->Core().Engine(0);
        platform::ScopedLock g(e->Lock());
        e->retrack = on;
    };
    const QString item = QStringLiteral("Delete Shape from Arena");
    ASSERT_NO_FATAL_FAILURE(drawAndSelect());
    setRetrack(false);
    EXPECT_EQ(ChooseFromContextMenu(item, 100, 100), 0) << "a file shown as recorded";
    QTest::mouseClick(view, Qt::LeftButton, {}, At(100, 100)); // ends the dismissed menu
    EXPECT_EQ(arena->ShapeCount(), 1);
    setRetrack(true);
    ASSERT_EQ(view->Edit().arenaShape, 0);
    EXPECT_EQ(ChooseFromContextMenu(item, 100, 100), 1);
    EXPECT_EQ(arena->ShapeCount(), 0);

    CameraSetup setup;
    std::string error;
    ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
    view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    arena = frame->Core().Engine(0)->LiveArena();
    ASSERT_NE(arena, nullptr);
    ASSERT_TRUE(RunUntil([] { return !ExperimentDb().IsJobRunning(); }));
    ASSERT_NO_FATAL_FAILURE(drawAndSelect());
    setRetrack(false);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    EXPECT_EQ(ChooseFromContextMenu(item, 100, 100), 1) << "a camera is never retracked";
    EXPECT_EQ(arena->ShapeCount(), 0);
    EXPECT_EQ(CountSince(mark, "C174"), 2) << "the shape's entry and the command's";
}

} // namespace
} // namespace kst
