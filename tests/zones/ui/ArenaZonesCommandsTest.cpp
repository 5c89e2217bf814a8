// The arena and zones toolbar through its buttons: drawing tools and clip operations of the video
// view, adding and deleting zones with the mirroring to a second tracking source, and fibres.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include "SceneFixture.h"

#include <QTest>

#include <cmath>

#include "engine/EngineServices.h"
#include "zones/ui/ArenaZonesCommands.h"

namespace kst {
namespace {

using ArenaZonesCommandsTest = SceneFixture;

TEST_F(ArenaZonesCommandsTest, ToolButtonsToggleAndTheClipOperationsFollowTheEditedObject)
{
    // The toolbar commands work on the row selected in the grid, so this test selects a row before
    // using the tools that depend on it.
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    CArenaZonesPropPane& pane = *ScenePane();
    // Selecting an arena row puts the view into arena-edit mode.
    w->Grid().SelectItem(Item(*w, 0, 0, 0, W::kArenaName));
    ASSERT_TRUE(view->Edit().arenaMode);
    Press(pane, scene_cmd::kCircle);
    EXPECT_EQ(view->Edit().tool, 1);
    // The check marks are brought up to date by this call, so it has to come before they are read.
    pane.UpdateToolbar();
    EXPECT_TRUE(pane.Action(scene_cmd::kCircle)->isChecked());
    Press(pane, scene_cmd::kCircle);
    EXPECT_EQ(view->Edit().tool, 0) << "a second press deselects the tool";

    // A zone without shapes: only Union, shown checked whatever was chosen before.
    const int z = AddZone(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Left");
    {
        // The zone was added with a circle, which is taken out again here to get a zone without
        // shapes. The block ends the lock before the grid is refilled.
        platform::ScopedLock lock(engine->Lock());
        arena->ZoneAt(z)->RemoveAllShapes();
    }
    w->RefillGrid();
    // Sets intersection directly, so that finding Union checked below shows the earlier choice
    // being overridden for an empty zone.
    view->Edit().clipOperation = 1;
    w->Grid().SelectItem(Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneName));
    ASSERT_TRUE(view->Edit().zoneMode);
    pane.UpdateToolbar();
    EXPECT_TRUE(pane.Action(scene_cmd::kUnion)->isEnabled());
    EXPECT_TRUE(pane.Action(scene_cmd::kUnion)->isChecked());
    for (int id : {scene_cmd::kIntersect, scene_cmd::kSubtract, scene_cmd::kXor}) {
        EXPECT_FALSE(pane.Action(id)->isEnabled()) << id;
        EXPECT_FALSE(pane.Action(id)->isChecked()) << id;
    }

    // The chosen operation combines the next shape drawn in the view with the first one.
    Press(pane, scene_cmd::kCircle);
    // Converts video pixels to view pixels. Rounding up keeps the click inside the wanted video
    // pixel: at scale 1.5, x 33 gives 49.5 and so 50, and 50 / 1.5 truncates to 33, where 49 would
    // give 32. The small subtraction stops a product such as 150.00001 from being rounded up to
    // 151.
    const auto at = [&](int x, int y) {
        return QPoint(static_cast<int>(std::ceil(x * view->ScaleX() - 1e-3)), static_cast<int>(std::ceil(y * view->ScaleY() - 1e-3)));
    };
    // One click without dragging is enough to place a shape.
    QTest::mouseClick(view, Qt::LeftButton, {}, at(100, 100));
    ASSERT_EQ(arena->ZoneAt(z)->ShapeCount(), 1);
    // The new shape starts the overlay job; the toolbar is given back when it ends.
    ASSERT_TRUE(RunUntil([] { return !ExperimentDb().IsJobRunning(); }));
    EXPECT_EQ(arena->ZoneAt(z)->ShapeAt(0)->operation, 3) << "a first shape is a union";
    Press(pane, scene_cmd::kSubtract);
    EXPECT_EQ(view->Edit().clipOperation, 0);
    Press(pane, scene_cmd::kRectangle);
    QTest::mouseClick(view, Qt::LeftButton, {}, at(300, 300));
    ASSERT_EQ(arena->ZoneAt(z)->ShapeCount(), 2);
    ASSERT_TRUE(RunUntil([] { return !ExperimentDb().IsJobRunning(); }));
    EXPECT_EQ(arena->ZoneAt(z)->ShapeAt(1)->operation, 0);
    // The grid follows the view: both shapes are listed, the one just drawn selected.
    EXPECT_EQ(Item(*w, 1, static_cast<uint32_t>(z), 1, W::kZoneShapes)->Caption(), QStringLiteral("1: Circle"));
    // Row 0 under kZoneShapes shows the number of shapes and the shapes follow from row 1, so the
    // shape with index 1 is row 2.
    PropertyGridItem* drawn = Item(*w, 1, static_cast<uint32_t>(z), 2, W::kZoneShapes);
    EXPECT_EQ(drawn->Caption(), QStringLiteral("2: Rectangle"));
    EXPECT_TRUE(drawn->IsSelected());
    EXPECT_EQ(Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneShapes)->Value(), QStringLiteral("2"));
    // The Delete key on a shape row deletes that shape; the later one moves up.
    w->Grid().SelectItem(Item(*w, 1, static_cast<uint32_t>(z), 1, W::kZoneShapes));
    // The key release alone triggers the deletion, so no key press is sent.
    QTest::keyRelease(w->Grid().Tree(), Qt::Key_Delete);
    ASSERT_EQ(arena->ZoneAt(z)->ShapeCount(), 1);
    EXPECT_EQ(arena->ZoneAt(z)->ShapeAt(0)->Type(), kShapeRectangle);
    EXPECT_EQ(Item(*w, 1, static_cast<uint32_t>(z), 1, W::kZoneShapes)->Caption(), QStringLiteral("1: Rectangle"));
    // After the deletion the rectangle is renumbered to 1 and its old row must be gone, not just
    // empty.
    EXPECT_EQ(w->FindItem(1, static_cast<uint32_t>(z), 2, W::kZoneShapes), nullptr);

    // A zone full of shapes takes no further tool.
    {
        platform::ScopedLock lock(engine->Lock());
        // Fills the zone directly on the engine, as drawing that many shapes by mouse would start
        // an overlay job for each.
        while (arena->ZoneAt(z)->ShapeCount() < KST_BasicZOI::kMaxShapes) {
            arena->ZoneAt(z)->AddShape(std::make_unique<KST_CircleShape>(0, 50.0f, 50.0f, 5.0f, 5.0f, 0.0f, 3));
        }
    }
    prompts.messages.clear();
    Press(pane, scene_cmd::kPolygon);
    EXPECT_EQ(Texts(), std::vector<std::string>{"C919 The number of shapes zone can not exceed 100."});
    // A refused press must leave the tool unselected, or the next click would still try to draw.
    EXPECT_EQ(view->Edit().tool, 0);
}

TEST_F(ArenaZonesCommandsTest, ZonesAddedAndDeletedInOneSourceFollowInTheOther)
{
    ASSERT_TRUE(frame->OpenAndPlay(1, QString::fromStdString(DemoVideo())));
    frame->Core().OnStopFile();
    SourceEngine* second = frame->Core().Engine(1);
    ASSERT_NE(second, nullptr);
    second->retrack = true;
    ASSERT_NE(second->LiveArena(), nullptr);
    // Zones are mirrored between tracking sources, so both have to be allowed as such before the
    // first button is pressed.
    ASSERT_TRUE(IsTrackingSourceAllowed(0) && IsTrackingSourceAllowed(1));
    const std::string overlay = StoreOverlay();
    // The size is taken before the change because the check further down compares against it.
    const size_t before = Bytes(overlay).size();

    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    CArenaZonesPropPane& pane = *ScenePane();
    Press(pane, scene_cmd::kAddStaticZone);
    ASSERT_EQ(arena->ZoneCount(), 1);
    ASSERT_EQ(second->LiveArena()->ZoneCount(), 1) << "the linked arena of source 2 gets the zone too";
    const KST_BasicZOI& first = *arena->ZoneAt(0);
    const KST_BasicZOI& mirrored = *second->LiveArena()->ZoneAt(0);
    // The names are built from the source number and the zone number, so the mirrored zone differs
    // in name but shares the colour.
    EXPECT_EQ(first.name, "Zone 1.1");
    EXPECT_EQ(first.shortName, "ZS1.1");
    EXPECT_EQ(mirrored.name, "Zone 2.1");
    EXPECT_EQ(mirrored.OutlineColor(), first.OutlineColor());
    EXPECT_TRUE(w->FindItem(1, 0, 0, W::kZoneCategory)->IsSelected());
    EXPECT_EQ(Item(*w, 0, 0, 0, W::kArenaZoneCount)->Value(), QStringLiteral("1"));
    EXPECT_GT(Bytes(overlay).size(), before) << "the new zone's blocks were appended";

    // The new zone has no boundary yet: no further zone.
    prompts.messages.clear();
    // The zone just added has no shape, which is what blocks the next one; the count must stay at
    // 1 after the message.
    Press(pane, scene_cmd::kAddStaticZone);
    EXPECT_EQ(Texts(), std::vector<std::string>{"C917 Can not add new zone: the boundary of the last added zone is not defined."});
    EXPECT_EQ(arena->ZoneCount(), 1);

    // Boundaries drawn, a second zone; an event on the first keeps it from being deleted.
    for (SourceEngine* e : {engine, second}) {
        platform::ScopedLock lock(e->Lock());
        // Both sources get a boundary for their zone, so that neither is left with an undefined
        // one when the next zone is added.
        e->AddCircleToZone(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3);
    }
    Press(pane, scene_cmd::kAddStaticZone);
    ASSERT_EQ(arena->ZoneCount(), 2);
    ASSERT_EQ(second->LiveArena()->ZoneCount(), 2);
    // Returns the index of the new event, with a negative value meaning failure. The event refers
    // to the first zone, which makes its deletion refusable.
    ASSERT_GE(frame->Core().AddInZoneEvent(0, "In left", 0, "LTO1", 1, 1), 0);
    w->Grid().SelectItem(Item(*w, 1, 0, 0, W::kZoneCategory));
    prompts.messages.clear();
    Press(pane, scene_cmd::kDelete);
    EXPECT_EQ(Texts(), std::vector<std::string>{"C921 Can't delete selected zone since it is used for generation of "
                                                "tracking event(s). Modify the event(s) first."});
    EXPECT_EQ(arena->ZoneCount(), 2);

    // The second zone has no event on it, so the same button now deletes it, in the linked source
    // as well.
    w->Grid().SelectItem(Item(*w, 1, 1, 0, W::kZoneCategory));
    Press(pane, scene_cmd::kDelete);
    EXPECT_EQ(arena->ZoneCount(), 1);
    EXPECT_EQ(second->LiveArena()->ZoneCount(), 1);
    EXPECT_EQ(w->FindItem(1, 1, 0, W::kZoneCategory), nullptr);
    // The overlay was written whole once the group agreed: it reads back with one zone in each.
    ASSERT_TRUE(frame->Core().Loader()->LoadBinarySettings(overlay, false));
    // The engines and arenas are looked up again after loading rather than through the pointers
    // taken before it.
    EXPECT_EQ(frame->Core().Engine(0)->LiveArena()->ZoneCount(), 1);
    EXPECT_EQ(frame->Core().Engine(1)->LiveArena()->ZoneCount(), 1);
}

TEST_F(ArenaZonesCommandsTest, DynamicZonesNeedTrackedLedsOrMarkers)
{
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    prompts.messages.clear();
    Press(*ScenePane(), scene_cmd::kAddDynamicZone);
    ASSERT_EQ(prompts.messages.size(), 1u);
    // Comparing rfind at position 0 with 0 checks that the text starts this way; what follows is
    // left open.
    EXPECT_EQ(prompts.messages[0].text.rfind("C926 Can not add dynamic zone in Whole Body tracking mode.", 0), 0u);
    EXPECT_EQ(arena->ZoneCount(), 0);
}

// The photometry source's zones are fibres.
class FiberCommandsTest : public SceneFixture {
protected:
    // Marks source 0 as an auxiliary camera, which turns its zones into fibres. The base set-up
    // runs first, and the hook and mode are set on top of it.
    void SetUp() override
    {
        SceneFixture::SetUp();
        Services().isAuxiliaryCamera = [](int source) { return source == 0; };
        ExperimentDb().SetMode(2); // adding new sessions: the fibre commands are open
    }
    // The hook and the mode live outside the fixture, so they are put back here; otherwise later
    // tests would also see source 0 as a fibre source. The base class is torn down last.
    void TearDown() override
    {
        Services().isAuxiliaryCamera = nullptr;
        ExperimentDb().SetMode(1);
        SceneFixture::TearDown();
    }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (int z = 0; z < arena->ZoneCount(); ++z) {
            // Ids are stored from 0, and the added 1 gives the numbers shown in the names.
            ids.push_back(arena->ZoneAt(z)->id + 1);
        }
        return ids;
    }
};

TEST_F(FiberCommandsTest, FibreIdsFillGapsAndDeletingAllIsAskedFirst)
{
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    CArenaZonesPropPane& pane = *ScenePane();
    ASSERT_EQ(w->Grid().TopLevel(0)->Caption(), QStringLiteral("Photometry Fibers"));
    pane.UpdateToolbar();
    EXPECT_EQ(pane.Action(scene_cmd::kAddStaticZone)->text(), QStringLiteral("Add Fiber"));
    // Arenas, dynamic zones, drawing tools and clip operations have no use for fibres, so their
    // buttons are hidden rather than disabled.
    for (int id : {scene_cmd::kAddArena, scene_cmd::kAddDynamicZone, scene_cmd::kCircle, scene_cmd::kUnion}) {
        EXPECT_FALSE(pane.Action(id)->isVisible()) << id;
    }
    for (int i = 0; i < 4; ++i) {
        // Four presses in a row work because a new fibre comes with its own circle; a static zone
        // without a boundary would block the second press.
        Press(pane, scene_cmd::kAddStaticZone);
    }
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    // Each fibre has its circle in the 2 x 2 layout.
    for (int z = 0; z < 4; ++z) {
        ASSERT_EQ(arena->ZoneAt(z)->ShapeCount(), 1) << z;
        EXPECT_FLOAT_EQ(arena->ZoneAt(z)->ShapeAt(0)->halfWidth, 45.0f);
    }
    // Circles 90 across at a spacing of 108 leave a gap of 18. Fibre 2 stands to the right of
    // fibre 1, and fibre 3 below it.
    EXPECT_FLOAT_EQ(arena->ZoneAt(1)->ShapeAt(0)->x - arena->ZoneAt(0)->ShapeAt(0)->x, 108.0f);
    EXPECT_FLOAT_EQ(arena->ZoneAt(2)->ShapeAt(0)->y - arena->ZoneAt(0)->ShapeAt(0)->y, 108.0f);
    prompts.messages.clear();
    Press(pane, scene_cmd::kAddStaticZone);
    EXPECT_EQ(Texts(), std::vector<std::string>{"C916 Can not add new fiber: number of fibers can not exceed 4."});

    // Fibre 2 goes; the next fibre takes id 2 and its place, and the later categories act on the
    // fibres now behind it.
    w->Grid().SelectItem(Item(*w, 1, 1, 0, W::kZoneCategory));
    Press(pane, scene_cmd::kDelete);
    // Deleting keeps the other ids, so row 1 now stands for the fibre with id 3.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(Item(*w, 1, 1, 0, W::kZoneCategory)->Caption(), QStringLiteral("Fiber F3"));
    Press(pane, scene_cmd::kAddStaticZone);
    // The lowest free id is reused and the fibre is put at its place in id order, not at the end.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(arena->ZoneAt(1)->name, "Fiber 2");
    EXPECT_EQ(Item(*w, 1, 1, 0, W::kZoneCategory)->Caption(), QStringLiteral("Fiber F2"));
    EXPECT_EQ(Item(*w, 1, 3, 0, W::kZoneCategory)->Caption(), QStringLiteral("Fiber F4"));

    w->Grid().SelectItem(w->Grid().TopLevel(0));
    prompts.messages.clear();
    // The answer is queued before the press because the prompt takes it while the command is
    // running.
    prompts.answers.push_back(PromptAnswer::No);
    Press(pane, scene_cmd::kDelete);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "OK to delete all fibers?");
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(arena->ZoneCount(), 4) << "No leaves them";
    prompts.answers.push_back(PromptAnswer::Yes);
    // The heading is selected again before the second press, so that Delete applies to the whole
    // group and not to one fibre.
    w->Grid().SelectItem(w->Grid().TopLevel(0));
    Press(pane, scene_cmd::kDelete);
    EXPECT_EQ(arena->ZoneCount(), 0);
}

} // namespace
} // namespace kst

namespace kst {
namespace {

TEST_F(ArenaZonesCommandsTest, ADynamicZoneFollowsAnActiveLedUnlessAnEventOnItUsesThatLed)
{
    for (int i = 0; i < 3; ++i) {
        // Switches on the LEDs with indexes 0 and 2 and leaves a gap at 1, so that a list position
        // can't be mistaken for an LED index.
        engine->SetLEDActive(i, i != 1); // LEDs 1 and 3
    }
    // Without this change of tracking mode the dynamic zone would be refused, as in the whole body
    // test.
    frame->Core().Control().ApplyTrackingMode(2);
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    Press(*ScenePane(), scene_cmd::kAddDynamicZone);
    ASSERT_EQ(arena->ZoneCount(), 1);
    ASSERT_EQ(arena->ZoneAt(0)->Kind(), kZoneDynamic);
    EXPECT_EQ(arena->ZoneAt(0)->shortName, "ZD1.1");
    auto* objects = dynamic_cast<CKSTCustomEnumItem*>(Item(*w, 1, 0, 0, W::kZoneObjects));
    ASSERT_NE(objects, nullptr);
    // One entry stands ahead of the two active LEDs, so entry 1 is LED index 0 and entry 2 is LED
    // index 2.
    ASSERT_EQ(objects->ConstraintCount(), 3);
    EXPECT_EQ(objects->ConstraintText(1), QStringLiteral("LED 1"));
    EXPECT_EQ(objects->ConstraintText(2), QStringLiteral("LED 3"));
    EXPECT_EQ(objects->Value(), QStringLiteral("Please Select"));

    const int event = frame->Core().AddInZoneEvent(0, "Near", 0, "LTO1", 1, 1);
    ASSERT_GE(event, 0);
    engine->SetEventUseAvCG(event, false);
    // LED index 2 is the one listed as LED 3, so picking entry 2 below clashes with this event.
    engine->SetEventActiveLED(event, 2);
    prompts.messages.clear();
    // The pick itself succeeds even though the LED is refused; the refusal shows in the message,
    // the unchanged index of -1 and the text going back to "Please Select".
    ASSERT_TRUE(w->Grid().PickChoice(objects, 2));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.rfind("C971 Can't associate dynamic zone with selected LED", 0), 0u);
    EXPECT_EQ(arena->ZoneAt(0)->ledIndex, -1);
    EXPECT_EQ(objects->Value(), QStringLiteral("Please Select"));

    ASSERT_TRUE(w->Grid().PickChoice(objects, 1));
    EXPECT_EQ(arena->ZoneAt(0)->ledIndex, 0);
    // LED 1 switched off: the binding goes.
    engine->SetLEDActive(0, false);
    // Refilling the lists drops a binding whose LED is no longer active, in the zone as well as in
    // the displayed value.
    w->RefillObjectLists();
    EXPECT_EQ(arena->ZoneAt(0)->ledIndex, -1);
    EXPECT_EQ(objects->Value(), QStringLiteral("Please Select"));
}

} // namespace
} // namespace kst
