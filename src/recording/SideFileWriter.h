#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileResult.h"

namespace kst {

// The data file beside a recording (text lines or binary records). It is written so that a kill,
// a power cut or a full disk never leaves a cut line or record, and loses little:
//  - the file is created new (an existing name, even a dangling link, is refused);
//  - whole lines/records are collected in memory and written out together, at the latest when the
//    flush interval has passed since the last write-out or the buffer is full;
//  - a write-out that fails (disk full, I/O error) is cut back to the last whole record it ended
//    with, and the file takes no more records; the error stays for the caller to report. On a full
//    disk the records not written stay collected (also the one whose Append failed) and Close tries
//    them once more, after the caller has freed room;
//  - a count field in the file's header (the binary record count) can be kept equal to the records
//    on disk at every write-out, so the file describes itself at every moment.
// Not thread-safe: it belongs to the source's frame thread.
class SideFileWriter {
public:
    static constexpr size_t kBufferBytes = 10000;

    SideFileWriter() = default;
    ~SideFileWriter();
    SideFileWriter(const SideFileWriter&) = delete;
    SideFileWriter& operator=(const SideFileWriter&) = delete;

    platform::FileResult Create(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Adds one whole record (counted: a record the count field counts; a header is not). now is the
    // caller's clock in seconds; the buffer is written out when flushInterval seconds have passed
    // since the last write-out. False once the file failed.
    bool Append(const void* data, size_t size, double now, bool counted = true);
    // Writes out what is collected and updates the count field. False once the file failed.
    bool Flush(double now);
    // The 32-bit little-endian field at offset that holds the number of counted records on disk.
    void SetCountField(int64_t offset) { countOffset_ = offset; }
    uint32_t RecordsOnDisk() const { return committedRecords_; }
    // Writes out, patches, closes. A failed file is still closed (cut to its last whole record).
    platform::FileResult Close();

    void SetFlushInterval(double seconds) { flushInterval_ = seconds; }
    bool Failed() const { return error_ != 0; }
    int Error() const { return error_; }
    // "path: reason" of the failure.
    std::string ErrorText() const;
    int64_t BytesOnDisk() const { return committed_; }

private:
    bool WriteOut();
    bool WriteAll(const uint8_t* p, size_t n, int64_t at);
    bool WriteCount();

    std::string path_;
    std::FILE* file_ = nullptr; // only its descriptor is written to (no stdio buffering)
    int fd_ = -1;
    std::vector<uint8_t> buffer_;
    int64_t committed_ = 0; // bytes of whole records in the file
    double lastFlush_ = 0.0;
    bool haveFlushTime_ = false;
    double flushInterval_ = 0.5;
    int64_t countOffset_ = -1;
    uint32_t pendingRecords_ = 0;
    uint32_t committedRecords_ = 0;
    int error_ = 0;
};

} // namespace kst
