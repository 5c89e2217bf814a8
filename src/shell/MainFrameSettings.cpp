#include <string>

#include "engine/SourceEngine.h"
#include "settings/SettingsFileOrder.h"
#include "shell/EventLink.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"

namespace kst {

bool MainFrameCore::ApplySettingsFile(const std::string& path, std::string& error)
{
    if (!loader_) {
        error = "no video file is open";
        return false;
    }
    // Either form the program writes: the window stores binary files while an experiment is
    // current, so the form is the file's own (its first bytes), not a guess from the command.
    const bool binary = SettingsLoader::IsBinarySettingsFile(path);
    if (!(binary ? loader_->LoadBinarySettings(path, false) : loader_->LoadTextSettings(path, false))) {
        error = "the settings file \"" + path + "\" was not applied (see the log)";
        return false;
    }
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* e = Engine(i);
        platform::ScopedLock g(e->Lock());
        // The files are tracked again (or replayed) as the run asked, whatever the settings say.
        ApplyResultOptions(*e);
        // A file plays at its own rate; a camera keeps the rate the settings gave it.
        if (e->sourceKind != kSourceCamera) {
            e->SetNominalFrameRate(e->fileFrameRate);
        }
    }
    // The windows show what the file brought, as after a load from the File menu.
    window_->RefreshPanes(-1);
    return true;
}

bool MainFrameCore::ApplyRecordedSettings(std::string& error)
{
    if (!loader_) {
        error = "no video file is open";
        return false;
    }
    bool all = true;
    for (int i = 0; i < sourceCount_; ++i) {
        SourceEngine* source = Engine(i);
        std::string file;
        if (source != nullptr) {
            platform::ScopedLock g(source->Lock());
            file = source->videoFilePath;
        }
        std::string message;
        const SettingsLoader::RecordingSettings r = loader_->ApplyRecordingSettings(i, file, message);
        if (r == SettingsLoader::RecordingSettings::Applied) {
            // The recording's own folder is where it was made: this program records into its own.
            ApplyRecordingFolder();
            UpdateMetr3DPoints(i);
            continue;
        }
        if (r == SettingsLoader::RecordingSettings::NotOurs) {
            continue;
        }
        all = false;
        error += (error.empty() ? "" : "; ") + ("source " + std::to_string(i + 1) + ": " + message);
    }
    return all;
}

bool MainFrameCore::WriteSettingsFile(const std::string& path, std::string& error)
{
    if (!loader_) {
        error = "no video file is open";
        return false;
    }
    const platform::FileResult written = WriteWholeTextFile(path, TextFileOrder(loader_->Layout()), loader_->TextWriter());
    if (!written) {
        error = written.message();
        return false;
    }
    // A captured or loaded background belongs to the set-up: it goes beside the file, where
    // applying the file takes it back.
    if (store_) {
        store_->StoreBackgroundImages(path);
    }
    return true;
}

OverlaySave MainFrameCore::UpdateOverlaySettingsBlock(uint16_t id, int32_t a, int32_t b, int32_t c)
{
    if (!store_) return OverlaySave::NotSaved;
    return store_->UpdateOverlaySettingsBlock(id, a, b, c);
}

} // namespace kst
