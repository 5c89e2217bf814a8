/*
 * Turns the frames of a recording into text lines, gathers them in a buffer and passes that in
 * chunks to a writer that replaces the target only on commit. Begin opens the target and queues
 * the header; Start or Run then takes the same path through WriteRows, which ends by committing.
 * The flag running_ links the threads: Begin sets it, Stop clears it, and the row loop reads it
 * before each frame.
 */
#include "experiments/extractor/ExtractExport.h"

#include "experiments/extractor/ExtractRecording.h"
#include "foundation/MorvLog.h"
#include "platform/FileAttributes.h"
#include "platform/NumberText.h"

namespace kst {

namespace {

constexpr size_t kWriteChunk = 64 * 1024;
constexpr int64_t kProgressRows = 100;

} // namespace

const char* const kExtractCannotWriteText =
    "Cannot write to the file. The file might be opened by other application. Please close the file first.";

platform::FileResult CheckExtractTarget(const std::string& path)
{
    if (platform::IsReadOnly(path)) return platform::FileResult::Fail(path + ": read-only");
    return platform::FileResult::Ok();
}

// ForData and ForDvt each set just one of csv_ and dvt_; WriteRows relies on this when it takes a
// null csv_ to mean a DVT export.
std::unique_ptr<ExtractExport> ExtractExport::ForData(ExtractRecording& recording, std::unique_ptr<CsvRowWriter> rows)
{
    std::unique_ptr<ExtractExport> e(new ExtractExport(recording));
    e->csv_ = std::move(rows);
    return e;
}

std::unique_ptr<ExtractExport> ExtractExport::ForDvt(ExtractRecording& recording, std::unique_ptr<DvtRowWriter> rows)
{
    std::unique_ptr<ExtractExport> e(new ExtractExport(recording));
    e->dvt_ = std::move(rows);
    return e;
}

ExtractExport::~ExtractExport()
{
    // The worker's function uses this object, so it must have ended before the members go; Stop
    // first keeps the wait to about one row.
    Stop();
    worker_.Join();
}

bool ExtractExport::Put(const std::string& line)
{
    buffer_ += line;
    buffer_ += "\r\n";
    // Most calls only append, so a full disk may show up many rows later, at the call that fills
    // the chunk or at the last Flush.
    return buffer_.size() < kWriteChunk || Flush();
}

bool ExtractExport::Flush()
{
    const bool ok = file_.Write(buffer_);
    buffer_.clear();
    return ok;
}

platform::FileResult ExtractExport::Begin(const std::string& path)
{
    if (platform::FileResult target = CheckExtractTarget(path); !target) return target;
    platform::FileResult opened = file_.Open(path);
    if (!opened) {
        return opened;
    }
    buffer_.clear();
    if (csv_ && !Put(csv_->Header())) {
        file_.Abandon();
        return platform::FileResult::Fail(path + ": the header cannot be written");
    }
    // Set here and not in Start, so a Stop that comes between Begin and the first row still
    // counts: the loop then writes no row.
    running_.store(true);
    return platform::FileResult::Ok();
}

bool ExtractExport::Start(Callbacks callbacks)
{
    return worker_.Start("extract", [this, callbacks = std::move(callbacks)](std::stop_token) {
        const ExtractExportResult r = WriteRows(callbacks);
        if (callbacks.finished) {
            callbacks.finished(r);
        }
    });
}

ExtractExportResult ExtractExport::Run(const Callbacks& callbacks)
{
    const ExtractExportResult r = WriteRows(callbacks);
    if (callbacks.finished) {
        callbacks.finished(r);
    }
    return r;
}

ExtractExportResult ExtractExport::WriteRows(const Callbacks& callbacks)
{
    ExtractExportResult r;
    const int64_t frames = recording_.FrameCount();
    const bool sideData = recording_.HasSideData();
    const double period = recording_.FrameRate() > 0.0 ? 1.0 / recording_.FrameRate() : 0.0;
    std::string line;
    bool writeFailed = false;
    int64_t damagedAt = -1;
    // Tested only between rows, so a Stop never leaves half a line in the file.
    for (int64_t n = 0; n < frames && running_.load(); ++n) {
        line.clear();
        bool write = true;
        if (sideData) {
            if (recording_.LoadFrame(n) != 0) {
                damagedAt = n;
                break;
            }
            if (csv_) {
                csv_->AppendRow(line, n, recording_.SideData(), decimals_.load());
            } else {
                dvt_->AppendRow(line, n, recording_.SideData());
            }
        } else {
            // Files of other programs carry no time stamps: the frame's time at the file's rate.
            write = dvt_ || csv_->WritesTimeOnly();
            // With 25 frames per second, frame 3 gives 3 x 0.04 = "0.120000"; an unknown rate
            // makes the period 0 and so every time 0.
            line = platform::FormatC("%f", static_cast<double>(n) * period);
        }
        if (write) {
            if (!Put(line)) {
                writeFailed = true;
                break;
            }
            ++r.rows;
        }
        if ((n + 1) % kProgressRows == 0 && callbacks.progress) {
            // With 250 frames, the call after row 100 has n = 99 and reports 39.
            callbacks.progress(static_cast<int>(static_cast<double>(n) * 100.0 / static_cast<double>(frames)));
        }
    }
    // Must be read before running_ is cleared below, or a finished export would look like a
    // stopped one.
    const bool stopped = !running_.load();
    running_.store(false);
    const std::string& path = file_.TargetPath();
    if (!writeFailed && !Flush()) {
        writeFailed = true;
    }
    // A failed write leaves the writer failed: the commit then gives its reason and keeps any earlier file.
    const platform::FileResult committed = file_.Commit();
    if (writeFailed || !committed) {
        r.status = ExtractExportResult::Status::Failed;
        r.rows = 0;
        r.message = "C761 The export to " + path + " failed: " + committed.message() + ". No file was written.";
        KST_LOG(0, "C761", "The export to %s failed: %s", path.c_str(), committed.message().c_str());
        return r;
    }
    // Checked after the commit, so the rows before the damaged frame stay in the file although the
    // status is Failed. Frames are counted from 1 in the text: damage at index 41 is reported as
    // frame 42, after 41 rows.
    if (damagedAt >= 0) {
        r.status = ExtractExportResult::Status::Failed;
        r.message = platform::FormatC("C762 The data of frame %lld cannot be read; %s holds the %lld rows before it.",
                                      static_cast<long long>(damagedAt + 1), path.c_str(), static_cast<long long>(r.rows));
        KST_LOG(0, "C762", "Frame %lld of %s is damaged; the export to %s ends there",
                static_cast<long long>(damagedAt + 1), recording_.Path().c_str(), path.c_str());
        return r;
    }
    // A Stop that arrives during the last row changes nothing: all rows are there, so the result
    // is Done.
    r.status = stopped && r.rows < frames ? ExtractExportResult::Status::Stopped : ExtractExportResult::Status::Done;
    return r;
}

} // namespace kst
