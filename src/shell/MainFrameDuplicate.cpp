// Tools > Duplicate All Settings from: one source's complete set-up (source, tracker, scene, zone
// sequences, tracking events and, from a camera, its combinations) copied to every other active
// tracking source. The copy goes through the same per-source record set a recording carries, so a
// target receives exactly what a recording of the origin would bring, under names of its own.
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/MrkConnect.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "events/KST_EventComb.h"
#include "events/KST_TrackEvent.h"
#include "events/KST_ZoneSeq.h"
#include "events/SourceEventSet.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "recording/SourceControl.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "shell/LiveSettingsEnvironment.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameWindow.h"
#include "shell/RecordingSettings.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"
#include "zones/Arena.h"
#include "zones/Zone.h"

namespace kst {

namespace {

// The origin's settings as the recording settings write them, caught instead of handed to a recorder.
class DuplicateEnvironment final : public LiveSettingsEnvironment {
public:
    explicit DuplicateEnvironment(const MainFrameCore::ArenaPartsWriter& arenaParts)
        : LiveSettingsEnvironment(arenaParts, false, false)
    {
    }
    bool StoreSettingsBlob(int, const std::vector<uint8_t>& blob) override
    {
        blob_ = blob;
        return true;
    }
    const std::vector<uint8_t>& Blob() const { return blob_; }

private:
    std::vector<uint8_t> blob_;
};

std::string Numbered(const char* format, int source, int item)
{
    char text[64];
    std::snprintf(text, sizeof text, format, source, item);
    return text;
}

// Copies never keep the origin's names: they are named from the target's number and the item's id.
void NameCopies(SourceEngine& e, int target)
{
    const int s = target + 1;
    if (KST_Arena* arena = e.LiveArena()) {
        for (const auto& z : arena->Zones()) {
            const bool dynamic = z->Kind() == kZoneDynamic;
            z->name = Numbered("Zone %d.%d", s, z->id + 1);
            z->shortName = Numbered(dynamic ? "ZD%d.%d" : "ZS%d.%d", s, z->id + 1);
        }
    }
    if (SourceEventSet* set = e.EventSet()) {
        for (const auto& q : set->Sequences()) {
            q->name = Numbered("Sequence %d.%d", s, q->id + 1);
            q->shortName = Numbered("SQ%d.%d", s, q->id + 1);
        }
        for (const auto& ev : set->Events()) {
            ev->name = Numbered("Event %d.%d", s, ev->id + 1);
            ev->shortName = Numbered("EV%d.%d", s, ev->id + 1);
        }
        for (const auto& c : set->Combinations()) {
            c->name = Numbered("Comb %d.%d", s, c->id + 1);
            c->shortName = Numbered("EC%d.%d", s, c->id + 1);
        }
    }
    for (CMrkConnect* list : {e.GetLEDConnections(), e.GetMarkerConnections()}) {
        for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
            list->SetName(i, Numbered("Connection %d.%d", s, i + 1));
        }
    }
}

int SlotsInUse(bool files)
{
    const auto& inUse = files ? FileSlotInUse : CameraSlotInUse;
    return static_cast<int>(std::count_if(inUse.begin(), inUse.end(), [](uint8_t u) { return u != 0; }));
}

} // namespace

bool MainFrameCore::DuplicateSettings(int origin, bool fromFile)
{
    if (SlotsInUse(fromFile) <= 1) {
        Prompts().ShowMessage("Cannot copy file settings to themselves", PromptButtons::Ok, PromptIcon::Information,
                              "Kestrio Atelion");
        return false;
    }
    SourceEngine* from = Engine(origin);
    if (from == nullptr || !loader_ || !recordWriter_ || !IsTrackingSource(origin) || !IsSourceSlotInUse(origin)) {
        return false;
    }
    const int mode = control_->GetTrackingMode();
    const bool timerRan = playback_->IsPlaybackTimerRunning();
    // The cameras keep delivering, but no frame of theirs is processed while the copy is made.
    std::optional<CameraHold> hold;
    if (!fromFile) {
        hold.emplace(*this);
    }
    if (fromFile) {
        playback_->StopPlaybackTimer();
    } else {
        OnStopFile();
        if (mode != kTrackNone) {
            control_->ApplyTrackingMode(kTrackNone);
        }
        control_->ApplyTrackingMode(mode);
    }
    // The origin's complete settings once, as its recording would carry them.
    DuplicateEnvironment env(arenaParts_);
    {
        platform::ScopedLock g(from->Lock());
        SettingsMemFile file;
        WriteTrackingSourceSettings(*recordWriter_, env, origin, file);
        env.StoreSettingsBlob(origin, file.Bytes());
    }
    std::vector<int> targets;
    for (int t = 0; t < std::min(sourceCount_, kMaxSources); ++t) {
        // The photometry source takes the copy too: the origin's zones become its fibres.
        if (t != origin && Engine(t) != nullptr && IsSourceSlotInUse(t)) {
            targets.push_back(t);
        }
    }
    loader_->Host().AttachEventSets();
    SettingsRecordReader& reader = loader_->RecordReader();
    for (const int t : targets) {
        SettingsMemFile file(std::span<const uint8_t>(env.Blob().data(), env.Blob().size()));
        SettingsRecordSet set;
        (void)set.ReadAll(file);
        // The copy is applied as the target's own: its view record names the target.
        for (const auto& record : set.InFileOrder()) {
            if (record->Id() == 1004 && record->Payload().size() >= 4) {
                for (int b = 0; b < 4; ++b) {
                    record->Payload()[static_cast<size_t>(b)] = static_cast<uint8_t>(static_cast<uint32_t>(t) >> (8 * b));
                }
            }
        }
        SourceEngine* e = Engine(t);
        // The target's own items go before the copy arrives, under the locks its frame thread and
        // the global combinations need.
        loader_->ClearSourceItems(t);
        window_->ClearSourcePanes(t);
        reader.Reset();
        reader.recordingVersion = {4, 3, 0, 0};
        loader_->Families().BeginLoad();
        const int result = loader_->Families().ApplySourceRecords(reader, t, set);
        loader_->Families().EndLoad();
        platform::ScopedLock g(e->Lock());
        if (result == 0) {
            if (fromFile) {
                // Files take no per-source combinations: the targets are left without any.
                if (SourceEventSet* events = e->EventSet()) {
                    for (int i = 0; i < static_cast<int>(events->Combinations().size()); ++i) {
                        events->AssignEventOutputLine(i, -1, kKindSourceComb);
                    }
                    events->DeleteAllSourceEventCombs();
                }
            }
            NameCopies(*e, t);
            e->ArenaChanged();
        }
        if (loader_->Host().IsPhotometryCameraSource(t)) {
            e->ApplyArenaToPhotometry();
        }
        KST_LOG(0, "C232", "Source parameters for Source %d have been applied to all available sources", origin + 1);
    }
    KST_LOG(0, "C233", "Tracking parameters for Source %d have been applied to all available sources", origin + 1);
    KST_LOG(0, "C234", "Scene parameters for Source %d have been applied to all available sources", origin + 1);
    KST_LOG(0, "C235", "Sequences parameters for Source %d have been applied to all available sources", origin + 1);
    KST_LOG(0, "C236", "Tracking events parameters for Source %d have been applied to all available sources",
            origin + 1);
    if (!fromFile) {
        KST_LOG(0, "C238", "Combination events parameters for Source %d have been applied to all available sources",
                origin + 1);
    }
    // Every tracker restarts with what it was given.
    control_->ApplyTrackingMode(kTrackNone);
    control_->ApplyTrackingMode(mode);
    if (fromFile) {
        SetRetrackAviMode();
    }
    for (const int t : targets) {
        window_->RedrawSourceView(t);
    }
    window_->RefreshPanes(-1);
    if (store_) {
        (void)store_->SaveOverlaySettingsAndIndex();
    }
    if (fromFile && timerRan) {
        SourceEngine* first = Engine(0);
        double rate = 30.0;
        if (first != nullptr) {
            platform::ScopedLock g(first->Lock());
            rate = first->FilePlayRate();
        }
        playback_->StartPlaybackTimer(rate);
    }
    window_->SourcesChanged();
    return true;
}

bool MainFrameCore::DuplicateFromCamera(int origin) { return DuplicateSettings(origin, false); }

bool MainFrameCore::DuplicateFromFile(int origin) { return DuplicateSettings(origin, true); }

bool MainFrameCore::IsDuplicateMenuEnabled() const
{
    if (VideoConfig != kConfigCameras && VideoConfig != kConfigFiles) {
        return false;
    }
    return SlotsInUse(VideoConfig == kConfigFiles) >= 2;
}

} // namespace kst
