#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "experiments/SessionDataFiles.h"

namespace kst {

class KST_Arena;

// The photometry data file of a recording (".vqpt"): a head with the fibres of the photometry
// source (first and second byte, layout 1, the number of frame records, the fibre count, then per
// fibre its 84-byte zone record, its three windows in seconds and its shapes as chunk records), then
// one record of 12 × (fibres + 1) bytes per recorded frame: the frame's number in the recording
// (int32), its time in seconds (double), and per fibre F, F0 and (F - F0)/F0 as floats. A fibre
// that had no valid result in a frame is written as three NaNs: a reader leaves it not ready there
// rather than plot a value that was never measured.
constexpr uint16_t kPhotometryLayout = 1;
// Where the frame count of the head sits; the writer rewrites it when the recording ends.
constexpr long kPhotometryFrameCountOffset = 4;

// The head of the fibres of a live arena; windows[i] holds fibre i's three windows (seconds).
PhotometryHead PhotometryHeadOf(const KST_Arena* arena, const std::vector<std::array<double, 3>>& windows);
std::vector<uint8_t> EncodePhotometryHead(const PhotometryHead& head);

// "<folder>/<name>.AVI" → "<folder>/<name>.vqpt": the data file beside a recording's video.
std::string PhotometryTrackPathFor(const std::string& videoPath);
// Whether a recording's data path names a photometry data file (a photometry pair's session gives
// its photometry source "<date><n:05>.vqpt" beside "<date><n:05>p.AVI").
bool IsPhotometryTrackPath(const std::string& dataPath);
// Where the photometry source writes its data file: the recording's own data path when the names
// give it one, else beside the video.
std::string PhotometryTrackPathOf(const std::string& videoPath, const std::string& dataPath);

struct PhotometryFrameValues {
    float f = 0.0f, f0 = 0.0f, ratio = 0.0f;
    bool valid = false;
};

// Writes the data file of one recording. Not thread-safe: the photometry source's frame step owns
// it, under the engine lock.
class PhotometryTrackWriter {
public:
    ~PhotometryTrackWriter();
    // False with a reason when the file cannot be created or its head not written.
    bool Open(const std::string& path, const PhotometryHead& head, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    int FibreCount() const { return fibres_; }
    // One frame's record; values beyond the head's fibre count are ignored, missing ones are NaN.
    bool Append(int32_t number, double time, const std::vector<PhotometryFrameValues>& values);
    // Writes the frame count into the head and closes; false when any write failed.
    bool Close();
    int32_t Frames() const { return frames_; }
    const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int fibres_ = 0;
    int32_t frames_ = 0;
    bool failed_ = false;
};

// Reads the frame records of a data file. Everything from the file is checked: a head that does not
// parse refuses the file; the frame count is the smaller of the head's and what the file holds whole.
class PhotometryTrackReader {
public:
    ~PhotometryTrackReader();
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const PhotometryHead& Head() const { return head_; }
    int FibreCount() const { return static_cast<int>(head_.zones.size()); }
    int64_t Frames() const { return frames_; }
    // Record k (0-based); false when k is outside the records or the read comes up short.
    bool Read(int64_t k, double& time, std::vector<PhotometryFrameValues>& values);

private:
    std::FILE* file_ = nullptr;
    PhotometryHead head_;
    int64_t dataStart_ = 0;
    int64_t frames_ = 0;
};

} // namespace kst
