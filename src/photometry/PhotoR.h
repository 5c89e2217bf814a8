#pragma once
#include "photometry/PhotoCalcBasic.h"

namespace kst {

// De-noised ratio (F - F0)/F0: the exponentially weighted mean of the last n ratio values, the newest
// weighted 1.0 and the one k steps older exp(-k·Δt/τ). The mean is normalised by the weights of the
// samples it holds (all n once the window is full); ready once the window is full.
class CPhotoR final : public CPhotoCalcBasic {
public:
    static constexpr float kDefaultTime = 0.2f;

    // Sizes n samples (at least 1, at most kMaxWindow) and n weights from τ and Δt, which the caller
    // sets first; not ready afterwards.
    void Init(int n) override;
    void Release() override;
    void AddSample(float ratio);

    const std::vector<float>& Weights() const { return weights_; }
    // Sum of the weights of indexes 0 to n-2 (the newest weight is not part of it).
    double WeightSum() const { return weightSum_; }

    float tau = kDefaultTime; // seconds
    double dt = 0.0;          // seconds, 1 / frame rate

private:
    std::vector<float> weights_;
    double weightSum_ = 0.0;
};

} // namespace kst
