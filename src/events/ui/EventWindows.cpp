#include "events/ui/EventWindows.h"

#include <memory>

#include "events/EventWarningSink.h"
#include "events/GlobalEvents.h"
#include "events/ui/CInputEventPropWnd.h"
#include "events/ui/CTrackEventsPropWnd.h"
#include "events/ui/CombinationWindows.h"
#include "experiments/ExperimentListAccess.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "shell/CommandStates.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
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

class CollectedWarning final : public EventWarningSink {
public:
    void ShowWarning(const std::string& text) override { text_ = text; }
    std::string text_;
};

PromptWarnings g_prompts;
EventWarningSink* g_installed = nullptr;

} // namespace

void InstallWarningSink(GlobalEvents& global)
{
    g_installed = &g_prompts;
    global.SetWarningSink(g_installed);
}

bool IsOutputLineTaken(GlobalEvents& global, int line, int index, int type, int source, std::string& warning)
{
    CollectedWarning collect;
    global.SetWarningSink(&collect);
    const bool taken = global.IsOutputLineInUse(line, index, type, source);
    global.SetWarningSink(g_installed);
    warning = collect.text_;
    return taken;
}

bool MayEditEvents(MainFrameCore& core, int source)
{
    const FrameConditions c = core.Conditions();
    if (c.armed || c.allRecording || c.delayArmed || c.Waiting()) return false;
    if (core.Experiments().GetCurExperimentIndex() < 0) return false;
    if (!core.Control().IsNoOtherSourceRecording(source)) return false;
    return !(c.Files() && core.Experiments().GetMode() == 0);
}

bool MayEditInputEvents(MainFrameCore& core)
{
    const FrameConditions c = core.Conditions();
    if (c.armed || c.allRecording || c.delayArmed || c.Waiting() || core.Control().IsAnySourceRecording()) return false;
    if (core.Experiments().GetCurExperimentIndex() < 0) return false;
    return !(c.Files() && core.Experiments().GetMode() == 0);
}

void WriteBlock(MainFrameCore& core, uint16_t id, int a, int b)
{
    if (core.SaveSuppressed().IsSuppressed()) return;
    core.UpdateOverlaySettingsBlock(id, a, b, -1);
}

void SaveWholeOverlay(MainFrameCore& core)
{
    if (core.SaveSuppressed().IsSuppressed() || core.Store() == nullptr) return;
    core.Store()->SaveOverlaySettings();
}

void EventAdded(int source, int) { OperandListsChanged(source); }
void EventChanged(int, int) {}
void EventDeleting(int, int) {}
void ResetStatisticsRow(int, int, int) {}
void OperandNamesChanged(int source) { OperandListsChanged(source); }

// The operand choices of the source's combination window (all of them for the global list) and
// of the global window name the events and combinations as they are now.
void OperandListsChanged(int source)
{
    for (int s = 0; s < 9; ++s)
        if (CEventCombLitePropWnd* w = CEventCombLitePropWnd::Of(s); w != nullptr && (source < 0 || s == source))
            w->RefillOperandChoices();
    if (CEventCombPropWnd* g = CEventCombPropWnd::Instance()) g->RefillOperandChoices();
}

void CombinationAdded(int kind, int source, int) { OperandListsChanged(kind == 1 ? -1 : source); }
void CombinationChanged(int, int, int) {}
void CombinationDeleting(int, int, int) {}

void Register(MainFrameCore& core)
{
    InstallWarningSink(core.GlobalEventModel());
    for (int id : FamilyPaneIds(SourceFamily::TrackingEvents))
        FramePaneRegistry::Register(id, [&core](int paneId) { return std::make_unique<CTrackEventsPropPane>(core, paneId); });
    const auto& combIds = FamilyPaneIds(SourceFamily::CombinationEvents);
    for (size_t k = 0; k < combIds.size(); ++k) {
        const int source = static_cast<int>(k);
        FramePaneRegistry::Register(combIds[k], [&core, source](int paneId) {
            return std::make_unique<CEventCombLitePropPane>(core, paneId, source);
        });
    }
    FramePaneRegistry::Register(cmd::kPaneEventCombinations, [&core](int) { return std::make_unique<CEventCombPropPane>(core); });
    FramePaneRegistry::Register(CInputEventPropPane::kTypeId, [&core](int) { return std::make_unique<CInputEventPropPane>(core); });
}

} // namespace kst::EventWindows
