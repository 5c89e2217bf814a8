// The event statistics view through the real main window: its headings, the rows the event and
// combination windows add and delete in their places, the demo's in-zone event counted while the
// demo plays, and the row commands of its grid.
#include "EventWindowsFixture.h"

#include <QFontMetrics>
#include <QMenu>
#include <QTest>

#include <tuple>

#include "events/ui/CEventStatView.h"
#include "events/ui/CombinationWindows.h"
#include "events/ui/UGEventStatGrid.h"

namespace kst::test {
namespace {

std::string Joined(const QStringList& texts) { return texts.join(QStringLiteral(" | ")).toStdString(); }

class EventStatistics : public EventWindowsFixture {
protected:
    CEventStatView* View() {
        auto* pane = Present<CEventStatPane>(CEventStatPane::kTypeId, 1100, 320);
        return pane != nullptr ? pane->Window() : nullptr;
    }
    // Each row as (kind, source, index, row heading), and every record knows its row.
    using Layout = std::vector<std::tuple<int, int, int, QString>>;
    Layout RowsOf(CEventStatView& v) {
        Layout rows;
        for (int r = 0; r < v.RowCount(); ++r) {
            int source = 0, index = 0, kind = 0;
            EXPECT_TRUE(v.GetRowInfo(r, source, index, kind));
            rows.emplace_back(kind, source, index, v.Grid().RowHeading(r));
            const KST_TrackEventBasic* rec = nullptr;
            if (kind == kKindGlobalComb) rec = Core().GlobalEventModel().GetCombination(index);
            else if (kind == kKindSourceComb) rec = Core().Engine(source)->EventSet()->GetCombination(index);
            else rec = Core().Engine(source)->GetEvent(index);
            EXPECT_NE(rec, nullptr) << "row " << r;
            if (rec != nullptr) {
                EXPECT_EQ(rec->statisticsRow, r) << rec->shortName;
            }
        }
        return rows;
    }
    static std::string RowTexts(const UGEventStatGrid& g, int row) {
        QStringList texts;
        for (int c = 0; c < UGEventStatGrid::kColumns; ++c) texts << g.Text(row, c);
        return Joined(texts);
    }
    static QPoint CellCentre(UGEventStatGrid& g, int row, int col) { return g.visualRect(g.model()->index(row, col)).center(); }
};

TEST_F(EventStatistics, TheDemosInZoneEventCountsOneEpisodeOfFortyFramesAndTheRowCommandsReachTheMainWindow) {
    OpenSources(1);
    CTrackEventsPropWnd* w = Window(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    MakeDemoEvent(w, 0);
    CEventStatView* v = View();
    ASSERT_NE(v, nullptr);
    UGEventStatGrid& g = v->Grid();

    // The two heading rows, the corner, and the track length in pixels without calibration.
    EXPECT_EQ(g.CornerText(), QStringLiteral("No."));
    const QStringList upper{"Event Name", "Target", "Target", "Object", "Output", "Count", "Time, s", "Time, s",
                            "Track Length, pixel", "Track Length, pixel"};
    const QStringList lower{"", "Type", "Current Value", "", "", "", "Last", "Cumulative", "Last", "Cumulative"};
    for (int c = 0; c < UGEventStatGrid::kColumns; ++c) {
        int first = 0, span = 0;
        UGEventStatGrid::UpperSpan(c, first, span);
        EXPECT_EQ(g.UpperHeading(first), upper[c]) << c;
        EXPECT_EQ(g.LowerHeading(c), lower[c]) << c;
    }
    // Each heading word fits its box in the headings' bold font (no word cut or wrapped).
    const QFontMetrics bold(UGEventStatGrid::HeadingFont());
    for (int c = 0; c < UGEventStatGrid::kColumns; ++c) {
        int first = 0, span = 0;
        UGEventStatGrid::UpperSpan(c, first, span);
        if (first != c) continue;
        int box = 0;
        for (int k = 0; k < span; ++k) box += g.ColumnWidth(c + k);
        if (c != 0) {
            EXPECT_GE(box, bold.horizontalAdvance(g.UpperHeading(c)) + 2) << upper[c].toStdString();
        }
        for (int k = 0; k < span; ++k) {
            const QString word = g.LowerHeading(c + k);
            if (!word.isEmpty()) {
                EXPECT_GE(g.ColumnWidth(c + k), bold.horizontalAdvance(word) + 2) << word.toStdString();
            }
        }
    }

    ASSERT_EQ(v->RowCount(), 2);
    EXPECT_EQ(g.RowHeading(0), QStringLiteral("EV1.1"));
    EXPECT_EQ(RowTexts(g, 0), "In centre | Zone | ZS1.1 \"Centre\" | CG | LTO1 | 0 | 0.000 | 0.000 | 0.000 | 0.000");
    EXPECT_EQ(RowTexts(g, 1), "Event 1.2 | Zone | N/A | CG | N/A | 0 | 0.000 | 0.000 | 0.000 | 0.000");

    // LTO1 goes low at frame 50 and back at 90: one episode of 40 frames of 40 ms.
    ASSERT_TRUE(PlayToEnd());
    ASSERT_TRUE(RunUntil([&] { return g.Text(0, 5) == QStringLiteral("1") && g.Text(0, 7) == QStringLiteral("1.600"); }, 30))
        << RowTexts(g, 0);
    EXPECT_EQ(g.Text(0, 6), QStringLiteral("1.600"));
    EXPECT_NE(g.Text(0, 8), QStringLiteral("0.000")) << "the object moves while it is inside";
    EXPECT_EQ(g.Text(0, 8), g.Text(0, 9));
    EXPECT_EQ(g.Text(1, 5), QStringLiteral("0"));
    // Over by the end: the output cell is back to the normal background.
    const GridCell* out = g.Cell(0, 4);
    EXPECT_TRUE(!out->background.isValid() || out->background == g.BackColor());
    EXPECT_EQ(Core().Engine(0)->GetEvent(0)->highlighted, 0);
    SaveScreenshot(*v, QStringLiteral("statistics-view.png"));

    // Calibrated in inches, a refresh of the panes shows the lengths in inches.
    SourceEngine* eng = Core().Engine(0);
    eng->SetUseCalibration(true);
    eng->SetCalibUnits(1);
    eng->calibration.horizontalFactor = 0.25;
    eng->calibration.verticalFactor = 0.75;
    const double length = eng->GetEvent(0)->state.cumulativeLength;
    frame->RefreshPanes(-1);
    EXPECT_EQ(g.UpperHeading(8), QStringLiteral("Track Length, in."));
    EXPECT_EQ(g.Text(0, 9), QString::number(std::round(length * 0.5 * 1000.0) / 1000.0, 'f', 3));
    EXPECT_EQ(g.Text(0, 7), QStringLiteral("1.600"));

    // A double click opens the row's event in its window.
    w->SelectEvent(0);
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, CellCentre(g, 1, 0));
    EXPECT_TRUE(RunUntil([&] { return w->SelectedEvent() == 1; }, 5));

    // The menu over a heading has nothing before the first right click over a cell; then
    // "Reset Selected Event" over a heading names no row and resets nothing.
    EXPECT_TRUE(g.PrepareMenu(QPoint(5, 5), false)->isEmpty());
    auto choose = [&](QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a->trigger(), true;
        return false;
    };
    ASSERT_TRUE(choose(g.PrepareMenu(CellCentre(g, 0, 3), true), QStringLiteral("Reset Selected Event")));
    ASSERT_TRUE(RunUntil([&] { return g.Text(0, 5) == QStringLiteral("0"); }, 5));
    EXPECT_EQ(RowTexts(g, 0), "In centre | Zone | ZS1.1 \"Centre\" | CG | LTO1 | 0 | 0.000 | 0.000 | 0.000 | 0.000");
    EXPECT_EQ(eng->GetEvent(0)->state.count, 0);
    EXPECT_EQ(eng->GetEvent(0)->state.cumulativeTime, 0.0);
}

TEST_F(EventStatistics, RowsTakeTheirPlacesAsEventsAndCombinationsComeAndGoAndARebuildAgrees) {
    OpenSources(2);
    // The experiment records from both files.
    ExperimentDb().SetCameraCount(2);
    CEventStatView* v = View();
    ASSERT_NE(v, nullptr);
    // Sources in step: each add comes to both.
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    auto* combs = Present<CEventCombLitePropPane>(FamilyPaneIds(SourceFamily::CombinationEvents)[0]);
    ASSERT_TRUE(Run(combs, CEventCombLitePropWnd::kCmdAdd));
    auto* global = Present<CEventCombPropPane>(cmd::kPaneEventCombinations);
    ASSERT_TRUE(Run(global, CEventCombPropWnd::kCmdAdd));
    // A third event goes after each source's last event, before its combination.
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
    const Layout added{{0, 0, 0, "EV1.1"}, {0, 0, 1, "EV1.2"}, {0, 0, 2, "EV1.3"}, {3, 0, 0, "EC1.1"},
                       {0, 1, 0, "EV2.1"}, {0, 1, 1, "EV2.2"}, {0, 1, 2, "EV2.3"}, {3, 1, 0, "EC2.1"},
                       {1, -1, 0, "EC1"}};
    EXPECT_EQ(RowsOf(*v), added);
    EXPECT_EQ(RowTexts(v->Grid(), 3), "Comb 1.1 | Comb per Source | AND | Mult | N/A | 0 | 0.000 | 0.000 | N/A | N/A");
    EXPECT_EQ(RowTexts(v->Grid(), 8), "Comb. 1 | Global Comb | AND | Mult | N/A | 0 | 0.000 | 0.000 | N/A | N/A");

    // Deleting the first event (in both sources) moves the later rows of those lists down by one.
    Window(0)->SelectEvent(0);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdDeleteEvent));
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
    const Layout deleted{{0, 0, 0, "EV1.2"}, {0, 0, 1, "EV1.3"}, {3, 0, 0, "EC1.1"}, {0, 1, 0, "EV2.2"},
                         {0, 1, 1, "EV2.3"}, {3, 1, 0, "EC2.1"}, {1, -1, 0, "EC1"}};
    EXPECT_EQ(RowsOf(*v), deleted);
    EXPECT_EQ(v->Grid().Text(3, 0), QStringLiteral("Event 2.2"));

    // Loading settings or changing the configuration rebuilds the table: the same rows.
    frame->RefreshPanes(-1);
    EXPECT_EQ(RowsOf(*v), deleted);
    SaveScreenshot(*v, QStringLiteral("statistics-rows.png"));
}

// In the file configuration the table shows the sources the current experiment records from: a
// second file source keeps its events in step but has no rows, until the experiment uses it.
TEST_F(EventStatistics, FileSourcesTheExperimentDoesNotUseHaveNoRows) {
    OpenSources(2);
    ExperimentDb().SetCameraCount(1);
    CEventStatView* v = View();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    ASSERT_EQ(Core().Engine(1)->GetEventCount(), 2);
    const Layout first{{0, 0, 0, "EV1.1"}, {0, 0, 1, "EV1.2"}};
    EXPECT_EQ(RowsOf(*v), first);
    EXPECT_EQ(Core().Engine(1)->GetEvent(0)->statisticsRow, -1);
    frame->RefreshPanes(-1);
    EXPECT_EQ(RowsOf(*v), first);

    ExperimentDb().SetCameraCount(2);
    frame->RefreshPanes(-1);
    const Layout both{{0, 0, 0, "EV1.1"}, {0, 0, 1, "EV1.2"}, {0, 1, 0, "EV2.1"}, {0, 1, 1, "EV2.2"}};
    EXPECT_EQ(RowsOf(*v), both);
}

// A tracking-mode command fits every event to the new mode in its window, its engine and its
// statistics row: leaving LED mode turns a head-direction event into a zone event without zone.
TEST_F(EventStatistics, ATrackingModeCommandFitsEachEventAndItsRowToTheMode) {
    OpenSources(1);
    CTrackEventsPropWnd* w = Window(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    CEventStatView* v = View();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(Core().OnTrackingModeCommand(kTrackLEDs));
    ASSERT_TRUE(Pick(w, 0, 3, QStringLiteral("Head Direction To Object")));
    ASSERT_EQ(v->RowCount(), 1);
    EXPECT_TRUE(v->Grid().Text(0, 1).startsWith(QStringLiteral("Head Dir Obj ("))) << RowTexts(v->Grid(), 0);

    ASSERT_TRUE(Core().OnTrackingModeCommand(kTrackBody));
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
    const KST_TrackEvent* ev = Core().Engine(0)->GetEvent(0);
    EXPECT_EQ(ev->target, kTargetZone);
    EXPECT_EQ(ev->index, -1);
    EXPECT_EQ(v->Grid().Text(0, 1), QStringLiteral("Zone"));
    EXPECT_EQ(v->Grid().Text(0, 2), QStringLiteral("N/A"));
    EXPECT_EQ(v->Grid().Text(0, 3), QStringLiteral("CG"));
    EXPECT_EQ(w->Item(0, 3)->Value(), QStringLiteral("Zone"));
}

} // namespace
} // namespace kst::test
