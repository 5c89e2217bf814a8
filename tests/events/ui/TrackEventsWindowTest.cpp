// The tracking-events window through the real main window: rows per target and mode, edits that
// reach the running engine, refusals, deletion renumbering, and sources kept in step.
#include "EventWindowsFixture.h"

#include <set>

#include "settings/SettingsBinaryFile.h"
#include "shell/SettingsLoader.h"

namespace kst::test {
namespace {

constexpr int kAdd = CTrackEventsPropWnd::kCmdAddEvent;
constexpr int kDelete = CTrackEventsPropWnd::kCmdDeleteEvent;

class TrackEventsWindow : public EventWindowsFixture {};

TEST_F(TrackEventsWindow, AnInZoneEventMadeInTheWindowDrivesLTO1AsTheDemoSettingsDoThroughKstRun) {
    const ToolRun run =
        RunTool(Program("kst-run"), {"--fast", "--settings", DemoFolder() + "/demo.vqst", Video()}, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    const Transitions expected = TransitionsFromReport(run.out, kDemoLine);
    ASSERT_EQ(expected.size(), 2u) << run.out; // the entry and the exit

    OpenSources(1);
    CTrackEventsPropWnd* w = Window(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(0, kAdd));
    ASSERT_EQ(Core().Engine(0)->GetEventCount(), 1);
    EXPECT_TRUE(Type(w, 0, 1, QString::fromUtf8(kDemoEventName)));
    // A zone event shows no time threshold; the one of a speed event stays when it becomes a zone
    // event again, which gives the demo's event its single frame.
    EXPECT_TRUE(Item(w, 0, 9)->IsHidden());
    EXPECT_TRUE(Pick(w, 0, 3, QStringLiteral("Speed")));
    EXPECT_TRUE(Type(w, 0, 9, QStringLiteral("001")));
    EXPECT_TRUE(Pick(w, 0, 3, QStringLiteral("Zone")));
    EXPECT_TRUE(Pick(w, 0, 4, QStringLiteral("ZS1.1 \"Centre\"")));
    EXPECT_TRUE(Pick(w, 0, 31, QStringLiteral("Low True Output 1")));
    EXPECT_FALSE(Item(w, 0, 33)->IsHidden());
    EXPECT_TRUE(Pick(w, 0, 33, QStringLiteral("Level")));
    EXPECT_TRUE(Item(w, 0, 34)->IsHidden()) << "a level shows no pulse duration";
    const KST_TrackEvent* ev = Core().Engine(0)->GetEvent(0);
    EXPECT_EQ(ev->name, kDemoEventName);
    EXPECT_EQ(ev->index, 0);
    EXPECT_EQ(ev->timeThreshold, 1);
    EXPECT_EQ(DigitalOutputs::GetLineName(ev->outputLine), kDemoLine);
    EXPECT_EQ(ev->signalType, 1) << "a level on a low-true line goes from high to low";
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
    SaveScreenshot(*w, QStringLiteral("events-window.png"));

    ASSERT_TRUE(PlayToEnd());
    EXPECT_EQ(TransitionsOf(Core().Summary(), kDemoLine), expected);
}

// Rows of one event by tracking mode and target, as the item table names them.
TEST_F(TrackEventsWindow, TheRowsShownFollowTheTargetAndTheTrackingMode) {
    OpenSources(1);
    CTrackEventsPropWnd* w = Window(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Trigger(0, kAdd));
    struct Case {
        int mode;
        const char* target;
        std::set<int> shown;
    };
    const std::set<int> common = {1, 2, 3, 31};
    auto with = [&](std::set<int> s, std::set<int> more) {
        s.insert(common.begin(), common.end());
        s.insert(more.begin(), more.end());
        return s;
    };
    const Case cases[] = {
        {1, "Zone", with({4, 5}, {})},
        {1, "Sequence", with({6}, {})},
        {1, "Speed", with({7, 8, 9}, {})},
        // LED mode adds the object rows; "Available Objects" only while a selected object is used.
        {2, "Zone", with({4, 5, 28, 29}, {})},
        {2, "Connection Angle", with({12, 8, 9, 26, 27, 28, 29}, {})},
        {2, "Head Direction To Object", with({10, 11, 9, 13, 14, 28, 29}, {})},
        {2, "Head Direction To Zone", with({9, 15, 16, 17, 18, 19, 28, 29}, {})},
        {3, "Speed", with({7, 8, 9, 28, 29}, {})},
        {3, "Head Direction To Zone", with({9, 15, 16, 17, 22, 23, 28, 29}, {})},
    };
    for (const Case& c : cases) {
        Core().Control().ApplyTrackingMode(c.mode);
        w->UpdateForTrackingMode();
        ASSERT_TRUE(Pick(w, 0, 3, QString::fromUtf8(c.target))) << c.mode << " " << c.target;
        const std::vector<int> shown = ShownCodes(w, 0);
        EXPECT_EQ(std::set<int>(shown.begin(), shown.end()), c.shown) << "mode " << c.mode << ", " << c.target;
        // Every row of the event is drawn in the event windows' colours.
        for (const int code : shown) {
            EXPECT_EQ(Item(w, 0, code)->BackColor(), QColor(245, 254, 218)) << code;
            EXPECT_EQ(Item(w, 0, code)->CaptionBackColor(), QColor(233, 254, 167)) << code;
        }
    }
    // Back in contour mode a head-direction event becomes a zone event without a zone.
    Core().Control().ApplyTrackingMode(1);
    w->UpdateForTrackingMode();
    EXPECT_EQ(Core().Engine(0)->GetEvent(0)->target, kTargetZone);
    EXPECT_EQ(Core().Engine(0)->GetEvent(0)->index, -1);
    EXPECT_EQ(Item(w, 0, 4)->TextColor(), QColor(255, 0, 0)) << "a zone event without zone is marked";
    // A speed event switched from a zone keeps its shared storage apart and is "higher than".
    ASSERT_TRUE(Pick(w, 0, 3, QStringLiteral("Speed")));
    EXPECT_EQ(Core().Engine(0)->GetEvent(0)->condition, kConditionAbove);
    EXPECT_EQ(Core().Engine(0)->GetEvent(0)->threshold, 0.0);
}

TEST_F(TrackEventsWindow, RefusedEditsAndCommandsShowTheirTextAndChangeNothing) {
    OpenSources(1);
    Core().Control().ApplyTrackingMode(0);
    ASSERT_TRUE(Trigger(0, kAdd));
    EXPECT_EQ(Messages(), std::vector<std::string>{"C937 Can't add event since tracking mode is not selected."});
    EXPECT_EQ(Core().Engine(0)->GetEventCount(), 0);
    Core().Control().ApplyTrackingMode(1);
    CTrackEventsPropWnd* w = Window(0);
    ASSERT_TRUE(Trigger(0, kAdd));
    ASSERT_TRUE(Trigger(0, kAdd));
    // The new event's category is the one expanded; the user opens the first one again.
    EXPECT_FALSE(w->Item(0, 0)->IsExpanded());
    w->SelectEvent(0);
    prompts.messages.clear();
    struct Edit {
        int code;
        QString text;
        bool pick;
        std::string warning;
    };
    const Edit edits[] = {
        {1, QString(), false, "Event name can't be blank."},
        {1, QStringLiteral("Event 1.2"), false, "Event name must be unique."},
    };
    for (const Edit& e : edits) {
        prompts.messages.clear();
        if (e.pick) Pick(w, 0, e.code, e.text);
        else Type(w, 0, e.code, e.text);
        EXPECT_EQ(Messages(), std::vector<std::string>{e.warning}) << e.code;
        EXPECT_EQ(Core().Engine(0)->GetEvent(0)->name, "Event 1.1");
        EXPECT_EQ(Item(w, 0, 1)->Value(), QStringLiteral("Event 1.1"));
    }
    // A line that another event holds is refused with the rule's text; the row shows the old line.
    w->SelectEvent(1);
    ASSERT_TRUE(Pick(w, 1, 31, QStringLiteral("High True Output 2")));
    w->SelectEvent(0);
    prompts.messages.clear();
    ASSERT_TRUE(Pick(w, 0, 31, QStringLiteral("High True Output 2")));
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Output \"HTO2\" cannot be used, since it is already in use by Event EV1.2 \"Event 1.2\""});
    EXPECT_EQ(Core().Engine(0)->GetEvent(0)->outputLine, -1);
    EXPECT_EQ(Item(w, 0, 31)->Value(), QStringLiteral("Please Select"));
    // A name of fifty characters stays whole; a longer one is cut to fifty.
    const QString fifty(50, QLatin1Char('n'));
    ASSERT_TRUE(Type(w, 0, 1, fifty + QStringLiteral("xyz")));
    EXPECT_EQ(Core().Engine(0)->GetEvent(0)->name, fifty.toStdString());
}

TEST_F(TrackEventsWindow, DeletingRefusesEventsInUseAndRenumbersTheReferencesTheSavedFileKeeps) {
    OpenSources(1);
    CTrackEventsPropWnd* w = Window(0);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Trigger(0, kAdd));
    ASSERT_TRUE(Type(w, 2, 1, QStringLiteral("Third")));
    // A global combination over the third event.
    GlobalEvents& global = Core().GlobalEventModel();
    const int comb = Core().AddGlobalCombination();
    ASSERT_GE(comb, 0);
    CombOperandRef ref;
    ref.type = kKindTrackingEvent;
    ref.source = 0;
    ref.index = 2;
    ASSERT_TRUE(global.SetCombOperand(*global.GetCombination(comb), -1, 1, ref));

    prompts.messages.clear();
    w->SelectEvent(2);
    ASSERT_TRUE(Trigger(0, kDelete));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot delete selected event, since it is included into the "
                                                    "Combination Event EC1."});
    EXPECT_EQ(Core().Engine(0)->GetEventCount(), 3);

    prompts.messages.clear();
    w->SelectEvent(0);
    ASSERT_TRUE(Trigger(0, kDelete));
    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_EQ(Core().Engine(0)->GetEventCount(), 2);
    EXPECT_EQ(w->SelectedEvent(), -1);
    // The categories carry the new indexes; the combination follows its event.
    ASSERT_NE(w->Item(1, 0), nullptr);
    EXPECT_EQ(w->Item(1, 1)->Value(), QStringLiteral("Third"));
    EXPECT_EQ(w->Item(2, 0), nullptr);
    EXPECT_EQ(global.GetCombination(comb)->ref1.index, 1);
    EXPECT_EQ(global.GetCombination(comb)->operand1, Core().Engine(0)->GetEvent(1));

    // The whole overlay was written: loading it back names the same event.
    const std::string path = ExperimentDb().CurrentOverlaySettingsPath();
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    global.GetCombination(comb)->ref1 = CombOperandRef{};
    ASSERT_TRUE(Core().Loader()->LoadBinarySettings(path, false));
    ASSERT_EQ(Core().Engine(0)->GetEventCount(), 2);
    ASSERT_EQ(global.Combinations().size(), 1u);
    const KST_EventComb* loaded = global.GetCombination(0);
    EXPECT_EQ(loaded->ref1.index, 1);
    ASSERT_NE(loaded->operand1, nullptr);
    EXPECT_EQ(loaded->operand1->name, "Third");
}

TEST_F(TrackEventsWindow, SourcesInStepAddTogetherAndADeleteThereLeavesNoLineAsserted) {
    OpenSources(2);
    CTrackEventsPropWnd* w1 = Window(0);
    CTrackEventsPropWnd* w2 = Window(1);
    ASSERT_TRUE(w1 != nullptr && w2 != nullptr);
    ASSERT_TRUE(Trigger(0, kAdd));
    ASSERT_EQ(Core().Engine(1)->GetEventCount(), 1) << "the add follows in the source kept in step";
    EXPECT_EQ(Core().Engine(1)->GetEvent(0)->color, Core().Engine(0)->GetEvent(0)->color);
    ASSERT_NE(w2->Item(0, 0), nullptr);
    // Target, time threshold and zone are carried over; the output line stays per source.
    ASSERT_TRUE(Pick(w1, 0, 3, QStringLiteral("Speed")));
    ASSERT_TRUE(Type(w1, 0, 9, QStringLiteral("001")));
    EXPECT_EQ(Core().Engine(1)->GetEvent(0)->timeThreshold, 1);
    EXPECT_EQ(Core().Engine(1)->GetEvent(0)->target, kTargetSpeed);
    EXPECT_FALSE(w2->Item(0, 7)->IsHidden());
    ASSERT_TRUE(Pick(w1, 0, 3, QStringLiteral("Zone")));
    ASSERT_TRUE(Pick(w1, 0, 4, QStringLiteral("ZS1.1 \"Centre\"")));
    EXPECT_EQ(Core().Engine(1)->GetEvent(0)->index, 0);
    EXPECT_EQ(w2->Item(0, 4)->Value(), QStringLiteral("ZS2.1 \"Centre\""));
    ASSERT_TRUE(Pick(w1, 0, 31, QStringLiteral("Low True Output 1")));
    ASSERT_TRUE(Pick(w1, 0, 33, QStringLiteral("Level")));
    EXPECT_EQ(Core().Engine(1)->GetEvent(0)->outputLine, -1);
    const int line = Core().Engine(0)->GetEvent(0)->outputLine;

    // Play until the animal is in the zone and the line is asserted (low), then delete there.
    ASSERT_TRUE(Core().OnPlaybackFile());
    ASSERT_TRUE(RunUntil([&] { return Core().Outputs().GetLineLevel(line) == 0; }, 60));
    Core().OnPauseFile();
    w2->SelectEvent(0);
    ASSERT_TRUE(Trigger(1, kDelete));
    EXPECT_EQ(Core().Engine(1)->GetEventCount(), 0);
    EXPECT_EQ(Core().Engine(0)->GetEventCount(), 0) << "the delete follows in the source kept in step";
    EXPECT_EQ(Core().Outputs().GetLineLevel(line), 1) << "the deleted event's line is back at rest";
    EXPECT_FALSE(Core().Outputs().IsLineInUse(line));
    EXPECT_EQ(w1->Item(0, 0), nullptr);
}

} // namespace
} // namespace kst::test
