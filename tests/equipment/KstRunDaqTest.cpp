// kst-run on a machine started as one without the NI-DAQmx library or without an output device
// (KST_SIMULATED_DAQ): the start says so, and the demo's in-zone event drives no line, while the
// same run with the lines there switches its line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ToolRun.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

TEST(KstRunDaq, WithoutDriverOrDeviceTheStartSaysSoAndTheLinesAreIgnored)
{
    test::TempFolder dir("kst-daq");
    ASSERT_EQ(test::RunTool({"kst-run", "--make-demo", dir.Path().string()}, dir.Path().string()).exitCode, 0);
    const struct {
        const char* value;
        const char* logged;
        bool linesSwitch;
    } cases[] = {
        {"", nullptr, true},
        {"no-driver",
         "kst-run: log: C989 NI-DAQmx drivers are probably not installed on your computer. Output lines for the "
         "tracking events will be ignored.\n",
         false},
        {"no-device", "kst-run: log: C990 No digital output device found. Output lines for the tracking events will be "
                      "ignored.\n",
         false},
        {"sideways", "kst-run: log: C797 KST_SIMULATED_DAQ=sideways is none of no-driver and no-device", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("KST_SIMULATED_DAQ", c.value, 1);
        const test::ToolResult r = test::RunTool(
            {"kst-run", "--fast", "--settings", dir.File("demo.vqst"), dir.File("demo.avi")}, dir.Path().string());
        ::unsetenv("KST_SIMULATED_DAQ");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const char* code : {"C989", "C990", "C797"}) {
            const bool expected = c.logged != nullptr && std::string(c.logged).find(code) != std::string::npos;
            EXPECT_EQ(r.err.find(std::string("log: ") + code) != std::string::npos, expected) << code << "\n" << r.err;
        }
        if (c.logged != nullptr) {
            EXPECT_NE(r.err.find(c.logged), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.out.find("line LTO1: level 1 at frame") != std::string::npos, c.linesSwitch) << r.out;
    }
}

} // namespace
} // namespace kst
