#pragma once
#include <string>

#include "engine/SyntheticVideo.h"

namespace kst {

class MainFrameCore;

// The demonstration material: an animal (a dark disc) crossing a 640 x 480 arena from left to
// right at 4 pixels per frame, and a rectangular zone in the middle of the arena. The disc's centre
// never lies within 2 pixels of the zone's edge, so the frames it spends in the zone are known
// exactly from the scene.
SynthScene DemoScene();
constexpr int kDemoFrames = 140;
// The zone as a zone description ("rect X Y HW HH").
std::string DemoZoneDescription();
constexpr const char* kDemoZoneName = "Centre";
constexpr const char* kDemoEventName = "In centre";
constexpr const char* kDemoLine = "LTO1";

// Writes frames [0, frames) of the video as an MPEG-4 AVI through the ffmpeg program (no shell:
// the frames go through a pipe). False with the reason when ffmpeg cannot run or fails.
bool WriteSyntheticAvi(const SyntheticVideo& video, int frames, const std::string& path, std::string& error);

// The demonstration set-up of every source of the session: object-contour tracker, the zone and
// an in-zone event on line "LTO1" whose level follows the animal's presence. False with the reason.
bool ApplyDemoSetup(MainFrameCore& session, std::string& error);

} // namespace kst
