// How the main frame's sources deliver their results: the data-output kind, "Data from AVI" (the
// positions a recording stores) and the factory defaults.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>
#include <string>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/FileFrameReader.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventGlobal.h"
#include "foundation/MorvLog.h"
#include "foundation/StartStopConditions.h"
#include "recording/AviReader.h"
#include "recording/SourceControl.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"

namespace kst {

// Both callers hold the engine's lock here, as the fields written are the ones its frame step
// works with. Replay alone does not stop retracking: a source without a valid video file is still
// tracked.
void MainFrameCore::ApplyResultOptions(SourceEngine& e) const
{
    // Only a file with the program's per-frame data has results to replay.
    e.retrack = !(replayRecorded_ && e.HasValidVideoFile());
    e.SetDataOutputKind(outputKind_);
    // Float kinds need the motion measure, so it is switched on with them. Nothing here switches
    // it off again when another kind follows.
    if (e.IsFloatOutputKind()) {
        e.SetMotionMeasure(true);
    }
}

void MainFrameCore::SetDataOutputKind(int kind)
{
    // Out-of-range kinds go to the nearest end: -1 becomes 0 and 9 becomes 6. The member keeps the
    // value for sources that get their options later, in UseRecordedResults.
    outputKind_ = std::clamp(kind, 0, 6);
    for (int i = 0; i < sourceCount_; ++i) {
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            ApplyResultOptions(*e);
        }
    }
}

// Sources are handled in order and the first refused settings end the run with error filled in.
// Sources before it keep what they were given, and replayRecorded_ stays set.
bool MainFrameCore::UseRecordedResults(std::string& error)
{
    replayRecorded_ = true;
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        FileFrameReader* r = e != nullptr ? FileFrameReaderOf(*e) : nullptr;
        // A source without a file reader or per-frame data is no failure; it is passed over with
        // its options unchanged.
        if (r == nullptr || !r->HasFrameData()) {
            continue;
        }
        const AviReader& avi = r->Reader();
        if (loader_ && avi.GetSettingsBlob() != nullptr && avi.GetSettingsBlobSize() > 0) {
            SettingsMemFile file(std::span<const uint8_t>(avi.GetSettingsBlob(),
                                                          static_cast<size_t>(avi.GetSettingsBlobSize())));
            SettingsRecordSet set;
            (void)set.ReadAll(file);
            int32_t v[4] = {0, 0, 0, 0};
            avi.GetVersion(v);
            const std::array<int, 4> version{v[0], v[1], v[2], v[3]};
            // The outcome of ReadAll is not checked; what counts is whether it yielded records. An
            // empty set is skipped, and the source still gets its options below.
            if (!set.InFileOrder().empty() && !loader_->ApplyVideoFileSettings(i, set, version)) {
                error = "the settings stored in the recording of source " + std::to_string(i + 1) +
                        " were not applied (see the log)";
                return false;
            }
        }
        // The lock is taken only after the loader has run, and the options come after the stored
        // settings, so the chosen output kind has the last word.
        platform::ScopedLock g(e->Lock());
        ApplyResultOptions(*e);
        e->SetNominalFrameRate(e->fileFrameRate);
    }
    return true;
}

void MainFrameCore::ApplyFactoryDefaults()
{
    ResetSourcesToFactory();
    KST_LOG(0, "C107", "Factory default settings loaded");
}

// Playback and tracking stop before anything is reset, and new arenas come last, once the defaults
// are in place. The timer is started again only if it was running on entry.
void MainFrameCore::ResetSourcesToFactory()
{
    const bool timerRan = playback_->IsPlaybackTimerRunning();
    playback_->StopPlaybackTimer();
    control_->ApplyTrackingMode(kTrackNone);
    {
        // Every frame step reads the conditions under its own engine lock: they change with all of
        // them held (ascending, as the user-interface thread takes several).
        std::vector<std::unique_ptr<platform::ScopedLock>> all;
        // This covers the whole slot table, not just sourceCount_, so no engine beyond the count
        // can read the conditions halfway through Init.
        for (int i = 0; i < kMaxSources; ++i) {
            if (SourceEngine* e = EngineOf(i)) {
                all.push_back(std::make_unique<platform::ScopedLock>(e->Lock()));
            }
        }
        GlobalStartStopConditions().Init();
        // A vector's destructor promises no order for its elements, so the locks are released one
        // by one from the back.
        while (!all.empty()) {
            all.pop_back(); // descending
        }
    }
    for (int i = 0; i < sourceCount_; ++i) {
        VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(i)].get();
        if (slot == nullptr || slot->Engine() == nullptr) {
            continue;
        }
        platform::ScopedLock g(slot->Engine()->Lock());
        slot->LoadFactoryDefaults();
    }
    if (loader_) {
        loader_->ResetSourceSettings(sourceCount_, true);
    }
    if (store_) {
        store_->NoteSourcesReset();
    }
    eventOptions_->SetDefaults();
    for (int i = 0; i < sourceCount_; ++i) {
        if (SourceEngine* e = Engine(i)) {
            platform::ScopedLock g(e->Lock());
            // Both calls share one lock, so a frame step never meets a new arena before
            // ArenaChanged has run.
            e->CreateArena();
            e->ArenaChanged();
        }
    }
    if (timerRan) {
        SourceEngine* first = Engine(0);
        // The rate is read after the reset; 30 stands in when source 0 has no engine.
        playback_->StartPlaybackTimer(first != nullptr ? first->fileFrameRate : 30);
    }
}

} // namespace kst
