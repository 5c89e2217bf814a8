#pragma once
// Session material for the analysis tests: a binary tracking-data file as the recorder writes it
// (one object, x and y per frame) and a scene with an arena and rectangular zones.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "experiments/SessionDataFiles.h"
#include "recording/AviTestMedia.h"
#include "settings/SettingsBytes.h"

namespace kst::test {

struct TrackPoint {
    double t;
    float x, y; // frame pixels, y downwards; -1, -1: the object was not found
};

// The frame the fixtures' sessions were recorded in.
constexpr int kTrackFrameWidth = 640;
constexpr int kTrackFrameHeight = 480;

// A one-frame video of that frame size: what tells the analysis how the track's values lie.
inline bool WriteTrackVideo(const std::string& path)
{
    RecordingPlan plan;
    plan.width = kTrackFrameWidth;
    plan.height = kTrackFrameHeight;
    plan.frames = 1;
    std::remove(path.c_str()); // the writer never replaces a file
    return WriteRecording(path, plan);
}

// The binary side-file form: header (4, count, tracking kind 1, one object), then per frame its
// number, time, x and y with y counted from the frame's bottom, as the recorder writes them.
inline std::vector<uint8_t> PositionTrackBytes(const std::vector<TrackPoint>& points)
{
    ByteWriter w;
    w.U8(4);
    w.Zeros(3);
    w.U32(static_cast<uint32_t>(points.size()));
    w.I32(1);
    w.I32(1);
    w.U8(0);
    w.U8(1);
    w.Zeros(14);
    for (size_t i = 0; i < points.size(); ++i) {
        w.I32(static_cast<int32_t>(i));
        w.F64(points[i].t);
        const bool found = points[i].x >= 0.0f && points[i].y >= 0.0f;
        w.F32(found ? points[i].x : -1.0f);
        w.F32(found ? static_cast<float>(kTrackFrameHeight) - points[i].y : -1.0f);
    }
    return w.Take();
}

inline void WritePositionTrack(const std::string& path, const std::vector<TrackPoint>& points)
{
    const std::vector<uint8_t> b = PositionTrackBytes(points);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// frames at 1 s from t = 0, x = x0 + step * i, y fixed.
inline std::vector<TrackPoint> LineTrack(int frames, float x0, float step, float y)
{
    std::vector<TrackPoint> p;
    for (int i = 0; i < frames; ++i) p.push_back({static_cast<double>(i), x0 + step * static_cast<float>(i), y});
    return p;
}

struct ZoneRect {
    float x, y, halfWidth, halfHeight;
};

// An arena over the whole 640 x 480 frame and one static zone per rectangle.
inline SceneFile RectScene(const std::vector<ZoneRect>& zones)
{
    SceneFile scene;
    scene.hasArena = 1;
    SceneShape all;
    all.type = 2;
    all.x = 320;
    all.y = 240;
    all.halfWidth = 320;
    all.halfHeight = 240;
    scene.arenaShapes.push_back(all);
    int number = 1;
    for (const ZoneRect& r : zones) {
        SceneZone z;
        z.number = number++;
        SceneShape s;
        s.type = 2;
        s.x = r.x;
        s.y = r.y;
        s.halfWidth = r.halfWidth;
        s.halfHeight = r.halfHeight;
        z.shapes.push_back(s);
        scene.zones.push_back(z);
    }
    return scene;
}

inline void WriteScene(const std::string& path, const SceneFile& scene)
{
    const std::vector<uint8_t> b = EncodeSceneFile(scene);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace kst::test
