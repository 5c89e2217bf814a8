/*
 * Draws test frames of coloured discs whose exact positions are known, so that results computed
 * from the pixels can be compared with the truth. A SynthScene describes the background, the
 * objects and the noise; Truth turns an object and a frame number into a position, and both Render
 * and TruthText go through it, so picture and text agree. Frames depend only on the scene and the
 * frame number, so they can be rendered in any order. The static functions build ready-made
 * scenes.
 */
#include "engine/SyntheticVideo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "platform/CLocale.h"

namespace kst {

SyntheticVideo::SyntheticVideo(SynthScene scene) : scene_(std::move(scene)) {}

SynthPoint SyntheticVideo::Truth(int object, int frame) const
{
    // An object index outside the scene yields a default-constructed point.
    SynthPoint p;
    if (object < 0 || object >= static_cast<int>(scene_.objects.size())) {
        return p;
    }
    const SynthObject& o = scene_.objects[static_cast<size_t>(object)];
    const auto n = static_cast<float>(frame);
    // A positive orbit radius selects circular motion around (x0, y0) and ignores vx and vy.
    // Positions are computed directly from the frame number, so no rounding error builds up from
    // frame to frame.
    if (o.orbitRadius > 0.0f) {
        const float a = o.phase + o.angularStep * n;
        p.x = o.x0 + o.orbitRadius * std::cos(a);
        p.y = o.y0 + o.orbitRadius * std::sin(a);
    } else {
        p.x = o.x0 + o.vx * n;
        p.y = o.y0 + o.vy * n;
    }
    p.visible = o.VisibleAt(frame);
    return p;
}

void SyntheticVideo::Render(int frame, uint8_t* pixels, int stride) const
{
    const int w = scene_.width;
    const int h = scene_.height;
    // The buffer is left untouched when the size is empty or the stride cannot hold a row of
    // four-byte pixels.
    if (pixels == nullptr || w <= 0 || h <= 0 || stride < 4 * w) {
        return;
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            row[4 * x] = scene_.backgroundBlue;
            row[4 * x + 1] = scene_.backgroundGreen;
            row[4 * x + 2] = scene_.backgroundRed;
            row[4 * x + 3] = 255;
        }
    }
    // Objects are painted in list order, so a later one covers an earlier one where they overlap.
    for (size_t i = 0; i < scene_.objects.size(); ++i) {
        const SynthObject& o = scene_.objects[i];
        const SynthPoint c = Truth(static_cast<int>(i), frame);
        if (!c.visible) {
            continue;
        }
        // A pixel belongs to the disc when its centre lies inside the circle.
        const float r2 = o.radius * o.radius;
        // The bounding box is cut to the image. A disc wholly outside leaves an empty range, so
        // nothing is drawn.
        const int y0 = std::max(0, static_cast<int>(std::floor(c.y - o.radius)));
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil(c.y + o.radius)));
        const int x0 = std::max(0, static_cast<int>(std::floor(c.x - o.radius)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(c.x + o.radius)));
        for (int y = y0; y <= y1; ++y) {
            uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            const float dy = static_cast<float>(y) - c.y;
            for (int x = x0; x <= x1; ++x) {
                const float dx = static_cast<float>(x) - c.x;
                if (dx * dx + dy * dy <= r2) {
                    row[4 * x] = o.blue;
                    row[4 * x + 1] = o.green;
                    row[4 * x + 2] = o.red;
                }
            }
        }
    }
    if (scene_.noise > 0) {
        // A small LCG seeded per frame keeps every frame reproducible on its own.
        uint32_t s = scene_.seed * 2654435761u + static_cast<uint32_t>(frame) * 40503u + 1u;
        // A noise of 3 gives a span of 7 and offsets from -3 to 3.
        const int span = 2 * scene_.noise + 1;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < 4 * w; ++x) {
                // The fourth byte stays 255 and uses up no random number.
                if ((x & 3) == 3) {
                    continue;
                }
                s = s * 1664525u + 1013904223u;
                // The low bits of a generator modulo 2^32 repeat after short periods, so the upper
                // 16 are used.
                const int d = static_cast<int>((s >> 16) % static_cast<uint32_t>(span)) - scene_.noise;
                row[x] = static_cast<uint8_t>(std::clamp(row[x] + d, 0, 255));
            }
        }
    }
}

std::vector<uint8_t> SyntheticVideo::Render(int frame) const
{
    // Negative dimensions count as 0 and give an empty vector, which Render then leaves alone.
    std::vector<uint8_t> out(static_cast<size_t>(std::max(scene_.width, 0)) * std::max(scene_.height, 0) * 4);
    Render(frame, out.data(), 4 * scene_.width);
    return out;
}

std::string SyntheticVideo::TruthText(int frames) const
{
    // snprintf takes its decimal separator from the locale, so this object has to live until the
    // last line is formatted.
    platform::ScopedCLocale cLocale;
    std::string out = "frame object x y visible\n";
    char line[96];
    for (int n = 0; n < frames; ++n) {
        for (size_t i = 0; i < scene_.objects.size(); ++i) {
            const SynthPoint p = Truth(static_cast<int>(i), n);
            std::snprintf(line, sizeof line, "%d %zu %.4f %.4f %d\n", n, i, static_cast<double>(p.x),
                          static_cast<double>(p.y), p.visible ? 1 : 0);
            out += line;
        }
    }
    return out;
}

SynthScene SyntheticVideo::DarkDiscScene(int width, int height)
{
    SynthScene s;
    s.width = width;
    s.height = height;
    SynthObject body;
    body.kind = SynthObject::kBody;
    body.red = body.green = body.blue = 40;
    body.radius = 20.0f;
    body.x0 = 100.0f;
    body.y0 = static_cast<float>(height) / 2.0f;
    // At 2 pixels per frame the disc's edge reaches the right side of a 640-pixel image at frame
    // 260.
    body.vx = 2.0f;
    s.objects.push_back(body);
    return s;
}

SynthScene SyntheticVideo::LedScene(int width, int height)
{
    SynthScene s;
    s.width = width;
    s.height = height;
    s.backgroundRed = s.backgroundGreen = s.backgroundBlue = 20;
    const std::array<std::array<uint8_t, 3>, 3> colours{{{255, 40, 40}, {40, 255, 40}, {40, 40, 255}}};
    for (int i = 0; i < 3; ++i) {
        SynthObject led;
        led.kind = SynthObject::kLed;
        led.red = colours[i][0];
        led.green = colours[i][1];
        led.blue = colours[i][2];
        led.radius = 4.0f + static_cast<float>(i);
        led.x0 = static_cast<float>(width) / 2.0f;
        led.y0 = static_cast<float>(height) / 2.0f;
        // The orbits have radii 60, 100 and 140, so the outermost disc, of radius 6, needs 146
        // pixels on every side of the centre to stay in view.
        led.orbitRadius = 60.0f + 40.0f * static_cast<float>(i);
        led.phase = 2.1f * static_cast<float>(i);
        led.angularStep = 0.02f;
        s.objects.push_back(led);
    }
    return s;
}

SynthScene SyntheticVideo::MarkerScene(int width, int height)
{
    SynthScene s;
    s.width = width;
    s.height = height;
    s.backgroundRed = s.backgroundGreen = s.backgroundBlue = 10;
    for (int i = 0; i < 12; ++i) {
        // Twelve hues 30 degrees apart at full saturation and value.
        const double hue = 30.0 * i;
        const double c = 255.0;
        const double hp = hue / 60.0;
        // The middle colour component rises and falls within each 120 degrees. At hue 30, hp is
        // 0.5 and x is 127.5, giving the colour (255, 128, 0).
        const double x = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
        double r = 0, g = 0, b = 0;
        if (hp < 1) { r = c; g = x; }
        else if (hp < 2) { r = x; g = c; }
        else if (hp < 3) { g = c; b = x; }
        else if (hp < 4) { g = x; b = c; }
        else if (hp < 5) { r = x; b = c; }
        else { r = c; b = x; }
        SynthObject m;
        m.kind = SynthObject::kMarker;
        m.red = static_cast<uint8_t>(std::lround(r));
        m.green = static_cast<uint8_t>(std::lround(g));
        m.blue = static_cast<uint8_t>(std::lround(b));
        m.radius = 6.0f;
        // Two rows of six: x runs from 60 to 560, and the integer division i / 6 picks y = 120 or
        // 320.
        m.x0 = 60.0f + 100.0f * static_cast<float>(i % 6);
        m.y0 = 120.0f + 200.0f * static_cast<float>(i / 6);
        m.vx = 0.5f;
        // Neighbours in a row drift in opposite vertical directions.
        m.vy = (i % 2 == 0) ? 0.75f : -0.75f;
        s.objects.push_back(m);
    }
    return s;
}

} // namespace kst
