/*
 * Links the main frame and the core's DVR object in both directions. InstallDvrQuestions loads the
 * DVR's set-up and hands it callbacks for asking the frame about a file name, the wizard or an
 * arena edit. ExecuteDvrCommand goes the other way: it turns a command id into a DVR call and
 * reports whether the id was handled here.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "events/GlobalEvents.h"
#include "foundation/StartStopConditions.h"
#include "recording/ui/CFileNameDialog.h"
#include "recording/ui/CStartStopDialog.h"
#include "shell/Dvr.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "views/CVideoView.h"

namespace kst {

namespace {
// Returns the position of id in the family, used below as the zero-based source number, or -1 when
// absent. Position 0 is a valid hit, so callers test for >= 0.
int IndexIn(const FamilyIds& ids, int id)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
} // namespace

void CMainFrame::InstallDvrQuestions()
{
    // The installation's DVR set-up stays what it is while the program runs.
    const std::filesystem::path settings = std::filesystem::path(ConfigFolder().toStdString()) / "Dvr.ini";
    core_->DvrControl().SetSetup(Dvr::ReadSetupFile(settings.string()));
    core_->DvrControl().SetAcquisitionSystem(Dvr::ReadAcquisitionSystemFile(settings.string()));
    // This callback and the wizard query capture the frame, so it must outlive any call the DVR
    // makes through them.
    core_->DvrControl().SetFileNamePrompt([this](const std::string& folder, const std::string& proposed, bool avi) {
        return CFileNameDialog::Ask(this, folder, proposed, avi);
    });
    core_->DvrControl().SetWizardQuery([this] { return IsWizardOpen(); });
    // A shape drawn point by point (a polygon still open) is an arena definition under way.
    core_->DvrControl().SetArenaDefinitionQuery([](int source) {
        const CVideoView* view = CVideoView::ViewOf(source);
        return view != nullptr && view->isVisible() && view->IsArenaEditActive();
    });
}

bool CMainFrame::ExecuteDvrCommand(int id)
{
    Dvr& dvr = core_->DvrControl();
    bool handled = true;
    switch (id) {
    case cmd::kArm: dvr.OnArm(); break;
    case cmd::kRecord: dvr.OnRecord(); break;
    case cmd::kPause: dvr.OnPause(); break;
    case cmd::kStop: dvr.OnStop(); break;
    case cmd::kRecordFile: dvr.OnRecordFile(); break;
    case cmd::kStartStopConditions: {
        std::vector<std::string> names;
        for (const auto& e : dvr.Events().InputEvents()) {
            names.push_back(e->GetName());
        }
        CStartStopDialog dialog(GlobalStartStopConditions(), names, this);
        // A cancelled dialog skips the notification but still counts as a handled command.
        if (dialog.exec() == QDialog::Accepted) {
            dvr.OnConditionsChanged();
        }
        break;
    }
    default: {
        // The per-source Arm entries do nothing; Record, Pause and Stop act on their source.
        if (const int i = IndexIn(kSourceRecordIds, id); i >= 0) {
            dvr.OnRecordSource(i);
        } else if (const int p = IndexIn(kSourcePauseIds, id); p >= 0) {
            dvr.TogglePauseSource(p);
        } else if (const int s = IndexIn(kSourceStopIds, id); s >= 0) {
            dvr.StopSource(s);
        } else {
            // An Arm id is claimed without action; an id in none of the four families returns
            // false and skips the UI update.
            handled = IndexIn(kSourceArmIds, id) >= 0;
        }
        break;
    }
    }
    if (handled) {
        UpdateCommandUI();
    }
    return handled;
}

} // namespace kst
