#pragma once

#include <array>
#include <cstdint>

#include "engine/TrackedKinds.h"

namespace kst {

class EngineArena;

// Everything the trackers find and the overlays draw for the animal of one source.
class KST_OneRat {
public:
    static constexpr int kLedCount = 3;
    static constexpr int kMarkerCount = 12;

    KST_OneRat();
    virtual ~KST_OneRat() = default;
    KST_OneRat(const KST_OneRat&) = delete;
    KST_OneRat& operator=(const KST_OneRat&) = delete;

    void ResetLEDGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ResetMarkerGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ResetBodyGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RestartLEDs(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RestartMarkers(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RestartBody(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetLEDDefaults();
    void SetMarkerDefaults();
    void SetFrameInterval(double interval);
    void SetHistoryLength(uint32_t n);

    // Every object in visiting order: LEDs, markers, body, averaged centre.
    template <typename F>
    void ForEachObject(F&& f)
    {
        for (auto& l : leds) f(static_cast<KST_TrackObject&>(l));
        for (auto& m : markers) f(static_cast<KST_TrackObject&>(m));
        f(static_cast<KST_TrackObject&>(body));
        f(static_cast<KST_TrackObject&>(avcg));
    }

    std::array<KST_LED, kLedCount> leds;
    std::array<KST_Marker, kMarkerCount> markers;
    KST_WholeBody body;
    KST_AvCG avcg;
    EngineArena* arena = nullptr; // the source's arena, not owned
};

} // namespace kst
