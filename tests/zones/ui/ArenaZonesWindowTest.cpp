// The arena and zones window in the real main window, with the demo's video view open.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include "SceneFixture.h"
#include "views/CSingleTrackView.h"

namespace kst {
namespace {

using ArenaZonesWindowTest = SceneFixture;

// Checks the grid against the live arena, not against fixed counts. Rows are addressed by kind (0
// arena, 1 zone), owner index, shape and field. Shape 0 means the owner's own rows, and its shapes
// count from 1.
TEST_F(ArenaZonesWindowTest, TheGridListsTheArenaItsShapesAndEveryZoneWithItsSizeTexts)
{
    {
        // Calibration is changed under the engine lock. The block closes before AddZone, which
        // takes the same lock for itself.
        platform::ScopedLock lock(engine->Lock());
        // With both factors at 1.0 a pixel counts as one centimetre, so a half width of 5 must
        // read as 10.0 cm and the expected texts need no conversion.
        engine->calibration.horizontalFactor = 1.0;
        engine->calibration.verticalFactor = 1.0;
        engine->SetUseCalibration(true);
    }
    const int circle = AddZone(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 5.0f, 5.0f, 0.0f, 3), "Left");
    const int square = AddZone(std::make_unique<KST_RectangleShape>(0, 300.0f, 100.0f, 5.0f, 5.0f, 0.0f, 3), "Right");
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Grid().TopLevelCount(), 1);
    EXPECT_EQ(w->Grid().TopLevel(0)->Caption(), QStringLiteral("Arena"));
    EXPECT_EQ(Item(*w, 0, 0, 0, W::kArenaName)->Value().toStdString(), arena->name);
    EXPECT_EQ(Item(*w, 0, 0, 0, W::kArenaShapes)->Value(), QString::number(arena->ShapeCount()));
    EXPECT_EQ(Item(*w, 0, 0, 0, W::kArenaZoneCount)->Value(), QString::number(arena->ZoneCount()));
    // The rows count shapes from 1, unlike ShapeAt, which starts at 0, so the loop runs up to and
    // including ShapeCount.
    for (int n = 1; n <= arena->ShapeCount(); ++n) {
        EXPECT_TRUE(Item(*w, 0, 0, static_cast<uint32_t>(n), W::kArenaShapes)->Caption().startsWith(QString::number(n) + ": "));
    }
    PropertyGridItem* cat = Item(*w, 1, static_cast<uint32_t>(circle), 0, W::kZoneCategory);
    // AddZone returns a zero-based index while the caption counts from 1: index 0 is shown as
    // ZS1.1, the same short name the fixture gives the zone.
    EXPECT_EQ(cat->Caption(), QStringLiteral("Zone ZS1.%1").arg(circle + 1));
    EXPECT_EQ(Item(*w, 1, static_cast<uint32_t>(circle), 1, W::kZoneShapes)->Caption(), QStringLiteral("1: Circle"));
    EXPECT_EQ(Item(*w, 1, static_cast<uint32_t>(circle), 1, W::kZoneShapes)->Value(), QStringLiteral("D = 10.0 cm"));
    EXPECT_EQ(Item(*w, 1, static_cast<uint32_t>(square), 1, W::kZoneShapes)->Value(), QStringLiteral("10.0 x 10.0 cm"));
    EXPECT_TRUE(Item(*w, 1, static_cast<uint32_t>(circle), 0, W::kZoneHidden)->IsReadOnly());

    // Back to pixels when the source stops using its calibration.
    engine->SetUseCalibration(false);
    // The texts are refreshed explicitly, so the checks below do not depend on when the window
    // would notice the switch. The shapes are unchanged: the same 10 now reads in whole pixels,
    // without a decimal place.
    w->RefreshSizeTexts();
    EXPECT_EQ(Item(*w, 1, static_cast<uint32_t>(circle), 1, W::kZoneShapes)->Value(), QStringLiteral("D = 10 pixel"));
    EXPECT_EQ(Item(*w, 1, static_cast<uint32_t>(square), 1, W::kZoneShapes)->Value(), QStringLiteral("10 x 10 pixel"));
    SaveScreenshot(*w, QStringLiteral("scene_window_arena_two_zones.png"));
}

// Types one name after another into the same row and checks three places each time: the message
// shown, the name in the arena and the text left in the grid.
TEST_F(ArenaZonesWindowTest, NamesAreCheckedBeforeTheyAreStored)
{
    const int z = AddZone(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Left");
    // The second zone gives the uniqueness case a name to collide with.
    AddZone(std::make_unique<KST_CircleShape>(0, 300.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Right");
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    PropertyGridItem* name = Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneName);
    struct Case {
        const char* typed;
        const char* message; // null: stored
        const char* stored;
    };
    // The order matters, because each case starts from the name the one before it left. The first
    // four keep "Left"; the last one replaces it.
    const Case cases[] = {
        {"", "Zone name can not be blank.", "Left"},
        {"Left/Right", "Zone name can not contain '/', tab or line break characters.", "Left"},
        {"Right", "Zone name must be unique.", "Left"},
        {"Left", nullptr, "Left"}, // its own name again
        {"Nest corner", nullptr, "Nest corner"},
    };
    for (const Case& c : cases) {
        // Messages pile up in the prompts object, so they are cleared here; otherwise the count of
        // 1 below would include those of earlier cases.
        prompts.messages.clear();
        // True means the row accepted typing, not that the name was kept: it is expected for the
        // refused names as well. A read-only row gives false.
        ASSERT_TRUE(w->Grid().EnterText(name, QString::fromLatin1(c.typed))) << c.typed;
        if (c.message != nullptr) {
            ASSERT_EQ(prompts.messages.size(), 1u) << c.typed;
            EXPECT_EQ(prompts.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(prompts.messages.empty()) << c.typed;
        }
        EXPECT_EQ(arena->ZoneAt(z)->name, c.stored);
        // After a refusal the row must show the stored name again, so that grid and arena never
        // disagree.
        EXPECT_EQ(name->Value().toStdString(), c.stored);
    }
    // A long name is kept to its first 50 characters.
    ASSERT_TRUE(w->Grid().EnterText(name, QString(60, QLatin1Char('x'))));
    // 60 characters are typed and 50 stored: the name is cut, not refused.
    EXPECT_EQ(arena->ZoneAt(z)->name, std::string(50, 'x'));

    PropertyGridItem* arenaName = Item(*w, 0, 0, 0, W::kArenaName);
    // The arena's name comes from the demo's setup, so it is remembered here instead of being
    // written out as a literal.
    const std::string before = arena->name;
    prompts.messages.clear();
    ASSERT_TRUE(w->Grid().EnterText(arenaName, QString()));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Arena name can not be blank."});
    EXPECT_EQ(arena->name, before);
}

// Drives the zone's rows by clicks and typing and reads the results from the arena's zone, so each
// check covers the way from the grid item into the stored settings.
TEST_F(ArenaZonesWindowTest, ColoursFlagsAndThresholdsGoIntoTheZone)
{
    const int z = AddZone(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Left");
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    auto* outline = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneOutline));
    ASSERT_NE(outline, nullptr);
    // The swatch opens the colour dialog; pure black is kept as red 1 so the layer never sees it
    // as transparent.
    prompts.colors.push_back(0u);
    // ClickValue takes a point relative to the value cell, so the cell's top left corner is
    // subtracted from the swatch's centre.
    w->Grid().ClickValue(outline, outline->SwatchRect().center() - outline->ValueRect().topLeft());
    EXPECT_EQ(arena->ZoneAt(z)->OutlineColor(), ZoneColor::FromRgb(1, 0, 0));
    EXPECT_EQ(outline->GetRed(), 1);
    // A cancelled dialog changes nothing.
    w->Grid().ClickValue(outline, outline->SwatchRect().center() - outline->ValueRect().topLeft());
    // The single queued colour was used up by the first click. The second dialog finds no answer
    // and counts as cancelled.
    EXPECT_EQ(arena->ZoneAt(z)->OutlineColor(), ZoneColor::FromRgb(1, 0, 0));

    auto* group = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneGroup));
    ASSERT_NE(group, nullptr);
    // The point is again relative to the value cell and lands on the check box near its left edge.
    w->Grid().ClickValue(group, QPoint(4, 8));
    EXPECT_TRUE(arena->ZoneAt(z)->grouped);

    PropertyGridItem* threshold = Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneThreshold);
    ASSERT_TRUE(w->Grid().EnterText(threshold, QStringLiteral("25")));
    EXPECT_EQ(arena->ZoneAt(z)->timeThreshold, 25);
    // Too many digits are cut rather than refused, so the entry still succeeds and 12345 leaves
    // 123.
    ASSERT_TRUE(w->Grid().EnterText(threshold, QStringLiteral("12345")));
    EXPECT_EQ(arena->ZoneAt(z)->timeThreshold, 123) << "three digits at most";
}

// Grouping the arena or a zone repaints the open track view (nothing records here).
TEST_F(ArenaZonesWindowTest, GroupingTheArenaOrAZoneRepaintsTheOpenTrackView)
{
    const int z = AddZone(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Left");
    frame->PresentPane(cmd::kPaneSingleTrack);
    // The track view has to be on screen before its paints are counted, since a hidden widget gets
    // no paint events.
    ASSERT_TRUE(RunUntil([] { return CSingleTrackView::Current() != nullptr && CSingleTrackView::Current()->isVisible(); }));
    CSingleTrackView* track = CSingleTrackView::Current();
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    // Each flag is read through a lambda, so it is looked up after the click and not when the
    // table is built.
    const struct {
        const char* what;
        uint32_t kind, owner, field;
        std::function<bool()> grouped;
    } cases[] = {
        {"arena", 0, 0, W::kArenaGroup, [&] { return arena->grouped; }},
        {"zone", 1, static_cast<uint32_t>(z), W::kZoneGroup, [&] { return arena->ZoneAt(z)->grouped; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* group = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(*w, c.kind, c.owner, 0, c.field));
        ASSERT_NE(group, nullptr);
        // Paints still pending from opening the window or from the previous case are worked off
        // before the count is taken; otherwise one of them could pass for the repaint the click
        // should cause.
        QApplication::processEvents();
        const int paints = track->Paints();
        w->Grid().ClickValue(group, QPoint(4, 8));
        ASSERT_TRUE(c.grouped());
        // A repaint arrives through the event loop, not within the click, so the test waits for
        // the counter to rise.
        EXPECT_TRUE(RunUntil([&] { return track->Paints() > paints; }));
    }
}

// The circle is centred at (200, 150). The point 30 to its right lies outside radius 20 and inside
// radius 40, while the one 45 to the right stays outside both.
TEST_F(ArenaZonesWindowTest, TheRadiusSliderMovesTheDynamicZonesBoundary)
{
    const int z = AddDynamicZone(20.0f);
    // The overlay must be written with its block index before the slider moves, because updates of
    // single blocks rely on that index. Its bytes are kept for the comparison below.
    const std::string overlay = StoreOverlay();
    const std::string before = Bytes(overlay);
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    auto* radius = dynamic_cast<CKSTCustomSliderItem*>(Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneRadius));
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(radius->Caption(), QStringLiteral("Radius (pixel)"));
    EXPECT_FALSE(arena->ZoneAt(z)->ContainsPoint(200 + 30, 150));
    // The slider widget is asked for only after its row is selected and events have run.
    w->Grid().SelectItem(radius);
    QApplication::processEvents();
    ASSERT_NE(radius->Slider(), nullptr);
    radius->Slider()->setValue(40);
    // The slider's value is the radius, so it goes into halfWidth as it is: 40, not 20.
    EXPECT_FLOAT_EQ(arena->ZoneAt(z)->ShapeAt(0)->halfWidth, 40.0f);
    EXPECT_TRUE(arena->ZoneAt(z)->ContainsPoint(200 + 30, 150)) << "the circle grew past the point";
    EXPECT_FALSE(arena->ZoneAt(z)->ContainsPoint(200 + 45, 150));
    // The zone's and the circle's blocks were rewritten where they stand.
    const std::string after = Bytes(overlay);
    // Equal length with different content shows that values were overwritten in place and nothing
    // was appended.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    // Reading the file back shows that the 40 reached the disk and not just memory. The arena is
    // fetched from the engine again, since loading may have replaced the object the fixture points
    // to.
    ASSERT_TRUE(frame->Core().Loader()->LoadBinarySettings(overlay, false));
    ASSERT_NE(frame->Core().Engine(0)->LiveArena(), nullptr);
    EXPECT_FLOAT_EQ(frame->Core().Engine(0)->LiveArena()->ZoneAt(z)->ShapeAt(0)->halfWidth, 40.0f);
}

// Switches the engine's retrack flag off and on again. The fixture starts with it on, which is
// what keeps the settings of a file source editable.
TEST_F(ArenaZonesWindowTest, LockedSettingsLeaveTheEditableItemsReadOnly)
{
    const int z = AddZone(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Left");
    W* w = ShowWindow();
    ASSERT_NE(w, nullptr);
    // A file source that is not retracked keeps the settings it was recorded with; the window
    // follows the lock on its own.
    engine->retrack = false;
    // The lock itself follows the flag at once, whereas the grid catches up through the event loop
    // and has to be waited for.
    ASSERT_TRUE(frame->Core().Control().AreSettingsLocked(0));
    // The item is looked up anew on every pass, so the wait does not hold on to a row that a
    // refill could have replaced.
    ASSERT_TRUE(RunUntil([&] { return Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneName)->IsReadOnly(); }));
    // A read-only row refuses the typing itself and returns false, unlike a bad name, which is
    // taken and then rejected with a message.
    EXPECT_FALSE(w->Grid().EnterText(Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneName), QStringLiteral("New")));
    EXPECT_FALSE(w->Grid().EnterText(Item(*w, 0, 0, 0, W::kArenaName), QStringLiteral("New")));
    EXPECT_TRUE(w->Grid().EnterText(Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneThreshold), QStringLiteral("7")))
        << "the threshold keeps its state";
    EXPECT_EQ(arena->ZoneAt(z)->name, "Left");
    // Unlocking must open the same rows again without the window being reopened.
    engine->retrack = true;
    ASSERT_TRUE(RunUntil([&] { return !Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneName)->IsReadOnly(); }));
    EXPECT_TRUE(w->Grid().EnterText(Item(*w, 1, static_cast<uint32_t>(z), 0, W::kZoneName), QStringLiteral("New")));
    EXPECT_EQ(arena->ZoneAt(z)->name, "New");
}

} // namespace
} // namespace kst
