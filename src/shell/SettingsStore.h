#pragma once
#include <cstdint>
#include <string>

#include "platform/FileResult.h"
#include "settings/SettingsBinaryWriter.h"

namespace kst {

class SettingsLoader;

// What an automatic save into the current overlay did.
enum class OverlaySave {
    NotSaved,  // no experiment, saving held, no overlay file to update, or a block without a writer
    Rewritten, // the block's struct was rewritten in place
    Appended,  // the block was added at the end of the file
    WholeFile, // the whole settings file was written (an older experiment, or the block could not be
               // updated on its own)
    Failed,    // the whole file could not be written; the previous file is unchanged
};
const char* OverlaySaveText(OverlaySave outcome);

// Writes the sources' settings: whole text and binary settings files, the background images beside
// them, and single changed blocks of the current overlay's binary file. Every whole file replaces
// the previous one only once it is completely on disk; a failure keeps the previous file as it was
// and is logged with the path and the system's reason. User-interface thread only.
class SettingsStore {
public:
    explicit SettingsStore(SettingsLoader& loader);

    // The whole file in the order of its form; the binary one leaves the block index describing it.
    platform::FileResult WriteTextSettings(const std::string& path);
    platform::FileResult WriteBinarySettings(const std::string& path);
    // The complete settings at path: binary, or text for an experiment older than 4.1.3; the
    // background images beside it; the file is read-only afterwards (also when the write failed
    // and the previous file stays). Logs C116 when stored, C993 when not.
    platform::FileResult StoreSettings(const std::string& path);
    // One image file per source below the active-source count whose tracker holds a background.
    // Gives the number written.
    int StoreBackgroundImages(const std::string& settingsPath);
    bool StoreBackgroundImage(const std::string& settingsPath, int source);

    // Automatic saves into the selected experiment's current overlay. Each does nothing (and gives
    // NotSaved) while no experiment is selected or the experiment list holds saving.
    // The whole overlay settings file.
    OverlaySave SaveOverlaySettings();
    // The whole file, then the block index built from what is on disk.
    OverlaySave SaveOverlaySettingsAndIndex();
    // One changed block, rewritten in place or appended; the whole file instead for experiments
    // older than 4.1.3, and whenever the block cannot be updated on its own (its size changed, it
    // is never appended, the file ends in a block the reader stops at, a write failed). The file's
    // read-only attribute is cleared for the update and set again on every path.
    OverlaySave UpdateOverlaySettingsBlock(uint16_t id, int32_t a = -1, int32_t b = -1, int32_t c = -1);
    // The video-quality setting (10095, or an older 10001 the file holds).
    OverlaySave SaveGlobalSettingsBlock();
    // The same update of a binary settings file that is not an experiment's overlay (the tools):
    // in place, appended, or the whole file written when the block cannot be updated on its own.
    OverlaySave UpdateFileBlock(const std::string& path, uint16_t id, int32_t a, int32_t b, int32_t c);

    // The sources were given settings that are not the current overlay's (their defaults when an
    // experiment was opened or the factory settings applied, a recording's own, viewed as
    // recorded): until the overlay (or a settings file applied as its settings) is loaded into
    // them again, a whole-file save would write those over it, and is refused.
    void NoteSourcesReset() { sourcesReset_ = true; }
    void NoteOverlayLoaded() { sourcesReset_ = false; }
    bool SourcesLackOverlay() const { return sourcesReset_; }

    // The outcome of the last store (for the tools and the status line).
    const platform::FileResult& LastResult() const { return last_; }

private:
    bool MaySaveOverlay() const;
    // A whole write of the overlay's file at path; refused (and logged) while the sources lack it.
    bool MayWriteWholeOverlay(const std::string& path) const;
    // Read-only lifted around the update and set again afterwards; the whole file when needed.
    OverlaySave UpdateBlockOf(const std::string& path, bool overlay, bool mpegQuality, uint16_t id, int32_t a,
                              int32_t b, int32_t c);
    OverlaySave WholeFile(const std::string& path, bool rebuildIndex);

    SettingsLoader& loader_;
    platform::FileResult last_ = platform::FileResult::Ok();
    bool sourcesReset_ = false;
};

} // namespace kst
