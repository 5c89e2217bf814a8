/*
 * Writes the settings held by the sources to disk, as a whole file or as one block changed inside
 * an existing binary file. Automatic saves pass a gate on the experiment list, take the overlay's
 * path and end in a block update or a whole write. A whole overlay write picks text or binary
 * form, stores the background images beside the file and leaves it read-only. A block that cannot
 * be updated alone falls back to a whole write. One flag bars whole overlay writes over an
 * existing file while the sources lack its settings.
 */
#include "shell/SettingsStore.h"

#include <cstdio>

#include "engine/SourceEngine.h"
#include "foundation/MorvLog.h"
#include "platform/CLocale.h"
#include "platform/FileAttributes.h"
#include "settings/SettingsFileOrder.h"
#include "shell/SettingsLoader.h"

namespace kst {

const char* OverlaySaveText(OverlaySave outcome)
{
    switch (outcome) {
    case OverlaySave::NotSaved: return "not saved";
    case OverlaySave::Rewritten: return "rewritten in place";
    case OverlaySave::Appended: return "appended";
    case OverlaySave::WholeFile: return "whole file written";
    case OverlaySave::Failed: return "failed";
    }
    return "";
}

SettingsStore::SettingsStore(SettingsLoader& loader) : loader_(loader) {}

platform::FileResult SettingsStore::WriteTextSettings(const std::string& path)
{
    // printf-style output follows the process locale: with a decimal comma, 0.5 would come out as
    // 0,5. The C locale is held until the write has returned.
    platform::ScopedCLocale cLocale;
    return WriteWholeTextFile(path, TextFileOrder(loader_.Layout()), loader_.TextWriter());
}

platform::FileResult SettingsStore::WriteBinarySettings(const std::string& path)
{
    return WriteWholeBinaryFile(path, BinaryFileOrder(loader_.Layout()), loader_.BinaryWriter(), loader_.ChunkIndex());
}

platform::FileResult SettingsStore::StoreSettings(const std::string& path)
{
    const SettingsExperimentList& list = loader_.Experiments();
    // Text is chosen only for a selected experiment older than 4.1.3; with no experiment the form
    // is binary.
    const bool binary = !list.HasCurrentExperiment() || list.IsVersionAtLeast413();
    last_ = binary ? WriteBinarySettings(path) : WriteTextSettings(path);
    if (last_) {
        if (list.HasCurrentExperiment() && list.GetCurrentOverlay() >= 0) {
            const std::string overlay = list.GetCurrentOverlayName();
            loader_.Ui().SetOverlayStatusText("Current Overlay: " + overlay);
            KST_LOG(0, "C116", "Overlay \"%s\" has been saved", overlay.c_str());
        } else {
            KST_LOG(0, "C116", "Settings stored in the file \"%s\"", path.c_str());
        }
        StoreBackgroundImages(path);
    } else {
        KST_LOG(0, "C993", "Settings could not be stored, the previous file is kept: %s", last_.message().c_str());
    }
    // Between writes a settings file is read-only, whether this write went through or not.
    if (platform::PathExists(path)) (void)platform::SetReadOnly(path, true);
    return last_;
}

int SettingsStore::StoreBackgroundImages(const std::string& settingsPath)
{
    int written = 0;
    for (int i = 0; i < loader_.Host().GetActiveSourceCount(); ++i) {
        if (StoreBackgroundImage(settingsPath, i)) ++written;
    }
    return written;
}

bool SettingsStore::StoreBackgroundImage(const std::string& settingsPath, int source)
{
    SourceEngine* e = loader_.Host().GetEngine(source);
    const std::string name = SettingsLoader::MakeBackgroundName(settingsPath, source);
    if (e == nullptr || name.empty()) return false;
    // Taken after the null check and held through the save, so code using the same lock cannot
    // swap the image between the width test and the write.
    platform::ScopedLock guard(e->Lock());
    if (e->GetBackgroundWidth() <= 0) return false; // no image: an older file of the source stays
    return e->SaveBackgroundImage(name);
}

bool SettingsStore::MaySaveOverlay() const
{
    const SettingsExperimentList& list = loader_.Experiments();
    // A save fired during loading could write sources that are only partly filled. Passing this
    // gate also guarantees a current experiment, which the callers need before asking its version.
    return list.HasCurrentExperiment() && !list.IsLoadingSettings() && !list.IsSavingHeld();
}

bool SettingsStore::MayWriteWholeOverlay(const std::string& path) const
{
    // Nothing on disk yet: the sources' settings are the overlay's first.
    if (!SourcesLackOverlay() || !platform::PathExists(path)) return true;
    KST_LOG(0, "C795",
            "The settings of overlay \"%s\" were not loaded into the sources; they are not written over \"%s\"",
            loader_.Experiments().GetCurrentOverlayName().c_str(), path.c_str());
    return false;
}

// Refusal and failure both return before the flag is cleared, so sources that lacked the overlay
// stay marked as lacking it. The index is rebuilt on the same condition by which StoreSettings
// picks binary; the two tests must stay in step, or a text file would be indexed as binary.
OverlaySave SettingsStore::WholeFile(const std::string& path, bool rebuildIndex)
{
    if (!MayWriteWholeOverlay(path)) return OverlaySave::NotSaved;
    if (!StoreSettings(path)) return OverlaySave::Failed;
    // The file now holds what the sources hold.
    sourcesReset_ = false;
    // The index then describes what is on disk, not what was meant to be written.
    if (rebuildIndex && (!loader_.Experiments().HasCurrentExperiment() || loader_.Experiments().IsVersionAtLeast413()))
        BuildChunkIndex(path, loader_.ChunkIndex());
    return OverlaySave::WholeFile;
}

OverlaySave SettingsStore::SaveOverlaySettings()
{
    if (!MaySaveOverlay()) return OverlaySave::NotSaved;
    const std::string path = OverlaySettingsPath(loader_.Experiments());
    if (path.empty()) return OverlaySave::NotSaved;
    return WholeFile(path, false);
}

OverlaySave SettingsStore::SaveOverlaySettingsAndIndex()
{
    if (!MaySaveOverlay()) return OverlaySave::NotSaved;
    const std::string path = OverlaySettingsPath(loader_.Experiments());
    if (path.empty()) return OverlaySave::NotSaved;
    return WholeFile(path, true);
}

OverlaySave SettingsStore::UpdateBlockOf(const std::string& path, bool overlay, bool mpegQuality, uint16_t id,
                                         int32_t a, int32_t b, int32_t c)
{
    // Noted before the update, so lifting and restoring the attribute go together: an existing
    // overlay ends the update read-only, a writable tool file ends it writable.
    const bool existed = platform::PathExists(path);
    // An overlay's file is read-only between writes; another file keeps the attribute it had.
    const bool readOnlyAfter = overlay || (existed && platform::IsReadOnly(path));
    if (existed) (void)platform::SetReadOnly(path, false);
    SettingsBinaryWriter& writer = loader_.BinaryWriter();
    const BlockUpdate outcome = mpegQuality ? writer.UpdateMpegQualityBlock(path) : writer.UpdateBlock(path, id, a, b, c);
    // Restored before the outcome is looked at, so no return below can skip it.
    if (existed) (void)platform::SetReadOnly(path, readOnlyAfter);
    switch (outcome) {
    case BlockUpdate::Rewritten: return OverlaySave::Rewritten;
    case BlockUpdate::Appended: return OverlaySave::Appended;
    case BlockUpdate::NotWritten: return OverlaySave::NotSaved;
    case BlockUpdate::NeedsWholeFile:
    case BlockUpdate::WriteFailed: break;
    }
    // Asked before logging, although WholeFile asks again, so the log does not announce a whole
    // write that is then refused.
    if (overlay && !MayWriteWholeOverlay(path)) return OverlaySave::NotSaved;
    // The change is not lost: the whole file carries it.
    KST_LOG(0, "C711", "Settings block %u of \"%s\" %s; the whole file is written", static_cast<unsigned>(id),
            path.c_str(), outcome == BlockUpdate::WriteFailed ? "could not be written" : "cannot be updated on its own");
    if (overlay) return WholeFile(path, true);
    // Outside an overlay only the binary file is written: no background images, no index rebuild
    // from disk and no look at the reset flag.
    last_ = WriteBinarySettings(path);
    if (!last_) {
        KST_LOG(0, "C993", "Settings could not be stored, the previous file is kept: %s", last_.message().c_str());
        return OverlaySave::Failed;
    }
    return OverlaySave::WholeFile;
}

OverlaySave SettingsStore::UpdateOverlaySettingsBlock(uint16_t id, int32_t a, int32_t b, int32_t c)
{
    if (!MaySaveOverlay()) return OverlaySave::NotSaved;
    // Older experiments keep no index of their file: every change writes it whole.
    if (!loader_.Experiments().IsVersionAtLeast413()) return SaveOverlaySettings();
    const std::string path = OverlaySettingsPath(loader_.Experiments());
    if (path.empty()) return OverlaySave::NotSaved;
    return UpdateBlockOf(path, true, false, id, a, b, c);
}

OverlaySave SettingsStore::SaveGlobalSettingsBlock()
{
    if (!MaySaveOverlay()) return OverlaySave::NotSaved;
    if (!loader_.Experiments().IsVersionAtLeast413()) return SaveOverlaySettings();
    const std::string path = OverlaySettingsPath(loader_.Experiments());
    if (path.empty()) return OverlaySave::NotSaved;
    return UpdateBlockOf(path, true, true, 10095, -1, -1, -1);
}

OverlaySave SettingsStore::UpdateFileBlock(const std::string& path, uint16_t id, int32_t a, int32_t b, int32_t c)
{
    // No experiment gate, since the path comes from the caller. Id 10095 takes the quality update,
    // which ignores a, b and c; any other id, such as 10001, is updated by its own number.
    return UpdateBlockOf(path, false, id == 10095, id, a, b, c);
}

} // namespace kst
