/*
 * Answers the settings records' reads and writes from the live program: a source index is checked,
 * turned into an engine, and the engine's arena, event set or camera is reached from there. Values
 * with no engine behind them, such as fibres, their time values and photometry display ranges, sit
 * in the host's state. Three thin adapters share that one host: visualisation access copies a
 * whole settings struct in or out, the environment reports the running configuration, and the
 * layout supplies the counts and record numbers. Event sets must be attached once the engines
 * exist, and attached again after sources are added. A lookup that finds nothing yields null,
 * false or a neutral value.
 */
#include "settings/records/EngineRecordsHost.h"

#include "photometry/PhotometrySource.h"

#include <algorithm>

#include "engine/MrkConnect.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"
#include "engine/ZonesArena.h"
#include "engine/camera/Camera.h"
#include "engine/camera/SourceCameras.h"
#include "equipment/CameraStrobe.h"
#include "engine/playback/PlaybackControls.h"
#include "equipment/DigitalOutputs.h"
#include "events/GlobalEvents.h"
#include "events/KST_ZoneSeq.h"
#include "events/SourceEventSet.h"
#include "experiments/AnalysisElements.h"
#include "photometry/PhotometrySource.h"
#include "experiments/ExperimentList.h"
#include "foundation/StartStopConditions.h"
#include "threed/CMetr3D.h"
#include "zones/Arena.h"

namespace kst {

namespace {

// Both upper limits count: the index must lie below the active count and also below the slot
// limit, so a count larger than the limit can't lead past the slots. With two active sources, 0
// and 1 pass, while -1 and 2 fail.
bool ValidSource(int source) { return source >= 0 && source < SourceCount && source < kMaxSources; }

// Gives null in three cases: no engine, an engine without an arena, and an arena that is not a
// ZonesArena, for which the dynamic_cast fails. Callers need just the one null test.
KST_Arena* ArenaOf(SourceEngine* e)
{
    auto* zones = e != nullptr ? dynamic_cast<ZonesArena*>(e->Arena()) : nullptr;
    return zones != nullptr ? &zones->Arena() : nullptr;
}

// A negative zone selects the arena itself, which is a KST_BasicZOI like its zones and so can own
// shapes. Zone -1 therefore means the arena's own shapes and zone 0 the zone at position 0.
const KST_BasicZOI* Owner(KST_Arena* arena, int zone)
{
    if (arena == nullptr) return nullptr;
    return zone < 0 ? static_cast<const KST_BasicZOI*>(arena) : arena->ZoneAt(zone);
}

} // namespace

// Empties the fibre list only. The fiberTaus entries, camera stores and view options outlive a new
// load until they are overwritten.
void RecordsHostState::ClearLoadedItems() { fibres.clear(); }

// Attaches only to engines that exist at this moment; sources made later need another
// AttachEventSets call.
EngineRecordsHost::EngineRecordsHost(GlobalEvents& global) : global_(global), experiments_(&ExperimentDb())
{
    AttachEventSets();
}

// Can be repeated without harm: a set is created only where the engine has none, and registered
// only where the global events don't already hold that same set for the slot.
void EngineRecordsHost::AttachEventSets()
{
    for (int i = 0; i < SourceCount && i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) continue;
        if (e->EventSet() == nullptr) {
            // The engine lock is held for the creation alone and is released before the set is
            // registered with the global events.
            platform::ScopedLock guard(e->Lock());
            e->CreateEventSet(global_.GetOutputs());
        }
        if (global_.GetSource(i) != e->EventSet()) global_.RegisterSource(e->EventSet());
    }
}

// Walks every slot up to the limit instead of the active count, so an engine beyond a lowered
// SourceCount is detached too. A set is unregistered only if it is the one registered for its
// slot, and the engine keeps it, so AttachEventSets can register it again.
void EngineRecordsHost::DetachEventSets()
{
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e != nullptr && e->EventSet() != nullptr && global_.GetSource(i) == e->EventSet()) {
            global_.UnregisterSource(e->EventSet());
        }
    }
}

// Success is judged by looking for the arena afterwards, since the engine's CreateArena reports
// nothing used here. An arena that is not a ZonesArena also counts as failure.
bool EngineRecordsHost::CreateArena(int source)
{
    SourceEngine* e = GetEngine(source);
    if (e == nullptr) return false;
    platform::ScopedLock guard(e->Lock());
    e->CreateArena();
    if (KST_Arena* a = ArenaOf(e); a != nullptr) {
        // The new arena takes its bounds from the engine's current frame size, so the frame size
        // has to be set before this call.
        a->ComputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
        // The fresh arena has no zones, so the events are told a zone count of 0 and don't go on
        // working with the count of the arena before it.
        if (SourceEventSet* set = e->EventSet()) set->UpdateEventsZoneCount(0);
        return true;
    }
    return false;
}

// The const counterpart of GetEngine. The getters below turn its null into their own default.
const SourceEngine* EngineRecordsHost::EngineAt(int source) const
{
    return ValidSource(source) ? EngineOf(source) : nullptr;
}

// Clamped so that callers can loop from 0 to this count and stay within the slots; a negative
// SourceCount gives 0.
int EngineRecordsHost::GetActiveSourceCount() const { return std::clamp(SourceCount, 0, kMaxSources); }

KST_Arena* EngineRecordsHost::GetArena(int source) { return ArenaOf(GetEngine(source)); }

SourceEventSet* EngineRecordsHost::GetEventSet(int source)
{
    SourceEngine* e = GetEngine(source);
    return e != nullptr ? e->EventSet() : nullptr;
}

// The pointer is null when there is no engine, so test it before locking.
platform::RecursiveLock* EngineRecordsHost::GetEngineLock(int source)
{
    SourceEngine* e = GetEngine(source);
    return e != nullptr ? &e->Lock() : nullptr;
}

// Without an engine the rate falls back to 30, not 0, while the frame width and height below fall
// back to 0.
int EngineRecordsHost::GetFrameRate(int source) const
{
    const SourceEngine* e = EngineAt(source);
    return e != nullptr ? e->GetFrameRate() : 30;
}

int EngineRecordsHost::GetFrameWidth(int source) const
{
    const SourceEngine* e = EngineAt(source);
    return e != nullptr ? e->GetFrameWidth() : 0;
}

int EngineRecordsHost::GetFrameHeight(int source) const
{
    const SourceEngine* e = EngineAt(source);
    return e != nullptr ? e->GetFrameHeight() : 0;
}

// The kst:: prefix is needed: inside this class the bare name finds this member, which would then
// call itself without end.
bool EngineRecordsHost::IsTrackingSource(int source) const { return ValidSource(source) && kst::IsTrackingSource(source); }

bool EngineRecordsHost::IsPhotometryCameraSource(int source) const
{
    // The camera layer names the photometry camera; the state's own source stands for it where no
    // camera layer runs (tools and fixtures that load one photometry source's settings).
    return ValidSource(source) && (source == state_.photometrySource || IsPhotometryCamera(source));
}

// Zones of other sources are silently ignored. Positions are appended in call order without a
// check for duplicates, so the list has to be emptied with ClearLoadedItems before the same zones
// are loaded again.
void EngineRecordsHost::AddPhotometryFiber(int source, int zonePosition)
{
    if (IsPhotometryCameraSource(source)) state_.fibres.push_back(zonePosition);
}

bool EngineRecordsHost::HasAnalysisZoneElem(int zonePosition) const
{
    return experiments_->GetAnalysisElements().HasZoneElem(zonePosition);
}

void EngineRecordsHost::AddAnalysisZoneElem(int zonePosition) { experiments_->GetAnalysisElements().AddZoneElem(zonePosition); }

bool EngineRecordsHost::HasAnalysisSeqElem(int sequencePosition) const
{
    return experiments_->GetAnalysisElements().HasSeqElem(sequencePosition);
}

void EngineRecordsHost::AddAnalysisSeqElem(int sequencePosition)
{
    experiments_->GetAnalysisElements().AddSeqElem(sequencePosition);
}

// True for any camera configuration, but with video files only when the experiment list's mode is
// not 0. Every other configuration gives false.
bool EngineRecordsHost::OverlaySequencesJoinAnalysis() const
{
    return VideoConfig == kConfigCameras || (VideoConfig == kConfigFiles && experiments_->GetMode() != 0);
}

// Uses find, not the map's index operator, so asking for an unknown combination of source, fibre
// and k gives 0.0 and adds no entry.
double EngineRecordsHost::GetFiberTau(int source, int fibre, int k) const
{
    const auto it = state_.fiberTaus.find({source, fibre, k});
    return it != state_.fiberTaus.end() ? it->second : 0.0;
}

// Adds the entry or replaces the one with the same three-part key. The fibre need not be in the
// fibre list.
void EngineRecordsHost::SetFiberTau(int source, int fibre, int k, double seconds)
{
    state_.fiberTaus[{source, fibre, k}] = seconds;
}

// Needs both the loaded library and a device; the library alone is not enough.
bool EngineRecordsHost::AreDigitalOutputsAvailable() const
{
    const DigitalOutputs& outputs = global_.GetOutputs();
    return outputs.IsLibraryLoaded() && outputs.IsDevicePresent();
}

// Only the pointers are kept, so both objects must outlive their use here or be replaced by null
// first.
void EngineRecordsHost::Set3DObjects(ThreeDCalibration* calibration, CMetr3D* triangulation) {
    calibration3D_ = calibration;
    triangulation3D_ = triangulation;
}

ThreeDReconstruction* EngineRecordsHost::Get3DReconstruction() { return triangulation3D_; }

// Without a triangulation object the mapping is dropped, not kept for later, so Set3DObjects has
// to come first.
void EngineRecordsHost::Set3DPointMapping(int source, int point, bool active) {
    if (triangulation3D_ != nullptr) triangulation3D_->SetPointMapping(source, point, active);
}

CMrkConnect* EngineRecordsHost::Get3DConnectionList() {
    return triangulation3D_ != nullptr ? &triangulation3D_->Connections() : nullptr;
}

// Counts the triangulation object's connections, or gives 0 while none is installed.
int EngineSettingsLayout::Get3DConnectionCount() const {
    const CMrkConnect* list = host_.Get3DConnectionList();
    return list != nullptr ? list->GetCount() : 0;
}

// 1.0 is the neutral factor: without an engine, or with calibration switched off, a value
// multiplied by it stays as it was.
double EngineRecordsHost::GetCalibrationScale(int source) const
{
    const SourceEngine* e = EngineAt(source);
    return e != nullptr && e->GetUseCalibration() ? e->GetMeanScale() : 1.0;
}

// A KST_Camera takes precedence: if it matches none of the four models the result is 0, and the
// strobe camera is not looked at.
int CameraModelRecordOfSource(int source)
{
    if (CameraOfSource(source) != nullptr) {
        // The order decides when the camera layer reports more than one model for a source: one
        // reported as both kPike and kPikeHighRes gives 1040, because kPike is tested first.
        const std::pair<CameraModel, int> models[] = {{CameraModel::kStingray, 1007},
                                                      {CameraModel::kGuppyPro, 1094},
                                                      {CameraModel::kPike, 1040},
                                                      {CameraModel::kPikeHighRes, 1048}};
        for (const auto& [model, record] : models) {
            if (Cameras().IsModel(source, model)) {
                return record;
            }
        }
        return 0;
    }
    if (const CameraStrobe* strobe = StrobeCameraOfSource(source)) {
        // The colour test comes first; a strobe camera that is neither kind has no record and
        // gives 0.
        return strobe->IsFireflyColor() ? 1079 : strobe->IsFireflyMono() ? 1081 : 0;
    }
    return 0;
}

KST_Camera* EngineRecordsHost::GetCamera(int source) { return ValidSource(source) ? CameraOfSource(source) : nullptr; }

// The returned object belongs to the host and wraps the strobe camera found now. Each successful
// call destroys the source's previous view and builds a new one, so fetch it when needed and don't
// hold on to an earlier pointer.
FireflyCamera* EngineRecordsHost::GetFireflyCamera(int source)
{
    CameraStrobe* strobe = ValidSource(source) ? StrobeCameraOfSource(source) : nullptr;
    if (strobe == nullptr) {
        return nullptr;
    }
    auto& view = strobeViews_[static_cast<size_t>(source)];
    view.emplace(*strobe);
    return &*view;
}

// The store exists for every valid source, whether or not a live camera is attached, so records
// can be kept for a camera that isn't there.
CameraSettingsStore* EngineRecordsHost::GetCameraSettingsStore(int source)
{
    return ValidSource(source) ? &state_.cameraStores[static_cast<size_t>(source)] : nullptr;
}

FireflySettingsStore* EngineRecordsHost::GetFireflySettingsStore(int source)
{
    return ValidSource(source) ? &state_.fireflyStores[static_cast<size_t>(source)] : nullptr;
}

// Record 0 is refused first because CameraModelRecordOfSource returns 0 for "no record"; otherwise
// a file source would match it.
bool EngineRecordsHost::IsCameraOfModel(int source, int record) const
{
    return record != 0 && ValidSource(source) && CameraModelRecordOfSource(source) == record;
}

// Source 0 stands for all sources; without an engine there the mode is 0.
int EngineRecordsHost::GetGlobalTrackingMode() const
{
    const SourceEngine* e = EngineAt(0);
    return e != nullptr ? e->GetTrackingMode() : 0;
}

// The kst:: prefix reaches the free function here and in the setter below; the bare name would
// call the member again.
int EngineRecordsHost::GetFilePlaySpeed() const { return kst::GetFilePlaySpeed(); }

void EngineRecordsHost::SetFilePlaySpeed(int index) { kst::SetFilePlaySpeed(index); }

// Camera sources are left alone. For a file source the state changes under the engine lock, so
// code that holds this lock never sees it change midway.
void EngineRecordsHost::StopFilePlayback(int source)
{
    SourceEngine* e = GetEngine(source);
    if (e == nullptr || !e->IsFileSource()) return;
    platform::ScopedLock guard(e->Lock());
    e->playbackState = kStopped;
}

StartStopConditions& EngineRecordsHost::GetStartStopConditions() { return GlobalStartStopConditions(); }

// Holds only for video files with an experiment selected and mode 0. OverlaySequencesJoinAnalysis
// tests the opposite mode for files, so the two are never both true there.
bool EngineRecordsHost::IgnoresRecordingSourceIndex() const
{
    return VideoConfig == kConfigFiles && HasSelectedExperiment() && experiments_->GetMode() == 0;
}

// Only parks the new name and clears the kept flag, so a later name in the same load overrides an
// earlier "kept". The name in use, tdtName, is not touched here.
void EngineRecordsHost::TdtDestinationChanged(const std::string&, const std::string& name)
{
    state_.tdtNameToConfirm = name;
    state_.tdtNameKept = false;
}

// The reverse of TdtDestinationChanged: drops any name waiting for confirmation and sets the flag,
// so at most one of the two outcomes is pending.
void EngineRecordsHost::TdtDestinationKept(const std::string&)
{
    state_.tdtNameToConfirm.clear();
    state_.tdtNameKept = true;
}

std::string EngineRecordsHost::GetDataRootPath() const { return experiments_->GetRecordingFolder(); }

bool EngineRecordsHost::HasSelectedExperiment() const { return experiments_->GetCurExperimentIndex() >= 0; }

std::vector<int> EngineRecordsHost::GetSessionIds() const { return experiments_->GetSessionIds(); }

void EngineRecordsHost::ExcludeSessionFromAnalysis(int position) { experiments_->ExcludeSessionFromAnalysis(position); }

int EngineRecordsHost::GetAnalysisElementCount() const { return experiments_->GetAnalysisElements().Count(); }

// An element for which At gives null is skipped without notice, here and in the two setters below.
void EngineRecordsHost::SetAnalysisElementBasics(int element, bool fourthFlag, int first, int second)
{
    if (KST_AnalElemBasic* a = experiments_->GetAnalysisElements().At(element)) {
        a->commonFlag = fourthFlag;
        a->commonValue1 = first;
        a->commonValue2 = second;
    }
}

void EngineRecordsHost::SetAnalysisElementFlags(int element, const std::array<bool, 3>& flags)
{
    if (KST_AnalElemBasic* a = experiments_->GetAnalysisElements().At(element)) a->parameterFlags = flags;
}

void EngineRecordsHost::SetAnalysisElementTarget(int element, int index, const std::array<bool, 2>& furtherFlags)
{
    if (KST_AnalElemBasic* a = experiments_->GetAnalysisElements().At(element)) {
        // The index goes through SetIndex while the flags are assigned directly, so anything that
        // must follow an index change belongs in SetIndex.
        a->SetIndex(index);
        a->elementFlags = furtherFlags;
    }
}

SourceEngine* EngineRecordsHost::GetEngine(int source) { return ValidSource(source) ? EngineOf(source) : nullptr; }

// ------------------------------------------------------------------ visualisation

int EngineVisualizationAccess::GetActiveSourceCount() const { return host_.GetActiveSourceCount(); }

// Gathers one struct from three places: the engine, the source's VisualizRecord and the photometry
// part of the host's state. When it returns false, the struct has not been touched.
bool EngineVisualizationAccess::Get(int source, VisualizationSettings& v) const
{
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return false;
    const KST_VisualizStruct& r = VisualizRecord(source);
    v.connectTrackPoints = e->GetConnectTrackPoints();
    v.showTrackPoints = e->GetShowTrackPoints();
    v.wholeTrack = e->GetShowWholeTrack();
    v.trackPoints = e->GetTrackPointsToShow();
    v.connections = r.showConnections;
    v.showCG = e->GetShowCG();
    v.cgShape = e->GetCGShape();
    v.cgSize = e->GetCGSize();
    v.showAvCG = e->GetShowAvCG();
    e->GetAvCGColor(v.avCGColor[0], v.avCGColor[1], v.avCGColor[2]);
    v.showWindow = e->GetShowTrackingWindow();
    e->GetTrackingWindowColor(v.windowColor[0], v.windowColor[1], v.windowColor[2]);
    v.showNose = e->GetShowNose();
    e->GetNoseColor(v.noseColor[0], v.noseColor[1], v.noseColor[2]);
    v.showTail = e->GetShowTail();
    e->GetTailColor(v.tailColor[0], v.tailColor[1], v.tailColor[2]);
    v.noseTailSize = e->GetNoseTailPointSize();
    v.showContour = e->GetShowContour();
    v.fillContour = e->GetFillContour();
    v.fillAll = e->GetFillAllContours();
    v.fillAllSaved = e->GetFillAllContoursSaved();
    e->GetFillAllColor(v.fillAllColor[0], v.fillAllColor[1], v.fillAllColor[2]);
    v.colorTrackByZone = e->GetColorTrackByZone();
    const RecordsHostState::Photometry& p = host_.State().photometry[static_cast<size_t>(source)];
    v.heatMaps = p.heatMaps;
    v.autoY = p.autoY;
    v.minY = p.minY;
    v.maxY = p.maxY;
    return true;
}

// The mirror of Get. A field added to one must be added to the other, or reading the settings and
// writing them back would lose it. Without an engine nothing is stored, not even the photometry
// values, which live outside the engine.
void EngineVisualizationAccess::Set(int source, const VisualizationSettings& v)
{
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return;
    platform::ScopedLock guard(e->Lock());
    e->SetConnectTrackPoints(v.connectTrackPoints);
    e->SetShowTrackPoints(v.showTrackPoints);
    e->SetShowWholeTrack(v.wholeTrack);
    e->SetTrackPointsToShow(v.trackPoints);
    VisualizRecord(source).showConnections = v.connections;
    e->SetShowCG(v.showCG);
    e->SetCGShape(v.cgShape);
    e->SetCGSize(v.cgSize);
    e->SetShowAvCG(v.showAvCG);
    e->SetAvCGColor(v.avCGColor[0], v.avCGColor[1], v.avCGColor[2]);
    e->SetShowTrackingWindow(v.showWindow);
    e->SetTrackingWindowColor(v.windowColor[0], v.windowColor[1], v.windowColor[2]);
    e->SetShowNose(v.showNose);
    e->SetNoseColor(v.noseColor[0], v.noseColor[1], v.noseColor[2]);
    e->SetShowTail(v.showTail);
    e->SetTailColor(v.tailColor[0], v.tailColor[1], v.tailColor[2]);
    e->SetNoseTailPointSize(v.noseTailSize);
    e->SetShowContour(v.showContour);
    e->SetFillContour(v.fillContour);
    e->SetFillAllContours(v.fillAll);
    e->SetFillAllContoursSaved(v.fillAllSaved);
    e->SetFillAllColor(v.fillAllColor[0], v.fillAllColor[1], v.fillAllColor[2]);
    e->SetColorTrackByZone(v.colorTrackByZone);
    RecordsHostState::Photometry& p = host_.State().photometry[static_cast<size_t>(source)];
    p.heatMaps = v.heatMaps;
    p.autoY = v.autoY;
    p.minY = v.minY;
    p.maxY = v.maxY;
}

// Slot 0 can speak for all slots because SetTransparencies writes the same pair to each of them.
float EngineVisualizationAccess::GetContourTransparency() const { return VisualizRecord(0).contourTransparency; }

float EngineVisualizationAccess::GetTrackTransparency() const { return VisualizRecord(0).trackTransparency; }

// Writes every slot, not just the active ones, so that slots without an active source hold the
// same values.
void EngineVisualizationAccess::SetTransparencies(float contour, float track)
{
    for (int i = 0; i < kSourceSlotCount; ++i) {
        VisualizRecord(i).contourTransparency = contour;
        VisualizRecord(i).trackTransparency = track;
    }
}

bool EngineVisualizationAccess::GetGroupNameBottom() const { return host_.State().groupNameBottom; }

bool EngineVisualizationAccess::GetGroupWhiteBackground() const { return host_.State().groupWhiteBackground; }

void EngineVisualizationAccess::SetGroupViewOptions(bool nameBottom, bool whiteBackground)
{
    host_.State().groupNameBottom = nameBottom;
    host_.State().groupWhiteBackground = whiteBackground;
}

// Fills a background that the engine has already allocated; it never resizes one. The size must
// equal the full image's exactly, with 4 bytes per pixel: 640 by 480 needs 1,228,800 bytes. On any
// mismatch it returns false before changing a pixel.
bool EngineVisualizationAccess::LoadBackground(int source, int width, int height, std::span<const uint8_t> pixels)
{
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr || width <= 0 || height <= 0) return false;
    platform::ScopedLock guard(e->Lock());
    cv::Mat& full = e->Tools().fullSet.background.mat;
    // Widened before multiplying, because the product can exceed an int: 30000 by 30000 by 4 is
    // 3,600,000,000.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The image must be continuous because the copy below writes one unbroken run of bytes;
    // padding between rows would shift each row after the first.
    if (full.cols != width || full.rows != height || full.elemSize() != 4 || !full.isContinuous() ||
        pixels.size() != bytes) {
        return false;
    }
    std::copy(pixels.begin(), pixels.end(), full.data);
    cv::Mat& half = e->Tools().halfSet.background.mat;
    // The halves round down, so a width of 641 expects 320 columns. If the half image has another
    // size or layout it is left as it was, and the call still succeeds on the strength of the full
    // image.
    if (half.cols == width / 2 && half.rows == height / 2 && half.elemSize() == 4 && half.isContinuous()) {
        SourceEngine::MakeHalfBackground(half.data, half.cols, half.rows, full.data, width * 4);
    }
    return true;
}

// Loading pixels does not set this flag, so a caller of LoadBackground has to set it separately.
void EngineVisualizationAccess::SetBackgroundPresent(int source, bool present)
{
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return;
    platform::ScopedLock guard(e->Lock());
    e->SetBackgroundImagePresent(present);
}

// ------------------------------------------------------------------ environment

int EngineRecordsHost::GetCameraMaxFrameRate() const { return Cameras().GetMaxFrameRate(); }

int EngineSettingsEnvironment::GetMonochromeCameraCount() const { return Cameras().GetMonochromeCount(); }

int EngineSettingsEnvironment::GetActiveSourceCount() const { return host_.GetActiveSourceCount(); }

int EngineSettingsEnvironment::GetFrameWidth(int source) const { return host_.GetFrameWidth(source); }

int EngineSettingsEnvironment::GetFrameHeight(int source) const { return host_.GetFrameHeight(source); }

int EngineSettingsEnvironment::GetFrameRate(int source) const { return host_.GetFrameRate(source); }

bool EngineSettingsEnvironment::GetMotionMeasure(int source) const
{
    const SourceEngine* e = EngineOf(source);
    return e != nullptr && e->GetMotionMeasure();
}

bool EngineSettingsEnvironment::IsLEDActive(int source, int led) const
{
    const SourceEngine* e = EngineOf(source);
    return e != nullptr && e->IsLEDActive(led);
}

bool EngineSettingsEnvironment::IsMarkerActive(int source, int marker) const
{
    const SourceEngine* e = EngineOf(source);
    return e != nullptr && e->IsMarkerActive(marker);
}

// The count is tested first, so slot 0 is not consulted when no source is active.
int EngineSettingsEnvironment::GetTrackingMode() const
{
    const SourceEngine* e = host_.GetActiveSourceCount() > 0 ? EngineOf(0) : nullptr;
    return e != nullptr ? e->GetTrackingMode() : 0;
}

int EngineSettingsEnvironment::GetVideoConfiguration() const { return static_cast<int>(VideoConfig); }

// ------------------------------------------------------------------ whole-file layout

int EngineSettingsLayout::GetActiveSourceCount() const { return host_.GetActiveSourceCount(); }

int EngineSettingsLayout::GetCameraRecord(int source) const { return CameraModelRecordOfSource(source); }

bool EngineSettingsLayout::IsTrackingSource(int source) const { return host_.IsTrackingSource(source); }

bool EngineSettingsLayout::IsPhotometrySource(int source) const { return host_.IsPhotometryCameraSource(source); }

// Together with the marker count below, this must agree with the connection writers, which put out
// one record per connection in the list.
int EngineSettingsLayout::GetLEDConnectionCount(int source) const
{
    SourceEngine* e = host_.GetEngine(source);
    const CMrkConnect* list = e != nullptr ? e->GetLEDConnections() : nullptr;
    return list != nullptr ? list->GetCount() : 0;
}

int EngineSettingsLayout::GetMarkerConnectionCount(int source) const
{
    SourceEngine* e = host_.GetEngine(source);
    const CMrkConnect* list = e != nullptr ? e->GetMarkerConnections() : nullptr;
    return list != nullptr ? list->GetCount() : 0;
}

bool EngineSettingsLayout::HasArena(int source) const { return host_.GetArena(source) != nullptr; }

int EngineSettingsLayout::GetZoneCount(int source) const
{
    KST_Arena* a = host_.GetArena(source);
    return a != nullptr ? a->ZoneCount() : 0;
}

// Pass a negative zone for the arena's own shapes. A missing arena or zone counts as having none.
int EngineSettingsLayout::GetShapeCount(int source, int zone) const
{
    const KST_BasicZOI* owner = Owner(host_.GetArena(source), zone);
    return owner != nullptr ? owner->ShapeCount() : 0;
}

// The record number is 1025 plus the shape type, with the type limited to 0 to 3: type 2 gives
// 1027 and a type of 7 would give 1028. A shape that isn't found gives 1025, the same as type 0,
// so check the index against GetShapeCount first.
int EngineSettingsLayout::GetShapeRecord(int source, int zone, int shape) const
{
    const KST_BasicZOI* owner = Owner(host_.GetArena(source), zone);
    const KST_Shape* s = owner != nullptr ? owner->ShapeAt(shape) : nullptr;
    return s != nullptr ? 1025 + std::clamp(s->Type(), 0, 3) : 1025;
}

// Only a dynamic zone gives 1077. Every other kind gives 1076, and so does a zone that doesn't
// exist.
int EngineSettingsLayout::GetZoneRecord(int source, int zone) const
{
    KST_Arena* a = host_.GetArena(source);
    const KST_BasicZOI* z = a != nullptr ? a->ZoneAt(zone) : nullptr;
    return z != nullptr && z->Kind() == kZoneDynamic ? 1077 : 1076;
}

// Counts the arena's zones and not the host's fibre list, so the two numbers can differ.
int EngineSettingsLayout::GetFibreCount(int source) const
{
    // Every zone of the photometry source is a fibre, however its zones were loaded or drawn.
    if (!host_.IsPhotometryCameraSource(source)) return 0;
    const KST_Arena* a = host_.GetArena(source);
    return a != nullptr ? a->ZoneCount() : 0;
}

int EngineSettingsLayout::GetZoneSequenceCount(int source) const
{
    SourceEventSet* set = host_.GetEventSet(source);
    return set != nullptr ? static_cast<int>(set->Sequences().size()) : 0;
}

// A sequence that isn't found reads as one with no steps.
int EngineSettingsLayout::GetSequenceStepCount(int source, int sequence) const
{
    SourceEventSet* set = host_.GetEventSet(source);
    const KST_ZoneSeq* q = set != nullptr ? set->GetSequence(sequence) : nullptr;
    return q != nullptr ? static_cast<int>(q->steps.size()) : 0;
}

int EngineSettingsLayout::GetEventCount(int source) const
{
    SourceEventSet* set = host_.GetEventSet(source);
    return set != nullptr ? set->GetEventCount() : 0;
}

int EngineSettingsLayout::GetSourceCombinationCount(int source) const
{
    SourceEventSet* set = host_.GetEventSet(source);
    return set != nullptr ? static_cast<int>(set->Combinations().size()) : 0;
}

// These combinations belong to the program's global events, apart from the per-source ones counted
// above, so they are counted once and not per source.
int EngineSettingsLayout::GetGlobalCombinationCount() const
{
    return static_cast<int>(host_.Global().Combinations().size());
}

int EngineSettingsLayout::GetInputEventCount() const { return static_cast<int>(host_.Global().InputEvents().size()); }

} // namespace kst
