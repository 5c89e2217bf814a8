/*
 * Moves a 3D calibration forward one round of snapshots at a time: a step checks the current
 * snapshots, stores or rejects the corners, then requests another round, opens the next phase or
 * stops. Either ReferenceStep or the chain of MainReferenceStep and PairStep leads into
 * CameraStep, which goes camera by camera and hands over to PairwiseTrial when pairwise
 * calibration is on and a pair is in use. Progress lives in the manager as flags, counters and two
 * corner stores: store A feeds CalibrateCamera, store B feeds EstimatePairMatrix. Each ending runs
 * StopCalibration before PostEnd.
 */
#include "threed/CalibrationSteps.h"

#include <algorithm>

#include "foundation/MorvLog.h"
#include "threed/CalibrationFile.h"
#include "threed/CalibrationFrontEnd.h"
#include "threed/CalibrationWorkers.h"
#include "threed/ThreeDGeometry.h"

namespace kst {

namespace {

constexpr int kCameras = CVistrel::kCameras;
constexpr int kPairs = CVistrel::kPairs;

// The single-reference and camera requests both fall to set 0; the other three requests have a set
// of their own.
int SetOfRequest(CVistrel::Flag request) {
    switch (request) {
    case CVistrel::kMainRefRequest: return 1;
    case CVistrel::kPairRequest: return 2;
    case CVistrel::kPairwiseRequest: return 3;
    default: return 0;
    }
}

} // namespace

FrameCheckResult CalibrationSteps::Check(int camera) {
    FrameCheckResult r = CheckSnapshot(m_.Snapshot(camera), m_.GetBoardWidth(), m_.GetBoardHeight());
    if (m_.GetMeasureSnapshotQuality() && m_.FrontEnd() != nullptr) m_.FrontEnd()->ShowVerdict(camera, r.verdict);
    return r;
}

void CalibrationSteps::Play(SoundCue cue) {
    if (m_.Sounds() != nullptr) m_.Sounds()->Play(cue);
}

// The set is armed before the flag goes up; in the reverse order the request could be seen while
// its set is not yet armed.
void CalibrationSteps::Request(CVistrel::Flag request) {
    if (m_.Workers() != nullptr) m_.Workers()->Arm(SetOfRequest(request));
    m_.Set(request, true);
}

void CalibrationSteps::RestartTimer() {
    // The delay is held in seconds and the timer takes milliseconds: 3 becomes 3000, and a
    // negative delay becomes 0.
    if (m_.FrontEnd() != nullptr) m_.FrontEnd()->RestartTimer(static_cast<uint32_t>(std::max(m_.GetRefFrameDelay(), 0)) * 1000u);
}

// The search starts behind the given camera, so -1 begins at camera 0. A result of -1 means none
// is left.
int CalibrationSteps::NextUsedCamera(int after) const {
    for (int c = after + 1; c < kCameras; ++c)
        if (m_.IsUsedInCalibration(c)) return c;
    return -1;
}

// Unlike NextUsedCamera, the search includes the given index, so a caller moving on passes k + 1.
// kPairs means none is left.
int CalibrationSteps::NextUsedPair(int from) const {
    for (int k = std::max(from, 0); k < kPairs; ++k)
        if (m_.PairUsed(k)) return k;
    return kPairs;
}

// ------------------------------------------------------------------ single reference

void CalibrationSteps::ReferenceStep() {
    // The cameras in use pass or fail together: nothing is stored until all have a good board, so
    // each gains exactly one view from the same round.
    std::vector<int> cameras;
    for (int c = 0; c < kCameras; ++c)
        if (m_.IsUsedInCalibration(c)) cameras.push_back(c);
    if (cameras.empty()) return;
    std::vector<FrameCheckResult> results;
    for (int c : cameras) results.push_back(Check(c));
    // A board that is not found repeats the round without a sound; the bad-frame cue is kept for
    // boards that were found but are not good enough.
    if (std::any_of(results.begin(), results.end(), [](const FrameCheckResult& r) { return !r.found; })) {
        Request(CVistrel::kReferenceRequest);
        return;
    }
    if (m_.GetMeasureSnapshotQuality() && m_.FrontEnd() != nullptr)
        for (size_t i = 0; i < cameras.size(); ++i)
            if (!results[i].good) m_.FrontEnd()->ShowLowAccuracy(cameras[i]);
    if (std::any_of(results.begin(), results.end(), [](const FrameCheckResult& r) { return !r.good; })) {
        Play(SoundCue::kBadFrame);
        Request(CVistrel::kReferenceRequest);
        return;
    }
    Play(SoundCue::kGoodReference);
    // The same corners go into both stores. In A they count as the one reference view in
    // CameraStep's target; in B they are the first entry, which FinishPair keeps from pair to
    // pair.
    for (size_t i = 0; i < cameras.size(); ++i) {
        m_.StoreA(cameras[i]).push_back(results[i].kept);
        m_.StoreB(cameras[i]).push_back(results[i].kept);
        if (m_.FrontEnd() != nullptr) m_.FrontEnd()->ClearVerdict(cameras[i]);
    }
    // The camera phase starts with the first camera in use.
    m_.SetCurrentCamera(cameras.front());
    m_.SetAttempts(0);
    m_.Set(CVistrel::kFirstSnapshot, true);
    m_.Set(CVistrel::kReferencePhase, false);
    m_.Set(CVistrel::kReferenceRequest, false);
    m_.Set(CVistrel::kCameraPhase, true);
    Request(CVistrel::kCameraRequest);
    Play(SoundCue::kStepDone);
    RestartTimer();
}

// ------------------------------------------------------------------ multi-reference chain

void CalibrationSteps::MainReferenceStep() {
    // All cameras in use are checked, but only the first two good ones, by index, form the
    // starting pair. If 1, 3 and 4 are good, the pair is (1, 3) and camera 4's corners are
    // dropped; ChooseNextPair looks for the remaining cameras later.
    std::vector<int> good;
    std::vector<FrameCheckResult> kept;
    for (int c = 0; c < kCameras; ++c) {
        if (!m_.IsUsedInCalibration(c)) continue;
        FrameCheckResult r = Check(c);
        if (r.found && r.good) {
            good.push_back(c);
            kept.push_back(std::move(r));
        }
    }
    // Attempts are not counted here, so the main reference is requested again after each failure,
    // without a limit.
    if (good.size() < 2) {
        Play(SoundCue::kBadFrame);
        Request(CVistrel::kMainRefRequest);
        return;
    }
    m_.SetPairCameras(good[0], good[1]);
    for (size_t i = 0; i < 2; ++i) {
        if (m_.GetShowCorners() && m_.FrontEnd() != nullptr) m_.FrontEnd()->DrawCorners(good[i], kept[i].raw);
        m_.StoreA(good[i]).push_back(kept[i].kept);
    }
    Play(SoundCue::kGoodFrame);
    m_.RecordReference();
    m_.Set(CVistrel::kReversalAllowed, true);
    ChooseNextPair();
}

void CalibrationSteps::PairStep() {
    const int a = m_.GetPairFirst(), b = m_.GetPairSecond();
    if (!m_.IsUsedInCalibration(a) || !m_.IsUsedInCalibration(b) || a == b) return;
    // Counted before the check, so the number RejectPair compares with the limit already includes
    // this try.
    m_.SetAttempts(m_.GetAttempts() + 1);
    const FrameCheckResult ra = Check(a), rb = Check(b);
    if (!ra.found || !rb.found || !ra.good || !rb.good) {
        RejectPair();
        return;
    }
    for (const auto& [c, r] : {std::pair<int, const FrameCheckResult*>{a, &ra}, {b, &rb}}) {
        if (m_.GetShowCorners() && m_.FrontEnd() != nullptr) m_.FrontEnd()->DrawCorners(c, r->raw);
        m_.StoreA(c).push_back(r->kept);
    }
    Play(SoundCue::kGoodFrame);
    m_.RecordReference();
    ChooseNextPair();
}

void CalibrationSteps::RejectPair() {
    Play(SoundCue::kBadFrame);
    // Either the trial limit or the user decides when to give up on a pair. With a limit of 3,
    // failures 1 and 2 request the same pair again and the third moves on.
    const bool next = m_.GetPairTrialsByNumber() ? m_.GetAttempts() >= m_.GetMaxPairTrials()
                                                 : m_.Take(CVistrel::kUserNextPair);
    if (next) {
        // The raised second index is only where ChooseNextPair starts its scan; it may name an
        // unused camera or lie past the last one.
        m_.SetPairCameras(m_.GetPairFirst(), m_.GetPairSecond() + 1);
        ChooseNextPair();
    } else {
        Request(CVistrel::kPairRequest);
    }
}

void CalibrationSteps::ChooseNextPair() {
    // Ends in one of three ways: a camera without a reference is paired with the current first
    // one, all cameras have a reference and the camera phase opens, or no partner is left and the
    // calibration stops. Attempts restart at 0 because the trial limit applies to each pair.
    m_.SetAttempts(0);
    for (;;) {
        const int first = m_.GetPairFirst();
        bool missing = false;
        for (int c = 0; c < kCameras && !missing; ++c)
            missing = m_.IsUsedInCalibration(c) && m_.GetReferencePosition(c) < 0;
        if (!missing) break;
        // The scan runs upwards from the current second camera, so one given up on is not offered
        // again to the same first camera. After (0, 3) is given up it starts at 4, and if 5 is the
        // next one lacking a reference the pair becomes (0, 5).
        for (int s = std::max(m_.GetPairSecond(), 0); s < kCameras; ++s) {
            if (s != first && m_.IsUsedInCalibration(s) && m_.GetReferencePosition(s) < 0) {
                m_.SetPairCameras(first, s);
                m_.Set(CVistrel::kFirstSnapshot, true);
                Request(CVistrel::kPairRequest);
                return;
            }
        }
        if (m_.GetPositionPairs().size() == 1 && m_.Take(CVistrel::kReversalAllowed)) {
            // Grow the chain from its other end.
            const int formerFirst = m_.GetPositionCamera(0);
            // Position 0 is read before the reversal, which may change the camera found there. The
            // scan then restarts at camera 0, so cameras passed over earlier get a second chance
            // with the new first camera.
            m_.ReverseFirstPair();
            m_.SetPairCameras(formerFirst, 0);
            continue;
        }
        StopCalibration(false);
        Play(SoundCue::kChainFailed);
        // The end codes used by these steps are 0 when a camera's calibration fails, 1 when
        // everything is finished and 2 when the chain cannot be completed.
        m_.PostEnd(2);
        return;
    }
    // Every camera has its reference: on to each camera's own snapshots.
    int firstCamera = NextUsedCamera(-1);
    m_.SetCurrentCamera(firstCamera);
    m_.Set(CVistrel::kFirstSnapshot, true);
    m_.Set(CVistrel::kMultiRefPhase, false);
    m_.Set(CVistrel::kPairRequest, false);
    m_.SetPairCameras(0, 0);
    m_.SetPairIndex(0);
    m_.SetAttempts(0);
    m_.Set(CVistrel::kCameraPhase, true);
    Request(CVistrel::kCameraRequest);
    Play(SoundCue::kStepDone);
    RestartTimer();
}

// ------------------------------------------------------------------ each camera

bool CalibrationSteps::CalibrateCamera(int camera) {
    // Works on all of the camera's views in store A, the reference views included, with one copy
    // of the board points for each view as OpenCV requires.
    const std::vector<CVistrel::Corners>& views = m_.StoreA(camera);
    if (views.empty()) return false;
    const std::vector<std::vector<cv::Point3f>> objects(views.size(), m_.BoardPoints());
    cv::Mat k, dist, stdIntrinsics, stdExtrinsics, perView;
    std::vector<cv::Mat> rvecs, tvecs;
    double rms = 0.0;
    try {
        // With K3 fixed and no initial guess, OpenCV leaves the third radial coefficient at 0, so
        // the four coefficients copied below describe the whole distortion.
        rms = cv::calibrateCamera(objects, views, cv::Size(m_.GetFrameWidth(), m_.GetFrameHeight()), k, dist, rvecs,
                                  tvecs, stdIntrinsics, stdExtrinsics, perView, cv::CALIB_FIX_K3);
    } catch (const cv::Exception& e) {
        KST_LOG(0, "C778", "3D calibration of camera %d failed: %s", camera + 1, e.what());
        return false;
    }
    // The solution is checked before the manager's camera is touched, so a failed solve leaves its
    // earlier values in place.
    if (!std::isfinite(rms) || k.rows != 3 || k.cols != 3 || dist.total() < 4 || rvecs.size() != views.size()) {
        KST_LOG(0, "C778", "3D calibration of camera %d failed: %s", camera + 1, "no solution");
        return false;
    }
    CameraCalibration& cam = m_.MutableCamera(camera);
    // Row-major copy: i = 5 reads row 1, column 2, the vertical principal point.
    for (int i = 0; i < 9; ++i) cam.k.val[i] = k.at<double>(i / 3, i % 3);
    for (int i = 0; i < 4; ++i) cam.dist[i] = dist.at<double>(i);
    cam.extrinsics.clear();
    cam.viewErrors.clear();
    // Each view adds six numbers, rotation vector then translation, so view 2 starts at index 12.
    // viewErrors gets one entry per view, 0 if OpenCV gave none, and stays in step.
    for (size_t v = 0; v < rvecs.size(); ++v) {
        for (int i = 0; i < 3; ++i) cam.extrinsics.push_back(rvecs[v].at<double>(i));
        for (int i = 0; i < 3; ++i) cam.extrinsics.push_back(tvecs[v].at<double>(i));
        cam.viewErrors.push_back(perView.total() > v ? perView.at<double>(static_cast<int>(v)) : 0.0);
    }
    cam.rms = rms;
    cam.hasIntrinsics = true;
    KST_LOG(1, "C779", "3D calibration of camera %d: focal %.2f x %.2f px, error %.3f px over %zu views", camera + 1,
            cam.k(0, 0), cam.k(1, 1), rms, views.size());
    return true;
}

bool CalibrationSteps::WriteCameraRecords(int camera) {
    // Without an open file there is nothing to write, which counts as success.
    if (!m_.IsCalibrationFileOpen()) return true;
    // What sizes the camera records comes first, so the file reads back whatever the settings.
    if (!m_.CameraDataWritten()) {
        if (m_.GetCalibType() == 1 && !m_.AppendToCalibrationFile(zkl::EncodeReferenceRecord(m_))) return false;
        if (!m_.AppendToCalibrationFile(zkl::EncodeSidesRecord(m_))) return false;
        // Raised only after the appends above succeeded; after a failure the next camera tries
        // them again.
        m_.SetCameraDataWritten(true);
    }
    return m_.AppendToCalibrationFile(zkl::EncodeCameraRecords(m_, camera));
}

void CalibrationSteps::CameraStep() {
    int c = m_.GetCurrentCamera();
    if (!m_.IsUsedInCalibration(c)) return;
    const FrameCheckResult r = Check(c);
    if (!r.found || !r.good) {
        if (r.found && m_.GetMeasureSnapshotQuality() && m_.FrontEnd() != nullptr) m_.FrontEnd()->ShowLowAccuracy(c);
        Play(SoundCue::kBadFrame);
        Request(CVistrel::kCameraRequest);
        return;
    }
    if (m_.GetShowCorners() && m_.FrontEnd() != nullptr) m_.FrontEnd()->DrawCorners(c, r.raw);
    m_.StoreA(c).push_back(r.kept);
    // Counts accepted views in this phase, whereas PairStep counts every try.
    m_.SetAttempts(m_.GetAttempts() + 1);
    Play(SoundCue::kGoodFrame);
    // Store A begins with the reference views, so they are added to the target. With 10 frames per
    // camera, a single reference ends at 11 views and a camera with two chain references at 12.
    const int references = m_.GetCalibType() == 1 ? std::max(m_.GetReferenceCount(c), 1) : 1;
    if (static_cast<int>(m_.StoreA(c).size()) < references + m_.GetCalibFrameCount()) {
        Request(CVistrel::kCameraRequest);
        return;
    }
    // One camera without a solution ends the whole calibration, and StopCalibration(false) deletes
    // the file written so far.
    if (!CalibrateCamera(c)) {
        StopCalibration(false);
        m_.PostEnd(0);
        return;
    }
    // A failed write is only logged: the results are in the manager and the calibration goes on.
    if (!WriteCameraRecords(c)) KST_LOG(0, "C774", "3D calibration file cannot be written: %s", "append failed");
    Play(SoundCue::kStepDone);
    c = NextUsedCamera(c);
    if (c >= 0) {
        m_.SetCurrentCamera(c);
        m_.SetAttempts(0);
        m_.Set(CVistrel::kFirstSnapshot, true);
        Request(CVistrel::kCameraRequest);
        return;
    }
    m_.Set(CVistrel::kCameraPhase, false);
    m_.Set(CVistrel::kCameraRequest, false);
    // The pairwise phase needs both the setting and at least one pair in use; otherwise the
    // calibration is complete after the last camera.
    const int pair = NextUsedPair(0);
    if (m_.GetPairwiseCalib() && pair < kPairs) {
        m_.SetPairIndex(pair);
        m_.SetAttempts(0);
        m_.SetAcceptedPairwise(0);
        m_.Set(CVistrel::kFirstSnapshot, true);
        m_.Set(CVistrel::kPairwisePhase, true);
        Request(CVistrel::kPairwiseRequest);
        return;
    }
    m_.Set(CVistrel::kFinishRequest, true);
    StopCalibration(true);
    m_.PostEnd(1);
}

// ------------------------------------------------------------------ pairwise

void CalibrationSteps::PairwiseTrial() {
    const int k = m_.GetPairIndex();
    if (k < 0 || k >= kPairs) return;
    const auto [a, b] = ThreeDGeometry::PairTable()[static_cast<size_t>(k)];
    const FrameCheckResult ra = Check(a), rb = Check(b);
    if (!ra.found || !rb.found || !ra.good || !rb.good) {
        RejectPairwise();
        return;
    }
    for (const auto& [c, r] : {std::pair<int, const FrameCheckResult*>{a, &ra}, {b, &rb}}) {
        if (m_.GetShowCorners() && m_.FrontEnd() != nullptr) m_.FrontEnd()->DrawCorners(c, r->raw);
        // Only store B grows here, as the cameras are already calibrated from store A.
        m_.StoreB(c).push_back(r->kept);
    }
    Play(SoundCue::kGoodFrame);
    // The counter holds the views accepted before this one. With 10 frames wanted, nine views
    // bring it to 9 and the tenth finishes the pair.
    if (m_.GetAcceptedPairwise() == m_.GetCalibFrameCount() - 1) {
        // EstimatePairMatrix matches the two stores by index, so unequal lengths are treated as a
        // rejected trial.
        if (m_.StoreB(a).size() == m_.StoreB(b).size()) {
            m_.Set(CVistrel::kPairAccepted, true);
            FinishPair();
        } else {
            RejectPairwise();
        }
        return;
    }
    m_.SetAcceptedPairwise(m_.GetAcceptedPairwise() + 1);
    m_.SetAttempts(m_.GetAttempts() + 1);
    Request(CVistrel::kPairwiseRequest);
}

void CalibrationSteps::RejectPairwise() {
    Play(SoundCue::kBadFrame);
    if (m_.GetUseAllTrialsForPairwise()) {
        // Accepted views raise the attempts too, but the limit is tested only on a rejection. With
        // 5 trials, a rejection at attempts 0 to 3 asks again and one at 4 gives the pair up.
        if (m_.GetAttempts() < m_.GetPairwiseTrialCount() - 1) {
            m_.SetAttempts(m_.GetAttempts() + 1);
            Request(CVistrel::kPairwiseRequest);
        } else {
            FinishPair();
        }
    } else if (m_.Take(CVistrel::kUserNextPairwise)) {
        FinishPair();
    } else {
        m_.SetAttempts(m_.GetAttempts() + 1);
        Request(CVistrel::kPairwiseRequest);
    }
}

void CalibrationSteps::FinishPair() {
    const int k = m_.GetPairIndex();
    const auto [a, b] = ThreeDGeometry::PairTable()[static_cast<size_t>(k)];
    bool computed = false;
    // Both success and giving up arrive here. Only PairwiseTrial raises this flag, so a pair that
    // was given up skips the estimate and is left without a new matrix.
    if (m_.Take(CVistrel::kPairAccepted)) {
        const std::optional<cv::Matx33d> f = EstimatePairMatrix(m_.Camera(a), m_.Camera(b), m_.StoreB(a), m_.StoreB(b));
        // RANSAC finds no matrix for degenerate board poses; a missing matrix must not pass every
        // pairing later, so the pair then stays without one.
        if (f) {
            m_.SetPairMatrix(k, *f);
            computed = true;
            if (m_.IsCalibrationFileOpen() && !m_.AppendToCalibrationFile(zkl::EncodePairRecord(m_, k)))
                KST_LOG(0, "C774", "3D calibration file cannot be written: %s", "append failed");
        } else {
            KST_LOG(0, "C781", "Cameras %d and %d: no fundamental matrix; the pair stays uncalibrated", a + 1, b + 1);
        }
    }
    // In single-reference mode entry 0 of store B is the common reference view and stays for later
    // pairs; the chain puts nothing into B, so there it is emptied. Views left over from this pair
    // would otherwise be matched by index with those of another partner.
    const size_t keep = m_.GetCalibType() == 1 ? 0 : 1;
    for (int c : {a, b})
        if (m_.StoreB(c).size() > keep) m_.StoreB(c).resize(keep);
    const int next = NextUsedPair(k + 1);
    if (next >= kPairs) {
        StopCalibration(true);
        Play(SoundCue::kAllDone);
        m_.PostEnd(1);
        return;
    }
    m_.SetPairIndex(next);
    // The cue tells whether this pair got its matrix, and is played only when another pair
    // follows; after the last pair kAllDone sounds instead.
    Play(computed ? SoundCue::kStepDone : SoundCue::kPairFailed);
    m_.SetAttempts(0);
    m_.SetAcceptedPairwise(0);
    m_.Set(CVistrel::kFirstSnapshot, true);
    Request(CVistrel::kPairwiseRequest);
}

std::optional<cv::Matx33d> CalibrationSteps::EstimatePairMatrix(const CameraCalibration& a, const CameraCalibration& b,
                                                                 const std::vector<CVistrel::Corners>& setsA,
                                                                 const std::vector<CVistrel::Corners>& setsB) {
    std::vector<cv::Point2f> pa, pb;
    for (size_t i = 0; i < setsA.size() && i < setsB.size(); ++i) {
        // Corners are matched by position within a view, so a view with different corner counts is
        // skipped whole rather than shifting all later matches.
        if (setsA[i].size() != setsB[i].size()) continue;
        pa.insert(pa.end(), setsA[i].begin(), setsA[i].end());
        pb.insert(pb.end(), setsB[i].begin(), setsB[i].end());
    }
    if (pa.size() < 8) return std::nullopt;
    try {
        std::vector<cv::Point2f> ua, ub;
        // Passing the camera matrix again as the last argument returns pixels instead of
        // normalized coordinates. The RANSAC distance of 3.0 is therefore in pixels, and the
        // matrix holds for undistorted pixel positions, camera a's points first.
        cv::undistortPoints(pa, ua, cv::Mat(a.k), cv::Mat(a.dist), cv::noArray(), cv::Mat(a.k));
        cv::undistortPoints(pb, ub, cv::Mat(b.k), cv::Mat(b.dist), cv::noArray(), cv::Mat(b.k));
        const cv::Mat f = cv::findFundamentalMat(ua, ub, cv::FM_RANSAC, 3.0, 0.99);
        // OpenCV reports failure with an empty matrix, so the shape is tested before the
        // conversion; entries that are not finite also count as no matrix.
        if (f.rows == 3 && f.cols == 3 && f.type() == CV_64F && cv::checkRange(f)) return cv::Matx33d(f);
    } catch (const cv::Exception& e) {
        KST_LOG(0, "C780", "Fundamental matrix estimate failed: %s", e.what());
    }
    return std::nullopt;
}

// Phases and snapshot requests are cleared first, whatever the outcome, so none is pending while
// the snapshots are released and the file is closed or deleted.
void CalibrationSteps::StopCalibration(bool complete) {
    for (CVistrel::Flag f : {CVistrel::kPairwisePhase, CVistrel::kPairwiseRequest, CVistrel::kMultiRefPhase,
                             CVistrel::kPairRequest, CVistrel::kMainRefRequest, CVistrel::kCameraPhase,
                             CVistrel::kCameraRequest, CVistrel::kReferencePhase, CVistrel::kReferenceRequest})
        m_.Set(f, false);
    m_.ReleaseSnapshots();
    // The file is finished before the procedure is seen to end: the timer takes an open file
    // outside a calibration for an interrupted one and deletes it.
    if (complete) {
        (void)m_.CloseCalibrationFile();
    } else {
        m_.DeleteCalibrationFile();
    }
    m_.Set(CVistrel::kCalibrating, false);
    m_.Set(CVistrel::kStopRequest, true);
}

} // namespace kst
