// Overlay update jobs: after an edit of the live arena, zones or calibration, every session's data
// file of the current overlay receives the same change, so that each session keeps its own fitted
// geometry for everything the edit did not touch.
#include "experiments/DatabaseFiles.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "platform/NumberText.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace kst {

namespace {

// A failed replacement is tried again a few times (another program may hold the file for a
// moment); after that the original stays as it was.
constexpr int kWriteAttempts = 3;

platform::FileResult WriteWithRetries(const std::string& path, const std::vector<uint8_t>& bytes)
{
    platform::FileResult r = platform::FileResult::Ok();
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        r = WriteDatabaseFile(path, bytes);
        if (r) break;
    }
    return r;
}

// The change of one job kind on a parsed scene file; false when the file does not hold what the
// kind changes (the file then no longer fits the live arena).
bool ChangeScene(OverlayJobKind kind, SceneFile& f, const SceneFile& live, int zone, int shape)
{
    if (f.hasArena <= 0) return false;
    const auto zoneOk = [&] { return zone >= 0 && zone < static_cast<int>(f.zones.size()); };
    switch (kind) {
    case OverlayJobKind::AddArenaShape:
        if (live.arenaShapes.empty()) return false;
        f.arenaShapes.push_back(live.arenaShapes.back());
        return true;
    case OverlayJobKind::AddZone:
        if (live.zones.empty()) return false;
        f.zones.push_back(live.zones.back());
        return true;
    case OverlayJobKind::AddZoneShape: {
        if (!zoneOk() || zone >= static_cast<int>(live.zones.size()) || live.zones[static_cast<size_t>(zone)].shapes.empty())
            return false;
        SceneShape s = live.zones[static_cast<size_t>(zone)].shapes.back();
        // A dynamic zone's circle follows its LED: its stored centre and angle mean nothing.
        if (f.zones[static_cast<size_t>(zone)].kind == kZoneDynamic && s.type == kShapeCircle) s.x = s.y = s.angle = 0.0f;
        f.zones[static_cast<size_t>(zone)].shapes.push_back(std::move(s));
        return true;
    }
    case OverlayJobKind::DeleteArenaShape:
        if (shape < 0 || shape >= static_cast<int>(f.arenaShapes.size())) return false;
        f.arenaShapes.erase(f.arenaShapes.begin() + shape);
        return true;
    case OverlayJobKind::DeleteAllArenaShapes: f.arenaShapes.clear(); return true;
    case OverlayJobKind::DeleteZone:
        if (!zoneOk()) return false;
        f.zones.erase(f.zones.begin() + zone);
        return true;
    case OverlayJobKind::DeleteZoneShape: {
        if (!zoneOk()) return false;
        auto& shapes = f.zones[static_cast<size_t>(zone)].shapes;
        if (shape < 0 || shape >= static_cast<int>(shapes.size())) return false;
        shapes.erase(shapes.begin() + shape);
        return true;
    }
    case OverlayJobKind::DeleteAllZoneShapes:
        if (!zoneOk()) return false;
        f.zones[static_cast<size_t>(zone)].shapes.clear();
        return true;
    default: return false;
    }
}

} // namespace

void KST_ExperimentList::SetPendingJob(int kind, int index1, int index2)
{
    pendingJobKind_.store(kind);
    pendingJobIndex1_.store(index1);
    pendingJobIndex2_.store(index2);
}

void KST_ExperimentList::BeginOverlayJob(platform::ReceiverId window)
{
    const KST_Experiment* e = CurrentExperiment();
    if (e == nullptr || !(e->IsVersion411() || e->IsVersionAtLeast412())) return;
    jobWindow_.store(window);
    jobDone_.store(0);
    jobTotal_.store(static_cast<int>(e->sessions.size()));
    jobRunning_.store(true, std::memory_order_release);
}

bool KST_ExperimentList::StartOverlayJob(platform::ReceiverId window)
{
    if (jobRunning_.load(std::memory_order_acquire)) return false;
    JoinOverlayJob();
    BeginOverlayJob(window);
    if (!jobRunning_.load(std::memory_order_acquire)) return false;
    if (!jobThread_.Start("overlay-job", [this](std::stop_token) { RunOverlayJob(); })) {
        jobRunning_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void KST_ExperimentList::JoinOverlayJob()
{
    if (jobThread_.IsRunning()) jobThread_.Join();
}

void KST_ExperimentList::RunOverlayJob()
{
    const int kindValue = pendingJobKind_.load();
    const int zone = pendingJobIndex1_.load(), shape = pendingJobIndex2_.load();
    const platform::ReceiverId window = jobWindow_.load();
    KST_Experiment* e = CurrentExperiment();
    const auto kind = static_cast<OverlayJobKind>(kindValue);
    const bool calibration = kind == OverlayJobKind::RewriteCalibrations || kind == OverlayJobKind::UpdateCalibrationHeaders;
    bool run = e != nullptr && kindValue >= 0 && kindValue <= 10;
    if ((kind == OverlayJobKind::AddZoneShape || kind == OverlayJobKind::DeleteZone ||
         kind == OverlayJobKind::DeleteAllZoneShapes || kind == OverlayJobKind::DeleteZoneShape) && zone < 0)
        run = false;
    if ((kind == OverlayJobKind::DeleteArenaShape || kind == OverlayJobKind::DeleteZoneShape) && shape < 0) run = false;
    std::string folder;
    if (run) {
        if (e->IsVersionAtLeast412()) {
            folder = CurrentOverlayFolder();
        } else if (e->IsVersion411() && !calibration) {
            folder = ExperimentFolder(*e);
        }
        run = !folder.empty();
    }
    if (run) {
        for (auto& sp : e->sessions) {
            KST_Trial& s = *sp;
            {
                platform::ScopedLock g(lock_);
                if (ValidSource(s.source)) RunJobOnSession(kind, folder, s);
            }
            // The message carries the count it reports: a window that handles it late still shows
            // each step.
            const int done = jobDone_.fetch_add(1, std::memory_order_acq_rel) + 1;
            platform::Post(window, kMsgOverlayJobProgress, 0, done);
        }
    }
    // Every job ends with the final message, also one that had nothing to do, so the windows it
    // disabled come back.
    jobRunning_.store(false, std::memory_order_release);
    platform::Post(window, kMsgOverlayJobProgress, 1, 0);
}

void KST_ExperimentList::RunJobOnSession(OverlayJobKind kind, const std::string& folder, KST_Trial& s)
{
    const int zone = pendingJobIndex1_.load(), shape = pendingJobIndex2_.load();
    switch (kind) {
    case OverlayJobKind::RewriteScenes:
        if (!s.dataFile.empty()) WriteSessionScene(folder + s.dataFile, s);
        return;
    case OverlayJobKind::RewriteCalibrations:
        if (!s.dataFile2.empty()) WriteSessionCalibration(folder + s.dataFile2, s);
        return;
    case OverlayJobKind::UpdateCalibrationHeaders: {
        if (s.dataFile2.empty()) return;
        const std::string path = folder + s.dataFile2;
        // A file the job cannot bring to the new unit is reported and its session flagged, as a
        // failed rewrite of kind 9 is: it is never left in the old unit without a word.
        auto leftUnchanged = [&](const std::string& why) {
            KST_LOG(0, "C647", "Overlay job: session %d's file was left unchanged: %s", s.id, why.c_str());
            s.SetDataWriteFailed(true);
        };
        std::vector<uint8_t> bytes;
        SessionCalibration stored, live;
        if (const platform::FileResult read = ReadDatabaseFile(path, 4096, bytes); !read) {
            leftUnchanged(read.message());
            return;
        }
        if (!ParseCalibration(bytes, stored)) {
            leftUnchanged(path + platform::FormatC(": not a calibration file (%zu bytes)", bytes.size()));
            return;
        }
        platform::RecursiveLock* lock = sources_->EngineLock(s.source);
        bool haveLive = false;
        if (lock != nullptr) {
            platform::ScopedLock g(*lock);
            haveLive = sources_->GetCalibration(s.source, live);
        }
        if (!haveLive) {
            leftUnchanged(path + ": the session's source has no calibration");
            return;
        }
        // The stored reference lengths are in the file's old unit: they follow the unit change as
        // the live source's lengths did.
        const int newUnits = live.units != 0 ? 1 : 0, oldUnits = stored.units != 0 ? 1 : 0;
        double factor = 1.0;
        if (oldUnits == 1 && newUnits == 0) factor = 2.54;
        if (oldUnits == 0 && newUnits == 1) factor = 1.0 / 2.54;
        stored.numUnits *= factor;
        stored.numHorizUnits *= factor;
        stored.numVertUnits *= factor;
        stored.useCalibration = live.useCalibration;
        stored.units = newUnits;
        stored.calibrationType = live.calibrationType;
        stored.barsColour = live.barsColour;
        const platform::FileResult r = WriteWithRetries(path, EncodeCalibration(stored));
        if (!r) leftUnchanged(r.message());
        return;
    }
    default: break;
    }
    // Kinds 1 to 8 change a scene file record by record; sessions whose file does not fit the live
    // arena any more are passed over.
    if (s.DataFlagA() || s.DataWriteFailed() || s.dataFile.empty()) return;
    // A file that cannot be read is passed over without change.
    const std::string path = folder + s.dataFile;
    SceneFile scene;
    if (LoadSceneFile(path, s, scene) != SceneRead::kRead) return;
    SceneFile live;
    if (platform::RecursiveLock* lock = sources_->EngineLock(s.source)) {
        platform::ScopedLock g(*lock);
        live = SceneOf(sources_->Arena(s.source));
    }
    if (!ChangeScene(kind, scene, live, zone, shape)) {
        s.SetDataFlagA(true);
        return;
    }
    const platform::FileResult r = WriteWithRetries(path, EncodeSceneFile(scene));
    if (!r) {
        KST_LOG(0, "C647", "Overlay job: session %d's file was left unchanged: %s", s.id, r.message().c_str());
        s.SetDataWriteFailed(true);
    }
}

} // namespace kst
