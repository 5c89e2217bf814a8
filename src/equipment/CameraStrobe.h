#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kst {

// A camera's strobe output control, field for field as the camera reports it.
struct StrobeControl {
    bool onOff = false;
    int polarity = 0;
    float delay = 0.0f;
    float duration = 0.0f; // ms
};

// The picture properties a strobe camera lets the program adjust.
enum class StrobeProperty : int { kBrightness = 0, kWhiteBalance = 3, kShutter = 12, kGain = 13 };

// One property as the camera reports and takes it: automatic or manual, a whole value (white
// balance: red in valueA, blue in valueB) or, for the shutter, an absolute value in milliseconds.
struct StrobePropertyValue {
    StrobeProperty type = StrobeProperty::kBrightness;
    bool automatic = false;
    bool absolute = false;
    uint32_t valueA = 0, valueB = 0;
    float absValue = 0.0f;
    bool operator==(const StrobePropertyValue&) const = default;
};

// What a property can take: whole values min..max, absolute values absMin..absMax.
struct StrobePropertyRange {
    uint32_t min = 0, max = 0;
    float absMin = 0.0f, absMax = 0.0f;
};

// The calls the strobe helper makes on its camera. Each returns 0 on success; the helper ignores
// the results (a camera that rejects them is left as it is). A camera without picture properties
// or a sync output rejects those calls.
class StrobeCamera {
public:
    virtual ~StrobeCamera() = default;
    virtual int GetStrobe(int pin, StrobeControl& control) = 0;
    virtual int SetStrobe(int pin, const StrobeControl& control, bool broadcast) = 0;
    virtual int WriteRegister(uint32_t address, uint32_t value, bool broadcast) = 0;
    virtual int GetPropertyRange(StrobeProperty /*type*/, StrobePropertyRange& /*range*/) { return -1; }
    virtual int GetProperty(StrobePropertyValue& /*property*/) { return -1; }
    virtual int SetProperty(const StrobePropertyValue& /*property*/, bool /*broadcast*/) { return -1; }
    // The camera's sync output pulses once every that many frames.
    virtual int SetSyncInterval(int /*frames*/) { return -1; }
};

// Stand-in camera: keeps the strobe controls of four pins and the picture properties of a FireFly
// camera (white balance only on the colour model; exposures up to one frame period), and records
// every write.
class SimulatedStrobeCamera final : public StrobeCamera {
public:
    struct RegisterWrite {
        uint32_t address;
        uint32_t value;
        bool operator==(const RegisterWrite&) const = default;
    };
    explicit SimulatedStrobeCamera(bool colour = true, int frameRate = 30);
    int GetStrobe(int pin, StrobeControl& control) override;
    int SetStrobe(int pin, const StrobeControl& control, bool broadcast) override;
    int WriteRegister(uint32_t address, uint32_t value, bool broadcast) override;
    int GetPropertyRange(StrobeProperty type, StrobePropertyRange& range) override;
    int GetProperty(StrobePropertyValue& property) override;
    int SetProperty(const StrobePropertyValue& property, bool broadcast) override;
    int SetSyncInterval(int frames) override;

    bool colour;
    std::map<StrobeProperty, StrobePropertyRange> ranges;
    std::map<StrobeProperty, StrobePropertyValue> properties;
    // The property writes and sync intervals the camera took, in order.
    std::vector<StrobePropertyValue> propertyWrites;
    std::vector<int> syncIntervals;

    StrobeControl pins[4];
    std::vector<int> setPins;
    std::vector<StrobeControl> setControls; // what each write in setPins set
    std::vector<RegisterWrite> registerWrites;
    bool broadcastSeen = false;
    int result = 0; // returned by every call; a failing Get leaves the control untouched
};

// Per-camera helper: strobe output on while recording, camera reset at teardown, model and frame
// geometry, and the picture settings of a strobe-driven camera (gain, brightness, white balance,
// shutter in milliseconds) with the ranges the camera reports, cached as last sent. Values outside
// a range are brought into it. The camera is not owned; it outlives the helper.
class CameraStrobe {
public:
    static constexpr const char* kFireflyColor = "Firefly MV FMVU-03MTC";
    static constexpr const char* kFireflyMono = "Firefly MV FMVU-03MTM";
    static constexpr uint32_t kInitializeRegister = 0x000;
    static constexpr uint32_t kInitializeValue = 0x80000000u;

    CameraStrobe(StrobeCamera* camera, std::string modelName, int frameRate, int width, int height);

    void StrobeOn(int pin);
    void StrobeOff(int pin);
    void Reset();

    bool IsFireflyColor() const { return model_ == kFireflyColor; }
    bool IsFireflyMono() const { return model_ == kFireflyMono; }
    int GetFrameRate() const { return frameRate_; }
    int GetFrameWidth() const { return width_; }
    int GetFrameHeight() const { return height_; }
    void SetFrameWidth(int width) { width_ = width; }
    void SetFrameHeight(int height) { height_ = height; }

    // Milliseconds.
    double GetShutter() const { return shutter_; }
    double GetShutterMin() const { return shutterRange_.absMin; }
    double GetShutterMax() const { return shutterRange_.absMax; }
    void SetShutter(double ms);
    int GetGain() const { return gain_; }
    int GetGainMin() const { return static_cast<int>(gainRange_.min); }
    int GetGainMax() const { return static_cast<int>(gainRange_.max); }
    void SetGain(int v);
    bool GetAutoBrightness() const { return autoBrightness_; }
    // On: the camera chooses; off: the cached brightness goes back to it.
    void SetAutoBrightness(bool on);
    int GetBrightness() const { return brightness_; }
    int GetBrightnessMin() const { return static_cast<int>(brightnessRange_.min); }
    int GetBrightnessMax() const { return static_cast<int>(brightnessRange_.max); }
    void SetBrightness(int v);
    // Whether the camera reports a white balance (the colour model).
    bool HasWhiteBalance() const { return hasWhiteBalance_; }
    int GetWhiteBalanceRed() const { return red_; }
    int GetWhiteBalanceBlue() const { return blue_; }
    int GetWhiteBalanceMin() const { return static_cast<int>(balanceRange_.min); }
    int GetWhiteBalanceMax() const { return static_cast<int>(balanceRange_.max); }
    // Each sends both values: the camera takes red and blue as one property.
    void SetWhiteBalanceRed(int v);
    void SetWhiteBalanceBlue(int v);
    // The sync output pulses once every that many frames (at least 1).
    void SetSyncInterval(int frames);

private:
    void ReadProperty(StrobeProperty type, StrobePropertyRange& range, StrobePropertyValue& value);
    void SendWhole(StrobeProperty type, bool automatic, uint32_t a, uint32_t b);
    static int Clamp(int v, const StrobePropertyRange& r);

    StrobeCamera* camera_;
    std::string model_;
    int frameRate_;
    int width_;
    int height_;
    StrobePropertyRange shutterRange_, gainRange_, brightnessRange_, balanceRange_;
    double shutter_ = 0.0;
    int gain_ = 0, brightness_ = 0, red_ = 0, blue_ = 0;
    bool autoBrightness_ = false;
    bool hasWhiteBalance_ = false;
};

} // namespace kst
