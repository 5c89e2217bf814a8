#pragma once

namespace kst {

// The save-suppressed state of multi-step rebuilds: a nesting count, so an inner rebuild that ends
// does not lift the suppression of the outer one that is still running. Scoped guards take and give
// back one level. User-interface thread only.
class SaveSuppression {
public:
    class Guard {
    public:
        explicit Guard(SaveSuppression& s) : s_(s) { ++s_.depth_; }
        ~Guard() { --s_.depth_; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        SaveSuppression& s_;
    };
    bool IsSuppressed() const { return depth_ > 0; }
    int Depth() const { return depth_; }

private:
    int depth_ = 0;
};

} // namespace kst
