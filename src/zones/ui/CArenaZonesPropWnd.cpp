// The arena and zones window: its grid vocabulary, the refill, the read-only rules, size texts and
// object lists.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "zones/ui/CArenaZonesPropWnd.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <set>

#include "experiments/ExperimentList.h"
#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "platform/NumberText.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "views/CVideoView.h"
#include "zones/Arena.h"
#include "zones/ZoneNames.h"
#include "zones/ui/SceneSaveGuard.h"
#include "zones/ui/ZoneOperations.h"

namespace kst {

namespace {

// The table is a function-local static, so it exists from the first call on, whenever that comes.
// Its pointers are borrowed: a window enters itself in its constructor and leaves in its
// destructor, and an empty slot is null.
std::array<CArenaZonesPropWnd*, kMaxSources>& Windows()
{
    static std::array<CArenaZonesPropWnd*, kMaxSources> table{};
    return table;
}

const QColor kZoneValueBack(238, 220, 255);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Zone rows are drawn in black on the scene colours; the two top categories keep the grid's own.
template <class T>
T* Highlighted(T* item)
{
    item->SetTextColor(Qt::black);
    item->SetBackColor(kZoneValueBack);
    return item;
}

// Id and description go on while the row is still a unique_ptr; the parent then owns it. The raw
// pointer handed back keeps the concrete type, so a caller can chain calls such as SetMaxLength.
template <class T>
T* AddRow(PropertyGridItem& parent, std::unique_ptr<T> row, uint32_t id, const QString& description, bool highlight = true)
{
    row->SetID(id);
    row->SetDescription(description);
    T* raw = parent.AddChildItem(std::move(row));
    return highlight ? Highlighted(raw) : raw;
}

std::unique_ptr<CKSTCustomGridItem> TextRow(const char* caption, const QString& value, bool editable)
{
    auto row = std::make_unique<CKSTCustomGridItem>(QString::fromLatin1(caption));
    row->SetValue(value);
    row->SetFlags(editable ? PropertyGridItem::kEdit : PropertyGridItem::kNoEdit);
    if (!editable) {
        row->SetReadOnly(true);
    }
    return row;
}

std::unique_ptr<CKSTCustomColorCheckBoxItem> ColourRow(const char* caption, const ZoneColor& c, bool on)
{
    auto row = std::make_unique<CKSTCustomColorCheckBoxItem>(QString::fromLatin1(caption));
    row->SetColor(c.r, c.g, c.b);
    row->SetCheck(on);
    return row;
}

std::unique_ptr<CKSTCustomCheckBoxItem> CheckRow(const char* caption, bool on)
{
    auto row = std::make_unique<CKSTCustomCheckBoxItem>(QString::fromLatin1(caption));
    row->SetCheck(on);
    return row;
}

// Every row of the grid, categories included, depth first.
template <class Fn>
void ForEachRow(PropertyGridItem* item, Fn&& fn)
{
    // The row is visited before its children, and fn is handed down as an lvalue, so one functor
    // with its captured state serves the whole walk. There is no early exit; callers that want one
    // row must remember their first hit themselves.
    fn(item);
    for (int i = 0; i < item->ChildCount(); ++i) {
        ForEachRow(item->Child(i), fn);
    }
}

template <class Fn>
void ForEachRow(const PropertyGrid& grid, Fn&& fn)
{
    for (int i = 0; i < grid.TopLevelCount(); ++i) {
        ForEachRow(grid.TopLevel(i), fn);
    }
}

} // namespace

uint32_t CArenaZonesPropWnd::ItemId(uint32_t kind, uint32_t owner, uint32_t shape, uint32_t field)
{
    uint32_t id = 0;
    MakeShapeItemId(id, kind, owner, shape, field);
    return id;
}

CArenaZonesPropWnd::CArenaZonesPropWnd(MainFrameCore& core, int source, QWidget* parent)
    : QWidget(parent), core_(core), source_(source)
{
    setObjectName(QStringLiteral("ArenaZonesPropWnd%1").arg(source + 1));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    layout->addWidget(grid_);
    connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnGridNotify(3, item); });
    // The flag is tested before SelectedItem is asked for, as the rows are in flux during a
    // refill; OnGridNotify tests it once more for both signals.
    connect(grid_->Tree(), &QTreeWidget::currentItemChanged, this, [this] {
        if (!refilling_) {
            OnGridNotify(2, grid_->SelectedItem());
        }
    });
    grid_->Tree()->installEventFilter(this);
    if (source_ >= 0 && source_ < kMaxSources) {
        Windows()[static_cast<size_t>(source_)] = this;
    }
}

CArenaZonesPropWnd::~CArenaZonesPropWnd()
{
    // The grid is a child widget and is deleted in the base class destructor, after this class's
    // own members are gone. Cutting the connections first keeps signals sent during that teardown
    // from running the lambdas on a half-destroyed window.
    QObject::disconnect(grid_, nullptr, this, nullptr);
    QObject::disconnect(grid_->Tree(), nullptr, this, nullptr);
    // The slot is emptied only while it still points here; a second window opened for the same
    // source has overwritten it and must stay findable.
    if (source_ >= 0 && source_ < kMaxSources && Windows()[static_cast<size_t>(source_)] == this) {
        Windows()[static_cast<size_t>(source_)] = nullptr;
    }
}

CArenaZonesPropWnd* CArenaZonesPropWnd::WindowOf(int source)
{
    return source >= 0 && source < kMaxSources ? Windows()[static_cast<size_t>(source)] : nullptr;
}

SourceEngine* CArenaZonesPropWnd::Engine() const { return core_.Engine(source_); }

// Null both without an engine and with an engine that has no live arena, so callers need just this
// one test. The arena is looked up anew on each call and not cached.
KST_Arena* CArenaZonesPropWnd::Arena() const
{
    SourceEngine* e = Engine();
    return e != nullptr ? e->LiveArena() : nullptr;
}

bool CArenaZonesPropWnd::IsPhotometry() const { return IsAuxiliaryCameraSource(source_); }

LengthUnits CArenaZonesPropWnd::Units() const
{
    LengthUnits u;
    if (SourceEngine* e = Engine()) {
        u.calibrated = e->GetUseCalibration();
        u.units = e->GetCalibUnits();
        u.horizontal = e->GetHorizScale();
        u.vertical = e->GetVertScale();
        u.mean = e->GetMeanScale();
    }
    return u;
}

// Walks the whole grid on each call and keeps the first match. The pointer is good only until the
// next RefillGrid, which discards the rows; across a refill, keep the id instead.
PropertyGridItem* CArenaZonesPropWnd::FindItem(uint32_t kind, uint32_t owner, uint32_t shape, uint32_t field) const
{
    const uint32_t id = ItemId(kind, owner, shape, field);
    PropertyGridItem* found = nullptr;
    ForEachRow(*grid_, [&](PropertyGridItem* row) {
        if (found == nullptr && row->GetID() == id) {
            found = row;
        }
    });
    return found;
}

// refilling_ is not raised here, so a changed current row goes on to OnGridNotify and sets the
// video view's editing state, unlike the selection made in OnShapesChanged. An id without a row
// changes nothing.
void CArenaZonesPropWnd::SelectItem(uint32_t kind, uint32_t owner, uint32_t shape, uint32_t field)
{
    if (PropertyGridItem* row = FindItem(kind, owner, shape, field)) {
        row->Expand();
        grid_->SelectItem(row);
    }
}

bool CArenaZonesPropWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release of the key and skips auto-repeat, whose releases keep coming while the
    // key is held, so one press gives one delete. The tree still gets the event afterwards.
    if (watched == grid_->Tree() && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat() && grid_->SelectedItem() != nullptr && Engine() != nullptr) {
            OnSceneDeleteKey(*this);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CArenaZonesPropWnd::FiberTimesDisabled() const
{
    return IsPhotometry() && VideoConfig == kConfigFiles && Engine() != nullptr && ExperimentDb().IsViewOrAnalyzeMode();
}

void CArenaZonesPropWnd::RefillGrid()
{
    ScopedSaveSuppression suppressed;
    // The view state survives the refill: which rows were expanded or collapsed, and the selection.
    std::set<uint32_t> collapsed;
    // Only collapsed rows are noted. A row whose id was not in the old grid is therefore opened
    // further down, and on the very first fill the set is empty and each row with children opens.
    ForEachRow(*grid_, [&](PropertyGridItem* row) {
        if (row->ChildCount() > 0 && !row->IsExpanded()) {
            collapsed.insert(row->GetID());
        }
    });
    // ResetContent does away with the rows, so the id is kept and not the pointer. A separate flag
    // says whether there was a selection, because the arena category's id is built from four zeros
    // and 0 could not stand for none.
    const PropertyGridItem* selected = grid_->SelectedItem();
    const bool hadSelection = selected != nullptr;
    const uint32_t selectedId = hadSelection ? selected->GetID() : 0;
    const int scroll = grid_->Tree()->verticalScrollBar() != nullptr ? grid_->Tree()->verticalScrollBar()->value() : 0;

    refilling_ = true;
    grid_->Tree()->setUpdatesEnabled(false);
    grid_->ResetContent();
    KST_Arena* arena = Arena();
    if (arena != nullptr) {
        const bool photometry = IsPhotometry();
        PropertyGridItem* top = grid_->AddCategory(photometry ? QStringLiteral("Photometry Fibers") : QStringLiteral("Arena"));
        top->SetDescription(top->Caption());
        top->SetID(ItemId(0, 0, 0, kArenaCategory));
        if (!photometry) {
            FillArenaItems(*top, *arena);
        }
        // The loop index becomes the owner in the row ids, which is how OnGridNotify finds the
        // zone again. Ids thus name positions and not zones: with zones 0, 1 and 2, deleting zone
        // 1 gives the old zone 2 the ids that zone 1 had.
        for (int z = 0; z < arena->ZoneCount(); ++z) {
            const KST_BasicZOI* zone = arena->ZoneAt(z);
            // On the photometry source each zone becomes a fibre whatever its kind. EnableItems
            // repeats this test to know which rows to expect, so the two must agree.
            if (zone->Kind() == kZoneDynamic && !photometry) {
                AddDynamicZoneCategory(z, *top);
            } else if (photometry) {
                AddFiberCategory(z, *top);
            } else {
                AddStaticZoneCategory(z, *top);
            }
        }
        top->Expand();
    }
    ForEachRow(*grid_, [&](PropertyGridItem* row) {
        if (row->ChildCount() > 0 && collapsed.count(row->GetID()) == 0) {
            row->Expand();
        }
    });
    // If the id has no row any more, such as that of the last shape after its deletion, the old
    // selection is dropped. SelectItem runs under refilling_ here, so the video view's editing
    // state is not touched.
    if (hadSelection) {
        PropertyGridItem* again = nullptr;
        ForEachRow(*grid_, [&](PropertyGridItem* row) {
            if (again == nullptr && row->GetID() == selectedId) {
                again = row;
            }
        });
        if (again != nullptr) {
            grid_->SelectItem(again);
        }
    }
    grid_->Tree()->setUpdatesEnabled(true);
    // Set after the reselection, which may itself scroll the tree to the chosen row.
    if (grid_->Tree()->verticalScrollBar() != nullptr) {
        grid_->Tree()->verticalScrollBar()->setValue(scroll);
    }
    refilling_ = false;
    // Rows are built without regard to the lock, so a locked source needs this pass after each
    // refill. EnableItems ends with a repaint of its own.
    if (core_.Control().AreSettingsLocked(source_)) {
        EnableItems(false);
    } else {
        grid_->Tree()->viewport()->update();
    }
}

void CArenaZonesPropWnd::FillArenaItems(PropertyGridItem& category, KST_Arena& arena)
{
    AddRow(category, TextRow("Name", Q(arena.name), true), ItemId(0, 0, 0, kArenaName), QStringLiteral("Arena Name"), false)
        ->SetMaxLength(kMaxZoneNameLength);
    AddRow(category, ColourRow("Outline", arena.OutlineColor(), arena.outlineOn), ItemId(0, 0, 0, kArenaOutline),
           QStringLiteral("Arena Outline"), false);
    AddRow(category, ColourRow("Fill", arena.FillColor(), arena.fillOn), ItemId(0, 0, 0, kArenaFill),
           QStringLiteral("Arena Fill"), false);
    AddRow(category, CheckRow("Group", arena.grouped), ItemId(0, 0, 0, kArenaGroup),
           QStringLiteral("Group/ungroup arena shapes"), false);
    auto* shapes = AddRow(category, TextRow("Shapes", QString::number(arena.ShapeCount()), false),
                          ItemId(0, 0, 0, kArenaShapes), QStringLiteral("Shapes included to the arena"), false);
    AddShapeItems(*shapes, arena, 0, 0, "Arena");
    AddRow(category, TextRow("Number of Zones", QString::number(arena.ZoneCount()), false),
           ItemId(0, 0, 0, kArenaZoneCount), QStringLiteral("Number of zones of interest for the arena"), false);
}

// The kind picks the field code, kArenaShapes or kZoneShapes, and the colouring: shape rows under
// the arena keep the grid's own colours.
void CArenaZonesPropWnd::AddShapeItems(PropertyGridItem& shapes, const KST_BasicZOI& owner, uint32_t kind,
                                       uint32_t ownerIndex, const std::string& ofText)
{
    const LengthUnits u = Units();
    const uint32_t field = kind == 0 ? static_cast<uint32_t>(kArenaShapes) : static_cast<uint32_t>(kZoneShapes);
    // n counts from 1 because shape 0 in an id means the owner's own rows, among them the Shapes
    // row with the same field code. For the zone at position 1, the second shape gets the id parts
    // 1, 1, 2, kZoneShapes and is read with ShapeAt(1).
    for (int n = 1; n <= owner.ShapeCount(); ++n) {
        const KST_Shape* s = owner.ShapeAt(n - 1);
        auto row = TextRow("", Q(ShapeSizeText(*s, u)), false);
        row->SetCaption(Q(platform::FormatC("%d: %s", n, s->GetTypeName())));
        AddRow(shapes, std::move(row), ItemId(kind, ownerIndex, static_cast<uint32_t>(n), field),
               Q(platform::FormatC("Shape %d of %s", n, ofText.c_str())), kind != 0);
    }
}

void CArenaZonesPropWnd::AddStaticZoneCategory(int z, PropertyGridItem& parent)
{
    KST_BasicZOI& zone = *Arena()->ZoneAt(z);
    const auto owner = static_cast<uint32_t>(z);
    const std::string sn = zone.shortName;
    const char* s = sn.c_str();
    auto cat = std::make_unique<PropertyGridItem>(Q("Zone " + sn));
    cat->SetFlags(PropertyGridItem::kNoEdit);
    cat->SetReadOnly(true);
    PropertyGridItem* c = AddRow(parent, std::move(cat), ItemId(1, owner, 0, kZoneCategory), Q("Zone " + sn));
    AddRow(*c, TextRow("Name", Q(zone.name), true), ItemId(1, owner, 0, kZoneName),
           Q(platform::FormatC("Name of Zone %s", s)))
        ->SetMaxLength(kMaxZoneNameLength);
    AddRow(*c, ColourRow("Outline", zone.OutlineColor(), zone.outlineOn), ItemId(1, owner, 0, kZoneOutline),
           Q(platform::FormatC("Zone %s outline", s)));
    AddRow(*c, ColourRow("Fill", zone.FillColor(), zone.fillOn), ItemId(1, owner, 0, kZoneFill),
           Q(platform::FormatC("Zone %s fill", s)));
    AddRow(*c, CheckRow("Hidden", zone.hidden), ItemId(1, owner, 0, kZoneHidden),
           Q(platform::FormatC("Define if Zone %s is hidden", s)))
        ->SetReadOnly(true);
    AddRow(*c, CheckRow("Group", zone.grouped), ItemId(1, owner, 0, kZoneGroup),
           Q(platform::FormatC("Group/ungroup Zone %s shapes", s)));
    // The mask asks for three digits, so 0 to 999 frames. OnThresholdChanged reads the digits from
    // the left and stops at the first other character.
    auto threshold = TextRow("Time Threshold (frames)", QString::number(zone.timeThreshold), true);
    threshold->SetMask(QStringLiteral("000"), QStringLiteral("___"));
    AddRow(*c, std::move(threshold), ItemId(1, owner, 0, kZoneThreshold),
           Q(platform::FormatC("Time threshold (in frames) to determine enter/exit event for Zone %s", s)));
    auto* shapes = AddRow(*c, TextRow("Shapes", QString::number(zone.ShapeCount()), false), ItemId(1, owner, 0, kZoneShapes),
                          Q(platform::FormatC("Shapes included to Zone %s", s)));
    AddShapeItems(*shapes, zone, 1, owner, "Zone " + sn);
    c->Expand();
}

// A dynamic zone has no Fill, Hidden, Group or Shapes rows; in their place come the object it
// follows and the radius of its circle. FindItem returns null for the missing rows, which the
// update methods allow for.
void CArenaZonesPropWnd::AddDynamicZoneCategory(int z, PropertyGridItem& parent)
{
    KST_BasicZOI& zone = *Arena()->ZoneAt(z);
    const auto owner = static_cast<uint32_t>(z);
    const std::string sn = zone.shortName;
    const char* s = sn.c_str();
    auto cat = std::make_unique<PropertyGridItem>(Q("Zone " + sn));
    cat->SetFlags(PropertyGridItem::kNoEdit);
    cat->SetReadOnly(true);
    PropertyGridItem* c = AddRow(parent, std::move(cat), ItemId(1, owner, 0, kZoneCategory),
                                 Q(platform::FormatC("Dynamic Zone %s", s)));
    AddRow(*c, TextRow("Name", Q(zone.name), true), ItemId(1, owner, 0, kZoneName),
           Q(platform::FormatC("Name of dynamic Zone %s", s)))
        ->SetMaxLength(kMaxZoneNameLength);
    AddRow(*c, ColourRow("Outline", zone.OutlineColor(), zone.outlineOn), ItemId(1, owner, 0, kZoneOutline),
           Q(platform::FormatC("Dynamic Zone %s outline", s)));
    auto threshold = TextRow("Time Threshold (frames)", QString::number(zone.timeThreshold), true);
    threshold->SetMask(QStringLiteral("000"), QStringLiteral("___"));
    AddRow(*c, std::move(threshold), ItemId(1, owner, 0, kZoneThreshold),
           Q(platform::FormatC("Time threshold (in frames) to determine enter/exit event for Zone %s", s)));
    auto* objects = AddRow(*c, std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Available Objects"), 1),
                           ItemId(1, owner, 0, kZoneObjects),
                           Q(platform::FormatC("Select one of the available objects to use its position as center of "
                                               "circular dynamic Zone %s",
                                               s)));
    // This can change the model too: a binding to an LED or marker that is no longer active is
    // cleared while the list is filled.
    FillObjectList(*objects, zone);
    // The caption and the range of 10 to 200 are only a start; SetRadiusItem replaces them to suit
    // the current units.
    auto radius = std::make_unique<CKSTCustomSliderItem>(QStringLiteral("Radius (pixel)"), 10.0f, 200.0f, false);
    auto* r = AddRow(*c, std::move(radius), ItemId(1, owner, 0, kZoneRadius), Q(platform::FormatC("Radius for dynamic Zone %s", s)));
    SetRadiusItem(*r, zone);
    c->Expand();
}

void CArenaZonesPropWnd::AddFiberCategory(int z, PropertyGridItem& parent)
{
    KST_BasicZOI& zone = *Arena()->ZoneAt(z);
    SourceEngine* e = Engine();
    const auto owner = static_cast<uint32_t>(z);
    const std::string sn = zone.shortName;
    const char* s = sn.c_str();
    auto cat = std::make_unique<PropertyGridItem>(Q("Fiber " + sn));
    cat->SetFlags(PropertyGridItem::kNoEdit);
    cat->SetReadOnly(true);
    PropertyGridItem* c = AddRow(parent, std::move(cat), ItemId(1, owner, 0, kZoneCategory), Q("Fiber " + sn));
    AddRow(*c, TextRow("Name", Q(zone.name), true), ItemId(1, owner, 0, kZoneName),
           Q(platform::FormatC("Name of Fibers %s", s)))
        ->SetMaxLength(kMaxZoneNameLength);
    AddRow(*c, ColourRow("Outline", zone.OutlineColor(), zone.outlineOn), ItemId(1, owner, 0, kZoneOutline),
           Q(platform::FormatC("Fiber %s outline", s)));
    auto* times = AddRow(*c, TextRow("Time Variables", QString(), false), ItemId(1, owner, 0, kFiberTimes),
                         Q(platform::FormatC("Time variables to compute base line F0 and (F - F0)/F for Fiber %s", s)));
    struct TimeRow {
        const char* caption;
        uint32_t field;
        double max;
        int length;
        const char* description;
    };
    // The length fits the largest value with two decimals: 5.00 takes four characters, 15.00 takes
    // five.
    const TimeRow rows[] = {
        {"Averaging, s", kFiberAveraging, 5.0, 4, "Sliding time window (s) to average raw F for baseline F0 computations"},
        {"Minimization, s", kFiberMinimization, 15.0, 5,
         "Sliding time window to get minimum values of averaged F (s) - to compute final values of baseline F0"},
        {"De-Noising, s", kFiberDenoising, 1.0, 4, "Slifing time window for denoising (F - F0)/F values"},
    };
    const bool disabled = FiberTimesDisabled();
    for (const TimeRow& t : rows) {
        auto row = std::make_unique<CKSTCustomEditFloatGridItem>(QString::fromLatin1(t.caption), 0.1, t.max, t.length, 2);
        // The engine's numbering does not follow the rows: averaging is Tau1, minimization Tau2
        // and de-noising Tau0. RefreshFiberTimeItems and OnFiberTimeChanged use the same pairing,
        // so a change here must be made there too. Without an engine the rows show 0.00.
        const float v = e == nullptr ? 0.0f
                        : t.field == kFiberAveraging ? e->GetFiberTau1(z)
                        : t.field == kFiberMinimization ? e->GetFiberTau2(z)
                                                        : e->GetFiberTau0(z);
        row->SetValue(Q(platform::FormatC("%.2f", static_cast<double>(v))));
        auto* added = AddRow(*times, std::move(row), ItemId(1, owner, 0, t.field), QString::fromLatin1(t.description));
        added->SetEnabled(!disabled);
    }
    // The fibre's circle, shown like a static zone's shapes.
    auto* shapes = AddRow(*c, TextRow("Shapes", QString::number(zone.ShapeCount()), false), ItemId(1, owner, 0, kZoneShapes),
                          Q(platform::FormatC("Shapes included to Fiber %s", s)));
    AddShapeItems(*shapes, zone, 1, owner, "Fiber " + sn);
    c->Expand();
}

// Offers the LEDs or markers that are active now and selects the one the zone follows. Mode 2
// means LEDs and any higher mode markers; entry 1 stands for no object.
void CArenaZonesPropWnd::FillObjectList(CKSTCustomEnumItem& list, KST_BasicZOI& zone)
{
    SourceEngine* e = Engine();
    const int mode = core_.Control().GetTrackingMode();
    if (e == nullptr || mode < 2) {
        // Without LEDs or markers there is nothing to bind: the list stays as it is, read-only.
        if (list.ConstraintCount() == 0) {
            list.AddConstraint(QStringLiteral("Please Select"), 1);
            list.SetEnum(1);
        }
        list.SetReadOnly(true);
        return;
    }
    const bool leds = mode == 2;
    list.SetReadOnly(false);
    list.ClearConstraints();
    list.AddConstraint(QStringLiteral("Please Select"), 1);
    // Entry numbers run on from 2 over the active objects only, so they are not object indices.
    // With LEDs 0 and 2 active, "LED 1" gets 2 and "LED 3" gets 3; a zone with ledIndex 2 ends
    // with chosen at 3.
    int data = 2;
    int chosen = 1;
    // A reference into the zone, so the reset below writes to the model and not to a copy.
    int& index = leds ? zone.ledIndex : zone.markerIndex;
    for (int i = 0; i < (leds ? 3 : 12); ++i) {
        if (leds ? e->IsLEDActive(i) : e->IsMarkerActive(i)) {
            list.AddConstraint(Q(platform::FormatC(leds ? "LED %d" : "Marker %d", i + 1)), data);
            if (index == i) {
                chosen = data;
            }
            ++data;
        }
    }
    // chosen still at 1 means that the loop met no active object with this index. An index of -1
    // is the normal unbound state and needs nothing.
    if (chosen == 1 && index >= 0) {
        // The zone's object is no longer tracked: the binding goes.
        index = -1;
    }
    list.SetEnum(chosen);
}

// Takes the radius from the halfWidth of the zone's first shape, in pixels, and lets
// RadiusSliderFor turn it into caption, range, value and position for the current units. A row of
// another type or a zone without a shape is left untouched.
void CArenaZonesPropWnd::SetRadiusItem(PropertyGridItem& item, const KST_BasicZOI& zone)
{
    auto* slider = dynamic_cast<CKSTCustomSliderItem*>(&item);
    const KST_Shape* circle = zone.ShapeAt(0);
    if (slider == nullptr || circle == nullptr) {
        return;
    }
    const RadiusSliderSetup r = RadiusSliderFor(circle->halfWidth, Units());
    // RefillGrid comes here with the flag already up and RefreshSizeTexts with it down. Restoring
    // the old value, and not plain false, keeps the rest of a refill guarded.
    const bool wasRefilling = refilling_;
    refilling_ = true; // the slider's own value text is no user edit
    slider->SetCaption(Q(r.caption));
    slider->SetIntegerDisplay(r.integerDisplay);
    slider->SetRange(static_cast<float>(r.valueMin), static_cast<float>(r.valueMax));
    slider->SetSliderRange(r.positionMin, r.positionMax);
    slider->SetPageSize(10);
    slider->SetValue(static_cast<float>(r.value));
    slider->SetSliderPos(r.position);
    refilling_ = wasRefilling;
}

void CArenaZonesPropWnd::EnableItems(bool enable)
{
    KST_Arena* arena = Arena();
    if (arena == nullptr) {
        return;
    }
    const auto set = [enable](PropertyGridItem* row) {
        if (row == nullptr) {
            return;
        }
        // The order of the casts decides: custom rows and lists have an EnableItem of their own,
        // and a row of some other type only has its read-only flag switched.
        if (auto* custom = dynamic_cast<CKSTCustomGridItem*>(row)) {
            custom->EnableItem(enable);
        } else if (auto* list = dynamic_cast<CKSTCustomEnumItem*>(row)) {
            list->EnableItem(enable);
        } else {
            row->SetReadOnly(!enable);
        }
    };
    const auto setChildren = [&](PropertyGridItem* parent) {
        for (int i = 0; parent != nullptr && i < parent->ChildCount(); ++i) {
            set(parent->Child(i));
        }
    };
    set(FindItem(0, 0, 0, kArenaName));
    set(FindItem(0, 0, 0, kArenaGroup));
    setChildren(FindItem(0, 0, 0, kArenaShapes));
    // The display-only rows take no input either way; enabling keeps them read-only.
    const auto displayOnly = [](PropertyGridItem* parent) {
        for (int i = 0; parent != nullptr && i < parent->ChildCount(); ++i) {
            parent->Child(i)->SetReadOnly(true);
        }
    };
    // Has to come after setChildren, so that this read-only flag is the last word on the shape
    // rows even when enable is true.
    displayOnly(FindItem(0, 0, 0, kArenaShapes));
    if (PropertyGridItem* n = FindItem(0, 0, 0, kArenaZoneCount)) {
        n->SetEnabled(enable);
    }
    if (PropertyGridItem* shapes = FindItem(0, 0, 0, kArenaShapes)) {
        for (int i = 0; i < shapes->ChildCount(); ++i) {
            shapes->Child(i)->SetEnabled(enable);
        }
    }
    // Unlocking a source is not enough for the fibre times: they stay disabled as long as
    // FiberTimesDisabled holds.
    const bool fiberTimes = enable && !FiberTimesDisabled();
    for (int z = 0; z < arena->ZoneCount(); ++z) {
        const auto o = static_cast<uint32_t>(z);
        set(FindItem(1, o, 0, kZoneName));
        const bool dynamic = arena->ZoneAt(z)->Kind() == kZoneDynamic && !IsPhotometry();
        if (!dynamic) {
            if (auto* fill = dynamic_cast<CKSTCustomColorCheckBoxItem*>(FindItem(1, o, 0, kZoneFill))) {
                fill->EnableColor(enable);
            }
            if (PropertyGridItem* hidden = FindItem(1, o, 0, kZoneHidden)) {
                hidden->SetEnabled(enable); // always read-only here; greyed while locked
            }
            set(FindItem(1, o, 0, kZoneGroup));
            // Only fibres have these rows; for a static zone the three lookups find nothing.
            for (uint32_t f : {static_cast<uint32_t>(kFiberAveraging), static_cast<uint32_t>(kFiberMinimization),
                               static_cast<uint32_t>(kFiberDenoising)}) {
                if (PropertyGridItem* t = FindItem(1, o, 0, f)) {
                    t->SetEnabled(fiberTimes);
                }
            }
            for (int n = 1; n <= arena->ZoneAt(z)->ShapeCount(); ++n) {
                if (PropertyGridItem* s = FindItem(1, o, static_cast<uint32_t>(n), kZoneShapes)) {
                    s->SetEnabled(enable);
                }
            }
        } else {
            if (PropertyGridItem* r = FindItem(1, o, 0, kZoneRadius)) {
                r->SetEnabled(enable);
            }
            if (PropertyGridItem* list = FindItem(1, o, 0, kZoneObjects)) {
                list->SetEnabled(enable);
            }
        }
    }
    grid_->Tree()->viewport()->update();
}

void CArenaZonesPropWnd::ClearGridSelection()
{
    if (CVideoView* view = CVideoView::ViewOf(source_); view != nullptr && (view->Edit().arenaMode || view->Edit().zoneMode)) {
        return;
    }
    grid_->SelectItem(nullptr);
}

bool CArenaZonesPropWnd::IsArenaItemSelected() const
{
    const PropertyGridItem* s = grid_->SelectedItem();
    return s != nullptr && ShapeItemIdKind(s->GetID()) == 0;
}

void CArenaZonesPropWnd::OnShapesChanged()
{
    // The refill comes first, as a shape just drawn has no row until then. It also brings back the
    // old selection, which the view's current shape replaces below.
    RefillGrid();
    CVideoView* view = CVideoView::ViewOf(source_);
    if (view == nullptr) {
        return;
    }
    const ViewEditState& edit = view->Edit();
    PropertyGridItem* shape = nullptr;
    // The view counts shapes from 0 and the ids count from 1, hence the + 1: arenaShape 0 is
    // looked up as shape 1. A negative index means that there is no current shape.
    if (edit.arenaMode && edit.arenaShape >= 0) {
        shape = FindItem(0, 0, static_cast<uint32_t>(edit.arenaShape + 1), kArenaShapes);
    } else if (edit.zoneMode && edit.zoneIndex >= 0 && edit.zoneShape >= 0) {
        shape = FindItem(1, static_cast<uint32_t>(edit.zoneIndex), static_cast<uint32_t>(edit.zoneShape + 1), kZoneShapes);
    }
    if (shape != nullptr && !shape->IsSelected()) {
        if (PropertyGridItem* parent = shape->Parent()) {
            parent->Expand();
        }
        refilling_ = true; // the view already edits this shape
        grid_->SelectItem(shape);
        refilling_ = false;
    }
}

void CArenaZonesPropWnd::UpdateDynamicZoneObjectItems()
{
    SourceEngine* e = Engine();
    KST_Arena* arena = Arena();
    if (e == nullptr || arena == nullptr) {
        return;
    }
    {
        // FillObjectList may write a zone's binding, so the engine is locked for the whole loop.
        // The block ends before the repaint is asked for.
        platform::ScopedLock lock(e->Lock());
        for (int z = 0; z < arena->ZoneCount(); ++z) {
            auto* list = dynamic_cast<CKSTCustomEnumItem*>(FindItem(1, static_cast<uint32_t>(z), 0, kZoneObjects));
            if (list != nullptr && arena->ZoneAt(z)->Kind() == kZoneDynamic) {
                FillObjectList(*list, *arena->ZoneAt(z));
            }
        }
    }
    grid_->Tree()->viewport()->update();
}

void CArenaZonesPropWnd::RefillObjectLists() { UpdateDynamicZoneObjectItems(); }

// Rewrites texts in place and adds or removes no rows, so the expanded rows stay as they are. A
// shape without a row is skipped until the next RefillGrid.
void CArenaZonesPropWnd::RefreshSizeTexts()
{
    KST_Arena* arena = Arena();
    if (arena == nullptr) {
        return;
    }
    const LengthUnits u = Units();
    const auto refresh = [&](const KST_BasicZOI& owner, uint32_t kind, uint32_t o, uint32_t field) {
        for (int n = 1; n <= owner.ShapeCount(); ++n) {
            if (PropertyGridItem* row = FindItem(kind, o, static_cast<uint32_t>(n), field)) {
                row->SetValue(Q(ShapeSizeText(*owner.ShapeAt(n - 1), u)));
            }
        }
    };
    refresh(*arena, 0, 0, kArenaShapes);
    for (int z = 0; z < arena->ZoneCount(); ++z) {
        const KST_BasicZOI& zone = *arena->ZoneAt(z);
        refresh(zone, 1, static_cast<uint32_t>(z), kZoneShapes);
        if (PropertyGridItem* r = FindItem(1, static_cast<uint32_t>(z), 0, kZoneRadius)) {
            SetRadiusItem(*r, zone);
        }
    }
    grid_->Tree()->viewport()->update();
}

// The caller decides about enable; FiberTimesDisabled is not asked here.
void CArenaZonesPropWnd::RefreshFiberTimeItems(bool enable)
{
    SourceEngine* e = Engine();
    KST_Arena* arena = Arena();
    if (e == nullptr || arena == nullptr) {
        return;
    }
    for (int z = 0; z < arena->ZoneCount(); ++z) {
        const auto o = static_cast<uint32_t>(z);
        const std::pair<uint32_t, float> values[] = {{kFiberAveraging, e->GetFiberTau1(z)},
                                                     {kFiberMinimization, e->GetFiberTau2(z)},
                                                     {kFiberDenoising, e->GetFiberTau0(z)}};
        for (const auto& [field, v] : values) {
            if (PropertyGridItem* row = FindItem(1, o, 0, field)) {
                row->SetValue(Q(platform::FormatC("%.2f", static_cast<double>(v))));
                row->SetEnabled(enable);
            }
        }
    }
}

} // namespace kst
