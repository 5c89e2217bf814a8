// The frame and its overlay layers on their way to the renderer.
#include <algorithm>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "foundation/ZeroedMemory.h"
#include "engine/ZonesArena.h"
#include "zones/ArenaLayers.h"

namespace kst {

// Blends overlay layers, redraws the arena, zone and track layers, and hands the results to the
// renderer. PresentFrame sends the frame first, then a track layer or layer3, then the object
// layer, which merges the frame's drawings with the fibre heat map. Images whose size differs from
// the full frame are not uploaded, and without an initialised renderer or a full frame nothing is
// sent.
void SourceEngine::CompositeLayer(uint8_t* destination, const uint8_t* layer, int blocksPerRow, int destinationSkip,
                                  int rows, const uint8_t blend[16])
{
    if (destination == nullptr || layer == nullptr || blocksPerRow <= 0 || rows <= 0) {
        return;
    }
    for (int r = 0; r < rows; ++r) {
        for (int b = 0; b < blocksPerRow; ++b) {
            for (int k = 0; k < 16; ++k) {
                // A zero layer byte leaves the destination as it is. For a layer byte of 100 over
                // 200, a blend of 50 gives 150 + 100 = 250, a blend of 255 gives 0 + 100 = 100,
                // and a blend of 0 gives 300, held at 255.
                const int mask = layer[k] != 0 ? blend[k] : 0;
                const int under = std::max(0, destination[k] - mask);
                destination[k] = static_cast<uint8_t>(std::min(255, under + layer[k]));
            }
            destination += 16;
            layer += 16;
        }
        // Only the destination has padding between rows; the layer's rows follow each other
        // directly.
        destination += destinationSkip;
    }
}

void SourceEngine::PresentFrame()
{
    EngineRenderer* renderer = Renderer();
    if (renderer == nullptr || !renderer->IsInitialized() || !fullFrame_) {
        return;
    }
    renderer->PresentFrame(*this); // the frame, under the renderer's frame lock
    if (trackingMode != kTrackNone && IsTrackShown()) {
        RedrawTrackLayer();
    } else {
        const cv::Mat& m = tools_.layer3;
        if (!m.empty() && m.cols == fullFrame_->width && m.rows == fullFrame_->height) {
            renderer->UploadLayer(sourceIndex, 2, m.data, m.cols, m.rows);
        }
    }
    UploadObjectLayer();
}

// Reading clears the flag, so one change is reported to one caller and a second call returns
// false.
bool SourceEngine::TakeGeometryChanged()
{
    const bool was = geometryChanged;
    geometryChanged = false;
    return was;
}

// Draws the full-size mask and colour image, then derives the half-size mask from the full one so
// that both describe the same arena.
void SourceEngine::RedrawArenaLayer()
{
    RoiImage& full = tools_.fullSet.arenaMask;
    RoiImage& half = tools_.halfSet.arenaMask;
    if (full.mat.empty() || tools_.fullSet.arenaColour.mat.empty()) {
        return;
    }
    const bool drawn = DrawArenaLayer(LiveArena(), full.mat, tools_.fullSet.arenaColour.mat, tools_.arenaMaskInUse);
    // The copy below reads and writes one byte per pixel, so both masks must be single-channel
    // 8-bit.
    if (half.mat.empty() || half.mat.type() != CV_8UC1 || full.mat.type() != CV_8UC1) {
        return;
    }
    half.roi = cv::Rect(0, 0, half.mat.cols, half.mat.rows);
    // Halving the full size keeps 2 * y and 2 * x inside the full mask: 481 rows give at most 240,
    // whose last source row is 478.
    const int rows = std::min(half.mat.rows, full.mat.rows / 2);
    const int cols = std::min(half.mat.cols, full.mat.cols / 2);
    if (drawn && LiveArena()->Outline().Empty()) {
        // No arena: the full mask is all zeros, so is every other pixel of it.
        ClearImage(half.mat(cv::Rect(0, 0, cols, rows)));
        return;
    }
    for (int y = 0; y < rows; ++y) {
        const uint8_t* src = full.mat.ptr<uint8_t>(2 * y);
        uint8_t* dst = half.mat.ptr<uint8_t>(y);
        for (int x = 0; x < cols; ++x) {
            dst[x] = src[2 * x];
        }
    }
}

// The plot's Y range starts again even when there is no zone image to draw into.
void SourceEngine::RedrawZoneLayer()
{
    platform::ScopedLock guard(lock_);
    if (photometry_) {
        photometry_->ResetYRange();
    }
    if (!tools_.fullSet.zoneLayer.mat.empty()) {
        (void)DrawZoneLayer(LiveArena(), tools_.fullSet.zoneLayer.mat);
    }
}

void SourceEngine::RedrawTrackLayer()
{
    EngineRenderer* renderer = Renderer();
    if (renderer == nullptr || !renderer->IsInitialized() || !fullFrame_) {
        return;
    }
    // The whole track goes to renderer layer 0 and the partial one to layer 1; PresentFrame uses
    // layer 2 when no track is shown.
    const cv::Mat& m = GetShowWholeTrack() ? tools_.wholeTrack : tools_.partialTrack;
    if (!m.empty() && m.cols == fullFrame_->width && m.rows == fullFrame_->height) {
        renderer->UploadLayer(sourceIndex, GetShowWholeTrack() ? 0 : 1, m.data, m.cols, m.rows);
    }
}

void SourceEngine::UploadObjectLayer()
{
    EngineRenderer* renderer = Renderer();
    if (renderer == nullptr || !renderer->IsInitialized() || !fullFrame_) {
        return;
    }
    const int w = fullFrame_->width, h = fullFrame_->height;
    const size_t bytes = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4;
    const cv::Mat& m = tools_.Overlay();
    // The merge walks the image as one flat run of 32-bit pixels, hence the demand for continuous
    // rows and 4-byte elements.
    const bool drawings = !m.empty() && m.cols == w && m.rows == h && m.isContinuous() && m.elemSize() == 4;
    // A heat map made for another frame size fails this test and is left out.
    const bool heat = bytes > 0 && heatLayer_.size() == bytes;
    if (!heat) {
        if (drawings) {
            renderer->UploadOverlay(sourceIndex, m.data, w, h);
        }
        return;
    }
    if (!drawings) {
        renderer->UploadOverlay(sourceIndex, heatLayer_.data(), w, h);
        return;
    }
    // A pixel the frame's drawings left empty shows the heat map's.
    objectOverHeat_.resize(bytes);
    const auto* drawn = reinterpret_cast<const uint32_t*>(m.data);
    const auto* fibre = reinterpret_cast<const uint32_t*>(heatLayer_.data());
    auto* out = reinterpret_cast<uint32_t*>(objectOverHeat_.data());
    for (size_t i = 0, n = bytes / 4; i < n; ++i) {
        // A pixel counts as drawn when any of its four bytes is non-zero, so black with a zero
        // fourth byte lets the heat map through.
        out[i] = drawn[i] != 0 ? drawn[i] : fibre[i];
    }
    renderer->UploadOverlay(sourceIndex, objectOverHeat_.data(), w, h);
}

// The caller gets the previous layer back in its vector. Passing an empty one turns the heat map
// off and empties the merged image too.
void SourceEngine::SwapFibreHeatLayer(std::vector<uint8_t>& layer)
{
    platform::ScopedLock guard(lock_);
    heatLayer_.swap(layer);
    if (heatLayer_.empty()) {
        objectOverHeat_ = {};
    }
}

} // namespace kst
