#pragma once

#include <string>
#include <vector>

namespace kst {

// The program's command line. Options with two dashes are the program's own; options with one dash
// are the toolkit's (-platform NAME, -display NAME, -style NAME, ...) and are left to it.
struct AppOptions {
    bool help = false;
    int cameras = 0;            // --cameras N: start in the camera configuration with N simulated cameras
    std::string openPath;       // --open FILE
    std::string settingsPath;   // --settings FILE
    std::string recordFolder;   // --record DIR
    std::string error;          // why the command line was refused (empty when it was taken)
};

// Reads argv[1..argc-1]. An unknown option, a missing value or a value out of range fills `error`.
AppOptions ParseAppOptions(int argc, const char* const* argv);

// The usage text (ends with a line break), for --help and after a refused command line.
std::string AppUsage(const std::string& programName);

} // namespace kst
