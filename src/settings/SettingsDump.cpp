/*
 * Turns settings files, settings blobs and per-frame data into readable text appended to the
 * caller's string, and sums up the outcome as 0, 1 or 2. The public functions first open their
 * input through helpers that write the failure message themselves, so a failed open only has to be
 * passed on as 2. Text and binary settings files are then walked tag by tag or block by block,
 * while blobs are parsed into a record set and listed in file order. DumpBlob and DumpSideData
 * look at the first four bytes to choose between a raw file and an AVI recording. For per-frame
 * data the layout must be decoded into the DynValueBuffer before a frame is loaded into it.
 */
#include "settings/SettingsDump.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/SettingsLineReaders.h"
#include "platform/CLocale.h"
#include "platform/SafeFiles.h"
#include "recording/AviReader.h"
#include "recording/DynValueBuffer.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsFileForm.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsRecordTable.h"
#include "settings/SettingsTextReader.h"

namespace kst::settings_dump {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Appends one formatted piece to out. The C locale held during the call keeps the decimal
// separator of %.6f and %.2f a point whatever locale the process runs in. vsnprintf cuts a piece
// after 1023 characters, so lines that can grow long are put together from several calls, as
// PrintFields does with one call per value.
void Out(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Out(std::string& out, const char* format, ...) {
    platform::ScopedCLocale c;
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
}

// Settings files (kMaxSettingsFileBytes, the limit of every settings door) and raw blobs are read
// whole; none comes near these sizes. A recording is never read whole: its reader walks its chunks.
constexpr uint64_t kMaxSideDataBytes = 16ull << 20;
// No limit, for IsRecording: a recording may have whatever length, and only four bytes of it are
// read there.
constexpr uint64_t kAnySize = ~0ull;

// Only regular files are opened (a FIFO, a device or a folder is refused at once), at most
// maxBytes long.
FilePtr OpenInput(const std::string& path, uint64_t maxBytes, std::string& out) {
    std::FILE* f = nullptr;
    const platform::FileResult opened = platform::OpenRegularFile(path, maxBytes, &f);
    if (!opened) Out(out, "cannot open %s\n", opened.message().c_str());
    return FilePtr(f);
}

// A settings file, through the door every loader uses.
FilePtr OpenSettingsInput(const std::string& path, std::string& out) {
    std::FILE* f = nullptr;
    const platform::FileResult opened = OpenSettingsFile(path, &f);
    if (!opened) Out(out, "cannot open %s\n", opened.message().c_str());
    return FilePtr(f);
}

// Replaces bytes only on success. On failure the reason is already in out, and the callers turn
// false into return code 2.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& out, uint64_t maxBytes) {
    std::string data;
    const platform::FileResult read = platform::ReadRegularFile(path, maxBytes, data);
    if (!read) {
        Out(out, "cannot open %s\n", read.message().c_str());
        return false;
    }
    bytes.assign(data.begin(), data.end());
    return true;
}

// 1 a recording (RIFF), 0 another regular file, -1 cannot be opened (message in out).
int IsRecording(const std::string& path, std::string& out) {
    FilePtr f = OpenInput(path, kAnySize, out);
    if (!f) return -1;
    char head[4] = {};
    // A file shorter than four bytes fails the count test and counts as a raw file, so an empty
    // blob gets as far as DumpRecordSet, which reports it.
    return std::fread(head, 1, 4, f.get()) == 4 && std::memcmp(head, "RIFF", 4) == 0 ? 1 : 0;
}

const char* ScopeText(SettingsScope s) {
    switch (s) {
    case SettingsScope::Global: return "global";
    case SettingsScope::PerSource: return "per source";
    case SettingsScope::PerItem: return "per item";
    default: return "-";
    }
}

// Gives an empty text for a record without a name, because the result goes straight to a %s, which
// must not receive a null pointer.
const char* TitleOf(int number) {
    const char* name = SettingsRecordName(number);
    return name != nullptr ? name : "";
}

// Names the values of blocks 10000 and 10039 and shows the others as plain int32 values, preceded
// by the item count when the block is of variable length.
void PrintFields(const BinaryBlock& b, std::string& out) {
    const ByteView v = b.View();
    if (b.id == 10000) {
        Out(out, "    version %d, sources %d, frame rate %d, play speed %d, tracking mode %d\n", v.I32(0), v.I32(4), v.I32(8),
            v.I32(12), v.I32(16));
        return;
    }
    if (b.id == 10039) {
        Out(out, "    frame %d x %d\n", v.I32(0), v.I32(4));
        return;
    }
    if (IsVariableBlock(*b.info)) Out(out, "    count %d\n", v.I32(static_cast<size_t>(b.info->countOffset)));
    Out(out, "    int32:");
    // Shows at most the first 16 values, and only whole ones: a block of 10 bytes prints those at
    // offsets 0 and 4, one of 70 bytes prints offsets 0 to 60 and then the dots.
    for (size_t o = 0; o + 4 <= v.size() && o < 64; o += 4) Out(out, " %d", v.I32(o));
    Out(out, "%s\n", v.size() > 64 ? " ..." : "");
}

int DumpRecordSet(const std::vector<uint8_t>& bytes, std::string& out) {
    if (bytes.empty()) {
        Out(out, "no settings records: the blob is empty\n");
        return 1;
    }
    SettingsMemFile file(bytes);
    SettingsRecordSet set;
    set.ReadAll(file);
    // Offsets are not read from the file but added up from the stored sizes, so records of 40 and
    // 60 bytes are listed at 0 and 40 and leave the sum at 100 for the test at the end.
    size_t offset = 0;
    for (const auto& r : set.InFileOrder()) {
        Out(out, "offset %zu: record %d %s, %zu bytes", offset, r->Id(), TitleOf(r->Id()), r->StoredBytes());
        if (!r->IsFixed()) Out(out, ", count %d", r->Count());
        Out(out, "\n");
        offset += r->StoredBytes();
    }
    Out(out, "%zu record(s), %zu of %zu bytes read\n", set.InFileOrder().size(), offset, bytes.size());
    if (set.InFileOrder().empty()) {
        Out(out, "no settings records: not a settings blob of this program\n");
        return 1;
    }
    // One byte left over after the records still counts as read whole: with records adding up to
    // 100 bytes, a blob of 101 gives 0 and one of 102 gives 1.
    return offset + 1 >= bytes.size() ? 0 : 1;
}

// Prints the layout; false when the header is damaged.
bool DumpLayout(const std::vector<uint8_t>& header, DynValueBuffer& buffer, std::string& out) {
    // Besides checking the header, this leaves the layout in buffer, where the caller's later
    // LoadFrame and DumpFrameValues rely on it.
    if (!buffer.DecodeDynHeader(header)) {
        Out(out, "per-frame data header damaged\n");
        return false;
    }
    // Every description the program writes holds at least the frame's time and number.
    if (buffer.GetBufferSize() <= 0) {
        Out(out, "not a per-frame data description: no entry of a kind this program writes (%zu bytes)\n",
            header.size());
        return false;
    }
    const ByteView v(header);
    // The header is shown as pairs of int32 values, eight bytes each, so 24 bytes print three
    // pairs.
    for (size_t o = 0; o + 8 <= header.size(); o += 8) Out(out, "(%d, %d)", v.I32(o), v.I32(o + 4));
    Out(out, "\nheader %zu bytes, frame data %d bytes\n", header.size(), buffer.GetBufferSize());
    for (int kind : {2000, 2001, 2002, 2003, 3000})
        if (buffer.GetCount(kind) > 0)
            Out(out, "  kind %d: %d entr%s at %d\n", kind, buffer.GetCount(kind), buffer.GetCount(kind) == 1 ? "y" : "ies",
                buffer.GetOffset(kind));
    for (int i = 0; i < buffer.GetEventCount(); ++i)
        Out(out, "  event entry %d: kind %d at %d\n", i, buffer.GetEventLayout(i).first, buffer.GetEventLayout(i).second);
    return true;
}

// Prints the frame that buffer holds at the moment, so a LoadFrame must have succeeded just
// before; otherwise the values would not belong to the frame being reported.
void DumpFrameValues(const DynValueBuffer& buffer, std::string& out) {
    Out(out, "time %.6f s, frame %d", buffer.GetTimestamp(), buffer.GetFrameNumber());
    for (int i = 0; i < buffer.GetCount(DynValueBuffer::kObject); ++i)
        Out(out, ", object %d (%.2f, %.2f)", i, buffer.GetObjectCoords(i).x, buffer.GetObjectCoords(i).y);
    if (buffer.GetCount(DynValueBuffer::kMotionMeasure) > 0) Out(out, ", motion %u", buffer.GetMotionMeasure());
    for (int i = 0; i < buffer.GetEventCount(); ++i) {
        // The second member of an event's layout is its offset in the frame data, and the state
        // byte lies four bytes further on: an entry at 24 has its state at 28.
        const int offset = buffer.GetEventLayout(i).second;
        Out(out, ", event %d state %u", i, ByteView(buffer.Buffer()).U8(static_cast<size_t>(offset) + 4));
    }
    Out(out, "\n");
}

// Compares the common length first, so a difference in size is reported only when the shorter side
// matches the start of the longer one. With 100 original and 98 written bytes that agree so far,
// the message reads 98 of 100.
int Compare(const std::vector<uint8_t>& original, const std::vector<uint8_t>& written, const char* what, std::string& out) {
    const size_t n = std::min(original.size(), written.size());
    for (size_t i = 0; i < n; ++i)
        if (original[i] != written[i]) {
            Out(out, "%s: first difference at offset %zu\n", what, i);
            return 1;
        }
    if (original.size() != written.size()) {
        Out(out, "%s: %zu bytes read back of %zu\n", what, written.size(), original.size());
        return 1;
    }
    Out(out, "%s: identical, %zu bytes\n", what, written.size());
    return 0;
}

} // namespace

int DumpTextFile(const std::string& path, std::string& out) {
    FilePtr f = OpenSettingsInput(path, out);
    if (!f) return 2;
    const TextHeaderCheck check = CheckTextSettingsHeader(f.get());
    Out(out, "header: %s\n", check == TextHeaderCheck::Accepted            ? "accepted"
                             : check == TextHeaderCheck::UnsupportedHeader ? "refused (header)"
                                                                           : "refused (version)");
    // The header check has moved the stream; going back makes the line numbers count from the
    // first line of the file. The walk goes on even after a refused header, which only affects the
    // return value.
    std::rewind(f.get());
    std::string line;
    int lineNo = 0, lastTagLine = 0, blocks = 0;
    auto finish = [&](int endLine) {
        if (blocks > 0) Out(out, "  %d value line(s)\n", endLine - lastTagLine - 1);
    };
    while (ReadSettingsLine(f.get(), line, SettingsTextReader::kDispatchLineMax)) {
        ++lineNo;
        const int number = ParseBlockTag(line);
        if (number == 0) continue;
        finish(lineNo);
        const SettingsRecordInfo* r = FindSettingsRecord(number);
        Out(out, "line %d: block %d %s [%s%s]\n", lineNo, number,
            r == nullptr ? "(unknown)" : SettingsRecordName(number) != nullptr ? SettingsRecordName(number) : "(no title)", r != nullptr ? ScopeText(r->scope) : "unknown",
            r != nullptr && !r->textRead ? ", passed over" : "");
        lastTagLine = lineNo;
        ++blocks;
    }
    finish(lineNo + 1);
    Out(out, "%d block(s), %d line(s)\n", blocks, lineNo);
    return check == TextHeaderCheck::Accepted ? 0 : 1;
}

int DumpBinaryFile(const std::string& path, std::string& out) {
    FilePtr f = OpenSettingsInput(path, out);
    if (!f) return 2;
    const BinaryHeaderCheck check = CheckBinarySettingsHeader(f.get());
    Out(out, "header: %s\n", check == BinaryHeaderCheck::Accepted            ? "accepted"
                             : check == BinaryHeaderCheck::UnsupportedHeader ? "refused (header)"
                                                                             : "refused (version)");
    // Blocks start right behind the fixed-size header, and the position is set outright so that it
    // does not depend on where the check stopped. A refused header is still followed by its
    // blocks, with return code 1.
    std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
    int blocks = 0;
    int rc = check == BinaryHeaderCheck::Accepted ? 0 : 1;
    for (;;) {
        // Taken before the read, which moves the stream, so that the printed offset is where the
        // block begins, also for the one that ends the walk.
        const long offset = std::ftell(f.get());
        BinaryBlock b;
        const BlockReadStatus s = ReadBinaryBlock(f.get(), b);
        if (s == BlockReadStatus::End) break;
        // A bad block ends the walk, since the start of the next one is found only by reading this
        // one properly. The blocks already listed stay in out.
        if (s != BlockReadStatus::Ok) {
            Out(out, "offset %ld: id %u: %s; stopped\n", offset, static_cast<unsigned>(b.id), BlockReadStatusText(s));
            rc = 1;
            break;
        }
        Out(out, "offset %ld: id %u (record %d %s) key (%d, %d, %d) %zu bytes\n", offset, static_cast<unsigned>(b.id),
            b.info->record, TitleOf(b.info->record), b.a, b.b, b.c, b.data.size());
        PrintFields(b, out);
        ++blocks;
    }
    Out(out, "%d block(s)\n", blocks);
    return rc;
}

int DumpBlob(const std::string& path, std::string& out) {
    const int recording = IsRecording(path, out);
    if (recording < 0) return 2;
    if (recording == 0) {
        std::vector<uint8_t> bytes;
        if (!ReadWhole(path, bytes, out, kMaxSettingsFileBytes)) return 2;
        return DumpRecordSet(bytes, out);
    }
    AviReader reader(path);
    // A negative size means there is no settings chunk. A size of zero passes and is reported by
    // DumpRecordSet as an empty blob.
    if (!reader.IsFileOpen() || reader.GetSettingsBlobSize() < 0) {
        Out(out, "%s has no settings chunk\n", path.c_str());
        return 1;
    }
    const uint8_t* blob = reader.GetSettingsBlob();
    Out(out, "settings chunk of %lld bytes\n", static_cast<long long>(reader.GetSettingsBlobSize()));
    return DumpRecordSet(std::vector<uint8_t>(blob, blob + reader.GetSettingsBlobSize()), out);
}

// For a raw file, path holds the header alone and framePath the data of one frame; for a recording
// both come out of the AVI file and framePath is not used.
int DumpSideData(const std::string& path, const std::string& framePath, std::string& out) {
    const int recording = IsRecording(path, out);
    if (recording < 0) return 2;
    DynValueBuffer buffer;
    if (recording == 0) {
        std::vector<uint8_t> bytes;
        if (!ReadWhole(path, bytes, out, kMaxSideDataBytes)) return 2;
        if (!DumpLayout(bytes, buffer, out)) return 1;
        if (framePath.empty()) return 0;
        std::vector<uint8_t> frame;
        if (!ReadWhole(framePath, frame, out, kMaxSideDataBytes)) return 2;
        if (!buffer.LoadFrame(frame)) {
            Out(out, "frame of %zu bytes does not match the layout\n", frame.size());
            return 1;
        }
        DumpFrameValues(buffer, out);
        return 0;
    }
    AviReader reader(path);
    if (!reader.IsFileOpen() || !reader.HasFrameData()) {
        Out(out, "%s has no per-frame data\n", path.c_str());
        return 1;
    }
    const uint8_t* header = reader.GetFrameDataHeader();
    if (!DumpLayout(std::vector<uint8_t>(header, header + reader.GetFrameDataHeaderSize()), buffer, out)) return 1;
    // DumpLayout has refused sizes of zero and below, so the cast cannot wrap. The buffer is
    // reused for each frame.
    std::vector<uint8_t> data(static_cast<size_t>(buffer.GetBufferSize()) + 1);
    int rc = 0;
    for (int64_t n = 0; n < reader.GetTotalFrames(); ++n) {
        int64_t size = 0;
        // An unreadable or mismatched frame sets the return code to 1 but does not end the loop,
        // so the frames after it are still shown.
        if (reader.ReadFrameData(data, &size, n) != 0) {
            Out(out, "frame %lld: data chunk cannot be read\n", static_cast<long long>(n));
            rc = 1;
            continue;
        }
        Out(out, "frame %lld: ", static_cast<long long>(n));
        // Only the bytes reported for this frame are handed over, because data may still hold the
        // rest of a longer frame read earlier.
        if (!buffer.LoadFrame(std::span<const uint8_t>(data.data(), static_cast<size_t>(size)))) {
            Out(out, "data of %lld bytes does not match the layout\n", static_cast<long long>(size));
            rc = 1;
            continue;
        }
        DumpFrameValues(buffer, out);
    }
    return rc;
}

// Works in memory and leaves the file as it is. Recordings are not unpacked here, so path must
// name a raw blob.
int RoundtripBlob(const std::string& path, std::string& out) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes, out, kMaxSettingsFileBytes)) return 2;
    SettingsMemFile file(bytes);
    SettingsRecordSet set;
    set.ReadAll(file);
    if (set.InFileOrder().empty()) {
        Out(out, "no settings records: not a settings file or blob of this program\n");
        return 1;
    }
    SettingsMemFile written;
    // Writing in file order matters: the comparison is byte by byte, so the same records in
    // another order would count as a difference.
    for (const auto& r : set.InFileOrder()) r->Write(written);
    return Compare(bytes, MakeSettingsBlob(written), "settings blob", out);
}

} // namespace kst::settings_dump
