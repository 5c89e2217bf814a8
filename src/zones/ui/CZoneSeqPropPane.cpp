/*
 * Keeps one source's sequence window and its toolbar in step with the program state. CreateChild
 * builds and fills the window, and OnUpdate refills it when the pane is shown again. Each toolbar
 * button sends its id through RouteCommand, while OnChildCommand hands ids to the window and
 * answers false when there is none. A repeating timer calls UpdateToolbar, which passes lock
 * changes to the grid and asks the window's StateOf which buttons to enable.
 */
#include "zones/ui/CZoneSeqPropPane.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

#include "recording/SourceControl.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"

namespace kst {

namespace {
constexpr int kUpdateMs = 200;

struct Button {
    int id;
    const char* tip;
    const char* text;
};
// Toolbar 32928, left to right; 0 is a separator.
constexpr Button kButtons[] = {
    {CZoneSeqPropWnd::kCmdAddSequence, "Add new sequence", "Add Seq"},
    {CZoneSeqPropWnd::kCmdDeleteSequence, "Delete sequence", "Delete Seq"},
    {0, nullptr, nullptr},
    {CZoneSeqPropWnd::kCmdAddZone, "Add zone to selected sequence", "Add Zone"},
    {CZoneSeqPropWnd::kCmdDeleteZone, "Delete zone from selected sequence", "Delete Zone"},
};

// The source number is the position of the pane's type id in the family's list, so the third id
// gives source 2. An id that is not in the list gives source 0.
int SourceOfPane(int typeId)
{
    const FamilyIds& ids = FamilyPaneIds(SourceFamily::ZoneSequences);
    const auto it = std::find(ids.begin(), ids.end(), typeId);
    return it != ids.end() ? static_cast<int>(it - ids.begin()) : 0;
}
} // namespace

CZoneSeqPropPane::CZoneSeqPropPane(MainFrameCore& core, int typeId)
    : CMorvPane(typeId), core_(core), source_(SourceOfPane(typeId)), context_(std::make_unique<QObject>())
{
    // GetTitle reads source_, so this has to wait until the initializer list has set it.
    SetToolbar(kToolbarResource, GetTitle());
}

CZoneSeqPropPane::~CZoneSeqPropPane() = default;

QWidget* CZoneSeqPropPane::CreateChild(QWidget* parent)
{
    wnd_ = new CZoneSeqPropWnd(core_, source_, parent);
    wnd_->RefillGrid();
    UpdateToolbar();
    return wnd_.data();
}

void CZoneSeqPropPane::OnUpdate(CMorvPane*, int hint, intptr_t)
{
    if (!wnd_.isNull() && hint == kHintShownAgain) {
        // Sent after settings were loaded: the sequences may be others.
        wnd_->RefillGrid();
        wnd_->setFocus();
    }
}

void CZoneSeqPropPane::FillToolbar(QToolBar* toolbar)
{
    for (const Button& b : kButtons) {
        if (b.id == 0) {
            toolbar->addSeparator();
            continue;
        }
        QAction* a = toolbar->addAction(QString::fromLatin1(b.text));
        a->setToolTip(QString::fromLatin1(b.tip));
        a->setData(b.id);
        a->setObjectName(QStringLiteral("SequenceCommand%1").arg(b.id));
        const int id = b.id;
        // With context_ as the receiver, the connection ends when context_ is destroyed, so the
        // captured this is not used after the pane is gone.
        QObject::connect(a, &QAction::triggered, context_.get(), [this, id] {
            RouteCommand(id);
            // The command may have changed what is allowed next, so the buttons are refreshed at
            // once instead of at the next timer tick.
            UpdateToolbar();
        });
    }
    auto* timer = new QTimer(context_.get());
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this] { UpdateToolbar(); });
    timer->start(kUpdateMs);
}

void CZoneSeqPropPane::UpdateToolbar()
{
    if (wnd_.isNull()) {
        return;
    }
    // Recording elsewhere, arming or the experiment mode lock the sequences' rows; the window
    // follows when that changes.
    const int locked = core_.Control().AreSettingsLocked(source_) || !core_.Control().IsNoOtherSourceRecording(source_) ? 1 : 0;
    if (locked != lastLocked_) {
        // The first pass only records the state, because RefillGrid has already applied the lock
        // to the new window.
        if (lastLocked_ >= 0) {
            // Losing the lock is not enough to make the rows editable: tracking mode 0 keeps them
            // disabled.
            wnd_->EnableItems(locked == 0 && core_.Control().GetTrackingMode() != 0);
        }
        lastLocked_ = locked;
    }
    if (Toolbar() == nullptr) {
        return;
    }
    for (QAction* a : Toolbar()->actions()) {
        const int id = a->data().toInt();
        if (id != 0 && !a->isSeparator()) {
            a->setEnabled(wnd_->StateOf(id).enabled);
        }
    }
}

bool CZoneSeqPropPane::OnChildCommand(int id) { return !wnd_.isNull() && wnd_->OnCommand(id); }

} // namespace kst
