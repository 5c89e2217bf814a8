/*
 * Composes the pictures of several views in memory, each view owning one tile of a shared atlas.
 * Uploads and clears write a layer's system image under that layer's lock and mark the tile dirty;
 * RefreshLayer brings dirty tiles into the device image; RenderLayers blends the four layers of
 * each view from there. The result goes either straight into a window that keeps its own pictures
 * or into blendTarget_, from which PresentView shows it. Tile size must be set before the images
 * are created, and row flags beside each image let empty overlay rows be passed over.
 */
#include "render/CViewsD3DWnd.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/LayerBlend.h"
#include "render/RenderViewWindow.h"

namespace kst {

CViewsD3DWnd::CViewsD3DWnd(int viewCount, int tilesPerSide) : KSTD3D(viewCount, tilesPerSide) {}

// Released here while this class's members and overrides still exist; by the time the base
// destructor runs they are gone.
CViewsD3DWnd::~CViewsD3DWnd() { ReleaseDevice(); }

bool CViewsD3DWnd::SetTileSize(int tileWidth, int tileHeight)
{
    if (tileWidth <= 0 || tileHeight <= 0) {
        return false;
    }
    // Only the numbers change here, the images get their size in CreateDeviceResources. Two tiles
    // per side of 320 by 240 make an atlas of 640 by 480.
    tileWidth_ = tileWidth;
    tileHeight_ = tileHeight;
    atlasWidth_ = tilesPerSide_ * tileWidth;
    atlasHeight_ = tilesPerSide_ * tileHeight;
    return true;
}

void CViewsD3DWnd::SetFrameSize(int width, int height)
{
    frameWidth_ = width;
    frameHeight_ = height;
}

void CViewsD3DWnd::SetDecimation(int factor) { decimation_.store(factor < 1 ? 1 : factor); }

// Views fill a column from top to bottom, then the next column. With two tiles per side of 320 by
// 240, view 1 lies at (0, 240) and view 2 at (320, 0).
void CViewsD3DWnd::TileRect(int view, int& left, int& top) const
{
    left = tileWidth_ * (view / tilesPerSide_);
    top = tileHeight_ * (view % tilesPerSide_);
}

// Byte address of the tile's top left pixel, at 4 bytes a pixel. In a 640 by 480 atlas view 3
// starts at (240 * 640 + 320) * 4 = 615680. The caller must have checked the view and that the
// image is not empty.
uint8_t* CViewsD3DWnd::TilePointer(std::vector<uint8_t>& image, int view) const
{
    int left = 0, top = 0;
    TileRect(view, left, top);
    return image.data() + (static_cast<size_t>(top) * static_cast<size_t>(atlasWidth_) + static_cast<size_t>(left)) * 4;
}

void CViewsD3DWnd::SetViewWindow(int view, RenderViewWindow* window)
{
    if (!ValidView(view)) {
        return;
    }
    // RenderLayers uses the window pointer under this lock, so once this call returns it is not in
    // the middle of a picture for the old window.
    platform::ScopedLock guard(mainLock_);
    ViewEntry& v = views_[static_cast<size_t>(view)];
    v.window = window;
    if (window == nullptr) {
        v.swapChain = false;
        // The focus window is given up only when the last view has lost its window.
        if (focus_ != nullptr && FirstViewWithWindow() < 0) {
            focus_ = nullptr;
        }
    }
}

bool CViewsD3DWnd::HasViewWindow(int view) const
{
    if (!ValidView(view)) {
        return false;
    }
    platform::ScopedLock guard(mainLock_);
    return views_[static_cast<size_t>(view)].window != nullptr;
}

RenderResult CViewsD3DWnd::InitRenderer(int view)
{
    {
        // The block ends the lock before Create is called. Views without a window keep their
        // client size as it was.
        platform::ScopedLock guard(mainLock_);
        for (ViewEntry& v : views_) {
            if (v.window != nullptr) {
                v.clientWidth = v.width;
                v.clientHeight = v.height;
            }
        }
    }
    const RenderResult r = Create(view);
    initialized_.store(r == render_error::kOk);
    return r;
}

RenderResult CViewsD3DWnd::SetViewWindowRect(int view, int x, int y, int width, int height)
{
    platform::ScopedLock guard(mainLock_);
    if (ValidView(view)) {
        ViewEntry& v = views_[static_cast<size_t>(view)];
        v.x = x;
        v.y = y;
        v.width = width;
        v.height = height;
    }
    // Runs even for an invalid view, which changes no rectangle, and still under the lock.
    return OnViewsResized();
}

RenderResult CViewsD3DWnd::CreateDeviceResources()
{
    if (tileWidth_ <= 0 || tileHeight_ <= 0) {
        return render_error::kFail;
    }
    const size_t bytes = static_cast<size_t>(atlasWidth_) * static_cast<size_t>(atlasHeight_) * 4;
    try {
        for (RenderLayer l : {RenderLayer::kVideo, RenderLayer::kTrack, RenderLayer::kArena, RenderLayer::kContour}) {
            platform::ScopedLock layerGuard(LayerLock(l));
            LayerImage& image = layers_[static_cast<size_t>(l)];
            // One flag byte for each pixel row of each view's tile. A 0 promises that the row
            // holds only zeros.
            const size_t rows = static_cast<size_t>(viewCount_) * static_cast<size_t>(tileHeight_);
            image.system.assign(bytes, 0);
            image.systemRows.assign(rows, 0);
            // Every tile starts dirty, so the first refresh of a layer takes over the whole image.
            image.dirty.assign(static_cast<size_t>(viewCount_), 1);
            // The device image belongs to mainLock_, the system image to the layer's lock. Both
            // are held here, the layer's first.
            platform::ScopedLock guard(mainLock_);
            image.device.assign(bytes, 0);
            image.deviceRows.assign(rows, 0);
        }
        platform::ScopedLock guard(mainLock_);
        blendTarget_.assign(bytes, 0xFF);
    } catch (const std::bad_alloc&) {
        return render_error::kOutOfMemory;
    }
    // Each creation sets the weights back to these values, so weights chosen earlier have to be
    // set again afterwards.
    arena_.store(0.5f);
    track_.store(0.0f);
    contour_.store(0.0f);
    return render_error::kOk;
}

void CViewsD3DWnd::ReleaseDeviceResources()
{
    for (RenderLayer l : {RenderLayer::kVideo, RenderLayer::kTrack, RenderLayer::kArena, RenderLayer::kContour}) {
        platform::ScopedLock layerGuard(LayerLock(l));
        LayerImage& image = layers_[static_cast<size_t>(l)];
        // Swapping with an empty vector gives the memory back, which clear() need not do.
        // Emptiness is also the sign Upload, ClearLayerTile and RefreshLayer test to see that a
        // layer does not exist.
        std::vector<uint8_t>().swap(image.system);
        std::vector<uint8_t>().swap(image.systemRows);
        std::vector<uint8_t>().swap(image.dirty);
        platform::ScopedLock guard(mainLock_);
        std::vector<uint8_t>().swap(image.device);
        std::vector<uint8_t>().swap(image.deviceRows);
    }
    platform::ScopedLock guard(mainLock_);
    std::vector<uint8_t>().swap(blendTarget_);
}

// Writes one view's tile of a layer from the caller's 4-byte pixels. Returns 0 when written, 1
// when the layer does not exist and 2 for arguments that do not fit; nothing is changed in the
// last two cases.
int CViewsD3DWnd::Upload(RenderLayer layer, int view, const uint8_t* pixels, int width, int height)
{
    platform::ScopedLock guard(LayerLock(layer));
    LayerImage& image = layers_[static_cast<size_t>(layer)];
    if (image.system.empty()) {
        return 1;
    }
    if (tileWidth_ <= 0 || tileHeight_ <= 0 || !ValidView(view) || pixels == nullptr || width < 1 || height < 1) {
        return 2;
    }
    // The division rounds down: at factor 2 an image of 641 by 481 counts as 320 by 240 and just
    // covers such a tile.
    const int c = Decimation();
    // The caller's image must cover the whole tile (after decimation): a smaller image would be
    // read past its end.
    if (width / c < tileWidth_ || height / c < tileHeight_) {
        return 2;
    }
    uint8_t* tile = TilePointer(image.system, view);
    uint8_t* rows = TileRows(image.systemRows, view);
    const int pitch = atlasWidth_ * 4;
    // Only overlays at full size are examined row by row, which is what lets BlendView pass over
    // their empty rows. The other images have all rows marked as filled without a look.
    if (c < 2 && layer != RenderLayer::kVideo) {
        // A row with nothing in it is written only when the tile's row held something.
        for (int y = 0; y < tileHeight_; ++y) {
            const uint8_t* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
            uint8_t* to = tile + static_cast<size_t>(y) * static_cast<size_t>(pitch);
            if (!PixelRowEmpty(from, tileWidth_)) {
                std::memcpy(to, from, static_cast<size_t>(tileWidth_) * 4);
                rows[y] = 1;
            } else if (rows[y] != 0) {
                // The flag was 1, so old pixels may be there. With a flag of 0 the row is already
                // zero and the write is saved.
                std::memset(to, 0, static_cast<size_t>(tileWidth_) * 4);
                rows[y] = 0;
            }
        }
    } else {
        if (c < 2) {
            CopyPixelRows(pixels, width * 4, tile, pitch, tileWidth_, tileHeight_);
        } else {
            DecimatePixels(pixels, width * 4, c, tile, pitch, tileWidth_, tileHeight_);
        }
        std::fill(rows, rows + tileHeight_, uint8_t{1});
    }
    // Set under the layer's lock, which RefreshLayer takes too, so a half-written tile is not
    // carried over.
    image.dirty[static_cast<size_t>(view)] = 1;
    return 0;
}

int CViewsD3DWnd::UploadVideo(int view, const uint8_t* pixels, int width, int height)
{
    return Upload(RenderLayer::kVideo, view, pixels, width, height);
}
int CViewsD3DWnd::UploadTrack(int view, const uint8_t* pixels, int width, int height)
{
    return Upload(RenderLayer::kTrack, view, pixels, width, height);
}
int CViewsD3DWnd::UploadContour(int view, const uint8_t* pixels, int width, int height)
{
    return Upload(RenderLayer::kContour, view, pixels, width, height);
}
int CViewsD3DWnd::UploadArena(int view, const uint8_t* pixels, int width, int height)
{
    return Upload(RenderLayer::kArena, view, pixels, width, height);
}

// Zeroes one tile and its row flags, with the same results as Upload. The tile is marked dirty
// because the device image still shows the old pixels until the next refresh.
int CViewsD3DWnd::ClearLayerTile(RenderLayer layer, int view)
{
    platform::ScopedLock guard(LayerLock(layer));
    LayerImage& image = layers_[static_cast<size_t>(layer)];
    if (image.system.empty()) {
        return 1;
    }
    if (tileWidth_ <= 0 || tileHeight_ <= 0 || !ValidView(view)) {
        return 2;
    }
    // Exactly the tile's rows: clearing more would reach the neighbouring tiles.
    ClearPixelRows(TilePointer(image.system, view), atlasWidth_ * 4, tileWidth_, tileHeight_);
    uint8_t* rows = TileRows(image.systemRows, view);
    std::fill(rows, rows + tileHeight_, uint8_t{0});
    image.dirty[static_cast<size_t>(view)] = 1;
    return 0;
}

// Clears the arena tile and hands it out for drawing. On 0 the layer's lock stays held after the
// return, and the same thread must call UnlockArenaLayer once it has drawn. On any other result
// the lock is already given back and locked stays empty.
int CViewsD3DWnd::LockArenaTile(int view, PixelLayer& locked)
{
    locked = PixelLayer{};
    platform::RecursiveLock& lock = LayerLock(RenderLayer::kArena);
    lock.Lock();
    // Takes the same lock a second time, which works because it is recursive. It also marks the
    // tile dirty before the drawing, which is early enough since no refresh can get in until the
    // unlock.
    const int status = ClearLayerTile(RenderLayer::kArena, view);
    if (status == 0) {
        LayerImage& image = layers_[static_cast<size_t>(RenderLayer::kArena)];
        // The drawer may draw into any row.
        uint8_t* rows = TileRows(image.systemRows, view);
        std::fill(rows, rows + tileHeight_, uint8_t{1});
        locked.pixels = reinterpret_cast<uint32_t*>(TilePointer(image.system, view));
        locked.strideBytes = atlasWidth_ * 4;
        locked.width = tileWidth_;
        locked.height = tileHeight_;
    } else {
        lock.Unlock();
    }
    return status;
}

int CViewsD3DWnd::UnlockArenaLayer()
{
    platform::RecursiveLock& lock = LayerLock(RenderLayer::kArena);
    // Read before the unlock, after which another thread may release the layer.
    const bool exists = !layers_[static_cast<size_t>(RenderLayer::kArena)].system.empty();
    lock.Unlock(); // the lock LockArenaTile kept
    return exists ? 0 : 1;
}

void CViewsD3DWnd::ClearViewLayers(int view)
{
    // Each layer is locked by itself, so a refresh may fall between two of them and show some
    // layers cleared before others.
    for (RenderLayer l : {RenderLayer::kArena, RenderLayer::kVideo, RenderLayer::kTrack, RenderLayer::kContour}) {
        ClearLayerTile(l, view);
    }
}
void CViewsD3DWnd::ClearViewOverlays(int view)
{
    for (RenderLayer l : {RenderLayer::kArena, RenderLayer::kTrack, RenderLayer::kContour}) {
        ClearLayerTile(l, view);
    }
}
void CViewsD3DWnd::ClearViewExceptArena(int view)
{
    for (RenderLayer l : {RenderLayer::kVideo, RenderLayer::kTrack, RenderLayer::kContour}) {
        ClearLayerTile(l, view);
    }
}
void CViewsD3DWnd::ClearViewTrackAndContour(int view)
{
    ClearLayerTile(RenderLayer::kTrack, view);
    ClearLayerTile(RenderLayer::kContour, view);
}
void CViewsD3DWnd::ClearAllTiles()
{
    for (int i = 0; i < viewCount_; ++i) {
        ClearViewLayers(i);
    }
}
void CViewsD3DWnd::ClearViewArena(int view) { ClearLayerTile(RenderLayer::kArena, view); }
void CViewsD3DWnd::ClearViewVideo(int view) { ClearLayerTile(RenderLayer::kVideo, view); }

void CViewsD3DWnd::RefreshLayer(RenderLayer layer)
{
    // The layer's lock comes before mainLock_, as in CreateDeviceResources and
    // ReleaseDeviceResources. The reverse order in one place could leave two threads waiting for
    // each other.
    platform::ScopedLock layerGuard(LayerLock(layer));
    LayerImage& image = layers_[static_cast<size_t>(layer)];
    platform::ScopedLock guard(mainLock_);
    if (image.system.empty() || image.device.empty()) {
        return;
    }
    // Every writer rewrites whole tiles, so once every tile has been written since the last
    // refresh the written image is the device copy as a whole: the images trade places instead
    // of being copied (a frame's upload is then its only copy).
    if (std::all_of(image.dirty.begin(), image.dirty.end(), [](uint8_t d) { return d != 0; })) {
        image.system.swap(image.device);
        // The flags must move with their pixels, because Upload relies on a 0 to mean that the row
        // is already empty.
        image.systemRows.swap(image.deviceRows);
        // After the swap the system image holds older pictures. With their flags at 0 those tiles
        // are not copied back over the newer ones.
        std::fill(image.dirty.begin(), image.dirty.end(), 0);
        return;
    }
    // Some tiles were not written, so only the dirty ones are copied: with four views and only
    // view 2 dirty, one tile moves and the other three keep their device pixels.
    for (int i = 0; i < viewCount_; ++i) {
        if (image.dirty[static_cast<size_t>(i)] != 0) {
            image.dirty[static_cast<size_t>(i)] = 0;
            CopyPixelRows(TilePointer(image.system, i), atlasWidth_ * 4, TilePointer(image.device, i), atlasWidth_ * 4,
                          tileWidth_, tileHeight_);
            std::copy_n(TileRows(image.systemRows, i), tileHeight_, TileRows(image.deviceRows, i));
        }
    }
}

RenderResult CViewsD3DWnd::RenderLayers(bool updateArena)
{
    {
        // Every tile is cleared when its layer is created, so the first rendering clears nothing:
        // a clear here would wipe the arena the first view drew just before presenting it.
        platform::ScopedLock guard(mainLock_);
        // Having nothing to draw into is not an error for the caller.
        if (!IsInitialized() || !device_ || blendTarget_.empty()) {
            return render_error::kOk;
        }
    }
    RefreshLayer(RenderLayer::kVideo);
    // Without updateArena a newly drawn arena stays dirty in its system image, and the blend uses
    // the device copy from an earlier refresh.
    if (updateArena) {
        RefreshLayer(RenderLayer::kArena);
    }
    RefreshLayer(RenderLayer::kContour);
    RefreshLayer(RenderLayer::kTrack);

    BlendWeights w;
    // The weights are read once before the loop, so all views of this rendering share the same
    // ones even if they are changed meanwhile.
    w.arena = BlendWeight(arena_.load());
    w.track = BlendWeight(track_.load());
    w.contour = BlendWeight(contour_.load());
    const int pitch = atlasWidth_ * 4;
    for (int i = 0; i < viewCount_; ++i) {
        // Locked for each view anew, so other threads can get in between views. The entry and the
        // blend target are therefore tested again on every pass.
        platform::ScopedLock guard(mainLock_);
        const ViewEntry& v = views_[static_cast<size_t>(i)];
        if (!v.enabled || !v.swapChain || blendTarget_.empty()) {
            continue; // neither blended nor presented
        }
        // A window that keeps its own pictures gets the blend straight into the next one, and the
        // picture at its own size made here, where the next frame does not wait on the paint.
        const int shownWidth = v.clientWidth > 0 ? v.clientWidth : tileWidth_;
        const int shownHeight = v.clientHeight > 0 ? v.clientHeight : tileHeight_;
        if (v.window != nullptr && v.window->KeepsPictures()) {
            ViewPicture picture;
            // When no picture is to be had, the view is skipped for this rendering and nothing is
            // published.
            if (v.window->BeginPicture(tileWidth_, tileHeight_, shownWidth, shownHeight, picture) &&
                picture.tile != nullptr) {
                BlendView(i, picture.tile, picture.tileStrideBytes, w, true);
                if (picture.shown != nullptr) {
                    // Scaled from the tile just blended, so it has to follow BlendView.
                    ScalePicture(picture.tile, picture.tileStrideBytes, tileWidth_, tileHeight_, picture.shown,
                                 picture.shownStrideBytes, shownWidth, shownHeight);
                }
                // Comes last, when the tile and the scaled picture are both complete.
                v.window->PublishPicture();
            }
            continue;
        }
        BlendView(i, TilePointer(blendTarget_, i), pitch, w, false);
    }
    return render_error::kOk;
}

// Blends one view's device tiles into out, whose row size may differ from the atlas. It takes no
// lock itself: RenderLayers holds mainLock_ around it, which keeps the device images from being
// swapped or released meanwhile.
void CViewsD3DWnd::BlendView(int view, uint8_t* out, int outStrideBytes, const BlendWeights& w, bool opaque)
{
    auto device = [&](RenderLayer l) { return TilePointer(layers_[static_cast<size_t>(l)].device, view); };
    auto rows = [&](RenderLayer l) { return TileRows(layers_[static_cast<size_t>(l)].deviceRows, view); };
    const uint8_t* video = device(RenderLayer::kVideo);
    const uint8_t* track = device(RenderLayer::kTrack);
    const uint8_t* arena = device(RenderLayer::kArena);
    const uint8_t* contour = device(RenderLayer::kContour);
    const uint8_t* trackRows = rows(RenderLayer::kTrack);
    const uint8_t* arenaRows = rows(RenderLayer::kArena);
    const uint8_t* contourRows = rows(RenderLayer::kContour);
    const size_t pitch = static_cast<size_t>(atlasWidth_) * 4;
    const size_t outPitch = static_cast<size_t>(outStrideBytes);
    // Runs of rows with an overlay are blended, runs without are the video as it is.
    int y = 0;
    while (y < tileHeight_) {
        auto covered = [&](int r) { return (trackRows[r] | arenaRows[r] | contourRows[r]) != 0; };
        const bool blend = covered(y);
        // A run has at least one row, so the loop moves on. With an overlay only in rows 100 to
        // 119 of 240, there are three runs: 0 to 99 copied, 100 to 119 blended, 120 to 239 copied.
        int end = y + 1;
        while (end < tileHeight_ && covered(end) == blend) {
            ++end;
        }
        // Source rows are an atlas row apart, output rows outPitch apart, so the two offsets are
        // worked out separately.
        const size_t at = static_cast<size_t>(y) * pitch;
        uint8_t* o = out + static_cast<size_t>(y) * outPitch;
        if (blend) {
            BlendLayers(video + at, track + at, arena + at, contour + at, atlasWidth_ * 4, o, outStrideBytes,
                        tileWidth_, end - y, w, opaque);
        } else {
            CopyVideoRows(video + at, atlasWidth_ * 4, o, outStrideBytes, tileWidth_, end - y, opaque);
        }
        y = end;
    }
}

void CViewsD3DWnd::PresentView(int view, RenderViewWindow& window)
{
    if (window.KeepsPictures()) {
        return; // its picture went to it with the blend
    }
    // Shows what the last RenderLayers left in this view's tile of blendTarget_, so that has to
    // run first. The stride is a full atlas row, not the tile's width.
    window.Present(TilePointer(blendTarget_, view), tileWidth_, tileHeight_, atlasWidth_ * 4);
}

} // namespace kst
