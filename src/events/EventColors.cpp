#include "events/EventColors.h"

#include <cstdlib>

#include "platform/Random15.h"

namespace kst {

namespace {
int DrawComponent() { return static_cast<int>(platform::Rand15() * 255.0 / 32767.0); }

bool TooClose(const EventRgb& a, const std::vector<EventRgb>& existing) {
    for (const EventRgb& b : existing) {
        if (std::abs(a.red - b.red) <= 5 && std::abs(a.green - b.green) <= 5 && std::abs(a.blue - b.blue) <= 5) {
            return true;
        }
    }
    return false;
}
} // namespace

EventRgb PickDistinctColor(const std::vector<EventRgb>& existing) {
    // The lists hold at most a few hundred colours, so a free one is found quickly; the bound
    // only keeps a pathological list from hanging the caller.
    constexpr int kMaxDraws = 100000;
    EventRgb c;
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        c.red = DrawComponent();
        c.green = DrawComponent();
        c.blue = DrawComponent();
        if (!TooClose(c, existing)) break;
    }
    return c;
}

} // namespace kst
