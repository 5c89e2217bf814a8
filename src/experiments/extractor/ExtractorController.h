#pragma once
#include <memory>
#include <string>
#include <vector>

#include "experiments/extractor/ExtractDataItem.h"
#include "experiments/extractor/ExtractExport.h"
#include "experiments/extractor/ExtractSource.h"
#include "experiments/extractor/SettingsTextExporter.h"

namespace kst {

class ExtractRecording;
class UserPrompts;

// The names the Extractor proposes beside a video file: the path without its extension, then
// "Set.txt", "Dat.csv" and "Dat.dvt". A path without an extension keeps its whole name.
std::string ExtractBaseName(const std::string& videoPath);
// The DVT name that goes with a data file name: its extension replaced by "dvt" (added when the
// name has none); empty for an empty name.
std::string DvtNameForDataName(const std::string& dataName);

// What the Extractor dialog does, without its window: the source's recording and its available
// items, the three file names, the settings export and the data and DVT exports with their checks
// and messages. Questions and warnings go through the prompts; the dialog is a thin driver over it.
// All calls come from the user-interface thread; the export callbacks come from the worker.
class ExtractorController {
public:
    explicit ExtractorController(UserPrompts& prompts);
    ~ExtractorController();
    ExtractorController(const ExtractorController&) = delete;
    ExtractorController& operator=(const ExtractorController&) = delete;

    // The command's check: false, with a message, when no file source is active.
    static bool CheckSource(const ExtractSource& source, UserPrompts& prompts);

    // Reads the source's recording and proposes the names. False (and nothing to offer) when the
    // source plays no file or the file cannot be read.
    bool Open(const ExtractSource& source);
    const ExtractSource& Source() const { return source_; }
    const std::vector<ExtractListEntry>& Available() const { return available_; }
    // The source plays a video file of the program, the only kind that holds settings records.
    bool CanExtractSettings() const;

    const std::string& SettingsName() const { return settingsName_; }
    const std::string& DataName() const { return dataName_; }
    const std::string& DvtName() const { return dvtName_; }
    void SetSettingsName(std::string name) { settingsName_ = std::move(name); }
    // Also sets the DVT name.
    void SetDataName(std::string name);

    // "Extract Settings": the recording's settings records as a settings text file, at once. False
    // when nothing was written (a refused name, a file that cannot be written).
    bool ExtractSettings();
    // The data and DVT buttons: start a worker and return; false when nothing was started (a
    // refused name, a file that cannot be written, an export already running).
    bool StartData(std::vector<ExtractDataItem> chosen, int decimals, ExtractExport::Callbacks callbacks);
    bool StartDvt(ExtractExport::Callbacks callbacks);
    void Stop();
    // Ends a running export and waits for its worker, without any message (the window is closing).
    void Cancel();
    void SetDecimals(int decimals);
    bool IsExporting() const;
    // The end of an export, on the user-interface thread: the worker is joined and a failure shown.
    void FinishExport(const ExtractExportResult& result);

private:
    bool CheckTarget(const std::string& name);
    bool Writable(const std::string& name);
    void ReportCannotWrite(const platform::FileResult& why);
    bool Begin(const std::string& name);
    bool Launch(ExtractExport::Callbacks callbacks);

    UserPrompts& prompts_;
    ExtractSource source_;
    std::unique_ptr<ExtractRecording> recording_;
    std::vector<ExtractListEntry> available_;
    std::string settingsName_, dataName_, dvtName_;
    std::unique_ptr<ExtractExport> export_;
    SettingsTextExporter settingsExporter_;
};

} // namespace kst
