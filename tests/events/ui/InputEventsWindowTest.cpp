// The input-events window through the real main window: names, lines, the recording conditions
// that hold an input event, and the limit of the list.
#include "EventWindowsFixture.h"

#include "events/ui/CInputEventPropWnd.h"
#include "foundation/StartStopConditions.h"

namespace kst::test {
namespace {

// Drives the input-event grid as a user would, through toolbar commands and typed or picked
// values, then compares the event model, the line bookkeeping and the captured prompts. SetUp
// presents the pane and waits for its window, so tests can use w at once; each test opens a source
// before it adds events. The recording conditions are global and outlast a test, so they are
// copied before it and put back after it.
class InputEventsWindow : public EventWindowsFixture {
protected:
    void SetUp() override {
        EventWindowsFixture::SetUp();
        // Copied before the assertions below, because TearDown still runs when one of them ends
        // SetUp early and would otherwise write back default conditions.
        saved = GlobalStartStopConditions();
        frame->PresentPane(CInputEventPropPane::kTypeId);
        pane = dynamic_cast<CInputEventPropPane*>(frame->FindPane(CInputEventPropPane::kTypeId));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(RunUntil([&] { return pane->Window() != nullptr; }));
        w = pane->Window();
    }
    void TearDown() override {
        GlobalStartStopConditions() = saved;
        EventWindowsFixture::TearDown();
    }
    // Finds the action by the id in its data and waits for it to become enabled. True means only
    // that it was triggered: a delete that the window refuses returns true as well.
    bool Command(int id) {
        for (QAction* a : pane->Toolbar()->actions()) {
            if (a->data().toInt() != id) continue;
            if (!RunUntil([&] { return a->isEnabled(); }, 5)) return false;
            a->trigger();
            return true;
        }
        return false;
    }
    // Looks the choice up by its text in row 3 of event i. A missing row or one of another type
    // fails the cast and gives false. A line refused as already in use still counts as picked, so
    // callers check the model too.
    bool PickLine(int i, const QString& text) {
        auto* list = dynamic_cast<PropertyGridEnumItem*>(w->Item(i, 3));
        for (int k = 0; list != nullptr && k < list->ConstraintCount(); ++k)
            if (list->ConstraintText(k) == text) return w->Grid().PickChoice(list, k);
        return false;
    }
    GlobalEvents& Global() { return Core().GlobalEventModel(); }

    StartStopConditions saved;
    CInputEventPropPane* pane = nullptr;
    CInputEventPropWnd* w = nullptr;
};

TEST_F(InputEventsWindow, NamesAndLinesAreCheckedAndALineServesOneInputEvent) {
    OpenSources(1);
    ASSERT_TRUE(Command(CInputEventPropWnd::kCmdAdd));
    ASSERT_TRUE(Command(CInputEventPropWnd::kCmdAdd));
    ASSERT_EQ(Global().InputEvents().size(), 2u);
    EXPECT_EQ(w->Item(1, 0)->Caption(), QStringLiteral("Input Event IE2"));
    w->SelectEvent(0);
    struct Case {
        QString text;
        std::string warning;
        std::string stored;
    };
    // Order matters, since all cases edit the same event: the two refused names must leave "Input
    // Event 1" in place before the accepted one replaces it.
    const Case cases[] = {
        {QString(), "Input event name can not be blank.", "Input Event 1"},
        {QStringLiteral("Input Event 2"), "Input event name must be unique.", "Input Event 1"},
        {QStringLiteral("Event 1.1"), "", "Event 1.1"}, // a tracking event's name does not count
    };
    for (const Case& c : cases) {
        prompts.messages.clear();
        w->Grid().EnterText(w->Item(0, 1), c.text);
        // An empty warning expects no message at all, not one blank message.
        EXPECT_EQ(Messages(), c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        EXPECT_EQ(Global().GetInputEvent(0)->name, c.stored);
        EXPECT_EQ(w->Item(0, 1)->Value().toStdString(), c.stored);
    }
    // The fifth high-true choice is slot 23, the first low-true one slot 21.
    ASSERT_TRUE(PickLine(0, QStringLiteral("High True Input 5")));
    EXPECT_EQ(Global().GetInputEvent(0)->inputLine, 23);
    EXPECT_TRUE(Core().Outputs().IsLineInUse(23));
    w->SelectEvent(1);
    prompts.messages.clear();
    ASSERT_TRUE(PickLine(1, QStringLiteral("High True Input 5")));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Input line cannot be used, since it is already in use by Input "
                                                    "Event IE1 \"Event 1.1\""});
    // -1 stands for no line, which the row shows as "Please Select".
    EXPECT_EQ(Global().GetInputEvent(1)->inputLine, -1);
    EXPECT_EQ(w->Item(1, 3)->Value(), QStringLiteral("Please Select"));
    // Moving the first to another line frees its old one.
    ASSERT_TRUE(PickLine(0, QStringLiteral("Low True Input 1")));
    EXPECT_EQ(Global().GetInputEvent(0)->inputLine, 21);
    EXPECT_FALSE(Core().Outputs().IsLineInUse(23));
    ASSERT_TRUE(PickLine(1, QStringLiteral("High True Input 5")));
    EXPECT_EQ(Global().GetInputEvent(1)->inputLine, 23);
}

TEST_F(InputEventsWindow, ConditionsRefuseTheDeleteAndFollowTheEventsTheyNamed) {
    OpenSources(1);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Command(CInputEventPropWnd::kCmdAdd));
    w->SelectEvent(0);
    ASSERT_TRUE(PickLine(0, QStringLiteral("Low True Input 2")));
    // The conditions hold zero-based positions: 0 is IE1 and 2 is IE3, while IE2 stays free.
    GlobalStartStopConditions().startInputEvent = 0;
    GlobalStartStopConditions().stopInputEvent = 2;
    for (const auto& [index, text] : std::vector<std::pair<int, std::string>>{
             {0, "Cannot delete this input event, since it is used to start recording."},
             {2, "Cannot delete this input event, since it is used to stop recording."}}) {
        prompts.messages.clear();
        w->SelectEvent(index);
        ASSERT_TRUE(Command(CInputEventPropWnd::kCmdDelete));
        EXPECT_EQ(Messages(), std::vector<std::string>{text});
        EXPECT_EQ(Global().InputEvents().size(), 3u);
    }
    // Once the start condition names another event the first one goes, with its line.
    GlobalStartStopConditions().startInputEvent = 1;
    w->SelectEvent(0);
    ASSERT_TRUE(Command(CInputEventPropWnd::kCmdDelete));
    ASSERT_EQ(Global().InputEvents().size(), 2u);
    // Low True Input 2 is taken as slot 20, one below the 21 of Low True Input 1.
    EXPECT_FALSE(Core().Outputs().IsLineInUse(20));
    EXPECT_EQ(w->SelectedEvent(), -1);
    // Short names are not renumbered: IE3 moves to position 1 and stays IE3.
    EXPECT_EQ(w->Item(1, 0)->Caption(), QStringLiteral("Input Event IE3"));
    EXPECT_EQ(w->Item(2, 0), nullptr);
    // The conditions still name the same input events.
    EXPECT_EQ(GlobalStartStopConditions().startInputEvent, 0);
    // With position 0 removed, the stored 1 and 2 each drop by one, to 0 and 1.
    EXPECT_EQ(GlobalStartStopConditions().stopInputEvent, 1);
    EXPECT_EQ(Global().GetInputEvent(1)->shortName, "IE3");
}

TEST_F(InputEventsWindow, TheHundredthInputEventIsTheLast) {
    OpenSources(1);
    while (Global().InputEvents().size() < 99u) ASSERT_GE(Global().AddInputEvent(), 0);
    // The 99 events went straight into the model, so the grid is refilled before the hundredth is
    // added through the toolbar.
    w->RefillGrid();
    ASSERT_TRUE(Command(CInputEventPropWnd::kCmdAdd));
    EXPECT_EQ(Global().InputEvents().size(), 100u);
    EXPECT_FALSE(w->CanAdd());
    prompts.messages.clear();
    // Called directly, since Command waits for an enabled action and adding is no longer allowed;
    // this reaches the handler's own limit check.
    w->OnAdd();
    EXPECT_EQ(Messages(), std::vector<std::string>{"C807 The number of input events can not exceed 100."});
    EXPECT_EQ(Global().InputEvents().size(), 100u);
}

} // namespace
} // namespace kst::test
