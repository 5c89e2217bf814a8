#include "settings/SettingsFileOrder.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/SafeFiles.h"

#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsRecordTable.h"
#include "settings/SettingsTextWriter.h"

namespace kst {

namespace {

// Lists in a live configuration are small; a query answering more is not trusted to size a loop.
constexpr int kMaxListItems = 100000;
constexpr int kMaxSources = 9;

int Bounded(int n) { return n < 0 ? 0 : n > kMaxListItems ? kMaxListItems : n; }

class OrderBuilder {
public:
    OrderBuilder(const SettingsLayoutQuery& q, bool binary) : q_(q), binary_(binary) {}

    // A record by its text number; in the binary form by its block id.
    void Add(int number, int source = -1, int item = -1, int subItem = -1) {
        out.push_back({binary_ ? BinaryId(number) : number, source, item, subItem});
    }
    void AddId(int id, int source, int item = -1, int subItem = -1) { out.push_back({id, source, item, subItem}); }
    void Repeat(int number, int source, int count) {
        for (int i = 0; i < Bounded(count); ++i) Add(number, source, i);
    }
    // The shapes of the arena (zone -1) or a zone; text freehand shapes are followed by their points.
    void Shapes(int source, int zone) {
        for (int s = 0; s < Bounded(q_.GetShapeCount(source, zone)); ++s) {
            const int record = q_.GetShapeRecord(source, zone, s);
            Add(record, source, zone, s);
            if (!binary_ && record == 1028) Add(1029, source, zone, s);
        }
    }
    void ShapesAndZones(int source) {
        Shapes(source, -1);
        for (int z = 0; z < Bounded(q_.GetZoneCount(source)); ++z) {
            Add(q_.GetZoneRecord(source, z), source, z);
            Shapes(source, z);
        }
    }

    std::vector<SettingsBlockRequest> out;

private:
    static int BinaryId(int number) {
        const SettingsRecordInfo* r = FindSettingsRecord(number);
        return (r != nullptr && r->binaryId != 0) ? r->binaryId : number + 9000;
    }

    const SettingsLayoutQuery& q_;
    bool binary_;
};

int SourceCount(const SettingsLayoutQuery& q) {
    const int n = q.GetActiveSourceCount();
    return n < 0 ? 0 : n > kMaxSources ? kMaxSources : n;
}

} // namespace

std::vector<SettingsBlockRequest> TextFileOrder(const SettingsLayoutQuery& q) {
    OrderBuilder b(q, false);
    for (int n : {1000, 1093, 1003, 1080, 1085}) b.Add(n);
    for (int i = 0; i < SourceCount(q); ++i) {
        b.Add(1004, i);
        if (const int camera = q.GetCameraRecord(i); camera != 0) b.Add(camera, i);
        b.Add(1008, i);
        b.Add(1009, i);
        // A photometry source's zones are its fibres: its arena, zones, fibre windows and events
        // are written as the binary form writes them, so that a text save keeps them too.
        if (q.IsPhotometrySource(i)) {
            if (q.HasArena(i)) {
                b.Add(1022, i);
                b.ShapesAndZones(i);
                b.Repeat(1096, i, q.GetFibreCount(i));
            }
            b.Repeat(1083, i, q.GetEventCount(i));
            b.Repeat(1097, i, q.GetSourceCombinationCount(i));
            continue;
        }
        if (!q.IsTrackingSource(i)) continue;
        for (int n : {1041, 1010, 1011, 1012, 1087, 1072}) b.Add(n, i);
        if (i == 0) b.Add(1034, i);
        b.Add(1073, i);
        b.Add(1016, i);
        if (i == 0) b.Add(1032, i);
        b.Repeat(1063, i, q.GetLEDConnectionCount(i));
        for (int n : {1088, 1018, 1043, 1065, 1089}) b.Add(n, i);
        if (i == 0) b.Add(1033, i);
        b.Repeat(1062, i, q.GetMarkerConnectionCount(i));
        for (int n : {1100, 1020, 1021}) b.Add(n, i);
        if (q.HasArena(i)) {
            b.Add(1022, i);
            b.ShapesAndZones(i);
            b.Repeat(1030, i, q.GetZoneSequenceCount(i));
        }
        b.Repeat(1083, i, q.GetEventCount(i));
        b.Repeat(1097, i, q.GetSourceCombinationCount(i));
    }
    b.Repeat(1098, -1, q.GetGlobalCombinationCount());
    for (int n : {1037, 1039, 1071}) b.Add(n);
    b.Repeat(1061, -1, q.Get3DConnectionCount());
    if (q.HasExternalDataSender()) b.Add(1060);
    b.Add(1092);
    b.Add(10091);
    return b.out;
}

std::vector<SettingsBlockRequest> BinaryFileOrder(const SettingsLayoutQuery& q) {
    OrderBuilder b(q, true);
    for (int n : {1000, 1093, 1037, 1039, 1003, 1092, 1085}) b.Add(n);
    for (int i = 0; i < SourceCount(q); ++i) {
        b.Add(1004, i);
        if (const int camera = q.GetCameraRecord(i); camera != 0) b.Add(camera, i);
        b.Add(1008, i);
        b.Add(1009, i);
        if (q.IsPhotometrySource(i)) {
            if (q.HasArena(i)) {
                b.Add(1022, i);
                b.ShapesAndZones(i);
                b.Repeat(1096, i, q.GetFibreCount(i));
            }
            b.AddId(10099, i);
        } else if (q.IsTrackingSource(i)) {
            for (int n : {1041, 1010, 1011, 1012, 1087, 1072}) b.Add(n, i);
            if (i == 0) b.Add(1034, i);
            b.Add(1073, i);
            b.Add(1016, i);
            if (i == 0) b.Add(1032, i);
            b.Repeat(1063, i, q.GetLEDConnectionCount(i));
            for (int n : {1088, 1018, 1043, 1065, 1089}) b.Add(n, i);
            if (i == 0) b.Add(1033, i);
            b.Repeat(1062, i, q.GetMarkerConnectionCount(i));
            for (int n : {1100, 1020, 1021}) b.Add(n, i);
            if (q.HasArena(i)) {
                b.Add(1022, i);
                b.ShapesAndZones(i);
                for (int s = 0; s < Bounded(q.GetZoneSequenceCount(i)); ++s) {
                    b.Add(1030, i, s);
                    for (int step = 0; step < Bounded(q.GetSequenceStepCount(i, s)); ++step) b.AddId(10090, i, s, step);
                }
            }
        }
        b.Repeat(1083, i, q.GetEventCount(i));
        b.Repeat(1097, i, q.GetSourceCombinationCount(i));
    }
    b.Repeat(1098, -1, q.GetGlobalCombinationCount());
    // The 3D reconstruction settings and connections, and the external sender's computer, are part of
    // the whole file as they are of the text form; a binary save must not drop them.
    b.Add(1071);
    b.Repeat(1061, -1, q.Get3DConnectionCount());
    if (q.HasExternalDataSender()) b.Add(1060);
    // The armed-events flag: the binary form keeps it in a block of its own, not with the other
    // event options of 10094.
    b.Add(1075);
    b.Repeat(1086, -1, q.GetInputEventCount());
    b.Add(10091);
    return b.out;
}

namespace {

// The block writers print to a FILE*; a memory stream collects what they print, so that the file
// on disk is replaced in one step only when everything is there.
class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryStream() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* File() const { return file_; }
    // Everything printed so far; nullopt when the stream could not be made or a write failed.
    std::optional<std::string> Take() {
        if (file_ == nullptr || std::fflush(file_) != 0 || std::ferror(file_)) return std::nullopt;
        return std::string(data_ != nullptr ? data_ : "", size_);
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

// Every line ends in CR LF in the file, whatever the writers printed.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

} // namespace

std::optional<std::string> RenderWholeTextFile(const std::vector<SettingsBlockRequest>& order,
                                               const SettingsTextWriter& writer) {
    MemoryStream stream;
    if (stream.File() == nullptr) return std::nullopt;
    for (const SettingsBlockRequest& r : order)
        writer.WriteBlock(stream.File(), r.number, r.source < 0 ? 0 : r.source, r.item, r.subItem);
    const std::optional<std::string> text = stream.Take();
    if (!text) return std::nullopt;
    return WithCrLf(*text);
}

std::optional<std::string> RenderWholeBinaryFile(const std::vector<SettingsBlockRequest>& order,
                                                 SettingsBinaryWriter& writer, SettingsChunkIndex& index) {
    index.Clear();
    MemoryStream stream;
    if (stream.File() == nullptr) return std::nullopt;
    for (const SettingsBlockRequest& r : order) {
        const uint16_t id = static_cast<uint16_t>(r.number);
        // Global list items (input events, combinations of all sources, 3D connections) carry
        // their item as the second key field.
        if (r.source < 0)
            writer.WriteBlock(stream.File(), id, -1, r.item, -1);
        else
            writer.WriteBlock(stream.File(), id, r.source, r.item, r.subItem);
    }
    return stream.Take();
}

platform::FileResult WriteWholeTextFile(const std::string& path, const std::vector<SettingsBlockRequest>& order,
                                        const SettingsTextWriter& writer) {
    const std::optional<std::string> text = RenderWholeTextFile(order, writer);
    if (!text) return platform::FileResult::Fail(path + ": the settings could not be put together in memory");
    return platform::WriteFileReplacing(path, *text);
}

platform::FileResult WriteWholeBinaryFile(const std::string& path, const std::vector<SettingsBlockRequest>& order,
                                          SettingsBinaryWriter& writer, SettingsChunkIndex& index) {
    const std::optional<std::string> bytes = RenderWholeBinaryFile(order, writer, index);
    platform::FileResult written =
        bytes ? platform::WriteFileReplacing(path, *bytes)
              : platform::FileResult::Fail(path + ": the settings could not be put together in memory");
    if (!written) {
        index.Clear();
        return written;
    }
    index.Sort();
    index.SetComplete(true);
    index.BindFile(path);
    return written;
}

} // namespace kst
