// The photometry data file of a recording: the photometry source writes one record per recorded
// frame while it records, and reads them back, frame by frame, when the recording is viewed.
#include <algorithm>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "foundation/MorvLog.h"
#include "photometry/PhotometrySource.h"
#include "photometry/PhotometryTrackFile.h"

namespace kst {

bool SourceEngine::LoadPhotometryTrackFile(const std::string& path)
{
    platform::ScopedLock guard(lock_);
    ClosePhotometryTrackFile();
    auto reader = std::make_unique<PhotometryTrackReader>();
    std::string error;
    if (!reader->Open(path, error)) {
        KST_LOG(0, "C449", "Photometry data file %s not read: %s", path.c_str(), error.c_str());
        return false;
    }
    photoReader_ = std::move(reader);
    return true;
}

void SourceEngine::ClosePhotometryTrackFile()
{
    platform::ScopedLock guard(lock_);
    photoReader_.reset();
}

int64_t SourceEngine::PhotometryTrackFrames() const { return photoReader_ ? photoReader_->Frames() : 0; }

bool SourceEngine::ReadPhotometryFrame(int64_t i, double& time)
{
    platform::ScopedLock guard(lock_);
    time = 0.0;
    const KST_Arena* arena = LiveArena();
    if (!photometry_ || arena == nullptr) {
        return false;
    }
    const int zones = arena->ZoneCount();
    if (photometry_->FibreCount() != zones) {
        photometry_->Rebuild(arena_.get(), frameRate);
    }
    // Nothing of an earlier frame or of a failed read is shown as this frame's data.
    auto noFrame = [&] {
        for (int k = 0; k < photometry_->FibreCount(); ++k) {
            photometry_->ResetFibre(k);
        }
        return false;
    };
    if (!photoReader_ || i < 0 || i > static_cast<int64_t>(frameCount) || photoReader_->FibreCount() != zones) {
        return noFrame();
    }
    std::vector<PhotometryFrameValues> values;
    if (!photoReader_->Read(std::max<int64_t>(i - 1, 0), time, values)) {
        time = 0.0;
        return noFrame();
    }
    for (int k = 0; k < zones; ++k) {
        const PhotometryFrameValues& v = values[static_cast<size_t>(k)];
        if (v.valid) {
            photometry_->SetFibreValues(k, v.f, v.f0, v.ratio);
        } else {
            photometry_->ResetFibre(k);
        }
    }
    return true;
}

double SourceEngine::LastPhotometryFrameTime()
{
    platform::ScopedLock guard(lock_);
    double time = 0.0;
    std::vector<PhotometryFrameValues> values;
    if (!photoReader_ || photoReader_->Frames() == 0 || !photoReader_->Read(photoReader_->Frames() - 1, time, values)) {
        return 0.0;
    }
    return time;
}

std::string SourceEngine::PhotometryTrackFileWritten() const
{
    return photoWriter_ && photoWriter_->IsOpen() ? photoWriter_->Path() : std::string();
}

// A played recording with its data file: the fibres take the recorded values of the frame and the
// graph is told to follow the recorded page.
void SourceEngine::RecordedPhotometryStep()
{
    double time = 0.0;
    if (ReadPhotometryFrame(currentFileFrame + 1, time)) {
        PostToMain(kMsgPhotometry, 2, sourceIndex);
    }
}

// One record per frame the recorder writes (paused frames are not in the video, so not here
// either); the file is opened with the recording's first frame, under the data name a session
// gives it or else beside its video, and closed with the frame that ends the recording, when its
// frame count is written into the head.
void SourceEngine::WritePhotometryRecord()
{
    EngineRecorder* rec = recorder_.get();
    if (rec == nullptr || !rec->IsRecording()) {
        if (photoWriter_ && photoWriter_->IsOpen()) {
            const std::string path = photoWriter_->Path();
            const int32_t frames = photoWriter_->Frames();
            if (!photoWriter_->Close()) {
                KST_LOG(0, "C450", "Photometry data file %s could not be completed", path.c_str());
            } else {
                KST_LOG(1, "C451", "Photometry data file %s written (%d frames)", path.c_str(), frames);
            }
        }
        photoWriteFailed_ = false;
        return;
    }
    if (!rec->WritesThisFrame() || photoWriteFailed_) {
        return;
    }
    if (!photoWriter_) {
        photoWriter_ = std::make_unique<PhotometryTrackWriter>();
    }
    if (!photoWriter_->IsOpen()) {
        const std::string path = PhotometryTrackPathOf(rec->VideoFilePath(), rec->DataFilePath());
        if (rec->VideoFilePath().empty() && rec->DataFilePath().empty()) {
            photoWriteFailed_ = true;
            return;
        }
        std::vector<std::array<double, 3>> windows;
        for (int k = 0; k < photometry_->FibreCount(); ++k) {
            windows.push_back({photometry_->GetWindow(0, k), photometry_->GetWindow(1, k), photometry_->GetWindow(2, k)});
        }
        std::string error;
        if (!photoWriter_->Open(path, PhotometryHeadOf(LiveArena(), windows), error)) {
            KST_LOG(0, "C452", "Photometry data file %s cannot be created: %s", path.c_str(), error.c_str());
            photoWriteFailed_ = true;
            return;
        }
    }
    std::vector<PhotometryFrameValues> values(static_cast<size_t>(photoWriter_->FibreCount()));
    for (int k = 0; k < photoWriter_->FibreCount(); ++k) {
        PhotometryFibreResult r;
        if (photometry_->GetFibreResult(k, r) && r.ready) {
            values[static_cast<size_t>(k)] = {r.f, static_cast<float>(r.f0), static_cast<float>(r.ratio), true};
        }
    }
    if (!photoWriter_->Append(photoWriter_->Frames() + 1, rec->FrameTime(), values)) {
        KST_LOG(0, "C450", "Photometry data file %s could not be completed", photoWriter_->Path().c_str());
        (void)photoWriter_->Close();
        photoWriteFailed_ = true;
    }
}

} // namespace kst
