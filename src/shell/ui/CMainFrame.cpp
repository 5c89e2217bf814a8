/*
 * Creates the main window around its core, finishes start-up at the first activation, passes the
 * core's notices on to the status bar and the panes, and takes everything down in a fixed order.
 * The constructor makes timers, core and message bridge, each needing the one before, and then
 * registers the panes. OnFirstActivation() does its work once, after the window is shown or
 * activated, and starts the timer that polls the server and refreshes the commands. closeEvent()
 * lets the core delay or refuse a close, while CloseWindow() closes without asking again.
 */
#include "shell/ui/CMainFrame.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <sys/resource.h>

#include "engine/SourceSlots.h"
#include "events/ui/EventWindows.h"
#include "experiments/ui/AnalysisPanes.h"
#include "experiments/ui/CExperPane.h"
#include "foundation/MorvLog.h"
#include "foundation/ui/CRunMSInfo.h"
#include "panes/CPropPaneGlobal.h"
#include "panes/CPropWndGlobal.h"
#include "panes/CPropPaneTracker.h"
#include "panes/CPropWndTracker.h"
#include "panes/CPropPaneRec.h"
#include "panes/CPropWndRec.h"
#include "panes/CVideoEditPane.h"
#include "recording/SourceControl.h"
#include "photometry/ui/CPropPanePhotoVisual.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/ui/FrameMessageBridge.h"
#include "shell/ui/QtWindowTimers.h"
#include "threed/ui/ThreeDPanes.h"
#include "views/CVideoPane.h"
#include "views/CVideoView.h"
#include "views/CSingleTrackView.h"
#include "views/CWizardView.h"
#include "zones/ui/CArenaZonesPropPane.h"

namespace kst {

namespace {
// Toolbar buttons follow the command-update rules as the menus do; Qt has no idle update.
constexpr int kCommandUpdateMs = 200;
} // namespace

CMainFrame::CMainFrame(const QString& configFolder, QWidget* parent)
    : CMainFrame(configFolder, MainFrameCore::Options{}, parent)
{
}

CMainFrame::CMainFrame(const QString& configFolder, MainFrameCore::Options start, QWidget* parent)
    : CMorvMainFrame(kMenuResource, configFolder, parent)
{
    // Panes that bring their own window, before any pane is created.
    RegisterVideoPanes();
    setWindowTitle(QStringLiteral("Kestrio Atelion"));
    setCentralWidget(new CDoNothingView(this));
    resize(1200, 800);
    // The frame loads its layout itself when it is created and saves it when it closes.
    timers_ = std::make_unique<QtWindowTimers>([this](int id) {
        // The timers are made before the core, which receives them in its options, and are
        // destroyed after it. A tick that arrives while there is no core is dropped.
        if (core_) {
            core_->OnTimer(id);
        }
    });
    MainFrameCore::Options options = std::move(start);
    options.timers = timers_.get();
    options.keepAwake = true;
    core_ = std::make_unique<MainFrameCore>(options);
    core_->SetWindow(this);
    bridge_ = std::make_unique<FrameMessageBridge>(*core_);
    RegisterExperimentWindows(*core_);
    RegisterThreeDPanes(*core_);
    EventWindows::Register(*core_);
    RegisterTrackerPanes(*core_);
    RegisterSourcePanes(*core_);
    RegisterVideoEditPane(*core_);
    RegisterWizardPane(*core_);
    RegisterSingleTrackPane(*core_);
    RegisterGlobalPane(*core_);
    RegisterSceneWindows(*core_);
    RegisterPhotometryWindows(*core_);
    InstallDvrQuestions();
    // The frame base's own message: every pane updates (lParam the hint, wParam the object).
    core_->Messages().On(kHintUpdateAllPanesMessage, [this](const platform::PostedMessage& m) {
        UpdateAllPanes(static_cast<int>(m.lParam), nullptr, static_cast<intptr_t>(m.wParam));
    });
    // The wizard's end closes its pane (the core's own handler logs it).
    core_->Messages().On(frame_msg::kWizardDone, [this](const platform::PostedMessage&) { FinishWizard(); });
    // Only connected here and started at the end of OnFirstActivation(), so neither polling nor
    // command updates run from it during start-up.
    updateTimer_ = new QTimer(this);
    connect(updateTimer_, &QTimer::timeout, this, [this] {
        core_->PollServer();
        UpdateCommandUI();
    });
}

CMainFrame::~CMainFrame()
{
    // The timer's handler uses core_ without a check, so it has to stop before the core goes.
    updateTimer_->stop();
    // The panes go before the core they look at; no message or timer reaches a half-gone frame.
    SaveOnExit();
    // No camera frame reaches a view once the views let go of the compositor.
    core_->StopCameraCapture();
    CVideoView::DetachAll();
    // From here the order is the reverse of creation: the bridge was built on the core, and the
    // core was given the timers.
    core_->SetWindow(nullptr);
    bridge_.reset();
    core_.reset();
    timers_.reset();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    CMorvMainFrame::showEvent(event);
    if (!activationQueued_) {
        activationQueued_ = true;
        // Queued rather than called, so the work runs from the event loop after showEvent() has
        // returned. The flag keeps a later show from queuing it again.
        QTimer::singleShot(0, this, [this] { OnFirstActivation(); });
    }
}

void CMainFrame::changeEvent(QEvent* event)
{
    CMorvMainFrame::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        OnFirstActivation();
    }
}

void CMainFrame::OnFirstActivation()
{
    // changeEvent() comes here whenever the window becomes active, and the queued call from
    // showEvent() may come before or after it; the core's flag ends the later calls.
    if (core_->IsActivated()) {
        return;
    }
    // Layout report.
    const bool layoutExists = QFileInfo::exists(AutoLayoutPath());
    if (layoutExists && LayoutLoadFailed()) {
        KST_LOG(0, "C811", "Obsolete layout format. Default layout format added instead.");
    } else if (!layoutExists) {
        KST_LOG(0, "C812", "No layout found. Default layout is created.");
    }
    // Above normal where the system allows it; a refusal changes nothing.
    [[maybe_unused]] const int r = setpriority(PRIO_PROCESS, 0, -2);
    core_->FirstActivation();
    if (const QScreen* screen = this->screen()) {
        const QRect g = screen->geometry();
        // Adding 0.5 before the cast rounds the rate: 59.94 is passed on as 60, where the cast
        // alone would give 59.
        core_->CheckDisplayMode(g.width(), g.height(), static_cast<int>(screen->refreshRate() + 0.5));
    }
    HideSurplusSourceEntries();
    HideToolsMenu();
    // The bar is created only now because it takes the core's frame size after FirstActivation().
    // Until then SourcesChanged() and FitStatusTextPane() leave it alone.
    statusBar_.Create(statusBar(), SourceCount, core_->FrameWidth(), core_->FrameHeight());
    if (QWidget* logo = statusBar()->findChild<QWidget*>(QStringLiteral("FrameLogo"))) {
        logo->hide();
    }
    statusBar_.SetShrunk(shrunk_);
    CloseTransientPanes();
    SourcesChanged();
    updateTimer_->start(kCommandUpdateMs);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!closeAllowed_) {
        switch (core_->RequestClose()) {
        case MainFrameCore::CloseAnswer::kWaitForRecordings:
            SetStatusText("Stopping the recordings before closing ...");
            event->ignore();
            return;
        case MainFrameCore::CloseAnswer::kRefused:
            // A termination request overrides a refusal but not the wait for recordings above,
            // which ignores the event in either case.
            if (!terminating_) {
                event->ignore();
                return;
            }
            break;
        case MainFrameCore::CloseAnswer::kClose: break;
        }
    }
    updateTimer_->stop();
    CMorvMainFrame::closeEvent(event);
}

void CMainFrame::CloseOnTermination()
{
    terminating_ = true;
    close();
}

void CMainFrame::CloseWindow()
{
    closeAllowed_ = true;
    // The close is queued, so whoever called this returns before the window starts to go.
    QTimer::singleShot(0, this, [this] { close(); });
}

// Brings whatever shows source states up to date. The status bar, the global property window and
// the video editor are each passed over while they do not exist.
void CMainFrame::SourcesChanged()
{
    if (statusBar_.Created()) {
        statusBar_.Show(core_->StatusPanesNow());
        FitStatusTextPane(StatusFitCountsRecordingPanes());
    }
    RefreshSourceWindows();
    FollowRecordingStates();
    if (CPropWndGlobal* global = GlobalPropertyWindow()) {
        global->ApplyItemStates();
    }
    if (CVideoEditView* edit = CVideoEditView::Current()) {
        edit->UpdateInfo();
    }
}

void CMainFrame::FitStatusTextPane(bool withRecordingPanes)
{
    if (statusBar_.Created()) {
        statusBar_.FitTextPane(statusBar()->width(), withRecordingPanes, core_->Control().AreAllSourcesRecording());
    }
}

bool CMainFrame::StatusFitCountsRecordingPanes() const
{
    // Armed, the DVR's panes belong to the bar; in the normal layout so do the recording's panes
    // while they stand there.
    return core_->Control().IsArmed() || (!shrunk_ && statusBar_.RecordingPanesShown());
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    CMorvMainFrame::resizeEvent(event);
    FitStatusTextPane(StatusFitCountsRecordingPanes());
}

void CMainFrame::SetStatusText(const std::string& text)
{
    if (KSTStatusTextPane* p = statusBar_.Text(status_pane::kText)) {
        p->SetText(QString::fromStdString(text));
    }
}

// Every pane is updated, whichever source the caller names.
void CMainFrame::RefreshPanes(int) { UpdateAllPanes(CMorvPane::kHintShownAgain, nullptr, 0); }

void CMainFrame::ResetAnalysisSelections()
{
    if (CAnalParamPropWnd* parameters = CAnalParamPropWnd::Current()) {
        parameters->ResetSelection();
    }
    if (CAnalysisGraphView* chart = CAnalysisGraphView::Current()) {
        chart->SetSelection(-1, -1);
    }
}

bool CMainFrame::IsVideoViewShown(int source) const
{
    // A source outside the range answers false before it is used as an index into the pane ids.
    // Below, a pane that exists but holds no windows also counts as not shown.
    if (source < 0 || source >= kSourceFamilyCount) {
        return false;
    }
    const CMorvPane* p = FindPane(FamilyPaneIds(SourceFamily::Video)[static_cast<size_t>(source)]);
    return p != nullptr && p->HasWindows();
}

void CMainFrame::FrameSizeChanged(int width, int height)
{
    if (KSTStatusTextPane* p = statusBar_.Text(status_pane::kFrameSize)) {
        p->SetText(QStringLiteral(" %1x%2 ").arg(width).arg(height));
    }
}

void CMainFrame::CollectPanes(std::set<int>& panes) const
{
    // Covers ids 101 to 100 + PaneIdCounter(): with a counter of 3 these are 101, 102 and 103. An
    // id without a pane gives null and is passed over, and the set folds several panes of one type
    // into one entry.
    for (uint32_t id = 101; id <= static_cast<uint32_t>(100 + PaneIdCounter()); ++id) {
        if (const CMorvPane* p = PaneById(id)) {
            panes.insert(p->TypeId());
        }
    }
}

} // namespace kst
