// kst-avi: shows what an AVI file holds.
//   kst-avi info FILE          header fields, stream format, frame count, segments, blob sizes
//   kst-avi chunks FILE        the RIFF tree with offsets and sizes
//   kst-avi frame-data N FILE  the per-frame data of frame N (from 0) as hex
//   kst-avi frame N FILE OUT   frame N (from 0) as the program's file reader hands it to a source,
//                              written to OUT as a binary PPM picture
//
// Exit status: 0 the file was read; 1 it cannot be opened or parsed (a message says why); 2 bad
// arguments. A recording that was never closed is read as far as its frames are whole, and info
// says so.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/playback/FileFrameReader.h"
#include "platform/SafeFiles.h"
#include "recording/AviReader.h"
#include "recording/RiffChunks.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace kst;

// The return value is the exit status for bad arguments, so a command can end with "return
// Usage();".
int Usage() {
    std::fprintf(stderr,
                 "usage: kst-avi info FILE\n"
                 "       kst-avi chunks FILE\n"
                 "       kst-avi frame-data N FILE\n"
                 "       kst-avi frame N FILE OUT\n");
    return 2;
}

// Sixteen bytes go on a line. The line also ends after the last byte, so 20 bytes give a line of
// 16 and one of 4. With n of 0 nothing is printed, not even a line break.
void Hex(const uint8_t* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) std::printf("%02x%s", p[i], (i % 16 == 15 || i + 1 == n) ? "\n" : " ");
}

// One chunk as Walk meets it. pos is the file offset of its 8-byte header; size is the length from
// that header, without the header itself and without the pad byte.
struct ChunkInfo {
    int64_t pos;
    uint32_t code;
    uint32_t size;
    std::string listType; // empty unless RIFF or LIST
    int depth;
};

// Walks the RIFF tree in file order; f sees every chunk and may read its data. Returns 1 when a
// chunk runs past what holds it (the walk stops there), 0 otherwise.
template <typename F>
int Walk(std::FILE* file, F&& f) {
    const int64_t size = riff::FileSize(file);
    // end is where the container's data stops, and next is where the chunk after it starts. They
    // differ by one when the size is odd.
    struct Open {
        int64_t end, next;
    };
    // The whole file is the outermost entry. It bounds the top-level chunks, and it is why a
    // chunk's depth is the number of entries less one: 0 at the top.
    std::vector<Open> lists{{size, size}};
    int64_t pos = 0;
    for (;;) {
        // Closes every container without room for another 8-byte header, which can be several at
        // once. Moving to next skips the pad byte, and the max keeps pos from going backwards.
        // When the file's own entry closes, the walk is over.
        while (!lists.empty() && pos + 8 > lists.back().end) {
            pos = std::max(pos, lists.back().next);
            lists.pop_back();
        }
        if (lists.empty()) return 0;
        uint8_t h[12];
        // The seek in each round lets f leave the file position anywhere. After this read the
        // position is at the chunk's data, which f relies on when it reads the fields.
        if (!riff::SeekTo(file, pos) || !riff::ReadExact(file, h, 8)) return 0;
        ChunkInfo c{pos, riff::GetU32(h), riff::GetU32(h + 4), {}, int(lists.size()) - 1};
        const bool container = c.code == riff::FourCC("RIFF") || c.code == riff::FourCC("LIST");
        // A container too short for its list type keeps an empty listType and is stepped over like
        // a plain chunk.
        if (container && c.size >= 4 && riff::ReadExact(file, h + 8, 4)) c.listType = riff::FourCCText(riff::GetU32(h + 8));
        // The sum is made in 64 bits, since a 32-bit size near its limit would wrap and seem to
        // fit.
        const bool fits = pos + 8 + int64_t(c.size) <= lists.back().end;
        // f runs before the walk gives up, so the chunk that does not fit is still reported.
        f(c, fits);
        if (!fits) return 1;
        // Chunks start at even distances: one at 100 with 5 data bytes is followed by one at 100 +
        // 8 + 5 + 1 = 114.
        const int64_t next = pos + 8 + c.size + (c.size & 1);
        // Children start 12 bytes on, after the header and the list type. The limit of 16 open
        // entries, the file's included, bounds the nesting; a deeper container is passed over as a
        // whole.
        if (!c.listType.empty() && lists.size() < 16) {
            lists.push_back({pos + 8 + c.size, next});
            pos += 12;
        } else {
            pos = next;
        }
    }
}

// Regular files only: a FIFO or a device is refused instead of waited on or read without end.
riff::FilePtr OpenInput(const std::string& path) {
    std::FILE* f = nullptr;
    if (platform::FileResult r = platform::OpenRegularFile(path, AviReader::kMaxFileBytes, &f); !r) {
        std::fprintf(stderr, "kst-avi: cannot open %s\n", r.message().c_str());
        return nullptr;
    }
    return riff::FilePtr(f);
}

int Chunks(const std::string& path) {
    riff::FilePtr f = OpenInput(path);
    if (!f) return 1;
    uint8_t head[4] = {};
    // Walk takes any four bytes as a chunk code, so the file type has to be settled here. The
    // bytes read do not disturb the walk, which seeks to 0 itself.
    if (!riff::ReadExact(f.get(), head, 4) || riff::GetU32(head) != riff::FourCC("RIFF")) {
        std::fprintf(stderr, "kst-avi: %s is not a RIFF file\n", path.c_str());
        return 1;
    }
    // Walk's result serves directly as the exit status: 0 for a whole tree, 1 for a chunk that
    // does not fit.
    const int rc = Walk(f.get(), [](const ChunkInfo& c, bool fits) {
        const std::string indent(2 * size_t(c.depth), ' ');
        std::printf("%s%-10" PRId64 " %s%s%s %u\n", indent.c_str(), c.pos, riff::FourCCText(c.code).c_str(),
                    c.listType.empty() ? "" : " ", c.listType.c_str(), c.size);
        if (!fits) std::printf("%s  (chunk runs past the end of what holds it)\n", indent.c_str());
    });
    if (rc != 0)
        std::fprintf(stderr, "kst-avi: %s: a chunk runs past the end of what holds it (damaged, or cut short)\n",
                     path.c_str());
    return rc;
}

// The main header and the stream headers, field by field.
void HeaderFields(const std::string& path) {
    std::FILE* opened = nullptr;
    // Nothing is printed when the file cannot be opened here; Info calls this only after its own
    // reader has opened the file.
    if (!platform::OpenRegularFile(path, AviReader::kMaxFileBytes, &opened)) return;
    riff::FilePtr f(opened);
    std::FILE* file = f.get();
    (void)Walk(file, [file](const ChunkInfo& c, bool fits) {
        uint8_t d[64];
        // The minimum sizes guarantee that the fields printed below lie inside the chunk. The
        // largest read is 56 bytes, which d can hold.
        const bool avih = c.code == riff::FourCC("avih") && c.size >= 56;
        const bool strh = c.code == riff::FourCC("strh") && c.size >= 56;
        const bool strf = c.code == riff::FourCC("strf") && c.size >= 40;
        if (!fits || !(avih || strh || strf) || !riff::ReadExact(file, d, avih || strh ? 56 : 40)) return;
        if (avih)
            std::printf("avih: us/frame %u, max bytes/s %u, flags 0x%x, frames (first segment) %u, streams %u, "
                        "buffer %u, %u x %u\n",
                        riff::GetU32(d), riff::GetU32(d + 4), riff::GetU32(d + 12), riff::GetU32(d + 16),
                        riff::GetU32(d + 24), riff::GetU32(d + 28), riff::GetU32(d + 32), riff::GetU32(d + 36));
        if (strh)
            std::printf("strh: %s %s, scale %u, rate %u, length %u, buffer %u\n",
                        riff::FourCCText(riff::GetU32(d)).c_str(), riff::FourCCText(riff::GetU32(d + 4)).c_str(),
                        riff::GetU32(d + 20), riff::GetU32(d + 24), riff::GetU32(d + 32), riff::GetU32(d + 36));
        // Width and height are printed signed, because a negative height in a bitmap header marks
        // a picture stored from the top row down.
        if (strf)
            std::printf("strf: %d x %d, %u bits, compression %s, image size %u\n", int32_t(riff::GetU32(d + 4)),
                        int32_t(riff::GetU32(d + 8)), riff::GetU16(d + 14), riff::FourCCText(riff::GetU32(d + 16)).c_str(),
                        riff::GetU32(d + 20));
    });
}

int Info(const std::string& path) {
    AviReader r(path);
    const AviReader::OpenStatus s = r.GetOpenStatus();
    if (s.file != 0) {
        std::fprintf(stderr, "kst-avi: cannot open %s\n", r.GetOpenError().c_str());
        return 1;
    }
    // Either a header or a decoder is enough to go on. When only the decoder fails, the fields are
    // still printed and the status becomes 1 at the end.
    if (s.header != 0 && s.decoder != 0) {
        std::fprintf(stderr, "kst-avi: %s: not a video file (no AVI header, and no decoder reads it)\n",
                     path.c_str());
        return 1;
    }
    int32_t v[4];
    r.GetVersion(v);
    std::printf("file: %s\n", path.c_str());
    std::printf("status: file %d, header %d, decoder %d\n", s.file, s.header, s.decoder);
    std::printf("program frame data: %s\n", r.HasFrameData() ? "yes" : "no");
    if (r.IsRecovered())
        std::printf("recovered: the file was not closed; %" PRId64 " complete frames were found\n",
                    r.GetTotalFrames());
    std::printf("size: %d x %d\n", r.GetWidth(), r.GetHeight());
    std::printf("frame rate: %.6g\n", r.GetFrameRate());
    std::printf("frames: %" PRId64 "\n", r.GetTotalFrames());
    std::printf("handler: %s\n", riff::FourCCText(r.GetHandler()).c_str());
    std::printf("segments: %d\n", r.GetSegmentCount());
    std::printf("header reserved: %d %d %d %d\n", v[0], v[1], v[2], v[3]);
    std::printf("settings blob: %" PRId64 " bytes\n", r.GetSettingsBlobSize());
    std::printf("frame data header: %" PRId64 " bytes\n", r.GetDataHeaderSize());
    HeaderFields(path);
    if (s.decoder != 0) {
        std::fprintf(stderr, "kst-avi: %s: its video cannot be decoded\n", path.c_str());
        return 1;
    }
    return 0;
}

int FrameData(const std::string& number, const std::string& path) {
    char* end = nullptr;
    const long long n = std::strtoll(number.c_str(), &end, 10);
    // The test for an empty text is needed because strtoll stops at its end too, which would pass
    // for the number 0. Trailing characters, as in "12x", are refused.
    if (number.empty() || *end != '\0' || n < 0) return Usage();
    AviReader r(path);
    if (!r.IsFileOpen()) {
        std::fprintf(stderr, "kst-avi: cannot open %s\n", r.GetOpenError().c_str());
        return 1;
    }
    if (!r.HasFrameData()) {
        std::fprintf(stderr, "kst-avi: %s has no per-frame data\n", path.c_str());
        return 1;
    }
    // Frame data is read into a fixed buffer of 16 MiB; got tells how much of it the frame filled.
    std::vector<uint8_t> data(16u << 20);
    int64_t got = 0;
    const int rc = r.ReadFrameData(data, &got, n);
    if (rc != 0) {
        std::fprintf(stderr, "kst-avi: frame %lld: %s\n", n, rc == 1 ? "no such frame" : "damaged");
        return 1;
    }
    std::printf("frame %lld: %" PRId64 " bytes\n", n, got);
    Hex(data.data(), got);
    return 0;
}

int Frame(const std::string& number, const std::string& path, const std::string& out) {
    char* end = nullptr;
    const long long n = std::strtoll(number.c_str(), &end, 10);
    // ReadFrame takes a 32-bit frame number. Without the upper limit 4294967296 would be cut to 0
    // and the wrong frame written.
    if (number.empty() || *end != '\0' || n < 0 || n > 0xFFFFFFFFll) return Usage();
    // The reader is opened with this engine, so the engine is declared first and thereby destroyed
    // after the reader.
    SourceEngine engine;
    std::unique_ptr<FileFrameReader> reader = FileFrameReader::Open(path, engine);
    if (!reader) {
        std::fprintf(stderr, "kst-avi: %s cannot be played\n", path.c_str());
        return 1;
    }
    const int w = reader->Width();
    const int h = reader->Height();
    if (n >= reader->FrameCount()) {
        std::fprintf(stderr, "kst-avi: frame %lld: no such frame (%lld frames)\n", n,
                     static_cast<long long>(reader->FrameCount()));
        return 1;
    }
    // Four bytes a pixel with no gap between rows. The casts come before the products, so that
    // these are not computed in int.
    std::vector<uint8_t> frame32(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    if (!reader->ReadFrame(static_cast<uint32_t>(n), frame32.data(), w, h)) {
        std::fprintf(stderr, "kst-avi: frame %lld cannot be decoded\n", n);
        return 1;
    }
    // OUT is opened only after the frame has been decoded, so a bad frame number or a failed
    // decode leaves an existing file as it was.
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "kst-avi: %s cannot be written\n", out.c_str());
        return 1;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3u);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = frame32.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4u;
        for (int x = 0; x < w; ++x) {
            // The frame holds blue, green, red and a fourth byte, while PPM wants red, green,
            // blue. The outer two are swapped and the fourth is dropped.
            row[3 * static_cast<size_t>(x)] = src[4 * x + 2];
            row[3 * static_cast<size_t>(x) + 1] = src[4 * x + 1];
            row[3 * static_cast<size_t>(x) + 2] = src[4 * x];
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "kst-avi: %s cannot be written\n", out.c_str());
        return 1;
    }
    std::printf("frame %lld: %dx%d written to %s\n", n, w, h, out.c_str());
    return 0;
}

} // namespace

// Each command needs its exact number of words; anything else ends in the usage text and status 2.
int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 2 && a[0] == "info") return Info(a[1]);
    if (a.size() == 2 && a[0] == "chunks") return Chunks(a[1]);
    if (a.size() == 3 && a[0] == "frame-data") return FrameData(a[1], a[2]);
    if (a.size() == 4 && a[0] == "frame") return Frame(a[1], a[2], a[3]);
    return Usage();
}
