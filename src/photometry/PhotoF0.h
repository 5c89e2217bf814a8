#pragma once
#include "photometry/PhotoCalcBasic.h"

namespace kst {

// Baseline F0: the minimum of the averaged intensity over the minimization window; ready once the
// window is full. The extra running integer is the slot of the current minimum.
class CPhotoF0 final : public CPhotoCalcBasic {
public:
    static constexpr float kDefaultTime = 3.0f;

    void Release() override { ReleaseBuffer(); }
    void AddSample(float averaged);

    float time = kDefaultTime; // seconds
};

} // namespace kst
