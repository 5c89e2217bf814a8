/*
 * Plays main frame, timer and cameras for a calibration that runs on supplied pictures. Each pass
 * of the loop ticks the calibration steps, handles posted messages, answers the open snapshot
 * requests and then waits for the workers to ask for more. The manager's flags and requests are
 * the state shared with the workers, while the end arrives as a message to a receiver the loop
 * owns. When the pictures or the time run out, the calibration is reset.
 */
#include "threed/StillFrameCalibration.h"

#include <array>
#include <chrono>
#include <thread>

#include "platform/PostedMessages.h"
#include "shell/ThreeDCalibrationSteps.h"
#include "threed/ThreeDGeometry.h"

namespace kst {

namespace {

// The loop calls the timer step itself, so a request for a timer is dropped, and the engine lock
// is null. The view is held by reference and must outlive the host.
class StillHost final : public CalibrationStepsHost {
public:
    explicit StillHost(const ThreeDSourceView& view) : view_(view) {}
    int GetSourceCount() const override { return CVistrel::kCameras; }
    bool IsCameraInUse(int source) const override { return view_.IsCameraActive(source); }
    platform::RecursiveLock* GetEngineLock(int) override { return nullptr; }
    void SetCalibrationTimer(uint32_t) override {}
    void SetStatusText(const std::string& text) override { texts.push_back(text); }

    std::vector<std::string> texts;

private:
    const ThreeDSourceView& view_;
};

bool AnyRequest(const CVistrel& m) {
    for (CVistrel::Flag f : {CVistrel::kReferenceRequest, CVistrel::kMainRefRequest, CVistrel::kPairRequest,
                             CVistrel::kCameraRequest, CVistrel::kPairwiseRequest, CVistrel::kFinishRequest,
                             CVistrel::kStopRequest})
        if (m.Get(f)) return true;
    return false;
}

} // namespace

StillCalibrationResult RunStillCalibration(CVistrel& m, const ThreeDSourceView& view, StillFrames& frames,
                                           const std::string& calibrationFile, uint32_t timeoutMs) {
    StillCalibrationResult result;
    StillHost host(view);
    ThreeDCalibrationSteps steps(m, host);
    platform::MessageReceiver window;
    const platform::ReceiverId previousWindow = m.GetMainWindow();
    m.SetMainWindow(window.Id());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!steps.Start3DCalibration(calibrationFile)) {
        m.SetMainWindow(previousWindow);
        result.ended = true;
        result.outcome = 0;
        return result;
    }
    std::array<int, kSnapshotKinds> rounds{};
    std::array<int, CVistrel::kCameras> cameraShots{};
    int trialPair = -1, trials = 0;
    for (;;) {
        steps.OnCalibrationTimer();
        window.Pump([&](const platform::PostedMessage& msg) {
            if (msg.msg != kMsg3DCalibrationEnd) return;
            result.ended = true;
            result.outcome = static_cast<int>(msg.wParam);
            steps.On3DCalibrationEnd(msg.wParam);
        });
        // The end message alone does not leave the loop: while the manager is calibrating or a
        // stop or finish request is still up, more ticks follow.
        if (result.ended && !m.IsCalibrating() && !m.Get(CVistrel::kStopRequest) && !m.Get(CVistrel::kFinishRequest))
            break;
        // Deliver what the cameras were asked for, all sources of one round alike.
        bool delivered = false;
        for (int kind = 0; kind < kSnapshotKinds; ++kind) {
            const SnapshotKind k = static_cast<SnapshotKind>(kind);
            bool any = false;
            if (k == SnapshotKind::kPairwise && m.GetPairIndex() != trialPair) {
                trialPair = m.GetPairIndex();
                trials = 0;
            }
            for (int s = 0; s < CVistrel::kCameras; ++s) {
                if (!m.HasSnapshotRequest(s, k)) continue;
                // The round number rises only after all sources were served, so two cameras asked
                // in one pass get the same index. A camera's own snapshots count per source
                // instead, and pair trials start again at 0 when the pair changes.
                int index = rounds[static_cast<size_t>(kind)];
                if (k == SnapshotKind::kCamera) index = cameraShots[static_cast<size_t>(s)]++;
                if (k == SnapshotKind::kPairwise) index = trials;
                cv::Mat picture;
                // A picture of another type than four 8-bit channels counts as running out. This
                // break leaves only the source loop; the checks after it leave the other two.
                if (!frames.Frame(s, k, index, picture) || picture.type() != CV_8UC4) {
                    result.ranOut = true;
                    break;
                }
                m.DeliverCameraFrame(s, picture.data, picture.cols, picture.rows, picture.step[0]);
                ++result.frames;
                any = delivered = true;
            }
            if (result.ranOut) break;
            if (any) {
                ++rounds[static_cast<size_t>(kind)];
                if (k == SnapshotKind::kPairwise) ++trials;
            }
        }
        if (result.ranOut) break;
        // Wait for the worker to take the pictures and raise its next request (or end).
        while (!AnyRequest(m) && m.IsCalibrating() && window.Pending() == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                result.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delivered ? 1 : 0));
        }
        if (result.timedOut) break;
    }
    if (!result.ended || result.ranOut || result.timedOut) {
        steps.Reset3DCalibration();
        steps.OnCalibrationTimer(); // the partial file goes, with its log entry
    }
    result.statusTexts = host.texts;
    // Put back before the local receiver is destroyed, so the manager does not keep the id of a
    // window that is gone.
    m.SetMainWindow(previousWindow);
    return result;
}

} // namespace kst
