// Prints the containment map of a zone described as text, so a zone can be looked at without the GUI.
//   kst-zones FILE [--step N]      ('-' reads standard input)
// The description format is in zones/ZoneDescription.h. Example:
//   frame 60 30
//   circle 30 15 14
//   circle 30 15 8 difference
//   circle 30 15 3 union
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/SafeFiles.h"
#include "zones/ZoneDescription.h"

namespace {

// A zone description is a few lines per shape; nothing larger is one.
constexpr std::size_t kMaxDescriptionBytes = 1u << 20;

// Standard input up to the limit; false when there is more.
bool ReadStandardInput(std::string& text) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
        if (text.size() + n > kMaxDescriptionBytes) return false;
        text.append(buf, n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string path;
    int step = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--step" && i + 1 < argc) {
            step = std::atoi(argv[++i]);
        } else if (path.empty()) {
            path = arg;
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty() || step < 1 || step > 1000) {
        std::fprintf(stderr, "usage: kst-zones FILE|- [--step N]\n");
        return 2;
    }
    std::string text;
    if (path == "-") {
        if (!ReadStandardInput(text)) {
            std::fprintf(stderr, "kst-zones: standard input holds more than %zu bytes; not a zone description\n",
                         kMaxDescriptionBytes);
            return 1;
        }
    } else if (kst::platform::FileResult r = kst::platform::ReadRegularFile(path, kMaxDescriptionBytes, text); !r) {
        std::fprintf(stderr, "kst-zones: cannot read %s\n", r.message().c_str());
        return 1;
    }
    kst::KST_BasicZOI zone(0);
    kst::ZoneDescription description;
    std::string error;
    const std::string source = path == "-" ? "standard input" : path;
    if (!kst::ParseZoneDescription(text, zone, description, error)) {
        // The message quotes the input, which may be any bytes: only printable ones reach the terminal.
        for (char& c : error) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
        }
        std::fprintf(stderr, "kst-zones: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    if (zone.ShapeCount() == 0) {
        std::fprintf(stderr, "kst-zones: %s describes no shape\n", source.c_str());
        return 1;
    }
    std::fputs(kst::RenderContainmentMap(zone, description.frameWidth, description.frameHeight, step).c_str(), stdout);
    std::size_t holes = 0;
    for (const auto& c : zone.Outline().contours)
        holes += c.hole ? 1 : 0;
    std::printf("%d shapes, %zu contours (%zu holes)\n", zone.ShapeCount(), zone.Outline().contours.size(), holes);
    return 0;
}
