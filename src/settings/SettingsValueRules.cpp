#include "settings/SettingsValueRules.h"

namespace kst::settings_values {

namespace {
constexpr int64_t kBitRatePerQuality = 500000;
constexpr int64_t kMaxBitRate = 5000000;
} // namespace

int NormalizeMpegQuality(int64_t stored) {
    int64_t q = stored > 10 ? stored / kBitRatePerQuality : stored;
    if (q < 1) q = 1;
    if (q > 10) q = 10;
    return static_cast<int>(q);
}

int64_t MpegQualityBitRate(int64_t quality) {
    if (quality < 0) return 0;
    if (quality > kMaxBitRate / kBitRatePerQuality) return kMaxBitRate;
    const int64_t rate = quality * kBitRatePerQuality;
    return rate > kMaxBitRate ? kMaxBitRate : rate;
}

} // namespace kst::settings_values
