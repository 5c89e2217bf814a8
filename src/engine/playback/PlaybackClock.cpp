#include "engine/playback/PlaybackClock.h"

#include <array>
#include <cmath>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/FrameThreads.h"
#include "engine/playback/PlaybackControls.h"

namespace kst {

namespace {
struct SourceView {
    bool inUse = false;
    bool kindFile = false;
    bool playing = false;
    uint32_t playbackFrame = 0;
    uint32_t frameCount = 0;
    bool foreign = false;
};

// A look at every slot, each engine under its own lock; the barrier learns who plays, that is
// exactly the sources a tick releases, so a round never waits for a source no tick lets run.
std::array<SourceView, kMaxSources> Look(FilePlayback& playback)
{
    std::array<SourceView, kMaxSources> v{};
    for (int i = 0; i < kMaxSources; ++i) {
        VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(i)].get();
        SourceEngine* e = slot != nullptr ? slot->Engine() : nullptr;
        if (e == nullptr) {
            continue;
        }
        SourceView& s = v[static_cast<size_t>(i)];
        s.inUse = IsSourceSlotInUse(i);
        s.kindFile = slot->kind == kSourceFile;
        platform::ScopedLock g(e->Lock());
        s.playing = e->IsFileSource() && !e->IsTornDown();
        s.playbackFrame = e->playbackFrame;
        s.frameCount = e->frameCount;
        s.foreign = s.playing && !e->HasValidVideoFile();
        playback.Barrier().SetPlaying(i, s.kindFile && s.playing);
    }
    return v;
}
} // namespace

FilePlaybackClock::FilePlaybackClock(FilePlayback& playback, const CMediaTimer& playTimer)
    : playback_(playback), playTimer_(playTimer)
{
}

void FilePlaybackClock::OnTick(CMediaTimer& timer)
{
    if (&timer == &playTimer_) {
        Step();
    }
}

void FilePlaybackClock::Rewind()
{
    position_ = 0.0;
    GlobalFrame.store(0);
    TargetFrame.store(0);
}

void FilePlaybackClock::Step()
{
    playback_.BeginTick();
    const auto v = Look(playback_);
    int active = 0;
    for (const SourceView& s : v) {
        active += s.inUse ? 1 : 0;
    }
    const uint32_t target = TargetFrame.load();
    const int state = PlayState.load();
    auto releaseAll = [&] {
        for (int i = 0; i < kMaxSources; ++i) {
            const SourceView& s = v[static_cast<size_t>(i)];
            if (s.kindFile && s.playing) {
                playback_.Release(i);
            }
        }
    };

    if (state == kStopped || state == kPaused) {
        bool release = false;
        for (const SourceView& s : v) {
            if (!s.inUse || !s.playing) {
                continue;
            }
            release = release || (active >= 2 ? s.playbackFrame == target : target >= s.playbackFrame);
        }
        if (release) {
            releaseAll();
        }
        playback_.EndTick();
        return;
    }

    // Playing: move on once every source has caught up with the target or reached its end.
    bool allPlay = active > 0;
    bool caughtUp = true;
    bool allAtEnd = true;
    for (const SourceView& s : v) {
        if (!s.inUse) {
            continue;
        }
        allPlay = allPlay && s.playing;
        const bool atEnd = s.playbackFrame >= s.frameCount;
        caughtUp = caughtUp && (s.playbackFrame == target || atEnd);
        allAtEnd = allAtEnd && atEnd;
    }
    bool advance = allPlay && caughtUp;
    if (advance && allAtEnd) {
        // Every file has ended: the end-of-playback handler stops playback or starts it again.
        advance = endOfPlayback_ && endOfPlayback_();
        if (advance) {
            for (int i = 0; i < kMaxSources; ++i) {
                SourceEngine* e = v[static_cast<size_t>(i)].inUse ? EngineOf(i) : nullptr;
                if (e != nullptr) {
                    platform::ScopedLock g(e->Lock());
                    e->currentFileFrame = -1;
                    e->sequentialRead = false;
                }
            }
            GlobalFrame.store(0);
            position_ = -1.0;
        }
    } else if (advance) {
        GlobalFrame.store(target);
        // A seek set the shared position from outside (the slider, a frame jump): playback goes on
        // from the frame sought, not from where the clock's own count had got to.
        if (static_cast<uint32_t>(std::floor(position_ < 0.0 ? 0.0 : position_)) != target) {
            position_ = target;
        }
    }
    if (advance) {
        const uint32_t shown = GlobalFrame.load();
        for (int i = 0; i < kMaxSources; ++i) {
            SourceEngine* e = v[static_cast<size_t>(i)].inUse ? EngineOf(i) : nullptr;
            if (e != nullptr) {
                platform::ScopedLock g(e->Lock());
                e->playbackFrame = shown;
            }
        }
        position_ += speed_ > 20 ? speed_ / 20.0 : 1.0;
        TargetFrame.store(static_cast<uint32_t>(std::floor(position_ < 0.0 ? 0.0 : position_)));
    }
    releaseAll();
    if (mainWindow_ != 0) {
        platform::Post(mainWindow_, kMsgPlaybackTick, 0, 0);
    }
    playback_.EndTick();
}

} // namespace kst
