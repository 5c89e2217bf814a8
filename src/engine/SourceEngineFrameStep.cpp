// The frame step: fetch, time stamp, tracker dispatch, recording hand-off, display and loss reports.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/EngineServices.h"
#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/StripeOps.h"
#include "engine/playback/Magnifier.h"
#include "equipment/ResultNotifier.h"
#include "events/GlobalEvents.h"
#include "foundation/FastCopy.h"
#include "foundation/MorvLog.h"
#include "foundation/SqrtTable.h"
#include "foundation/StartStopConditions.h"

namespace kst {

// Takes one source through one frame: FrameStep reads the picture into workingFrame_, stamps it,
// deals with freezing, background capture and recording start, and then calls the stage for
// trackingMode. RunTrackerStage and TrackNone follow the same recorder order of duration check,
// state update and stop handling, and queue the frame under the recorder's lock if it is to be
// written. The stages take no frame argument; they read members such as displayRequest and the two
// frame numbers, so these must be set before the dispatch. Presentation and the loss report come
// last because they depend on what the stage found or drew.
double SourceEngine::FramePeriod() const
{
    // The fallback below works in whole frames per second, and the error grows with the frame
    // index: frame 30000 lies at 1000 s with a rate of 30, but at 1001 s with 29.97. The reader's
    // exact rate avoids that drift.
    if (fileSource && reader_ && reader_->ExactFrameRate() > 0.0) {
        return 1.0 / reader_->ExactFrameRate();
    }
    const int rate = fileFrameRate > 0 ? fileFrameRate : frameRate;
    // An unknown rate gives a period of 0, so times computed from it stay at 0 instead of becoming
    // infinite.
    return rate > 0 ? 1.0 / rate : 0.0;
}

void SourceEngine::PostToMain(uint32_t msg, uint64_t wParam, int64_t lParam) const
{
    // Without a main window the message is dropped silently, so callers need no check of their
    // own.
    if (mainWindow != 0) {
        platform::Post(mainWindow, msg, wParam, lParam);
    }
}

// f counts from 0 and must lie below frameCount. While stepping is set, fetch and tracking are
// skipped and the present picture is merely shown again. A failed read and a frozen picture both
// return early, before the normal display and the loss report.
void SourceEngine::FrameStep(uint32_t f, bool display)
{
    if (f >= frameCount || !fullFrame_ || workingFrame_.Empty()) {
        return;
    }
    EngineRecorder* rec = recorder_.get();
    // End-of-run handshake of a recording made while a file plays.
    if (endFlag) {
        if (rec != nullptr) {
            rec->ClearStartedFromFile();
        }
        endFlag = false;
    }
    // Setting the flag after the test above delays its effect by one step. With 100 frames, step
    // 99 sets it and the last frame still passes as started from file; the next step clears the
    // recorder's mark.
    if (playbackState == kRecordingPlayback && rec != nullptr && rec->IsStartedFromFile() && f == frameCount - 1) {
        endFlag = true;
    }
    displayRequest = display;
    tools_.redraw = display;
    redrawRequest2 = display;
    const bool selected = sourceIndex == SelectedSource.load();

    if (!stepping) {
        if (f == frameCount - 1) {
            sequentialRead = false;
        }
        // The same index as the frame tracked last means a repaint: the picture is in
        // workingFrame_ already. It is read again just for a requested background, so that the
        // copy is taken from fresh pixels and not from a picture that overlays may have drawn
        // into.
        const bool sameFrame = static_cast<int64_t>(f) == currentFileFrame;
        const bool withData = reader_ && reader_->HasFrameData();
        if (reader_ && (!sameFrame || (withData && backgroundRequested))) {
            if (!reader_->ReadFrameInto(f, workingFrame_, fullFrame_->width, fullFrame_->height)) {
                // The reader has told the user once per file; a frame that was not decoded is not tracked.
                return;
            }
            ++fileFrameCounter;
            // Without results drawn into the image the recording gets the frame as read, before
            // any drawing; the marker stage copies it after drawing otherwise. Only that stage
            // draws into the recorded frame, so the other modes always hand the frame over here.
            if (rec != nullptr && !(GetResultsInImage() && IsMarkerMode())) {
                CopyFrameToRecorder();
            }
        }
        double time = 0.0;
        uint32_t stamped = 0;
        if (withData && reader_->FrameStamp(f, time, stamped)) {
            runningFrameNumber = stamped;
            // The side data of these two kinds take recordedFrameNumber instead of
            // runningFrameNumber, so the stamp from the file has to reach both.
            if (dataOutputKind == 0 || dataOutputKind == 6) {
                recordedFrameNumber = stamped;
            }
            if (!sameFrame) {
                reader_->ApplyStoredResults(f, *this);
            }
        } else {
            // Without a stamp in the file, time counts from 0 and frame numbers from 1: at 25
            // frames per second, f = 50 gives 2.0 s and number 51.
            time = f * FramePeriod();
            runningFrameNumber = f + 1;
            if (dataOutputKind == 0) {
                recordedFrameNumber = f + 1;
            }
        }
        frameTime = time;
        tools_.fullSet.AttachFrame(workingFrame_.Data());

        // Freezing takes two phases: the first step saves the picture in frameCopy_, and later
        // steps copy it back over whatever was read. Both return before tracking and the recording
        // start check, so neither happens while the picture is held.
        if (freeze) {
            const size_t bytes = static_cast<size_t>(fullFrame_->size32);
            // The held picture, with the magnifier around the picking point while a colour is picked.
            if (freezeCapture) {
                freezeCapture = false;
                if (!frameCopy_.Empty()) {
                    // The copy is made before the magnifier is drawn, so the held picture stays
                    // free of it and later steps can draw it at a new picking point.
                    FastCopy(frameCopy_.Data(), workingFrame_.Data(), bytes);
                    if (zoom) {
                        ZoomFrame(*this, colorPickX, colorPickY);
                    }
                }
                return;
            }
            if (!frameCopy_.Empty()) {
                FastCopy(workingFrame_.Data(), frameCopy_.Data(), bytes);
                if (zoom) {
                    ZoomFrame(*this, colorPickX, colorPickY);
                }
            }
            // A camera's capture thread steps without display; the held frame is shown all the same,
            // since it is the picture the user picks from while the camera goes on delivering.
            if ((displayRequest || sourceKind == kSourceCamera) && viewVisible) {
                PresentFrame();
                if (selected) {
                    EngineThreads::Instance().SignalRender();
                }
            }
            return;
        }

        // This must precede the tracker stage, whose overlays and results would otherwise end up
        // in the background.
        if (backgroundRequested) {
            CaptureBackground();
            if (dataOutputKind == 5 || dataOutputKind == 6) {
                PostToMain(kMsgBackgroundForOverlay, 0, sourceIndex);
            }
        }
        // The check comes before the offsets are subtracted, because a recording that starts on
        // this frame sets them from this frame's own time and index.
        CheckRecordingStart(time, f);
        uint32_t number = runningFrameNumber;
        if (rec != nullptr) {
            if (rec->IsRecording() || rec->IsStartedFromFile()) {
                time -= retrackTimeOffset;
                number -= retrackFrameOffset;
            }
            rec->SetFrameTime(time, number);
        }
        shownFrameNumber = number;
        // Noise is measured before the stage draws into the picture. A repaint is left out because
        // the same picture counted twice would lower the measured variation.
        if (displayRequest && FrameNoiseWanted() && !(rec != nullptr && rec->IsRecording()) && !sameFrame) {
            MeasureFrameNoise();
        }

        bool track = false;
        // The request is used up by one step, and it forces tracking even when the frame index has
        // not changed.
        if (reprocess) {
            reprocess = false;
            track = true;
        } else if (!sameFrame) {
            track = true;
        } else {
            // A repeated index is normally not tracked again. The exception is the last frame
            // while a recording that was not started from the file is running, so that recording
            // keeps receiving frames.
            track = f == frameCount - 1 && rec != nullptr && !rec->IsStartedFromFile() && rec->IsRecording();
        }
        if (track) {
            // The index is remembered here and not at the read, so a frame that was read while
            // frozen still counts as new once the freeze ends.
            currentFileFrame = f;
            ++frameCounter;
            switch (trackingMode) {
            case kTrackBody:
                TrackBody();
                break;
            case kTrackLEDs:
                TrackLEDs();
                break;
            case kTrackMarkers:
            case kTrackMarkersExt:
                TrackMarkers();
                break;
            default:
                TrackNone();
                break;
            }
            StepPhotometry();
            if (selected) {
                SetNewResult(true);
                // The results thread only tells the statistics view: with none open, waking it
                // would cost every frame a system call for nothing. The flag stays set, so the
                // view opened later hears of the next frame.
                if (StatisticsViewShown().load()) {
                    EngineThreads::Instance().SignalResults();
                }
            }
        }
    }

    if (displayRequest) {
        if (viewVisible) {
            PresentFrame(); // the frame with its track and object layers
        }
        if (selected) {
            EngineThreads::Instance().SignalRender();
        }
    }
    ReportObjectLoss();
}

// Messages go out on a change of state, not per frame. A loss must last for a while before it is
// reported, whereas finding the object again is reported at once.
void SourceEngine::ReportObjectLoss()
{
    if (trackingMode == kTrackNone) {
        // With tracking off the state is set to lost and posted once; later steps find objectLost
        // set and stay silent.
        if (!objectLost) {
            objectLost = true;
            PostToMain(kMsgTrackingState, kTrackingLost, 0);
        }
        return;
    }
    if (!objectLost) {
        if (IsTrackedObjectLost()) {
            // The wait is about one second of frames. With fileFrameRate 25, the first 25 lost
            // steps in a row raise the counter to 25 and the 26th posts the message.
            if (lostFrames >= fileFrameRate) {
                objectLost = true;
                lostFrames = 0;
                PostToMain(kMsgTrackingState, kTrackingLost, 0);
            } else {
                ++lostFrames;
            }
        } else {
            // A single step without loss restarts the count, so short dropouts do not add up to a
            // report.
            lostFrames = 0;
        }
    } else if (IsTrackedObjectFound()) {
        objectLost = false;
        PostToMain(kMsgTrackingState, kTrackingReady, 0);
    }
}

// A mode without a tracker is neither lost nor found again, which leaves the state in
// ReportObjectLoss as it is. The cast is there because Tracker cannot be called on a const object.
bool SourceEngine::IsTrackedObjectLost() const
{
    const EngineTracker* t = const_cast<SourceEngine*>(this)->Tracker(trackingMode);
    return t != nullptr && t->IsLost();
}

int SourceEngine::GetBodyMotionValue() const
{
    return bodyTracker_ ? bodyTracker_->MotionMeasure() : 0;
}

bool SourceEngine::IsTrackedObjectFound() const
{
    const EngineTracker* t = const_cast<SourceEngine*>(this)->Tracker(trackingMode);
    return t != nullptr && t->IsFoundAgain();
}

// Fills the half-size images by picking pixels, without averaging: half pixel (10, 5) is full
// pixel (20, 10). The full frame must therefore reach at least row 2 * (hh - 1) and column 2 * (hw
// - 1).
void SourceEngine::DecimateHalf(bool colour3)
{
    KST_TrackImages& full = tools_.fullSet;
    KST_TrackImages& half = tools_.halfSet;
    const int hw = half.width;
    const int hh = half.height;
    if (hw <= 0 || hh <= 0 || half.frame.mat.empty()) {
        return;
    }
    const uint8_t* src = workingFrame_.Data();
    const int srcStep = fullFrame_->stride32;
    for (int y = 0; y < hh; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(2 * y) * srcStep);
        auto* d = half.frame.mat.ptr<uint32_t>(y);
        for (int x = 0; x < hw; ++x) {
            d[x] = s[2 * x];
        }
    }
    if (colour3 && !full.image3.mat.empty() && !half.image3.mat.empty()) {
        for (int y = 0; y < hh; ++y) {
            const uint8_t* s = full.image3.mat.ptr<uint8_t>(2 * y);
            uint8_t* d = half.image3.mat.ptr<uint8_t>(y);
            for (int x = 0; x < hw; ++x) {
                // These pixels are 3 bytes wide, so skipping every second one means 6 source bytes
                // per step: x = 10 copies bytes 60 to 62 to bytes 30 to 32.
                std::memcpy(d + 3 * x, s + 6 * x, 3);
            }
        }
    }
}

// Picks the source that evaluates the global combinations on behalf of the others, so that they
// are not evaluated once per source. Among files it is the first active one; any other
// configuration has none.
bool SourceEngine::IsCombinationSource() const
{
    if (VideoConfig == kConfigCameras) {
        return Services().events != nullptr && Services().events->IsMasterCameraSource(sourceIndex);
    }
    return VideoConfig == kConfigFiles && FirstActiveFileSource() == sourceIndex;
}

// Common stage of the three tracking modes. The order matters: the recorder's state is settled
// first, then positions are found or replayed, then words are built and delivered, then events are
// evaluated, and the side data that collect these results are stored last.
void SourceEngine::RunTrackerStage(int kind)
{
    EngineTracker* tracker = Tracker(kind);
    EngineRecorder* rec = recorder_.get();
    EngineFrameOverlays* overlays = Services().overlays;
    EngineEventHooks* hooks = Services().events;

    if (tracker != nullptr && tracker->NeedsHalfResolution()) {
        // The half-size images must be rebuilt from this frame before detection, or the tracker
        // would search the previous picture. LED tracking also needs the 3-byte colour image
        // halved.
        DecimateHalf(kind == kTrackLEDs);
    }
    if (overlays != nullptr) {
        if (timeCodeVisible) {
            overlays->DrawTimeCode(*this, EngineFrameOverlays::kRecorded);
        }
        if (fileNameVisible) {
            overlays->DrawFileName(*this, EngineFrameOverlays::kRecorded);
        }
        if ((dataOutputKind == 5 || dataOutputKind == 6) && photoOverlayVisible) {
            overlays->DrawPhotometryClock(*this);
        }
    }
    bool writes = false;
    if (rec != nullptr) {
        // The duration check has to come before UpdateRecordingState, so that a stop falling due
        // now already counts for this frame. The answer in writes then holds for the rest of the
        // stage.
        StopAfterSetDuration();
        writes = rec->UpdateRecordingState();
        rec->HandleStop();
    }
    if (tracker != nullptr) {
        if (kind == kTrackMarkers) {
            tracker->SetGlobalFrame(globalFrame);
        }
        // Float kinds replay what a recording of this program stored; a file whose reader finds none
        // of the program's per-frame data has no positions to replay, so in retrack mode it is
        // tracked whatever the kind.
        const bool nothingRecorded = fileSource && reader_ && !reader_->HasFrameData();
        // A camera is tracked live in any case. A file with stored frame data and kind 2 is
        // tracked with retrack set and replayed without it; with kind 5 it is replayed either way.
        const bool detect = sourceKind == kSourceCamera ||
                            (retrack && ((dataOutputKind >= 0 && dataOutputKind <= 4) || nothingRecorded));
        if (detect) {
            tracker->TrackFrame();
        } else {
            tracker->ReplayFrame();
        }
    }
    if (displayRequest && overlays != nullptr) {
        if (timeCodeVisible) {
            overlays->DrawTimeCode(*this, EngineFrameOverlays::kDisplayed);
        }
        if (fileNameVisible) {
            overlays->DrawFileName(*this, EngineFrameOverlays::kDisplayed);
        }
    }
    if (hooks != nullptr) {
        hooks->BuildCoordinateWords(*this);
    }
    if (rec != nullptr) {
        rec->MarkWordsReady();
    }
    // One delivery path is taken per frame: kind 0 sends words to the board, kinds 1 to 4 send
    // them to the queue, and the rest hand values to the recorder together with the write
    // decision.
    if (dataOutputKind == 0) {
        if (hooks != nullptr) {
            hooks->DeliverWordsToBoard(*this);
        }
    } else if (dataOutputKind >= 1 && dataOutputKind <= 4) {
        if (hooks != nullptr) {
            hooks->DeliverWordsToQueue(*this);
        }
    } else if (hooks != nullptr) {
        hooks->DeliverValuesToRecorder(*this, writes);
    }
    if (hooks != nullptr) {
        // Evaluation stays ahead of FillSideData, which stores the event states; in the reverse
        // order a recorded frame would carry the states of the frame before.
        hooks->EvaluateEvents(*this);
        if (dataOutputKind == 5 || dataOutputKind == 6) {
            hooks->EvaluateSourceCombinations(*this);
        }
        if (IsCombinationSource()) {
            hooks->EvaluateGlobalCombinations(*this);
        }
    }
    if (writes && rec != nullptr) {
        FillSideData(kind);
        rec->LockFrame();
        // FrameStep left out its early copy in this case, so the picture is taken here, after the
        // results were drawn. TrackMarkers passes kTrackMarkers for the extended mode too, so this
        // test covers both marker modes.
        if (kind == kTrackMarkers && GetResultsInImage()) {
            CopyFrameToRecorder();
        }
        rec->QueueFrame();
        rec->UnlockFrame();
    }
}

// With the stop condition "after a duration of recording" a recording ends by itself once it has
// lasted that long; the frame that reaches the duration is no longer written.
void SourceEngine::StopAfterSetDuration()
{
    EngineRecorder* rec = recorder_.get();
    if (rec != nullptr && rec->IsRecording() && GlobalStartStopConditions().StopDurationReached(rec->RecordedTime())) {
        // This just marks the stop. Both callers go on to UpdateRecordingState and HandleStop,
        // which act on it within the same step.
        rec->SetStopDue();
        stoppedAfterDuration = true;
    }
}

void SourceEngine::TrackBody() { RunTrackerStage(kTrackBody); }
void SourceEngine::TrackLEDs() { RunTrackerStage(kTrackLEDs); }
void SourceEngine::TrackMarkers() { RunTrackerStage(kTrackMarkers); }

// Recording goes on without a tracker. Unlike in RunTrackerStage, data are delivered only for
// frames that are written, and no events are evaluated here.
void SourceEngine::TrackNone()
{
    EngineRecorder* rec = recorder_.get();
    EngineFrameOverlays* overlays = Services().overlays;
    EngineEventHooks* hooks = Services().events;
    if (overlays != nullptr) {
        if (timeCodeVisible) {
            overlays->DrawTimeCode(*this, EngineFrameOverlays::kDisplayed);
            overlays->DrawTimeCode(*this, EngineFrameOverlays::kRecorded);
        }
        if (fileNameVisible) {
            overlays->DrawFileName(*this, EngineFrameOverlays::kDisplayed);
            overlays->DrawFileName(*this, EngineFrameOverlays::kRecorded);
        }
        if ((dataOutputKind == 5 || dataOutputKind == 6) && photoOverlayVisible) {
            overlays->DrawPhotometryClock(*this);
        }
    }
    if (rec == nullptr) {
        return;
    }
    StopAfterSetDuration();
    const bool writes = rec->UpdateRecordingState();
    rec->HandleStop();
    if (!writes) {
        return;
    }
    // With nothing tracked, the record gets just its time and number; object and event entries are
    // not set.
    if (sideData_) {
        sideData_->SetTimestamp(rec->FrameTime());
        sideData_->SetFrameNumber(dataOutputKind == 0 || dataOutputKind == 6 ? recordedFrameNumber
                                                                             : runningFrameNumber);
        sideData_->StoreFrame();
    }
    if (dataOutputKind == 0) {
        if (hooks != nullptr) {
            hooks->DeliverWordsToBoard(*this);
        }
    } else if (dataOutputKind >= 1 && dataOutputKind <= 4) {
        if (hooks != nullptr) {
            hooks->DeliverWordsToQueue(*this);
        }
    } else if (hooks != nullptr) {
        hooks->DeliverValuesToRecorder(*this, true);
    }
    rec->LockFrame();
    rec->QueueFrame();
    rec->UnlockFrame();
}

// Collects the time, number, positions and event states of one frame and stores them as one
// record. It reads what the tracker and the event evaluation left behind, so it must run after
// both.
void SourceEngine::FillSideData(int kind)
{
    if (!sideData_ || !objects_ || !fullFrame_) {
        return;
    }
    EngineRecorder* rec = recorder_.get();
    sideData_->SetTimestamp(rec != nullptr ? rec->FrameTime() : 0.0);
    sideData_->SetFrameNumber(dataOutputKind == 0 || dataOutputKind == 6 ? recordedFrameNumber : runningFrameNumber);
    // Image rows count downwards, while stored positions count upwards from the bottom edge: in a
    // frame 480 high, y = 100 is stored as 380.
    const auto h = static_cast<float>(fullFrame_->height);
    int n = 0;
    auto put = [&](const KST_TrackObject& o) {
        if (o.found) {
            sideData_->SetObject(n, o.full.x, h - o.full.y);
        } else {
            // A lost object is stored as (0, 0) and still takes its index, so the objects after it
            // keep theirs. An inactive one takes none: with markers 0 and 2 active, they become
            // entries 0 and 1.
            sideData_->SetObject(n, 0.0f, 0.0f);
        }
        ++n;
    };
    if (kind == kTrackLEDs) {
        for (const auto& l : objects_->leds) {
            if (l.active) {
                put(l);
            }
        }
    } else if (kind == kTrackMarkers) {
        for (const auto& m : objects_->markers) {
            if (m.active) {
                put(m);
            }
        }
    } else if (kind == kTrackBody) {
        put(objects_->body);
        if (bodyMotionMeasure) {
            sideData_->SetMotion(static_cast<float>(GetBodyMotionValue()));
        }
    }
    // The states must be set before StoreFrame, which concludes the record.
    StoreEventStates();
    sideData_->StoreFrame();
}

// Inactive events get an entry too, so the position of an event within its header stays the same
// from frame to frame while the event set is unchanged.
void SourceEngine::StoreEventStates()
{
    if (!sideData_ || !eventSet_) {
        return;
    }
    std::array<int, 7> next{}; // running index per header id 2004..2010
    // Entries are numbered separately under each header: two zones and one speed event give (2004,
    // 0), (2004, 1) and (2005, 0). A header outside 2004 to 2010 would index past the array.
    auto put = [&](int header, bool active, double value, double measure) {
        sideData_->SetEventEntry(header, next[static_cast<size_t>(header - 2004)]++, active, value, measure);
    };
    for (const auto& e : eventSet_->Events()) {
        const bool active = e->state.active != 0;
        // The track length of the running episode; nothing while the event is not active.
        const double length = active ? e->state.episodeLength : 0.0;
        switch (e->target) {
        case kTargetZone:
        case kTargetZoneSequence:
            put(2004, active, length, 0.0);
            break;
        case kTargetSpeed:
            // The measured value is stored whether or not the event is active; only the length
            // drops to 0 while it is inactive.
            put(2005, active, length, static_cast<float>(e->currentValue));
            break;
        case kTargetHeadDirection:
        case kTargetConnectionAngle:
            // The angle is held in radians and stored in degrees: 1.5708 becomes 90.
            put(2006, active, length,
                static_cast<float>(e->currentValue * 180.0f / std::numbers::pi_v<float>));
            break;
        case kTargetHeadingToZone:
            put(2008, active, length, 0.0);
            break;
        case kTargetPhotometry:
            put(2009, active, 0.0, e->currentValue);
            break;
        default:
            break; // a target of another kind has no entry
        }
    }
    for (const auto& c : eventSet_->Combinations()) {
        put(2010, c->state.active != 0, 0.0, 0.0);
    }
    // Every source records the global combinations; their states come from the snapshot the
    // leading source publishes after evaluating them.
    if (const GlobalEvents* global = eventSet_->GetGlobalEvents()) {
        // The local copy gives the loop one unchanging set of states even if new ones are
        // published meanwhile.
        const std::vector<GlobalEvents::CombState> states = global->GetGlobalCombSnapshot();
        const size_t n = global->Combinations().size();
        for (size_t i = 0; i < n; ++i) {
            // The snapshot can be shorter than the list of combinations. With three combinations
            // and two states, the third is stored as inactive instead of being left out, which
            // keeps the numbering complete.
            put(2007, i < states.size() && states[i].active != 0, 0.0, 0.0);
        }
    }
}

void SourceEngine::CaptureBackground()
{
    // The request is cleared first, so one request leads to one capture and not to a new
    // background on each step.
    backgroundRequested = false;
    KST_TrackImages& full = tools_.fullSet;
    KST_TrackImages& half = tools_.halfSet;
    if (!full.background.mat.empty() && !workingFrame_.Empty()) {
        FastCopy(full.background.mat.data, workingFrame_.Data(), static_cast<size_t>(full.colourBytes));
        if (!half.background.mat.empty()) {
            for (int y = 0; y < half.height; ++y) {
                // The half-size background picks the same pixels as DecimateHalf does for the
                // frame, so the two half images match pixel for pixel when compared.
                const auto* s = full.background.mat.ptr<uint32_t>(2 * y);
                auto* d = half.background.mat.ptr<uint32_t>(y);
                for (int x = 0; x < half.width; ++x) {
                    d[x] = s[2 * x];
                }
            }
        }
    }
    tracker.backgroundImagePresent = true;
    PostToMain(kMsgBackgroundCaptured, static_cast<uint64_t>(sourceIndex), 0);
}

// Acts on the recorder's start flag during recording playback. Depending on the state, the same
// signal starts a recording, ends one, or switches one made from a file between hold and resume.
void SourceEngine::CheckRecordingStart(double time, uint32_t frame)
{
    EngineRecorder* rec = recorder_.get();
    if (playbackState != kRecordingPlayback || rec == nullptr || !rec->IsStartFlag()) {
        return;
    }
    bool fire = false;
    if (recordingStartRequested) {
        // A request that arrives during a recording stays pending, because it is cleared only when
        // it leads to a start.
        if (!rec->IsRecording()) {
            fire = true;
            recordingStartRequested = false;
        }
    } else if (rec->IsRecording()) {
        if (!rec->IsStartedFromFile()) {
            // A held recording is released before its stop is marked, so no hold or resume request
            // is left over for the next one.
            if (rec->IsHold()) {
                rec->SetHold(false);
                rec->SetResume(false);
            }
            rec->SetStopDue();
        } else if (rec->IsPaused()) {
            rec->SetHold(true);
        } else if (rec->IsHold()) {
            rec->SetResume(true);
        }
    }
    if (fire) {
        ResetTracking(viewVisible);
        // From here on times and numbers count from this frame. A start at f = 250 with 25 frames
        // per second and no stamp in the file stores 10.0 s and 250; the frame's number 251 then
        // becomes 1 and its time 0.
        retrackTimeOffset = time;
        retrackFrameOffset = frame;
        rec->StartAtThisFrame();
    }
}

void SourceEngine::PollRemoteCommands()
{
    if (!recorder_) {
        return;
    }
    // If several commands were discarded since the last poll, their messages go out in the order
    // 0, 2, 1, with the command number in wParam.
    for (const int command : {0, 2, 1}) {
        if (recorder_->TakeDiscardedRemote(command)) {
            PostToMain(kMsgRemoteDiscarded, static_cast<uint64_t>(command), 0);
        }
    }
}

// Drops a partly collected run, so the next result again rests on 32 full frames. The last result
// is cleared as well, which the restart at the end of MeasureFrameNoise does not do.
void SourceEngine::ResetFrameNoise()
{
    std::fill(motionSum_.begin(), motionSum_.end(), 0.0f);
    std::fill(motionSquares_.begin(), motionSquares_.end(), 0.0f);
    motionFrames_ = 0;
    noiseResult_ = 0.0f;
}

// Estimates noise from how much each sampled colour value varies over 32 frames. Sums and sums of
// squares are collected frame by frame; the 32nd call turns them into standard deviations,
// averages these and starts over. The sums belong to fixed picture positions, so a change of frame
// size needs ResetFrameNoise first.
void SourceEngine::MeasureFrameNoise()
{
    if (armed || (recorder_ && recorder_->IsRecording()) || workingFrame_.Empty() || motionSum_.empty()) {
        return;
    }
    const KST_Frame& f = *fullFrame_;
    const uint8_t* px = workingFrame_.Data();
    const size_t entries = motionSum_.size();
    float* sum = motionSum_.data();
    float* squares = motionSquares_.data();
    size_t k = 0;
    // Every fourth pixel of every fourth row, its three colours in turn, until the entries are
    // used up. Each row's run is bounded once, so the inner loop has no check per value and the
    // compiler keeps it tight; the sums are the same, value by value.
    const size_t perRow = f.width >= 4 ? static_cast<size_t>((f.width - 4) / 4 + 1) : 0;
    // Samples lie four pixels of 4 bytes apart, which makes 16 bytes. A width of 640 gives 160
    // samples, 480 values and 2560 bytes per row.
    const size_t rowBytes = perRow * 16;
    for (int y = 0; y < f.height && k < entries; y += 4) {
        const uint8_t* row = px + static_cast<ptrdiff_t>(y) * f.stride32;
        // The next sampled row is asked for while this one is summed: the frame comes from
        // another core's writes, and each row four rows on starts a stream of its own.
        if (y + 4 < f.height) {
            const uint8_t* next = row + static_cast<ptrdiff_t>(4) * f.stride32;
            for (size_t b = 0; b < rowBytes; b += 64) {
                __builtin_prefetch(next + b);
            }
        }
        // The last row may be cut short by the array size. With 1000 entries and 480 values per
        // row, the third row supplies 40: 13 whole pixels and one leftover colour, which the
        // second loop below takes.
        const size_t values = std::min(perRow * 3, entries - k);
        float* s = sum + k;
        float* q = squares + k;
        const uint8_t* p = row;
        size_t i = 0;
        for (; i + 3 <= values; i += 3, p += 16) {
            for (size_t c = 0; c < 3; ++c) {
                const float v = p[c];
                s[i + c] += v;
                q[i + c] += v * v;
            }
        }
        for (size_t c = 0; i < values; ++i, ++c) {
            const float v = p[c];
            s[i] += v;
            q[i] += v * v;
        }
        k += values;
    }
    // Until 32 frames are in, the previous noiseResult_ stays in place for its readers.
    if (++motionFrames_ < 32) {
        return;
    }
    const auto roots = SqrtTable();
    double total = 0.0;
    for (size_t i = 0; i < k; ++i) {
        const float mean = motionSum_[i] / 32.0f;
        // Variance is the mean of the squares minus the square of the mean. A value alternating
        // between 100 and 104 gives 10408 - 10404 = 4, so a deviation of 2.
        const float variance = motionSquares_[i] / 32.0f - mean * mean;
        // Rounding can make the variance of a steady pixel slightly negative, and converting that
        // to an unsigned index would be undefined. The upper limit keeps large variances on the
        // last table entry. Fractions are cut off, so 4.9 looks up entry 4.
        const auto index = static_cast<size_t>(std::clamp(variance, 0.0f, static_cast<float>(kSqrtTableSize - 1)));
        total += roots[index];
    }
    // Averaged over the sampled entries only: the unused tail of the arrays is no measurement.
    noiseResult_ = k > 0 ? static_cast<float>(total / static_cast<double>(k)) : 0.0f;
    std::fill(motionSum_.begin(), motionSum_.end(), 0.0f);
    std::fill(motionSquares_.begin(), motionSquares_.end(), 0.0f);
    motionFrames_ = 0;
}

// Opens the file and reads its header, closing any file opened before. On success the file stays
// open, positioned at the first record; on failure dataFile_ is empty. A version other than 1 is
// accepted with no flags and no entries.
bool SourceEngine::ReadDataFileHeader(const std::string& path)
{
    dataFile_.reset();
    dataFileEntries.clear();
    dataFileFlags = 0;
    dataFile_.reset(std::fopen(path.c_str(), "rb"));
    if (!dataFile_) {
        KST_LOG(0, "C431", "Data file %s could not be opened", path.c_str());
        return false;
    }
    std::FILE* fp = dataFile_.get();
    // Puts the number together from its lowest byte upwards, independent of the machine's byte
    // order: the bytes 34 12 (hex) become 0x1234. It handles 1 to 4 bytes and leaves out untouched
    // when the file ends early.
    auto readU = [fp](int bytes, uint32_t& out) {
        uint8_t b[4] = {0, 0, 0, 0};
        if (std::fread(b, 1, static_cast<size_t>(bytes), fp) != static_cast<size_t>(bytes)) {
            return false;
        }
        out = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            out = (out << 8) | b[i];
        }
        return true;
    };
    std::fseek(fp, 0, SEEK_END);
    const long size = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    uint32_t b0 = 0, b1 = 0, version = 0;
    if (!readU(1, b0) || !readU(1, b1) || !readU(2, version)) {
        KST_LOG(0, "C432", "Data file %s is too short", path.c_str());
        dataFile_.reset();
        return false;
    }
    if (version == 1) {
        uint32_t count = 0;
        if (!readU(4, dataFileFlags) || !readU(4, count)) {
            KST_LOG(0, "C433", "Data file %s is damaged", path.c_str());
            dataFile_.reset();
            return false;
        }
        constexpr uint32_t kMaxEntries = 1u << 16;
        // The 12 bytes are the header so far: 1 + 1 + 2 + 4 + 4. Ten entries need 40 more, so the
        // file must hold at least 52. Checking before the resize keeps a damaged count from
        // causing a huge allocation, and the fixed limit keeps the product small.
        if (count > kMaxEntries || static_cast<long>(count) * 4 > size - 12) {
            KST_LOG(0, "C434", "Data file %s holds an impossible entry count %u", path.c_str(), count);
            dataFile_.reset();
            return false;
        }
        dataFileEntries.resize(count);
        for (uint32_t& e : dataFileEntries) {
            if (!readU(4, e)) {
                dataFile_.reset();
                return false;
            }
        }
    }
    // For version 1 with ten entries this is offset 52; for other versions it is 4, right after
    // the version number.
    dataFileFirstRecord = std::ftell(fp);
    return true;
}

void SourceEngine::CopyFrameToRecorder()
{
    if (!recorder_ || workingFrame_.Empty() || !fullFrame_) {
        return;
    }
    uint8_t* dst = recorder_->RecordFrameToFill();
    // The recorder may have no buffer to offer, in which case this frame's picture is not copied.
    // Whole strides are copied, padding included, so the buffer must hold stride32 times height
    // bytes.
    if (dst != nullptr) {
        StripeCopy(workingFrame_.Data(), fullFrame_->stride32, dst, fullFrame_->stride32, fullFrame_->stride32,
                   fullFrame_->height);
    }
}

// Returns 0 after renewing the names while the run flag is set. Otherwise it reports the result of
// opening the files if they are open, and -1 if they are not or if there is no recorder.
int SourceEngine::ResetRecorderFileNames()
{
    if (!recorder_) {
        return -1;
    }
    if (recorder_->IsRunFlag()) {
        recorder_->ResetFileNames();
        return 0;
    }
    return recorder_->AreFilesOpen() ? recorder_->OpenFilesResult() : -1;
}

} // namespace kst
