// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include "events/ui/CombinationWindows.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

#include "equipment/DigitalOutputs.h"
#include "events/CombinationFormula.h"
#include "events/GlobalEvents.h"
#include "events/SourceEventSet.h"
#include "events/ui/EventWindowText.h"
#include "events/ui/EventWindows.h"
#include "foundation/PackedItemIds.h"
#include "photometry/PhotometrySource.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "platform/RecursiveLock.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/SaveSuppression.h"

namespace kst {

using namespace event_ui;

namespace {

// The code is the low part of an item ID, next to the combination's position. Order matters:
// OnValueChanged resets the output for codes from kOperation up, so a row that does not affect the
// output must stay below it, as kName and kColor do.
enum Code : int {
    kCategory = 0, kName = 1, kColor = 2, kOperation = 3, kEvent1 = 4, kEvent2 = 5, kFormula = 6, kOutputLine = 7,
    kSignalType = 8, kPulse = 9,
};
const QColor kCombValueBack(255, 233, 210);
const QColor kCombCaptionBack(255, 201, 147);
const QColor kMissing(255, 0, 0);
// The limit is also spelled out in the refusal text of CombinationAddRefusal, so both have to
// change together.
constexpr int kMaxCombinations = 100;

// One slot per source, filled by the window's constructor and emptied by its destructor. The
// pointers do not own the windows; an edit in one source's window uses them to refresh the others,
// and a null slot means that source has no window.
std::array<CEventCombLitePropWnd*, kMaxSources> g_sourceWindows{};
CEventCombPropWnd* g_globalWindow = nullptr;

// Packs position and row code into one ID that OnValueChanged takes apart again. As the ID holds a
// position and not an identity, the grid must be refilled once a deletion has moved later
// combinations down.
uint32_t Id(int i, int code) {
    uint32_t id = 0;
    MakePairItemId(id, static_cast<uint32_t>(i), static_cast<uint32_t>(code));
    return id;
}

// Puts the short name in place of each "%s". The text is not a printf format, so other percent
// signs pass through unchanged.
QString Fmt(const char* text, const std::string& shortName) {
    return QString::fromUtf8(text).replace(QStringLiteral("%s"), QString::fromStdString(shortName));
}

void Warn(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning); }

// Both refer to the same record, whichever way the source of the reference is written.
bool SameRef(const CombOperandRef& a, const CombOperandRef& b, int owner) {
    // Two unset references count as equal, a set and an unset one do not.
    if (!a.IsSet() || !b.IsSet()) return a.IsSet() == b.IsSet();
    // A negative source stands for the owner, and global combinations have no source at all. With
    // owner 2, an event written as index 0, source -1 equals one written as index 0, source 2,
    // while for global combinations the source field is ignored.
    const int sa = a.type == kKindGlobalComb ? -1 : (a.source >= 0 ? a.source : owner);
    const int sb = b.type == kKindGlobalComb ? -1 : (b.source >= 0 ? b.source : owner);
    return a.type == b.type && a.index == b.index && sa == sb;
}

} // namespace

// ------------------------------------------------------------------------------------ shared grid

CombinationWindow::CombinationWindow(MainFrameCore& core, QWidget* parent) : EventListWindow(parent), core_(core)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    layout->addWidget(grid_);
    // Every user edit arrives at OnValueChanged through this one connection, which tells the rows
    // apart by their IDs.
    connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnValueChanged(item); });
    connect(grid_->Tree(), &QTreeWidget::currentItemChanged, this, [this] {
        // While all sources are recording, moving through the tree leaves selected_ as it was.
        // Otherwise the heading and its rows all select the same combination, since they share the
        // high part of the ID.
        if (core_.Control().AreAllSourcesRecording()) return;
        if (PropertyGridItem* item = grid_->SelectedItem()) selected_ = static_cast<int>(PairItemIdHigh(item->GetID()));
    });
    WatchDeleteKey(grid_->Tree());
}

CombinationWindow::~CombinationWindow()
{
    // The grid is a child widget and is destroyed by the QWidget base, after this class's own
    // members are gone. Cutting the connections first keeps a signal sent during that teardown
    // from running a lambda on a half-destroyed window.
    grid_->Tree()->disconnect(this);
    grid_->disconnect(this);
}

// Bounds-checked access to the list of the derived class. Null for a position outside the list,
// including the -1 that selected_ holds when nothing is selected, so callers test the result
// instead of the index.
KST_EventComb* CombinationWindow::Record(int i) const
{
    const auto& list = List();
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

// Headings are looked up among the top-level items, other rows through the grid's own search. Null
// means the row does not exist, which UpdateRows relies on to skip combinations that have no rows
// yet.
PropertyGridItem* CombinationWindow::Item(int i, int code) const
{
    if (code != kCategory) return grid_->FindItem(Id(i, code));
    for (int k = 0; k < grid_->TopLevelCount(); ++k)
        if (grid_->TopLevel(k)->GetID() == Id(i, kCategory)) return grid_->TopLevel(k);
    return nullptr;
}

void CombinationWindow::SelectCombination(int i)
{
    // Opens the wanted combination and folds up the others. The heading is matched by its ID and
    // not by its place in the tree.
    for (int k = 0; k < grid_->TopLevelCount(); ++k) {
        PropertyGridItem* cat = grid_->TopLevel(k);
        if (static_cast<int>(PairItemIdHigh(cat->GetID())) == i) {
            cat->Expand();
            grid_->SelectItem(cat);
        } else {
            cat->Collapse();
        }
    }
    // Set after the loop, because the tree's own handler ignores selection changes while all
    // sources are recording. A position without a heading gives -1.
    selected_ = Item(i, kCategory) != nullptr ? i : -1;
}

void CombinationWindow::RefillGrid()
{
    // Keeps saving suppressed until the rebuilt rows, the operand lists and the read-only state
    // are all in place.
    SaveSuppression::Guard hold(core_.SaveSuppressed());
    grid_->ResetContent();
    entries_.clear();
    for (int i = 0; i < static_cast<int>(List().size()); ++i) AddCombinationRows(i);
    // Clearing and filling the tree may have moved the current item, so the selection is dropped
    // last. Callers that want one call SelectCombination afterwards.
    selected_ = -1;
    EnableItems(!Locked());
}

void CombinationWindow::EnableItems(bool enable)
{
    // Only the rows below the headings become read-only; the headings themselves are left alone.
    for (int k = 0; k < grid_->TopLevelCount(); ++k)
        for (int c = 0; c < grid_->TopLevel(k)->ChildCount(); ++c) grid_->TopLevel(k)->Child(c)->SetReadOnly(!enable);
    grid_->update();
}

void CombinationWindow::RefillOperandChoices()
{
    // UpdateRows rebuilds both operand lists from the present events and combinations, so running
    // it over every position is enough after a name or a list has changed.
    for (int i = 0; i < static_cast<int>(List().size()); ++i) UpdateRows(i);
}

void CombinationWindow::AddCombinationRows(int i)
{
    const KST_EventComb* c = Record(i);
    if (c == nullptr) return;
    // While this counter is above zero, OnValueChanged ignores what the grid reports, so values
    // set by code are not taken for user edits. It is lowered again before the call to UpdateRows,
    // which raises it for itself.
    ++updating_;
    const std::string& sn = c->shortName;
    PropertyGridItem* cat = grid_->AddCategory(Fmt("Event Combination %s", sn));
    cat->SetID(Id(i, kCategory));
    cat->SetDescription(Fmt("Event Combination %s", sn));
    auto add = [&](std::unique_ptr<PropertyGridItem> item, int code, const char* description) {
        item->SetID(Id(i, code));
        item->SetDescription(Fmt(description, sn));
        item->SetBackColor(kCombValueBack);
        item->SetCaptionBackColor(kCombCaptionBack);
        return cat->AddChild(std::move(item));
    };
    auto list = [&](const char* caption, int code, const char* description, std::initializer_list<const char*> choices) {
        auto item = std::make_unique<CKSTCustomEnumItem>(QString::fromUtf8(caption), 1);
        // Item data count from 1 in the order of the texts. OnValueChanged turns them back into
        // array positions with data - 1, so the texts here must keep the order of kOps and
        // kPulseDurations: "NOT" is 3 and picks kOps[2].
        int data = 1;
        for (const char* text : choices) item->AddConstraint(QString::fromUtf8(text), data++);
        item->SetEnum(1);
        add(std::move(item), code, description);
    };
    auto name = std::make_unique<CKSTCustomGridItem>(QStringLiteral("Name"));
    // The same limit of 50 is applied again when the name is read in OnValueChanged.
    name->SetBeepingMaxLength(50);
    add(std::move(name), kName, "Name of Event Combination %s");
    add(std::make_unique<CKSTCustomColorCheckBoxItem>(QStringLiteral("Color")), kColor, "Animation color for Event Combination %s");
    list("Operation", kOperation, "Operation for Event Combination %s", {"AND", "OR", "NOT", "XOR"});
    // Both operand lists start with the placeholder alone; UpdateRows fills in the real choices,
    // which depend on the other events and combinations.
    list("Event 1", kEvent1, "Event 1 for Combination %s", {kPleaseSelect});
    list("Event 2", kEvent2, "Event 2 for Combination %s", {kPleaseSelect});
    auto formula = std::make_unique<CKSTCustomGridItem>(QStringLiteral("Formula"));
    formula->SetFlags(PropertyGridItem::kNoEdit);
    add(std::move(formula), kFormula, "Formula for Combination %s");
    {
        // Data 1 means no line, 2 to 7 are the low true outputs and 8 to 13 the high true ones.
        // OnValueChanged subtracts 2 to get a position from 0 to 11: "High True Output 3" has data
        // 10 and becomes position 8. Without an output device only the placeholder is offered.
        auto line = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Output Line #"), 1);
        line->AddConstraint(QString::fromUtf8(kPleaseSelect), 1);
        if (GetDigitalOutputDevice() != 0) {
            for (int k = 1; k <= 6; ++k) line->AddConstraint(QStringLiteral("Low True Output %1").arg(k), k + 1);
            for (int k = 1; k <= 6; ++k) line->AddConstraint(QStringLiteral("High True Output %1").arg(k), k + 7);
        }
        add(std::move(line), kOutputLine, "Output line for Combination %s");
    }
    list("Signal Type", kSignalType, "Type of digital output signal for Combination %s", {"Pulse", "Level"});
    list("Pulse Duration (s)", kPulse, "Duration of the digital pulse for Combination %s (in seconds)",
         {"0.1", "0.2", "0.5", "1.0", "2.0", "5.0"});
    cat->Expand();
    --updating_;
    // The rows were created with placeholder values; this call shows the record's real ones and
    // hides the rows that do not apply.
    UpdateRows(i);
}

// Copies the record into the rows and never the other way round. It is used after creation, after
// each edit and after edits in other windows, so it must give the right display from any earlier
// state.
void CombinationWindow::UpdateRows(int i)
{
    const KST_EventComb* c = Record(i);
    if (c == nullptr || Item(i, kCategory) == nullptr) return;
    ++updating_;
    // entries_ mirrors the operand lists on screen: the choice with data k + 2 is entries_[i][k].
    // ApplyOperand translates a pick through it, so the entries and the visible choices must be
    // renewed together, or a pick would land on another event.
    if (static_cast<int>(entries_.size()) <= i) entries_.resize(static_cast<size_t>(i) + 1);
    entries_[static_cast<size_t>(i)] = OperandEntries(i);
    const std::vector<Operand>& entries = entries_[static_cast<size_t>(i)];
    // Sessions viewed as recorded need not have the records the global operands name: those show
    // what is stored of them.
    const bool stored = OwnerSource() < 0 && EventWindows::ViewingSessionsAsRecorded(core_);
    if (auto* name = Item(i, kName)) name->SetValue(QString::fromStdString(c->name));
    if (auto* color = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(i, kColor))) {
        // Red is in the lowest byte, then green, then blue. A stored 0x93C9FF is split into red
        // 255, green 201 and blue 147; OnValueChanged packs the parts in the same order.
        color->SetColor(c->color & 0xFF, (c->color >> 8) & 0xFF, (c->color >> 16) & 0xFF);
        color->SetCheck(c->animation != 0);
    }
    auto select = [&](int code, int data) {
        if (auto* it = dynamic_cast<CKSTCustomEnumItem*>(Item(i, code))) it->SetEnum(data);
    };
    // Operation constants are mapped to list data one by one. A value that is none of OR, NOT or
    // XOR is shown as AND.
    select(kOperation, c->operation == kCombOr ? 2 : c->operation == kCombNot ? 3 : c->operation == kCombXor ? 4 : 1);
    for (int which = 1; which <= 2; ++which) {
        auto* it = dynamic_cast<CKSTCustomEnumItem*>(Item(i, which == 1 ? kEvent1 : kEvent2));
        if (it == nullptr) continue;
        it->ClearConstraints();
        it->AddConstraint(QString::fromUtf8(kPleaseSelect), 1);
        for (size_t k = 0; k < entries.size(); ++k) it->AddConstraint(QString::fromStdString(entries[k].text), static_cast<int>(k) + 2);
        const CombOperandRef& ref = which == 1 ? c->ref1 : c->ref2;
        // The placeholder stays selected unless a choice refers to the same record as the stored
        // reference, so an unset reference or one whose target is no longer listed shows as not
        // selected.
        int data = 1;
        for (size_t k = 0; k < entries.size(); ++k)
            if (SameRef(entries[k].ref, ref, OwnerSource())) data = static_cast<int>(k) + 2;
        it->SetEnum(data);
        const KST_TrackEventBasic* object = which == 1 ? c->operand1 : c->operand2;
        // An undefined operand is shown in red. Normally the resolved operand pointer decides; for
        // sessions shown as recorded it is whether the stored reference matched a choice.
        it->SetTextColor((stored ? data <= 1 : object == nullptr) ? kMissing : QColor());
    }
    // NOT works on one operand, so the second row has no meaning there.
    if (PropertyGridItem* e2 = Item(i, kEvent2)) e2->SetHidden(c->operation == kCombNot);
    if (PropertyGridItem* f = Item(i, kFormula)) f->SetValue(QString::fromStdString(stored ? CombinationFormulaFromIndexes(*c) : CombinationFormula(*c)));
    select(kOutputLine, c->outputLine >= 0 ? DigitalOutputs::LineToItemData(c->outputLine) : 1);
    if (PropertyGridItem* l = Item(i, kOutputLine)) l->SetTextColor(c->outputLine < 0 ? kMissing : QColor());
    // Signal type 0 is a pulse; the two level codes, 1 and 2, share the one choice "Level".
    select(kSignalType, c->signalType == 0 ? 1 : 2);
    if (PropertyGridItem* st = Item(i, kSignalType))
        st->SetDescription(Fmt(c->signalType == 0 ? "Digital output signal for Combination %s is a pulse"
                                                  : "Digital output signal for Combination %s is a continuous level.",
                               c->shortName));
    select(kPulse, PulseChoice(c->pulseDuration, 4));
    // The signal type matters only once a line is assigned, and the duration only when that line
    // carries a pulse. Both rows stay in the grid and are merely hidden, so a later edit can bring
    // them back.
    if (PropertyGridItem* st = Item(i, kSignalType)) st->SetHidden(c->outputLine < 0);
    if (PropertyGridItem* p = Item(i, kPulse)) p->SetHidden(c->outputLine < 0 || c->signalType != 0);
    --updating_;
    grid_->update();
}

void CombinationWindow::WriteBlock(int i) { EventWindows::WriteBlock(core_, Block(), OwnerSource(), i); }

// Sets operand 1 or 2 from a picked list entry. The result is the text to show the user when the
// pick is refused, and empty when there is nothing to report.
std::string CombinationWindow::ApplyOperand(int i, int which, int data)
{
    KST_EventComb* c = Record(i);
    GlobalEvents& global = core_.GlobalEventModel();
    CombOperandRef ref;
    // Data 1 is the placeholder: the reference stays unset and the operand is cleared. Data 4
    // picks entries[2], because the real choices begin at 2.
    if (data >= 2) {
        const auto& entries = entries_[static_cast<size_t>(i)];
        if (data - 2 >= static_cast<int>(entries.size())) return {};
        ref = entries[static_cast<size_t>(data - 2)].ref;
        // A combination serves as an operand only once it is defined itself.
        if (const auto* picked = dynamic_cast<const KST_EventComb*>(global.ResolveOperand(ref, OwnerSource()))) {
            if (!picked->IsComplete()) {
                const std::string& s = picked->shortName;
                const bool first = picked->operand1 != nullptr;
                // NOT needs no second event, so for such a combination the second one counts as
                // defined and only the first can be reported as absent.
                const bool second = picked->operand2 != nullptr || picked->operation == kCombNot;
                std::string text = "Combination event " + s + " cannot be used in other combination events, since ";
                if (!first && second) text += "its first event is undefined. Please select the first event for the combination event " + s + " first";
                else if (first && !second) text += "its second event is undefined. Please select the second event for the combination event " + s + " first";
                else text += "its own events are undefined. Please select events for the combination event " + s + " first";
                // The global window's first operand gives the text without its closing full stop.
                if (!(OwnerSource() < 0 && which == 1)) text += ".";
                return text;
            }
        }
    }
    // A false result is reported as a circle: the picked combination already uses this one, so
    // accepting it would make a combination depend on itself.
    if (!global.SetCombOperand(*c, OwnerSource(), which, ref)) {
        const KST_TrackEventBasic* picked = global.ResolveOperand(ref, OwnerSource());
        return "Combination event " + (picked != nullptr ? picked->shortName : std::string()) +
               " cannot be used in combination event " + c->shortName + ", since it already uses " + c->shortName + ".";
    }
    return {};
}

// Takes one edit from grid to record. The switch checks the value and changes the record, then the
// output is reset, a refusal is shown, the rows are redrawn from the record, and only an accepted
// edit is written and passed on to the other windows.
void CombinationWindow::OnValueChanged(PropertyGridItem* item)
{
    if (updating_ > 0 || item == nullptr) return;
    const int i = static_cast<int>(PairItemIdHigh(item->GetID()));
    const int code = static_cast<int>(PairItemIdLow(item->GetID()));
    KST_EventComb* c = Record(i);
    if (c == nullptr) return;
    GlobalEvents& global = core_.GlobalEventModel();
    auto* list = dynamic_cast<CKSTCustomEnumItem*>(item);
    // Zero marks a row that is not a list; list data start at 1.
    const int data = list != nullptr ? list->GetEnum() : 0;
    std::string warning;
    bool write = false;
    int shared = -2; // which shared field changed: -1 operation, 1 and 2 operands, 0 duration
    switch (code) {
    case kName: {
        // The name is cut to 50 characters, then tested for being blank and for being unique. A
        // refused name never reaches the record, so the redraw below brings the old one back.
        const std::string text = item->Value().left(50).toStdString();
        if (text.empty()) warning = "Event combination name can not be blank.";
        else if (!global.IsEventNameUnique(i, OwnerSource(), ListKind(), text)) warning = GlobalEvents::kCombNameNotUnique;
        else {
            c->SetName(text);
            write = true;
        }
        break;
    }
    case kColor: {
        auto* color = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
        if (color == nullptr) break;
        // The same row holds a color field and a check box. A click on the color asks for a new
        // one, and a cancelled dialog leaves write false. Otherwise the check box changed, and the
        // color is taken over only when it is now checked, so switching animation off keeps the
        // stored color.
        if (color->WasColorClicked()) {
            if (std::optional<uint32_t> chosen = Prompts().AskColor(c->color & 0xFFFFFF)) {
                c->color = *chosen & 0xFFFFFF;
                write = true;
            }
        } else {
            c->animation = color->GetCheck() ? 1 : 0;
            if (color->GetCheck()) c->color = color->GetRed() | (color->GetGreen() << 8) | (color->GetBlue() << 16);
            write = true;
        }
        break;
    }
    case kOperation: {
        static constexpr int kOps[] = {kCombAnd, kCombOr, kCombNot, kCombXor};
        if (data < 1 || data > 4) break;
        {
            // Operation and second operand change under every source's lock, so code holding one
            // of these locks cannot meet a NOT that still has its second operand.
            GlobalEvents::AllSourcesLock all(global);
            c->operation = kOps[data - 1];
            // The second operand is really dropped and not just hidden: going from NOT back to AND
            // leaves Event 2 undefined until the user picks one again.
            if (c->operation == kCombNot) {
                c->operand2 = nullptr;
                c->ref2 = CombOperandRef{};
            }
        }
        write = true;
        shared = -1;
        break;
    }
    case kEvent1:
    case kEvent2:
        warning = ApplyOperand(i, code == kEvent1 ? 1 : 2, data);
        write = warning.empty();
        shared = code == kEvent1 ? 1 : 2;
        break;
    case kOutputLine: {
        // Data 1 gives -1, which releases the line. The test for a line already in use applies
        // only to a real line; when it is taken, the warning is filled in and the old assignment
        // stays.
        const int line = data >= 2 ? DigitalOutputs::PositionToLine(data - 2) : -1;
        if (line >= 0 && EventWindows::IsOutputLineTaken(global, line, i, ListKind(), OwnerSource(), warning)) break;
        AssignLine(i, line);
        write = true;
        break;
    }
    case kSignalType: {
        // A level is stored by the polarity of its line: 1 for active low, 2 for active high, and
        // 2 as long as no line is assigned. A line in neither mode leaves the type as it was.
        GlobalEvents::AllSourcesLock all(global);
        if (data == 1) c->signalType = 0;
        else if (c->outputLine < 0) c->signalType = 2;
        else {
            const int mode = global.GetOutputs().GetLineMode(c->outputLine);
            if (mode == DigitalOutputs::kOutputActiveLow) c->signalType = 1;
            else if (mode == DigitalOutputs::kOutputActiveHigh) c->signalType = 2;
        }
        write = true;
        break;
    }
    case kPulse:
        // Data 4, shown as "1.0", reads kPulseDurations[3]. The range test keeps the index within
        // the six durations offered.
        if (data >= 1 && data <= 6) c->pulseDuration = kPulseDurations[static_cast<size_t>(data - 1)];
        write = true;
        shared = 0;
        break;
    // Headings and the formula row hold nothing to edit, so they end here without a reset or a
    // redraw.
    default: return;
    }
    // Name and color are display matters and leave the output and the statistics row untouched.
    if (code >= kOperation) {
        // The output goes back to rest whatever the edit, also when it was refused.
        if (OwnerSource() >= 0) {
            if (SourceEngine* e = core_.Engine(OwnerSource())) {
                platform::ScopedLock g(e->Lock());
                e->ResetCombinationOutput(i);
            }
        } else {
            global.ResetGlobalCombOutput(true, i);
        }
        EventWindows::ResetStatisticsRow(ListKind(), OwnerSource(), i);
    }
    if (!warning.empty()) Warn(warning);
    // Runs after a refusal too, which is what puts the stored value back over the rejected one on
    // screen.
    UpdateRows(i);
    if (!write) return;
    // Operation, operands and duration are shared between tracking sources, so AfterSharedEdit
    // decides when their blocks are written. Any other accepted edit concerns this combination
    // alone and is written at once.
    if (shared != -2) AfterSharedEdit(i, shared, data);
    else WriteBlock(i);
    // Names, and the formulas of combinations built on this one, change in every window.
    EventWindows::OperandListsChanged(-1);
    EventWindows::CombinationChanged(ListKind(), OwnerSource(), i);
}

std::string CombinationAddRefusal(MainFrameCore& core, const std::vector<std::unique_ptr<KST_EventComb>>& list,
                                  bool trackingSource)
{
    // The checks run in this order and the first that fails supplies the text; an empty result
    // means adding is allowed. Sources that do not track skip the tracking mode test, while the
    // global window always asks for it.
    if (trackingSource && core.Control().GetTrackingMode() == 0)
        return "C931 Can not add event combination since tracking mode is not selected.";
    if (!AnySourceHasEvents()) return "C932 Can not add event combination since no single events are defined.";
    if (static_cast<int>(list.size()) >= kMaxCombinations)
        return "C804 The number of event combinations can not exceed 100.";
    // Only the last combination is tested, so an earlier one that is undefined does not block
    // adding.
    if (!list.empty() && !list.back()->IsComplete())
        return "C933 Can not add new event combination since not all events for the last combination are defined.";
    return {};
}

// ------------------------------------------------------------------------------------ per source

CEventCombLitePropWnd::CEventCombLitePropWnd(MainFrameCore& core, int source, QWidget* parent)
    : CombinationWindow(core, parent), source_(source)
{
    if (source_ >= 0 && source_ < kMaxSources) g_sourceWindows[static_cast<size_t>(source_)] = this;
}

CEventCombLitePropWnd::~CEventCombLitePropWnd()
{
    // The slot is cleared only if it still points here. If a newer window for the same source has
    // registered meanwhile, it stays reachable.
    if (source_ >= 0 && source_ < kMaxSources && g_sourceWindows[static_cast<size_t>(source_)] == this)
        g_sourceWindows[static_cast<size_t>(source_)] = nullptr;
}

CEventCombLitePropWnd* CEventCombLitePropWnd::Of(int source)
{
    return source >= 0 && source < kMaxSources ? g_sourceWindows[static_cast<size_t>(source)] : nullptr;
}

const std::vector<std::unique_ptr<KST_EventComb>>& CEventCombLitePropWnd::List() const
{
    // Static, so that the reference handed out without an engine or event set stays valid after
    // the return.
    static const std::vector<std::unique_ptr<KST_EventComb>> kNone;
    SourceEngine* e = core_.Engine(source_);
    return e != nullptr && e->EventSet() != nullptr ? e->EventSet()->Combinations() : kNone;
}

bool CEventCombLitePropWnd::Locked() const
{
    return core_.Control().AreSettingsLocked(0) || !core_.Control().IsNoOtherSourceRecording(source_);
}

std::vector<CombinationWindow::Operand> CEventCombLitePropWnd::OperandEntries(int i) const
{
    std::vector<Operand> entries;
    SourceEngine* e = core_.Engine(source_);
    SourceEventSet* set = e != nullptr ? e->EventSet() : nullptr;
    if (set == nullptr) return entries;
    // Events come first and the source's other combinations after them, each with the source
    // written into the reference. Global combinations are not offered to a source.
    for (int k = 0; k < set->GetEventCount(); ++k) {
        const KST_TrackEvent* ev = set->GetEvent(k);
        entries.push_back({EntryText(ev->shortName, ev->name).toStdString(), {k, source_, kKindTrackingEvent}});
    }
    for (int k = 0; k < static_cast<int>(set->Combinations().size()); ++k) {
        // A combination is not offered to itself, so list places and positions differ. With three
        // events and i = 0, combination 1 sits at entries[3] and has list data 5.
        if (k == i) continue;
        const KST_EventComb* c = set->GetCombination(k);
        entries.push_back({EntryText(c->shortName, c->name).toStdString(), {k, source_, kKindSourceComb}});
    }
    return entries;
}

void CEventCombLitePropWnd::AssignLine(int i, int line)
{
    if (SourceEngine* e = core_.Engine(source_)) {
        platform::ScopedLock g(e->Lock());
        e->AssignEventOutputLine(i, line, kKindSourceComb);
    }
}

// Operation, operands and duration follow at the same position in every other tracking source,
// each with its own events; the blocks are written once all agree with the first source.
void CEventCombLitePropWnd::AfterSharedEdit(int i, int which, int data)
{
    const KST_EventComb* c = Record(i);
    if (c == nullptr) return;
    // A source in which tracking is not allowed does not pass its edits on to the others.
    if (!IsTrackingSourceAllowed(source_)) {
        if (which == 1 || which == 2) WriteBlock(i);
        return;
    }
    (void)data;
    GlobalEvents& global = core_.GlobalEventModel();
    for (int j = 0; j < core_.SourceCount(); ++j) {
        if (j == source_ || !IsTrackingSourceAllowed(j)) continue;
        SourceEngine* e = core_.Engine(j);
        KST_EventComb* other = e != nullptr && e->EventSet() != nullptr ? e->EventSet()->GetCombination(i) : nullptr;
        if (other == nullptr) continue;
        if (which == -1) {
            // Each source is changed under its own engine's lock, held for that one record and
            // released before the next source.
            platform::ScopedLock g(e->Lock());
            other->operation = c->operation;
            if (c->operation == kCombNot) {
                other->operand2 = nullptr;
                other->ref2 = CombOperandRef{};
            }
        } else if (which == 0) {
            platform::ScopedLock g(e->Lock());
            other->pulseDuration = c->pulseDuration;
        } else {
            CombOperandRef ref = which == 1 ? c->ref1 : c->ref2;
            // The reference is turned to point into source j. Event 3 of source 0 becomes event 3
            // of source 1; a combination gets -1, which SameRef and OnDelete read as the owner's
            // own.
            if (ref.IsSet()) ref.source = ref.type == kKindTrackingEvent ? j : -1;
            global.SetCombOperand(*other, j, which, ref);
        }
        // The other source may have no window; its record has been changed all the same.
        if (CEventCombLitePropWnd* w = Of(j)) w->UpdateRows(i);
    }
    // Compares only the field that was just edited. For operands the source is left out, since
    // each source names its own events: index and type must agree.
    auto same = [&](const KST_EventComb& a, const KST_EventComb& b) {
        if (which == -1) return a.operation == b.operation;
        if (which == 0) return a.pulseDuration == b.pulseDuration;
        const CombOperandRef& ra = which == 1 ? a.ref1 : a.ref2;
        const CombOperandRef& rb = which == 1 ? b.ref1 : b.ref2;
        return ra.type == rb.type && ra.index == rb.index;
    };
    SourceEngine* first = core_.Engine(0);
    const KST_EventComb* reference = first != nullptr && first->EventSet() ? first->EventSet()->GetCombination(i) : nullptr;
    for (int j = 1; j < core_.SourceCount() && reference != nullptr; ++j) {
        SourceEngine* e = core_.Engine(j);
        const KST_EventComb* other = IsTrackingSourceAllowed(j) && e != nullptr && e->EventSet() ? e->EventSet()->GetCombination(i) : nullptr;
        // One source that differs from the first stops the writing for all of them. A source
        // without a combination at this position is passed over.
        if (other != nullptr && !same(*reference, *other)) return;
    }
    for (int j = 0; j < core_.SourceCount(); ++j)
        if (IsTrackingSource(j)) EventWindows::WriteBlock(core_, Block(), j, i);
}

bool CEventCombLitePropWnd::CanAdd() const
{
    return core_.Engine(source_) != nullptr && static_cast<int>(List().size()) < kMaxCombinations &&
           EventWindows::MayEditEvents(core_, source_);
}

bool CEventCombLitePropWnd::CanDelete() const
{
    return core_.Engine(source_) != nullptr && !List().empty() && EventWindows::MayEditEvents(core_, source_);
}

void CEventCombLitePropWnd::OnAdd()
{
    const std::string refusal = CombinationAddRefusal(core_, List(), IsTrackingSource(source_));
    if (!refusal.empty()) {
        Warn(refusal);
        return;
    }
    // Held in an optional so that the suppression can end before the blocks are written, and still
    // ends by itself on the early returns.
    std::optional<SaveSuppression::Guard> hold(std::in_place, core_.SaveSuppressed());
    SourceEngine* e = core_.Engine(source_);
    // The count before the addition shows which sources still need the new combination. With 2
    // before, a source that has 3 is left alone and one that has 2 gets its third.
    const int before = static_cast<int>(List().size());
    // The set takes every source's lock in slot order itself.
    const int a = e->EventSet()->AddSourceEventComb();
    if (a < 0) return;
    AddCombinationRows(a);
    SelectCombination(a);
    EventWindows::CombinationAdded(kKindSourceComb, source_, a);
    // A source that does not track has no partners to keep in step, so its block is written
    // straight away.
    if (!IsTrackingSource(source_)) {
        hold.reset();
        WriteBlock(a);
        return;
    }
    for (int j = 0; j < core_.SourceCount(); ++j) {
        if (j == source_ || !IsTrackingSource(j)) continue;
        SourceEngine* other = core_.Engine(j);
        if (other == nullptr || other->EventSet() == nullptr ||
            static_cast<int>(other->EventSet()->Combinations().size()) > before)
            continue;
        const int added = other->EventSet()->AddSourceEventComb();
        if (CEventCombLitePropWnd* w = Of(j)) {
            w->AddCombinationRows(added);
            w->SelectCombination(added);
        }
        EventWindows::CombinationAdded(kKindSourceComb, j, added);
    }
    // Nothing is written until every tracking source has at least as many combinations as the
    // first one, so no file state is produced from half-extended lists.
    const size_t reference = core_.Engine(0) != nullptr ? core_.Engine(0)->EventSet()->Combinations().size() : 0;
    for (int j = 0; j < core_.SourceCount(); ++j)
        if (IsTrackingSource(j) && core_.Engine(j)->EventSet()->Combinations().size() < reference) return;
    hold.reset();
    for (int j = 0; j < core_.SourceCount(); ++j)
        if (IsTrackingSource(j)) EventWindows::WriteBlock(core_, Block(), j, a);
}

void CEventCombLitePropWnd::OnDelete()
{
    // Copied first, because RefillGrid sets selected_ to -1 and the position is needed afterwards
    // for the other sources.
    const int d = selected_;
    SourceEngine* e = core_.Engine(source_);
    if (e == nullptr || Record(d) == nullptr) return;
    auto names = [&](const KST_EventComb& c, int owner) {
        for (const CombOperandRef* r : {&c.ref1, &c.ref2}) {
            // A reference without a source belongs to its owner. For global combinations the owner
            // passed in is -1, so they match only when they name this source explicitly.
            const int s = r->source >= 0 ? r->source : owner;
            if (r->IsSet() && r->type == kKindSourceComb && s == source_ && r->index == d) return true;
        }
        return false;
    };
    // Both searches for users of the combination come before any change, so a refusal leaves
    // everything as it was. The number in the message counts from 1: position 0 is reported as #1.
    const auto& list = List();
    for (size_t k = 0; k < list.size(); ++k) {
        if (static_cast<int>(k) != d && names(*list[k], source_)) {
            Warn("Cannot delete selected combination event, since it is included into the Combination Event #" +
                 std::to_string(k + 1) + " of each video source.");
            return;
        }
    }
    const auto& globals = core_.GlobalEventModel().Combinations();
    for (size_t k = 0; k < globals.size(); ++k) {
        if (names(*globals[k], -1)) {
            Warn("Cannot delete selected combination event, since it is included into the Global Combination Event #" +
                 std::to_string(k + 1) + ".");
            return;
        }
    }
    std::optional<SaveSuppression::Guard> hold(std::in_place, core_.SaveSuppressed());
    // The other windows are told while the record still exists, and the set removes it afterwards.
    EventWindows::CombinationDeleting(kKindSourceComb, source_, d);
    // The set releases the line and renumbers every reference to the later combinations.
    e->EventSet()->DeleteSourceEventComb(d);
    // Later combinations have moved down one position and item IDs contain positions, so the grid
    // is rebuilt instead of removing one heading.
    RefillGrid();
    if (IsTrackingSource(source_)) {
        // Sources that still have more combinations than this one lose the one at the same
        // position. With 3 left here, a source with 4 deletes its own at d and one with 3 is left
        // alone.
        const size_t now = List().size();
        for (int j = 0; j < core_.SourceCount(); ++j) {
            if (j == source_ || !IsTrackingSource(j)) continue;
            SourceEngine* other = core_.Engine(j);
            if (other == nullptr || other->EventSet() == nullptr || other->EventSet()->Combinations().size() <= now) continue;
            EventWindows::CombinationDeleting(kKindSourceComb, j, d);
            other->EventSet()->DeleteSourceEventComb(d);
            if (CEventCombLitePropWnd* w = Of(j)) w->RefillGrid();
        }
    }
    EventWindows::OperandListsChanged(source_);
    selected_ = -1;
    const size_t reference = core_.Engine(0) != nullptr ? core_.Engine(0)->EventSet()->Combinations().size() : 0;
    for (int j = 0; j < core_.SourceCount(); ++j)
        if (IsTrackingSource(j) && core_.Engine(j)->EventSet()->Combinations().size() < reference) return;
    // The suppression has to end before saving. The whole overlay is saved and not one block,
    // because the deletion renumbers positions and references in other combinations as well.
    hold.reset();
    EventWindows::SaveWholeOverlay(core_);
}

// ------------------------------------------------------------------------------------ global

CEventCombPropWnd::CEventCombPropWnd(MainFrameCore& core, QWidget* parent) : CombinationWindow(core, parent)
{
    g_globalWindow = this;
}

CEventCombPropWnd::~CEventCombPropWnd()
{
    if (g_globalWindow == this) g_globalWindow = nullptr;
}

CEventCombPropWnd* CEventCombPropWnd::Instance() { return g_globalWindow; }

const std::vector<std::unique_ptr<KST_EventComb>>& CEventCombPropWnd::List() const
{
    return core_.GlobalEventModel().Combinations();
}

bool CEventCombPropWnd::Locked() const
{
    // Global combinations can use events of every source, so one recording source is enough to
    // lock them, while a source's own window looks at the other sources.
    return core_.Control().AreSettingsLocked(0) || core_.Control().IsAnySourceRecording();
}

std::vector<CombinationWindow::Operand> CEventCombPropWnd::OperandEntries(int i) const
{
    std::vector<Operand> entries;
    // Events of all sources come first, then the combinations of all sources, then the other
    // global ones. With two sources of two events and one combination each, the first event of
    // source 1 is entries[2] with data 4, and its combination is entries[5] with data 7.
    for (int s = 0; s < core_.SourceCount(); ++s) {
        SourceEngine* e = core_.Engine(s);
        if (e == nullptr || e->EventSet() == nullptr) continue;
        for (int k = 0; k < e->EventSet()->GetEventCount(); ++k) {
            const KST_TrackEvent* ev = e->EventSet()->GetEvent(k);
            entries.push_back({EntryText(ev->shortName, ev->name).toStdString(), {k, s, kKindTrackingEvent}});
        }
    }
    for (int s = 0; s < core_.SourceCount(); ++s) {
        SourceEngine* e = core_.Engine(s);
        if (e == nullptr || e->EventSet() == nullptr) continue;
        for (int k = 0; k < static_cast<int>(e->EventSet()->Combinations().size()); ++k) {
            const KST_EventComb* c = e->EventSet()->GetCombination(k);
            entries.push_back({EntryText(c->shortName, c->name).toStdString(), {k, s, kKindSourceComb}});
        }
    }
    const auto& list = List();
    for (int k = 0; k < static_cast<int>(list.size()); ++k) {
        if (k == i) continue;
        entries.push_back({EntryText(list[static_cast<size_t>(k)]->shortName, list[static_cast<size_t>(k)]->name).toStdString(),
                           {k, -1, kKindGlobalComb}});
    }
    return entries;
}

void CEventCombPropWnd::AssignLine(int i, int line)
{
    GlobalEvents& global = core_.GlobalEventModel();
    // A global combination may draw on any source, so its line is changed with every source's lock
    // held and not just one.
    GlobalEvents::AllSourcesLock all(global);
    global.SetGlobalCombOutputLine(true, i, line);
}

bool CEventCombPropWnd::CanAdd() const
{
    return static_cast<int>(List().size()) < kMaxCombinations && EventWindows::MayEditInputEvents(core_);
}

bool CEventCombPropWnd::CanDelete() const { return !List().empty() && EventWindows::MayEditInputEvents(core_); }

void CEventCombPropWnd::OnAdd()
{
    const std::string refusal = CombinationAddRefusal(core_, List(), true);
    if (!refusal.empty()) {
        Warn(refusal);
        return;
    }
    const int a = core_.GlobalEventModel().AddGlobalEventComb();
    if (a < 0) return;
    AddCombinationRows(a);
    SelectCombination(a);
    EventWindows::CombinationAdded(kKindGlobalComb, -1, a);
    // The new combination is now a possible operand of the other global ones, so their lists are
    // rebuilt before the block is written.
    RefillOperandChoices();
    WriteBlock(a);
}

void CEventCombPropWnd::OnDelete()
{
    const int d = selected_;
    GlobalEvents& global = core_.GlobalEventModel();
    if (Record(d) == nullptr) return;
    const auto& list = List();
    for (size_t k = 0; k < list.size(); ++k) {
        // Only global combinations need searching here, since sources are never offered a global
        // one as an operand.
        for (const CombOperandRef* r : {&list[k]->ref1, &list[k]->ref2}) {
            if (r->IsSet() && r->type == kKindGlobalComb && r->index == d) {
                Warn("Cannot delete selected combination event, since it is included into the Global Combination Event #" +
                     std::to_string(k + 1) + ".");
                return;
            }
        }
    }
    {
        // The block ends the suppression before the overlay is saved below. Inside it the order
        // counts: the windows are told first, then the record goes, then references are
        // renumbered, and the grid is refilled from the finished list.
        SaveSuppression::Guard hold(core_.SaveSuppressed());
        EventWindows::CombinationDeleting(kKindGlobalComb, -1, d);
        // Under every source's lock; the references to later global combinations move down.
        global.DeleteGlobalEventComb(d);
        global.RenumberGlobalCombReferences(d);
        RefillGrid();
    }
    selected_ = -1;
    EventWindows::SaveWholeOverlay(core_);
}

// ------------------------------------------------------------------------------------ panes

namespace {
// The two command sets show the same texts and differ in their command numbers, so each pane
// reaches its own window class.
const EventListPane::Commands kSourceCommands{CEventCombLitePropWnd::kCmdAdd, CEventCombLitePropWnd::kCmdDelete,
                                              "Add Event Comb.", "Add new combination of tracking events",
                                              "Delete Event Comb.", "Delete combination of tracking events"};
const EventListPane::Commands kGlobalCommands{CEventCombPropWnd::kCmdAdd, CEventCombPropWnd::kCmdDelete,
                                              "Add Event Comb.", "Add new combination of tracking events",
                                              "Delete Event Comb.", "Delete combination of tracking events"};

QString SourceComboTitle(int source)
{
    // The photometry source is tested first, since it has a title without a number. The others
    // count from 1: source 0 is "Behav Combo 1".
    if (source == FindPhotometryCamera()) return QStringLiteral("Photo Combo");
    return QStringLiteral("Behav Combo %1").arg(source + 1);
}
} // namespace

CEventCombLitePropPane::CEventCombLitePropPane(MainFrameCore& core, int paneId, int source)
    : EventListPane(paneId, kToolbarResource, SourceComboTitle(source), kSourceCommands, [&core, source](QWidget* parent) {
          // The grid is filled only once the window is fully built, because RefillGrid calls
          // virtual methods such as List and Locked that the base constructor could not reach. The
          // lambda holds core by reference, so core must still exist whenever it runs.
          auto* w = new CEventCombLitePropWnd(core, source, parent);
          w->RefillGrid();
          return w;
      })
{
}

CEventCombPropPane::CEventCombPropPane(MainFrameCore& core)
    : EventListPane(915, kToolbarResource, QStringLiteral("Global Combo"), kGlobalCommands, [&core](QWidget* parent) {
          // Creating the window also registers it for Instance, which returns the latest one
          // created.
          auto* w = new CEventCombPropWnd(core, parent);
          w->RefillGrid();
          return w;
      })
{
}

} // namespace kst
