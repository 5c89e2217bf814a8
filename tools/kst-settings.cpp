// kst-settings: shows what the settings files, the settings blob of a recording and the per-frame
// data description hold, and checks that each form reads back to the bytes it was read from.
//
//   kst-settings dump-text FILE         tag lines of a text settings file with their record titles
//   kst-settings dump-bin FILE          offset, id, key and fields of every block of a binary file
//   kst-settings dump-blob FILE         the records of a settings blob (raw blob file)
//   kst-settings dump-sidedata FILE [FRAME]
//                                       per-frame data header (raw header file), and one frame's
//                                       values decoded with it
//   kst-settings roundtrip FILE         reads FILE in its form and writes it back; exit 0 when the
//                                       bytes read back are identical

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/SettingsLineReaders.h"
#include "settings/DynValueBuffer.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsRecordTable.h"
#include "settings/SettingsTextReader.h"

namespace {

using kst::ByteView;

bool ReadWhole(const char* path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "kst-settings: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

const char* ScopeText(kst::SettingsScope s) {
    switch (s) {
    case kst::SettingsScope::Global: return "global";
    case kst::SettingsScope::PerSource: return "per source";
    case kst::SettingsScope::PerItem: return "per item";
    default: return "-";
    }
}

const char* TitleOf(int number) {
    const kst::SettingsRecordInfo* r = kst::FindSettingsRecord(number);
    return (r != nullptr && r->title != nullptr) ? r->title : "";
}

int DumpText(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "kst-settings: cannot open %s\n", path);
        return 2;
    }
    const kst::TextHeaderCheck check = kst::CheckTextSettingsHeader(f);
    std::printf("header: %s\n", check == kst::TextHeaderCheck::Accepted            ? "accepted"
                                : check == kst::TextHeaderCheck::UnsupportedHeader ? "refused (header)"
                                                                                  : "refused (version)");
    std::rewind(f);
    std::string line;
    int lineNo = 0, lastTagLine = 0, blocks = 0;
    int lastNumber = 0;
    auto finish = [&](int endLine) {
        if (lastNumber != 0) std::printf("  %d value line(s)\n", endLine - lastTagLine - 1);
    };
    while (kst::ReadSettingsLine(f, line, kst::SettingsTextReader::kDispatchLineMax)) {
        ++lineNo;
        const int number = kst::ParseBlockTag(line);
        if (number == 0) continue;
        finish(lineNo);
        const kst::SettingsRecordInfo* r = kst::FindSettingsRecord(number);
        std::printf("line %d: block %d %s [%s%s]\n", lineNo, number, r == nullptr ? "(unknown)" : r->title != nullptr ? r->title : "(no title)",
                    r != nullptr ? ScopeText(r->scope) : "unknown", r != nullptr && !r->textRead ? ", passed over" : "");
        lastTagLine = lineNo;
        lastNumber = number;
        ++blocks;
    }
    finish(lineNo + 1);
    std::printf("%d block(s), %d line(s)\n", blocks, lineNo);
    std::fclose(f);
    return 0;
}

void PrintFields(const kst::BinaryBlock& b) {
    const ByteView v = b.View();
    if (b.id == 10000) {
        std::printf("    version %d, sources %d, frame rate %d, play speed %d, tracking mode %d\n", v.I32(0), v.I32(4),
                    v.I32(8), v.I32(12), v.I32(16));
        return;
    }
    if (b.id == 10039) {
        std::printf("    frame %d x %d\n", v.I32(0), v.I32(4));
        return;
    }
    if (kst::IsVariableBlock(*b.info))
        std::printf("    count %d\n", v.I32(static_cast<size_t>(b.info->countOffset)));
    std::printf("    int32:");
    for (size_t o = 0; o + 4 <= v.size() && o < 64; o += 4) std::printf(" %d", v.I32(o));
    if (v.size() > 64) std::printf(" ...");
    std::printf("\n");
}

int DumpBin(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "kst-settings: cannot open %s\n", path);
        return 2;
    }
    const kst::BinaryHeaderCheck check = kst::CheckBinarySettingsHeader(f);
    std::printf("header: %s\n", check == kst::BinaryHeaderCheck::Accepted            ? "accepted"
                                : check == kst::BinaryHeaderCheck::UnsupportedHeader ? "refused (header)"
                                                                                    : "refused (version)");
    std::fseek(f, static_cast<long>(kst::settings_binary::kHeaderSize), SEEK_SET);
    int blocks = 0;
    int rc = 0;
    for (;;) {
        const long offset = std::ftell(f);
        kst::BinaryBlock b;
        const kst::BlockReadStatus s = kst::ReadBinaryBlock(f, b);
        if (s == kst::BlockReadStatus::End) break;
        if (s != kst::BlockReadStatus::Ok) {
            std::printf("offset %ld: id %u: %s; stopped\n", offset, static_cast<unsigned>(b.id), kst::BlockReadStatusText(s));
            rc = 1;
            break;
        }
        std::printf("offset %ld: id %u (record %d %s) key (%d, %d, %d) %zu bytes\n", offset, static_cast<unsigned>(b.id),
                    b.info->record, TitleOf(b.info->record), b.a, b.b, b.c, b.data.size());
        PrintFields(b);
        ++blocks;
    }
    std::printf("%d block(s)\n", blocks);
    std::fclose(f);
    return rc;
}

int DumpBlob(const char* path) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes)) return 2;
    kst::SettingsMemFile file(bytes);
    kst::SettingsRecordSet set;
    set.ReadAll(file);
    size_t offset = 0;
    for (const auto& r : set.InFileOrder()) {
        std::printf("offset %zu: record %d %s, %zu bytes", offset, r->Id(), TitleOf(r->Id()), r->StoredBytes());
        if (!r->IsFixed()) std::printf(", count %d", r->Count());
        std::printf("\n");
        offset += r->StoredBytes();
    }
    std::printf("%zu record(s), %zu of %zu bytes read\n", set.InFileOrder().size(), offset, bytes.size());
    return offset + 1 >= bytes.size() ? 0 : 1;
}

int DumpSideData(const char* headerPath, const char* framePath) {
    std::vector<uint8_t> header;
    if (!ReadWhole(headerPath, header)) return 2;
    kst::DynValueBuffer buffer;
    if (!buffer.DecodeDynHeader(header)) {
        std::printf("header damaged\n");
        return 1;
    }
    const ByteView v(header);
    for (size_t o = 0; o + 8 <= header.size(); o += 8) std::printf("(%d, %d)", v.I32(o), v.I32(o + 4));
    std::printf("\nheader %zu bytes, frame buffer %d bytes\n", header.size(), buffer.GetBufferSize());
    for (int kind : {2000, 2001, 2002, 2003, 3000})
        if (buffer.GetCount(kind) > 0) std::printf("  kind %d: %d entr%s at %d\n", kind, buffer.GetCount(kind),
                                                    buffer.GetCount(kind) == 1 ? "y" : "ies", buffer.GetOffset(kind));
    for (int i = 0; i < buffer.GetEventCount(); ++i)
        std::printf("  event entry %d: kind %d at %d\n", i, buffer.GetEventLayout(i).first, buffer.GetEventLayout(i).second);
    if (framePath == nullptr) return 0;
    std::vector<uint8_t> frame;
    if (!ReadWhole(framePath, frame)) return 2;
    if (!buffer.LoadFrame(frame)) {
        std::printf("frame of %zu bytes does not match the layout\n", frame.size());
        return 1;
    }
    std::printf("time %.6f s, frame %d\n", buffer.GetTimestamp(), buffer.GetFrameNumber());
    for (int i = 0; i < buffer.GetCount(2002); ++i)
        std::printf("  object %d: %.2f, %.2f\n", i, buffer.GetObjectCoords(i).x, buffer.GetObjectCoords(i).y);
    if (buffer.GetCount(3000) > 0) std::printf("  motion measure %u\n", buffer.GetMotionMeasure());
    return 0;
}

int Compare(const std::vector<uint8_t>& original, const std::vector<uint8_t>& written, const char* what) {
    const size_t n = std::min(original.size(), written.size());
    for (size_t i = 0; i < n; ++i)
        if (original[i] != written[i]) {
            std::printf("%s: first difference at offset %zu\n", what, i);
            return 1;
        }
    if (original.size() != written.size()) {
        std::printf("%s: %zu bytes read back of %zu\n", what, written.size(), original.size());
        return 1;
    }
    std::printf("%s: identical, %zu bytes\n", what, written.size());
    return 0;
}

int Roundtrip(const char* path) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes)) return 2;
    const std::string start(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 29)));
    if (start.rfind(kst::settings_binary::kHeaderText, 0) == 0 || start.rfind(kst::settings_binary::kOlderHeaderText, 0) == 0) {
        std::FILE* f = std::fopen(path, "rb");
        std::fseek(f, static_cast<long>(kst::settings_binary::kHeaderSize), SEEK_SET);
        kst::ByteWriter w;
        w.Bytes(std::span(bytes.data(), kst::settings_binary::kHeaderSize));
        kst::BinaryBlock b;
        while (kst::ReadBinaryBlock(f, b) == kst::BlockReadStatus::Ok) {
            w.Bytes(std::span(reinterpret_cast<const uint8_t*>("KST_"), 4));
            w.U16(b.id);
            w.Bytes(b.data);
        }
        std::fclose(f);
        return Compare(bytes, w.bytes(), "binary settings file");
    }
    if (start.rfind("//", 0) == 0) {
        // Text: every line through the line reader, line ends kept.
        std::FILE* f = std::fopen(path, "r");
        std::string line, all;
        while (kst::ReadSettingsLine(f, line)) all += line;
        std::fclose(f);
        return Compare(bytes, std::vector<uint8_t>(all.begin(), all.end()), "text settings file");
    }
    kst::SettingsMemFile file(bytes);
    kst::SettingsRecordSet set;
    set.ReadAll(file);
    kst::SettingsMemFile out;
    for (const auto& r : set.InFileOrder()) r->Write(out);
    return Compare(bytes, kst::MakeSettingsBlob(out), "settings blob");
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kst-settings dump-text FILE | dump-bin FILE | dump-blob FILE | dump-sidedata HEADER [FRAME] | "
                 "roundtrip FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string cmd = argv[1];
    if (cmd == "dump-text") return DumpText(argv[2]);
    if (cmd == "dump-bin") return DumpBin(argv[2]);
    if (cmd == "dump-blob") return DumpBlob(argv[2]);
    if (cmd == "dump-sidedata") return DumpSideData(argv[2], argc > 3 ? argv[3] : nullptr);
    if (cmd == "roundtrip") return Roundtrip(argv[2]);
    return Usage();
}
