#pragma once
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsCompatibility.h"
#include "settings/SettingsEnvironment.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/EngineRecordsHost.h"
#include "settings/records/SettingsRecordFamilies.h"
#include "shell/SettingsExperiments.h"

namespace kst {

class KST_EventGlobal;

// What the loaders ask of the windows and of the playback control (core to user interface). The
// main frame implements it over its panes and media timer; the command-line tool and the tests
// implement it as no-ops or recorders.
class SettingsLoaderUi : public SettingsUserMessages {
public:
    // The 50 ms playback timer of file sources: stopped for the whole apply of a file.
    virtual void StopPlaybackTimer() = 0;
    virtual void StartPlaybackTimer() = 0;
    // Every source into the tracking mode (the all-sources control restarts the trackers).
    virtual void ApplyTrackingMode(int mode) = 0;
    // The program's factory settings (the start-up load of a missing file).
    virtual void ApplyFactoryDefaults() = 0;
    // The wide status-bar text pane.
    virtual void SetOverlayStatusText(const std::string& text) = 0;
    // The source's panes lost their items (events, combinations, sequences, arena, connections).
    virtual void ClearSourcePanes(int source) = 0;
    // The global combination, input-event and event-statistics panes lost their items.
    virtual void ClearGlobalPanes() = 0;
    // The sources were emptied for a load: the triangulation forgets its points, connections and
    // reconstructed frames, and with calibrationToo the calibration manager starts afresh for the
    // frame size. Loaders without 3D objects have nothing to reset.
    virtual void ResetThreeD(bool /*calibrationToo*/) {}
    // The source's video view redraws its arena layer.
    virtual void RedrawSourceView(int source) = 0;
    // The property windows of the source and the global ones rebuild from the sources.
    virtual void RefreshPanes(int source) = 0;
    // A frame resolution change of one source (-1: every view; camera mode).
    virtual void ChangeFrameResolution(int source, int width, int height, bool keepZones) = 0;
    virtual bool IsVideoViewShown(int source) const = 0;
    // Around applying the settings stored in a video file: windows that show the whole set-up
    // (the 3D property window) empty before and build again after.
    virtual void BeginVideoFileSettings() {}
    virtual void EndVideoFileSettings() {}
    // A settings file or overlay was applied: those windows build again.
    virtual void SettingsApplied() {}
};

// The loaders' window side for tools that load and write settings without windows: nothing to stop,
// redraw or refresh; only the boxes are left to the tool.
class WindowlessLoaderUi : public SettingsLoaderUi {
public:
    void StopPlaybackTimer() override {}
    void StartPlaybackTimer() override {}
    void ApplyTrackingMode(int) override {}
    void ApplyFactoryDefaults() override {}
    void SetOverlayStatusText(const std::string&) override {}
    void ClearSourcePanes(int) override {}
    void ClearGlobalPanes() override {}
    void RedrawSourceView(int) override {}
    void RefreshPanes(int) override {}
    void ChangeFrameResolution(int, int, int, bool) override {}
    bool IsVideoViewShown(int) const override { return false; }
};

// Loads settings into the running sources: text settings files, the record sets of recorded video
// files and the background images beside a settings file. Owns the settings readers and writers of
// every form with every record family registered on them. User-interface thread only.
class SettingsLoader {
public:
    using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

    SettingsLoader(EngineRecordsHost& host, KST_EventGlobal& eventOptions, SettingsLoaderUi& ui);
    virtual ~SettingsLoader() = default;

    // Loads a text settings file: checks its first lines, then checks it only (check-only mode, or
    // an overlay made current for an experiment with sessions) or applies it to the sources. True
    // when applied (or the check passed). The current settings path becomes the file only after a
    // successful apply. A missing file at start-up applies the factory defaults; later it changes
    // nothing.
    //
    // Every load refuses, with a box and a log entry and before anything changes, a path that is
    // there but is no regular file (a FIFO, a device, a folder) and a file that names more sources
    // or a larger frame than any the program runs. A file that ends or is damaged inside a block
    // is applied up to that block and reported (box and log entry, result false, no current path).
    bool LoadTextSettings(const std::string& path, bool startup);
    // Applies an open text file positioned after block 1000 (source count capped, tracking mode).
    // False when the file ended inside a block (the blocks before it were applied).
    bool ApplyTextSettings(std::FILE* file, int sourceCount, int trackingMode);

    // The binary twin of LoadTextSettings (overlays of experiments and the program's own settings
    // files): header and common block checked, then checked only or applied with the same rules.
    // After an apply the block index describes the file, for single-block updates.
    bool LoadBinarySettings(const std::string& path, bool startup);
    // Applies an open binary file positioned after block 10000. False when reading stopped at a
    // damaged or unknown block (the blocks before it were applied).
    bool ApplyBinarySettings(std::FILE* file, int sourceCount, int trackingMode);
    // The reduced apply of an overlay's tracking settings: sources emptied and every block read.
    bool ApplyBinaryTrackingSettings(std::FILE* file, int sourceCount, int trackingMode);
    // Reads an overlay again without its 3D records and input events (an overlay made from another
    // experiment's overlay); the mode is applied as stored. False when the file does not open.
    bool ReapplyOverlayTrackingSettings(const std::string& path);
    // The settings of the selected experiment's current overlay (its master overlay from version
    // 4.1.2 on), when the file exists; nothing without a selected experiment.
    bool LoadCurrentOverlaySettings(bool startup);
    // A settings file for the sources, read in the form its header announces (text or binary),
    // whatever the selected experiment keeps; a file that announces neither is handed to the loader
    // of the experiment's form (binary from version 4.1.3 on, text before and without one), which
    // refuses it with its own words.
    bool LoadSettingsFile(const std::string& path, bool startup);
    // True when the file starts like a binary settings file.
    static bool IsBinarySettingsFile(const std::string& path);
    // The apply steps of a load on an open stream whose header was accepted (from its start):
    // playback stopped, common block, sources emptied, every block, frame size, background images
    // beside path (none for an empty path), playback restarted. The current path is not changed.
    // False when the stream ended or was damaged inside a block (LastStop of its reader says where).
    bool ApplyTextStream(std::FILE* file, const std::string& path, bool startup);
    bool ApplyBinaryStream(std::FILE* file, const std::string& path, bool startup);

    // Why the last LoadTextSettings / LoadBinarySettings did not load the whole file (the text of
    // its box or log entry, naming the file); empty after a whole load.
    const std::string& LastProblem() const { return lastProblem_; }
    // Whether the last load changed the sources (it began to apply the file), whole or in part.
    bool LastLoadChangedSources() const { return sourcesChanged_; }

    // Applies the settings record set of a video file opened on the source, recorded by the program
    // version given. False, with nothing cleared, for a set of another source or of none, and for a
    // video that carries no settings of this program.
    bool ApplyVideoFileSettings(int source, const SettingsRecordSet& set, const std::array<int, 4>& version);

    // Empties sources 0..n-1 (and the global combinations and input events) before a load.
    void ResetSourceSettings(int sourceCount, bool reset3D);
    void ResetOneSourceSettings(int source);

    // The background image file of a source beside a settings file: the path without its last five
    // characters, the source number from 1 and ".vqbg"; empty for an empty path.
    static std::string MakeBackgroundName(const std::string& settingsPath, int source);
    // Loads a background image for a binary overlay: the stored size is compared unless the
    // selected experiment is an older one; without a selected experiment it is always compared.
    bool LoadOverlayBackground(int source, const std::string& name);

    // 0 when the set may be applied to the source, 1 when it was recorded on another source, 2 when
    // it names none. File sources while the experiment list views sessions as recorded are not
    // compared.
    int CheckRecordingSource(int source, const SettingsRecordSet& set) const;

    // Whether a recording opened on the source may stay there: the photometry camera source takes
    // only recordings of the photometry source, the first tracking source only recordings of a
    // tracking source (when the file carries the program's own chunks). False with a box (or,
    // for a set that tells nothing, without); set may be null (no settings in the file).
    bool CheckFileMatchesSource(int source, const SettingsRecordSet* set, bool ownFormat);

    enum class RecordingSettings {
        Applied,
        NotOurs,    // the file carries no settings of this program: the source keeps its set-up
        Refused,    // recorded on another source, naming none, or not from this kind of source;
                    // nothing was changed
        Unreadable, // the file cannot be opened as a recording
    };
    // The settings stored in the recording at videoPath (the file open on the source) applied to
    // the source: read when the file is opened, checked against the source, then applied.
    // message receives what the user was told (the box of a refusal, the reason a file cannot be read).
    RecordingSettings ApplyRecordingSettings(int source, const std::string& videoPath, std::string& message);

    // Process-wide check-only switch of the new-experiment and overlay dialogs.
    bool checkOnly = false;
    std::string currentPath;
    // The experiment list until the experiment database installs its own.
    StandInExperimentList experiment;
    void SetExperimentList(SettingsExperimentList* list) { experiments_ = list != nullptr ? list : &experiment; }
    SettingsExperimentList& Experiments() { return *experiments_; }
    SettingsCompatibility& Compatibility() { return compatibility_; }
    SettingsLoaderUi& Ui() { return ui_; }

    EngineRecordsHost& Host() { return host_; }
    SettingsRecordFamilies& Families() { return families_; }
    SettingsTextReader& TextReader() { return textReader_; }
    SettingsTextWriter& TextWriter() { return textWriter_; }
    SettingsBinaryReader& BinaryReader() { return binaryReader_; }
    SettingsBinaryWriter& BinaryWriter() { return binaryWriter_; }
    SettingsRecordWriter& RecordWriter() { return recordWriter_; }
    SettingsRecordReader& RecordReader() { return recordReader_; }
    SettingsChunkIndex& ChunkIndex() { return index_; }
    const SettingsLayoutQuery& Layout() const { return layout_; }
    EngineSettingsEnvironment& Environment() { return environment_; }

    // Removes a source's connections, events, per-source combinations, sequences and arena before
    // other settings arrive, their output lines back in the pool; every source's lock is held.
    void ClearSourceItems(int source);

protected:
    // Opens a settings file for reading (null handle when it cannot be opened).
    virtual FileHandle OpenTextFile(const std::string& path);
    virtual FileHandle OpenBinaryFile(const std::string& path);

private:
    // The part after the source checks, with the 3D property window emptied around it.
    bool ApplyCheckedVideoFileSettings(int source, const SettingsRecordSet& set, const std::array<int, 4>& version);
    void ClearSource(int source);
    void ClearGlobalItems();
    void Refuse(const std::string& text);
    // Opens the checked file again and applies it in its form; the current path becomes the file
    // only when it was read whole.
    bool ApplyFile(const std::string& path, bool startup, bool binary);
    // True (after its box and log entry) when the path is there but cannot be read as a settings
    // file; false for a readable or a missing file.
    bool RefuseUnreadable(const std::string& path);
    // True (after its box and log entry) when the file names a source count or a frame size beyond
    // what the program runs.
    bool RefuseNamedSizes(std::FILE* file, const std::string& path, bool binary);
    void ReportPartialLoad(const std::string& path, const std::string& where);
    // Frame-size reconciliation of both forms; true when an arena was rescaled.
    bool ReconcileFrameSize(int sourceCount, int width, int height);
    void ApplyBackgroundImages(const std::string& path, int sourceCount, bool binary);
    void ShowOverlayStatus();
    void LogLoaded(const std::string& path, bool startup);
    void SyncEnvironment();
    void EnableDynamicZoneObjects(int source);
    void FinishSource(int source);
    void WarnOutputsIgnored();

    EngineRecordsHost& host_;
    SettingsLoaderUi& ui_;
    EngineVisualizationAccess visualization_;
    EngineSettingsEnvironment environment_;
    EngineSettingsLayout layout_;
    SettingsChunkIndex index_;
    SettingsTextReader textReader_;
    SettingsTextWriter textWriter_;
    SettingsBinaryReader binaryReader_;
    SettingsBinaryWriter binaryWriter_;
    SettingsRecordWriter recordWriter_;
    SettingsRecordReader recordReader_;
    SettingsCompatibility compatibility_;
    SettingsRecordFamilies families_;
    SettingsExperimentList* experiments_ = nullptr;
    std::string lastRefusal_;
    std::string lastProblem_;
    bool sourcesChanged_ = false;
};

} // namespace kst
