#pragma once
#include <string>

namespace kst {

// A duration in seconds (negative counts as 0): kind 1 "%05u.%03u" seconds and milliseconds,
// kind 2 "%02u hr %02u min", any other kind "%02u:%02u:%02u".
std::string FormatDuration(double seconds, int kind);
// "%0.2lf KB" below 1 MiB, "%0.2lf MB" below 1 GiB, else "%0.2lf GB".
std::string FormatByteSize(double bytes);
// The settings file of an experiment's current overlay below the data folder: the first overlay's
// file when the experiment has overlays, else the experiment's own file when it has stored
// content, else empty.
std::string GetOverlaySettingsPath(const std::string& dataFolder, const std::string& experiment, bool hasOverlays,
                                   bool hasContent);
// The "%d%s%d%s%d" date of the start and date-change lines: month, day, year joined by ".".
std::string FormatFrameDate(int month, int day, int year);

// The display name of a video configuration: 1 "Cameras", 2 "Files", any other "No Video Config".
std::string VideoConfigName(int config);

// The folder above the program folder ("/opt/kst/bin/" gives "/opt/kst/"); empty when none.
std::string ParentOfProgramFolder(const std::string& programFolder);
// The licence agreement beside the program: parent folder + "Manual/eula.pdf".
std::string AgreementPathOf(const std::string& programFolder);
// The user manual: parent folder + "Manual/" + the display name + "V4Manual.pdf".
std::string ManualPathOf(const std::string& programFolder, const std::string& displayName);

} // namespace kst
