/*
 * Cuts a frame into horizontal stripes and owns one aligned buffer for each. Init drops the
 * previous plan first, so pointers from Buffer die with every Init or Free.
 */
#include "foundation/StripePlan.h"

#include <omp.h>

namespace kst {

bool StripePlan::Init(int width, int height, int stripes, int parameter) {
    Free();
    if (width <= 0 || height <= 0 || stripes <= 0 || width > kMaxSide || height > kMaxSide ||
        stripes > kMaxStripes) {
        return false;
    }
    parameter_ = parameter;
    width_ = width;
    height_ = height;
    stripeCount_ = stripes;
    stride_ = width * 3;
    omp_set_num_threads(stripes);
    rowsPerStripe_ = height / stripes;
    remainderRows_ = height % stripes;
    edgeStripeRows_ = rowsPerStripe_ + 2;
    innerStripeRows_ = rowsPerStripe_ + 4;
    results_.assign(static_cast<size_t>(stripes), 0);
    for (int i = 0; i < stripes; ++i) {
        int rows;
        // The first remainderRows_ stripes take one extra row each. The remainder is below the
        // stripe count, so the last stripe is handled here. Height 10 in 4 stripes gives 5, 7, 6
        // and 4 rows: the 10 frame rows plus 12 of overlap.
        if (i >= remainderRows_) {
            rows = (i == 0 || i == stripes - 1) ? edgeStripeRows_ : innerStripeRows_;
        } else {
            rows = i == 0 ? rowsPerStripe_ + 3 : rowsPerStripe_ + 5;
        }
        const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(stride_);
        // aligned_alloc wants a size that is a multiple of the alignment: 75 bytes become 80.
        const size_t rounded = (bytes + 15) / 16 * 16;
        auto* p = static_cast<uint8_t*>(std::aligned_alloc(16, rounded));
        if (p == nullptr) {
            Free();
            return false;
        }
        buffers_.emplace_back(p);
        rects_.push_back(StripeRect{0, 0, width, rows});
        sizes_.push_back(StripeSize{width, rows});
    }
    return true;
}

void StripePlan::Free() {
    results_.clear();
    buffers_.clear();
    rects_.clear();
    sizes_.clear();
    width_ = height_ = rowsPerStripe_ = edgeStripeRows_ = innerStripeRows_ = remainderRows_ = 0;
    stripeCount_ = stride_ = 0;
}

} // namespace kst
