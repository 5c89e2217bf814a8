/*
 * Writes through a SettingsStore when a loader is given; otherwise a chain of local objects ends
 * in a temporary loader, whose layout, writer and chunk index feed the write and whose messages go
 * to stderr.
 */
#include "shell/FactorySettingsFile.h"

#include <cstdio>

#include "equipment/DigitalOutputs.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventGlobal.h"
#include "settings/SettingsFileOrder.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"

namespace kst {

namespace {
// A loader that applies nothing to windows: only its writers are used.
class QuietLoaderUi final : public WindowlessLoaderUi {
public:
    void ShowWarning(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowError(const std::string& text, const std::string&) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};
} // namespace

bool WriteBinarySettingsFile(const std::string& path, SettingsLoader* loader)
{
    if (loader != nullptr) {
        return SettingsStore(*loader).WriteBinarySettings(path).ok();
    }
    DigitalOutputs outputs;
    GlobalEvents global(outputs);
    KST_EventGlobal eventOptions;
    EngineRecordsHost host(global);
    QuietLoaderUi ui;
    SettingsLoader own(host, eventOptions, ui);
    const bool ok =
        WriteWholeBinaryFile(path, BinaryFileOrder(own.Layout()), own.BinaryWriter(), own.ChunkIndex()).ok();
    // The result is held in ok so that the event sets are detached after a failed write too, while
    // global and outputs, declared before host, still exist.
    host.DetachEventSets();
    return ok;
}

} // namespace kst
