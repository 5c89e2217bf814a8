/*
 * Tests reading a frame's time stamp out of a file of bare chunks, through an index of chunk
 * positions handed to a numbered slot. MakeFile builds such a file in memory together with the
 * position of each picture chunk; a test writes the bytes to a temporary folder, attaches path and
 * index to a slot, then asks for times. Result 0 comes with the time; result 2 covers a failed
 * lookup, a damaged chunk and a slot with nothing attached.
 */
#include <gtest/gtest.h>

#include <bit>

#include "recording/LegacyFrameFileSlots.h"
#include "recording/RiffChunks.h"
#include "recording/AviTestMedia.h"

namespace kst {
namespace {

struct Built {
    std::vector<uint8_t> bytes;
    std::vector<int64_t> positions; // of each frame's chunk
};

// The size field is separate from the data, so a chunk can state a size it does not have. No pad
// byte follows data of odd length, so offsets are plain sums.
void Chunk(std::vector<uint8_t>& b, const char (&tag)[5], const std::vector<uint8_t>& data, uint32_t sizeField) {
    uint8_t h[8];
    riff::PutU32(h, riff::FourCC(tag));
    riff::PutU32(h + 4, sizeField);
    b.insert(b.end(), h, h + 8);
    b.insert(b.end(), data.begin(), data.end());
}

// Frame i: a picture chunk of 10 + i bytes, then "qrdn" with the time 0.5 + i / 25.
Built MakeFile(int frames, int wrongTagAt = -1) {
    Built out;
    for (int i = 0; i < frames; ++i) {
        // Taken before the chunk is appended, so it points at the picture's tag, not at its data.
        out.positions.push_back(int64_t(out.bytes.size()));
        std::vector<uint8_t> pic(size_t(10 + i), uint8_t(i));
        Chunk(out.bytes, "jpeg", pic, uint32_t(pic.size()));
        std::vector<uint8_t> stamp(12, 0);
        // The time's 64 bits fill the first 8 of the 12 bytes; the last 4 stay zero.
        riff::PutU64(stamp.data(), std::bit_cast<uint64_t>(0.5 + i / 25.0));
        if (i == wrongTagAt)
            Chunk(out.bytes, "qrdx", stamp, 12);
        else
            Chunk(out.bytes, "qrdn", stamp, 12);
    }
    return out;
}

TEST(FrameFileSlots, TimeStampOfFrameThroughItsIndexSegment) {
    test::TempFolder dir;
    const Built f = MakeFile(30, 7);
    const std::string path = dir.File("frames.qrf");
    test::WriteAll(path, f.bytes);

    struct Case {
        const char* name;
        std::vector<FrameFileSlots::IndexSegment> index;
        int64_t n;
        int result;
        int fileFrame; // whose time comes back
    };
    const auto part = [&](int64_t first, int from, int count) {
        // The number of the first frame is independent of where its positions come from: part(10,
        // 0, 20) numbers file frames 0 to 19 as 10 to 29, so frame 12 gives 0.5 + 2 / 25 = 0.58.
        return FrameFileSlots::IndexSegment{first, {f.positions.begin() + from, f.positions.begin() + from + count}};
    };
    const Case cases[] = {
        {"one segment from frame 10: frame 12 is its third entry", {part(10, 0, 20)}, 12, 0, 2},
        {"first of two segments", {part(0, 0, 10), part(10, 10, 20)}, 9, 0, 9},
        {"second of two segments", {part(0, 0, 10), part(10, 10, 20)}, 10, 0, 10},
        {"beyond the first segment's start uses the last", {part(5, 0, 10), part(15, 10, 20)}, 2, 2, -1},
        {"past the index", {part(0, 0, 30)}, 30, 2, -1},
        {"before the segment", {part(10, 0, 20)}, 9, 2, -1},
        {"chunk after the frame is not qrdn", {part(0, 0, 30)}, 7, 2, -1},
        {"position outside the file", {{0, {int64_t(f.bytes.size()) + 100}}}, 0, 2, -1},
        {"negative position", {{0, {-8}}}, 0, 2, -1},
        {"no index", {}, 0, 2, -1},
    };
    FrameFileSlots slots;
    for (const Case& c : cases) {
        ASSERT_TRUE(slots.Attach(1, path, c.index)) << c.name;
        // No stamp in the file is negative, so -1 still there afterwards shows that a failed read
        // left the output alone.
        double t = -1.0;
        EXPECT_EQ(slots.ReadTimestamp(1, c.n, &t), c.result) << c.name;
        EXPECT_DOUBLE_EQ(t, c.result == 0 ? 0.5 + c.fileFrame / 25.0 : -1.0) << c.name;
    }
    slots.Close(1);
    double t = 0;
    EXPECT_EQ(slots.ReadTimestamp(1, 0, &t), 2) << "closed slot";
}

TEST(FrameFileSlots, EmptySlotsAndDamagedChunksGiveTwo) {
    FrameFileSlots slots;
    double t = 0;
    for (int slot : {0, 1, -1, 2}) EXPECT_EQ(slots.ReadTimestamp(slot, 0, &t), 2) << slot;

    test::TempFolder dir;
    Built f = MakeFile(3);
    struct Case {
        const char* name;
        size_t field; // size field changed
        uint32_t value;
        size_t cut;   // bytes kept, 0 all
    };
    // Frame 0 takes 8 + 10 + 8 + 12 = 38 bytes; frame 1's picture has 11, so this is 38 + 8 + 11 =
    // 57.
    const size_t qrdn1 = size_t(f.positions[1]) + 8 + 11; // "qrdn" chunk of frame 1
    const Case cases[] = {
        {"picture size beyond the file", size_t(f.positions[1]) + 4, 0xFFFFFFF0u, 0},
        {"qrdn size beyond the file", qrdn1 + 4, 0x7FFFFFFFu, 0},
        {"qrdn size too small for a time", qrdn1 + 4, 4, 0},
        {"file cut inside the qrdn chunk", 0, 0, qrdn1 + 12},
        {"file cut inside the picture", 0, 0, size_t(f.positions[1]) + 12},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = f.bytes;
        // Zero means no change here and no cut below.
        if (c.field) riff::PutU32(&b[c.field], c.value);
        if (c.cut) b.resize(c.cut);
        const std::string path = dir.File("damaged.qrf");
        test::WriteAll(path, b);
        // The index still lists all three frames, even where the cut removed their chunks.
        ASSERT_TRUE(slots.Attach(0, path, {{0, f.positions}})) << c.name;
        t = -1;
        EXPECT_EQ(slots.ReadTimestamp(0, 1, &t), 2) << c.name;
        EXPECT_EQ(t, -1) << c.name;
        EXPECT_EQ(slots.ReadTimestamp(0, 0, &t), 0) << c.name << ": frames before the damage still read";
    }
    slots.ResetAll();
    EXPECT_FALSE(slots.IsOpen(0));
    EXPECT_FALSE(slots.Attach(0, dir.File("missing.qrf"), {}));
    EXPECT_FALSE(slots.GrowBuffer(0, size_t(FrameFileSlots::kMaxChunkData) + 1));
    EXPECT_TRUE(slots.GrowBuffer(0, 4096));
}

} // namespace
} // namespace kst
