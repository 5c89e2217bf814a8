// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include "events/ui/CInputEventPropWnd.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include "equipment/DigitalOutputs.h"
#include "events/GlobalEvents.h"
#include "events/ui/EventWindowText.h"
#include "events/ui/EventWindows.h"
#include "foundation/PackedItemIds.h"
#include "foundation/StartStopConditions.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/SaveSuppression.h"

namespace kst {

using namespace event_ui;

namespace {

// Shows the program's input events in a property grid, one category per event with a name row and
// a line row, and carries edits back into the global event model. Each grid item's ID packs the
// event index with a row code, so a change or a selection leads back to its event through the ID
// alone. An edit is checked, stored in the model and then shown again from the model, which makes
// a refused entry revert. Adding appends rows, while deleting rebuilds the grid because later
// indices shift.
constexpr int kCategory = 0;
constexpr int kName = 1;
constexpr int kLine = 3;
constexpr uint16_t kInputEventBlock = 10086;
const QColor kInputValueBack(255, 255, 206);
CInputEventPropWnd* g_window = nullptr;

// The index goes in the high part and the row code in the low part: the line row of event 4 is
// Id(4, 3), which PairItemIdHigh and PairItemIdLow split back into 4 and 3.
uint32_t Id(int i, int code) {
    uint32_t id = 0;
    MakePairItemId(id, static_cast<uint32_t>(i), static_cast<uint32_t>(code));
    return id;
}

void Warn(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning); }

} // namespace

CInputEventPropWnd::CInputEventPropWnd(MainFrameCore& core, QWidget* parent) : EventListWindow(parent), core_(core)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    layout->addWidget(grid_);
    connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnValueChanged(item); });
    // A name or line row selects its event just as the category does, since they share the high
    // part of the ID. While all sources record, the selection stays as it was.
    connect(grid_->Tree(), &QTreeWidget::currentItemChanged, this, [this] {
        if (core_.Control().AreAllSourcesRecording()) return;
        if (PropertyGridItem* item = grid_->SelectedItem()) selected_ = static_cast<int>(PairItemIdHigh(item->GetID()));
    });
    WatchDeleteKey(grid_->Tree());
    g_window = this;
}

CInputEventPropWnd::~CInputEventPropWnd()
{
    // The child widgets outlive this destructor body and are destroyed by the QWidget base, so a
    // late signal would otherwise run the handlers on members that are already gone.
    grid_->Tree()->disconnect(this);
    grid_->disconnect(this);
    // A window built later may have taken over the pointer, which must then survive this one's
    // end.
    if (g_window == this) g_window = nullptr;
}

CInputEventPropWnd* CInputEventPropWnd::Instance() { return g_window; }

PropertyGridItem* CInputEventPropWnd::Item(int i, int code) const
{
    if (code != kCategory) return grid_->FindItem(Id(i, code));
    for (int k = 0; k < grid_->TopLevelCount(); ++k)
        if (grid_->TopLevel(k)->GetID() == Id(i, kCategory)) return grid_->TopLevel(k);
    return nullptr;
}

void CInputEventPropWnd::SelectEvent(int i)
{
    for (int k = 0; k < grid_->TopLevelCount(); ++k) {
        PropertyGridItem* cat = grid_->TopLevel(k);
        if (static_cast<int>(PairItemIdHigh(cat->GetID())) == i) {
            cat->Expand();
            grid_->SelectItem(cat);
        }
    }
    // Set here as well as in the selection handler, which leaves selected_ alone while all sources
    // record. An index without a category gives -1.
    selected_ = Item(i, kCategory) != nullptr ? i : -1;
}

void CInputEventPropWnd::RefillGrid()
{
    SaveSuppression::Guard hold(core_.SaveSuppressed());
    grid_->ResetContent();
    const GlobalEvents& global = core_.GlobalEventModel();
    for (int i = 0; i < static_cast<int>(global.InputEvents().size()); ++i) AddEventRows(i);
    // Comes after the filling, because a change of the current item during the rebuild would also
    // write selected_.
    selected_ = -1;
    EnableItems(!core_.Control().AreSettingsLocked(0) && !core_.Control().IsAnySourceRecording());
}

void CInputEventPropWnd::EnableItems(bool enable)
{
    for (int k = 0; k < grid_->TopLevelCount(); ++k)
        for (int c = 0; c < grid_->TopLevel(k)->ChildCount(); ++c) grid_->TopLevel(k)->Child(c)->SetReadOnly(!enable);
    grid_->update();
}

void CInputEventPropWnd::AddEventRows(int i)
{
    const KST_InputEvent* ev = core_.GlobalEventModel().GetInputEvent(i);
    if (ev == nullptr) return;
    // A counter rather than a flag lets fills nest; while it is above zero OnValueChanged ignores
    // what the code itself puts into the grid.
    ++updating_;
    const QString sn = QString::fromStdString(ev->shortName);
    PropertyGridItem* cat = grid_->AddCategory(QStringLiteral("Input Event ") + sn);
    cat->SetID(Id(i, kCategory));
    auto name = std::make_unique<CKSTCustomGridItem>(QStringLiteral("Name"));
    name->SetID(Id(i, kName));
    name->SetDescription(QStringLiteral("Name of Input Event ") + sn);
    // The same limit of 50 characters is applied again when the name is stored.
    name->SetBeepingMaxLength(50);
    name->SetBackColor(kInputValueBack);
    cat->AddChild(std::move(name));
    auto line = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Input Line #"), 1);
    line->SetID(Id(i, kLine));
    line->SetDescription(QStringLiteral("Line for Input Event ") + sn);
    line->SetBackColor(kInputValueBack);
    line->AddConstraint(QString::fromUtf8(kPleaseSelect), 1);
    if (GetDigitalOutputDevice() != 0) {
        // Item data 1 means no line, 2 to 7 the low true inputs and 8 to 13 the high true ones.
        // High True Input 3 gets 10, which OnValueChanged turns into position 8.
        for (int k = 1; k <= 6; ++k) line->AddConstraint(QStringLiteral("Low True Input %1").arg(k), k + 1);
        for (int k = 1; k <= 6; ++k) line->AddConstraint(QStringLiteral("High True Input %1").arg(k), k + 7);
    }
    cat->AddChild(std::move(line));
    cat->Expand();
    --updating_;
    ShowValues(i);
}

void CInputEventPropWnd::ShowValues(int i)
{
    const KST_InputEvent* ev = core_.GlobalEventModel().GetInputEvent(i);
    if (ev == nullptr) return;
    ++updating_;
    if (PropertyGridItem* name = Item(i, kName)) name->SetValue(QString::fromStdString(ev->name));
    // Without an output device the list holds no line entries, so the row shows the "please
    // select" entry while the event keeps its stored inputLine.
    if (auto* line = dynamic_cast<CKSTCustomEnumItem*>(Item(i, kLine)))
        line->SetEnum(ev->inputLine >= 0 && GetDigitalOutputDevice() != 0 ? DigitalOutputs::InputSlotToItemData(ev->inputLine) : 1);
    --updating_;
}

void CInputEventPropWnd::OnValueChanged(PropertyGridItem* item)
{
    if (updating_ > 0 || item == nullptr) return;
    GlobalEvents& global = core_.GlobalEventModel();
    const int i = static_cast<int>(PairItemIdHigh(item->GetID()));
    const int code = static_cast<int>(PairItemIdLow(item->GetID()));
    KST_InputEvent* ev = global.GetInputEvent(i);
    if (ev == nullptr) return;
    std::string warning;
    if (code == kName) {
        const std::string text = item->Value().left(50).toStdString();
        if (text.empty()) warning = "Input event name can not be blank.";
        // The event itself is left out of the comparison, so entering its present name again is
        // accepted. The match is exact, including case.
        for (const auto& other : global.InputEvents())
            if (warning.empty() && other.get() != ev && other->name == text) warning = "Input event name must be unique.";
        if (warning.empty()) ev->name = text;
    } else if (code == kLine) {
        const int data = static_cast<CKSTCustomEnumItem*>(item)->GetEnum();
        // The "please select" entry has data 1 and becomes slot -1, which takes the line away from
        // the event.
        const int slot = data >= 2 ? DigitalOutputs::InputPositionToSlot(data - 2) : -1;
        // One input line serves one input event; the line it leaves is free again.
        if (!global.SetInputEventLine(i, slot)) {
            for (const auto& other : global.InputEvents())
                if (other.get() != ev && other->inputLine == slot)
                    warning = "Input line cannot be used, since it is already in use by Input Event " + other->shortName +
                              " \"" + other->name + "\"";
        }
    } else {
        return;
    }
    if (!warning.empty()) Warn(warning);
    // Runs for refused entries too, putting the stored name or line back in the row. Only an
    // accepted change is written out afterwards.
    ShowValues(i);
    if (warning.empty()) EventWindows::WriteBlock(core_, kInputEventBlock, -1, i);
}

bool CInputEventPropWnd::CanAdd() const
{
    return static_cast<int>(core_.GlobalEventModel().InputEvents().size()) < GlobalEvents::kMaxInputEvents &&
           EventWindows::MayEditInputEvents(core_);
}

bool CInputEventPropWnd::CanDelete() const
{
    return !core_.GlobalEventModel().InputEvents().empty() && EventWindows::MayEditInputEvents(core_);
}

// Stricter than CanDelete: it also needs a selected event, and refuses while armed, while all
// sources record or while the first engine's recorder runs. A missing first engine counts as not
// running.
bool CInputEventPropWnd::DeleteKeyAllowed() const
{
    const SourceEngine* first = core_.Engine(0);
    return selected_ >= 0 && !core_.Control().IsArmed() && !core_.Control().AreAllSourcesRecording() &&
           !(first != nullptr && first->IsRecorderRunning());
}

void CInputEventPropWnd::OnAdd()
{
    GlobalEvents& global = core_.GlobalEventModel();
    if (static_cast<int>(global.InputEvents().size()) >= GlobalEvents::kMaxInputEvents) {
        Warn("C807 The number of input events can not exceed 100.");
        return;
    }
    int i = -1;
    {
        // The guard ends with this block, so the new event's block is written only after
        // suppression is lifted.
        SaveSuppression::Guard hold(core_.SaveSuppressed());
        i = global.AddInputEvent();
        if (i < 0) return;
        AddEventRows(i);
        SelectEvent(i);
    }
    EventWindows::WriteBlock(core_, kInputEventBlock, -1, i);
}

void CInputEventPropWnd::OnDelete()
{
    GlobalEvents& global = core_.GlobalEventModel();
    const int d = selected_;
    if (global.GetInputEvent(d) == nullptr) return;
    // Both conditions are checked before anything changes, so a refused deletion leaves the model
    // and the grid as they were.
    const StartStopConditions& conditions = GlobalStartStopConditions();
    if (conditions.startInputEvent == d) {
        Warn("Cannot delete this input event, since it is used to start recording.");
        return;
    }
    if (conditions.stopInputEvent == d) {
        Warn("Cannot delete this input event, since it is used to stop recording.");
        return;
    }
    {
        SaveSuppression::Guard hold(core_.SaveSuppressed());
        // Under every source's lock; the line is released and the conditions naming later input
        // events move down with them.
        global.DeleteInputEvent(d);
        // Every later event now has an index one lower, so the IDs in the old rows are stale:
        // after deleting event 1, the former event 2 is event 1. For the same reason the whole
        // overlay is saved below instead of one block.
        RefillGrid();
    }
    selected_ = -1;
    EventWindows::SaveWholeOverlay(core_);
}

// The window is filled before it is handed to the pane, so it opens with its rows. The factory
// holds core by reference, so core must outlive the pane.
CInputEventPropPane::CInputEventPropPane(MainFrameCore& core)
    : EventListPane(kTypeId, kToolbarResource, QStringLiteral("Input Events"),
                    {CInputEventPropWnd::kCmdAdd, CInputEventPropWnd::kCmdDelete, "Add Input Event", "Add new input event",
                     "Delete Input Event", "Delete input event"},
                    [&core](QWidget* parent) {
                        auto* w = new CInputEventPropWnd(core, parent);
                        w->RefillGrid();
                        return w;
                    })
{
}

} // namespace kst
