#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiments/extractor/ExtractRows.h"
#include "platform/SafeFiles.h"
#include "platform/Thread.h"

namespace kst {

class ExtractRecording;

// How an export ended.
struct ExtractExportResult {
    enum class Status { Done, Stopped, Failed };
    Status status = Status::Done;
    int64_t rows = 0;    // rows in the file
    std::string message; // Failed: the coded text for the user (also logged)
};

// What the Extractor says when a target cannot be written (C995).
extern const char* const kExtractCannotWriteText;
// A file the user made read-only is never replaced by an export: its mode bits decide, not
// whether this process could write it (a tool run as root could write anything).
platform::FileResult CheckExtractTarget(const std::string& path);

// One data or DVT export of a recording: the file is written beside the video through a temporary
// file, one line per frame with CR LF line ends, on a worker thread or on the calling thread. Every
// write is checked; a write that fails (a full disk) ends the export with an error and leaves any
// earlier file of that name as it was. Stop ends the export after the row being written: the file
// then holds the header and every complete row, and is kept.
//
// The export owns copies of everything it reads besides the recording, which nobody else reads while
// it runs. Callbacks come from the thread that runs the export.
class ExtractExport {
public:
    struct Callbacks {
        // After every 100th row: the progress bar's value, the integer part of n x 100 / frames with
        // n the index of the frame just written.
        std::function<void(int percent)> progress;
        std::function<void(const ExtractExportResult&)> finished;
    };

    // A data file of the chosen items, or a DVT file.
    static std::unique_ptr<ExtractExport> ForData(ExtractRecording& recording, std::unique_ptr<CsvRowWriter> rows);
    static std::unique_ptr<ExtractExport> ForDvt(ExtractRecording& recording, std::unique_ptr<DvtRowWriter> rows);
    ~ExtractExport();
    ExtractExport(const ExtractExport&) = delete;
    ExtractExport& operator=(const ExtractExport&) = delete;

    // Creates the file's temporary beside path and writes the data file's header. Failure: the
    // reason; nothing is created.
    platform::FileResult Begin(const std::string& path);
    // Runs the rows on a worker thread named "extract"; false when the thread cannot be started.
    bool Start(Callbacks callbacks);
    // Runs the rows on the calling thread.
    ExtractExportResult Run(const Callbacks& callbacks);
    // Ends a running export after its current row.
    void Stop() { running_.store(false); }
    // 2 or 3 decimals for the rows written from now on (data files).
    void SetDecimals(int decimals) { decimals_.store(decimals == 2 ? 2 : 3); }
    bool IsRunning() const { return running_.load(); }
    // Waits for the worker (after its finished callback).
    void Join() { worker_.Join(); }

private:
    explicit ExtractExport(ExtractRecording& recording) : recording_(recording) {}
    ExtractExportResult WriteRows(const Callbacks& callbacks);
    bool Put(const std::string& line);
    bool Flush();

    ExtractRecording& recording_;
    std::unique_ptr<CsvRowWriter> csv_;
    std::unique_ptr<DvtRowWriter> dvt_;
    platform::ReplacingFileWriter file_;
    std::string buffer_;
    std::atomic<bool> running_{false};
    std::atomic<int> decimals_{2};
    platform::WorkerThread worker_;
};

} // namespace kst
