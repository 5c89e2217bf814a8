#include "equipment/CameraStrobe.h"

namespace kst {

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
        pins[pin] = control;
        setPins.push_back(pin);
        setControls.push_back(control);
    }
    return result;
}

int SimulatedStrobeCamera::WriteRegister(uint32_t address, uint32_t value, bool broadcast) {
    broadcastSeen = broadcastSeen || broadcast;
    if (result == 0) {
        registerWrites.push_back({address, value});
    }
    return result;
}

CameraStrobe::CameraStrobe(StrobeCamera* camera, std::string modelName, int frameRate, int width, int height)
    : camera_(camera), model_(std::move(modelName)), frameRate_(frameRate), width_(width), height_(height) {}

void CameraStrobe::StrobeOn(int pin) {
    if (camera_ == nullptr) {
        return;
    }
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
    c.onOff = false;
    camera_->SetStrobe(pin, c, false);
}

void CameraStrobe::Reset() {
    StrobeOff(0);
    StrobeOff(1);
    if (camera_ != nullptr) {
        camera_->WriteRegister(kInitializeRegister, kInitializeValue, false);
    }
}

} // namespace kst
