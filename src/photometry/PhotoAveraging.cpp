#include "photometry/PhotoAveraging.h"

namespace kst {

// The sum is updated by the sample that enters minus the one that leaves, and summed afresh from the
// buffer each time the write position wraps, so rounding never accumulates over a long session.
void CPhotoAveraging::AddSample(float f)
{
    if (samples_.empty()) {
        return;
    }
    if (count_ == 0) {
        sum_ = 0.0;
    }
    float& slot = samples_[static_cast<size_t>(position_)];
    if (count_ == length_) {
        sum_ -= slot;
    } else {
        ++count_;
    }
    slot = f;
    sum_ += f;
    if (++position_ == length_) {
        position_ = 0;
        if (count_ == length_) {
            sum_ = 0.0;
            for (const float s : samples_) {
                sum_ += s;
            }
        }
    }
    output_ = sum_ / count_;
    ready_ = count_ == length_;
}

} // namespace kst
