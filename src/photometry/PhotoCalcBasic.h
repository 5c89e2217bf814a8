#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kst {

// One sliding window over the samples of a photometry fibre. The owning fibre sizes it from a window
// time and the frame rate, feeds it one sample per frame and reads the output once the ready flag
// says it is valid. Every operation runs under the owning engine's lock.
class CPhotoCalcBasic {
public:
    // The longest window any calculator keeps, whatever the times and the frame rate ask for: a
    // window time read from a settings file must not size an unbounded buffer.
    static constexpr int kMaxWindow = 1 << 20;

    virtual ~CPhotoCalcBasic() = default;
    // Releases the previous buffer, then sizes a zero-filled window of max(n, 2) samples (at most
    // kMaxWindow); not ready afterwards.
    virtual void Init(int n);
    // Frees the window's buffers and clears the running state and the output.
    virtual void Release() = 0;
    // Starts the computation again with the same window: running state, output and ready cleared.
    void Reset();

    int WindowLength() const { return length_; }
    bool IsReady() const { return ready_; }
    double Output() const { return output_; }
    // Values read back from a recorded session stand in for the computed ones.
    void SetOutput(double value, bool ready)
    {
        output_ = value;
        ready_ = ready;
    }
    const std::vector<float>& Samples() const { return samples_; }

protected:
    void ReleaseBuffer();
    void Allocate(int n);
    // Slot the next sample goes to, samples held (up to the window length), and one more
    // calculator-specific integer (see each calculator).
    int32_t position_ = 0;
    int32_t count_ = 0;
    int32_t extra_ = 0;
    double output_ = 0.0;
    int32_t length_ = 2;
    bool ready_ = false;
    std::vector<float> samples_;
};

} // namespace kst
