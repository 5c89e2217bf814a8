#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "zones/PixelLayer.h"

namespace kst {

class CViewsD3DWnd;
class KST_Arena;

// What the video view is editing, as the arena drawing needs it.
struct ViewEditState {
    int tool = 0; // 0 none, 1 circle, 2 rectangle, 3 ellipse, 4 freehand polygon
    bool arenaMode = false;
    bool zoneMode = false;
    bool polygonInProgress = false;
    bool vertexDragArena = false;
    bool vertexDragZone = false;
    int zoneIndex = -1;
    int arenaShape = -1;
    int zoneShape = -1;
    int vertexIndex = -1;
    // How the next drawn shape combines with the shapes before it: 0 difference, 1 intersection,
    // 2 exclusive or, 3 union.
    int clipOperation = 3;
    // Calibration bars over the arena while one is adjusted: ends (x1, y1, x2, y2) in frame pixels,
    // drawn in barColor (0xAARRGGBB).
    std::vector<std::array<int, 4>> bars;
    uint32_t barColor = 0xFF00FF00u;
};

// Draws the arena and its static zones into a view's arena tile, then presents (the caller holds
// the source's engine lock or otherwise keeps the arena still). The drawing is made at frame size
// into scratch and laid into the tile like an upload, so decimated tiles show it where the video
// shows the frame. Without an arena the tile is cleared and presented. Returns the tile status (0
// drawn, 1 no arena layer yet, 2 no tile).
int DrawViewArenaLayer(CViewsD3DWnd& renderer, int view, const KST_Arena* arena, const ViewEditState& edit,
                       const ZoneDrawStyle& style, int frameWidth, int frameHeight, bool half,
                       std::vector<uint32_t>& scratch);

} // namespace kst
