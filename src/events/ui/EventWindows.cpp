// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"

#include "events/ui/EventWindows.h"

#include <memory>

#include "events/EventWarningSink.h"
#include "events/GlobalEvents.h"
#include "events/ui/CEventStatView.h"
#include "events/ui/CInputEventPropWnd.h"
#include "events/ui/CTrackEventsPropWnd.h"
#include "events/ui/CombinationWindows.h"
#include "experiments/ExperimentListAccess.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "shell/CommandStates.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"
#include "shell/SaveSuppression.h"
#include "shell/SettingsStore.h"
#include "shell/ui/FramePanes.h"

namespace kst::EventWindows {

namespace {

class PromptWarnings final : public EventWarningSink {
public:
    void ShowWarning(const std::string& text) override {
        Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning);
    }
};

// Holds the text of the last warning it was given; text_ stays empty when the rule raises none.
class CollectedWarning final : public EventWarningSink {
public:
    void ShowWarning(const std::string& text) override { text_ = text; }
    std::string text_;
};

PromptWarnings g_prompts;
// The sink to return to after a warning was collected. It is null until InstallWarningSink has
// run.
EventWarningSink* g_installed = nullptr;

} // namespace

void InstallWarningSink(GlobalEvents& global)
{
    // g_prompts has static storage, so the pointer handed over here stays valid for the rest of
    // the program.
    g_installed = &g_prompts;
    global.SetWarningSink(g_installed);
}

bool IsOutputLineTaken(GlobalEvents& global, int line, int index, int type, int source, std::string& warning)
{
    // The collector lives on this stack frame, so the installed sink has to be put back before
    // returning, or the model would keep a pointer to a dead object. The sink is swapped for the
    // whole model, so a warning raised by other code in between would land here too.
    CollectedWarning collect;
    global.SetWarningSink(&collect);
    const bool taken = global.IsOutputLineInUse(line, index, type, source);
    global.SetWarningSink(g_installed);
    warning = collect.text_;
    return taken;
}

bool ViewingSessionsAsRecorded(MainFrameCore& core)
{
    return core.Conditions().Files() && core.Experiments().GetMode() == 0;
}

bool MayEditEvents(MainFrameCore& core, int source)
{
    const FrameConditions c = core.Conditions();
    if (c.armed || c.allRecording || c.delayArmed || c.Waiting()) return false;
    if (core.Experiments().GetCurExperimentIndex() < 0) return false;
    // The recording test leaves out the source itself, unlike the one in MayEditInputEvents, which
    // refuses as soon as one source records.
    if (!core.Control().IsNoOtherSourceRecording(source)) return false;
    return !ViewingSessionsAsRecorded(core);
}

bool MayEditInputEvents(MainFrameCore& core)
{
    const FrameConditions c = core.Conditions();
    if (c.armed || c.allRecording || c.delayArmed || c.Waiting() || core.Control().IsAnySourceRecording()) return false;
    if (core.Experiments().GetCurExperimentIndex() < 0) return false;
    return !ViewingSessionsAsRecorded(core);
}

void WriteBlock(MainFrameCore& core, uint16_t id, int a, int b)
{
    // While saving is suppressed the change is not queued for later: the call simply returns, and
    // the block is written by a later call or by a save of the whole overlay.
    if (core.SaveSuppressed().IsSuppressed()) return;
    core.UpdateOverlaySettingsBlock(id, a, b, -1);
}

void SaveWholeOverlay(MainFrameCore& core)
{
    if (core.SaveSuppressed().IsSuppressed() || core.Store() == nullptr) return;
    core.Store()->SaveOverlaySettings();
}

void EventAdded(int source, int e)
{
    // The new event has to appear among the operands of its source's combination window and of the
    // global one, whether or not the statistics view is open.
    OperandListsChanged(source);
    if (CEventStatView* v = CEventStatView::Instance()) v->AddRow(source, e, kKindTrackingEvent);
}

void EventChanged(int source, int e)
{
    if (CEventStatView* v = CEventStatView::Instance()) v->UpdateTypeText(source, e, kKindTrackingEvent);
}

void EventDeleting(int source, int e)
{
    // Runs while index e still names the event, so the view can find the matching row. Called
    // after the removal, e could name the event that moved into its place.
    if (CEventStatView* v = CEventStatView::Instance()) v->DeleteRow(source, e, kKindTrackingEvent);
}

void ResetStatisticsRow(int kind, int source, int index)
{
    // The view takes the kind last, while this function takes it first; all three are plain ints,
    // so the compiler would not notice a swap.
    if (CEventStatView* v = CEventStatView::Instance()) v->ResetRow(source, index, kind);
}

// Names show in the statistics rows too (a rename changes no row but its own).
void OperandNamesChanged(int source)
{
    OperandListsChanged(source);
    if (CEventStatView* v = CEventStatView::Instance()) {
        for (int r = 0; r < v->RowCount(); ++r) {
            int s = -1, i = -1, kind = 0;
            // A negative source updates every row. With source 2, the rows of source 2 and the
            // global combinations are updated, since a global combination can name operands of
            // that source, and a row of source 5 is left alone.
            if (v->GetRowInfo(r, s, i, kind) && (source < 0 || s == source || kind == kKindGlobalComb)) v->UpdateNameText(s, i, kind);
        }
    }
}

// The operand choices of the source's combination window (all of them for the global list) and
// of the global window name the events and combinations as they are now.
void OperandListsChanged(int source)
{
    // Of gives null for a source whose window is not open, so closed windows are passed over; they
    // need no refill here.
    for (int s = 0; s < 9; ++s)
        if (CEventCombLitePropWnd* w = CEventCombLitePropWnd::Of(s); w != nullptr && (source < 0 || s == source))
            w->RefillOperandChoices();
    if (CEventCombPropWnd* g = CEventCombPropWnd::Instance()) g->RefillOperandChoices();
}

void CombinationAdded(int kind, int source, int i)
{
    // A global combination (kind 1) passes -1 and so refills the combination windows of all
    // sources. Kind 3 with source 2 refills the window of source 2 and the global window.
    OperandListsChanged(kind == 1 ? -1 : source);
    if (CEventStatView* v = CEventStatView::Instance()) v->AddRow(source, i, kind);
}

void CombinationChanged(int kind, int source, int i)
{
    if (CEventStatView* v = CEventStatView::Instance()) v->UpdateTypeText(source, i, kind);
}

void CombinationDeleting(int kind, int source, int i)
{
    if (CEventStatView* v = CEventStatView::Instance()) v->DeleteRow(source, i, kind);
}

namespace {

// Every statistics row of the source (and the global rows) takes its texts from the records again.
void RefreshSourceRowTexts(int source)
{
    CEventStatView* v = CEventStatView::Instance();
    // The null test sits in the loop condition, so with the view closed the loop ends before its
    // first pass.
    for (int r = 0; v != nullptr && r < v->RowCount(); ++r) {
        int s = -1, i = -1, kind = 0;
        if (v->GetRowInfo(r, s, i, kind) && s == source) v->UpdateTypeText(s, i, kind);
    }
}

void RefillChoiceLists(int source)
{
    if (CTrackEventsPropWnd* w = CTrackEventsPropWnd::Of(source)) w->RefillChoiceLists();
}

} // namespace

void ZoneRenamed(int source, int zone)
{
    // A rename moves no index, so the choice lists and the names of this one zone are enough.
    // ZoneListChanged has to take all row texts of the source again because indexes may have
    // shifted.
    RefillChoiceLists(source);
    if (CEventStatView* v = CEventStatView::Instance()) v->UpdateZoneNames(source, zone);
}

void ZoneListChanged(int source)
{
    RefillChoiceLists(source);
    RefreshSourceRowTexts(source);
}

void ZoneShapesChanged(int source, int zone)
{
    // Works on the events window alone; neither the choice lists nor the statistics texts are
    // touched, as a shape edit changes no name and no index.
    if (CTrackEventsPropWnd* w = CTrackEventsPropWnd::Of(source)) w->RefreshEventsOfZone(zone);
}

void SequenceRenamed(int source, int sequence)
{
    RefillChoiceLists(source);
    if (CEventStatView* v = CEventStatView::Instance()) v->UpdateSequenceNames(source, sequence);
}

void SequenceListChanged(int source)
{
    RefillChoiceLists(source);
    RefreshSourceRowTexts(source);
}

void CalibrationChanged(int source)
{
    // The speed rows are updated before the view is looked up, so they take the new units even
    // when the statistics view is closed.
    if (CTrackEventsPropWnd* w = CTrackEventsPropWnd::Of(source)) w->UpdateSpeedUnits();
    CEventStatView* v = CEventStatView::Instance();
    if (v == nullptr) return;
    // The rows of what the engine's reset cleared: the source's events and combinations, and with
    // the first source the global combinations.
    v->ClearRows(source, kKindTrackingEvent);
    v->ClearRows(source, kKindSourceComb);
    // Global combinations belong to no source and are addressed with -1. Clearing them with source
    // 0 alone keeps a calibration change of another source from wiping their rows.
    if (source == 0) v->ClearRows(-1, kKindGlobalComb);
    v->SetTrackLengthHeader();
    v->RefreshValueEventTexts(source);
}

namespace {

// The record of a statistics row opened in the window that defines it and selected there.
void OpenRowWindow(MainFrameCore& core, int row)
{
    CEventStatView* v = CEventStatView::Instance();
    int source = -1, index = -1, kind = 0;
    // GetRowInfo fills source, index and kind together; when it refuses the row, the initial
    // values -1, -1 and 0 must not be used.
    if (v == nullptr || !v->GetRowInfo(row, source, index, kind)) return;
    if (kind == kKindTrackingEvent) {
        const auto& ids = FamilyPaneIds(SourceFamily::TrackingEvents);
        // The source is used as an index into the pane ids, so it is checked on both sides before
        // the cast to size_t, which would turn -1 into a huge index.
        if (source < 0 || source >= static_cast<int>(ids.size())) return;
        // The pane is presented first because Of finds a window only while it is open; asked in
        // the other order, a closed window would be shown without its row selected.
        core.Window().PresentPane(ids[static_cast<size_t>(source)]);
        if (CTrackEventsPropWnd* w = CTrackEventsPropWnd::Of(source)) w->SelectEvent(index);
    } else if (kind == kKindSourceComb) {
        const auto& ids = FamilyPaneIds(SourceFamily::CombinationEvents);
        if (source < 0 || source >= static_cast<int>(ids.size())) return;
        core.Window().PresentPane(ids[static_cast<size_t>(source)]);
        if (CEventCombLitePropWnd* w = CEventCombLitePropWnd::Of(source)) w->SelectCombination(index);
    } else if (kind == kKindGlobalComb) {
        core.Window().PresentPane(cmd::kPaneEventCombinations);
        if (CEventCombPropWnd* w = CEventCombPropWnd::Instance()) w->SelectCombination(index);
    }
}

// "Reset Selected Event": the row's record back to rest with its counters, then its row.
void ResetRowRecord(MainFrameCore& core, int row)
{
    CEventStatView* v = CEventStatView::Instance();
    int source = -1, index = -1, kind = 0;
    if (v == nullptr || !v->GetRowInfo(row, source, index, kind)) return;
    if (kind == kKindGlobalComb) {
        // A global combination can draw on several sources, so the locks of all sources are held
        // while it is reset. The rows of one source need just the lock of that source's engine.
        GlobalEvents::AllSourcesLock all(core.GlobalEventModel());
        core.GlobalEventModel().ResetGlobalCombOutput(true, index);
    } else if (SourceEngine* e = core.Engine(source); e != nullptr && e->EventSet() != nullptr) {
        // The lock ends with this branch, so the view's row is reset below without an engine lock
        // held. The row is cleared even if the source has no engine or event set.
        platform::ScopedLock g(e->Lock());
        if (kind == kKindTrackingEvent) e->EventSet()->ResetEventOutput(index);
        else e->EventSet()->ResetCombinationOutput(index);
    }
    v->ResetRow(source, index, kind);
}

// The handlers look the view up for each message instead of keeping a pointer, so they stay valid
// when the view is closed and opened again. Those that capture core by reference need it to
// outlive the message table.
void RegisterStatisticsMessages(MainFrameCore& core)
{
    using M = const platform::PostedMessage&;
    FrameMessageTable& m = core.Messages();
    m.On(frame_msg::kResultsReady, [](M) {
        if (CEventStatView* v = CEventStatView::Instance()) v->RefreshAll();
    });
    m.On(frame_msg::kEventTimes, [](M msg) {
        // The row refresh takes lParam as its first argument and wParam as its second; a sender
        // has to fill them in that order.
        if (CEventStatView* v = CEventStatView::Instance())
            v->RefreshEventRow(static_cast<int>(msg.lParam), static_cast<int>(msg.wParam));
    });
    // A negative row (a command chosen over a heading) names nothing.
    m.On(frame_msg::kStatRowOpen, [&core](M msg) { OpenRowWindow(core, static_cast<int>(msg.lParam)); });
    m.On(frame_msg::kResetStatRow, [&core](M msg) { ResetRowRecord(core, static_cast<int>(msg.lParam)); });
    // The main frame resets the records; the rows follow.
    m.On(frame_msg::kResetEventCounters, [](M) {
        if (CEventStatView* v = CEventStatView::Instance()) v->ResetAllCounters();
    });
}

} // namespace

void Register(MainFrameCore& core)
{
    InstallWarningSink(core.GlobalEventModel());
    // Tracking panes are built from the pane id alone, while combination panes are also handed
    // their source. Nothing is created here: the registry keeps factories that run when a pane is
    // wanted.
    for (int id : FamilyPaneIds(SourceFamily::TrackingEvents))
        FramePaneRegistry::Register(id, [&core](int paneId) { return std::make_unique<CTrackEventsPropPane>(core, paneId); });
    const auto& combIds = FamilyPaneIds(SourceFamily::CombinationEvents);
    for (size_t k = 0; k < combIds.size(); ++k) {
        // The position in the id list is the source number. The factory runs after the loop has
        // ended, so it captures a copy of this value and not the loop counter.
        const int source = static_cast<int>(k);
        FramePaneRegistry::Register(combIds[k], [&core, source](int paneId) {
            return std::make_unique<CEventCombLitePropPane>(core, paneId, source);
        });
    }
    FramePaneRegistry::Register(cmd::kPaneEventCombinations, [&core](int) { return std::make_unique<CEventCombPropPane>(core); });
    FramePaneRegistry::Register(CInputEventPropPane::kTypeId, [&core](int) { return std::make_unique<CInputEventPropPane>(core); });
    FramePaneRegistry::Register(CEventStatPane::kTypeId, [&core](int) { return std::make_unique<CEventStatPane>(core); });
    RegisterStatisticsMessages(core);
}

} // namespace kst::EventWindows
