/*
 * Turns durations, sizes, dates and folder names into display text and file paths. The functions
 * share no state and report no errors: input they can't use gives a zero value, an empty string or
 * a default label. Both document paths are built on the same parent-folder step.
 */
#include "shell/FrameFormats.h"

#include <cmath>

#include "platform/NumberText.h"

namespace kst {

std::string FormatDuration(double seconds, int kind)
{
    // NaN and infinity count as 0 as well, because converting them to an unsigned integer below
    // would be undefined.
    const double x = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    if (kind == 1) {
        const unsigned long long ms = static_cast<unsigned long long>(x * 1000.0);
        return platform::FormatC("%05llu.%03llu", ms / 1000, ms % 1000);
    }
    // The fraction is cut, not rounded: 3725.9 becomes 3725 and prints as "01:02:05" in the
    // default form.
    const unsigned long long s = static_cast<unsigned long long>(x);
    if (kind == 2) {
        return platform::FormatC("%02llu%s %02llu%s", s / 3600, " hr", s % 3600 / 60, " min");
    }
    return platform::FormatC("%02llu:%02llu:%02llu", s / 3600, s % 3600 / 60, s % 60);
}

std::string FormatByteSize(double bytes)
{
    if (bytes < 1048576.0) {
        return platform::FormatC("%0.2lf KB", bytes / 1024.0);
    }
    if (bytes < 1073741824.0) {
        return platform::FormatC("%0.2lf MB", bytes / 1048576.0);
    }
    return platform::FormatC("%0.2lf GB", bytes / 1073741824.0);
}

std::string GetOverlaySettingsPath(const std::string& dataFolder, const std::string& experiment, bool hasOverlays,
                                   bool hasContent)
{
    std::string root = dataFolder;
    // An empty data folder gets no slash, so the result stays relative instead of starting at the
    // root.
    if (!root.empty() && root.back() != '/') {
        root += '/';
    }
    if (hasOverlays) {
        return root + experiment + "/Overlays/0/" + experiment + ".vqst";
    }
    if (hasContent) {
        return root + experiment + "/" + experiment + ".vqst";
    }
    return std::string();
}

std::string FormatFrameDate(int month, int day, int year)
{
    return std::to_string(month) + "." + std::to_string(day) + "." + std::to_string(year);
}

std::string ParentOfProgramFolder(const std::string& programFolder)
{
    std::string f = programFolder;
    // Trailing slashes go first; otherwise the last slash found would be the folder's own and its
    // parent would never be reached.
    while (!f.empty() && f.back() == '/') {
        f.pop_back();
    }
    const size_t slash = f.rfind('/');
    return slash == std::string::npos ? std::string() : f.substr(0, slash + 1);
}

std::string AgreementPathOf(const std::string& programFolder)
{
    return ParentOfProgramFolder(programFolder) + "Manual/eula.pdf";
}

std::string ManualPathOf(const std::string& programFolder, const std::string& displayName)
{
    return ParentOfProgramFolder(programFolder) + "Manual/" + displayName + "V4Manual.pdf";
}

std::string VideoConfigName(int config)
{
    return config == 1 ? "Cameras" : config == 2 ? "Files" : "No Video Config";
}

} // namespace kst
