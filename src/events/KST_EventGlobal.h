#pragma once
#include <atomic>

namespace kst {

// The program-wide event settings. Frame threads read them while the settings window writes them.
class KST_EventGlobal {
public:
    static constexpr bool kDefaultComputeWhenArmed = false;
    static constexpr bool kDefaultInterruptOnLoss = true;
    static constexpr double kDefaultLossTimeout = 5.0;

    static KST_EventGlobal& Instance();

    void SetDefaults();

    bool GetComputeWhenArmed() const { return computeWhenArmed_.load(std::memory_order_relaxed); }
    void SetComputeWhenArmed(bool v) { computeWhenArmed_.store(v, std::memory_order_relaxed); }
    bool GetInterruptOnLoss() const { return interruptOnLoss_.load(std::memory_order_relaxed); }
    void SetInterruptOnLoss(bool v) { interruptOnLoss_.store(v, std::memory_order_relaxed); }
    double GetLossTimeout() const { return lossTimeout_.load(std::memory_order_relaxed); }
    void SetLossTimeout(double v) { lossTimeout_.store(v, std::memory_order_relaxed); }

private:
    std::atomic<bool> computeWhenArmed_{kDefaultComputeWhenArmed}; // Compute events when armed for remote recording
    std::atomic<bool> interruptOnLoss_{kDefaultInterruptOnLoss};   // Interrupt events if object disappears
    std::atomic<double> lossTimeout_{kDefaultLossTimeout};         // Max wait time before interrupting
};

} // namespace kst
