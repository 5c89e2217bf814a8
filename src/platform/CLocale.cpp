/*
 * Switches the calling thread's locale and restores the previous one on destruction, so nested
 * objects must end in reverse order.
 */
#include "platform/CLocale.h"

namespace kst::platform {

locale_t CLocaleHandle() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

ScopedCLocale::ScopedCLocale() : previous_(uselocale(CLocaleHandle())) {}

ScopedCLocale::~ScopedCLocale() { uselocale(previous_); }

} // namespace kst::platform
