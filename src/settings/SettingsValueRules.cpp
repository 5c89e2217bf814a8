/*
 * Brings a stored video quality, given as a level or a bit rate, to a level of 1..10.
 */
#include "settings/SettingsValueRules.h"

#include "engine/settings/RecorderBitRate.h"

namespace kst::settings_values {

int NormalizeMpegQuality(int64_t stored) {
    // A stored 3000000 becomes 6, while 7 stays as it is.
    int64_t q = stored > 10 ? stored / kBitRatePerQuality : stored;
    if (q < 1) q = 1;
    if (q > 10) q = 10;
    return static_cast<int>(q);
}

} // namespace kst::settings_values
