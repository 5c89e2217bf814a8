#pragma once

// A camera driver layer that needs no camera: it records every call in order, answers reads from
// the values it was sent, and delivers synthetic frames (a bright disc circling on a dark floor).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/camera/Camera.h"

namespace kst {

struct CameraCall {
    std::string op; // "Set", "Get", "Command", "PSet", "PGet", "CSet", "CGet", "Release"
    int id = 0;
    int32_t value = 0;
    int32_t flags = 0;
    bool operator==(const CameraCall&) const = default;
};

class SimulatedCameraDriver final : public CameraDriver {
public:
    SimulatedCameraDriver();
    void SetFeature(int id, int32_t value) override;
    void GetFeature(int id, int32_t& value) override;
    void Command() override;

    // Fills a width x height frame of 4 bytes per pixel (blue, green, red, unused) for frame n:
    // the disc's centre is DiscCentre(n), or the picture comes from scene when one is set. False
    // for a size the buffer cannot hold.
    bool DeliverFrame(uint32_t n, uint8_t* frame32, int width, int height, size_t bytes) const;
    static void DiscCentre(uint32_t n, int width, int height, int& x, int& y);
    static constexpr int kDiscRadius = 8;

    std::vector<CameraCall> calls;
    std::map<int, int32_t> features;
    // What the camera sees instead of the disc (a test rig's scene): fills frame n, rows top first.
    std::function<void(uint32_t n, uint8_t* frame32, int width, int height)> scene;
};

// One of the two property interfaces; each keeps its own values and a reference count.
class SimulatedPropertyInterface final : public CameraPropertyInterface {
public:
    SimulatedPropertyInterface(std::vector<CameraCall>& log, std::string prefix) : log_(log), prefix_(std::move(prefix))
    {
    }
    void Release() override;
    void Set(int property, int32_t value, int32_t flags) override;
    void Get(int property, int32_t& value, int32_t& flags) override;
    int references = 1;
    std::map<int, std::pair<int32_t, int32_t>> values;

private:
    std::vector<CameraCall>& log_;
    std::string prefix_;
};

// Reports the cameras a test configures.
class SimulatedCameraManager final : public CameraManager {
public:
    bool IsModel(int source, CameraModel model) const override;
    int CountOf(CameraModel model) const override;
    int GetSecondaryCameraCount() const override;
    int GetMasterSource() const override { return master; }
    int GetWatchedSourceIndex() const override { return watched; }
    int GetMaxFrameRate() const override { return models.empty() ? 0 : maxFrameRate; }
    int GetMonochromeCount() const override { return monochrome; }

    std::map<int, CameraModel> models; // by source index
    int secondaryA = 0, secondaryB = 0;
    int master = -1;
    int watched = -1;
    int maxFrameRate = 60;
    int monochrome = 0;
};

} // namespace kst
