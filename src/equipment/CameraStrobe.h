#pragma once
#include <cstdint>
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

// The calls the strobe helper makes on its camera. Each returns 0 on success; the helper ignores
// the results (a camera that rejects them is left as it is).
class StrobeCamera {
public:
    virtual ~StrobeCamera() = default;
    virtual int GetStrobe(int pin, StrobeControl& control) = 0;
    virtual int SetStrobe(int pin, const StrobeControl& control, bool broadcast) = 0;
    virtual int WriteRegister(uint32_t address, uint32_t value, bool broadcast) = 0;
};

// Stand-in camera: keeps the strobe controls of four pins and records every write.
class SimulatedStrobeCamera final : public StrobeCamera {
public:
    struct RegisterWrite {
        uint32_t address;
        uint32_t value;
        bool operator==(const RegisterWrite&) const = default;
    };
    int GetStrobe(int pin, StrobeControl& control) override;
    int SetStrobe(int pin, const StrobeControl& control, bool broadcast) override;
    int WriteRegister(uint32_t address, uint32_t value, bool broadcast) override;

    StrobeControl pins[4];
    std::vector<int> setPins;
    std::vector<StrobeControl> setControls; // what each write in setPins set
    std::vector<RegisterWrite> registerWrites;
    bool broadcastSeen = false;
    int result = 0; // returned by every call; a failing Get leaves the control untouched
};

// Per-camera helper: strobe output on while recording, camera reset at teardown, model and frame
// geometry. The camera is not owned; it outlives the helper.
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
    double GetShutter() const { return 0.0; }

private:
    StrobeCamera* camera_;
    std::string model_;
    int frameRate_;
    int width_;
    int height_;
};

} // namespace kst
