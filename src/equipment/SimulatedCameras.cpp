/*
 * Supplies pictures for cameras that do not exist and runs one thread per camera to hand out frame
 * numbers. The pictures come from a moving synthetic scene or a looped video file, and are read by
 * frame number, apart from the capture threads. CameraCapture passes only the source and frame
 * number to its callback. The threads share the per-source counters in next_, which keep them in
 * step in fast mode and give the overall progress.
 */
#include "equipment/SimulatedCameras.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/playback/FileFrameReader.h"
#include "foundation/MorvLog.h"
#include "platform/NumberText.h"

namespace kst {

// Leaves kind untouched when the name is unknown.
bool ParseCameraScene(const std::string& name, CameraSceneKind& kind)
{
    if (name == "body") {
        kind = CameraSceneKind::kBody;
    } else if (name == "leds") {
        kind = CameraSceneKind::kLeds;
    } else if (name == "markers") {
        kind = CameraSceneKind::kMarkers;
    } else if (name == "colour-markers") {
        kind = CameraSceneKind::kColourMarkers;
    } else {
        return false;
    }
    return true;
}

bool SimulatedSignalLossFromEnvironment(SimulatedSignalLoss& loss, std::string& error)
{
    // Reset first, so a rejected value leaves no earlier loss behind.
    loss = SimulatedSignalLoss{};
    const char* value = std::getenv(kSimulatedCamerasVariable);
    if (value == nullptr || *value == '\0') {
        return true;
    }
    const std::string v = value;
    const size_t colon = v.find(':');
    const std::string kind = v.substr(0, colon);
    int32_t frame = -1;
    // "clock-stops:120" splits into the kind "clock-stops" and frame 120. Without a colon the kind
    // is the whole text and the value is refused here, before colon + 1 is used.
    if (colon != std::string::npos && (kind == "clock-stops" || kind == "video-stops") &&
        platform::ParseInt(v.substr(colon + 1), frame) && frame >= 0) {
        loss.kind = kind == "clock-stops" ? SimulatedSignalLoss::Kind::kClock : SimulatedSignalLoss::Kind::kVideo;
        loss.frame = static_cast<uint32_t>(frame);
        return true;
    }
    error = std::string(kSimulatedCamerasVariable) + "=" + v +
            " is none of clock-stops:FRAME and video-stops:FRAME (FRAME from 0)";
    return false;
}

// Both marker kinds share one scene, as they differ in how they are tracked and not in what is
// seen.
SynthScene CameraSceneOf(CameraSceneKind kind, int width, int height, double rate)
{
    SynthScene s = kind == CameraSceneKind::kBody   ? SyntheticVideo::DarkDiscScene(width, height)
                   : kind == CameraSceneKind::kLeds ? SyntheticVideo::LedScene(width, height)
                                                    : SyntheticVideo::MarkerScene(width, height);
    s.frameRate = rate;
    // A camera watches for as long as it runs: what the file scenes move along a line circles
    // around its start instead, so it never leaves the picture.
    for (SynthObject& o : s.objects) {
        // Objects that stand still or already orbit are left as they are.
        if (o.orbitRadius <= 0.0f && (o.vx != 0.0f || o.vy != 0.0f)) {
            if (kind == CameraSceneKind::kBody) {
                o.x0 = static_cast<float>(width) / 2.0f;
            }
            // For a 640 x 480 body scene this gives an orbit radius of 120 around x = 320; the
            // other kinds circle with radius 30 around their own start.
            o.orbitRadius = kind == CameraSceneKind::kBody ? std::min(width, height) / 4.0f : 30.0f;
            o.angularStep = 0.02f;
            o.vx = o.vy = 0.0f;
        }
    }
    return s;
}

bool SimulatedCameraImage::ReadFrame(uint32_t n, uint8_t* frame32, int width, int height)
{
    // The scene is rendered at its own size only, so a buffer of other dimensions is refused and
    // not scaled.
    if (frame32 == nullptr || width != Width() || height != Height()) {
        return false;
    }
    // The remainder keeps the frame number within a non-negative int: 0x7FFFFFFF wraps to 0. The
    // last argument is the row length in bytes, at 4 bytes per pixel.
    video_.Render(static_cast<int>(n % 0x7FFFFFFFu), frame32, 4 * width);
    return true;
}

std::unique_ptr<VideoFileCameraImage> VideoFileCameraImage::Open(const std::string& path, SourceEngine& engine,
                                                                 double rate)
{
    std::unique_ptr<FileFrameReader> file = FileFrameReader::Open(path, engine);
    // ReadFrame divides by the frame count, so an empty file must be turned away here.
    if (!file || file->FrameCount() <= 0 || file->Width() <= 0 || file->Height() <= 0) {
        return nullptr;
    }
    // The constructor is private, which puts it out of reach of std::make_unique.
    return std::unique_ptr<VideoFileCameraImage>(new VideoFileCameraImage(std::move(file), rate));
}

// frames_ is read through file_, which works because file_ is declared, and so initialised, first.
VideoFileCameraImage::VideoFileCameraImage(std::unique_ptr<FileFrameReader> file, double rate)
    : file_(std::move(file)), frames_(file_->FrameCount()), rate_(rate)
{
}

// Defined here because destroying the unique_ptr needs the complete FileFrameReader, which the
// header only declares.
VideoFileCameraImage::~VideoFileCameraImage() = default;

int VideoFileCameraImage::Width() const { return file_->Width(); }
int VideoFileCameraImage::Height() const { return file_->Height(); }

bool VideoFileCameraImage::ReadFrame(uint32_t n, uint8_t* frame32, int width, int height)
{
    // With a file of 100 frames, camera frame 250 shows file frame 50.
    return file_->ReadFrame(static_cast<uint32_t>(static_cast<int64_t>(n) % frames_), frame32, width, height);
}

CameraCapture::~CameraCapture() { Stop(); }

bool CameraCapture::Start(const std::vector<Camera>& cameras, uint32_t frames, bool fast, Deliver deliver)
{
    // The old threads read the members set below, so they must have ended first. A call refused by
    // the checks has therefore still stopped the previous run.
    Stop();
    std::set<int> seen;
    for (const Camera& c : cameras) {
        // Counters are indexed by source, so two cameras on one source would mix their progress.
        // The rate must be positive because Run divides by it.
        if (c.source < 0 || c.source >= kMaxCameras || !seen.insert(c.source).second || c.rate <= 0.0) {
            return false;
        }
    }
    if (cameras.empty() || cameras.size() > static_cast<size_t>(kMaxCameras) || !deliver) {
        return false;
    }
    cameras_ = cameras;
    frames_ = frames;
    fast_ = fast;
    deliver_ = std::move(deliver);
    for (size_t i = 0; i < static_cast<size_t>(kMaxCameras); ++i) {
        delivered_[i] = 0;
        lost_[i] = 0;
        next_[i] = 0;
    }
    // Set before the first thread starts, since each thread subtracts itself when it ends.
    running_ = static_cast<int>(cameras_.size());
    for (size_t i = 0; i < cameras_.size(); ++i) {
        auto t = std::make_unique<platform::WorkerThread>();
        const std::string name = "capture-" + std::to_string(cameras_[i].source);
        if (!t->Start(name, [this, i](std::stop_token stop) { Run(i, stop); })) {
            KST_LOG(0, "C520", "The capture thread of camera %d could not be started", cameras_[i].source + 1);
            // Takes off the cameras that never got a thread: with three cameras and a failure at i
            // = 1, two are subtracted.
            running_ -= static_cast<int>(cameras_.size() - i);
            Stop();
            return false;
        }
        threads_.push_back(std::move(t));
    }
    return true;
}

void CameraCapture::Stop()
{
    // All are asked to stop before any is joined, so they wind down together.
    for (auto& t : threads_) {
        t->RequestStop();
    }
    for (auto& t : threads_) {
        t->Join();
    }
    threads_.clear();
    running_ = 0;
}

// Also true before the first Start and after Stop, when no thread is counted as running.
bool CameraCapture::Finished() const { return running_.load() == 0; }

// The slowest camera decides: next frames of 7, 5 and 6 give 5. Without cameras it is 0.
uint32_t CameraCapture::Progress() const
{
    uint32_t least = cameras_.empty() ? 0 : UINT32_MAX;
    for (const Camera& c : cameras_) {
        least = std::min(least, next_[static_cast<size_t>(c.source)].load());
    }
    return least;
}

uint64_t CameraCapture::Delivered(int source) const
{
    return source >= 0 && source < kMaxCameras ? delivered_[static_cast<size_t>(source)].load() : 0;
}

uint64_t CameraCapture::Lost(int source) const
{
    return source >= 0 && source < kMaxCameras ? lost_[static_cast<size_t>(source)].load() : 0;
}

void CameraCapture::Run(size_t index, std::stop_token stop)
{
    using Clock = std::chrono::steady_clock;
    const Camera& cam = cameras_[index];
    const auto slot = static_cast<size_t>(cam.source);
    const auto start = Clock::now();
    const std::chrono::duration<double> period(1.0 / cam.rate);
    for (uint32_t n = 0; n < frames_ && !stop.stop_requested(); ++n) {
        if (fast_) {
            // The common trigger: no camera starts frame n before every other has finished n - 1.
            for (;;) {
                bool behind = false;
                for (const Camera& other : cameras_) {
                    // next_ is the number of frames a camera has finished, so frame n may start
                    // once each is at least n. The camera's own entry already is.
                    behind = behind || next_[static_cast<size_t>(other.source)].load() < n;
                }
                // With a limit of 100 the cameras halt after frame 99 until the limit is raised.
                behind = behind || n >= fastLimit_.load();
                if (!behind || stop.stop_requested()) {
                    break;
                }
                std::this_thread::yield();
            }
        } else {
            // Due times count from the start and not from the previous frame, so delays do not add
            // up: at 25 frames per second frame 50 is due after 2 s. A late camera catches up
            // without sleeping.
            const auto due = start + std::chrono::duration_cast<Clock::duration>(period * n);
            while (!stop.stop_requested() && Clock::now() < due) {
                // Sleeping in slices of at most 20 ms lets a stop request be noticed long before a
                // distant due time.
                std::this_thread::sleep_until(std::min(due, Clock::now() + std::chrono::milliseconds(20)));
            }
        }
        if (stop.stop_requested()) {
            break;
        }
        if (n >= cam.signalEndsAt || cam.drops.count(n) != 0) {
            lost_[slot].fetch_add(1);
        } else {
            deliver_(cam.source, n);
            delivered_[slot].fetch_add(1);
        }
        // Stored after the callback returns, so the others cannot move on while this frame is
        // still being delivered. Lost frames advance it too, or fast mode would stall.
        next_[slot].store(n + 1);
    }
    // After an early stop this releases cameras still waiting for this one; Progress then counts
    // the skipped frames as passed.
    next_[slot].store(frames_);
    running_.fetch_sub(1);
}

} // namespace kst
