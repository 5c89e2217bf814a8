// Prints the containment map of a zone described as text, so a zone can be looked at without the GUI.
//   kst-zones FILE [--step N]      ('-' reads standard input)
// The description format is in zones/ZoneDescription.h. Example:
//   frame 60 30
//   circle 30 15 14
//   circle 30 15 8 difference
//   circle 30 15 3 union
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "zones/ZoneDescription.h"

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
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kst-zones: cannot open %s\n", path.c_str());
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    kst::KST_BasicZOI zone(0);
    kst::ZoneDescription description;
    std::string error;
    if (!kst::ParseZoneDescription(text, zone, description, error)) {
        std::fprintf(stderr, "kst-zones: %s\n", error.c_str());
        return 1;
    }
    std::fputs(kst::RenderContainmentMap(zone, description.frameWidth, description.frameHeight, step).c_str(), stdout);
    std::size_t holes = 0;
    for (const auto& c : zone.Outline().contours)
        holes += c.hole ? 1 : 0;
    std::printf("%d shapes, %zu contours (%zu holes)\n", zone.ShapeCount(), zone.Outline().contours.size(), holes);
    return 0;
}
