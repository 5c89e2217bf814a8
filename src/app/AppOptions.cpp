/*
 * Turns the command line into an AppOptions value in one pass from left to right, and supplies the
 * matching help text. The program's own options fill fields, while the toolkit's options are
 * recognised only so that they and their values are passed over. The first problem found is kept
 * as the error text and ends the pass; nothing is printed or thrown for it here, so a caller has
 * to look at the error field before using the rest. Rules that link several options are checked
 * after the pass, which leaves their order free.
 */
#include "app/AppOptions.h"

#include <cstring>

#include "platform/NumberText.h"
#include "engine/SourceSlots.h"

namespace kst {

namespace {

// The toolkit's own options (QGuiApplication, QApplication and the X11 platform) that take a value;
// the others it knows take none.
constexpr const char* kToolkitWithValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                             "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-session",
                                             "-display", "-geometry", "-style", "-stylesheet", "-name", "-title",
                                             "-visual", "-qmljsdebugger"};
constexpr const char* kToolkitFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// N is deduced from the array, so a list can grow without a count to maintain. Only whole names
// match: "-plat" is not taken for "-platform".
template <size_t N>
bool OneOf(const char* a, const char* const (&names)[N])
{
    for (const char* n : names) {
        if (std::strcmp(a, n) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

AppOptions ParseAppOptions(int argc, const char* const* argv)
{
    AppOptions o;
    // Keeps the first message only; a set error also ends the loop through its condition.
    auto refuse = [&o](std::string why) {
        if (o.error.empty()) {
            o.error = std::move(why);
        }
    };
    for (int i = 1; i < argc && o.error.empty(); ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        // Takes the next argument by advancing the loop's own i, so that it is not parsed as an
        // option afterwards. Whatever follows is taken as it stands: in "--open --record", the
        // path becomes "--record".
        auto value = [&](const char* name) -> const char* {
            if (!hasValue) {
                refuse(std::string("the option ") + name + " needs a value");
                return nullptr;
            }
            return argv[++i];
        };
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            // Parsing goes on after this, so help and error can both be set, as with "--help
            // --bogus".
            o.help = true;
        } else if (std::strcmp(a, "--cameras") == 0) {
            if (const char* v = value(a)) {
                int32_t n = 0;
                // Text that is no number, 0 and anything above kMaxSources are all refused, and
                // o.cameras then keeps the value it had.
                if (!platform::ParseInt(v, n) || n < 1 || n > kMaxSources) {
                    refuse(std::string("--cameras takes 1 to ") + std::to_string(kMaxSources) + ", not \"" + v + "\"");
                } else {
                    o.cameras = n;
                }
            }
        } else if (std::strcmp(a, "--open") == 0) {
            if (const char* v = value(a)) o.openPath = v;
        } else if (std::strcmp(a, "--settings") == 0) {
            if (const char* v = value(a)) o.settingsPath = v;
        } else if (std::strcmp(a, "--record") == 0) {
            if (const char* v = value(a)) o.recordFolder = v;
        } else if (OneOf(a, kToolkitWithValue)) {
            (void)value(a);
        } else if (std::strncmp(a, "-qmljsdebugger=", 15) == 0 || OneOf(a, kToolkitFlags)) {
            // the toolkit's
        } else {
            // The first character only picks the wording: "-x" is an unknown option, "clip.avi" an
            // unexpected argument. An empty argument also counts as unexpected.
            refuse(std::string(a[0] == '-' ? "unknown option \"" : "unexpected argument \"") + a + "\"");
        }
    }
    // Checked after the loop so that "--record out --open clip.avi" is accepted although --open
    // comes second. An empty path counts as not given.
    if (o.error.empty() && (!o.settingsPath.empty() || !o.recordFolder.empty()) && o.openPath.empty()) {
        refuse("--settings and --record apply to the video that --open opens");
    }
    return o;
}

std::string AppUsage(const std::string& programName)
{
    // The camera limit comes from kMaxSources, the same constant the parser checks, so text and
    // check cannot drift apart.
    return "usage: " + programName +
           " [--open VIDEO [--settings FILE] [--record DIR]] [--cameras N]\n"
           "  --open VIDEO      opens the video file in the first file source and plays it\n"
           "  --settings FILE   applies this settings file (.vqst, text or binary) to it first\n"
           "  --record DIR      records it into the folder DIR\n"
           "  --cameras N       starts with N simulated cameras (1 to " + std::to_string(kMaxSources) +
           ") in the camera configuration\n"
           "  --help, -h        prints this text and exits\n"
           "Options with one dash are the toolkit's own (-platform NAME, -display NAME, -style NAME, ...).\n"
           "KST_PROMPTS=stderr writes every message box to the standard error output and answers it with\n"
           "its default, for scripted runs.\n"
           "KST_SIMULATED_DAQ=no-driver|no-device starts as without the NI-DAQmx library or without an output\n"
           "device; KST_SIMULATED_CAMERAS=clock-stops:N|video-stops:N: the simulated cameras lose the clock, or\n"
           "camera 1 its video signal, after frame N - 1; KST_SIMULATED_INPUTS=LINE:SECONDS makes the simulated\n"
           "input line LINE (1-12) active SECONDS seconds after each DVR Arm, and at rest a second later.\n";
}

} // namespace kst
