/*
 * Checks whether a settings file fits the current experiment, by comparing generated text and
 * binary files with a fake environment. Small builders produce files with a chosen mode, frame
 * rate, frame size and tracking blocks; the fixture writes them to one path, runs the check and
 * returns the warning that was shown. The long tests change the environment step by step, and
 * those changes carry over to the following lines. Several files have more than one mismatch, so
 * the expected message also fixes the order of the checks.
 */
#include "settings/SettingsCompatibility.h"

#include <gtest/gtest.h>

#include <optional>

#include "SettingsStandIns.h"
#include "settings/SettingsBinaryFile.h"

namespace kst {
namespace {

using Message = SettingsCompatibility::Message;

// Writes the common block, then the optional tracking text, then the frame size. Passing no size
// leaves out block 1039 altogether, which is a different case from a size that does not match.
std::string TextFile(int mode, int rate, std::optional<std::pair<int, int>> size, const std::string& tracking = "") {
    std::string s = "//Kestrio Atelion Settings\nKST_1000\t//Common settings\n40\t//Version\n1\t//Num\n" +
                    std::to_string(rate) + "\t//Rate\n1\t//Speed\n" + std::to_string(mode) + "\t//Mode\n0\t//3D\n";
    s += tracking;
    if (size) s += "KST_1039\t//Frame size\n" + std::to_string(size->first) + "\t//W\n" + std::to_string(size->second) + "\t//H\n";
    return s;
}

// Holds the struct bytes alone; BinaryFile puts the tag and id in front.
struct BinaryBlockSpec {
    uint16_t id;
    std::vector<uint8_t> data;
};

std::string BinaryFile(int sources, int mode, int rate, std::vector<BinaryBlockSpec> blocks) {
    ByteWriter w;
    std::string header(settings_binary::kHeaderText);
    header.resize(settings_binary::kHeaderSize, '\0');
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(header.data()), header.size()));
    auto blockHeader = [&](uint16_t id) {
        w.Bytes(std::span(reinterpret_cast<const uint8_t*>("KST_"), 4));
        w.U16(id);
    };
    blockHeader(10000);
    // The source count is the second field, the rate the third and the mode the fifth, which puts
    // them at offsets 4, 8 and 16 of the struct.
    for (int v : {420, sources, rate, 1, mode}) w.I32(v);
    for (const auto& b : blocks) {
        blockHeader(b.id);
        w.Bytes(b.data);
    }
    return std::string(w.bytes().begin(), w.bytes().end());
}

std::vector<uint8_t> Size10039(int width, int height) {
    ByteWriter w;
    w.I32(width);
    w.I32(height);
    return w.Take();
}

std::vector<uint8_t> Body10072(int source, bool motion) {
    std::vector<uint8_t> s(40, 0);
    // Sets the low byte of a little-endian int32 at offset 0, which is enough for the small source
    // numbers used here.
    s[0] = static_cast<uint8_t>(source);
    s[38] = motion ? 1 : 0;
    return s;
}

// After source and count come 15 bytes per connection and then one flag byte per connection. Three
// flags give 8 + 45 + 3 = 56 bytes, with the flags in the last three.
std::vector<uint8_t> Leds10016(int source, std::vector<uint8_t> flags) {
    ByteWriter w;
    w.I32(source);
    w.I32(static_cast<int32_t>(flags.size()));
    w.Zeros(15 * flags.size());
    w.Bytes(flags);
    return w.Take();
}

class SettingsCompatibilityTest : public ::testing::Test {
protected:
    SettingsCompatibilityTest() : text(env), binary(env, index), checks(env, messages, text, binary) {
        env.trackingMode = 1;
        env.frameRate = 30;
    }
    // The box text shown, or "" when the check passed.
    std::string RunText(const std::string& content) {
        test::WriteFileBytes(path, content);
        messages.warnings.clear();
        const bool ok = checks.CheckTextSettingsCompatibility(path);
        // A refusal must come with a warning and a pass must come without one. A check that fails
        // silently breaks this rule, so such a case has to call the check directly.
        EXPECT_EQ(ok, messages.warnings.empty());
        return ok ? "" : messages.warnings.at(0);
    }
    std::string RunBinary(const std::string& content) {
        test::WriteFileBytes(path, content);
        messages.warnings.clear();
        const bool ok = checks.CheckBinarySettingsCompatibility(path);
        EXPECT_EQ(ok, messages.warnings.empty());
        // The check borrows the reader that also loads settings, so it must leave check-only mode
        // on the way out, whether the file passed or not.
        EXPECT_FALSE(binary.IsCheckOnly());
        return ok ? "" : messages.warnings.at(0);
    }

    test::TempFolder tmp;
    std::string path = tmp.File("check.vqst");
    // The members below it receive references to earlier ones, so env, messages and index have to
    // stay declared ahead of the readers, and the readers ahead of checks.
    test::FakeSettingsEnvironment env;
    test::RecordingUserMessages messages;
    SettingsChunkIndex index;
    SettingsTextReader text;
    SettingsBinaryReader binary;
    SettingsCompatibility checks;
};

TEST_F(SettingsCompatibilityTest, TextFileSteps) {
    // Motion is the eighth value of the block, after seven zeros.
    const std::string body8 = "KST_1072\t//Whole body tracker\n0\n0\n0\n0\n0\n0\n0\n1\t//Motion\n";
    env.motionMeasure[0] = true;
    const std::pair<int, int> vga{640, 480};
    EXPECT_EQ(RunText(TextFile(1, 30, vga, body8)), "");
    EXPECT_EQ(RunText(TextFile(2, 30, vga)), checks.Text(Message::A));
    env.trackingMode = 4;
    // A text file's mode 3 is loaded as 4, so it passes the mode step (and lacks its marker block).
    EXPECT_EQ(RunText(TextFile(3, 30, vga)), checks.Text(Message::D));
    env.trackingMode = 3;
    // The conversion applies to the file's side only: its 3 becomes 4, which no longer equals the
    // environment's 3.
    EXPECT_EQ(RunText(TextFile(3, 30, vga)), checks.Text(Message::A));
    env.trackingMode = 2;
    env.monochromeCameras = 1;
    // This file also lacks its LED block, so getting B and not D shows that the camera test comes
    // first.
    EXPECT_EQ(RunText(TextFile(2, 30, vga)), checks.Text(Message::B));
    env.monochromeCameras = 0;
    EXPECT_EQ(RunText(TextFile(2, 30, vga)), checks.Text(Message::D)); // no LED block
    env.trackingMode = 1;
    env.motionMeasure[0] = false;
    EXPECT_EQ(RunText(TextFile(1, 30, vga, body8)), checks.Text(Message::C));
    env.trackingMode = 0;
    EXPECT_EQ(RunText(TextFile(0, 30, vga, body8)), ""); // mode 0 passes whatever its blocks hold
    EXPECT_EQ(RunText(TextFile(0, 30, std::pair{320, 240})), checks.Text(Message::E));
    // Both the frame size block and the rate are wrong here, and the missing block is what gets
    // reported.
    EXPECT_EQ(RunText(TextFile(0, 25, std::nullopt)), checks.Text(Message::G)); // before the frame rate
    EXPECT_EQ(RunText(TextFile(0, 25, vga)), checks.Text(Message::H));
    env.applyingOverlay = true;
    EXPECT_EQ(RunText(TextFile(0, 25, vga)),
              "Cannot use this overlay, since it has been created for a different framerate than currently selected experiment.");
    messages.warnings.clear();
    // Called directly because a file that cannot be opened gives false without a warning, which
    // RunText would count as an error.
    EXPECT_FALSE(checks.CheckTextSettingsCompatibility(tmp.File("missing.txt")));
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(SettingsCompatibilityTest, BinaryFileSteps) {
    const auto vga = Size10039(640, 480);
    env.trackingMode = 4;
    ByteWriter markers;
    markers.I32(0);
    markers.I32(12);
    // 17 bytes for each of the 12 entries announced by the count.
    markers.Zeros(17 * 12);
    EXPECT_EQ(RunBinary(BinaryFile(1, 3, 30, {{10018, markers.bytes()}, {10039, vga}})), ""); // 3 counts as 4
    // The marker block is missing too, so the source count must be compared before the tracking
    // blocks are looked for.
    EXPECT_EQ(RunBinary(BinaryFile(2, 4, 30, {{10039, vga}})), SettingsCompatibility::SourceCountText(2, 1));
    env.trackingMode = 1;
    env.motionMeasure[0] = false;
    // A motion mismatch gives message M here, whereas the text check answers the same case with C.
    EXPECT_EQ(RunBinary(BinaryFile(1, 1, 30, {{10072, Body10072(0, true)}, {10039, vga}})), checks.Text(Message::M));
    EXPECT_EQ(RunBinary(BinaryFile(1, 1, 30, {{10039, vga}})), checks.Text(Message::D));
    env.trackingMode = 2;
    env.ledActive[0] = {true, true, false};
    EXPECT_EQ(RunBinary(BinaryFile(1, 2, 30, {{10016, Leds10016(0, {1, 1, 0})}, {10039, vga}})), "");
    // Just the third flag differs from the environment, so the connections are compared one by one
    // and not by their number.
    EXPECT_EQ(RunBinary(BinaryFile(1, 2, 30, {{10016, Leds10016(0, {1, 1, 1})}, {10039, vga}})), checks.Text(Message::C));
    env.trackingMode = 0;
    EXPECT_EQ(RunBinary(BinaryFile(1, 0, 30, {{10039, Size10039(320, 240)}})),
              "Cannot use this settings file, since it has been created for a different frame resolution (320x240) than "
              "currently selected experiment (640x480).");
    EXPECT_EQ(RunBinary(BinaryFile(1, 0, 30, {})), checks.Text(Message::G));
    EXPECT_EQ(RunBinary(BinaryFile(1, 0, 25, {{10039, vga}})), checks.Text(Message::H));
    // Checks never make index entries or apply anything.
    EXPECT_TRUE(index.Entries().empty());
}

TEST_F(SettingsCompatibilityTest, CameraFrameSize) {
    struct Case {
        int width, height;
        // Half and double the camera's 640x480 are accepted. 320x480 halves the width alone and is
        // refused.
        bool ok;
    } cases[] = {{640, 480, true}, {320, 240, true}, {1280, 960, true}, {320, 480, false}};
    env.frameWidth = 640;
    env.frameHeight = 480;
    for (const Case& c : cases) {
        test::WriteFileBytes(path, TextFile(0, 30, std::pair{c.width, c.height}));
        EXPECT_EQ(checks.CheckTextCameraFrameSize(path), c.ok) << c.width;
        test::WriteFileBytes(path, BinaryFile(1, 0, 30, {{10039, Size10039(c.width, c.height)}}));
        EXPECT_EQ(checks.CheckBinaryCameraFrameSize(path), c.ok) << c.width;
    }
    messages.warnings.clear();
    test::WriteFileBytes(path, BinaryFile(1, 0, 30, {{10039, Size10039(320, 480)}}));
    EXPECT_FALSE(checks.CheckBinaryCameraFrameSize(path));
    EXPECT_EQ(messages.warnings.at(0),
              "Cannot use this settings file, since it has been created for a frame resolution (320x480) not supported by "
              "currently connected camera(s) (640x480).");
    // Outside camera mode the frame size is not read; the binary check still compares sources.
    env.videoConfiguration = 2;
    // The path still holds the binary file with the refused 320x480 size, so both calls pass only
    // because the size is left out.
    EXPECT_TRUE(checks.CheckTextCameraFrameSize(path));
    EXPECT_TRUE(checks.CheckBinaryCameraFrameSize(path));
    test::WriteFileBytes(path, BinaryFile(3, 0, 30, {}));
    // The file claims three sources and has no 10039 block, so the refusal comes from the source
    // count.
    EXPECT_FALSE(checks.CheckBinaryCameraFrameSize(path));
}

} // namespace
} // namespace kst
