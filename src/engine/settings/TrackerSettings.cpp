// Tracker settings of a source: mode, tracker options, body, LEDs, colour markers, averaged centre
// of gravity, frame rate and speed window. Settings-file keys are in settings/SettingsKeys.h; the
// key of each accessor is quoted beside it. Callers hold the engine lock.
#include <algorithm>
#include <cmath>

#include "engine/SourceEngine.h"

namespace kst {

namespace {

bool LedIndex(int i) { return i >= 0 && i < KST_OneRat::kLedCount; }
bool MarkerIndex(int i) { return i >= 0 && i < KST_OneRat::kMarkerCount; }

void Read(const ObjectColor& c, uint8_t& r, uint8_t& g, uint8_t& b)
{
    r = c.Red();
    g = c.Green();
    b = c.Blue();
}

// Marker size limits keep small values whole at half resolution.
int32_t HalfMarkerSize(int size) { return size < 4 ? size : size / 4; }

} // namespace

// "//Tracking mode": mode 4 runs the marker tracker in its extended form.
void SourceEngine::SetTrackingMode(int mode)
{
    trackingMode = mode;
    publishedTrackingMode_.store(mode);
    tracker.markerExtendedMode = mode == kTrackMarkersExt;
}

int SourceEngine::GetLEDCount() const
{
    if (!objects_) {
        return 0;
    }
    return static_cast<int>(std::count_if(objects_->leds.begin(), objects_->leds.end(),
                                          [](const KST_LED& l) { return l.active; }));
}

int SourceEngine::GetMarkerCount() const
{
    if (!objects_) {
        return 0;
    }
    return static_cast<int>(std::count_if(objects_->markers.begin(), objects_->markers.end(),
                                          [](const KST_Marker& m) { return m.active; }));
}

// "//Use jitter detection": the body's flag answers for all objects.
bool SourceEngine::GetJitterDetection() const { return objects_ && objects_->body.jitterDetection; }

void SourceEngine::SetJitterDetection(bool on)
{
    if (!objects_) {
        return;
    }
    objects_->body.SetJitterDetection(on);
    for (auto& l : objects_->leds) {
        l.SetJitterDetection(on);
    }
    for (auto& m : objects_->markers) {
        m.SetJitterDetection(on);
    }
}

// "//Detail filter"
void SourceEngine::SetBodyDetailFilter(int level) { tracker.bodyDetailFilter = std::clamp(level, 0, 10); }

// "//Close contour level"
void SourceEngine::SetBodyCloseContourLevel(int level) { tracker.bodyCloseContourLevel = std::clamp(level, 0, 10); }

// "//Body threshold"
int SourceEngine::GetBodyThreshold() const { return objects_ ? objects_->body.threshold : 0; }

void SourceEngine::SetBodyThreshold(int value)
{
    if (objects_) {
        objects_->body.threshold = std::clamp(value, 0, 255);
    }
}

// "//Body min area", "//Body max area": the half frame has a quarter of the pixels.
int SourceEngine::GetBodyMinArea() const { return objects_ ? objects_->body.full.minArea : 0; }
int SourceEngine::GetBodyMaxArea() const { return objects_ ? objects_->body.full.maxArea : 0; }

void SourceEngine::SetBodyMinArea(int area)
{
    if (objects_) {
        objects_->body.full.minArea = area;
        objects_->body.half.minArea = area / 4;
    }
}

void SourceEngine::SetBodyMaxArea(int area)
{
    if (objects_) {
        objects_->body.full.maxArea = area;
        objects_->body.half.maxArea = area / 4;
    }
}

// Track colours: the track already drawn takes the new colour, then the colour is stored with no
// zero component.
namespace {
void SetTrackColour(KST_DrawTools& tools, const KST_Frame* frame, KST_TrackObject& o, uint8_t r, uint8_t g,
                    uint8_t b)
{
    ObjectColor next;
    next.SetTrack(r, g, b);
    if (frame != nullptr && tools.IsAllocated()) {
        tools.RecolourTrack(o.trackColor.Red(), o.trackColor.Green(), o.trackColor.Blue(), next.Red(), next.Green(),
                            next.Blue(), *frame);
    }
    o.trackColor = next;
}
} // namespace

// "//Body track color"
void SourceEngine::GetBodyTrackColor(uint8_t& r, uint8_t& g, uint8_t& b) const { Read(objects_->body.trackColor, r, g, b); }
void SourceEngine::SetBodyTrackColor(uint8_t r, uint8_t g, uint8_t b)
{
    SetTrackColour(tools_, fullFrame_.get(), objects_->body, r, g, b);
}
// "//Body cent. grav. color"
void SourceEngine::GetBodyCGColor(uint8_t& r, uint8_t& g, uint8_t& b) const { Read(objects_->body.cgColor, r, g, b); }
void SourceEngine::SetBodyCGColor(uint8_t r, uint8_t g, uint8_t b) { objects_->body.cgColor.SetDisplay(r, g, b); }
// "//Body contour color"
void SourceEngine::GetBodyContourColor(uint8_t& r, uint8_t& g, uint8_t& b) const
{
    Read(objects_->body.contourColor, r, g, b);
}
void SourceEngine::SetBodyContourColor(uint8_t r, uint8_t g, uint8_t b) { objects_->body.contourColor.SetDisplay(r, g, b); }
// "//Body fill contour color"
void SourceEngine::GetBodyFillColor(uint8_t& r, uint8_t& g, uint8_t& b) const { Read(objects_->body.fillColor, r, g, b); }
void SourceEngine::SetBodyFillColor(uint8_t r, uint8_t g, uint8_t b) { objects_->body.fillColor.SetDisplay(r, g, b); }
// "//Color of nose point"
void SourceEngine::GetNoseColor(uint8_t& r, uint8_t& g, uint8_t& b) const { Read(objects_->body.noseColor, r, g, b); }
void SourceEngine::SetNoseColor(uint8_t r, uint8_t g, uint8_t b) { objects_->body.noseColor.SetDisplay(r, g, b); }
// "//Color of tail point"
void SourceEngine::GetTailColor(uint8_t& r, uint8_t& g, uint8_t& b) const { Read(objects_->body.tailColor, r, g, b); }
void SourceEngine::SetTailColor(uint8_t r, uint8_t g, uint8_t b) { objects_->body.tailColor.SetDisplay(r, g, b); }

// ---- LEDs: keys "//LED " n suffix (keys::LED) ----

// " active"
bool SourceEngine::IsLEDActive(int i) const { return LedIndex(i) && objects_->leds[i].active; }
void SourceEngine::SetLEDActive(int i, bool on)
{
    if (LedIndex(i)) {
        objects_->leds[i].active = on;
    }
}

// "//LED threshold" (one value, written from LED 0)
int SourceEngine::GetLEDThreshold(int i) const { return LedIndex(i) ? objects_->leds[i].threshold : 0; }
void SourceEngine::SetLEDThreshold(int i, uint8_t value)
{
    if (LedIndex(i)) {
        objects_->leds[i].threshold = value;
    }
}
void SourceEngine::SetAllLEDThresholds(uint8_t value)
{
    for (int i = 0; i < KST_OneRat::kLedCount; ++i) {
        SetLEDThreshold(i, value);
    }
}

// " target color"
void SourceEngine::GetLEDTargetColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (LedIndex(i)) {
        const KST_LED& l = objects_->leds[i];
        r = l.targetRed;
        g = l.targetGreen;
        b = l.targetBlue;
    }
}
void SourceEngine::SetLEDTargetColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (LedIndex(i)) {
        KST_LED& l = objects_->leds[i];
        l.targetRed = r;
        l.targetGreen = g;
        l.targetBlue = b;
    }
}

// " track color"
void SourceEngine::GetLEDTrackColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (LedIndex(i)) {
        Read(objects_->leds[i].trackColor, r, g, b);
    }
}
void SourceEngine::SetLEDTrackColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (LedIndex(i)) {
        SetTrackColour(tools_, fullFrame_.get(), objects_->leds[i], r, g, b);
    }
}

// " cent. grav. color": also the colour of the LED's tracking window.
void SourceEngine::GetLEDCGColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (LedIndex(i)) {
        Read(objects_->leds[i].cgColor, r, g, b);
    }
}
void SourceEngine::SetLEDCGColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (LedIndex(i)) {
        objects_->leds[i].cgColor.SetDisplay(r, g, b);
        objects_->leds[i].windowColor.SetDisplay(r, g, b);
    }
}

// " contour color"
void SourceEngine::GetLEDContourColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (LedIndex(i)) {
        Read(objects_->leds[i].contourColor, r, g, b);
    }
}
void SourceEngine::SetLEDContourColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (LedIndex(i)) {
        objects_->leds[i].contourColor.SetDisplay(r, g, b);
    }
}

// " contour fill color"
void SourceEngine::GetLEDFillColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (LedIndex(i)) {
        Read(objects_->leds[i].fillColor, r, g, b);
    }
}
void SourceEngine::SetLEDFillColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (LedIndex(i)) {
        objects_->leds[i].fillColor.SetDisplay(r, g, b);
    }
}

// "//LED min area", "//LED max area": one pair for all three LEDs.
int SourceEngine::GetLEDMinArea() const { return objects_ ? objects_->leds[0].full.minArea : 0; }
int SourceEngine::GetLEDMaxArea() const { return objects_ ? objects_->leds[0].full.maxArea : 0; }
void SourceEngine::SetLEDMinArea(int area)
{
    for (auto& l : objects_->leds) {
        l.full.minArea = area;
        l.half.minArea = area / 4;
    }
}
void SourceEngine::SetLEDMaxArea(int area)
{
    for (auto& l : objects_->leds) {
        l.full.maxArea = area;
        l.half.maxArea = area / 4;
    }
}

// " cent. grav. to MMF"
bool SourceEngine::GetSendLEDCGToMMF(int i) const { return LedIndex(i) && tracker.sendLEDCG[i]; }
void SourceEngine::SetSendLEDCGToMMF(int i, bool on)
{
    if (LedIndex(i)) {
        tracker.sendLEDCG[i] = on;
    }
}

// ---- Colour markers: keys "//Marker " n suffix (keys::Marker) ----

// " active"
bool SourceEngine::IsMarkerActive(int i) const { return MarkerIndex(i) && objects_->markers[i].active; }
void SourceEngine::SetMarkerActive(int i, bool on)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].active = on;
    }
}

// " target color": hue, saturation, value and all bounds follow.
void SourceEngine::GetMarkerTargetColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (MarkerIndex(i)) {
        const KST_Marker& m = objects_->markers[i];
        r = m.targetRed;
        g = m.targetGreen;
        b = m.targetBlue;
    }
}
void SourceEngine::SetMarkerTargetColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (MarkerIndex(i)) {
        KST_Marker& m = objects_->markers[i];
        m.targetRed = r;
        m.targetGreen = g;
        m.targetBlue = b;
        m.SetHSVFromTarget();
    }
}

// " threshold"
int SourceEngine::GetMarkerThreshold(int i) const { return MarkerIndex(i) ? objects_->markers[i].threshold : 0; }
void SourceEngine::SetMarkerThreshold(int i, uint8_t value)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].threshold = value;
    }
}

// " H threshold", " DH threshold", " S threshold", " DS threshold", " V threshold", " DV threshold":
// each setter recomputes the bounds of its channel.
uint16_t SourceEngine::GetMarkerHue(int i) const { return MarkerIndex(i) ? objects_->markers[i].hueTarget : 0; }
void SourceEngine::SetMarkerHue(int i, uint16_t hue)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].hueTarget = hue;
        objects_->markers[i].UpdateHueBounds();
    }
}
uint8_t SourceEngine::GetMarkerHTolerance(int i) const { return MarkerIndex(i) ? objects_->markers[i].hueTolerance : 0; }
void SourceEngine::SetMarkerHTolerance(int i, uint8_t t)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].hueTolerance = t;
        objects_->markers[i].UpdateHueBounds();
    }
}
uint8_t SourceEngine::GetMarkerSaturation(int i) const
{
    return MarkerIndex(i) ? objects_->markers[i].saturationTarget : 0;
}
void SourceEngine::SetMarkerSaturation(int i, uint8_t s)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].saturationTarget = s;
        objects_->markers[i].UpdateSaturationBounds();
    }
}
uint8_t SourceEngine::GetMarkerSTolerance(int i) const
{
    return MarkerIndex(i) ? objects_->markers[i].saturationTolerance : 0;
}
void SourceEngine::SetMarkerSTolerance(int i, uint8_t t)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].saturationTolerance = t;
        objects_->markers[i].UpdateSaturationBounds();
    }
}
uint8_t SourceEngine::GetMarkerValue(int i) const { return MarkerIndex(i) ? objects_->markers[i].valueTarget : 0; }
void SourceEngine::SetMarkerValue(int i, uint8_t v)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].valueTarget = v;
        objects_->markers[i].UpdateValueBounds();
    }
}
uint8_t SourceEngine::GetMarkerVTolerance(int i) const
{
    return MarkerIndex(i) ? objects_->markers[i].valueTolerance : 0;
}
void SourceEngine::SetMarkerVTolerance(int i, uint8_t t)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].valueTolerance = t;
        objects_->markers[i].UpdateValueBounds();
    }
}

// " sensitivity threshold"
int SourceEngine::GetMarkerSensitivity(int i) const { return MarkerIndex(i) ? objects_->markers[i].sensitivity : 0; }
void SourceEngine::SetMarkerSensitivity(int i, uint8_t value)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].sensitivity = value;
    }
}

// " min size", " max size"
int SourceEngine::GetMarkerMinSize(int i) const { return MarkerIndex(i) ? objects_->markers[i].full.minArea : 0; }
int SourceEngine::GetMarkerMaxSize(int i) const { return MarkerIndex(i) ? objects_->markers[i].full.maxArea : 0; }
void SourceEngine::SetMarkerMinSize(int i, int size)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].full.minArea = size;
        objects_->markers[i].half.minArea = HalfMarkerSize(size);
    }
}
void SourceEngine::SetMarkerMaxSize(int i, int size)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].full.maxArea = size;
        objects_->markers[i].half.maxArea = HalfMarkerSize(size);
    }
}
void SourceEngine::SetAllMarkersMinSize(int size)
{
    for (int i = 0; i < KST_OneRat::kMarkerCount; ++i) {
        SetMarkerMinSize(i, size);
    }
}
void SourceEngine::SetAllMarkersMaxSize(int size)
{
    for (int i = 0; i < KST_OneRat::kMarkerCount; ++i) {
        SetMarkerMaxSize(i, size);
    }
}

// " track color"
void SourceEngine::GetMarkerTrackColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (MarkerIndex(i)) {
        Read(objects_->markers[i].trackColor, r, g, b);
    }
}
void SourceEngine::SetMarkerTrackColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (MarkerIndex(i)) {
        SetTrackColour(tools_, fullFrame_.get(), objects_->markers[i], r, g, b);
    }
}

// " cent. grav. color": also the marker's tracking-window colour.
void SourceEngine::GetMarkerCGColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (MarkerIndex(i)) {
        Read(objects_->markers[i].cgColor, r, g, b);
    }
}
void SourceEngine::SetMarkerCGColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].cgColor.SetDisplay(r, g, b);
        objects_->markers[i].windowColor.SetDisplay(r, g, b);
    }
}

// " contour color"
void SourceEngine::GetMarkerContourColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (MarkerIndex(i)) {
        Read(objects_->markers[i].contourColor, r, g, b);
    }
}
void SourceEngine::SetMarkerContourColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].contourColor.SetDisplay(r, g, b);
    }
}

// " contour fill color"
void SourceEngine::GetMarkerFillColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    if (MarkerIndex(i)) {
        Read(objects_->markers[i].fillColor, r, g, b);
    }
}
void SourceEngine::SetMarkerFillColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (MarkerIndex(i)) {
        objects_->markers[i].fillColor.SetDisplay(r, g, b);
    }
}

// " cent. grav. to MMF"
bool SourceEngine::GetSendMarkerCGToMMF(int i) const { return MarkerIndex(i) && tracker.sendMarkerCG[i]; }
void SourceEngine::SetSendMarkerCGToMMF(int i, bool on)
{
    if (MarkerIndex(i)) {
        tracker.sendMarkerCG[i] = on;
    }
}

// ---- Averaged centre of gravity ----

// "//Show average cent. grav."
bool SourceEngine::GetShowAvCG() const { return objects_ && objects_->avcg.show; }
void SourceEngine::SetShowAvCG(bool on) { objects_->avcg.show = on; }
// "//Color of averaged cent. grav."
void SourceEngine::GetAvCGColor(uint8_t& r, uint8_t& g, uint8_t& b) const { Read(objects_->avcg.cgColor, r, g, b); }
void SourceEngine::SetAvCGColor(uint8_t r, uint8_t g, uint8_t b) { objects_->avcg.cgColor.SetDisplay(r, g, b); }
// "//LED " n " selected for computation of Averaged CG"
bool SourceEngine::IsAvCGLEDSelected(int i) const { return LedIndex(i) && objects_->avcg.ledSelected[i]; }
void SourceEngine::SetAvCGLEDSelected(int i, bool on)
{
    if (LedIndex(i)) {
        objects_->avcg.ledSelected[i] = on;
    }
}
// "//marker " n " selected for computation of Averaged CG"
bool SourceEngine::IsAvCGMarkerSelected(int i) const { return MarkerIndex(i) && objects_->avcg.markerSelected[i]; }
void SourceEngine::SetAvCGMarkerSelected(int i, bool on)
{
    if (MarkerIndex(i)) {
        objects_->avcg.markerSelected[i] = on;
    }
}

// ---- Frame rate and speed window ----

void SourceEngine::SetFrameRate(int rate)
{
    frameRate = rate > 0 ? rate : 30;
    SetSpeedWindow(speedWindow);
}

// "//Speed window size": at least one frame period, and a history of at least two positions.
void SourceEngine::SetSpeedWindow(double seconds)
{
    const double period = 1.0 / static_cast<double>(frameRate > 0 ? frameRate : 30);
    if (!(seconds >= period)) { // also catches NaN
        seconds = period;
    }
    speedWindow = seconds;
    // The small allowance keeps an exact multiple of the period (0.5 s at 30/s) from rounding up.
    const double frames = std::ceil(seconds / period - 1e-9);
    const auto n = static_cast<uint32_t>(std::clamp(frames, 2.0, 1.0e6));
    if (objects_) {
        objects_->SetHistoryLength(n);
        objects_->SetFrameInterval(period);
    }
}

void SourceEngine::GetDefaultLEDColor(int index, uint8_t& r, uint8_t& g, uint8_t& b)
{
    static constexpr uint8_t kColours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    if (index >= 0 && index < 3) {
        r = kColours[index][0];
        g = kColours[index][1];
        b = kColours[index][2];
    }
}

void SourceEngine::GetDefaultMarkerColor(int index, uint8_t& r, uint8_t& g, uint8_t& b)
{
    static constexpr uint8_t kColours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 255}, {255, 255, 0}};
    if (index >= 0 && index < 5) {
        r = kColours[index][0];
        g = kColours[index][1];
        b = kColours[index][2];
    }
}

} // namespace kst
