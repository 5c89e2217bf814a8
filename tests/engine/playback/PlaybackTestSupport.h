#pragma once
// Helpers of the file-playback tests: file sources over in-memory readers, the source table reset,
// and test videos made by the ffmpeg tool.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineInterfaces.h"
#include "engine/EngineServices.h"
#include "engine/EngineThreads.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/PlaybackControls.h"
#include "recording/AviTestMedia.h"

namespace kst::test {

// What the readers of several sources saw, in one order across threads.
struct ReadLog {
    struct Entry {
        int source;
        uint32_t frame;
        bool displayed;
    };
    void Add(int source, uint32_t frame, bool displayed)
    {
        std::lock_guard<std::mutex> g(mutex);
        entries.push_back({source, frame, displayed});
    }
    std::vector<Entry> Of(int source) const
    {
        std::lock_guard<std::mutex> g(mutex);
        std::vector<Entry> out;
        for (const Entry& e : entries) {
            if (e.source == source) {
                out.push_back(e);
            }
        }
        return out;
    }
    std::vector<Entry> All() const
    {
        std::lock_guard<std::mutex> g(mutex);
        return entries;
    }
    mutable std::mutex mutex;
    std::vector<Entry> entries;
};

// A file of frames whose pixels are the frame number; logs each read with the display request.
class MemoryFileReader final : public EngineFileReader {
public:
    MemoryFileReader(SourceEngine& e, int width, int height, ReadLog* log) : engine(e), w(width), h(height), log_(log) {}
    int Width() const override { return w; }
    int Height() const override { return h; }
    bool HasFrameData() const override { return ownFormat; }
    bool ReadFrame(uint32_t n, uint8_t* frame, int width, int height) override
    {
        if (log_ != nullptr) {
            log_->Add(engine.sourceIndex, n, engine.displayRequest);
        }
        std::fill(frame, frame + 4 * static_cast<size_t>(width) * static_cast<size_t>(height),
                  static_cast<uint8_t>(n));
        return true;
    }
    bool FrameStamp(uint32_t, double&, uint32_t&) override { return false; }
    void ApplyStoredResults(uint32_t, SourceEngine&) override {}
    SourceEngine& engine;
    int w, h;
    ReadLog* log_;
    // Poses as a recording of the program (with per-frame data, none of it stored).
    bool ownFormat = false;
};

// Empties the source table and the playback position.
inline void ResetPlaybackWorld()
{
    DestroyAllSourceSlots();
    SourceCount = 0;
    VideoConfig = kConfigFiles;
    CameraSlotInUse.fill(0);
    FileSlotInUse.fill(0);
    ActiveCameraCount = 0;
    ActiveFileCount = 0;
    SelectedSource = 0;
    TargetFrame = 0;
    GlobalFrame = 0;
    PlayState = kStopped;
}

// count file sources of the given size, none playing yet.
inline void MakeFileSources(int count, int width, int height)
{
    ResetPlaybackWorld();
    SourceCount = count;
    for (int i = 0; i < count; ++i) {
        CreateSourceSlot(i, 0, 0, width, height);
        SourceSlots[static_cast<size_t>(i)]->SetKind(kSourceFile);
        FileSlotInUse[static_cast<size_t>(i)] = 1;
    }
    ActiveFileCount = count;
}

// Plays an in-memory file of frames frames in source i (caller need not hold the lock yet).
inline void PlayMemoryFile(int i, uint32_t frames, ReadLog* log)
{
    SourceEngine* e = EngineOf(i);
    platform::ScopedLock g(e->Lock());
    e->SetFileReader(std::make_unique<MemoryFileReader>(*e, e->FullFrame()->width, e->FullFrame()->height, log));
    e->frameCount = frames;
    e->fileFrameRate = 25;
    e->playbackFrame = 0;
    e->currentFileFrame = -1;
}

// A test video by the ffmpeg tool: testsrc (the frame number drawn in) of frames frames.
inline bool MakeTestSource(const std::string& path, int width, int height, int frames, const std::string& rate = "25")
{
    const ProgramResult r = RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                            ":rate=" + rate,
                                        "-frames:v", std::to_string(frames), "-c:v", "mjpeg", "-q:v", "3", path});
    return r.exitCode == 0;
}

} // namespace kst::test
