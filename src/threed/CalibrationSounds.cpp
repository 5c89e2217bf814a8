/*
 * Turns a calibration cue into sound: Play first tries the cue's WAV file through the external
 * player and falls back to a beep pattern when that cannot be started. The file route returns at
 * once, while the beeps hold the calling thread until the pattern ends.
 */
#include "threed/CalibrationSounds.h"

#include <chrono>
#include <thread>

#include "foundation/ProgramLauncher.h"
#include "platform/Beep.h"
#include "platform/FileAttributes.h"

namespace kst {

namespace {

constexpr const char* kPlayer = "/usr/bin/aplay";

// The last tone has no pause, so a pattern takes 3 x 200 ms of tone plus 2 x 200 ms of silence,
// one second in all.
std::vector<BeepTone> Three(uint32_t hz) { return {{hz, 200, 200}, {hz, 200, 200}, {hz, 200, 0}}; }

} // namespace

const char* SoundFileOf(SoundCue cue) {
    switch (cue) {
    case SoundCue::kGoodReference:
    case SoundCue::kGoodFrame: return "GoodCalibFrame.wav";
    case SoundCue::kBadFrame: return "BadCalibFrame.wav";
    case SoundCue::kStepDone:
    case SoundCue::kAllDone: return "EndCalib.wav";
    case SoundCue::kPairFailed: return "CalibFailed.wav";
    case SoundCue::kChainFailed: return "CalibFail.wav";
    }
    // Reached only by a value outside the enumerators. Play then has just the folder as its path,
    // which IsFolder rules out, and the empty beep list keeps it silent.
    return "";
}

std::vector<BeepTone> FallbackBeeps(SoundCue cue) {
    switch (cue) {
    case SoundCue::kGoodReference: return Three(880);
    case SoundCue::kGoodFrame: return Three(440);
    case SoundCue::kBadFrame: return Three(220);
    case SoundCue::kStepDone:
    case SoundCue::kPairFailed: return {{220, 600, 0}};
    case SoundCue::kAllDone:
    case SoundCue::kChainFailed: return {{220, 400, 0}};
    }
    return {};
}

void PlatformCalibrationSounds::Play(SoundCue cue) {
    const std::string path = folder_ + SoundFileOf(cue);
    if (platform::PathExists(path) && !platform::IsFolder(path) && platform::PathExists(kPlayer) && StartProcess(kPlayer, {"-q", path})) return;
    for (const BeepTone& t : FallbackBeeps(cue)) {
        platform::Beep(t.frequencyHz, t.durationMs);
        if (t.pauseAfterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(t.pauseAfterMs));
    }
}

} // namespace kst
