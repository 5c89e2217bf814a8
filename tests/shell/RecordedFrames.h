#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recording/AviReader.h"
#include "recording/DynValueBuffer.h"

namespace kst::test {

// The played frame numbers that a recording holds, in file order, from its per-frame data.
inline std::vector<int> RecordedFrameNumbers(const std::string& avi)
{
    AviReader r(avi);
    DynValueBuffer layout;
    std::vector<int> out;
    if (r.GetDataHeaderSize() <= 0 ||
        !layout.DecodeDynHeader(std::span<const uint8_t>(r.GetDataHeader(), size_t(r.GetDataHeaderSize())))) {
        return out;
    }
    std::vector<uint8_t> data(static_cast<size_t>(layout.GetBufferSize()));
    for (int64_t f = 0; f < r.GetTotalFrames(); ++f) {
        int64_t got = 0;
        if (r.ReadFrameData(data, &got, f) != 0 || !layout.LoadFrame(data)) {
            break;
        }
        out.push_back(layout.GetFrameNumber());
    }
    return out;
}

} // namespace kst::test
