// kst-avi: shows what an AVI file holds.
//   kst-avi info FILE          header fields, stream format, frame count, segments, blob sizes
//   kst-avi chunks FILE        the RIFF tree with offsets and sizes
//   kst-avi frame-data N FILE  the per-frame data of frame N (from 0) as hex
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recording/AviReader.h"
#include "recording/RiffChunks.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace kst;

int Usage() {
    std::fprintf(stderr,
                 "usage: kst-avi info FILE\n"
                 "       kst-avi chunks FILE\n"
                 "       kst-avi frame-data N FILE\n");
    return 2;
}

void Hex(const uint8_t* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) std::printf("%02x%s", p[i], (i % 16 == 15 || i + 1 == n) ? "\n" : " ");
}

int Info(const std::string& path) {
    AviReader r(path);
    const AviReader::OpenStatus s = r.GetOpenStatus();
    if (s.file != 0) {
        std::fprintf(stderr, "kst-avi: cannot open %s\n", path.c_str());
        return 1;
    }
    int32_t v[4];
    r.GetVersion(v);
    std::printf("file: %s\n", path.c_str());
    std::printf("status: file %d, header %d, decoder %d\n", s.file, s.header, s.decoder);
    std::printf("program frame data: %s\n", r.HasFrameData() ? "yes" : "no");
    std::printf("size: %d x %d\n", r.GetWidth(), r.GetHeight());
    std::printf("frame rate: %.6g\n", r.GetFrameRate());
    std::printf("frames: %" PRId64 "\n", r.GetTotalFrames());
    std::printf("handler: %s\n", riff::FourCCText(r.GetHandler()).c_str());
    std::printf("segments: %d\n", r.GetSegmentCount());
    std::printf("header reserved: %d %d %d %d\n", v[0], v[1], v[2], v[3]);
    std::printf("settings blob: %" PRId64 " bytes\n", r.GetSettingsBlobSize());
    std::printf("frame data header: %" PRId64 " bytes\n", r.GetDataHeaderSize());
    return 0;
}

int Chunks(const std::string& path) {
    riff::FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        std::fprintf(stderr, "kst-avi: cannot open %s\n", path.c_str());
        return 1;
    }
    const int64_t size = riff::FileSize(f.get());
    struct Open {
        int64_t end, next;
    };
    std::vector<Open> lists{{size, size}};
    int64_t pos = 0;
    int status = 0;
    for (;;) {
        while (!lists.empty() && pos + 8 > lists.back().end) {
            pos = std::max(pos, lists.back().next);
            lists.pop_back();
        }
        if (lists.empty()) break;
        uint8_t h[12];
        if (!riff::SeekTo(f.get(), pos) || !riff::ReadExact(f.get(), h, 8)) break;
        const uint32_t code = riff::GetU32(h);
        const uint32_t len = riff::GetU32(h + 4);
        const std::string indent(2 * (lists.size() - 1), ' ');
        const bool container = code == riff::FourCC("RIFF") || code == riff::FourCC("LIST");
        std::string type;
        if (container && len >= 4 && riff::ReadExact(f.get(), h + 8, 4)) type = riff::FourCCText(riff::GetU32(h + 8));
        std::printf("%s%-10" PRId64 " %s%s%s %u\n", indent.c_str(), pos, riff::FourCCText(code).c_str(),
                    type.empty() ? "" : " ", type.c_str(), len);
        if (pos + 8 + int64_t(len) > lists.back().end) {
            std::printf("%s  (chunk runs past its end at %" PRId64 ")\n", indent.c_str(), lists.back().end);
            status = 1;
            break;
        }
        const int64_t next = pos + 8 + len + (len & 1);
        if (container && !type.empty() && lists.size() < 16) {
            lists.push_back({pos + 8 + len, next});
            pos += 12;
        } else {
            pos = next;
        }
    }
    return status;
}

int FrameData(const std::string& number, const std::string& path) {
    char* end = nullptr;
    const long long n = std::strtoll(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || n < 0) return Usage();
    AviReader r(path);
    if (!r.HasFrameData()) {
        std::fprintf(stderr, "kst-avi: %s has no per-frame data\n", path.c_str());
        return 1;
    }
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

} // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 2 && a[0] == "info") return Info(a[1]);
    if (a.size() == 2 && a[0] == "chunks") return Chunks(a[1]);
    if (a.size() == 3 && a[0] == "frame-data") return FrameData(a[1], a[2]);
    return Usage();
}
