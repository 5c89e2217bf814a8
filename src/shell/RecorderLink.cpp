#include "shell/RecorderLink.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/SourceEngine.h"

namespace kst {

RecorderLink::RecorderLink(int sourceIndex, int width, int height) : worker_(sourceIndex, width, height)
{
    // The engine's recording trigger stops a recording through stop-due only.
    worker_.SetPauseGatesWriting(true);
    SetFrameSize(width, height);
}

void RecorderLink::SetFileRate(double fps)
{
    if (!(fps > 0.0)) {
        return;
    }
    const int whole = std::max(1, static_cast<int>(std::lround(fps)));
    worker_.SetRingFrameRate(static_cast<float>(fps));
    worker_.SetNominalFrameRate(whole, static_cast<int>(std::lround(1e6 / fps)));
    worker_.SetDropFrameRate(whole);
    nominalRate_ = whole;
}

void RecorderLink::SetRecordingFrameRate(int rate, int frameDivisor)
{
    if (rate <= 0) {
        return;
    }
    nominalRate_ = rate;
    worker_.SetNominalFrameRate(rate, static_cast<int>(std::lround(1e6 / rate)));
    worker_.SetFrameDivisor(std::max(0, frameDivisor));
}

void RecorderLink::HandleStop()
{
    worker_.HandleStop();
    // The peak depth is what the stop's log line reports; the live value goes on with the next run.
    const bool recording = worker_.IsRecording();
    if (wasRecording_ && !recording) {
        queueMaxAtStop_ = worker_.GetPeakQueueDepth();
    }
    wasRecording_ = recording;
}

void RecorderLink::SetFileNames(const std::string& videoPath, const std::string& videoName,
                                const std::string& dataPath, const std::string& dataName)
{
    worker_.SetVideoFileNames(videoPath, videoName, dataPath, dataName);
    tempVideoName_ = finalVideoName_ = videoPath.empty() ? std::string() : videoName;
    tempDataName_ = finalDataName_ = dataPath.empty() ? std::string() : dataName;
}

void RecorderLink::SetSecondFileNames(const std::string& videoPath, const std::string& videoName,
                                      const std::string& dataPath, const std::string& dataName)
{
    worker_.SetSecondFileNames(videoPath, videoName, dataPath, dataName);
    if (!videoPath.empty()) {
        finalVideoName_ = videoName;
    }
    if (!dataPath.empty()) {
        finalDataName_ = dataName;
    }
}

uint64_t RecorderLink::AviBytesWritten() const
{
    const int64_t bytes = worker_.IsWriterOpen() ? worker_.GetBytesWritten() : 0;
    return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

// The text side file is written for kinds 0-4 when asked for, the binary one for 5 and 6 always,
// from the opening of a recording's files until its stop.
bool RecorderLink::IsSideFileOpen() const
{
    const int kind = worker_.GetOutputKind();
    return worker_.AreFilesOpen() && worker_.IsRecording() && kind >= 0 && kind <= 4 && worker_.GetWriteSideFile();
}

bool RecorderLink::IsBinarySideFileOpen() const
{
    const int kind = worker_.GetOutputKind();
    return worker_.AreFilesOpen() && worker_.IsRecording() && (kind == 5 || kind == 6);
}

void RecorderLink::StopNow()
{
    // A start asked for whose first frame has not come: its opened files are closed all the same.
    const bool startPending = startFlag_ && !worker_.IsRecording();
    worker_.Disarm();
    worker_.SetStopConfirmed(true);
    HandleStop();
    if (startPending) {
        worker_.StopBeforeFirstFrame();
    }
    ClearStartFlag();
    runFlag_ = false;
}

void RecorderLink::WriteTextLine(bool tenBits)
{
    if (tenBits) {
        worker_.WriteTextLine10();
    } else {
        worker_.WriteTextLine();
    }
}

bool RecorderLink::SetFrameDataLayout(std::vector<uint8_t> description, size_t slotBytes)
{
    RecorderFrameRing& ring = worker_.Ring();
    if (ring.Pending() != 0) {
        return false; // the slots are resized only while none waits for the writer
    }
    ring.FreeDataHeader();
    ring.SetDataHeader(std::move(description));
    ring.AllocFrameDataSlots(slotBytes);
    frameDataSize_ = ring.FrameDataSize();
    return true;
}

void RecorderLink::SetPaused(bool on)
{
    if (on) {
        worker_.Pause();
    } else {
        worker_.Resume();
    }
}

void RecorderLink::ClearPendingRequests()
{
    worker_.SetRemotePauseRequest(false);
    worker_.SetResumeConfirmed(false);
}

void RecorderLink::SetOutputs(bool avi, bool dataFile)
{
    worker_.SetWriteAvi(avi);
    worker_.SetWriteSideFile(dataFile);
}

void RecorderLink::SetDataChannels(int trackingCode, int objectCount, bool motion,
                                   const std::array<bool, 12>& objectFlags)
{
    RecorderBinaryHeader& h = worker_.BinaryHeader();
    h.trackingCode = trackingCode;
    h.objectCount = objectCount;
    h.motionFlag = motion ? 1 : 0;
    for (size_t i = 0; i < objectFlags.size(); ++i) {
        h.objectFlags[i] = objectFlags[i] ? 1 : 0;
    }
}

// A remote command that came while the source was not armed is taken (cleared) once.
bool RecorderLink::TakeDiscardedRemote(int command)
{
    if (worker_.IsArmed()) {
        return false;
    }
    switch (command) {
    case 0:
        if (!worker_.GetRemoteStartRequest()) {
            return false;
        }
        worker_.SetRemoteStartRequest(false);
        return true;
    case 1:
        if (!worker_.GetRemotePauseRequest()) {
            return false;
        }
        worker_.SetRemotePauseRequest(false);
        return true;
    case 2:
        if (!worker_.GetRemoteStopRequest()) {
            return false;
        }
        worker_.SetRemoteStopRequest(false);
        return true;
    default:
        return false;
    }
}

// The files of a recording that is thrown away: the side file is completed and closed, the writer
// closes the video, and both files are removed; the names go back to "filename".
void RecorderLink::Discard(int)
{
    const std::string video = worker_.GetVideoFilePath();
    const std::string data = worker_.GetDataFilePath();
    if (worker_.IsRecording()) {
        worker_.SetStopConfirmed(true);
        HandleStop();
    }
    worker_.Disarm();
    for (const std::string& path : {video, data}) {
        std::error_code ec;
        if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
            std::filesystem::remove(path, ec);
        }
    }
    ResetFileNames();
    ClearStartFlag();
}

bool RecorderLink::StartAtThisFrame()
{
    worker_.ResetCounters();
    queued_.store(0);
    worker_.Arm(); // opens the files when they are not open yet; stays unarmed when that fails
    return worker_.IsArmed();
}

bool RecorderLink::UpdateRecordingState()
{
    worker_.UpdateRecordingState();
    return worker_.PrepareFrame();
}

void RecorderLink::SetFrameTime(double time, uint32_t frameNumber)
{
    wordsReady_ = false;
    worker_.SetFrameTime(time, static_cast<int>(frameNumber));
}

void RecorderLink::QueueFrame()
{
    // A frame queued before the engine drew one converts the zeros a fresh frame holds.
    if (worker_.Ring().Width() == width_ && worker_.Ring().Height() == height_) {
        (void)worker_.SourceFrame(false);
    }
    worker_.QueueFrame();
    queued_.fetch_add(1);
}

uint8_t* RecorderLink::Frame(bool fill)
{
    if (!startFlag_) {
        worker_.ReleaseSourceFrames();
        return nullptr;
    }
    // The ring keeps its size while frames wait for the writer; the engine's frame must fit it.
    if (worker_.Ring().Width() != width_ || worker_.Ring().Height() != height_) {
        return nullptr;
    }
    return worker_.SourceFrame(fill);
}

uint8_t* RecorderLink::RecordFrame() { return Frame(false); }

uint8_t* RecorderLink::RecordFrameToFill() { return Frame(true); }

void RecorderLink::Start()
{
    openResult_ = worker_.Start();
    runFlag_ = openResult_ == 0;
}

void RecorderLink::SetStartFlag()
{
    startFlag_ = true;
    worker_.SetSynchronousStop(true);
}

void RecorderLink::ClearStartFlag()
{
    startFlag_ = false;
    worker_.SetSynchronousStop(false);
}

void RecorderLink::ResetFileNames()
{
    runFlag_ = false;
    worker_.SetFilesOpen(false);
    worker_.SetVideoFileNames("", "", "", "");
    tempVideoName_ = finalVideoName_ = tempDataName_ = finalDataName_ = "filename";
}

void RecorderLink::SetFrameSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    if (worker_.Ring().Pending() == 0) {
        worker_.SetFrameSize(width, height);
    }
    width_ = width;
    height_ = height;
}

bool RecorderLink::AllocateSettings(uint64_t bytes)
{
    worker_.Ring().AllocSettingsBlob(static_cast<size_t>(bytes));
    return true;
}

uint8_t* RecorderLink::SettingsBuffer()
{
    std::vector<uint8_t>& blob = worker_.Ring().SettingsBlob();
    return blob.empty() ? nullptr : blob.data();
}

std::unique_ptr<EngineRecorder> RecorderLinkFactory::CreateRecorder(int index, int width, int height, SourceEngine&)
{
    auto link = std::make_unique<RecorderLink>(index, width, height);
    link->Worker().SetStatusReceiver(receiver_);
    return link;
}

RecorderLink* RecorderLinkOf(SourceEngine& engine) { return dynamic_cast<RecorderLink*>(engine.Recorder()); }

} // namespace kst
