/*
 * Draws a view's arena and static zones into the caller's frame-sized scratch buffer, then copies
 * that into the view's tile at the video's decimation and presents it. Shapes being edited go
 * through DrawEdited, the others are drawn as they are, and the calibration bars go on top. The
 * arena layer's lock covers the tile from its locking to the present, and a tile that cannot be
 * locked ends the call before the scratch is touched.
 */
#include "render/ViewArenaLayer.h"

#include <algorithm>

#include "render/CViewsD3DWnd.h"
#include "render/LayerBlend.h"
#include "zones/Arena.h"
#include "zones/RasterDraw.h"

namespace kst {

namespace {

// The arena, or the zone being edited, drawn as the edit shows it: the open polygon while one is
// drawn with the freehand tool, else its outline with the dragged vertex marked.
void DrawEdited(const KST_BasicZOI& zone, const PixelLayer& layer, const ZoneDrawStyle& style, const ViewEditState& s,
                bool vertexDrag, int shape, bool half)
{
    if (s.tool == 4) {
        zone.DrawWithOpenPolygon(layer, style, s.polygonInProgress, half);
        return;
    }
    zone.Draw(layer, style, half);
    if (vertexDrag) {
        zone.DrawVertexMark(layer, style, shape, s.vertexIndex, half);
    }
}

} // namespace

int DrawViewArenaLayer(CViewsD3DWnd& renderer, int view, const KST_Arena* arena, const ViewEditState& edit,
                       const ZoneDrawStyle& style, int frameWidth, int frameHeight, bool half,
                       std::vector<uint32_t>& scratch)
{
    // Tested before the frame size, so that a view whose arena is gone is cleared even while no
    // frame size is known.
    if (arena == nullptr) {
        renderer.ClearViewArena(view);
        renderer.RenderAndPresent(true);
        return 0;
    }
    if (frameWidth < 1 || frameHeight < 1) {
        return 2;
    }
    platform::ScopedLock arenaLock(renderer.LayerLock(RenderLayer::kArena));
    PixelLayer tile;
    const int status = renderer.LockArenaTile(view, tile);
    if (status != 0) {
        return status;
    }
    // Starts from zero in every pixel, so the copy below also wipes what the tile showed before.
    // The factors are widened before multiplying, and the caller's vector keeps its memory between
    // calls.
    scratch.assign(static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight), 0);
    const PixelLayer layer{scratch.data(), frameWidth * 4, frameWidth, frameHeight};
    if (arena->outlineOn || arena->fillOn) {
        // In arena mode the arena is drawn even with no finished shape, since its first polygon
        // may still be open.
        if (edit.arenaMode) {
            DrawEdited(*arena, layer, style, edit, edit.vertexDragArena, edit.arenaShape, half);
        } else if (arena->ShapeCount() > 0) {
            arena->Draw(layer, style, half);
        }
    }
    for (int z = 0; z < arena->ZoneCount(); ++z) {
        const KST_BasicZOI* zone = arena->ZoneAt(z);
        if (zone == nullptr || zone->Kind() != kZoneStatic || !(zone->outlineOn || zone->fillOn)) {
            continue;
        }
        if (edit.zoneMode && z == edit.zoneIndex) {
            DrawEdited(*zone, layer, style, edit, edit.vertexDragZone, edit.zoneShape, half);
        } else if (zone->ShapeCount() > 0) {
            zone->Draw(layer, style, half);
        }
    }
    for (const std::array<int, 4>& b : edit.bars) {
        DrawThickLine(b[0], b[1], b[2], b[3], layer, 2, edit.barColor, false, half);
    }
    // Into the tile as the video goes: point-sampled by the decimation, never past the tile.
    const int c = renderer.Decimation();
    // Rounds down and takes the smaller size: a frame 1920 wide at decimation 2 gives 960, but a
    // tile 800 wide limits it to 800.
    const int w = std::min(tile.width, frameWidth / c);
    const int h = std::min(tile.height, frameHeight / c);
    DecimatePixels(reinterpret_cast<const uint8_t*>(scratch.data()), frameWidth * 4, c,
                   reinterpret_cast<uint8_t*>(tile.pixels), tile.strideBytes, w, h);
    renderer.UnlockArenaLayer();
    renderer.RenderAndPresent(true);
    return 0;
}

} // namespace kst
