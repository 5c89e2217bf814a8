#pragma once

namespace kst {

class EngineArena;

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
};

} // namespace kst
