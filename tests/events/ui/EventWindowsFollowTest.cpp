// The event windows follow what other windows change: the source window's calibration, the scene
// and zone-sequence windows' zones and sequences, a settings file loaded, and sessions viewed as
// recorded in the global combinations window.
#include "EventWindowsFixture.h"

#include <QMouseEvent>

#include "events/ui/CEventStatView.h"
#include "events/ui/CombinationWindows.h"
#include "events/ui/UGEventStatGrid.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "panes/CPropWndRec.h"
#include "shell/SettingsStore.h"
#include "panes/CPropPaneRec.h"
#include "views/CVideoView.h"
#include "zones/ui/ArenaZonesCommands.h"
#include "zones/ui/CArenaZonesPropPane.h"
#include "zones/ui/CArenaZonesPropWnd.h"
#include "zones/ui/CZoneSeqPropPane.h"
#include "zones/ui/CZoneSeqPropWnd.h"

namespace kst::test {
namespace {

// These are the code numbers a property row is looked up by within an event, as in Item(e, code).
// Code 0 is the event's own heading row and code 1 its name.
constexpr int kTarget = 3, kZone = 4, kSequence = 6, kSpeed = 7;
// Column positions in the statistics grid, counted from 0. They are a separate numbering from the
// row codes above, so kColValue and kTarget must not be swapped.
constexpr int kColValue = 2, kColCount = 5;

class EventWindowsFollow : public EventWindowsFixture {
protected:
    // Presents the pane again on each call and returns null when it can't be found, so callers
    // assert on the result before using the grid.
    CEventStatView* View() {
        auto* pane = Present<CEventStatPane>(CEventStatPane::kTypeId, 1100, 320);
        return pane != nullptr ? pane->Window() : nullptr;
    }
    // Calling this again also brings the scene pane back after another pane was presented, which
    // the zone test relies on before it deletes a zone.
    CArenaZonesPropWnd* Scene(int source = 0) {
        auto* pane = Present<CArenaZonesPropPane>(FamilyPaneIds(SourceFamily::Scene)[static_cast<size_t>(source)]);
        return pane != nullptr ? pane->Window() : nullptr;
    }
    CZoneSeqPropPane* Sequences(int source = 0) {
        return Present<CZoneSeqPropPane>(FamilyPaneIds(SourceFamily::ZoneSequences)[static_cast<size_t>(source)]);
    }
    // A row that is missing or isn't a list gives an empty result, so a comparison of the choices
    // fails with a readable message and nothing is dereferenced. The "Please Select" entry is
    // included, so the size is one more than the number of zones or sequences.
    static QStringList Choices(CTrackEventsPropWnd* w, int e, int code) {
        QStringList texts;
        auto* list = dynamic_cast<PropertyGridEnumItem*>(w->Item(e, code));
        for (int k = 0; list != nullptr && k < list->ConstraintCount(); ++k) texts << list->ConstraintText(k);
        return texts;
    }
    // Counts the record has gathered, as frames would have left them.
    void Counted(int e, int count) {
        // Writes the record directly under the source's lock, then publishes, because the view
        // shows published figures. The grid itself changes only once ShowCounts runs, so tests
        // call the two in that order.
        SourceEngine* eng = Core().Engine(0);
        platform::ScopedLock g(eng->Lock());
        // The counters show while the record is active.
        eng->GetEvent(e)->state.active = 1;
        eng->GetEvent(e)->state.count = count;
        eng->EventSet()->PublishStatistics();
    }
    // Reads the live record under the lock, not the grid. Tests check both, since a reset could
    // reach the engine and still leave an old figure on screen.
    int CountOf(int e) {
        SourceEngine* eng = Core().Engine(0);
        platform::ScopedLock g(eng->Lock());
        return eng->GetEvent(e)->state.count;
    }
    // The view's refresh after new results shows what the records published.
    void ShowCounts() {
        // Does nothing while no statistics view exists; the grid checks that follow a call need
        // View() to have run first.
        if (CEventStatView* v = CEventStatView::Instance()) v->RefreshAll();
    }
    // Files are tracked again: the source's settings are open to edits.
    void Retrack(int source) {
        SourceEngine* e = Core().Engine(source);
        platform::ScopedLock g(e->Lock());
        e->retrack = true;
    }
};

// One speed threshold of 40 pixels per second is followed through calibration on, a change of
// units and calibration off. At each stage the event window, the engine's converted value, the
// statistics text and the column heading have to agree.
TEST_F(EventWindowsFollow, ACalibrationChangeShowsSpeedsAndLengthsInItsUnits) {
    OpenSources(1);
    Retrack(0);
    CTrackEventsPropWnd* w = Window(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    w->SelectEvent(0);
    ASSERT_TRUE(Pick(w, 0, kTarget, QStringLiteral("Speed")));
    SourceEngine* eng = Core().Engine(0);
    {
        platform::ScopedLock g(eng->Lock());
        eng->SetEventThreshold(0, 40.0);
    }
    // The threshold was set in the engine and not typed in the window, so the event's rows have to
    // be brought up to date by hand.
    w->UpdateEventRows(0);
    CEventStatView* v = View();
    ASSERT_NE(v, nullptr);
    UGEventStatGrid& g = v->Grid();
    // A count other than zero is needed before calibration is switched on; otherwise the zero
    // expected in the first case would hold without any reset.
    Counted(0, 3);
    ShowCounts();
    ASSERT_EQ(g.Text(0, kColCount), QStringLiteral("3"));
    EXPECT_EQ(g.Text(0, 1), QStringLiteral("Speed (>=40.0 pixel/s)"));
    EXPECT_EQ(g.UpperHeading(8), QStringLiteral("Track Length, pixel"));

    // Calibration switched on in the source window.
    Present<CPropPaneRec>(FamilyPaneIds(SourceFamily::Source)[0], 360, 900);
    ASSERT_TRUE(RunUntil([&] { return SourcePropertyWindow(0) != nullptr; }));
    CPropWndRec* rec = SourcePropertyWindow(0);
    auto* use = dynamic_cast<CKSTCustomCheckBoxItem*>(rec->FindItem(rec_item::kUseCalibration));
    ASSERT_NE(use, nullptr);
    use->Select();
    QApplication::processEvents();
    // The click lands 5 pixels from the left edge of the value cell and halfway down it, where the
    // check box has to be. The assertion on GetUseCalibration below shows that it took effect.
    rec->Grid().ClickValue(use, QPoint(5, use->ValueRect().height() / 2));
    QApplication::processEvents();
    ASSERT_TRUE(eng->GetUseCalibration());
    const double scale = eng->GetMeanScale();
    // With a scale of zero every converted speed would be zero too, and the comparisons in the
    // loop would show nothing.
    ASSERT_GT(scale, 0.0);

    struct Case {
        int unitsChoice; // -1: calibration switched off again
        const char* caption; // the units the speed row's caption names
        const char* type;
        const char* heading;
    };
    // The order matters, as each case starts from the state the last one left. The first changes
    // nothing and checks the result of the click above, the second picks inches, and the third
    // clicks the same check box again to switch calibration off.
    const std::vector<Case> cases = {
        {0, "(cm/s)", "cm/s", "Track Length, cm"},
        {1, "(in./s)", "in./s", "Track Length, in."},
        {-1, "pixel/s", "pixel/s", "Track Length, pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        if (c.unitsChoice == 1) {
            // Switching calibration on has already cleared the earlier count of 3, so a new count
            // is put in to show that a change of units alone also resets the event.
            Counted(0, 2);
            ShowCounts();
            ASSERT_EQ(g.Text(0, kColCount), QStringLiteral("2"));
            auto* units = dynamic_cast<PropertyGridEnumItem*>(rec->FindItem(rec_item::kUnits));
            ASSERT_NE(units, nullptr);
            ASSERT_TRUE(rec->Grid().PickChoice(units, 1));
        } else if (c.unitsChoice < 0) {
            use->Select();
            rec->Grid().ClickValue(use, QPoint(5, use->ValueRect().height() / 2));
        }
        QApplication::processEvents();
        auto* speed = dynamic_cast<CKSTCustomSliderItem*>(w->Item(0, kSpeed));
        ASSERT_NE(speed, nullptr);
        EXPECT_TRUE(speed->Caption().startsWith(QStringLiteral("     Value")) && speed->Caption().contains(QString::fromUtf8(c.caption)))
            << speed->Caption().toStdString();
        const bool calibrated = c.unitsChoice >= 0;
        // The shown threshold is rounded to one decimal. With a mean scale of 0.1234, say, 40
        // becomes 4.936, then 49.36 after the multiplication by 10, rounds to 49 and is shown as
        // 4.9. Without calibration it stays 40.
        const double shown = calibrated ? std::round(40.0 * eng->GetMeanScale() * 10.0) / 10.0 : 40.0;
        EXPECT_NEAR(speed->GetValue(), shown, 1e-4);
        EXPECT_NEAR(eng->GetEvent(0)->thresholdInUnits, shown, 1e-9);
        EXPECT_EQ(eng->GetEvent(0)->threshold, 40.0) << "the threshold itself stays in pixels per second";
        // The statistics text is formatted from the unrounded product, so a scale of 0.1234 would
        // give "4.9" followed by the units and the closing bracket.
        const QString value = QString::number(calibrated ? 40.0 * eng->GetMeanScale() : 40.0, 'f', 1);
        EXPECT_TRUE(g.Text(0, 1).endsWith(value + QStringLiteral(" ") + QString::fromUtf8(c.type) + QStringLiteral(")")))
            << g.Text(0, 1).toStdString();
        EXPECT_EQ(g.UpperHeading(8), QString::fromUtf8(c.heading));
        // The engine's reset of the source's events shows in its rows.
        EXPECT_EQ(g.Text(0, kColCount), QStringLiteral("0"));
        EXPECT_EQ(CountOf(0), 0);
    }
}

// Two events on two zones go through a rename, a drag and a delete. Each step checks the event
// that is affected, and the rename and the drag also check that the other event is left alone.
TEST_F(EventWindowsFollow, ZonesRenamedMovedAndDeletedInTheSceneWindowReachTheirEvents) {
    OpenSources(1, false);
    std::string error;
    // The order of adding fixes the positions: "Corner" becomes ZS1.1 and the demo zone ZS1.2.
    // Deleting the first later on therefore shifts the second.
    ASSERT_GE(Core().AddStaticZone(0, "Corner", "rect 60 60 20 20", error), 0) << error;
    ASSERT_GE(Core().AddStaticZone(0, kDemoZoneName, DemoZoneDescription(), error), 0) << error;
    CTrackEventsPropWnd* w = Window(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    w->SelectEvent(0);
    // The events take the zones crosswise, event 0 the second zone and event 1 the first, so code
    // that mixed up event and zone positions would fail here.
    ASSERT_TRUE(Pick(w, 0, kZone, QStringLiteral("ZS1.2 \"Centre\"")));
    w->SelectEvent(1);
    ASSERT_TRUE(Pick(w, 1, kZone, QStringLiteral("ZS1.1 \"Corner\"")));
    CEventStatView* v = View();
    ASSERT_NE(v, nullptr);
    UGEventStatGrid& g = v->Grid();
    ASSERT_EQ(g.Text(0, kColValue), QStringLiteral("ZS1.2 \"Centre\""));

    // Renamed in the scene window: the events' lists and the statistics row name it at once.
    CArenaZonesPropWnd* scene = Scene();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->Grid().EnterText(scene->FindItem(1, 1, 0, CArenaZonesPropWnd::kZoneName), QStringLiteral("Middle")));
    EXPECT_EQ(Choices(w, 0, kZone), (QStringList{"Please Select", "ZS1.1 \"Corner\"", "ZS1.2 \"Middle\""}));
    EXPECT_EQ(w->Item(0, kZone)->Value(), QStringLiteral("ZS1.2 \"Middle\""));
    // After a rename the statistics cell holds the bare name, while the event window's value keeps
    // the short name and the quotes.
    EXPECT_EQ(g.Text(0, kColValue), QStringLiteral("Middle"));
    EXPECT_EQ(g.Text(1, kColValue), QStringLiteral("ZS1.1 \"Corner\"")) << "another zone's row is left alone";

    // A shape of the zone moved in the video view: its event starts again, the other keeps its count.
    Counted(0, 4);
    Counted(1, 2);
    ShowCounts();
    ASSERT_EQ(g.Text(0, kColCount), QStringLiteral("4"));
    frame->PresentPane(FamilyPaneIds(SourceFamily::Video)[0]);
    CVideoView* view = nullptr;
    // The condition also stores the view it finds, so the scale factors below are read from a view
    // that is already visible.
    ASSERT_TRUE(RunUntil([&] { return (view = CVideoView::ViewOf(0)) != nullptr && view->isVisible(); }));
    // Video coordinates are scaled to view coordinates. The half aims at the middle of a pixel,
    // and the drag runs 10 video pixels right and 10 down from (320, 240), which must lie on the
    // zone's shape.
    const QPointF from(320.5 * view->ScaleX(), 240.5 * view->ScaleY()), to(330.5 * view->ScaleX(), 250.5 * view->ScaleY());
    QMouseEvent press(QEvent::MouseButtonPress, from, view->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A Qt move event names no button as its cause but lists the left one as held; the release is
    // the reverse, with left as the cause and none held.
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once and doesn't take ownership, which is why the events can live on
    // the stack.
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &move);
    QCoreApplication::sendEvent(view, &release);
    QApplication::processEvents();
    EXPECT_EQ(CountOf(0), 0);
    EXPECT_EQ(g.Text(0, kColCount), QStringLiteral("0"));
    EXPECT_EQ(CountOf(1), 2);

    // The unused zone before it deleted: the event keeps its zone under the zone's new position.
    w->SelectEvent(1);
    // Event 1 leaves "Corner" first, so no event uses that zone when it is deleted.
    ASSERT_TRUE(Pick(w, 1, kZone, QStringLiteral("ZS1.2 \"Middle\"")));
    scene = Scene();
    // Delete works on the selected row, so the heading of zone 0 is selected before the toolbar is
    // updated and the command triggered.
    scene->Grid().SelectItem(scene->FindItem(1, 0, 0, CArenaZonesPropWnd::kZoneCategory));
    auto* pane = dynamic_cast<CArenaZonesPropPane*>(frame->FindPane(FamilyPaneIds(SourceFamily::Scene)[0]));
    ASSERT_NE(pane, nullptr);
    pane->UpdateToolbar();
    ASSERT_NE(pane->Action(scene_cmd::kDelete), nullptr);
    pane->Action(scene_cmd::kDelete)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Core().Engine(0)->LiveArena()->ZoneCount(), 1);
    // The zone list has closed up: "Middle" moved from position 1 to 0, and the event's stored
    // index has to move with it to keep the same zone.
    EXPECT_EQ(Core().Engine(0)->GetEvent(0)->index, 0);
    ASSERT_EQ(Choices(w, 0, kZone).size(), 2);
    EXPECT_TRUE(w->Item(0, kZone)->Value().endsWith(QStringLiteral("\"Middle\""))) << w->Item(0, kZone)->Value().toStdString();
    EXPECT_TRUE(g.Text(0, kColValue).endsWith(QStringLiteral("\"Middle\""))) << g.Text(0, kColValue).toStdString();
}

TEST_F(EventWindowsFollow, SequencesRenamedOrGivenStepsReachTheEventsThatFollowThem) {
    OpenSources(1);
    CZoneSeqPropPane* seq = Sequences();
    ASSERT_NE(seq, nullptr);
    // This reference is used to the end of the test, across the later Sequences() call, so the
    // pane has to keep the same window object.
    CZoneSeqPropWnd& sw = *seq->Window();
    seq->UpdateToolbar();
    ASSERT_TRUE(seq->Action(CZoneSeqPropWnd::kCmdAddSequence)->isEnabled());
    seq->Action(CZoneSeqPropWnd::kCmdAddSequence)->trigger();
    QApplication::processEvents();
    sw.Grid().SelectItem(sw.FindItem(0, 0, CZoneSeqPropWnd::kName));
    seq->UpdateToolbar();
    seq->Action(CZoneSeqPropWnd::kCmdAddZone)->trigger();
    QApplication::processEvents();
    // Row 0 of a sequence holds its name and its steps count from 1, so this is the first step and
    // the one picked near the end is the second.
    auto* step = dynamic_cast<CKSTCustomEnumItem*>(sw.FindItem(0, 1, CZoneSeqPropWnd::kStep));
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(sw.Grid().PickChoice(step, 1));
    const std::string shortName = Core().Engine(0)->GetZoneSeqShortName(0);

    CTrackEventsPropWnd* w = Window(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    w->SelectEvent(0);
    ASSERT_TRUE(Pick(w, 0, kTarget, QStringLiteral("Sequence")));
    // Pick compares the whole text of a choice, so the string is built just as the list shows it:
    // short name, a space, then the name in quotes.
    const QString before = QString::fromStdString(shortName + " \"" + Core().Engine(0)->GetZoneSeqName(0) + "\"");
    ASSERT_TRUE(Pick(w, 0, kSequence, before));
    CEventStatView* v = View();
    ASSERT_NE(v, nullptr);
    UGEventStatGrid& g = v->Grid();
    EXPECT_EQ(g.Text(0, kColValue), before);

    // Renamed: the event's list and the row show the new name.
    seq = Sequences();
    ASSERT_TRUE(sw.Grid().EnterText(sw.FindItem(0, 0, CZoneSeqPropWnd::kName), QStringLiteral("Tour")));
    const QString after = QString::fromStdString(shortName) + QStringLiteral(" \"Tour\"");
    EXPECT_EQ(Choices(w, 0, kSequence), (QStringList{"Please Select", after}));
    EXPECT_EQ(w->Item(0, kSequence)->Value(), after);
    EXPECT_EQ(g.Text(0, kColValue), QStringLiteral("Tour"));

    // A step added: the event's attempt and its counters start again.
    Counted(0, 5);
    ShowCounts();
    ASSERT_EQ(g.Text(0, kColCount), QStringLiteral("5"));
    sw.Grid().SelectItem(sw.FindItem(0, 0, CZoneSeqPropWnd::kName));
    seq->UpdateToolbar();
    seq->Action(CZoneSeqPropWnd::kCmdAddZone)->trigger();
    QApplication::processEvents();
    // Confirms that the step was really added, so the zeros below come from that change.
    ASSERT_EQ(Core().Engine(0)->GetZoneSeqStepCount(0), 2);
    EXPECT_EQ(CountOf(0), 0);
    EXPECT_EQ(g.Text(0, kColCount), QStringLiteral("0"));

    // A second sequence shows in the event's list at once.
    ASSERT_TRUE(sw.Grid().PickChoice(dynamic_cast<CKSTCustomEnumItem*>(sw.FindItem(0, 2, CZoneSeqPropWnd::kStep)), 1));
    seq->UpdateToolbar();
    seq->Action(CZoneSeqPropWnd::kCmdAddSequence)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Core().Engine(0)->GetZoneSeqCount(), 2);
    EXPECT_EQ(Choices(w, 0, kSequence).size(), 3);
}

// A settings file is saved and copied, the event is deleted, and the copy is loaded. The window
// stays open throughout and must show the event again without being reopened.
TEST_F(EventWindowsFollow, ALoadedSettingsFileRefillsTheOpenEventWindows) {
    OpenSources(1);
    CTrackEventsPropWnd* w = Window(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    MakeDemoEvent(w, 0);
    // The settings as they are now, kept aside; then the event is deleted.
    ASSERT_EQ(Core().Store()->SaveOverlaySettingsAndIndex(), OverlaySave::WholeFile);
    const std::string kept = root.File("kept.vqs");
    std::filesystem::copy_file(ExperimentDb().CurrentOverlaySettingsPath(), kept);
    w->SelectEvent(0);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdDeleteEvent));
    // The grid must be empty before loading, so that the row found afterwards can only come from
    // the file.
    ASSERT_EQ(w->Grid().TopLevelCount(), 0);

    ASSERT_TRUE(Core().LoadSettingsFile(kept, false));
    ASSERT_TRUE(RunUntil([&] { return w->Grid().TopLevelCount() == 1; }, 10));
    EXPECT_EQ(w->Item(0, 0)->Caption(), QStringLiteral("Event EV1.1"));
    EXPECT_EQ(w->Item(0, 1)->Value(), QString::fromUtf8(kDemoEventName));
    EXPECT_EQ(w->Item(0, kZone)->Value(), QStringLiteral("ZS1.1 \"Centre\""));
}

// The same two combinations are shown first from the live model and then in the mode for viewing
// recorded sessions, where the formula text is different.
TEST_F(EventWindowsFollow, SessionsViewedAsRecordedShowGlobalFormulasFromTheStoredOperands) {
    OpenSources(1);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    GlobalEvents& global = Core().GlobalEventModel();
    int notThird = -1, both = -1;
    {
        const GlobalEvents::AllSourcesLock all(global);
        notThird = global.AddGlobalEventComb();
        KST_EventComb& n = *global.GetCombination(notThird);
        n.operation = kCombNot;
        // The operand is given as index, source and kind: index 2 in source 0 is EV1.3. A global
        // combination belongs to no source, so its source is -1, as in the operand below.
        ASSERT_TRUE(global.SetCombOperand(n, -1, 1, {2, 0, kKindTrackingEvent}));
        both = global.AddGlobalEventComb();
        KST_EventComb& a = *global.GetCombination(both);
        ASSERT_TRUE(global.SetCombOperand(a, -1, 1, {notThird, -1, kKindGlobalComb}));
        ASSERT_TRUE(global.SetCombOperand(a, -1, 2, {0, 0, kKindTrackingEvent}));
    }
    auto* pane = Present<CEventCombPropPane>(cmd::kPaneEventCombinations);
    ASSERT_NE(pane, nullptr);
    CEventCombPropWnd* cw = pane->Window();
    // The combinations were added straight to the model and not through the window's commands, so
    // the grid has to be refilled to show them.
    cw->RefillGrid();
    constexpr int kFormula = 6, kEvent1 = 4;
    EXPECT_EQ(cw->Item(notThird, kFormula)->Value(), QStringLiteral(" !(EV1.3)"));
    // The inner formula is inserted as it stands, with its leading space, which explains the gap
    // after the opening bracket.
    EXPECT_EQ(cw->Item(both, kFormula)->Value(), QStringLiteral("( !(EV1.3) & EV1.1)"));

    ExperimentDb().SetMode(0);
    frame->RefreshPanes(-1);
    cw = pane->Window();
    // In this mode the negated event is written without brackets, and the combination that has
    // another global combination as an operand reads "Not Defined".
    EXPECT_EQ(cw->Item(notThird, kFormula)->Value(), QStringLiteral("!EV1.3"));
    EXPECT_EQ(cw->Item(both, kFormula)->Value(), QStringLiteral("Not Defined"));
    EXPECT_NE(cw->Item(notThird, kEvent1)->TextColor(), QColor(255, 0, 0));
    // The experiment database outlives the test and TearDown doesn't restore the mode, so it is
    // set back here. The checks since SetMode(0) are all EXPECTs, so a failed one still reaches
    // this line.
    ExperimentDb().SetMode(1);
}

} // namespace
} // namespace kst::test
