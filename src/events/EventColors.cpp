/*
 * Packs the existing colours, lets RandomDistinctColor choose against them and unpacks its result;
 * each component is cut to eight bits on the way in, so 256 would count as 0.
 */
#include "events/EventColors.h"

#include "foundation/ColorHelpers.h"

namespace kst {

EventRgb PickDistinctColor(const std::vector<EventRgb>& existing) {
    std::vector<uint32_t> others;
    others.reserve(existing.size());
    for (const EventRgb& e : existing)
        others.push_back(MakeRgb(static_cast<uint8_t>(e.red), static_cast<uint8_t>(e.green), static_cast<uint8_t>(e.blue)));
    const uint32_t c = RandomDistinctColor(others, false);
    EventRgb out;
    out.red = RgbRed(c);
    out.green = RgbGreen(c);
    out.blue = RgbBlue(c);
    return out;
}

} // namespace kst
