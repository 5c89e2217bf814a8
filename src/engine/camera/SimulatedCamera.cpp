/*
 * Answers the camera interfaces from memory, so code that drives a camera runs without one.
 * Feature and property writes land in maps and later reads come from them, while each such call is
 * also appended to a call log in the order made. Frames take a separate path: DeliverFrame checks
 * the buffer, then lets the scene callback paint, or draws the disc at the centre DiscCentre gives
 * for that frame number. The manager class only reports the counts and models put into its public
 * fields.
 */
#include "engine/camera/SimulatedCamera.h"

#include <algorithm>
#include <cmath>

namespace kst {

SimulatedCameraDriver::SimulatedCameraDriver()
{
    features[kFeatureFrameWidth] = 640;
    features[kFeatureFrameHeight] = 480;
}

void SimulatedCameraDriver::SetFeature(int id, int32_t value)
{
    calls.push_back({"Set", id, value, 0});
    features[id] = value;
}

// An id never set reads as 0, and looking it up with find adds no entry to the map. The call is
// logged last so its record carries the value returned.
void SimulatedCameraDriver::GetFeature(int id, int32_t& value)
{
    auto it = features.find(id);
    value = it == features.end() ? 0 : it->second;
    calls.push_back({"Get", id, value, 0});
}

void SimulatedCameraDriver::Command() { calls.push_back({"Command", 0, 0, 0}); }

// For 640 x 480 the radius is 120: frame 0 gives (440, 240) and frame 30 gives (320, 360), lower
// in the picture because y counts down from the top row. Frame 120 is back at the start.
void SimulatedCameraDriver::DiscCentre(uint32_t n, int width, int height, int& x, int& y)
{
    // One turn every 120 frames on a circle a quarter of the smaller side wide.
    const double a = 2.0 * 3.14159265358979323846 * static_cast<double>(n % 120) / 120.0;
    const double r = std::min(width, height) / 4.0;
    x = static_cast<int>(std::lround(width / 2.0 + r * std::cos(a)));
    y = static_cast<int>(std::lround(height / 2.0 + r * std::sin(a)));
}

bool SimulatedCameraDriver::DeliverFrame(uint32_t n, uint8_t* frame32, int width, int height, size_t bytes) const
{
    // The sides are widened before multiplying so a large size cannot overflow int; 640 x 480
    // needs 1228800 bytes.
    if (frame32 == nullptr || width <= 0 || height <= 0 ||
        bytes < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        return false;
    }
    if (scene) {
        scene(n, frame32, width, height);
        return true;
    }
    int cx = 0, cy = 0;
    DiscCentre(n, width, height, cx, cy);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame32 + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            const int dx = x - cx, dy = y - cy;
            const bool inside = dx * dx + dy * dy <= kDiscRadius * kDiscRadius;
            const uint8_t v = inside ? 240 : 16;
            row[4 * x] = v;
            row[4 * x + 1] = v;
            row[4 * x + 2] = v;
            row[4 * x + 3] = 0;
        }
    }
    return true;
}

void SimulatedPropertyInterface::Release()
{
    // Counted down before logging, so the record holds the references left: 0 after the first
    // Release of a new object.
    --references;
    log_.push_back({prefix_ + "Release", 0, references, 0});
}

void SimulatedPropertyInterface::Set(int property, int32_t value, int32_t flags)
{
    log_.push_back({prefix_ + "Set", property, value, flags});
    values[property] = {value, flags};
}

void SimulatedPropertyInterface::Get(int property, int32_t& value, int32_t& flags)
{
    const auto it = values.find(property);
    value = it == values.end() ? 0 : it->second.first;
    flags = it == values.end() ? 2 : it->second.second;
    log_.push_back({prefix_ + "Get", property, value, flags});
}

bool SimulatedCameraManager::IsModel(int source, CameraModel model) const
{
    const auto it = models.find(source);
    return it != models.end() && it->second == model;
}

int SimulatedCameraManager::CountOf(CameraModel model) const
{
    return static_cast<int>(
        std::count_if(models.begin(), models.end(), [model](const auto& m) { return m.second == model; }));
}

// A positive secondaryA wins outright: 2 and 3 give 2, 0 and 3 give 3, and two negatives give 0.
int SimulatedCameraManager::GetSecondaryCameraCount() const { return secondaryA > 0 ? secondaryA : std::max(0, secondaryB); }

} // namespace kst
