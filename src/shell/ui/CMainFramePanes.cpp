#include <QAbstractButton>
#include <QDockWidget>
#include <QFileInfo>
#include <QStyle>

#include <algorithm>

#include "engine/SourceSlots.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CMessagesPane.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FramePanes.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "views/CSingleTrackView.h"
#include "views/CWizardView.h"

namespace kst {

namespace {

// Directions of AttachPane.
constexpr int kLeft = 0, kRight = 1, kBottom = 3;
// Sizes of the default layout: the Experiments column and the source's windows, the sessions'
// width, the playback controls' height.
constexpr int kColumnWidth = 350, kSessionsWidth = 300, kVideoEditHeight = 70;
// The panes a layout may bring back that only their commands open.
constexpr int kTransientPanes[] = {cmd::kPaneEventCombinations, cmd::kPaneAnalysisGraph, cmd::kPaneAnalysisParameters,
                                   cmd::kPaneGroupTrack,        cmd::kPaneSingleTrack,   cmd::kPaneReport,
                                   cmd::kPane3DProperties,      cmd::kPane3DView,        cmd::kPaneBehaviorDefinitions,
                                   cmd::kPaneBehaviorOccurrences};

int SourceId(SourceFamily f) { return FamilyPaneIds(f)[0]; }

// The default layout's sizes are the panes' client sizes: a docking pane adds its caption.
int CaptionHeight(const QDockWidget& dock)
{
    if (const QWidget* bar = dock.titleBarWidget()) {
        return std::max(0, bar->sizeHint().height());
    }
    int buttons = 0;
    for (const char* name : {"qt_dockwidget_closebutton", "qt_dockwidget_floatbutton"}) {
        if (const auto* b = dock.findChild<QAbstractButton*>(QLatin1String(name))) {
            buttons = std::max(buttons, b->sizeHint().height());
        }
    }
    const int margin = dock.style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, &dock);
    return std::max(buttons + 2, dock.fontMetrics().height() + 2 * margin);
}

QDockWidget* DockOf(const CMorvPane* pane) { return pane != nullptr ? pane->DockingPane() : nullptr; }

} // namespace

std::unique_ptr<CMorvPane> CMainFrame::CreatePane(int typeId, uint32_t)
{
    // A wizard pane is the open wizard, also when a saved layout brings it back.
    if (typeId == cmd::kWizard) {
        wizardOpen_ = true;
    }
    return FramePaneRegistry::Create(typeId);
}

void CMainFrame::ClosePane(int id)
{
    if (CMorvPane* pane = FindPane(id)) {
        RemovePane(pane);
    }
}

void CMainFrame::PresentPane(int id)
{
    if (id == cmd::kPaneSingleTrack) {
        ShowSingleTrackPane(*this, *core_);
        return;
    }
    PanePresentation p;
    // The chart and the table have no View command: the analysis toolbar opens them.
    if (!FindPanePresentation(id, p) && id != cmd::kPaneAnalysisGraph && id != cmd::kPaneReport) {
        return;
    }
    if (CMorvPane* pane = FindPane(id)) {
        if (QDockWidget* dock = pane->DockingPane()) {
            dock->show();
            dock->raise();
            dock->setFocus();
        }
    } else if (std::unique_ptr<CMorvPane> created = // the command's Messages pane lists no codes
                   id == cmd::kPaneMessages ? std::make_unique<CMessagesPane>() : CreatePane(id, 0)) {
        CMorvPane* raw = AttachPane(std::move(created), kRight);
        // The playback controls go under the video in the frame's centre, where the default layout
        // has them: docked at the side, their fixed height takes a column that squeezes the video
        // to a strip.
        if (raw != nullptr && id == cmd::kPaneVideoEdit && IsInCentre(FindPane(SourceId(SourceFamily::Video)))) {
            PlaceInCentre(raw);
        }
        if (raw != nullptr && raw->DockingPane() != nullptr) {
            raw->DockingPane()->show();
        }
    }
    if (p.code.empty()) {
        return;
    }
    SourceFamily family{};
    int source = 0;
    if (FindSourceFamily(id, family, source) && family != SourceFamily::Photometry) {
        MorvLog::Instance().LogAt("MainFrm", 0, 0, p.code.c_str(), p.text.c_str(), source + 1);
    } else {
        MorvLog::Instance().LogAt("MainFrm", 0, 0, p.code.c_str(), "%s", p.text.c_str());
    }
}

void CMainFrame::AttachTab(int id, int direction, int tabWith)
{
    if (FindPane(id) != nullptr) {
        return;
    }
    std::unique_ptr<CMorvPane> pane = CreatePane(id, 0);
    if (!pane) {
        return;
    }
    CMorvPane* raw = AttachPane(std::move(pane), direction);
    CMorvPane* other = tabWith != 0 ? FindPane(tabWith) : nullptr;
    if (raw != nullptr && other != nullptr && raw->DockingPane() != nullptr && other->DockingPane() != nullptr) {
        tabifyDockWidget(other->DockingPane(), raw->DockingPane());
    }
}

void CMainFrame::OnDockingPaneCreated(CMorvPane& pane)
{
    // The playback controls keep their height wherever they are docked.
    if (pane.TypeId() == cmd::kPaneVideoEdit && pane.DockingPane() != nullptr) {
        pane.DockingPane()->setFixedHeight(kVideoEditHeight + CaptionHeight(*pane.DockingPane()));
    }
}

void CMainFrame::AttachBeside(int id, int direction, int neighbour)
{
    if (FindPane(id) != nullptr) {
        return;
    }
    if (std::unique_ptr<CMorvPane> pane = CreatePane(id, 0)) {
        AttachPane(std::move(pane), direction, FindPane(neighbour));
    }
}

void CMainFrame::CreateDefaultPanes(int)
{
    const int config = VideoConfig;
    if (config != kConfigFiles && config != kConfigCameras) {
        return;
    }
    int chosen = config == kConfigFiles ? ActiveFileCount : ActiveCameraCount;
    if (chosen == 0) {
        for (int i = 0; i < SourceCount && i < kMaxSources; ++i) {
            chosen += (config == kConfigFiles ? FileSlotInUse : CameraSlotInUse)[static_cast<size_t>(i)] != 0 ? 1 : 0;
        }
    }
    const bool full = config == kConfigFiles ? chosen > 0 : chosen == 0;
    if (!full && config == kConfigCameras) {
        return;
    }
    if (!full) {
        AttachTab(cmd::kPaneExperiments, kLeft, 0);
        AttachTab(cmd::kPaneGlobal, kRight, cmd::kPaneExperiments);
        return;
    }
    // Left to right: the Experiments column, the source's windows, the video; below them the
    // sessions and the statistics. Qt splits a docking pane only outside a tab group, so the
    // columns and rows are laid out first and the tabs joined to them afterwards.
    const int source = SourceId(SourceFamily::Source);
    AttachTab(cmd::kPaneExperiments, kLeft, 0);
    AttachBeside(source, kRight, cmd::kPaneExperiments);
    AttachTab(cmd::kPaneSessions, kBottom, 0);
    AttachBeside(cmd::kPaneEventStatistics, kRight, cmd::kPaneSessions);
    // Right of the source's windows is the frame's centre: the video takes what the columns
    // leave, with the playback controls under it.
    AttachTab(SourceId(SourceFamily::Video), kRight, 0);
    PlaceInCentre(FindPane(SourceId(SourceFamily::Video)));
    if (config == kConfigFiles) {
        AttachTab(cmd::kPaneVideoEdit, kBottom, 0);
        PlaceInCentre(FindPane(cmd::kPaneVideoEdit));
    }
    AttachTab(cmd::kPaneGlobal, kLeft, cmd::kPaneExperiments);
    AttachTab(cmd::kPaneInputEvents, kLeft, cmd::kPaneGlobal);
    AttachTab(SourceId(SourceFamily::Tracking), kRight, source);
    AttachTab(SourceId(SourceFamily::Scene), kRight, SourceId(SourceFamily::Tracking));
    AttachTab(SourceId(SourceFamily::ZoneSequences), kRight, SourceId(SourceFamily::Scene));
    AttachTab(SourceId(SourceFamily::TrackingEvents), kRight, SourceId(SourceFamily::ZoneSequences));
    AttachTab(SourceId(SourceFamily::CombinationEvents), kRight, SourceId(SourceFamily::TrackingEvents));
    // The Messages pane stands beside the statistics, so the log is in sight from the start.
    AttachTab(cmd::kPaneMessages, kBottom, cmd::kPaneEventStatistics);

    // The columns' widths, the sessions' share of the bottom row and the panes in front, once the
    // frame has laid out what was built.
    SettleLayout([this, source] {
        QList<QDockWidget*> docks;
        QList<int> widths;
        for (const auto& [id, width] : {std::pair{int{cmd::kPaneExperiments}, kColumnWidth}, std::pair{source, kColumnWidth},
                                        std::pair{int{cmd::kPaneSessions}, kSessionsWidth}}) {
            if (QDockWidget* dock = DockOf(FindPane(id))) {
                docks.push_back(dock);
                widths.push_back(width);
            }
        }
        // The bottom row spans the frame: the statistics take what the sessions leave of it.
        if (QDockWidget* statistics = DockOf(FindPane(cmd::kPaneEventStatistics)); statistics != nullptr && docks.size() == 3) {
            docks.push_back(statistics);
            widths.push_back(std::max(1, width() - kSessionsWidth - style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent)));
        }
        resizeDocks(docks, widths, Qt::Horizontal);
        for (const int id : {cmd::kPaneExperiments, source, cmd::kPaneMessages}) {
            if (QDockWidget* dock = DockOf(FindPane(id))) {
                dock->raise();
            }
        }
    });
}

void CMainFrame::CloseTransientPanes()
{
    for (const int id : kTransientPanes) {
        if (CMorvPane* p = FindPane(id)) {
            RemovePane(p);
        }
    }
}

void CMainFrame::OnShrink()
{
    const QString shrunkFile = ConfigFolder() + QFileInfo(AutoLayoutPath()).baseName().replace(
                                                    QStringLiteral("_gui"), QString()) + QStringLiteral("_Shrinked_gui.xml");
    const QString restoredFile = ConfigFolder() + QFileInfo(AutoLayoutPath()).baseName().replace(
                                                      QStringLiteral("_gui"), QString()) + QStringLiteral("_Restored_gui.xml");
    if (!shrunk_) {
        ExplicitSave(restoredFile);
        if (QFileInfo::exists(shrunkFile)) {
            RemoveAllPanes();
            LoadLayout(shrunkFile);
        } else {
            for (const int id : {cmd::kPaneGlobal, cmd::kPaneEventStatistics, cmd::kPaneEventCombinations,
                                 cmd::kPaneMessages}) {
                if (CMorvPane* p = FindPane(id)) {
                    RemovePane(p);
                }
            }
            for (const SourceFamily f : {SourceFamily::Scene, SourceFamily::TrackingEvents, SourceFamily::ZoneSequences,
                                         SourceFamily::Source, SourceFamily::Tracking}) {
                for (const int id : FamilyPaneIds(f)) {
                    if (CMorvPane* p = FindPane(id)) {
                        RemovePane(p);
                    }
                }
            }
            if (CMorvPane* p = FindPane(kNinthTrackerPaneId)) {
                RemovePane(p);
            }
            const QRect g = geometry();
            setGeometry(QRect(g.right() - 445 + 1, g.bottom() - 460 + 1, 445, 460));
        }
        KST_LOG(0, "C165", "KST Atelion window size reduced by Shrink button");
        shrunk_ = true;
        statusBar_.SetShrunk(true);
        SetStatusText(std::string());
        FitStatusTextPane(StatusFitCountsRecordingPanes());
        textBelowBeforeShrink_ = TextBelowIcons();
        SetTextBelowIcons(false);
        ExplicitSave(shrunkFile);
        return;
    }
    ExplicitSave(shrunkFile);
    if (QFileInfo::exists(restoredFile)) {
        RemoveAllPanes();
        LoadLayout(restoredFile);
    } else {
        CreateDefaultPanes(1);
    }
    shrunk_ = false;
    SetTextBelowIcons(textBelowBeforeShrink_);
    statusBar_.SetShrunk(false);
    statusBar_.Show(core_->StatusPanesNow());
    FitStatusTextPane(StatusFitCountsRecordingPanes());
    KST_LOG(0, "C166", "Velmora window size restored by Expand button");
}

void CMainFrame::OnApplyLayout(int n)
{
    if (!HasSavedLayout(n)) {
        KST_LOG(0, "C912", "Saved layout does not exist");
        Prompts().ShowMessage("C912 Saved layout does not exist!", PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    const MainFrameCore::CameraHold hold(*core_);
    RemoveAllPanes();
    if (!LoadSavedLayout(n)) {
        KST_LOG(0, "C913", "Unable to load the requested layout! The default layout applied");
        Prompts().ShowMessage("C913 Unable to load the requested layout! The default layout applied.",
                              PromptButtons::Ok, PromptIcon::Warning);
    }
    CloseTransientPanes();
    update();
}

void CMainFrame::OnLoadLayoutFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile()) {
        KST_LOG(0, "C912", "Saved layout does n ot exist");
        Prompts().ShowMessage("C912 Saved layout does not exist!", PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    const MainFrameCore::CameraHold hold(*core_);
    RemoveAllPanes();
    if (!LoadLayoutFromFile(path)) {
        KST_LOG(0, "C913", "Unable to load the requested layout! The default layout applied");
        Prompts().ShowMessage("C913 Unable to load the requested layout!", PromptButtons::Ok, PromptIcon::Warning);
    }
    CloseTransientPanes();
    update();
}

void CMainFrame::OnResetLayout()
{
    const bool running = core_->Playback().IsPlaybackTimerRunning();
    ResetLayout();
    if (running && !core_->Playback().IsPlaybackTimerRunning()) {
        core_->OnPlaybackFile();
    }
}

void CMainFrame::OnWizard()
{
    if (FindPane(cmd::kWizard) != nullptr) {
        FinishWizard();
        KST_LOG(0, "C164", "Wizard finished");
        return;
    }
    if (Prompts().ShowMessage("This will change current layout to the default wizard layout. Continue?",
                              PromptButtons::YesNo, PromptIcon::Question) != PromptAnswer::Yes) {
        return;
    }
    RemoveAllPanes();
    update();
    // The wizard layout: the wizard alone, docked on the left.
    if (std::unique_ptr<CMorvPane> pane = CreatePane(cmd::kWizard, 0)) {
        CMorvPane* raw = AttachPane(std::move(pane), kLeft);
        if (raw != nullptr && raw->DockingPane() != nullptr) {
            raw->DockingPane()->show();
        }
    }
    wizardOpen_ = true;
    KST_LOG(0, "C163", "Wizard opened");
}

void CMainFrame::FinishWizard()
{
    if (CMorvPane* wizard = FindPane(cmd::kWizard)) {
        RemovePane(wizard);
    }
    wizardOpen_ = false;
}

bool CMainFrame::IsWizardOpen() const { return wizardOpen_ && CWizardView::Current() != nullptr; }

void CMainFrame::RestartPhotometryGraph(bool computing)
{
    CPhotoGraphView* graph = CPhotoGraphView::Current();
    if (graph == nullptr) {
        return;
    }
    graph->SetComputing(computing);
    graph->SetResultsReady(false);
    graph->Plot().ResetYRange();
    graph->Plot().ResetPlot();
    graph->update();
}

} // namespace kst
