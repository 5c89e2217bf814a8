// Editing the arena and its zones in the grid: selection into the video view's editing state,
// names, colours, flags, thresholds, object bindings, radii and fibre time windows.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"

#include "zones/ui/CArenaZonesPropWnd.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

#include <cctype>

#include "experiments/ExperimentList.h"
#include "events/ui/EventWindows.h"
#include "foundation/PackedItemIds.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "platform/NumberText.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "views/CSingleTrackView.h"
#include "views/CVideoView.h"
#include "zones/Arena.h"
#include "zones/ZoneNames.h"
#include "zones/ui/CZoneSeqPropWnd.h"
#include "zones/ui/SceneBlocks.h"

namespace kst {

namespace {

void Warn(const std::string& text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning); }

uint16_t ZoneBlock(const KST_BasicZOI& zone)
{
    return zone.Kind() == kZoneStatic ? scene_block::kStaticZone : scene_block::kDynamicZone;
}

// The number the leading digits of a text form (0 without any).
int LeadingNumber(const QString& text)
{
    // The bound is tested before each digit, so v is at most 100000 when the last one is added and
    // ends no higher than 1000009, well inside an int. A text such as "12_" gives 12.
    int v = 0;
    for (QChar c : text) {
        if (!c.isDigit() || v > 100000) {
            break;
        }
        v = v * 10 + c.digitValue();
    }
    return v;
}

} // namespace

void CArenaZonesPropWnd::RedrawView() const
{
    if (CVideoView* view = CVideoView::ViewOf(source_)) {
        view->DrawArenaLayer();
    }
}

void CArenaZonesPropWnd::RepaintTrackViews() const
{
    // A recording's frames are drawn as they come; the track views show the grouping after it.
    if (!core_.Control().IsAnySourceRecording()) {
        RepaintSingleTrackView();
    }
}

void CArenaZonesPropWnd::OnGridNotify(int code, PropertyGridItem* item)
{
    CVideoView* view = CVideoView::ViewOf(source_);
    // These tests carry the handlers below, which use the view, the arena and the item without
    // testing them again. refilling_ also keeps out the changes that the window makes to its own
    // rows under that flag.
    if (refilling_ || view == nullptr || item == nullptr || Arena() == nullptr) {
        return;
    }
    const uint32_t id = item->GetID();
    const uint32_t kind = ShapeItemIdKind(id);
    const uint32_t field = ShapeItemIdField(id);
    switch (code) {
    case 2:
        if (!core_.Control().AreAllSourcesRecording()) {
            OnSelectionChanged(item);
        }
        break;
    case 3:
        if (kind == 0) {
            OnArenaValueChanged(item, field);
        } else if (kind == 1) {
            const auto zone = static_cast<int>(ShapeItemIdOwner(id));
            // The owner in the id is a position; one past the end of the zone list is dropped
            // here, so OnZoneValueChanged can use ZoneAt(z) directly.
            if (zone < Arena()->ZoneCount()) {
                OnZoneValueChanged(item, zone, field);
            }
        }
        break;
    default: break;
    }
    grid_->Tree()->viewport()->update();
}

// Turns the selected row into the view's editing state: kind 0 enters arena mode and leaves zone
// mode, while a static zone or fibre row does the reverse. Old selection marks are cleared before
// the new one is set, since the other order would lose it, and the redraw comes last.
void CArenaZonesPropWnd::OnSelectionChanged(PropertyGridItem* item)
{
    CVideoView* view = CVideoView::ViewOf(source_);
    KST_Arena* arena = Arena();
    const uint32_t id = item->GetID();
    const auto n = static_cast<int>(ShapeItemIdShape(id));
    ViewEditState& edit = view->Edit();
    if (ShapeItemIdKind(id) == 0) {
        view->SetArenaMode(true);
        view->SetZoneMode(false, -1);
        edit.zoneShape = -1;
        arena->ClearSelection();
        // Rows that stand for no shape have n = 0 and give -1. With three shapes, n = 3 gives
        // index 2 and n = 4 gives -1.
        edit.arenaShape = n > 0 && n <= arena->ShapeCount() ? n - 1 : -1;
        if (KST_Shape* s = arena->ShapeAt(edit.arenaShape)) {
            // A grouped arena is marked as a whole and an ungrouped one by its shape, so the two
            // selected flags get opposite values.
            s->selected = !arena->grouped;
            edit.clipOperation = s->operation;
        }
        arena->selected = arena->grouped;
        view->DrawArenaLayer();
        return;
    }
    const auto z = static_cast<int>(ShapeItemIdOwner(id));
    KST_BasicZOI* zone = arena->ZoneAt(z);
    if (zone == nullptr) {
        return;
    }
    view->SetArenaMode(false);
    edit.arenaShape = -1;
    // A dynamic zone has no shape editing in the view: zone mode is off, though the index is still
    // passed, and the method ends before the shape marks are changed.
    if (zone->Kind() == kZoneDynamic && !IsPhotometry()) {
        view->SetZoneMode(false, z);
        return;
    }
    view->SetZoneMode(true, z);
    arena->ClearSelection();
    int shape = n - 1;
    // The rows of a fibre stand for its circle: the category gives n = 0 and shape -1, which
    // becomes 0. A static zone keeps -1 and has no current shape.
    if (IsPhotometry() && shape < 0 && zone->ShapeCount() > 0) {
        shape = 0;
    }
    edit.zoneShape = shape >= 0 && shape < zone->ShapeCount() ? shape : -1;
    if (KST_Shape* s = zone->ShapeAt(edit.zoneShape)) {
        s->selected = !zone->grouped;
        edit.clipOperation = s->operation;
    }
    zone->selected = zone->grouped;
    view->DrawArenaLayer();
}

// Serves the arena and the zones alike. A false return means that nothing was changed, and the
// callers then write no scene block.
bool CArenaZonesPropWnd::EditColour(PropertyGridItem* item, KST_BasicZOI& zone, bool outline)
{
    auto* swatch = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
    if (swatch == nullptr) {
        return false;
    }
    if (swatch->WasColorClicked()) {
        // The click is used up before the dialog opens; left standing, it would turn the next
        // change of the check box into another colour dialog.
        swatch->SetColorClicked(false);
        const ZoneColor& now = outline ? zone.OutlineColor() : zone.FillColor();
        // Red sits in the low byte and blue in the third: r = 255, g = 128, b = 0 packs to 255 +
        // 128 * 256 = 33023. The answer is unpacked in the same order.
        const uint32_t initial = now.r | (static_cast<uint32_t>(now.g) << 8) | (static_cast<uint32_t>(now.b) << 16);
        const std::optional<uint32_t> chosen = Prompts().AskColor(initial);
        if (!chosen) {
            return false; // a cancelled dialog changes nothing
        }
        const ZoneColor c = ZoneColor::FromRgb(static_cast<uint8_t>(*chosen & 0xFF), static_cast<uint8_t>((*chosen >> 8) & 0xFF),
                                               static_cast<uint8_t>((*chosen >> 16) & 0xFF));
        outline ? zone.SetOutlineColor(c) : zone.SetFillColor(c);
        const ZoneColor& stored = outline ? zone.OutlineColor() : zone.FillColor();
        swatch->SetColor(stored.r, stored.g, stored.b);
        swatch->InvalidateItem();
    } else if (swatch->GetCheck()) {
        // Ticking the box also takes over the swatch's colour; unticking only clears the flag and
        // leaves the stored colour alone.
        const ZoneColor c = ZoneColor::FromRgb(swatch->GetRed(), swatch->GetGreen(), swatch->GetBlue());
        outline ? zone.SetOutlineColor(c) : zone.SetFillColor(c);
        (outline ? zone.outlineOn : zone.fillOn) = true;
    } else {
        (outline ? zone.outlineOn : zone.fillOn) = false;
    }
    RedrawView();
    if (SourceEngine* e = Engine()) {
        platform::ScopedLock lock(e->Lock());
        e->RedrawArenaLayer();
    }
    return true;
}

void CArenaZonesPropWnd::OnArenaValueChanged(PropertyGridItem* item, uint32_t field)
{
    KST_Arena& arena = *Arena();
    switch (field) {
    case kArenaName: {
        const std::string text = item->Value().toStdString();
        const std::string refusal = NameCharacterRefusal(text, "Arena");
        // A refused name leaves the model alone: the row gets the old name back and no block is
        // written. A blank name has its own message, ahead of any character refusal.
        if (text.empty() || !refusal.empty()) {
            Warn(text.empty() ? "Arena name can not be blank." : refusal);
            item->SetValue(QString::fromStdString(arena.name));
            return;
        }
        arena.name = text;
        break;
    }
    case kArenaOutline:
    case kArenaFill:
        if (!EditColour(item, arena, field == kArenaOutline)) {
            return;
        }
        break;
    case kArenaGroup: {
        auto* check = dynamic_cast<CKSTCustomCheckBoxItem*>(item);
        if (check == nullptr) {
            return;
        }
        arena.grouped = check->GetCheck();
        arena.selected = arena.grouped;
        RedrawView();
        RepaintTrackViews();
        break;
    }
    default: return;
    }
    WriteSceneBlock(core_, scene_block::kArena, source_);
}

void CArenaZonesPropWnd::OnZoneValueChanged(PropertyGridItem* item, int z, uint32_t field)
{
    KST_BasicZOI& zone = *Arena()->ZoneAt(z);
    switch (field) {
    // The handlers called from this switch write their own scene blocks, some for several sources;
    // the cases that break share the write at the end.
    case kZoneName: OnZoneNameChanged(item, z); return;
    case kZoneOutline:
    case kZoneFill:
        if (!EditColour(item, zone, field == kZoneOutline)) {
            return;
        }
        break;
    case kZoneHidden:
        if (auto* check = dynamic_cast<CKSTCustomCheckBoxItem*>(item)) {
            zone.hidden = check->GetCheck();
        }
        break;
    case kZoneGroup: {
        auto* check = dynamic_cast<CKSTCustomCheckBoxItem*>(item);
        if (check == nullptr) {
            return;
        }
        zone.grouped = check->GetCheck();
        // Only the zone the view is on follows the group flag with its selection; grouping another
        // zone does not mark it.
        if (CVideoView* view = CVideoView::ViewOf(source_); view != nullptr && view->Edit().zoneIndex == z) {
            zone.selected = zone.grouped;
        }
        RedrawView();
        RepaintTrackViews();
        break;
    }
    case kZoneThreshold: OnThresholdChanged(item, z); return;
    case kZoneRadius: OnRadiusChanged(item, z); return;
    case kZoneObjects: OnObjectChanged(item, z); return;
    case kFiberAveraging:
    case kFiberMinimization:
    case kFiberDenoising: OnFiberTimeChanged(item, z, field); return;
    default: return;
    }
    WriteSceneBlock(core_, ZoneBlock(zone), source_, z);
}

void CArenaZonesPropWnd::OnZoneNameChanged(PropertyGridItem* item, int z)
{
    KST_BasicZOI& zone = *Arena()->ZoneAt(z);
    std::string text = item->Value().toStdString();
    if (text.size() > static_cast<size_t>(kMaxZoneNameLength)) {
        QApplication::beep();
        text.resize(static_cast<size_t>(kMaxZoneNameLength));
    }
    std::string refusal = text.empty() ? std::string("Zone name can not be blank.") : NameCharacterRefusal(text, "Zone");
    for (int i = 0; refusal.empty() && i < kst::SourceCount; ++i) {
        SourceEngine* e = IsTrackingSource(i) ? core_.Engine(i) : nullptr;
        const KST_Arena* a = e != nullptr ? e->LiveArena() : nullptr;
        for (int k = 0; a != nullptr && k < a->ZoneCount(); ++k) {
            // Only this very zone is left out. A zone at the same position of another source still
            // counts as a duplicate, and the comparison is case-sensitive.
            if ((i != source_ || k != z) && a->ZoneAt(k)->name == text) {
                refusal = "Zone name must be unique.";
                break;
            }
        }
    }
    if (!refusal.empty()) {
        Warn(refusal);
        item->SetValue(QString::fromStdString(zone.name));
        return;
    }
    zone.name = text;
    // Shows the name as stored, which may be the shortened one. The zone holds its new name before
    // the sequence and event windows are told, so a refill there can already read it.
    item->SetValue(QString::fromStdString(text));
    if (CZoneSeqPropWnd* seq = CZoneSeqPropWnd::WindowOf(source_)) {
        seq->RefillStepZoneChoices();
    }
    EventWindows::ZoneRenamed(source_, z);
    WriteSceneBlock(core_, ZoneBlock(zone), source_, z);
}

void CArenaZonesPropWnd::OnThresholdChanged(PropertyGridItem* item, int z)
{
    SourceEngine* e = Engine();
    // Leading zeros go: "007" is stored as 7 and the row is rewritten to show 7.
    const int threshold = LeadingNumber(item->Value());
    {
        platform::ScopedLock lock(e->Lock());
        Arena()->ZoneAt(z)->timeThreshold = threshold;
    }
    item->SetValue(QString::number(threshold));
    if (!IsTrackingSourceAllowed(source_)) {
        WriteSceneBlock(core_, ZoneBlock(*Arena()->ZoneAt(z)), source_, z);
        return;
    }
    const int zoneCount = Arena()->ZoneCount();
    for (int j : SceneGroupOf(source_)) {
        SourceEngine* other = core_.Engine(j);
        KST_Arena* a = other != nullptr ? other->LiveArena() : nullptr;
        // z means the same zone in another arena only if both lists match, so an arena with a
        // different number of zones is skipped.
        if (a == nullptr || a->ZoneCount() != zoneCount) {
            continue;
        }
        {
            // The locks are taken one after another, each released at the end of its block, so
            // this method does not hold two engines at once.
            platform::ScopedLock lock(other->Lock());
            a->ZoneAt(z)->timeThreshold = threshold;
        }
        if (CArenaZonesPropWnd* w = WindowOf(j)) {
            if (PropertyGridItem* row = w->FindItem(1, static_cast<uint32_t>(z), 0, kZoneThreshold)) {
                row->SetValue(QString::number(threshold));
            }
        }
    }
    // The overlay keeps one scene for the group: written only once every source holds the value.
    SourceEngine* first = core_.Engine(0);
    // The zone of source 0 is the yardstick. If it holds 5 and another allowed source still 3, or
    // a zone is absent, the method returns without writing a block, while the new values already
    // set in the arenas stay.
    const KST_Arena* reference = first != nullptr ? first->LiveArena() : nullptr;
    const KST_BasicZOI* referenceZone = reference != nullptr ? reference->ZoneAt(z) : nullptr;
    for (int j = 0; j < kst::SourceCount; ++j) {
        SourceEngine* other = IsTrackingSourceAllowed(j) ? core_.Engine(j) : nullptr;
        const KST_Arena* a = other != nullptr ? other->LiveArena() : nullptr;
        const KST_BasicZOI* zj = a != nullptr ? a->ZoneAt(z) : nullptr;
        if (other != nullptr && (zj == nullptr || referenceZone == nullptr || zj->timeThreshold != referenceZone->timeThreshold)) {
            return;
        }
    }
    for (int j = 0; j < kst::SourceCount; ++j) {
        SourceEngine* other = IsTrackingSource(j) ? core_.Engine(j) : nullptr;
        if (other != nullptr && other->LiveArena() != nullptr) {
            WriteSceneBlock(core_, ZoneBlock(*other->LiveArena()->ZoneAt(z)), j, z);
        }
    }
}

void CArenaZonesPropWnd::OnRadiusChanged(PropertyGridItem* item, int z)
{
    auto* slider = dynamic_cast<CKSTCustomSliderItem*>(item);
    SourceEngine* e = Engine();
    KST_BasicZOI& zone = *Arena()->ZoneAt(z);
    KST_Shape* circle = zone.ShapeAt(0);
    if (slider == nullptr || circle == nullptr) {
        return;
    }
    // The slider's value is in the units that SetRadiusItem chose for it, while the model keeps
    // pixels.
    const auto r = static_cast<float>(RadiusPixelsFromSlider(slider->GetValue(), Units()));
    if (circle->halfWidth == r && circle->halfHeight == r) {
        return; // the slider reports a move twice; the second changes nothing
    }
    {
        // The order matters: the shape is recomputed from its new half sizes, then the zone's
        // outline is rebuilt, and the bounds come last. The lock spans all of it, so that code
        // holding the same lock does not meet a half-changed circle.
        platform::ScopedLock lock(e->Lock());
        circle->halfWidth = r;
        circle->halfHeight = r;
        circle->Recompute();
        zone.RebuildOutline();
        zone.ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
        e->reprocess = true;
    }
    WriteSceneBlock(core_, scene_block::kDynamicZone, source_, z);
    WriteSceneBlock(core_, scene_block::kCircle, source_, z, 0);
    KST_ExperimentList& list = ExperimentDb();
    // In analyze mode on files the session data are opened again, once the new radius is in the
    // model and its blocks are written.
    if (VideoConfig == kConfigFiles && list.IsAnalyzeMode() && list.CurrentExperiment() != nullptr) {
        list.OpenSessionData(source_);
    }
}

bool CArenaZonesPropWnd::CanBind(int z, int index, bool led) const
{
    SourceEngine* e = Engine();
    // Letting go of an object is allowed in any case, and the event outputs are then not reset.
    if (index < 0) {
        return true;
    }
    // The conflict is an event of this zone that is tied to the same LED or marker and does not
    // use AvCG: the zone would then be centred on the very object that the event watches.
    for (int i = 0; i < e->GetEventCount(); ++i) {
        if (e->GetEventTarget(i) == 0 && e->GetEventZone(i) == z && !e->GetEventUseAvCG(i) &&
            (led ? e->GetEventActiveLED(i) : e->GetEventActiveMarker(i)) == index) {
            return false;
        }
    }
    // A second pass, so that a conflict found late in the list leaves the outputs untouched.
    for (int i = 0; i < e->GetEventCount(); ++i) {
        if (e->GetEventTarget(i) == 0 && e->GetEventZone(i) == z) {
            e->ResetEventOutput(i);
        }
    }
    return true;
}

void CArenaZonesPropWnd::OnObjectChanged(PropertyGridItem* item, int z)
{
    auto* list = dynamic_cast<CKSTCustomEnumItem*>(item);
    SourceEngine* e = Engine();
    const int mode = core_.Control().GetTrackingMode();
    if (list == nullptr || mode < 2) {
        return;
    }
    const bool led = mode == 2;
    const QString prefix = led ? QStringLiteral("LED ") : QStringLiteral("Marker ");
    const QString text = list->Value();
    // The index comes from the text, as the entry numbers shift with the set of active objects.
    // "LED 3" gives n = 3 and index 2; "Please Select" lacks the prefix, so n = 0 and index -1,
    // which unbinds.
    const int n = text.startsWith(prefix) ? text.mid(prefix.size()).toInt() : 0;
    const int index = n - 1;
    KST_BasicZOI& zone = *Arena()->ZoneAt(z);
    const int current = led ? zone.ledIndex : zone.markerIndex;
    if (index == current) {
        return;
    }
    if (!CanBind(z, index, led)) {
        Warn(led ? "C971 Can't associate dynamic zone with selected LED since this LED is used for generation of event "
                   "associated with this zone. Select another LED."
                 : "C972 Can't associate dynamic zone with selected Marker since this Marker is used for generation of "
                   "event associated with this zone. Select another Marker.");
        // Puts the list back on the object the zone still follows; 1, the placeholder, stays if
        // there was none.
        int data = 1;
        for (int k = 0; current >= 0 && k < list->ConstraintCount(); ++k) {
            if (list->ConstraintText(k) == prefix + QString::number(current + 1)) {
                data = list->ConstraintData(k);
            }
        }
        list->SetEnum(data);
        return;
    }
    const auto bind = [led, index, z](SourceEngine& engine, KST_BasicZOI& target) {
        platform::ScopedLock lock(engine.Lock());
        (led ? target.ledIndex : target.markerIndex) = index;
        engine.reprocess = true;
        (void)z;
    };
    bind(*e, zone);
    WriteSceneBlock(core_, scene_block::kDynamicZone, source_, z);
    const int zoneCount = Arena()->ZoneCount();
    for (int j : SceneGroupOf(source_)) {
        SourceEngine* other = core_.Engine(j);
        KST_Arena* a = other != nullptr ? other->LiveArena() : nullptr;
        KST_BasicZOI* target = a != nullptr && a->ZoneCount() == zoneCount ? a->ZoneAt(z) : nullptr;
        // Zones that already hold the index are passed over; that would cover the edited zone too,
        // since it was bound above.
        if (target == nullptr || target->Kind() != kZoneDynamic || (led ? target->ledIndex : target->markerIndex) == index) {
            continue;
        }
        bind(*other, *target);
        if (CArenaZonesPropWnd* w = WindowOf(j)) {
            if (auto* l = dynamic_cast<CKSTCustomEnumItem*>(w->FindItem(1, static_cast<uint32_t>(z), 0, kZoneObjects))) {
                w->FillObjectList(*l, *target);
            }
        }
    }
}

void CArenaZonesPropWnd::OnFiberTimeChanged(PropertyGridItem* item, int z, uint32_t field)
{
    SourceEngine* e = Engine();
    double v = 0.0;
    // Text that is not a number leaves the engine's value as it was and writes no block.
    if (!platform::ParseDouble(item->Value().toStdString(), v)) {
        return;
    }
    {
        platform::ScopedLock lock(e->Lock());
        if (field == kFiberAveraging) {
            e->SetFiberTau1(z, v);
        } else if (field == kFiberMinimization) {
            e->SetFiberTau2(z, v);
        } else {
            e->SetFiberTau0(z, v);
        }
    }
    WriteSceneBlock(core_, scene_block::kFiberTimes, source_, z);
}

} // namespace kst
