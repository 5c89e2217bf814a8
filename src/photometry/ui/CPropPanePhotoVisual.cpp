// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include "photometry/ui/CPropPanePhotoVisual.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>
#include <string>

#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "photometry/PhotoHeatMap.h"
#include "photometry/PhotometrySource.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "recording/SourceControl.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"
#include "shell/ui/FramePanes.h"

namespace kst {

namespace {

// The position in this table is the source index: the pane constructor searches it for its type
// id, so 1033 gives source 3. Reordering the ids would bind panes to other sources.
constexpr int kPaneIds[] = {1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037};
constexpr const char* kRangeWarning = "Y axis minimum value should be less than its maximum value.";
constexpr const char* kRangeWarningMax = "Y axis maximum value should be greater than its minimum value.";

// Holds the window of each source without owning it. Constructor and destructor keep it current,
// and a null slot means that no window is registered for that source.
CPropWndPhotoVisual* gWindows[9] = {};

// Gives negative values two decimals and the others three, so 0.5 becomes "0.500" and -0.5 becomes
// "-0.50", both five characters long. The rounding affects the shown text only; an edit stores the
// parsed number.
QString RangeText(float v)
{
    char text[64];
    std::snprintf(text, sizeof text, v < 0.0f ? "%.2f" : "%.3f", static_cast<double>(v));
    return QString::fromLatin1(text);
}

// Check rows notify their owner when the window itself sets them: such notifications are not edits.
class FillGuard {
public:
    // Remembers the earlier flag instead of assuming false, so a guard nested in another one
    // leaves the flag set until the outer one ends.
    explicit FillGuard(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~FillGuard() { flag_ = saved_; }

private:
    bool& flag_;
    bool saved_;
};
// Shared by the windows of all sources; OnValueChanged returns at once while it is set.
bool gFilling = false;

} // namespace

// Returns a pointer into the loader's own state, not a copy, so writing through it changes the
// settings. Null for a source outside 0 to 8 or while the core has no loader; callers must check.
RecordsHostState::Photometry* PhotoVisualOf(MainFrameCore& core, int source)
{
    if (source < 0 || source >= 9 || core.Loader() == nullptr) {
        return nullptr;
    }
    return &core.Loader()->Host().State().photometry[static_cast<size_t>(source)];
}

// Registers itself as its source's window, builds the rows, then fills them from the settings. A
// later window for the same source takes over the slot in gWindows.
CPropWndPhotoVisual::CPropWndPhotoVisual(MainFrameCore& core, int source, QWidget* parent)
    : QWidget(parent), core_(core), source_(source)
{
    setObjectName(QStringLiteral("PhotoVisual%1").arg(source + 1));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    grid_->setObjectName(QStringLiteral("PhotoVisualGrid%1").arg(kGridId));
    grid_->SetTheme(6);
    layout->addWidget(grid_);
    if (source_ >= 0 && source_ < 9) {
        gWindows[source_] = this;
    }
    // The rows must exist before FillPhotoVisual runs, since it uses the two range rows without a
    // null check. The signal is connected only afterwards, so building them does not reach
    // OnValueChanged.
    BuildItems();
    QObject::connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnValueChanged(item); });
    if (source_ >= 0 && source_ < SourceCount) {
        FillPhotoVisual();
    }
}

// Clears the slot only if it still points here; otherwise destroying an older window would
// unregister the newer one that replaced it.
CPropWndPhotoVisual::~CPropWndPhotoVisual()
{
    if (source_ >= 0 && source_ < 9 && gWindows[source_] == this) {
        gWindows[source_] = nullptr;
    }
}

CPropWndPhotoVisual* CPropWndPhotoVisual::Window(int source)
{
    return source >= 0 && source < 9 ? gWindows[source] : nullptr;
}

PropertyGridItem* CPropWndPhotoVisual::Item(int id) const { return grid_->FindItem(static_cast<uint32_t>(id)); }

// The ids given here are the link to the rest of the class: Item looks rows up by them and
// OnValueChanged branches on them. A new row therefore needs its own id and a branch there.
void CPropWndPhotoVisual::BuildItems()
{
    FillGuard guard(gFilling);
    auto describe = [](PropertyGridItem* item, int id, const char* text) {
        item->SetID(static_cast<uint32_t>(id));
        item->SetDescription(QString::fromUtf8(text));
        return item;
    };
    PropertyGridItem* visual = describe(grid_->AddCategory(QStringLiteral("Photometry Visualizations")),
                                        kCategoryVisual, "Photometry Visualizations");
    describe(visual->AddChild(std::make_unique<CKSTCustomCheckBoxItem>(QStringLiteral("Show Heat Maps"))), kShowHeatMaps,
             "If selected, heat maps will be shown for fibers in photometry video view.");
    PropertyGridItem* scaling =
        describe(grid_->AddCategory(QStringLiteral("Results Scaling")), kCategoryScaling,
                 "Sets range for Y axis of Photo Results Graph and Heat Maps for fibers (auto or manual)");
    describe(scaling->AddChild(std::make_unique<CKSTCustomCheckBoxItem>(QStringLiteral("Auto Y Scale"))), kAutoY,
             "If selected, values range of Y axis of Photo Results Grap and Heat Maps for fibers will be computed "
             "automatically based on coming data values.");
    describe(scaling->AddChild(std::make_unique<CKSTCustomEditFloatGridItem>(
                 QStringLiteral("Min Y Value (arb. units)"), -1.0, 99.0, 8, 3)),
             kMinY, "Minimun value for Y axis of Photo Results Graph and blue color of Heat Maps for fibers");
    describe(scaling->AddChild(std::make_unique<CKSTCustomEditFloatGridItem>(
                 QStringLiteral("Max Y Value (arb. units)"), -1.0, 99.0, 8, 3)),
             kMaxY, "Maximun value for Y axis of Photo Results Graph and red color of Heat Maps for fibers");
    visual->Expand();
    scaling->Expand();
}

// Copies the stored settings into the rows, with the guard keeping these writes from counting as
// edits. Without settings the rows stay as they are. The enabled state comes last, because
// enabling applies the read-only state of the range again.
void CPropWndPhotoVisual::FillPhotoVisual()
{
    const RecordsHostState::Photometry* v = PhotoVisualOf(core_, source_);
    if (v == nullptr) {
        return;
    }
    {
        FillGuard guard(gFilling);
        if (auto* heat = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kShowHeatMaps))) heat->SetCheck(v->heatMaps);
        if (auto* autoY = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kAutoY))) autoY->SetCheck(v->autoY);
        // The limits can be typed only while the range is manual; with the automatic range they
        // still show the stored manual values.
        Item(kMinY)->SetReadOnly(v->autoY);
        Item(kMaxY)->SetReadOnly(v->autoY);
        Item(kMinY)->SetValue(RangeText(v->minY));
        Item(kMaxY)->SetValue(RangeText(v->maxY));
    }
    // Locked settings or another source's recording keep the values as they are.
    const bool locked = core_.Control().AreSettingsLocked(source_) || !core_.Control().IsNoOtherSourceRecording(source_);
    EnablePhotoVisualItems(!locked);
}

void CPropWndPhotoVisual::EnablePhotoVisualItems(bool on)
{
    for (const int id : {kShowHeatMaps, kAutoY, kMinY, kMaxY}) {
        if (auto* item = dynamic_cast<CKSTCustomGridItem*>(Item(id))) {
            item->EnableItem(on);
        }
    }
    // Enabling must not make the range editable while the automatic range is on.
    if (const RecordsHostState::Photometry* v = PhotoVisualOf(core_, source_); v != nullptr && on) {
        Item(kMinY)->SetReadOnly(v->autoY);
        Item(kMaxY)->SetReadOnly(v->autoY);
    }
    grid_->Tree()->viewport()->update();
}

// Changes the rows only: the stored setting, the graph and the settings block are left alone. The
// check is written only when it differs, but the read-only state is applied every time.
void CPropWndPhotoVisual::SetAutoYItem(bool on)
{
    auto* item = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kAutoY));
    if (item != nullptr && item->GetCheck() != on) {
        FillGuard guard(gFilling);
        item->SetCheck(on);
    }
    Item(kMinY)->SetReadOnly(on);
    Item(kMaxY)->SetReadOnly(on);
}

// Writes the text under the guard, so that correcting a row from within OnValueChanged does not
// start the handler again.
void CPropWndPhotoVisual::ShowRange(PropertyGridItem* item, float v)
{
    FillGuard guard(gFilling);
    item->SetValue(RangeText(v));
}

// OnValueChanged calls this only after an accepted change, and once the scope holding the engine
// lock has ended.
void CPropWndPhotoVisual::RewriteBlock() { (void)core_.UpdateOverlaySettingsBlock(10099, source_, -1, -1); }

// Takes a user's edit into the stored settings under the engine lock, passes it to the graph where
// it applies, then rewrites the settings block. Nothing happens during a fill, or without settings
// or an engine.
void CPropWndPhotoVisual::OnValueChanged(PropertyGridItem* item)
{
    if (gFilling || item == nullptr) {
        return;
    }
    RecordsHostState::Photometry* v = PhotoVisualOf(core_, source_);
    SourceEngine* e = core_.Engine(source_);
    if (v == nullptr || e == nullptr) {
        return;
    }
    const int id = static_cast<int>(item->GetID());
    // The graph shows the photometry camera only, so for any other source the view stays null and
    // an edit changes just that source's settings.
    CPhotoGraphView* view = source_ == FindPhotometryCamera() ? CPhotoGraphView::Current() : nullptr;
    if (id == kShowHeatMaps) {
        {
            platform::ScopedLock guard(e->Lock());
            v->heatMaps = static_cast<CKSTCustomCheckBoxItem*>(item)->GetCheck();
        }
        // Called after the scope above has released the engine lock, as this function takes that
        // lock itself.
        UpdateFibreHeatMaps(core_, source_);
        RewriteBlock();
    } else if (id == kAutoY) {
        const bool on = static_cast<CKSTCustomCheckBoxItem*>(item)->GetCheck();
        {
            platform::ScopedLock guard(e->Lock());
            v->autoY = on;
            if (source_ == FindPhotometryCamera()) {
                // The graph pane has its own check box for the same setting; it is brought into
                // line here without acting on the change.
                if (CPhotoGraphPane* pane = CPhotoGraphPane::Current()) pane->SetAutoYCheck(on);
            }
            if (view != nullptr) view->SetAutoYScale(on);
            if (on) e->UpdatePhotometry();
        }
        Item(kMinY)->SetReadOnly(on);
        Item(kMaxY)->SetReadOnly(on);
        RewriteBlock();
    } else if (id == kMinY || id == kMaxY) {
        bool ok = false;
        const float value = item->Value().toFloat(&ok);
        // Text that is not a number is replaced by the stored limit, and nothing is saved.
        if (!ok) {
            ShowRange(item, id == kMinY ? v->minY : v->maxY);
            return;
        }
        {
            platform::ScopedLock guard(e->Lock());
            // The limits must stay strictly apart: with a maximum of 0.01, a minimum of 0.01 is
            // refused because 0.01 < 0.01 is false. The negated comparison also refuses NaN, which
            // compares false with everything.
            const bool refused = id == kMinY ? !(value < v->maxY) : !(value > v->minY);
            if (refused) {
                (void)Prompts().ShowMessage(id == kMinY ? kRangeWarning : kRangeWarningMax, PromptButtons::Ok,
                                            PromptIcon::Warning);
                ShowRange(item, id == kMinY ? v->minY : v->maxY);
                return;
            }
            if (id == kMinY) {
                v->minY = value;
                if (view != nullptr) view->SetManualMinY(value);
            } else {
                v->maxY = value;
                if (view != nullptr) view->SetManualMaxY(value);
            }
            // Brings the typed text into the common format, so an entry of 2 is shown as "2.000".
            ShowRange(item, value);
        }
        RewriteBlock();
    }
}

// ------------------------------------------------------------------ pane

CPropPanePhotoVisual::CPropPanePhotoVisual(MainFrameCore& core, int typeId) : CMorvPane(typeId), core_(core), source_(0)
{
    // An id that is not in the table leaves the source at 0.
    for (int k = 0; k < 8; ++k) {
        if (kPaneIds[k] == typeId) source_ = k;
    }
}

CPropPanePhotoVisual::~CPropPanePhotoVisual() { delete wnd_.data(); }

QString CPropPanePhotoVisual::GetTitle() const { return QStringLiteral("Photo Visualiz"); }

QWidget* CPropPanePhotoVisual::CreateChild(QWidget* parent)
{
    auto* w = new CPropWndPhotoVisual(core_, source_, parent);
    wnd_ = w;
    SetView(w);
    return w;
}

void CPropPanePhotoVisual::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    CMorvPane::OnUpdate(sender, hint, object);
    if (hint == kHintThemeChanged && wnd_ != nullptr) wnd_->Grid().SetTheme(6);
    if (hint == kHintShownAgain && wnd_ != nullptr) {
        // A settings load or another window may have changed the values while the pane was hidden.
        wnd_->FillPhotoVisual();
        wnd_->setFocus();
    }
}

// Draws the heat maps for the photometry camera and hands them to its engine; other sources return
// early. Drawing, swap and upload happen under one hold of the engine lock.
void UpdateFibreHeatMaps(MainFrameCore& core, int source)
{
    static std::array<std::vector<uint8_t>, 9> layers; // drawn into, then swapped with the engine's
    static std::array<bool, 9> shown{};
    SourceEngine* e = source >= 0 && source < 9 ? core.Engine(source) : nullptr;
    if (e == nullptr || source != FindPhotometryCamera()) {
        return;
    }
    const RecordsHostState::Photometry* v = PhotoVisualOf(core, source);
    platform::ScopedLock guard(e->Lock());
    EngineRenderer* renderer = e->Renderer();
    if (renderer == nullptr || !renderer->IsInitialized() || e->Photometry() == nullptr) {
        return;
    }
    std::vector<uint8_t>& layer = layers[static_cast<size_t>(source)];
    const int w = e->GetFrameWidth(), h = e->GetFrameHeight();
    bool drawn = false;
    // Without settings the heat maps count as switched on and the range as automatic.
    if (v == nullptr || v->heatMaps) {
        // With a manual range these limits are used as they stand; otherwise they are the starting
        // values handed to GetYRange.
        float low = v != nullptr ? v->minY : -0.01f, high = v != nullptr ? v->maxY : 0.01f;
        if (v == nullptr || v->autoY) {
            e->Photometry()->GetYRange(low, high);
        }
        drawn = DrawFibreHeatMaps(*e->Photometry(), e->LiveArena(), low, high, w, h, layer);
    }
    // The heat maps go with the object layer, which every presented frame uploads whole: uploaded
    // on their own, the next frame would take them away again. Once nothing is left to show, the
    // layer goes once more without them.
    if (drawn || shown[static_cast<size_t>(source)]) {
        // Reached with nothing drawn only if the previous pass showed something: the empty layer
        // is uploaded once, shown becomes false, and later passes skip this block until something
        // is drawn again.
        if (!drawn) {
            layer.clear();
        }
        // After the swap this buffer holds the engine's previous layer, which the next pass draws
        // over.
        e->SwapFibreHeatLayer(layer);
        e->UploadObjectLayer();
        shown[static_cast<size_t>(source)] = drawn;
    }
}

// Registers the factories of the graph pane and the eight settings panes, and the handler of the
// photometry message. The lambdas keep a reference to the core, so it must outlive these
// registrations.
void RegisterPhotometryWindows(MainFrameCore& core)
{
    FramePaneRegistry::Register(CPhotoGraphPane::kTypeId, [&core](int) { return std::make_unique<CPhotoGraphPane>(core); });
    for (const int id : kPaneIds) {
        // The factory passes on the type id it is called with, from which the pane finds its
        // source.
        FramePaneRegistry::Register(id, [&core](int typeId) { return std::make_unique<CPropPanePhotoVisual>(core, typeId); });
    }
    core.Messages().On(frame_msg::kPhotometryGraph, [&core](const platform::PostedMessage& m) {
        // An open graph is served first, but the heat maps below do not depend on it and are
        // refreshed with the graph closed too.
        if (CPhotoGraphView* v = CPhotoGraphView::Current()) {
            v->OnPhotometryMessage(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
        }
        // Type 3 restarts the plot and brings no frame, so the heat maps stay as they are.
        if (m.wParam != 3) {
            UpdateFibreHeatMaps(core, static_cast<int>(m.lParam));
        }
    });
}

} // namespace kst
