// Zone colours come from the shared colour helpers, so a zone, an event and a window draw and
// lighten colours the same way.
#include "foundation/ColorHelpers.h"
#include "zones/ZoneColor.h"

namespace kst {

ZoneColor DrawRandomZoneColor(bool light) {
    uint8_t r = 0, g = 0, b = 0;
    if (light)
        RandomLightColor(r, g, b);
    else
        RandomColor(r, g, b);
    return ZoneColor::FromRgb(r, g, b);
}

ZoneColor LightenZoneColor(const ZoneColor& c) {
    const uint32_t rgb = LightenColor(c.r, c.g, c.b); // 0x00BBGGRR
    return ZoneColor::FromRgb(static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>((rgb >> 8) & 0xFF),
                              static_cast<uint8_t>((rgb >> 16) & 0xFF), c.a);
}

} // namespace kst
