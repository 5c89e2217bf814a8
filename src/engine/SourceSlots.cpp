/*
 * Keeps the table of video source slots, each owning one engine, its media graph and two frame
 * events, and answers questions about the sources as a group. Slots are built and initialised
 * before they enter the table, and on removal they leave it under the table lock but are destroyed
 * after the lock is released. The group queries walk the table through EngineOf or Slot, which
 * give null for an absent slot, and combine that with the in-use flags and VideoConfig. Queries
 * that begin with "All" or "No" are therefore true when nothing qualifies, unless they test for
 * that case first.
 */
#include "engine/SourceSlots.h"

#include "engine/playback/FileFrameReader.h"

#include "engine/EngineServices.h"
#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "engine/camera/SourceMediaGraph.h"
#include "engine/VisualizStruct.h"

namespace kst {

// The array owns the slots; a null entry means that no slot has been created at that index.
std::array<std::unique_ptr<VideoSourceSlot>, kMaxSources> SourceSlots;
int32_t SourceCount = 0;
KST_VIDEO_SRC_CONFIG VideoConfig = kConfigFiles;
SlotInUseFlags CameraSlotInUse;
SlotInUseFlags FileSlotInUse;
std::atomic<int32_t> ActiveCameraCount{0};
// A count kept beside FileSlotInUse, not derived on reading: after a change of the flags it is
// stale until RecountFileSources runs.
std::atomic<int32_t> ActiveFileCount{0};
std::atomic<int32_t> SelectedSource{0};
std::atomic<uint32_t> TargetFrame{0};
int32_t DisplayDivisor = 1;

platform::RecursiveLock& SourceTableLock()
{
    // A function-local static is built on first use, so the lock is ready even for a caller that
    // runs during static initialisation.
    static platform::RecursiveLock lock;
    return lock;
}

// The pointer is borrowed: the slot keeps ownership, so it must not be deleted or kept past the
// slot's destruction. A bad index and an empty slot both give null, which lets callers pass -1
// from a failed search.
SourceEngine* EngineOf(int index)
{
    if (index < 0 || index >= kMaxSources || !SourceSlots[static_cast<size_t>(index)]) {
        return nullptr;
    }
    return SourceSlots[static_cast<size_t>(index)]->Engine();
}

VideoSourceSlot* CreateSourceSlot(int index, platform::ReceiverId mainWindow, uint64_t viewWindow, int width,
                                  int height)
{
    if (index < 0 || index >= kMaxSources) {
        return nullptr;
    }
    auto slot = std::make_unique<VideoSourceSlot>();
    // Init runs on the local slot, so the table never shows a slot whose engine is not yet made.
    slot->Init(mainWindow, viewWindow, width, height, index);
    platform::ScopedLock g(SourceTableLock());
    SourceSlots[static_cast<size_t>(index)] = std::move(slot);
    return SourceSlots[static_cast<size_t>(index)].get();
}

void DestroySourceSlot(int index)
{
    if (index < 0 || index >= kMaxSources) {
        return;
    }
    // The frame thread is stopped before the slot is taken out, and outside the table lock, so
    // that a thread needing that lock to finish is not blocked by this call.
    EngineThreads::Instance().StopFrameThread(index);
    // Declared outside the inner block on purpose: the slot is destroyed at the end of the
    // function, when the table lock is already released.
    std::unique_ptr<VideoSourceSlot> doomed;
    {
        platform::ScopedLock g(SourceTableLock());
        doomed = std::move(SourceSlots[static_cast<size_t>(index)]);
    }
}

void DestroyAllSourceSlots()
{
    EngineThreads::Instance().Shutdown();
    std::array<std::unique_ptr<VideoSourceSlot>, kMaxSources> doomed;
    {
        platform::ScopedLock g(SourceTableLock());
        // Swapping with an array of null pointers empties the whole table in one locked step; the
        // slots then live only in the local array.
        doomed.swap(SourceSlots);
    }
    // Source 0 goes last: its teardown releases the process-wide outputs the others may still use.
    for (int i = kMaxSources - 1; i >= 0; --i) {
        doomed[static_cast<size_t>(i)].reset();
    }
}

// ---- VideoSourceSlot

VideoSourceSlot::VideoSourceSlot()
    : frameDoneEvent(std::make_unique<platform::Event>(false, false)),
      frameStartEvent(std::make_unique<platform::Event>(false, false))
{
}

VideoSourceSlot::~VideoSourceSlot()
{
    // The explicit resets fix the teardown order whatever the order of the members: the graph goes
    // while the engine still exists, and the two events outlive both.
    mediaGraph.reset();
    engine.reset();
    frameDoneEvent.reset();
    frameStartEvent.reset();
}

void VideoSourceSlot::Init(platform::ReceiverId main, uint64_t view, int w, int h, int i)
{
    index = i;
    mainWindow = main;
    viewWindow = view;
    width = w;
    height = h;
    // A divisor of zero or less counts as 1, which avoids a division by zero. The division drops
    // the remainder: width 721 with divisor 2 gives 360.
    displayWidth = w / (DisplayDivisor > 0 ? DisplayDivisor : 1);
    displayHeight = h / (DisplayDivisor > 0 ? DisplayDivisor : 1);
    engine = std::make_unique<SourceEngine>();
    // The window is set before the engine's Init, so it is already known while Init runs.
    engine->mainWindow = main;
    engine->Init(i, w, h);
    ready = 1;
}

// The display size is taken as given here, not worked out from DisplayDivisor as in Init, so the
// caller has to supply a matching pair.
void VideoSourceSlot::SetFrameSize(int w, int h, int dw, int dh, bool keepZones)
{
    width = w;
    height = h;
    displayWidth = dw;
    displayHeight = dh;
    if (engine) {
        // The engine is resized under its own lock, so code holding that lock does not see the
        // frame size change midway.
        platform::ScopedLock g(engine->Lock());
        engine->Resize(w, h, keepZones);
    }
}

void VideoSourceSlot::SetWindows(platform::ReceiverId main, uint64_t view)
{
    mainWindow = main;
    viewWindow = view;
    if (engine) {
        engine->mainWindow = main;
        // Takes up the current shared renderer again, which ViewDestroyed had taken away from the
        // engine's tools.
        engine->Tools().renderer = Services().renderer;
    }
}

void VideoSourceSlot::ViewDestroyed()
{
    if (engine) {
        // The renderer pointer is dropped with the view; the engine itself stays and can be given
        // a new view through SetWindows.
        engine->Tools().renderer = nullptr;
    }
    mainWindow = 0;
    viewWindow = 0;
}

void VideoSourceSlot::SetKind(int k)
{
    kind = k;
    if (engine) {
        engine->SetKind(k);
    }
}

void VideoSourceSlot::SetRole(int r)
{
    if (engine) {
        engine->SetRole(r);
    }
}

bool VideoSourceSlot::IsTrackingSource() const { return engine && engine->role == kRoleTracking; }

// A camera source takes the rate as well: its camera runs at the engine's nominal rate from its
// next start, so the global frame rate reaches the cameras and their recordings.
void VideoSourceSlot::SetNominalFrameRate(int rate)
{
    // A rate of zero or less is ignored and the engine keeps the rate it had.
    if (engine && rate > 0) {
        engine->SetNominalFrameRate(rate);
    }
}

void VideoSourceSlot::SetSyncPulseInterval2(int count)
{
    if (engine) {
        engine->syncInterval2 = count;
    }
}

void VideoSourceSlot::RunCameraCommand()
{
    if (cameraRestart) {
        cameraRestart();
    }
}

void VideoSourceSlot::ResetEventZoneStates()
{
    if (!engine) {
        return;
    }
    // The lock covers both reading the zone count and passing it on, so the event set gets a
    // number that still holds. A missing arena counts as zero zones.
    platform::ScopedLock g(engine->Lock());
    const int zones = engine->Arena() != nullptr ? engine->Arena()->ZoneCount() : 0;
    if (SourceEventSet* set = engine->EventSet()) {
        set->UpdateEventsZoneCount(zones);
    }
}

// Puts the source back to its start settings in a fixed order; the branch taken in the second step
// depends on the slot's kind, so SetKind has to come first. Without an engine nothing is done.
void VideoSourceSlot::LoadFactoryDefaults()
{
    if (!engine) {
        return;
    }
    SourceEngine& e = *engine;
    // 1. Outputs and the speed window (the setter raises 0 to one frame period).
    e.SetSendingCoords(1);
    e.SetOutputDvt(false);
    e.SetOutputAvi(true);
    e.SetSpeedWindow(0.0);
    e.SetPhotometryFrameRate();
    // 2-3. The capture helper's restart and the playback rewind by the kind of the source.
    if (kind == kSourceNone) {
        // The lock-step barrier must never wait for an unused slot.
        if (frameDoneEvent) {
            // The event is auto-reset or manual by its construction, but one Set here is enough to
            // release a wait that would otherwise stay on this slot.
            frameDoneEvent->Set();
        }
    } else if (kind == kSourceFile) {
        if (cameraRestart) {
            cameraRestart();
        }
        // Only a file source passes a playback rewind to the graph reset; the other kinds go
        // through the call below with an empty callback.
        ResetMediaGraphToDefaults(mediaGraph.get(), kind, [&] { ResetPlayback(e); });
    } else if (kind == kSourceCamera) {
        e.CloseVideoFile(true);
    }
    if (kind != kSourceFile) {
        ResetMediaGraphToDefaults(mediaGraph.get(), kind, {});
    }
    // 4. The recorder: rate, names, quality 4 (2,000,000 bits per second) and its second rate.
    e.SetRecorderFrameRate(e.frameRate);
    e.ResetRecorderFileNames();
    e.SetMpegQuality(4);
    e.SetDefaultBitRate();
    // 5. Text overlays hidden in the top left corner, green (a zero component is stored as 1).
    e.SetTimecodeVisible(false);
    e.SetTimecodeLocation(1);
    e.SetTimecodeFormat(1);
    e.SetTimecodeColor(0, 255, 0);
    e.SetFrameNumberVisible(false);
    e.SetFileNameVisible(false);
    e.SetFileNameLocation(1);
    e.SetFileNameColor(0, 255, 0);
    e.SetResultsInImage(false);
    // 6. Calibration, trackers, averaged centre, photometry and the display record.
    e.ResetCalibration();
    e.RestartBodyDefaults();
    // Automatic colours are switched on before the LED restart, so the tracker's reset already
    // runs with that setting.
    e.SetLEDAutoColors(true);
    e.RestartLEDDefaults();
    e.RestartMarkerDefaults();
    e.ResetAvCG();
    e.ReattachPhotometry();
    VisualizRecord(index).SetDefaults();
    // 7. Sync pulses.
    e.syncOn = e.syncOn2 = true;
    e.syncInterval = 9;
    e.syncAltOn = e.syncAltOn2 = false;
    e.syncInterval2 = 10;
    e.lastShownEvent = -1;
}

void VideoSourceSlot::StopMediaGraph() { kst::StopMediaGraph(mediaGraph.get()); }

// ---- group queries

namespace {

// VideoConfig decides which flags count. A slot flagged only as a file is not in use under
// kConfigCameras, and under any other configuration than cameras or files no slot is in use.
bool InUse(int i)
{
    if (i < 0 || i >= kMaxSources) {
        return false;
    }
    if (VideoConfig == kConfigCameras) {
        return CameraSlotInUse[static_cast<size_t>(i)] != 0;
    }
    if (VideoConfig == kConfigFiles) {
        return FileSlotInUse[static_cast<size_t>(i)] != 0;
    }
    return false;
}

// Looks at the file flag alone, whatever VideoConfig is; callers that care about the configuration
// test it themselves.
bool FileInUse(int i) { return i >= 0 && i < kMaxSources && FileSlotInUse[static_cast<size_t>(i)] != 0; }

VideoSourceSlot* Slot(int i) { return i >= 0 && i < kMaxSources ? SourceSlots[static_cast<size_t>(i)].get() : nullptr; }

bool PlaysFile(int i)
{
    SourceEngine* e = EngineOf(i);
    return e != nullptr && e->IsFileSource();
}

// Keeps loops inside the table whatever SourceCount holds: a negative count gives 0, one above
// kMaxSources gives kMaxSources. Loops using it skip slots at or beyond the count, even flagged
// ones.
int Bound() { return std::clamp(SourceCount, 0, kMaxSources); }

} // namespace

bool IsSourceSlotInUse(int i) { return InUse(i); }

// No active file gives false, but a configuration other than files gives true; the count is tested
// first, so it wins when both apply. A flagged slot without an engine does not hold the answer
// back.
bool AllFileSourcesOpen()
{
    if (ActiveFileCount == 0) {
        return false;
    }
    if (VideoConfig != kConfigFiles) {
        return true;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (FileInUse(i) && e != nullptr && !e->IsFileSource()) {
            return false;
        }
    }
    return true;
}

bool AllFileSourcesAtTargetFrame()
{
    if (VideoConfig != kConfigFiles) {
        return true;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        // The comparison is for equality, so a source that has run past the target counts as not
        // there, just like one still behind it.
        if (FileInUse(i) && e != nullptr && e->playbackFrame != TargetFrame.load()) {
            return false;
        }
    }
    return true;
}

// Besides answering, it requests a redraw of the selected source. The walk stops at the first
// source before its end: with source 2 selected and source 0 at frame 10 of 100, it returns false
// without reaching the request.
bool AllFileSourcesAtEnd()
{
    if (VideoConfig != kConfigFiles) {
        return true;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (!FileInUse(i) || e == nullptr) {
            continue;
        }
        if (i == SelectedSource.load()) {
            e->displayRequest = true;
            e->Tools().redraw = true;
            e->redrawRequest2 = true;
        }
        // The end is reached when playbackFrame equals or exceeds frameCount, so frame 100 of 100
        // counts as ended.
        if (e->playbackFrame < e->frameCount) {
            return false;
        }
    }
    return true;
}

// Does not test VideoConfig, so flagged file slots count under any configuration.
bool AllFileSourcesStopped()
{
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (FileInUse(i) && e != nullptr && e->playbackState != kStopped) {
            return false;
        }
    }
    return true;
}

bool AllActiveSlotsReady()
{
    if (VideoConfig != kConfigCameras && VideoConfig != kConfigFiles) {
        return true;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        VideoSourceSlot* s = Slot(i);
        // A flagged slot that was never created is passed over; only an existing slot with ready
        // at 0 makes the answer false.
        if (InUse(i) && s != nullptr && s->ready == 0) {
            return false;
        }
    }
    return true;
}

bool NoTrackingSourceSideFileOpen()
{
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        // Auxiliary cameras are left out even when their role is tracking, so their open side
        // files do not affect the answer.
        if (InUse(i) && e != nullptr && e->role == kRoleTracking && !IsAuxiliaryCameraSource(i) &&
            e->IsSideFileOpen()) {
            return false;
        }
    }
    return true;
}

bool AnyFileSourceAtLastFrame()
{
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        // Needs an exact match with frameCount, whereas AllFileSourcesAtEnd also accepts a frame
        // beyond it.
        if (FileInUse(i) && e != nullptr && e->IsFileSource() && e->playbackFrame == e->frameCount) {
            return true;
        }
    }
    return false;
}

bool AnySourceWritesOutput()
{
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (InUse(i) && e != nullptr && (e->outputAvi || e->outputDvt)) {
            return true;
        }
    }
    return false;
}

// Finds a source that plays a file by a known path although its reader has no frame data, which is
// what HasValidVideoFile tests.
bool AnyForeignVideoFileOpen()
{
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (FileInUse(i) && e != nullptr && !e->videoFilePath.empty() && e->IsFileSource() &&
            !e->HasValidVideoFile()) {
            return true;
        }
    }
    return false;
}

bool AnyVideoFileOpen()
{
    if (VideoConfig != kConfigFiles) {
        return false;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        if (FileInUse(i) && PlaysFile(i)) {
            return true;
        }
    }
    return false;
}

bool AnyFileSourceAtTargetFrame()
{
    if (VideoConfig != kConfigFiles) {
        return false;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (FileInUse(i) && e != nullptr && e->IsFileSource() && e->playbackFrame == TargetFrame.load()) {
            return true;
        }
    }
    return false;
}

bool AnyFileSourceBeforeEnd()
{
    if (VideoConfig != kConfigFiles) {
        return false;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        // Compares the shared target, not the source's own position. With target 500 and frame
        // counts of 300 and 800, the second source makes this true.
        if (FileInUse(i) && e != nullptr && TargetFrame.load() < e->frameCount) {
            return true;
        }
    }
    return false;
}

bool NoVideoFileOpen() { return VideoConfig != kConfigFiles || !AnyVideoFileOpen(); }

// The longest open file sets the result: counts of 300 and 1200 give 1200. With no open file, or
// outside the file configuration, it is 0.
uint32_t MaxFileFrameCount()
{
    if (VideoConfig != kConfigFiles) {
        return 0;
    }
    uint32_t most = 0;
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (FileInUse(i) && e != nullptr && e->IsFileSource()) {
            most = std::max(most, e->frameCount);
        }
    }
    return most;
}

// The new count goes into ActiveFileCount; the return value is SourceCount, so read
// ActiveFileCount afterwards for the number of files.
int RecountFileSources()
{
    int n = 0;
    for (int i = 0; i < Bound(); ++i) {
        n += FileSlotInUse[static_cast<size_t>(i)] != 0 ? 1 : 0;
    }
    ActiveFileCount = n;
    return SourceCount;
}

int RecountActiveFileSources()
{
    if (VideoConfig != kConfigFiles) {
        return 0;
    }
    // Called for its effect on ActiveFileCount, which is then returned in place of the call's own
    // result.
    RecountFileSources();
    return ActiveFileCount;
}

// Gives the lowest flagged index or -1. It trusts ActiveFileCount, so while that is 0 the result
// is -1 even if flags are set.
int FirstActiveFileSource()
{
    if (ActiveFileCount <= 0) {
        return -1;
    }
    for (int i = 0; i < kMaxSources; ++i) {
        if (FileSlotInUse[static_cast<size_t>(i)] != 0) {
            return i;
        }
    }
    return -1;
}

int FirstSourceWithOpenFile()
{
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (FileInUse(i) && e != nullptr && !e->videoFilePath.empty() && e->IsFileSource()) {
            return i;
        }
    }
    return -1;
}

// Searches downwards from the source count, so the highest index wins; with files open in slots 0
// and 2 and a count of 3, the result is 2.
int LastSourceWithOpenFile()
{
    for (int i = Bound() - 1; i >= 0; --i) {
        if (FileInUse(i) && PlaysFile(i)) {
            return i;
        }
    }
    return -1;
}

int LastCameraSource()
{
    if (ActiveCameraCount < 1) {
        return -1;
    }
    for (int i = kMaxSources - 1; i >= 0; --i) {
        if (CameraSlotInUse[static_cast<size_t>(i)] != 0) {
            return i;
        }
    }
    return -1;
}

bool FirstFileSourceRecordFolderExists()
{
    if (VideoConfig != kConfigFiles || ActiveFileCount <= 0) {
        return false;
    }
    const int first = FirstActiveFileSource();
    // The index is checked before the service is asked, so the callback never receives -1; an
    // unset callback gives false.
    return first >= 0 && Services().recordFolderExists && Services().recordFolderExists(first);
}

bool IsFirstFileSourceInRetrackMode()
{
    if (VideoConfig != kConfigFiles || ActiveFileCount <= 0) {
        return false;
    }
    // No separate check for -1 is needed, because EngineOf turns it into null.
    SourceEngine* e = EngineOf(FirstActiveFileSource());
    return e != nullptr && e->retrack;
}

// Gives the count of the first source in use that has events, not a sum: counts of 0, 3 and 5 give
// 3.
int FirstSourceEventCount()
{
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (InUse(i) && e != nullptr && e->GetEventCount() > 0) {
            return e->GetEventCount();
        }
    }
    return 0;
}

bool AnySourceHasEvents() { return FirstSourceEventCount() > 0; }

bool IsTrackingSource(int i)
{
    SourceEngine* e = EngineOf(i);
    return e != nullptr && e->role == kRoleTracking && !IsAuxiliaryCameraSource(i);
}

// Tests the role alone, so an auxiliary camera with the tracking role passes here but not in
// IsTrackingSource.
bool IsTrackingSourceAllowed(int i)
{
    SourceEngine* e = EngineOf(i);
    return e != nullptr && e->role == kRoleTracking;
}

// With no service set, no source counts as auxiliary.
bool IsAuxiliaryCameraSource(int i) { return Services().isAuxiliaryCamera && Services().isAuxiliaryCamera(i); }

int FirstAuxiliaryCameraSource()
{
    for (int i = 0; i < Bound(); ++i) {
        if (IsAuxiliaryCameraSource(i)) {
            return i;
        }
    }
    return -1;
}

bool AnyAuxiliaryCameraSource() { return FirstAuxiliaryCameraSource() != -1; }

bool NoSlotsCreated()
{
    for (const auto& s : SourceSlots) {
        if (s) {
            return false;
        }
    }
    return true;
}

void NotifyCameraSources()
{
    for (int i = 0; i < Bound(); ++i) {
        VideoSourceSlot* s = Slot(i);
        // The engine is required even though the flush belongs to the slot, because the lock taken
        // next lives in the engine.
        if (s == nullptr || !s->engine || s->kind != kSourceCamera) {
            continue;
        }
        // Held for the whole flush and released at the end of each pass, so no two engines are
        // locked by this loop at once.
        platform::ScopedLock g(s->engine->Lock());
        if (s->cameraFlush) {
            s->cameraFlush();
        }
    }
}

} // namespace kst

namespace kst {

// Derives each slot's kind from VideoConfig and the matching flag. A slot flagged as both camera
// and file follows the configuration.
void ApplyStartKinds()
{
    for (int i = 0; i < Bound(); ++i) {
        VideoSourceSlot* s = Slot(i);
        if (s == nullptr) {
            continue;
        }
        int kind = kSourceNone;
        if (VideoConfig == kConfigCameras && CameraSlotInUse[static_cast<size_t>(i)] != 0) {
            kind = kSourceCamera;
        } else if (VideoConfig == kConfigFiles && FileSlotInUse[static_cast<size_t>(i)] != 0) {
            kind = kSourceFile;
        }
        // Also called for unused slots, so a kind left from an earlier configuration is replaced
        // by kSourceNone.
        s->SetKind(kind);
    }
}

} // namespace kst
