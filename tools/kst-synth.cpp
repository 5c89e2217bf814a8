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
#include "platform/SafeFiles.h"

namespace {

// Prints the option summary and returns 2, which main passes on as the exit status for a bad
// command line. Failures while creating or writing output return 1 instead, so a calling script
// can tell the two apart.
int Usage()
{
    std::fprintf(stderr, "usage: kst-synth --scene body|leds|markers --frames N --out FOLDER [--format ppm|raw]\n"
                         "                 [--width W] [--height H] [--noise A] [--seed S]\n");
    return 2;
}

// Accepts a whole decimal number within lo..hi, both ends included, and leaves out untouched on
// failure.
bool ParseInt(const char* s, int lo, int hi, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // end == s catches text with no digits, the empty string included, and *end catches trailing
    // characters: "12x" stops at 'x' and is refused.
    if (end == s || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// On success the caller owns the stream and has to close it, normally through CloseOutput so that
// late write errors are noticed.
bool CreateOutput(const std::string& path, std::FILE** out)
{
    if (kst::platform::FileResult r = kst::platform::CreateNewFile(path, "wb", out); !r) {
        std::fprintf(stderr, "kst-synth: cannot create %s\n", r.message().c_str());
        return false;
    }
    return true;
}

bool CloseOutput(const std::string& path, std::FILE* f)
{
    // The error flag has to be read first, since f can't be used after fclose.
    const bool failed = std::ferror(f) != 0;
    // fclose stands on the left of || so that the stream is closed even when an earlier write
    // failed. It also flushes buffered bytes, so a full disk may show up only here.
    if (std::fclose(f) != 0 || failed) {
        std::fprintf(stderr, "kst-synth: %s: %s\n", path.c_str(), std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    return true;
}

bool WriteNewFile(const std::string& path, const std::string& bytes)
{
    std::FILE* f = nullptr;
    if (!CreateOutput(path, &f)) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!written) {
        // The message comes before fclose, which may change errno.
        std::fprintf(stderr, "kst-synth: %s: %s\n", path.c_str(), std::strerror(errno));
        std::fclose(f);
        return false;
    }
    return CloseOutput(path, f);
}

} // namespace

int main(int argc, char** argv)
{
    std::string scene = "body", format = "ppm", out;
    int frames = 50, width = 640, height = 480, noise = 0, seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so a last argument without a partner is an error whatever
        // its name. A repeated option keeps its last value.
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
    // Set after the scene is chosen, because that assignment replaces the whole of s, and before
    // the video is built from it.
    s.noise = noise;
    s.seed = static_cast<uint32_t>(seed);
    const kst::SyntheticVideo video(s);

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    // The folder may exist already, so the test is whether it is there now, not whether the call
    // above created it.
    if (!std::filesystem::is_directory(out)) {
        std::fprintf(stderr, "kst-synth: %s is not a folder that can be written: %s\n", out.c_str(),
                     ec ? ec.message().c_str() : "a file of that name exists");
        return 1;
    }
    const std::filesystem::path folder(out);
    // Outputs are new files: one of an earlier run (or anything else holding the name, a link
    // included) is never overwritten or written through.
    std::FILE* raw = nullptr;
    // From here on a non-null raw is what selects the raw format.
    if (format == "raw" && !CreateOutput((folder / "frames.bgra").string(), &raw)) {
        return 1;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int n = 0; n < frames; ++n) {
        const std::vector<uint8_t> px = video.Render(n);
        if (raw != nullptr) {
            // Frames follow one another with no header, so a reader must know the size: at four
            // bytes per pixel, frame 2 of 640x480 starts at byte 2457600.
            if (std::fwrite(px.data(), 1, px.size(), raw) != px.size()) {
                std::fprintf(stderr, "kst-synth: %s: %s\n", (folder / "frames.bgra").c_str(), std::strerror(errno));
                std::fclose(raw);
                return 1;
            }
            continue;
        }
        // Turns BGRA into the RGB order of PPM and drops alpha: the second pixel reads px[6],
        // px[5], px[4] into rgb[3], rgb[4], rgb[5].
        for (size_t i = 0, j = 0; i < px.size(); i += 4, j += 3) {
            rgb[j] = px[i + 2];
            rgb[j + 1] = px[i + 1];
            rgb[j + 2] = px[i];
        }
        char name[32];
        // frames is at most 100000, so n ends at 99999 and five digits keep the names in frame
        // order when sorted.
        std::snprintf(name, sizeof name, "frame_%05d.ppm", n);
        char head[64];
        const int headLength = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", width, height);
        std::string bytes(head, static_cast<size_t>(headLength));
        bytes.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
        if (!WriteNewFile((folder / name).string(), bytes)) {
            return 1;
        }
    }
    if (raw != nullptr && !CloseOutput((folder / "frames.bgra").string(), raw)) {
        return 1;
    }
    // Written last, so a run that fails on a frame stops before producing its truth.
    if (!WriteNewFile((folder / "truth.txt").string(), video.TruthText(frames))) {
        return 1;
    }
    std::printf("%d frames of %dx%d written to %s (%s)\n", frames, width, height, out.c_str(), format.c_str());
    return 0;
}
