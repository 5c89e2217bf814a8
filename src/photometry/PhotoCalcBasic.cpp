/*
 * Manages the sample buffer shared by the sliding-window calculators; Init releases before
 * allocating because the old write position and count must not carry over into a window of another
 * length.
 */
#include "photometry/PhotoCalcBasic.h"

#include <algorithm>

namespace kst {

void CPhotoCalcBasic::Init(int n)
{
    Release();
    Allocate(std::max(n, 2));
    ready_ = false;
}

void CPhotoCalcBasic::Allocate(int n)
{
    length_ = std::min(n, kMaxWindow);
    samples_.assign(static_cast<size_t>(length_), 0.0f);
}

void CPhotoCalcBasic::Reset()
{
    position_ = 0;
    count_ = 0;
    extra_ = 0;
    output_ = 0.0;
    ready_ = false;
}

void CPhotoCalcBasic::ReleaseBuffer()
{
    samples_.clear();
    samples_.shrink_to_fit();
    position_ = 0;
    count_ = 0;
    extra_ = 0;
    output_ = 0.0;
}

} // namespace kst
