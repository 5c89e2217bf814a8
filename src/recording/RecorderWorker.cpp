#include "recording/RecorderWorker.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "foundation/MorvLog.h"
#include "platform/CLocale.h"

namespace kst {

namespace {

// Recorded files are made read-only once closed so a finished experiment is not overwritten by
// accident.
void MakeReadOnly(const std::string& path) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
    ::chmod(path.c_str(), st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
}

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

} // namespace

RecorderWorker::RecorderWorker(int sourceIndex, int width, int height)
    : sourceIndex_(sourceIndex), disk_(&SystemDiskSpace()), clock_(&platform::SystemClock()) {
    ring_.Params().frameRate = 30.0f;
    ring_.SetFrameSize(width, height);
    const bool started = writer_.Start("recorder-" + std::to_string(sourceIndex + 1),
                                       [this](std::stop_token st) { WriterThread(st); });
    role_ = started ? 1 : 0;
}

RecorderWorker::~RecorderWorker() {
    Send(Command{CommandKind::Quit, -1});
    writer_.Join();
    // The writer thread is gone: close whatever is still open so the file stays readable.
    if (ring_.IsWriterOpen()) (void)ring_.CloseWriter();
    if (textFile_) std::fclose(textFile_);
    if (binaryFile_) std::fclose(binaryFile_);
}

// ------------------------------------------------------------------ settings

bool RecorderWorker::SetFrameSize(int width, int height) {
    if (!ring_.SetFrameSize(width, height)) return false;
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
    if (!aviPath.empty()) aviName_ = aviNameCopy_ = aviName.substr(0, 256);
    dataPath_ = dataPath;
    if (!dataPath.empty()) dataName_ = dataNameCopy_ = dataName.substr(0, 256);
}

void RecorderWorker::SetSecondFileNames(const std::string& aviPath, const std::string& aviName,
                                        const std::string& dataPath, const std::string& dataName) {
    secondAviPath_ = aviPath;
    if (!aviPath.empty()) aviName_ = aviName.substr(0, 256);
    secondDataPath_ = dataPath;
    if (!dataPath.empty()) dataName_ = dataName.substr(0, 256);
}

void RecorderWorker::SetPauseLevel(bool level) {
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

int RecorderWorker::OpenFiles() {
    if (aviPath_.empty()) {
        Post(kRecorderNoFileName);
        return -1;
    }
    openedOnce_ = true;
    if (!writeAvi_ && !writeSideFile_) return 4;

    VolumeSpace space;
    if (!disk_->Query(folder_.empty() ? aviPath_.substr(0, aviPath_.find_last_of('/') + 1) : folder_, space)) {
        KST_LOG(0, "C415", "Source %d: the volume of the recording folder \"%s\" cannot be read.", sourceIndex_ + 1,
                folder_.c_str());
        Post(kRecorderVolumeUnreadable);
        return 5;
    }
    largeFiles_ = space.largeFiles;
    if (largeFiles_) {
        budget_ = space.totalFreeBytes > kReserveBytes ? space.totalFreeBytes - kReserveBytes : 0;
    } else if (space.availableBytes > kReserveBytes && space.availableBytes - kReserveBytes > kFatBudgetBytes) {
        budget_ = kFatBudgetBytes;
    } else {
        budget_ = space.totalFreeBytes > kReserveBytes ? space.totalFreeBytes - kReserveBytes : 0;
    }
    remainingBytes_.store(budget_);
    if (budget_ == 0) {
        Post(kRecorderNoSpaceAtStart);
        return 3;
    }
    freeSpaceCountdown_ = kFreeSpaceCountdown;

    if (writeAvi_) {
        AviStatus s = ring_.OpenWriter(aviPath_);
        if (!s.Ok()) {
            KST_LOG(0, "C416", "Source %d: the video file cannot be opened: %s", sourceIndex_ + 1, s.message.c_str());
            return 1;
        }
    }
    const bool binary = outputKind_ == 5 || outputKind_ == 6;
    const bool text = outputKind_ >= 0 && outputKind_ <= 4 && writeSideFile_;
    if (binary || text) {
        std::FILE* f = std::fopen(dataPath_.c_str(), binary ? "wb" : "w");
        if (!f) {
            KST_LOG(0, "C417", "Source %d: the data file \"%s\" cannot be created: %s", sourceIndex_ + 1,
                    dataPath_.c_str(), std::strerror(errno));
            if (ring_.IsWriterOpen()) {
                (void)ring_.CloseWriter();
                std::remove(aviPath_.c_str());
            }
            return 2;
        }
        if (binary) {
            binaryFile_ = f;
            WriteBinaryHeader();
        } else {
            textBuffer_.assign(10000, 0);
            std::setvbuf(f, textBuffer_.data(), _IOFBF, textBuffer_.size());
            textFile_ = f;
        }
    }
    return 0;
}

void RecorderWorker::Arm() {
    recordedWallTime_ = 0.0;
    lastElapsed_ = 0.0;
    restartClock_ = true;
    if (!filesOpen_.load() || (!ring_.IsWriterOpen() && !textFile_ && !binaryFile_)) {
        if (OpenFiles() != 0) return;
        filesOpen_.store(true);
    }
    armed_.store(true);
    recordedAtPause_ = 0.0;
    lastResumeTime_ = 0.0;
    paused_.store(pauseLevel_);
}

void RecorderWorker::Disarm() {
    paused_.store(false);
    armed_.store(false);
}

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
    if (ring_.Pending() == 0) ring_.Reset();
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
    if (++meterCount_ == nominalFrameRate_) {
        const double d = meterLast_ - meterFirst_;
        if (std::fabs(d) > 1e-7)
            measuredRate_ = d > 0 ? meterCount_ / d : nominalFrameRate_;
        else
            measuredRate_ = 0.0;
        meterFirst_ = meterLast_;
        meterCount_ = 0;
    }
    if (recording_.load() && framesSinceStart_ > 1) {
        const long gap = std::lround((t - previousTime_) * dropFrameRate_) - 1;
        if (gap >= 1) {
            droppedFrames_.fetch_add(static_cast<int>(gap));
            framesPlusDrops_ += static_cast<int>(gap);
        }
    }
    previousTime_ = currentTime_ = t;
    valueCount_ = 0;
}

void RecorderWorker::UpdateRecordingState() {
    if (armed_.load() && !recording_.load()) {
        recording_.store(true);
        stopConfirmed_ = waitForResume_ = resumeConfirmed_ = false;
        writeThisFrame_ = true;
        ResetMeters();
        Post(kRecorderStarted);
    }
    if (pauseGatesWriting_) writeThisFrame_ = !paused_.load();
    if (waitForResume_) {
        if (!paused_.load() && resumeConfirmed_) {
            waitForResume_ = resumeConfirmed_ = false;
            writeThisFrame_ = true;
        } else {
            writeThisFrame_ = false;
        }
    }
    if (!recording_.load() || !armed_.load()) writeThisFrame_ = false;
}

void RecorderWorker::HandleStop() {
    if (armed_.load() || !recording_.load()) return;
    if (synchronousStop_) {
        if (!stopConfirmed_) return;
        stopConfirmed_ = false;
    }
    writeThisFrame_ = false;
    recording_.store(false);
    CloseSideFile();
    if (writeAvi_ && ring_.IsWriterOpen())
        Send(Command{CommandKind::Stop, -1});
    else
        Post(kRecorderStopped);
}

void RecorderWorker::PushWord(uint16_t w) {
    if (valueCount_ >= kMaxValues) return;
    words_[static_cast<size_t>(valueCount_++)] = w;
}

void RecorderWorker::PushValue(float v) {
    if (valueCount_ >= kMaxValues) return;
    values_[static_cast<size_t>(valueCount_++)] = v;
}

bool RecorderWorker::PrepareFrame() {
    currentSlot_ = -1;
    if (!writeThisFrame_) return false;
    if (writeAvi_ && ring_.IsWriterOpen()) {
        currentSlot_ = ring_.WriteSlot();
        if (currentSlot_ < 0) {
            droppedFrames_.fetch_add(1);
            ++framesPlusDrops_;
            valueCount_ = 0;
            return false;
        }
    }
    return true;
}

uint8_t* RecorderWorker::CurrentFrameBuffer() { return currentSlot_ >= 0 ? ring_.FrameBuffer(currentSlot_) : nullptr; }

uint8_t* RecorderWorker::CurrentFrameData() { return currentSlot_ >= 0 ? ring_.FrameData(currentSlot_) : nullptr; }

void RecorderWorker::WriteSideRecord() {
    if (outputKind_ == 0)
        WriteTextLine10();
    else if (outputKind_ >= 1 && outputKind_ <= 4)
        WriteTextLine();
    else if (outputKind_ == 5 || outputKind_ == 6)
        WriteBinaryDataRecord();
}

void RecorderWorker::QueueFrame() {
    platform::ScopedLock lock(lock_);
    ++framesSinceStart_;
    ++framesPlusDrops_;
    framesWritten_.fetch_add(1);
    if (currentSlot_ >= 0 && ring_.IsWriterOpen()) {
        ring_.SetSlotTime(currentSlot_, currentTime_);
        const int slot = ring_.Commit();
        Send(Command{CommandKind::Frame, slot});
    }
    currentSlot_ = -1;
}

// ------------------------------------------------------------------ side files

bool RecorderWorker::SideFileOk(bool ok) {
    if (!ok) StopAfterWriteError(kRecorderWriteFailed, "data file");
    return ok;
}

void RecorderWorker::WriteTextLine10() {
    if (textFile_) {
        platform::ScopedCLocale c;
        bool ok = std::fprintf(textFile_, "%ld, %lf", static_cast<long>(framesWritten_.load()) + 1, currentTime_) > 0;
        for (int i = 0; ok && i < valueCount_; ++i)
            ok = std::fprintf(textFile_, ",%u", static_cast<unsigned>(words_[static_cast<size_t>(i)] & 0x3FF)) > 0;
        ok = ok && std::fputc('\n', textFile_) != EOF;
        SideFileOk(ok);
    }
    valueCount_ = 0;
}

void RecorderWorker::WriteTextLine() {
    if (textFile_) {
        platform::ScopedCLocale c;
        bool ok = std::fprintf(textFile_, "%ld, %lf", static_cast<long>(framesWritten_.load()) + 1, currentTime_) > 0;
        for (int i = 0; ok && i < valueCount_; ++i)
            ok = std::fprintf(textFile_, ",%u", static_cast<unsigned>(words_[static_cast<size_t>(i)])) > 0;
        ok = ok && std::fputc('\n', textFile_) != EOF;
        SideFileOk(ok);
    }
    valueCount_ = 0;
}

void RecorderWorker::WriteBinaryHeader() {
    uint8_t h[32] = {};
    h[0] = 4;
    PutLE32(h + 8, static_cast<uint32_t>(binaryHeader_.trackingCode));
    PutLE32(h + 12, static_cast<uint32_t>(binaryHeader_.objectCount));
    h[16] = binaryHeader_.motionFlag;
    std::memcpy(h + 17, binaryHeader_.objectFlags.data(), 12);
    SideFileOk(std::fwrite(h, 1, sizeof h, binaryFile_) == sizeof h);
}

void RecorderWorker::WriteBinaryDataRecord() {
    if (binaryFile_) {
        uint8_t rec[12 + 4 * kMaxValues];
        PutLE32(rec, static_cast<uint32_t>(framesWritten_.load()));
        uint64_t bits;
        std::memcpy(&bits, &currentTime_, 8);
        PutLE32(rec + 4, static_cast<uint32_t>(bits));
        PutLE32(rec + 8, static_cast<uint32_t>(bits >> 32));
        for (int i = 0; i < valueCount_; ++i) {
            uint32_t v;
            std::memcpy(&v, &values_[static_cast<size_t>(i)], 4);
            PutLE32(rec + 12 + 4 * i, v);
        }
        const size_t n = 12 + 4 * static_cast<size_t>(valueCount_);
        SideFileOk(std::fwrite(rec, 1, n, binaryFile_) == n);
    }
    valueCount_ = 0;
}

void RecorderWorker::CloseSideFile() {
    bool ok = true;
    if (textFile_) {
        ok = std::fflush(textFile_) == 0;
        ok = std::fclose(textFile_) == 0 && ok;
        textFile_ = nullptr;
        MakeReadOnly(dataPath_);
    }
    if (binaryFile_) {
        uint8_t n[4];
        PutLE32(n, static_cast<uint32_t>(framesWritten_.load()));
        ok = std::fseek(binaryFile_, 4, SEEK_SET) == 0 && std::fwrite(n, 1, 4, binaryFile_) == 4;
        ok = std::fclose(binaryFile_) == 0 && ok;
        binaryFile_ = nullptr;
        MakeReadOnly(dataPath_);
    }
    if (!ok)
        KST_LOG(0, "C418", "Source %d: the data file \"%s\" could not be completed: %s", sourceIndex_ + 1,
                dataPath_.c_str(), std::strerror(errno));
}

// ------------------------------------------------------------------ writer thread

void RecorderWorker::Send(Command c) {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(c);
    }
    queueChanged_.notify_one();
}

void RecorderWorker::Post(int status) {
    const platform::ReceiverId r = statusReceiver_.load();
    if (r != 0)
        platform::Post(r, kRecorderStatusMessage, static_cast<uint64_t>(static_cast<int64_t>(status)), sourceIndex_);
}

void RecorderWorker::StopAfterWriteError(int status, const char* what) {
    platform::ScopedLock lock(lock_);
    if (!armed_.load() && !filesOpen_.load()) return; // already stopping
    KST_LOG(0, "C419", "Source %d: writing the %s failed; the recording of this source stops.", sourceIndex_ + 1, what);
    filesOpen_.store(false);
    armed_.store(false);
    Post(status);
}

bool RecorderWorker::ComputeRemaining(uint64_t& remaining) {
    VolumeSpace space;
    if (!disk_->Query(folder_.empty() ? aviPath_.substr(0, aviPath_.find_last_of('/') + 1) : folder_, space))
        return false;
    const uint64_t written = static_cast<uint64_t>(ring_.GetBytesWritten());
    if (!largeFiles_ && space.availableBytes > kReserveBytes && space.availableBytes - kReserveBytes > kFatBudgetBytes)
        remaining = written >= kFatBudgetBytes ? 0 : kFatBudgetBytes - written;
    else
        remaining = space.totalFreeBytes > kReserveBytes ? space.totalFreeBytes - kReserveBytes : 0;
    return true;
}

void RecorderWorker::UpdateRemainingBytes() {
    uint64_t remaining = 0;
    if (ComputeRemaining(remaining)) remainingBytes_.store(remaining);
}

void RecorderWorker::CheckFreeSpace() {
    if (freeSpaceCountdown_ >= 0) {
        --freeSpaceCountdown_;
        return;
    }
    freeSpaceCountdown_ = kFreeSpaceCountdown;
    uint64_t remaining = 0;
    if (!ComputeRemaining(remaining)) return;
    remainingBytes_.store(remaining);
    // A FAT-like volume with room for a whole 4 GB file stops at the file-size budget; every other
    // volume stops when its free space reaches the reserve.
    const bool fatBudget = !largeFiles_ && budget_ == kFatBudgetBytes;
    const bool stop = fatBudget ? static_cast<uint64_t>(ring_.GetBytesWritten()) + testBytesOffset_ >= kFatBudgetBytes
                                : remaining == 0;
    if (stop) {
        platform::ScopedLock lock(lock_);
        filesOpen_.store(false);
        armed_.store(false);
        Post(fatBudget ? kRecorderByteBudgetReached : kRecorderDiskFull);
    }
}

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
            if (beforeWrite_) beforeWrite_();
            if (ring_.IsWriterOpen()) {
                AviStatus s = ring_.WriteSlotToFile(c.slot);
                if (!s.Ok()) {
                    KST_LOG(0, "C420", "Source %d: %s", sourceIndex_ + 1, s.message.c_str());
                    StopAfterWriteError(s.error == AviError::DiskFull ? kRecorderDiskFull : kRecorderWriteFailed,
                                        "video file");
                }
            }
            // The space check comes before the slot is given back, so a frame thread that sees
            // the queue drained also sees the check's outcome.
            CheckFreeSpace();
            ring_.Release(c.slot);
        } else if (c.kind == CommandKind::Stop) {
            platform::ScopedLock lock(lock_);
            AviStatus s = ring_.CloseWriter();
            if (!s.Ok()) KST_LOG(0, "C420", "Source %d: %s", sourceIndex_ + 1, s.message.c_str());
            MakeReadOnly(aviPath_);
            framesSinceStart_ = 0;
            framesWritten_.store(0);
            if (ring_.Pending() == 0) ring_.Reset();
            Post(kRecorderStopped);
        }
    }
}

// ------------------------------------------------------------------ queries

double RecorderWorker::GetMeasuredFrameRate() const {
    if (measuredRate_ >= 0.0 && measuredRate_ < 1.0 && lastFrameNumber_ <= 1) return nominalFrameRate_;
    return measuredRate_;
}

double RecorderWorker::GetCameraFrameRate() const {
    if (cameraRate_ >= 0.0 && cameraRate_ < 1.0 && lastFrameNumber_ <= 1) return nominalFrameRate_;
    return cameraRate_;
}

double RecorderWorker::GetRecordedDuration() const {
    if (paused_.load()) return recordedAtPause_;
    return currentTime_ - lastResumeTime_ + recordedAtPause_;
}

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
    if (!paused_.load()) recordedWallTime_ += elapsed - lastElapsed_;
    lastElapsed_ = elapsed;
    return static_cast<double>(remainingBytes_.load()) * recordedWallTime_ / static_cast<double>(written);
}

} // namespace kst
