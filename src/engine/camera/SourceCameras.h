#pragma once

// The camera wrapper of every camera source, over the simulated driver layer: one driver object
// and one `KST_Camera` per source, with the ranges and features of the source's camera model.
#include <cstdint>

#include "engine/camera/Camera.h"
#include "engine/camera/SimulatedCamera.h"

namespace kst {

class CameraStrobe;

// Which groups of features a camera offers (they decide which items its property window shows).
struct CameraFeatureSets {
    bool whiteBalance = false;   // white balance, brightness, saturation, hue
    bool wideBrightness = false; // brightness 0-1023 instead of 0-255
    bool sharpness = false;
    bool wideGain = false;       // gain 0-680 instead of 0-565
};
CameraFeatureSets FeatureSetsOf(CameraModel model);

// Gives source i a simulated camera of that model running at rate frames per second: ranges of
// the model, values in the middle of them, shutter up to one frame period, delivering width x
// height frames. Replaces one it had.
void AttachSimulatedCamera(int source, CameraModel model, int rate, int width, int height);
// Source i's camera is driven through its strobe helper (a FireFly model): the helper is not owned
// and must be set back to null before it goes. Null for a source whose camera is a `KST_Camera`.
void SetStrobeCameraOfSource(int source, CameraStrobe* strobe);
CameraStrobe* StrobeCameraOfSource(int source);
// Every source's camera goes (the camera configuration closes), strobe-driven ones included.
void DetachSourceCameras();
// The camera of source i, null when it has none.
KST_Camera* CameraOfSource(int source);
// Its driver object, whose call log records what the program sent (null without a camera).
SimulatedCameraDriver* SimulatedDriverOfSource(int source);
CameraModel CameraModelOfSource(int source);
// The serial number the camera reports.
int CameraSerialOfSource(int source);

} // namespace kst
