// The zone-sequence window: its grid, the four commands and the mirroring of sequences and steps
// to the other sources of the group.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "zones/ui/CZoneSeqPropWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

#include "events/SourceEventSet.h"
#include "events/ui/CEventStatView.h"
#include "events/ui/EventWindows.h"
#include "experiments/ExperimentList.h"
#include "foundation/PackedItemIds.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "platform/NumberText.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "views/CVideoView.h"
#include "zones/Arena.h"
#include "zones/ZoneNames.h"
#include "zones/ui/SceneBlocks.h"
#include "zones/ui/SceneSaveGuard.h"

namespace kst {

namespace {

constexpr int kMaxSequences = 100;
constexpr int kMaxSteps = 100;
const QColor kValueBack(255, 255, 240);
const QColor kUnsetStep(255, 0, 0);

// Holds the open window of each source, null where there is none. Through it an edit in one window
// reaches the grids of the other sources. The constructor enters a window and the destructor takes
// it out.
std::array<CZoneSeqPropWnd*, kMaxSources>& Windows()
{
    static std::array<CZoneSeqPropWnd*, kMaxSources> table{};
    return table;
}

void Warn(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A source without an engine counts as having no sequences, so loops and comparisons need no null
// test of their own.
int SequenceCount(MainFrameCore& core, int source)
{
    SourceEngine* e = core.Engine(source);
    return e != nullptr ? e->GetZoneSeqCount() : 0;
}

int StepCount(MainFrameCore& core, int source, int q)
{
    SourceEngine* e = core.Engine(source);
    return e != nullptr ? e->GetZoneSeqStepCount(q) : 0;
}

// Every source that may track holds the same value as source 0.
template <class Fn>
bool GroupAgrees(MainFrameCore& core, Fn&& value)
{
    // Without an engine for source 0 there is nothing to compare with, and the answer is true. The
    // value function is called only for sources that have an engine, so it may use the engine
    // without a null test, as OnStepZoneChanged does.
    if (core.Engine(0) == nullptr) {
        return true;
    }
    const auto reference = value(0);
    for (int i = 1; i < kst::SourceCount; ++i) {
        if (IsTrackingSourceAllowed(i) && core.Engine(i) != nullptr && value(i) != reference) {
            return false;
        }
    }
    return true;
}

// Picks sources with IsTrackingSource, whereas GroupAgrees picks them with
// IsTrackingSourceAllowed. The callback gets only sources with an engine.
template <class Fn>
void ForEachTrackingSource(MainFrameCore& core, Fn&& fn)
{
    for (int i = 0; i < kst::SourceCount; ++i) {
        if (IsTrackingSource(i) && core.Engine(i) != nullptr) {
            fn(i);
        }
    }
}

// Visits the row itself first and then everything below it, depth first. The callback must not add
// or remove rows, because the child count and positions are read during the walk.
template <class Fn>
void ForEachRow(PropertyGridItem* item, Fn&& fn)
{
    fn(item);
    for (int i = 0; i < item->ChildCount(); ++i) {
        ForEachRow(item->Child(i), fn);
    }
}

// The sequence's events start again after its steps changed.
void ResetSequenceEvents(SourceEngine& e, int q) { CEventStatView::ResetSequenceEvents(e, q); }

} // namespace

// Packs a row's place into its id. Steps count from 1 here, and 0 marks a row of the sequence
// itself, so the third step of the second sequence is ItemId(1, 3, kStep). ShapeItemIdOwner,
// ShapeItemIdShape and ShapeItemIdField read the three parts back.
uint32_t CZoneSeqPropWnd::ItemId(uint32_t sequence, uint32_t step, uint32_t field)
{
    uint32_t id = 0;
    MakeShapeItemId(id, 0, sequence, step, field);
    return id;
}

CZoneSeqPropWnd::CZoneSeqPropWnd(MainFrameCore& core, int source, QWidget* parent)
    : QWidget(parent), core_(core), source_(source)
{
    setObjectName(QStringLiteral("ZoneSeqPropWnd%1").arg(source + 1));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    layout->addWidget(grid_);
    // OnGridNotify tells the two signals apart by code: 3 for a changed value, 2 for a changed
    // selection.
    connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnGridNotify(3, item); });
    connect(grid_->Tree(), &QTreeWidget::currentItemChanged, this, [this] {
        // Clearing and filling the tree also moves the current item; those changes are not the
        // user's and must not alter the remembered selection.
        if (!refilling_) {
            OnGridNotify(2, grid_->SelectedItem());
        }
    });
    // The tree has the keyboard focus, so the Delete key has to be caught there, in eventFilter.
    grid_->Tree()->installEventFilter(this);
    if (source_ >= 0 && source_ < kMaxSources) {
        Windows()[static_cast<size_t>(source_)] = this;
    }
}

CZoneSeqPropWnd::~CZoneSeqPropWnd()
{
    // The grid is a child widget and lives until the QWidget base destructor deletes it. Cutting
    // its signals first keeps the handlers from running on a window that is already partly
    // destroyed.
    QObject::disconnect(grid_, nullptr, this, nullptr);
    QObject::disconnect(grid_->Tree(), nullptr, this, nullptr);
    // The entry is cleared only if it still names this window, since a newer window for the same
    // source would have replaced it.
    if (source_ >= 0 && source_ < kMaxSources && Windows()[static_cast<size_t>(source_)] == this) {
        Windows()[static_cast<size_t>(source_)] = nullptr;
    }
}

CZoneSeqPropWnd* CZoneSeqPropWnd::WindowOf(int source)
{
    return source >= 0 && source < kMaxSources ? Windows()[static_cast<size_t>(source)] : nullptr;
}

SourceEngine* CZoneSeqPropWnd::Engine() const { return core_.Engine(source_); }

// Searches the whole grid and returns the first row with the packed id, or null when there is
// none. Callers test for null, as a grid may not have been filled up to that sequence or step.
PropertyGridItem* CZoneSeqPropWnd::FindItem(uint32_t sequence, uint32_t step, uint32_t field) const
{
    const uint32_t id = ItemId(sequence, step, field);
    PropertyGridItem* found = nullptr;
    for (int i = 0; i < grid_->TopLevelCount() && found == nullptr; ++i) {
        ForEachRow(grid_->TopLevel(i), [&](PropertyGridItem* row) {
            if (found == nullptr && row->GetID() == id) {
                found = row;
            }
        });
    }
    return found;
}

void CZoneSeqPropWnd::ClearGrid()
{
    refilling_ = true;
    grid_->ResetContent();
    // The remembered indexes refer to rows that no longer exist. They are reset while refilling_
    // is still set, so no selection signal can put an old value back.
    selectedSequence_ = selectedStep_ = -1;
    refilling_ = false;
}

// Rebuilds the grid from the engine's sequences. The delete paths rely on it to give the remaining
// rows ids and labels that match their new positions. Row pointers and the selection do not
// survive it, so callers copy what they still need beforehand.
void CZoneSeqPropWnd::RefillGrid()
{
    {
        ScopedSaveSuppression suppressed;
        refilling_ = true;
        // Stops the tree from repainting for each added row.
        grid_->Tree()->setUpdatesEnabled(false);
        grid_->ResetContent();
        selectedSequence_ = selectedStep_ = -1;
        for (int i = 0; i < SequenceCount(core_, source_); ++i) {
            AddSequenceCategory(i);
        }
        grid_->Tree()->setUpdatesEnabled(true);
        refilling_ = false;
        // Nothing counts as selected after a refill, so the commands that need a sequence stay
        // disabled until a row is picked.
        selectedSequence_ = selectedStep_ = -1;
    }
    // The rows are new, so a lock in force has to be applied again. The pane does this only when
    // the lock changes and would not notice a refill.
    if (core_.Control().AreSettingsLocked(source_) || !core_.Control().IsNoOtherSourceRecording(source_)) {
        EnableItems(false);
    } else {
        RedrawGrid();
    }
}

// Appends the rows of one sequence, so indexes must be added in rising order for the categories to
// match the engine. Without an engine it still builds the rows, with default values and no steps.
void CZoneSeqPropWnd::AddSequenceCategory(int i)
{
    SourceEngine* e = Engine();
    const auto q = static_cast<uint32_t>(i);
    const std::string sn = e != nullptr ? e->GetZoneSeqShortName(i) : std::string();
    // Points into sn, which must stay alive and unchanged until the last description is formatted.
    const char* s = sn.c_str();
    // RefillGrid calls this with the flag already set, OnAddSequence with it clear. Restoring the
    // earlier value keeps the outer refill protected in the first case.
    const bool wasRefilling = refilling_;
    refilling_ = true;
    PropertyGridItem* cat = grid_->AddCategory(Q("Sequence " + sn));
    cat->SetID(ItemId(q, 0, kCategory));
    // Gives a row its common look and passes ownership to the parent. The returned pointer is for
    // further changes, such as hanging the steps below the Zones row.
    const auto add = [&](PropertyGridItem& parent, std::unique_ptr<PropertyGridItem> row, uint32_t id, const std::string& d) {
        row->SetID(id);
        row->SetDescription(Q(d));
        row->SetTextColor(Qt::black);
        row->SetBackColor(kValueBack);
        return parent.AddChild(std::move(row));
    };
    auto name = std::make_unique<CKSTCustomGridItem>(QStringLiteral("Name"));
    name->SetValue(Q(e != nullptr ? e->GetZoneSeqName(i) : std::string()));
    name->SetMaxLength(kMaxZoneNameLength);
    add(*cat, std::move(name), ItemId(q, 0, kName), platform::FormatC("Name of Sequence %s", s));
    uint8_t r = 0, g = 255, b = 0;
    // The first pass makes the Outline row, the second the Fill row. Without an engine both are
    // green, with Outline ticked and Fill not.
    for (const bool outline : {true, false}) {
        auto c = std::make_unique<CKSTCustomColorCheckBoxItem>(outline ? QStringLiteral("Outline") : QStringLiteral("Fill"));
        r = 0, g = 255, b = 0;
        bool on = outline;
        if (e != nullptr) {
            outline ? e->GetZoneSeqOutlineColor(i, r, g, b) : e->GetZoneSeqFillColor(i, r, g, b);
            on = outline ? e->GetZoneSeqOutline(i) : e->GetZoneSeqFill(i);
        }
        c->SetColor(r, g, b);
        c->SetCheck(on);
        add(*cat, std::move(c), ItemId(q, 0, outline ? kOutline : kFill),
            platform::FormatC(outline ? "Outline color for Sequence %s" : "Fill color for Sequence %s", s));
    }
    const int steps = e != nullptr ? e->GetZoneSeqStepCount(i) : 0;
    auto zones = std::make_unique<CKSTCustomGridItem>(QStringLiteral("Zones"));
    zones->SetValue(QString::number(e != nullptr ? steps : 0));
    zones->SetFlags(PropertyGridItem::kNoEdit);
    zones->SetReadOnly(true);
    PropertyGridItem* zonesRow = add(*cat, std::move(zones), ItemId(q, 0, kZones), platform::FormatC("Zones included to Sequence %s", s));
    // Labels and ids count steps from 1, the engine from 0: "Zone 1" is engine step 0. Without an
    // engine steps is 0, so the loop never reaches the e pointer.
    for (int n = 1; n <= steps; ++n) {
        auto step = std::make_unique<CKSTCustomEnumItem>(Q(platform::FormatC("Zone %d", n)), 1);
        const int zone = e->GetZoneSeqStepZone(i, n - 1);
        FillStepChoices(*step, zone);
        PropertyGridItem* row = add(*zonesRow, std::move(step), ItemId(q, static_cast<uint32_t>(n), kStep),
                                    platform::FormatC("Zone %d for Sequence %s", n, s));
        ColorStepItem(*row, zone);
    }
    zonesRow->Expand();
    cat->Expand();
    refilling_ = wasRefilling;
}

// Choice 1 is "Please Select" and zone k is choice k + 2, so zone 0 is 2 and zone 3 is 5.
// OnStepZoneChanged subtracts 2 again, which turns "Please Select" into -1, the value of an unset
// step. The three places must keep the same offset.
void CZoneSeqPropWnd::FillStepChoices(CKSTCustomEnumItem& step, int zone) const
{
    step.ClearConstraints();
    step.AddConstraint(QStringLiteral("Please Select"), 1);
    SourceEngine* e = Engine();
    const KST_Arena* arena = e != nullptr ? e->LiveArena() : nullptr;
    // The zones are offered only while the view that draws them is open.
    const bool listed = arena != nullptr && CVideoView::ViewOf(source_) != nullptr;
    for (int k = 0; listed && k < arena->ZoneCount(); ++k) {
        const KST_BasicZOI* z = arena->ZoneAt(k);
        step.AddConstraint(Q(z->shortName + " \"" + z->name + "\""), k + 2);
    }
    // An unset zone, one past the end of the arena or a list that is not offered shows as "Please
    // Select". The engine's stored zone is not touched.
    step.SetEnum(listed && zone >= 0 && zone < arena->ZoneCount() ? zone + 2 : 1);
}

// Red marks a step that still needs a zone. Only the sign of the zone counts, so callers may pass
// -1 to force the mark.
void CZoneSeqPropWnd::ColorStepItem(PropertyGridItem& step, int zone)
{
    step.SetTextColor(zone < 0 ? kUnsetStep : QColor(Qt::black));
    step.InvalidateItem();
}

// Visits the direct children of each category; the step rows lie one level deeper, below Zones,
// and are not visited themselves.
void CZoneSeqPropWnd::EnableItems(bool enable)
{
    for (int i = 0; i < grid_->TopLevelCount(); ++i) {
        PropertyGridItem* cat = grid_->TopLevel(i);
        for (int k = 0; k < cat->ChildCount(); ++k) {
            PropertyGridItem* row = cat->Child(k);
            // Has to come before the cast: the Zones row is also a CKSTCustomGridItem and would
            // otherwise take the branch meant for editable rows.
            if (ShapeItemIdField(row->GetID()) == kZones) {
                row->SetEnabled(enable); // display only either way
            } else if (auto* custom = dynamic_cast<CKSTCustomGridItem*>(row)) {
                custom->EnableItem(enable);
            } else {
                row->SetReadOnly(!enable);
            }
        }
    }
    RedrawGrid();
}

void CZoneSeqPropWnd::RedrawGrid() { grid_->Tree()->viewport()->update(); }

// Renews the zone choices of the existing step rows when the zones or their names may have
// changed. The rows stay in place, so unlike RefillGrid it keeps the selection.
void CZoneSeqPropWnd::RefillStepZoneChoices()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    const bool wasRefilling = refilling_;
    refilling_ = true;
    for (int q = 0; q < e->GetZoneSeqCount(); ++q) {
        for (int n = 1; n <= e->GetZoneSeqStepCount(q); ++n) {
            auto* step = dynamic_cast<CKSTCustomEnumItem*>(FindItem(static_cast<uint32_t>(q), static_cast<uint32_t>(n), kStep));
            if (step != nullptr) {
                const int zone = e->GetZoneSeqStepZone(q, n - 1);
                FillStepChoices(*step, zone);
                // Goes by what the row now shows: a step whose stored zone is no longer offered
                // reads "Please Select" and turns red as well.
                ColorStepItem(*step, step->GetEnum() == 1 ? -1 : zone);
            }
        }
    }
    refilling_ = wasRefilling;
    RedrawGrid();
}

// ---------------------------------------------------------------- commands

bool CZoneSeqPropWnd::CommandsLocked() const
{
    SourceControl& control = core_.Control();
    const FrameConditions c = core_.Conditions();
    KST_ExperimentList& list = ExperimentDb();
    // One true condition is enough to lock all four commands. A negative index means that no
    // experiment is current, and view mode counts only in the file configuration.
    return control.IsArmed() || control.AreAllSourcesRecording() || list.GetCurExperimentIndex() < 0 || c.delayArmed ||
           c.Waiting() || !control.IsNoOtherSourceRecording(source_) || (VideoConfig == kConfigFiles && list.IsViewMode());
}

// Answers for the toolbar whether a command makes sense now. It applies the same limits as the
// handlers, so a disabled button spares the user most of their warnings.
CZoneSeqPropWnd::CommandState CZoneSeqPropWnd::StateOf(int id) const
{
    CommandState s;
    SourceEngine* e = Engine();
    if (e == nullptr || CommandsLocked()) {
        return s;
    }
    const int count = e->GetZoneSeqCount();
    const PropertyGridItem* selected = grid_->SelectedItem();
    const uint32_t sid = selected != nullptr ? selected->GetID() : 0;
    const int q = selectedSequence_;
    const int steps = q >= 0 ? e->GetZoneSeqStepCount(q) : 0;
    // A sequence without steps passes, or its first zone could never be added.
    const bool lastStepSet = steps == 0 || e->GetZoneSeqStepZone(q, steps - 1) >= 0;
    switch (id) {
    case kCmdAddSequence: {
        const int last = count - 1;
        const int lastSteps = last >= 0 ? e->GetZoneSeqStepCount(last) : 0;
        // Looks at the last sequence, not the selected one. With three sequences, number 2 must
        // have a step and its final step must have a zone before a fourth may follow.
        s.enabled = count < kMaxSequences &&
                    (count == 0 || (lastSteps > 0 && e->GetZoneSeqStepZone(last, lastSteps - 1) >= 0));
        break;
    }
    case kCmdDeleteSequence:
        // Accepts rows of the sequence itself whose field constant is below kZones, so the order
        // of those constants matters here.
        s.enabled = count > 0 && selected != nullptr && ShapeItemIdShape(sid) == 0 && ShapeItemIdField(sid) < kZones;
        break;
    // Does not ask whether the arena has zones; OnAddZone checks that and explains it to the user.
    case kCmdAddZone: s.enabled = q >= 0 && q < count && steps < kMaxSteps && lastStepSet; break;
    case kCmdDeleteZone:
        // Either a single step or the Zones row must be selected; OnDeleteZone removes one step
        // for the former and every step for the latter.
        s.enabled = q >= 0 && steps > 0 && selected != nullptr &&
                    (ShapeItemIdField(sid) == kStep || ShapeItemIdField(sid) == kZones);
        break;
    default: break;
    }
    return s;
}

// True means the id belongs to this window, even if the handler then refused or had nothing to do.
bool CZoneSeqPropWnd::OnCommand(int id)
{
    switch (id) {
    case kCmdAddSequence: OnAddSequence(); return true;
    case kCmdDeleteSequence: OnDeleteSequence(); return true;
    case kCmdAddZone: OnAddZone(); return true;
    case kCmdDeleteZone: OnDeleteZone(); return true;
    default: return false;
    }
}

// Adds a sequence here first, then to the sources of the group that lack it, and writes the scene
// blocks last. The limits are tested again because a command can arrive without passing through
// StateOf.
void CZoneSeqPropWnd::OnAddSequence()
{
    SourceEngine* e = Engine();
    if (e == nullptr || e->EventSet() == nullptr) {
        return;
    }
    const int b = e->GetZoneSeqCount();
    if (b >= kMaxSequences) {
        Warn("C950 The number of sequences can not exceed 100.");
        return;
    }
    if (b > 0) {
        const int steps = e->GetZoneSeqStepCount(b - 1);
        if (steps == 0) {
            Warn("C948 Can't add new sequence since the previously added sequence contains no zones.");
            return;
        }
        if (e->GetZoneSeqStepZone(b - 1, steps - 1) < 0) {
            Warn("C949 Can not add new sequence since the last zone in the previously added sequence is undefined.");
            return;
        }
    }
    // Adds one sequence to one source and shows it in that source's window, if open. A negative
    // index means that none was added, and then neither event nor rows may follow.
    const auto addTo = [this](int source) {
        SourceEngine* engine = core_.Engine(source);
        const int index = engine->EventSet()->AddZoneSequence();
        if (index < 0) {
            return;
        }
        if (IsTrackingSourceAllowed(source)) {
            if (const int a = engine->EventSet()->AddAnalysisEvent(); a >= 0) {
                // Target 1 makes the event's zone number a sequence index. RemoveSequence depends
                // on this when it renumbers events.
                engine->SetAnalysisEventTarget(a, 1);
                engine->SetAnalysisEventZone(a, index);
                engine->SetAnalysisEventUseAvCG(a, true);
            }
        }
        EventWindows::SequenceListChanged(source);
        if (CZoneSeqPropWnd* w = WindowOf(source)) {
            w->AddSequenceCategory(index);
            // New rows would be editable, so tracking mode 0 has to be applied to them here, in
            // line with the pane's rule for lifting a lock.
            if (core_.Control().GetTrackingMode() == 0) {
                if (PropertyGridItem* cat = w->FindItem(static_cast<uint32_t>(index), 0, kCategory)) {
                    for (int k = 0; k < cat->ChildCount(); ++k) {
                        cat->Child(k)->SetReadOnly(true);
                    }
                }
            }
        }
    };
    {
        ScopedSaveSuppression suppressed;
        addTo(source_);
        // b was the count before the addition and is therefore the index of the new sequence.
        if (PropertyGridItem* cat = FindItem(static_cast<uint32_t>(b), 0, kCategory)) {
            cat->Expand();
            grid_->SelectItem(cat);
        }
        if (IsTrackingSourceAllowed(source_)) {
            KST_AnalElemList& elements = ExperimentDb().GetAnalysisElements();
            // The element list belongs to the experiment and not to a source, so it gets one entry
            // however many sources receive the sequence.
            if (!elements.HasSeqElem(b)) {
                elements.AddSeqElem(b);
            }
            for (int j : SceneGroupOf(source_)) {
                // Brings sources up to the new count without adding twice. With b = 2, a source
                // holding 2 sequences gets one, while a source holding 3, such as this one if the
                // group lists it, is passed over.
                if (core_.Engine(j) != nullptr && core_.Engine(j)->EventSet() != nullptr && SequenceCount(core_, j) <= b) {
                    addTo(j);
                }
            }
        }
    }
    // Blocks are written only when the sources hold equal counts. Otherwise the new sequence stays
    // in the engines and nothing is written here.
    if (!GroupAgrees(core_, [this](int i) { return SequenceCount(core_, i); })) {
        return;
    }
    ForEachTrackingSource(core_, [&](int i) {
        WriteSceneBlock(core_, scene_block::kSequence, i, b);
        WriteSceneBlock(core_, scene_block::kCommonView, i);
    });
}

void CZoneSeqPropWnd::OnDeleteSequence()
{
    SourceEngine* e = Engine();
    // Copied because the refill inside RemoveSequence resets selectedSequence_ to -1, while the
    // number is still needed for the group and the element list.
    const int q = selectedSequence_;
    if (e == nullptr || q < 0 || q >= e->GetZoneSeqCount()) {
        return;
    }
    // Asks this source only. Events of the group's other sources are handled in RemoveSequence,
    // which detaches them from the sequence.
    if (e->IsSequenceUsedByEvents(q)) {
        Warn("C951 Can't delete selected sequence since it is used for generation of tracking event(s). Modify the "
             "event(s) first.");
        return;
    }
    {
        ScopedSaveSuppression suppressed;
        RemoveSequence(core_, source_, q);
        if (IsTrackingSourceAllowed(source_)) {
            const int count = SequenceCount(core_, source_);
            for (int j : SceneGroupOf(source_)) {
                // The count is taken after the removal here. If it fell from 4 to 3, a source with
                // 4 loses the same sequence and one with 3 is left alone, so nothing is removed
                // twice.
                if (SequenceCount(core_, j) > count) {
                    RemoveSequence(core_, j, q);
                }
            }
            ExperimentDb().GetAnalysisElements().RemoveSeqElem(q);
        }
    }
    if (GroupAgrees(core_, [this](int i) { return SequenceCount(core_, i); })) {
        // The sequences after the deleted one have new numbers, so the whole overlay is saved and
        // not just one block.
        SaveSceneOverlay(core_);
    }
}

// Deletes a sequence from one source and corrects everything that refers to sequences by index.
// References are adjusted along with the deletion because every later sequence moves down by one.
void CZoneSeqPropWnd::RemoveSequence(MainFrameCore& core, int source, int q)
{
    SourceEngine* e = core.Engine(source);
    if (e == nullptr || e->EventSet() == nullptr || q < 0 || q >= e->GetZoneSeqCount()) {
        return;
    }
    {
        // The events are changed under the engine's lock, so code that takes the same lock sees
        // them either before or after the renumbering.
        platform::ScopedLock lock(e->Lock());
        for (int i = 0; i < e->GetEventCount(); ++i) {
            if (e->GetEventTarget(i) != 1) {
                continue;
            }
            const int s = e->GetEventZone(i);
            // With q = 2, an event on sequence 2 becomes -1, one on 4 becomes 3 and one on 1 is
            // left as it is. Changed events also have their output reset.
            if (s == q || s > q) {
                e->SetEventZone(i, s == q ? -1 : s - 1);
                e->ResetEventOutput(i);
            }
        }
    }
    // Must be looked up before the deletion, since afterwards q is the number of the following
    // sequence.
    const int analysis = e->FindAnalysisEventForSequence(q);
    e->EventSet()->DeleteZoneSequence(q);
    if (analysis >= 0) {
        e->EventSet()->DeleteAnalysisEvent(analysis);
    }
    // The event of the deleted sequence is already gone, so only those of later sequences need to
    // move down.
    for (int i = 0; i < e->GetAnalysisEventCount(); ++i) {
        if (e->GetAnalysisEventTarget(i) == 1 && e->GetAnalysisEventZone(i) > q) {
            e->SetAnalysisEventZone(i, e->GetAnalysisEventZone(i) - 1);
        }
    }
    // The categories after it take their new owners; a refill does exactly that.
    if (CZoneSeqPropWnd* w = WindowOf(source)) {
        w->RefillGrid();
    }
    EventWindows::SequenceListChanged(source);
}

// Adds an unset step to the selected sequence in this source and in the group, then writes the
// blocks if the step counts agree. The user picks the zone afterwards in the new row.
void CZoneSeqPropWnd::OnAddZone()
{
    SourceEngine* e = Engine();
    const int q = selectedSequence_;
    if (e == nullptr || q < 0 || q >= e->GetZoneSeqCount()) {
        return;
    }
    const KST_Arena* arena = e->LiveArena();
    // The count before the addition, which is also the index of the new step when its block is
    // written below.
    const int b = e->GetZoneSeqStepCount(q);
    if (arena == nullptr || arena->ZoneCount() == 0) {
        Warn("C954 Can not add new zone to the current sequence since no zones are defined.");
        return;
    }
    if (b >= kMaxSteps) {
        Warn("C953 Sequence can not contain more than 100 zones.");
        return;
    }
    if (b > 0 && e->GetZoneSeqStepZone(q, b - 1) < 0) {
        Warn("C952 Can not add new zone to the current sequence since the last zone in the sequence is undefined.");
        return;
    }
    {
        ScopedSaveSuppression suppressed;
        AddSequenceStep(core_, source_, q);
        for (int j : SceneGroupOf(source_)) {
            // With b = 2 this source now has 3 steps: sources with fewer than 3 get one more, and
            // a source that already has 3 is passed over. Sources without the sequence are left
            // out.
            if (q < SequenceCount(core_, j) && StepCount(core_, j, q) < b + 1) {
                AddSequenceStep(core_, j, q);
            }
        }
    }
    if (!GroupAgrees(core_, [&](int i) { return StepCount(core_, i, q); })) {
        return;
    }
    ForEachTrackingSource(core_, [&](int i) {
        WriteSceneBlock(core_, scene_block::kSequenceStep, i, q, b);
        WriteSceneBlock(core_, scene_block::kSequence, i, q);
    });
}

// Changes the engine first and then adds the matching row to an open window. The row is added in
// place, without a refill, so the selection stays and several zones can be added in a row.
void CZoneSeqPropWnd::AddSequenceStep(MainFrameCore& core, int source, int q)
{
    SourceEngine* e = core.Engine(source);
    if (e == nullptr || e->EventSet() == nullptr || !e->EventSet()->AddSequenceStep(q)) {
        return;
    }
    // Index of the step just added, counted from 0. The row's label, id and the Zones total use a
    // + 1.
    const int a = e->GetZoneSeqStepCount(q) - 1;
    ResetSequenceEvents(*e, q);
    CZoneSeqPropWnd* w = WindowOf(source);
    PropertyGridItem* zones = w != nullptr ? w->FindItem(static_cast<uint32_t>(q), 0, kZones) : nullptr;
    if (zones == nullptr) {
        return;
    }
    w->refilling_ = true;
    zones->SetValue(QString::number(a + 1));
    auto step = std::make_unique<CKSTCustomEnumItem>(Q(platform::FormatC("Zone %d", a + 1)), 1);
    step->SetID(ItemId(static_cast<uint32_t>(q), static_cast<uint32_t>(a + 1), kStep));
    step->SetDescription(Q(platform::FormatC("Zone %d for Sequence %s", a + 1, e->GetZoneSeqShortName(q).c_str())));
    step->SetBackColor(kValueBack);
    w->FillStepChoices(*step, -1);
    PropertyGridItem* row = zones->AddChild(std::move(step));
    ColorStepItem(*row, -1);
    zones->Expand();
    // Set to false and not to its earlier value, so this must not be called in the middle of a
    // refill.
    w->refilling_ = false;
}

void CZoneSeqPropWnd::OnDeleteZone()
{
    const PropertyGridItem* selected = grid_->SelectedItem();
    const int q = selectedSequence_;
    if (selected == nullptr || q < 0) {
        return;
    }
    // Read before anything is removed: the refill destroys the selected row, and the pointer must
    // not be used after it.
    const uint32_t field = ShapeItemIdField(selected->GetID());
    // Copied for the same reason as the sequence in OnDeleteSequence, as the group loop needs it
    // after the refill has reset the member.
    const int step = selectedStep_;
    {
        ScopedSaveSuppression suppressed;
        if (field == kStep) {
            RemoveSequenceStep(core_, source_, q, step);
        } else if (field == kZones) {
            ClearSequenceSteps(core_, source_, q);
        } else {
            return;
        }
        const int count = StepCount(core_, source_, q);
        for (int j : SceneGroupOf(source_)) {
            // Compares with the count after the change here, so sources that are already as short
            // keep their steps.
            if (StepCount(core_, j, q) > count) {
                field == kStep ? RemoveSequenceStep(core_, j, q, step) : ClearSequenceSteps(core_, j, q);
            }
        }
    }
    if (GroupAgrees(core_, [&](int i) { return StepCount(core_, i, q); })) {
        SaveSceneOverlay(core_);
    }
}

// Removes the step at index j, counted from 0. A negative j, as remembered for rows that are not
// steps, does nothing.
void CZoneSeqPropWnd::RemoveSequenceStep(MainFrameCore& core, int source, int q, int j)
{
    SourceEngine* e = core.Engine(source);
    if (e == nullptr || e->EventSet() == nullptr || q < 0 || j < 0) {
        return;
    }
    e->EventSet()->DeleteSequenceStep(q, j);
    ResetSequenceEvents(*e, q);
    if (CZoneSeqPropWnd* w = WindowOf(source)) {
        // The later steps take the ids of the positions before them; a refill renumbers them too.
        w->RefillGrid();
    }
}

// Empties a sequence but keeps the sequence itself. Events are reset and the grid is refilled once
// at the end, not for each step.
void CZoneSeqPropWnd::ClearSequenceSteps(MainFrameCore& core, int source, int q)
{
    SourceEngine* e = core.Engine(source);
    if (e == nullptr || e->EventSet() == nullptr || q < 0) {
        return;
    }
    // Deletes from the end, so the remaining steps keep their positions. The break is needed
    // because a refused deletion leaves the count unchanged and the loop would not end.
    while (e->GetZoneSeqStepCount(q) > 0) {
        if (!e->EventSet()->DeleteSequenceStep(q, e->GetZoneSeqStepCount(q) - 1)) {
            break;
        }
    }
    ResetSequenceEvents(*e, q);
    if (CZoneSeqPropWnd* w = WindowOf(source)) {
        w->RefillGrid();
    }
}

// ---------------------------------------------------------------- grid notifications

void CZoneSeqPropWnd::OnGridNotify(int code, PropertyGridItem* item)
{
    // Changes the code makes itself while refilling_ is set are dropped here, so they are not
    // taken for edits by the user.
    if (refilling_ || item == nullptr) {
        return;
    }
    const uint32_t id = item->GetID();
    if (code == 2) {
        // While all sources record, the remembered sequence and step keep their earlier values
        // whatever row is picked.
        if (!core_.Control().AreAllSourcesRecording()) {
            selectedSequence_ = static_cast<int>(ShapeItemIdOwner(id));
            // Ids count steps from 1, the member from 0: the row "Zone 3" gives 2, and a row of
            // the sequence itself gives -1.
            selectedStep_ = static_cast<int>(ShapeItemIdShape(id)) - 1;
        }
    } else if (code == 3 && Engine() != nullptr) {
        OnItemValueChanged(item);
    }
    RedrawGrid();
}

void CZoneSeqPropWnd::OnItemValueChanged(PropertyGridItem* item)
{
    SourceEngine* e = Engine();
    const uint32_t id = item->GetID();
    const auto q = static_cast<int>(ShapeItemIdOwner(id));
    // The row may name a sequence the engine no longer has; the edit is then ignored.
    if (q >= e->GetZoneSeqCount()) {
        return;
    }
    switch (ShapeItemIdField(id)) {
    case kName: {
        std::string text = item->Value().toStdString();
        if (text.size() > static_cast<size_t>(kMaxZoneNameLength)) {
            QApplication::beep();
            text.resize(static_cast<size_t>(kMaxZoneNameLength));
        }
        // An empty refusal means the name is accepted. Blank names are tested first, then the
        // characters, then uniqueness, and the first objection is the one shown.
        std::string refusal = text.empty() ? std::string("Sequence name can't be blank.") : NameCharacterRefusal(text, "Sequence");
        for (int i = 0; refusal.empty() && i < kst::SourceCount; ++i) {
            SourceEngine* other = IsTrackingSource(i) ? core_.Engine(i) : nullptr;
            for (int k = 0; other != nullptr && k < other->GetZoneSeqCount(); ++k) {
                // The sequence being renamed is left out, so entering its present name again is no
                // clash. The break leaves only the inner loop; the outer one stops because refusal
                // is no longer empty.
                if ((i != source_ || k != q) && other->GetZoneSeqName(k) == text) {
                    refusal = "Sequence name must be unique.";
                    break;
                }
            }
        }
        if (!refusal.empty()) {
            Warn(refusal);
            // The engine was not changed yet, so it still supplies the old name to put back in the
            // row.
            item->SetValue(Q(e->GetZoneSeqName(q)));
            return;
        }
        // A rename applies to this source alone and, unlike added or deleted steps, is not carried
        // over to the group.
        e->SetZoneSeqName(q, text);
        item->SetValue(Q(text));
        EventWindows::SequenceRenamed(source_, q);
        WriteSceneBlock(core_, scene_block::kSequence, source_, q);
        return;
    }
    case kOutline:
    case kFill: EditColour(item, q, ShapeItemIdField(id) == kOutline); return;
    case kStep:
        if (auto* step = dynamic_cast<CKSTCustomEnumItem*>(item)) {
            // The id counts steps from 1, the handler from 0.
            OnStepZoneChanged(*step, q, static_cast<int>(ShapeItemIdShape(id)) - 1);
        }
        return;
    default: return;
    }
}

// One notification covers three actions: a click on the colour, ticking the box and clearing it.
// The same code serves outline and fill, chosen by the outline flag.
void CZoneSeqPropWnd::EditColour(PropertyGridItem* item, int q, bool outline)
{
    auto* swatch = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
    SourceEngine* e = Engine();
    if (swatch == nullptr) {
        return;
    }
    if (swatch->WasColorClicked()) {
        // Cleared before the dialog opens, so that cancelling does not make the next tick of the
        // box look like a click on the colour.
        swatch->SetColorClicked(false);
        uint8_t r = 0, g = 0, b = 0;
        outline ? e->GetZoneSeqOutlineColor(q, r, g, b) : e->GetZoneSeqFillColor(q, r, g, b);
        // Red is in the lowest byte, then green, then blue: red 255, green 128 and blue 0 give 255
        // + 128 * 256 = 33023. The answer is unpacked in the same order.
        const std::optional<uint32_t> chosen = Prompts().AskColor(r | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16));
        if (!chosen) {
            // A cancelled dialog leaves the colour as it was, and no block is written.
            return;
        }
        r = static_cast<uint8_t>(*chosen & 0xFF);
        g = static_cast<uint8_t>((*chosen >> 8) & 0xFF);
        b = static_cast<uint8_t>((*chosen >> 16) & 0xFF);
        outline ? e->SetZoneSeqOutlineColor(q, r, g, b) : e->SetZoneSeqFillColor(q, r, g, b);
        swatch->SetColor(r, g, b);
        swatch->InvalidateItem();
    } else if (swatch->GetCheck()) {
        // Ticking also stores the colour the row shows, so the engine draws what the user sees.
        // Clearing the box changes only the flag and keeps the stored colour.
        outline ? e->SetZoneSeqOutlineColor(q, swatch->GetRed(), swatch->GetGreen(), swatch->GetBlue())
                : e->SetZoneSeqFillColor(q, swatch->GetRed(), swatch->GetGreen(), swatch->GetBlue());
        outline ? e->SetZoneSeqOutline(q, true) : e->SetZoneSeqFill(q, true);
    } else {
        outline ? e->SetZoneSeqOutline(q, false) : e->SetZoneSeqFill(q, false);
    }
    WriteSceneBlock(core_, scene_block::kSequence, source_, q);
}

// Stores the chosen zone for step j, counted from 0, and copies it to the group's engines and open
// grids. The scene blocks are written only if the sources then agree on this step.
void CZoneSeqPropWnd::OnStepZoneChanged(CKSTCustomEnumItem& item, int q, int j)
{
    // With just "Please Select" in the list the zones were not offered, so the value says nothing
    // about the stored zone; going on would overwrite it with -1.
    if (item.ConstraintCount() <= 1 || j < 0) {
        return;
    }
    const int zone = item.GetEnum() - 2;
    // The lock covers only the change of the step. The events are reset after it is released,
    // since their earlier progress belonged to the old zones.
    const auto set = [q, j, zone](SourceEngine& engine) {
        {
            platform::ScopedLock lock(engine.Lock());
            engine.SetZoneSeqStepZone(q, j, zone);
        }
        ResetSequenceEvents(engine, q);
    };
    set(*Engine());
    ColorStepItem(item, zone);
    for (int s : SceneGroupOf(source_)) {
        SourceEngine* other = core_.Engine(s);
        // A source whose sequence is too short for this step is passed over, and one that already
        // has the zone keeps its events running without a reset.
        if (other == nullptr || j >= other->GetZoneSeqStepCount(q) || other->GetZoneSeqStepZone(q, j) == zone) {
            continue;
        }
        set(*other);
        if (CZoneSeqPropWnd* w = WindowOf(s)) {
            if (auto* row = dynamic_cast<CKSTCustomEnumItem*>(w->FindItem(static_cast<uint32_t>(q), static_cast<uint32_t>(j + 1), kStep))) {
                // Choosing the entry in the other window must not count as an edit there, or that
                // window would start mirroring in turn.
                w->refilling_ = true;
                w->FillStepChoices(*row, zone);
                ColorStepItem(*row, zone);
                w->refilling_ = false;
            }
        }
    }
    if (!GroupAgrees(core_, [&](int i) { return core_.Engine(i)->GetZoneSeqStepZone(q, j); })) {
        return;
    }
    // The other sources' steps changed with this one: each source's block is brought up to date.
    ForEachTrackingSource(core_, [&](int i) { WriteSceneBlock(core_, scene_block::kSequenceStep, i, q, j); });
}

// Makes the Delete key work like the two delete commands. It has its own checks because the key
// does not pass through StateOf.
bool CZoneSeqPropWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_->Tree() && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        SourceControl& control = core_.Control();
        SourceEngine* first = core_.Engine(0);
        const PropertyGridItem* selected = grid_->SelectedItem();
        // Reacts to the release of the key and ignores repeats, so holding Delete down does not
        // remove one row after another.
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat() && selected != nullptr && !control.IsArmed() &&
            !(first != nullptr && first->IsRecorderRunning()) && !control.AreAllSourcesRecording() &&
            !(VideoConfig == kConfigFiles && ExperimentDb().IsViewMode())) {
            const uint32_t field = ShapeItemIdField(selected->GetID());
            // A whole sequence is deleted only from its heading row; the key does nothing on the
            // name and colour rows.
            if (field == kCategory && ShapeItemIdShape(selected->GetID()) == 0) {
                OnDeleteSequence();
            } else if (field == kZones || field == kStep) {
                OnDeleteZone();
            }
        }
    }
    // The event is passed on in every case, so the tree still handles its keys as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace kst
