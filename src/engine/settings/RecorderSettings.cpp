// What the engine reports of its recorder and the recording requests it passes on. The recorder
// is reached only through its engine interface; without one every read-out is empty.
#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "platform/Clock.h"

namespace kst {

namespace {

// A run has just started while the measured rate is still below one frame per second.
float MeasuredOrNominal(double measured, int nominal)
{
    // A measured 0.4 with a nominal rate of 30 reads as 30.0, while 1.0 and above pass through.
    // Negative values and NaN fail the test and are returned as measured, not replaced.
    return measured >= 0.0 && measured < 1.0 ? static_cast<float>(nominal) : static_cast<float>(measured);
}

// The start and resume requests below clear their shared markers only for these kinds. Kind 3 lies
// inside the range but is not one of them, so a plain range test would change behaviour.
bool SharesStartMarkers(int dataOutputKind)
{
    return dataOutputKind == 2 || dataOutputKind == 4 || dataOutputKind == 5 || dataOutputKind == 6;
}

} // namespace

float SourceEngine::GetMeasuredFrameRate() const
{
    return recorder_ ? MeasuredOrNominal(recorder_->MeasuredFrameRate(), recorder_->NominalFrameRate()) : 0.0f;
}
float SourceEngine::GetMeasuredFrameRate2() const
{
    return recorder_ ? MeasuredOrNominal(recorder_->MeasuredFrameRate2(), recorder_->NominalFrameRate()) : 0.0f;
}
// Integer read-outs give 0 without a recorder, so a caller cannot tell a missing recorder from a
// real zero.
int SourceEngine::GetRecorderNominalRate() const { return recorder_ ? recorder_->NominalFrameRate() : 0; }
int SourceEngine::GetDroppedFrameCount() const { return recorder_ ? recorder_->DroppedFrameCount() : 0; }
int SourceEngine::GetRecorderQueueMax() const { return recorder_ ? recorder_->QueueMax() : 0; }
int SourceEngine::GetRecorderQueueMaxAtStop() const { return recorder_ ? recorder_->QueueMaxAtStop() : 0; }
std::string SourceEngine::GetTempAviFileName() const { return recorder_ ? recorder_->TempAviFileName() : std::string(); }
std::string SourceEngine::GetAviFileName() const { return recorder_ ? recorder_->AviFileName() : std::string(); }
std::string SourceEngine::GetTempDataFileName() const
{
    return recorder_ ? recorder_->TempDataFileName() : std::string();
}
std::string SourceEngine::GetDataFileName() const { return recorder_ ? recorder_->DataFileName() : std::string(); }
std::string SourceEngine::GetRecordingFolder() const { return recorder_ ? recorder_->RecordingFolder() : std::string(); }
void SourceEngine::SetRecordingFolder(const std::string& folder)
{
    if (recorder_) {
        recorder_->SetRecordingFolder(folder);
    }
}
void SourceEngine::SetRecordingFileNames(const std::string& videoPath, const std::string& videoName,
                                         const std::string& dataPath, const std::string& dataName)
{
    if (recorder_) {
        recorder_->SetFileNames(videoPath, videoName, dataPath, dataName);
    }
}
void SourceEngine::SetRecordingFileNames2(const std::string& videoPath, const std::string& videoName,
                                          const std::string& dataPath, const std::string& dataName)
{
    if (recorder_) {
        recorder_->SetSecondFileNames(videoPath, videoName, dataPath, dataName);
    }
}
uint64_t SourceEngine::GetRecordedCount() const { return recorder_ ? recorder_->RecordedCount() : 0; }
uint64_t SourceEngine::GetAviBytesWritten() const { return recorder_ ? recorder_->AviBytesWritten() : 0; }
bool SourceEngine::IsVideoWriterOpen() const { return recorder_ && recorder_->IsVideoWriterOpen(); }
void SourceEngine::SetRecorderPaused(bool on)
{
    if (recorder_) {
        recorder_->SetPaused(on);
    }
}
bool SourceEngine::AreRecordingFilesOpen() const { return recorder_ && recorder_->AreFilesOpen(); }

double SourceEngine::GetRecordingTime() const
{
    // The time is reported only while a recording runs. Once it stops this reads 0.0, whatever the
    // recorder still holds, so a caller who needs the final length must read it earlier.
    return recorder_ && recorder_->IsRecording() ? recorder_->RecordedTime() : 0.0;
}
double SourceEngine::GetRecordingPausedTime() const
{
    return recorder_ && recorder_->IsRecording() ? recorder_->PausedTime() : 0.0;
}

// "//Output Avi", "//Output Dvt"
void SourceEngine::SetOutputAvi(bool on)
{
    // The flag is kept even without a recorder. The recorder takes both outputs in one call, so
    // the unchanged one is sent along with its stored value.
    outputAvi = on;
    if (recorder_) {
        recorder_->SetOutputs(outputAvi, outputDvt);
    }
}
void SourceEngine::SetOutputDvt(bool on)
{
    outputDvt = on;
    if (recorder_) {
        recorder_->SetOutputs(outputAvi, outputDvt);
    }
}

void SourceEngine::SetDataOutputKind(int kind)
{
    // Stored before the recorder is told, and stored without one too, because the start, resume
    // and discard requests read this field.
    dataOutputKind = kind;
    if (recorder_) {
        recorder_->SetDataOutputKind(kind);
    }
}

// Assigning a fresh value puts every field back to its default at once, including fields added
// later.
void SourceEngine::ResetDvrRequest() { dvrRequest = DvrRequest{}; }

void SourceEngine::RequestRecordingStart()
{
    // The shared flag and the start marker go down before the request goes up, so this call never
    // raises a request while leaving an earlier run's markers set. Other kinds leave both
    // untouched.
    if (SharesStartMarkers(dataOutputKind)) {
        sharedStartFlag.store(false);
        startMarker = false;
    }
    recordingStartRequested = true;
}

void SourceEngine::ResumeRecordingAt(uint64_t count)
{
    if (!recorder_) {
        return;
    }
    // Only a recorder whose start flag is up takes the new count and leaves the pause; the count
    // is stored before the pause ends. Pending requests are cleared in either case, so a call made
    // too early is dropped, not kept for later.
    if (recorder_->IsStartFlag()) {
        resumeCount = count;
        recorder_->SetPaused(false);
    }
    recorder_->ClearPendingRequests();
    if (SharesStartMarkers(dataOutputKind)) {
        sharedResumeMarker.store(false);
    }
}

// Uses the performance counter at the moment of the call as the resume count.
void SourceEngine::ResumeRecording() { ResumeRecordingAt(platform::PerformanceCounter()); }

bool SourceEngine::DiscardRecording()
{
    // The service callback is optional and is called only when no run is under way. An existing
    // recorder is told to discard in both cases, and the result is true even if there was nothing
    // to drop.
    if ((!recorder_ || !recorder_->IsRunFlag()) && Services().dropPendingRecording) {
        Services().dropPendingRecording();
    }
    if (recorder_) {
        recorder_->Discard(dataOutputKind);
    }
    return true;
}

} // namespace kst
