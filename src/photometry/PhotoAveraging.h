#pragma once
#include "photometry/PhotoCalcBasic.h"

namespace kst {

// Running mean of the raw intensity F over the averaging window. The output is the mean of the
// samples held (fewer than the window while it fills); ready once the window is full.
class CPhotoAveraging final : public CPhotoCalcBasic {
public:
    static constexpr float kDefaultTime = 0.75f;

    void Release() override { ReleaseBuffer(); }
    void AddSample(float f);

    float time = kDefaultTime; // seconds

private:
    double sum_ = 0.0;
};

} // namespace kst
