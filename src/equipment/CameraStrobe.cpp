/*
 * Adjusts a camera's strobe outputs and picture settings through the StrobeCamera interface, and
 * simulates such a camera in memory. CameraStrobe reads ranges and current values once, at
 * construction. After that each picture setter limits its input, stores it in the cache and sends
 * it, so the getters answer from the cache without asking the camera. Strobe controls are not
 * cached: they are read from the camera before each change. With a null camera nothing is sent.
 */
#include "equipment/CameraStrobe.h"

#include <algorithm>

namespace kst {

namespace {
// The FireFly's picture ranges; its shortest exposure is 0.02 ms.
constexpr float kShortestExposureMs = 0.02f;

// Adding half the distance avoids overflow of lo + hi. Whole numbers round down: 1..255 gives 128,
// 0..1023 gives 511.
template <class T>
T Middle(T lo, T hi)
{
    return lo + (hi - lo) / 2;
}
} // namespace

// A frame rate of zero or less counts as 30, which keeps the division valid and gives a longest
// exposure of about 33.3 ms.
SimulatedStrobeCamera::SimulatedStrobeCamera(bool colourModel, int frameRate) : colour(colourModel)
{
    const float period = 1000.0f / static_cast<float>(frameRate > 0 ? frameRate : 30);
    ranges[StrobeProperty::kBrightness] = {1, 255, 0.0f, 0.0f};
    ranges[StrobeProperty::kGain] = {0, 12, 0.0f, 0.0f};
    ranges[StrobeProperty::kShutter] = {0, 0, kShortestExposureMs, period};
    if (colour) {
        ranges[StrobeProperty::kWhiteBalance] = {0, 1023, 0.0f, 0.0f};
    }
    // Starting values derive from the ranges, so those must be filled first. valueB copies valueA,
    // so red and blue both start at 511; the shutter starts near 16.7 ms at 30 frames per second.
    for (const auto& [type, r] : ranges) {
        StrobePropertyValue v;
        v.type = type;
        v.valueA = Middle(r.min, r.max);
        v.valueB = v.valueA;
        v.absolute = type == StrobeProperty::kShutter;
        v.absValue = v.absolute ? Middle(r.absMin, r.absMax) : 0.0f;
        properties[type] = v;
    }
}

// An unknown property gives -1 whatever result holds; white balance is unknown on a mono model.
int SimulatedStrobeCamera::GetPropertyRange(StrobeProperty type, StrobePropertyRange& range)
{
    const auto it = ranges.find(type);
    if (it == ranges.end()) {
        return -1;
    }
    if (result == 0) {
        range = it->second;
    }
    return result;
}

int SimulatedStrobeCamera::GetProperty(StrobePropertyValue& property)
{
    const auto it = properties.find(property.type);
    if (it == properties.end()) {
        return -1;
    }
    if (result == 0) {
        property = it->second;
    }
    return result;
}

// The value is stored as given, without a range check, so a caller's own limiting stays visible in
// propertyWrites. A broadcast is noted even when the write is then refused.
int SimulatedStrobeCamera::SetProperty(const StrobePropertyValue& property, bool broadcast)
{
    broadcastSeen = broadcastSeen || broadcast;
    if (ranges.count(property.type) == 0) {
        return -1;
    }
    if (result == 0) {
        properties[property.type] = property;
        propertyWrites.push_back(property);
    }
    return result;
}

int SimulatedStrobeCamera::SetSyncInterval(int frames)
{
    if (result == 0) {
        syncIntervals.push_back(frames);
    }
    return result;
}

int SimulatedStrobeCamera::GetStrobe(int pin, StrobeControl& control) {
    if (result == 0 && pin >= 0 && pin < 4) {
        control = pins[pin];
    }
    return pin >= 0 && pin < 4 ? result : -1;
}

int SimulatedStrobeCamera::SetStrobe(int pin, const StrobeControl& control, bool broadcast) {
    broadcastSeen = broadcastSeen || broadcast;
    if (pin < 0 || pin >= 4) {
        return -1;
    }
    if (result == 0) {
        // setPins and setControls grow together, so one index describes the same write in both.
        pins[pin] = control;
        setPins.push_back(pin);
        setControls.push_back(control);
    }
    return result;
}

int SimulatedStrobeCamera::WriteRegister(uint32_t address, uint32_t value, bool broadcast) {
    broadcastSeen = broadcastSeen || broadcast;
    // Register writes are only recorded; pins and properties keep their values.
    if (result == 0) {
        registerWrites.push_back({address, value});
    }
    return result;
}

CameraStrobe::CameraStrobe(StrobeCamera* camera, std::string modelName, int frameRate, int width, int height)
    : camera_(camera), model_(std::move(modelName)), frameRate_(frameRate), width_(width), height_(height)
{
    // ReadProperty overwrites v completely on each call, so every value must be copied out before
    // the next read.
    StrobePropertyValue v;
    ReadProperty(StrobeProperty::kShutter, shutterRange_, v);
    shutter_ = v.absValue;
    ReadProperty(StrobeProperty::kGain, gainRange_, v);
    gain_ = static_cast<int>(v.valueA);
    ReadProperty(StrobeProperty::kBrightness, brightnessRange_, v);
    brightness_ = static_cast<int>(v.valueA);
    autoBrightness_ = v.automatic;
    StrobePropertyValue balance;
    ReadProperty(StrobeProperty::kWhiteBalance, balanceRange_, balance);
    red_ = static_cast<int>(balance.valueA);
    blue_ = static_cast<int>(balance.valueB);
}

void CameraStrobe::ReadProperty(StrobeProperty type, StrobePropertyRange& range, StrobePropertyValue& value)
{
    // Clearing first means a null camera or a refused range leaves zeros and manual mode. The type
    // goes in before GetProperty because it selects what is read.
    value = StrobePropertyValue{};
    value.type = type;
    if (camera_ == nullptr || camera_->GetPropertyRange(type, range) != 0) {
        return;
    }
    if (type == StrobeProperty::kWhiteBalance) {
        hasWhiteBalance_ = true;
    }
    // A failed read clears the value again but keeps the range, and white balance still counts as
    // present.
    if (camera_->GetProperty(value) != 0) {
        value = StrobePropertyValue{};
    }
}

int CameraStrobe::Clamp(int v, const StrobePropertyRange& r)
{
    // A camera that reported no range takes the value as it is.
    if (r.max <= r.min) {
        return v;
    }
    // The bounds become signed before the comparison, so with a gain range of 0..12, -3 gives 0
    // and 20 gives 12.
    return std::clamp(v, static_cast<int>(r.min), static_cast<int>(r.max));
}

void CameraStrobe::SendWhole(StrobeProperty type, bool automatic, uint32_t a, uint32_t b)
{
    if (camera_ == nullptr) {
        return;
    }
    StrobePropertyValue p;
    p.type = type;
    p.automatic = automatic;
    p.valueA = a;
    p.valueB = b;
    camera_->SetProperty(p, false);
}

void CameraStrobe::SetShutter(double ms)
{
    // std::clamp needs ordered bounds, so an empty range leaves ms unchanged.
    if (shutterRange_.absMax > shutterRange_.absMin) {
        ms = std::clamp(ms, static_cast<double>(shutterRange_.absMin), static_cast<double>(shutterRange_.absMax));
    }
    shutter_ = ms;
    if (camera_ == nullptr) {
        return;
    }
    StrobePropertyValue p;
    p.type = StrobeProperty::kShutter;
    p.absolute = true;
    p.absValue = static_cast<float>(ms);
    camera_->SetProperty(p, false);
}

void CameraStrobe::SetGain(int v)
{
    gain_ = Clamp(v, gainRange_);
    SendWhole(StrobeProperty::kGain, false, static_cast<uint32_t>(gain_), 0);
}

void CameraStrobe::SetAutoBrightness(bool on)
{
    // Mode and value travel as one property, so the cached brightness is sent along even when
    // switching to automatic.
    autoBrightness_ = on;
    SendWhole(StrobeProperty::kBrightness, on, static_cast<uint32_t>(brightness_), 0);
}

void CameraStrobe::SetBrightness(int v)
{
    brightness_ = Clamp(v, brightnessRange_);
    // Sending the cached mode keeps automatic brightness on if it was on.
    SendWhole(StrobeProperty::kBrightness, autoBrightness_, static_cast<uint32_t>(brightness_), 0);
}

void CameraStrobe::SetWhiteBalanceRed(int v)
{
    if (!hasWhiteBalance_) {
        return;
    }
    // The cached blue goes out unchanged beside the new red: with both at 511 and a range of
    // 0..1023, asking for 1200 sends 1023 and 511.
    red_ = Clamp(v, balanceRange_);
    SendWhole(StrobeProperty::kWhiteBalance, false, static_cast<uint32_t>(red_), static_cast<uint32_t>(blue_));
}

void CameraStrobe::SetWhiteBalanceBlue(int v)
{
    if (!hasWhiteBalance_) {
        return;
    }
    blue_ = Clamp(v, balanceRange_);
    SendWhole(StrobeProperty::kWhiteBalance, false, static_cast<uint32_t>(red_), static_cast<uint32_t>(blue_));
}

void CameraStrobe::SetSyncInterval(int frames)
{
    if (camera_ != nullptr) {
        camera_->SetSyncInterval(std::max(1, frames));
    }
}

void CameraStrobe::StrobeOn(int pin) {
    if (camera_ == nullptr) {
        return;
    }
    // Reading first preserves the camera's delay, the one field not set below.
    StrobeControl c;
    if (camera_->GetStrobe(pin, c) != 0) {
        return; // never write back a control that was not read
    }
    c.onOff = true;
    c.polarity = 1;
    c.duration = 10.0f;
    camera_->SetStrobe(pin, c, false);
}

void CameraStrobe::StrobeOff(int pin) {
    if (camera_ == nullptr) {
        return;
    }
    StrobeControl c;
    if (camera_->GetStrobe(pin, c) != 0) {
        return;
    }
    // Polarity, delay and duration go back as they were read.
    c.onOff = false;
    camera_->SetStrobe(pin, c, false);
}

// Only pins 0 and 1 are switched off, before the register write. The cached picture settings are
// not read again afterwards.
void CameraStrobe::Reset() {
    StrobeOff(0);
    StrobeOff(1);
    if (camera_ != nullptr) {
        camera_->WriteRegister(kInitializeRegister, kInitializeValue, false);
    }
}

} // namespace kst
