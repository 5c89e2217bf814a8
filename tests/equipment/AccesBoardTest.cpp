/*
 * Runs the I/O board class and the camera strobe class against simulated devices that record what
 * reaches them. The tests compare those records as well as the getters, so an extra or repeated
 * write fails them too. The board writes to its driver only between Open and Close; outside that
 * it just stores what it is given. The strobe class works the same way on a camera pointer, which
 * may be null.
 */
#include "equipment/AccesBoard.h"

#include <gtest/gtest.h>

#include "equipment/CameraStrobe.h"

namespace kst {
namespace {

using Write = SimulatedIoBoardDriver::Write;

// Only the bit worth 2 decides: modes 2 and 3 have it and write 2, while 0, 1 and 4 write 1. The
// register is at base + 14. Comparing the whole write list also shows that Open writes nothing by
// itself.
TEST(AccesBoardTest, ModeRegisterFollowsBitOne) {
    const struct {
        int mode;
        uint8_t value;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 1}};
    for (const auto& c : cases) {
        auto driver = std::make_shared<SimulatedIoBoardDriver>();
        AccesBoard board;
        board.Open(driver, 0x300);
        board.SetMode(c.mode);
        EXPECT_EQ(driver->writes, (std::vector<Write>{Write{0x300 + 14, c.value}})) << "mode " << c.mode;
        EXPECT_EQ(board.GetMode(), c.mode);
    }
}

TEST(AccesBoardTest, CloseIsIdempotentAndLaterCallsAreSafe) {
    // The driver is shared and declared outside the inner block, so its records can still be read
    // after the board is destroyed.
    auto driver = std::make_shared<SimulatedIoBoardDriver>();
    {
        AccesBoard board;
        board.Close(); // never opened
        board.Open(driver, 0x2C0);
        ASSERT_TRUE(board.IsOpen());
        board.Close();
        board.Close();
        EXPECT_FALSE(board.IsOpen());
        // However often Close is called, the 0xFF write to base + 13, the forget call and the
        // driver's close happen once.
        EXPECT_EQ(driver->writes, (std::vector<Write>{Write{0x2C0 + 13, 0xFF}}));
        EXPECT_EQ(driver->forgetCalls, 1);
        EXPECT_EQ(driver->closeCalls, 1);

        board.SetMode(3); // stored, nothing written to a closed board
        const uint16_t words[] = {0x5401, 0x5802};
        board.SetOutputWords(2, words);
        EXPECT_EQ(board.GetOutputWords(), (std::vector<uint16_t>{0x5401, 0x5802}));
    } // the destructor closes again
    EXPECT_EQ(driver->writes.size(), 1u);
    EXPECT_EQ(driver->closeCalls, 1);
}

TEST(AccesBoardTest, OutputWordsAreBoundedAndStatusIsCombined) {
    AccesBoard board;
    // Ten words more than the board keeps: the surplus is cut off, and a negative count further
    // down empties the list.
    std::vector<uint16_t> many(AccesBoard::kMaxOutputWords + 10, 0x4001);
    board.SetOutputWords(static_cast<int>(many.size()), many.data());
    EXPECT_EQ(board.GetOutputWords().size(), static_cast<size_t>(AccesBoard::kMaxOutputWords));
    board.SetOutputWords(-1, many.data());
    EXPECT_TRUE(board.GetOutputWords().empty());

    board.SetInputWords(0x0F00, 0x00F1);
    // The two parts are ORed: 0x0F00 | 0x00F1 = 0x0FF1.
    EXPECT_EQ(board.GetInputWord(), 0x0FF1);
    EXPECT_FALSE(board.HasClock());
    board.SetClockRate(30.0);
    EXPECT_TRUE(board.HasClock());
    board.SetTiming(100, 333);
    // The period is the product of the two timing values, 100 x 333.
    EXPECT_EQ(board.GetFramePeriodUs(), 33300);
    board.RaiseRequest();
    EXPECT_EQ(board.GetRequestWord(), 1);
    board.ClearRequest();
    EXPECT_EQ(board.GetRequestWord(), 0);
}

TEST(CameraStrobeTest, StrobeOnOffAndReset) {
    SimulatedStrobeCamera camera;
    camera.pins[1].delay = 2.5f;
    CameraStrobe strobe(&camera, CameraStrobe::kFireflyColor, 30, 752, 480);
    // The pin's settings are read, changed and written back, so the delay set beforehand has to
    // survive.
    strobe.StrobeOn(1);
    EXPECT_TRUE(camera.pins[1].onOff);
    EXPECT_EQ(camera.pins[1].polarity, 1);
    EXPECT_FLOAT_EQ(camera.pins[1].duration, 10.0f);
    EXPECT_FLOAT_EQ(camera.pins[1].delay, 2.5f); // fields not set are kept as read
    strobe.StrobeOff(1);
    EXPECT_FALSE(camera.pins[1].onOff);
    EXPECT_FLOAT_EQ(camera.pins[1].duration, 10.0f);

    strobe.StrobeOn(0);
    // Besides writing the register once, Reset switches off pin 0, which was turned on just
    // before.
    strobe.Reset();
    EXPECT_FALSE(camera.pins[0].onOff);
    EXPECT_EQ(camera.registerWrites,
              (std::vector<SimulatedStrobeCamera::RegisterWrite>{{0x000, 0x80000000u}}));
    EXPECT_FALSE(camera.broadcastSeen);

    // When the camera answers with an error, no pin setting gets through and both calls still
    // return normally.
    SimulatedStrobeCamera refusing;
    refusing.result = -5;
    CameraStrobe rejected(&refusing, "x", 0, 0, 0);
    rejected.StrobeOn(1);
    rejected.Reset();
    EXPECT_TRUE(refusing.setPins.empty());
}

// The picture settings come into the camera's ranges; the monochrome camera has no white balance.
TEST(CameraStrobeTest, PictureSettingsAreBroughtIntoTheCamerasRanges) {
    SimulatedStrobeCamera colour(true, 50);
    CameraStrobe c(&colour, CameraStrobe::kFireflyColor, 50, 752, 480);
    // The limit equals 1000 / 50, with 50 passed to both constructors.
    EXPECT_DOUBLE_EQ(c.GetShutterMax(), 20.0);
    c.SetGain(40);
    c.SetBrightness(0);
    c.SetShutter(99.0);
    c.SetWhiteBalanceBlue(2000);
    EXPECT_EQ(c.GetGain(), 12);
    EXPECT_EQ(c.GetBrightness(), 1);
    EXPECT_DOUBLE_EQ(c.GetShutter(), 20.0);
    // Each of the four setters makes one write. White balance goes out as a pair, so setting blue,
    // cut from 2000 to 1023, sends the current red along with it.
    ASSERT_EQ(colour.propertyWrites.size(), 4u);
    EXPECT_EQ(colour.propertyWrites[3].valueB, 1023u);
    EXPECT_EQ(colour.propertyWrites[3].valueA, static_cast<uint32_t>(c.GetWhiteBalanceRed()));
    c.SetSyncInterval(0);
    EXPECT_EQ(colour.syncIntervals, std::vector<int>{1});

    SimulatedStrobeCamera mono(false, 30);
    CameraStrobe m(&mono, CameraStrobe::kFireflyMono, 30, 752, 480);
    EXPECT_FALSE(m.HasWhiteBalance());
    // Without white balance the call is dropped before it reaches the camera.
    m.SetWhiteBalanceRed(500);
    EXPECT_TRUE(mono.propertyWrites.empty());
}

// Letter case and a trailing space both count, and a name that fits neither model makes both
// queries false.
TEST(CameraStrobeTest, ModelNamesMatchExactly) {
    const struct {
        const char* name;
        bool color;
        bool mono;
    } cases[] = {{"Firefly MV FMVU-03MTC", true, false},
                 {"Firefly MV FMVU-03MTM", false, true},
                 {"Firefly MV FMVU-03MTC ", false, false},
                 {"firefly mv fmvu-03mtc", false, false}};
    for (const auto& c : cases) {
        CameraStrobe s(nullptr, c.name, 60, 640, 480);
        EXPECT_EQ(s.IsFireflyColor(), c.color) << c.name;
        EXPECT_EQ(s.IsFireflyMono(), c.mono) << c.name;
        s.StrobeOn(1); // no camera: nothing happens
    }
    CameraStrobe s(nullptr, "", 60, 640, 480);
    EXPECT_EQ(s.GetFrameWidth(), 640);
    EXPECT_EQ(s.GetFrameHeight(), 480);
}

} // namespace
} // namespace kst
