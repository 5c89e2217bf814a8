/*
 * Opens a video file and gives access to its settings records and per-frame data. Open reads the
 * descriptions once and sizes the frame buffer from the decoded layout; LoadFrame then fills that
 * buffer and decodes one frame at a time into side_. Each LoadFrame replaces the frame before it.
 */
#include "experiments/extractor/ExtractRecording.h"

#include "foundation/MorvLog.h"
#include "recording/AviReader.h"
#include "settings/SettingsMemFile.h"

namespace kst {

std::unique_ptr<ExtractRecording> ExtractRecording::Open(const std::string& path, std::string& error)
{
    std::unique_ptr<ExtractRecording> r(new ExtractRecording());
    r->path_ = path;
    r->reader_ = std::make_unique<AviReader>(path);
    const AviReader::OpenStatus s = r->reader_->GetOpenStatus();
    if (s.file != 0 || s.header != 0) {
        error = "\"" + path + "\" cannot be read as a video file";
        return nullptr;
    }
    AviReader& reader = *r->reader_;
    r->frameCount_ = reader.GetTotalFrames() > 0 ? reader.GetTotalFrames() : 0;
    r->frameRate_ = reader.GetFrameRate();
    r->width_ = reader.GetWidth();
    r->height_ = reader.GetHeight();
    r->programFile_ = reader.HasFrameData();
    if (!r->programFile_) {
        return r;
    }
    int32_t v[4] = {};
    reader.GetVersion(v);
    for (size_t k = 0; k < 4; ++k) {
        r->version_[k] = v[k];
    }
    if (const uint8_t* blob = reader.GetSettingsBlob(); blob != nullptr && reader.GetSettingsBlobSize() > 0) {
        SettingsMemFile file({blob, static_cast<size_t>(reader.GetSettingsBlobSize())});
        r->settings_.ReadAll(file);
    }
    if (const uint8_t* header = reader.GetDataHeader(); header != nullptr && reader.GetDataHeaderSize() > 0) {
        // A damaged description does not make Open fail: the recording stays usable for its frame
        // count and rate, but LoadFrame refuses every frame with 1.
        r->hasSideData_ = r->side_.DecodeDynHeader({header, static_cast<size_t>(reader.GetDataHeaderSize())});
        if (!r->hasSideData_) {
            KST_LOG(0, "C760", "Per-frame data description of \"%s\" is damaged; its data cannot be exported",
                    path.c_str());
        }
        r->chunk_.assign(static_cast<size_t>(r->side_.GetBufferSize()), 0);
    }
    return r;
}

ExtractRecording::~ExtractRecording() = default;

int ExtractRecording::LoadFrame(int64_t n)
{
    if (!hasSideData_ || n < 0 || n >= frameCount_) {
        return 1;
    }
    int64_t got = 0;
    // Reading on is used only right after the frame before: after frame 7, frame 8 is read on,
    // while frame 12 is fetched by its index. Frame 0 always goes by index.
    const int result = n == lastLoaded_ + 1 && lastLoaded_ >= 0 ? reader_->ReadNextFrameData(chunk_, &got)
                                                                : reader_->ReadFrameData(chunk_, &got, n);
    if (result != 0) {
        // With -2 no valid n counts as the next frame, so the read after a failure goes by index
        // again.
        lastLoaded_ = -2;
        return result;
    }
    lastLoaded_ = n;
    // The chunk must fill the layout's size exactly; a shorter or longer one gives -1 and is not
    // decoded.
    if (got != static_cast<int64_t>(chunk_.size()) || !side_.LoadFrame({chunk_.data(), chunk_.size()})) {
        return -1;
    }
    return 0;
}

} // namespace kst
