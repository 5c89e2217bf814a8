/*
 * Runs the settings window of one video source: it fills the rows from the source's camera or file
 * and sends edits back to it. UpdateItemStates is the main refresh; it rebuilds the categories
 * when they no longer fit the source, shows and fills the rows, then opens or closes them.
 * OnItemValueChanged goes the other way and hands a change to the handler for its id range. The
 * filling_ counter separates the two directions, so values set by the refresh do not come back as
 * edits. Open windows register in a table by source index, through which other code finds and
 * refreshes them.
 */
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "panes/CPropWndRec.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <mutex>

#include "engine/SourceSlots.h"
#include "engine/camera/SourceCameras.h"
#include "equipment/CameraStrobe.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/TrackerSaveHold.h"
#include "platform/NumberText.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"

namespace kst {

using namespace rec_item;

namespace {

constexpr int kCmdCopySettingsToAllSources = 33143;

// One entry per source index. The guarded pointers turn null when a window is destroyed, and the
// table inside the function is created on first use, so no start-up order matters.
std::array<QPointer<CPropWndRec>, kMaxSources>& Windows()
{
    static std::array<QPointer<CPropWndRec>, kMaxSources> table;
    return table;
}

// Searches the item itself, then its children depth first, and returns the first match. The item
// passed in must not be null.
PropertyGridItem* FindIn(PropertyGridItem* item, uint32_t id)
{
    if (item->GetID() == id) {
        return item;
    }
    for (int k = 0; k < item->ChildCount(); ++k) {
        if (PropertyGridItem* found = FindIn(item->Child(k), id)) {
            return found;
        }
    }
    return nullptr;
}

// Rounds to the nearest whole number, so a slider at 41.6 gives 42 where a plain cast would give
// 41. A row that is no such slider gives 0.
int SliderInt(PropertyGridItem* item)
{
    auto* s = dynamic_cast<CKSTCustomSliderItem*>(item);
    return s != nullptr ? static_cast<int>(std::lround(s->GetValue())) : 0;
}

// Every setting of one camera to another, in the order the cameras take them.
void CopyCameraSettings(const KST_Camera& from, KST_Camera& to)
{
    // The values are passed on as the source camera reports them; no limits of the target camera
    // are consulted here.
    to.SetGain(from.GetGain());
    to.SetWhiteBalanceCR(from.GetWhiteBalanceCR());
    to.SetWhiteBalanceCB(from.GetWhiteBalanceCB());
    to.SetAutoWhiteBalance(from.GetAutoWhiteBalance());
    to.SetBrightness(from.GetBrightness());
    to.SetAutoBrightness(from.GetAutoBrightness());
    to.SetShutter(from.GetShutter());
    to.SetGamma(from.GetGamma());
    to.SetSharpness(from.GetSharpness());
    to.SetSaturation(from.GetSaturation());
    to.SetHue(from.GetHue());
}

bool Checked(PropertyGridItem* item)
{
    auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(item);
    return c != nullptr && c->GetCheck();
}

} // namespace

// Accepts any number: an index outside the table and a source without a window both give null, so
// callers need just one test.
CPropWndRec* SourcePropertyWindow(int source)
{
    if (source < 0 || source >= kMaxSources) {
        return nullptr;
    }
    return Windows()[static_cast<size_t>(source)].data();
}

bool IsRecWndOpen(int source) { return SourcePropertyWindow(source) != nullptr; }

void RefreshSourceWindows()
{
    for (int i = 0; i < kMaxSources; ++i) {
        if (CPropWndRec* w = SourcePropertyWindow(i)) {
            w->UpdateItemStates();
        }
    }
}

// Rows are not created here; UpdateItemStates builds them when it finds that the categories do not
// fit the source. Registering makes the window reachable through SourcePropertyWindow, and a later
// window for the same source takes over the entry.
CPropWndRec::CPropWndRec(MainFrameCore& core, int source, QWidget* parent) : QWidget(parent), core_(core), source_(source)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new PropertyGrid(this);
    grid_->SetHelpVisible(true);
    layout->addWidget(grid_);
    // The lambda uses this window as its context object, so Qt drops the connection when either
    // side is destroyed.
    connect(grid_, &PropertyGrid::ValueChanged, this, [this](PropertyGridItem* item) { OnItemValueChanged(item); });
    if (source_ >= 0 && source_ < kMaxSources) {
        Windows()[static_cast<size_t>(source_)] = this;
    }
}

CPropWndRec::~CPropWndRec()
{
    // A bar adjustment still under way is ended first, while the grid and its rows exist.
    if (adjustedBar_ != 0) {
        EndBarAdjustment();
    }
    // The entry is cleared only if it still points here, because a newer window of the same source
    // may have replaced it.
    if (source_ >= 0 && source_ < kMaxSources && Windows()[static_cast<size_t>(source_)].data() == this) {
        Windows()[static_cast<size_t>(source_)] = nullptr;
    }
    // Disconnected before the rows are removed, so a notification sent during the removal cannot
    // reach a window that is being destroyed.
    QObject::disconnect(grid_, nullptr, this, nullptr);
    grid_->ResetContent();
}

// ------------------------------------------------------------------ helpers

PropertyGridItem* CPropWndRec::FindItem(uint32_t id) const
{
    // Walks every top-level item, categories included. Null is a normal result: which rows exist
    // depends on the kind of source.
    for (int k = 0; k < grid_->TopLevelCount(); ++k) {
        if (PropertyGridItem* found = FindIn(grid_->TopLevel(k), id)) {
            return found;
        }
    }
    return nullptr;
}

// Looked up anew on each call and not kept, since the slot of a source may get another engine
// while the window stays open.
SourceEngine* CPropWndRec::Engine() const { return EngineOf(source_); }

bool CPropWndRec::HasCamera() const { return CameraOfSource(source_) != nullptr; }

bool CPropWndRec::HasStrobeCamera() const { return StrobeCameraOfSource(source_) != nullptr; }

std::vector<uint32_t> CPropWndRec::CameraRowIds() const
{
    // The loops rely on the ids running without a gap from kShutter to kHue and from
    // kStrobeShutter to kStrobeBalanceBlue. A row counts only if its category was built and the
    // camera is present. An empty list tells the callers that the source has no camera rows to
    // open or close.
    std::vector<uint32_t> ids;
    if (cameraBuilt_ && HasCamera()) {
        for (uint32_t id = kShutter; id <= kHue; ++id) {
            ids.push_back(id);
        }
    } else if (strobeBuilt_ && HasStrobeCamera()) {
        for (uint32_t id = kStrobeShutter; id <= kStrobeBalanceBlue; ++id) {
            ids.push_back(id);
        }
    }
    return ids;
}

void CPropWndRec::WithLock(const std::function<void(SourceEngine&)>& f) const
{
    // Without an engine the function is not called at all, so callers must not count on its side
    // effects. The guard releases the lock also when the function throws.
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    std::lock_guard<platform::RecursiveLock> lock(e->Lock());
    f(*e);
}

void CPropWndRec::RewriteBlock(uint16_t block, int source) { core_.UpdateOverlaySettingsBlock(block, source); }

void CPropWndRec::Show(uint32_t id, bool shown)
{
    // An absent row is skipped, which lets callers name rows of a category that was not built for
    // this source.
    if (PropertyGridItem* i = FindItem(id)) {
        i->SetHidden(!shown);
    }
}

void CPropWndRec::Enable(uint32_t id, bool on) { EnableCustomRow(FindItem(id), on); }

void CPropWndRec::SetCheck(uint32_t id, bool on)
{
    if (auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(FindItem(id))) {
        // OnItemValueChanged returns while this counter is above zero, so the check set here is
        // not sent to the camera as an edit.
        ++filling_;
        c->SetCheck(on);
        --filling_;
    }
}

void CPropWndRec::SetSlider(uint32_t id, float v)
{
    ++filling_;
    // Two slider classes are in use for the rows, so each is tried in turn; other rows are left
    // alone.
    if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(FindItem(id))) {
        s->SetValue(v);
    } else if (auto* t = dynamic_cast<CKSTCustomStepSliderItem*>(FindItem(id))) {
        t->SetValue(v);
    }
    --filling_;
}

void CPropWndRec::SetRange(uint32_t id, int32_t lo, int32_t hi, int32_t value)
{
    if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(FindItem(id))) {
        // A counter and not a flag, because the calls nest: it is 1 here, 2 inside SetSlider, 1
        // again after it and 0 at the end. A flag would be cleared by SetSlider too early.
        ++filling_;
        s->SetRange(static_cast<float>(lo), static_cast<float>(hi));
        s->SetSliderRange(lo, hi);
        SetSlider(id, static_cast<float>(value));
        --filling_;
    }
}

void CPropWndRec::SetEnum(uint32_t id, int value)
{
    if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(FindItem(id))) {
        e->SetEnum(value);
    }
}

void CPropWndRec::SetText(uint32_t id, const QString& text)
{
    if (PropertyGridItem* i = FindItem(id)) {
        i->SetValue(text);
    }
}

void CPropWndRec::SetSwatch(uint32_t id, uint8_t r, uint8_t g, uint8_t b)
{
    if (auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(FindItem(id))) {
        c->SetColor(r, g, b);
        c->InvalidateItem();
    }
}

// The tree paints on its viewport, so that is what must be updated. Qt only schedules the paint,
// and several calls in a row end in one repaint.
void CPropWndRec::Redraw() { grid_->Tree()->viewport()->update(); }

void CPropWndRec::ClearSelection() { grid_->Tree()->clearSelection(); }

// ------------------------------------------------------------------ states

void CPropWndRec::UpdateForTrackingMode(int)
{
    // The mode changes nothing here; the hold only keeps a refresh under way from saving.
    TrackerSaveHold hold(core_);
}

void CPropWndRec::UpdateItemStates()
{
    VideoSourceSlot* slot = source_ >= 0 && source_ < kMaxSources ? SourceSlots[static_cast<size_t>(source_)].get() : nullptr;
    // Checked first, because everything below addresses rows by id and would skip those not built
    // yet.
    if (!CategoriesFitSource()) {
        BuildCategories();
    }
    {
        TrackerSaveHold hold(core_);
        // With no slot or no engine there is nothing to read, so every category is hidden and no
        // row is filled.
        if (slot == nullptr || slot->Engine() == nullptr) {
            ShowCameraItems(false);
            ShowStrobeCameraItems(false);
            Show(kFileCategory, false);
            Show(kDvrCategory, false);
            Show(kCalibrationCategory, false);
            Show(kSyncCategory, false);
        } else {
            if (slot->kind == kSourceCamera) {
                // Both camera families are asked, although a source has the rows of one: each Show
                // and Update method returns at once when its own category was not built.
                ShowCameraItems(true);
                ShowStrobeCameraItems(true);
                ShowFileItems(false);
                Show(kDvrCategory, true);
                Show(kCalibrationCategory, true);
                Show(kSyncCategory, true);
                UpdateCameraItems();
                UpdateStrobeCameraItems();
            } else if (slot->kind == kSourceFile) {
                ShowCameraItems(false);
                ShowStrobeCameraItems(false);
                ShowFileItems(true);
                Show(kDvrCategory, true);
                Show(kCalibrationCategory, true);
                Show(kSyncCategory, true);
                UpdateFileItems();
            } else {
                ShowCameraItems(false);
                ShowStrobeCameraItems(false);
                ShowFileItems(false);
                Show(kDvrCategory, false);
                Show(kCalibrationCategory, false);
                Show(kSyncCategory, false);
            }
            // Filled for each source with an engine, even when the categories are hidden, so the
            // values are current when they are shown again.
            UpdateDvrItems();
            UpdateSyncItems();
            UpdateCalibrationItems();
        }
    }
    // Locked while recording, armed, without an experiment or while files play their recorded
    // results; open again as soon as none of that holds (not only once the experiment has
    // sessions, or a window locked before an experiment was chosen would stay locked).
    if (core_.Control().AreSettingsLocked(source_) || !core_.Control().IsNoOtherSourceRecording(source_)) {
        DisableAllItems();
    } else {
        EnableAllItems();
    }
}

void CPropWndRec::ShowCameraItems(bool show)
{
    if (!cameraBuilt_) {
        return;
    }
    for (uint32_t id : {kCameraCategory, kGain, kShutter, kGamma, kBrightness, kAutoWhiteBalance, kBalanceBlue,
                        kBalanceRed, kSaturation, kHue, kSharpness}) {
        Show(id, show);
    }
    // The loop above has shown all rows, so the two manual balance rows are hidden again while the
    // camera balances white itself.
    if (show) {
        if (KST_Camera* c = CameraOfSource(source_)) {
            Show(kBalanceRed, !c->GetAutoWhiteBalance());
            Show(kBalanceBlue, !c->GetAutoWhiteBalance());
        }
    }
}

void CPropWndRec::DisableAllItems()
{
    SourceEngine* e = Engine();
    // Camera rows and file rows exclude each other: the file rows are considered only when
    // CameraRowIds returns nothing.
    if (const std::vector<uint32_t> camera = CameraRowIds(); !camera.empty()) {
        for (uint32_t id : camera) {
            Enable(id, false);
        }
    } else if (e != nullptr && e->IsFileSource()) {
        for (uint32_t id : {kFileBrightness, kFileContrast, kResultsInImage}) {
            Enable(id, false);
        }
    }
    for (uint32_t id : {kFramesBetweenPulses, kAviFile, kDvtFile, kFileNameInVideo, kFileNameLocation,
                        kTimecodeInVideo, kTimecodeLocation, kTimecodeFormat, kUseCalibration, kUnits, kType,
                        kBarColor, kOneBarVideo, kOneBarActual, kHorizVideo, kHorizActual, kVertVideo, kVertActual}) {
        Enable(id, false);
    }
    // Kept out of the list because EnableAllItems does not simply open it again but ties it to the
    // timecode check box.
    Enable(kFrameNumber, false);
    Redraw();
}

void CPropWndRec::EnableAllItems()
{
    SourceEngine* e = Engine();
    if (const std::vector<uint32_t> camera = CameraRowIds(); !camera.empty()) {
        for (uint32_t id : camera) {
            Enable(id, true);
        }
    } else if (e != nullptr && e->IsFileSource()) {
        for (uint32_t id : {kFileBrightness, kFileContrast, kResultsInImage}) {
            Enable(id, true);
        }
    }
    for (uint32_t id : {kFramesBetweenPulses, kAviFile, kDvtFile, kFileNameInVideo, kFileNameLocation,
                        kTimecodeInVideo, kTimecodeLocation, kTimecodeFormat, kUseCalibration, kUnits, kType,
                        kBarColor, kOneBarVideo, kOneBarActual, kHorizVideo, kHorizActual, kVertVideo, kVertActual}) {
        Enable(id, true);
    }
    // The frame number belongs to the timecode shown in the video, so it opens only while that box
    // is checked.
    Enable(kFrameNumber, Checked(FindItem(kTimecodeInVideo)));
    Redraw();
}

// ------------------------------------------------------------------ dispatch

void CPropWndRec::OnItemValueChanged(PropertyGridItem* item)
{
    // The handlers below may rely on an engine being present at this point, although the camera
    // itself is tested again by each of them.
    if (item == nullptr || filling_ > 0 || Engine() == nullptr) {
        return;
    }
    const uint32_t id = item->GetID();
    // Rows are dispatched by number, so a new row must get an id inside the range of its handler.
    // Id 535, for example, fails the first test and goes to the strobe camera handler. Ids below
    // 520 or above 699 reach the switch.
    if (id >= 520 && id <= 531) {
        OnCameraItemChanged(item);
    } else if (id >= 532 && id <= 538) {
        OnStrobeCameraItemChanged(item);
    } else if (id >= 539 && id <= 599) {
        OnFileItemChanged(item);
    } else if (id >= 600 && id <= 649) {
        OnDvrItemChanged(item);
    } else if (id >= 650 && id <= 699) {
        OnSyncIntervalChanged(item);
    } else {
        switch (id) {
        case kUseCalibration: OnUseCalibrationChanged(); break;
        case kUnits: OnCalibrationUnitsChanged(); break;
        case kType: OnCalibrationTypeChanged(true); break;
        case kBarColor: OnBarColorChanged(); break;
        case kOneBarVideo:
        case kHorizVideo:
        case kVertVideo:
            // These rows notify for more than one reason; only a click on the colour field starts
            // the adjustment of the bar.
            if (auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item); c != nullptr && c->WasColorClicked()) {
                (void)StartBarAdjustment(id);
            }
            break;
        case kOneBarActual:
        case kHorizActual:
        case kVertActual: OnReferenceLengthChanged(item); break;
        default: break;
        }
    }
    Redraw();
}

// ------------------------------------------------------------------ camera

void CPropWndRec::UpdateShutterRange()
{
    // Also called from ApplyCameraFrameRate, since the longest exposure depends on the frame rate.
    // Does nothing for a source without such a camera or without the row.
    KST_Camera* c = CameraOfSource(source_);
    auto* s = dynamic_cast<CKSTCustomShutterSliderItem*>(FindItem(kShutter));
    if (c == nullptr || s == nullptr) {
        return;
    }
    // The camera counts in thousandths of a millisecond and the row shows milliseconds: a maximum
    // of 20000 becomes 20.0. OnCameraItemChanged multiplies by 1000 on the way back.
    const float maximum = static_cast<float>(c->GetShutterMax()) / 1000.0f;
    s->SetMaxValue(maximum);
    s->SetDescription(QString::fromStdString(platform::FormatC(
        "Adjusts camera shutter speed from %.3f up to %.3f milliseconds.", 0.032, static_cast<double>(maximum))));
    // The limit is set before the value, so the row already has its new range when the current
    // exposure arrives.
    SetSlider(kShutter, static_cast<float>(c->GetShutter()) / 1000.0f);
}

void CPropWndRec::ShowCameraCaption(uint32_t category)
{
    // Indexes the slot table without a range test; callers must have found a camera for source_
    // first, as both do.
    VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(source_)].get();
    const std::string name = slot != nullptr ? slot->GetName() : std::string();
    if (PropertyGridItem* cat = FindItem(category)) {
        // The name "Cam" with serial 1234 becomes "Cam (SN 1234)". The joined temporary string
        // lives until the end of the whole statement, so its character pointer stays valid during
        // the formatting.
        cat->SetCaption(QString::fromStdString(platform::FormatC("%s%d%s", (name + " (SN ").c_str(),
                                                                 CameraSerialOfSource(source_), ")")));
    }
}

void CPropWndRec::UpdateCameraItems()
{
    KST_Camera* c = CameraOfSource(source_);
    if (c == nullptr || !cameraBuilt_) {
        return;
    }
    ShowCameraCaption(kCameraCategory);
    // Limits are read from the camera on each refresh and not kept in the window, as they differ
    // between cameras.
    SetRange(kGain, c->GetGainLower(), c->GetGainUpper(), c->GetGain());
    const CameraFeatureSets f = FeatureSetsOf(CameraModelOfSource(source_));
    // The one white balance feature also decides over brightness here and over saturation and hue
    // further down; there is no separate feature for them.
    if (f.whiteBalance) {
        SetCheck(kAutoWhiteBalance, c->GetAutoWhiteBalance());
        Show(kBalanceRed, !c->GetAutoWhiteBalance());
        Show(kBalanceBlue, !c->GetAutoWhiteBalance());
        SetRange(kBalanceRed, c->GetWhiteBalanceCRLower(), c->GetWhiteBalanceCRUpper(), c->GetWhiteBalanceCR());
        SetRange(kBalanceBlue, c->GetWhiteBalanceCBLower(), c->GetWhiteBalanceCBUpper(), c->GetWhiteBalanceCB());
        SetSlider(kBrightness, static_cast<float>(c->GetBrightness()));
    }
    UpdateShutterRange();
    // The camera counts gamma from 0 and the list from 1, so gamma 0 is entry 1.
    // OnCameraItemChanged takes the 1 off again.
    SetEnum(kGamma, c->GetGamma() + 1);
    if (f.sharpness) {
        SetRange(kSharpness, c->GetSharpnessLower(), c->GetSharpnessUpper(), c->GetSharpness());
    }
    if (f.whiteBalance) {
        SetRange(kSaturation, c->GetSaturationLower(), c->GetSaturationUpper(), c->GetSaturation());
        SetRange(kHue, c->GetHueLower(), c->GetHueUpper(), c->GetHue());
    }
}

// Camera setters are called without the engine lock: the driver may take its time.
void CPropWndRec::OnCameraItemChanged(PropertyGridItem* item)
{
    KST_Camera* c = CameraOfSource(source_);
    if (c == nullptr) {
        return;
    }
    switch (item->GetID()) {
    case kShutter:
        if (auto* s = dynamic_cast<CKSTCustomStepSliderItem*>(item)) {
            // Rounded and not cut: 8.333 milliseconds may be held as slightly less, and a plain
            // cast could then give 8332 where 8333 is meant.
            c->SetShutter(static_cast<int32_t>(std::lround(static_cast<double>(s->GetValue()) * 1000.0)));
        }
        break;
    case kGain:
        // While the camera sets the gain itself, a manual value is not sent; the same holds below
        // for brightness and the two balance values.
        if (!c->GetAutoGain()) {
            c->SetGain(SliderInt(item));
        }
        break;
    case kBrightness:
        if (!c->GetAutoBrightness()) {
            c->SetBrightness(SliderInt(item));
        }
        break;
    case kAutoWhiteBalance: {
        const bool on = Checked(item);
        c->SetAutoWhiteBalance(on);
        // The manual rows change over at once, without waiting for the next full refresh.
        Show(kBalanceRed, !on);
        Show(kBalanceBlue, !on);
        break;
    }
    case kBalanceBlue:
        if (!c->GetAutoWhiteBalance()) {
            c->SetWhiteBalanceCB(SliderInt(item));
        }
        break;
    case kBalanceRed:
        if (!c->GetAutoWhiteBalance()) {
            c->SetWhiteBalanceCR(SliderInt(item));
        }
        break;
    case kGamma:
        if (auto* e = dynamic_cast<CKSTCustomEnumItem*>(item)) {
            c->SetGamma(e->GetEnum() - 1);
        }
        break;
    case kSharpness: c->SetSharpness(SliderInt(item)); break;
    case kSaturation: c->SetSaturation(SliderInt(item)); break;
    case kHue: c->SetHue(SliderInt(item)); break;
    // Leaves the method and not just the switch, so an id without a setter does not rewrite the
    // overlay blocks.
    default: return;
    }
    for (uint16_t block : {10007, 10040, 10048, 10096}) {
        RewriteBlock(block, source_);
    }
}

// ------------------------------------------------------------------ strobe-driven camera

void CPropWndRec::ShowStrobeCameraItems(bool show)
{
    if (!strobeBuilt_) {
        return;
    }
    for (uint32_t id : {kStrobeCategory, kStrobeGain, kStrobeAutoBrightness, kStrobeBrightness, kStrobeShutter}) {
        Show(id, show);
    }
    const CameraStrobe* c = StrobeCameraOfSource(source_);
    // Even with show set, the balance rows appear only for a model that has white balance.
    const bool colour = c != nullptr && c->HasWhiteBalance();
    Show(kStrobeBalanceRed, show && colour);
    Show(kStrobeBalanceBlue, show && colour);
    // Has to follow the loop, which showed the brightness row regardless of the automatic mode.
    if (show && c != nullptr) {
        Show(kStrobeBrightness, !c->GetAutoBrightness());
    }
}

void CPropWndRec::UpdateStrobeShutterRange()
{
    CameraStrobe* c = StrobeCameraOfSource(source_);
    auto* s = dynamic_cast<CKSTCustomShutterSliderItem*>(FindItem(kStrobeShutter));
    if (c == nullptr || s == nullptr) {
        return;
    }
    // This camera already works in milliseconds, so nothing is scaled, unlike in
    // UpdateShutterRange. The lower limit in the description also comes from the camera and is not
    // a fixed number.
    s->SetMaxValue(static_cast<float>(c->GetShutterMax()));
    s->SetDescription(QString::fromStdString(platform::FormatC(
        "Adjusts camera shutter speed from %.3f up to %.3f milliseconds.", c->GetShutterMin(), c->GetShutterMax())));
    SetSlider(kStrobeShutter, static_cast<float>(c->GetShutter()));
}

void CPropWndRec::UpdateStrobeCameraItems()
{
    CameraStrobe* c = StrobeCameraOfSource(source_);
    if (c == nullptr || !strobeBuilt_) {
        return;
    }
    ShowCameraCaption(kStrobeCategory);
    // Puts the limits of the connected camera into the help text, so that text and slider range
    // agree. A missing row is skipped.
    auto describe = [this](uint32_t id, const char* format, int lo, int hi) {
        if (PropertyGridItem* i = FindItem(id)) {
            i->SetDescription(QString::fromStdString(platform::FormatC(format, lo, hi)));
        }
    };
    SetRange(kStrobeGain, c->GetGainMin(), c->GetGainMax(), c->GetGain());
    describe(kStrobeGain, "Adjusts camera gain from %d up to %d.", c->GetGainMin(), c->GetGainMax());
    SetCheck(kStrobeAutoBrightness, c->GetAutoBrightness());
    Show(kStrobeBrightness, !c->GetAutoBrightness());
    SetRange(kStrobeBrightness, c->GetBrightnessMin(), c->GetBrightnessMax(), c->GetBrightness());
    describe(kStrobeBrightness, "Adjusts camera brightness from %d up to %d.", c->GetBrightnessMin(),
             c->GetBrightnessMax());
    // Both balance rows share one pair of limits. For a model without white balance they are
    // hidden and its balance values are not read.
    if (c->HasWhiteBalance()) {
        SetRange(kStrobeBalanceRed, c->GetWhiteBalanceMin(), c->GetWhiteBalanceMax(), c->GetWhiteBalanceRed());
        SetRange(kStrobeBalanceBlue, c->GetWhiteBalanceMin(), c->GetWhiteBalanceMax(), c->GetWhiteBalanceBlue());
        describe(kStrobeBalanceRed, "Adjusts camera white balance red value from %d up to %d.", c->GetWhiteBalanceMin(),
                 c->GetWhiteBalanceMax());
        describe(kStrobeBalanceBlue, "Adjusts camera white balance blue value from %d up to %d.",
                 c->GetWhiteBalanceMin(), c->GetWhiteBalanceMax());
    } else {
        Show(kStrobeBalanceRed, false);
        Show(kStrobeBalanceBlue, false);
    }
    UpdateStrobeShutterRange();
}

// As for the other cameras, the setters run without the engine lock.
void CPropWndRec::OnStrobeCameraItemChanged(PropertyGridItem* item)
{
    CameraStrobe* c = StrobeCameraOfSource(source_);
    if (c == nullptr) {
        return;
    }
    switch (item->GetID()) {
    case kStrobeShutter:
        if (auto* s = dynamic_cast<CKSTCustomStepSliderItem*>(item)) {
            // The slider value goes over as milliseconds, with no factor and no rounding.
            c->SetShutter(static_cast<double>(s->GetValue()));
        }
        break;
    case kStrobeGain: c->SetGain(SliderInt(item)); break;
    case kStrobeAutoBrightness: {
        const bool on = Checked(item);
        c->SetAutoBrightness(on);
        // The value row disappears in automatic mode. Should a change still arrive from it, the
        // test in the next case keeps it from the camera.
        Show(kStrobeBrightness, !on);
        break;
    }
    case kStrobeBrightness:
        if (!c->GetAutoBrightness()) {
            c->SetBrightness(SliderInt(item));
        }
        break;
    case kStrobeBalanceRed: c->SetWhiteBalanceRed(SliderInt(item)); break;
    case kStrobeBalanceBlue: c->SetWhiteBalanceBlue(SliderInt(item)); break;
    default: return;
    }
    // Only the block of the camera's own model: the other would be appended to the overlay.
    RewriteBlock(c->IsFireflyColor() ? 10079 : 10081, source_);
}

bool CPropWndRec::OffersContextMenu() const
{
    // With cameras, both the number of sources and the number of active cameras must be above one.
    // With files the number of sources is enough, but CanCopySettingsToAllSources then refuses, so
    // the menu shows a greyed entry.
    if (VideoConfig == kConfigCameras) {
        return kst::SourceCount > 1 && ActiveCameraCount > 1;
    }
    if (VideoConfig == kConfigFiles) {
        return kst::SourceCount > 1;
    }
    return false;
}

bool CPropWndRec::CanCopySettingsToAllSources() const
{
    // Started cameras block the copy only when all of them run, and recording only when all
    // sources record.
    return VideoConfig == kConfigCameras && ActiveCameraCount != 1 && !core_.Control().AreAllCamerasStarted() &&
           !core_.Control().AreAllSourcesRecording();
}

void CPropWndRec::contextMenuEvent(QContextMenuEvent* event)
{
    if (!OffersContextMenu()) {
        return;
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Copy Settings to All Sources"));
    copy->setData(kCmdCopySettingsToAllSources);
    copy->setEnabled(CanCopySettingsToAllSources());
    // The call blocks until the menu closes and returns null when it is dismissed, which never
    // equals the entry, so nothing is copied then.
    if (menu.exec(event->globalPos()) == copy) {
        OnCopySettingsToAllSources();
    }
}

void CPropWndRec::OnCopySettingsToAllSources()
{
    KST_Camera* from = CameraOfSource(source_);
    CameraStrobe* strobeFrom = StrobeCameraOfSource(source_);
    // Runs over the sources in use, bounded by the table size, and skips this source and those
    // without a camera.
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        KST_Camera* to = CameraOfSource(i);
        CameraStrobe* strobeTo = StrobeCameraOfSource(i);
        if (i == source_ || (to == nullptr && strobeTo == nullptr)) {
            continue;
        }
        // Settings pass only between cameras of the same family. For a mixed pair nothing is
        // copied, though the other window is still refreshed below.
        if (from != nullptr && to != nullptr) {
            CopyCameraSettings(*from, *to);
        } else if (strobeFrom != nullptr && strobeTo != nullptr) {
            // Gain and shutter are all that is passed on in this family; brightness and white
            // balance stay as each camera has them.
            strobeTo->SetGain(strobeFrom->GetGain());
            strobeTo->SetShutter(strobeFrom->GetShutter());
        }
        // The other window reads its rows back from the camera, so it shows what the camera holds
        // after the copy and not what was sent.
        if (CPropWndRec* w = SourcePropertyWindow(i)) {
            w->UpdateItemStates();
        }
    }
    // Sources count from 0 in the code and from 1 for the user, so source 0 is logged as camera 1.
    KST_LOG(0, "C199", "Camera settings for camera %d have been applied to all available cameras", source_ + 1);
}

} // namespace kst
