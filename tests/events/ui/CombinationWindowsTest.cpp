// The combination windows through the real main window: refusals of Add, operands that would
// close a cycle, the formula texts, sources kept in step, and deletion renumbering.
#include "EventWindowsFixture.h"

#include "events/ui/CombinationWindows.h"

namespace kst::test {
namespace {

// Reaches the combination panes and works their lists by visible text. Item codes used here are 3
// for the operation, 4 and 5 for the operands, 6 for the formula and 7 for the output line.
class CombinationWindows : public EventWindowsFixture {
protected:
    CEventCombLitePropPane* SourcePane(int s) {
        // s counts the sources from 0 and picks the pane at that place in the family's list.
        return Present<CEventCombLitePropPane>(FamilyPaneIds(SourceFamily::CombinationEvents)[static_cast<size_t>(s)]);
    }
    CEventCombPropPane* GlobalPane() { return Present<CEventCombPropPane>(cmd::kPaneEventCombinations); }
    // Takes the first choice that starts with prefix, so with ten events "EV1.1" would also fit
    // "EV1.10" and the order would decide. Returns false if the item is not a list or nothing
    // fits. True does not mean that the model accepted the choice: refused picks in these tests
    // return true as well.
    static bool PickIn(CombinationWindow* w, int i, int code, const QString& prefix) {
        auto* list = dynamic_cast<PropertyGridEnumItem*>(w->Item(i, code));
        for (int k = 0; list != nullptr && k < list->ConstraintCount(); ++k)
            if (list->ConstraintText(k).startsWith(prefix)) return w->Grid().PickChoice(list, k);
        return false;
    }
    // Gives an empty list when the item is missing or is not a list, so a comparison fails instead
    // of crashing.
    static QStringList Choices(CombinationWindow* w, int i, int code) {
        QStringList texts;
        auto* list = dynamic_cast<PropertyGridEnumItem*>(w->Item(i, code));
        for (int k = 0; list != nullptr && k < list->ConstraintCount(); ++k) texts << list->ConstraintText(k);
        return texts;
    }
    void AddEvents(int count) {
        // A failed ASSERT leaves this helper, not the test that called it. The events are added
        // through source 0, and the other open sources follow.
        for (int k = 0; k < count; ++k) ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdAddEvent));
    }
};

TEST_F(CombinationWindows, AddIsRefusedUntilItCanWorkAndACycleIsNeverClosed) {
    OpenSources(1);
    CEventCombLitePropPane* pane = SourcePane(0);
    CEventCombLitePropWnd* w = pane->Window();
    // Mode 0 means that no tracking mode is selected. There are no events yet either, but the mode
    // is checked first, so the first Add reports just C931.
    Core().Control().ApplyTrackingMode(0);
    ASSERT_TRUE(Run(pane, CEventCombLitePropWnd::kCmdAdd));
    Core().Control().ApplyTrackingMode(1);
    ASSERT_TRUE(Run(pane, CEventCombLitePropWnd::kCmdAdd));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"C931 Can not add event combination since tracking mode is not selected.",
                                                    "C932 Can not add event combination since no single events are defined."}));
    AddEvents(3);
    // Prompts pile up, so they are cleared before each step whose messages are compared as a
    // whole.
    prompts.messages.clear();
    // A = EV1.1 & EV1.2.
    ASSERT_TRUE(Run(pane, CEventCombLitePropWnd::kCmdAdd));
    ASSERT_EQ(Core().Engine(0)->EventSet()->Combinations().size(), 1u);
    // A new combination has no operands yet, so there is no formula to show.
    EXPECT_EQ(w->Item(0, 6)->Value(), QStringLiteral("Not Defined"));
    EXPECT_EQ(w->Item(0, 4)->TextColor(), QColor(255, 0, 0));
    for (const int code : {1, 4, 5, 6}) {
        EXPECT_EQ(w->Item(0, code)->BackColor(), QColor(255, 233, 210)) << code;
        EXPECT_EQ(w->Item(0, code)->CaptionBackColor(), QColor(255, 201, 147)) << code;
    }
    // Run reports that the command was carried out, which it is even when Add refuses; the refusal
    // shows in the prompt and in the unchanged size.
    ASSERT_TRUE(Run(pane, CEventCombLitePropWnd::kCmdAdd));
    EXPECT_EQ(Messages(), std::vector<std::string>{"C933 Can not add new event combination since not all events for "
                                                    "the last combination are defined."});
    EXPECT_EQ(Core().Engine(0)->EventSet()->Combinations().size(), 1u);
    // The combination being edited is not among its own choices, which rules out the shortest
    // cycle.
    EXPECT_EQ(Choices(w, 0, 4), (QStringList{"Please Select", "EV1.1 \"Event 1.1\"", "EV1.2 \"Event 1.2\"",
                                             "EV1.3 \"Event 1.3\""}));
    ASSERT_TRUE(PickIn(w, 0, 4, QStringLiteral("EV1.1")));
    ASSERT_TRUE(PickIn(w, 0, 5, QStringLiteral("EV1.2")));
    EXPECT_EQ(w->Item(0, 6)->Value(), QStringLiteral("(EV1.1 & EV1.2)"));
    // B = A & EV1.3.
    prompts.messages.clear();
    // Allowed now, because the last combination has both of its operands.
    ASSERT_TRUE(Run(pane, CEventCombLitePropWnd::kCmdAdd));
    ASSERT_TRUE(PickIn(w, 1, 4, QStringLiteral("EC1.1")));
    ASSERT_TRUE(PickIn(w, 1, 5, QStringLiteral("EV1.3")));
    // The formula puts in the operand's own formula, with its brackets, instead of the name EC1.1.
    EXPECT_EQ(w->Item(1, 6)->Value(), QStringLiteral("((EV1.1 & EV1.2) & EV1.3)"));
    EXPECT_TRUE(prompts.messages.empty());
    // A's second operand := B would close a cycle.
    w->SelectCombination(0);
    // EC1.2 is offered in the list, and the refusal comes after the pick. B already uses A, so A
    // using B would make each depend on the other, and the formula would never end.
    ASSERT_TRUE(PickIn(w, 0, 5, QStringLiteral("EC1.2")));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Combination event EC1.2 cannot be used in combination event EC1.1, "
                                                    "since it already uses EC1.1."});
    const KST_EventComb* a = Core().Engine(0)->EventSet()->GetCombination(0);
    // The model keeps the old operand, position 1 in the event list (EV1.2), and the grid below
    // goes back to showing it.
    EXPECT_EQ(a->ref2.type, kKindTrackingEvent);
    EXPECT_EQ(a->ref2.index, 1);
    EXPECT_EQ(w->Item(0, 5)->Value(), QStringLiteral("EV1.2 \"Event 1.2\""));
    // NOT hides the second operand and reads " !(...)".
    ASSERT_TRUE(PickIn(w, 0, 3, QStringLiteral("NOT")));
    // NOT takes one operand, so the second has no meaning and its row is hidden.
    EXPECT_TRUE(w->Item(0, 5)->IsHidden());
    EXPECT_EQ(w->Item(0, 6)->Value(), QStringLiteral(" !(EV1.1)"));
    // B was not touched, yet its text follows the change in A. The space before "!" belongs to the
    // NOT text, hence the gap after the bracket.
    EXPECT_EQ(w->Item(1, 6)->Value(), QStringLiteral("( !(EV1.1) & EV1.3)"));
    SaveScreenshot(*w, QStringLiteral("combination-window.png"));

    // An undefined combination is no operand; the events it is made of cannot be deleted.
    w->SelectCombination(1);
    // B loses its first operand but still refers to EV1.3 as its second.
    ASSERT_TRUE(PickIn(w, 1, 4, QStringLiteral("Please Select")));
    CTrackEventsPropWnd* events = Window(0);
    // Position 2 is EV1.3. Being named by a half-defined combination is enough to block its
    // deletion; the "#2" in the message is B's position counted from 1.
    events->SelectEvent(2);
    prompts.messages.clear();
    ASSERT_TRUE(Trigger(0, CTrackEventsPropWnd::kCmdDeleteEvent));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot delete selected event, since it is included into the "
                                                    "Combination Event #2 of this video source."});
    EXPECT_EQ(Core().Engine(0)->GetEventCount(), 3);
}

TEST_F(CombinationWindows, SourceCombinationsFollowInStepWithEachSourcesOwnEvents) {
    OpenSources(2);
    AddEvents(2);
    // Both events were added through source 0, so this proves that the second source followed
    // before the combinations are tested.
    ASSERT_EQ(Core().Engine(1)->GetEventCount(), 2);
    CEventCombLitePropPane* p1 = SourcePane(0);
    CEventCombLitePropPane* p2 = SourcePane(1);
    ASSERT_TRUE(Run(p1, CEventCombLitePropWnd::kCmdAdd));
    ASSERT_EQ(Core().Engine(1)->EventSet()->Combinations().size(), 1u);
    ASSERT_TRUE(PickIn(p1->Window(), 0, 4, QStringLiteral("EV1.2")));
    const KST_EventComb* other = Core().Engine(1)->EventSet()->GetCombination(0);
    // The choice is carried over by position, not by name: the second event of source 0 becomes
    // the second event of source 1, which that source shows as EV2.2.
    EXPECT_EQ(other->operand1, Core().Engine(1)->GetEvent(1));
    EXPECT_EQ(p2->Window()->Item(0, 4)->Value(), QStringLiteral("EV2.2 \"Event 2.2\""));
    ASSERT_TRUE(PickIn(p1->Window(), 0, 3, QStringLiteral("OR")));
    EXPECT_EQ(other->operation, kCombOr);
    // The output line stays per source, and a line in use is refused.
    ASSERT_TRUE(PickIn(p1->Window(), 0, 7, QStringLiteral("High True Output 1")));
    // The line is not copied like the operands and the operation, because one line can serve a
    // single event; a copy would collide with source 0 at once.
    EXPECT_EQ(other->outputLine, -1);
    prompts.messages.clear();
    // Lines are shared between the sources, so the message names an owner that belongs to the
    // other source.
    ASSERT_TRUE(PickIn(p2->Window(), 0, 7, QStringLiteral("High True Output 1")));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Output \"HTO1\" cannot be used, since it is already in use by "
                                                    "Combination Event EC1.1 \"Comb 1.1\""});
    // After the refusal the model has no line, and the grid shows none either.
    EXPECT_EQ(other->outputLine, -1);
    EXPECT_EQ(p2->Window()->Item(0, 7)->Value(), QStringLiteral("Please Select"));
}

TEST_F(CombinationWindows, GlobalOperandsSpanTheSourcesAndDeletionKeepsTheReferences) {
    OpenSources(2);
    AddEvents(1);
    CEventCombLitePropPane* p1 = SourcePane(0);
    // Leaves one undefined combination in each source, needed below for the choices and for the
    // refusal.
    ASSERT_TRUE(Run(p1, CEventCombLitePropWnd::kCmdAdd));
    CEventCombPropPane* pane = GlobalPane();
    CEventCombPropWnd* w = pane->Window();
    // With NOT chosen first, one operand is enough to define a combination. Each must be defined
    // before the next Add, which is refused after an unfinished one.
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(Run(pane, CEventCombPropWnd::kCmdAdd));
        ASSERT_TRUE(PickIn(w, k, 3, QStringLiteral("NOT")));
        ASSERT_TRUE(PickIn(w, k, 4, QStringLiteral("EV1.1")));
    }
    // The choices run from single events through per-source combinations to global ones. EC2 is
    // missing because this is its own list; the undefined EC1.1 and EC2.1 are offered and refused
    // when picked.
    EXPECT_EQ(Choices(w, 1, 4), (QStringList{"Please Select", "EV1.1 \"Event 1.1\"", "EV2.1 \"Event 2.1\"",
                                             "EC1.1 \"Comb 1.1\"", "EC2.1 \"Comb 2.1\"", "EC1 \"Comb. 1\"",
                                             "EC3 \"Comb. 3\""}));
    // An undefined per-source combination is refused, the first operand's text without full stop.
    prompts.messages.clear();
    w->SelectCombination(0);
    ASSERT_TRUE(PickIn(w, 0, 4, QStringLiteral("EC1.1")));
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Combination event EC1.1 cannot be used in other combination events, since its own events "
                              "are undefined. Please select events for the combination event EC1.1 first"});
    // The first uses the third; the second goes; the first still uses the same one, now second.
    ASSERT_TRUE(PickIn(w, 0, 3, QStringLiteral("AND")));
    ASSERT_TRUE(PickIn(w, 0, 5, QStringLiteral("EC3")));
    // Two spaces follow the "&": one from the AND text and one from the NOT text of EC3.
    EXPECT_EQ(w->Item(0, 6)->Value(), QStringLiteral("(EV1.1 &  !(EV1.1))"));
    w->SelectCombination(2);
    prompts.messages.clear();
    // EC3 is the second operand of the first combination, so it must stay.
    ASSERT_TRUE(Run(pane, CEventCombPropWnd::kCmdDelete));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot delete selected combination event, since it is included into "
                                                    "the Global Combination Event #1."});
    // Kept from before the deletion, to show that the record itself survives and just its position
    // changes.
    const KST_EventComb* third = Core().GlobalEventModel().GetCombination(2);
    w->SelectCombination(1);
    // Nothing refers to EC2, so it can go.
    ASSERT_TRUE(Run(pane, CEventCombPropWnd::kCmdDelete));
    ASSERT_EQ(Core().GlobalEventModel().Combinations().size(), 2u);
    const KST_EventComb* first = Core().GlobalEventModel().GetCombination(0);
    // The stored position drops from 2 to 1 and the pointer still names the same record. With the
    // position left at 2, the reference would point past the end of the list.
    EXPECT_EQ(first->ref2.index, 1);
    EXPECT_EQ(first->operand2, third);
    // The caption keeps number 3 at position 1, since the number comes from the id and not from
    // the place in the list.
    EXPECT_EQ(w->Item(1, 0)->Caption(), QStringLiteral("Event Combination EC3"));
    EXPECT_EQ(w->Item(0, 5)->Value(), QStringLiteral("EC3 \"Comb. 3\""));
}

} // namespace
} // namespace kst::test
