#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kst {

struct StripeRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct StripeSize {
    int width = 0;
    int height = 0;
};

// Per-thread working buffers of an engine's stripe-parallel image loops: the frame cut into
// horizontal stripes, each buffer with a few rows of overlap for neighbourhood filters.
class StripePlan {
public:
    static constexpr int kMaxStripes = 64;
    static constexpr int kMaxSide = 1 << 15;

    // Cuts a width x height frame into stripes and allocates one 16-byte aligned buffer of
    // rows x width x 3 bytes per stripe. Sets the OpenMP thread count to the stripe count.
    // False (and an empty plan) for a non-positive or oversized width, height or stripe count.
    bool Init(int width, int height, int stripes, int parameter);
    void Free();

    int Parameter() const { return parameter_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int RowsPerStripe() const { return rowsPerStripe_; }
    int EdgeStripeRows() const { return edgeStripeRows_; }
    int InnerStripeRows() const { return innerStripeRows_; }
    int RemainderRows() const { return remainderRows_; }
    int StripeCount() const { return stripeCount_; }
    int RowStride() const { return stride_; }

    std::vector<int>& Results() { return results_; }
    uint8_t* Buffer(int stripe) const { return buffers_[static_cast<size_t>(stripe)].get(); }
    const StripeRect& Rect(int stripe) const { return rects_[static_cast<size_t>(stripe)]; }
    const StripeSize& Size(int stripe) const { return sizes_[static_cast<size_t>(stripe)]; }

private:
    struct AlignedFree {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    int parameter_ = 0;
    std::vector<int> results_;
    int width_ = 0;
    int height_ = 0;
    int rowsPerStripe_ = 0;
    int edgeStripeRows_ = 0;
    int innerStripeRows_ = 0;
    int remainderRows_ = 0;
    int stripeCount_ = 0;
    std::vector<std::unique_ptr<uint8_t, AlignedFree>> buffers_;
    std::vector<StripeRect> rects_;
    std::vector<StripeSize> sizes_;
    int stride_ = 0;
};

} // namespace kst
