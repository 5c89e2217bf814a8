/*
 * Drives a 3D calibration from the user-interface side, one timer tick at a time.
 * Start3DCalibration begins the file, hides the overlays and starts the manager and the timer.
 * Each tick then looks at the manager's phase and, when a request is waiting, shows which frame is
 * due, arms the workers and asks the cameras concerned for a snapshot. The workers' result comes
 * back through On3DCalibrationEnd, which either adopts the file or deletes it and resets. The
 * progress flags live in the manager; this class keeps just the status text, the timer period and
 * two start flags.
 */
#include "shell/ThreeDCalibrationSteps.h"

#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/NumberText.h"
#include "platform/RecursiveLock.h"
#include "threed/CalibrationFile.h"
#include "threed/CalibrationWorkers.h"
#include "threed/CVistrel.h"
#include "threed/ThreeDGeometry.h"

namespace kst {

ThreeDCalibrationSteps::ThreeDCalibrationSteps(CVistrel& manager, CalibrationStepsHost& host) : m_(manager), host_(host) {}

void ThreeDCalibrationSteps::Status(const std::string& text) {
    // An unchanged text is not sent to the host again.
    if (text == status_) return;
    status_ = text;
    host_.SetStatusText(text);
}

void ThreeDCalibrationSteps::Timer(uint32_t periodMs) {
    timerPeriod_ = periodMs;
    host_.SetCalibrationTimer(periodMs);
}

// The reference camera is the lowest source slot in use, or -1 when there is none.
int ThreeDCalibrationSteps::ReferenceCamera() const {
    for (int i = 0; i < host_.GetSourceCount(); ++i)
        if (host_.IsCameraInUse(i)) return i;
    return -1;
}

void ThreeDCalibrationSteps::RequestFrom(int source, int kind) {
    if (source < 0 || !host_.IsCameraInUse(source)) return;
    // Flushed before the lock is taken, so the engine is held up only while the request is set.
    host_.FlushCameraDriver(source);
    platform::RecursiveLock* lock = host_.GetEngineLock(source);
    if (lock != nullptr) lock->Lock();
    m_.RequestSnapshot(source, static_cast<SnapshotKind>(kind));
    if (lock != nullptr) lock->Unlock();
}

platform::FileResult ThreeDCalibrationSteps::Start3DCalibration(const std::string& calibrationFile) {
    // What sizes the camera records goes in first: a file cut short by a crash still reads back.
    if (platform::FileResult r = m_.OpenCalibrationFile(calibrationFile); !r) return r;
    std::vector<uint8_t> head(zkl::kHeader.begin(), zkl::kHeader.end());
    const std::vector<uint8_t> settings = zkl::EncodeSettingsRecords(m_);
    head.insert(head.end(), settings.begin(), settings.end());
    // Header and settings go out in one append. If it fails, the file just begun is deleted so
    // that no partial one stays behind.
    if (!m_.AppendToCalibrationFile(head)) {
        m_.DeleteCalibrationFile();
        return platform::FileResult::Fail(calibrationFile + ": cannot be written");
    }
    m_.SetFileName("");
    KST_LOG(0, "C202", "3D calibration started");
    host_.UpdatePropertyWindow();
    for (int i = 0; i < host_.GetSourceCount(); ++i) {
        if (!host_.IsCameraInUse(i)) continue;
        // Saved before both overlays are switched off, because Reset3DCalibration restores them
        // from these saved flags.
        m_.SaveOverlayFlags(i, host_.GetOverlayFlag(i, false), host_.GetOverlayFlag(i, true));
        host_.SetOverlayFlag(i, false, false);
        host_.SetOverlayFlag(i, true, false);
    }
    m_.StartCalibration();
    viewClearPending_ = true;
    firstTick_ = true;
    // A reference delay of 5 makes the first tick come after 7000 ms; that tick then sets the
    // period to 5000 ms.
    Timer(kStartPauseMs + static_cast<uint32_t>(std::max(m_.GetRefFrameDelay(), 0)) * 1000u);
    return platform::FileResult::Ok();
}

void ThreeDCalibrationSteps::StartCalibrationStep() {
    if (!m_.Take(CVistrel::kReferenceRequest)) return;
    Status("R00");
    // The workers are armed before the first request goes out, and the other steps keep this order
    // too. The number passed differs by step: 0 here and for single cameras, 1 for the main
    // reference, 2 for a pair and 3 for pairwise frames.
    if (m_.Workers() != nullptr) m_.Workers()->Arm(0);
    for (int i = 0; i < host_.GetSourceCount(); ++i) RequestFrom(i, static_cast<int>(SnapshotKind::kReference));
}

void ThreeDCalibrationSteps::Finish(bool onlyOpenViews) {
    // A pairwise calibration redraws the layers only when the sides differ; any other kind redraws
    // them each time.
    if (!m_.GetPairwiseCalib() || m_.SidesDiffer()) host_.RedrawArenaLayers(onlyOpenViews);
    host_.SetCalibrationFinished(ReferenceCamera());
}

void ThreeDCalibrationSteps::OnCalibrationTimer() {
    if (firstTick_) {
        firstTick_ = false;
        Timer(static_cast<uint32_t>(std::max(m_.GetRefFrameDelay(), 0)) * 1000u);
    }
    if (m_.IsCalibrating()) {
        if (m_.Get(CVistrel::kReferencePhase)) StartCalibrationStep();
        const int k = m_.GetAttempts();
        // Clears the views once per calibration, at the first attempt of the first step that calls
        // this. Only Start3DCalibration sets the pending flag again.
        const auto clearViews = [&] {
            if (k == 0 && viewClearPending_) {
                viewClearPending_ = false;
                host_.ClearViews();
            }
        };
        // At most one of these phases is served per tick, in this order, and a finish request is
        // taken only when none of the three is set.
        if (m_.Get(CVistrel::kMultiRefPhase)) {
            if (m_.Take(CVistrel::kMainRefRequest)) {
                Status("Main reference");
                if (m_.Workers() != nullptr) m_.Workers()->Arm(1);
                for (int i = 0; i < host_.GetSourceCount(); ++i)
                    RequestFrom(i, static_cast<int>(SnapshotKind::kMainReference));
            } else if (m_.Take(CVistrel::kPairRequest)) {
                const int a = m_.GetPairFirst(), b = m_.GetPairSecond();
                // Cameras 0 and 1 show as "A - B".
                Status(platform::FormatC("%c - %c", CameraLetter(a), CameraLetter(b)));
                clearViews();
                if (m_.Workers() != nullptr) m_.Workers()->Arm(2);
                RequestFrom(a, static_cast<int>(SnapshotKind::kPair));
                RequestFrom(b, static_cast<int>(SnapshotKind::kPair));
            }
        } else if (m_.Get(CVistrel::kCameraPhase)) {
            if (m_.Take(CVistrel::kCameraRequest)) {
                const int c = m_.GetCurrentCamera();
                // The first frame of the reference camera ends the reference delay; from here on
                // the timer runs at the calibration frame delay.
                if (c == ReferenceCamera() && k == 0) {
                    Timer(static_cast<uint32_t>(std::max(m_.GetCalibFrameDelay(), 0)) * 1000u);
                }
                // k counts attempts from 0, so camera 1 at its fifth attempt shows as "B05".
                Status(platform::FormatC("%c%02d", CameraLetter(c), k + 1));
                clearViews();
                if (k == 0) m_.Set(CVistrel::kFirstSnapshot, false);
                if (m_.Workers() != nullptr) m_.Workers()->Arm(0);
                RequestFrom(c, static_cast<int>(SnapshotKind::kCamera));
            }
        } else if (m_.Get(CVistrel::kPairwisePhase)) {
            if (m_.Take(CVistrel::kPairwiseRequest)) {
                const int pair = m_.GetPairIndex();
                // The clamp keeps a pair index outside the table from reading past its ends. For
                // cameras 0 and 1, the third attempt with 7 pairs accepted shows "A03 - B03 (08)".
                const auto [a, b] = ThreeDGeometry::PairTable()[static_cast<size_t>(std::clamp(pair, 0, CVistrel::kPairs - 1))];
                const int p = m_.GetAcceptedPairwise();
                Status(platform::FormatC("%c%02d - %c%02d (%02d)", CameraLetter(a), k + 1, CameraLetter(b), k + 1, p + 1));
                clearViews();
                if (k == 0) m_.Set(CVistrel::kFirstSnapshot, false);
                if (m_.Workers() != nullptr) m_.Workers()->Arm(3);
                RequestFrom(a, static_cast<int>(SnapshotKind::kPairwise));
                RequestFrom(b, static_cast<int>(SnapshotKind::kPairwise));
            }
        } else if (m_.Take(CVistrel::kFinishRequest)) {
            Finish(false);
        }
        return;
    }
    // The manager is no longer calibrating here. The order matters: an open file counts as
    // interrupted only when neither a finish nor a stop request is waiting.
    if (m_.Take(CVistrel::kFinishRequest)) {
        Finish(true);
    } else if (m_.Take(CVistrel::kStopRequest)) {
        host_.RedrawArenaLayers(true);
        Reset3DCalibration();
    } else if (m_.IsCalibrationFileOpen()) {
        // Stopped while frames were being collected: the partial file must not stand for a
        // calibration.
        m_.DeleteCalibrationFile();
        host_.UpdatePropertyWindow();
        Reset3DCalibration();
        KST_LOG(0, "C205", "3D calibration interrupted and not ready");
    }
}

void ThreeDCalibrationSteps::Reset3DCalibration() {
    // The overlay flags are read back further down, so this call must leave the saved ones in
    // place. The timer is stopped by the period of 0.
    m_.ResetProcedure();
    Timer(0);
    for (int i = 0; i < host_.GetSourceCount(); ++i) {
        if (!host_.IsCameraInUse(i)) continue;
        const auto [fileName, timeCode] = m_.GetSavedOverlayFlags(i);
        host_.SetOverlayFlag(i, false, fileName);
        host_.SetOverlayFlag(i, true, timeCode);
    }
    host_.UpdatePropertyWindow();
}

void ThreeDCalibrationSteps::On3DCalibrationEnd(uint64_t outcome) {
    if (outcome == 1) {
        // Pairwise results are announced only if they were asked for and at least one pair was
        // calibrated.
        m_.SetHasPairwiseCalib(m_.GetPairwiseCalib() && m_.AnyPairCalibrated());
        m_.SetCalibrated(true);
        m_.SetFileName(m_.GetCalibrationFilePath());
        host_.UpdatePropertyWindow();
        KST_LOG(0, "C203", "3D calibration finished successfully");
        return;
    }
    if (outcome == 2) {
        KST_LOG(0, "C218", "3D calibration failed: there are cameras without reference frame");
        Prompts().ShowMessage("C218 3D calibration failed: there are cameras without reference frame", PromptButtons::Ok,
                              PromptIcon::Warning);
    } else {
        KST_LOG(0, "C204", "3D calibration failed");
        Prompts().ShowMessage("C204 3D calibration failed.", PromptButtons::Ok, PromptIcon::Warning);
    }
    // Shared by both failures; success has returned above and keeps its file.
    m_.DeleteCalibrationFile();
    Reset3DCalibration();
}

} // namespace kst
