#pragma once
#include <clocale>
#include <locale.h>

namespace kst::platform {

// While alive, printf/scanf-style calls on this thread use the C locale, whatever the process
// locale is (Qt sets it from the environment). Text files and log texts are always C-locale.
class ScopedCLocale {
public:
    ScopedCLocale();
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

// The C locale object, for the *_l functions (strtod_l, newlocale users).
locale_t CLocaleHandle();

} // namespace kst::platform
