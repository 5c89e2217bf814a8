/*
 * Takes one source's frames from the engine's frame step, decides for each whether it is recorded,
 * and hands video frames to a writer thread through a command queue. Frame and Stop commands share
 * that first-in, first-out queue, so a video file is closed only after the frames queued before
 * the stop have been handled. Starting is split in two: Arm opens the files if needed, and the
 * next UpdateRecordingState begins the recording. Stopping mirrors this: Disarm, a write error or
 * a space limit only lowers flags, and the next HandleStop closes the files. The counters and the
 * stop reason are touched by both threads, which is what lock_ and the atomics are for.
 */
#include "recording/RecorderWorker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/MorvLog.h"
#include "platform/CLocale.h"
#include "platform/FileAttributes.h"
#include "recording/UyvyConversion.h"

namespace kst {

namespace {

// Recorded files are made read-only once closed so a finished experiment is not overwritten by
// accident.
void MakeReadOnly(const std::string& path) { (void)platform::SetReadOnly(path, true); }

// Shifting gives little-endian bytes whatever the machine's own order: 0x01020304 is stored as 04
// 03 02 01.
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

} // namespace

RecorderWorker::RecorderWorker(int sourceIndex, int width, int height)
    : sourceIndex_(sourceIndex), disk_(&SystemDiskSpace()), clock_(&platform::SystemClock()) {
    ring_.Params().frameRate = 30.0f;
    ring_.SetFrameSize(width, height);
    // The thread works on this object at once, so it is started in the constructor body, when
    // every member has been built. Its name counts from 1: source 0 runs as "recorder-1".
    const bool started = writer_.Start("recorder-" + std::to_string(sourceIndex + 1),
                                       [this](std::stop_token st) { WriterThread(st); });
    role_ = started ? 1 : 0;
}

RecorderWorker::~RecorderWorker() {
    // Quit goes to the end of the queue, so frames and a stop sent earlier are still carried out
    // before the thread ends.
    Send(Command{CommandKind::Quit, -1});
    writer_.Join();
    // The writer thread is gone: close whatever is still open so the files stay readable.
    if (ring_.IsWriterOpen()) (void)ring_.CloseWriter();
    CloseSideFile();
}

// ------------------------------------------------------------------ settings

bool RecorderWorker::SetFrameSize(int width, int height) {
    // When the ring refuses the size, the source frames, counters and meters stay as they were.
    if (!ring_.SetFrameSize(width, height)) return false;
    ReleaseSourceFrames(); // drawn at the old size
    ResetCounters();
    ResetMeters();
    return true;
}

void RecorderWorker::SetNominalFrameRate(int fps, int periodMicroseconds) {
    nominalFrameRate_ = fps;
    framePeriodUs_ = periodMicroseconds;
    ResetCounters();
    ResetMeters();
}

void RecorderWorker::SetVideoFileNames(const std::string& aviPath, const std::string& aviName,
                                       const std::string& dataPath, const std::string& dataName) {
    aviPath_ = aviPath;
    // Only the display name is cut, to 256 bytes; the path is kept whole.
    if (!aviPath.empty()) aviName_ = aviNameCopy_ = aviName.substr(0, 256);
    dataPath_ = dataPath;
    if (!dataPath.empty()) dataName_ = dataNameCopy_ = dataName.substr(0, 256);
}

void RecorderWorker::SetSecondFileNames(const std::string& aviPath, const std::string& aviName,
                                        const std::string& dataPath, const std::string& dataName) {
    secondAviPath_ = aviPath;
    // Replaces the displayed name but not aviNameCopy_, which keeps the name given to
    // SetVideoFileNames.
    if (!aviPath.empty()) aviName_ = aviName.substr(0, 256);
    secondDataPath_ = dataPath;
    if (!dataPath.empty()) dataName_ = dataName.substr(0, 256);
}

void RecorderWorker::SetPauseLevel(bool level) {
    // Edges compare the new level with the stored one, so both are worked out before pauseLevel_
    // is overwritten. An edge holds until the next call: passing true twice gives rising, then not
    // rising.
    pauseRising_ = level && !pauseLevel_;
    pauseFalling_ = pauseLevel_ && !level;
    pauseLevel_ = level;
}

void RecorderWorker::SetRemoteLevel(bool level) {
    remoteRising_ = level && !remoteLevel_;
    remoteFalling_ = remoteLevel_ && !level;
    remoteLevel_ = level;
}

// ------------------------------------------------------------------ control

int RecorderWorker::Start() {
    filesOpen_.store(true);
    return OpenFiles();
}

// Every step that can fail comes before the next resource is taken, and a later failure gives back
// what the earlier steps opened. The order is name, previous close, volume, budget, frame slots,
// video file, side file.
int RecorderWorker::OpenFiles() {
    openFailure_.clear();
    if (aviPath_.empty()) {
        openFailure_ = "no name for the video file";
        Post(kRecorderNoFileName);
        return -1;
    }
    openedOnce_ = true;
    // Having nothing to write is not treated as a failure: the failure text stays empty and no
    // status is posted.
    if (!writeAvi_ && !writeSideFile_) return 4;
    // A new recording may follow a stop at once: its video file must be closed before the slots
    // and the writer are used again.
    if (!WaitUntilClosed()) {
        openFailure_ = "the previous recording is still being closed";
        KST_LOG(0, "C601", "Source %d: the previous recording is still being closed; the new one cannot start.",
                sourceIndex_ + 1);
        return 1;
    }

    // Without a recording folder, the video path up to its last slash is used: "/data/run.avi"
    // gives "/data/". A path with no slash gives an empty folder, because npos + 1 wraps to 0.
    const std::string folder = folder_.empty() ? aviPath_.substr(0, aviPath_.find_last_of('/') + 1) : folder_;
    volumeFolder_ = folder; // the writer thread's copy: the names may change once the files are open
    VolumeSpace space;
    if (!disk_->Query(folder, space)) {
        openFailure_ = "the volume of the recording folder " + folder + " cannot be read";
        KST_LOG(0, "C600", "Source %d: the volume of the recording folder \"%s\" cannot be read.", sourceIndex_ + 1,
                folder.c_str());
        Post(kRecorderVolumeUnreadable);
        return 5;
    }
    // Only the space this user may write counts: blocks kept for the administrator are no use to
    // the recording.
    largeFiles_ = space.largeFiles;
    // Compared before subtracting, since the unsigned difference would wrap to a huge number. With
    // 12,000,000,000 bytes available and the default reserve of 10,737,418,240, 1,262,581,760 are
    // usable.
    const uint64_t usable = space.availableBytes > reserveBytes_ ? space.availableBytes - reserveBytes_ : 0;
    // CheckFreeSpace later compares budget_ with kFatBudgetBytes to choose its stop rule, so the
    // capped value must be exactly that constant.
    budget_ = (!largeFiles_ && usable > kFatBudgetBytes) ? kFatBudgetBytes : usable;
    remainingBytes_.store(budget_);
    if (budget_ == 0) {
        openFailure_ = "the recording folder " + folder + " has no free space beyond the reserve of " +
                       std::to_string(reserveBytes_) + " bytes";
        KST_LOG(0, "C602", "Source %d: the recording folder \"%s\" has no free space beyond the reserve of %llu bytes.",
                sourceIndex_ + 1, folder.c_str(), static_cast<unsigned long long>(reserveBytes_));
        Post(kRecorderNoSpaceAtStart);
        return 3;
    }
    freeSpaceCountdown_ = kFreeSpaceCountdown;
    // Cleared before any file is created, because writing the binary header below can already set
    // a new reason.
    stopReason_.store(0);

    if (writeAvi_) {
        // The slots come before the file, so a failed allocation leaves no empty video file
        // behind.
        if (!ring_.AllocateFrames()) {
            openFailure_ = "no memory for the frames waiting to be written";
            KST_LOG(0, "C603", "Source %d: no memory for the %d frames waiting to be written.", sourceIndex_ + 1,
                    RecorderFrameRing::kSlots);
            return 1;
        }
        AviStatus s = ring_.OpenWriter(aviPath_);
        if (!s.Ok()) {
            openFailure_ = s.message;
            KST_LOG(0, "C604", "Source %d: the video file cannot be created: %s", sourceIndex_ + 1, s.message.c_str());
            ring_.FreeFrames();
            return 1;
        }
    }
    const bool binary = outputKind_ == 5 || outputKind_ == 6;
    // kNoSideFileKind (-1) matches neither test, so no side file is created for it.
    const bool text = outputKind_ >= 0 && outputKind_ <= 4 && writeSideFile_;
    if (binary || text) {
        platform::FileResult created = side_.Create(dataPath_);
        if (!created) {
            openFailure_ = "the data file cannot be created: " + created.message();
            KST_LOG(0, "C605", "Source %d: the data file cannot be created: %s", sourceIndex_ + 1,
                    created.message().c_str());
            // The video file has only just been created and holds no frames. It is closed, deleted
            // and its slots freed, so the failed start leaves nothing on the disk.
            if (ring_.IsWriterOpen()) {
                (void)ring_.CloseWriter();
                std::remove(aviPath_.c_str());
                ring_.FreeFrames();
            }
            return 2;
        }
        side_.SetFlushInterval(kSideFileFlushSeconds);
        // The record writers check this flag, not the output kind alone, so a text line never
        // lands in a binary file, nor a binary record in a text file.
        sideBinary_ = binary;
        if (binary) WriteBinaryHeader();
    }
    return 0;
}

// Returns at once when no stop is pending, and false when one is still unfinished after 30
// seconds. It must not be called with lock_ held: the writer needs that lock to carry out the
// stop, so the wait would run to its end.
bool RecorderWorker::WaitUntilClosed() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    return queueChanged_.wait_for(lock, std::chrono::seconds(30), [&] { return !closing_; });
}

bool RecorderWorker::IsClosing() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return closing_;
}

// Prepares a recording but does not begin it: the next UpdateRecordingState finds armed_ set
// without recording_ and posts the start.
void RecorderWorker::Arm() {
    recordedWallTime_ = 0.0;
    lastElapsed_ = 0.0;
    restartClock_ = true;
    // Files opened by Start are reused. The flag alone does not prove they exist, because Start
    // raises it before opening, so an open video or side file is asked for as well.
    if (!filesOpen_.load() || (!ring_.IsWriterOpen() && !side_.IsOpen())) {
        if (OpenFiles() != 0) return;
        filesOpen_.store(true);
    }
    armed_.store(true);
    recordedAtPause_ = 0.0;
    lastResumeTime_ = 0.0;
    // A source whose pause level is already high starts out paused.
    paused_.store(pauseLevel_);
}

// Closes nothing itself. The files are closed by the next HandleStop, or by StopBeforeFirstFrame
// when the recording had not begun.
void RecorderWorker::Disarm() {
    paused_.store(false);
    armed_.store(false);
}

// Adds the stretch since the last resume, measured in frame time: resumed at 10.0 and paused at
// 14.0 adds 4.0. Moving lastResumeTime_ up as well means a second Pause at the same frame adds
// nothing.
void RecorderWorker::Pause() {
    recordedAtPause_ += currentTime_ - lastResumeTime_;
    lastResumeTime_ = currentTime_;
    paused_.store(true);
}

void RecorderWorker::Resume() {
    lastResumeTime_ = currentTime_;
    paused_.store(false);
}

void RecorderWorker::ResetCounters() {
    platform::ScopedLock lock(lock_);
    framesSinceStart_ = 0;
    framesWritten_.store(0);
    // Commands still queued refer to slots by number, so the ring is reset only when none of them
    // is pending.
    if (ring_.Pending() == 0) ring_.Reset();
    ring_.ResetPeak();
}

void RecorderWorker::ResetMeters() {
    droppedFrames_.store(0);
    framesPlusDrops_ = 0;
    measuredRate_ = 0.0;
    cameraRate_ = 0.0;
    meterCount_ = 0;
    meterFirst_ = meterLast_ = 0.0;
}

// ------------------------------------------------------------------ per frame

void RecorderWorker::SetFrameTime(double t, int frameNumber) {
    lastFrameNumber_ = frameNumber;
    if (frameNumber == 1) {
        meterFirst_ = t;
        measuredRate_ = 0.0;
    } else {
        meterLast_ = t;
    }
    // The rate is renewed once per nominalFrameRate_ calls, not per frame. After the first window,
    // each one runs from the last frame of the window before: with a nominal rate of 30, 30 frames
    // over 1.2 s give 25.0.
    if (++meterCount_ == nominalFrameRate_) {
        const double d = meterLast_ - meterFirst_;
        // Timestamps that stood still would divide by zero and give 0 instead; a time that ran
        // backwards falls back to the nominal rate.
        if (std::fabs(d) > 1e-7)
            measuredRate_ = d > 0 ? meterCount_ / d : nominalFrameRate_;
        else
            measuredRate_ = 0.0;
        meterFirst_ = meterLast_;
        meterCount_ = 0;
    }
    if (recording_.load() && framesSinceStart_ > 1) {
        // Counts the frame periods missing between two timestamps. At a drop rate of 30, a step of
        // 0.1 s is 3 periods, so 2 frames were lost; a normal step of 0.033 s rounds to 1 and
        // gives 0. Rounding absorbs small timing jitter.
        const long gap = std::lround((t - previousTime_) * dropFrameRate_) - 1;
        if (gap >= 1) {
            droppedFrames_.fetch_add(static_cast<int>(gap));
            framesPlusDrops_ += static_cast<int>(gap);
        }
    }
    previousTime_ = currentTime_ = t;
    // Values pushed for an earlier frame but never written are discarded here, so PushWord and
    // PushValue must come after this call.
    valueCount_ = 0;
}

// Settles writeThisFrame_ in rising order of authority: start, pause, waiting for a resume, and
// last the recording flags. With pauseGatesWriting_ off, the flag keeps its value from the frame
// before unless a later rule changes it.
void RecorderWorker::UpdateRecordingState() {
    if (armed_.load() && !recording_.load()) {
        recording_.store(true);
        stopConfirmed_ = waitForResume_ = resumeConfirmed_ = false;
        writeThisFrame_ = true;
        ResetMeters();
        Post(kRecorderStarted);
    }
    if (pauseGatesWriting_) writeThisFrame_ = !paused_.load();
    // Frames are held back until the pause is over and the resume has been confirmed. Both flags
    // are then cleared, so the next wait needs a confirmation of its own.
    if (waitForResume_) {
        if (!paused_.load() && resumeConfirmed_) {
            waitForResume_ = resumeConfirmed_ = false;
            writeThisFrame_ = true;
        } else {
            writeThisFrame_ = false;
        }
    }
    // Comes last so that it overrides the pause rules: after Disarm or a stop raised by the writer
    // thread, no further frame is written.
    if (!recording_.load() || !armed_.load()) writeThisFrame_ = false;
}

void RecorderWorker::HandleStop() {
    // Recording but no longer armed is the one state that means a stop is due, whether it came
    // from Disarm, a write error or the space check.
    if (armed_.load() || !recording_.load()) return;
    // In synchronous mode the stop waits, call after call, for SetStopConfirmed(true). The
    // confirmation is used up, so it cannot end the next recording too. Frames arriving meanwhile
    // are already blocked by UpdateRecordingState.
    if (synchronousStop_) {
        if (!stopConfirmed_) return;
        stopConfirmed_ = false;
    }
    writeThisFrame_ = false;
    recording_.store(false);
    CloseStartedFiles();
}

void RecorderWorker::StopBeforeFirstFrame() {
    if (recording_.load() || !filesOpen_.load()) return;
    writeThisFrame_ = false;
    CloseStartedFiles();
}

void RecorderWorker::CloseStartedFiles() {
    // From here the recording's files are on their way closed: the sources count as started no
    // longer, so the next start opens files of its own.
    filesOpen_.store(false);
    // A side-file failure of whatever cause takes the same path as a full disk. It has to be read
    // here, while the side file is still open.
    const bool diskFull = stopReason_.load() == kRecorderDiskFull || (side_.IsOpen() && side_.Failed());
    if (diskFull && writeAvi_ && ring_.IsWriterOpen()) {
        // On a full disk the side file's last lines need the room the video still holds: the video
        // is closed first (giving its claim back), then the side file, then the stop is posted.
        Send(Command{CommandKind::Stop, -1, -1, true});
        (void)WaitUntilClosed();
        CloseSideFile();
        Post(kRecorderStopped);
        return;
    }
    // In the ordinary case the side file is closed first, on this thread. The writer posts
    // kRecorderStopped after closing the video, so the receiver hears of the stop when both files
    // are finished.
    CloseSideFile();
    if (writeAvi_ && ring_.IsWriterOpen()) {
        Send(Command{CommandKind::Stop, -1});
    } else {
        // With no video open no stop command is sent, so the slots are freed and the stop is
        // posted here.
        ring_.FreeFrames();
        Post(kRecorderStopped);
    }
}

// Entries beyond kMaxValues are dropped. PushWord and PushValue share one count, so a frame must
// use only one of them: words for the text formats, floats for the binary one.
void RecorderWorker::PushWord(uint16_t w) {
    if (valueCount_ >= kMaxValues) return;
    words_[static_cast<size_t>(valueCount_++)] = w;
}

void RecorderWorker::PushValue(float v) {
    if (valueCount_ >= kMaxValues) return;
    values_[static_cast<size_t>(valueCount_++)] = v;
}

// True with currentSlot_ still at -1 means the frame goes only into the side file;
// CurrentFrameBuffer and CurrentFrameData then return null.
bool RecorderWorker::PrepareFrame() {
    currentSlot_ = -1;
    if (!writeThisFrame_) return false;
    if (writeAvi_ && ring_.IsWriterOpen()) {
        currentSlot_ = ring_.WriteSlot();
        if (currentSlot_ < 0) {
            droppedFrames_.fetch_add(1);
            ++framesPlusDrops_;
            // WriteSideRecord is not called for a skipped frame, so its values are cleared here.
            valueCount_ = 0;
            return false;
        }
    }
    return true;
}

uint8_t* RecorderWorker::CurrentFrameBuffer() { return currentSlot_ >= 0 ? ring_.FrameBuffer(currentSlot_) : nullptr; }

uint8_t* RecorderWorker::CurrentFrameData() { return currentSlot_ >= 0 ? ring_.FrameData(currentSlot_) : nullptr; }

// Must run before QueueFrame, which raises the count that numbers the record. The first frame is 1
// in a text line and 0 in a binary record.
void RecorderWorker::WriteSideRecord() {
    if (outputKind_ == 0)
        WriteTextLine10();
    else if (outputKind_ >= 1 && outputKind_ <= 4)
        WriteTextLine();
    else if (outputKind_ == 5 || outputKind_ == 6)
        WriteBinaryDataRecord();
}

void RecorderWorker::QueueFrame() {
    // The writer thread sets the same counters back to zero when it closes a file, also under this
    // lock.
    platform::ScopedLock lock(lock_);
    ++framesSinceStart_;
    ++framesPlusDrops_;
    framesWritten_.fetch_add(1);
    if (currentSlot_ >= 0 && ring_.IsWriterOpen()) {
        ring_.SetSlotTime(currentSlot_, currentTime_);
        int source = -1;
        if (currentSource_ >= 0) {
            // The pixels handed over are this frame's: those of the frame before when nothing
            // was drawn since.
            (void)SourceFrame(false);
            const size_t bytes = SourceFrameBytes();
            // Fetched before sourceMutex_ is taken below, because TakeSpareSourceFrame locks that
            // mutex itself and a std::mutex cannot be locked twice by one thread.
            const int spare = TakeSpareSourceFrame(bytes);
            std::unique_lock<std::mutex> g(sourceMutex_);
            SourceFrameBuffer& frame = *sourceFrames_[static_cast<size_t>(currentSource_)];
            // The frames trade places without a copy: the drawn one goes to the writer, the spare
            // becomes the drawing target, and carrySource_ remembers whose pixels it still has to
            // take over. Putting the copy off lets SourceFrame skip it when everything is
            // overwritten.
            if (spare >= 0) {
                frame.queued = true;
                source = currentSource_;
                carrySource_ = currentSource_;
                currentSource_ = spare;
            } else {
                // The drawing frame stays current, so its pixels carry on by themselves. The mutex
                // is let go first so the writer is not held up for the length of a conversion.
                g.unlock();
                ConvertBgrxToUyvy(frame.pixels.get(), 4 * ring_.Width(), ring_.FrameBuffer(currentSlot_),
                                  2 * ring_.Width(), ring_.Width(), ring_.Height());
            }
        }
        // The slot is committed before its command is sent. A source of -1 tells the writer that
        // there is no 4-byte frame to convert for it.
        const int slot = ring_.Commit();
        Send(Command{CommandKind::Frame, slot, source});
    }
    currentSlot_ = -1;
}

// ------------------------------------------------------------------ 4-byte frames

size_t RecorderWorker::SourceFrameBytes() const {
    // Widened to size_t before multiplying, so large frames do not overflow an int; negative sizes
    // count as 0. A 640 by 480 frame takes 1,228,800 bytes.
    return size_t(std::max(ring_.Width(), 0)) * size_t(std::max(ring_.Height(), 0)) * 4;
}

uint8_t* RecorderWorker::SourceFrame(bool overwrite) {
    const size_t bytes = SourceFrameBytes();
    if (bytes == 0) return nullptr;
    std::lock_guard<std::mutex> g(sourceMutex_);
    if (currentSource_ < 0) {
        // The first frame: zeros, as a frame queued before anything was drawn has always been.
        carrySource_ = -1;
        // Looks for an entry without pixels before adding one. Entries are never removed, because
        // queued commands name them by index.
        size_t i = 0;
        while (i < sourceFrames_.size() && (sourceFrames_[i]->queued || sourceFrames_[i]->pixels)) ++i;
        if (i == sourceFrames_.size()) sourceFrames_.push_back(std::make_unique<SourceFrameBuffer>());
        SourceFrameBuffer& f = *sourceFrames_[i];
        f.pixels.reset(new (std::nothrow) uint8_t[bytes]());
        if (!f.pixels) return nullptr;
        f.bytes = bytes;
        f.released = false;
        currentSource_ = static_cast<int>(i);
    }
    SourceFrameBuffer& current = *sourceFrames_[static_cast<size_t>(currentSource_)];
    // Runs once per handover, on the first call after it. Clearing carrySource_ also lets
    // TakeSpareSourceFrame use that buffer again once the writer is done with it.
    if (carrySource_ >= 0) {
        // Read while the writer may read it too; neither thread writes it until it is free again.
        const SourceFrameBuffer& last = *sourceFrames_[static_cast<size_t>(carrySource_)];
        if (!overwrite) std::memcpy(current.pixels.get(), last.pixels.get(), bytes);
        carrySource_ = -1;
    }
    return current.pixels.get();
}

int RecorderWorker::TakeSpareSourceFrame(size_t bytes) {
    std::lock_guard<std::mutex> g(sourceMutex_);
    int queued = 0;
    for (const auto& f : sourceFrames_) queued += f->queued ? 1 : 0;
    // With three frames already waiting the answer is -1, which bounds the memory and makes
    // QueueFrame convert on its own thread.
    if (queued >= kSourceFramesInFlight) return -1;
    int empty = -1;
    for (size_t i = 0; i < sourceFrames_.size(); ++i) {
        const SourceFrameBuffer& f = *sourceFrames_[i];
        // The carried frame is skipped even after the writer has finished with it, because its
        // pixels may still have to be copied.
        if (static_cast<int>(i) == currentSource_ || static_cast<int>(i) == carrySource_ || f.queued) continue;
        // A buffer of the right size is taken at once; otherwise the first free entry, empty or of
        // another size, is allocated anew below.
        if (f.pixels && f.bytes == bytes) return static_cast<int>(i);
        if (empty < 0) empty = static_cast<int>(i);
    }
    if (empty < 0) {
        empty = static_cast<int>(sourceFrames_.size());
        sourceFrames_.push_back(std::make_unique<SourceFrameBuffer>());
    }
    // Never read before it is written whole: the pixels carried over or the frame as read.
    SourceFrameBuffer& f = *sourceFrames_[static_cast<size_t>(empty)];
    f.pixels.reset(new (std::nothrow) uint8_t[bytes]);
    f.bytes = f.pixels ? bytes : 0;
    f.released = false;
    return f.pixels ? empty : -1;
}

void RecorderWorker::ReleaseSourceFrames() {
    std::lock_guard<std::mutex> g(sourceMutex_);
    for (auto& f : sourceFrames_) {
        if (f->queued) {
            f->released = true;
        } else {
            f->pixels.reset();
            f->bytes = 0;
        }
    }
    // With no current and no carried frame, the next SourceFrame call starts again from a zeroed
    // buffer.
    currentSource_ = carrySource_ = -1;
}

void RecorderWorker::ConvertSourceFrame(int source, int slot) {
    const uint8_t* pixels = nullptr;
    {
        // The lock covers only the lookup, as the frame thread may be growing the vector. The
        // pixels stay valid during the unlocked conversion because a queued frame is neither
        // reused nor freed.
        std::lock_guard<std::mutex> g(sourceMutex_);
        pixels = sourceFrames_[static_cast<size_t>(source)]->pixels.get();
    }
    ConvertBgrxToUyvy(pixels, 4 * ring_.Width(), ring_.FrameBuffer(slot), 2 * ring_.Width(), ring_.Width(),
                      ring_.Height());
    std::lock_guard<std::mutex> g(sourceMutex_);
    SourceFrameBuffer& f = *sourceFrames_[static_cast<size_t>(source)];
    f.queued = false;
    if (f.released) {
        f.pixels.reset();
        f.bytes = 0;
        f.released = false;
    }
}

// ------------------------------------------------------------------ side files

double RecorderWorker::Now() const {
    return static_cast<double>(clock_->Ticks()) / static_cast<double>(clock_->Frequency());
}

// After the first failure later records are ignored, so one error causes one stop. An exceeded
// quota or file-size limit is reported as a full disk.
void RecorderWorker::AppendSideRecord(const void* data, size_t size) {
    if (!side_.IsOpen() || side_.Failed()) return;
    if (side_.Append(data, size, Now())) return;
    StopAfterWriteError(side_.Error() == ENOSPC || side_.Error() == EDQUOT || side_.Error() == EFBIG
                            ? kRecorderDiskFull
                            : kRecorderWriteFailed,
                        side_.ErrorText());
}

// Keeps only the low ten bits of each word: 0x0401 is written as 1, where WriteTextLine would
// write 1025.
void RecorderWorker::WriteTextLine10() {
    if (side_.IsOpen() && !sideBinary_) {
        // One whole line at a time: the file never holds a part of one.
        char line[32 + 8 * kMaxValues];
        // Numbers are formatted in the C locale, since a decimal comma could not be told from the
        // commas between fields.
        platform::ScopedCLocale c;
        int n = std::snprintf(line, sizeof line, "%ld, %lf", static_cast<long>(framesWritten_.load()) + 1, currentTime_);
        // snprintf returns the length it wanted, which can exceed the buffer. The loop then ends,
        // and the check below drops the whole line.
        for (int i = 0; n > 0 && size_t(n) < sizeof line && i < valueCount_; ++i)
            n += std::snprintf(line + n, sizeof line - size_t(n), ",%u",
                               static_cast<unsigned>(words_[static_cast<size_t>(i)] & 0x3FF));
        if (n > 0 && size_t(n) + 1 < sizeof line) {
            line[n++] = '\n';
            AppendSideRecord(line, size_t(n));
        }
    }
    valueCount_ = 0;
}

void RecorderWorker::WriteTextLine() {
    if (side_.IsOpen() && !sideBinary_) {
        // A value needs at most six characters, a comma and five digits, so 24 of them take 144 of
        // the 224 bytes and leave 80 for the number, the time and the line end.
        char line[32 + 8 * kMaxValues];
        platform::ScopedCLocale c;
        int n = std::snprintf(line, sizeof line, "%ld, %lf", static_cast<long>(framesWritten_.load()) + 1, currentTime_);
        for (int i = 0; n > 0 && size_t(n) < sizeof line && i < valueCount_; ++i)
            n += std::snprintf(line + n, sizeof line - size_t(n), ",%u",
                               static_cast<unsigned>(words_[static_cast<size_t>(i)]));
        if (n > 0 && size_t(n) + 1 < sizeof line) {
            line[n++] = '\n';
            AppendSideRecord(line, size_t(n));
        }
    }
    valueCount_ = 0;
}

// Fields in the 32 bytes: the record count at 4, the tracking code at 8, the object count at 12,
// the motion flag at 16 and the object flags at 17 to 28. Bytes not set stay zero.
void RecorderWorker::WriteBinaryHeader() {
    uint8_t h[32] = {};
    h[0] = 4;
    PutLE32(h + 8, static_cast<uint32_t>(binaryHeader_.trackingCode));
    PutLE32(h + 12, static_cast<uint32_t>(binaryHeader_.objectCount));
    h[16] = binaryHeader_.motionFlag;
    std::memcpy(h + 17, binaryHeader_.objectFlags.data(), 12);
    // The header is on disk at once, so a recording cut short still tells what its records hold.
    side_.SetCountField(4); // the header counts the records on disk, also in a file cut short
    if (!side_.Append(h, sizeof h, Now(), false) || !side_.Flush(Now()))
        StopAfterWriteError(kRecorderWriteFailed, side_.ErrorText());
}

// A record is 12 bytes plus 4 per value: frame number, time as a double with its low half first,
// then the floats. Three values make 24 bytes.
void RecorderWorker::WriteBinaryDataRecord() {
    if (side_.IsOpen() && sideBinary_) {
        uint8_t rec[12 + 4 * kMaxValues];
        PutLE32(rec, static_cast<uint32_t>(framesWritten_.load()));
        uint64_t bits;
        // Copies the bit pattern of the double; a cast would turn the time into a whole number.
        std::memcpy(&bits, &currentTime_, 8);
        PutLE32(rec + 4, static_cast<uint32_t>(bits));
        PutLE32(rec + 8, static_cast<uint32_t>(bits >> 32));
        for (int i = 0; i < valueCount_; ++i) {
            uint32_t v;
            std::memcpy(&v, &values_[static_cast<size_t>(i)], 4);
            PutLE32(rec + 12 + 4 * i, v);
        }
        const size_t n = 12 + 4 * static_cast<size_t>(valueCount_);
        AppendSideRecord(rec, n);
    }
    valueCount_ = 0;
}

void RecorderWorker::CloseSideFile() {
    if (!side_.IsOpen()) return;
    const std::string path = side_.Path();
    // Read before Close, so that only a failure first appearing in the close itself is logged
    // here.
    const bool failedBefore = side_.Failed();
    platform::FileResult closed = side_.Close();
    MakeReadOnly(path);
    if (!closed && !failedBefore)
        KST_LOG(0, "C606", "Source %d: the data file could not be completed: %s", sourceIndex_ + 1,
                closed.message().c_str());
}

// ------------------------------------------------------------------ writer thread

void RecorderWorker::Send(Command c) {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Raised under the same lock as the push, so a WaitUntilClosed right after Send cannot
        // miss the stop.
        if (c.kind == CommandKind::Stop) closing_ = true;
        queue_.push_back(c);
    }
    // The writer and WaitUntilClosed wait on the same condition variable; waking just one could
    // wake the wrong one.
    queueChanged_.notify_all();
}

void RecorderWorker::Post(int status) {
    // Read once, so the receiver tested is the one posted to. A status of -1 is sign-extended and
    // arrives with all 64 bits set.
    const platform::ReceiverId r = statusReceiver_.load();
    if (r != 0)
        platform::Post(r, kRecorderStatusMessage, static_cast<uint64_t>(static_cast<int64_t>(status)), sourceIndex_);
}

// Called from the frame thread for the side file and from the writer thread for the video.
// recording_ stays set, which is how the next HandleStop knows it has files to close. Testing and
// clearing under one lock keeps two failures at once from posting two statuses.
void RecorderWorker::StopAfterWriteError(int status, const std::string& what) {
    platform::ScopedLock lock(lock_);
    if (!armed_.load() && !filesOpen_.load()) return; // already stopping
    const char* reason = status == kRecorderDiskFull ? "the disk is full" : "a write failed";
    KST_LOG(0, "C607", "Source %d: recording stopped, %s (%s).", sourceIndex_ + 1, reason, what.c_str());
    stopReasonText_ = std::string(reason) + " (" + what + ")";
    stopReason_.store(status);
    filesOpen_.store(false);
    armed_.store(false);
    Post(status);
}

std::string RecorderWorker::GetStopReasonText() const {
    // The text is copied under the lock because the writer thread may assign it meanwhile.
    platform::ScopedLock lock(const_cast<platform::RecursiveLock&>(lock_));
    return stopReasonText_;
}

bool RecorderWorker::ComputeRemaining(uint64_t& remaining) {
    VolumeSpace space;
    // On failure the result is left untouched, and both callers keep the last known figure.
    if (!disk_->Query(volumeFolder_, space)) return false;
    const uint64_t written = static_cast<uint64_t>(ring_.GetBytesWritten());
    // The room the writer has claimed ahead is the recording's own: it counts as free.
    const uint64_t available = space.availableBytes + static_cast<uint64_t>(std::max<int64_t>(0, ring_.GetClaimedAheadBytes()));
    const uint64_t usable = available > reserveBytes_ ? available - reserveBytes_ : 0;
    if (!largeFiles_ && usable > kFatBudgetBytes)
        remaining = written >= kFatBudgetBytes ? 0 : kFatBudgetBytes - written;
    else
        remaining = usable;
    return true;
}

void RecorderWorker::UpdateRemainingBytes() {
    uint64_t remaining = 0;
    if (ComputeRemaining(remaining)) remainingBytes_.store(remaining);
}

void RecorderWorker::CheckFreeSpace() {
    // The volume is queried once in 102 frames: 101 calls take the counter from 100 to -1, and the
    // next one checks.
    if (freeSpaceCountdown_ >= 0) {
        --freeSpaceCountdown_;
        return;
    }
    freeSpaceCountdown_ = kFreeSpaceCountdown;
    uint64_t remaining = 0;
    // An unreadable volume does not stop the recording; the query is tried again after the next
    // countdown.
    if (!ComputeRemaining(remaining)) return;
    remainingBytes_.store(remaining);
    // A FAT-like volume with room for a whole 4 GB file stops at the file-size budget; every other
    // volume stops when its free space reaches the reserve.
    const bool fatBudget = !largeFiles_ && budget_ == kFatBudgetBytes;
    const bool stop = fatBudget ? static_cast<uint64_t>(ring_.GetBytesWritten()) + testBytesOffset_ >= kFatBudgetBytes
                                : remaining == 0;
    if (stop) {
        platform::ScopedLock lock(lock_);
        if (!armed_.load() && !filesOpen_.load()) return; // already stopping
        const int status = fatBudget ? kRecorderByteBudgetReached : kRecorderDiskFull;
        stopReasonText_ = fatBudget ? "the video file reached the largest size its volume allows"
                                    : "the free space of the recording volume fell to the reserve";
        KST_LOG(0, "C609", "Source %d: recording stopped, %s.", sourceIndex_ + 1, stopReasonText_.c_str());
        // Runs on the writer thread, so the files are left to the frame thread's next HandleStop;
        // this status comes before kRecorderStopped.
        stopReason_.store(status);
        filesOpen_.store(false);
        armed_.store(false);
        Post(status);
    }
}

// Ends on the Quit command, not on the stop token. Each command is taken out under the lock and
// carried out after it is released, so Send never waits for a disk write.
void RecorderWorker::WriterThread(std::stop_token) {
    for (;;) {
        Command c;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueChanged_.wait(lock, [&] { return !queue_.empty(); });
            c = queue_.front();
            queue_.pop_front();
        }
        if (c.kind == CommandKind::Quit) return;
        if (c.kind == CommandKind::Frame) {
            if (c.source >= 0) ConvertSourceFrame(c.source, c.slot);
            if (beforeWrite_) beforeWrite_();
            if (ring_.IsWriterOpen()) {
                AviStatus s = ring_.WriteSlotToFile(c.slot);
                if (!s.Ok())
                    StopAfterWriteError(s.error == AviError::DiskFull ? kRecorderDiskFull : kRecorderWriteFailed,
                                        s.osError != 0 ? ring_.Writer().Path() + ": " + std::strerror(s.osError)
                                                       : s.message);
            }
            // The space check comes before the slot is given back, so a frame thread that sees
            // the queue drained also sees the check's outcome.
            CheckFreeSpace();
            // A slot is given back after a failed write too; otherwise PrepareFrame would run out
            // of slots.
            ring_.Release(c.slot);
        } else if (c.kind == CommandKind::Stop) {
            {
                platform::ScopedLock lock(lock_);
                // The path is fetched before the close, for MakeReadOnly afterwards.
                const std::string path = ring_.Writer().Path();
                AviStatus s = ring_.CloseWriter();
                // A frame that failed is reported once, by the stop it caused; only a new failure here.
                if (!s.Ok() && stopReason_.load() == 0)
                    KST_LOG(0, "C608", "Source %d: the video file could not be completed: %s", sourceIndex_ + 1,
                            s.message.c_str());
                MakeReadOnly(path);
                framesSinceStart_ = 0;
                framesWritten_.store(0);
                if (ring_.Pending() == 0) {
                    ring_.Reset();
                    ring_.FreeFrames();
                }
            }
            {
                // Lowered only when the file is closed and the slots are dealt with, because
                // OpenFiles waits for this before using both again.
                std::lock_guard<std::mutex> lock(queueMutex_);
                closing_ = false;
            }
            queueChanged_.notify_all();
            if (!c.quiet) Post(kRecorderStopped);
        }
    }
}

// ------------------------------------------------------------------ queries

double RecorderWorker::GetMeasuredFrameRate() const {
    // Before the first window is complete the measured rate is 0, so the nominal rate is shown for
    // the first frame. Later, a rate below 1 is returned as it is.
    if (measuredRate_ >= 0.0 && measuredRate_ < 1.0 && lastFrameNumber_ <= 1) return nominalFrameRate_;
    return measuredRate_;
}

double RecorderWorker::GetCameraFrameRate() const {
    if (cameraRate_ >= 0.0 && cameraRate_ < 1.0 && lastFrameNumber_ <= 1) return nominalFrameRate_;
    return cameraRate_;
}

double RecorderWorker::GetRecordedDuration() const {
    if (paused_.load()) return recordedAtPause_;
    // With 4.0 s recorded before the pause, a resume at 20.0 and the current frame at 23.5, the
    // result is 7.5.
    return currentTime_ - lastResumeTime_ + recordedAtPause_;
}

// Scales the remaining bytes by the average pace so far: 500,000,000 bytes written in 50 s with
// 2,000,000,000 left gives 200 s. The first call after Arm that finds bytes written only starts
// the clock and returns 0.
double RecorderWorker::EstimateRemainingSeconds() {
    const int64_t written = ring_.GetBytesWritten();
    if (written <= 0) return 0.0;
    if (restartClock_) {
        clockStart_ = clock_->Ticks();
        restartClock_ = false;
        return 0.0;
    }
    const double elapsed =
        static_cast<double>(clock_->Ticks() - clockStart_) / static_cast<double>(clock_->Frequency());
    // Paused time is not added, but lastElapsed_ still moves on, so the pause is not counted after
    // resuming either.
    if (!paused_.load()) recordedWallTime_ += elapsed - lastElapsed_;
    lastElapsed_ = elapsed;
    return static_cast<double>(remainingBytes_.load()) * recordedWallTime_ / static_cast<double>(written);
}

} // namespace kst
