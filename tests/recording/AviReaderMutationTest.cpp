#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "recording/AviTestMedia.h"
#include "recording/RiffChunks.h"
#include "fuzz/AviReaderFuzz.h"

extern "C" {
#include <libavutil/log.h>
}

// The largest single allocation through operator new while a mutated file is read: a size taken
// from a damaged file must never size an allocation unchecked.
namespace {
std::atomic<bool> gTrack{false};
std::atomic<size_t> gLargest{0};
void Note(size_t n) {
    if (!gTrack.load(std::memory_order_relaxed)) return;
    size_t cur = gLargest.load(std::memory_order_relaxed);
    while (n > cur && !gLargest.compare_exchange_weak(cur, n)) {
    }
}
} // namespace

// Out of line, so that the compiler does not pair an inlined free() with operator new.
[[gnu::noinline]] void* operator new(size_t n) {
    Note(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t n) { return operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace kst {
namespace {

// Positions of the 32-bit fields that a damaged file most often gets wrong: every chunk size and
// the counts, offsets and sizes of the indexes and headers.
std::vector<size_t> SizeFields(const std::vector<uint8_t>& b) {
    std::vector<size_t> out;
    size_t p = 12;
    std::vector<size_t> ends{b.size()};
    while (p + 8 <= b.size()) {
        while (p + 8 > ends.back() && ends.size() > 1) ends.pop_back();
        const uint32_t code = riff::GetU32(&b[p]);
        const uint32_t size = riff::GetU32(&b[p + 4]);
        out.push_back(p + 4);
        const size_t data = p + 8;
        if (code == riff::FourCC("RIFF") || code == riff::FourCC("LIST")) {
            ends.push_back(data + size);
            p = data + 4;
            continue;
        }
        if (code == riff::FourCC("avih")) out.insert(out.end(), {data + 16, data + 32, data + 36});
        if (code == riff::FourCC("strh")) out.insert(out.end(), {data + 20, data + 24, data + 32});
        if (code == riff::FourCC("dmlh")) out.push_back(data);
        if (code == riff::FourCC("indx")) {
            out.push_back(data + 4);
            const uint32_t n = riff::GetU32(&b[data + 4]);
            for (uint32_t i = 0; i < n; ++i)
                out.insert(out.end(), {data + 24 + 16 * i, data + 28 + 16 * i, data + 32 + 16 * i, data + 36 + 16 * i});
        }
        if (code == riff::FourCC("ix00")) {
            out.insert(out.end(), {data + 4, data + 12, data + 16});
            const uint32_t n = riff::GetU32(&b[data + 4]);
            for (uint32_t i = 0; i < n; i += 3) out.insert(out.end(), {data + 24 + 8 * i, data + 28 + 8 * i});
        }
        p = data + size + (size & 1);
    }
    return out;
}

TEST(AviReaderMutation, DamagedFilesGiveErrorsNeverCrashes) {
    av_log_set_level(AV_LOG_QUIET); // the decoder reports every damaged picture it conceals
    test::TempFolder dir;
    test::RecordingPlan plan;
    plan.width = 64;
    plan.height = 48;
    plan.frames = 30;
    plan.settingsSize = 21;
    plan.headerSize = 12;
    plan.frameDataSize = 9;
    plan.segmentLimit = 6000;
    const std::string seedPath = dir.File("seed.AVI");
    int segments = 0;
    ASSERT_TRUE(test::WriteRecording(seedPath, plan, nullptr, &segments));
    ASSERT_GE(segments, 2);
    const std::vector<uint8_t> seed = test::ReadAll(seedPath);
    const std::vector<size_t> fields = SizeFields(seed);
    ASSERT_GT(fields.size(), 50u);

    const std::string path = dir.File("case.AVI");
    std::mt19937 rng(20261215);
    const auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    const uint32_t huge[] = {0, 1, 7, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF8u, 1000001u, 0x3F000000u};
    int cases = 0;
    gLargest = 0;
    gTrack = true;
    // Every field set to every troublesome value.
    for (size_t f : fields) {
        for (uint32_t v : huge) {
            std::vector<uint8_t> b = seed;
            riff::PutU32(&b[f], v);
            fuzz::RunAviReader(b.data(), b.size(), path);
            ++cases;
        }
        std::vector<uint8_t> b = seed;
        riff::PutU32(&b[f], riff::GetU32(&b[f]) + 1);
        fuzz::RunAviReader(b.data(), b.size(), path);
        ++cases;
    }
    // Files cut short anywhere.
    for (int i = 0; i < 400; ++i) {
        const size_t cut = i < 40 ? size_t(i) : pick(seed.size());
        fuzz::RunAviReader(seed.data(), cut, path);
        ++cases;
    }
    // A few bytes flipped anywhere, or a run of bytes overwritten.
    for (int i = 0; i < 1500; ++i) {
        std::vector<uint8_t> b = seed;
        const int flips = 1 + int(pick(8));
        for (int k = 0; k < flips; ++k) b[pick(b.size())] ^= uint8_t(1 + pick(255));
        if (i % 5 == 0) {
            const size_t at = pick(b.size() - 64);
            std::fill(b.begin() + long(at), b.begin() + long(at + 1 + pick(63)), uint8_t(pick(2) ? 0xFF : 0));
        }
        fuzz::RunAviReader(b.data(), b.size(), path);
        ++cases;
    }
    gTrack = false;
    EXPECT_GT(cases, 2000);
    // The seed is about 40 KB; nothing the reader allocates may approach the sizes the damage claims.
    EXPECT_LT(gLargest.load(), size_t(1) << 20) << "largest allocation while reading damaged files";
}

} // namespace
} // namespace kst
