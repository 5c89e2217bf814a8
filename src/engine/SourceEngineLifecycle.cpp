// Construction, initialisation, frame geometry, resizing and teardown of a source engine.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

#include "engine/EngineServices.h"
#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "photometry/PhotometryTrackFile.h"
#include "engine/StripeOps.h"
#include "engine/VisualizStruct.h"
#include "foundation/ZeroedMemory.h"
#include "events/GlobalEvents.h"
#include "foundation/MorvLog.h"
#include "foundation/ProcessorInfo.h"
#include "foundation/SqrtTable.h"
#include "platform/Random15.h"
#include "recording/LegacyFrameFileSlots.h"

namespace kst {

// The service table is built on the first call and shared by all engines. It is returned by
// reference, so a factory entered once is seen by each later caller.
EngineServices& Services()
{
    static EngineServices services;
    return services;
}

// Each strip count is width times height divided by 16, for example 384 * 20 / 16 = 480 for the
// large time code. Change a box size and its strip count together.
OverlayBoxes OverlayBoxesFor(int width, int hardwareKind)
{
    // Hardware kinds 6 and 7 count as small up to a width of 376, others up to 320. A 352 wide
    // frame therefore gets small boxes on kind 6 and large ones on kind 0.
    const int limit = (hardwareKind == 6 || hardwareKind == 7) ? 376 : 320;
    const bool small = width <= limit;
    OverlayBoxes b;
    if (small) {
        b.timeCodeWidth = 240;
        b.timeCodeHeight = 16;
        b.timeCodeStrip = 240;
        b.fileNameWidth = 240;
        b.fileNameHeight = 16;
        b.fileNameStrip = 240;
        b.photoWidth = 320;
        b.photoHeight = 160;
        b.photoStripBlocks = 3200;
    } else {
        b.timeCodeWidth = 384;
        b.timeCodeHeight = 20;
        b.timeCodeStrip = 480;
        b.fileNameWidth = 240;
        b.fileNameHeight = 20;
        b.fileNameStrip = 300;
        b.photoWidth = 640;
        b.photoHeight = 320;
        b.photoStripBlocks = 12800;
    }
    b.fileNameText = 480;
    return b;
}

// The renderer is read here and again in Resize, so one registered after construction reaches the
// tools at the next resize.
SourceEngine::SourceEngine() { tools_.renderer = Services().renderer; }

SourceEngine::~SourceEngine() { Teardown(); }

// The pointer stays owned by the engine and dies with Teardown. It is null for an unknown kind and
// when no tracker was created; both marker kinds share one tracker.
EngineTracker* SourceEngine::Tracker(int kind)
{
    switch (kind) {
    case kTrackBody:
        return bodyTracker_.get();
    case kTrackLEDs:
        return ledTracker_.get();
    case kTrackMarkers:
    case kTrackMarkersExt:
        return markerTracker_.get();
    default:
        return nullptr;
    }
}

// Runs under the same lock as Teardown and can follow it. Plain state is set first, because the
// creation steps below read parts of it.
void SourceEngine::Init(int index, int width, int height)
{
    platform::ScopedLock g(lock_);
    // Cleared so that the next Teardown does its work instead of returning at once.
    tornDown_.store(false);
    videoFilePath.clear();
    fileListIndex = -1;
    globalFrame = 0;
    currentFileFrame = 0;
    playbackState = kStopped;
    sequentialRead = false;
    fileFrameRate = 0;
    fileExactFrameRate = 0.0;
    fileSource = false;
    // A reader left from earlier use would make SetFrameGeometry take its size in place of the
    // width and height passed in.
    reader_.reset();
    playbackFrame = 0;
    hardwareKind = 0;
    // Must be set before ResetState and SetFrameGeometry: kinds 5 and 6 would switch on the body
    // motion measure and add photometry overlay buffers.
    dataOutputKind = 1;
    playbackStartFlags = {true, true, true};
    ResetState(index, width, height);
    // The working buffers exist from the start, so that a frame step never finds them missing.
    SetFrameGeometry(false);

    EngineThreads& threads = EngineThreads::Instance();
    // If the results thread fails, the render thread is not tried. Either failure is only logged,
    // and initialisation goes on.
    if (!threads.StartResultsThread() || !threads.StartRenderThread()) {
        KST_LOG(0, "C400", "Engine threads of source %d could not be started", index + 1);
    }
    // Setup shared by all sources is done once, by source 0. The stripe threads are capped at 6
    // while the core count is passed in full: 16 cores give 6 threads and a core count of 16.
    if (index == 0) {
        LegacyFrameFiles().ResetAll();
        StripeSetThreadCount(std::min(GetProcessorCoreCount(), 6));
        StripeSetCoreCount(GetProcessorCoreCount());
    }
    if (Services().recorders != nullptr) {
        recorder_ = Services().recorders->CreateRecorder(index, width, height, *this);
    }
    SetNominalFrameRate(30);
    retrackTimeOffset = 0.0;
    retrackFrameOffset = 0;
    dataFile_.reset();
    initialized_ = true;
}

// Fills 51 levels with factors 0.1 to 5.1, level n at index n - 1. Gain is v * f; contrast
// stretches v around mid grey, (v - 127.5) * f + 127.5. At level 20 the factor is 2, so v = 100
// gives gain 200 and contrast 72.
void SourceEngine::BuildTables()
{
    for (int level = 1; level <= 51; ++level) {
        const double f = level * 0.1;
        for (int v = 0; v < 256; ++v) {
            const int gain = static_cast<int>(v * f);
            // Limited before the narrowing cast, since 200 * 2 = 400 would otherwise wrap to 144.
            // No lower limit is needed, as neither factor is negative.
            gainTable[level - 1][v] = static_cast<uint8_t>(gain >= 256 ? 255 : gain);
            float c = ((static_cast<float>(v) / 255.0f - 0.5f) * static_cast<float>(f) + 0.5f) * 255.0f;
            // Contrast can leave the range at both ends: with factor 2, v = 50 gives -27.5 and
            // becomes 0, while v = 200 gives 272.5 and becomes 255.
            c = std::clamp(c, 0.0f, 255.0f);
            contrastTable[level - 1][v] = static_cast<uint8_t>(c);
        }
    }
}

void SourceEngine::ResetState(int index, int width, int height)
{
    geometryChanged = armed = recordingStartRequested = false;
    recordedFrameNumber = 0;
    retrackTimeOffset = 0.0;
    photoOverlayColor = {255, 1, 1, 255}; // stored blue, green, red: (1, 1, 255)
    photoOverlayVisible = false;
    fileNameColor = {1, 255, 1, 255};
    fileNameVisible = false;
    fileNameCorner = 0;
    BuildTables();
    frameCopied = freeze = zoom = swap = false;
    frameCopy_.Reset();
    objectLost = true;
    lostFrames = 0;
    eventFlag = true;
    sendingCoordinates = 1;
    // The seed is the clock in whole seconds, so two resets within one second pass the same seed.
    platform::SeedRand15(static_cast<uint32_t>(std::time(nullptr)));
    BuildSqrtTable();
    stepping = false;
    startOfFile = true;
    CreateFramesAndObjects(index, width, height);
    syncAltOn = syncAltOn2 = false;
    syncInterval2 = 10;
    role = kRoleTracking;
    retrackFrameOffset = 0;
}

// Builds what depends on the frame size, then the trackers, photometry and objects. Factories are
// optional, so users of these members must allow for null.
void SourceEngine::CreateFramesAndObjects(int index, int width, int height)
{
    fullFrame_ = std::make_unique<KST_Frame>(width, height);
    halfFrame_ = std::make_unique<KST_Frame>(width / 2, height / 2);
    lastWidth = width;
    lastHeight = height;
    thresholdLarge = fullFrame_->pixelCount / 16;
    thresholdSmall = fullFrame_->pixelCount / 64;
    tools_.Allocate(width, height, 4);
    geometryChanged = true;
    trackingMode = kTrackNone;
    // The published copy is written together with trackingMode and has to stay in step with it.
    publishedTrackingMode_.store(kTrackNone);
    sourceIndex = index;
    tools_.sourceIndex = index;
    if (Services().trackers != nullptr) {
        bodyTracker_ = Services().trackers->CreateTracker(kTrackBody, *this);
        ledTracker_ = Services().trackers->CreateTracker(kTrackLEDs, *this);
        markerTracker_ = Services().trackers->CreateTracker(kTrackMarkers, *this);
    }
    if (Services().photometry != nullptr) {
        photometry_ = Services().photometry->CreatePhotometry(index);
    }
    if (dataOutputKind == 5 || dataOutputKind == 6) {
        bodyMotionMeasure = true;
    }
    arena_.reset();
    objects_ = std::make_unique<KST_OneRat>();
    // The objects hold a plain pointer to the arena. It stays null until CreateArena makes an
    // arena and links it.
    objects_->arena = nullptr;
    calibration = KST_CalibrDirectView{};
    calibration.InitForFrame(width, height);
    syncOn = syncOn2 = true;
    syncInterval = 9;
    lastShownEvent = -1;
    role = kRoleTracking;
}

// The arena's bounding box clipped to the frame's last pixel, else the whole frame.
void SourceEngine::GetTrackingWindowRect(int& left, int& top, int& right, int& bottom) const
{
    const int w = fullFrame_ ? fullFrame_->width : 0;
    const int h = fullFrame_ ? fullFrame_->height : 0;
    left = 0;
    top = 0;
    // Edges are inclusive, so a 640 by 480 frame gives 639 and 479. Without a frame the limit is 0
    // rather than -1, which keeps the clamps below valid.
    right = std::max(0, w - 1);
    bottom = std::max(0, h - 1);
    int l = 0, t = 0, r = 0, b = 0;
    if (arena_ && arena_->ShapeCount() > 0 && arena_->Bounds(l, t, r, b)) {
        left = std::clamp(l, 0, right);
        top = std::clamp(t, 0, bottom);
        // Clamped from left, not from 0, so the rectangle never turns inside out. Arena bounds
        // from -10 to 700 on a 640 wide frame become 0 to 639.
        right = std::clamp(r, left, right);
        bottom = std::clamp(b, top, bottom);
    }
}

// Passes the same window to LEDs, markers and body, through the restart calls for a camera and the
// geometry reset calls otherwise.
void SourceEngine::HandToObjectsTrackingWindow(bool camera)
{
    if (!objects_) {
        return;
    }
    int l = 0, t = 0, r = 0, b = 0;
    GetTrackingWindowRect(l, t, r, b);
    if (camera) {
        objects_->RestartLEDs(l, t, r, b);
        objects_->RestartMarkers(l, t, r, b);
        objects_->RestartBody(l, t, r, b);
    } else {
        objects_->ResetLEDGeometry(l, t, r, b);
        objects_->ResetMarkerGeometry(l, t, r, b);
        objects_->ResetBodyGeometry(l, t, r, b);
    }
}

// Rebuilds everything sized from fullFrame_, which must exist. The sizes come first, then the
// buffers, then the layers and objects that use them. With reallocate false the calibration and
// the tool images are left as they are.
void SourceEngine::ApplyGeometryCommon(bool reallocate, bool camera)
{
    KST_Frame& f = *fullFrame_;
    // SetFrameGeometry may just have written width and height directly, so this has to run before
    // any size field is read.
    f.Recompute();
    if (!camera) {
        // Only sources other than cameras keep a decode buffer, with 48 bytes beyond the 24-bit
        // image. The lower limit of 0 stops a negative size from turning into a huge unsigned one.
        decodeBuffer_.Allocate(static_cast<size_t>(std::max(f.size24, 0)) + 48);
    } else {
        decodeBuffer_.Reset();
    }
    workingFrame_.Allocate(static_cast<size_t>(std::max(f.size32, 0)));
    buffer16_.Allocate(static_cast<size_t>(std::max(f.size16, 0)));
    spare32_.Allocate(static_cast<size_t>(std::max(f.size32, 0)));
    f.ComputeDerived();
    f.largeBlobArea = camera ? f.pixels64 : f.pixelCount;
    // One entry stands for 16 bytes of the 32-bit image, that is four pixels. Sums and frame count
    // restart together, so statistics from two frame sizes never mix.
    const size_t motionEntries = static_cast<size_t>(std::max(f.size32 / 16, 0));
    motionSum_.assign(motionEntries, 0.0f);
    motionSquares_.assign(motionEntries, 0.0f);
    motionFrames_ = 0;
    noiseResult_ = 0.0f;
    halfFrame_ = std::make_unique<KST_Frame>(f.width / 2, f.height / 2);
    halfFrame_->ComputeDerived();
    if (camera) {
        halfFrame_->largeBlobArea = halfFrame_->pixels64;
    }
    frameCopy_.Allocate(static_cast<size_t>(std::max(f.size32, 0)));
    if (reallocate) {
        calibration = KST_CalibrDirectView{};
        calibration.InitForFrame(f.width, f.height);
    }
    // Scales the last column to 1023: at width 640 the factor is 1023 / 639, about 1.6. A width of
    // 1 or less gives 0 and avoids dividing by zero.
    tools_.coordinateScale = f.width > 1 ? 1023.0f / static_cast<float>(f.width - 1) : 0.0f;
    // A camera with a background image present keeps its tool images even when reallocation is
    // asked for.
    if (reallocate && (!camera || !tracker.backgroundImagePresent)) {
        tools_.Allocate(f.width, f.height, 4);
    }
    // The tools get the address of the working frame, so this must follow each new allocation of
    // workingFrame_.
    tools_.fullSet.AttachFrame(workingFrame_.Data());
    RedrawArenaLayer();
    CreateOverlayBuffers();
    HandToObjectsTrackingWindow(camera);
}

// An open reader decides the frame size; without one the size already in fullFrame_ stands.
void SourceEngine::SetFrameGeometry(bool reallocate)
{
    if (reader_) {
        fullFrame_->width = reader_->Width();
        fullFrame_->height = reader_->Height();
    }
    ApplyGeometryCommon(reallocate, false);
}

void SourceEngine::SetCameraFrameGeometry(bool reallocate) { ApplyGeometryCommon(reallocate, true); }

// Replaces the frames and adapts the arena, buffers, recorder and objects to the new size. SetKind
// must have run before, since sourceKind selects the camera or the file path.
void SourceEngine::Resize(int width, int height, bool keepZones)
{
    fullFrame_ = std::make_unique<KST_Frame>(width, height);
    halfFrame_ = std::make_unique<KST_Frame>(width / 2, height / 2);
    tools_.Allocate(width, height, 4);
    if (arena_) {
        if (sourceKind == kSourceCamera && keepZones) {
            // Zones are scaled from the previous size, so lastWidth and lastHeight must still hold
            // the old values here; they are updated at the end.
            arena_->Rescale(lastWidth, lastHeight, width, height);
        } else {
            arena_->RecomputeBounds(width, height);
        }
        // This limit has to match the one in OverlayBoxesFor, so that line widths and overlay
        // boxes change at the same frame width.
        const bool small = width <= ((hardwareKind == 6 || hardwareKind == 7) ? 376 : 320);
        arena_->SetLineWidthAndMargin(small ? 2 : 3, small ? 3 : 4);
    }
    if (sourceKind == kSourceCamera) {
        SetCameraFrameGeometry(false);
    } else {
        // The new size stands: a reader's size is taken only when a file is opened.
        auto keep = std::move(reader_);
        SetFrameGeometry(false);
        reader_ = std::move(keep);
    }
    tools_.renderer = Services().renderer;
    if (recorder_) {
        recorder_->SetFrameSize(width, height);
    }
    ApplyFrameSize(width, height);
    if (sourceKind == kSourceCamera) {
        lastWidth = width;
        lastHeight = height;
    }
}

void SourceEngine::ApplyFrameSize(int width, int height)
{
    geometryChanged = true;
    const int pixels = width * height;
    // For 640 by 480 the thresholds are 19200 and 4800 pixels.
    thresholdLarge = pixels / 16;
    thresholdSmall = pixels / 64;
    // The copy buffer was allocated anew for this size, so the earlier copy no longer counts.
    frameCopied = false;
    RestartLEDDefaults();
    RestartMarkerDefaults();
    RestartBodyDefaults();
}

// Each box adds two buffers, 4 bytes per pixel and then 3. The order is fixed: time code at 0 and
// 1, frame number at 2 and 3, file name at 4 and 5, then photometry at 6 and 7 for output kinds 5
// and 6.
void SourceEngine::CreateOverlayBuffers()
{
    overlayBuffers_.clear();
    boxes_ = OverlayBoxesFor(fullFrame_ ? fullFrame_->width : 0, hardwareKind);
    auto add = [&](int w, int h) {
        overlayBuffers_.emplace_back(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        overlayBuffers_.emplace_back(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    };
    add(boxes_.timeCodeWidth, boxes_.timeCodeHeight);
    add(boxes_.timeCodeWidth, boxes_.timeCodeHeight); // frame number, sized from the time code
    add(boxes_.fileNameWidth, boxes_.fileNameHeight);
    if (dataOutputKind == 5 || dataOutputKind == 6) {
        add(boxes_.photoWidth, boxes_.photoHeight);
    }
}

void SourceEngine::CreateArena()
{
    arena_.reset();
    if (Services().arenas != nullptr) {
        arena_ = Services().arenas->CreateArena(sourceIndex);
    }
    if (objects_) {
        // Written even when no arena was created, so that the objects do not keep a pointer to the
        // one just freed.
        objects_->arena = arena_.get();
    }
    if (arena_) {
        const int w = fullFrame_ ? fullFrame_->width : 0;
        const bool small = w <= ((hardwareKind == 6 || hardwareKind == 7) ? 376 : 320);
        arena_->SetLineWidthAndMargin(small ? 2 : 3, small ? 3 : 4);
    }
}

void SourceEngine::CreateSideDataRecord()
{
    if (Services().sideData == nullptr) {
        return;
    }
    sideData_ = Services().sideData->CreateSideData(*this);
    if (!sideData_) {
        return;
    }
    // Body tracking counts as one object and is the only mode that can record motion. LED and
    // marker modes count active entries only: three LEDs with two active give 2.
    int objects = 0;
    bool motion = false;
    if (trackingMode == kTrackBody) {
        objects = 1;
        motion = bodyMotionMeasure;
    } else if (trackingMode == kTrackLEDs && objects_) {
        objects = static_cast<int>(std::count_if(objects_->leds.begin(), objects_->leds.end(),
                                                 [](const KST_LED& l) { return l.active; }));
    } else if (IsMarkerMode() && objects_) {
        objects = static_cast<int>(std::count_if(objects_->markers.begin(), objects_->markers.end(),
                                                 [](const KST_Marker& m) { return m.active; }));
    }
    const std::vector<int> headers = SideDataEventHeaders(false);
    sideData_->Rebuild(objects, motion, headers.data(), static_cast<int>(headers.size()));
}

// The event entries of the side data: one per tracking event by its target (zone and sequence
// 2004, speed 2005, angles 2006, heading to zone 2008, photometry 2009; a target of another kind
// adds nothing), one 2010 per combination of the source, one 2007 per global combination. The
// reduced layout keeps of the tracking events only the photometry ones.
std::vector<int> SourceEngine::SideDataEventHeaders(bool reduced) const
{
    static constexpr int kHeaderOfTarget[7] = {2004, 2004, 2005, 2006, 2006, 2008, 2009};
    std::vector<int> headers;
    if (!eventSet_) {
        return headers;
    }
    for (const auto& e : eventSet_->Events()) {
        // The range test comes first because the target is used as an index into the seven entry
        // table.
        if (e->target < 0 || e->target > 6 || (reduced && e->target != kTargetPhotometry)) {
            continue;
        }
        headers.push_back(kHeaderOfTarget[e->target]);
    }
    // Combinations are kept in both layouts. With one zone event, one photometry event and one
    // combination, the full list is 2004, 2009, 2010 and the reduced one 2009, 2010.
    headers.insert(headers.end(), eventSet_->Combinations().size(), 2010);
    if (const GlobalEvents* global = eventSet_->GetGlobalEvents()) {
        headers.insert(headers.end(), global->Combinations().size(), 2007);
    }
    return headers;
}

void SourceEngine::CreateReducedSideDataRecord()
{
    if (Services().sideData == nullptr) {
        return;
    }
    sideData_ = Services().sideData->CreateSideData(*this);
    if (!sideData_) {
        return;
    }
    const std::vector<int> headers = SideDataEventHeaders(true);
    // The reduced record has no objects and no motion, whatever the tracking mode.
    sideData_->Rebuild(0, false, headers.data(), static_cast<int>(headers.size()));
}

// The file part is skipped when no file is open or its path is empty; the image and the last shown
// event are cleared either way. With forgetPath false the path stays for later use.
void SourceEngine::CloseVideoFile(bool forgetPath)
{
    if (fileSource && !videoFilePath.empty()) {
        if (sourceIndex >= 0 && sourceIndex < FrameFileSlots::kSlotCount) {
            LegacyFrameFiles().Close(sourceIndex);
        }
        fileSource = false;
        if (forgetPath) {
            videoFilePath.clear();
        }
        fileListIndex = -1;
        reader_.reset();
    }
    ClearImage(tools_.fullSet.image3.mat);
    lastShownEvent = -1;
}

void SourceEngine::CloseDataFile() { dataFile_.reset(); }

// Takes ownership of the reader; passing null ends the file source. The frame size does not change
// until SetFrameGeometry is called.
void SourceEngine::SetFileReader(std::unique_ptr<EngineFileReader> reader)
{
    reader_ = std::move(reader);
    fileSource = reader_ != nullptr;
}

void SourceEngine::Teardown()
{
    platform::ScopedLock g(lock_);
    // Makes repeated calls harmless, such as an explicit Teardown followed by the destructor. Init
    // opens the way for another run.
    if (tornDown_.exchange(true)) {
        return;
    }
    // The outputs are shared by all sources, so only source 0 idles and releases them, and only if
    // Init completed.
    if (sourceIndex == 0 && initialized_) {
        if (Services().outputs != nullptr) {
            Services().outputs->SetAllIdle();
        }
        if (Services().releaseGlobalOutputs) {
            Services().releaseGlobalOutputs();
        }
    }
    // A data file still being written gets its frame count.
    photoWriter_.reset();
    photoReader_.reset();
    // Trackers and recorder may refer to the buffers below: they go first.
    bodyTracker_.reset();
    ledTracker_.reset();
    markerTracker_.reset();
    // The objects go before the arena they point to, and the tools before the working frame
    // attached to them.
    objects_.reset();
    tools_.Release();
    fullFrame_.reset();
    halfFrame_.reset();
    frameCopy_.Reset();
    arena_.reset();
    decodeBuffer_.Reset();
    sideData_.reset();
    recorder_.reset();
    dataFile_.reset();
    workingFrame_.Reset();
    cameraRaw4_.Reset();
    cameraRaw3_.Reset();
    buffer16_.Reset();
    spare32_.Reset();
    overlayBuffers_.clear();
    motionSum_.clear();
    motionSquares_.clear();
    reader_.reset();
    fileSource = false;
    videoFilePath.clear();
    initialized_ = false;
}

// Clears object state, tracks and drawing, in that order. The display flag only decides whether
// the cleared layers are also pushed to the screen.
void SourceEngine::ResetTracking(bool display)
{
    // Where the objects were belongs to the frames before the reset: kept, the first frame after
    // it would draw a segment from there and count the jump in the speed.
    if (objects_) {
        objects_->ForEachObject([](KST_TrackObject& o) { o.ClearObjectState(); });
    }
    ClearTrackLayer(display);
    ClearDrawingImage(display);
}

void SourceEngine::ClearDrawingImage(bool display)
{
    tools_.ClearOverlay();
    if (display && fullFrame_) {
        tools_.PushOverlay(*fullFrame_);
    }
}

void SourceEngine::ClearTrackLayer(bool display)
{
    if (!fullFrame_) {
        return;
    }
    // Both track images are cleared along with the points kept by the objects, whichever of the
    // two is shown. The push below then picks one by the source's display setting.
    tools_.ClearWholeTrack(*fullFrame_);
    tools_.ClearPartialTrack(*fullFrame_);
    if (objects_) {
        objects_->ForEachObject([](KST_TrackObject& o) { o.ClearTrack(); });
    }
    if (display) {
        tools_.PushTrack(*fullFrame_, VisualizRecord(sourceIndex).showWholeTrack);
    }
}

void SourceEngine::ClearWorkingImage(bool display)
{
    if (!workingFrame_.Empty()) {
        // Zeroed in place, so the address attached to the tools stays valid. After Teardown the
        // buffer is empty and this is skipped.
        workingFrame_.Zero();
    }
    ClearDrawingImage(display);
}

void SourceEngine::SetNominalFrameRate(int rate)
{
    frameCounter = 0;
    // The speed history follows the new period as a new window would (bounded however long the
    // stored window is).
    SetFrameRate(rate);
}

void SourceEngine::SetKind(int kind)
{
    sourceKind = kind;
    // The engine's value is set even without a recorder; one that exists is told at once so that
    // both agree.
    if (recorder_) {
        recorder_->SetSourceKind(kind);
    }
}

void SourceEngine::SetRole(int r)
{
    role = r;
    if (recorder_) {
        recorder_->SetRole(r);
    }
}

} // namespace kst
