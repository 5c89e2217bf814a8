/*
 * Checks how combination events are linked, evaluated, named and tied to output lines. A
 * combination holds references (kind, source, index), which SetCombOperand or ResolveAllOperands
 * turn into operand pointers; evaluation then works out active state, counts and times from those
 * pointers at a given frame time. Program joins two sources to one GlobalEvents for most tests,
 * while a few build a single SourceHarness. Many tests run a table of cases, and the simulated
 * output of source 0 keeps the line changes by frame for comparison.
 */
#include <gtest/gtest.h>

#include "EventTestHarness.h"
#include "events/CombinationEvaluator.h"
#include "events/CombinationFormula.h"
#include "events/GlobalEvents.h"
#include "foundation/MorvLog.h"

namespace kst {
namespace {

using test::SourceHarness;

// Keeps the warnings in order; tests clear it before each case to see exactly what one call said.
struct RecordingSink : EventWarningSink {
    std::vector<std::string> texts;
    void ShowWarning(const std::string& t) override { texts.push_back(t); }
};

// Takes the kind first, although the struct is filled as index, source, type. A source of -1 means
// none, as for a global combination.
CombOperandRef Ref(int type, int index, int source = -1) { return {index, source, type}; }

// Two sources registered with one program-wide event model.
struct Program {
    SourceHarness s0;
    platform::RecursiveLock lock1;
    // Both sources and the global model work on the output lines of s0, so a line taken by one is
    // seen by the others. s0 must therefore be declared before them.
    SourceEventSet s1{1, lock1, s0.outputs};
    GlobalEvents global{s0.outputs};
    RecordingSink sink;
    Program() {
        global.RegisterSource(&s0.set);
        global.RegisterSource(&s1);
        global.SetWarningSink(&sink);
    }
    ~Program() {
        global.UnregisterSource(&s1);
        global.UnregisterSource(&s0.set);
    }
    // Adds a global combination and sets both operands; the -1 says that it belongs to no source.
    // A reference to a combination that does not exist yet is accepted, but its pointer is only
    // found by a later ResolveAllOperands. A default second reference leaves that operand unset.
    KST_EventComb& Comb(int op, CombOperandRef a, CombOperandRef b = {}) {
        KST_EventComb& c = *global.GetCombination(global.AddGlobalEventComb());
        c.operation = op;
        EXPECT_TRUE(global.SetCombOperand(c, -1, 1, a));
        EXPECT_TRUE(global.SetCombOperand(c, -1, 2, b));
        return c;
    }
    // Only the frame time differs between calls, so the times a combination adds up come from the
    // steps between successive values of t.
    void Evaluate(double t) {
        EventFrameContext ctx = s0.ctx;
        ctx.frameTime = t;
        global.EvaluateGlobalCombinations(ctx);
    }
};

// Bit k of the loop counter is the state of event k, which covers all eight inputs. For bits = 3,
// A and B are on and C is off: combination 1 and combination 5 are both true, so their XOR in 0 is
// false, and 6 (0 OR NOT A) is false too.
TEST(CombinationTest, TruthTableWithNesting) {
    Program p;
    for (int k = 0; k < 3; ++k) p.s0.Add(); // A, B, C on source 0
    const auto ev = [](int i) { return Ref(kKindTrackingEvent, i, 0); };
    // The nested combination comes first in the list and refers to one defined after it.
    p.Comb(kCombXor, Ref(kKindGlobalComb, 1), Ref(kKindGlobalComb, 5)); // 0: (A AND B) XOR (NOT C)
    p.Comb(kCombAnd, ev(0), ev(1));                                     // 1
    p.Comb(kCombOr, ev(0), ev(1));                                      // 2
    p.Comb(kCombNot, ev(0));                                            // 3
    p.Comb(kCombXor, ev(0), ev(1));                                     // 4
    p.Comb(kCombNot, ev(2));                                            // 5
    p.Comb(kCombOr, Ref(kKindGlobalComb, 0), Ref(kKindGlobalComb, 3));  // 6: nested twice
    p.global.ResolveAllOperands();
    for (int bits = 0; bits < 8; ++bits) {
        const bool a = bits & 1, b = bits & 2, c = bits & 4;
        for (int k = 0; k < 3; ++k) p.s0.set.GetEvent(k)->state.active = (bits >> k) & 1;
        p.Evaluate(1.0 + bits);
        const bool expected[] = {(a && b) != !c, a && b, a || b, !a, a != b, !c, ((a && b) != !c) || !a};
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(p.global.GetCombination(k)->state.active.Get() != 0, expected[k])
                << "combination " << k << " a=" << a << " b=" << b << " c=" << c;
        }
        const auto snapshot = p.global.GetGlobalCombSnapshot();
        ASSERT_EQ(snapshot.size(), 7u);
        EXPECT_EQ(snapshot[0].active != 0, expected[0]);
    }
}

// Frames are 0.5 s apart, from 1.0 to 4.0. A AND B is on in frames 1-2 and 4-6, so it rises twice.
// The first frame adds no time, the second adds 0.5 s and the later episode 3 x 0.5 = 1.5 s, 2.0 s
// in all. NOT A rises in frames 3 and 7.
TEST(CombinationTest, CountsTimesAndIncompleteOperands) {
    Program p;
    p.s0.Add();
    p.s0.Add();
    KST_EventComb& both = p.Comb(kCombAnd, Ref(kKindTrackingEvent, 0, 0), Ref(kKindTrackingEvent, 1, 0));
    KST_EventComb& half = p.Comb(kCombAnd, Ref(kKindTrackingEvent, 0, 0));
    KST_EventComb& notA = p.Comb(kCombNot, Ref(kKindTrackingEvent, 0, 0));
    p.global.SetGlobalCombOutputLine(true, 1, 9);
    // Set after the line is assigned, because an assignment that follows polarity may change the
    // signal type.
    half.signalType = 2;
    KST_TrackEvent& a = *p.s0.set.GetEvent(0);
    KST_TrackEvent& b = *p.s0.set.GetEvent(1);
    const bool pattern[][2] = {{1, 1}, {1, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 0}};
    double t = 0.5;
    for (const auto& ab : pattern) {
        a.state.active = ab[0];
        b.state.active = ab[1];
        p.Evaluate(t += 0.5);
    }
    EXPECT_EQ(both.state.count, 2);
    // A rising edge counts from the previous frame; the very first evaluation has no step.
    EXPECT_NEAR(both.state.episodeTime, 1.5, 1e-12);
    EXPECT_NEAR(both.state.cumulativeTime, 2.0, 1e-12);
    EXPECT_FALSE(half.state.active.Get());
    EXPECT_EQ(half.state.count, 0);
    EXPECT_TRUE(p.s0.sim->History(9).size() == 1); // only the configuration write
    EXPECT_EQ(notA.state.count, 2);
}

// Deleting an operand must not leave the line on. Frame f is at f x 0.5 s. With signal type 2 the
// line drops in frame 2, the first evaluation after the deletion. With type 0 the 1.5 s pulse runs
// out its time: frame 4 is exactly 1.5 s after the start and still on, frame 5 is the first beyond
// it.
TEST(CombinationTest, VanishedOperandDrivesTheLineIdle) {
    struct Case {
        int signalType;
        std::vector<std::pair<int64_t, int>> history;
    };
    const Case cases[] = {{2, {{0, 0}, {1, 1}, {2, 0}}}, {0, {{0, 0}, {1, 1}, {5, 0}}}};
    for (const Case& c : cases) {
        Program p;
        p.s0.Add();
        p.s0.Add();
        p.Comb(kCombAnd, Ref(kKindTrackingEvent, 0, 0), Ref(kKindTrackingEvent, 1, 0));
        KST_EventComb& comb = *p.global.GetCombination(0);
        comb.signalType = c.signalType;
        comb.pulseDuration = 1.5;
        p.global.SetGlobalCombOutputLine(false, 0, 10);
        p.s0.set.GetEvent(0)->state.active = 1;
        p.s0.set.GetEvent(1)->state.active = 1;
        p.s0.sim->SetFrame(1);
        p.Evaluate(0.5);
        ASSERT_TRUE(p.s0.outputs.IsLineActive(10));
        p.s0.set.DeleteTrackingEvent(1);
        EXPECT_EQ(comb.operand2, nullptr);
        for (int f = 2; f <= 8; ++f) {
            p.s0.sim->SetFrame(f);
            p.Evaluate(f * 0.5);
        }
        EXPECT_FALSE(comb.state.active.Get());
        EXPECT_EQ(p.s0.sim->History(10), c.history) << c.signalType;
    }
}

TEST(CombinationTest, CyclesAreRefusedAndRepairedAtLoad) {
    Program p;
    p.s0.Add();
    KST_EventComb& x = p.Comb(kCombAnd, Ref(kKindTrackingEvent, 0, 0), Ref(kKindGlobalComb, 1));
    KST_EventComb& y = p.Comb(kCombOr, Ref(kKindTrackingEvent, 0, 0));
    p.global.ResolveAllOperands(); // x's second operand now names y
    ASSERT_EQ(x.operand2, &y);
    // y := ... OR x would close x -> y -> x; x using itself likewise.
    EXPECT_FALSE(p.global.SetCombOperand(y, -1, 2, Ref(kKindGlobalComb, 0)));
    EXPECT_FALSE(p.global.SetCombOperand(x, -1, 1, Ref(kKindGlobalComb, 0)));
    EXPECT_EQ(y.operand2, nullptr);
    EXPECT_FALSE(y.ref2.IsSet());
    EXPECT_EQ(x.operand1, p.s0.set.GetEvent(0));

    // A settings file whose references form a cycle through a per-source combination.
    KST_EventComb& local = *p.s0.set.GetCombination(p.s0.set.AddSourceEventComb());
    local.operation = kCombNot;
    // Writing the references directly goes round the check in SetCombOperand. y now uses local and
    // local uses y, a loop that only ResolveAllOperands can find.
    local.ref1 = Ref(kKindGlobalComb, 1);
    y.ref2 = Ref(kKindSourceComb, 0, 0);
    // The log is shared by the whole process, so only entries after this index belong to the call.
    const int64_t before = MorvLog::Instance().GetLastIndex();
    p.global.ResolveAllOperands();
    int repaired = 0;
    for (int64_t i = before + 1; i <= MorvLog::Instance().GetLastIndex(); ++i) {
        if (MorvLog::Instance().GetCode(i) == "C425") ++repaired;
    }
    EXPECT_EQ(repaired, 1);
    // The loop is cut at one link only. The test accepts any of the three, since which one goes
    // depends on the order of resolving.
    const int cleared = (x.operand2 == nullptr) + (y.operand2 == nullptr) + (local.operand1 == nullptr);
    EXPECT_EQ(cleared, 1);
    p.s0.set.GetEvent(0)->state.active = 1;
    p.Evaluate(1.0); // terminates

    // A graph damaged behind the checks' back still evaluates, to false, within the depth limit.
    KST_EventComb loop1, loop2;
    loop1.operation = loop2.operation = kCombNot;
    loop1.operand1 = &loop2;
    loop2.operand1 = &loop1;
    (void)EvaluateCombinationTree(&loop1);
    (void)EvaluateCombinationTree(&loop2); // returns instead of exhausting the stack
}

TEST(CombinationTest, OutputLineRuleAndItsWarningText) {
    Program p;
    p.s0.Add();
    p.s0.set.AssignEventOutputLine(0, 3, kKindTrackingEvent);
    p.global.AddGlobalEventComb();
    p.global.AddGlobalEventComb();
    p.global.GetCombination(0)->outputLine = 3;
    p.s1.AddSourceEventComb();
    p.s1.AssignEventOutputLine(0, 8, kKindSourceComb);
    struct Case {
        // index, type and source name the one asking for the line, not its present owner.
        int line, index, type, source;
        const char* text; // nullptr: free
    };
    const Case cases[] = {
        {3, 1, kKindGlobalComb, -1, "Output \"LTO3\" cannot be used, since it is already in use by Event EV1.1 \"Event 1.1\""},
        {8, 1, kKindGlobalComb, -1,
         "Output \"HTO4\" cannot be used, since it is already in use by Combination Event EC2.1 \"Comb 2.1\""},
        {3, 0, kKindTrackingEvent, 0, "Output \"LTO3\" cannot be used, since it is already in use by Combination Event EC1 \"Comb. 1\""},
        {8, 0, kKindSourceComb, 1, nullptr}, // its own line
        {5, 0, kKindTrackingEvent, 0, nullptr},
    };
    for (const Case& c : cases) {
        p.sink.texts.clear();
        EXPECT_EQ(p.global.IsOutputLineInUse(c.line, c.index, c.type, c.source), c.text != nullptr);
        if (c.text) {
            ASSERT_EQ(p.sink.texts.size(), 1u);
            EXPECT_EQ(p.sink.texts[0], c.text);
        } else {
            EXPECT_TRUE(p.sink.texts.empty());
        }
    }
}

// Names are compared across sources, and combinations of a source against global ones, letter by
// letter. The asker's own entry is left out, and its kind decides the warning text. An input event
// may carry a tracking event's name.
TEST(CombinationTest, NameRule) {
    Program p;
    p.s0.Add();
    p.s1.AddTrackingEvent();
    p.s1.AddSourceEventComb();
    p.global.AddGlobalEventComb();
    struct Case {
        int index, source, type;
        const char* name;
        bool unique;
        const char* warning;
    };
    const Case cases[] = {
        {0, 0, kKindTrackingEvent, "Event 1.1", true, nullptr}, // its own name
        {0, 0, kKindTrackingEvent, "Event 2.1", false, "Event name must be unique."},
        {0, 1, kKindSourceComb, "Comb. 1", false, "Event combination name must be unique."},
        {0, -1, kKindGlobalComb, "Comb 2.1", false, "Event combination name must be unique."},
        {0, -1, kKindGlobalComb, "comb. 1", true, nullptr}, // case matters
        {0, -1, kKindInputEvent, "Event 1.1", true, nullptr},
    };
    for (const Case& c : cases) {
        p.sink.texts.clear();
        EXPECT_EQ(p.global.CheckEventNameUnique(c.index, c.source, c.type, c.name), c.unique) << c.name;
        EXPECT_EQ(p.sink.texts, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
}

// At most one of the nine sources may lead. Configuration 1 takes the leader index, 2 takes the
// first file, and 0 takes none; a leader of -1 matches no source.
TEST(CombinationTest, OneSourceLeadsTheGlobalCombinations) {
    struct Case {
        int configuration, leader, firstFile;
        std::vector<int> leading;
    };
    const Case cases[] = {{1, 2, 0, {2}}, {2, 2, 1, {1}}, {0, 2, 1, {}}, {1, -1, 0, {}}};
    for (const Case& c : cases) {
        std::vector<int> leading;
        for (int s = 0; s < 9; ++s) {
            if (GlobalEvents::IsGlobalCombinationLeader(s, c.configuration, c.leader, c.firstFile)) leading.push_back(s);
        }
        EXPECT_EQ(leading, c.leading);
    }
}

// References are renumbered while combination 2 still exists, and only then is it deleted. The
// reference to 3 becomes 2 but keeps pointing at the same object, and the reference to 2 is
// cleared. Short names do not move with the index: the former number 4 sits at 3 and is still EC5.
TEST(CombinationTest, DeletingAGlobalCombinationRenumbersReferences) {
    Program p;
    for (int k = 0; k < 5; ++k) p.global.AddGlobalEventComb();
    KST_EventComb& user = *p.global.GetCombination(0);
    ASSERT_TRUE(p.global.SetCombOperand(user, -1, 1, Ref(kKindGlobalComb, 3)));
    ASSERT_TRUE(p.global.SetCombOperand(user, -1, 2, Ref(kKindGlobalComb, 2)));
    KST_TrackEventBasic* formerThree = user.operand1;
    p.global.RenumberGlobalCombReferences(2);
    p.global.DeleteGlobalEventComb(2);
    EXPECT_EQ(user.ref1.index, 2);
    EXPECT_EQ(user.operand1, formerThree);
    EXPECT_EQ(p.global.GetCombination(2), formerThree);
    EXPECT_FALSE(user.ref2.IsSet());
    EXPECT_EQ(user.operand2, nullptr);
    EXPECT_EQ(p.global.GetCombination(3)->shortName, "EC5");
}

// NOT of an idle event is true, so a single evaluation gives a count of 1 and a skipped one leaves
// 0. The reset before each kind keeps the counts apart.
TEST(CombinationTest, SourceCombinationsOnlyWithFloatOutputKinds) {
    SourceHarness h;
    h.Add();
    KST_EventComb& c = *h.set.GetCombination(h.set.AddSourceEventComb());
    c.operation = kCombNot;
    c.operand1 = h.set.GetEvent(0);
    for (int kind : {0, 3, 5, 6}) {
        c.ResetState();
        h.ctx.dataOutputKind = kind;
        h.ctx.frameTime = 1.0;
        EvaluateSourceCombinations(h.set, h.ctx);
        EXPECT_EQ(c.state.count, kind >= 5 ? 1 : 0) << kind;
    }
}

TEST(CombinationTest, AssigningALineFollowsItsPolarity) {
    struct Case {
        bool follow;
        int signalType;
        int line;
        int storedLine;
        int signalAfter;
    };
    const Case cases[] = {
        {true, 2, 2, 2, 1},   // "Level" on a low-true line
        {true, 1, 8, 8, 2},   // on a high-true line
        {true, 0, 8, 8, 0},   // a pulse stays a pulse
        {false, 2, 2, 2, 2},  // settings readers keep what the file says
        {true, 2, -1, -1, 2}, // none
        {false, 1, 14, -1, 1},
    };
    for (const Case& c : cases) {
        SourceHarness h;
        GlobalEvents g(h.outputs);
        g.AddGlobalEventComb();
        g.GetCombination(0)->signalType = c.signalType;
        g.SetGlobalCombOutputLine(true, 0, 5);
        g.GetCombination(0)->signalType = c.signalType;
        g.SetGlobalCombOutputLine(c.follow, 0, c.line);
        EXPECT_EQ(g.GetCombination(0)->outputLine, c.storedLine);
        EXPECT_EQ(g.GetCombination(0)->signalType, c.signalAfter);
        EXPECT_FALSE(h.outputs.IsLineInUse(5)); // the previous line is released
        if (c.storedLine >= 0) {
            EXPECT_TRUE(h.outputs.IsLineInUse(c.storedLine));
            EXPECT_FALSE(h.outputs.IsLineActive(c.storedLine));
        }
        g.DeleteAllGlobalEventCombs();
        if (c.storedLine >= 0) {
            EXPECT_FALSE(h.outputs.IsLineInUse(c.storedLine));
        }
    }
}

// Recorded sessions name operands by their stored kind, source and index alone; a global
// combination's operand names no source, so a formula over one is not defined.
TEST(CombinationTest, FormulaFromStoredOperands) {
    struct Case {
        int operation;
        CombOperandRef first, second;
        const char* formula;
    };
    const Case cases[] = {
        {kCombNot, Ref(kKindTrackingEvent, 2, 0), {}, "!EV1.3"},
        {kCombNot, Ref(kKindSourceComb, 0, 1), {}, "!EC2.1"},
        {kCombNot, Ref(kKindTrackingEvent, 2, -1), {}, "Not Defined"},
        {kCombAnd, Ref(kKindTrackingEvent, 0, 0), Ref(kKindSourceComb, 4, 2), "EV1.1 & EC3.5"},
        {kCombOr, Ref(kKindTrackingEvent, 0, 1), Ref(kKindTrackingEvent, 1, 1), "EV2.1 | EV2.2"},
        {kCombXor, Ref(kKindSourceComb, 0, 0), Ref(kKindTrackingEvent, 9, 8), "EC1.1 ^ EV9.10"},
        {kCombAnd, Ref(kKindTrackingEvent, 0, 0), {}, "Not Defined"},
        {kCombAnd, Ref(kKindGlobalComb, 0, 3), Ref(kKindGlobalComb, 1, 3), "EC1 & EC2"},
        {kCombAnd, Ref(kKindGlobalComb, 0), Ref(kKindGlobalComb, 1), "Not Defined"},
        {kCombAnd, Ref(kKindInputEvent, 0, 0), Ref(kKindTrackingEvent, 0, 0), " & EV1.1"},
    };
    for (const Case& c : cases) {
        KST_EventComb comb(kKindGlobalComb);
        comb.operation = c.operation;
        comb.ref1 = c.first;
        comb.ref2 = c.second;
        EXPECT_EQ(CombinationFormulaFromIndexes(comb), c.formula) << c.formula;
    }
}

} // namespace
} // namespace kst
