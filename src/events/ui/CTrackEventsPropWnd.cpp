// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include "events/ui/CTrackEventsPropWnd.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <vector>

#include "engine/MrkConnect.h"
#include "equipment/DigitalOutputs.h"
#include "events/GlobalEvents.h"
#include "events/SourceEventSet.h"
#include "events/ui/EventWindowText.h"
#include "events/ui/EventWindows.h"
#include "experiments/ExperimentListAccess.h"
#include "foundation/Numerics.h"
#include "foundation/PackedItemIds.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "photometry/PhotometrySource.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "platform/RecursiveLock.h"
#include "recording/SourceControl.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/SaveSuppression.h"
#include "zones/Arena.h"
#include "zones/Zone.h"

namespace kst {

using namespace event_ui;

namespace {

// Item codes of an event's category.
enum Code : int {
    // The code is the low half of a row's packed id, and two runs of numbers carry meaning.
    // kLedLeft to kLedNose and kMrkLeft to kMrkNose must each stay consecutive in the order left,
    // right, neck, nose, because they are reached as base + 0 to base + 3. UpdateEventRows also
    // hides the whole range kZone to kConnection2 before it shows the rows of the target, so a
    // code placed inside that range starts out hidden on each update.
    kCategory = 0, kName = 1, kColor = 2, kTarget = 3, kZone = 4, kZoneCondition = 5, kSequence = 6, kSpeed = 7,
    kValueCondition = 8, kTimeThreshold = 9, kHeadValue = 10, kTolerance = 11, kAngleValue = 12, kStart = 13,
    kEnd = 14, kOnHead = 15, kHeadingZone = 16, kCorrection = 17, kLedLeft = 18, kLedRight = 19, kLedNeck = 20,
    kLedNose = 21, kMrkLeft = 22, kMrkRight = 23, kMrkNeck = 24, kMrkNose = 25, kConnection1 = 26,
    kConnection2 = 27, kObject = 28, kAvailable = 29, kOutputLine = 31, kSignalType = 33, kPulse = 34,
    kPhotoThreshold = 35,
};

// These numbers are passed to EventWindows::WriteBlock. The event block is written with an event's
// index, the count block with -1 because it belongs to the source and not to one event.
constexpr uint16_t kEventBlock = 10083;
constexpr uint16_t kEventCountBlock = 10004;
// CanAdd and OnAdd both test this limit, and the C923 message in OnAdd spells the number out in
// its text, so the three have to change together.
constexpr int kMaxEvents = 100;
const QColor kValueBack(245, 254, 218);
const QColor kCaptionBack(233, 254, 167);
const QColor kMissing(255, 0, 0);

// One slot per source, holding a pointer that does not own the window. The constructor fills the
// slot and the destructor empties it; through Of() an edit made in one window can redraw the rows
// of another source's window.
std::array<CTrackEventsPropWnd*, kMaxSources> g_windows{};

// The event index goes into the high half and the item code into the low half. PairItemIdHigh and
// PairItemIdLow take them apart again in the edit and selection handlers, so a row needs no other
// link to its event.
uint32_t Id(int e, int code) {
    uint32_t id = 0;
    MakePairItemId(id, static_cast<uint32_t>(e), static_cast<uint32_t>(code));
    return id;
}

// This is a plain text replacement and not printf formatting: a description without "%s" passes
// through unchanged, and one that contains it several times has each occurrence replaced.
QString Fmt(const char* text, const std::string& shortName) {
    return QString::fromUtf8(text).replace(QStringLiteral("%s"), QString::fromStdString(shortName));
}

// Target and the Target list's data, by tracking mode (LED or marker mode offers all six targets).
int TargetToData(int target, bool objects) {
    // The result is the one-based position in the Target list, which differs by mode: speed is 4
    // in LED or marker mode and 3 otherwise. A target the list lacks falls back to 1 (Zone), and
    // AddEventRows uses exactly that fallback to detect such a target.
    if (objects) {
        switch (target) {
        case kTargetZone: return 1;
        case kTargetZoneSequence: return 2;
        case kTargetConnectionAngle: return 3;
        case kTargetSpeed: return 4;
        case kTargetHeadDirection: return 5;
        case kTargetHeadingToZone: return 6;
        default: return 1;
        }
    }
    switch (target) {
    case kTargetZoneSequence: return 2;
    case kTargetSpeed: return 3;
    default: return 1;
    }
}
// Inverse of TargetToData; the array order must match both that switch and the names
// UpdateEventRows puts in the list. Data outside the list gives -1, which ApplyTarget takes as
// "change nothing".
int DataToTarget(int data, bool objects) {
    if (objects) {
        static constexpr int kTargets[] = {kTargetZone, kTargetZoneSequence, kTargetConnectionAngle, kTargetSpeed,
                                           kTargetHeadDirection, kTargetHeadingToZone};
        return data >= 1 && data <= 6 ? kTargets[data - 1] : -1;
    }
    static constexpr int kTargets[] = {kTargetZone, kTargetZoneSequence, kTargetSpeed};
    return data >= 1 && data <= 3 ? kTargets[data - 1] : -1;
}

// The record's defaults when an event takes another target (the shared storage of the zone index
// and the threshold stays with the event where the new target does not use it).
void SetTargetDefaults(KST_TrackEvent& ev, int target) {
    // The comparison has to come before the last line overwrites ev.target. It separates a real
    // change, which drops values belonging to the old target, from choosing the same target again,
    // which keeps the zone, sequence or threshold already set.
    const bool other = ev.target != target;
    switch (target) {
    case kTargetZone:
        if (other) {
            // The index may have named a sequence until now, and the same number would pick an
            // unrelated zone, so the event starts without one.
            ev.index = -1;
            ev.condition = kConditionInZone;
        }
        break;
    case kTargetZoneSequence:
        if (other) ev.index = -1;
        // A sequence event has no condition row in the grid, so the condition is forced here even
        // when the target stays the same.
        ev.condition = kConditionInZone;
        break;
    case kTargetSpeed:
    case kTargetConnectionAngle:
        if (other) ev.threshold = 0.0;
        // A condition that already compares against a value survives a switch between speed and
        // connection angle. Any other condition becomes "above", since these targets know just the
        // two value conditions.
        if (ev.condition != kConditionBelow && ev.condition != kConditionAbove) ev.condition = kConditionAbove;
        break;
    case kTargetHeadDirection:
        if (other) ev.threshold = 0.0;
        break;
    default: break;
    }
    ev.target = target;
}

// "LED 3" with the prefix "LED " gives 3. The result is the one-based number the user sees, so
// callers subtract one to get the object's index. A different prefix or a tail that is not a
// number gives -1.
int ParseTrailingNumber(const QString& text, const QString& prefix) {
    if (!text.startsWith(prefix)) return -1;
    bool ok = false;
    const int n = text.mid(prefix.size()).trimmed().toInt(&ok);
    return ok ? n : -1;
}

// The number after the last '.' of a connection entry ("Connection 1.3" names id 2).
int ConnectionIdOf(const QString& text) {
    // The final "- 1" undoes the "+ 1" with which UpdateEventRows writes the id into the entry.
    // Text without a dot, or with something other than a number after it, gives -1.
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return -1;
    bool ok = false;
    const int n = text.mid(dot + 1).toInt(&ok);
    return ok ? n - 1 : -1;
}

// A null item and an item of another kind both give null, so callers can chain this onto Item()
// and test once.
CKSTCustomEnumItem* AsEnum(PropertyGridItem* i) { return dynamic_cast<CKSTCustomEnumItem*>(i); }

} // namespace

// ------------------------------------------------------------------------------------ window

CTrackEventsPropWnd::CTrackEventsPropWnd(MainFrameCore& core, int source, QWidget* parent)
    : EventListWindow(parent), core_(core), source_(source)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    layout->addWidget(grid_);
    // ValueChanged also reaches the handler for values the window itself writes into the grid.
    // OnValueChanged therefore ignores it while updating_ is above zero, and code here that fills
    // rows has to raise that counter first.
    connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnValueChanged(item); });
    connect(grid_->Tree(), &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
    WatchDeleteKey(grid_->Tree());
    // A second window for the same source takes over the slot, and the destructor allows for that.
    if (source_ >= 0 && source_ < kMaxSources) g_windows[static_cast<size_t>(source_)] = this;
}

CTrackEventsPropWnd::~CTrackEventsPropWnd()
{
    // The grid's rows go after this body; their removal must not reach a window being destroyed.
    grid_->Tree()->disconnect(this);
    grid_->disconnect(this);
    // The slot is cleared only if it still points to this window; otherwise closing an older
    // window would unregister a newer one for the same source.
    if (source_ >= 0 && source_ < kMaxSources && g_windows[static_cast<size_t>(source_)] == this)
        g_windows[static_cast<size_t>(source_)] = nullptr;
}

CTrackEventsPropWnd* CTrackEventsPropWnd::Of(int source)
{
    // Null means that the source is out of range or has no window at the moment. Callers then
    // still change the engine and just skip the redraw.
    return source >= 0 && source < kMaxSources ? g_windows[static_cast<size_t>(source)] : nullptr;
}

// The engine is looked up on each call instead of being kept. Entry points test it for null;
// helpers such as ApplyEdit and AddOutputRows rely on their callers having done so.
SourceEngine* CTrackEventsPropWnd::Engine() const { return core_.Engine(source_); }

// The answer chooses between the two row layouts and also decides whether the results graph has to
// follow an edit.
bool CTrackEventsPropWnd::IsPhotometry() const { return source_ == FindPhotometryCamera(); }

PropertyGridItem* CTrackEventsPropWnd::Item(int e, int code) const
{
    // A code can be absent: the photometry layout has no target, sequence or object rows. Callers
    // therefore test the result before they use it.
    if (code != kCategory) return grid_->FindItem(Id(e, code));
    // The grid's search passes over categories: they are the top-level rows.
    for (int k = 0; k < grid_->TopLevelCount(); ++k)
        if (grid_->TopLevel(k)->GetID() == Id(e, kCategory)) return grid_->TopLevel(k);
    return nullptr;
}

// Throws all rows away and builds them again from the engine's events. The Add functions create
// the rows and call UpdateEventRows to fill them, and read-only states come last, because new rows
// know nothing of a running recording.
void CTrackEventsPropWnd::RefillGrid()
{
    SaveSuppression::Guard hold(core_.SaveSuppressed());
    ++updating_;
    // Categories keep their expanded state across the rebuild.
    std::vector<bool> expanded;
    // The states are matched by position, not by event. They have to be read before ResetContent,
    // which removes the categories they come from.
    for (int k = 0; k < grid_->TopLevelCount(); ++k) expanded.push_back(grid_->TopLevel(k)->IsExpanded());
    grid_->ResetContent();
    SourceEngine* e = Engine();
    const int n = e != nullptr ? e->GetEventCount() : 0;
    for (int i = 0; i < n; ++i) {
        if (IsPhotometry()) AddPhotometryEventRows(i);
        else AddEventRows(i);
        // Rows beyond the old count have no saved state and stay expanded, as the Add functions
        // leave them.
        if (i < static_cast<int>(expanded.size()) && !expanded[static_cast<size_t>(i)]) Item(i, kCategory)->Collapse();
    }
    // The grid's old rows are gone, so the remembered selection is dropped too. OnDelete copies
    // its index beforehand for this reason.
    selected_ = -1;
    --updating_;
    const SourceControl& control = core_.Control();
    // The rows are locked when this source's settings are locked and also when another source is
    // recording; EnableItems still leaves the colour and the time threshold open.
    const bool locked = control.AreSettingsLocked(source_) || !control.IsNoOtherSourceRecording(source_);
    EnableItems(!locked);
}

// Opens the category of one event and closes all others, so that a newly added event stands out.
// An index without a category closes everything and leaves nothing selected.
void CTrackEventsPropWnd::SelectEvent(int i)
{
    for (int k = 0; k < grid_->TopLevelCount(); ++k) {
        PropertyGridItem* cat = grid_->TopLevel(k);
        if (static_cast<int>(PairItemIdHigh(cat->GetID())) == i) {
            cat->Expand();
            grid_->SelectItem(cat);
        } else {
            cat->Collapse();
        }
    }
    // Set here directly because OnSelectionChanged ignores selection changes while all sources are
    // recording.
    selected_ = Item(i, kCategory) != nullptr ? i : -1;
}

void CTrackEventsPropWnd::EnableItems(bool enable)
{
    for (int k = 0; k < grid_->TopLevelCount(); ++k) {
        PropertyGridItem* cat = grid_->TopLevel(k);
        for (int c = 0; c < cat->ChildCount(); ++c) {
            PropertyGridItem* item = cat->Child(c);
            const int code = static_cast<int>(PairItemIdLow(item->GetID()));
            // While the source is busy the colour and the time threshold can still be changed.
            const bool always = code == kColor || code == kTimeThreshold;
            // Read-only is set on the rows inside a category and not on the category itself, so a
            // locked event can still be opened and read.
            item->SetReadOnly(!(enable || always));
        }
    }
    grid_->update();
}

// ------------------------------------------------------------------------------------ building

void CTrackEventsPropWnd::AddEventRows(int i)
{
    // Creates the rows for every target at once, whatever the event uses now. Changing the target
    // or the tracking mode then needs no rebuild: UpdateEventRows just hides, shows and refills
    // rows. The lists that depend on zones, sequences, objects or connections start with a
    // placeholder and get their entries there.
    SourceEngine* eng = Engine();
    KST_TrackEvent* ev = eng != nullptr ? eng->GetEvent(i) : nullptr;
    if (ev == nullptr) return;
    // A counter and not a flag, because these functions nest: RefillGrid holds it while calling
    // this one, and UpdateEventRows raises it again at the end.
    ++updating_;
    const std::string& sn = ev->shortName;
    PropertyGridItem* cat = grid_->AddCategory(QStringLiteral("Event ") + QString::fromStdString(sn));
    cat->SetID(Id(i, kCategory));
    // Gives a row its id, description and colours and hands its ownership to the category. Without
    // the id an edit could not be traced back to its event and field.
    auto add = [&](std::unique_ptr<PropertyGridItem> item, int code, const char* description) {
        item->SetID(Id(i, code));
        item->SetDescription(Fmt(description, sn));
        item->SetBackColor(kValueBack);
        item->SetCaptionBackColor(kCaptionBack);
        return cat->AddChild(std::move(item));
    };
    // Called without choices it makes a list holding just the placeholder with data 1, leaving 2
    // and up for entries filled in later. With choices the placeholder goes and they count from 1:
    // "Present in Zone" is 1 and "Absent from Zone" is 2. ApplyEdit relies on the difference,
    // reading data - 2 for the first kind and data itself for the second.
    auto list = [&](const char* caption, int code, const char* description,
                    std::initializer_list<const char*> choices = {}) {
        auto item = std::make_unique<CKSTCustomEnumItem>(QString::fromUtf8(caption), 1);
        item->AddConstraint(QString::fromUtf8(kPleaseSelect), 1);
        int data = 2;
        if (choices.size() != 0) item->ClearConstraints(), data = 1;
        for (const char* c : choices) item->AddConstraint(QString::fromUtf8(c), data++);
        item->SetEnum(1);
        return static_cast<CKSTCustomEnumItem*>(add(std::move(item), code, description));
    };
    {
        auto name = std::make_unique<CKSTCustomGridItem>(QStringLiteral("Name"));
        name->SetValue(QString::fromStdString(ev->name));
        name->SetBeepingMaxLength(50);
        add(std::move(name), kName, "Name of Event %s");
    }
    add(std::make_unique<CKSTCustomColorCheckBoxItem>(QStringLiteral("Color")), kColor, "Animation color for Event %s");
    // These three names are a starting point; UpdateEventRows replaces them with the list of the
    // current tracking mode.
    list("Target", kTarget, "Target for Event %s", {"Zone", "Sequence", "Speed"});
    list("     Zone", kZone, "Zone for Event %s");
    list("     Sequence", kSequence, "Zone squence for Event %s");
    {
        // Caption and ranges apply until ShowSpeedValue runs for a speed event, which fits them to
        // the calibration.
        auto s = std::make_unique<CKSTCustomSliderItem>(QStringLiteral("     Value (pixel/s)"), 0.0f, 1000.0f, false);
        s->SetSliderRange(0, 1000);
        s->SetPageSize(10);
        s->SetIntegerDisplay(false);
        add(std::move(s), kSpeed,
            "The Event %s will be considered to happen if averaged speed of the object is lower or higher than this "
            "value during at least period of time set by Time Threshold");
    }
    // For the angle rows, the slider positions equal the range, so one position is one degree. The
    // grid works in degrees while the event record holds radians; UpdateEventRows and ApplyEdit
    // convert on the way in and out.
    auto slider = [&](const QString& caption, int code, float lo, float hi, const char* description) {
        auto s = std::make_unique<CKSTCustomSliderItem>(caption, lo, hi, false);
        s->SetSliderRange(static_cast<int>(lo), static_cast<int>(hi));
        s->SetPageSize(10);
        s->SetIntegerDisplay(true);
        add(std::move(s), code, description);
    };
    const char* headText = "The Event %s will be considered to happen if head direction angle is within the Tolerance "
                           "during at least period of time set by Time Threshold";
    slider(QStringLiteral("     Value (degrees)"), kHeadValue, -180, 180, headText);
    slider(QStringLiteral("     ") + QChar(0x00B1) + QStringLiteral(" Tolerance"), kTolerance, 1, 180, headText);
    slider(QStringLiteral("     Value (degrees)"), kAngleValue, 0, 180,
           "The Event %s will be considered to happen if angle between two connections <= Threshold value during at "
           "least period of time set by Time Threshold");
    list("     Start", kStart, "Select one of the available objects to use its position as point 1 of of head direction vector");
    list("     End", kEnd, "Select one of the available objects to use its position as point 2 of of head direction vector");
    list("     LED on Head", kOnHead, "Select if LEDs are mounted on the head from left to right side or from neck to nose",
         {"Left/Right", "Neck/Nose"});
    // Both the LED and the marker set are built whatever the mode, so a mode change only has to
    // switch which four rows are shown. The set chooses the first code, and the four rows follow
    // it in code order.
    for (int set = 0; set < 2; ++set) {
        const int base = set == 0 ? kLedLeft : kMrkLeft;
        list("     Left", base, "Select one of the available objects to use its position as a left side of the head");
        list("     Right", base + 1, "Select one of the available objects to use its position as a right side of the head");
        list("     Neck", base + 2, "Select one of the available objects to use its position as point 1 of of head direction vector");
        list("     Nose", base + 3, "Select one of the available objects to use its position as point 2 of of head direction vector");
    }
    add(std::make_unique<CKSTCustomEditFloatGridItem>(QStringLiteral("Correction, degrees"), -180.0, 180.0, 6, 2),
        kCorrection, "Correction angle for the head direction vector");
    list("     Zone", kHeadingZone, "Zone for Head Direction (Event %s)");
    list("     1st Connection", kConnection1, "Select one of the available connections as Connection 1");
    list("     2nd Connection", kConnection2, "Select one of the available connections as Connection 2");
    {
        auto t = std::make_unique<CKSTCustomGridItem>(QStringLiteral("     Time Threshold (frames)"));
        // The mask holds three digits with '_' for blanks. That is why UpdateEventRows limits the
        // value to 999 and writes leading zeros, and why ApplyEdit strips '_' before converting.
        t->SetMask(QStringLiteral("000"), QStringLiteral("___"), QLatin1Char('_'));
        add(std::move(t), kTimeThreshold, "Time threshold (in frames) to determine Event %s");
    }
    // This row and the next edit the same condition field under two codes. The zone targets use
    // "present" and "absent", the value targets "higher" and "less", and UpdateEventRows shows the
    // one that fits.
    list("     Condition", kZoneCondition, "Condition for Event %s to happen", {"Present in Zone", "Absent from Zone"});
    list("     Condition", kValueCondition, "Condition for Event %s to happen",
         {"Higher than value threshold", "Less than value threshold"});
    list("Object", kObject,
         "Chose whether averaged center of gravity of all active objects or selected object are used for the Event %s "
         "computations",
         {"Averaged Cent.Grav.", "Position of Object"});
    list("Available Objects", kAvailable,
         "Select one of the available objects to use its position for the Event %s computations");
    AddOutputRows(cat, i);
    // A target the list does not offer (photometry on an ordinary source, objects outside LED and
    // marker mode) becomes a zone event without a zone, as the Target row then shows.
    const bool objects = core_.Control().IsLedMode() || core_.Control().IsMarkerMode();
    // The trip through the list is the test. Outside LED and marker mode a head direction target
    // gives data 1, which maps back to the zone target; the two differ, so the event is reset. A
    // target the list offers comes back unchanged.
    if (DataToTarget(TargetToData(ev->target, objects), objects) != ev->target) {
        platform::ScopedLock g(eng->Lock());
        SetTargetDefaults(*ev, kTargetZone);
    }
    cat->Expand();
    --updating_;
    UpdateEventRows(i);
}

void CTrackEventsPropWnd::AddPhotometryEventRows(int i)
{
    // A shorter, fixed layout: the target is not a choice here, so nothing is shown or hidden by
    // target. Rows that share a meaning with the ordinary layout share its codes, and the same
    // update and edit code serves both.
    SourceEngine* eng = Engine();
    KST_TrackEvent* ev = eng != nullptr ? eng->GetEvent(i) : nullptr;
    if (ev == nullptr) return;
    ++updating_;
    const std::string& sn = ev->shortName;
    PropertyGridItem* cat = grid_->AddCategory(QStringLiteral("Event ") + QString::fromStdString(sn));
    cat->SetID(Id(i, kCategory));
    auto add = [&](std::unique_ptr<PropertyGridItem> item, int code, const char* description) {
        item->SetID(Id(i, code));
        item->SetDescription(Fmt(description, sn));
        item->SetBackColor(kValueBack);
        item->SetCaptionBackColor(kCaptionBack);
        return cat->AddChild(std::move(item));
    };
    {
        auto name = std::make_unique<CKSTCustomGridItem>(QStringLiteral("Name"));
        name->SetValue(QString::fromStdString(ev->name));
        name->SetBeepingMaxLength(50);
        add(std::move(name), kName, "Name of Event %s");
    }
    add(std::make_unique<CKSTCustomColorCheckBoxItem>(QStringLiteral("Color")), kColor, "Animation color for Event %s");
    {
        // The fibre takes the code of the zone row. Its choice is thus kept in the event's index,
        // is filled from the arena's zones and is edited through the kZone case.
        auto f = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Fiber"), 1);
        f->AddConstraint(QString::fromUtf8(kPleaseSelect), 1);
        add(std::move(f), kZone, "Fiber for Event %s");
    }
    add(std::make_unique<CKSTCustomEditFloatGridItem>(QStringLiteral("(F - F0)/F0 Threshold"), -1.0, 10.0, 8, 5),
        kPhotoThreshold, "Threshold for intensity (F - F0)/F0 ");
    {
        auto t = std::make_unique<CKSTCustomGridItem>(QStringLiteral("Time Threshold (frames)"));
        t->SetMask(QStringLiteral("000"), QStringLiteral("___"), QLatin1Char('_'));
        add(std::move(t), kTimeThreshold, "Time threshold (in frames) to determine Event %s");
    }
    {
        auto c = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Condition"), 1);
        // The data values match the ordinary value condition, 1 for above and 2 for below, because
        // ApplyEdit does not distinguish the two layouts.
        c->AddConstraint(QStringLiteral("Higher than (F - F0)/F0 threshold"), 1);
        c->AddConstraint(QStringLiteral("Lower than (F - F0)/F0 threshold"), 2);
        add(std::move(c), kValueCondition, "Condition for Event %s to happen");
    }
    AddOutputRows(cat, i);
    cat->Expand();
    --updating_;
    UpdateEventRows(i);
}

void CTrackEventsPropWnd::AddOutputRows(PropertyGridItem* cat, int i)
{
    // The engine is used without a test because both callers have already fetched event i from it.
    const std::string sn = Engine()->GetEventShortName(i);
    auto add = [&](std::unique_ptr<CKSTCustomEnumItem> item, int code, const char* description) {
        item->SetID(Id(i, code));
        item->SetDescription(Fmt(description, sn));
        item->SetBackColor(kValueBack);
        item->SetCaptionBackColor(kCaptionBack);
        cat->AddChild(std::move(item));
    };
    auto line = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Output Line"), 1);
    line->AddConstraint(QString::fromUtf8(kPleaseSelect), 1);
    // Without an output device the list holds just the placeholder. With one, the low true outputs
    // take data 2 to 7 and the high true ones 8 to 13. "High True Output 3" has data 10, which
    // ApplyEdit turns into position 8 before asking DigitalOutputs for the line.
    if (GetDigitalOutputDevice() != 0) {
        for (int k = 1; k <= 6; ++k) line->AddConstraint(QStringLiteral("Low True Output %1").arg(k), k + 1);
        for (int k = 1; k <= 6; ++k) line->AddConstraint(QStringLiteral("High True Output %1").arg(k), k + 7);
    }
    add(std::move(line), kOutputLine, "Output line for Event %s");
    auto type = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Signal Type"), 1);
    type->AddConstraint(QStringLiteral("Pulse"), 1);
    type->AddConstraint(QStringLiteral("Level"), 2);
    add(std::move(type), kSignalType, "Type of digital output signal for Event %s");
    auto pulse = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Pulse Duration (s)"), 1);
    // The data is the position in kPulseDurations plus one; ApplyEdit subtracts the one again to
    // find the duration.
    for (size_t k = 0; k < kPulseDurations.size(); ++k)
        pulse->AddConstraint(QString::number(kPulseDurations[k], 'f', 1), static_cast<int>(k) + 1);
    add(std::move(pulse), kPulse, "Duration of the digital pulse for Event %s (in seconds)");
}

// ------------------------------------------------------------------------------------ rows from the record

void CTrackEventsPropWnd::UpdateEventRows(int i)
{
    // The one place where the record flows into the rows. It runs after each edit, including a
    // refused one, in which case it puts the old value back on screen. It changes nothing in the
    // record, so it can be repeated freely whenever zones, objects, connections or the mode
    // change.
    SourceEngine* eng = Engine();
    KST_TrackEvent* ev = eng != nullptr ? eng->GetEvent(i) : nullptr;
    if (ev == nullptr || Item(i, kCategory) == nullptr) return;
    // Filling a list or setting a value would otherwise come back through OnValueChanged as if the
    // user had made an edit.
    ++updating_;
    const SourceControl& control = core_.Control();
    const bool led = control.IsLedMode();
    const bool marker = control.IsMarkerMode();
    const bool objects = led || marker;
    const bool photometry = IsPhotometry();
    const std::string& sn = ev->shortName;
    // Rows that do not exist are skipped here and in the helpers below, so the common part needs
    // no separate version for the photometry layout.
    auto show = [&](int code, bool shown) {
        if (PropertyGridItem* it = Item(i, code)) it->SetHidden(!shown);
    };
    // Red text marks a choice the event still needs, such as a zone event without a zone.
    auto mark = [&](int code, bool missing) {
        if (PropertyGridItem* it = Item(i, code)) it->SetTextColor(missing ? kMissing : QColor());
    };
    auto select = [&](int code, int data) {
        if (auto* it = AsEnum(Item(i, code))) it->SetEnum(data);
    };
    // A list of "Please Select" and entries with data 2, 3, ...
    auto fill = [&](int code, const std::vector<QString>& entries) {
        // Clearing the list loses its selection too, so each call is followed by a select. An
        // entry's data is its position + 2, which lets ApplyEdit recover the position as data - 2
        // and read -1 for the placeholder.
        auto* it = AsEnum(Item(i, code));
        if (it == nullptr) return;
        it->ClearConstraints();
        it->AddConstraint(QString::fromUtf8(kPleaseSelect), 1);
        for (size_t k = 0; k < entries.size(); ++k) it->AddConstraint(entries[k], static_cast<int>(k) + 2);
    };
    // Objects: the tracked LEDs or markers in order, each entry's data its position + 2.
    std::vector<QString> objectEntries;
    // Runs parallel to objectEntries and remembers which LED or marker each entry stands for,
    // since inactive ones leave gaps. With LEDs 1 and 3 active the entries have data 2 and 3, and
    // index 2 ("LED 3") is found at position 1, giving data 3. This is also why ApplyEdit reads
    // the number from the entry's text and not from its data.
    std::vector<int> objectIndexes;
    for (int k = 0; k < (marker ? 12 : 3); ++k) {
        if (!objects) break;
        if (marker ? eng->IsMarkerActive(k) : eng->IsLEDActive(k)) {
            objectEntries.push_back((marker ? QStringLiteral("Marker %1") : QStringLiteral("LED %1")).arg(k + 1));
            objectIndexes.push_back(k);
        }
    }
    // An object that is no longer active shows as "Please Select", while the record keeps its
    // index. The choice reappears if the object becomes active again.
    auto objectData = [&](int index) {
        for (size_t k = 0; k < objectIndexes.size(); ++k)
            if (objectIndexes[k] == index) return static_cast<int>(k) + 2;
        return 1;
    };
    auto fillObjects = [&](int code, int index) {
        fill(code, objectEntries);
        select(code, objectData(index));
    };
    std::vector<QString> zoneEntries;
    if (KST_Arena* arena = eng->LiveArena()) {
        for (int z = 0; z < arena->ZoneCount(); ++z)
            if (KST_BasicZOI* zone = arena->ZoneAt(z)) zoneEntries.push_back(EntryText(zone->shortName, zone->name));
    }

    if (auto* name = Item(i, kName)) name->SetValue(QString::fromStdString(ev->name));
    if (auto* color = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(i, kColor))) {
        // The colour is packed with red in the lowest byte, then green, then blue: 0x0000FF is
        // pure red. The same order is used when a colour is stored.
        color->SetColor(ev->color & 0xFF, (ev->color >> 8) & 0xFF, (ev->color >> 16) & 0xFF);
        color->SetCheck(ev->animation != 0);
    }
    // 7 becomes "007" and 1500 is shown as "999", so the text fits the three-digit mask.
    if (auto* t = Item(i, kTimeThreshold)) t->SetValue(QString::asprintf("%03d", std::clamp(ev->timeThreshold, 0, 999)));
    fill(kZone, zoneEntries);
    // Zone 0 has data 2. An index past the end of the list, as after zones were removed, shows the
    // placeholder instead of selecting data that no entry has.
    select(kZone, ev->index >= 0 && ev->index < static_cast<int>(zoneEntries.size()) ? ev->index + 2 : 1);
    // The index field is shared with sequences, so it counts as a zone just when the target reads
    // it as one. In all other cases the row is marked, as it is when no zone is set.
    mark(kZone, (ev->target != kTargetZone && ev->target != kTargetPhotometry) || ev->index < 0);
    select(kValueCondition, ev->condition == kConditionBelow ? 2 : 1);

    if (photometry) {
        if (auto* p = Item(i, kPhotoThreshold)) p->SetValue(QString::asprintf("%.5f", ev->photometryThreshold));
    } else {
        // Target list by mode.
        if (auto* t = AsEnum(Item(i, kTarget))) {
            // The mode decides both the names and their data, so the list is rebuilt each time.
            // The order must match the arrays in DataToTarget, because the data is the position +
            // 1.
            t->ClearConstraints();
            const std::vector<const char*> names =
                objects ? std::vector<const char*>{"Zone", "Sequence", "Connection Angle", "Speed", "Head Direction To Object",
                                                   "Head Direction To Zone"}
                        : std::vector<const char*>{"Zone", "Sequence", "Speed"};
            for (size_t k = 0; k < names.size(); ++k) t->AddConstraint(QString::fromUtf8(names[k]), static_cast<int>(k) + 1);
            t->SetEnum(TargetToData(ev->target, objects));
        }
        const int target = ev->target;
        // Everything that depends on the target is hidden first and the switch below shows what
        // this target needs, so nothing remains from the previous one. The range includes the time
        // threshold, which zone and sequence events do not show. The object and output rows lie
        // outside it and are handled further down.
        for (int code = kZone; code <= kConnection2; ++code) show(code, false);
        select(kZoneCondition, ev->condition == kConditionOutsideZone ? 2 : 1);
        std::vector<QString> sequences;
        for (int s = 0; s < eng->GetZoneSeqCount(); ++s)
            sequences.push_back(EntryText(eng->GetZoneSeqShortName(s), eng->GetZoneSeqName(s)));
        fill(kSequence, sequences);
        // The same index field again, this time read as a sequence. For a zone event it holds a
        // zone number, which must not select a sequence.
        select(kSequence, target == kTargetZoneSequence && ev->index >= 0 ? ev->index + 2 : 1);
        mark(kSequence, target != kTargetZoneSequence || ev->index < 0);
        const int activeObject = marker ? ev->activeMarker : ev->activeLed;
        switch (target) {
        case kTargetZone:
            show(kZone, true);
            show(kZoneCondition, true);
            break;
        case kTargetZoneSequence: show(kSequence, true); break;
        case kTargetSpeed: {
            show(kSpeed, true);
            show(kValueCondition, true);
            show(kTimeThreshold, true);
            // False because just the display is wanted: the threshold kept in calibrated units is
            // left as it is.
            ShowSpeedValue(i, false);
            break;
        }
        case kTargetHeadDirection:
            // The fixed angle is offered while no active object is chosen; once there is one, the
            // row disappears.
            show(kHeadValue, !(objects && activeObject >= 0));
            show(kTolerance, true);
            show(kTimeThreshold, true);
            show(kStart, true);
            show(kEnd, true);
            if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(Item(i, kHeadValue))) s->SetValue(static_cast<float>(ToDegrees(ev->threshold)));
            if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(Item(i, kTolerance))) s->SetValue(static_cast<float>(ToDegrees(ev->angleTolerance)));
            break;
        case kTargetConnectionAngle: {
            show(kAngleValue, true);
            show(kValueCondition, true);
            show(kTimeThreshold, true);
            show(kConnection1, true);
            show(kConnection2, true);
            if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(Item(i, kAngleValue))) s->SetValue(static_cast<float>(ToDegrees(ev->threshold)));
            break;
        }
        case kTargetHeadingToZone: {
            // LED and marker settings are kept apart in the record, so changing the mode brings
            // back the choices made for it before.
            const EventHeadingTest& h = marker ? ev->markerHeading : ev->ledHeading;
            show(kTimeThreshold, true);
            show(kOnHead, true);
            show(kHeadingZone, true);
            show(kCorrection, true);
            if (objects) {
                const int base = marker ? kMrkLeft : kLedLeft;
                // Type 0 defines the head by its left and right points, any other type by neck and
                // nose. Just one pair of rows is visible at a time, and the points of the hidden
                // pair stay stored.
                show(base, h.type == 0);
                show(base + 1, h.type == 0);
                show(base + 2, h.type != 0);
                show(base + 3, h.type != 0);
            }
            // One row serves both modes, so its caption and description have to be rewritten to
            // match the current one.
            if (auto* o = Item(i, kOnHead)) {
                o->SetCaption(marker ? QStringLiteral("Markers on Head") : QStringLiteral("LEDs on Head"));
                o->SetDescription(marker ? QStringLiteral("Select if markers are mounted on the head from left to right side or from neck to nose")
                                         : QStringLiteral("Select if LEDs are mounted on the head from left to right side or from neck to nose"));
            }
            select(kOnHead, h.type == 0 ? 1 : 2);
            // The heading test has a zone of its own, separate from the event's index, so this
            // list is selected from h.zone.
            fill(kHeadingZone, zoneEntries);
            select(kHeadingZone, h.zone >= 0 && h.zone < static_cast<int>(zoneEntries.size()) ? h.zone + 2 : 1);
            mark(kHeadingZone, h.zone < 0);
            if (auto* c = Item(i, kCorrection)) c->SetValue(QString::asprintf("%.1f", static_cast<double>(h.correctionDegrees)));
            break;
        }
        default: break;
        }
        // Object lists of the mode.
        if (objects) {
            // The object lists are filled even when the target hides them. The red marks, in
            // contrast, depend on the target, as a missing point matters just where it is used.
            fillObjects(kStart, marker ? ev->vectorMarker1 : ev->vectorLed1);
            fillObjects(kEnd, marker ? ev->vectorMarker2 : ev->vectorLed2);
            mark(kStart, target == kTargetHeadDirection && (marker ? ev->vectorMarker1 : ev->vectorLed1) < 0);
            mark(kEnd, target == kTargetHeadDirection && (marker ? ev->vectorMarker2 : ev->vectorLed2) < 0);
            const EventHeadingTest& h = marker ? ev->markerHeading : ev->ledHeading;
            const int base = marker ? kMrkLeft : kLedLeft;
            // The order has to match the consecutive codes, as k picks both the point and its row.
            const int points[4] = {h.left, h.right, h.neck, h.nose};
            for (int k = 0; k < 4; ++k) {
                fillObjects(base + k, points[k]);
                mark(base + k, target == kTargetHeadingToZone && points[k] < 0);
            }
            fillObjects(kAvailable, activeObject);
            mark(kAvailable, activeObject < 0);
            // Connections, each entry naming the connection's id.
            const CMrkConnect* connections = marker ? eng->GetMarkerConnections() : eng->GetLEDConnections();
            std::vector<QString> entries;
            // The entry shows the connection's id, while the event stores its position in the
            // connection list. On source 0 a connection with id 2 reads "Connection 1.3" wherever
            // it stands in the list; ApplyEdit gets the id back from the text and looks up the
            // position.
            for (int k = 0; connections != nullptr && k < connections->GetCount(); ++k)
                entries.push_back(QStringLiteral("Connection %1.%2").arg(source_ + 1).arg(connections->GetId(k) + 1));
            const int c1 = marker ? ev->markerConnection1 : ev->ledConnection1;
            const int c2 = marker ? ev->markerConnection2 : ev->ledConnection2;
            fill(kConnection1, entries);
            fill(kConnection2, entries);
            select(kConnection1, c1 >= 0 && c1 < static_cast<int>(entries.size()) ? c1 + 2 : 1);
            select(kConnection2, c2 >= 0 && c2 < static_cast<int>(entries.size()) ? c2 + 2 : 1);
            mark(kConnection1, target == kTargetConnectionAngle && c1 < 0);
            mark(kConnection2, target == kTargetConnectionAngle && c2 < 0);
        }
        // Object rows.
        const bool trackLength = target == kTargetHeadDirection || target == kTargetConnectionAngle || target == kTargetHeadingToZone;
        // For these three targets the chosen object supplies the track length and not the event
        // test itself, so the row's caption and description say so.
        if (auto* o = Item(i, kObject)) {
            o->SetCaption(trackLength ? QStringLiteral("Object for Track Length") : QStringLiteral("Object"));
            const char* text = trackLength
                                   ? (ev->useAvCG ? "Track Length for Event %s is computed using center of gravity of all active objects"
                                                  : "Track Length for Event %s is computed using center of gravity of a selected object")
                                   : (ev->useAvCG ? "The computations for Event %s are made using center of gravity of all active objects"
                                                  : "The computations for Event %s are made using center of gravity of a selected object");
            o->SetDescription(Fmt(text, sn));
        }
        select(kObject, ev->useAvCG ? 1 : 2);
        show(kObject, objects);
        // A single object needs choosing just when the event does not use the averaged centre of
        // gravity.
        show(kAvailable, objects && !ev->useAvCG);
    }

    // Output rows.
    select(kOutputLine, ev->outputLine >= 0 ? DigitalOutputs::LineToItemData(ev->outputLine) : 1);
    mark(kOutputLine, ev->outputLine < 0);
    // Any nonzero type is shown as "Level". The record tells 1 from 2 by the line's polarity,
    // which the user picks with the output line and not here.
    select(kSignalType, ev->signalType == 0 ? 1 : 2);
    if (auto* st = Item(i, kSignalType))
        st->SetDescription(Fmt(ev->signalType == 0 ? "Digital output signal for Event %s is a pulse"
                                                   : "Digital output signal for Event %s is a continuous level.",
                               sn));
    select(kPulse, PulseChoice(ev->pulseDuration, 1));
    show(kSignalType, ev->outputLine >= 0);
    // Without a line there is no signal to describe, and a level has no duration, so the pulse row
    // needs both a line and type 0.
    show(kPulse, ev->outputLine >= 0 && ev->signalType == 0);
    --updating_;
    grid_->update();
}

void CTrackEventsPropWnd::ShowSpeedValue(int i, bool unitsChanged)
{
    // The record keeps the threshold in pixels per second; this shows it in the source's units.
    // With a mean scale of 0.5 a threshold of 200 appears as 100.0, the range becomes 0 to 500 and
    // the slider gets 5000 positions, one for each tenth.
    SourceEngine* eng = Engine();
    const KST_TrackEvent* ev = eng != nullptr ? eng->GetEvent(i) : nullptr;
    auto* s = dynamic_cast<CKSTCustomSliderItem*>(Item(i, kSpeed));
    // Other targets keep an angle in the same threshold field, so they must not pass through the
    // speed conversion.
    if (ev == nullptr || s == nullptr || ev->target != kTargetSpeed) return;
    ++updating_;
    double value = ev->threshold;
    if (eng->GetUseCalibration()) {
        const double scale = eng->GetMeanScale();
        value = RoundToDecimals(ev->threshold * scale, 1);
        s->SetCaption(eng->GetCalibUnits() == 1 ? QStringLiteral("     Value (in./s)") : QStringLiteral("     Value (cm/s)"));
        s->SetRange(0.0f, static_cast<float>(1000.0 * scale));
        s->SetSliderRange(0, static_cast<int>(1000.0 * scale * 10.0));
    } else {
        if (unitsChanged) s->SetCaption(QStringLiteral("     Value, pixel/s"));
        s->SetRange(0.0f, 1000.0f);
        // Ten thousand positions over a range of 1000 give the same step of a tenth as the
        // calibrated case.
        s->SetSliderRange(0, 10000);
    }
    s->SetValue(static_cast<float>(value));
    // After a change of calibration the threshold in pixels stays what it was and the value in
    // units is derived from it anew. CarryOver later hands that value to other calibrated sources,
    // so it has to agree with the display.
    if (unitsChanged) {
        platform::ScopedLock g(eng->Lock());
        eng->SetEventThresholdInUnits(i, value);
    }
    --updating_;
}

void CTrackEventsPropWnd::UpdateSpeedUnits()
{
    SourceEngine* eng = Engine();
    const int n = eng != nullptr ? eng->GetEventCount() : 0;
    // Each event is offered, and ShowSpeedValue passes over those that are not speed events.
    for (int i = 0; i < n; ++i) ShowSpeedValue(i, true);
    grid_->update();
}

void CTrackEventsPropWnd::RefillChoiceLists()
{
    SourceEngine* eng = Engine();
    const int n = eng != nullptr ? eng->GetEventCount() : 0;
    // UpdateEventRows refills all lists of an event, so running it again is enough to pick up new
    // zones, sequences, objects or connections.
    for (int i = 0; i < n; ++i) UpdateEventRows(i);
}

void CTrackEventsPropWnd::RefreshEventsOfZone(int z)
{
    SourceEngine* eng = Engine();
    if (eng == nullptr || z < 0) return;
    for (int i = 0; i < eng->GetEventCount(); ++i) {
        const KST_TrackEvent* ev = eng->GetEvent(i);
        // An event follows zone z directly, or through a sequence in which at least one step uses
        // z. The sequence index is checked against the count first because the event may hold
        // none, and the step loop ends at the first match.
        bool follows = ev->target == kTargetZone && ev->index == z;
        if (ev->target == kTargetZoneSequence && ev->index >= 0 && ev->index < eng->GetZoneSeqCount()) {
            for (int j = 0; j < eng->GetZoneSeqStepCount(ev->index) && !follows; ++j)
                follows = eng->GetZoneSeqStepZone(ev->index, j) == z;
        }
        if (!follows) continue;
        platform::ScopedLock g(eng->Lock());
        // Output and statistics gathered with the old zone no longer fit it, so both start afresh.
        // The lock is taken per event and not around the whole loop.
        eng->ResetEventOutput(i);
        EventWindows::ResetStatisticsRow(kKindTrackingEvent, source_, i);
    }
}

void CTrackEventsPropWnd::UpdateForTrackingMode()
{
    SourceEngine* eng = Engine();
    if (eng == nullptr) return;
    const bool objects = core_.Control().IsLedMode() || core_.Control().IsMarkerMode();
    for (int i = 0; i < eng->GetEventCount(); ++i) {
        KST_TrackEvent* ev = eng->GetEvent(i);
        // The former target is overwritten, so going back to LED or marker mode does not restore
        // it.
        if (!IsPhotometry() && !objects &&
            (ev->target == kTargetHeadDirection || ev->target == kTargetConnectionAngle || ev->target == kTargetHeadingToZone)) {
            // Outside LED and marker mode an event that needs objects becomes a zone event without zone.
            platform::ScopedLock g(eng->Lock());
            ev->index = -1;
            ev->target = kTargetZone;
        }
        // Run for unchanged events as well: the Target list itself depends on the mode, and speed,
        // for example, moves between data 4 and data 3.
        UpdateEventRows(i);
        // Its statistics row names the target, value and object as this mode shows them.
        EventWindows::EventChanged(source_, i);
    }
}

// ------------------------------------------------------------------------------------ edits

void CTrackEventsPropWnd::OnSelectionChanged()
{
    // The remembered event stays fixed while all sources are recording, whatever row is clicked.
    // Otherwise any row, not just the category, selects its event, because each id holds the event
    // index. If the grid has no selection, the last event is kept.
    if (core_.Control().AreAllSourcesRecording()) return;
    if (PropertyGridItem* item = grid_->SelectedItem()) selected_ = static_cast<int>(PairItemIdHigh(item->GetID()));
}

void CTrackEventsPropWnd::OnValueChanged(PropertyGridItem* item)
{
    // Values written by this window arrive here too and stop at this test. The steps after it are
    // ordered: change the record under the lock, show a refusal, redraw the rows, and then carry
    // the edit to other sources or save it.
    if (updating_ > 0 || item == nullptr) return;
    SourceEngine* eng = Engine();
    if (eng == nullptr) return;
    const int e = static_cast<int>(PairItemIdHigh(item->GetID()));
    const int code = static_cast<int>(PairItemIdLow(item->GetID()));
    if (eng->GetEvent(e) == nullptr) return;
    // carry asks for the other ordinary tracking sources to follow; ownBlock asks for just this
    // source's block to be saved. A case may set both, as the zone does: an ordinary source then
    // carries the edit, and any other source saves its own block.
    bool carry = false, ownBlock = false;
    std::string warning;
    {
        // The frame thread evaluates the event under the same lock: it sees the edit whole.
        platform::ScopedLock g(eng->Lock());
        warning = ApplyEdit(e, code, item, carry, ownBlock);
        // Name and colour do not affect whether the event happens, so its output and statistics go
        // on. After any other edit, results from the old settings would be mixed with new ones.
        if (code != kName && code != kColor) {
            eng->ResetEventOutput(e);
            EventWindows::ResetStatisticsRow(kKindTrackingEvent, source_, e);
        }
    }
    // A box never waits while the engine is locked: the frame thread would stop with it.
    if (!warning.empty()) Prompts().ShowMessage(warning, PromptButtons::Ok, PromptIcon::Warning);
    // Comes before the refusal returns, since the row still shows the rejected input until it is
    // redrawn from the record.
    if (Item(e, kCategory) != nullptr) UpdateEventRows(e);
    if (!warning.empty()) return;
    if (code == kPhotoThreshold || code == kColor) FollowInPhotometryGraph(e, code);
    // The other sources are updated first, as WriteBlocksIfAgreed then compares them. The opposite
    // order would find the old values and might write nothing.
    if (carry && IsTrackingSourceAllowed(source_)) {
        CarryOver(e, code);
        WriteBlocksIfAgreed(e, code);
    } else if (ownBlock) {
        WriteOwnBlock(e);
    }
    EventWindows::EventChanged(source_, e);
}

// Checks one edited row and stores it in the record. A refusal comes back as text, which the
// caller shows after releasing the lock, and an empty string means accepted. The caller holds the
// engine's lock and has made sure that the engine and the event exist.
std::string CTrackEventsPropWnd::ApplyEdit(int e, int code, PropertyGridItem* item, bool& carry, bool& ownBlock)
{
    SourceEngine& eng = *Engine();
    KST_TrackEvent& ev = *eng.GetEvent(e);
    const bool led = core_.Control().IsLedMode();
    const bool marker = core_.Control().IsMarkerMode();
    auto* list = AsEnum(item);
    // Items that are not lists give 0. Lists without a placeholder, such as the target and the
    // conditions, are read through data; lists with one are read through picked.
    const int data = list != nullptr ? list->GetEnum() : 0;
    const int picked = data - 2; // -1 for "Please Select"
    const bool tracking = IsTrackingSourceAllowed(source_);
    // Edits the other sources do not follow (and those of a source that is not an ordinary
    // tracking source where that source still saves its own block).
    carry = true;
    switch (code) {
    case kName: {
        carry = false;
        // Cut to the same 50 characters the row allows, so the stored name keeps the limit however
        // the text got there.
        const std::string text = item->Value().left(50).toStdString();
        if (text.empty()) return "Event name can't be blank.";
        GlobalEvents* global = eng.EventSet() != nullptr ? eng.EventSet()->GetGlobalEvents() : nullptr;
        if (global != nullptr && !global->IsEventNameUnique(e, source_, kKindTrackingEvent, text))
            return GlobalEvents::kEventNameNotUnique;
        eng.SetEventName(e, text);
        ownBlock = true;
        EventWindows::OperandNamesChanged(source_);
        return {};
    }
    case kColor: {
        carry = false;
        auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
        if (c == nullptr) return {};
        if (c->WasColorClicked()) {
            if (std::optional<uint32_t> chosen = Prompts().AskColor(ev.color & 0xFFFFFF)) {
                eng.SetEventColor(e, *chosen & 0xFF, (*chosen >> 8) & 0xFF, (*chosen >> 16) & 0xFF);
                ownBlock = true;
            }
            return {};
        }
        eng.SetEventAnimation(e, c->GetCheck());
        // Unticking the box stops the animation and leaves the stored colour alone; ticking it
        // stores the colour shown in the row.
        if (c->GetCheck()) eng.SetEventColor(e, c->GetRed(), c->GetGreen(), c->GetBlue());
        ownBlock = true;
        return {};
    }
    case kTarget: ApplyTarget(e, data); return {};
    case kZone:
        eng.SetEventZone(e, picked);
        ownBlock = true;
        return {};
    case kZoneCondition: eng.SetEventCondition(e, data == 2 ? kConditionOutsideZone : kConditionInZone); return {};
    case kSequence:
        // The test is skipped for the placeholder, so a sequence can still be removed from the
        // event. A sequence goes through SetEventZone below because it shares the index with the
        // zone.
        if (picked >= 0 && eng.GetZoneSeqStepCount(picked) <= 0)
            return "C929 Sequence can't be used in tracking event since it doesn't contain zones. Add zones to the "
                   "sequence and try again.";
        eng.SetEventZone(e, picked);
        return {};
    case kSpeed: {
        auto* s = dynamic_cast<CKSTCustomSliderItem*>(item);
        if (s == nullptr || ev.target != kTargetSpeed) return {};
        const double v = s->GetValue();
        const double scale = eng.GetMeanScale();
        // The opposite of ShowSpeedValue: with a scale of 0.5 an entered 100 is stored as 200
        // pixels per second, plus the 100 as the value in units. Testing the scale keeps a missing
        // calibration from dividing by zero; the entered value is then taken as pixels and both
        // fields get it.
        if (eng.GetUseCalibration() && scale > 0.0) {
            eng.SetEventThreshold(e, v / scale);
            eng.SetEventThresholdInUnits(e, v);
        } else {
            eng.SetEventThreshold(e, v);
            eng.SetEventThresholdInUnits(e, v);
        }
        return {};
    }
    case kValueCondition:
        eng.SetEventCondition(e, data == 2 ? kConditionBelow : kConditionAbove);
        ownBlock = true;
        return {};
    case kTimeThreshold: {
        QString digits = item->Value();
        // "_12" becomes 12, and a mask left entirely blank becomes 0, because converting an empty
        // text gives 0.
        digits.remove(QLatin1Char('_')).remove(QLatin1Char(' '));
        eng.SetEventTimeThreshold(e, digits.toInt());
        ownBlock = true;
        return {};
    }
    case kHeadValue:
    case kAngleValue:
        if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(item)) eng.SetEventThreshold(e, ToRadians(s->GetValue()));
        return {};
    case kTolerance:
        if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(item)) eng.SetEventAngleTolerance(e, ToRadians(s->GetValue()));
        return {};
    case kStart:
    case kEnd: {
        if (!led && !marker) return {};
        // The object comes from the entry's text: "LED 3" gives index 2. The position in the list
        // would be wrong as soon as an LED before it is inactive. The placeholder gives -1 and
        // clears the point.
        const int n = picked < 0 ? -1 : ParseTrailingNumber(list->Value(), marker ? QStringLiteral("Marker ") : QStringLiteral("LED ")) - 1;
        if (n >= 0) {
            // Both ends must differ from each other and from the active object. Clearing a point
            // passes without these checks, which lets a user free an object before giving it
            // another role.
            const int other = code == kStart ? (marker ? ev.vectorMarker2 : ev.vectorLed2) : (marker ? ev.vectorMarker1 : ev.vectorLed1);
            const int active = marker ? ev.activeMarker : ev.activeLed;
            if (n == other) return "C958 Start and end point of head direction vector should be different.";
            if (active >= 0 && n == active)
                return "C959 Start point of head direction vector and end point of reference vector should be different.";
        }
        if (code == kStart) marker ? eng.SetEventVectorMarker1(e, n) : eng.SetEventVectorLED1(e, n);
        else marker ? eng.SetEventVectorMarker2(e, n) : eng.SetEventVectorLED2(e, n);
        return {};
    }
    case kOnHead:
        // The LED and the marker settings both take the type, and likewise the heading zone and
        // the correction below, so these three do not change with the mode. The four head points
        // are kept apart.
        eng.SetEventHeadingType(e, data == 2 ? 1 : 0);
        eng.SetEventHeadingTypeMrk(e, data == 2 ? 1 : 0);
        return {};
    case kHeadingZone:
        eng.SetEventHeadingZone(e, picked);
        eng.SetEventHeadingZoneMrk(e, picked);
        return {};
    case kCorrection: {
        const float degrees = item->Value().toFloat();
        eng.SetEventHeadingCorrection(e, degrees);
        eng.SetEventHeadingCorrectionMrk(e, degrees);
        return {};
    }
    case kLedLeft: case kLedRight: case kLedNeck: case kLedNose:
    case kMrkLeft: case kMrkRight: case kMrkNeck: case kMrkNose: {
        const bool mrkItem = code >= kMrkLeft;
        // A row of the set that does not belong to the current mode leaves the record untouched.
        if ((mrkItem && !marker) || (!mrkItem && !led)) return {};
        const int which = code - (mrkItem ? kMrkLeft : kLedLeft); // 0 left, 1 right, 2 neck, 3 nose
        const int n = picked < 0 ? -1 : ParseTrailingNumber(list->Value(), mrkItem ? QStringLiteral("Marker ") : QStringLiteral("LED ")) - 1;
        EventHeadingTest& h = mrkItem ? ev.markerHeading : ev.ledHeading;
        // Each entry is the opposite point of the one at that position: for the neck (2) it is the
        // nose, for the left side (0) the right. Two equal points would define no direction.
        const int partner[4] = {h.right, h.left, h.nose, h.neck};
        if (n >= 0 && n == partner[which])
            return which < 2 ? "C800 Left and right point of head direction vector should be different."
                             : "C801 Neck and nose point of head direction vector should be different.";
        // Unlike partner, this table lists the points in the order of the codes themselves. The
        // value goes straight into the record, which is covered by the lock the caller holds.
        int* fields[4] = {&h.left, &h.right, &h.neck, &h.nose};
        *fields[which] = n;
        return {};
    }
    case kConnection1:
    case kConnection2: {
        if (!led && !marker) return {};
        int index = -1;
        if (picked >= 0) {
            // The text gives the connection's id, and the event needs its position in the list, so
            // it is looked up. The comparison with the other connection uses positions on both
            // sides.
            const int id = ConnectionIdOf(list->Value());
            index = marker ? eng.FindMarkerConnectionIndex(id) : eng.FindLEDConnectionIndex(id);
            const int other = code == kConnection1 ? (marker ? ev.markerConnection2 : ev.ledConnection2)
                                                   : (marker ? ev.markerConnection1 : ev.ledConnection1);
            if (index >= 0 && index == other) return "C983 Connections should be different.";
        }
        if (code == kConnection1) marker ? eng.SetEventMarkerConnection1(e, index) : eng.SetEventLEDConnection1(e, index);
        else marker ? eng.SetEventMarkerConnection2(e, index) : eng.SetEventLEDConnection2(e, index);
        return {};
    }
    case kObject: eng.SetEventUseAvCG(e, data == 1); return {};
    case kAvailable: {
        if (!led && !marker) return {};
        const int n = picked < 0 ? -1 : ParseTrailingNumber(list->Value(), marker ? QStringLiteral("Marker ") : QStringLiteral("LED ")) - 1;
        if (n >= 0 && ev.target == kTargetZone) {
            KST_Arena* arena = eng.LiveArena();
            // The zone matters just for this check, so an event that has none yet takes any
            // object. The choice is refused when the event's zone is dynamic and the object is in
            // use by a dynamic zone: the object and the zone would then move together.
            KST_BasicZOI* zone = arena != nullptr && ev.index >= 0 ? arena->ZoneAt(ev.index) : nullptr;
            const bool follows = marker ? eng.IsMarkerUsedByDynamicZone(n) : eng.IsLEDUsedByDynamicZone(n);
            if (zone != nullptr && zone->Kind() == kZoneDynamic && follows)
                return marker ? "C806 Can't associate selected Marker with event since this marker is associated with dynamic "
                                "zone used for generation of this event. Select another Marker."
                              : "C960 Can't associate selected LED with event since this LED is associated with dynamic "
                                "zone used for generation of this event. Select another LED.";
        }
        // The same rule as for the start and end rows, checked from the other side, so the order
        // in which the user fills the rows does not matter.
        if (n >= 0 && ev.target == kTargetHeadDirection) {
            const int v1 = marker ? ev.vectorMarker1 : ev.vectorLed1;
            const int v2 = marker ? ev.vectorMarker2 : ev.vectorLed2;
            if ((v1 >= 0 && n == v1) || (v2 >= 0 && n == v2))
                return "C959 Start point of head direction vector and end point of reference vector should be different.";
        }
        marker ? eng.SetEventActiveMarker(e, n) : eng.SetEventActiveLED(e, n);
        return {};
    }
    case kOutputLine: {
        // An output line belongs to one event, so it is not copied to other sources.
        // IsOutputLineTaken returns its refusal through taken, and the placeholder releases the
        // line with -1.
        carry = false;
        if (picked < 0) {
            eng.AssignEventOutputLine(e, -1, kKindTrackingEvent);
            ownBlock = true;
            return {};
        }
        const int line = DigitalOutputs::PositionToLine(picked);
        GlobalEvents* global = eng.EventSet() != nullptr ? eng.EventSet()->GetGlobalEvents() : nullptr;
        std::string taken;
        if (global != nullptr && EventWindows::IsOutputLineTaken(*global, line, e, kKindTrackingEvent, source_, taken))
            return taken;
        eng.AssignEventOutputLine(e, line, kKindTrackingEvent);
        ownBlock = true;
        return {};
    }
    case kSignalType: {
        carry = false;
        if (data == 1) {
            eng.SetEventSignalType(e, 0);
        } else if (ev.outputLine < 0) {
            eng.SetEventSignalType(e, 2);
        } else {
            const int mode = eng.EventSet()->GetOutputs().GetLineMode(ev.outputLine);
            if (mode == DigitalOutputs::kOutputActiveLow) eng.SetEventSignalType(e, 1);
            else if (mode == DigitalOutputs::kOutputActiveHigh) eng.SetEventSignalType(e, 2);
        }
        // A source that is not an ordinary tracking source keeps the change in its record, but no
        // block is written for it here.
        ownBlock = tracking;
        return {};
    }
    case kPulse:
        if (data >= 1 && data <= 6) eng.SetEventPulseDuration(e, kPulseDurations[static_cast<size_t>(data - 1)]);
        ownBlock = true;
        return {};
    case kPhotoThreshold:
        carry = false;
        eng.SetEventPhotometryThreshold(e, static_cast<float>(item->Value().toDouble()));
        ownBlock = true;
        return {};
    default: carry = false; return {};
    }
}

// The results graph of the photometry source draws each event's threshold as a line in the event's
// colour: an edit of either moves or recolours that line.
void CTrackEventsPropWnd::FollowInPhotometryGraph(int e, int code)
{
    // Null for any source but the photometry one and also while no graph is open, so callers need
    // not check either.
    CPhotoGraphView* graph = IsPhotometry() ? CPhotoGraphView::Current() : nullptr;
    SourceEngine* eng = Engine();
    if (graph == nullptr || eng == nullptr || eng->GetEvent(e) == nullptr) return;
    if (code == kPhotoThreshold) {
        graph->UpdateMarkerValue(source_, e);
        return;
    }
    PlotColour c;
    {
        platform::ScopedLock g(eng->Lock());
        // The colour is copied under the lock and given to the graph after its release, so drawing
        // does not hold up the engine.
        eng->GetEventColor(e, c.red, c.green, c.blue);
    }
    graph->SetMarkerColour(e, c);
}

void CTrackEventsPropWnd::ApplyTarget(int e, int data)
{
    // Takes no lock because it runs inside ApplyEdit, whose caller holds it. The list data is
    // decoded with the same mode test that built the list.
    SourceEngine& eng = *Engine();
    const bool objects = core_.Control().IsLedMode() || core_.Control().IsMarkerMode();
    const int target = DataToTarget(data, objects);
    if (target < 0) return;
    if (KST_TrackEvent* ev = eng.GetEvent(e)) SetTargetDefaults(*ev, target);
}

// The same field of event e on every other ordinary tracking source, each under its own lock.
void CTrackEventsPropWnd::CarryOver(int e, int code)
{
    SourceEngine* from = Engine();
    const KST_TrackEvent* src = from != nullptr ? from->GetEvent(e) : nullptr;
    // Events correspond by index: event e here is event e on the other sources, and a source
    // without one is passed over. By this time OnValueChanged has released its own lock, and each
    // pass releases its lock before the next, so two engines are not held at once here.
    if (src == nullptr) return;
    const bool marker = core_.Control().IsMarkerMode();
    for (int t = 0; t < core_.SourceCount(); ++t) {
        if (t == source_ || !IsTrackingSourceAllowed(t)) continue;
        SourceEngine* to = core_.Engine(t);
        KST_TrackEvent* dst = to != nullptr ? to->GetEvent(e) : nullptr;
        if (dst == nullptr) continue;
        {
            platform::ScopedLock g(to->Lock());
            switch (code) {
            case kTarget:
                // The new target's defaults are applied instead of copying the record, so a source
                // that already has this target keeps its own index and threshold.
                if (dst->target != src->target) SetTargetDefaults(*dst, src->target);
                break;
            case kZone: case kSequence: dst->index = src->index; break;
            case kZoneCondition: case kValueCondition: dst->condition = src->condition; break;
            case kSpeed:
                // Only to speed events calibrated exactly when the edited source is.
                if (dst->target == kTargetSpeed && to->GetUseCalibration() == from->GetUseCalibration()) {
                    // Each source has its own scale, so the value in units is what travels. 100
                    // units become 200 pixels per second at a scale of 0.5 and 400 at 0.25, and
                    // both sources then react to the same real speed.
                    if (to->GetUseCalibration() && to->GetMeanScale() > 0.0) {
                        dst->threshold = src->thresholdInUnits / to->GetMeanScale();
                        dst->thresholdInUnits = src->thresholdInUnits;
                    } else {
                        dst->threshold = src->threshold;
                    }
                }
                break;
            case kTimeThreshold: dst->timeThreshold = src->timeThreshold; break;
            case kHeadValue: case kAngleValue: dst->threshold = src->threshold; break;
            case kTolerance: dst->angleTolerance = src->angleTolerance; break;
            case kStart:
                (marker ? dst->vectorMarker1 : dst->vectorLed1) = marker ? src->vectorMarker1 : src->vectorLed1;
                break;
            case kEnd:
                (marker ? dst->vectorMarker2 : dst->vectorLed2) = marker ? src->vectorMarker2 : src->vectorLed2;
                break;
            case kOnHead:
                // Both modes' values are copied because ApplyEdit has set both. The start and end
                // points above go by the current mode, as that edit changed one of them.
                dst->ledHeading.type = src->ledHeading.type;
                dst->markerHeading.type = src->markerHeading.type;
                break;
            case kHeadingZone:
                dst->ledHeading.zone = src->ledHeading.zone;
                dst->markerHeading.zone = src->markerHeading.zone;
                break;
            case kCorrection:
                dst->ledHeading.correctionDegrees = src->ledHeading.correctionDegrees;
                dst->markerHeading.correctionDegrees = src->markerHeading.correctionDegrees;
                break;
            case kLedLeft: case kLedRight: case kLedNeck: case kLedNose:
                // All four points and the type are copied together, while zone and correction stay
                // those of the receiving source. The values are given by position, with nose
                // before neck, so a change to the member order of EventHeadingTest must be
                // repeated here and in the marker case.
                dst->ledHeading = EventHeadingTest{src->ledHeading.type, src->ledHeading.left, src->ledHeading.right,
                                                   src->ledHeading.nose, src->ledHeading.neck, dst->ledHeading.zone,
                                                   dst->ledHeading.correctionDegrees};
                break;
            case kMrkLeft: case kMrkRight: case kMrkNeck: case kMrkNose:
                dst->markerHeading = EventHeadingTest{src->markerHeading.type, src->markerHeading.left,
                                                      src->markerHeading.right, src->markerHeading.nose,
                                                      src->markerHeading.neck, dst->markerHeading.zone,
                                                      dst->markerHeading.correctionDegrees};
                break;
            case kConnection1:
                dst->ledConnection1 = src->ledConnection1;
                dst->markerConnection1 = src->markerConnection1;
                break;
            case kConnection2:
                dst->ledConnection2 = src->ledConnection2;
                dst->markerConnection2 = src->markerConnection2;
                break;
            case kObject: dst->useAvCG = src->useAvCG; break;
            case kAvailable:
                dst->activeLed = src->activeLed;
                dst->activeMarker = src->activeMarker;
                break;
            case kPulse: dst->pulseDuration = src->pulseDuration; break;
            default: break;
            }
            // The event may now be judged by other rules, so an output still active under the old
            // ones is ended here, as OnValueChanged does for the edited source.
            to->ResetEventOutput(e);
        }
        // The record is already changed, so a source without an open window needs no more than the
        // notification that follows.
        if (CTrackEventsPropWnd* w = Of(t)) w->UpdateEventRows(e);
        EventWindows::EventChanged(t, e);
    }
}

void CTrackEventsPropWnd::WriteOwnBlock(int e) { EventWindows::WriteBlock(core_, kEventBlock, source_, e); }

// The blocks are written once every ordinary tracking source agrees with the first on the field.
void CTrackEventsPropWnd::WriteBlocksIfAgreed(int e, int code)
{
    // Compares the one field the edited row stands for. Source 0 is the reference even when the
    // edit was made elsewhere.
    auto same = [&](const KST_TrackEvent& a, const KST_TrackEvent& b) {
        switch (code) {
        case kTarget: return a.target == b.target;
        case kZone: case kSequence: return a.index == b.index;
        case kZoneCondition: case kValueCondition: return a.condition == b.condition;
        case kTimeThreshold: return a.timeThreshold == b.timeThreshold;
        case kHeadValue: case kAngleValue: return a.threshold == b.threshold;
        case kTolerance: return a.angleTolerance == b.angleTolerance;
        case kObject: return a.useAvCG == b.useAvCG;
        case kPulse: return a.pulseDuration == b.pulseDuration;
        default: return true; // speed values and object choices are written without the test
        }
    };
    SourceEngine* first = core_.Engine(0);
    const KST_TrackEvent* reference = first != nullptr ? first->GetEvent(e) : nullptr;
    // If source 0 has no such event, nothing is compared and the blocks are written.
    for (int t = 1; t < core_.SourceCount() && reference != nullptr; ++t) {
        if (!IsTrackingSourceAllowed(t)) continue;
        SourceEngine* other = core_.Engine(t);
        const KST_TrackEvent* ev = other != nullptr ? other->GetEvent(e) : nullptr;
        // One source that differs stops all the writing, including that of the edited source.
        if (ev != nullptr && !same(*reference, *ev)) return;
    }
    // Nothing has been written before this point. The comparison covered the ordinary sources,
    // while the writing covers each tracking source that has the event.
    for (int t = 0; t < core_.SourceCount(); ++t)
        if (IsTrackingSource(t) && core_.Engine(t) != nullptr && core_.Engine(t)->GetEvent(e) != nullptr)
            EventWindows::WriteBlock(core_, kEventBlock, t, e);
}

// ------------------------------------------------------------------------------------ commands

bool CTrackEventsPropWnd::CanAdd() const
{
    SourceEngine* eng = Engine();
    // The engine test comes first, as the count is read from it. OnAdd repeats the limit because
    // it also has to tell the user why nothing was added.
    return eng != nullptr && eng->GetEventCount() < kMaxEvents && EventWindows::MayEditEvents(core_, source_);
}

bool CTrackEventsPropWnd::CanDelete() const
{
    SourceEngine* eng = Engine();
    return eng != nullptr && eng->GetEventCount() > 0 && EventWindows::MayEditEvents(core_, source_);
}

void CTrackEventsPropWnd::OnAdd()
{
    SourceEngine* eng = Engine();
    if (eng == nullptr) return;
    // A tracking source needs a mode, and in LED or marker mode at least one object, or a new
    // event would have nothing to follow. The first reason that applies is the one shown. Other
    // sources skip these checks.
    if (IsTrackingSource(source_)) {
        const SourceControl& control = core_.Control();
        const char* refusal = nullptr;
        if (control.GetTrackingMode() == 0) refusal = "C937 Can't add event since tracking mode is not selected.";
        else if (control.IsLedMode() && eng->GetLEDCount() == 0) refusal = "C938 Can't add event since no LEDs selected.";
        else if (control.IsMarkerMode() && eng->GetMarkerCount() == 0) refusal = "C939 Can't add event since no markers selected.";
        if (refusal != nullptr) {
            Prompts().ShowMessage(refusal, PromptButtons::Ok, PromptIcon::Warning);
            return;
        }
    }
    if (eng->GetEventCount() > kMaxEvents - 1) {
        Prompts().ShowMessage("C923 The number of events can't exceed 100.", PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    AddEvent();
}

void CTrackEventsPropWnd::AddEvent()
{
    SourceEngine* eng = Engine();
    SourceEventSet* set = eng->EventSet();
    if (set == nullptr) return;
    // An optional, so that the hold can be ended by hand with reset() just before the blocks are
    // written. On the early returns it ends by itself and nothing is written.
    std::optional<SaveSuppression::Guard> hold(std::in_place, core_.SaveSuppressed());
    // Taken before the event is added: it tells below which sources were level with this one.
    const int before = set->GetEventCount();
    // The set takes every source's lock in slot order itself.
    const int a = set->AddTrackingEvent();
    if (a < 0) return;
    if (IsPhotometry()) {
        // The rows must exist before SelectEvent can find the category of the new event.
        AddPhotometryEventRows(a);
        if (CPhotoGraphView* graph = CPhotoGraphView::Current()) graph->AddEventMarkerAt(source_, a);
    } else {
        AddEventRows(a);
    }
    SelectEvent(a);
    EventWindows::EventAdded(source_, a);
    if (!IsTrackingSourceAllowed(source_)) {
        // Such a source has no others to keep in step, so its new event is saved at once.
        hold.reset();
        WriteOwnBlock(a);
        return;
    }
    // Sources kept in step that have one event fewer follow with the new event's colour.
    const uint32_t color = set->GetEvent(a)->color;
    for (int t = 0; t < core_.SourceCount(); ++t) {
        if (t == source_ || !IsTrackingSourceAllowed(t)) continue;
        SourceEngine* other = core_.Engine(t);
        SourceEventSet* otherSet = other != nullptr ? other->EventSet() : nullptr;
        // If this source went from 4 events to 5, a source with 4 gets one as well, while a source
        // with 3 or 5 is left alone: its new event would have another index, and edits are carried
        // by index.
        if (otherSet == nullptr || otherSet->GetEventCount() != before) continue;
        const int added = otherSet->AddTrackingEvent();
        if (added < 0) continue;
        other->SetEventColor(added, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
        if (CTrackEventsPropWnd* w = Of(t)) {
            w->AddEventRows(added);
            w->SelectEvent(added);
        }
        EventWindows::EventAdded(t, added);
    }
    const int reference = core_.Engine(0) != nullptr ? core_.Engine(0)->GetEventCount() : 0;
    // Blocks are saved once the ordinary sources all have as many events as source 0. If one has a
    // different count, the function ends here and the new events stay unsaved for now.
    for (int t = 0; t < core_.SourceCount(); ++t)
        if (IsTrackingSourceAllowed(t) && core_.Engine(t)->GetEventCount() != reference) return;
    hold.reset();
    for (int t = 0; t < core_.SourceCount(); ++t) {
        if (!IsTrackingSource(t)) continue;
        // The count is written along with each new event, so that the two saved blocks agree on
        // how many events there are.
        EventWindows::WriteBlock(core_, kEventBlock, t, a);
        EventWindows::WriteBlock(core_, kEventCountBlock, t, -1);
    }
}

bool CTrackEventsPropWnd::DeleteKeyAllowed() const
{
    const SourceEngine* first = core_.Engine(0);
    const SourceControl& control = core_.Control();
    // The key works just with an event selected and while nothing is armed or recording. selected_
    // is -1 after a rebuild, so pressing the key twice does not delete the next event too.
    return selected_ >= 0 && !control.IsArmed() && !(first != nullptr && first->IsRecorderRunning()) &&
           !control.AreAllSourcesRecording() && !(core_.Conditions().Files() && core_.Experiments().GetMode() == 0);
}

void CTrackEventsPropWnd::OnDelete()
{
    SourceEngine* eng = Engine();
    SourceEventSet* set = eng != nullptr ? eng->EventSet() : nullptr;
    // A copy is needed because RefillGrid sets selected_ to -1 halfway through, and the index is
    // still used for the other sources afterwards.
    const int d = selected_;
    if (set == nullptr || set->GetEvent(d) == nullptr) return;
    // Refused while a combination of this source, or a global one, uses the event.
    auto uses = [&](const KST_EventComb& c, int owner) {
        for (const CombOperandRef* r : {&c.ref1, &c.ref2}) {
            // An operand without a source of its own means the source that owns the combination.
            // Global combinations pass -1 as owner, so such an operand matches no source there; an
            // operand that names this source matches in both cases.
            const int source = r->source >= 0 ? r->source : owner;
            if (r->IsSet() && r->type == kKindTrackingEvent && source == source_ && r->index == d) return true;
        }
        return false;
    };
    // All refusals come before the first change, so a refused deletion leaves every source as it
    // was. The messages count combinations from one.
    for (int k = 0; k < static_cast<int>(set->Combinations().size()); ++k) {
        if (uses(*set->Combinations()[static_cast<size_t>(k)], source_)) {
            Prompts().ShowMessage("Cannot delete selected event, since it is included into the Combination Event #" +
                                      std::to_string(k + 1) + " of this video source.",
                                  PromptButtons::Ok, PromptIcon::Warning);
            return;
        }
    }
    if (GlobalEvents* global = set->GetGlobalEvents()) {
        for (int k = 0; k < static_cast<int>(global->Combinations().size()); ++k) {
            if (uses(*global->Combinations()[static_cast<size_t>(k)], -1)) {
                Prompts().ShowMessage("Cannot delete selected event, since it is included into the Combination Event EC" +
                                          std::to_string(k + 1) + ".",
                                      PromptButtons::Ok, PromptIcon::Warning);
                return;
            }
        }
    }
    std::optional<SaveSuppression::Guard> hold(std::in_place, core_.SaveSuppressed());
    // Announced while index d still names the event being removed; after the deletion it would
    // name the one that followed it. The graph's marker is removed before the deletion for the
    // same reason.
    EventWindows::EventDeleting(source_, d);
    if (CPhotoGraphView* graph = IsPhotometry() ? CPhotoGraphView::Current() : nullptr) {
        // The threshold line goes; an automatic range still holds every other event's threshold.
        graph->RemoveEventMarker(d);
        if (graph->IsAutoYScale()) graph->Plot().ExtendMarkers();
        graph->PlotWindow().update();
    }
    // The set frees the event's line and renumbers the combinations' references under every lock.
    set->DeleteTrackingEvent(d);
    // Row ids contain the event index. When event 1 of three is deleted, the former event 2
    // becomes event 1, so removing a single category would leave the rows after it pointing at the
    // wrong events.
    RefillGrid();
    EventWindows::OperandListsChanged(source_);
    if (IsTrackingSourceAllowed(source_)) {
        const int now = set->GetEventCount();
        for (int t = 0; t < core_.SourceCount(); ++t) {
            if (t == source_ || !IsTrackingSourceAllowed(t)) continue;
            SourceEngine* other = core_.Engine(t);
            SourceEventSet* otherSet = other != nullptr ? other->EventSet() : nullptr;
            // If this source went from 5 events to 4, sources that still have more than 4 lose the
            // event at the same index. A source already down to 4 or fewer keeps what it has.
            if (otherSet == nullptr || otherSet->GetEvent(d) == nullptr || otherSet->GetEventCount() <= now) continue;
            EventWindows::EventDeleting(t, d);
            // Its operands are released without a refusal; a combination losing an operand stops
            // its output as at a falling edge.
            otherSet->DeleteTrackingEvent(d);
            if (CTrackEventsPropWnd* w = Of(t)) w->RefillGrid();
            EventWindows::OperandListsChanged(t);
        }
        const int reference = core_.Engine(0) != nullptr ? core_.Engine(0)->GetEventCount() : 0;
        for (int t = 0; t < core_.SourceCount(); ++t)
            if (IsTrackingSourceAllowed(t) && core_.Engine(t)->GetEventCount() != reference) {
                // With unequal counts nothing is saved, and the hold ends when the function
                // returns.
                selected_ = -1;
                return;
            }
    }
    hold.reset();
    // The events after the deleted one have moved down an index, so a single block would not be
    // enough. The hold has to end first.
    EventWindows::SaveWholeOverlay(core_);
    selected_ = -1;
}

// ------------------------------------------------------------------------------------ pane

namespace {
int EventsPaneSource(int paneId)
{
    // The position of the pane's id in the family list is the source it shows. An id that is not
    // in the list falls back to source 0.
    const auto& ids = FamilyPaneIds(SourceFamily::TrackingEvents);
    for (size_t k = 0; k < ids.size(); ++k)
        if (ids[k] == paneId) return static_cast<int>(k);
    return 0;
}

QString EventsPaneTitle(int source)
{
    if (source == FindPhotometryCamera()) return QStringLiteral("Photo Events");
    // Numbered from one for the user: source 0 is "Events 1".
    return QStringLiteral("Events %1").arg(source + 1);
}

const EventListPane::Commands kEventCommands{CTrackEventsPropWnd::kCmdAddEvent, CTrackEventsPropWnd::kCmdDeleteEvent,
                                             "Add Event", "Add new tracking event", "Delete Event",
                                             "Delete selected tracking event"};
} // namespace

CTrackEventsPropPane::CTrackEventsPropPane(MainFrameCore& core, int paneId)
    : EventListPane(paneId, kToolbarResource, EventsPaneTitle(EventsPaneSource(paneId)), kEventCommands,
                    [&core, source = EventsPaneSource(paneId)](QWidget* parent) {
                        // The base receives this as a function that creates the window. RefillGrid
                        // is called here because the window's constructor leaves the grid empty.
                        // core is captured by reference and has to outlive the pane, while the
                        // source is worked out once and copied.
                        auto* w = new CTrackEventsPropWnd(core, source, parent);
                        w->RefillGrid();
                        return w;
                    })
{
}

// A refresh of the panes follows a tracking-mode change, a settings file or a copy of settings: the
// rows are built again and every event of a tracking source is fitted to the tracking mode.
void CTrackEventsPropPane::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    EventListPane::OnUpdate(sender, hint, object);
    CTrackEventsPropWnd* w = Window();
    // The base has handled the refresh by now, so the fitting works on its result. A refresh sent
    // by this pane itself is left out, as are sources that do not track, whose events have no
    // target tied to the mode.
    if (hint == kHintShownAgain && sender != this && w != nullptr && IsTrackingSource(w->Source())) {
        w->UpdateForTrackingMode();
    }
}

} // namespace kst
