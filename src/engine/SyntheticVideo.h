#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kst {

// A made-up video with a known truth: discs (an animal-like body, LEDs, colour markers) moving on a
// plain background, optionally with noise. Frames are 4 bytes per pixel (blue, green, red, 255),
// the layout of the engine's working frame. Rendering is deterministic: frame n always gives the
// same pixels, so tests, tools and benchmarks can regenerate any frame.
struct SynthObject {
    enum Kind : int { kBody = 0, kLed = 1, kMarker = 2 };
    Kind kind = kBody;
    uint8_t red = 0, green = 0, blue = 0;
    float radius = 20.0f;
    // Straight line: centre(n) = (x0 + vx n, y0 + vy n). With orbitRadius > 0 the centre runs on a
    // circle around (x0, y0) instead, angle(n) = phase + angularStep n (radians).
    float x0 = 0.0f, y0 = 0.0f, vx = 0.0f, vy = 0.0f;
    float orbitRadius = 0.0f, phase = 0.0f, angularStep = 0.0f;
    // First and last frame (inclusive) in which the object is drawn; lastFrame -1 means always.
    int firstFrame = 0, lastFrame = -1;

    bool VisibleAt(int frame) const { return frame >= firstFrame && (lastFrame < 0 || frame <= lastFrame); }
};

struct SynthPoint {
    float x = 0.0f, y = 0.0f;
    bool visible = false;
};

struct SynthScene {
    int width = 640, height = 480;
    double frameRate = 25.0;
    uint8_t backgroundRed = 220, backgroundGreen = 220, backgroundBlue = 220;
    // Uniform noise of +-noise grey levels added to every channel (0: none).
    int noise = 0;
    uint32_t seed = 1;
    std::vector<SynthObject> objects;
};

class SyntheticVideo {
public:
    explicit SyntheticVideo(SynthScene scene);

    const SynthScene& Scene() const { return scene_; }
    // Writes frame n into pixels (height rows of stride bytes, 4 bytes per pixel); objects are
    // painted in list order, later ones over earlier ones.
    void Render(int frame, uint8_t* pixels, int stride) const;
    std::vector<uint8_t> Render(int frame) const;
    SynthPoint Truth(int object, int frame) const;

    // The truth of frames [0, frames) as text: one line "frame object x y visible" per object.
    std::string TruthText(int frames) const;

    // Ready-made scenes: a dark disc of radius 20 moving 2 px per frame on a light background; three
    // LEDs of distinct colours on a dark background; twelve colour markers on a dark background.
    static SynthScene DarkDiscScene(int width = 640, int height = 480);
    static SynthScene LedScene(int width = 640, int height = 480);
    static SynthScene MarkerScene(int width = 640, int height = 480);

private:
    SynthScene scene_;
};

} // namespace kst
