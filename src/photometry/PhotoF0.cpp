#include "photometry/PhotoF0.h"

namespace kst {

// The minimum's slot is kept; the window is scanned again only when the sample that leaves is the
// minimum itself, so a window of n costs O(1) per sample on average.
void CPhotoF0::AddSample(float averaged)
{
    if (samples_.empty()) {
        return;
    }
    const bool full = count_ == length_;
    const bool minimumLeaves = full && position_ == extra_;
    samples_[static_cast<size_t>(position_)] = averaged;
    if (!full) {
        ++count_;
    }
    if (minimumLeaves) {
        extra_ = 0;
        for (int32_t i = 1; i < count_; ++i) {
            if (samples_[static_cast<size_t>(i)] < samples_[static_cast<size_t>(extra_)]) {
                extra_ = i;
            }
        }
    } else if (count_ == 1 || averaged <= samples_[static_cast<size_t>(extra_)]) {
        extra_ = position_;
    }
    if (++position_ == length_) {
        position_ = 0;
    }
    output_ = samples_[static_cast<size_t>(extra_)];
    ready_ = count_ == length_;
}

} // namespace kst
