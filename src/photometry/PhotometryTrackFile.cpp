/*
 * Writes and reads a photometry data file: a head that describes the zones, then one record of
 * fixed size per frame. PhotometryHeadOf takes a snapshot of the arena, the writer's Open encodes
 * it with a frame count of 0, Append adds records, and Close puts the real count into the head.
 * The reader parses the head, works out where the records start and how many are whole, and then
 * reaches any record by seeking. Both sides depend on the same head encoding and on the record
 * size from RecordBytes.
 */
#include "photometry/PhotometryTrackFile.h"

#include <string_view>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "experiments/ByteCursor.h"
#include "platform/FileAttributes.h"
#include "platform/SafeFiles.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace kst {

namespace {

constexpr uint8_t kHeadFirst = 1;
constexpr uint8_t kHeadSecond = 0;
constexpr uint16_t kFirstShapeChunk = 10025; // + shape type: circle, ellipse, rectangle, freehand
// Must stay kFirstShapeChunk plus the freehand type, since the encoder tells a freehand shape by
// this id alone.
constexpr uint16_t kFreehandChunk = 10028;

void ChunkHeader(ByteWriter& w, uint16_t id)
{
    w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("KST_"), 4));
    w.U16(id);
}

// Frame number 4 bytes, time 8 bytes, then three 4-byte floats per fibre: two fibres make 36
// bytes. Append and Read must both keep to this.
int64_t RecordBytes(int fibres) { return 12 * (static_cast<int64_t>(fibres) + 1); }

} // namespace

// Null zones are left out, so a zone's place in the head can differ from its arena index. A null
// arena gives a head without zones.
PhotometryHead PhotometryHeadOf(const KST_Arena* arena, const std::vector<std::array<double, 3>>& windows)
{
    PhotometryHead head;
    head.layoutVersion = kPhotometryLayout;
    if (arena == nullptr) return head;
    for (int i = 0; i < arena->ZoneCount(); ++i) {
        const KST_BasicZOI* zone = arena->ZoneAt(i);
        if (zone == nullptr) continue;
        PhotometryZone z;
        z.number = zone->id;
        z.name = zone->GetName();
        z.threshold = zone->timeThreshold;
        const ZoneColor& o = zone->OutlineColor();
        const ZoneColor& f = zone->FillColor();
        z.outline = {o.r, o.g, o.b};
        z.fill = {f.r, f.g, f.b};
        z.outlineShown = zone->outlineOn;
        z.fillShown = zone->fillOn;
        z.grouped = zone->grouped;
        z.hidden = zone->hidden;
        // Windows go by arena index, not by place in the head; a zone without an entry keeps its
        // defaults.
        if (static_cast<size_t>(i) < windows.size()) z.windows = windows[static_cast<size_t>(i)];
        for (const auto& s : zone->Shapes()) {
            const SceneShape scene = SceneShapeOf(*s, false);
            if (scene.type < kShapeCircle || scene.type > kShapeFreehand) continue;
            PhotometryShape p;
            p.id = static_cast<uint16_t>(kFirstShapeChunk + scene.type);
            p.operation = scene.operation;
            p.x = scene.x;
            p.y = scene.y;
            p.halfWidth = scene.halfWidth;
            p.halfHeight = scene.halfHeight;
            p.angle = scene.angle;
            for (const PointD& v : scene.vertices) p.points.emplace_back(static_cast<float>(v.x), static_cast<float>(v.y));
            z.shapes.push_back(std::move(p));
        }
        head.zones.push_back(std::move(z));
    }
    return head;
}

// The length matters as much as the content: the reader encodes a parsed head again to find the
// first frame record, so a change here must be matched in ParsePhotometryHead.
std::vector<uint8_t> EncodePhotometryHead(const PhotometryHead& head)
{
    ByteWriter w;
    w.U8(kHeadFirst);
    w.U8(kHeadSecond);
    w.U16(head.layoutVersion);
    w.I32(head.headerValue);
    w.I32(static_cast<int32_t>(head.zones.size()));
    for (size_t i = 0; i < head.zones.size(); ++i) {
        const PhotometryZone& z = head.zones[i];
        ByteWriter r;
        r.I32(0); // source index: the reader places the fibres in its own photometry source
        r.I32(static_cast<int32_t>(i));
        r.I32(z.number);
        // Zero-terminated: at most 51 bytes of the name.
        WriteFixedText(r, z.name.substr(0, 51), 52);
        r.I32(z.threshold);
        r.I32(static_cast<int32_t>(z.shapes.size()));
        for (uint8_t b : z.outline) r.U8(b);
        for (uint8_t b : z.fill) r.U8(b);
        r.U8(z.outlineShown ? 1 : 0);
        r.U8(z.fillShown ? 1 : 0);
        r.U8(z.grouped ? 1 : 0);
        r.U8(z.hidden ? 1 : 0);
        r.Zeros(2);
        w.Bytes(r.bytes());
        for (double t : z.windows) w.F64(t);
        for (const PhotometryShape& s : z.shapes) {
            ChunkHeader(w, s.id);
            w.I32(0);
            w.I32(static_cast<int32_t>(i));
            w.I32(0);
            w.I32(s.operation);
            // A freehand shape stores no box, but its angle, 12 zero bytes and a counted point
            // list: three points make a chunk of 66 bytes, against 42 for the other shapes.
            if (s.id != kFreehandChunk) {
                w.F32(s.x);
                w.F32(s.y);
                w.F32(s.halfWidth);
                w.F32(s.halfHeight);
            }
            w.F32(s.angle);
            if (s.id == kFreehandChunk) {
                w.Zeros(12);
                w.I32(static_cast<int32_t>(s.points.size()));
                for (const auto& p : s.points) {
                    w.F32(p.first);
                    w.F32(p.second);
                }
            }
        }
    }
    return w.Take();
}

std::string PhotometryTrackPathFor(const std::string& videoPath)
{
    const size_t slash = videoPath.find_last_of('/');
    const size_t dot = videoPath.find_last_of('.');
    // The dot must belong to the file name and not open it: "/v/clip.mp4" gives "/v/clip.vqpt",
    // while "/v.1/clip" and "/v/.clip" keep their full text and just get the extension added.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? videoPath.substr(0, dot) : videoPath) + ".vqpt";
}

bool IsPhotometryTrackPath(const std::string& dataPath)
{
    static constexpr std::string_view kExtension = ".vqpt";
    const size_t slash = dataPath.find_last_of('/');
    const size_t nameLength = slash == std::string::npos ? dataPath.size() : dataPath.size() - slash - 1;
    // The name needs something before the extension: "/v/a.vqpt" passes, "/v/.vqpt" does not.
    return nameLength > kExtension.size() && dataPath.ends_with(kExtension);
}

// A data path that already names a track file wins; otherwise the name is derived from the video,
// or from the data path when there is no video.
std::string PhotometryTrackPathOf(const std::string& videoPath, const std::string& dataPath)
{
    if (IsPhotometryTrackPath(dataPath)) return dataPath;
    return PhotometryTrackPathFor(!videoPath.empty() ? videoPath : dataPath);
}

// ------------------------------------------------------------------ writer

PhotometryTrackWriter::~PhotometryTrackWriter() { (void)Close(); }

// file_ is set only once the head is written in full, so after a failure the writer counts as
// closed and Append returns false.
bool PhotometryTrackWriter::Open(const std::string& path, const PhotometryHead& head, std::string& error)
{
    (void)Close();
    failed_ = false;
    frames_ = 0;
    std::FILE* f = nullptr;
    // A new file only: an earlier recording's data is never written over.
    const platform::FileResult created = platform::CreateNewFile(path, "w+b", &f);
    if (!created) {
        error = created.message();
        return false;
    }
    PhotometryHead h = head;
    h.layoutVersion = kPhotometryLayout;
    // Stays 0 until Close writes the frame count, which tells the reader that a recording was not
    // finished.
    h.headerValue = 0;
    const std::vector<uint8_t> bytes = EncodePhotometryHead(h);
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        error = "the head of " + path + " cannot be written";
        std::fclose(f);
        return false;
    }
    file_ = f;
    path_ = path;
    fibres_ = static_cast<int>(h.zones.size());
    return true;
}

// Each record holds fibres_ triples however many values come in, because Read finds record k by
// multiplication. A missing or invalid fibre is stored as NaN, which Read turns back into valid =
// false.
bool PhotometryTrackWriter::Append(int32_t number, double time, const std::vector<PhotometryFrameValues>& values)
{
    if (file_ == nullptr) return false;
    ByteWriter w;
    w.I32(number);
    w.F64(time);
    const float none = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < fibres_; ++i) {
        const bool have = static_cast<size_t>(i) < values.size() && values[static_cast<size_t>(i)].valid;
        const PhotometryFrameValues& v = have ? values[static_cast<size_t>(i)] : PhotometryFrameValues{};
        w.F32(have ? v.f : none);
        w.F32(have ? v.f0 : none);
        w.F32(have ? v.ratio : none);
    }
    if (std::fwrite(w.bytes().data(), 1, w.bytes().size(), file_) != w.bytes().size()) {
        // Remembered for Close, which then leaves the count at 0, so that the reader goes by the
        // file size.
        failed_ = true;
        return false;
    }
    ++frames_;
    return true;
}

bool PhotometryTrackWriter::Close()
{
    if (file_ == nullptr) return true;
    ByteWriter count;
    count.I32(frames_);
    // The count is written only if no append failed and the frames are flushed; otherwise the
    // chain stops before the head is touched.
    bool ok = !failed_ && std::fflush(file_) == 0 && std::fseek(file_, kPhotometryFrameCountOffset, SEEK_SET) == 0 &&
              std::fwrite(count.bytes().data(), 1, 4, file_) == 4;
    // fclose stands first in the condition, so the file is closed even when ok is already false.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    // A finished recording's data file is made read-only as its video and tracking file are, so a
    // finished experiment is not written over by mistake.
    (void)platform::SetReadOnly(path_, true);
    return ok;
}

// ------------------------------------------------------------------ reader

PhotometryTrackReader::~PhotometryTrackReader() { Close(); }

void PhotometryTrackReader::Close()
{
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    head_ = PhotometryHead{};
    dataStart_ = 0;
    frames_ = 0;
}

bool PhotometryTrackReader::Open(const std::string& path, std::string& error)
{
    Close();
    std::FILE* f = nullptr;
    uint64_t size = 0;
    const platform::FileResult opened = platform::OpenRegularFile(path, UINT64_C(1) << 42, &f, &size);
    if (!opened) {
        error = opened.message();
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(size, kMaxPhotometryHeadBytes)));
    // Cut to what was really read, so the parser sees no zero filler after a short read.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    PhotometryHead head;
    if (!ParsePhotometryHead(bytes, head, error)) {
        std::fclose(f);
        return false;
    }
    if (head.layoutVersion != kPhotometryLayout) {
        error = "layout " + std::to_string(head.layoutVersion) + " is not read";
        std::fclose(f);
        return false;
    }
    // Where the frame records start: the head encoded again has the length of the one read.
    const int64_t start = static_cast<int64_t>(EncodePhotometryHead(head).size());
    if (start > static_cast<int64_t>(size)) {
        error = "the head is incomplete";
        std::fclose(f);
        return false;
    }
    // Integer division drops a record cut short at the end: two fibres and 100 bytes after the
    // head give 2 records, with 28 bytes ignored. This number also caps the count taken from the
    // head.
    const int64_t whole = (static_cast<int64_t>(size) - start) / RecordBytes(static_cast<int>(head.zones.size()));
    file_ = f;
    head_ = std::move(head);
    dataStart_ = start;
    // A recording that did not end cleanly has 0 in its head: what the file holds counts then.
    frames_ = head_.headerValue > 0 ? std::min<int64_t>(head_.headerValue, whole) : whole;
    return true;
}

// k counts from 0. time and values are set only after the whole record has been read, so a false
// return leaves them as they were.
bool PhotometryTrackReader::Read(int64_t k, double& time, std::vector<PhotometryFrameValues>& values)
{
    if (file_ == nullptr || k < 0 || k >= frames_) return false;
    const int fibres = FibreCount();
    const int64_t bytes = RecordBytes(fibres);
    std::vector<uint8_t> record(static_cast<size_t>(bytes));
    // The offset is computed in 64 bits and passed as off_t, since a long recording can outgrow
    // the long that fseek takes on some platforms.
    if (fseeko(file_, static_cast<off_t>(dataStart_ + k * bytes), SEEK_SET) != 0 ||
        std::fread(record.data(), 1, record.size(), file_) != record.size()) {
        return false;
    }
    const ByteView r(record);
    // Bytes 0 to 3 hold the frame number, which is not handed out.
    time = r.F64(4);
    values.assign(static_cast<size_t>(fibres), PhotometryFrameValues{});
    for (int i = 0; i < fibres; ++i) {
        PhotometryFrameValues& v = values[static_cast<size_t>(i)];
        const size_t at = 12 + 12 * static_cast<size_t>(i);
        v.f = r.F32(at);
        v.f0 = r.F32(at + 4);
        v.ratio = r.F32(at + 8);
        // The flag is not stored: one value that is not finite makes the whole triple invalid.
        v.valid = std::isfinite(v.f) && std::isfinite(v.f0) && std::isfinite(v.ratio);
    }
    return true;
}

} // namespace kst
