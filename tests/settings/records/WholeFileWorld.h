/*
 * Builds a settings environment for tests from real engines and process-wide state, and keeps what
 * the loader asks of its user interface as plain strings. The world's constructor fills the source
 * slots and globals, then puts a records host over them and a loader over the host; tests drive
 * the loader and read back engines, event sets and the call list. The slots, SourceCount,
 * VideoConfig and the arenas service are shared globals, so two worlds must not be alive at once:
 * the first to go would take that state from the other.
 */
#pragma once
// The settings machinery of the running program over real source slots and engines: the slots,
// the records host, every record family on the readers and writers of each form, and a loader
// whose user-interface side records what it was asked.

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/ZonesArena.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventGlobal.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/SettingsLoader.h"

namespace kst::test {

// Each command becomes one string, appended in call order, so a test can match exact text such as
// "mode 4" or "redraw 0" and also check what came first or last. The second argument of ShowError
// and the last flag of ChangeFrameResolution are dropped.
class RecordingLoaderUi : public SettingsLoaderUi {
public:
    void ShowWarning(const std::string& text) override { Add("warning " + text); }
    void ShowError(const std::string& text, const std::string&) override { Add("error " + text); }
    void StopPlaybackTimer() override { Add("stop timer"); }
    void StartPlaybackTimer() override { Add("start timer"); }
    void ApplyTrackingMode(int mode) override { Add("mode " + std::to_string(mode)); }
    void ApplyFactoryDefaults() override { Add("factory defaults"); }
    void SetOverlayStatusText(const std::string& text) override { Add("status " + text); }
    void ClearSourcePanes(int source) override { Add("clear panes " + std::to_string(source)); }
    void ClearGlobalPanes() override { Add("clear global panes"); }
    void RedrawSourceView(int source) override { Add("redraw " + std::to_string(source)); }
    void RefreshPanes(int source) override { Add("refresh " + std::to_string(source)); }
    void ChangeFrameResolution(int source, int w, int h, bool) override
    {
        Add("resolution " + std::to_string(source) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    // A question rather than a command, so it leaves no entry in the call list.
    bool IsVideoViewShown(int) const override { return false; }

    bool Has(const std::string& call) const
    {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
    bool HasPrefix(const std::string& prefix) const
    {
        // Searching backwards from position 0 can match only at the start of the string, so this
        // is a starts-with test.
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
    void Add(const std::string& c) { calls.push_back(c); }
    std::vector<std::string> calls;
};

// Slots 0..sources-1 hold file sources with engines of the given frame size and an empty arena.
class EngineWorld {
public:
    explicit EngineWorld(int sources = 1, int width = 640, int height = 480)
    {
        outputs.Attach(std::make_unique<SimulatedLineDriver>());
        // The service gets a bare pointer to a member of this world, which is why the destructor
        // clears it again.
        Services().arenas = &arenas;
        SourceCount = sources;
        VideoConfig = kConfigFiles;
        for (int i = 0; i < sources; ++i) {
            CreateSourceSlot(i, 0, 0, width, height);
            EngineOf(i)->CreateArena();
            FileSlotInUse[static_cast<size_t>(i)] = 1;
        }
        host = std::make_unique<EngineRecordsHost>(global);
        loader = std::make_unique<SettingsLoader>(*host, options, ui);
    }
    ~EngineWorld()
    {
        // Taken down in the reverse of the building order: the loader was built over the host, and
        // the host reaches into the sources, so both go before the slots are destroyed.
        loader.reset();
        host->DetachEventSets();
        host.reset();
        DestroyAllSourceSlots();
        // The globals return to fixed empty values, not to whatever they held before this world.
        FileSlotInUse.fill(0);
        Services().arenas = nullptr;
        SourceCount = 0;
        VideoConfig = kConfigNone;
    }
    EngineWorld(const EngineWorld&) = delete;
    EngineWorld& operator=(const EngineWorld&) = delete;

    SourceEngine& Engine(int i) { return *EngineOf(i); }
    KST_Arena* Arena(int i) { return host->GetArena(i); }
    SourceEventSet& Events(int i) { return *host->GetEventSet(i); }

    ZonesArenaFactory arenas;
    // Must stay declared before global, whose initialiser takes a reference to it.
    DigitalOutputs outputs;
    GlobalEvents global{outputs};
    KST_EventGlobal options;
    RecordingLoaderUi ui;
    std::unique_ptr<EngineRecordsHost> host;
    std::unique_ptr<SettingsLoader> loader;
};

} // namespace kst::test
