/*
 * Takes one recording through its whole life: records become a blob and a layout becomes a header,
 * both go to the writer when it opens, and each frame then adds a picture and a data chunk. After
 * the writer has closed, the reader hands everything back to a fresh record set and a fresh
 * buffer, so the values checked there come from the file and not from the objects that made it.
 * The two dump functions are then given the same path and checked by their text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SettingsStandIns.h"
#include "recording/AviReader.h"
#include "recording/AviWriter.h"
#include "recording/DynValueBuffer.h"
#include "settings/SettingsDump.h"
#include "settings/SettingsRecordSet.h"

namespace kst {
namespace {

// A recording made by our writer carries the settings blob and the per-frame data that the settings
// code built; reading the file back gives the same records and values, and the dump shows them.
TEST(SettingsInRecordings, BlobAndPerFrameDataTravelThroughTheAviFile) {
    test::TempFolder tmp;
    const std::string path = tmp.File("recording.AVI");

    SettingsMemFile records;
    SettingsRecord::MakeFixed(1000)->Write(records);
    auto leds = SettingsRecord::MakeVariable(1020, 3); // 11 bytes: the blob needs its pad byte
    leds->Part(0) = {1, 0, 1};
    leds->Write(records);
    SettingsRecord::MakeFixed(1004)->Write(records);
    const std::vector<uint8_t> blob = MakeSettingsBlob(records);
    // AVI chunks are aligned to even offsets, and the odd record above would otherwise leave the
    // blob at an odd length.
    ASSERT_EQ(blob.size() % 2, 0u);

    DynValueBuffer layout;
    // One object, the motion measure, two speed events and a combination make 88 bytes per frame,
    // the size expected again after decoding.
    SideDataLayoutSource source;
    source.trackingMode = 1;
    source.motionMeasure = true;
    source.eventTargets = {2, 2};
    source.globalCombinations = 1;
    BuildSideDataLayout(layout, source);
    const std::vector<uint8_t> header = layout.BuildHeader();

    AviEncoderParams params;
    params.width = 32;
    params.height = 32;
    constexpr int kFrames = 5;
    {
        AviWriter writer;
        // Blob, header and data size are all handed over at opening, so the layout has to be
        // complete before this call.
        ASSERT_TRUE(writer.Open(path, params, blob, header, static_cast<size_t>(layout.GetBufferSize())).Ok());
        std::vector<uint8_t> picture(writer.InputFrameBytes(), 128);
        std::vector<uint8_t> data(static_cast<size_t>(layout.GetBufferSize()));
        for (int n = 0; n < kFrames; ++n) {
            // Time and position count from 0 but the stored number from 1, so the frame read at
            // index 4 carries number 5.
            layout.SetTimestamp(n / 30.0);
            layout.SetFrameNumber(n + 1);
            layout.SetObjectCoords({static_cast<float>(n), 10.0f}, 0);
            layout.SetSpeedEventEntry({static_cast<uint8_t>(n % 2), 5.0f, 1.0f}, 1);
            ASSERT_TRUE(layout.StoreFrame(data));
            ASSERT_TRUE(writer.WriteFrame(picture, data).Ok());
        }
        // Closed before the reader opens the same path, and checked, so a failure to finish the
        // file shows here.
        ASSERT_TRUE(writer.Close().Ok());
    }

    AviReader reader(path);
    ASSERT_TRUE(reader.IsFileOpen());
    ASSERT_EQ(reader.GetSettingsBlobSize(), static_cast<int64_t>(blob.size()));
    SettingsMemFile stored(std::span<const uint8_t>(reader.GetSettingsBlob(), blob.size()));
    SettingsRecordSet set;
    // Three records went in, and the pad byte must not be taken for the start of a fourth.
    EXPECT_EQ(set.ReadAll(stored), 3);
    ASSERT_NE(set.GetRecord(1020, 0), nullptr);
    EXPECT_EQ(set.GetRecord(1020, 0)->Part(0), (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(set.GetCount(1004), 1);

    ASSERT_TRUE(reader.HasFrameData());
    DynValueBuffer playback;
    ASSERT_TRUE(playback.DecodeDynHeader(
        std::span<const uint8_t>(reader.GetFrameDataHeader(), static_cast<size_t>(reader.GetFrameDataHeaderSize()))));
    ASSERT_EQ(playback.GetBufferSize(), 88);
    // Larger than a frame's 88 bytes on purpose: the reader reports the real length through size,
    // and LoadFrame gets just that part, since it refuses a span of any other length.
    std::vector<uint8_t> chunk(200);
    for (int n = 0; n < kFrames; ++n) {
        int64_t size = 0;
        ASSERT_EQ(reader.ReadFrameData(chunk, &size, n), 0);
        ASSERT_TRUE(playback.LoadFrame(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(size))));
        EXPECT_EQ(playback.GetFrameNumber(), n + 1);
        EXPECT_DOUBLE_EQ(playback.GetTimestamp(), n / 30.0);
        EXPECT_FLOAT_EQ(playback.GetObjectCoords(0).x, static_cast<float>(n));
        // Entry 1 alternates between 0 and 1, so a chunk from the neighbouring frame would show.
        EXPECT_EQ(playback.GetSpeedEventEntry(1).state, n % 2);
    }

    std::string out;
    EXPECT_EQ(settings_dump::DumpBlob(path, out), 0) << out;
    EXPECT_NE(out.find("record 1020 //LED for averaged cent. grav., 11 bytes, count 3"), std::string::npos) << out;
    EXPECT_NE(out.find("3 record(s)"), std::string::npos) << out;
    // Emptied so that the matches below can come from the second dump alone.
    out.clear();
    EXPECT_EQ(settings_dump::DumpSideData(path, "", out), 0) << out;
    EXPECT_NE(out.find("(2000, 1)(2001, 1)(2002, 1)(3000, 1)(2005, 1)(2005, 1)(2007, 1)"), std::string::npos) << out;
    // Index 4 gives 4 / 30 = 0.133333 s, number 4 + 1 = 5 and x = 4, with y fixed at 10.
    EXPECT_NE(out.find("frame 4: time 0.133333 s, frame 5, object 0 (4.00, 10.00)"), std::string::npos) << out;
}

} // namespace
} // namespace kst
