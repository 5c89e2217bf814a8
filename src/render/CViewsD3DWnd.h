#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/RecursiveLock.h"
#include "render/KSTD3D.h"
#include "render/LayerBlend.h"
#include "zones/PixelLayer.h"

namespace kst {

// The four layers of every view, in the order of their locks' declaration.
enum class RenderLayer : int { kVideo = 0, kArena = 1, kContour = 2, kTrack = 3 };

// The one compositor of the process: every view owns one tile in each of four layer images (video,
// arena, contour, track), laid out as an n x n atlas (view i at column i / n, row i mod n). The
// frame threads write the video, track and contour tiles, the video view the arena tile; a
// rendering copies what changed into the device copies, blends the four layers of each enabled
// view and presents the result into the view's window: straight into the window's own next picture
// (with the picture at the window's size beside it) where the window keeps its pictures, else
// through the blend target, and the window scales it to its size.
//
// Frames larger than the tiles are decimated by the factor c (a power of two) by point sampling:
// an upload then carries the whole frame. Pixels are 4 bytes (blue, green, red, alpha); a layer
// pixel with zero blue, green and red is absent.
//
// Status results of the tile operations: 0 done, 1 the layer image does not exist, 2 the tile size
// is not positive or the caller's image is too small for the tile, 3 unlock failed (never here).
//
// Locks: each layer lock guards its layer image; the main lock (innermost) the blend target, the
// device copies and the view entries. Each operation takes the lock it needs (they are re-entrant,
// so a caller that already holds one may call). No thread holds two layer locks, except the arena
// drawer, which keeps the arena lock across the presentation that follows its drawing.
class CViewsD3DWnd final : public KSTD3D {
public:
    CViewsD3DWnd(int viewCount, int tilesPerSide);
    ~CViewsD3DWnd() override;

    // Before the device exists. False for a size that is not positive.
    bool SetTileSize(int tileWidth, int tileHeight);
    void SetFrameSize(int width, int height);
    // The display decimation factor (1, 2, 4, ...).
    void SetDecimation(int factor);
    int Decimation() const { return decimation_.load(); }
    int GetTileWidth() const { return tileWidth_; }
    int GetTileHeight() const { return tileHeight_; }
    int AtlasWidth() const { return atlasWidth_; }
    int AtlasHeight() const { return atlasHeight_; }
    int FrameWidth() const { return frameWidth_; }
    int FrameHeight() const { return frameHeight_; }

    // Registers (or with null unregisters) the view's window; ignored for an index out of range.
    // Once unregistered, the window is never called again.
    void SetViewWindow(int view, RenderViewWindow* window);
    bool HasViewWindow(int view) const;
    bool IsInitialized() const { return initialized_.load(); }
    RenderResult InitRenderer(int view);
    // The size of the view's window; resets the device (new swap chains).
    RenderResult SetViewWindowRect(int view, int x, int y, int width, int height);

    // Uploads of an image of width x height pixels (rows back to back) into the view's tile.
    int UploadVideo(int view, const uint8_t* pixels, int width, int height);
    int UploadTrack(int view, const uint8_t* pixels, int width, int height);
    int UploadContour(int view, const uint8_t* pixels, int width, int height);
    int UploadArena(int view, const uint8_t* pixels, int width, int height);
    int Upload(RenderLayer layer, int view, const uint8_t* pixels, int width, int height);

    // Locks the view's arena tile, clears it and hands it out (tile size, the atlas pitch) until
    // UnlockArenaLayer. The caller holds the arena lock across both.
    int LockArenaTile(int view, PixelLayer& locked);
    int UnlockArenaLayer();
    int ClearLayerTile(RenderLayer layer, int view);
    void ClearViewLayers(int view);          // arena, video, track, contour
    void ClearViewOverlays(int view);        // arena, track, contour
    void ClearViewExceptArena(int view);     // video, track, contour
    void ClearViewTrackAndContour(int view); // track, contour
    void ClearAllTiles();
    void ClearViewArena(int view);
    void ClearViewVideo(int view);

    platform::RecursiveLock& LayerLock(RenderLayer layer) const { return layerLocks_[static_cast<size_t>(layer)]; }

    // Coefficients: 0 makes the layer opaque, 1 invisible. Start values arena 0.5, track 0,
    // contour 0, again whenever the device resources are created.
    void SetArenaCoefficient(float value) { arena_.store(value); }
    void SetTrackCoefficient(float value) { track_.store(value); }
    void SetContourCoefficient(float value) { contour_.store(value); }
    float ArenaCoefficient() const { return arena_.load(); }
    float TrackCoefficient() const { return track_.load(); }
    float ContourCoefficient() const { return contour_.load(); }

    // The tile rectangle of a view in the atlas (right and bottom exclusive).
    void TileRect(int view, int& left, int& top) const;

    RenderResult CreateDeviceResources() override;
    void ReleaseDeviceResources() override;
    RenderResult RenderLayers(bool updateArena) override;

protected:
    void PresentView(int view, RenderViewWindow& window) override;

private:
    struct LayerImage {
        std::vector<uint8_t> system; // what the threads write (layer lock)
        std::vector<uint8_t> device; // what the blend reads (main lock)
        std::vector<uint8_t> dirty;  // per view: the system tile changed since the last refresh
        // Per view and tile row, of each image: 0 where the row is certainly all absent pixels.
        // The overlays are thin lines and shapes: an upload writes, and the blend reads, only the
        // rows that hold something or held something before.
        std::vector<uint8_t> systemRows;
        std::vector<uint8_t> deviceRows;
    };
    bool ValidView(int view) const { return view >= 0 && view < viewCount_; }
    uint8_t* TilePointer(std::vector<uint8_t>& image, int view) const;
    uint8_t* TileRows(std::vector<uint8_t>& rows, int view) const
    {
        return rows.data() + static_cast<size_t>(view) * static_cast<size_t>(tileHeight_);
    }
    void RefreshLayer(RenderLayer layer);
    // The view's four device tiles blended into out (main lock held).
    void BlendView(int view, uint8_t* out, int outStrideBytes, const BlendWeights& w, bool opaque);

    mutable std::array<platform::RecursiveLock, 4> layerLocks_;
    std::array<LayerImage, 4> layers_;
    std::vector<uint8_t> blendTarget_;
    int tileWidth_ = 0, tileHeight_ = 0, atlasWidth_ = 0, atlasHeight_ = 0;
    int frameWidth_ = 0, frameHeight_ = 0;
    std::atomic<int> decimation_{1};
    std::atomic<float> arena_{0.5f}, track_{0.0f}, contour_{0.0f};
    std::atomic<bool> initialized_{false};
};

} // namespace kst
