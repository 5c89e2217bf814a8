#pragma once
#include <string>
#include <vector>

namespace kst {

class CArenaZonesPropWnd;

// The toolbar commands of the arena and zones window.
namespace scene_cmd {
constexpr int kAddArena = 32996;
constexpr int kAddStaticZone = 32920;
constexpr int kAddDynamicZone = 32921;
constexpr int kDelete = 32927;
constexpr int kCircle = 32844;
constexpr int kEllipse = 32845;
constexpr int kRectangle = 32846;
constexpr int kPolygon = 32848;
constexpr int kUnion = 32922;
constexpr int kIntersect = 32923;
constexpr int kSubtract = 32924;
constexpr int kXor = 32933;
} // namespace scene_cmd

struct ArenaZonesCommand {
    int id;
    const char* tip;
    const char* button;
    bool checkable;
};
// The twelve commands in toolbar order.
const std::vector<ArenaZonesCommand>& ArenaZonesCommands();

struct ArenaZonesCommandState {
    bool visible = true;
    bool enabled = false;
    bool checked = false;
    std::string tip, button;
};
ArenaZonesCommandState ArenaZonesCommandStateOf(CArenaZonesPropWnd& wnd, int id);
// Runs a command on the window's source; false for an id that is not one of the twelve.
bool RunArenaZonesCommand(CArenaZonesPropWnd& wnd, int id);

// The shared lock of every button (fibreCommand: Add and Delete on the photometry source).
bool SceneEditLocked(CArenaZonesPropWnd& wnd, bool fibreCommand);
// The commands that add and delete the arena, zones and fibres (ZoneOperations.cpp).
ArenaZonesCommandState ArenaZonesObjectCommandState(CArenaZonesPropWnd& wnd, int id, ArenaZonesCommandState s);
bool RunArenaZonesObjectCommand(CArenaZonesPropWnd& wnd, int id);

} // namespace kst
