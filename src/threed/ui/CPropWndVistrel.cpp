/*
 * Builds and serves the property grid through which 3D calibration, offline reconstruction and the
 * look of the 3D view are set up. Rows are made once, then filled from the calibration object, the
 * triangulation object and the visualisation record; a user's edit comes back through one change
 * handler, which writes it to those same objects. A nesting counter keeps values written by code
 * from being taken for edits. Row visibility follows the video mode, while a timer follows the
 * running calibration and the armed state and locks or frees rows to match. The pane at the end
 * creates the window, publishes it through one static pointer and passes theme and shown-again
 * hints to it.
 */
#include "threed/ui/CPropWndVistrel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"
#include "engine/playback/PlaybackControls.h"
#include "foundation/PackedItemIds.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/CMorvGridPane.h"
#include "foundation/ui/CMorvMainFrame.h"
#include "foundation/ui/PropertyGrid.h"
#include "platform/NumberText.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "shell/ThreeDCalibrationSteps.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/ui/CGLPane.h"
#include "threed/ui/CGLView.h"

namespace kst {

namespace {

// Holds the one published window. The pointer turns null by itself when the widget is destroyed,
// and both destructors below clear it only when it still names their own window, so a newer window
// stays published.
QPointer<CPropWndVistrel>& WindowPointer() {
    static QPointer<CPropWndVistrel> wnd;
    return wnd;
}

// Item codes.
enum Code : int {
    // UpdateStatusItems walks the numbers from kCalibration to kSides as one range, so a
    // calibration row added outside it would not be enabled again after a lock. kSide lies outside
    // on purpose of that loop, since it needs a camera index as well.
    kCalibration = 1500, kType = 1501, kTypeText = 1502, kGridInUse = 1503, kQualityPrompts = 1504, kLoadZkl = 1505,
    kSaveZkl = 1506, kStart = 1507, kStatus = 1508, kReferenceFrame = 1509, kRefDelay = 1510, kVertical = 1511,
    kRefSwitch = 1512, kRefTrials = 1513, kRefNext = 1514, kCameraCalibration = 1515, kFrameDelay = 1516,
    kSnapshots = 1517, kPairwise = 1518, kPairSwitch = 1519, kPairTrials = 1520, kPairNext = 1521, kSides = 1522,
    kSide = 1523,
    kSettings = 1524, kReconstruction = 1525, kDataSource = 1526, kUsePairwise = 1528, kTolerance = 1529,
    kPairTolerance = 1530, kStartRecon = 1531, kLoadDv3 = 1532, kRecordDv3 = 1533, kReconStatus = 1534,
    kVisualisation = 1535, kTrajectory = 1536, kPointRadius = 1537, kConnWidth = 1538, kConnGroup = 1539,
    kConnect = 1540, kAddRemove = 1541, kConnection = 1542, kConnColour = 1543, kMarker1 = 1544, kMarker2 = 1545,
};

// Applied twice: as the length limit of the edit row, and again when RenameConnection cuts the
// text.
constexpr int kMaxConnectionName = 50;
// The state is polled five times a second, so a lock or a status text can lag by up to about 200
// ms.
constexpr int kStepFollowMs = 200;
constexpr int kCmdCopySettingsToAllSources = 33143;
// A label and its pattern are separated by one bar, and the list ends with two.
const char* const kCalibFilter = "Morvane 3D Calib Files (*.zkl)|*.zkl||";
const QColor kGreen(0, 255, 0), kRed(255, 0, 0);

// The code goes into the low half of the id and the index into the high half; OnItemValueChanged
// takes them apart again. Rows that exist once use index 0, while camera and connection rows use
// their slot or list position: the side row of the third camera slot is kSide with index 2.
uint32_t Id(int code, int index = 0) {
    uint32_t id = 0;
    MakePairItemId(id, static_cast<uint32_t>(index), static_cast<uint32_t>(code));
    return id;
}

QIcon Icon(QStyle::StandardPixmap p) { return QApplication::style()->standardIcon(p); }

// A connection's name row: selecting it makes the connection the one Remove takes.
class ConnectionNameItem final : public CKSTCustomGridItem {
public:
    // The callback given by AddConnectionItems captures the window, so such a row must not outlive
    // it; the window's destructor empties the grid for this reason.
    ConnectionNameItem(QString caption, std::function<void()> onSelect)
        : CKSTCustomGridItem(std::move(caption)), onSelect_(std::move(onSelect)) {}
    void OnSelect() override { onSelect_(); }

private:
    std::function<void()> onSelect_;
};

// Ownership moves to the parent row, and the returned pointer keeps the concrete type so the
// caller can go on configuring the row. It is valid only until the row is removed or the grid is
// reset. A null description leaves the row without one.
template <class T>
T* Add(PropertyGridItem* parent, std::unique_ptr<T> item, int code, const char* description, int index = 0) {
    item->SetID(Id(code, index));
    if (description != nullptr) item->SetDescription(QString::fromUtf8(description));
    return parent->AddChildItem(std::move(item));
}

// The row cannot be edited by the user, which suits both a heading with children and a line of
// text that only code writes.
PropertyGridItem* Group(PropertyGridItem* parent, const char* caption, int code, const char* description) {
    auto g = std::make_unique<PropertyGridItem>(QString::fromUtf8(caption));
    g->SetFlags(PropertyGridItem::kNoEdit);
    PropertyGridItem* raw = Add(parent, std::move(g), code, description);
    return raw;
}

PropertyGridItem* Text(PropertyGridItem* parent, const char* caption, int code, const char* description) {
    return Group(parent, caption, code, description);
}

// Entries are numbered from 1 in the order given, and the first is selected. With "Side A", "Side
// B" the values are 1 and 2, and the fill functions and the change handler rely on exactly these
// numbers, so reordering the entries changes their meaning.
CKSTCustomEnumItem* Enum(PropertyGridItem* parent, const char* caption, int code, const char* description,
                         std::initializer_list<const char*> entries, int index = 0) {
    auto e = std::make_unique<CKSTCustomEnumItem>(QString::fromUtf8(caption), 1);
    int v = 1;
    for (const char* text : entries) e->AddConstraint(QString::fromUtf8(text), v++);
    e->SetEnum(1);
    return Add(parent, std::move(e), code, description, index);
}

CKSTCustomCheckBoxItem* Check(PropertyGridItem* parent, const char* caption, int code, const char* description) {
    return Add(parent, std::make_unique<CKSTCustomCheckBoxItem>(QString::fromUtf8(caption)), code, description);
}

// Rows show whole numbers by default; a caller that needs fractions, such as the tolerance row,
// switches this off on the returned item.
CKSTCustomSliderItem* Slider(PropertyGridItem* parent, const char* caption, int code, const char* description, int lo,
                             int hi) {
    auto s = std::make_unique<CKSTCustomSliderItem>(QString::fromUtf8(caption), static_cast<float>(lo),
                                                    static_cast<float>(hi), false);
    s->SetSliderRange(lo, hi);
    s->SetPageSize(1);
    s->SetIntegerDisplay(true);
    return Add(parent, std::move(s), code, description);
}

// Buttons are numbered from 1 in list order. The handler compares GetPressedButton with these
// numbers, so in the connections row 1 adds and 2 removes.
CKSTCustom3ButtonBoxItem* Buttons(PropertyGridItem* parent, const char* caption, int code, const char* description,
                                  std::initializer_list<std::pair<QIcon, const char*>> buttons) {
    auto b = std::make_unique<CKSTCustom3ButtonBoxItem>(QString::fromUtf8(caption));
    b->SetIconSize(15, 11);
    b->SetButtonCount(static_cast<int>(buttons.size()));
    int k = 1;
    for (const auto& [icon, tip] : buttons) {
        b->SetButtonIcon(k, icon);
        b->SetButtonTip(k, QString::fromUtf8(tip));
        ++k;
    }
    return Add(parent, std::move(b), code, description);
}

// A colour row with its check box hidden and a text on the swatch serves as a push button. A press
// is told from other changes by WasColorClicked, and the text can change, as Start and Stop do.
CKSTCustomColorCheckBoxItem* SwatchButton(PropertyGridItem* parent, const char* caption, int code,
                                          const char* description, const char* text) {
    auto b = std::make_unique<CKSTCustomColorCheckBoxItem>(QString::fromUtf8(caption));
    b->ShowCheckBox(false);
    b->SetSwatchIndent(true);
    b->SetColor(220, 233, 255);
    b->SetColorText(QString::fromUtf8(text));
    return Add(parent, std::move(b), code, description);
}

// The custom rows have their own EnableItem, so they are tried before the plain SetEnabled. A null
// item is ignored, which lets callers loop over camera slots and code ranges without asking first
// whether a row was built.
void SetEnabledRow(PropertyGridItem* item, bool on) {
    if (item == nullptr) return;
    if (auto* c = dynamic_cast<CKSTCustomGridItem*>(item)) {
        c->EnableItem(on);
    } else if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(item)) {
        e->EnableItem(on);
    } else {
        item->SetEnabled(on);
    }
}

// A missing row or a row of another type reads as unchecked.
bool Checked(PropertyGridItem* item) {
    auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(item);
    return c != nullptr && c->GetCheck();
}

// Returns 0 when the row is not an enum; the entries made here start at 1, so 0 never equals a
// real choice.
int EnumValue(PropertyGridItem* item) {
    auto* e = dynamic_cast<PropertyGridEnumItem*>(item);
    return e != nullptr ? e->GetEnum() : 0;
}

// Two slider classes are tried in turn, because the pairwise tolerance row is handled as a step
// slider and the others as plain sliders. Anything else reads as 0.
float SliderValue(PropertyGridItem* item) {
    if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(item)) return s->GetValue();
    if (auto* s = dynamic_cast<CKSTCustomStepSliderItem*>(item)) return s->GetValue();
    return 0.0f;
}

// The range is tested before the array is read, so a bad slot number counts as a camera not in
// use.
bool CameraInUse(int slot) {
    return slot >= 0 && slot < kMaxSources && CameraSlotInUse[static_cast<size_t>(slot)] != 0;
}

} // namespace

// Returns null while no window is published, so callers have to test the result.
CPropWndVistrel* VistrelPropertyWindow() { return WindowPointer().data(); }

// The references to the core and its calibration and triangulation objects are kept for the
// window's whole life, so the core must outlive it. No rows exist yet after construction; the pane
// calls BuildGrid once the window is published.
CPropWndVistrel::CPropWndVistrel(MainFrameCore& core, QWidget* parent)
    : QWidget(parent),
      core_(core),
      threeD_(core.ThreeD()),
      m_(threeD_.Calibration()),
      t_(threeD_.Triangulation()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    layout->addWidget(grid_);
    connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnItemValueChanged(item); });
    // While a calibration runs its steps' texts go into the status item.
    steps_ = new QTimer(this);
    connect(steps_, &QTimer::timeout, this, [this] { FollowCalibration(); });
    // The timer runs for as long as the window lives, not just during a calibration, because the
    // same tick also notices the sources being armed and disarmed.
    steps_->start(kStepFollowMs);
    ApplyGridTheme();
}

CPropWndVistrel::~CPropWndVistrel() {
    // Another window may have been published in the meantime; its pointer must stay.
    if (WindowPointer().data() == this) WindowPointer() = nullptr;
    // The rows go while the window is whole: a selection moving as the tree is torn down reaches
    // the connection rows, which call back into the window.
    QObject::disconnect(grid_, nullptr, this, nullptr);
    grid_->ResetContent();
}

PropertyGridItem* CPropWndVistrel::FindItem(uint32_t id) const { return grid_->FindItem(id); }
// Gives null for a row that is not in the grid, for example the side row of an unused camera, so
// callers test the result or cast it with dynamic_cast, which passes null on.
PropertyGridItem* CPropWndVistrel::Item(int code, int index) const { return grid_->FindItem(Id(code, index)); }

void CPropWndVistrel::Repaint() { grid_->Tree()->viewport()->update(); }

void CPropWndVistrel::Enable(int code, bool on, int index) { SetEnabledRow(Item(code, index), on); }

// Only the hidden flag changes; whether the row takes input is kept separately by Enable.
void CPropWndVistrel::Show(int code, bool on, int index) {
    if (PropertyGridItem* i = Item(code, index)) i->SetHidden(!on);
}

// The colour carries the verdict: black text on green for good, on red otherwise. An empty text
// with false, as used while building, gives a plain red field until the fill functions write the
// real state.
void CPropWndVistrel::SetStatus(int code, const char* text, bool good) {
    PropertyGridItem* i = Item(code);
    if (i == nullptr) return;
    i->SetValue(QString::fromUtf8(text));
    i->SetTextColor(Qt::black);
    i->SetBackColor(good ? kGreen : kRed);
    i->InvalidateItem();
}

// ------------------------------------------------------------------ building

void CPropWndVistrel::BuildGrid() {
    // While this counter is above zero OnItemValueChanged ignores changes, so the defaults set on
    // new rows are not written into the settings. It is a counter and not a flag because calls
    // nest: FillSettingsValues raises it and then calls UpdateToleranceRange, which raises it
    // again.
    ++filling_;
    grid_->ResetContent();
    // The old index belonged to rows that have just been removed.
    selectedConnection_ = -1;
    BuildCalibrationGroup();
    BuildSettingsGroup();
    --filling_;
    // The order matters: values need the rows, visibility depends on the settings, and the lock
    // comes last because FillSettingsValues enables rows by calibration state and would otherwise
    // undo it.
    FillCalibrationValues();
    FillSettingsValues();
    UpdateVisibility();
    if (lockedAll_) UpdateCalibState(true);
    Repaint();
}

void CPropWndVistrel::ClearGrid() { grid_->ResetContent(); }

// Builds the rows for both video modes and both calibration types at once; UpdateVisibility later
// hides those that do not apply, so a change of mode or type needs no rebuild.
void CPropWndVistrel::BuildCalibrationGroup() {
    PropertyGridItem* cat = grid_->AddCategory(QStringLiteral("3D Calibration"));
    cat->SetID(Id(kCalibration));
    cat->SetDescription(QStringLiteral("3D calibration"));
    // This row and the text row below share a caption. UpdateVisibility shows the choice with live
    // cameras and the text otherwise, so just one of them is seen.
    Enum(cat, "Type", kType, "Type of 3D calibration (single-reference or multi-reference)",
         {"Single-Ref", "Multi-Ref (use Side A only)"});
    Text(cat, "Type", kTypeText, "Type of 3D calibration");
    {
        auto e = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Grid in Use"), 1);
        // Grid k gets the value k + 1, in line with the other choice rows; the change handler
        // searches the entries to turn the value back into k.
        for (int k = 0; k < CVistrel::kGridChoices; ++k) e->AddConstraint(QString::fromUtf8(CVistrel::GridName(k)), k + 1);
        e->SetEnum(1);
        Add(cat, std::move(e), kGridInUse, "Number of squares and pattern size in 3D calibration grid)");
    }
    Check(cat, "Quality Prompts", kQualityPrompts, "If checked quality prompts and results will be shown for each camera.");
    Buttons(cat, "Load from ZKL File", kLoadZkl, "Load 3D calibration from ZKL file",
            {{Icon(QStyle::SP_DialogOpenButton), "Load 3D calibration from ZKL file"}});
    Buttons(cat, "Save to ZKL File", kSaveZkl, "Save 3D calibration to ZKL file",
            {{Icon(QStyle::SP_DialogSaveButton), "Save 3D calibration to ZKL file"}});
    SwatchButton(cat, "Start", kStart, "Start 3D calibration procedure from video cameras", "Start");
    Text(cat, "Status", kStatus, "Current 3D calibration status");
    SetStatus(kStatus, "", false);
    PropertyGridItem* ref = Group(cat, "Reference Frame", kReferenceFrame, "Reference frame properties");
    Slider(ref, "Snapshot Delay, s", kRefDelay,
           "Time delay between reference frame and set of single cameras calibration steps", 1, 30);
    // The choice decides which of the next two rows is shown: the trial limit when switching by
    // number, or the Next button when the user switches.
    Enum(ref, "Switch to Next Pair", kRefSwitch, "Switching between pairs of cameras at multi-reference calibration)",
         {"By Trials Number", "By User"});
    Slider(ref, "   Max N Trials", kRefTrials,
           "Number of reference trials for each pair of cameras, unless successful or user selects the next pair", 1, 20);
    SwatchButton(ref, "   Next Pair", kRefNext, "Switch to the next pair of video cameras if possible", "Next");
    Check(ref, "Grid is Vertical", kVertical,
          "Check to adjust axes during reconstruction - if reference frame was oriented vertically.");
    ref->Expand();
    PropertyGridItem* cams = Group(cat, "Camera Calibration", kCameraCalibration, "Camera calibration");
    Slider(cams, "Snapshot Delay, s", kFrameDelay, "Time delay between sequential grid positions (s)", 1, 30);
    Slider(cams, "Snapshots Required", kSnapshots, "Number of snapshots required for calibration of each camera", 3, 25);
    Check(cams, "Pairwise Calibration", kPairwise, "If checked pairwise calibration of cameras will be taken.");
    Enum(cams, "Switch to Next Pair", kPairSwitch, "Switching between pairs of cameras at pairwise calibration)",
         {"By Trials Number", "By User"});
    Slider(cams, "   Max N Trials", kPairTrials,
           "Number of trials for each pair of cameras, unless successful or user selects the next pair", 1, 20);
    SwatchButton(cams, "   Next Pair", kPairNext, "Switch to the next pair of video cameras if possible", "Next");
    cams->Expand();
    PropertyGridItem* sides = Group(cat, "Camera is on the", kSides, "3D reconstruction settings");
    for (int i = 0; i < kMaxSources; ++i) {
        // Unused slots get no row, but the index stays the slot number and not the row's position:
        // with slots 0 and 2 in use, the rows read "Camera 1" and "Camera 3" and carry the indices
        // 0 and 2.
        if (!CameraInUse(i)) continue;
        Enum(sides, platform::FormatC("Camera %d", i + 1).c_str(), kSide,
             "Sets where the camera is located relative to the plane of the calibration board)", {"Side A", "Side B"}, i);
    }
    sides->Expand();
    cat->Expand();
}

// Replaces just the side rows when the set of running cameras changes, leaving the rest of the
// grid and its expanded state alone. Before the grid is built there is no group, and nothing
// happens.
void CPropWndVistrel::RebuildCameraItems() {
    PropertyGridItem* sides = Item(kSides);
    if (sides == nullptr) return;
    ++filling_;
    sides->RemoveChildren();
    for (int i = 0; i < kMaxSources; ++i) {
        if (!CameraInUse(i)) continue;
        auto* e = Enum(sides, platform::FormatC("Camera %d", i + 1).c_str(), kSide,
                       "Sets where the camera is located relative to the plane of the calibration board)",
                       {"Side A", "Side B"}, i);
        // New rows start on side A, so the stored side has to be put in here.
        e->SetEnum(m_.GetSideB(i) ? 2 : 1);
    }
    sides->Expand();
    --filling_;
    Repaint();
}

void CPropWndVistrel::BuildSettingsGroup() {
    PropertyGridItem* cat = grid_->AddCategory(QStringLiteral("3D Settings"));
    cat->SetID(Id(kSettings));
    cat->SetDescription(QStringLiteral("3D settings"));
    PropertyGridItem* rec = Group(cat, "3D Reconstruction", kReconstruction, "3D reconstruction settings");
    Enum(rec, "2D Data Source", kDataSource, "Select source of 2-dimensional data for 3D reconstruction.",
         {"From AVI Files", "From DVT Files"});
    Check(rec, "Use Pairwise Calibration", kUsePairwise,
          "If checked pairwise calibration data will be used in 3D reconstruction procedure.");
    // The range of 1 to 15 is only a start; UpdateToleranceRange sets it by the square size of the
    // grid in use.
    auto* tol = Slider(rec, "Tolerance, mm", kTolerance, "Adjusts 3D reconstruction tolerance.", 1, 15);
    tol->SetIntegerDisplay(false);
    // Both tolerance rows start hidden; ShowToleranceItems then shows the one that fits the
    // pairwise setting.
    tol->SetHidden(true);
    auto* ptol = Add(rec, std::make_unique<CKSTCustomFloatValueSliderItem>(QStringLiteral("Pairwise Tolerance")),
                     kPairTolerance, "Adjusts 3D reconstruction tolerance.");
    ptol->SetHidden(true);
    SwatchButton(rec, "Start", kStartRecon, "Starts offline 3D reconstruction procedure", "Start");
    Buttons(rec, "Load from DV3 File", kLoadDv3, "Load 3D reconstruction data from DV3 file",
            {{Icon(QStyle::SP_DialogOpenButton), "Load 3D reconstruction data from DV3 file"}});
    Check(rec, "Record DV3 File", kRecordDv3, "If selected a DV3 file containing 3D reconstruction data will be recorded");
    Text(rec, "Status", kReconStatus, "Current 3D reconstruction status");
    SetStatus(kReconStatus, "", false);
    rec->Expand();
    PropertyGridItem* vis = Group(cat, "3D Visualizations", kVisualisation, "3D visualization settings");
    Check(vis, "Trajectory", kTrajectory,
          "If selected, 3D trajectory will be displayed in 3D View window during reconstruction.");
    // The formatted string is a temporary that lasts until the call ends, which is long enough
    // because Add converts it to a QString before returning.
    Slider(vis, "Point Radius (arb. units)", kPointRadius,
           platform::FormatC("Adjusts point radius between 1 and %d arbitrary units.", 20).c_str(), 1, 20);
    Slider(vis, "Connections Width", kConnWidth, "Adjusts connections width between 1 and 5.", 1, 5);
    vis->Expand();
    PropertyGridItem* conn = Group(cat, "3D Marker Connections", kConnGroup, "Connections between 3D markers");
    BuildConnectionItems(conn);
    conn->Expand();
    cat->Expand();
}

// Also called by RemoveSelectedConnection to make the group's children anew, so it must create
// every child of the group, not just the connection rows.
void CPropWndVistrel::BuildConnectionItems(PropertyGridItem* group) {
    Check(group, "Connect markers", kConnect, "If checked markers will be connected in the view for 3D reconstruction.");
    Buttons(group, "Add/Remove Connection", kAddRemove, "Add or remove connection between 3D markers",
            {{Icon(QStyle::SP_FileDialogNewFolder), "Add new 3D connection"},
             {Icon(QStyle::SP_TrashIcon), "Remove existing 3D connection"}});
    const CMrkConnect& c = t_.Connections();
    for (int i = 0; i < c.GetCount(); ++i) AddConnectionItems(group, i);
    if (PropertyGridItem* b = Item(kAddRemove)) b->SetValue(QString::number(c.GetCount()));
}

// The connection must already be in the list at position i, since its name, colour and id are read
// from there. The position becomes the index of all four rows made here: name, colour and both
// markers.
void CPropWndVistrel::AddConnectionItems(PropertyGridItem* group, int i) {
    CMrkConnect& c = t_.Connections();
    // The row with the add and remove buttons shows the number of connections; as rows are added
    // in order, that is i + 1 at this point.
    if (PropertyGridItem* b = Item(kAddRemove)) b->SetValue(QString::number(i + 1));
    // The caption comes from the connection's own id and not from its position, so it keeps its
    // number when an earlier connection is removed. The callback, however, captures the position,
    // which is why rows must be made again once positions shift.
    auto name = std::make_unique<ConnectionNameItem>(QString::fromStdString(platform::FormatC("3D Connection %d", c.GetId(i) + 1)),
                                                     [this, i] { selectedConnection_ = i; });
    name->SetValue(QString::fromStdString(c.GetName(i)));
    name->SetMaxLength(kMaxConnectionName);
    PropertyGridItem* row = Add(group, std::move(name), kConnection, nullptr, i);
    auto colour = std::make_unique<CKSTCustomColorCheckBoxItem>(QStringLiteral("Color"));
    colour->ShowCheckBox(false);
    uint8_t r = 0, g = 0, b = 0;
    c.GetColor(i, r, g, b);
    colour->SetColor(r, g, b);
    Add(row, std::move(colour), kConnColour, "Connection color.", i);
    for (const int code : {kMarker1, kMarker2}) {
        auto e = std::make_unique<CKSTCustomEnumItem>(QString::fromUtf8(code == kMarker1 ? "Marker 1" : "Marker 2"), 1);
        e->AddConstraint(QStringLiteral("N/A"), 1);
        // Value 1 stands for no marker and marker k has value k + 1, while the list stores points
        // from 0. So "Mrk 3" has value 4 and is stored as point 2, two less than the value.
        for (int k = 1; k <= 12; ++k) e->AddConstraint(QStringLiteral("Mrk %1").arg(k), k + 1);
        e->SetEnum(1);
        Add(row, std::move(e), code, nullptr, i);
    }
    row->Expand();
}

// ------------------------------------------------------------------ filling

void CPropWndVistrel::Refresh() {
    // The connections came from elsewhere (a settings file, an overlay): their rows are made anew.
    const CMrkConnect& c = t_.Connections();
    // The rows fit the list when none exists one past its end and one exists for each position.
    // With two connections, index 2 must be missing and indices 0 and 1 present.
    bool rowsMatch = Item(kConnection, c.GetCount()) == nullptr;
    for (int i = 0; rowsMatch && i < c.GetCount(); ++i) rowsMatch = Item(kConnection, i) != nullptr;
    if (!rowsMatch) {
        // BuildGrid also fills the values, sets visibility and applies the lock again, so nothing
        // is left to do here.
        BuildGrid();
        return;
    }
    // A camera started or stopped since the rows were made: its side row follows.
    bool camerasChanged = false;
    // A slot differs when it has a row but no running camera, or a running camera but no row.
    // Before the first calibration group is built no slot has a row.
    for (int i = 0; i < kMaxSources; ++i) camerasChanged |= (Item(kSide, i) != nullptr) != CameraInUse(i);
    if (camerasChanged) RebuildCameraItems();
    FillCalibrationValues();
    FillSettingsValues();
    UpdateVisibility();
    // Filling has just enabled some rows by calibration state, so while the sources are armed the
    // lock has to be put back.
    if (lockedAll_) UpdateCalibState(true);
    Repaint();
}

void CPropWndVistrel::FillCalibrationValues() {
    // Keeps the writes below from coming back through OnItemValueChanged; a write to the grid row
    // taken as an edit would discard the calibration.
    ++filling_;
    if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(Item(kType))) e->SetEnum(m_.IsMultiRef() ? 2 : 1);
    if (PropertyGridItem* i = Item(kTypeText)) i->SetValue(m_.IsMultiRef() ? QStringLiteral("Multi-Ref") : QStringLiteral("Single-Ref"));
    // Only a board of 7 by 4 is matched to a grid choice; with other dimensions the row keeps what
    // it showed.
    if (m_.GetBoardWidth() == 7 && m_.GetBoardHeight() == 4) {
        const float s = m_.GetSquareSize();
        // The first limit above the square size picks the entry. A size of 12 fails the tests for
        // 7 and 11 and passes the one for 15, giving entry 3; sizes of 100 and more give entry 7.
        const int v = s < 7 ? 1 : s < 11 ? 2 : s < 15 ? 3 : s < 20 ? 4 : s < 40 ? 5 : s < 100 ? 6 : 7;
        if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(Item(kGridInUse))) e->SetEnum(v);
    }
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kQualityPrompts))) c->SetCheck(m_.GetMeasureSnapshotQuality());
    if (PropertyGridItem* i = Item(kLoadZkl)) i->SetValue(QString::fromStdString(m_.GetFileName()));
    const bool calibrating = m_.IsCalibrating();
    if (auto* b = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(kStart))) b->SetColorText(calibrating ? QStringLiteral("Stop") : QStringLiteral("Start"));
    // During a calibration the status row belongs to FollowCalibration, which writes the current
    // step's text; writing here would overwrite it.
    if (!calibrating) {
        if (m_.IsCalibrated()) {
            SetStatus(kStatus, "Calibrated", true);
        } else {
            SetStatus(kStatus, "Uncalibrated", false);
        }
    }
    // A row that is missing or not a plain slider is passed over.
    const auto slider = [this](int code, int v) {
        if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(Item(code))) s->SetValue(static_cast<float>(v));
    };
    slider(kRefDelay, m_.GetRefFrameDelay());
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kVertical))) c->SetCheck(m_.GetVerticalReference());
    slider(kSnapshots, m_.GetCalibFrameCount());
    slider(kFrameDelay, m_.GetCalibFrameDelay());
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kPairwise))) c->SetCheck(m_.GetPairwiseCalib());
    if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(Item(kPairSwitch))) e->SetEnum(m_.GetUseAllTrialsForPairwise() ? 1 : 2);
    slider(kPairTrials, m_.GetPairwiseTrialCount());
    for (int i = 0; i < kMaxSources; ++i)
        if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(Item(kSide, i))) e->SetEnum(m_.GetSideB(i) ? 2 : 1);
    if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(Item(kRefSwitch))) e->SetEnum(m_.GetPairTrialsByNumber() ? 1 : 2);
    slider(kRefTrials, m_.GetMaxPairTrials());
    --filling_;
}

// The ray tolerance and the pairwise tolerance exclude each other, so one call switches both rows.
void CPropWndVistrel::ShowToleranceItems(bool pairwise) {
    Show(kTolerance, !pairwise);
    Show(kPairTolerance, pairwise);
}

void CPropWndVistrel::UpdateToleranceRange() {
    auto* tol = dynamic_cast<CKSTCustomSliderItem*>(Item(kTolerance));
    if (tol == nullptr) return;
    // Larger squares allow a wider tolerance: a size of 25 leaves the top at 15, a size of 50
    // raises it to 40 and a size of 120 to 80.
    const float s = m_.GetSquareSize();
    int top = 15;
    if (s > 100.0f) {
        top = 80;
    } else if (s > 40.0f && s < 100.0f) {
        top = 40;
    }
    // Changes the stored setting and not just the row: after a change to a smaller grid, a
    // tolerance of 30 with a top of 15 becomes 15, so the slider and the triangulation agree.
    if (top < 80 && t_.GetRayTolerance() > top) t_.SetRayTolerance(top);
    ++filling_;
    // The limits are set before the value and the position, so that these are placed on the new
    // scale.
    tol->SetRange(1.0f, static_cast<float>(top));
    tol->SetSliderRange(1, top);
    tol->SetValue(static_cast<float>(t_.GetRayTolerance()));
    tol->SetSliderPos(static_cast<int>(t_.GetRayTolerance()));
    --filling_;
    tol->InvalidateItem();
}

void CPropWndVistrel::FillSettingsValues() {
    ++filling_;
    // Each fill forgets the selected connection, so Remove works only on a row selected since the
    // last fill.
    selectedConnection_ = -1;
    const bool calibrated = m_.IsCalibrated();
    const bool pairwiseData = m_.HasPairwiseCalib();
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kRecordDv3))) {
        c->SetCheck(t_.GetRecordOnline());
        // Recording 3D data makes sense only with a calibration, so the row stays disabled until
        // there is one.
        c->EnableItem(calibrated);
    }
    SetStatus(kReconStatus, t_.Has3DData() ? "Ready" : "Not ready", t_.Has3DData());
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kUsePairwise))) {
        c->SetCheck(t_.GetUsePairwise());
        c->EnableItem(pairwiseData);
    }
    ShowToleranceItems(t_.GetUsePairwise());
    UpdateToleranceRange();
    if (auto* p = dynamic_cast<CKSTCustomStepSliderItem*>(Item(kPairTolerance))) p->SetValue(static_cast<float>(t_.GetEpipolarTolerance()));
    // Has to follow the pairwise row's own filling above, because a side B camera overrules the
    // check mark and the enabled state set there.
    if (m_.HasSideBCamera()) {
        ApplySideBEffects();
    } else if (pairwiseData) {
        Enable(kUsePairwise, true);
    }
    if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(Item(kDataSource))) e->SetEnum(t_.GetDataSource() == 1 ? 2 : 1);
    if (PropertyGridItem* i = Item(kLoadDv3)) i->SetValue(QString());
    const KST_VisualizStruct3D& v = VisualizRecord3D();
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kTrajectory))) c->SetCheck(v.showTrajectory);
    if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(Item(kPointRadius))) s->SetValue(static_cast<float>(v.GetPointSizeLevel()));
    // The width is cut to a whole number before it goes to the slider, so 2.7 is shown as 2.
    if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(Item(kConnWidth))) s->SetValue(static_cast<float>(static_cast<int>(v.connectionWidth)));
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kConnect))) c->SetCheck(v.connectPoints);
    const CMrkConnect& c = t_.Connections();
    for (int i = 0; i < c.GetCount(); ++i) {
        uint8_t r = 0, g = 0, b = 0;
        c.GetColor(i, r, g, b);
        if (auto* s = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(kConnColour, i))) s->SetColor(r, g, b);
        // The inverse of the change handler: a negative point shows as entry 1, "N/A", and point 0
        // as entry 2, "Mrk 1".
        if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(Item(kMarker1, i))) e->SetEnum(c.GetFirstPoint(i) < 0 ? 1 : c.GetFirstPoint(i) + 2);
        if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(Item(kMarker2, i))) e->SetEnum(c.GetSecondPoint(i) < 0 ? 1 : c.GetSecondPoint(i) + 2);
    }
    --filling_;
}

// A camera on side B of the board cannot use the pairwise calibration.
void CPropWndVistrel::ApplySideBEffects() {
    // This alters the triangulation setting itself. As FillSettingsValues calls this function,
    // merely refreshing the rows can switch pairwise use off.
    t_.SetUsePairwise(false);
    // Clearing the check mark must not be handled as a user's edit. When called from
    // FillSettingsValues the counter is already raised, and it returns to that level below.
    ++filling_;
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kUsePairwise))) c->SetCheck(false);
    --filling_;
    ShowToleranceItems(false);
    Enable(kUsePairwise, false);
}

// Decides by video mode, calibration type and the two switching modes. It reads the stored
// settings, not the rows, so settings have to be changed before it is called. It never enables or
// disables a row.
void CPropWndVistrel::UpdateVisibility() {
    const bool cameras = VideoConfig == kConfigCameras;
    const bool multi = m_.IsMultiRef();
    for (const int code : {kType, kGridInUse, kQualityPrompts, kStart, kRefDelay, kFrameDelay, kSnapshots, kPairSwitch})
        Show(code, cameras);
    Show(kTypeText, !cameras);
    Show(kSaveZkl, !cameras);
    const bool pairByTrials = m_.GetUseAllTrialsForPairwise();
    // With cameras, one of these two rows is shown: the trial limit or the Next button. Without
    // cameras both are hidden.
    Show(kPairTrials, cameras && pairByTrials);
    Show(kPairNext, cameras && !pairByTrials);
    // Sides are chosen only for single-reference calibration; the multi-reference type uses side A
    // alone, as its entry in the type row says.
    Show(kSides, cameras && !multi);
    Show(kRefSwitch, cameras && multi);
    const bool refByTrials = m_.GetPairTrialsByNumber();
    Show(kRefTrials, cameras && multi && refByTrials);
    Show(kRefNext, cameras && multi && !refByTrials);
    // Offline reconstruction works from files, so its rows are hidden with live cameras, where the
    // DV3 recording row takes their place.
    for (const int code : {kDataSource, kStartRecon, kLoadDv3, kReconStatus}) Show(code, !cameras);
    Show(kRecordDv3, cameras);
    ShowToleranceItems(t_.GetUsePairwise());
    grid_->ScheduleLayout();
}

// ------------------------------------------------------------------ locking

void CPropWndVistrel::UpdateCalibState(bool lockAll) {
    // Locks the set-up for two cases. With lockAll false a calibration is running, and Start, now
    // reading Stop, and the Next buttons stay usable; with lockAll true the sources are armed and
    // those are locked too. Rows that affect only the look of the view, such as trajectory, point
    // radius and connection colour, are left alone.
    for (const int code : {kType, kGridInUse, kLoadZkl, kSaveZkl, kRefDelay, kVertical, kSnapshots, kFrameDelay, kPairwise,
                           kPairSwitch, kPairTrials, kRefSwitch, kRefTrials, kQualityPrompts})
        Enable(code, false);
    if (PropertyGridItem* i = Item(kTypeText)) i->SetReadOnly(true);
    // Every slot is tried; those without a row are ignored by SetEnabledRow.
    for (int i = 0; i < kMaxSources; ++i) Enable(kSide, false, i);
    for (const int code : {kStart, kRefNext, kPairNext}) Enable(code, !lockAll);
    for (const int code : {kRecordDv3, kUsePairwise, kTolerance, kPairTolerance, kStartRecon, kLoadDv3, kConnect, kAddRemove})
        Enable(code, false);
    Enable(kDataSource, true);
    const CMrkConnect& c = t_.Connections();
    for (int i = 0; i < c.GetCount(); ++i) {
        Enable(kMarker1, false, i);
        Enable(kMarker2, false, i);
    }
    Repaint();
}

void CPropWndVistrel::UpdateStatusItems() {
    // Covers the group rows and all calibration rows in one sweep of consecutive codes, undoing
    // the lock of UpdateCalibState.
    for (int code = kCalibration; code <= kSides; ++code) Enable(code, true);
    if (PropertyGridItem* i = Item(kTypeText)) i->SetReadOnly(false);
    for (int i = 0; i < kMaxSources; ++i) Enable(kSide, true, i);
    // These two depend on the calibration data, so they are not simply switched on like the
    // others.
    Enable(kRecordDv3, m_.IsCalibrated());
    Enable(kUsePairwise, m_.HasPairwiseCalib());
    for (const int code : {kTolerance, kPairTolerance, kDataSource, kStartRecon, kLoadDv3, kConnect, kAddRemove})
        Enable(code, true);
    const CMrkConnect& c = t_.Connections();
    for (int i = 0; i < c.GetCount(); ++i) {
        Enable(kMarker1, true, i);
        Enable(kMarker2, true, i);
    }
    Repaint();
}

void CPropWndVistrel::FollowCalibration() {
    const bool calibrating = m_.IsCalibrating();
    if (calibrating) {
        const std::string& text = threeD_.Steps().GetStatusText();
        // The row is written only when the text differs, so the timer does not repaint it on each
        // tick. An empty step text leaves the previous one standing.
        if (PropertyGridItem* i = Item(kStatus); i != nullptr && !text.empty() && i->Value() != QString::fromStdString(text)) {
            i->SetValue(QString::fromStdString(text));
            i->InvalidateItem();
        }
    }
    wasCalibrating_ = calibrating;
    FollowArming(calibrating);
}

void CPropWndVistrel::FollowArming(bool calibrating) {
    // While the sources are armed nothing of the 3D set-up may change, not even a calibration's
    // start or its next pair; once disarmed the window takes input as the calibration state allows.
    const bool armed = core_.Control().IsArmed();
    // Acts only when the armed state changes. Rows changed in between are therefore not corrected
    // by the next tick, which is why BuildGrid and Refresh apply the lock themselves.
    if (armed == lockedAll_) return;
    lockedAll_ = armed;
    if (armed) {
        UpdateCalibState(true);
    } else if (calibrating) {
        // Disarmed during a calibration: the set-up rows stay locked, but Start and the Next
        // buttons work again.
        UpdateCalibState(false);
    } else {
        UpdateStatusItems();
    }
}

void CPropWndVistrel::contextMenuEvent(QContextMenuEvent* event) {
    // One entry, whose command the per-source window carries out; this window offers it only.
    auto* menu = new QMenu(this);
    // popup returns before the user has chosen, so the menu has to outlive this function; it
    // deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("PropWndVistrelMenu"));
    menu->addAction(QStringLiteral("Copy Settings to All Sources"))->setData(kCmdCopySettingsToAllSources);
    contextMenu_ = menu;
    menu->popup(event->globalPos());
    event->accept();
}

// Takes the toolkit's current theme each time, so the constructor and the pane's theme hint can
// share it.
void CPropWndVistrel::ApplyGridTheme() {
    grid_->SetTheme(CMorvGridPane::GridThemeFor(GetToolkitTheme()));
}

// Drops the calibrated flag, the pairwise flag, the data and the file name together, so that none
// of them still speaks for a calibration that no longer holds. Called when the grid type or a
// camera's side changes; without a calibration it does nothing.
void CPropWndVistrel::Uncalibrate() {
    if (!m_.IsCalibrated()) return;
    SetStatus(kStatus, "Uncalibrated", false);
    m_.SetCalibrated(false);
    m_.SetHasPairwiseCalib(false);
    m_.ReleaseCalibrationData();
    m_.SetFileName("");
    if (PropertyGridItem* i = Item(kLoadZkl)) i->SetValue(QString());
}

// ------------------------------------------------------------------ changes

void CPropWndVistrel::OnItemValueChanged(PropertyGridItem* item) {
    // Values written by code raise the counter first and end here; only a user's edit goes on.
    if (filling_ > 0 || item == nullptr) return;
    // Takes apart what Id packed: the low half selects the case, the high half is the camera slot
    // or connection position, and 0 for rows that exist once.
    const int code = static_cast<int>(PairItemIdLow(item->GetID()));
    const int index = static_cast<int>(PairItemIdHigh(item->GetID()));
    const auto intValue = [item] { return static_cast<int>(SliderValue(item)); };
    auto* swatch = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
    // A colour row can report a change without having been pressed, so the button cases act only
    // when this is true.
    const bool pressed = swatch != nullptr && swatch->WasColorClicked();
    auto* buttons = dynamic_cast<CKSTCustom3ButtonBoxItem*>(item);
    switch (code) {
    case kType:
        // Entry 2, multi-reference, is stored as type 1, and everything else as type 0.
        m_.SetCalibType(EnumValue(item) == 2 ? 1 : 0);
        UpdateVisibility();
        FillCalibrationValues();
        FillSettingsValues();
        UpdateVisibility();
        break;
    case kGridInUse: {
        auto* e = static_cast<PropertyGridEnumItem*>(item);
        // Finds the entry whose value was chosen and passes its position, so the grid index does
        // not depend on how the values are numbered.
        for (int k = 0; k < e->ConstraintCount(); ++k)
            if (e->ConstraintData(k) == e->GetEnum()) m_.SetGridSize(k);
        // A calibration made with another grid does not fit the new one, and the new square size
        // calls for another tolerance range.
        Uncalibrate();
        UpdateToleranceRange();
        break;
    }
    case kQualityPrompts: m_.SetMeasureSnapshotQuality(Checked(item)); break;
    case kLoadZkl: LoadCalibrationFile(); break;
    case kSaveZkl: SaveCalibrationFile(); break;
    case kStart:
        if (pressed) StartOrStopCalibration();
        break;
    case kRefDelay: m_.SetRefFrameDelay(intValue()); break;
    case kVertical: m_.SetVerticalReference(Checked(item)); break;
    case kRefSwitch: {
        const bool byTrials = EnumValue(item) == 1;
        // The mode and the limit are stored by one call, so the half that did not change is read
        // back and passed along; kRefTrials below does the reverse.
        m_.SetPairTrials(byTrials, m_.GetMaxPairTrials());
        Show(kRefTrials, byTrials);
        Show(kRefNext, !byTrials);
        break;
    }
    case kRefTrials: m_.SetPairTrials(m_.GetPairTrialsByNumber(), intValue()); break;
    case kRefNext:
        // This only raises a request on the calibration object; the switch to the next pair is not
        // made here.
        if (pressed) m_.Set(CVistrel::kUserNextPair, true);
        break;
    case kFrameDelay: m_.SetCalibFrameDelay(intValue()); break;
    case kSnapshots: m_.SetCalibFrameCount(intValue()); break;
    case kPairwise: m_.SetPairwiseCalib(Checked(item)); break;
    case kPairSwitch: {
        const bool byTrials = EnumValue(item) == 1;
        m_.SetUseAllTrialsForPairwise(byTrials);
        Show(kPairTrials, byTrials);
        Show(kPairNext, !byTrials);
        break;
    }
    case kPairTrials: m_.SetPairwiseTrialCount(intValue()); break;
    case kPairNext:
        if (pressed) m_.Set(CVistrel::kUserNextPairwise, true);
        break;
    case kSide: OnCameraSideChanged(index, EnumValue(item) == 2); break;
    // Entry 1, AVI files, is stored as source 0 and entry 2, DVT files, as source 1;
    // FillSettingsValues maps them back.
    case kDataSource: t_.SetDataSource(EnumValue(item) == 1 ? 0 : 1); break;
    case kUsePairwise:
        t_.SetUsePairwise(Checked(item));
        ShowToleranceItems(Checked(item));
        break;
    case kTolerance: t_.SetRayTolerance(SliderValue(item)); break;
    case kPairTolerance: t_.SetEpipolarTolerance(SliderValue(item)); break;
    case kStartRecon:
        if (pressed) StartReconstruction();
        break;
    case kLoadDv3: LoadReconstructionFile(); break;
    case kRecordDv3: t_.SetRecordOnline(Checked(item)); break;
    case kTrajectory:
        VisualizRecord3D().showTrajectory = Checked(item);
        RedrawView();
        break;
    case kPointRadius:
        // The slider gives a level, which the record turns into a size; the view is given that
        // size and not the level. Without a view the record still keeps the setting.
        VisualizRecord3D().SetPointSizeLevel(intValue());
        if (CGLView* v = OpenGLView()) {
            v->SetSphereRadius(VisualizRecord3D().pointSize);
            v->RedrawNow();
        }
        break;
    case kConnWidth:
        VisualizRecord3D().connectionWidth = static_cast<float>(intValue());
        if (CGLView* v = OpenGLView()) {
            v->SetLineWidth(VisualizRecord3D().connectionWidth);
            v->RedrawNow();
        }
        break;
    case kConnect:
        VisualizRecord3D().connectPoints = Checked(item);
        RedrawView();
        break;
    case kAddRemove:
        if (buttons != nullptr && buttons->GetPressedButton() == 1) {
            AddConnection();
        } else if (buttons != nullptr && buttons->GetPressedButton() == 2) {
            RemoveSelectedConnection();
        }
        // Adding or removing a connection changes the picture only while connections are drawn.
        if (VisualizRecord3D().connectPoints) RedrawView();
        break;
    case kConnection: RenameConnection(item, index); break;
    case kConnColour: RecolourConnection(item, index); break;
    case kMarker1:
        // The position is checked against the list before writing. Subtracting 2 turns "Mrk 1",
        // entry 2, into point 0 and "N/A", entry 1, into -1, which the fill reads as no marker.
        if (index < t_.Connections().GetCount()) t_.Connections().SetFirstPoint(index, EnumValue(item) - 2);
        break;
    case kMarker2:
        if (index < t_.Connections().GetCount()) t_.Connections().SetSecondPoint(index, EnumValue(item) - 2);
        break;
    default: break;
    }
    Repaint();
}

void CPropWndVistrel::OnCameraSideChanged(int camera, bool sideB) {
    m_.SetSideB(camera, sideB);
    if (sideB || m_.HasSideBCamera()) {
        ApplySideBEffects();
    } else if (m_.HasPairwiseCalib()) {
        Enable(kUsePairwise, false);
    }
    // The calibration was computed for the old placement, so it is dropped whichever side was
    // chosen.
    Uncalibrate();
}

void CPropWndVistrel::RedrawView() {
    if (CGLView* v = OpenGLView()) v->RedrawNow();
}

// One button does both jobs, decided by the calibration's state and not by the button's text, so
// the text has to be kept in step on both paths.
void CPropWndVistrel::StartOrStopCalibration() {
    auto* start = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(kStart));
    if (m_.IsCalibrating()) {
        if (start != nullptr) start->SetColorText(QStringLiteral("Start"));
        threeD_.StopCalibration();
        SetStatus(kStatus, "Uncalibrated", false);
        UpdateStatusItems();
        return;
    }
    FileDialogRequest r;
    r.defaultExtension = "zkl";
    r.filter = kCalibFilter;
    r.folder = core_.DataFolder();
    const std::optional<std::string> path = Prompts().AskSaveFile(r);
    // The target file is asked for before anything starts, since StartCalibration takes its path;
    // cancelling leaves the state and the rows as they were.
    if (!path) return;
    if (platform::FileResult res = threeD_.StartCalibration(*path); !res) {
        // On failure the function returns before any row is changed, so the set-up stays open for
        // input and the button still reads Start.
        Prompts().ShowMessage(res.message(), PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    if (PropertyGridItem* i = Item(kLoadZkl)) i->SetValue(QString());
    if (start != nullptr) start->SetColorText(QStringLiteral("Stop"));
    SetStatus(kStatus, "Uncalibrated", false);
    // Locks the set-up for the run but keeps the Start row enabled, as it now serves to stop it.
    UpdateCalibState(false);
}

void CPropWndVistrel::LoadCalibrationFile() {
    FileDialogRequest r;
    r.defaultExtension = "zkl";
    r.filter = kCalibFilter;
    r.folder = core_.DataFolder();
    const std::optional<std::string> path = Prompts().AskOpenFile(r);
    if (!path) return;
    threeD_.LoadCalibrationFile(*path);
    if (PropertyGridItem* i = Item(kLoadZkl)) i->SetValue(QString::fromStdString(m_.GetFileName()));
    // The fills read everything back from the calibration and triangulation objects, and
    // visibility comes after them because it depends on the calibration type.
    FillCalibrationValues();
    FillSettingsValues();
    UpdateVisibility();
}

void CPropWndVistrel::SaveCalibrationFile() {
    // Checked before the file dialog, so the user is not asked for a name when there is nothing to
    // write.
    if (!m_.IsCalibrated()) {
        Prompts().ShowMessage("System is uncalibrated. No calibration data to save.", PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    FileDialogRequest r;
    r.defaultExtension = "zkl";
    r.filter = kCalibFilter;
    r.folder = core_.DataFolder();
    if (const std::optional<std::string> path = Prompts().AskSaveFile(r)) threeD_.SaveCalibrationFile(*path);
}

void CPropWndVistrel::StartReconstruction() {
    const bool allOpen = AllFileSourcesOpen();
    // The first condition that fails gives the message: with a file missing and no calibration
    // either, only the missing file is reported. Null means that all three are met.
    const char* refusal = !allOpen             ? "Not all active video sources have files opened. Cannot start reconstruction."
                          : !m_.IsCalibrated() ? "Calibration data are not available. Cannot start reconstruction."
                          : !t_.CanReconstruct() ? "Not all tracking data are available. Cannot start reconstruction."
                                                 : nullptr;
    if (refusal != nullptr) {
        Prompts().ShowMessage(refusal, PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    FileDialogRequest r;
    r.defaultExtension = "dv3";
    r.filter = "3D Reconstruction Data Files (*.dv3)|*.dv3||";
    r.folder = core_.DataFolder();
    const std::optional<std::string> path = Prompts().AskSaveFile(r);
    if (!path) return;
    // The view's recorded scene is marked as not ready before the data behind it are replaced.
    if (CGLView* v = OpenGLView()) v->SetRecordedSceneReady(false);
    if (platform::FileResult res = t_.ReconstructOffline(*path); !res)
        Prompts().ShowMessage(res.message(), PromptButtons::Ok, PromptIcon::Warning);
    // Runs after a failed reconstruction as well: the files are placed at the current global
    // frame, and the view and the rows are brought in line with whatever data there are now.
    core_.SetFilePosition(GlobalFrame.load());
    if (CGLView* v = OpenGLView()) v->RebuildScene();
    Refresh();
}

void CPropWndVistrel::LoadReconstructionFile() {
    FileDialogRequest r;
    r.defaultExtension = "dv3";
    r.filter = "3D Reconstruction Files (*.dv3)|*.dv3||";
    r.folder = core_.DataFolder();
    // An existing file is being opened, so a question about overwriting would be out of place.
    r.overwritePrompt = false;
    const std::optional<std::string> path = Prompts().AskOpenFile(r);
    if (!path) return;
    if (CGLView* v = OpenGLView()) v->SetRecordedSceneReady(false);
    t_.LoadDV3(*path);
    FillCalibrationValues();
    FillSettingsValues();
    UpdateVisibility();
    // The axes and trajectories are built from the data, so they are made again after loading.
    if (CGLView* v = OpenGLView()) v->RebuildScene();
}

// ------------------------------------------------------------------ connections

void CPropWndVistrel::AddConnection() {
    CMrkConnect& c = t_.Connections();
    // The new connection is taken to be the last in the list, at n - 1, and the name, the rows and
    // the search below all use that position.
    c.AddConnection();
    const int n = c.GetCount();
    // The first number no other connection's name carries: a default name never repeats one.
    std::set<std::string> names;
    for (int i = 0; i < n - 1; ++i) names.insert(c.GetName(i));
    // With "3D Connection 1" and "3D Connection 3" taken, the search stops at 2. There are n - 1
    // other names, so it ends at n at the latest.
    int k = 1;
    while (names.count(platform::FormatC("3D Connection %d", k)) != 0) ++k;
    // The name is set before the rows are made, because AddConnectionItems reads it for the name
    // row.
    c.SetName(n - 1, platform::FormatC("3D Connection %d", k));
    ++filling_;
    AddConnectionItems(Item(kConnGroup), n - 1);
    --filling_;
    FillSettingsValues();
    UpdateVisibility();
}

void CPropWndVistrel::RemoveSelectedConnection() {
    // Copied first, because the row callbacks and the fill below change the member.
    const int s = selectedConnection_;
    CMrkConnect& c = t_.Connections();
    // Without a selection the index is -1 and the request is ignored, as is one past the end of
    // the list.
    if (s < 0 || s >= c.GetCount()) return;
    c.RemoveAt(s);
    // The rows are made again from the list: later connections take their new positions as the
    // index of their ids, the captions keep their numbers.
    PropertyGridItem* group = Item(kConnGroup);
    // Covers both the removal and the rebuilding, so the defaults of the new marker rows do not
    // overwrite the stored points.
    ++filling_;
    group->RemoveChildren();
    BuildConnectionItems(group);
    --filling_;
    FillSettingsValues();
    UpdateVisibility();
    // Cleared at the very end, since rebuilding the tree can move the selection onto a connection
    // row, whose callback would set the index again.
    selectedConnection_ = -1;
}

void CPropWndVistrel::RenameConnection(PropertyGridItem* item, int i) {
    CMrkConnect& c = t_.Connections();
    if (i < 0 || i >= c.GetCount()) return;
    // The cut counts QString characters, not the bytes of the stored UTF-8 text, which can be
    // longer.
    const std::string name = item->Value().left(kMaxConnectionName).toStdString();
    const char* refusal = nullptr;
    if (name.empty()) {
        refusal = "Connection name can not be blank.";
    } else {
        for (int k = 0; k < c.GetCount(); ++k)
            if (k != i && c.GetName(k) == name) refusal = "Connection name must be unique.";
    }
    if (refusal != nullptr) {
        Prompts().ShowMessage(refusal, PromptButtons::Ok, PromptIcon::Warning);
        // The refused text is still in the row, so the stored name is put back.
        item->SetValue(QString::fromStdString(c.GetName(i)));
        item->InvalidateItem();
        return;
    }
    c.SetName(i, name);
}

void CPropWndVistrel::RecolourConnection(PropertyGridItem* item, int i) {
    auto* swatch = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
    CMrkConnect& c = t_.Connections();
    // Only a click on the colour opens the dialog, and a position outside the list is ignored.
    if (swatch == nullptr || !swatch->WasColorClicked() || i < 0 || i >= c.GetCount()) return;
    uint8_t r = 0, g = 0, b = 0;
    c.GetColor(i, r, g, b);
    // Red goes into the lowest byte, then green, then blue: red 255, green 128 and blue 0 give
    // 0x0080FF. The answer is unpacked in the same order.
    const uint32_t initial = static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
    // Cancelling gives no value, and both the list and the row keep their colour.
    if (const std::optional<uint32_t> chosen = Prompts().AskColor(initial)) {
        r = static_cast<uint8_t>(*chosen & 0xFF);
        g = static_cast<uint8_t>((*chosen >> 8) & 0xFF);
        b = static_cast<uint8_t>((*chosen >> 16) & 0xFF);
        c.SetColor(i, r, g, b);
        swatch->SetColor(r, g, b);
        swatch->InvalidateItem();
    }
    RedrawView();
}

// ------------------------------------------------------------------ pane

CPropPaneVistrel::CPropPaneVistrel(MainFrameCore& core) : CMorvPane(kPaneId), core_(core) {}

CPropPaneVistrel::~CPropPaneVistrel() {
    // Clears the published pointer only when this pane's window is still there and is the
    // published one.
    if (wnd_ && WindowPointer().data() == wnd_.data()) WindowPointer() = nullptr;
}

// The window is published before its rows are built, so VistrelPropertyWindow already finds it
// while BuildGrid runs. The Qt parent owns it, and the pane keeps only a pointer, which OnUpdate
// tests before use.
QWidget* CPropPaneVistrel::CreateChild(QWidget* parent) {
    auto* w = new CPropWndVistrel(core_, parent);
    w->setObjectName(QStringLiteral("PropWndVistrel"));
    wnd_ = w;
    WindowPointer() = w;
    w->BuildGrid();
    InheritTextBelowIcons();
    return w;
}

void CPropPaneVistrel::OnUpdate(CMorvPane*, int hint, intptr_t) {
    if (!wnd_) return;
    if (hint == kHintThemeChanged) {
        wnd_->ApplyGridTheme();
    } else if (hint == kHintShownAgain) {
        // Settings may have changed while the pane was out of sight, so the rows are compared with
        // the current state and filled again.
        wnd_->Refresh();
    }
}

} // namespace kst
