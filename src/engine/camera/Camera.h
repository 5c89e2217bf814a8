#pragma once

// What the program requires of the camera driver layer, and the three objects it talks to it
// through: the camera wrapper, the camera property controls and the camera manager.
#include <cstdint>
#include <memory>

namespace kst {

// Feature ids of a camera's driver object; -2 sent as a value means automatic.
enum CameraFeature : int {
    kFeatureBrightness = 2,
    kFeatureSharpness = 4,
    kFeatureWhiteBalanceCB = 5,
    kFeatureWhiteBalanceCR = 6,
    kFeatureHue = 7,
    kFeatureSaturation = 8,
    kFeatureGamma = 9,
    kFeatureShutter = 10,
    kFeatureGain = 11,
    kFeatureFrameWidth = 26,
    kFeatureFrameHeight = 27,
};
constexpr int32_t kFeatureAutomatic = -2;

// Settings-file keys of a camera block (the block is named by the camera's model).
namespace keys {
inline constexpr const char* kCameraFrameWidth = "//Frame width";
inline constexpr const char* kCameraFrameHeight = "//Frame height";
inline constexpr const char* kCameraTrig = "//Trig";
inline constexpr const char* kCameraBrightness = "//Brightness";
inline constexpr const char* kCameraAutoBrightness = "//Auto brightness";
inline constexpr const char* kCameraGain = "//Gain";
inline constexpr const char* kCameraAutoGain = "//Auto gain";
inline constexpr const char* kCameraShutter = "//Shutter";
inline constexpr const char* kCameraWhiteBalanceCB = "//White balance CB";
inline constexpr const char* kCameraWhiteBalanceCR = "//White balance CR";
inline constexpr const char* kCameraAutoWhiteBalance = "//Auto white balance";
inline constexpr const char* kCameraGamma = "//Gamma";
inline constexpr const char* kCameraSaturation = "//Saturation";
inline constexpr const char* kCameraSharpness = "//Sharpness";
inline constexpr const char* kCameraHue = "//Hue";
inline constexpr const char* kStingrayBlock = "//Stingray camera";
inline constexpr const char* kPikeBlock = "//Pike camera";
inline constexpr const char* kPikeHighResBlock = "//Pike camera high res";
inline constexpr const char* kGuppyProBlock = "//GuppyPro camera";
} // namespace keys

// A camera's driver object. No call reports an error to the program.
class CameraDriver {
public:
    virtual ~CameraDriver() = default;
    virtual void SetFeature(int id, int32_t value) = 0;
    virtual void GetFeature(int id, int32_t& value) = 0;
    virtual void Command() = 0;
};

// The camera of one camera source: cached feature values, their ranges and automatic flags, and
// the forwarding of changes to the driver by feature id. Getters return the cache only.
class KST_Camera {
public:
    explicit KST_Camera(CameraDriver* driver) : driver_(driver) {}
    virtual ~KST_Camera() = default;

    void SetBrightness(int32_t v);
    void SetAutoBrightness(bool on);
    void StoreBrightness(int32_t v) { brightness = v; }
    void SetGain(int32_t v);
    void SetGamma(int32_t v);
    void SetHue(int32_t v);
    void SetSaturation(int32_t v);
    void SetSharpness(int32_t v);
    // Microseconds.
    void SetShutter(int32_t v);
    void SetWhiteBalanceCB(int32_t v);
    void SetWhiteBalanceCR(int32_t v);
    void StoreWhiteBalanceCB(int32_t v) { whiteBalanceCB = v; }
    void StoreWhiteBalanceCR(int32_t v) { whiteBalanceCR = v; }
    void SetAutoWhiteBalance(bool on);
    // The driver's size is read into the cache first, then the new one stored and sent.
    void SetFrameWidth(int32_t w);
    void SetFrameHeight(int32_t h);
    void FlushDriver();

    int32_t GetFrameWidth() const { return frameWidth; }
    int32_t GetFrameHeight() const { return frameHeight; }
    bool GetExternalTrigger() const { return externalTrigger; }
    int32_t GetBrightness() const { return brightness; }
    bool GetAutoBrightness() const { return autoBrightness; }
    int32_t GetGain() const { return gain; }
    int32_t GetGainLower() const { return gainLower; }
    int32_t GetGainUpper() const { return gainUpper; }
    bool GetAutoGain() const { return autoGain; }
    int32_t GetShutter() const { return shutter; }
    int32_t GetShutterLower() const { return shutterLower; }
    int32_t GetShutterUpper() const { return shutterUpper; }
    int32_t GetShutterMax() const { return shutterUpper; }
    int32_t GetWhiteBalanceCB() const { return whiteBalanceCB; }
    int32_t GetWhiteBalanceCBLower() const { return whiteBalanceCBLower; }
    int32_t GetWhiteBalanceCBUpper() const { return whiteBalanceCBUpper; }
    int32_t GetWhiteBalanceCR() const { return whiteBalanceCR; }
    int32_t GetWhiteBalanceCRLower() const { return whiteBalanceCRLower; }
    int32_t GetWhiteBalanceCRUpper() const { return whiteBalanceCRUpper; }
    bool GetAutoWhiteBalance() const { return autoWhiteBalance; }
    int32_t GetGamma() const { return gamma; }
    int32_t GetSaturation() const { return saturation; }
    int32_t GetSaturationLower() const { return saturationLower; }
    int32_t GetSaturationUpper() const { return saturationUpper; }
    int32_t GetSharpness() const { return sharpness; }
    int32_t GetSharpnessLower() const { return sharpnessLower; }
    int32_t GetSharpnessUpper() const { return sharpnessUpper; }
    int32_t GetHue() const { return hue; }
    int32_t GetHueLower() const { return hueLower; }
    int32_t GetHueUpper() const { return hueUpper; }

    // The cache; the driver layer fills the ranges.
    int32_t frameWidth = 0, frameHeight = 0;
    bool externalTrigger = false;
    int32_t brightness = 0;
    bool autoBrightness = false;
    int32_t gain = 0, gainLower = 0, gainUpper = 0;
    bool autoGain = false;
    int32_t shutter = 0, shutterLower = 0, shutterUpper = 0;
    int32_t whiteBalanceCB = 0, whiteBalanceCBLower = 0, whiteBalanceCBUpper = 0;
    int32_t whiteBalanceCR = 0, whiteBalanceCRLower = 0, whiteBalanceCRUpper = 0;
    bool autoWhiteBalance = false;
    int32_t gamma = 0;
    int32_t saturation = 0, saturationLower = 0, saturationUpper = 0;
    int32_t sharpness = 0, sharpnessLower = 0, sharpnessUpper = 0;
    int32_t hue = 0, hueLower = 0, hueUpper = 0;

private:
    void Send(int id, int32_t value);
    CameraDriver* driver_; // not owned: the driver layer's object
};

// One reference-counted property interface of the driver; flags 1 automatic, 2 manual.
class CameraPropertyInterface {
public:
    virtual ~CameraPropertyInterface() = default;
    virtual void Release() = 0;
    virtual void Set(int property, int32_t value, int32_t flags) = 0;
    virtual void Get(int property, int32_t& value, int32_t& flags) = 0;
};

// Picture adjustments of a camera source on a 0..255 scale, forwarded to two driver interfaces.
class CameraPropertyControl {
public:
    struct Range {
        int32_t lower = 0, upper = 255, defaultValue = 128;
    };
    CameraPropertyControl(CameraPropertyInterface* picture, CameraPropertyInterface* camera)
        : picture_(picture), camera_(camera)
    {
    }
    ~CameraPropertyControl() { Release(); }
    CameraPropertyControl(const CameraPropertyControl&) = delete;
    CameraPropertyControl& operator=(const CameraPropertyControl&) = delete;

    void Release();
    bool GetAutoPicture() const { return autoPicture; }
    void SetAutoPicture(bool on) { autoPicture = on; }
    bool GetAutoExposure() const { return autoExposure; }
    void SetAutoExposure(bool on) { autoExposure = on; }
    void SetPicture0(int v);
    void SetPicture1(int v);
    void SetPicture3(int v);
    void SetPicture4(int v);
    void SetCamera4(int32_t v);
    void Reapply0();
    void Reapply1();
    void ReapplyCamera4();
    void ApplyDefault0();
    void ApplyDefault1();
    void ApplyDefault3();
    void ApplyDefault4();
    void ApplyDefaultCamera4();
    // lower + (int)((upper - lower) x v / 255), in single precision.
    static int32_t Scale(const Range& r, int v);

    Range picture0, picture1, picture3, picture4, camera4;
    bool autoPicture = false;
    bool autoExposure = false; // shared by picture property 1 and camera property 4

private:
    static int32_t Flag(bool automatic) { return automatic ? 1 : 2; }
    static void Reapply(CameraPropertyInterface* i, int property, bool automatic);
    CameraPropertyInterface* picture_; // references held until Release
    CameraPropertyInterface* camera_;
};

// Camera model kinds the program asks about. The two FireFly models are driven through their strobe
// helper (`CameraStrobe`), the others through `KST_Camera`.
enum class CameraModel { kStingray, kPike, kPikeHighRes, kGuppyPro, kAuxiliary, kFireflyColor, kFireflyMono };

// Which cameras are present. Without a camera driver layer: no cameras, file configuration.
class CameraManager {
public:
    virtual ~CameraManager() = default;
    virtual bool IsModel(int /*source*/, CameraModel /*model*/) const { return false; }
    virtual int CountOf(CameraModel /*model*/) const { return 0; }
    // The first positive of the two counts of secondary cameras, else 0.
    virtual int GetSecondaryCameraCount() const { return 0; }
    virtual int GetMasterSource() const { return -1; }
    // The source whose camera's clock and video signal the main frame watches once a second; -1:
    // none, and nothing is watched.
    virtual int GetWatchedSourceIndex() const { return -1; }
    // The highest frame rate every present camera supports (0: none known).
    virtual int GetMaxFrameRate() const { return 0; }
    // Cameras that see in grey only (colour-marker tracking cannot run on them).
    virtual int GetMonochromeCount() const { return 0; }
    int CameraCount() const;
    bool IsCameraConfiguration() const { return CameraCount() > 0; }
};

// The process-wide manager; the driver layer installs its own (null restores the driverless one).
CameraManager& Cameras();
void InstallCameraManager(std::unique_ptr<CameraManager> manager);

} // namespace kst
