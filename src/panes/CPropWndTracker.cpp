/*
 * Keeps one property pane per video source for the settings of contour, LED and marker tracking.
 * Build fills the grid once, UpdateForTrackingMode shows the categories that fit the tracking
 * mode, and UpdateItemStates loads the engine's values and decides which rows may be edited. A
 * user's edit goes through OnItemValueChanged to the handler of its category, and filling_ keeps
 * the pane's own row updates out of that path. Engine access through WithLock holds the engine's
 * lock. FollowRecordingStates locks and unlocks the open panes as recordings start and end.
 */
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "panes/CPropWndTracker.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <mutex>

#include "engine/SourceSlots.h"
#include "experiments/ExperimentList.h"
#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/TrackerSaveHold.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"

namespace kst {

using namespace tracker_item;

namespace {

// QPointer entries turn null by themselves when a window is destroyed, so a lookup cannot return a
// dangling pointer. The reference lets the constructor and destructor write the table.
std::array<QPointer<CPropWndTracker>, kMaxSources>& Windows()
{
    static std::array<QPointer<CPropWndTracker>, kMaxSources> table;
    return table;
}

// Every row directly under a category.
template <class F>
void ForChildren(PropertyGridItem* category, F f)
{
    // Accepting null lets callers pass the result of Item directly, without testing whether the
    // category exists.
    if (category == nullptr) {
        return;
    }
    for (int k = 0; k < category->ChildCount(); ++k) {
        f(category->Child(k));
    }
}

} // namespace

// Returns null both for a source out of range and for a source whose window is not open, so one
// test covers both cases.
CPropWndTracker* TrackerPropertyWindow(int source)
{
    if (source < 0 || source >= kMaxSources) {
        return nullptr;
    }
    return Windows()[static_cast<size_t>(source)].data();
}

bool IsTrackerWndOpen(int source) { return TrackerPropertyWindow(source) != nullptr; }

CPropWndTracker::CPropWndTracker(MainFrameCore& core, int source, QWidget* parent)
    : QWidget(parent), core_(core), source_(source)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    grid_->SetHelpVisible(true);
    layout->addWidget(grid_);
    connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnItemValueChanged(item); });
    // The selection signal comes from the tree inside the grid, so the destructor has to
    // disconnect the tree separately from the grid.
    connect(grid_->Tree(), &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem*, QTreeWidgetItem*) { OnSelectionChanged(grid_->SelectedItem()); });
    // A window whose source is out of range still works but is not registered. A second window for
    // the same source takes over the entry.
    if (source_ >= 0 && source_ < kMaxSources) {
        Windows()[static_cast<size_t>(source_)] = this;
    }
}

CPropWndTracker::~CPropWndTracker()
{
    // The entry is cleared only if it still points here, so destroying an older window does not
    // unregister a newer one of the same source.
    if (source_ >= 0 && source_ < kMaxSources && Windows()[static_cast<size_t>(source_)].data() == this) {
        Windows()[static_cast<size_t>(source_)] = nullptr;
    }
    // The rows go while the window is whole: rows with in-place windows call back into it.
    QObject::disconnect(grid_, nullptr, this, nullptr);
    // Both disconnects come before ResetContent: removing rows can move the tree's current item,
    // which would otherwise call OnSelectionChanged in a window that is being destroyed.
    grid_->Tree()->disconnect(this);
    grid_->ResetContent();
}

// ------------------------------------------------------------------ helpers

PropertyGridItem* CPropWndTracker::Item(uint32_t group, uint32_t code, int index) const
{
    // MakeItemId takes the index before the code, while the methods here take the code first and
    // the index last. Keep this in mind when building an id by hand.
    const uint32_t id = MakeItemId(group, static_cast<uint32_t>(index), code);
    // A category's id repeats its group as the code with index 0, as in MakeItemId(kVisual, 0,
    // kVisual). If no top-level row matches, the normal search below still runs.
    if (code == group && index == 0) {
        // Categories are top-level rows, which the grid's search passes over.
        for (int k = 0; k < grid_->TopLevelCount(); ++k) {
            if (grid_->TopLevel(k)->GetID() == id) {
                return grid_->TopLevel(k);
            }
        }
    }
    return grid_->FindItem(id);
}

SourceEngine* CPropWndTracker::Engine() const { return EngineOf(source_); }

// The rows of the visualisation category are tinted cyan, those of every other category (the
// "Show Connections" box of the marker connections included) lilac; the category rows keep the
// grid's colours.
void CPropWndTracker::TintRows(PropertyGridItem* category)
{
    if (category == nullptr) {
        return;
    }
    const bool visual = category->GetID() == MakeItemId(kVisual, 0, kVisual);
    const QColor value = visual ? QColor(215, 255, 255) : QColor(236, 236, 255);
    const QColor caption = visual ? QColor(183, 255, 255) : QColor(221, 221, 255);
    // A std::function is used so that the lambda can call itself. The recursion reaches rows
    // nested under other rows, such as the first and second point under a connection's name.
    std::function<void(PropertyGridItem*)> tint = [&](PropertyGridItem* parent) {
        for (int k = 0; k < parent->ChildCount(); ++k) {
            PropertyGridItem* row = parent->Child(k);
            row->SetBackColor(value);
            row->SetCaptionBackColor(caption);
            tint(row);
        }
    };
    tint(category);
}

// The function is skipped when the source has no engine, so a caller that reads values must give
// them defaults first. The lock is recursive, so the function may call code that locks the same
// engine again.
void CPropWndTracker::WithLock(const std::function<void(SourceEngine&)>& f)
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    std::lock_guard<platform::RecursiveLock> lock(e->Lock());
    f(*e);
}

void CPropWndTracker::RewriteBlock(uint16_t block, int source, int32_t item)
{
    core_.UpdateOverlaySettingsBlock(block, source, item);
}

// Rows that do not exist are skipped, so layouts can name a row without checking that it was
// built.
void CPropWndTracker::Show(uint32_t group, uint32_t code, bool shown, int index)
{
    if (PropertyGridItem* i = Item(group, code, index)) {
        i->SetHidden(!shown);
    }
}

void CPropWndTracker::Enable(uint32_t group, uint32_t code, bool on, int index)
{
    EnableCustomRow(Item(group, code, index), on);
}

void CPropWndTracker::SetCheck(uint32_t group, uint32_t code, bool on, int index)
{
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(group, code, index))) {
        // While filling_ is above zero OnItemValueChanged returns at once, so a value set by the
        // program is not taken for a user's edit and written back to the engine. It is a counter
        // and not a flag because Build raises it too, and the calls may nest.
        ++filling_;
        c->SetCheck(on);
        --filling_;
    }
}

void CPropWndTracker::SetSlider(uint32_t group, uint32_t code, float v, int index)
{
    if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(Item(group, code, index))) {
        ++filling_;
        s->SetValue(v);
        --filling_;
    }
}

void CPropWndTracker::SetSwatch(uint32_t group, uint32_t code, uint8_t r, uint8_t g, uint8_t b, int index)
{
    if (auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(group, code, index))) {
        // Setting the colour is followed by an explicit invalidation of the row so that the new
        // swatch is painted.
        c->SetColor(r, g, b);
        c->InvalidateItem();
    }
}

void CPropWndTracker::SetEnumItem(uint32_t group, uint32_t code, int value, int index)
{
    if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(Item(group, code, index))) {
        e->SetEnum(value);
    }
}

bool CPropWndTracker::VideoViewOpen(int source) const { return core_.Window().IsVideoViewShown(source); }

void CPropWndTracker::Redraw() { grid_->Tree()->viewport()->update(); }

// ------------------------------------------------------------------ building

void CPropWndTracker::Build()
{
    // The rows are built once; later calls return here and leave the user's view of the grid as it
    // is.
    if (built_) {
        return;
    }
    ++filling_;
    grid_->ResetContent();
    AddTrackerCategories();
    AddVisualizationCategory();
    // Tinting waits until both builders have run, because it colours the rows that exist at that
    // moment. Rows added later keep the grid's own colours unless TintRows is called for their
    // category.
    for (int k = 0; k < grid_->TopLevelCount(); ++k) {
        TintRows(grid_->TopLevel(k));
    }
    --filling_;
    // The values are loaded after filling_ has dropped back. Without an engine there is nothing to
    // load, and the layout for no tracking mode is shown.
    if (Engine() != nullptr) {
        UpdateItemStates();
        UpdateForTrackingMode(core_.Control().GetTrackingMode());
    } else {
        UpdateForTrackingMode(kTrackNone);
    }
}

void CPropWndTracker::AddTrackerCategories()
{
    PropertyGridItem* none = grid_->AddCategory(QStringLiteral("No tracking mode has been selected"));
    none->SetID(MakeItemId(kNoMode, 0, kNoMode));
    // Set before the remaining categories are added, so methods that return early on an unbuilt
    // grid already work for the builders below. Edits stay ignored, since Build still holds
    // filling_ above zero.
    built_ = true;
    AddObjectContourCategory();
    AddLedCategories();
    AddMarkerCategories();
}

// ------------------------------------------------------------------ layouts

void CPropWndTracker::UpdateForTrackingMode(int mode)
{
    {
        // The inner scope ends this hold before UpdateItemStates runs, which takes a hold of its
        // own.
        TrackerSaveHold hold(core_);
        // Starting from the empty layout hides whatever the previous mode had shown, so each mode
        // has to name only its own categories. An unknown mode simply keeps the empty layout.
        ShowNoModeLayout();
        switch (mode) {
        case kTrackBody: ShowObjectContourLayout(); break;
        case kTrackLEDs: ShowLedLayout(); break;
        case kTrackMarkers: ShowMarkerLayout(false); break;
        case kTrackMarkersExt: ShowMarkerLayout(true); break;
        default: break;
        }
        // The range test relies on the tracking constants lying in order from kTrackBody to
        // kTrackMarkersExt. A new mode outside that range would get no visualisation category.
        if (mode >= kTrackBody && mode <= kTrackMarkersExt) {
            ShowVisualizationLayout(mode);
        }
    }
    UpdateItemStates();
    Redraw();
}

void CPropWndTracker::ShowNoModeLayout()
{
    Show(kNoMode, kNoMode, true);
    for (uint32_t g : {kContour, kLedProps, kLedColors, kMarkerProps, kMarkerColors, kMoreMarkerColors,
                       kLedConnections, kMarkerConnections, kVisual}) {
        Show(g, g, false);
    }
}

void CPropWndTracker::ShowObjectContourLayout()
{
    Show(kNoMode, kNoMode, false);
    Show(kContour, kContour, true);
    for (uint32_t c : {kBackgroundImage, kUseBackground, kThreshold, kContourTreatment, kMinObjectSize, kMotionMeasure}) {
        Show(kContour, c, true);
    }
    SourceEngine* e = Engine();
    // The choice between light and dark objects is hidden while the background image is in use.
    // Without an engine the row is shown.
    Show(kContour, kObjectVsBackground, e == nullptr || !e->GetUseBackground());
    // Both rows are hidden first and UpdateContourTreatmentItems runs after them, so what it
    // decides about them stands. Swapping the order would undo its work.
    Show(kContour, kCloseContour, false);
    Show(kContour, kDetailFilter, false);
    UpdateContourTreatmentItems();
    UpdateSendButtons();
}

void CPropWndTracker::ShowLedLayout()
{
    Show(kNoMode, kNoMode, false);
    for (uint32_t g : {kLedProps, kLedColors, kLedConnections}) {
        Show(g, g, true);
    }
    UpdateSendButtons();
}

void CPropWndTracker::ShowMarkerLayout(bool extended)
{
    Show(kNoMode, kNoMode, false);
    for (uint32_t g : {kMarkerProps, kMarkerColors, kMoreMarkerColors, kMarkerConnections}) {
        Show(g, g, true);
    }
    // Plain marker mode offers the default colours and one threshold per marker. The extended mode
    // replaces these with the HSV adjustment, the tolerances and the intersection row.
    Show(kMarkerProps, kDefaultColors, !extended);
    for (int i = 0; i < kMarkers; ++i) {
        // The marker rows are spread over more than one category, so the group is looked up for
        // each marker and the marker number serves as the index.
        const uint32_t g = MarkerGroup(i);
        Show(g, kMarkerThreshold, !extended, i);
        for (uint32_t c : {kAdjustHsv, kMarkerHTol, kMarkerSTol, kMarkerVTol, kMarkerIntersects}) {
            Show(g, c, extended, i);
        }
    }
    UpdateSendButtons();
}

// ------------------------------------------------------------------ notifications

void CPropWndTracker::OnItemValueChanged(PropertyGridItem* item)
{
    // Changes made while the grid is being filled, before it is built, or without an engine are
    // dropped here, so the handlers below can rely on a built grid.
    if (item == nullptr || filling_ > 0 || !built_ || Engine() == nullptr) {
        return;
    }
    // The group part of the id alone selects the handler; the handler works out the row from the
    // code and index. The no-mode category has no case and falls to the default.
    switch (ItemIdGroup(item->GetID())) {
    case kContour: OnObjectContourItemChanged(item); break;
    case kLedProps: OnLedPropertyItemChanged(item); break;
    case kLedColors: OnLedColorItemChanged(item); break;
    case kLedConnections: OnLedConnectionItemChanged(item); break;
    case kMarkerProps: OnMarkerPropertyItemChanged(item); break;
    case kMarkerColors:
    case kMoreMarkerColors: OnMarkerItemChanged(item); break;
    case kMarkerConnections: OnMarkerConnectionItemChanged(item); break;
    case kVisual: OnVisualizationItemChanged(item); break;
    default: break;
    }
    Redraw();
}

void CPropWndTracker::OnSelectionChanged(PropertyGridItem* item)
{
    if (item == nullptr || !built_ || Engine() == nullptr) {
        return;
    }
    const uint32_t code = ItemIdCode(item->GetID());
    const int index = static_cast<int>(ItemIdIndex(item->GetID()));
    // Only a connection's name row changes the remembered index. Selecting any other row,
    // including one nested under a connection, leaves the last choice in place.
    if (code == kMarkerConnName) {
        selectedMarkerConnection_ = index;
    } else if (code == kLedConnName) {
        selectedLedConnection_ = index;
    }
}

// ------------------------------------------------------------------ states and locking

void CPropWndTracker::UpdateItemStates()
{
    // Works in two stages: the block under the hold loads the values and makes a first choice from
    // the settings lock, the sessions and the video configuration, and the checks after it look at
    // running recordings.
    const KST_ExperimentList& experiments = ExperimentDb();
    {
        TrackerSaveHold hold(core_);
        if (built_) {
            if (Engine() != nullptr) {
                // The values are loaded before the locking below, so that the lock methods have
                // the last word on which rows are enabled.
                UpdateLedItems();
                UpdateMarkerItems();
                UpdateObjectContourItems();
                UpdateVisualizationItems();
            }
            if (core_.Control().AreSettingsLocked(source_)) {
                LockItems();
            } else if (experiments.HasSessions()) {
                if (VideoConfig == kConfigCameras) {
                    LockObjectSelection();
                } else if (VideoConfig == kConfigFiles) {
                    SourceEngine* e = Engine();
                    if (e != nullptr && e->GetSessionDataMode()) {
                        LockTrackerSettings();
                    } else {
                        UnlockItems();
                    }
                    Redraw();
                }
            } else {
                // The rows are opened only when an experiment is selected and it has no sessions
                // yet. With no experiment selected their state is left as it was.
                if (experiments.GetCurExperimentIndex() >= 0 && experiments.HasNoSessions()) {
                    UnlockItems();
                }
                Redraw();
            }
        }
    }
    // This comes after the block above and overrides it: while another source records, the rows
    // here are locked even if they were just unlocked.
    if (!core_.Control().IsNoOtherSourceRecording(source_)) {
        LockItems();
    } else if (experiments.HasSessions()) {
        UnlockItems();
    }
    // A recording makes a session: the unlock above must not open the rows of the source that
    // records until the recording is over.
    if (core_.Control().IsSourceRecording(source_)) {
        LockItems();
    }
}

void CPropWndTracker::LockItems()
{
    if (!built_) {
        return;
    }
    for (uint32_t c : {kObjectVsBackground, kBackgroundImage, kUseBackground, kThreshold, kContourTreatment,
                       kCloseContour, kDetailFilter, kMinObjectSize, kMotionMeasure}) {
        Enable(kContour, c, false);
    }
    for (uint32_t g : {kLedProps, kLedColors, kMarkerProps}) {
        ForChildren(Item(g, g), [](PropertyGridItem* i) { EnableCustomRow(i, false); });
    }
    for (int i = 0; i < kMarkers; ++i) {
        Enable(MarkerGroup(i), kMarker, false, i);
    }
    Enable(kLedConnections, kLedConnButtons, false);
    Enable(kMarkerConnections, kMarkerConnButtons, false);
    // The connection categories are walked by hand, because only the rows that pick the two ends
    // of a connection are locked. Other rows under the name, and the name itself, stay as they
    // are.
    ForChildren(Item(kLedConnections, kLedConnections), [](PropertyGridItem* i) {
        const uint32_t c = ItemIdCode(i->GetID());
        if (c == kLedConnName) {
            ForChildren(i, [](PropertyGridItem* r) {
                const uint32_t rc = ItemIdCode(r->GetID());
                if (rc == kLedConnFirst || rc == kLedConnSecond) EnableCustomRow(r, false);
            });
        }
    });
    ForChildren(Item(kMarkerConnections, kMarkerConnections), [](PropertyGridItem* i) {
        if (ItemIdCode(i->GetID()) == kMarkerConnName) {
            ForChildren(i, [](PropertyGridItem* r) {
                const uint32_t rc = ItemIdCode(r->GetID());
                if (rc == kMarkerConnFirst || rc == kMarkerConnSecond) EnableCustomRow(r, false);
            });
        }
    });
    // A recording stores no picture of every contour found.
    WithLock([](SourceEngine& e) { e.SetFillAllContours(false); });
    if (auto* fill = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kVisual, kFillAll))) {
        EnableCustomRow(fill, false);
        // The engine's flag was cleared above, so the tick must go as well. SetCheck raises
        // filling_, which keeps this from being handled as a user's edit.
        if (fill->GetCheck()) {
            SetCheck(kVisual, kFillAll, false);
        }
    }
    // With file sources the drawing colours and the tracking window are locked too, except for the
    // first file source while retracking. With cameras these rows stay open during a recording.
    if (VideoConfig == kConfigFiles && !IsFirstFileSourceInRetrackMode()) {
        for (uint32_t c : {kContourColor, kFillColor, kContourPlain, kFillPlain, kConnectPointsColor, kTrackingWindow}) {
            Enable(kVisual, c, false);
        }
    }
    // Only the button of this row is disabled; its tick box and colour stay usable.
    if (auto* cg = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(Item(kVisual, kCGColor))) {
        cg->EnableButton(false);
    }
    for (int i = 0; i < kLeds; ++i) {
        Enable(kVisual, kAvCGLed, false, i);
    }
    for (int i = 0; i < kMarkers; ++i) {
        Enable(kVisual, kAvCGMarker, false, i);
    }
    Redraw();
}

void CPropWndTracker::UnlockItems()
{
    if (!built_) {
        return;
    }
    SourceEngine* e = Engine();
    // Buttons 2 and 3 of the background row and the "use background" row make sense only with an
    // image, so they follow this value while the rest of the rows are simply enabled.
    const bool image = e != nullptr && e->HasBackgroundImage();
    Enable(kContour, kObjectVsBackground, true);
    Enable(kContour, kContourTreatment, true);
    if (auto* b = dynamic_cast<CKSTCustom3ButtonBoxItem*>(Item(kContour, kBackgroundImage))) {
        // The whole row is enabled first and its buttons are set afterwards, so that the buttons
        // without an image end up grey.
        b->EnableItem(true);
        b->EnableButton(2, image);
        b->EnableButton(3, image);
    }
    Enable(kContour, kUseBackground, image);
    for (uint32_t c : {kThreshold, kCloseContour, kDetailFilter, kMinObjectSize, kMotionMeasure}) {
        Enable(kContour, c, true);
    }
    for (uint32_t g : {kLedProps, kLedColors, kMarkerProps}) {
        ForChildren(Item(g, g), [](PropertyGridItem* i) { EnableCustomRow(i, true); });
    }
    for (int i = 0; i < kMarkers; ++i) {
        Enable(MarkerGroup(i), kMarker, true, i);
    }
    // Runs after the marker rows have been enabled as a whole, so that the state it gives the send
    // buttons is not overwritten by those calls.
    UpdateAllMarkerSendButtons();
    Enable(kLedConnections, kLedConnButtons, true);
    Enable(kMarkerConnections, kMarkerConnButtons, true);
    ForChildren(Item(kLedConnections, kLedConnections), [](PropertyGridItem* i) {
        ForChildren(i, [](PropertyGridItem* r) {
            const uint32_t rc = ItemIdCode(r->GetID());
            if (rc == kLedConnFirst || rc == kLedConnSecond) EnableCustomRow(r, true);
        });
    });
    ForChildren(Item(kMarkerConnections, kMarkerConnections), [](PropertyGridItem* i) {
        ForChildren(i, [](PropertyGridItem* r) {
            const uint32_t rc = ItemIdCode(r->GetID());
            if (rc == kMarkerConnFirst || rc == kMarkerConnSecond) EnableCustomRow(r, true);
        });
    });
    Enable(kVisual, kFillAll, true);
    // The tick is taken from the engine, since LockItems may have removed it. FollowRecordingState
    // therefore restores the engine's flag before calling this method.
    if (e != nullptr && e->GetFillAllContours()) {
        SetCheck(kVisual, kFillAll, true);
    }
    for (uint32_t c : {kContourColor, kFillColor, kContourPlain, kFillPlain, kConnectPointsColor, kTrackingWindow}) {
        Enable(kVisual, c, true);
    }
    if (auto* cg = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(Item(kVisual, kCGColor))) {
        cg->SetColorActive(true);
        cg->EnableButton(true);
    }
    for (int i = 0; i < kLeds; ++i) {
        Enable(kVisual, kAvCGLed, true, i);
    }
    for (int i = 0; i < kMarkers; ++i) {
        Enable(kVisual, kAvCGMarker, true, i);
    }
    Redraw();
}

void CPropWndTracker::FollowRecordingState()
{
    // An armed source counts as recording, so the rows are already locked while it waits for the
    // start.
    const bool recording = core_.Control().IsSourceRecording(source_) || core_.Control().IsArmed();
    // Acts only when the state changes. Repeated calls during one recording neither lock again nor
    // reopen rows that another rule has locked in between.
    if (recording == lockedForRecording_) {
        return;
    }
    lockedForRecording_ = recording;
    if (recording) {
        LockItems();
        return;
    }
    // LockItems switched the filling of all contours off in the engine. The saved choice is put
    // back first because UnlockItems reads the flag to tick the box.
    WithLock([](SourceEngine& e) { e.SetFillAllContours(e.GetFillAllContoursSaved()); });
    UnlockItems();
}

// Sources without an open window are passed over, so this can be called whatever panes are open.
void FollowRecordingStates()
{
    for (int i = 0; i < kMaxSources; ++i) {
        if (CPropWndTracker* w = TrackerPropertyWindow(i)) {
            w->FollowRecordingState();
        }
    }
}

// Narrower than LockItems: the tick boxes that choose LEDs and markers are blocked, while their
// colours and the other tracker rows stay usable. The motion measure is blocked as well.
void CPropWndTracker::LockObjectSelection()
{
    if (!built_) {
        return;
    }
    Enable(kContour, kMotionMeasure, false);
    auto target = [](PropertyGridItem* item) {
        if (auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item)) {
            // The row is enabled as a whole before its parts are set. In the opposite order the
            // enable could switch the tick box back on.
            EnableCustomRow(c, true);
            c->SetCheckBoxActive(false);
            c->SetColorActive(true);
        }
    };
    for (int i = 0; i < kLeds; ++i) {
        target(Item(kLedColors, kLed, i));
    }
    for (int i = 0; i < kMarkers; ++i) {
        target(Item(MarkerGroup(i), kMarker, i));
    }
    Redraw();
}

// The counterpart of LockObjectSelection: it covers the same rows and gives the tick boxes back.
// The two lists must stay alike, or a row would remain locked.
void CPropWndTracker::UnlockObjectSelection()
{
    if (!built_) {
        return;
    }
    Enable(kContour, kMotionMeasure, true);
    auto target = [](PropertyGridItem* item) {
        if (auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item)) {
            EnableCustomRow(c, true);
            c->SetCheckBoxActive(true);
            c->SetColorActive(true);
        }
    };
    for (int i = 0; i < kLeds; ++i) {
        target(Item(kLedColors, kLed, i));
    }
    for (int i = 0; i < kMarkers; ++i) {
        target(Item(MarkerGroup(i), kMarker, i));
    }
    Redraw();
}

// Blocks the contour, LED and marker settings but, unlike LockItems, leaves the background image
// row, the connections and the visualisation rows alone and changes nothing in the engine.
void CPropWndTracker::LockTrackerSettings()
{
    if (!built_) {
        return;
    }
    for (uint32_t c : {kObjectVsBackground, kUseBackground, kThreshold, kContourTreatment, kCloseContour, kDetailFilter,
                       kMinObjectSize, kMotionMeasure}) {
        Enable(kContour, c, false);
    }
    for (uint32_t g : {kLedProps, kLedColors, kMarkerProps}) {
        ForChildren(Item(g, g), [](PropertyGridItem* i) { EnableCustomRow(i, false); });
    }
    for (int i = 0; i < kMarkers; ++i) {
        Enable(MarkerGroup(i), kMarker, false, i);
    }
    Redraw();
}

} // namespace kst
