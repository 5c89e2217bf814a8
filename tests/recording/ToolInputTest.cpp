#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "recording/AviTestMedia.h"

namespace kst {
namespace {

// A tool that waits on its input instead of refusing it ends here as a failure, not a hung test.
test::ProgramResult RunTool(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "60"});
    return test::RunProgram(args);
}

// Whatever the tools are given that is not their input (a device without end, a FIFO nobody writes,
// a folder, an empty file, random bytes) gets a message and a non-zero status at once.
TEST(ToolInput, EveryToolRefusesWhatItCannotReadWithAMessage) {
    test::TempFolder dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = dir.Write("empty.AVI", "");
    std::vector<uint8_t> noise(6000);
    std::mt19937 rng(7);
    for (uint8_t& b : noise) b = uint8_t(rng());
    noise[0] = 'R', noise[1] = 'I', noise[2] = 'F', noise[3] = 'F'; // random past a plausible start
    const std::string random = dir.File("random.AVI");
    test::WriteAll(random, noise);

    const std::vector<std::string> all{"/dev/zero", fifo, dir.Path().string(), empty, random};
    // Writing the demonstration video takes its time on a busy machine: no time limit on it.
    const test::ProgramResult demo = test::RunProgram({Tool("kst-run"), "--make-demo", dir.File("demo")});
    ASSERT_EQ(demo.exitCode, 0) << demo.output;
    const std::string video = dir.File("demo/demo.avi");
    // Each command opens its input its own way ("@" marks where the input goes, else it goes last);
    // every input kind goes through the main one.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> commands{
        {{"kst-avi", "info"}, all},
        {{"kst-avi", "chunks"}, {fifo, random}},
        {{"kst-avi", "frame-data", "0"}, {fifo, empty}},
        {{"kst-zones"}, all},
        {{"kst-run", "--fast"}, {fifo, dir.Path().string(), random}},
        {{"kst-run", "--fast", "--settings", "@", video}, all},
    };
    for (const auto& [command, inputs] : commands) {
        for (const std::string& input : inputs) {
            std::vector<std::string> args = command;
            args[0] = Tool(command[0]);
            const auto at = std::find(args.begin(), args.end(), "@");
            if (at != args.end())
                *at = input;
            else
                args.push_back(input);
            const test::ProgramResult r = RunTool(args);
            SCOPED_TRACE(command[0] + " " + command[1 % command.size()] + " " + input);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_NE(r.exitCode, 124) << "the tool waited on its input";
            EXPECT_NE(r.output.find(command[0] + ": "), std::string::npos) << r.output;
            // Whatever was refused is named.
            EXPECT_NE(r.output.find(input), std::string::npos) << r.output;
        }
    }
}

// The frames of a recording cut at 60 % of its size, as kst-avi shows them: every complete frame
// with its per-frame data, and nothing past them.
TEST(ToolInput, AviToolReadsARecordingCutShort) {
    test::TempFolder dir;
    test::RecordingPlan plan;
    plan.width = 160;
    plan.height = 120;
    plan.frames = 300;
    plan.frameDataSize = 12;
    ASSERT_TRUE(test::WriteRecording(dir.File("whole.AVI"), plan));
    std::vector<uint8_t> bytes = test::ReadAll(dir.File("whole.AVI"));
    bytes.resize(bytes.size() * 6 / 10);
    const std::string cut = dir.File("cut.AVI");
    test::WriteAll(cut, bytes);

    const test::ProgramResult info = RunTool({Tool("kst-avi"), "info", cut});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    const size_t at = info.output.find("\nframes: ");
    ASSERT_NE(at, std::string::npos) << info.output;
    const int frames = std::atoi(info.output.c_str() + at + 9);
    EXPECT_GT(frames, 170);
    EXPECT_LT(frames, 190);
    EXPECT_NE(info.output.find("recovered: the file was not closed"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("settings blob: 64 bytes"), std::string::npos) << info.output;

    for (int f : {0, frames - 1}) {
        const test::ProgramResult data = RunTool({Tool("kst-avi"), "frame-data", std::to_string(f), cut});
        ASSERT_EQ(data.exitCode, 0) << data.output;
        std::string hex;
        for (uint8_t b : test::MakeFrameData(12, f)) {
            char t[4];
            std::snprintf(t, sizeof t, "%02x ", b);
            hex += t;
        }
        hex.pop_back();
        EXPECT_NE(data.output.find("frame " + std::to_string(f) + ": 12 bytes\n" + hex + "\n"), std::string::npos)
            << data.output;
    }
    const test::ProgramResult past = RunTool({Tool("kst-avi"), "frame-data", std::to_string(frames), cut});
    EXPECT_EQ(past.exitCode, 1);
    EXPECT_NE(past.output.find("no such frame"), std::string::npos) << past.output;
}

} // namespace
} // namespace kst
