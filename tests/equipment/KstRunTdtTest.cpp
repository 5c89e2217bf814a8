#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "UdpListener.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

uint32_t WordAt(const std::vector<uint8_t>& p, size_t at)
{
    uint32_t net = 0;
    std::memcpy(&net, p.data() + at, 4);
    return ntohl(net);
}

float FloatAt(const std::vector<uint8_t>& p, size_t at) { return std::bit_cast<float>(WordAt(p, at)); }

// Every datagram that arrived, in order.
std::vector<std::vector<uint8_t>> Drain(test::UdpListener& udp)
{
    std::vector<std::vector<uint8_t>> all;
    for (;;) {
        std::vector<uint8_t> d = udp.Receive();
        if (d.empty()) {
            return all;
        }
        all.push_back(std::move(d));
    }
}

// LED 1's position of each (frame, source) from kst-run's per-frame lines.
std::map<std::pair<int, int>, std::pair<double, double>> Positions(const std::string& out)
{
    std::map<std::pair<int, int>, std::pair<double, double>> rows;
    std::stringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int frame = 0, source = 0, found = 0;
        double time = 0, x = 0, y = 0;
        if (std::sscanf(line.c_str(), "%d,%d,%lf,%d,%lf,%lf", &frame, &source, &time, &found, &x, &y) == 6) {
            rows[{frame, source}] = {x, y};
        }
    }
    return rows;
}

std::string FindFile(const fs::path& dir, const std::string& suffix)
{
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return e.path().string();
        }
    }
    return {};
}

struct TdtRun {
    test::ToolResult result;
    std::string header;
    std::vector<std::vector<uint8_t>> datagrams;
};

// Two LED cameras (three LEDs each), two events kept in step on both, one global combination,
// recording with the TDT link to a listener on this machine.
TdtRun RunTdt(const test::TempFolder& dir, const std::vector<std::string>& extra)
{
    TdtRun run;
    test::UdpListener udp;
    EXPECT_TRUE(udp.IsOpen());
    std::vector<std::string> args = {"kst-run",       "--cameras",
                                     "2",             "--camera-scene",
                                     "leds",          "--seconds",
                                     "1",             "--fast",
                                     "--camera-events", "2",
                                     "--global-combinations", "1",
                                     "--tdt",         "127.0.0.1:" + std::to_string(udp.Port()),
                                     "--record",      dir.File("rec"),
                                     // the shared test disk need not keep a recording volume's reserve
                                     "--disk-reserve", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    run.result = test::RunTool(args, dir.File(""));
    run.datagrams = Drain(udp);
    const std::string header = FindFile(dir.File("rec"), "_UDPHeader.txt");
    run.header = header.empty() ? std::string() : test::ReadTextFile(header);
    return run;
}

TEST(KstRunTdt, LayoutFileAndOneDatagramPerSynchronisedFrame)
{
    test::TempFolder dir("kst-tdt");
    const TdtRun run = RunTdt(dir, {});
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_NE(run.result.err.find("C214 Connected to 127.0.0.1 127.0.0.1"), std::string::npos) << run.result.err;
    EXPECT_NE(run.result.err.find("C213 Disconnected from 127.0.0.1 127.0.0.1"), std::string::npos) << run.result.err;
    EXPECT_EQ(run.header, "UDP data header\n"
                          "CMD_SEND_DATA Command 4 bytes\n"
                          "Frame_N 4 bytes\n"
                          "LED_Coords: 3 LEDs, 24 bytes total, 4 per coordinate\n"
                          "LED_Coords: 3 LEDs, 24 bytes total, 4 per coordinate\n"
                          "Cam 1 Events: 2 events, 8 bytes total, 4 per event\n"
                          "Cam 2 Events: 2 events, 8 bytes total, 4 per event\n"
                          "Combination Events: 1 events, 4 bytes total, 4 per event\n");
    // The header file lies beside the first camera's recording.
    const std::string first = FindFile(dir.File("rec"), "_1.AVI");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(fs::exists(first.substr(0, first.size() - 6) + "_UDPHeader.txt"));

    ASSERT_GE(run.datagrams.size(), 3u);
    EXPECT_EQ(run.datagrams.front(), (std::vector<uint8_t>{0x55, 0xAA, 0x02, 0x00}));
    EXPECT_EQ(run.datagrams.back(), (std::vector<uint8_t>{0x55, 0xAA, 0x03, 0x00}));
    const auto positions = Positions(run.result.out);
    const std::vector<std::vector<uint8_t>> packets(run.datagrams.begin() + 1, run.datagrams.end() - 1);
    ASSERT_EQ(packets.size(), 25u);
    // The summary counts what the listener received, after the recording freed its packets.
    EXPECT_NE(run.result.out.find(", 25 packets of 76 bytes, 0 dropped"), std::string::npos) << run.result.out;
    for (size_t k = 0; k < packets.size(); ++k) {
        const std::vector<uint8_t>& p = packets[k];
        SCOPED_TRACE("packet " + std::to_string(k));
        ASSERT_EQ(p.size(), 76u);
        EXPECT_EQ(WordAt(p, 0), 0x55AA0012u);
        const int frame = static_cast<int>(WordAt(p, 4));
        EXPECT_EQ(frame, static_cast<int>(k) + 1); // consecutive, from the first frame recorded
        // LED 1 of each camera as the per-frame lines give it (frame numbers count from 1 there).
        for (int camera = 0; camera < 2; ++camera) {
            const auto it = positions.find({frame - 1, camera + 1});
            ASSERT_NE(it, positions.end());
            const size_t at = 8 + 24 * static_cast<size_t>(camera);
            EXPECT_NEAR(FloatAt(p, at), it->second.first, 0.006) << "camera " << camera + 1;
            EXPECT_NEAR(FloatAt(p, at + 4), it->second.second, 0.006) << "camera " << camera + 1;
        }
        // The combination without operands is inactive: 00 00 01 00.
        EXPECT_EQ(WordAt(p, 72), 0x00000100u);
    }
}

// Camera 2 loses frame 10 of the recording: the frames around it still go out, the lost one is left
// out, and the datagrams resume at once and go on to the last frame.
TEST(KstRunTdt, DatagramsResumeAfterACameraLosesAFrame)
{
    test::TempFolder dir("kst-tdt");
    const TdtRun run = RunTdt(dir, {"--drop", "2:10"});
    ASSERT_EQ(run.result.exitCode, 1) << run.result.err; // the recording of camera 2 lacks that frame
    ASSERT_GE(run.datagrams.size(), 3u);
    std::vector<int> frames;
    for (size_t k = 1; k + 1 < run.datagrams.size(); ++k) {
        ASSERT_EQ(run.datagrams[k].size(), 76u);
        frames.push_back(static_cast<int>(WordAt(run.datagrams[k], 4)));
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 1);
    EXPECT_EQ(frames.back(), 25);
    for (size_t k = 1; k < frames.size(); ++k) {
        EXPECT_GT(frames[k], frames[k - 1]);
        EXPECT_LE(frames[k] - frames[k - 1], 2) << "after frame " << frames[k - 1];
    }
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 11), 0); // camera 2's frame index 10
    EXPECT_EQ(frames.size(), 24u);
}

TEST(KstRunTdt, AnUnknownTdtHostIsReportedAndTheRunRefused)
{
    test::TempFolder dir("kst-tdt");
    const test::ToolResult r = test::RunTool(
        {"kst-run", "--cameras", "1", "--seconds", "0.2", "--tdt", "no-such-host.invalid"}, dir.File(""));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("C987 Cannot connect to selected node."), std::string::npos) << r.err;
}

} // namespace
} // namespace kst
