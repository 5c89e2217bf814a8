/*
 * Keeps one table of simulated cameras and one of strobe helpers, both indexed by source number
 * and shared by all functions here. Attaching builds a camera with the ranges of its model and
 * puts it in its slot; the lookups then hand out plain pointers into that slot. Those pointers
 * hold until the source is attached again or everything is detached. A source outside 0 to 8 is
 * ignored when written and reads as having no camera.
 */
#include "engine/camera/SourceCameras.h"

#include <array>
#include <memory>

namespace kst {

namespace {

constexpr int kSources = 9;
constexpr int kFirstSerial = 5020301;

// The driver is declared before the camera because the camera is built with its address; members
// are also destroyed in reverse, so the driver outlives the camera.
struct SourceCamera {
    SimulatedCameraDriver driver;
    KST_Camera camera{&driver};
    CameraModel model = CameraModel::kStingray;
    int serial = 0;
};

std::array<std::unique_ptr<SourceCamera>, kSources>& Table()
{
    static std::array<std::unique_ptr<SourceCamera>, kSources> table;
    return table;
}

SourceCamera* At(int source)
{
    return source >= 0 && source < kSources ? Table()[static_cast<size_t>(source)].get() : nullptr;
}

// The middle rounds down: 0 to 565 starts at 282, and 0 to 255 at 127.
void Range(int32_t& value, int32_t& lower, int32_t& upper, int32_t lo, int32_t hi)
{
    lower = lo;
    upper = hi;
    value = lo + (hi - lo) / 2;
}

} // namespace

CameraFeatureSets FeatureSetsOf(CameraModel model)
{
    CameraFeatureSets f;
    switch (model) {
    case CameraModel::kStingray:
        f.whiteBalance = true;
        f.sharpness = true;
        break;
    case CameraModel::kPike:
    case CameraModel::kPikeHighRes:
        f.whiteBalance = true;
        f.wideBrightness = true;
        break;
    case CameraModel::kGuppyPro: f.wideGain = true; break;
    case CameraModel::kAuxiliary:
    case CameraModel::kFireflyColor:
    case CameraModel::kFireflyMono: break;
    }
    return f;
}

void AttachSimulatedCamera(int source, CameraModel model, int rate, int width, int height)
{
    if (source < 0 || source >= kSources) {
        return;
    }
    auto c = std::make_unique<SourceCamera>();
    c->model = model;
    c->serial = kFirstSerial + source;
    const CameraFeatureSets f = FeatureSetsOf(model);
    KST_Camera& k = c->camera;
    Range(k.gain, k.gainLower, k.gainUpper, 0, f.wideGain ? 680 : 565);
    Range(k.whiteBalanceCB, k.whiteBalanceCBLower, k.whiteBalanceCBUpper, 0, 568);
    Range(k.whiteBalanceCR, k.whiteBalanceCRLower, k.whiteBalanceCRUpper, 0, 568);
    // The camera's brightness limits are not stored with it, so these two only satisfy Range and
    // are dropped.
    int32_t brightnessLower = 0, brightnessUpper = 0;
    Range(k.brightness, brightnessLower, brightnessUpper, 0, f.wideBrightness ? 1023 : 255);
    Range(k.saturation, k.saturationLower, k.saturationUpper, 0, 511);
    Range(k.sharpness, k.sharpnessLower, k.sharpnessUpper, 0, 4);
    Range(k.hue, k.hueLower, k.hueUpper, 0, 256);
    // The exposure cannot outlast one frame of the trigger.
    k.shutterLower = 32;
    // In microseconds: a rate of 60 gives an upper limit of 16666 and a starting shutter of 8333.
    // A rate of 0 or less counts as 30, which also avoids dividing by zero.
    k.shutterUpper = 1000000 / (rate > 0 ? rate : 30);
    k.shutter = k.shutterUpper / 2;
    k.gamma = 0;
    // The format the camera delivers, as its records store it.
    k.frameWidth = width;
    k.frameHeight = height;
    // Stored last, once fully set up. The move destroys the camera previously in the slot, along
    // with its driver and call log.
    Table()[static_cast<size_t>(source)] = std::move(c);
}

namespace {
std::array<CameraStrobe*, kSources>& StrobeTable()
{
    static std::array<CameraStrobe*, kSources> table{};
    return table;
}
} // namespace

void DetachSourceCameras()
{
    for (auto& c : Table()) {
        c.reset();
    }
    // The helpers are not owned, so their pointers are only forgotten.
    StrobeTable().fill(nullptr);
}

void SetStrobeCameraOfSource(int source, CameraStrobe* strobe)
{
    if (source >= 0 && source < kSources) {
        StrobeTable()[static_cast<size_t>(source)] = strobe;
    }
}

CameraStrobe* StrobeCameraOfSource(int source)
{
    // An attached camera hides the strobe helper of the same source; the helper stays in its table
    // and shows again only if that camera goes while its entry remains.
    if (source < 0 || source >= kSources || At(source) != nullptr) {
        return nullptr;
    }
    return StrobeTable()[static_cast<size_t>(source)];
}

KST_Camera* CameraOfSource(int source)
{
    SourceCamera* c = At(source);
    return c != nullptr ? &c->camera : nullptr;
}

SimulatedCameraDriver* SimulatedDriverOfSource(int source)
{
    SourceCamera* c = At(source);
    return c != nullptr ? &c->driver : nullptr;
}

CameraModel CameraModelOfSource(int source)
{
    SourceCamera* c = At(source);
    // A source without a camera also reads as kStingray, strobe-driven ones included, so this
    // value alone does not show that a camera exists.
    return c != nullptr ? c->model : CameraModel::kStingray;
}

// Both kinds of camera number alike: source 2 reports 5020303, and a source with neither reports
// 0.
int CameraSerialOfSource(int source)
{
    SourceCamera* c = At(source);
    if (c == nullptr) {
        return StrobeCameraOfSource(source) != nullptr ? kFirstSerial + source : 0;
    }
    return c->serial;
}

} // namespace kst
