#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/settings/EnginePhotometry.h"
#include "photometry/PhotoFiber.h"

namespace kst {

class KST_Arena;

// The photometry function of a source: one fibre per zone of the source's arena (fibre i is zone i),
// each with its averaging, baseline and ratio windows sized from the fibre's times and the frame
// rate, and the running range of the ratio values. It has no lock: the owning engine's lock is held
// around every call, the per-frame step included.
//
// Window lengths are ceil(T / Δt) with Δt = 1 / fps; the de-noising window is ceil(5·τ / Δt) on every
// path, so τ is the time constant of weights that have decayed to e^-5 at the window's oldest
// sample. Nothing is sized while the frame rate is below 1: the calculators then stay unsized and
// never ready, until a frame rate of at least 1 arrives.
class KST_TrackingFunctionPhoto final : public EnginePhotometry {
public:
    static constexpr float kRangeMinStart = 10000.0f;
    static constexpr float kRangeMaxStart = -10000.0f;
    // A baseline at or below this intensity has no meaningful ratio: the fibre is dark or absent.
    static constexpr double kDarkBaseline = 1.0e-3;

    KST_TrackingFunctionPhoto();
    ~KST_TrackingFunctionPhoto() override;

    // ---- fibres
    // One fibre per zone of the arena (none without an arena), with the default times.
    void RebuildFibers(const KST_Arena* arena, int fps);
    void RebuildFibers(int zoneCount, int fps);
    // A fibre with the default times inserted at position i (clamped to the fibre list).
    void AddFiber(int i, int fps);
    void RemoveFiber(int i);
    void ClearFibers();
    void ResetFiber(int i);
    bool IsFiberReady(int i) const;
    bool AllFibersReady(const KST_Arena* arena) const;
    int FiberCount() const { return static_cast<int>(fibers_.size()); }
    // Null for an index outside the fibre list.
    const PhotoFiber* Fiber(int i) const;
    PhotoFiber* Fiber(int i);

    // ---- times, seconds
    void SetDeNoisingTime(float t, int i, int fps);
    void SetAveragingTime(float t, int i, int fps);
    void SetMinimizationTime(float t, int i, int fps);
    float GetDeNoisingTime(int i) const;
    float GetAveragingTime(int i) const;
    float GetMinimizationTime(int i) const;
    void RestoreDefaultTimes(int fps);
    // New window lengths for the current times; the range stays.
    void SetFrameRate(int fps) override;

    // ---- range
    void ResetYRange() override;
    float RangeMin() const { return rangeMin_; }
    float RangeMax() const { return rangeMax_; }

    // ---- the per-frame step
    // Measures each fibre's raw intensity as the mean of the blue, green and red bytes over its
    // zone's pixels and feeds its windows: the averaging window takes F, the baseline the averaged
    // F, the ratio window (F - F0)/F0. A fibre whose zone has no pixel in the frame is not measured;
    // one whose baseline is dark starts its ratio window again (not ready: no point, no event).
    // Fibres follow the arena's zone count and the frame rate first. True when a fibre is ready.
    bool ProcessFrame(const uint8_t* frame, int width, int height, int stride, const KST_Arena* arena, int fps);

    // ---- what the engine forwards
    void Reset() override;
    void AddFibre(int fibre, int frameRate) override { AddFiber(fibre, frameRate); }
    void RemoveFibre(int fibre) override { RemoveFiber(fibre); }
    // A recorded frame's F, baseline and ratio: the fibre is ready with them at once.
    void SetFibreValues(int fibre, float value, double baseline, double ratio) override;
    void ResetFibre(int fibre) override { ResetFiber(fibre); }
    void SetDefaultWindows(int frameRate) override { RestoreDefaultTimes(frameRate); }
    void SetWindow(int k, int fibre, double seconds, int frameRate) override;
    float GetWindow(int k, int fibre) const override;
    void Rebuild(const EngineArena* arena, int frameRate) override;
    bool ProcessFrame(const uint8_t* frame, int width, int height, int stride, const EngineArena* arena,
                      int frameRate) override;
    int FibreCount() const override { return FiberCount(); }
    bool GetFibreResult(int fibre, PhotometryFibreResult& out) const override;
    bool AllFibresReady(const EngineArena* arena) const override;
    void GetYRange(float& minimum, float& maximum) const override;

private:
    // Sizes the three windows of fibre i for its times (nothing while fps < 1).
    void SizeDeNoising(PhotoFiber& fiber, int fps);
    void SizeAveraging(PhotoFiber& fiber, int fps);
    void SizeMinimization(PhotoFiber& fiber, int fps);
    bool Measure(PhotoFiber& fiber, const KST_BasicZOI& zone, const uint8_t* frame, int width, int height,
                 int stride, float& f);
    void Feed(PhotoFiber& fiber, float f);

    std::vector<std::unique_ptr<PhotoFiber>> fibers_;
    int fps_ = 0; // the frame rate the windows were last sized for
    float rangeMin_ = kRangeMinStart;
    float rangeMax_ = kRangeMaxStart;
};

// Which arena the engine's zones are, for the photometry function (null when it is not one of ours).
const KST_Arena* ArenaOfEngineZones(const EngineArena* arena);

// Creates the photometry function of every source engine.
class PhotometryFactory final : public EnginePhotometryFactory {
public:
    std::unique_ptr<EnginePhotometry> CreatePhotometry(int sourceIndex) override;
};

} // namespace kst
