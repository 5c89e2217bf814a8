/*
 * Holds the state and results of a multi-camera 3D calibration: procedure flags, board settings,
 * snapshots, lens and pose data per camera, and one matrix per camera pair. StartCalibration
 * clears earlier results, allocates snapshot buffers and arms the workers. RequestSnapshot then
 * marks what a camera must supply, and DeliverCameraFrame copies the matching frame and signals
 * the workers. SetCalibrated(true) turns the stored results into the geometry of metr_ before
 * announcing it as calibrated. Snapshots, the geometry in metr_ and the calibration file each have
 * their own lock, while requests and used cameras are atomics.
 */
#include "threed/CVistrel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/MorvLog.h"
#include "threed/CMetr3D.h"
#include "threed/CalibrationWorkers.h"

namespace kst {

namespace {

// The label only goes out through GridName, and square is the edge length in millimetres that
// SetGridSize puts into the settings. A board of 8 x 5 squares has 7 x 4 inner corners, which is
// why every choice gives the same corner counts.
struct GridChoice {
    const char* name;
    float square;
};

constexpr GridChoice kGrids[CVistrel::kGridChoices] = {
    {"8 x 5 (5.0 mm)", 5.0f},    {"8 x 5 (10.0 mm)", 10.0f},   {"8 x 5 (14.9 mm)", 14.9f},
    {"8 x 5 (19.9 mm)", 19.99f}, {"8 x 5 (24.88 mm)", 24.88f}, {"8 x 5 (50.63 mm)", 50.63f},
    {"8 x 5 (101.63 mm)", 101.63f},
};

} // namespace

// The workers receive a reference to this object, so they are created last, when settings, flags
// and pair matrices already have their starting values.
CVistrel::CVistrel(int width, int height, bool startWorkers) : width_(width), height_(height) {
    Reset(width, height);
    ClearPairs();
    workers_ = std::make_unique<CalibrationWorkers>(*this);
    if (startWorkers) workers_->Start();
}

CVistrel::~CVistrel() {
    // The workers go first: none of them may be inside a step while the data below is freed.
    workers_.reset();
    // A file still open here was never committed, so it is abandoned rather than put in place half
    // written.
    DeleteCalibrationFile();
}

bool CVistrel::WorkersRunning() const { return workers_ && workers_->Running(); }

// Returns to the default settings and drops an open calibration file. The camera results and pair
// matrices stay in memory; StartCalibration is what clears those.
void CVistrel::Reset(int width, int height) {
    width_ = width;
    height_ = height;
    settings_ = ThreeDCalibSettings{};
    settings_.boardWidth = 7;
    settings_.boardHeight = 4;
    settings_.squareSize = 24.88f;
    settings_.frameCount = 10;
    settings_.frameDelay = 3;
    settings_.refFrameDelay = 3;
    settings_.measureSnapshotQuality = true;
    settings_.verticalReference = false;
    settings_.pairwiseCalib = true;
    settings_.useAllTrialsForPairwise = false;
    settings_.pairwiseTrialCount = 10;
    multiRefByTrials_ = false;
    multiRefTrials_ = 10;
    calibType_ = 0;
    showCorners_ = true;
    sideB_.fill(false);
    fileName_.clear();
    DeleteCalibrationFile();
    ResetState();
}

// In the position tables -1 means none, because 0 is a valid camera and a valid position. Metr_ is
// told that it is no longer calibrated, but its geometry is left alone.
void CVistrel::ResetState() {
    for (auto& f : flags_) f.store(false);
    attempts_ = 0;
    currentCamera_ = 0;
    pairIndex_ = 0;
    acceptedPairwise_ = 0;
    pairFirst_ = 0;
    pairSecond_ = 0;
    currentPosition_ = 0;
    nextPosition_ = 0;
    usedCameraCount_ = 0;
    lastUsedCamera_ = -1;
    referencePosition_.fill(-1);
    positionCamera_.fill(-1);
    referenceCount_.fill(0);
    positionPairs_.clear();
    for (auto& u : used_) u.store(false);
    for (auto& r : requests_)
        for (auto& k : r) k.store(false);
    if (metr_ != nullptr) metr_->SetCalibrated(false);
}

// Across and down count inner corners, not squares. BoardPoints makes across x down points from
// them, and RebuildGeometry takes the board's extent as count - 1 squares.
void CVistrel::SetBoard(int across, int down, float squareMm) {
    settings_.boardWidth = across;
    settings_.boardHeight = down;
    settings_.squareSize = squareMm;
}

void CVistrel::SetGridSize(int index) {
    if (index < 0 || index >= kGridChoices) return;
    SetBoard(7, 4, kGrids[index].square);
}

const char* CVistrel::GridName(int index) {
    return index >= 0 && index < kGridChoices ? kGrids[index].name : "";
}

bool CVistrel::GetSideB(int camera) const { return ValidCamera(camera) && sideB_[static_cast<size_t>(camera)]; }

void CVistrel::SetSideB(int camera, bool sideB) {
    if (ValidCamera(camera)) sideB_[static_cast<size_t>(camera)] = sideB;
}

void CVistrel::SetPairTrials(bool byNumber, int maxTrials) {
    multiRefByTrials_ = byNumber;
    multiRefTrials_ = maxTrials;
}

bool CVistrel::IsUsedInCalibration(int camera) const {
    return ValidCamera(camera) && used_[static_cast<size_t>(camera)].load();
}

// A pair counts as used only when both of its cameras took part in the calibration. The pair index
// is resolved through the same table that the geometry uses, so the numbering agrees.
bool CVistrel::PairUsed(int pair) const {
    if (pair < 0 || pair >= kPairs) return false;
    const auto [a, b] = ThreeDGeometry::PairTable()[static_cast<size_t>(pair)];
    return IsUsedInCalibration(a) && IsUsedInCalibration(b);
}

// ------------------------------------------------------------------ procedure

void CVistrel::StartCalibration() {
    Set(kCalibrated, false);
    Set(kPairwisePresent, false);
    // The live side is told first, so that it no longer counts as calibrated while the results
    // below are being cleared.
    if (metr_ != nullptr) metr_->SetCalibrated(false);
    attempts_ = 0;
    currentCamera_ = -1;
    acceptedPairwise_ = 0;
    positionPairs_.clear();
    referencePosition_.fill(-1);
    positionCamera_.fill(-1);
    for (Flag f : {kUserNextPair, kUserNextPairwise, kCameraPhase, kCameraRequest, kPairwisePhase, kPairwiseRequest,
                   kStopRequest, kFinishRequest, kInterruptRequest, kPairAccepted})
        Set(f, false);
    // Type 1 links cameras in a chain of overlapping pairs. It starts with positions 0 and 1 and
    // waits for the first snapshot of a pair. Any other type uses one reference common to all
    // cameras and requests it at once.
    if (calibType_ == 1) {
        Set(kReferencePhase, false);
        Set(kReferenceRequest, false);
        Set(kMultiRefPhase, true);
        Set(kMainRefRequest, true);
        Set(kReversalAllowed, false);
        Set(kPairRequest, false);
        pairFirst_ = 0;
        pairSecond_ = 0;
        Set(kFirstSnapshot, true);
        currentPosition_ = 0;
        nextPosition_ = 1;
    } else {
        Set(kReferencePhase, true);
        Set(kReferenceRequest, true);
        Set(kMultiRefPhase, false);
        Set(kMainRefRequest, false);
        Set(kPairRequest, false);
        Set(kFirstSnapshot, false);
    }
    ReleaseCalibrationData();
    int count = 0, last = -1;
    for (int c = 0; c < kCameras; ++c) {
        const size_t i = static_cast<size_t>(c);
        const bool active = view_ != nullptr && view_->IsCameraActive(c);
        // The set of active cameras is fixed here for the whole run. IsUsedInCalibration and
        // PairUsed answer from this copy, so a camera switched on or off later does not change
        // them. Without a view no camera is used.
        used_[i].store(active);
        referenceCount_[i] = 0;
        for (auto& r : requests_[i]) r.store(false);
        cameras_[i] = CameraCalibration();
        std::lock_guard<std::mutex> guard(snapshotLock_);
        // The buffer must exist before the first request, since DeliverCameraFrame refuses to
        // write into an empty one. Four bytes per pixel match the BGRA frames it receives.
        snapshots_[i] = cv::Mat(height_, width_, CV_8UC4, cv::Scalar::all(0));
        if (active) {
            ++count;
            last = c;
        }
    }
    ClearPairs();
    cameraRecordsWritten_ = false;
    pairIndex_ = 0;
    usedCameraCount_ = count;
    lastUsedCamera_ = last;
    // Raised only after flags, tables and buffers are ready, and before the workers are armed, so
    // that they start from a complete state.
    Set(kCalibrating, true);
    if (workers_) workers_->ArmAll();
}

// Requests are withdrawn before the images are freed. A frame that had already seen its request
// then finds an empty image under the lock and is skipped.
void CVistrel::ReleaseSnapshots() {
    for (auto& r : requests_)
        for (auto& k : r) k.store(false);
    std::lock_guard<std::mutex> guard(snapshotLock_);
    for (auto& s : snapshots_) s.release();
}

// Clearing a vector keeps its capacity, so shrink_to_fit asks for the memory of the stored views
// back. Lens matrix, coefficients and rms of each camera are kept; only the per-view tables and
// the pair matrices go.
void CVistrel::ReleaseCalibrationData() {
    ReleaseSnapshots();
    for (int c = 0; c < kCameras; ++c) {
        const size_t i = static_cast<size_t>(c);
        storeA_[i].clear();
        storeA_[i].shrink_to_fit();
        storeB_[i].clear();
        storeB_[i].shrink_to_fit();
        cameras_[i].extrinsics.clear();
        cameras_[i].viewErrors.clear();
    }
    ClearPairs();
}

// Ends the running procedure without touching its results: kCalibrated, kPairwisePresent, the
// position tables and the camera data stay as they are.
void CVistrel::ResetProcedure() {
    for (Flag f : {kReferencePhase, kReferenceRequest, kMultiRefPhase, kPairRequest, kMainRefRequest, kUserNextPair,
                   kCameraPhase, kCameraRequest, kPairwisePhase, kPairwiseRequest, kUserNextPairwise, kPairAccepted,
                   kStopRequest, kFinishRequest, kInterruptRequest, kFirstSnapshot, kCalibrating})
        Set(f, false);
    for (auto& r : requests_)
        for (auto& k : r) k.store(false);
}

bool CVistrel::AnyPairCalibrated() const {
    return std::any_of(pairPresent_.begin(), pairPresent_.end(), [](bool b) { return b; });
}

// Looks at the sources in use now, unlike SidesDiffer, which compares the cameras fixed at the
// start of the calibration.
bool CVistrel::HasSideBCamera() const {
    for (int c = 0; c < kCameras; ++c)
        if (sideB_[static_cast<size_t>(c)] && view_ != nullptr && view_->IsSourceInUse(c)) return true;
    return false;
}

// Every used camera is compared with the view's first camera, so one difference is enough. Without
// a valid first camera the answer is false.
bool CVistrel::SidesDiffer() const {
    const int first = view_ != nullptr ? view_->GetFirstCamera() : -1;
    if (!ValidCamera(first)) return false;
    for (int c = 0; c < kCameras; ++c)
        if (c != first && IsUsedInCalibration(c) && sideB_[static_cast<size_t>(c)] != sideB_[static_cast<size_t>(first)])
            return true;
    return false;
}

// Callers take this count as the length of the chain, which holds only while positions are filled
// from 0 without gaps, as RecordReference does.
int CVistrel::CountReferencePositions() const {
    return static_cast<int>(std::count_if(positionCamera_.begin(), positionCamera_.end(), [](int v) { return v >= 0; }));
}

std::vector<CamPair> CVistrel::GetPositionPairs() const { return positionPairs_; }

int CVistrel::GetReferencePosition(int camera) const {
    return ValidCamera(camera) ? referencePosition_[static_cast<size_t>(camera)] : -1;
}

int CVistrel::GetPositionCamera(int position) const {
    return ValidCamera(position) ? positionCamera_[static_cast<size_t>(position)] : -1;
}

int CVistrel::GetReferenceCount(int camera) const {
    return ValidCamera(camera) ? referenceCount_[static_cast<size_t>(camera)] : 0;
}

void CVistrel::SetPairCameras(int first, int second) {
    pairFirst_ = first;
    pairSecond_ = second;
}

void CVistrel::SetPositions(int current, int next) {
    currentPosition_ = current;
    nextPosition_ = next;
}

// Adds one pair to the chain and moves on. Cameras 2 and 5 at positions 0 and 1 give 2 position 0
// and 5 position 1; camera 5 then becomes the first of the next pair, with current 1 and next 2.
// Pairing it with camera 3 puts 3 at position 2 and raises the count of camera 5 to 2. An index
// out of range leaves everything unchanged, which also stops the chain when the positions run out.
void CVistrel::RecordReference() {
    const int first = pairFirst_, second = pairSecond_;
    const int cur = currentPosition_, next = nextPosition_;
    if (!ValidCamera(first) || !ValidCamera(second) || !ValidCamera(cur) || !ValidCamera(next)) return;
    // The first camera of a later pair already got its position as the second of the pair before,
    // and must keep it.
    if (referencePosition_[static_cast<size_t>(first)] < 0) referencePosition_[static_cast<size_t>(first)] = cur;
    referencePosition_[static_cast<size_t>(second)] = next;
    positionCamera_[static_cast<size_t>(cur)] = first;
    positionCamera_[static_cast<size_t>(next)] = second;
    positionPairs_.push_back({cur, next});
    currentPosition_ = next;
    nextPosition_ = next + 1;
    ++referenceCount_[static_cast<size_t>(first)];
    ++referenceCount_[static_cast<size_t>(second)];
    pairFirst_ = second;
    pairSecond_ = 0;
}

// Swaps the cameras at positions 0 and 1 in both tables, which have to stay inverse to each other.
// The list of position pairs needs no change because it holds positions, not cameras.
void CVistrel::ReverseFirstPair() {
    const int c0 = positionCamera_[0], c1 = positionCamera_[1];
    if (c0 < 0 || c1 < 0) return;
    positionCamera_[0] = c1;
    positionCamera_[1] = c0;
    referencePosition_[static_cast<size_t>(c0)] = 1;
    referencePosition_[static_cast<size_t>(c1)] = 0;
}

void CVistrel::SetReferenceTables(const std::array<int, kCameras>& cameraPosition,
                                  const std::array<int, kCameras>& positionCamera) {
    referencePosition_ = cameraPosition;
    positionCamera_ = positionCamera;
}

void CVistrel::RebuildGeometry() {
    if (metr_ == nullptr) return;
    // The synchronisation thread reads this geometry under the same lock, so it must not see
    // transforms that are reset but not yet rebuilt.
    platform::ScopedLock guard(metr_->Lock());
    ThreeDGeometry& g = metr_->Geometry();
    g.ResetTransforms();
    g.ClearPairMatrices();
    // A pose needs the lens data and at least one row of extrinsics. Cameras without them are left
    // out and keep the reset transform.
    const auto usable = [&](int c) {
        const CameraCalibration& cam = cameras_[static_cast<size_t>(c)];
        return cam.hasIntrinsics && cam.Rows() >= 1;
    };
    const auto build = [&](int c) {
        const CameraCalibration& cam = cameras_[static_cast<size_t>(c)];
        // A camera on side B needs the board's extent to relate its pose to the other side. With 7
        // x 4 corners of 24.88 mm the extents are 6 x 24.88 = 149.28 and 3 x 24.88 = 74.64. Type 1
        // ignores the side setting.
        if (calibType_ != 1 && sideB_[static_cast<size_t>(c)]) {
            const double extentA = (settings_.boardWidth - 1) * static_cast<double>(settings_.squareSize);
            const double extentB = (settings_.boardHeight - 1) * static_cast<double>(settings_.squareSize);
            return g.BuildPoseSideB(cam.k, cam.dist, cam.extrinsics, extentA, extentB, c);
        }
        return g.BuildPose(cam.k, cam.dist, cam.extrinsics, c);
    };
    if (calibType_ == 1) {
        const int positions = CountReferencePositions();
        // Positions are walked upwards because each link refers to the one before it. With four
        // positions, 1 and 2 belong to two pairs and get a second pose, while 2 and 3 are chained
        // to their predecessors. Positions 0 and 1 were recorded as one pair, so they need no
        // chaining.
        for (int p = 0; p < positions; ++p) {
            const int c = positionCamera_[static_cast<size_t>(p)];
            if (!ValidCamera(c) || !usable(c)) continue;
            build(c);
            if (p > 0 && p < positions - 1) g.BuildSecondPose(cameras_[static_cast<size_t>(c)].extrinsics, c);
            if (p >= 2) {
                const int previous = positionCamera_[static_cast<size_t>(p - 1)];
                if (ValidCamera(previous)) g.ChainPosition(c, previous);
            }
        }
    } else {
        for (int c = 0; c < kCameras; ++c)
            if (usable(c)) build(c);
    }
    for (int k = 0; k < kPairs; ++k)
        if (pairPresent_[static_cast<size_t>(k)]) g.SetPairMatrix(k, pairs_[static_cast<size_t>(k)]);
    metr_->SetVerticalReference(settings_.verticalReference);
}

// The geometry is rebuilt before metr_ is marked calibrated, so live reconstruction does not start
// on old transforms. Switching off only lowers the flags and leaves the geometry in place.
void CVistrel::SetCalibrated(bool on) {
    Set(kCalibrated, on);
    if (on) RebuildGeometry();
    if (metr_ != nullptr) metr_->SetCalibrated(on);
}

// ------------------------------------------------------------------ snapshots

void CVistrel::RequestSnapshot(int source, SnapshotKind kind) {
    if (ValidCamera(source)) requests_[static_cast<size_t>(source)][static_cast<size_t>(kind)].store(true);
}

bool CVistrel::HasSnapshotRequest(int source, SnapshotKind kind) const {
    return ValidCamera(source) && requests_[static_cast<size_t>(source)][static_cast<size_t>(kind)].load();
}

// One frame serves one request: the lowest kind waiting is taken, and other kinds wait for later
// frames. False means that nothing was copied.
bool CVistrel::DeliverCameraFrame(int source, const uint8_t* bgra, int width, int height, size_t stride) {
    if (!ValidCamera(source) || bgra == nullptr) return false;
    auto& req = requests_[static_cast<size_t>(source)];
    int kind = -1;
    for (int k = 0; k < kSnapshotKinds && kind < 0; ++k)
        if (req[static_cast<size_t>(k)].load()) kind = k;
    if (kind < 0) return false;
    std::unique_lock<std::mutex> guard(snapshotLock_);
    cv::Mat& snap = snapshots_[static_cast<size_t>(source)];
    // Checked under the lock because ReleaseSnapshots can free the image at any moment before it.
    // A frame that does not fit leaves its request standing, so a later frame can still fulfil it.
    if (width != width_ || height != height_ || stride < static_cast<size_t>(width) * 4 || snap.empty() ||
        snap.cols != width_ || snap.rows != height_) {
        KST_LOG(0, "C773", "Camera %d delivered a %d x %d frame for a %d x %d calibration snapshot; skipped",
                source + 1, width, height, width_, height_);
        return false;
    }
    // Rows are stored in reverse order: of 480 rows, row 0 goes to 479 and row 479 to 0. Only
    // width x 4 bytes are copied per row, so padding from a larger stride is dropped.
    for (int y = 0; y < height; ++y)
        std::memcpy(snap.ptr(height - 1 - y), bgra + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 4);
    req[static_cast<size_t>(kind)].store(false);
    // The lock is released before the signal, so a worker that wakes at once can get at the image.
    guard.unlock();
    if (workers_) workers_->Signal(static_cast<SnapshotKind>(kind), source);
    return true;
}

// The width index runs fastest, and the height index gives x. With 7 x 4 corners of 24.88 mm,
// point 1 is (0, 24.88, 0), point 7 is (24.88, 0, 0) and the last of the 28 is (74.64, 149.28, 0).
// Detected corners have to be matched in this same order.
std::vector<cv::Point3f> CVistrel::BoardPoints() const {
    std::vector<cv::Point3f> points;
    const float s = settings_.squareSize;
    for (int j = 0; j < settings_.boardHeight; ++j)
        for (int i = 0; i < settings_.boardWidth; ++i) points.emplace_back(static_cast<float>(j) * s, static_cast<float>(i) * s, 0.0f);
    return points;
}

// ------------------------------------------------------------------ results

int CVistrel::ExpectedRows(int camera) const {
    const int frames = settings_.frameCount;
    if (frames < 0 || frames > kMaxFrames) return 0;
    int rows = frames + 1;
    if (calibType_ == 1 && ValidCamera(camera)) {
        const int position = referencePosition_[static_cast<size_t>(camera)];
        const int last = CountReferencePositions() - 1;
        if (position > 0 && position < last) ++rows;
    }
    return rows;
}

bool CVistrel::HasPair(int pair) const { return pair >= 0 && pair < kPairs && pairPresent_[static_cast<size_t>(pair)]; }

// A missing pair also yields a zero matrix, so HasPair is the way to tell whether one was set.
cv::Matx33d CVistrel::Pair(int pair) const {
    return pair >= 0 && pair < kPairs ? pairs_[static_cast<size_t>(pair)] : cv::Matx33d::zeros();
}

// Stores the matrix here and passes it to the live geometry under its lock, so a single new pair
// needs no RebuildGeometry.
void CVistrel::SetPairMatrix(int pair, const cv::Matx33d& f) {
    if (pair < 0 || pair >= kPairs) return;
    pairs_[static_cast<size_t>(pair)] = f;
    pairPresent_[static_cast<size_t>(pair)] = true;
    if (metr_ != nullptr) {
        platform::ScopedLock guard(metr_->Lock());
        metr_->Geometry().SetPairMatrix(pair, f);
    }
}

void CVistrel::ClearPairs() {
    pairPresent_.fill(false);
    for (auto& f : pairs_) f = cv::Matx33d::zeros();
    if (metr_ != nullptr) {
        platform::ScopedLock guard(metr_->Lock());
        metr_->Geometry().ClearPairMatrices();
    }
}

// Map 0 gives the position of each camera; any other value gives the camera at each position.
ThreeDCalibration::CameraMap CVistrel::GetCameraMap(int which) const {
    return which == 0 ? referencePosition_ : positionCamera_;
}

void CVistrel::SetCameraMap(int which, const CameraMap& map) {
    (which == 0 ? referencePosition_ : positionCamera_) = map;
}

ThreeDCalibration::Matrix CVistrel::GetCameraMatrix(int camera) const {
    Matrix m{};
    if (!ValidCamera(camera)) return m;
    const cv::Matx33d& k = cameras_[static_cast<size_t>(camera)].k;
    for (int i = 0; i < 9; ++i) m[static_cast<size_t>(i)] = k.val[i];
    return m;
}

std::array<double, 4> CVistrel::GetCameraCoefficients(int camera) const {
    std::array<double, 4> d{};
    if (!ValidCamera(camera)) return d;
    for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = cameras_[static_cast<size_t>(camera)].dist[i];
    return d;
}

// Setting hasIntrinsics is what lets RebuildGeometry consider the camera. The nine matrix values
// are in row order, as GetCameraMatrix returns them.
void CVistrel::SetCameraIntrinsics(int camera, const Matrix& m, const std::array<double, 4>& coefficients) {
    if (!ValidCamera(camera)) return;
    CameraCalibration& cam = cameras_[static_cast<size_t>(camera)];
    for (int i = 0; i < 9; ++i) cam.k.val[i] = m[static_cast<size_t>(i)];
    for (int i = 0; i < 4; ++i) cam.dist[i] = coefficients[static_cast<size_t>(i)];
    cam.hasIntrinsics = true;
}

std::vector<double> CVistrel::GetCameraExtrinsics(int camera) const {
    return ValidCamera(camera) ? cameras_[static_cast<size_t>(camera)].extrinsics : std::vector<double>{};
}

// Each row has six values, so 2 rows make 12. A shorter table is filled up with zeros and a longer
// one is cut, which keeps the size a whole number of rows.
void CVistrel::SetCameraExtrinsics(int camera, int rows, std::vector<double> table) {
    if (!ValidCamera(camera) || rows < 0) return;
    table.resize(static_cast<size_t>(rows) * 6, 0.0);
    cameras_[static_cast<size_t>(camera)].extrinsics = std::move(table);
}

std::vector<double> CVistrel::GetCameraReference(int camera) const {
    return ValidCamera(camera) ? cameras_[static_cast<size_t>(camera)].viewErrors : std::vector<double>{};
}

void CVistrel::SetCameraReference(int camera, std::vector<double> row) {
    if (ValidCamera(camera)) cameras_[static_cast<size_t>(camera)].viewErrors = std::move(row);
}

double CVistrel::GetCameraValue(int camera) const {
    return ValidCamera(camera) ? cameras_[static_cast<size_t>(camera)].rms : 0.0;
}

void CVistrel::SetCameraValue(int camera, double value) {
    if (ValidCamera(camera)) cameras_[static_cast<size_t>(camera)].rms = value;
}

ThreeDCalibration::Matrix CVistrel::GetPairMatrix(int pair) const {
    Matrix m{};
    const cv::Matx33d f = Pair(pair);
    for (int i = 0; i < 9; ++i) m[static_cast<size_t>(i)] = f.val[i];
    return m;
}

// Goes through SetPairMatrix so that the present flag and the live geometry follow the stored
// values.
void CVistrel::SetPair(int pair, const Matrix& m) {
    cv::Matx33d f;
    for (int i = 0; i < 9; ++i) f.val[i] = m[static_cast<size_t>(i)];
    SetPairMatrix(pair, f);
}

// ------------------------------------------------------------------ calibration file

platform::FileResult CVistrel::OpenCalibrationFile(const std::string& path) {
    platform::ScopedLock guard(fileLock_);
    // An earlier file that was not closed is abandoned. This call takes fileLock_ again on the
    // same thread, so the lock has to be re-entrant. If opening then fails, no file is open and
    // filePath_ still names the earlier one.
    DeleteCalibrationFile();
    auto writer = std::make_unique<platform::ReplacingFileWriter>();
    platform::FileResult r = writer->Open(path);
    if (!r) return r;
    file_ = std::move(writer);
    filePath_ = path;
    return r;
}

bool CVistrel::IsCalibrationFileOpen() const {
    platform::ScopedLock guard(fileLock_);
    return file_ != nullptr;
}

// Commit puts the finished file in place. The writer is dropped even if that fails, so a second
// call finds no file and returns Ok; the first result is the one that counts.
platform::FileResult CVistrel::CloseCalibrationFile() {
    platform::ScopedLock guard(fileLock_);
    if (file_ == nullptr) return platform::FileResult::Ok();
    platform::FileResult r = file_->Commit();
    file_.reset();
    if (!r) KST_LOG(0, "C774", "3D calibration file cannot be written: %s", r.message().c_str());
    return r;
}

void CVistrel::DeleteCalibrationFile() {
    platform::ScopedLock guard(fileLock_);
    if (file_ != nullptr) file_->Abandon();
    file_.reset();
}

std::string CVistrel::GetCalibrationFilePath() const {
    platform::ScopedLock guard(fileLock_);
    return filePath_;
}

// False means either that no file is open or that the write failed. The file stays open after a
// failure, and the caller decides between closing and deleting it.
bool CVistrel::AppendToCalibrationFile(std::span<const uint8_t> bytes) {
    platform::ScopedLock guard(fileLock_);
    return file_ != nullptr && file_->Write(bytes.data(), bytes.size());
}

void CVistrel::SaveOverlayFlags(int source, bool fileName, bool timeCode) {
    if (ValidCamera(source)) savedOverlays_[static_cast<size_t>(source)] = {fileName, timeCode};
}

std::pair<bool, bool> CVistrel::GetSavedOverlayFlags(int source) const {
    return ValidCamera(source) ? savedOverlays_[static_cast<size_t>(source)] : std::pair<bool, bool>{};
}

// The outcome travels as the message's parameter. With no window set, nothing is posted.
void CVistrel::PostEnd(int outcome) const {
    const platform::ReceiverId window = mainWindow_.load();
    if (window != 0) platform::Post(window, kMsg3DCalibrationEnd, static_cast<uint64_t>(outcome));
}

} // namespace kst
