/*
 * Smooths a stream of ratios with a weighted mean over a ring of recent samples. Init lays out the
 * weights from tau and dt, and AddSample walks back from the newest sample, pairing each with its
 * weight, so a change of tau or dt takes effect only at the next Init.
 */
#include "photometry/PhotoR.h"

#include <algorithm>
#include <cmath>

namespace kst {

void CPhotoR::Init(int n)
{
    Release();
    Allocate(std::max(n, 1));
    ready_ = false;
    weights_.assign(static_cast<size_t>(length_), 0.0f);
    weightSum_ = 0.0;
    double t = 0.0;
    // Runs from the newest index back: tau 0.2, dt 0.1 and three samples give about 0.37, 0.61 and
    // 1.
    for (int i = length_ - 1; i >= 0; --i) {
        // A zero time constant keeps the newest sample alone instead of dividing 0 by 0.
        const double w = tau > 0.0f ? std::exp(-std::fabs(t / tau)) : (i == length_ - 1 ? 1.0 : 0.0);
        weights_[static_cast<size_t>(i)] = static_cast<float>(w);
        t -= dt;
    }
    for (int i = 0; i + 1 < length_; ++i) {
        weightSum_ += weights_[static_cast<size_t>(i)];
    }
}

void CPhotoR::Release()
{
    ReleaseBuffer();
    weights_.clear();
    weights_.shrink_to_fit();
    weightSum_ = 0.0;
}

void CPhotoR::AddSample(float ratio)
{
    if (samples_.empty()) {
        return;
    }
    samples_[static_cast<size_t>(position_)] = ratio;
    if (count_ < length_) {
        ++count_;
    }
    const int32_t newest = position_;
    if (++position_ == length_) {
        position_ = 0;
    }
    double sum = 0.0;
    double weights = 0.0;
    for (int32_t k = 0; k < count_; ++k) {
        // Adding length_ keeps the index from going negative: newest 0, k 1 and length 3 give slot
        // 2.
        const int32_t slot = (newest - k + length_) % length_;
        const double w = weights_[static_cast<size_t>(length_ - 1 - k)];
        sum += w * samples_[static_cast<size_t>(slot)];
        weights += w;
    }
    output_ = weights > 0.0 ? sum / weights : 0.0;
    ready_ = count_ == length_;
}

} // namespace kst
