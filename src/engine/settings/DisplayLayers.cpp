// The frame and its overlay layers on their way to the renderer.
#include <algorithm>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"

namespace kst {

void SourceEngine::CompositeLayer(uint8_t* destination, const uint8_t* layer, int blocksPerRow, int destinationSkip,
                                  int rows, const uint8_t blend[16])
{
    if (destination == nullptr || layer == nullptr || blocksPerRow <= 0 || rows <= 0) {
        return;
    }
    for (int r = 0; r < rows; ++r) {
        for (int b = 0; b < blocksPerRow; ++b) {
            for (int k = 0; k < 16; ++k) {
                const int mask = layer[k] != 0 ? blend[k] : 0;
                const int under = std::max(0, destination[k] - mask);
                destination[k] = static_cast<uint8_t>(std::min(255, under + layer[k]));
            }
            destination += 16;
            layer += 16;
        }
        destination += destinationSkip;
    }
}

void SourceEngine::PresentFrame()
{
    EngineRenderer* renderer = Services().renderer;
    if (renderer == nullptr || !renderer->IsInitialized() || !fullFrame_) {
        return;
    }
    renderer->PresentFrame(*this); // the frame, under the renderer's frame lock
    const int w = fullFrame_->width, h = fullFrame_->height;
    auto upload = [&](int layer, const cv::Mat& m) {
        if (!m.empty() && m.cols == w && m.rows == h) {
            renderer->UploadLayer(sourceIndex, layer, m.data, w, h);
        }
    };
    if (trackingMode != kTrackNone && IsTrackShown()) {
        if (GetShowWholeTrack()) {
            upload(0, tools_.wholeTrack);
        } else {
            upload(1, tools_.partialTrack);
        }
    } else {
        upload(2, tools_.layer3);
    }
    if (!tools_.overlay.empty() && tools_.overlay.cols == w && tools_.overlay.rows == h) {
        renderer->UploadOverlay(sourceIndex, tools_.overlay.data, w, h);
    }
}

bool SourceEngine::TakeGeometryChanged()
{
    const bool was = geometryChanged;
    geometryChanged = false;
    return was;
}

} // namespace kst
