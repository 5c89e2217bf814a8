/*
 * Shows four-character codes as text and positions or measures an open stdio file, with failure
 * reported as false or -1.
 */
#include "recording/RiffChunks.h"

#include <sys/types.h>

namespace kst::riff {

std::string FourCCText(uint32_t code) {
    std::string s(4, '.');
    for (int i = 0; i < 4; ++i) {
        const char c = char(code >> (8 * i));
        if (c >= 0x20 && c <= 0x7E) s[i] = c;
    }
    return s;
}

bool SeekTo(std::FILE* f, int64_t pos) { return pos >= 0 && fseeko(f, off_t(pos), SEEK_SET) == 0; }

int64_t Tell(std::FILE* f) { return int64_t(ftello(f)); }

int64_t FileSize(std::FILE* f) {
    const int64_t here = Tell(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    const int64_t size = Tell(f);
    // A size is worthless to a caller whose read position was lost, so a failed return also gives
    // -1.
    if (!SeekTo(f, here)) return -1;
    return size;
}

} // namespace kst::riff
