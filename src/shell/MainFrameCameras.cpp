/*
 * Carries simulated camera frames from the capture threads into the source engines and on to the
 * synchronisation thread. Capture threads call DeliverFrame, which steps the engine under its
 * lock, writes a frame record into that source's ring and then signals the synchronisation thread.
 * That thread reads the rings and the state of the run through the small query methods at the end.
 * A source is set up first with its picture and tracker, PrepareRecording then shapes the rings,
 * and StartCapture comes after, since records are written in the shape prepared. The atomics hold
 * what is shared across threads outside the engine locks.
 */
#include "shell/MainFrameCameras.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/SourceEngine.h"
#include "engine/camera/Camera.h"
#include "engine/trackers/LedTracker.h"
#include "equipment/CExtSender.h"
#include "equipment/SyncOutputTable.h"
#include "equipment/SyncThread.h"
#include "events/GlobalEvents.h"
#include "events/SourceEventSet.h"
#include "foundation/MorvLog.h"
#include "recording/RecordingNames.h"
#include "recording/SourceControl.h"
#include "threed/CMetr3D.h"
#include "shell/MainFrameCore.h"
#include "shell/RecorderLink.h"

namespace kst {

namespace {
using Clock = std::chrono::steady_clock;
// A writer that takes no frame for this long is stuck; the camera then goes on (and the frame is
// dropped and counted by the recorder, as a real camera would not wait either).
constexpr auto kWriterRoomLimit = std::chrono::seconds(10);

// The tracked objects a frame record carries in the source's tracking mode.
std::vector<const KST_TrackObject*> RecordedObjects(SourceEngine& e)
{
    // The pointers lead into the engine's own objects, so callers hold the engine lock while they
    // use the list. Inactive LEDs and markers are left out, which packs the rest: with LEDs 0 and
    // 2 active, the second entry is LED 2.
    std::vector<const KST_TrackObject*> out;
    KST_OneRat* rat = e.Objects();
    if (rat == nullptr) {
        return out;
    }
    if (e.trackingMode == kTrackBody) {
        out.push_back(&rat->body);
    } else if (e.trackingMode == kTrackLEDs) {
        for (const KST_LED& l : rat->leds) {
            if (l.active) {
                out.push_back(&l);
            }
        }
    } else if (e.IsMarkerMode()) {
        for (const KST_Marker& m : rat->markers) {
            if (m.active) {
                out.push_back(&m);
            }
        }
    }
    return out;
}
} // namespace

MainFrameCameras::MainFrameCameras(SourceControl& control, GlobalEvents& global, CExtSender& ext)
    : control_(control), global_(global), ext_(&ext)
{
    // Each ring learns its source index before the synchronisation thread object, which is handed
    // this environment, is built.
    for (int i = 0; i < kMaxSources; ++i) {
        rings_[static_cast<size_t>(i)].SetSourceIndex(i);
    }
    sync_ = std::make_unique<SyncThread>(*this, ext_);
}

MainFrameCameras::~MainFrameCameras()
{
    // The threads stop before the link is closed, because the synchronisation thread builds
    // packets with the same sender.
    StopThreads();
    DisconnectTdt();
}

int MainFrameCameras::ConnectTdt(const std::string& host, uint16_t port)
{
    CTDTSender& s = ext_->Sender();
    s.SetNetBiosName(host);
    s.SetPort(port != 0 ? port : CTDTSender::kDefaultPort);
    const CTDTSender::ConnectResult r = s.Connect();
    MainFrameCore::LogTdtConnectResult(r, s.GetNetBiosName(), s.GetAddress());
    return r;
}

void MainFrameCameras::DisconnectTdt()
{
    // Returning here keeps a second disconnect, such as the destructor's after an explicit one,
    // from logging again.
    if (!ext_ || !ext_->Sender().IsConnected()) {
        return;
    }
    // The sender takes its packet lock for the closing word and the socket; the log line comes after.
    ext_->Sender().Disconnect();
    KST_LOG(0, "C213", "Disconnected from %s %s", ext_->Sender().GetNetBiosName().c_str(),
            ext_->Sender().GetAddress().c_str());
}

void MainFrameCameras::PrepareTdtLayout(const std::string& firstVideoPath)
{
    TdtLayout layout;
    layout.mode = trackingMode_.load();
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr || CameraSlotInUse[static_cast<size_t>(i)] == 0) {
            continue;
        }
        // Each engine is locked only while its own counts are read, so no two engine locks are
        // held together here.
        platform::ScopedLock g(e->Lock());
        TdtSourceLayout s;
        s.sourceIndex = i;
        s.objectCount = e->trackingMode == kTrackBody ? 1 : static_cast<int>(RecordedObjects(*e).size());
        s.motion = e->trackingMode == kTrackBody && e->bodyMotionMeasure;
        s.eventCount = e->EventSet() != nullptr ? static_cast<int>(e->EventSet()->Events().size()) : 0;
        layout.sources.push_back(s);
    }
    layout.combinations = static_cast<int>(global_.Combinations().size());
    // The packets carry the reconstructed points that at least two sources track.
    if (threeD_ != nullptr && threeD_->IsCalibrated() && threeD_->Reconstructs() &&
        (layout.mode == kTrackLEDs || layout.mode == kTrackMarkers || layout.mode == kTrackMarkersExt)) {
        const int points = layout.mode == kTrackLEDs ? 3 : 12;
        for (int p = 0; p < points; ++p) {
            // A position in space needs two views, so a point mapped by one camera adds nothing.
            // If three LEDs are mapped by 3, 2 and 1 cameras, threeDPoints becomes 2.
            layout.threeDPoints += threeD_->CountMappingCameras(p) >= 2 ? 1 : 0;
        }
    }
    CTDTSender& sender = ext_->Sender();
    const std::string header = firstVideoPath.empty() ? std::string() : UdpHeaderPathFor(firstVideoPath);
    // The file name is set before PrepareLayout runs, and header stays in scope until after that
    // call. An empty video path gives a null name.
    sender.SetLayoutFileName(header.empty() ? nullptr : header.c_str());
    (void)sender.PrepareLayout(layout);
}

// The picture is opened first, so an unreadable video file returns before the strobe slots and the
// engine fields below are changed. The caller holds the engine lock.
bool MainFrameCameras::SetUpCameraSource(SourceEngine& e, int source, std::string& error)
{
    const SynthScene scene = CameraSceneOf(setup_.scene, setup_.width, setup_.height, setup_.rate);
    std::unique_ptr<EngineFileReader> image;
    // An index outside the source range has no file and falls back to the drawn scene.
    const std::string video = source >= 0 && source < kMaxSources ? setup_.VideoFileOf(source) : std::string();
    if (video.empty()) {
        image = std::make_unique<SimulatedCameraImage>(scene);
    } else if (auto file = VideoFileCameraImage::Open(video, e, setup_.rate)) {
        image = std::move(file);
    } else {
        KST_LOG(0, "C312", "Camera %d: the video file \"%s\" cannot be read", source + 1, video.c_str());
        error = "camera " + std::to_string(source + 1) + ": the video file \"" + video + "\" cannot be read";
        return false;
    }
    // The size is read now because moving image into the engine further down leaves this pointer
    // null. A video file's own size therefore replaces the one in the settings.
    const int width = image->Width(), height = image->Height();
    if (source >= 0 && source < kMaxSources) {
        // The camera's strobe helper lives as long as the camera source.
        auto& camera = strobeCameras_[static_cast<size_t>(source)];
        camera = std::make_unique<SimulatedStrobeCamera>(setup_.model != CameraStrobe::kFireflyMono, setup_.rate);
        // The helper gets a plain pointer to the camera made just above, while strobeCameras_
        // keeps ownership. The camera has to exist first and must outlive the helper's use of it.
        strobes_[static_cast<size_t>(source)] =
            std::make_unique<CameraStrobe>(camera.get(), setup_.model, setup_.rate, width, height);
        recordLevelFrames_[static_cast<size_t>(source)].store(0);
        strobeOn_[static_cast<size_t>(source)] = false;
    }
    e.SetFileReader(std::move(image));
    // The buffers are resized only when there is no full frame yet or its size differs from the
    // picture's.
    if (e.FullFrame() == nullptr || e.FullFrame()->width != width || e.FullFrame()->height != height) {
        e.Resize(width, height, false);
    }
    // A camera delivers for as long as it runs: every frame index is a valid one.
    e.frameCount = UINT32_MAX;
    e.fileFrameRate = 0;
    e.fileExactFrameRate = 0.0;
    e.frameRate = setup_.rate;
    e.SetNominalFrameRate(setup_.rate);
    // The interval is in seconds: a rate of 25 gives 0.04. The lower bound of 1 prevents a
    // division by zero.
    e.Objects()->SetFrameInterval(1.0 / std::max(setup_.rate, 1));
    // No frame has been taken yet, hence -1, and the next one to come is frame 0.
    e.currentFileFrame = -1;
    e.playbackFrame = 0;
    if (e.Arena() == nullptr) {
        e.CreateArena();
    }
    if (RecorderLink* l = RecorderLinkOf(e)) {
        l->SetFileRate(setup_.rate);
        l->SetFrameSize(width, height);
    }
    return true;
}

// Chooses the tracking mode from the scene kind and aims the tracker at the colours of the scene's
// objects. In each case the mode is set first, then the defaults are restored, and only then are
// individual values changed, because the defaults would overwrite them.
void MainFrameCameras::SetUpTracker(SourceEngine& e, int source)
{
    const SynthScene scene = CameraSceneOf(setup_.scene, setup_.width, setup_.height, setup_.rate);
    KST_OneRat& rat = *e.Objects();
    switch (setup_.scene) {
    case CameraSceneKind::kBody:
        e.SetTrackingMode(kTrackBody);
        e.RestartBodyDefaults();
        e.tracker.sendBodyCG = true;
        break;
    case CameraSceneKind::kLeds:
        e.SetTrackingMode(kTrackLEDs);
        // The defaults first: they put every LED out of use.
        e.RestartLEDDefaults();
        // The shorter list sets the limit, so LEDs beyond the scene's objects stay out of use as
        // the defaults left them.
        for (size_t i = 0; i < rat.leds.size() && i < scene.objects.size(); ++i) {
            KST_LED& l = rat.leds[i];
            l.active = true;
            l.targetRed = scene.objects[i].red;
            l.targetGreen = scene.objects[i].green;
            l.targetBlue = scene.objects[i].blue;
            l.threshold = 60;
            e.tracker.sendLEDCG[i] = true;
        }
        // The vectors are derived from the LED targets, so they are computed once all of the
        // targets are in place.
        ComputeLedTargetVectors(rat);
        e.UpdateLEDColorVectors();
        break;
    case CameraSceneKind::kMarkers:
    case CameraSceneKind::kColourMarkers:
        e.SetTrackingMode(setup_.scene == CameraSceneKind::kMarkers ? kTrackMarkersExt : kTrackMarkers);
        e.RestartMarkerDefaults();
        for (size_t i = 0; i < rat.markers.size() && i < scene.objects.size(); ++i) {
            KST_Marker& m = rat.markers[i];
            m.active = true;
            m.targetRed = scene.objects[i].red;
            m.targetGreen = scene.objects[i].green;
            m.targetBlue = scene.objects[i].blue;
            m.SetHSVFromTarget();
            // Three output slots carry marker coordinates: the first three markers.
            e.tracker.sendMarkerCG[i] = i < 3;
            // Only the colour marker scene, tracked as kTrackMarkers, has its colour table updated
            // for each marker.
            if (setup_.scene == CameraSceneKind::kColourMarkers) {
                e.UpdateMarkerColorTable(static_cast<int>(i));
            }
        }
        break;
    }
    // Source 0 decides the mode that the synchronisation thread sees; the other sources do not
    // change it.
    if (source == 0) {
        trackingMode_.store(e.trackingMode);
    }
}

CameraStrobe* MainFrameCameras::Strobe(int source)
{
    return source >= 0 && source < kMaxSources ? strobes_[static_cast<size_t>(source)].get() : nullptr;
}

void MainFrameCameras::SwitchStrobe(int source, bool on)
{
    constexpr int kRecordingStrobePin = 1;
    CameraStrobe* s = Strobe(source);
    if (s != nullptr && strobeOn_[static_cast<size_t>(source)] != on) {
        // The new state is noted before the write, so a repeated call with the same value ends at
        // the test above and the pin is written once.
        strobeOn_[static_cast<size_t>(source)] = on;
        if (on) {
            s->StrobeOn(kRecordingStrobePin);
        } else {
            s->StrobeOff(kRecordingStrobePin);
        }
    }
}

void MainFrameCameras::ResetStrobes()
{
    for (auto& s : strobes_) {
        if (s) {
            s->Reset();
        }
    }
    // Clearing the flags keeps them in step with the reset helpers. A flag left true would make
    // the next switch-on look already done and skip the write.
    strobeOn_.fill(false);
}

bool MainFrameCameras::StartThreads() { return sync_->Start(); }

void MainFrameCameras::StopThreads()
{
    // Capture stops first because DeliverFrame uses sync_ to signal each frame. The null test
    // covers only the synchronisation thread.
    capture_.Stop();
    if (sync_) {
        sync_->Stop();
    }
}

void MainFrameCameras::PrepareRecording(const std::string& firstVideoPath)
{
    // The frame records feed the synchronisation thread's packets; without the TDT link nothing
    // would read them.
    const bool tdt = ext_->Sender().IsConnected();
    if (tdt) {
        PrepareTdtLayout(firstVideoPath);
    }
    // Without the TDT link the records still feed the 3D data file when one is recorded.
    const bool threeDData = threeD_ != nullptr && threeD_->IsCalibrated() && threeD_->RecordsData();
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr || CameraSlotInUse[static_cast<size_t>(i)] == 0) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        FrameRecordShape shape;
        // The shape is counted with the same function that WriteFrameRecord uses to collect
        // positions, so the two agree as long as the mode and the active objects stay unchanged
        // during the recording.
        shape.objectCount = static_cast<int>(RecordedObjects(*e).size());
        shape.motion = e->trackingMode == kTrackBody && e->bodyMotionMeasure;
        shape.eventCount = e->EventSet() != nullptr ? static_cast<int>(e->EventSet()->Events().size()) : 0;
        // The condition groups as (tdt || threeDData), so either reader is enough to keep the
        // mode. Type 0 switches the ring off, and WriteFrameRecord then returns at once.
        rings_[static_cast<size_t>(i)].Prepare(tdt || threeDData ? e->trackingMode : 0, shape);
        if (i == 0) {
            trackingMode_.store(e->trackingMode);
        }
    }
    sync_->PrepareSyncDataEvents();
}

int MainFrameCameras::CaptureRate() const
{
    // The cameras share one trigger: the first camera source's nominal rate (the global frame rate
    // or the settings' rate) paces them all.
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr || CameraSlotInUse[static_cast<size_t>(i)] == 0) {
            continue;
        }
        // The loop ends at the first source in use. An engine rate of zero or less falls back to
        // the rate in the settings, as does having no camera at all.
        platform::ScopedLock g(e->Lock());
        return e->GetFrameRate() > 0 ? e->GetFrameRate() : setup_.rate;
    }
    return setup_.rate;
}

bool MainFrameCameras::StartCapture(double seconds, bool fast)
{
    const int rate = CaptureRate();
    std::vector<CameraCapture::Camera> cameras;
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        if (CameraSlotInUse[static_cast<size_t>(i)] == 0) {
            continue;
        }
        CameraCapture::Camera c;
        c.source = i;
        c.rate = rate;
        // The setup lists drops as (source, frame) pairs for all cameras together; here each
        // camera picks out its own. The pair (1, 5) makes only source 1 lose frame 5.
        for (const auto& [source, frame] : setup_.drops) {
            if (source == i) {
                c.drops.insert(frame);
            }
        }
        // Without the clock no camera is triggered; a lost video signal is the watched camera's.
        const SimulatedSignalLoss& loss = setup_.signalLoss;
        if (loss.kind == SimulatedSignalLoss::Kind::kClock ||
            (loss.kind == SimulatedSignalLoss::Kind::kVideo && i == Cameras().GetWatchedSourceIndex())) {
            c.signalEndsAt = loss.frame;
        }
        cameras.push_back(std::move(c));
    }
    // Rounds to the nearest whole frame, halves upwards: 2.5 seconds at 25 frames per second is
    // 62.5 and becomes 63. Negative times give 0. The cap of 4.0e9 below stays under the 32-bit
    // limit of 4294967295, beyond which the conversion would be undefined.
    const double frames = std::max(0.0, std::floor(seconds * rate + 0.5));
    // Stored before the threads start, so that the first delivered frame already sees the right
    // mode.
    fast_.store(fast);
    return capture_.Start(cameras, static_cast<uint32_t>(std::min(frames, 4.0e9)), fast,
                          [this](int source, uint32_t frame) { DeliverFrame(source, frame); });
}

bool MainFrameCameras::CaptureFinished() const { return capture_.Finished(); }

bool MainFrameCameras::AllCamerasDelivering() const
{
    bool any = false;
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        if (CameraSlotInUse[static_cast<size_t>(i)] == 0) {
            continue;
        }
        // One camera without a frame settles the answer, while any stays false when no slot is in
        // use, so an empty configuration does not count as delivering.
        if (capture_.Delivered(i) == 0) {
            return false;
        }
        any = true;
    }
    return any;
}

void MainFrameCameras::StopCapture()
{
    // Capture ends before the flush so that no new records arrive while the remaining ones are
    // worked off. The synchronisation thread itself keeps running until StopThreads.
    capture_.Stop();
    // The last frames delivered are still to be lined up and sent before the recording stops.
    if (sync_) {
        sync_->Flush(2000);
    }
}

CameraRunReport MainFrameCameras::Report() const
{
    CameraRunReport r;
    // Unused slots are reported as well, which keeps the index in the cameras list equal to the
    // source index.
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        CameraRunReport::Camera c;
        c.delivered = capture_.Delivered(i);
        c.lost = capture_.Lost(i);
        c.recordsDropped = rings_[static_cast<size_t>(i)].GetDroppedCount();
        c.recordLevelFrames = recordLevelFrames_[static_cast<size_t>(i)].load();
        if (const SimulatedStrobeCamera* camera = strobeCameras_[static_cast<size_t>(i)].get()) {
            // Pins and controls are kept in two parallel lists; the shorter one bounds the
            // pairing.
            for (size_t k = 0; k < camera->setPins.size() && k < camera->setControls.size(); ++k) {
                c.strobeWrites.emplace_back(camera->setPins[k], camera->setControls[k]);
            }
            c.registerWrites = camera->registerWrites;
            c.propertyWrites = camera->propertyWrites;
            c.syncIntervals = camera->syncIntervals;
        }
        r.cameras.push_back(c);
    }
    r.synchronised = sync_->GetSynchronisedFrameCount();
    r.tdtConnected = ext_->Sender().IsConnected();
    // The packets are freed when a recording ends; the counts of what was built stay.
    const int length = ext_->Sender().GetPacketLength();
    // The current length is 0 once the packets are freed, so the length last built is reported in
    // its place.
    r.tdtPacketLength = length > 0 ? length : ext_->Sender().GetBuiltPacketLength();
    r.tdtPackets = ext_->Sender().GetBuiltPacketCount();
    r.tdtDroppedPackets = ext_->Sender().GetDroppedPacketCount();
    r.skippedRecords = sync_->GetSkippedRecordCount();
    return r;
}

void MainFrameCameras::SetHeld(int source, bool held)
{
    if (source >= 0 && source < kMaxSources) {
        // The flags are plain bools, so the caller must hold the source's engine lock.
        // DeliverFrame reads them under that lock, which means a hold cannot take effect halfway
        // through a frame.
        held_[static_cast<size_t>(source)] = held;
    }
}

bool MainFrameCameras::IsHeld(int source) const
{
    return source >= 0 && source < kMaxSources && held_[static_cast<size_t>(source)];
}

// Runs on a capture thread. Waiting for the writer, processing under the engine lock and
// signalling are separate steps in that order.
void MainFrameCameras::DeliverFrame(int source, uint32_t frame)
{
    SourceEngine* e = EngineOf(source);
    if (e == nullptr) {
        return;
    }
    if (fast_.load()) {
        // Frames come faster than real time here: leave the writer room so none is dropped.
        if (RecorderLink* l = RecorderLinkOf(*e)) {
            const auto guard = Clock::now() + kWriterRoomLimit;
            // Waits until at least 8 slots of the ring are free, or until the limit for this frame
            // is reached. The engine lock is not held yet, so a slow writer does not keep other
            // threads from the engine.
            while (l->Worker().IsWriterOpen() && l->Worker().Ring().Pending() > RecorderFrameRing::kSlots - 8 &&
                   Clock::now() < guard) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }
    {
        platform::ScopedLock g(e->Lock());
        // Both tests are made under the lock, after any wait, since the source may have been held
        // or changed in the meantime. Such a frame leaves without a record and without a signal.
        if (e->sourceKind != kSourceCamera || IsHeld(source)) {
            return;
        }
        // A camera's frame is shown while its source's video view is open: the view's tiles take
        // the picture and the selected source wakes the render thread.
        e->FrameStep(frame, e->viewVisible);
        // Names the next frame rather than this one: after frame 0 it is 1.
        e->playbackFrame = frame + 1;
        WriteFrameRecord(*e, source, frame);
        // The camera's sync line carries the recording level while the table says it records.
        if (e->syncEntry.recordLevel && SyncOutputs().Get(source).recording != 0) {
            recordLevelFrames_[static_cast<size_t>(source)].fetch_add(1);
        }
    }
    // Signalled after the record is in the ring, so the woken thread can find it, and after the
    // lock is released, so it does not have to wait for this engine.
    sync_->GetSyncDataReadyEvent(source).Set();
}

void MainFrameCameras::WriteFrameRecord(SourceEngine& e, int source, uint32_t frame)
{
    FrameRecordRing& ring = rings_[static_cast<size_t>(source)];
    if (ring.GetType() == 0) {
        return;
    }
    std::vector<float> positions;
    for (const KST_TrackObject* o : RecordedObjects(e)) {
        // Each object adds two values, x then y, so three objects give six floats in the order of
        // RecordedObjects.
        positions.push_back(o->full.x);
        positions.push_back(o->full.y);
    }
    std::vector<uint32_t> events;
    if (SourceEventSet* set = e.EventSet()) {
        for (const auto& ev : set->Events()) {
            // One entry per event in the set's order, active or not, which matches the eventCount
            // given to the ring.
            events.push_back(ev->state.active ? 1u : 0u);
        }
    }
    // The clamp comes before the cast, because -1 would otherwise turn into 4294967295.
    const uint32_t motion = static_cast<uint32_t>(std::max(e.GetBodyMotionValue(), 0));
    // The camera's own frame counter numbers the record: every camera on the common trigger gives
    // the same number to the same instant, whatever it lost.
    ring.Write(static_cast<int>(frame + 1), e.frameTime, positions, motion, events);
}

int MainFrameCameras::GetSourceSlotCount() const { return std::clamp(kst::SourceCount, 0, kMaxSources); }

bool MainFrameCameras::IsSourceInUse(int slot) const
{
    return slot >= 0 && slot < kMaxSources && CameraSlotInUse[static_cast<size_t>(slot)] != 0;
}

int MainFrameCameras::GetUsedCameraCount() const { return ActiveCameraCount; }

FrameRecordRing* MainFrameCameras::GetFrameRecordRing(int slot)
{
    // A slot that is out of range or not in use gives null, so callers must test the result.
    return IsSourceInUse(slot) ? &rings_[static_cast<size_t>(slot)] : nullptr;
}

int MainFrameCameras::GetSyncLeaderIndex() const
{
    // A negative index means that no master is chosen; source 0 then leads.
    const int master = Cameras().GetMasterSource();
    return master >= 0 ? master : 0;
}

bool MainFrameCameras::IsCameraConfiguration() const { return VideoConfig == kConfigCameras; }

bool MainFrameCameras::AreAllCamerasRecording() const { return control_.AreAllCamerasRecording(); }

ThreeDSync* MainFrameCameras::GetThreeD() { return threeD_; }

bool MainFrameCameras::IsGlobalCombinationActive(int k)
{
    // The range test and the read use one local snapshot, so the list cannot change size between
    // them. An index outside it counts as inactive.
    const std::vector<GlobalEvents::CombState> states = global_.GetGlobalCombSnapshot();
    return k >= 0 && static_cast<size_t>(k) < states.size() && states[static_cast<size_t>(k)].active != 0;
}

} // namespace kst
