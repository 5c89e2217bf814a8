/*
 * Checks the packets built from frame records, the text file that describes their layout, the ring
 * they wait in and the UDP exchange. PrepareLayout has to come first: it fixes the packet length
 * and sets up the ring. BuildPacket then fills one slot per frame and SendPending empties the ring
 * in order, connected or not. Connect and Disconnect each send a four-byte message of their own.
 * The network tests talk to a listener in the same process.
 */
#include "equipment/CTDTSender.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "UdpListener.h"

namespace kst {
namespace {

using Bytes = std::vector<uint8_t>;

// The process id in the name keeps test processes running side by side from overwriting each
// other's files.
std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("kst-tdt-" + std::to_string(getpid()) + "-" + name);
}

// Binary mode keeps the line ends as written, so the comparison is exact to the byte.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Positions are x, y pairs, so four floats make two objects. The counts are taken before the
// vectors are moved from.
FrameRecord Record(std::vector<float> xy, std::vector<uint32_t> events = {}, uint32_t motion = 0) {
    FrameRecord r;
    r.valid = true;
    r.objectCount = static_cast<int>(xy.size() / 2);
    r.positions = std::move(xy);
    r.motionFlag = motion != 0 ? 1 : 0;
    r.motion = motion;
    r.eventCount = static_cast<int>(events.size());
    r.events = std::move(events);
    return r;
}

TdtLayout Layout(int mode, std::vector<TdtSourceLayout> sources, int points, int combinations) {
    TdtLayout l;
    l.mode = mode;
    l.sources = std::move(sources);
    l.threeDPoints = points;
    l.combinations = combinations;
    return l;
}

// Two LED sources with two LEDs each, events on the second source, two global combinations.
TdtLayout LedLayout() {
    // Each source lists its index, object count, whether it has a motion measure, and its number
    // of events.
    return TdtLayout{2, {{0, 2, false, 0}, {1, 2, false, 1}}, 0, 2};
}

TEST(CTDTSenderTest, LayoutFileAndPacketBytesForAKnownConfiguration) {
    const auto path = TempFile("layout.txt");
    CTDTSender sender;
    sender.SetLayoutFileName(path.c_str());
    ASSERT_TRUE(sender.PrepareLayout(LedLayout()));
    EXPECT_EQ(ReadAll(path), "UDP data header\n"
                             "CMD_SEND_DATA Command 4 bytes\n"
                             "Frame_N 4 bytes\n"
                             "LED_Coords: 2 LEDs, 16 bytes total, 4 per coordinate\n"
                             "LED_Coords: 2 LEDs, 16 bytes total, 4 per coordinate\n"
                             "Cam 2 Events: 1 events, 4 bytes total, 4 per event\n"
                             "Combination Events: 2 events, 8 bytes total, 4 per event\n");
    std::filesystem::remove(path);
    // An 8-byte header, 2 sources x 2 LEDs x 2 coordinates x 4 bytes, one event and two
    // combinations: 52 bytes. The header's count byte leaves out the first word: (52 - 4) / 4 =
    // 12.
    ASSERT_EQ(sender.GetPacketLength(), 8 + 32 + 4 + 8);

    const FrameRecord a = Record({1.0f, 2.0f, -1.0f, 0.5f});
    const FrameRecord b = Record({100.0f, 0.0f, 3.0f, 4.0f}, {0x01020304});
    const FrameRecord* records[] = {&a, &b};
    // The callback tells which combinations are active, here only the first. In each entry the
    // second byte carries that state and the third the combination's number counted from 1, giving
    // 00 01 01 00 and 00 00 02 00.
    sender.BuildPacket(258, records, [](int k) { return k == 0; });
    const Bytes want{0x55, 0xAA, 0x00, 12,                                                   // header
                     0x00, 0x00, 0x01, 0x02,                                                 // frame 258
                     0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00, // 1, 2, -1
                     0x3F, 0x00, 0x00, 0x00, 0x42, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0.5, 100, 0
                     0x40, 0x40, 0x00, 0x00, 0x40, 0x80, 0x00, 0x00,                         // 3, 4
                     0x01, 0x02, 0x03, 0x04,                                                 // event entry
                     0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00};                        // combinations
    EXPECT_EQ(sender.GetPacket(0), want);
    EXPECT_EQ(a.positions[0], 1.0f); // the records are left as they were
    EXPECT_EQ(sender.GetWriteCount(), 1u);
}

TEST(CTDTSenderTest, LayoutFileLinesOfTheOtherModes) {
    struct Case {
        TdtLayout layout;
        std::string text;
    };
    const std::string head = "UDP data header\nCMD_SEND_DATA Command 4 bytes\nFrame_N 4 bytes\n";
    // Coordinate lines come first for every source, each followed by its motion line if it has
    // one. Event lines appear only for sources with events, numbered from 1, so source 0 is Cam 1.
    const std::vector<Case> cases = {
        {Layout(1, {{0, 1, true, 2}, {2, 1, false, 0}}, 0, 1),
         head + "Body_Coords: 8 bytes total, 4 bytes per coordinate\nBody_MotionMeasure 4 bytes\n"
                "Body_Coords: 8 bytes total, 4 bytes per coordinate\n"
                "Cam 1 Events: 2 events, 8 bytes total, 4 per event\n"
                "Combination Events: 1 events, 4 bytes total, 4 per event\n"},
        {Layout(4, {{0, 12, false, 0}, {1, 5, false, 0}}, 7, 0),
         head + "Marker_Coords: 12 Markers, 96 bytes total, 4 per coordinate\n"
                "Marker_Coords: 5 Markers, 40 bytes total, 4 per coordinate\n"
                "3D_Marker_Coords: 7 Markers, 84 bytes total, 4 per coordinate\n"},
    };
    const auto path = TempFile("modes.txt");
    for (const Case& c : cases) {
        CTDTSender sender;
        sender.SetLayoutFileName(path.c_str());
        ASSERT_TRUE(sender.PrepareLayout(c.layout));
        EXPECT_EQ(ReadAll(path), c.text);
    }
    std::filesystem::remove(path);

    CTDTSender unnamed; // no file name, or one that cannot be written: the packets are still prepared
    ASSERT_TRUE(unnamed.PrepareLayout(cases[0].layout));
    unnamed.SetLayoutFileName("/nonexistent-folder/x_UDPHeader.txt");
    ASSERT_TRUE(unnamed.PrepareLayout(cases[0].layout));
    // Header 8, first source 8 + 4 for motion, second source 8, two events 8, one combination 4.
    EXPECT_EQ(unnamed.GetPacketLength(), 8 + 12 + 8 + 8 + 4);
}

TEST(CTDTSenderTest, LengthsAndHeaders) {
    struct Case {
        TdtLayout layout;
        int length;
    };
    // An object takes 8 bytes, a motion measure 4 and a 3D point 12. The second case is 8 + (8 +
    // 4) + 8 = 28, the third 8 + 6 x 8 = 56.
    const std::vector<Case> cases = {
        {Layout(1, {{0, 1, false, 0}}, 0, 0), 16},
        {Layout(1, {{0, 1, true, 0}, {1, 1, false, 0}}, 0, 0), 28},
        {Layout(2, {{0, 3, false, 0}, {1, 3, false, 0}}, 0, 0), 56},
        {Layout(3, {{0, 2, false, 0}, {1, 2, false, 0}}, 2, 0), 8 + 32 + 24},
        {Layout(0, {{0, 2, false, 3}}, 4, 2), 8}, // no tracking: no coordinates, points or events
    };
    for (const Case& c : cases) {
        CTDTSender sender;
        ASSERT_TRUE(sender.PrepareLayout(c.layout));
        EXPECT_EQ(sender.GetPacketLength(), c.length);
        // Nothing has been built yet, so the header read from this last slot was put there by
        // PrepareLayout.
        const Bytes p = sender.GetPacket(99);
        ASSERT_EQ(p.size(), static_cast<size_t>(c.length));
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0x55, 0xAA, 0x00, static_cast<uint8_t>((c.length - 4) / 4)}));
    }
}

TEST(CTDTSenderTest, LayoutBeyondTheCountByteIsRefused) {
    // Nine sources of 12 markers take 864 bytes and 12 points 144, which with the header makes
    // 1016. A third combination would bring the count to 256, one more than a byte holds.
    TdtLayout big{3, {}, 12, 0};
    for (int i = 0; i < 9; ++i) {
        big.sources.push_back({i, 12, false, 0});
    }
    CTDTSender sender;
    std::vector<std::string> warnings;
    sender.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
    ASSERT_TRUE(sender.PrepareLayout(big)); // 1016 bytes: 253 words
    big.combinations = 2;                   // 255 words: still fits
    ASSERT_TRUE(sender.PrepareLayout(big));
    big.combinations = 3;
    EXPECT_FALSE(sender.PrepareLayout(big));
    EXPECT_EQ(warnings.size(), 1u);
    // A refusal also discards the layout that was accepted before it.
    EXPECT_EQ(sender.GetPacketLength(), 0);
    sender.BuildPacket(1, {}, nullptr); // no ring: nothing built
    EXPECT_EQ(sender.GetWriteCount(), 0u);

    // 12 objects per source were accepted above; 13 are too many even in a short packet.
    const TdtLayout tooManyObjects{2, {{0, 13, false, 0}}, 0, 0};
    EXPECT_FALSE(sender.PrepareLayout(tooManyObjects));
}

TEST(CTDTSenderTest, PointsNotReconstructedGoOutAsMinusTenThousand) {
    CTDTSender sender;
    ASSERT_TRUE(sender.PrepareLayout({2, {{0, 1, false, 0}, {1, 1, false, 0}}, 2, 0}));
    // Of these three, the first has no position and still takes a slot, filled with -10000. The
    // second, whose last field is 1, gets no slot at all, so the third lands in slot two.
    const TdtPoint3D points[] = {{1.0f, 2.0f, 3.0f, false, 2}, {9.0f, 9.0f, 9.0f, true, 1}, {0.5f, 1.0f, 2.0f, true, 2}};
    sender.FillLed3D(points, 1); // one camera: nothing copied
    sender.BuildPacket(0, {}, nullptr);
    // The points start at 8 + 2 x 8 = 24, so byte 36 opens the second one.
    EXPECT_EQ(sender.GetPacket(0)[36], 0xC6); // still the initial -10000.0
    sender.FillLed3D(points, 2);
    sender.BuildPacket(1, {}, nullptr);
    const Bytes p = sender.GetPacket(1);
    // -10000.0 as a float with its high byte first, as all numbers in the packet are sent.
    const Bytes minus{0xC6, 0x1C, 0x40, 0x00};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Bytes(p.begin() + 24 + 4 * k, p.begin() + 28 + 4 * k), minus);
    }
    EXPECT_EQ(Bytes(p.begin() + 36, p.begin() + 40), (Bytes{0x3F, 0x00, 0x00, 0x00})); // second seen point
}

TEST(CTDTSenderTest, AFullRingDropsNewPacketsAndKeepsTheWaitingOnesInOrder) {
    CTDTSender sender;
    ASSERT_TRUE(sender.PrepareLayout({1, {{0, 1, false, 0}}, 0, 0}));
    // Two frames more than the ring holds: 100 and 101 are dropped, and the write count stops at
    // 100.
    for (int i = 0; i < CTDTSender::kPacketCount + 2; ++i) {
        sender.BuildPacket(i, {}, nullptr);
    }
    EXPECT_EQ(sender.GetWriteCount(), 100u);
    EXPECT_EQ(sender.GetDroppedPacketCount(), 2u);
    EXPECT_EQ(sender.GetPacket(0)[7], 0); // the oldest waiting packet is still frame 0
    EXPECT_EQ(sender.GetPacket(99)[7], 99);
    EXPECT_EQ(sender.SendPending(), 100); // unconnected: the ring still empties
    EXPECT_EQ(sender.GetReadCount(), 100u);
    sender.BuildPacket(7, {}, nullptr);
    // The counts keep rising and the slot is the count modulo 100, so write 100 lands in slot 0
    // again.
    EXPECT_EQ(sender.GetPacket(0)[7], 7);
}

class TdtUdpTest : public ::testing::Test {
protected:
    void Use(test::UdpListener& l) {
        sender.SetPort(l.Port());
        // A fixed count of two interfaces keeps Connect from depending on the network of the
        // machine running the test.
        sender.SetInterfaceCounter([] { return 2; });
    }
    CTDTSender sender;
};

// The listener has to be open already, because Connect sends its message at once and each Receive
// takes the next datagram in order. The third byte tells the messages apart: 2 for connect, 0 for
// data, 3 for disconnect.
void ExchangeOverLoopback(CTDTSender& sender, test::UdpListener& listener) {
    sender.SetNetBiosName("127.0.0.1");
    ASSERT_EQ(sender.Connect(), CTDTSender::kConnected);
    EXPECT_EQ(sender.GetAddress(), "127.0.0.1");
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x02, 0x00}));

    ASSERT_TRUE(sender.PrepareLayout({1, {{0, 1, true, 0}}, 0, 0}));
    const FrameRecord r = Record({2.0f, 0.5f}, {}, 7);
    const FrameRecord* records[] = {&r};
    sender.BuildPacket(3, records, nullptr);
    sender.BuildPacket(4, records, nullptr);
    EXPECT_EQ(sender.SendPending(), 2);
    // The packet has 20 bytes, so its count is (20 - 4) / 4 = 4. The coordinates 2.0 and 0.5 go
    // out as floats, the motion measure 7 as an integer.
    const Bytes first{0x55, 0xAA, 0x00, 0x04, 0, 0, 0, 3, 0x40, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 7};
    EXPECT_EQ(listener.Receive(), first);
    EXPECT_EQ(listener.Receive()[7], 4);
    sender.Disconnect();
    EXPECT_EQ(listener.Receive(), (Bytes{0x55, 0xAA, 0x03, 0x00}));
    EXPECT_FALSE(sender.IsConnected());
}

TEST_F(TdtUdpTest, ConnectPacketsDisconnectOnAFreePort) {
    test::UdpListener listener;
    ASSERT_TRUE(listener.IsOpen());
    Use(listener);
    ExchangeOverLoopback(sender, listener);
}

TEST_F(TdtUdpTest, ConnectPacketsDisconnectOnTheTdtPort) {
    test::UdpListener listener(CTDTSender::kDefaultPort);
    // Another process may hold the fixed port, which says nothing about the sender, so the test is
    // skipped, not failed.
    if (!listener.IsOpen()) {
        GTEST_SKIP() << "port 22022 is in use";
    }
    sender.SetInterfaceCounter([] { return 2; }); // the sender's own default port
    ExchangeOverLoopback(sender, listener);
}

// Each failure has its own result: no name, a name that does not resolve, and a remote address
// when only one interface is counted.
TEST_F(TdtUdpTest, ConnectFailuresSendNothing) {
    test::UdpListener listener;
    Use(listener);
    EXPECT_EQ(sender.Connect(), CTDTSender::kFailed); // no name
    sender.SetNetBiosName("no-such-host.invalid");
    EXPECT_EQ(sender.Connect(), CTDTSender::kNotResolved);
    // A literal address beyond this machine with one interface only: no network.
    sender.SetNetBiosName("192.0.2.1");
    sender.SetInterfaceCounter([] { return 1; });
    EXPECT_EQ(sender.Connect(), CTDTSender::kNoNetwork);
    EXPECT_FALSE(sender.IsConnected());
    // Checked before the last Connect, whose message arrives at this same listener.
    EXPECT_TRUE(listener.IsQuiet());
    // A processor on this machine is reached without any network.
    sender.SetNetBiosName("127.0.0.1");
    // The interface count is still 1 here, so a loopback address must get past the network check.
    EXPECT_EQ(sender.Connect(), CTDTSender::kConnected);
    EXPECT_EQ(listener.Receive(), (std::vector<uint8_t>{0x55, 0xAA, 0x02, 0x00}));
}

} // namespace
} // namespace kst
