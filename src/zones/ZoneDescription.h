#pragma once
#include <string>

#include "zones/Zone.h"

namespace kst {

// A zone written as text, one shape per line, for looking at zones without the GUI:
//   frame W H                         size of the map (default 80 x 40)
//   circle X Y R [OP]
//   ellipse X Y HW HH [ANGLE [OP]]
//   rect X Y HW HH [ANGLE [OP]]
//   poly [OP] X1 Y1 X2 Y2 X3 Y3 ...   at least three points
// OP is difference, intersection, xor or union; default union. Angles in degrees.
// '#' starts a comment. Lines end in LF or CR LF.
struct ZoneDescription {
    int frameWidth = 80;
    int frameHeight = 40;
};

// Adds the described shapes to zone. On a bad line returns false with "line N: reason" in error;
// the shapes of the lines before it stay in the zone.
bool ParseZoneDescription(const std::string& text, KST_BasicZOI& zone, ZoneDescription& description,
                          std::string& error);

// One character per pixel (every step-th pixel and row): '#' inside the zone, '.' outside.
std::string RenderContainmentMap(const KST_BasicZOI& zone, int width, int height, int step = 1);

} // namespace kst
