// Loading the LED, marker and visualisation rows from the source's engine.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/EngineInterfaces.h"
#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"
#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndTracker.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"

namespace kst {

using namespace tracker_item;

namespace {

using ColorGetter = void (SourceEngine::*)(int, uint8_t&, uint8_t&, uint8_t&) const;

// Gives 0 both for a null engine and for an engine without an arena, so callers such as
// ShowVisualizationLayout can test the result against 0 without a null check of their own.
int ZoneCount(SourceEngine* e) { return e != nullptr && e->Arena() != nullptr ? e->Arena()->ZoneCount() : 0; }

} // namespace

// Copies the engine's send flags into the pressed state of the buttons on the motion, LED, marker
// and body rows, then lets UpdateMarkerSendButtons decide which marker buttons can be used. With
// no engine the buttons stay as they were.
void CPropWndTracker::UpdateSendButtons()
{
    const bool shown = SendButtonsShown();
    // A row that is missing or of another class fails the cast and is skipped. For a source other
    // than 0 nothing is applied, so those buttons keep their option and pressed state.
    auto apply = [&](PropertyGridItem* item, bool down) {
        if (auto* b = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(item); b != nullptr && source_ == 0) {
            b->SetButtonOption(shown);
            b->SetButtonDown(down);
        }
    };
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    apply(Item(kContour, kMotionMeasure), e->GetSendMotionMeasureToMMF());
    for (int i = 0; i < kLeds; ++i) {
        apply(Item(kLedColors, kLed, i), e->GetSendLEDCGToMMF(i));
    }
    for (int i = 0; i < kMarkers; ++i) {
        apply(Item(MarkerGroup(i), kMarker, i), e->GetSendMarkerCGToMMF(i));
    }
    apply(Item(kVisual, kCGColor), e->GetSendBodyCGToMMF());
    // This loop stays outside the lambda because it must also act for sources other than 0, where
    // it disables the LED buttons.
    for (int i = 0; i < kLeds; ++i) {
        if (auto* b = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(Item(kLedColors, kLed, i))) {
            b->EnableButton(source_ == 0);
        }
    }
    UpdateMarkerSendButtons();
}

void CPropWndTracker::UpdateAllMarkerSendButtons() { UpdateSendButtons(); }

// Sets only whether the marker buttons can be used; their pressed state comes from
// UpdateSendButtons. Sources other than 0 return early and keep their marker buttons unchanged.
void CPropWndTracker::UpdateMarkerSendButtons()
{
    SourceEngine* e = Engine();
    if (e == nullptr || source_ != 0) {
        return;
    }
    // At most three markers go to the acquisition system.
    const bool full = e->CountSentObjects() >= 3;
    // Once the count reaches 3, a marker already being sent keeps a usable button so it can still
    // be released, while the buttons of the others are disabled until the count drops to 2.
    for (int i = 0; i < kMarkers; ++i) {
        if (auto* b = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(Item(MarkerGroup(i), kMarker, i))) {
            b->EnableButton(!full || e->GetSendMarkerCGToMMF(i));
        }
    }
}

// Fills the LED rows from the engine, but is not purely a read: an inactive LED that a dynamic
// zone uses is switched on in the engine on the way. The send buttons and connection rows are
// refreshed last.
void CPropWndTracker::UpdateLedItems()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    SetCheck(kLedProps, kPureColors, e->GetUseAutoLedColors());
    SetCheck(kLedProps, kLedFilter, e->GetLEDDetailFilter());
    // This row has no LED index; it shows the threshold of LED 0.
    SetSlider(kLedProps, kLedThreshold, static_cast<float>(e->GetLEDThreshold(0)));
    SetSlider(kLedProps, kLedMinSize, static_cast<float>(e->GetLEDMinArea()));
    SetSlider(kLedProps, kLedMaxSize, static_cast<float>(e->GetLEDMaxArea()));
    for (int i = 0; i < kLeds; ++i) {
        uint8_t r = 0, g = 0, b = 0;
        // With automatic colours the swatch shows the built-in default for this index; the target
        // colour held by the engine is only read in the other case and is not changed here.
        if (e->GetUseAutoLedColors()) {
            SourceEngine::GetDefaultLEDColor(i, r, g, b);
        } else {
            e->GetLEDTargetColor(i, r, g, b);
        }
        SetSwatch(kLedColors, kLed, r, g, b, i);
        bool active = e->IsLEDActive(i);
        if (!active && e->IsLEDUsedByDynamicZone(i)) {
            // A dynamic zone follows it: it stays tracked.
            WithLock([i](SourceEngine& en) { en.SetLEDActive(i, true); });
            // The local copy has to follow the engine, otherwise the check box below would be
            // drawn unchecked for an LED that was just activated.
            active = true;
        }
        SetCheck(kLedColors, kLed, active, i);
        // Pairs each row code with the engine getter that supplies its colour. A further colour
        // row needs only an entry here, provided its getter matches the ColorGetter signature.
        const std::pair<uint32_t, ColorGetter> colours[] = {{kLedTrack, &SourceEngine::GetLEDTrackColor},
                                                            {kLedCG, &SourceEngine::GetLEDCGColor},
                                                            {kLedContour, &SourceEngine::GetLEDContourColor},
                                                            {kLedFill, &SourceEngine::GetLEDFillColor}};
        for (const auto& [code, get] : colours) {
            (e->*get)(i, r, g, b);
            SetSwatch(kLedColors, code, r, g, b, i);
        }
    }
    UpdateSendButtons();
    UpdateLedConnectionItems();
}

// Refreshes the shared marker settings, then each marker, and only then the rows that compare
// markers with one another.
void CPropWndTracker::UpdateMarkerItems()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    SetCheck(kMarkerProps, kDefaultColors, e->GetMarkerAutoColors());
    SetSlider(kMarkerProps, kMarkerFilter, static_cast<float>(e->GetMarkerDetailFilter()));
    for (int i = 0; i < kMarkers; ++i) {
        UpdateMarkerItem(i);
    }
    UpdateMarkerSendButtons();
    // Must follow the loop above: UpdateMarkerItem can activate a marker used by a dynamic zone,
    // and the intersection texts consider active markers only.
    UpdateMarkerIntersectionItems();
    UpdateMarkerConnectionItems();
}

void CPropWndTracker::UpdateMarkerItem(int i)
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    // Here g is the row group of this marker, so the green component is called gr.
    const uint32_t g = MarkerGroup(i);
    uint8_t r = 0, gr = 0, b = 0;
    // Markers 6 to 12 have no default colour: they keep their own.
    if (e->GetMarkerAutoColors() && i < 5) {
        // The index counts from 0, so i = 4 is marker 5, the last one with a default colour.
        SourceEngine::GetDefaultMarkerColor(i, r, gr, b);
    } else {
        e->GetMarkerTargetColor(i, r, gr, b);
    }
    SetSwatch(g, kMarker, r, gr, b, i);
    SetSlider(g, kMarkerMinSize, static_cast<float>(e->GetMarkerMinSize(i)), i);
    SetSlider(g, kMarkerMaxSize, static_cast<float>(e->GetMarkerMaxSize(i)), i);
    SetSlider(g, kMarkerThreshold, static_cast<float>(e->GetMarkerThreshold(i)), i);
    // As with the LEDs, a marker used by a dynamic zone is activated in the engine, and the local
    // flag is updated so the check box agrees.
    bool active = e->IsMarkerActive(i);
    if (!active && e->IsMarkerUsedByDynamicZone(i)) {
        WithLock([i](SourceEngine& en) { en.SetMarkerActive(i, true); });
        active = true;
    }
    SetCheck(g, kMarker, active, i);
    UpdateMarkerHsvItems(i);
    const std::pair<uint32_t, ColorGetter> colours[] = {{kMarkerTrack, &SourceEngine::GetMarkerTrackColor},
                                                        {kMarkerCG, &SourceEngine::GetMarkerCGColor},
                                                        {kMarkerContour, &SourceEngine::GetMarkerContourColor},
                                                        {kMarkerFill, &SourceEngine::GetMarkerFillColor}};
    for (const auto& [code, get] : colours) {
        (e->*get)(i, r, gr, b);
        SetSwatch(g, code, r, gr, b, i);
    }
}

// Refills just the hue, saturation and value sliders of one marker, each with its tolerance. The
// intersection texts are not rebuilt here; that takes a separate call to
// UpdateMarkerIntersectionItems.
void CPropWndTracker::UpdateMarkerHsvItems(int i)
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    const uint32_t g = MarkerGroup(i);
    SetSlider(g, kMarkerHue, static_cast<float>(e->GetMarkerHue(i)), i);
    SetSlider(g, kMarkerHTol, static_cast<float>(e->GetMarkerHTolerance(i)), i);
    SetSlider(g, kMarkerSat, static_cast<float>(e->GetMarkerSaturation(i)), i);
    SetSlider(g, kMarkerSTol, static_cast<float>(e->GetMarkerSTolerance(i)), i);
    SetSlider(g, kMarkerVal, static_cast<float>(e->GetMarkerValue(i)), i);
    SetSlider(g, kMarkerVTol, static_cast<float>(e->GetMarkerVTolerance(i)), i);
}

// Lists, for each active marker, the other active markers whose ranges overlap its own. If index 0
// overlaps indexes 2 and 4, its row reads "#3, #5", since the text numbers markers from 1.
void CPropWndTracker::UpdateMarkerIntersectionItems()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    for (int i = 0; i < kMarkers; ++i) {
        if (!e->IsMarkerActive(i)) {
            continue; // keeps its last text
        }
        QString text;
        for (int k = 0; k < kMarkers; ++k) {
            if (k == i || !e->IsMarkerActive(k) || !e->MarkerRangesOverlap(i, k)) {
                continue;
            }
            text += (text.isEmpty() ? QStringLiteral("#%1") : QStringLiteral(", #%1")).arg(k + 1);
        }
        // An empty text is written too, which clears an overlap that no longer exists.
        if (PropertyGridItem* item = Item(MarkerGroup(i), kMarkerIntersects, i)) {
            item->SetValue(text);
        }
    }
}

void CPropWndTracker::UpdateLedConnectionItems() { UpdateConnectionItems(false); }

void CPropWndTracker::UpdateMarkerConnectionItems() { UpdateConnectionItems(true); }

// Chooses which visualisation rows are visible for a tracking mode; most of their values come from
// UpdateVisualizationItems. It also works without an engine, in which case the points and zone
// colour rows are hidden.
void CPropWndTracker::ShowVisualizationLayout(int mode)
{
    Show(kVisual, kVisual, true);
    const bool body = mode == kTrackBody;
    for (uint32_t c : {kConnectPointsColor, kCGColor, kContourColor, kFillColor}) {
        Show(kVisual, c, body);
    }
    // These are the counterparts without a body colour of the rows above. Exactly one set is
    // visible, and UpdateVisualizationItems fills both from the same engine flags, so changing
    // mode does not show a stale check mark.
    for (uint32_t c : {kConnectPoints, kCG, kContourPlain, kFillPlain}) {
        Show(kVisual, c, !body);
    }
    SourceEngine* e = Engine();
    Show(kVisual, kPointsToShow, e != nullptr && !e->GetShowWholeTrack());
    Show(kVisual, kZoneColor, ZoneCount(e) > 0);
    Show(kVisual, kShowConnections, !body);
    // The tracking window row stays in every mode; only its colour swatch is limited to whole body
    // tracking.
    if (auto* w = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(kVisual, kTrackingWindow))) {
        w->ShowColor(body);
        w->InvalidateItem();
    }
    Show(kVisual, kAvCG, !body);
    if (PropertyGridItem* av = Item(kVisual, kAvCG)) {
        if (mode == kTrackLEDs) {
            av->SetDescription(QStringLiteral("When checked, the averaged center of gravity for selected LEDs will be shown."));
        } else if (!body) {
            // In body mode the description is left alone, because the row was hidden just above.
            av->SetDescription(
                QStringLiteral("When checked, the averaged center of gravity for selected markers will be shown."));
        }
    }
    for (int i = 0; i < kLeds; ++i) {
        Show(kVisual, kAvCGLed, mode == kTrackLEDs, i);
    }
    for (int i = 0; i < kMarkers; ++i) {
        Show(kVisual, kAvCGMarker, mode == kTrackMarkers || mode == kTrackMarkersExt, i);
    }
    if (PropertyGridItem* cat = Item(kVisual, kVisual)) {
        cat->SetCaption(mode == kTrackLEDs ? QStringLiteral("LED Visualizations")
                        : body             ? QStringLiteral("Whole Body Visualizations")
                                           : QStringLiteral("Marker Visualizations"));
    }
}

// Loads the visualisation rows from the engine whether or not the current mode shows them.
// Visibility is touched only for the two rows that depend on how much of the track is shown.
void CPropWndTracker::UpdateVisualizationItems()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    const int mode = core_.Control().GetTrackingMode();
    // Mode 0 leaves the caption as it is.
    if (PropertyGridItem* cat = Item(kVisual, kVisual); cat != nullptr && mode != 0) {
        cat->SetCaption(mode == kTrackLEDs ? QStringLiteral("LED Visualizations")
                        : mode == 1        ? QStringLiteral("Whole Body Visualizations")
                                           : QStringLiteral("Marker Visualizations"));
    }
    // These three are reused for each swatch, so every colour getter must run directly before the
    // SetSwatch that uses its result.
    uint8_t r = 0, g = 0, b = 0;
    SetCheck(kVisual, kConnectPointsColor, e->GetConnectTrackPoints());
    e->GetBodyTrackColor(r, g, b);
    SetSwatch(kVisual, kConnectPointsColor, r, g, b);
    SetCheck(kVisual, kConnectPoints, e->GetConnectTrackPoints());
    SetCheck(kVisual, kShowPoints, e->GetShowTrackPoints());
    SetCheck(kVisual, kZoneColor, e->GetColorTrackByZone());
    // Needs at least one zone and the whole track: with 3 zones but a limited number of points,
    // the row is hidden.
    Show(kVisual, kZoneColor, ZoneCount(e) > 0 && e->GetShowWholeTrack());
    SetEnumItem(kVisual, kTrackPortion, e->GetShowWholeTrack() ? 1 : 2);
    Show(kVisual, kPointsToShow, !e->GetShowWholeTrack());
    SetSlider(kVisual, kPointsToShow, static_cast<float>(e->GetEffectiveTrackPoints()));
    // Unlike its neighbours, this value comes from the record kept per source, not from the
    // engine.
    SetCheck(kVisual, kShowConnections, VisualizRecord(source_).showConnections);
    SetCheck(kVisual, kTrackingWindow, e->GetShowTrackingWindow());
    e->GetTrackingWindowColor(r, g, b);
    SetSwatch(kVisual, kTrackingWindow, r, g, b);
    SetCheck(kVisual, kCG, e->GetShowCG());
    SetCheck(kVisual, kCGColor, e->GetShowCG());
    e->GetBodyCGColor(r, g, b);
    SetSwatch(kVisual, kCGColor, r, g, b);
    if (auto* cg = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(Item(kVisual, kCGColor)); cg != nullptr && source_ == 0) {
        cg->SetButtonOption(SendButtonsShown());
        cg->SetButtonDown(e->GetSendBodyCGToMMF());
    }
    SetCheck(kVisual, kAvCG, e->GetShowAvCG());
    e->GetAvCGColor(r, g, b);
    SetSwatch(kVisual, kAvCG, r, g, b);
    for (int i = 0; i < kLeds; ++i) {
        SetCheck(kVisual, kAvCGLed, e->IsAvCGLEDSelected(i), i);
    }
    for (int i = 0; i < kMarkers; ++i) {
        SetCheck(kVisual, kAvCGMarker, e->IsAvCGMarkerSelected(i), i);
    }
    // The engine counts shapes from 0 and the row's entries from 1, so 0 selects entry 1 and 4
    // selects entry 5. A value outside 0 to 4 leaves the current selection in place.
    const int shape = e->GetCGShape();
    if (shape >= 0 && shape <= 4) {
        SetEnumItem(kVisual, kCGShape, shape + 1);
    }
    // The row shows double the engine's value: a stored 6 appears as 12.
    SetSlider(kVisual, kCGSize, static_cast<float>(2 * e->GetCGSize()));
    SetCheck(kVisual, kContourColor, e->GetShowContour());
    e->GetBodyContourColor(r, g, b);
    SetSwatch(kVisual, kContourColor, r, g, b);
    SetCheck(kVisual, kContourPlain, e->GetShowContour());
    SetCheck(kVisual, kFillColor, e->GetFillContour());
    e->GetBodyFillColor(r, g, b);
    SetSwatch(kVisual, kFillColor, r, g, b);
    SetCheck(kVisual, kFillPlain, e->GetFillContour());
    SetCheck(kVisual, kFillAll, e->GetFillAllContours());
    e->GetFillAllColor(r, g, b);
    SetSwatch(kVisual, kFillAll, r, g, b);
}


} // namespace kst
