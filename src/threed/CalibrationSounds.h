#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kst {

// What a calibration step tells the user by ear.
enum class SoundCue {
    kGoodReference, // accepted reference frame
    kGoodFrame,     // accepted main-reference, pair, camera or pairwise frame
    kBadFrame,      // rejected frame
    kStepDone,      // reference or chain completed; a camera calibrated; a pair with its matrix
    kPairFailed,    // a pair finished without a fundamental matrix
    kAllDone,       // every pair done
    kChainFailed,   // the multi-reference chain cannot be completed
};

struct BeepTone {
    uint32_t frequencyHz;
    uint32_t durationMs;
    uint32_t pauseAfterMs;
};

// The sound file of a cue and the beeps that stand in for it when the file is absent.
const char* SoundFileOf(SoundCue cue);
std::vector<BeepTone> FallbackBeeps(SoundCue cue);

// Plays the calibration's cues. Called from the calibration workers; the fallback beeps block the
// worker for their duration.
class CalibrationSounds {
public:
    virtual ~CalibrationSounds() = default;
    virtual void Play(SoundCue cue) = 0;
};

// Files from the sounds folder (folder ends with '/'), played without waiting by the system's
// command-line WAV player when it is installed; the beeps otherwise.
class PlatformCalibrationSounds final : public CalibrationSounds {
public:
    explicit PlatformCalibrationSounds(std::string folder) : folder_(std::move(folder)) {}
    void Play(SoundCue cue) override;

private:
    std::string folder_;
};

} // namespace kst
