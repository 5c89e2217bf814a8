#include <string>

#include "engine/SourceEngine.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/EventWordQueue.h"
#include "events/GlobalEvents.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "recording/RecorderWorker.h"
#include "recording/SourceControl.h"
#include "shell/Dvr.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"
#include "shell/MainFrameWindow.h"
#include "shell/RecordingLog.h"
#include "shell/SettingsExperiments.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"

namespace kst {

namespace {

using M = const platform::PostedMessage&;

int SourceOf(M m) { return static_cast<int>(m.lParam); }

constexpr int64_t kMaxExperimentIndex = 1 << 20;

} // namespace

void MainFrameCore::ResetEventCounters()
{
    {
        // Every source's engine lock, once and in slot order: the global combinations are
        // evaluated under the leading source's lock, and which source leads depends on the
        // configuration, so no single lock protects them. The panes refresh after the locks.
        const GlobalEvents::AllSourcesLock all(*global_);
        for (int i = 0; i < kMaxSources; ++i) {
            if (SourceEngine* e = EngineOf(i)) {
                e->ResetAllEventOutputs();
            }
        }
        global_->ResetGlobalCombOutputs(true);
        services_->Outputs().SetAllIdle();
    }
    window_->RefreshPanes(-1);
}

void MainFrameCore::OnStoreBackgroundImage(int source)
{
    // A source with float output posts its captured background: it belongs to the overlay at once,
    // where loading the overlay takes it back, not only at the next whole save.
    if (!loader_ || !store_ || source < 0 || source >= sourceCount_) {
        return;
    }
    const SettingsExperimentList& list = loader_->Experiments();
    if (!list.HasCurrentExperiment() || list.GetCurrentOverlay() < 0) {
        return;
    }
    const std::string path = OverlaySettingsPath(list);
    if (!path.empty()) {
        store_->StoreBackgroundImage(path, source);
    }
}

void MainFrameCore::RegisterCoreHandlers()
{
    // Recorder status (wParam the status, lParam the source).
    messages_.On(frame_msg::kRecorderStatus, [this](M m) {
        dvr_->OnRecorderStatus(static_cast<int>(static_cast<int64_t>(m.wParam)), SourceOf(m));
        OnRecorderStatus(m);
    });
    // Background image taken: the source's panes show it.
    messages_.On(frame_msg::kBackgroundCaptured, [this](M m) { window_->RefreshPanes(static_cast<int>(m.wParam)); });
    // Tracking and clock signal (wParam 0 lost, 1 ready again, 2 clock lost, 3 clock found).
    messages_.On(frame_msg::kTrackingState, [this](M m) {
        switch (m.wParam) {
        case 0:
            control_->SetTrackingReady(false);
            KST_LOG(0, "C303", "Tracking lost");
            break;
        case 1:
            control_->SetTrackingReady(true);
            KST_LOG(0, "C304", "Tracking ready");
            break;
        case 2: dvr_->OnClockSignalLost(); break;
        case 3:
            KST_LOG(0, "C901", "Clock signal detected");
            dvr_->CheckRemoteSync();
            break;
        default: break;
        }
        window_->SourcesChanged();
    });
    // A remote command the sources did not accept (standalone: logged only).
    messages_.On(frame_msg::kRemoteDiscarded, [this](M m) {
        dvr_->OnRemoteCommandDiscarded(m.wParam <= 2 ? static_cast<int>(m.wParam) : -1);
    });
    messages_.On(frame_msg::kWizardDone, [](M) { KST_LOG(0, "C164", "Wizard finished"); });
    // Counted here; the event statistics view refreshes through its own handler.
    messages_.On(frame_msg::kResultsReady, [](M) {});
    messages_.On(frame_msg::kEventTimes, [](M) {});
    messages_.On(frame_msg::kStatViewMessage, [](M) {});
    messages_.On(frame_msg::kStatRowOpen, [](M) {});
    messages_.On(frame_msg::kResetStatRow, [](M) {});
    messages_.On(frame_msg::kResetEventCounters, [this](M) { ResetEventCounters(); });
    messages_.On(frame_msg::kPlaybackFrame, [](M) {});
    messages_.On(frame_msg::kServerFileName, [](M) {});
    messages_.On(frame_msg::kServerTimeZero, [this](M) {
        KST_LOG(0, "C187", "Recording time zero %llu received from Trivanta Server",
                static_cast<unsigned long long>(services_->WordQueue().GetTimeZero()));
    });
    // I/O board interrupt errors.
    messages_.On(frame_msg::kBoardIrqError, [](M m) {
        static const char* const kTexts[][2] = {
            {"C984", "Error in handling IRQ by AccesIO board driver. Please stop Kestrio and restart the computer"},
            {"C985", "Pending IRQ error in AccesIO board driver. Please stop Kestrio and restart the computer"},
            {"C986", "Some AccesIO driver error. Please stop Kestrio and restart the computer"}};
        if (m.wParam > 2) {
            return;
        }
        const char* const* t = kTexts[m.wParam];
        KST_LOG(0, t[0], "%s", t[1]);
        WarningBox(std::string(t[0]) + " " + t[1] + ".");
    });
    messages_.On(frame_msg::kAnalysisProgress, [this](M m) { OnAnalysisProgress(m); });
    messages_.On(frame_msg::kOverlayJobProgress, [this](M m) { OnOverlayJobProgress(m); });
    messages_.On(frame_msg::kStoreBackground, [this](M m) { OnStoreBackgroundImage(SourceOf(m)); });
    // The 3D calibration result (0x414) is handled by the main frame's 3D steps, which register it.
    messages_.On(frame_msg::kThreeDData, [](M) {});
    // A value beyond any index (a stale or foreign message) selects none rather than a wrapped index.
    messages_.On(frame_msg::kSelectExperiment, [this](M m) {
        SelectExperiment(m.lParam >= 0 && m.lParam <= kMaxExperimentIndex ? static_cast<int>(m.lParam) : -1);
    });
    messages_.On(frame_msg::kPhotometryGraph, [](M) {});
    messages_.On(frame_msg::kFileCorrupted, [](M) { WarningBox("Cannot open selected file, since it is corrupted"); });
}

} // namespace kst
