// The session data files against the live sources: scene and calibration files written from and
// applied to the source a session was recorded from, the photometry fibres of a session, and the
// per-overlay operations the sessions view and the main frame call.
#include <sys/stat.h>

#include "experiments/DatabaseFiles.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace kst {

namespace {

// False for a folder as well as for a path that does not exist.
bool IsFilePath(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A path made of a folder and a stored name; an empty name names no file.
bool NamesFile(const std::string& path) { return !path.empty() && path.back() != '/'; }

// Applies the stored shape records to owner's shapes: a record of another type than the live
// shape, and a polygon with another vertex count, is passed over.
void ApplyShapes(KST_BasicZOI& owner, const std::vector<SceneShape>& records, int frameWidth, int frameHeight)
{
    // Records and live shapes are paired by position. Passing one over does not shift the rest: if
    // record 1 does not match, record 2 still goes to shape 2.
    for (size_t k = 0; k < records.size(); ++k) {
        KST_Shape* live = owner.ShapeAt(static_cast<int>(k));
        const SceneShape& r = records[k];
        if (live == nullptr || live->Type() != r.type) continue;
        if (r.type == kShapeFreehand) {
            if (r.vertices.size() != static_cast<size_t>(live->VertexCount())) continue;
            // The new shape takes the stored vertices but keeps the live angle and operation. The
            // other types take the stored angle, and their stored operation is not applied either.
            auto f = FreehandFromOutline(live->sourceIndex, live->angle, live->operation, r.vertices);
            // A stored outline that makes no shape leaves the live one in place.
            if (f == nullptr) continue;
            f->selected = false;
            // The old shape is replaced here, so live must not be used after this line.
            owner.ReplaceShape(static_cast<int>(k), std::move(f));
        } else {
            live->x = r.x;
            live->y = r.y;
            live->halfWidth = r.halfWidth;
            live->halfHeight = r.halfHeight;
            live->angle = r.angle;
            live->selected = false;
            live->Recompute();
        }
        // Reached for applied records alone, since the continues above jump past it. The owner's
        // outline and bounds are thus up to date after each change.
        owner.RebuildOutline();
        owner.ComputeBounds(frameWidth, frameHeight);
    }
    // The selection is dropped even if no record was applied.
    owner.selectedShape = -1;
}

} // namespace

bool KST_ExperimentList::WriteSessionScene(const std::string& path, KST_Trial& s)
{
    SceneFile scene;
    // The arena is copied under the engine lock and written to disk after the lock is released, so
    // a slow disk does not hold up the engine. A source without a lock gives an empty scene, which
    // is still written, as the single number 0.
    if (platform::RecursiveLock* lock = sources_->EngineLock(s.source)) {
        platform::ScopedLock g(*lock);
        scene = SceneOf(sources_->Arena(s.source));
    }
    const platform::FileResult r = NamesFile(path) ? WriteDatabaseFile(path, EncodeSceneFile(scene))
                                                   : platform::FileResult::Fail(path + ": no file name");
    if (!r) {
        KST_LOG(0, "C644", "Cannot write %s", r.message().c_str());
        s.SetDataWriteFailed(true);
        return false;
    }
    // A completed write also clears flags that an earlier attempt left on the session.
    s.ClearDataFlags();
    return true;
}

// Applies the scene step by step and stops at the first part that does not fit. What was applied
// before that stays: if the second of three zones has another kind, the first is changed and the
// other two are not. The result is then false and flag A is set on the session.
bool KST_ExperimentList::ApplyScene(const SceneFile& scene, int source, KST_Trial& s)
{
    platform::RecursiveLock* lock = sources_->EngineLock(source);
    if (lock == nullptr) return false;
    // Held to the end, so that the counts compared, the frame size and the shapes changed belong
    // to the same state of the arena.
    platform::ScopedLock g(*lock);
    KST_Arena* arena = sources_->Arena(source);
    const int w = sources_->FrameWidth(source), h = sources_->FrameHeight(source);
    bool fits = arena != nullptr && static_cast<int>(scene.arenaShapes.size()) == arena->ShapeCount();
    if (fits) ApplyShapes(*arena, scene.arenaShapes, w, h);
    // Comes after the arena's own shapes, so a scene with a different number of zones can still
    // have updated the arena outline.
    fits = fits && static_cast<int>(scene.zones.size()) == arena->ZoneCount();
    for (size_t i = 0; fits && i < scene.zones.size(); ++i) {
        KST_BasicZOI& zone = *arena->ZoneAt(static_cast<int>(i));
        const SceneZone& z = scene.zones[i];
        // A zone stored with another kind, or another number of shapes, does not describe this
        // zone: the rest of the file is not applied.
        fits = z.kind == zone.Kind() && static_cast<int>(z.shapes.size()) == zone.ShapeCount();
        if (fits) ApplyShapes(zone, z.shapes, w, h);
    }
    if (!fits) s.SetDataFlagA(true);
    // Sent for a scene that did not fit too, because part of it may have been applied.
    sources_->ArenaChanged(source);
    return fits;
}

// Tells a file that could not be read from one that was read but is damaged. The damaged case is
// flagged and logged here; the missing case is left to the callers, which set the write-failed
// flag for it.
KST_ExperimentList::SceneRead KST_ExperimentList::LoadSceneFile(const std::string& path, KST_Trial& s,
                                                                SceneFile& out)
{
    std::vector<uint8_t> bytes;
    if (!NamesFile(path) || !ReadDatabaseFile(path, kMaxSceneFileBytes, bytes)) return SceneRead::kMissing;
    std::string error;
    if (!ParseSceneFile(bytes, out, error)) {
        KST_LOG(0, "C646", "Session %d: the scene file %s is damaged (%s)", s.id, path.c_str(), error.c_str());
        s.SetDataFlagA(true);
        return SceneRead::kDamaged;
    }
    return SceneRead::kRead;
}

bool KST_ExperimentList::ReadSessionScene(const std::string& path, KST_Trial& s)
{
    SceneFile scene;
    const SceneRead read = LoadSceneFile(path, s, scene);
    if (read == SceneRead::kMissing) s.SetDataWriteFailed(true);
    if (read != SceneRead::kRead) return false;
    // A scene stored without an arena counts as read and leaves the live arena alone.
    if (scene.hasArena <= 0) return true;
    return ApplyScene(scene, s.source, s);
}

// Compares counts and changes nothing in the arena. Zone kinds are not compared, so a scene that
// passes here can still be stopped by ApplyScene.
void KST_ExperimentList::CheckSessionScene(const std::string& path, KST_Trial& s, bool withZones)
{
    SceneFile scene;
    const SceneRead read = LoadSceneFile(path, s, scene);
    if (read == SceneRead::kMissing) s.SetDataWriteFailed(true);
    if (read != SceneRead::kRead || scene.hasArena <= 0) return;
    platform::RecursiveLock* lock = sources_->EngineLock(s.source);
    if (lock == nullptr) return;
    platform::ScopedLock g(*lock);
    const KST_Arena* arena = sources_->Arena(s.source);
    if (arena != nullptr && static_cast<int>(scene.arenaShapes.size()) != arena->ShapeCount()) {
        s.SetDataFlagA(true);
        return;
    }
    if (!withZones) return;
    // Without an arena the zone count is 0. A scene that has zones is then flagged and left at the
    // next test, and one without zones does not enter the loop, so arena is not null where the
    // loop uses it.
    const int zones = arena != nullptr ? arena->ZoneCount() : 0;
    if (static_cast<int>(scene.zones.size()) != zones) {
        s.SetDataFlagA(true);
        return;
    }
    for (size_t i = 0; i < scene.zones.size(); ++i) {
        if (static_cast<int>(scene.zones[i].shapes.size()) != arena->ZoneAt(static_cast<int>(i))->ShapeCount()) {
            s.SetDataFlagA(true);
            return;
        }
    }
}

bool KST_ExperimentList::WriteSessionCalibration(const std::string& path, KST_Trial& s)
{
    SessionCalibration c;
    bool have = false;
    if (platform::RecursiveLock* lock = sources_->EngineLock(s.source)) {
        platform::ScopedLock g(*lock);
        have = sources_->GetCalibration(s.source, c);
    }
    // Starts as a failure, so a source without calibration and a path without a file name take the
    // same way to the log and the flag as a failed write.
    platform::FileResult r = platform::FileResult::Fail(path + ": the source has no calibration");
    if (have && NamesFile(path)) r = WriteDatabaseFile(path, EncodeCalibration(c));
    if (!r) {
        KST_LOG(0, "C644", "Cannot write %s", r.message().c_str());
        s.SetDataWriteFailed(true);
    }
    return r.ok();
}

// Failures are reported by the result and, for a short file, the log; unlike the scene reader it
// sets no flag on the session.
bool KST_ExperimentList::ReadSessionCalibration(const std::string& path, KST_Trial& s)
{
    std::vector<uint8_t> bytes;
    SessionCalibration c;
    // The limit of 4096 bytes is far above the 85 of the layout and keeps a wrong file from being
    // loaded whole.
    if (!NamesFile(path) || !ReadDatabaseFile(path, 4096, bytes)) return false;
    if (!ParseCalibration(bytes, c)) {
        KST_LOG(0, "C646", "Session %d: the calibration file %s is too short (%zu bytes)", s.id, path.c_str(),
                bytes.size());
        return false;
    }
    // Taken after the file has been read and parsed, so the engine does not wait for the disk.
    platform::RecursiveLock* lock = sources_->EngineLock(s.source);
    if (lock == nullptr) return false;
    platform::ScopedLock g(*lock);
    sources_->SetCalibration(s.source, c);
    return true;
}

// Builds live zones from a parsed head. It takes no lock itself: the caller has to hold the engine
// lock of the source, as LoadSessionPhotometryData does.
bool KST_ExperimentList::ReadPhotometryZones(int source, const PhotometryHead& head)
{
    KST_Arena* arena = sources_->CreateArena(source);
    if (arena == nullptr) return false;
    const bool tracking = sources_->IsTrackingSource(source);
    const bool photometry = sources_->IsPhotometrySource(source);
    const int w = sources_->FrameWidth(source), h = sources_->FrameHeight(source);
    for (size_t i = 0; i < head.zones.size(); ++i) {
        const PhotometryZone& r = head.zones[i];
        auto owned = std::make_unique<KST_BasicZOI>(source);
        KST_BasicZOI* zone = owned.get();
        // The arena owns the zone from here on, and the raw pointer serves to fill it in. When the
        // arena refuses a zone, the remaining fibres are left out and the call still returns true.
        if (!arena->AddZone(std::move(owned))) break;
        zone->id = r.number;
        // The number is the file's: any int, so the shown one is counted in 64 bits.
        const long long shown = static_cast<long long>(r.number) + 1;
        // Source 1 with stored number 4 gives "ZS2.5" and "Zone 5" for tracking, "F5" and "Fiber
        // 5" for photometry. Tracking wins if both hold, and a source that is neither keeps the
        // names the zone was created with.
        if (tracking) {
            zone->shortName = platform::FormatC("ZS%d.%lld", source + 1, shown);
            zone->labelName = platform::FormatC("Zone %lld", shown);
        } else if (photometry) {
            zone->shortName = platform::FormatC("F%lld", shown);
            zone->labelName = platform::FormatC("Fiber %lld", shown);
        }
        zone->name = r.name;
        zone->SetOutlineColor(ZoneColor::FromRgb(r.outline[0], r.outline[1], r.outline[2], 255));
        zone->SetFillColor(ZoneColor::FromRgb(r.fill[0], r.fill[1], r.fill[2], 255));
        zone->outlineOn = r.outlineShown;
        zone->fillOn = r.fillShown;
        zone->grouped = r.grouped;
        zone->hidden = r.hidden;
        zone->timeThreshold = r.threshold;
        zone->transparency = arena->transparency;
        // Windows are assigned by the fibre's position in the file, not by its stored number.
        sources_->SetFiberWindows(source, static_cast<int>(i), r.windows);
        // The shapes belong to this fibre of this source, whatever source the record names.
        for (const PhotometryShape& p : r.shapes) {
            // An operation outside 0 to 3 drops this shape and keeps the rest of the fibre.
            if (p.operation < 0 || p.operation > 3) continue;
            SceneShape s;
            // Maps the chunk ids to the scene types, 10025 to 0 for a circle up to 10028 to 3 for
            // freehand, so that MakeSceneShape can build both kinds of record.
            s.type = p.id - 10025;
            s.operation = p.operation;
            s.x = p.x;
            s.y = p.y;
            s.halfWidth = p.halfWidth;
            s.halfHeight = p.halfHeight;
            s.angle = p.angle;
            for (const auto& q : p.points) s.vertices.push_back({q.first, q.second});
            std::unique_ptr<KST_Shape> shape = MakeSceneShape(source, s);
            if (shape == nullptr) continue;
            // Read before AddShape, so the count is the index this shape will get. Shapes passed
            // over above leave no gap in the numbering.
            shape->shapeIndex = zone->ShapeCount();
            shape->owner = static_cast<int>(i) + 1;
            shape->handleMargin = zone->HandleMargin();
            shape->selected = false;
            shape->Recompute();
            zone->AddShape(std::move(shape));
        }
        zone->RebuildOutline();
        zone->ComputeBounds(w, h);
        zone->selectedShape = -1;
    }
    sources_->ArenaChanged(source);
    return true;
}

// ------------------------------------------------------------------ per-overlay operations

std::string KST_ExperimentList::SessionSceneFolder(const KST_Experiment& e) const
{
    // An empty result means that the experiment keeps no scene files; callers test for it before
    // they add a file name.
    if (e.IsVersion411()) return ExperimentFolder(e);
    if (e.IsVersionAtLeast412()) return CurrentOverlayFolder();
    return {};
}

void KST_ExperimentList::LoadSessionOverlayData(int i)
{
    const KST_Experiment* e = CurrentExperiment();
    // Narrower than LoadOpenedSessionData, which also reads the scene of a 4.11 experiment.
    if (e != nullptr && e->IsVersionAtLeast412()) LoadOpenedSessionData(i);
}

void KST_ExperimentList::LoadOpenedSessionData(int i)
{
    KST_Experiment* e = CurrentExperiment();
    if (e == nullptr || i < 0 || i >= static_cast<int>(e->sessions.size())) return;
    KST_Trial& s = *e->sessions[static_cast<size_t>(i)];
    const std::string folder = SessionSceneFolder(*e);
    if (folder.empty()) return;
    // The list's lock is taken first and the engine lock inside the calls below. OpenSessionData
    // and SaveSessionCalibration keep the same order; taking the two the other way round elsewhere
    // could deadlock.
    platform::ScopedLock g(lock_);
    if (!ValidSource(s.source)) return;
    ReadSessionScene(folder + s.dataFile, s);
    // Runs whatever became of the scene, so a missing or damaged scene file does not keep the
    // calibration from being applied.
    if (e->IsVersionAtLeast412()) ReadSessionCalibration(folder + s.dataFile2, s);
}

bool KST_ExperimentList::LoadSessionPhotometryData(int i)
{
    KST_Experiment* e = CurrentExperiment();
    if (e == nullptr || i < 0 || i >= static_cast<int>(e->sessions.size())) return false;
    const KST_Trial& s = *e->sessions[static_cast<size_t>(i)];
    const size_t at = s.photometryTrackFile.find(".vqpt");
    // The name needs at least one character before ".vqpt"; a bare extension names no recording.
    if (s.photometryTrackFile.empty() || at == std::string::npos || at == 0) return false;
    const int p = s.photometrySource;
    if (!ValidSource(p)) return false;
    const std::string path = ExperimentFolder(*e) + s.photometryTrackFile;
    // The head is read and checked whole before the live arena is touched: a damaged file or one
    // of another layout leaves the photometry source as it was.
    std::FILE* raw = nullptr;
    uint64_t size = 0;
    if (!IsFilePath(path) || !platform::OpenRegularFile(path, UINT64_C(1) << 42, &raw, &size)) return false;
    // Reads no more than the head limit: a 3 GiB recording takes a buffer of 64 MiB, and a smaller
    // file is read whole.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(size, kMaxPhotometryHeadBytes)));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), raw) == bytes.size();
    // Closed before the results are looked at, so none of the returns below leaves the file open.
    std::fclose(raw);
    PhotometryHead head;
    std::string error;
    if (!read || !ParsePhotometryHead(bytes, head, error)) {
        KST_LOG(0, "C646", "Session %d: the photometry data file %s is damaged (%s)", s.id, path.c_str(),
                read ? error.c_str() : "read error");
        return false;
    }
    // Another layout is not damage: it is refused without a log entry, and the arena stays
    // untouched.
    if (head.layoutVersion != 1) return false;
    platform::RecursiveLock* lock = sources_->EngineLock(p);
    if (lock == nullptr) return false;
    platform::ScopedLock g(*lock);
    return ReadPhotometryZones(p, head);
}

// Writes the live scene of the session's source into the session's file; nothing is read back. It
// needs a current session as well as a valid index.
void KST_ExperimentList::OpenSessionData(int i)
{
    KST_Experiment* e = CurrentExperiment();
    if (e == nullptr || curSession_ < 0 || i < 0 || i >= static_cast<int>(e->sessions.size())) return;
    KST_Trial& s = *e->sessions[static_cast<size_t>(i)];
    const std::string folder = SessionSceneFolder(*e);
    if (folder.empty()) return;
    platform::ScopedLock g(lock_);
    if (ValidSource(s.source)) WriteSessionScene(folder + s.dataFile, s);
}

void KST_ExperimentList::SaveSessionCalibration(int i)
{
    KST_Experiment* e = CurrentExperiment();
    // Older experiments are turned away because the calibration file belongs to the overlay
    // folder, which they do not use.
    if (e == nullptr || i < 0 || i >= static_cast<int>(e->sessions.size()) || !e->IsVersionAtLeast412()) return;
    KST_Trial& s = *e->sessions[static_cast<size_t>(i)];
    const std::string folder = CurrentOverlayFolder();
    if (folder.empty()) return;
    platform::ScopedLock g(lock_);
    if (ValidSource(s.source)) WriteSessionCalibration(folder + s.dataFile2, s);
}

ExperimentListAccess::SceneCheck KST_ExperimentList::CheckSessionScenes(bool withZones)
{
    SceneCheck result;
    KST_Experiment* e = CurrentExperiment();
    if (e == nullptr || !e->IsVersionAtLeast412()) return result;
    const std::string folder = CurrentOverlayFolder();
    for (auto& sp : e->sessions) {
        KST_Trial& s = *sp;
        // Flags from an earlier check or load are cleared first, so the totals describe this run.
        s.ClearDataFlags();
        // Taken anew for each session, which lets other threads in between two file checks.
        platform::ScopedLock g(lock_);
        if (ValidSource(s.source)) {
            // With no overlay folder there is nothing to look for, so a session with a valid
            // source counts as missing.
            if (folder.empty()) {
                s.SetDataWriteFailed(true);
            } else {
                CheckSessionScene(folder + s.dataFile, s, withZones);
            }
        }
        result.unreadable += s.DataFlagA() ? 1 : 0;
        result.missing += s.DataWriteFailed() ? 1 : 0;
    }
    return result;
}

bool KST_ExperimentList::ViewsDifferFromCameras(const std::function<bool(int)>& propertyWindowOpen,
                                                const std::function<bool(int)>& videoViewOpen) const
{
    const int n = std::min(sources_->ActiveSourceCount(), kMaxSources);
    for (int s = 0; s < n; ++s) {
        const bool property = propertyWindowOpen(s), view = videoViewOpen(s);
        // A camera with a session should have both its windows open, one without a session
        // neither. For example, a property window alone makes a difference in both cases, and the
        // first camera that differs decides the answer.
        if (cameraSessions_[static_cast<size_t>(s)] != 0 ? !(property && view) : (property || view)) return true;
    }
    return false;
}

} // namespace kst
