// FastCopy against the library memcpy, on the block sizes the engine copies: small records,
// cache-sized blocks and whole frames (640x480 and 1280x1024 at 3 bytes per pixel).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/FastCopy.h"

namespace {

struct AlignedBuffer {
    // Rounds n + 64 up to a multiple of 64, as aligned_alloc expects: the 63-byte case passes n =
    // 127, so 192 bytes are allocated and 191 filled. The fill also touches the pages before
    // timing starts.
    explicit AlignedBuffer(size_t n) : data(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 127) / 64 * 64))) {
        std::memset(data.get(), 0x5A, n + 64);
    }
    // Memory from aligned_alloc must go back through free, not delete.
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data;
};

template <bool kFast>
void Copy(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const size_t misalign = static_cast<size_t>(state.range(1));
    // The 64 extra bytes leave room for the shifted destination; the source stays on its 64-byte
    // boundary.
    AlignedBuffer src(n + 64), dst(n + 64);
    for (auto _ : state) {
        if constexpr (kFast) {
            kst::FastCopy(dst.data.get() + misalign, src.data.get(), n);
        } else {
            std::memcpy(dst.data.get() + misalign, src.data.get(), n);
        }
        // Together with the clobber, this makes the copied bytes count as used, so the compiler
        // cannot drop the copy.
        benchmark::DoNotOptimize(dst.data.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {63, 4096, 65536, 201728, 921600, 3932160}) {
        // Offset 3 takes the destination off its alignment.
        for (int64_t misalign : {0, 3}) {
            b->Args({n, misalign});
        }
    }
}

void BM_FastCopy(benchmark::State& state) { Copy<true>(state); }
void BM_Memcpy(benchmark::State& state) { Copy<false>(state); }

BENCHMARK(BM_FastCopy)->Apply(Sizes);
BENCHMARK(BM_Memcpy)->Apply(Sizes);

} // namespace
