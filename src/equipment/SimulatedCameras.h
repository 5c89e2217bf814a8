#pragma once

// The simulated camera layer: cameras that see one of the trackers' synthetic scenes, one capture
// thread per camera delivering its frames at the camera's rate. It lets camera configurations, the
// synchronisation thread, the event words and the TDT link run without camera hardware.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineInterfaces.h"
#include "engine/SyntheticVideo.h"
#include "platform/Thread.h"

namespace kst {

// What the simulated cameras look at.
// kMarkers tracks the markers by their hue, saturation and value ranges, kColourMarkers by their
// colour tables.
enum class CameraSceneKind { kBody, kLeds, kMarkers, kColourMarkers };

// "body", "leds", "markers" or "colour-markers"; false for any other name.
bool ParseCameraScene(const std::string& name, CameraSceneKind& kind);
// The trackers' test scene of that kind, at the camera's size and rate.
SynthScene CameraSceneOf(CameraSceneKind kind, int width, int height, double rate);

// A signal the simulated camera layer loses during a run, from the environment variable
// KST_SIMULATED_CAMERAS: "clock-stops:N" (the acquisition system's clock stops after frame N - 1,
// so no camera is triggered again: every camera delivers its frames 0 to N - 1 only) or
// "video-stops:N" (the watched camera's video signal goes after frame N - 1; the others go on).
// Unset, nothing is lost. Lets a machine without the hardware lose its signals as one that has it.
inline constexpr const char* kSimulatedCamerasVariable = "KST_SIMULATED_CAMERAS";
struct SimulatedSignalLoss {
    enum class Kind { kNone, kClock, kVideo };
    Kind kind = Kind::kNone;
    uint32_t frame = 0; // the first frame that is lost
};
// The loss the variable asks for; false with the reason for a value that is none of the forms
// (nothing is lost then).
bool SimulatedSignalLossFromEnvironment(SimulatedSignalLoss& loss, std::string& error);

// The picture of a simulated camera, handed to the source engine as its frame source: frame n is the
// scene's frame n, whenever it is asked for.
class SimulatedCameraImage final : public EngineFileReader {
public:
    explicit SimulatedCameraImage(SynthScene scene) : video_(std::move(scene)) {}
    int Width() const override { return video_.Scene().width; }
    int Height() const override { return video_.Scene().height; }
    bool HasFrameData() const override { return false; }
    bool ReadFrame(uint32_t n, uint8_t* frame32, int width, int height) override;
    bool FrameStamp(uint32_t, double&, uint32_t&) override { return false; }
    void ApplyStoredResults(uint32_t, SourceEngine&) override {}
    double ExactFrameRate() const override { return video_.Scene().frameRate; }
    const SyntheticVideo& Video() const { return video_; }

private:
    SyntheticVideo video_;
};

class FileFrameReader;

// The picture of a simulated camera that looks at a video file: frame n is the file's frame n modulo
// its length, so the camera runs on past the file's end as a camera does. A camera's picture carries
// no stored positions or time stamps, whatever the file holds.
class VideoFileCameraImage final : public EngineFileReader {
public:
    // Null when the file does not open or has no frames; rate: the camera's frames per second.
    // Called with the engine lock held (the file's reader belongs to the engine).
    static std::unique_ptr<VideoFileCameraImage> Open(const std::string& path, SourceEngine& engine, double rate);
    ~VideoFileCameraImage() override;
    int Width() const override;
    int Height() const override;
    bool HasFrameData() const override { return false; }
    bool ReadFrame(uint32_t n, uint8_t* frame32, int width, int height) override;
    bool FrameStamp(uint32_t, double&, uint32_t&) override { return false; }
    void ApplyStoredResults(uint32_t, SourceEngine&) override {}
    double ExactFrameRate() const override { return rate_; }
    int64_t FileFrameCount() const { return frames_; }

private:
    VideoFileCameraImage(std::unique_ptr<FileFrameReader> file, double rate);
    std::unique_ptr<FileFrameReader> file_;
    int64_t frames_ = 0;
    double rate_ = 0.0;
};

// The capture threads ("capture-N"), one per camera. Each delivers frames 0, 1, ... of its camera
// to the deliver callback on its own thread: paced at the camera's rate from a common start, or, in
// fast mode, as soon as every camera has delivered the previous frame (the cameras stay in step as
// a common trigger keeps real ones). A frame listed as dropped is never delivered, as when a camera
// loses a frame on its link.
class CameraCapture {
public:
    static constexpr int kMaxCameras = 9;
    struct Camera {
        int source = 0;
        double rate = 25.0;
        std::set<uint32_t> drops; // frame indexes this camera loses
        // From this frame index on the camera delivers nothing (its signal is gone); its frames
        // still pass at its rate, each counted as lost.
        uint32_t signalEndsAt = UINT32_MAX;
    };
    // Called on the camera's capture thread for each delivered frame.
    using Deliver = std::function<void(int source, uint32_t frame)>;

    CameraCapture() = default;
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // Starts one thread per camera for frames [0, frames); false (and nothing running) when a
    // thread cannot be started or a camera is listed twice or out of range.
    bool Start(const std::vector<Camera>& cameras, uint32_t frames, bool fast, Deliver deliver);
    // Stops and joins every capture thread; frames not yet delivered are not.
    void Stop();
    // Every camera has gone through all its frames.
    bool Finished() const;
    // In fast mode no camera starts a frame at or after this index until the limit is raised: a
    // driver that keeps its own time lets the cameras through one stretch of frames at a time.
    // Unlimited by default; kept from one Start to the next.
    void LimitFastFrames(uint32_t frames) { fastLimit_.store(frames); }
    // The frames every camera has gone through (delivered or lost).
    uint32_t Progress() const;
    uint64_t Delivered(int source) const;
    uint64_t Lost(int source) const;

private:
    void Run(size_t index, std::stop_token stop);

    std::vector<Camera> cameras_;
    uint32_t frames_ = 0;
    bool fast_ = false;
    Deliver deliver_;
    std::array<std::atomic<uint64_t>, kMaxCameras> delivered_{};
    std::array<std::atomic<uint64_t>, kMaxCameras> lost_{};
    // Per camera: the next frame it will deliver (fast mode keeps them within one frame).
    std::array<std::atomic<uint32_t>, kMaxCameras> next_{};
    std::atomic<int> running_{0};
    std::atomic<uint32_t> fastLimit_{UINT32_MAX};
    std::vector<std::unique_ptr<platform::WorkerThread>> threads_;
};

} // namespace kst
