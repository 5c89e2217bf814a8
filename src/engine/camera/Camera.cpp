/*
 * Passes camera settings on to the driver layer and keeps the process-wide camera manager.
 * KST_Camera stores a value in its cache and then sends it by feature id, while
 * CameraPropertyControl scales picture values to the driver's range and sends them with an
 * automatic or manual flag. Both do without a driver: the sending is skipped when the pointer is
 * null. The manager slot always holds an object, so its users need no null test.
 */
#include "engine/camera/Camera.h"

namespace kst {

void KST_Camera::Send(int id, int32_t value)
{
    // Without a driver the value stays in the cache only; it is not queued for later.
    if (driver_ != nullptr) {
        driver_->SetFeature(id, value);
    }
}

void KST_Camera::SetBrightness(int32_t v)
{
    brightness = v;
    Send(kFeatureBrightness, v);
}

void KST_Camera::SetAutoBrightness(bool on)
{
    autoBrightness = on;
    // Automatic mode travels as a special value of the same feature, and the cached brightness is
    // kept. With 120 cached, switching on sends -2 and switching off sends 120 again.
    Send(kFeatureBrightness, on ? kFeatureAutomatic : brightness);
}

void KST_Camera::SetGain(int32_t v)
{
    gain = v;
    Send(kFeatureGain, v);
}

void KST_Camera::SetGamma(int32_t v)
{
    gamma = v;
    Send(kFeatureGamma, v);
}

void KST_Camera::SetHue(int32_t v)
{
    hue = v;
    Send(kFeatureHue, v);
}

void KST_Camera::SetSaturation(int32_t v)
{
    saturation = v;
    Send(kFeatureSaturation, v);
}

void KST_Camera::SetSharpness(int32_t v)
{
    sharpness = v;
    Send(kFeatureSharpness, v);
}

void KST_Camera::SetShutter(int32_t v)
{
    shutter = v;
    Send(kFeatureShutter, v);
}

void KST_Camera::SetWhiteBalanceCB(int32_t v)
{
    whiteBalanceCB = v;
    Send(kFeatureWhiteBalanceCB, v);
}

void KST_Camera::SetWhiteBalanceCR(int32_t v)
{
    whiteBalanceCR = v;
    Send(kFeatureWhiteBalanceCR, v);
}

// Red first, then blue, in both directions.
void KST_Camera::SetAutoWhiteBalance(bool on)
{
    autoWhiteBalance = on;
    // The cached manual values are not overwritten, so switching off can restore both.
    Send(kFeatureWhiteBalanceCR, on ? kFeatureAutomatic : whiteBalanceCR);
    Send(kFeatureWhiteBalanceCB, on ? kFeatureAutomatic : whiteBalanceCB);
}

void KST_Camera::SetFrameWidth(int32_t w)
{
    if (driver_ != nullptr) {
        driver_->GetFeature(kFeatureFrameWidth, frameWidth);
    }
    frameWidth = w;
    Send(kFeatureFrameWidth, w);
}

void KST_Camera::SetFrameHeight(int32_t h)
{
    if (driver_ != nullptr) {
        driver_->GetFeature(kFeatureFrameHeight, frameHeight);
    }
    frameHeight = h;
    Send(kFeatureFrameHeight, h);
}

void KST_Camera::FlushDriver()
{
    if (driver_ != nullptr) {
        // The setters never issue this command themselves, so the caller decides when it goes out.
        driver_->Command();
    }
}

int32_t CameraPropertyControl::Scale(const Range& r, int v)
{
    // For a range of -64 to 64, v = 128 gives 128 x 0.502 = 64.25, cut to 64, so the result is 0;
    // v = 255 gives 64. v is not clamped, so values outside 0..255 land outside the range.
    const float span = static_cast<float>(r.upper - r.lower);
    return r.lower + static_cast<int32_t>(span * (static_cast<float>(v) / 255.0f));
}

void CameraPropertyControl::Release()
{
    // Clearing each pointer after its release lets the destructor call this again without a second
    // release, and turns later setters into no-ops.
    if (picture_ != nullptr) {
        picture_->Release();
        picture_ = nullptr;
    }
    if (camera_ != nullptr) {
        camera_->Release();
        camera_ = nullptr;
    }
}

void CameraPropertyControl::SetPicture0(int v)
{
    if (picture_ != nullptr) {
        picture_->Set(0, Scale(picture0, v), Flag(autoPicture));
    }
}

void CameraPropertyControl::SetPicture1(int v)
{
    if (picture_ != nullptr) {
        picture_->Set(1, Scale(picture1, v), Flag(autoExposure));
    }
}

void CameraPropertyControl::SetPicture3(int v)
{
    if (picture_ != nullptr) {
        // Properties 3 and 4 have no automatic switch here, so they are sent as manual.
        picture_->Set(3, Scale(picture3, v), 2);
    }
}

void CameraPropertyControl::SetPicture4(int v)
{
    if (picture_ != nullptr) {
        picture_->Set(4, Scale(picture4, v), 2);
    }
}

void CameraPropertyControl::SetCamera4(int32_t v)
{
    if (camera_ != nullptr) {
        // Unlike the picture setters, this takes the value in the driver's own units, unscaled.
        camera_->Set(4, v, Flag(autoExposure));
    }
}

void CameraPropertyControl::Reapply(CameraPropertyInterface* i, int property, bool automatic)
{
    if (i == nullptr) {
        return;
    }
    // SetAutoPicture and SetAutoExposure only change the stored flag. This carries it to the
    // driver by reading the current value and writing it back with the new flag; the flags read
    // are ignored.
    int32_t value = 0, flags = 0;
    i->Get(property, value, flags);
    i->Set(property, value, Flag(automatic));
}

void CameraPropertyControl::Reapply0() { Reapply(picture_, 0, autoPicture); }
void CameraPropertyControl::Reapply1() { Reapply(picture_, 1, autoExposure); }
// Picture property 1 uses the same flag, so a change of autoExposure needs Reapply1 as well.
void CameraPropertyControl::ReapplyCamera4() { Reapply(camera_, 4, autoExposure); }

void CameraPropertyControl::ApplyDefault0()
{
    if (picture_ != nullptr) {
        // Defaults are already in driver units, so they skip Scale. They go out with the automatic
        // flag whatever autoPicture holds, and autoPicture itself is not changed.
        picture_->Set(0, picture0.defaultValue, 1);
    }
}
void CameraPropertyControl::ApplyDefault1()
{
    if (picture_ != nullptr) {
        picture_->Set(1, picture1.defaultValue, 1);
    }
}
void CameraPropertyControl::ApplyDefault3()
{
    if (picture_ != nullptr) {
        picture_->Set(3, picture3.defaultValue, 1);
    }
}
void CameraPropertyControl::ApplyDefault4()
{
    if (picture_ != nullptr) {
        picture_->Set(4, picture4.defaultValue, 1);
    }
}
void CameraPropertyControl::ApplyDefaultCamera4()
{
    if (camera_ != nullptr) {
        camera_->Set(4, camera4.defaultValue, 1);
    }
}

int CameraManager::CameraCount() const
{
    int n = 0;
    // A new camera model must be added to this list, or IsCameraConfiguration would miss a setup
    // made up of that model alone.
    for (CameraModel m : {CameraModel::kStingray, CameraModel::kPike, CameraModel::kPikeHighRes,
                          CameraModel::kGuppyPro, CameraModel::kAuxiliary, CameraModel::kFireflyColor,
                          CameraModel::kFireflyMono}) {
        n += CountOf(m);
    }
    return n;
}

namespace {
std::unique_ptr<CameraManager>& ManagerSlot()
{
    // Built on first use, so callers during static initialisation get a working manager too.
    static std::unique_ptr<CameraManager> manager = std::make_unique<CameraManager>();
    return manager;
}
} // namespace

// The reference is good only until the next InstallCameraManager, which destroys the manager it
// replaces.
CameraManager& Cameras() { return *ManagerSlot(); }

void InstallCameraManager(std::unique_ptr<CameraManager> manager)
{
    ManagerSlot() = manager ? std::move(manager) : std::make_unique<CameraManager>();
}

} // namespace kst
