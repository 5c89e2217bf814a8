// The LED and colour-marker rows and the visualisation rows: what a change does in the engine,
// which other sources follow it and which overlay block is rewritten.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"

#include <string>
#include <vector>

#include "foundation/MorvLog.h"
#include "foundation/PackedItemIds.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndTracker.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "threed/CMetr3D.h"

namespace kst {

using namespace tracker_item;

namespace {

// The block depends on what was edited. Ticks, swatches, send buttons and the marker threshold go
// to the LED or marker block, while HSV values, marker sizes and the shared properties each have
// their own.
constexpr uint16_t kLedBlock = 10016;
constexpr uint16_t kMarkerBlock = 10018;
constexpr uint16_t kMarkerHsvBlock = 10065;
constexpr uint16_t kContourBlock = 10072;
constexpr uint16_t kLedPropsBlock = 10073;
constexpr uint16_t kMarkerPropsBlock = 10092;
constexpr uint16_t kMarkerSizeBlock = 10093;
constexpr uint16_t kVisualBlock = 10102;

int SliderInt(PropertyGridItem* item)
{
    auto* s = dynamic_cast<CKSTCustomSliderItem*>(item);
    return s != nullptr ? static_cast<int>(s->GetValue()) : 0;
}

bool Checked(PropertyGridItem* item)
{
    auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(item);
    return c != nullptr && c->GetCheck();
}

// Only looks at the click mark; ChooseColor is what clears it. Rows with a swatch and a tick must
// ask this before calling ChooseColor, as the answer is lost afterwards.
bool SwatchClicked(PropertyGridItem* item)
{
    auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
    return c != nullptr && c->WasColorClicked();
}

// For refusals that offer no choice. It waits for the user, so it is called with no engine lock
// held.
void Warn(const char* text) { Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning); }

// The source's LED (or marker) tracker starts again from the whole frame with what changed; the
// cleared drawings reach the display only while the source's view is open.
void RestartObjectTracking(int source, bool marker, bool viewOpen)
{
    // Takes the engine lock itself, so callers come here after their own locked section has ended.
    SourceEngine* e = EngineOf(source);
    if (e == nullptr) {
        return;
    }
    platform::ScopedLock lock(e->Lock());
    if (marker) {
        e->RestartMarkerTracking();
    } else {
        // The colour vectors are rebuilt before the restart, so that the LED tracker begins with
        // the current colours. Marker edits of colour, threshold and HSV rebuild the marker's
        // table themselves before they come here.
        e->UpdateLEDColorVectors();
        e->RestartLEDTracking();
    }
    e->ResetTracking(viewOpen);
    e->ClearDrawingImage(viewOpen);
}

// Whether an event or a dynamic zone of the source follows the object; the message that refuses
// untracking it then.
const char* Dependency(SourceEngine& e, bool marker, int i)
{
    // Null means the object may be untracked. Events are asked before zones, so an object used by
    // both is refused with the event message. The texts are literals, and the caller has nothing
    // to free.
    if (marker) {
        if (e.IsMarkerUsedByEvent(i)) {
            return "C936 Can't uncheck selected marker since it is used for generation of tracking event(s). Modify "
                   "the event(s) first.";
        }
        if (e.IsMarkerUsedByDynamicZone(i)) {
            return "C809 Can't uncheck selected marker since it is used for one of dynamic zones.";
        }
        return nullptr;
    }
    if (e.IsLEDUsedByEvent(i)) {
        return "C935 Can't uncheck selected LED since it is used for generation of tracking event(s). Modify the "
               "event(s) first.";
    }
    if (e.IsLEDUsedByDynamicZone(i)) {
        return "C810 Can't uncheck selected LED since it is used for one of dynamic zones.";
    }
    return nullptr;
}

bool IsActive(SourceEngine& e, bool marker, int i) { return marker ? e.IsMarkerActive(i) : e.IsLEDActive(i); }

// Sets the flag and rebuilds the colour data that goes with it; the caller must hold the engine's
// lock. Marker tables are rebuilt one marker at a time, the LED vectors all at once.
void SetActive(SourceEngine& e, bool marker, int i, bool on)
{
    if (marker) {
        e.SetMarkerActive(i, on);
        e.UpdateMarkerColorTable(i);
    } else {
        e.SetLEDActive(i, on);
        e.UpdateLEDColorVectors();
    }
}

} // namespace

// ------------------------------------------------------------------ shared properties

void CPropWndTracker::OnLedPropertyItemChanged(PropertyGridItem* item)
{
    const uint32_t code = ItemIdCode(item->GetID());
    // Both readings are taken up front whatever the item is: a check box gives v = 0 and a slider
    // gives on = false, and each case uses only the one that fits its row.
    const int v = SliderInt(item);
    const bool on = Checked(item);
    switch (code) {
    case kPureColors:
        WithLock([&](SourceEngine& e) {
            e.SetLEDAutoColors(on);
            for (int i = 0; i < kLeds; ++i) {
                Show(kLedColors, kLed, true, i);
                // Turning automatic colours on overwrites the target colour of each LED, in the
                // engine and on its swatch. Turning them off leaves the present colours in place
                // as a starting point for the user's own.
                if (on) {
                    uint8_t r = 0, g = 0, b = 0;
                    SourceEngine::GetDefaultLEDColor(i, r, g, b);
                    e.SetLEDTargetColor(i, r, g, b);
                    SetSwatch(kLedColors, kLed, r, g, b, i);
                }
            }
            // Once after the loop is enough, because this call covers the LEDs together; the
            // marker counterpart below takes an index and so sits inside its loop.
            e.UpdateLEDColorVectors();
        });
        break;
    case kLedMinSize: WithLock([v](SourceEngine& e) { e.SetLEDMinArea(v); }); break;
    case kLedMaxSize: WithLock([v](SourceEngine& e) { e.SetLEDMaxArea(v); }); break;
    case kLedFilter: WithLock([on](SourceEngine& e) { e.SetLEDDetailFilter(on); }); break;
    case kLedThreshold: WithLock([v](SourceEngine& e) { e.SetAllLEDThresholds(static_cast<uint8_t>(v & 0xFF)); }); break;
    // An item of no concern here leaves before the block is rewritten.
    default: return;
    }
    RewriteBlock(kLedPropsBlock, source_);
}

void CPropWndTracker::OnMarkerPropertyItemChanged(PropertyGridItem* item)
{
    const uint32_t code = ItemIdCode(item->GetID());
    if (code == kDefaultColors) {
        const bool on = Checked(item);
        WithLock([&](SourceEngine& e) {
            e.SetMarkerAutoColors(on);
            for (int i = 0; i < kMarkers; ++i) {
                Show(MarkerGroup(i), kMarker, true, i);
                // Markers 6 to 12 have no default colour of their own: they keep theirs.
                if (on && i < 5) {
                    uint8_t r = 0, g = 0, b = 0;
                    SourceEngine::GetDefaultMarkerColor(i, r, g, b);
                    e.SetMarkerTargetColor(i, r, g, b);
                    SetSwatch(MarkerGroup(i), kMarker, r, g, b, i);
                }
                // Runs for each marker, whether or not its colour was replaced.
                e.UpdateMarkerColorTable(i);
            }
        });
    } else if (code == kMarkerFilter) {
        // The marker filter is a level from a slider, while the LED filter above is a plain on or
        // off.
        const int v = SliderInt(item);
        WithLock([v](SourceEngine& e) { e.SetMarkerDetailFilter(v); });
    } else {
        return;
    }
    RewriteBlock(kMarkerPropsBlock, source_);
}

// ------------------------------------------------------------------ LEDs

void CPropWndTracker::OnLedColorItemChanged(PropertyGridItem* item)
{
    const uint32_t code = ItemIdCode(item->GetID());
    const int i = static_cast<int>(ItemIdIndex(item->GetID()));
    // The index comes out of the packed id and goes straight into per-LED engine calls, so it is
    // bounded once here for the cases below.
    if (i < 0 || i >= kLeds) {
        return;
    }
    using Set = void (SourceEngine::*)(int, uint8_t, uint8_t, uint8_t);
    // One path for the four drawing colours of an LED. The setter is passed as a member pointer;
    // track and cg say which 3D colour has to follow, and with neither set the change stays in the
    // engine and its block.
    auto choose = [&](Set set, bool track, bool cg) {
        if (!ChooseColor(item, [&](SourceEngine& e, uint8_t r, uint8_t g, uint8_t b) {
                (e.*set)(i, r, g, b);
                // The track is already drawn in the old colour, so the layer is redrawn, though
                // only when the view is open to show it.
                if (track && VideoViewOpen(source_)) {
                    e.RedrawTrackLayer();
                }
            })) {
            return;
        }
        // Not null here: ChooseColor returns true only for an item of this type. It has also put
        // the new colour into the item, so the values read below are the chosen ones.
        auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
        if (track) {
            // The track colour becomes the connection colour of index i in the triangulation and
            // the CG colour its point colour. Marker i writes to the same index.
            core_.ThreeD().Triangulation().SetConnectionColor(i, c->GetRed(), c->GetGreen(), c->GetBlue());
        } else if (cg) {
            core_.ThreeD().Triangulation().SetPointColor(i, c->GetRed(), c->GetGreen(), c->GetBlue());
        }
        RewriteBlock(kLedBlock, source_);
    };
    switch (code) {
    case kLed:
        OnLedTargetItemChanged(item, i);
        // Follows a pick, a send button press and a tick alike, and runs after
        // OnLedTargetItemChanged has released the lock.
        RestartObjectTracking(source_, false, VideoViewOpen(source_));
        break;
    case kLedTrack: choose(&SourceEngine::SetLEDTrackColor, true, false); break;
    case kLedCG: choose(&SourceEngine::SetLEDCGColor, false, true); break;
    case kLedContour: choose(&SourceEngine::SetLEDContourColor, false, false); break;
    case kLedFill: choose(&SourceEngine::SetLEDFillColor, false, false); break;
    default: break;
    }
}

// One row carries a swatch, a send button and a tick. The clicks on the first two are tested first
// and return; what is left is a change of the tick.
void CPropWndTracker::OnLedTargetItemChanged(PropertyGridItem* item, int i)
{
    auto* t = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(item);
    if (t == nullptr) {
        return;
    }
    SourceEngine* e = Engine();
    if (t->WasColorClicked()) {
        // With automatic colours the target colour is not the user's to choose, so the click has
        // no effect.
        if (e->GetUseAutoLedColors()) {
            return;
        }
        PickTargetColorFromVideo(item);
        WithLock([&](SourceEngine& en) {
            // The picked colour is read from the item, so PickTargetColorFromVideo must have
            // finished before this.
            en.SetLEDTargetColor(i, t->GetRed(), t->GetGreen(), t->GetBlue());
            en.UpdateLEDColorVectors();
        });
        RewriteBlock(kLedBlock, source_);
        return;
    }
    if (t->WasButtonClicked()) {
        const bool down = t->IsButtonDown();
        WithLock([&](SourceEngine& en) {
            en.SetSendLEDCGToMMF(i, down);
            en.UpdateCoordinateWordCount();
        });
        // The buttons of the whole LED group are enabled again, not only the one that was pressed.
        for (int k = 0; k < kLeds; ++k) {
            if (auto* b = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(Item(kLedColors, kLed, k))) {
                b->EnableButton(true);
            }
        }
        RewriteBlock(kLedBlock, source_);
        return;
    }
    if (t->GetCheck()) {
        WithLock([&](SourceEngine& en) {
            en.SetLEDActive(i, true);
            // The colour shown on the swatch is handed over with the tick, so the tracker looks
            // for what the row displays; the vectors are rebuilt after both values are in.
            en.SetLEDTargetColor(i, t->GetRed(), t->GetGreen(), t->GetBlue());
            en.UpdateLEDColorVectors();
            en.UpdateCoordinateWordCount();
        });
        CopyTrackedFlagToOtherSources(false, i, true);
        // The triangulation keeps a mapping for each pair of source and point, so it is told about
        // this source's LED separately from the engine.
        core_.ThreeD().Triangulation().SetPointMapping(source_, i, true);
    } else if (const char* refusal = Dependency(*e, false, i)) {
        Warn(refusal);
        // The user's click has already cleared the box, so it is ticked again to match the engine,
        // where the LED is still active.
        SetCheck(kLedColors, kLed, true, i);
    } else {
        WithLock([&](SourceEngine& en) {
            // The colour vectors are not rebuilt here; RestartObjectTracking does that when
            // control returns to OnLedColorItemChanged.
            en.SetLEDActive(i, false);
            en.UpdateCoordinateWordCount();
        });
        CopyTrackedFlagToOtherSources(false, i, false);
        core_.ThreeD().Triangulation().SetPointMapping(source_, i, false);
    }
    RewriteIfAllTrackingSourcesAgree(false, i, kLedBlock);
}

// ------------------------------------------------------------------ markers

void CPropWndTracker::OnMarkerItemChanged(PropertyGridItem* item)
{
    const uint32_t code = ItemIdCode(item->GetID());
    const int i = static_cast<int>(ItemIdIndex(item->GetID()));
    if (i < 0 || i >= kMarkers) {
        return;
    }
    const int v = SliderInt(item);
    // The shared path for the six HSV rows. The value and the marker's table change under one
    // lock; the restart comes next because it takes the lock itself, and the intersection rows and
    // the block follow once the engine is up to date.
    auto hsv = [&](const std::function<void(SourceEngine&)>& set) {
        WithLock([&](SourceEngine& e) {
            set(e);
            e.UpdateMarkerColorTable(i);
        });
        RestartObjectTracking(source_, true, VideoViewOpen(source_));
        UpdateMarkerIntersectionItems();
        RewriteBlock(kMarkerHsvBlock, source_);
    };
    using Set = void (SourceEngine::*)(int, uint8_t, uint8_t, uint8_t);
    // The marker twin of the LED helper: Cancel leaves the 3D colours and the block untouched.
    auto choose = [&](Set set, bool track, bool cg) {
        if (!ChooseColor(item, [&](SourceEngine& e, uint8_t r, uint8_t g, uint8_t b) {
                (e.*set)(i, r, g, b);
                if (track && VideoViewOpen(source_)) {
                    e.RedrawTrackLayer();
                }
            })) {
            return;
        }
        auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
        if (track) {
            core_.ThreeD().Triangulation().SetConnectionColor(i, c->GetRed(), c->GetGreen(), c->GetBlue());
        } else if (cg) {
            core_.ThreeD().Triangulation().SetPointColor(i, c->GetRed(), c->GetGreen(), c->GetBlue());
        }
        RewriteBlock(kMarkerBlock, source_);
    };
    // Limits the slider value before it is narrowed: 300 becomes 255, where a bare cast would wrap
    // it to 44.
    const auto byte = static_cast<uint8_t>(std::clamp(v, 0, 255));
    switch (code) {
    case kMarker:
        OnMarkerTargetItemChanged(item, i);
        RestartObjectTracking(source_, true, VideoViewOpen(source_));
        break;
    case kMarkerThreshold:
        // The threshold enters the marker's table, so it is rebuilt in the same lock. Unlike the
        // HSV values it is kept in the marker block and leaves the intersection rows alone.
        WithLock([&](SourceEngine& e) {
            e.SetMarkerThreshold(i, byte);
            e.UpdateMarkerColorTable(i);
        });
        RestartObjectTracking(source_, true, VideoViewOpen(source_));
        RewriteBlock(kMarkerBlock, source_);
        break;
    // Hue is stored in 16 bits and is limited only from below, so 300 stays 300 and does not pass
    // through the 8-bit value used by the other HSV rows.
    case kMarkerHue: hsv([&](SourceEngine& e) { e.SetMarkerHue(i, static_cast<uint16_t>(std::max(v, 0))); }); break;
    case kMarkerHTol: hsv([&](SourceEngine& e) { e.SetMarkerHTolerance(i, byte); }); break;
    case kMarkerSat: hsv([&](SourceEngine& e) { e.SetMarkerSaturation(i, byte); }); break;
    case kMarkerSTol: hsv([&](SourceEngine& e) { e.SetMarkerSTolerance(i, byte); }); break;
    case kMarkerVal: hsv([&](SourceEngine& e) { e.SetMarkerValue(i, byte); }); break;
    case kMarkerVTol: hsv([&](SourceEngine& e) { e.SetMarkerVTolerance(i, byte); }); break;
    // Size limits are not part of the colour table, so neither a rebuild nor a restart follows,
    // and they have a block of their own.
    case kMarkerMinSize:
        WithLock([&](SourceEngine& e) { e.SetMarkerMinSize(i, v); });
        RewriteBlock(kMarkerSizeBlock, source_);
        break;
    case kMarkerMaxSize:
        WithLock([&](SourceEngine& e) { e.SetMarkerMaxSize(i, v); });
        RewriteBlock(kMarkerSizeBlock, source_);
        break;
    case kMarkerTrack: choose(&SourceEngine::SetMarkerTrackColor, true, false); break;
    case kMarkerCG: choose(&SourceEngine::SetMarkerCGColor, false, true); break;
    case kMarkerContour: choose(&SourceEngine::SetMarkerContourColor, false, false); break;
    case kMarkerFill: choose(&SourceEngine::SetMarkerFillColor, false, false); break;
    default: break;
    }
}

void CPropWndTracker::OnMarkerTargetItemChanged(PropertyGridItem* item, int i)
{
    auto* t = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(item);
    if (t == nullptr) {
        return;
    }
    SourceEngine* e = Engine();
    if (t->WasColorClicked()) {
        // As with the LEDs, a swatch click does nothing while the colours are automatic.
        if (e->GetMarkerAutoColors()) {
            return;
        }
        PickTargetColorFromVideo(item);
        WithLock([&](SourceEngine& en) {
            en.SetMarkerTargetColor(i, t->GetRed(), t->GetGreen(), t->GetBlue());
            en.UpdateMarkerColorTable(i);
        });
        // The HSV rows are derived from the target colour, so they are refreshed after the engine
        // has taken the pick; the intersection rows come after them.
        UpdateMarkerHsvItems(i);
        UpdateMarkerIntersectionItems();
        RewriteBlock(kMarkerBlock, source_);
        return;
    }
    if (t->WasButtonClicked()) {
        const bool down = t->IsButtonDown();
        WithLock([&](SourceEngine& en) {
            en.SetSendMarkerCGToMMF(i, down);
            en.UpdateCoordinateWordCount();
        });
        UpdateMarkerSendButtons();
        RewriteBlock(kMarkerBlock, source_);
        return;
    }
    if (t->GetCheck()) {
        // The marker's own settings rows open with the tick and close again when it is cleared,
        // but stay open when clearing is refused.
        t->Expand();
        WithLock([&](SourceEngine& en) {
            // SetActive also rebuilds the marker's colour table, so the tracker has it ready when
            // the restart follows.
            SetActive(en, true, i, true);
            en.UpdateCoordinateWordCount();
        });
        UpdateMarkerIntersectionItems();
        CopyTrackedFlagToOtherSources(true, i, true);
        core_.ThreeD().Triangulation().SetPointMapping(source_, i, true);
    } else if (const char* refusal = Dependency(*e, true, i)) {
        // Nothing in the engine has changed at this point; only the box has to be ticked again.
        Warn(refusal);
        SetCheck(MarkerGroup(i), kMarker, true, i);
    } else {
        t->Collapse();
        WithLock([&](SourceEngine& en) {
            // Only the flag is cleared. The table is left as it is and is rebuilt by SetActive
            // when the marker is ticked again.
            en.SetMarkerActive(i, false);
            en.UpdateCoordinateWordCount();
        });
        UpdateMarkerIntersectionItems();
        CopyTrackedFlagToOtherSources(true, i, false);
        core_.ThreeD().Triangulation().SetPointMapping(source_, i, false);
    }
    RewriteIfAllTrackingSourcesAgree(true, i, kMarkerBlock);
}

// ------------------------------------------------------------------ the other sources

// Every other source takes this source's tracked flag, each under its own lock after this source's
// lock was released. A source whose own events or dynamic zones follow the object keeps tracking
// it: untracking it there would leave its events evaluating an object nobody tracks.
void CPropWndTracker::CopyTrackedFlagToOtherSources(bool marker, int i, bool flag)
{
    std::string kept;
    for (int j = 0; j < SourceCount; ++j) {
        SourceEngine* e = EngineOf(j);
        // Sources already in the wanted state are skipped, so their tracking is not restarted for
        // nothing. Unlike the connection copies, this does not ask IsTrackingSourceAllowed.
        if (j == source_ || e == nullptr || IsActive(*e, marker, i) == flag) {
            continue;
        }
        if (!flag && Dependency(*e, marker, i) != nullptr) {
            // Collects the sources, numbered from 1, for the log line below: source indexes 1 and
            // 3 give "2, 4".
            kept += (kept.empty() ? "" : ", ") + std::to_string(j + 1);
            continue;
        }
        {
            platform::ScopedLock lock(e->Lock());
            // Only the flag and the colour data belonging to it change; the other source keeps its
            // own target colour.
            SetActive(*e, marker, i, flag);
        }
        // Has to stay outside the block above, whose lock is released at its end, because the
        // restart takes the same lock.
        RestartObjectTracking(j, marker, VideoViewOpen(j));
        if (CPropWndTracker* w = TrackerPropertyWindow(j)) {
            if (marker) {
                w->UpdateMarkerIntersectionItems();
                w->SetCheck(MarkerGroup(i), kMarker, flag, i);
            } else {
                w->SetCheck(kLedColors, kLed, flag, i);
            }
        }
    }
    if (!kept.empty()) {
        if (marker) {
            KST_LOG(0, "C788", "Marker %d stays tracked in source(s) %s: their tracking events or dynamic zones use it",
                    i + 1, kept.c_str());
        } else {
            KST_LOG(0, "C787", "LED %d stays tracked in source(s) %s: their tracking events or dynamic zones use it",
                    i + 1, kept.c_str());
        }
    }
}

// Called after CopyTrackedFlagToOtherSources, whose result it checks. If source 0 stops tracking
// an LED but an allowed source 2 keeps it for an event, the flags differ and no block is written.
void CPropWndTracker::RewriteIfAllTrackingSourcesAgree(bool marker, int i, uint16_t block)
{
    SourceEngine* first = EngineOf(0);
    if (first == nullptr) {
        return;
    }
    const bool flag = IsActive(*first, marker, i);
    for (int j = 0; j < SourceCount; ++j) {
        SourceEngine* e = EngineOf(j);
        if (e != nullptr && IsTrackingSourceAllowed(j) && IsActive(*e, marker, i) != flag) {
            return;
        }
    }
    // A second pass, begun only once each allowed source has been compared, so a late disagreement
    // cannot leave some of the blocks rewritten.
    for (int j = 0; j < SourceCount; ++j) {
        if (EngineOf(j) != nullptr && IsTrackingSourceAllowed(j)) {
            RewriteBlock(block, j);
        }
    }
}

// ------------------------------------------------------------------ colours

bool CPropWndTracker::ChooseColor(PropertyGridItem* item,
                                  const std::function<void(SourceEngine&, uint8_t, uint8_t, uint8_t)>& set)
{
    // Returns true only when a colour was chosen and stored. False covers a row without a swatch,
    // a change that was not a swatch click, and Cancel; callers rely on it to decide about
    // redrawing and rewriting blocks.
    auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
    if (c == nullptr || !c->WasColorClicked()) {
        return false;
    }
    // Cleared before the dialog and so on Cancel too; otherwise the next tick in this row would
    // still look like a swatch click.
    c->SetColorClicked(false);
    // Packed with red in the lowest byte, then green, then blue: 255, 128, 0 gives 255 + 128 * 256
    // = 33023. The chosen value is taken apart in the same order below.
    const uint32_t initial = c->GetRed() | (static_cast<uint32_t>(c->GetGreen()) << 8) |
                             (static_cast<uint32_t>(c->GetBlue()) << 16);
    // The dialog runs before the engine lock is taken.
    const std::optional<uint32_t> chosen = Prompts().AskColor(initial);
    if (!chosen) {
        return false;
    }
    const auto r = static_cast<uint8_t>(*chosen & 0xFF);
    const auto g = static_cast<uint8_t>((*chosen >> 8) & 0xFF);
    const auto b = static_cast<uint8_t>((*chosen >> 16) & 0xFF);
    // The engine takes the colour first, under its lock, and the row is repainted afterwards
    // without it.
    WithLock([&](SourceEngine& e) { set(e, r, g, b); });
    c->SetColor(r, g, b);
    c->InvalidateItem();
    Redraw();
    return true;
}

// ------------------------------------------------------------------ visualisation

void CPropWndTracker::OnVisualizationItemChanged(PropertyGridItem* item)
{
    const uint32_t code = ItemIdCode(item->GetID());
    const int index = static_cast<int>(ItemIdIndex(item->GetID()));
    const bool on = Checked(item);
    // Asked once before any lock is taken; the functions below use this value while they hold the
    // engine lock.
    const bool view = VideoViewOpen(source_);
    using Setter = void (SourceEngine::*)(uint8_t, uint8_t, uint8_t);
    // Wraps ChooseColor for setters without an index. The optional extra step runs right after the
    // setter, inside the same lock.
    auto colour = [&](Setter set, const std::function<void(SourceEngine&)>& extra = nullptr) {
        return ChooseColor(item, [&](SourceEngine& e, uint8_t r, uint8_t g, uint8_t b) {
            (e.*set)(r, g, b);
            if (extra) {
                extra(e);
            }
        });
    };
    // A drawing option turned off takes away what it had drawn.
    auto onOff = [&](void (SourceEngine::*set)(bool), bool resetOnOff, bool clearOnOff) {
        WithLock([&](SourceEngine& e) {
            (e.*set)(on);
            if (!on && resetOnOff) {
                e.ResetTracking(view);
            }
            if (!on && clearOnOff) {
                e.ClearDrawingImage(true);
            }
        });
    };
    switch (code) {
    case kConnectPointsColor:
        // A swatch click changes only the colour and returns, so the tick's option is not set by
        // it. The block is rewritten on OK only.
        if (SwatchClicked(item)) {
            if (colour(&SourceEngine::SetBodyTrackColor, [view](SourceEngine& e) {
                    if (view) e.RedrawTrackLayer();
                })) {
                RewriteBlock(kVisualBlock, source_);
            }
            return;
        }
        onOff(&SourceEngine::SetConnectTrackPoints, true, false);
        break;
    case kConnectPoints: onOff(&SourceEngine::SetConnectTrackPoints, true, false); break;
    case kShowPoints: onOff(&SourceEngine::SetShowTrackPoints, true, false); break;
    case kZoneColor: onOff(&SourceEngine::SetColorTrackByZone, true, false); break;
    case kTrackPortion: {
        auto* e = dynamic_cast<CKSTCustomEnumItem*>(item);
        // Entry 1 shows the whole track; an item that is not an enum counts as that too.
        const bool whole = e == nullptr || e->GetEnum() == 1;
        const int mode = core_.Control().GetTrackingMode();
        WithLock([&](SourceEngine& en) {
            en.SetShowWholeTrack(whole);
            // Going over to a portion starts with empty tracks. The tracks of the current mode are
            // cleared, then the averaged centre's track and the drawn layer in any mode, so no
            // older points stay on screen.
            if (!whole) {
                if (mode == kTrackBody) {
                    en.ClearBodyTrack();
                } else if (mode == kTrackLEDs) {
                    en.ClearLEDTracks();
                } else if (mode == kTrackMarkers || mode == kTrackMarkersExt) {
                    en.ClearMarkerTracks();
                }
                en.ClearAvCGTrack();
                en.ClearTrackLayer(view);
            }
        });
        // The two rows exclude each other: the number of points matters only for a portion, and
        // colouring by zone is offered only for the whole track.
        Show(kVisual, kPointsToShow, !whole);
        Show(kVisual, kZoneColor, whole);
        break;
    }
    case kPointsToShow: {
        const int v = SliderInt(item);
        WithLock([v](SourceEngine& e) { e.SetTrackPointsToShow(v); });
        break;
    }
    // The flag lives in the source's visualisation record, not in the engine, yet it is written
    // under that engine's lock.
    case kShowConnections: WithLock([&](SourceEngine&) { VisualizRecord(source_).showConnections = on; }); break;
    case kTrackingWindow:
        if (SwatchClicked(item)) {
            colour(&SourceEngine::SetTrackingWindowColor);
            break; // block 10102 on OK and on Cancel
        }
        onOff(&SourceEngine::SetShowTrackingWindow, false, true);
        break;
    case kCGColor: {
        auto* cg = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(item);
        if (SwatchClicked(item)) {
            if (colour(&SourceEngine::SetBodyCGColor)) {
                // The body's CG colour is kept in the contour block, so this case returns without
                // touching the visualisation block.
                RewriteBlock(kContourBlock, source_);
            }
            return;
        }
        // Tested before the tick is read, so pressing the send button does not switch the CG
        // drawing on or off.
        if (cg != nullptr && cg->WasButtonClicked()) {
            const bool down = cg->IsButtonDown();
            WithLock([down](SourceEngine& e) {
                e.SetSendBodyCGToMMF(down);
                e.UpdateCoordinateWordCount();
            });
            cg->EnableButton(true);
            return;
        }
        onOff(&SourceEngine::SetShowCG, false, true);
        break;
    }
    // The same option as the row with a swatch above, reached from a row that has only a tick.
    case kCG: onOff(&SourceEngine::SetShowCG, false, true); break;
    case kAvCG:
        if (SwatchClicked(item)) {
            colour(&SourceEngine::SetAvCGColor);
            break;
        }
        onOff(&SourceEngine::SetShowAvCG, false, true);
        break;
    // The index from the item id is the LED's number here, and the marker's in the case below; the
    // other cases do not use it.
    case kAvCGLed: WithLock([&](SourceEngine& e) { e.SetAvCGLEDSelected(index, on); }); break;
    case kAvCGMarker: WithLock([&](SourceEngine& e) { e.SetAvCGMarkerSelected(index, on); }); break;
    case kCGShape: {
        static const char* const kShapes[] = {"a cross-hair.", "a circle.", "a filled circle.", "a square.",
                                              "a filled square."};
        auto* e = dynamic_cast<CKSTCustomEnumItem*>(item);
        const int entry = e != nullptr ? e->GetEnum() : 0;
        // Entries 1 to 5 become shapes 0 to 4. The check also keeps the lookup in kShapes inside
        // its five texts.
        if (entry < 1 || entry > 5) {
            return;
        }
        WithLock([entry](SourceEngine& en) { en.SetCGShape(entry - 1); });
        item->SetDescription(QStringLiteral("Shape of the point representing center of gravity of the tracked object or "
                                            "averaged center of gravity. Currently set to ") +
                             QString::fromUtf8(kShapes[entry - 1]));
        break;
    }
    case kCGSize: {
        // The engine gets half the slider's value in whole numbers: 9 gives 4 and 1 gives 0.
        const int v = SliderInt(item) / 2;
        WithLock([v](SourceEngine& e) { e.SetCGSize(v); });
        break;
    }
    case kContourColor:
    case kFillColor:
        if (SwatchClicked(item)) {
            // Contour and fill differ only in the setter, so one case serves both. On OK the
            // colour goes to the contour block, and the break then rewrites the visualisation
            // block as well.
            if (colour(code == kContourColor ? &SourceEngine::SetBodyContourColor : &SourceEngine::SetBodyFillColor)) {
                RewriteBlock(kContourBlock, source_);
            }
            break;
        }
        onOff(code == kContourColor ? &SourceEngine::SetShowContour : &SourceEngine::SetFillContour, false, true);
        break;
    case kContourPlain: onOff(&SourceEngine::SetShowContour, false, true); break;
    case kFillPlain: onOff(&SourceEngine::SetFillContour, false, true); break;
    case kFillAll:
        if (SwatchClicked(item)) {
            colour(&SourceEngine::SetFillAllColor);
            break;
        }
        onOff(&SourceEngine::SetFillAllContours, false, true);
        // The user's choice is the one a recording's end brings back.
        WithLock([](SourceEngine& e) { e.SetFillAllContoursSaved(e.GetFillAllContours()); });
        break;
    default: return;
    }
    // Reached by the cases that break, including a colour dialog left with Cancel in some rows;
    // the cases that return have dealt with their own block.
    RewriteBlock(kVisualBlock, source_);
}

} // namespace kst
