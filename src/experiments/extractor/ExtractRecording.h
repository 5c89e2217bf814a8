#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording/DynValueBuffer.h"
#include "settings/SettingsRecordSet.h"

namespace kst {

class AviReader;

// A recorded video file as the Extractor reads it: its settings records, the layout of its per-frame
// data and, frame by frame, the per-frame values. It has a file reader of its own, so an export never
// moves the position of the source that shows the file.
//
// Failure contract: a file that does not open gives no object and a message; a damaged settings blob
// keeps the records read before the damage; a damaged per-frame data description gives a recording
// without per-frame data; a frame whose data chunk is damaged or of the wrong size is reported by
// LoadFrame and leaves the values of the frame before it.
class ExtractRecording {
public:
    // Null with the reason when the file cannot be opened as a video file.
    static std::unique_ptr<ExtractRecording> Open(const std::string& path, std::string& error);
    ~ExtractRecording();
    ExtractRecording(const ExtractRecording&) = delete;
    ExtractRecording& operator=(const ExtractRecording&) = delete;

    const std::string& Path() const { return path_; }
    // A video file of this program: it carries settings records and per-frame data.
    bool IsProgramFile() const { return programFile_; }
    bool HasSideData() const { return hasSideData_; }
    const SettingsRecordSet& Settings() const { return settings_; }
    // The per-frame values of the frame loaded last (the layout alone before the first load).
    const DynValueBuffer& SideData() const { return side_; }
    // The four version numbers of the program that recorded the file (0.0.0.0 for other files).
    const std::array<int, 4>& Version() const { return version_; }
    int64_t FrameCount() const { return frameCount_; }
    double FrameRate() const { return frameRate_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Loads frame n's per-frame values: 0 loaded, 1 no such frame (or no per-frame data), -1 the
    // chunk is damaged or does not fit the layout. Reading on from the last frame loaded does not
    // seek; any other frame is looked up.
    int LoadFrame(int64_t n);

private:
    ExtractRecording() = default;

    std::string path_;
    std::unique_ptr<AviReader> reader_;
    bool programFile_ = false;
    bool hasSideData_ = false;
    SettingsRecordSet settings_;
    DynValueBuffer side_;
    std::vector<uint8_t> chunk_;
    std::array<int, 4> version_{};
    int64_t frameCount_ = 0;
    double frameRate_ = 0.0;
    int width_ = 0;
    int height_ = 0;
    int64_t lastLoaded_ = -2;
};

} // namespace kst
