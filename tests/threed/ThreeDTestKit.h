#pragma once
// Shared pieces of the 3D tests: a sound recorder in place of the beeps, and the log entries of
// one code.
#include <mutex>
#include <string>
#include <vector>

#include "foundation/MorvLog.h"
#include "threed/CalibrationSounds.h"

namespace kst::test {

class RecordingSounds final : public CalibrationSounds {
public:
    void Play(SoundCue cue) override {
        std::lock_guard<std::mutex> g(lock);
        cues.push_back(cue);
    }
    std::vector<SoundCue> Cues() {
        std::lock_guard<std::mutex> g(lock);
        return cues;
    }
    int Count(SoundCue cue) {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (SoundCue c : cues) n += c == cue ? 1 : 0;
        return n;
    }

private:
    std::mutex lock;
    std::vector<SoundCue> cues;
};

// Messages of the entries with a code, from the newest held entries back to a mark.
inline std::vector<std::string> LogMessagesSince(int64_t mark, const std::string& code) {
    std::vector<std::string> out;
    MorvLog& log = MorvLog::Instance();
    for (int64_t i = std::max<int64_t>(mark + 1, log.GetLastIndex() - MorvLog::kRingSize + 1); i <= log.GetLastIndex(); ++i)
        if (log.GetCode(i) == code) out.push_back(log.GetMessage(i));
    return out;
}

} // namespace kst::test
