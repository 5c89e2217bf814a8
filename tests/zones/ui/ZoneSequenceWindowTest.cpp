// The zone-sequence window through its toolbar and grid: steps and their zone choices, names, and
// sequences and steps kept alike in a second tracking source.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include "SceneFixture.h"

#include "zones/ui/CZoneSeqPropPane.h"
#include "zones/ui/CZoneSeqPropWnd.h"

namespace kst {
namespace {

using S = CZoneSeqPropWnd;

// Adds the zone-sequence pane to the scene fixture. Rows are addressed by sequence, step and
// field: sequences count from 0, steps from 1, and step 0 stands for the sequence's own rows. The
// Press declared here hides the fixture's overload for the scene pane.
class ZoneSequenceWindowTest : public SceneFixture {
protected:
    // Returns the pane and not its window, because the tests press its toolbar buttons as well as
    // use its grid. Gives null, with a failure recorded, when the pane is missing.
    CZoneSeqPropPane* ShowSequences(int source = 0)
    {
        const int id = FamilyPaneIds(SourceFamily::ZoneSequences)[static_cast<size_t>(source)];
        frame->PresentPane(id);
        auto* pane = dynamic_cast<CZoneSeqPropPane*>(frame->FindPane(id));
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the null return follows by hand.
        EXPECT_NE(pane, nullptr);
        if (pane == nullptr) {
            return nullptr;
        }
        if (QDockWidget* dock = pane->DockingPane()) {
            dock->setFloating(true);
            dock->resize(380, 700);
        }
        // The window pointer is tested first, as the window may not exist until the pane has been
        // shown.
        EXPECT_TRUE(RunUntil([&] { return pane->Window() != nullptr && pane->Window()->isVisible(); }));
        QApplication::processEvents();
        return pane;
    }
    // A failed ASSERT in here ends just this helper; the calling test goes on after it.
    void Press(CZoneSeqPropPane& pane, int id)
    {
        // The buttons' states are brought up to date first. Triggering a disabled action does
        // nothing in Qt, so without the check below a blocked command would go unnoticed here.
        pane.UpdateToolbar();
        QAction* a = pane.Action(id);
        ASSERT_NE(a, nullptr) << id;
        ASSERT_TRUE(a->isEnabled()) << id;
        a->trigger();
        QApplication::processEvents();
    }
    // Here n counts from 1 while the engine counts steps from 0: Step(w, 0, 3) shows what
    // GetZoneSeqStepZone(0, 2) returns.
    CKSTCustomEnumItem* Step(S& w, int q, int n)
    {
        auto* step = dynamic_cast<CKSTCustomEnumItem*>(w.FindItem(static_cast<uint32_t>(q), static_cast<uint32_t>(n), S::kStep));
        EXPECT_NE(step, nullptr) << q << "," << n;
        return step;
    }
};

// Builds one sequence of three steps over two zones and leaves the last step unset, then checks
// how that step looks and what it blocks until a zone is picked.
TEST_F(ZoneSequenceWindowTest, StepsOfferTheArenasZonesAndAnUnsetStepShowsPleaseSelectInRed)
{
    AddZone(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Left");
    AddZone(std::make_unique<KST_CircleShape>(0, 300.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Right");
    ShowWindow();
    CZoneSeqPropPane* pane = ShowSequences();
    ASSERT_NE(pane, nullptr);
    S& w = *pane->Window();
    Press(*pane, S::kCmdAddSequence);
    ASSERT_EQ(engine->GetZoneSeqCount(), 1);
    ASSERT_NE(w.FindItem(0, 0, S::kCategory), nullptr);
    EXPECT_EQ(w.FindItem(0, 0, S::kCategory)->Caption().toStdString(), "Sequence " + engine->GetZoneSeqShortName(0));
    for (int n = 1; n <= 3; ++n) {
        // A row of the sequence is selected before each press, so the command has a sequence to
        // add the step to.
        w.Grid().SelectItem(w.FindItem(0, 0, S::kName));
        Press(*pane, S::kCmdAddZone);
        // The third step is left without a choice on purpose; the checks on the unset step below
        // need it.
        if (n < 3) {
            ASSERT_TRUE(w.Grid().PickChoice(Step(w, 0, n), n)) << n; // Left, then Right
        }
    }
    ASSERT_EQ(engine->GetZoneSeqStepCount(0), 3);
    // Choices are one ahead of zone indexes, because an entry stands before the zones: choice 1 is
    // stored as zone 0 and choice 2 as zone 1.
    EXPECT_EQ(engine->GetZoneSeqStepZone(0, 0), 0);
    EXPECT_EQ(engine->GetZoneSeqStepZone(0, 1), 1);
    CKSTCustomEnumItem* unset = Step(w, 0, 3);
    // Two zones and the entry before them make three choices.
    ASSERT_EQ(unset->ConstraintCount(), 3);
    EXPECT_EQ(unset->ConstraintText(1), QStringLiteral("ZS1.1 \"Left\""));
    EXPECT_EQ(unset->Value(), QStringLiteral("Please Select"));
    EXPECT_EQ(unset->TextColor(), QColor(255, 0, 0));
    EXPECT_NE(Step(w, 0, 1)->TextColor(), QColor(255, 0, 0));
    // The count takes in the step that has no zone yet.
    EXPECT_EQ(w.FindItem(0, 0, S::kZones)->Value(), QStringLiteral("3"));

    // Another sequence waits for the last step's zone; forced, the command says why.
    pane->UpdateToolbar();
    EXPECT_FALSE(pane->Action(S::kCmdAddSequence)->isEnabled());
    prompts.messages.clear();
    // The handler is called directly, since the disabled button cannot reach it. It must refuse on
    // its own and give the reason.
    w.OnAddSequence();
    EXPECT_EQ(Texts(), std::vector<std::string>{"C949 Can not add new sequence since the last zone in the previously "
                                                "added sequence is undefined."});
    // Choice 2 is "Right" again, the zone of the step before, so the same zone twice in a row is
    // accepted.
    ASSERT_TRUE(w.Grid().PickChoice(Step(w, 0, 3), 2));
    EXPECT_NE(Step(w, 0, 3)->TextColor(), QColor(255, 0, 0));
    pane->UpdateToolbar();
    EXPECT_TRUE(pane->Action(S::kCmdAddSequence)->isEnabled());
    SaveScreenshot(w, QStringLiteral("scene_zone_sequence_three_steps.png"));
    SaveScreenshot(*ShowWindow(), QStringLiteral("scene_window_zones_of_the_sequence.png"));

    // Renamed zones show in the choices at once.
    ASSERT_TRUE(ShowWindow()->Grid().EnterText(ShowWindow()->FindItem(1, 0, 0, W::kZoneName), QStringLiteral("Nest")));
    // The rename was made in the scene window and the sequence grid is not refilled here, so the
    // new text has to arrive by itself.
    EXPECT_EQ(Step(w, 0, 1)->ConstraintText(1), QStringLiteral("ZS1.1 \"Nest\""));
}

// Two sequences are needed, so that the first can be given the name of the second.
TEST_F(ZoneSequenceWindowTest, NamesMustBeGivenUniqueAndStorable)
{
    AddZone(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Left");
    ShowWindow();
    CZoneSeqPropPane* pane = ShowSequences();
    ASSERT_NE(pane, nullptr);
    S& w = *pane->Window();
    // The step is added and given its zone within the loop, because the next sequence cannot be
    // added while the last step of the previous one is unset.
    for (int q = 0; q < 2; ++q) {
        Press(*pane, S::kCmdAddSequence);
        w.Grid().SelectItem(w.FindItem(static_cast<uint32_t>(q), 0, S::kName));
        Press(*pane, S::kCmdAddZone);
        ASSERT_TRUE(w.Grid().PickChoice(Step(w, q, 1), 1));
    }
    // Without a tracking mode a sequence's own rows are read-only; a mode opens them.
    EXPECT_FALSE(w.Grid().EnterText(w.FindItem(0, 0, S::kName), QStringLiteral("Early")));
    // The mode is set in the source's control and the window is then told of it in a separate
    // call, which opens the name rows for the cases below.
    frame->Core().Control().ApplyTrackingMode(1);
    w.EnableForTrackingMode(1);
    // The names given to new sequences are read from the engine, so the test does not depend on
    // how they are formed.
    const std::string other = engine->GetZoneSeqName(1);
    struct Case {
        std::string typed;
        const char* message;
        std::string stored;
    };
    // Taken before the cases run, as the last one changes it. The three refused names must all
    // leave this one in place.
    const std::string first = engine->GetZoneSeqName(0);
    const Case cases[] = {
        {"", "Sequence name can't be blank.", first},
        {other, "Sequence name must be unique.", first},
        {"In/Out", "Sequence name can not contain '/', tab or line break characters.", first},
        {"Round trip", nullptr, "Round trip"},
    };
    for (const Case& c : cases) {
        prompts.messages.clear();
        ASSERT_TRUE(w.Grid().EnterText(w.FindItem(0, 0, S::kName), QString::fromStdString(c.typed)));
        // Comparing the whole list checks number and wording together: exactly one message for a
        // refused name, none for an accepted one.
        EXPECT_EQ(Texts(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.typed;
        EXPECT_EQ(engine->GetZoneSeqName(0), c.stored);
        EXPECT_EQ(w.FindItem(0, 0, S::kName)->Value().toStdString(), c.stored);
    }
}

// Works in the first source's pane alone and expects the second source's engine to follow each
// step, then reads both back from the overlay.
TEST_F(ZoneSequenceWindowTest, SequencesAndStepsFollowInTheSecondSourceAndReachTheOverlay)
{
    ASSERT_TRUE(frame->OpenAndPlay(1, QString::fromStdString(DemoVideo())));
    frame->Core().OnStopFile();
    SourceEngine* second = frame->Core().Engine(1);
    ASSERT_NE(second, nullptr);
    // Opens the second source's settings for editing, as the fixture does for the first.
    second->retrack = true;
    AddZone(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3), "Left");
    {
        // The fixture's AddZone serves the first source only, so the second gets its zone by hand,
        // under its own engine's lock.
        platform::ScopedLock lock(second->Lock());
        auto zone = std::make_unique<KST_BasicZOI>(1);
        // The two zones have different names, yet the step is expected to hold index 0 in both
        // sources.
        zone->name = "Left 2";
        zone->shortName = "ZS2.1";
        zone->AddShape(std::make_unique<KST_CircleShape>(1, 100.0f, 100.0f, 20.0f, 20.0f, 0.0f, 3));
        second->LiveArena()->AddZone(std::move(zone));
        second->UpdateEventsZoneCount();
    }
    // Stored once both zones stand but before any sequence exists, so a sequence found when the
    // file is loaded must have come from the updates that follow.
    const std::string overlay = StoreOverlay();
    ShowWindow();
    CZoneSeqPropPane* pane = ShowSequences();
    ASSERT_NE(pane, nullptr);
    S& w = *pane->Window();
    Press(*pane, S::kCmdAddSequence);
    EXPECT_EQ(second->GetZoneSeqCount(), 1);
    w.Grid().SelectItem(w.FindItem(0, 0, S::kName));
    Press(*pane, S::kCmdAddZone);
    EXPECT_EQ(second->GetZoneSeqStepCount(0), 1);
    ASSERT_TRUE(w.Grid().PickChoice(Step(w, 0, 1), 1));
    EXPECT_EQ(second->GetZoneSeqStepZone(0, 0), 0) << "the step's zone follows in the second source";

    ASSERT_TRUE(frame->Core().Loader()->LoadBinarySettings(overlay, false));
    // The engines are asked for again after loading, and both must have the sequence, its step and
    // the step's zone.
    for (int s : {0, 1}) {
        SourceEngine* e = frame->Core().Engine(s);
        ASSERT_EQ(e->GetZoneSeqCount(), 1) << s;
        ASSERT_EQ(e->GetZoneSeqStepCount(0), 1) << s;
        EXPECT_EQ(e->GetZoneSeqStepZone(0, 0), 0) << s;
    }

    // Deleting the step there too.
    w.RefillGrid();
    // With the sequence's zones row selected, the delete command takes its one step, and the count
    // must fall from 1 to 0 in both sources.
    w.Grid().SelectItem(w.FindItem(0, 0, S::kZones));
    Press(*pane, S::kCmdDeleteZone);
    EXPECT_EQ(frame->Core().Engine(0)->GetZoneSeqStepCount(0), 0);
    EXPECT_EQ(frame->Core().Engine(1)->GetZoneSeqStepCount(0), 0);
}

} // namespace
} // namespace kst
