/*
 * Writes the bytes to a file and takes one AviReader over it: headers and blobs first, then chosen
 * frames, then reading in sequence. Results are ignored because damaged input may fail in many
 * ways; what counts is that each call returns.
 */
#pragma once
// One reader run over arbitrary bytes: the entry point that the mutation test calls for every
// case and the libFuzzer target calls for longer runs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "recording/AviReader.h"

namespace kst::fuzz {

inline void RunAviReader(const uint8_t* bytes, size_t size, const std::string& path) {
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        const bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
        std::fclose(f);
        if (!ok) return;
    }
    AviReader r(path);
    uint8_t reserved[16];
    r.GetHeaderReserved(reserved);
    volatile uint32_t sink = reserved[0];
    // Reading the last byte touches the end of the reported size, and the volatile sink keeps the
    // compiler from removing the read.
    if (const uint8_t* s = r.GetSettingsBlob()) sink = sink + s[r.GetSettingsBlobSize() - 1];
    if (const uint8_t* d = r.GetDataHeader()) sink = sink + d[r.GetDataHeaderSize() - 1];
    (void)sink;

    const size_t frameBytes = r.GetFrameBytes();
    // Frames over 4 MiB are not decoded, which bounds the buffer a damaged header can demand;
    // frame data is still read.
    if (frameBytes == 0 || frameBytes > (size_t(4) << 20)) {
        std::vector<uint8_t> data(64);
        int64_t n = 0;
        for (int64_t f : {int64_t(0), int64_t(3), r.GetTotalFrames() - 1}) (void)r.ReadFrameData(data, &n, f);
        return;
    }
    std::vector<uint8_t> bgr(frameBytes);
    std::vector<uint8_t> data(64);
    int64_t n = 0;
    const int64_t total = r.GetTotalFrames();
    // Includes both edges: total is one past the end, and total - 1 is -1 for an empty recording.
    for (int64_t f : {int64_t(0), int64_t(13), total / 2, total - 1, total}) {
        (void)r.ReadFrame(bgr, data, &n, f);
        (void)r.ReadFrameData(data, &n, f);
    }
    (void)r.ReadFrameData(data, &n, 1);
    // The cap bounds the time spent on one input.
    for (int i = 0; i < 40 && r.DecodeNextFrameWithData(bgr, data, &n) == 0; ++i) {
    }
    for (int i = 0; i < 5 && r.ReadNextFrameData(data, &n) == 0; ++i) {
    }
}

} // namespace kst::fuzz
