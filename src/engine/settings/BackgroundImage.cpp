// The background image the whole-body tracker subtracts, in its own file: width and height as
// 32-bit little-endian integers, then width x height pixels of 4 bytes (blue, green, red, unused).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/SourceEngine.h"
#include "foundation/MorvLog.h"
#include "platform/FileAttributes.h"
#include "platform/SafeFiles.h"

namespace kst {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Assembles the value byte by byte, so the result does not depend on the machine's byte order: 80
// 02 00 00 gives 640. On a short read v keeps its old value.
bool ReadInt32(std::FILE* f, int32_t& v)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) {
        return false;
    }
    // Each byte is widened to unsigned before shifting; a byte of 0x80 or more shifted by 24 as a
    // plain int would run into the sign bit.
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                             (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

// The full background as one continuous block of width x height x 4 bytes, or empty.
cv::Mat* FullBackground(KST_DrawTools& tools, int w, int h)
{
    cv::Mat& m = tools.fullSet.background.mat;
    // The callers copy w x h x 4 bytes in one run from the data pointer, so a matrix of another
    // size or pixel width, or with gaps between rows, is refused.
    if (w <= 0 || h <= 0 || m.cols != w || m.rows != h || m.elemSize() != 4 || !m.isContinuous()) {
        return nullptr;
    }
    return &m;
}

} // namespace

// Takes every second pixel of every second row, without averaging: half pixel (3, 2) is full pixel
// (6, 4), found 24 bytes into row 4. The full image must hold at least twice the half size each
// way; an odd last row or column is left out. Half rows are written without padding.
void SourceEngine::MakeHalfBackground(uint8_t* half, int halfWidth, int halfHeight, const uint8_t* full,
                                      int fullRowBytes)
{
    for (int y = 0; y < halfHeight; ++y) {
        const uint8_t* src = full + static_cast<size_t>(2 * y) * static_cast<size_t>(fullRowBytes);
        uint8_t* dst = half + static_cast<size_t>(y) * static_cast<size_t>(halfWidth) * 4;
        for (int x = 0; x < halfWidth; ++x) {
            for (int k = 0; k < 4; ++k) {
                dst[4 * x + k] = src[8 * x + k];
            }
        }
    }
}

// Shared by both file loaders. With checkSize false the stored width and height are read but not
// compared, and the pixels are taken as an image of the current frame size. A file that cannot be
// opened leaves the present flag alone; any later failure clears it.
bool SourceEngine::ReadBackgroundFile(const std::string& path, bool checkSize)
{
    File f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        return false;
    }
    const int w = GetFrameWidth(), h = GetFrameHeight();
    cv::Mat* full = FullBackground(tools_, w, h);
    int32_t fw = 0, fh = 0;
    // The order matters: width comes before height in the file, and && stops at the first failed
    // read.
    bool ok = full != nullptr && ReadInt32(f.get(), fw) && ReadInt32(f.get(), fh);
    if (ok && checkSize && (fw != w || fh != h)) {
        ok = false;
    }
    if (ok) {
        // Read into a scratch block first: a short file must not leave half an image behind.
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        // With an element size of 1, fread returns bytes, so a short file is noticed; bytes beyond
        // the image are ignored.
        ok = std::fread(pixels.data(), 1, pixels.size(), f.get()) == pixels.size();
        if (ok) {
            std::copy(pixels.begin(), pixels.end(), full->data);
            cv::Mat& half = tools_.halfSet.background.mat;
            // A half image of another shape is left as it is, and the load still succeeds. Halves
            // round down: a width of 641 expects 320.
            if (half.cols == w / 2 && half.rows == h / 2 && half.elemSize() == 4 && half.isContinuous()) {
                MakeHalfBackground(half.data, half.cols, half.rows, full->data, w * 4);
            }
        }
    }
    if (!ok) {
        KST_LOG(1, "C436", "Background image \"%s\" does not fit source %d (%d x %d)", path.c_str(), sourceIndex + 1, w,
                h);
    }
    tracker.backgroundImagePresent = ok;
    return ok;
}

bool SourceEngine::LoadBackgroundFromSettingsFile(const std::string& path) { return ReadBackgroundFile(path, true); }

// Experiment formats below 1 skip the size comparison.
bool SourceEngine::LoadBackgroundImage(const std::string& path, int experimentFormat)
{
    return ReadBackgroundFile(path, experimentFormat >= 1);
}

bool SourceEngine::SaveBackgroundImage(const std::string& path)
{
    const int w = GetFrameWidth(), h = GetFrameHeight();
    cv::Mat* full = FullBackground(tools_, w, h);
    if (full == nullptr) {
        return false;
    }
    // The image replaces an older one only once it is whole on disk; the file is read-only
    // between saves.
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    std::string data;
    // Eight header bytes plus the pixels, reserved at once so the string does not grow while
    // filling: 640 x 480 needs 1,228,808 bytes.
    data.reserve(8 + bytes);
    for (const int32_t v : {w, h}) {
        const auto u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k) {
            // Low byte first, as ReadInt32 expects: 640 is written as 80 02 00 00.
            data += static_cast<char>((u >> (8 * k)) & 0xFF);
        }
    }
    data.append(reinterpret_cast<const char*>(full->data), bytes);
    const platform::FileResult written = platform::WriteFileReplacing(path, data);
    if (!written) {
        KST_LOG(0, "C712", "Background image not saved: %s", written.message().c_str());
    }
    std::error_code ec;
    // Also reached after a failed write, so an older file still at the path is set read-only too.
    // The error_code form reports a failed lookup as false instead of throwing.
    if (std::filesystem::exists(path, ec)) {
        platform::SetReadOnly(path, true);
    }
    return written.ok();
}

// Reallocates the tracker images for the new frame size and carries a present background over,
// scaled. Without one, only the allocation happens.
void SourceEngine::ResizeWorkingImages(int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0) {
        return;
    }
    cv::Mat kept;
    if (tracker.backgroundImagePresent && !tools_.fullSet.background.mat.empty()) {
        // A deep copy is needed: assigning a cv::Mat shares its pixels, and Allocate sets up the
        // same images anew.
        kept = tools_.fullSet.background.mat.clone();
    }
    tools_.Allocate(newWidth, newHeight, 4);
    cv::Mat& full = tools_.fullSet.background.mat;
    // cv::resize reallocates a destination whose size or type does not fit, so it runs only when
    // the new image already matches and can be filled in place.
    if (kept.empty() || full.cols != newWidth || full.rows != newHeight || full.type() != kept.type()) {
        return;
    }
    cv::resize(kept, full, full.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat& half = tools_.halfSet.background.mat;
    if (half.cols == newWidth / 2 && half.rows == newHeight / 2 && half.elemSize() == 4 && half.isContinuous() &&
        full.isContinuous()) {
        MakeHalfBackground(half.data, half.cols, half.rows, full.data, newWidth * 4);
    }
}

// Takes the image from a record instead of a file. Its size must equal the current frame size;
// surplus pixel bytes are ignored, and a refusal clears the present flag.
bool SourceEngine::LoadBackgroundFromRecord(int width, int height, std::span<const uint8_t> pixels)
{
    const int w = GetFrameWidth(), h = GetFrameHeight();
    cv::Mat* full = FullBackground(tools_, w, h);
    // Computed before the null test below, so negative sizes are raised to 0 first; converted
    // directly they would wrap to huge values.
    const size_t bytes = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4;
    if (full == nullptr || width != w || height != h || pixels.size() < bytes) {
        tracker.backgroundImagePresent = false;
        return false;
    }
    std::copy(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(bytes), full->data);
    cv::Mat& half = tools_.halfSet.background.mat;
    if (half.cols == w / 2 && half.rows == h / 2 && half.elemSize() == 4 && half.isContinuous()) {
        MakeHalfBackground(half.data, half.cols, half.rows, full->data, w * 4);
    }
    tracker.backgroundImagePresent = true;
    return true;
}

bool SourceEngine::StoreBackgroundInRecord(BackgroundRecord& record)
{
    const int w = GetFrameWidth(), h = GetFrameHeight();
    const cv::Mat* full = FullBackground(tools_, w, h);
    if (full == nullptr) {
        return false;
    }
    record.width = w;
    record.height = h;
    record.bytesPerPixel = 4;
    // assign copies the pixels, so the record stays unchanged when the background is replaced
    // later.
    record.pixels.assign(full->data, full->data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return true;
}

int SourceEngine::GetBackgroundWidth() const
{
    // -1 means no background is present, even though the image memory may be allocated.
    return tracker.backgroundImagePresent ? tools_.fullSet.background.mat.cols : -1;
}

int SourceEngine::GetBackgroundHeight() const
{
    return tracker.backgroundImagePresent ? tools_.fullSet.background.mat.rows : -1;
}

} // namespace kst
