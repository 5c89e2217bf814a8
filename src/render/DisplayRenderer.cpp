/*
 * Keeps one shared compositor behind a mutex and passes the engines' uploads and the render
 * thread's drawing on to it. Ensure builds it and Destroy lets it go; the other calls take their
 * own reference through Current, so the mutex is not held while pixels are copied or views
 * presented. Without a compositor, uploads return 1, the scale factor is 1 and rendering does
 * nothing.
 */
#include "render/DisplayRenderer.h"

#include "engine/SourceEngine.h"

namespace kst {

// An existing compositor is returned as it is, whatever the geometry says; another layout needs
// Destroy first.
std::shared_ptr<CViewsD3DWnd> DisplayRenderer::Ensure(const DisplayGeometry& g)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (current_) {
        return current_;
    }
    auto r = std::make_shared<CViewsD3DWnd>(g.viewCount, g.tilesPerSide);
    // Checked before current_ is set: a refused size leaves none behind, and the next call starts
    // afresh.
    if (!r->SetTileSize(g.tileWidth, g.tileHeight)) {
        return nullptr;
    }
    r->SetDecimation(g.decimation);
    r->SetFrameSize(g.frameWidth, g.frameHeight);
    current_ = r;
    return r;
}

void DisplayRenderer::Destroy()
{
    // Declared outside the guarded block, so that a destructor run from here runs after the mutex
    // is released.
    std::shared_ptr<CViewsD3DWnd> old;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        old.swap(current_);
    }
    // old goes here or with the last upload or rendering that still holds it.
}

std::shared_ptr<CViewsD3DWnd> DisplayRenderer::Current() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return current_;
}

void DisplayRenderer::OnRender(SourceEngine& engine)
{
    const std::shared_ptr<CViewsD3DWnd> r = Current();
    if (r && r->IsInitialized()) {
        r->RenderAndPresent(engine.TakeGeometryChanged());
    }
}

bool DisplayRenderer::IsInitialized() const
{
    const std::shared_ptr<CViewsD3DWnd> r = Current();
    return r && r->IsInitialized();
}

int DisplayRenderer::UploadOverlay(int source, const uint8_t* pixels, int width, int height)
{
    const std::shared_ptr<CViewsD3DWnd> r = Current();
    return r ? r->UploadContour(source, pixels, width, height) : 1;
}

int DisplayRenderer::UploadLayer(int source, int, const uint8_t* pixels, int width, int height)
{
    // The whole track, the partial track and the further layer all show in the track layer: the
    // engine uploads the one its settings show.
    const std::shared_ptr<CViewsD3DWnd> r = Current();
    return r ? r->UploadTrack(source, pixels, width, height) : 1;
}

void DisplayRenderer::PresentFrame(SourceEngine& engine)
{
    const std::shared_ptr<CViewsD3DWnd> r = Current();
    if (r && engine.WorkingFrame() != nullptr) {
        r->UploadVideo(engine.sourceIndex, engine.WorkingFrame(), engine.GetFrameWidth(), engine.GetFrameHeight());
    }
}

int DisplayRenderer::DisplayScaleFactor() const
{
    const std::shared_ptr<CViewsD3DWnd> r = Current();
    return r ? r->Decimation() : 1;
}

} // namespace kst
