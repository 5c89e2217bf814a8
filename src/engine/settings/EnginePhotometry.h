#pragma once
#include <cstdint>
#include <memory>

namespace kst {

class EngineArena;

// What the per-frame photometry step leaves for one fibre.
struct PhotometryFibreResult {
    float f = 0.0f;       // raw intensity of the last measured frame
    double f0 = 0.0;      // baseline
    double ratio = 0.0;   // de-noised (F - F0)/F0
    bool ready = false;   // all three windows hold valid results
    uint32_t readyAt = 0; // frames measured when the fibre became ready (0: not ready)
};

// The photometry function of a source (photometry subsystem): one fibre per zone, each with three
// averaging windows (Tau0, Tau1, Tau2 in seconds) and a Y range for the plot. The engine forwards
// to it with its lock held; fibre indexes are checked by the implementation.
class EnginePhotometry {
public:
    virtual ~EnginePhotometry() = default;
    // Averaging state and Y range back to the start.
    virtual void Reset() = 0;
    // Y range min 10000, max -10000: the next values set it.
    virtual void ResetYRange() = 0;
    virtual void RemoveFibre(int fibre) = 0;
    // The fibre's three calculators start again.
    virtual void ResetFibre(int fibre) = 0;
    // Tau0 0.2 s, Tau1 0.75 s, Tau2 3 s for every fibre at that frame rate.
    virtual void SetDefaultWindows(int frameRate) = 0;
    // Window k (0..2) of the fibre, resizing its averaging window for the frame rate.
    virtual void SetWindow(int k, int fibre, double seconds, int frameRate) = 0;
    virtual float GetWindow(int k, int fibre) const = 0;
    // One fibre per zone of the arena.
    virtual void Rebuild(const EngineArena* arena, int frameRate) = 0;
    // The calculators of fibre i are inserted (a zone became a fibre).
    virtual void AddFibre(int fibre, int frameRate) = 0;
    // The averaging windows follow a new frame rate.
    virtual void SetFrameRate(int frameRate) = 0;
    // A recorded frame's values of fibre i: the value, the second and the third value (both valid).
    virtual void SetFibreValues(int fibre, float value, double second, double third) = 0;

    // ---- the per-frame step of the photometry source and its results (defaults: no fibres)
    // Measures every fibre in the frame (4 bytes per pixel: blue, green, red, unused; rows stride
    // bytes apart) and feeds its windows; the fibres follow the arena's zones and the frame rate
    // first. True when at least one fibre is ready.
    virtual bool ProcessFrame(const uint8_t* /*frame*/, int /*width*/, int /*height*/, int /*stride*/,
                              const EngineArena* /*arena*/, int /*frameRate*/)
    {
        return false;
    }
    virtual int FibreCount() const { return 0; }
    // False for an index outside the fibres.
    virtual bool GetFibreResult(int /*fibre*/, PhotometryFibreResult& /*out*/) const { return false; }
    // Every zone that has shapes has a ready fibre (false without zones or with fibres out of step).
    virtual bool AllFibresReady(const EngineArena* /*arena*/) const { return false; }
    // Running range of the ready ratio values; minimum above maximum while none has arrived.
    virtual void GetYRange(float& minimum, float& maximum) const
    {
        minimum = 10000.0f;
        maximum = -10000.0f;
    }
};

// Makes the photometry function of a source engine (installed by the main frame).
class EnginePhotometryFactory {
public:
    virtual ~EnginePhotometryFactory() = default;
    virtual std::unique_ptr<EnginePhotometry> CreatePhotometry(int sourceIndex) = 0;
};

} // namespace kst
