// Writes a synthetic video with its truth: frames as PPM images or one raw BGRA file, and
// "truth.txt" with the centre of every object in every frame.
//
//   kst-synth --scene body|leds|markers --frames N --out FOLDER [--format ppm|raw]
//             [--width W --height H] [--noise A] [--seed S]

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/SyntheticVideo.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kst-synth --scene body|leds|markers --frames N --out FOLDER [--format ppm|raw]\n"
                         "                 [--width W] [--height H] [--noise A] [--seed S]\n");
    return 2;
}

bool ParseInt(const char* s, int lo, int hi, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scene = "body", format = "ppm", out;
    int frames = 50, width = 640, height = 480, noise = 0, seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            return Usage();
        }
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--scene") scene = v;
        else if (a == "--format") format = v;
        else if (a == "--out") out = v;
        else if (a == "--frames") ok = ParseInt(v, 1, 100000, frames);
        else if (a == "--width") ok = ParseInt(v, 16, 8192, width);
        else if (a == "--height") ok = ParseInt(v, 16, 8192, height);
        else if (a == "--noise") ok = ParseInt(v, 0, 127, noise);
        else if (a == "--seed") ok = ParseInt(v, 0, 1 << 30, seed);
        else ok = false;
        if (!ok) {
            return Usage();
        }
    }
    if (out.empty() || (format != "ppm" && format != "raw")) {
        return Usage();
    }
    kst::SynthScene s;
    if (scene == "body") s = kst::SyntheticVideo::DarkDiscScene(width, height);
    else if (scene == "leds") s = kst::SyntheticVideo::LedScene(width, height);
    else if (scene == "markers") s = kst::SyntheticVideo::MarkerScene(width, height);
    else return Usage();
    s.noise = noise;
    s.seed = static_cast<uint32_t>(seed);
    const kst::SyntheticVideo video(s);

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    const std::filesystem::path folder(out);
    std::FILE* raw = nullptr;
    if (format == "raw") {
        raw = std::fopen((folder / "frames.bgra").c_str(), "wb");
        if (raw == nullptr) {
            std::fprintf(stderr, "kst-synth: cannot write %s: %s\n", (folder / "frames.bgra").c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int n = 0; n < frames; ++n) {
        const std::vector<uint8_t> px = video.Render(n);
        if (raw != nullptr) {
            if (std::fwrite(px.data(), 1, px.size(), raw) != px.size()) {
                std::fprintf(stderr, "kst-synth: write failed: %s\n", std::strerror(errno));
                std::fclose(raw);
                return 1;
            }
            continue;
        }
        for (size_t i = 0, j = 0; i < px.size(); i += 4, j += 3) {
            rgb[j] = px[i + 2];
            rgb[j + 1] = px[i + 1];
            rgb[j + 2] = px[i];
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.ppm", n);
        std::FILE* f = std::fopen((folder / name).c_str(), "wb");
        if (f == nullptr) {
            std::fprintf(stderr, "kst-synth: cannot write %s: %s\n", (folder / name).c_str(), std::strerror(errno));
            return 1;
        }
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
        std::fclose(f);
        if (!ok) {
            std::fprintf(stderr, "kst-synth: write failed: %s\n", (folder / name).c_str());
            return 1;
        }
    }
    if (raw != nullptr) {
        std::fclose(raw);
    }
    std::FILE* t = std::fopen((folder / "truth.txt").c_str(), "wb");
    if (t == nullptr) {
        std::fprintf(stderr, "kst-synth: cannot write truth.txt: %s\n", std::strerror(errno));
        return 1;
    }
    const std::string text = video.TruthText(frames);
    const bool ok = std::fwrite(text.data(), 1, text.size(), t) == text.size();
    std::fclose(t);
    std::printf("%d frames of %dx%d written to %s (%s)\n", frames, width, height, out.c_str(), format.c_str());
    return ok ? 0 : 1;
}
