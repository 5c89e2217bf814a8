/*
 * Rebuilds 3D points from the 2D positions that several cameras report, by intersecting viewing
 * rays pair by pair and averaging the midpoints that pass a tolerance. Live data goes from
 * CopyPoints() into table_, then ReconstructFrame() solves it into results_ and appends to the
 * online file. Offline, LoadSourceData() fills frames2D_ for each camera, and ReconstructOffline()
 * sends those frames through the same ComputeRays() and SolvePoint() steps into frames3D_ and a
 * file that LoadDV3() can read back. lock_ guards the tables, paths and file handle; methods that
 * hold it call others that take it again, so it has to be re-entrant.
 */
#include "threed/CMetr3D.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "foundation/MorvLog.h"
#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "recording/TrackingSideFile.h"
#include "recording/AviReader.h"
#include "recording/DynValueBuffer.h"
#include "threed/ReconstructionFiles.h"

namespace kst {

namespace {

constexpr float kSeenThreshold = 1e-5f; // a coordinate at or below this counts as not seen
// Upper size limit, 8 GiB, passed to the file helpers when 2D and 3D data files are opened or
// read.
constexpr uint64_t kMaxTextFile = uint64_t(8) << 30;
// The byte value 128 on the 0..1 scale, about 0.502, so it matches what SetPointColor() computes
// for 128.
constexpr float kHalf = 128.0f / 255.0f;

constexpr std::array<std::array<float, 3>, ThreeDGeometry::kPoints> kDefaultColors = {{
    {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 0}, {0, 1, 1},
    {kHalf, 0, kHalf}, {0, kHalf, kHalf}, {kHalf, 1, kHalf}, {1, kHalf, kHalf}, {kHalf, kHalf, 0}, {kHalf, kHalf, 1},
}};

bool Seen(const Point2D& p) { return p.x > kSeenThreshold && p.y > kSeenThreshold; }

} // namespace

// Callers pass visible points only; the kNoPair and kNoMatch values of an unsolved point would
// otherwise stretch the box. A NaN coordinate fails both comparisons and leaves the box as it was.
void BoundingBox::Widen(const Point3DResult& p) {
    const float v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        min[i] = std::min(min[i], v[i]);
        max[i] = std::max(max[i], v[i]);
    }
}

CMetr3D::CMetr3D() {
    pointColors_ = kDefaultColors;
    trajectoryColors_ = kDefaultColors;
    viewSettings_.pointSizeLevel = 1;
    viewSettings_.connectionsWidth = 1.0f;
}

// Closing also flushes what is still buffered, so an online file left open keeps its last rows.
CMetr3D::~CMetr3D() {
    CloseOnlineFile();
}

// Gives the number of points to solve, and 0 means the mode has no 3D result. Mode 1 yields its
// single point only offline. The result must not exceed kPoints, because callers use it as a loop
// limit over arrays of that size.
int CMetr3D::PointsForMode(int trackingMode, bool offline) {
    switch (trackingMode) {
    case 2: return 3;
    case 3:
    case 4: return 12;
    case 1: return offline ? 1 : 0;
    default: return 0;
    }
}

// ------------------------------------------------------------------ settings

ThreeDReconstructSettings CMetr3D::GetSettings() const {
    platform::ScopedLock guard(lock_);
    ThreeDReconstructSettings s = viewSettings_;
    s.useAdvancedCalib = usePairwise_.load();
    s.recordOnline = recordOnline_.load();
    s.dataSource = static_cast<uint8_t>(dataSource_.load());
    s.threshold = rayTolerance_.load();
    s.preciseThreshold = epipolarTolerance_.load();
    return s;
}

// A refused tolerance leaves the earlier one in force while the other settings still take effect:
// a threshold of 0 changes nothing in rayTolerance_.
void CMetr3D::SetSettings(const ThreeDReconstructSettings& s) {
    platform::ScopedLock guard(lock_);
    viewSettings_ = s;
    usePairwise_.store(s.useAdvancedCalib);
    recordOnline_.store(s.recordOnline);
    dataSource_.store(s.dataSource);
    // A tolerance that is not a positive number would pass nothing or everything.
    if (std::isfinite(s.threshold) && s.threshold > 0.0) rayTolerance_.store(s.threshold);
    if (std::isfinite(s.preciseThreshold) && s.preciseThreshold > 0.0) epipolarTolerance_.store(s.preciseThreshold);
}

// ------------------------------------------------------------------ points

void CMetr3D::SetPointMapping(int camera, int point, bool mapped) {
    if (camera < 0 || camera >= kCameras || point < 0 || point >= kPoints) return;
    mapped_[static_cast<size_t>(camera)][static_cast<size_t>(point)].store(mapped);
    // selected_ is derived from the mapping, so it has to be recounted after each change or the
    // online file would write the wrong set of points.
    RecountSelected();
}

bool CMetr3D::IsPointMapped(int camera, int point) const {
    if (camera < 0 || camera >= kCameras || point < 0 || point >= kPoints) return false;
    return mapped_[static_cast<size_t>(camera)][static_cast<size_t>(point)].load();
}

// Counts the cameras that are both in use and mapped to the point. Without a view every camera
// counts as in use, so the mapping alone decides.
int CMetr3D::CountMappingCameras(int point) const {
    if (point < 0 || point >= kPoints) return 0;
    int n = 0;
    for (int c = 0; c < kCameras; ++c) {
        const bool inUse = view_ != nullptr ? view_->IsSourceInUse(c) : true;
        if (inUse && mapped_[static_cast<size_t>(c)][static_cast<size_t>(point)].load()) ++n;
    }
    return n;
}

void CMetr3D::RecountSelected() {
    // A point needs at least two cameras, since one ray gives a direction but no depth. The stored
    // flags do not follow a later change of the sources in use until this runs again.
    for (int p = 0; p < kPoints; ++p) selected_[static_cast<size_t>(p)].store(CountMappingCameras(p) > 1);
}

bool CMetr3D::IsPointSelected(int point) const {
    return point >= 0 && point < kPoints && selected_[static_cast<size_t>(point)].load();
}

int CMetr3D::CountSelectedPoints() const {
    int n = 0;
    for (int p = 0; p < kPoints; ++p) n += IsPointSelected(p) ? 1 : 0;
    return n;
}

// Takes components as 0..255 and stores them as 0..1 without clamping. A point out of range is
// ignored here, while the getters clamp the index to the nearest valid point.
void CMetr3D::SetPointColor(int point, int r, int g, int b) {
    if (point < 0 || point >= kPoints) return;
    platform::ScopedLock guard(lock_);
    pointColors_[static_cast<size_t>(point)] = {r / 255.0f, g / 255.0f, b / 255.0f};
}

void CMetr3D::SetConnectionColor(int point, int r, int g, int b) {
    if (point < 0 || point >= kPoints) return;
    platform::ScopedLock guard(lock_);
    trajectoryColors_[static_cast<size_t>(point)] = {r / 255.0f, g / 255.0f, b / 255.0f};
}

std::array<float, 3> CMetr3D::GetPointColor(int point) const {
    platform::ScopedLock guard(lock_);
    return pointColors_[static_cast<size_t>(std::clamp(point, 0, kPoints - 1))];
}

std::array<float, 3> CMetr3D::GetConnectionColor(int point) const {
    platform::ScopedLock guard(lock_);
    return trajectoryColors_[static_cast<size_t>(std::clamp(point, 0, kPoints - 1))];
}

// ------------------------------------------------------------------ live data

void CMetr3D::CopyPoints(int source, std::span<const float> xy, int count) {
    if (source < 0 || source >= kCameras) return;
    platform::ScopedLock guard(lock_);
    auto& row = table_[static_cast<size_t>(source)];
    auto& present = present_[static_cast<size_t>(source)];
    for (int p = 0; p < kPoints; ++p) {
        const size_t i = static_cast<size_t>(p);
        Point2D v;
        if (p < count && 2 * i + 1 < xy.size()) {
            v.x = xy[2 * i];
            v.y = xy[2 * i + 1];
        }
        // Not found, off the frame or not a number: the tracker's "none" position.
        if (!(std::isfinite(v.x) && std::isfinite(v.y) && v.x >= 0.0f && v.y >= 0.0f)) v = Point2D();
        row[i] = v;
        // A coordinate of exactly 0 is kept in the table but does not count as present, because
        // (0, 0) also marks a point that was not found.
        present[i] = v.x > 0.0f && v.y > 0.0f;
    }
}

void CMetr3D::SetPositions(int source, std::span<const float> xy, bool markers) {
    CopyPoints(source, xy, markers ? 12 : 3);
}

void CMetr3D::SetFrameTime(int frameNumber, double time) {
    platform::ScopedLock guard(lock_);
    frameNumber_ = frameNumber;
    frameTime_ = time;
}

// A camera without a pose can give no ray and is left out in both modes. Beyond that, offline use
// depends on loaded frames and live use on the view's sources.
bool CMetr3D::CameraInUse(int camera, bool offline) const {
    if (!geometry_.HasPose(camera)) return false;
    if (offline) return offlineLoaded_[static_cast<size_t>(camera)];
    return view_ != nullptr ? view_->IsSourceInUse(camera) : true;
}

// Packs each camera's usable points together, undistorts them in one call and turns them into
// rays. The caller holds lock_, and this must run before SolvePoint(), which reads only rays_,
// undistorted_ and rayReady_.
void CMetr3D::ComputeRays(int points, bool offline) {
    std::array<cv::Point2f, kPoints> in;
    std::array<cv::Point2d, kPoints> out;
    std::array<int, kPoints> which;
    for (int c = 0; c < kCameras; ++c) {
        const size_t ci = static_cast<size_t>(c);
        // Cleared even for cameras that are skipped below; otherwise SolvePoint() would pair rays
        // left from an earlier frame.
        rayReady_[ci].fill(false);
        if (!CameraInUse(c, offline)) continue;
        size_t n = 0;
        for (int p = 0; p < points; ++p) {
            const size_t pi = static_cast<size_t>(p);
            if (!mapped_[ci][pi].load(std::memory_order_relaxed) || !present_[ci][pi] || !Seen(table_[ci][pi]))
                continue;
            in[n] = cv::Point2f(table_[ci][pi].x, table_[ci][pi].y);
            // Remembers which point each packed entry belongs to. If points 0, 2 and 5 are seen,
            // which holds 0, 2, 5 and out[1] is written back to point 2.
            which[n++] = p;
        }
        if (n == 0) continue;
        geometry_.Undistort(c, std::span(in.data(), n), std::span(out.data(), n));
        for (size_t i = 0; i < n; ++i) {
            const size_t pi = static_cast<size_t>(which[i]);
            undistorted_[ci][pi] = out[i];
            rays_[ci][pi] = geometry_.RayThrough(c, out[i]);
            rayReady_[ci][pi] = true;
        }
    }
}

// Tries each camera pair up to lastCamera that has a ray for point p, and averages the midpoints
// of the pairs that pass. The pair results stay in pairs_ for the offline outlier step. If no pair
// is accepted, the coordinates carry kNoPair or kNoMatch and visible is not set.
Point3DResult CMetr3D::SolvePoint(int p, bool offline, int lastCamera) {
    const size_t pi = static_cast<size_t>(p);
    const bool epipolar = usePairwise_.load(std::memory_order_relaxed);
    const double rayTolerance = rayTolerance_.load(std::memory_order_relaxed);
    const double epipolarTolerance = epipolarTolerance_.load(std::memory_order_relaxed);
    cv::Vec3d sum(0, 0, 0);
    int good = 0, seen = 0;
    const auto& table = ThreeDGeometry::PairTable();
    for (int k = 0; k < kPairs; ++k) {
        PairWork& work = pairs_[static_cast<size_t>(k)];
        work.accepted = false;
        // A negative distance marks a pair that takes no part in the outlier comparison; accepted
        // pairs get their real distance later.
        work.distance = -1.0;
        const auto [a, b] = table[static_cast<size_t>(k)];
        if (a > lastCamera || b > lastCamera) continue;
        if (!rayReady_[static_cast<size_t>(a)][pi] || !rayReady_[static_cast<size_t>(b)][pi]) continue;
        seen += 2;
        cv::Vec3d mid;
        float distance = 0.0f;
        // Parallel rays have no closest point: the pair fails whatever the epipolar test says.
        if (!ThreeDGeometry::ClosestApproach(rays_[static_cast<size_t>(a)][pi], rays_[static_cast<size_t>(b)][pi], mid,
                                             distance))
            continue;
        bool pass;
        // The choice is made for each pair: one without a pair matrix falls back to the ray
        // distance even when the epipolar test is switched on.
        if (epipolar && geometry_.HasPairMatrix(k)) {
            pass = geometry_.EpipolarResidual(k, undistorted_[static_cast<size_t>(a)][pi],
                                              undistorted_[static_cast<size_t>(b)][pi]) < epipolarTolerance;
        } else {
            pass = distance < rayTolerance;
        }
        if (!pass) continue;
        ++good;
        sum += mid;
        work.mid = cv::Vec4d(mid[0], mid[1], mid[2], 1.0);
        work.accepted = true;
    }

    // At least three midpoints are needed. With two, each one's "others" is just the other
    // midpoint, so both distances are equal and neither stands out.
    if (offline && good > 2) {
        // Outlier rule: the pair whose midpoint lies farthest from the mean of the others is
        // dropped when its distance stands out from another pair's by more than the tolerance.
        for (int k = 0; k < kPairs; ++k) {
            PairWork& work = pairs_[static_cast<size_t>(k)];
            if (!work.accepted) continue;
            const cv::Vec3d own(work.mid[0], work.mid[1], work.mid[2]);
            // Taking its own midpoint out of the sum keeps an outlier from pulling the mean
            // towards itself. Midpoints at 0, 1 and 10 on a line sum to 11, so the last is
            // compared with (11 - 10) / 2 = 0.5 and gets distance 9.5.
            const cv::Vec3d others = (sum - own) * (1.0 / (good - 1));
            work.distance = cv::norm(own - others);
        }
        int candidate = -1;
        for (int k = 1; k < kPairs; ++k) {
            const double d = pairs_[static_cast<size_t>(k)].distance;
            if (d >= 0.0 && (candidate < 0 || d > pairs_[static_cast<size_t>(candidate)].distance)) candidate = k;
        }
        if (candidate > 0) {
            const double dc = pairs_[static_cast<size_t>(candidate)].distance;
            bool drop = false;
            for (int j = 1; j < kPairs && !drop; ++j) {
                const double dj = pairs_[static_cast<size_t>(j)].distance;
                drop = j != candidate && dj >= 0.0 && std::fabs(dc - dj) > rayTolerance;
            }
            if (drop) {
                const cv::Vec4d& m = pairs_[static_cast<size_t>(candidate)].mid;
                // sum and good have to change together, because the final mean divides one by the
                // other.
                sum -= cv::Vec3d(m[0], m[1], m[2]);
                pairs_[static_cast<size_t>(candidate)].accepted = false;
                --good;
            }
        }
    }

    Point3DResult r;
    if (good == 0) {
        // seen grows by two for each pair with both rays, so below 2 means no pair of cameras saw
        // the point. From 2 up, pairs existed but none was accepted.
        const float v = seen < 2 ? kNoPair : kNoMatch;
        r.x = r.y = r.z = v;
        return r;
    }
    const cv::Vec3d m = sum * (1.0 / good);
    // The axes are reordered for output. A mean of (1, 2, 3) comes out as (2, 1, 3), or as (2, 3,
    // 1) when verticalReference_ is set.
    r.x = static_cast<float>(m[1]);
    if (verticalReference_.load(std::memory_order_relaxed)) {
        r.y = static_cast<float>(m[2]);
        r.z = static_cast<float>(m[0]);
    } else {
        r.y = static_cast<float>(m[0]);
        r.z = static_cast<float>(m[2]);
    }
    r.visible = true;
    return r;
}

// Must be called with lock_ held. After a failed write the handle is null, so the remaining writes
// of the same frame return at the first test although the caller still believes it is writing.
void CMetr3D::WriteOnline(const char* text) {
    if (onlineFile_ == nullptr) return;
    if (std::fputs(text, onlineFile_) == EOF) {
        // A full disk ends the 3D file, not the recording: the file is closed as it stands.
        onlineWriteFailed_.store(true);
        KST_LOG(0, "C766", "3D data file \"%s\" could not be written (%s); 3D recording stopped", dataPath_.c_str(),
                std::strerror(errno));
        std::fclose(onlineFile_);
        onlineFile_ = nullptr;
        fileActive_.store(false);
    }
}

// Solves the live frame under lock_, so the positions cannot change between the rays and the
// results. The row's head, its points and the line end are written in that order, and a mode
// without points still produces a row with only the head.
void CMetr3D::ReconstructFrame() {
    platform::ScopedLock guard(lock_);
    const bool writing = recordOnline_.load() && fileActive_.load() && onlineFile_ != nullptr;
    if (writing) WriteOnline(recon_files::FormatDv3Head(frameNumber_, frameTime_).c_str());
    const int mode = view_ != nullptr ? view_->GetTrackingMode() : 3;
    const int points = PointsForMode(mode, false);
    if (points > 0) {
        ComputeRays(points, false);
        // Highest camera in use, which lets SolvePoint() skip pairs beyond it. It stays -1 if
        // there is none, and then every pair is skipped and the points get kNoPair.
        int last = -1;
        for (int c = 0; c < kCameras; ++c)
            if (CameraInUse(c, false)) last = c;
        for (int p = 0; p < points; ++p) {
            results_[static_cast<size_t>(p)] = SolvePoint(p, false, last);
            // All points are solved for display, but only the selected ones go to the file.
            // LoadDV3() depends on this when it matches the columns to the selection.
            if (writing && IsPointSelected(p)) {
                const Point3DResult& r = results_[static_cast<size_t>(p)];
                WriteOnline(recon_files::FormatDv3Point(r.x, r.y, r.z, r.visible).c_str());
            }
        }
    }
    if (writing) WriteOnline("\n");
    PostRefresh();
}

void CMetr3D::PostRefresh() {
    // A receiver id of 0 means that no window wants refreshes.
    const platform::ReceiverId window = refreshWindow_.load();
    if (window != 0 && (view_ == nullptr || view_->WantsViewRefresh())) platform::Post(window, kMsg3DViewRefresh);
}

Point3DResult CMetr3D::GetResult(int point) const {
    platform::ScopedLock guard(lock_);
    return results_[static_cast<size_t>(std::clamp(point, 0, kPoints - 1))];
}

std::vector<TdtPoint3D> CMetr3D::GetPoints(bool markers) {
    platform::ScopedLock guard(lock_);
    std::vector<TdtPoint3D> out;
    for (int p = 0; p < (markers ? 12 : 3); ++p) {
        const Point3DResult& r = results_[static_cast<size_t>(p)];
        // The camera count is taken at the time of this call, so it can differ from the mapping
        // that was in force when the point was solved.
        out.push_back({r.x, r.y, r.z, r.visible, CountMappingCameras(p)});
    }
    return out;
}

bool CMetr3D::RecordsData() const {
    platform::ScopedLock guard(lock_);
    return recordOnline_.load() && onlineFile_ != nullptr;
}

// ------------------------------------------------------------------ online file

void CMetr3D::SetDataPath(const std::string& path) {
    platform::ScopedLock guard(lock_);
    dataPath_ = path;
}

std::string CMetr3D::GetDataPath() const {
    platform::ScopedLock guard(lock_);
    return dataPath_;
}

void CMetr3D::SetSecondPath(const std::string& path) {
    platform::ScopedLock guard(lock_);
    secondPath_ = path;
}

std::string CMetr3D::GetSecondPath() const {
    platform::ScopedLock guard(lock_);
    return secondPath_;
}

// Closes any earlier file, then creates the one named by dataPath_. Rows are not written until
// SetFileActive(true) is called. On failure no file is open and the result goes back to the
// caller.
platform::FileResult CMetr3D::OpenOnlineFile() {
    platform::ScopedLock guard(lock_);
    CloseOnlineFile();
    std::FILE* f = nullptr;
    platform::FileResult r = platform::CreateNewFile(dataPath_, "w", &f);
    if (!r) {
        KST_LOG(0, "C767", "3D data file cannot be created: %s", r.message().c_str());
        return r;
    }
    onlineFile_ = f;
    fileActive_.store(false);
    // Reset after the earlier file was closed, so a failure reported by that close is not counted
    // against the new file.
    onlineWriteFailed_.store(false);
    return r;
}

void CMetr3D::CloseOnlineFile() {
    platform::ScopedLock guard(lock_);
    if (onlineFile_ != nullptr) {
        // Buffered rows are flushed here, so a full disk may show up only now. The stream is gone
        // even if fclose() fails, which is why the pointer is cleared in either case.
        if (std::fclose(onlineFile_) != 0) {
            onlineWriteFailed_.store(true);
            KST_LOG(0, "C766", "3D data file \"%s\" could not be written (%s); 3D recording stopped",
                    dataPath_.c_str(), std::strerror(errno));
        }
        onlineFile_ = nullptr;
    }
    fileActive_.store(false);
}

// Removes whatever dataPath_ names now, so the path must not be changed between opening the file
// and deleting it.
void CMetr3D::DeleteOnlineFile() {
    platform::ScopedLock guard(lock_);
    // Comes before the removal because some platforms refuse to delete an open file.
    CloseOnlineFile();
    std::error_code ec;
    // symlink_status() does not follow links, so a link at this path is left in place. Errors land
    // in ec and are not reported.
    if (!dataPath_.empty() && std::filesystem::is_regular_file(std::filesystem::symlink_status(dataPath_, ec)))
        std::filesystem::remove(dataPath_, ec);
}

void CMetr3D::SetFileActive(bool on) {
    platform::ScopedLock guard(lock_);
    // Can be switched on only while a file is open, so the call has to follow OpenOnlineFile().
    fileActive_.store(on && onlineFile_ != nullptr);
}

// Returns to live work: online recording is switched on whatever the settings said, and loaded
// offline frames, 3D frames and connections are dropped. An open file stays open but inactive.
void CMetr3D::ResetOnline() {
    platform::ScopedLock guard(lock_);
    online_.store(true);
    recordOnline_.store(true);
    fileActive_.store(false);
    for (auto& row : rayReady_) row.fill(false);
    Invalidate();
    connections_.RemoveAll();
}

// Drops the loaded 2D and 3D frames. The first and last source numbers are not touched;
// LoadSourceData() resets them itself.
void CMetr3D::Invalidate() {
    platform::ScopedLock guard(lock_);
    for (auto& f : frames2D_) f.clear();
    offlineLoaded_.fill(false);
    frames3D_.clear();
    has3DData_.store(false);
}

// ------------------------------------------------------------------ offline

bool CMetr3D::CanReconstruct() const {
    if (view_ == nullptr) return false;
    const std::vector<OfflineSource> sources = view_->GetFileSources();
    if (sources.size() < 2) return false;
    for (const OfflineSource& s : sources) {
        if (!s.validVideo || s.trackingMode < 2 || s.trackingMode > 4) return false;
        if (dataSource_.load() == 1) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(s.dvtPath, ec)) return false;
        }
    }
    return true;
}

// Takes over one camera's frames and widens the source range. Loading camera 2 and then camera 0
// gives first 0 and last 2; the first source later supplies the times and the reference frame
// numbers.
void CMetr3D::SetOfflineFrames(int camera, std::vector<Frame2D> frames) {
    if (camera < 0 || camera >= kCameras) return;
    platform::ScopedLock guard(lock_);
    frames2D_[static_cast<size_t>(camera)] = std::move(frames);
    offlineLoaded_[static_cast<size_t>(camera)] = true;
    if (offlineFirstSource_ < 0 || camera < offlineFirstSource_) offlineFirstSource_ = camera;
    offlineLastSource_ = std::max(offlineLastSource_, camera);
}

bool CMetr3D::ReadDvtSource(const OfflineSource& s) {
    std::FILE* f = nullptr;
    platform::FileResult r = platform::OpenRegularFile(s.dvtPath, kMaxTextFile, &f);
    if (!r) {
        KST_LOG(0, "C768", "2D data file cannot be read: %s", r.message().c_str());
        return false;
    }
    const size_t camera = static_cast<size_t>(s.source);
    std::vector<int> mappedPoints;
    // The file has columns only for mapped points, in ascending order. With points 0 and 4 mapped,
    // a line must hold four values, and the second pair belongs to point 4. offlinePoints_ has to
    // be set before this loop.
    for (int p = 0; p < offlinePoints_; ++p)
        if (mapped_[camera][static_cast<size_t>(p)].load()) mappedPoints.push_back(p);
    // The binary form of the recorder's side file (output kinds 5 and 6) holds the same points
    // in pixels, y counted from the frame's bottom as in the text form.
    uint8_t head[4] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    if (TrackingFileFormOf(std::span<const uint8_t>(head, got)) == TrackingFileForm::kBinary) {
        std::fclose(f);
        return ReadBinaryDvtSource(s, mappedPoints);
    }
    // The four bytes read to recognise the form belong to the first text line and must be read
    // again.
    std::rewind(f);
    const double scale = recon_files::DvtScale(s.frameWidth);
    const double height = s.frameHeight;
    std::vector<Frame2D> frames;
    std::string line;
    int lineNumber = 0;
    bool ok = true;
    while (recon_files::ReadLine(f, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::optional<recon_files::DvtLine> d = recon_files::ParseDvtLine(line);
        if (!d || d->values.size() != 2 * mappedPoints.size()) {
            KST_LOG(0, "C770", "2D data file \"%s\", line %d: expected frame, time and %zu x, y pairs",
                    s.dvtPath.c_str(), lineNumber, mappedPoints.size());
            ok = false;
            break;
        }
        // A longer file is cut at the limit and still counts as read.
        if (static_cast<int>(frames.size()) >= kMaxOfflineFrames) break;
        Frame2D fr;
        // Text files count frames from 1 and memory from 0. FrameUsable() compares these numbers
        // between cameras, so every reader has to use the same base.
        fr.frame = d->frame - 1;
        fr.time = d->time;
        for (size_t i = 0; i < mappedPoints.size(); ++i) {
            const double x = d->values[2 * i];
            const double y = d->values[2 * i + 1];
            // As the recorder stores them and the Extractor exports them: y from the frame's
            // bottom, and (0, 0) for a point the tracker did not find.
            if (x > 0.0 || y > 0.0)
                fr.points[static_cast<size_t>(mappedPoints[i])] = {static_cast<float>(x * scale),
                                                                     static_cast<float>(height - y * scale)};
        }
        frames.push_back(fr);
    }
    std::fclose(f);
    if (!ok) return false;
    SetOfflineFrames(s.source, std::move(frames));
    return true;
}

// Reads the whole file into memory and parses it there. The number of objects must equal the
// number of mapped points, since value pair i is assigned to mappedPoints[i]. No scale is applied
// because the values are already pixels.
bool CMetr3D::ReadBinaryDvtSource(const OfflineSource& s, const std::vector<int>& mappedPoints) {
    std::string bytes;
    if (platform::FileResult r = platform::ReadRegularFile(s.dvtPath, kMaxTextFile, bytes); !r) {
        KST_LOG(0, "C768", "2D data file cannot be read: %s", r.message().c_str());
        return false;
    }
    TrackingBinaryFile file;
    std::string reason;
    if (!ParseBinaryTrackingFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), file,
                                 reason)) {
        KST_LOG(0, "C768", "2D data file cannot be read: %s: %s", s.dvtPath.c_str(), reason.c_str());
        return false;
    }
    if (file.objects != static_cast<int32_t>(mappedPoints.size())) {
        KST_LOG(0, "C770", "2D data file \"%s\": expected frame, time and %zu x, y pairs", s.dvtPath.c_str(),
                mappedPoints.size());
        return false;
    }
    const float height = static_cast<float>(s.frameHeight);
    std::vector<Frame2D> frames;
    for (size_t k = 0; k < file.Records() && static_cast<int>(frames.size()) < kMaxOfflineFrames; ++k) {
        Frame2D fr;
        // Used without subtracting 1, unlike the text and video readers.
        fr.frame = file.frames[k];
        fr.time = file.times[k];
        const float* v = file.Values(k);
        for (size_t i = 0; i < mappedPoints.size(); ++i) {
            // -1 is a point the tracker did not find: it stays (0, 0), as in the text form; y is
            // counted from the frame's bottom there too.
            if (v[2 * i] >= 0.0f && v[2 * i + 1] >= 0.0f)
                fr.points[static_cast<size_t>(mappedPoints[i])] = {v[2 * i], height - v[2 * i + 1]};
        }
        frames.push_back(fr);
    }
    SetOfflineFrames(s.source, std::move(frames));
    return true;
}

// Takes the positions from the data stored with each video frame. Object p goes straight to point
// p, without the mapping that the text and binary readers use; ComputeRays() applies the mapping
// later.
bool CMetr3D::ReadAviSource(const OfflineSource& s) {
    AviReader reader(s.videoPath);
    const uint8_t* header = reader.GetDataHeader();
    if (!reader.IsFileOpen() || header == nullptr) {
        KST_LOG(0, "C769", "2D data file cannot be read: %s holds no per-frame data", s.videoPath.c_str());
        return false;
    }
    DynValueBuffer values;
    if (!values.DecodeDynHeader(std::span(header, static_cast<size_t>(reader.GetDataHeaderSize())))) return false;
    const float height = static_cast<float>(reader.GetHeight());
    // Objects beyond the points of this session are ignored, which also keeps p inside the frame's
    // point array.
    const int objects = std::min(values.GetCount(DynValueBuffer::kObject), offlinePoints_);
    std::vector<uint8_t> data(static_cast<size_t>(values.GetBufferSize()));
    std::vector<Frame2D> frames;
    for (int64_t n = 0; n < kMaxOfflineFrames; ++n) {
        int64_t size = 0;
        if (reader.ReadFrameData(data, &size, n) != 0) break;
        // A block must match the size given by the header exactly. The first one that does not
        // ends the reading, and the frames before it are kept.
        if (size != static_cast<int64_t>(data.size()) || !values.LoadFrame(data)) break;
        Frame2D fr;
        fr.frame = values.GetFrameNumber() - 1;
        fr.time = values.GetTimestamp();
        for (int p = 0; p < objects; ++p) {
            const DynObjectCoords c = values.GetObjectCoords(p);
            // Stored with y from the bottom; (0, 0) is a point the tracker did not find.
            if (c.x > 0.0f || c.y > 0.0f) fr.points[static_cast<size_t>(p)] = {c.x, height - c.y};
        }
        frames.push_back(fr);
    }
    SetOfflineFrames(s.source, std::move(frames));
    return true;
}

// Replaces all offline data with the view's sources. Reading goes on after a failure, so each
// unreadable source gets its own log entry, but the result is true only if at least one source was
// read and none failed.
bool CMetr3D::LoadSourceData() {
    Invalidate();
    {
        platform::ScopedLock guard(lock_);
        offlineFirstSource_ = offlineLastSource_ = -1;
    }
    if (view_ == nullptr) return false;
    const std::vector<OfflineSource> sources = view_->GetFileSources();
    bool any = false;
    offlinePoints_ = 0;
    for (const OfflineSource& s : sources) {
        if (s.source < 0 || s.source >= kCameras) continue;
        const int points = PointsForMode(s.trackingMode, true);
        if (points == 0) continue;
        // The largest count over all sources has to be known before the first file is read,
        // because the readers use offlinePoints_ to choose their columns and limits.
        offlinePoints_ = std::max(offlinePoints_, points);
    }
    // A source whose data cannot be read fails the session: a reconstruction without one of its
    // cameras would silently lose the points only that camera pairs.
    bool all = true;
    for (const OfflineSource& s : sources) {
        if (s.source < 0 || s.source >= kCameras || PointsForMode(s.trackingMode, true) == 0) continue;
        const bool ok = dataSource_.load() == 1 ? ReadDvtSource(s) : ReadAviSource(s);
        any = any || ok;
        all = all && ok;
    }
    RecountSelected();
    return any && all;
}

// The shortest loaded camera sets the length: 500, 480 and 510 frames give 480. The -1 stands for
// "none yet", and with nothing loaded the result is 0.
int CMetr3D::CommonFrameCount() const {
    int n = -1;
    for (int c = 0; c < kCameras; ++c) {
        if (!offlineLoaded_[static_cast<size_t>(c)]) continue;
        const int count = static_cast<int>(frames2D_[static_cast<size_t>(c)].size());
        n = n < 0 ? count : std::min(n, count);
    }
    return std::max(n, 0);
}

// Entries at the same index may be combined only if all loaded cameras give them the same frame
// number. If index 10 is frame 10 for one camera and frame 11 for another, the points come from
// different moments and the frame is skipped.
bool CMetr3D::FrameUsable(int f) const {
    if (offlineFirstSource_ < 0) return true;
    const std::vector<Frame2D>& first = frames2D_[static_cast<size_t>(offlineFirstSource_)];
    if (f < 0 || f >= static_cast<int>(first.size())) return false;
    for (int c = 0; c < kCameras; ++c) {
        if (!offlineLoaded_[static_cast<size_t>(c)]) continue;
        const std::vector<Frame2D>& frames = frames2D_[static_cast<size_t>(c)];
        if (f >= static_cast<int>(frames.size()) || frames[static_cast<size_t>(f)].frame != first[static_cast<size_t>(f)].frame)
            return false;
    }
    return true;
}

// Solves all common frames, writing each to the file and keeping it in frames3D_. lock_ is held
// for the whole run, so live calls wait until it ends. has3DData_ is set only once the file has
// been committed.
platform::FileResult CMetr3D::ReconstructOffline(const std::string& path) {
    platform::ScopedLock guard(lock_);
    frames3D_.clear();
    has3DData_.store(false);
    box_.Reset();
    platform::ReplacingFileWriter out;
    if (platform::FileResult r = out.Open(path); !r) return r;
    const int frames = CommonFrameCount();
    const int last = offlineLastSource_;
    const bool haveFileSource = offlineFirstSource_ >= 0;
    // The live table is borrowed for the offline frames; it holds the next live frame again.
    for (int f = 0; f < frames; ++f) {
        if (!FrameUsable(f)) continue;
        for (int c = 0; c < kCameras; ++c) {
            const size_t ci = static_cast<size_t>(c);
            if (!offlineLoaded_[ci]) continue;
            const Frame2D& fr = frames2D_[ci][static_cast<size_t>(f)];
            for (int p = 0; p < kPoints; ++p) {
                table_[ci][static_cast<size_t>(p)] = fr.points[static_cast<size_t>(p)];
                present_[ci][static_cast<size_t>(p)] = Seen(fr.points[static_cast<size_t>(p)]);
            }
        }
        ComputeRays(offlinePoints_, true);
        Frame3D out3;
        // Numbers follow the index, so skipped frames leave gaps: if index 7 is unusable, the file
        // goes from frame 7 to frame 9.
        out3.frame = f + 1;
        std::string line;
        if (haveFileSource) {
            out3.time = frames2D_[static_cast<size_t>(offlineFirstSource_)][static_cast<size_t>(f)].time;
            line = recon_files::FormatDv3Head(out3.frame, out3.time);
        } else {
            line = recon_files::FormatDv3HeadNoTime(out3.frame);
        }
        for (int p = 0; p < offlinePoints_; ++p) {
            const Point3DResult r = SolvePoint(p, true, last);
            out3.points[static_cast<size_t>(p)] = r;
            // Unlike the online file, a row here holds all offlinePoints_ points, but only solved
            // ones widen the box.
            if (r.visible) box_.Widen(r);
            line += recon_files::FormatDv3Point(r.x, r.y, r.z, r.visible);
        }
        line += '\n';
        if (!out.Write(line)) break;
        frames3D_.push_back(out3);
    }
    // The table still holds the last offline frame. Clearing present_ keeps it from being solved
    // as live data before CopyPoints() refills the rows.
    for (auto& row : present_) row.fill(false);
    platform::FileResult r = out.Commit();
    if (!r) {
        KST_LOG(0, "C771", "3D reconstruction file cannot be written: %s", r.message().c_str());
        frames3D_.clear();
        return r;
    }
    has3DData_.store(true);
    return r;
}

// Loads a 3D file into frames3D_ and rebuilds the box. The first line fixes the number of points,
// and each later line that is not blank must have the same number. A bad line discards everything
// read so far, so there is no partly loaded result.
Dv3Load CMetr3D::LoadDV3(const std::string& path) {
    platform::ScopedLock guard(lock_);
    frames3D_.clear();
    has3DData_.store(false);
    box_.Reset();
    std::FILE* f = nullptr;
    if (platform::FileResult r = platform::OpenRegularFile(path, kMaxTextFile, &f); !r) {
        KST_LOG(0, "C768", "2D data file cannot be read: %s", r.message().c_str());
        return Dv3Load::kNoFile;
    }
    std::string line;
    int lineNumber = 0;
    size_t count = 0;
    std::vector<int> selected;
    for (int p = 0; p < kPoints; ++p)
        if (IsPointSelected(p)) selected.push_back(p);
    bool bySelection = false;
    Dv3Load result = Dv3Load::kLoaded;
    while (recon_files::ReadLine(f, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::optional<recon_files::Dv3Line> d = recon_files::ParseDv3Line(line);
        if (lineNumber == 1) {
            if (!d || d->points.empty() || d->points.size() > static_cast<size_t>(kPoints)) {
                result = Dv3Load::kNoPoints;
                break;
            }
            count = d->points.size();
            // If the count equals the number of selected points, the columns are taken to be those
            // points. With points 1, 4 and 7 selected, the second of three columns goes to slot 4;
            // otherwise column i goes to slot i.
            bySelection = count == selected.size();
        }
        if (!d || d->points.size() != count) {
            KST_LOG(0, "C772", "3D data file \"%s\", line %d: expected %zu points", path.c_str(), lineNumber, count);
            result = Dv3Load::kBadLine;
            break;
        }
        if (static_cast<int>(frames3D_.size()) >= kMaxOfflineFrames) break;
        Frame3D fr;
        fr.frame = d->frame;
        fr.time = d->time;
        // Slots that the file has no column for must read as not seen, not as a point at the
        // origin.
        for (auto& p : fr.points) p = {kNoPair, kNoPair, kNoPair, false};
        for (size_t i = 0; i < count; ++i) {
            const size_t target = bySelection ? static_cast<size_t>(selected[i]) : i;
            const recon_files::Dv3Point& src = d->points[i];
            fr.points[target] = {src.x, src.y, src.z, src.visible != 0};
            if (src.visible != 0) box_.Widen(fr.points[target]);
        }
        frames3D_.push_back(fr);
    }
    std::fclose(f);
    if (result == Dv3Load::kLoaded) {
        // Columns placed by selection can end up in any slot, so the full range has to be covered;
        // otherwise the first count slots are enough.
        offlinePoints_ = bySelection ? kPoints : static_cast<int>(count);
        has3DData_.store(true);
    } else {
        frames3D_.clear();
        box_.Reset();
    }
    return result;
}

} // namespace kst
