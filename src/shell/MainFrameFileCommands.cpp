/*
 * Drives video files in the source slots: opening, playing, pausing, stopping, seeking, closing,
 * and changing the frame size they work with. PlayState holds the overall state and each engine's
 * playbackState its own share, while GlobalFrame and TargetFrame carry the frame number common to
 * the files. Engine fields are written under the lock of their engine. The playback timer is
 * stopped before a file is opened or closed, and starting it is the last step after the states are
 * set.
 */
#include <algorithm>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackClock.h"
#include "engine/playback/PlaybackControls.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "render/DisplayRenderer.h"
#include "shell/MainFrameCore.h"

#include "shell/MainFramePlayback.h"
#include "shell/MainFrameThreeD.h"
#include "shell/MainFrameWindow.h"
#include "shell/SettingsLoader.h"

namespace kst {

namespace {

// The frame rate of the first file source that plays a file (0 when none does).
int FirstFileRate()
{
    // Slot order decides, not the rate itself: with files of 25 and 50 frames per second in slots
    // 0 and 1, the result is 25.
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e != nullptr) {
            platform::ScopedLock g(e->Lock());
            if (e->IsFileSource()) {
                return e->fileFrameRate;
            }
        }
    }
    return 0;
}

} // namespace

// Puts a file into a slot counted from 0, while messages and the log count from 1. The range and
// recording checks come before any change, so those refusals leave a running playback alone. From
// the timer stop onwards, a failure returns with playback stopped and file mode set.
bool MainFrameCore::OpenFileInSource(int source, const std::string& path, std::string& error, bool logOpened)
{
    if (source < 0 || source >= kMaxSources) {
        error = "no source " + std::to_string(source + 1);
        return false;
    }
    if (recording_ || control_->IsAnySourceRecording()) {
        error = "a recording runs";
        return false;
    }
    if (!activated_) {
        FirstActivation();
    }
    playback_->StopPlaybackTimer();
    VideoConfig = kConfigFiles;
    // The count only grows here: opening in source 2 with one source present makes it 3, and
    // opening in source 0 then leaves it at 3.
    if (source >= kst::SourceCount) {
        kst::SourceCount = source + 1;
    }
    sourceCount_ = kst::SourceCount;
    VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(source)].get();
    const bool created = slot == nullptr;
    if (created) {
        slot = CreateSourceSlot(source, receiver_->Id(), 0, frameWidth_, frameHeight_);
        if (slot == nullptr || slot->Engine() == nullptr) {
            error = "source " + std::to_string(source + 1) + " cannot be created";
            return false;
        }
    }
    slot->SetKind(kSourceFile);
    FileSlotInUse[static_cast<size_t>(source)] = 1;
    RecountFileSources();
    {
        // The old file is closed while videoFilePath still names it. The braces give the engine
        // lock back before the frame threads are stopped further down.
        SourceEngine& e = *slot->Engine();
        platform::ScopedLock g(e.Lock());
        playback_->Playback().CloseSourceFile(e);
        e.videoFilePath = path;
        if (!SetUpFileSource(e, source, error)) {
            return false;
        }
        e.playbackState = kStopped;
    }
    if (created || !loader_) {
        // A new source joins the frame threads and the records host.
        playback_->Playback().StopFileFrameThreads();
        // The loaders are built while the frame threads are down, so these three calls must keep
        // their order.
        CreateLoaders();
        playback_->Playback().StartFileFrameThreads();
    }
    PlayState = kStopped;
    playback_->Clock().Rewind();
    ApplyRecordingFolder();
    UpdateMetr3DPoints(source);
    if (logOpened) {
        KST_LOG(0, "C108", "File %s opened for View %d", path.c_str(), source + 1);
    }
    window_->SourcesChanged();
    return true;
}

// The timer starts only after PreparePlayback has set the states, so its first tick finds them in
// place. When preparing is refused, the window is not notified; otherwise the result is that of
// the timer start.
bool MainFrameCore::OnPlaybackFile()
{
    if (!PreparePlayback()) {
        return false;
    }
    const bool started = playback_->StartPlaybackTimer(FirstFileRate());
    window_->SourcesChanged();
    return started;
}

// Sets the states for playing but leaves the timer stopped, also on success: the caller has to
// start it.
bool MainFrameCore::PreparePlayback()
{
    playback_->StopPlaybackTimer();
    if (AnyFileSourceAtLastFrame()) {
        Prompts().ShowMessage("C161 End of File. Can not start playing", PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    KST_LOG(0, "C118", "Play file started");
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        if (!e->IsFileSource()) {
            continue;
        }
        // With a frameCount of 100 and GlobalFrame at 100, both counters go back to 0 and the
        // clock rewinds. The counters are shared, so sources later in the loop are compared with 0
        // from then on.
        if (e->frameCount == GlobalFrame.load()) {
            GlobalFrame.store(0);
            TargetFrame.store(0);
            playback_->Clock().Rewind();
            e->currentFileFrame = -1;
            e->sequentialRead = false;
        }
        // A source that records from its file keeps that state: its recorder takes the frames.
        if (e->playbackState != kRecordingPlayback) {
            e->playbackState = kPlaying;
        }
    }
    PlayState = kPlaying;
    return true;
}

// Marks the engines paused whether or not they play a file, then in file mode brings the files to
// one common frame.
void MainFrameCore::OnPauseFile()
{
    for (int i = 0; i < kMaxSources; ++i) {
        if (SourceEngine* e = EngineOf(i)) {
            platform::ScopedLock g(e->Lock());
            e->playbackState = kPaused;
        }
    }
    PlayState = kPaused;
    if (!AnyForeignVideoFileOpen() && VideoConfig == kConfigFiles) {
        // Every file stops on the frame shown, read again from the file.
        std::vector<SourceEngine*> locked;
        // The locks are taken in rising slot order and held together, so no file can move on while
        // the others are set to the same frame. Code that needs several engine locks at once must
        // keep this order, or two threads could wait for each other forever.
        for (int i = 0; i < kMaxSources; ++i) {
            SourceEngine* e = EngineOf(i);
            if (e != nullptr && FileSlotInUse[static_cast<size_t>(i)] != 0) {
                e->Lock().Lock();
                locked.push_back(e);
            }
        }
        const uint32_t n = GlobalFrame.load();
        TargetFrame.store(n);
        for (SourceEngine* e : locked) {
            if (e->IsFileSource()) {
                e->playbackFrame = n;
                e->sequentialRead = false;
                // Runs with this engine's lock already held, along with those of the other files.
                AdvanceFilePlayback(*e);
            }
        }
        // The locks were taken by hand, without a guard, so no return may be placed between the
        // locking loop and this one.
        for (auto it = locked.rbegin(); it != locked.rend(); ++it) {
            (*it)->Lock().Unlock();
        }
    }
    window_->SourcesChanged();
}

// While all sources record, a stop means ending the recording, and the states are left to
// StopRecording. Otherwise the frame counters keep their values, so the next play goes on from
// there unless PreparePlayback finds a file at its end.
void MainFrameCore::OnStopFile()
{
    if (control_->AreAllSourcesRecording()) {
        StopRecording();
    } else {
        for (int i = 0; i < kMaxSources; ++i) {
            if (SourceEngine* e = EngineOf(i)) {
                platform::ScopedLock g(e->Lock());
                e->sequentialRead = false;
                e->playbackState = kStopped;
            }
        }
        PlayState = kStopped;
    }
    window_->SourcesChanged();
}

// Moves the files to one frame number, in file mode only. No frame is read here, unlike in
// OnPauseFile; sequentialRead is switched off because the frame wanted next need not follow the
// last one read.
void MainFrameCore::SetFilePosition(uint32_t frame)
{
    const int first = FirstActiveFileSource();
    SourceEngine* e0 = first >= 0 ? EngineOf(first) : nullptr;
    if (VideoConfig != kConfigFiles || e0 == nullptr || !e0->IsFileSource()) {
        return;
    }
    GlobalFrame.store(frame);
    TargetFrame.store(frame);
    for (int i = 0; i < kMaxSources; ++i) {
        SourceEngine* e = FileSlotInUse[static_cast<size_t>(i)] != 0 ? EngineOf(i) : nullptr;
        if (e != nullptr) {
            platform::ScopedLock g(e->Lock());
            if (e->IsFileSource()) {
                e->playbackFrame = frame;
                e->sequentialRead = false;
            }
        }
    }
}

// Closes the file of one slot but keeps the slot. An index out of range, an empty slot or one of
// another kind is ignored, so callers may loop over the slots without checking first.
void MainFrameCore::CloseViewFile(int source)
{
    VideoSourceSlot* slot = source >= 0 && source < kMaxSources ? SourceSlots[static_cast<size_t>(source)].get() : nullptr;
    SourceEngine* e = slot != nullptr ? slot->Engine() : nullptr;
    if (e == nullptr || slot->kind != kSourceFile) {
        return;
    }
    {
        // A source whose file was closed already keeps its kind and path: it has nothing to close,
        // and the log must not say it closed the file again.
        platform::ScopedLock g(e->Lock());
        if (!e->IsFileSource()) {
            return;
        }
    }
    // The lock of the check above is already given back, since OnStopFile can lock the engines
    // itself.
    if (control_->AreAllSourcesRecording()) {
        OnStopFile();
    }
    // Read after OnStopFile, so a timer stopped by that call is not started again below.
    const bool wasRunning = playback_->IsPlaybackTimerRunning();
    // Stopped before the engine lock is taken: stopping waits for the timer's tick, and a tick
    // takes the engine lock.
    playback_->StopPlaybackTimer();
    std::string path;
    {
        platform::ScopedLock g(e->Lock());
        // Copied under the lock so that C109 can name the file once the lock is given back.
        path = e->videoFilePath;
        playback_->Playback().CloseSourceFile(*e);
        e->CloseVideoFile(false);
    }
    KST_LOG(0, "C109", "File %s closed for View %d", path.c_str(), source + 1);
    // The reconstruction was made from the files: the 3D view keeps only its axes.
    if (threeD_) {
        threeD_->DropReconstruction();
    }
    // The rate is looked up anew, because the closed file may have been the one that set it; with
    // no file left it is 0.
    if (wasRunning) {
        playback_->StartPlaybackTimer(FirstFileRate());
    }
    window_->SourcesChanged();
}

void MainFrameCore::OnCloseVideoFiles()
{
    // CloseViewFile passes over slots without an open file, so calling this twice does no harm.
    // Both bounds are tested to keep the index inside the slots.
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        CloseViewFile(i);
    }
    if (loader_) {
        loader_->currentPath.clear();
    }
}

// The view number only changes the log text: the sources get the new size whichever view is named.
// The size is also stored, because OpenFileInSource creates later slots with it.
void MainFrameCore::ChangeFrameResolution(int view, int width, int height, bool rescale)
{
    if (view < 0) {
        KST_LOG(0, "C111", "Frame resolution changed to %dx%d", width, height);
    } else {
        KST_LOG(0, "C111", "Frame resolution for View %d changed to %dx%d", view + 1, width, height);
    }
    frameWidth_ = width;
    frameHeight_ = height;
    // The views' compositor is laid out for the old size; the views build a new one as they
    // register again. Uploads and renderings still under way keep the old one until they finish.
    display_->Destroy();
    window_->FrameSizeChanged(width, height);
    if (screenWidth_ > 0) {
        CheckDisplayMode(screenWidth_, screenHeight_, refreshHz_);
    }
    for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
        VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(i)].get();
        SourceEngine* e = slot != nullptr ? slot->Engine() : nullptr;
        if (e == nullptr) {
            continue;
        }
        platform::ScopedLock g(e->Lock());
        slot->SetFrameSize(width, height, width, height, rescale);
        // The frame held was made for the old size, so no frame counts as current any more.
        e->currentFileFrame = -1;
        e->sequentialRead = false;
        // Narrow frames get other places for the timecode and the file name: a width of 639 moves
        // them, 640 does not.
        if (width < 640) {
            e->SetTimecodeLocation(1);
            e->SetFileNameLocation(4);
        }
    }
}

} // namespace kst
