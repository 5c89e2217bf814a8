#include "recording/SideFileWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/SafeFiles.h"

namespace kst {

namespace {

bool IsDiskFull(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; }

} // namespace

SideFileWriter::~SideFileWriter() { (void)Close(); }

platform::FileResult SideFileWriter::Create(const std::string& path) {
    (void)Close();
    error_ = 0;
    committed_ = 0;
    countOffset_ = -1;
    pendingRecords_ = committedRecords_ = 0;
    haveFlushTime_ = false;
    buffer_.clear();
    std::FILE* f = nullptr;
    platform::FileResult r = platform::CreateNewFile(path, "wb", &f);
    if (!r) return r;
    file_ = f;
    fd_ = ::fileno(f);
    path_ = path;
    buffer_.reserve(kBufferBytes);
    return r;
}

std::string SideFileWriter::ErrorText() const {
    return path_ + ": " + std::strerror(error_ != 0 ? error_ : EIO);
}

bool SideFileWriter::WriteAll(const uint8_t* p, size_t n, int64_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd_, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            error_ = w < 0 && errno != 0 ? errno : ENOSPC;
            return false;
        }
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

bool SideFileWriter::WriteOut() {
    if (fd_ < 0 || error_ != 0) return false;
    if (!buffer_.empty()) {
        const bool written = WriteAll(buffer_.data(), buffer_.size(), committed_);
        if (written) {
            committed_ += int64_t(buffer_.size());
            committedRecords_ += pendingRecords_;
        } else {
            // Part of the records may have reached the disk: cut back to the last whole one, so a
            // reader never sees a cut line (ftruncate to a smaller size needs no free space).
            (void)::ftruncate(fd_, committed_);
        }
        // Records that did not fit on a full disk stay collected: Close writes them once the
        // recording has given back the room it held.
        if (written || !IsDiskFull(error_)) {
            buffer_.clear();
            pendingRecords_ = 0;
        }
        if (!written) {
            WriteCount(); // in place: the header still counts exactly the records kept
            return false;
        }
    }
    return WriteCount();
}

bool SideFileWriter::WriteCount() {
    if (countOffset_ < 0 || countOffset_ + 4 > committed_) return true;
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(committedRecords_ >> (8 * i));
    const int before = error_;
    const bool ok = WriteAll(b, 4, countOffset_);
    if (before != 0) error_ = before;
    return ok;
}

bool SideFileWriter::Append(const void* data, size_t size, double now, bool counted) {
    if (fd_ < 0 || error_ != 0) return false;
    if (!haveFlushTime_) {
        lastFlush_ = now;
        haveFlushTime_ = true;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (buffer_.size() + size > kBufferBytes && !WriteOut()) {
        // The disk is full: this record joins those kept for Close, the caller stops the recording.
        if (IsDiskFull(error_)) {
            buffer_.insert(buffer_.end(), p, p + size);
            if (counted) ++pendingRecords_;
        }
        return false;
    }
    buffer_.insert(buffer_.end(), p, p + size);
    if (counted) ++pendingRecords_;
    if (now - lastFlush_ >= flushInterval_ || now < lastFlush_) return Flush(now);
    return true;
}

bool SideFileWriter::Flush(double now) {
    lastFlush_ = now;
    haveFlushTime_ = true;
    return WriteOut();
}

platform::FileResult SideFileWriter::Close() {
    if (file_ == nullptr) return platform::FileResult::Ok();
    if (IsDiskFull(error_) && !buffer_.empty()) error_ = 0; // one more try for the records kept
    (void)WriteOut();
    int e = error_;
    fd_ = -1;
    if (std::fclose(file_) != 0 && e == 0) e = errno != 0 ? errno : EIO;
    file_ = nullptr;
    buffer_.clear();
    if (e != 0) {
        error_ = e;
        return platform::FileResult::FromErrno(path_, e);
    }
    return platform::FileResult::Ok();
}

} // namespace kst
