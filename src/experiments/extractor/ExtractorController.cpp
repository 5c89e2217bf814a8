/*
 * Carries out the Extractor's commands: it opens a recording, proposes file names, writes the
 * settings text at once and runs the data and DVT exports on a worker. A successful Open must come
 * before any export, since it supplies the recording and the names. Starting an export checks the
 * name, creates the export object, opens the target and launches the worker, and a failure on the
 * way drops the object again. That object doubles as the busy mark: while it exists, no other
 * export or settings extraction begins, until FinishExport or Cancel joins the worker and frees
 * it.
 */
#include "experiments/extractor/ExtractorController.h"
#include "experiments/extractor/ExtractExport.h"

#include "experiments/extractor/ExtractItems.h"
#include "experiments/extractor/ExtractRecording.h"
#include "foundation/FileChecks.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/FileAttributes.h"

namespace kst {

namespace {

const char* const kCannotWrite = kExtractCannotWriteText;

// The part of a path after its last folder separator.
size_t NameStart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the extension's dot in the last path component, npos without one.
size_t ExtensionDot(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "/a.b/clip" has no extension.
    return dot == std::string::npos || dot < NameStart(path) ? std::string::npos : dot;
}

} // namespace

std::string ExtractBaseName(const std::string& videoPath)
{
    // "/v/run.avi" gives "/v/run", from which Open makes "/v/runSet.txt" and "/v/runDat.csv".
    const size_t dot = ExtensionDot(videoPath);
    return dot == std::string::npos ? videoPath : videoPath.substr(0, dot);
}

std::string DvtNameForDataName(const std::string& dataName)
{
    if (dataName.empty()) {
        return {};
    }
    const size_t dot = ExtensionDot(dataName);
    // The cut keeps the dot, so both "runDat.csv" and "runDat" end up as "runDat.dvt".
    return (dot == std::string::npos ? dataName + "." : dataName.substr(0, dot + 1)) + "dvt";
}

ExtractorController::ExtractorController(UserPrompts& prompts) : prompts_(prompts) {}

// The worker reads the recording this object owns, so it must have ended before the members are
// destroyed.
ExtractorController::~ExtractorController() { Cancel(); }

void ExtractorController::Cancel()
{
    if (export_) {
        // Stop only asks the worker to end; Join waits until it has. Freeing the export before
        // that would take it away from a running worker.
        export_->Stop();
        export_->Join();
        export_.reset();
    }
}

bool ExtractorController::CheckSource(const ExtractSource& source, UserPrompts& prompts)
{
    if (source.index >= 0 && source.playsFile) {
        return true;
    }
    prompts.ShowMessage("C763 The Extractor works on a recorded video file. Please open one in a source first.",
                        PromptButtons::Ok, PromptIcon::Warning);
    return false;
}

bool ExtractorController::Open(const ExtractSource& source)
{
    source_ = source;
    // Cleared before any check, so that a failed open leaves no items or recording of the previous
    // source. The file names change only on success.
    available_.clear();
    recording_.reset();
    if (source.index < 0 || !source.playsFile || source.videoPath.empty()) {
        return false;
    }
    std::string error;
    recording_ = ExtractRecording::Open(source.videoPath, error);
    if (!recording_) {
        KST_LOG(0, "C764", "Extractor: %s", error.c_str());
        return false;
    }
    const std::string base = ExtractBaseName(source.videoPath);
    SetSettingsName(base + "Set.txt");
    SetDataName(base + "Dat.csv");
    // A null pointer tells the item list that the file has no per-frame data.
    available_ = AvailableItems(source.index, source.trackingMode,
                                recording_->HasSideData() ? &recording_->SideData() : nullptr, recording_->Settings());
    return true;
}

bool ExtractorController::CanExtractSettings() const { return recording_ && recording_->IsProgramFile(); }

void ExtractorController::SetDataName(std::string name)
{
    // The DVT name must be made first, because the move leaves name without a dependable value.
    dvtName_ = DvtNameForDataName(name);
    dataName_ = std::move(name);
}

bool ExtractorController::CheckTarget(const std::string& name)
{
    if (name.empty() || name.back() == '/') {
        prompts_.ShowMessage("Bad file name.", PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    // Any answer other than Yes counts as a refusal, and the question is asked only when there is
    // a file to lose.
    if (FileExists(name) &&
        prompts_.ShowMessage("File exists already. Replace?", PromptButtons::YesNo, PromptIcon::Question) !=
            PromptAnswer::Yes) {
        return false;
    }
    return true;
}

void ExtractorController::ReportCannotWrite(const platform::FileResult& why)
{
    // The user sees the general text; the particular reason goes to the log only.
    prompts_.ShowMessage(std::string("C995 ") + kCannotWrite, PromptButtons::Ok, PromptIcon::Warning);
    MorvLog::Instance().LogAt("ExtractDialog", __LINE__, 0, "C995", "%s", kCannotWrite);
    KST_LOG(1, "C765", "Extractor target %s", why.message().c_str());
}

bool ExtractorController::Writable(const std::string& name)
{
    // A read-only file is one the user keeps: it is reported, not replaced.
    if (platform::FileResult target = CheckExtractTarget(name); !target) {
        ReportCannotWrite(target);
        return false;
    }
    return true;
}

bool ExtractorController::Begin(const std::string& name)
{
    if (!Writable(name)) {
        // The callers have already created the export, so it has to be dropped on each failure. If
        // it stayed, IsExporting would remain true and block further exports.
        export_.reset();
        return false;
    }
    const platform::FileResult opened = export_->Begin(name);
    if (!opened) {
        export_.reset();
        ReportCannotWrite(opened);
        return false;
    }
    return true;
}

bool ExtractorController::ExtractSettings()
{
    // The tests run from left to right: the user is asked about replacing a file only when an
    // extraction is possible at all, and write access is tried after the answer.
    if (!CanExtractSettings() || IsExporting() || !CheckTarget(settingsName_) || !Writable(settingsName_)) {
        return false;
    }
    settingsExporter_.SetVersion(recording_->Version());
    // The view decides whether the exporter writes the MMF blocks, which belong to view 0.
    const int view = extract_records::ReadViewInfo(recording_->Settings()).view;
    const platform::FileResult written =
        WriteSettingsTextFile(settingsName_, settingsExporter_, recording_->Settings(), view);
    if (!written) {
        ReportCannotWrite(written);
        return false;
    }
    return true;
}

bool ExtractorController::Launch(ExtractExport::Callbacks callbacks)
{
    if (!export_->Start(std::move(callbacks))) {
        export_.reset();
        prompts_.ShowMessage("C766 The export cannot be started.", PromptButtons::Ok, PromptIcon::Error);
        return false;
    }
    return true;
}

bool ExtractorController::StartData(std::vector<ExtractDataItem> chosen, int decimals,
                                    ExtractExport::Callbacks callbacks)
{
    if (!recording_ || IsExporting() || chosen.empty() || !CheckTarget(dataName_)) {
        return false;
    }
    export_ = ExtractExport::ForData(*recording_,
                                     std::make_unique<CsvRowWriter>(std::move(chosen), source_.units, recording_->Version(),
                                                                    recording_->Settings(), recording_->HasSideData()));
    // Set before the worker starts, so that the first row already has the chosen number of
    // decimals.
    export_->SetDecimals(decimals);
    return Begin(dataName_) && Launch(std::move(callbacks));
}

bool ExtractorController::StartDvt(ExtractExport::Callbacks callbacks)
{
    if (!recording_ || IsExporting() || !CheckTarget(dvtName_)) {
        return false;
    }
    export_ = ExtractExport::ForDvt(
        *recording_, std::make_unique<DvtRowWriter>(source_.trackingMode, source_.coordScale, recording_->Settings()));
    return Begin(dvtName_) && Launch(std::move(callbacks));
}

void ExtractorController::Stop()
{
    if (export_) {
        // The export object stays until FinishExport, so IsExporting remains true while the worker
        // winds down.
        export_->Stop();
    }
}

void ExtractorController::SetDecimals(int decimals)
{
    if (export_) {
        export_->SetDecimals(decimals);
    }
}

bool ExtractorController::IsExporting() const { return export_ != nullptr; }

void ExtractorController::FinishExport(const ExtractExportResult& result)
{
    if (export_) {
        // The worker is joined and the export freed before the message appears, so the controller
        // is already idle while the user reads it.
        export_->Join();
        export_.reset();
    }
    if (result.status == ExtractExportResult::Status::Failed) {
        prompts_.ShowMessage(result.message, PromptButtons::Ok, PromptIcon::Warning);
    }
}

} // namespace kst
