#pragma once
// Texts and small conversions the event, combination and input-event windows share.
#include <QString>

#include <array>
#include <cmath>
#include <string>

namespace kst::event_ui {

// Radians and degrees convert with pi in single precision, as every event window shows them.
constexpr double kPi = 3.1415927410125732;
inline double ToDegrees(double radians) { return radians * 180.0 / kPi; }
inline double ToRadians(double degrees) { return degrees * kPi / 180.0; }

constexpr std::array<double, 6> kPulseDurations = {0.1, 0.2, 0.5, 1.0, 2.0, 5.0};
// The pulse-duration choice (1..6) of a stored duration; fallback when none matches.
inline int PulseChoice(double seconds, int fallback) {
    for (size_t k = 0; k < kPulseDurations.size(); ++k)
        if (std::fabs(kPulseDurations[k] - seconds) < 1e-5) return static_cast<int>(k) + 1;
    return fallback;
}

// "ZS1.1 \"Zone 1.1\"": a zone, sequence, event or combination as its choice lists name it.
inline QString EntryText(const std::string& shortName, const std::string& name) {
    return QString::fromStdString(shortName) + QStringLiteral(" \"") + QString::fromStdString(name) + QStringLiteral("\"");
}

// Value rows on the light green of the event windows, captions on the darker green.
inline const char* kPleaseSelect = "Please Select";

} // namespace kst::event_ui
