#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "panes/CPropWndGlobal.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>
#include <mutex>

#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"
#include "engine/camera/Camera.h"
#include "equipment/CExtSender.h"
#include "events/KST_EventGlobal.h"
#include "experiments/ExperimentList.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/TrackerSaveHold.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"

namespace kst {

using namespace global_item;

namespace {

QPointer<CPropWndGlobal>& Window()
{
    static QPointer<CPropWndGlobal> window;
    return window;
}

const QColor kTintValue(238, 255, 238);

// The NetBIOS Name row: its in-place edit reports every change of its text to the window, which
// keeps at most 15 characters.
class NetBiosNameItem final : public CKSTCustomGridItem {
public:
    NetBiosNameItem(QString caption, CPropWndGlobal& wnd) : CKSTCustomGridItem(std::move(caption)), wnd_(wnd) {}
    QWidget* CreateEditor(QWidget* parent) override
    {
        QWidget* editor = CKSTCustomGridItem::CreateEditor(parent);
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            QObject::connect(edit, &QLineEdit::textChanged, edit, [this, edit](const QString&) {
                wnd_.OnNetBiosNameEdited(edit);
            });
        }
        return editor;
    }

private:
    CPropWndGlobal& wnd_;
};

void EnableRow(PropertyGridItem* item, bool on)
{
    if (item == nullptr) {
        return;
    }
    if (auto* c = dynamic_cast<CKSTCustomGridItem*>(item)) {
        c->EnableItem(on);
    } else if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(item)) {
        e->EnableItem(on);
    }
    item->SetEnabled(on);
}

} // namespace

CPropWndGlobal* GlobalPropertyWindow() { return Window().data(); }

CPropWndGlobal::CPropWndGlobal(MainFrameCore& core, QWidget* parent) : QWidget(parent), core_(core)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    grid_->SetHelpVisible(true);
    layout->addWidget(grid_);
    connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnItemValueChanged(item); });
    Window() = this;
}

CPropWndGlobal::~CPropWndGlobal()
{
    if (Window().data() == this) {
        Window() = nullptr;
    }
    QObject::disconnect(grid_, nullptr, this, nullptr);
    grid_->ResetContent();
}

// ------------------------------------------------------------------ helpers

PropertyGridItem* CPropWndGlobal::FindItem(uint32_t id) const
{
    // Categories are top-level rows, which the grid's search passes over.
    for (int k = 0; k < grid_->TopLevelCount(); ++k) {
        if (grid_->TopLevel(k)->GetID() == id) {
            return grid_->TopLevel(k);
        }
    }
    return grid_->FindItem(id);
}

void CPropWndGlobal::Show(uint32_t id, bool shown)
{
    if (PropertyGridItem* i = FindItem(id)) {
        i->SetHidden(!shown);
    }
}

void CPropWndGlobal::Enable(uint32_t id, bool on) { EnableRow(FindItem(id), on); }

void CPropWndGlobal::SetText(uint32_t id, const QString& text)
{
    if (PropertyGridItem* i = FindItem(id)) {
        i->SetValue(text);
    }
}

void CPropWndGlobal::SetEnumValue(uint32_t id, int value)
{
    if (auto* e = dynamic_cast<PropertyGridEnumItem*>(FindItem(id))) {
        e->SetEnum(value);
    }
}

void CPropWndGlobal::SetSliderValue(uint32_t id, float v)
{
    if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(FindItem(id))) {
        ++filling_;
        s->SetValue(v);
        --filling_;
    }
}

void CPropWndGlobal::SetCheckValue(uint32_t id, bool on)
{
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(FindItem(id))) {
        ++filling_;
        c->SetCheck(on);
        --filling_;
    }
}

bool CPropWndGlobal::Checked(uint32_t id) const
{
    auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(FindItem(id));
    return c != nullptr && c->GetCheck();
}

void CPropWndGlobal::Redraw() { grid_->Tree()->viewport()->update(); }

void CPropWndGlobal::ClearSelection() { grid_->SelectItem(nullptr); }

void CPropWndGlobal::ForEachEngine(const std::function<void(int, SourceEngine&)>& f)
{
    // One engine lock at a time: each is released before the next source's is taken.
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            continue;
        }
        platform::ScopedLock lock(e->Lock());
        f(i, *e);
    }
}

void CPropWndGlobal::StoreBlock(uint16_t block, int32_t a) { core_.UpdateOverlaySettingsBlock(block, a); }

void CPropWndGlobal::StoreForActiveSources(uint16_t block)
{
    for (int i = 0; i < kMaxSources; ++i) {
        if (IsSourceSlotInUse(i)) {
            StoreBlock(block, i);
        }
    }
}

// ------------------------------------------------------------------ building

void CPropWndGlobal::Build()
{
    if (built_) {
        return;
    }
    built_ = true;
    building_ = true;
    BuildItems();
    if (EngineOf(0) != nullptr) {
        UpdateAllItems();
        UpdateForTrackingMode(core_.Control().GetTrackingMode());
    }
    building_ = false;
}

void CPropWndGlobal::BuildItems()
{
    ++filling_;
    grid_->ResetContent();
    AddFileItems();
    AddCompressionItems();
    AddLayerItems();
    AddExperimentItems();
    AddEventItems();
    AddCoordinateItems();
    AddEquipmentItems();
    --filling_;
}

namespace {

PropertyGridItem* Category(PropertyGrid& grid, uint32_t id, const char* caption, const char* description)
{
    PropertyGridItem* c = grid.AddCategory(QString::fromUtf8(caption));
    c->SetID(id);
    c->SetDescription(QString::fromUtf8(description));
    c->Expand();
    return c;
}

template <class T>
T* Add(PropertyGridItem* category, std::unique_ptr<T> item, uint32_t id, const char* description, bool tinted)
{
    item->SetID(id);
    item->SetDescription(QString::fromUtf8(description));
    if (tinted) {
        item->SetBackColor(kTintValue);
        item->SetTextColor(Qt::black);
    }
    return category->AddChildItem(std::move(item));
}

std::unique_ptr<CKSTCustomSliderItem> Slider(const char* caption, float minValue, float maxValue, int posMin,
                                             int posMax, int page, bool decimals)
{
    auto s = std::make_unique<CKSTCustomSliderItem>(QString::fromUtf8(caption), minValue, maxValue, false);
    s->SetSliderRange(posMin, posMax);
    s->SetPageSize(page);
    s->SetIntegerDisplay(!decimals);
    return s;
}

std::unique_ptr<CKSTCustomGridItem> ReadOnlyText(const char* caption)
{
    auto t = std::make_unique<CKSTCustomGridItem>(QString::fromUtf8(caption));
    t->SetFlags(PropertyGridItem::kNoEdit);
    return t;
}

} // namespace

void CPropWndGlobal::AddFileItems()
{
    PropertyGridItem* file = Category(*grid_, kFile, "File", "File global parameters");
    auto rate = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Frame Rate, fps"), 1);
    // The list holds the rates the cameras reach; each keeps the value of its place in the full table.
    const int highest = Cameras().GetMaxFrameRate();
    for (int k = 0; k < 16; ++k) {
        if (highest >= kCameraRates[k]) {
            rate->AddConstraint(QString::number(kCameraRates[k]), k + 1);
        }
    }
    Add(file, std::move(rate), kFrameRate, "Set camera frame rate.", true);
    Add(file, std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Frame Resolution"), 1), kFrameResolution,
        "Frame Resolution", true)
        ->SetHidden(true);
    auto folder = std::make_unique<CKSTCustom3ButtonBoxItem>(QStringLiteral("Rec Folder"));
    folder->SetButtonCount(1);
    folder->SetIconSize(20, 11);
    folder->SetButtonTip(1, QStringLiteral("Choose recording folder"));
    folder->SetButtonIcon(1, QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    folder->SetFlags(PropertyGridItem::kNoEdit);
    Add(file, std::move(folder), kRecFolder, "Change recording folder.", false);
    Add(file, ReadOnlyText("Frame Rate, fps"), kFileFrameRate, "File frame rate", true)->SetHidden(true);
    Add(file, ReadOnlyText("Frame Resolution"), kFileFrameResolution, "Frame resolution", true)->SetHidden(true);
    auto recording = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Recording Rate (fps)"), 1);
    for (int k = 0; k < 6; ++k) {
        recording->AddConstraint(QString::number(kRecordingRates[k]), k + 1);
    }
    recording->SetEnum(1);
    Add(file, std::move(recording), kRecordingRate,
        "Frame rate for recording .AVI and .DVT files and for sending coordinates to external equipment.", true)
        ->SetHidden(true);
}

void CPropWndGlobal::AddCompressionItems()
{
    PropertyGridItem* c = Category(*grid_, kCompression, "Compression", "Video compression");
    Add(c, Slider("MPEG4 Quality", 1.0f, 10.0f, 1, 10, 1, false), kMpegQuality,
        "Adjusts the image quality in the recorded MPEG AVI file between 1 and 10 (bitrate/500000). Experiment to "
        "find the lowest setting that is acceptable for your application. Applicable for behavioral videos only. "
        "Photometry videos are recorded with the highest compression quality.",
        true)
        ->SetHidden(true);
}

void CPropWndGlobal::AddLayerItems()
{
    PropertyGridItem* c = Category(*grid_, kLayers, "Layers Transparency",
                                   "Global settings for visual transparency of video layers");
    Add(c, Slider("Scenes/Fiber Boundaries", 0.0f, 0.9f, 0, 10, 1, true), kScenes,
        "Change transparency of all layers with arenas and zones of interest or fiber boundaries", true);
    Add(c, Slider("Trajectory", 0.0f, 0.9f, 0, 10, 1, true), kTrajectory,
        "Change transparency of the trajectory layers", true);
    Add(c, Slider("Objects/Fiber Heat Maps", 0.0f, 0.9f, 0, 10, 1, true), kObjects,
        "Adjust transparency of all object layers (center of gravity, tracking window, contour and body) and fiber "
        "heat maps",
        true);
}

void CPropWndGlobal::AddExperimentItems()
{
    PropertyGridItem* c = Category(*grid_, kExperiment, "Experiment", "Experiment settings.");
    Add(c, Slider("Speed Averaging Interval (s)", 0.0f, 1.0f, 0, 10, 10, true), kSpeedInterval,
        "Size of sliding time window (in seconds) to average speed values. Instant speed values are used if the "
        "intervalue value is 0.",
        true);
    auto animals = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Animals in Area"), 1);
    animals->AddConstraint(QStringLiteral("Single"), 1);
    animals->AddConstraint(QStringLiteral("Multiple"), 2);
    animals->SetEnum(1);
    Add(c, std::move(animals), kAnimals,
        "Choose if LEDs or markers are located on a single animal or different animals.", true);
}

void CPropWndGlobal::AddEventItems()
{
    PropertyGridItem* c = Category(*grid_, kEvents, "Events", "Global settings for events.");
    Add(c, std::make_unique<CKSTCustomCheckBoxItem>(QStringLiteral("Compute when Armed")), kComputeWhenArmed,
        "If checked, events will be computed and digital outputs sent when Kestrio is armed but not recording yet.",
        false);
    Add(c, std::make_unique<CKSTCustomCheckBoxItem>(QStringLiteral("Interrupt when object disappears")),
        kInterruptOnLoss, "If checked, events will be interrupted if tracked object cannot be found.", true);
    Add(c, Slider("     Interrupt Delay (s)", 1.0f, 30.0f, 1, 30, 1, false), kInterruptDelay,
        "With \"Interrupt when object disappears\" selected, the Interrupt Delay defines waiting time before events "
        "will be interrupted after tracking stops finding the object.",
        true);
}

void CPropWndGlobal::AddCoordinateItems()
{
    PropertyGridItem* c =
        Category(*grid_, kCoordinates, "Tracking Coordinates", "Global settings for tracking coordinates.");
    Add(c, std::make_unique<CKSTCustomCheckBoxItem>(QStringLiteral("Send when Armed")), kSendWhenArmed,
        "If selected, tracking coordinates will be sent to Zorbel when Kestrio is armed but not recording yet.", false);
}

void CPropWndGlobal::AddEquipmentItems()
{
    PropertyGridItem* c = Category(*grid_, kEquipmentCategory, "Non-Morvane Equipment",
                                   "Settings to send data to external equipment.");
    auto equipment = std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Equipment"), 1);
    equipment->AddConstraint(QStringLiteral("Please Select"), 1);
    equipment->AddConstraint(QStringLiteral("TDT"), 2);
    equipment->SetEnum(1);
    Add(c, std::move(equipment), kEquipment, "Select equipment to send data using UDP protocol.", false);
    Add(c, std::make_unique<NetBiosNameItem>(QStringLiteral("NetBIOS Name"), *this), kNetBiosName,
        "Enter Net BIOS name for TDT computer.", false);
}

} // namespace kst
