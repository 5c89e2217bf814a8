// The 3D calibration file: its layout, the property window's load and save commands, damaged
// files and the older text layout.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "settings/SettingsBytes.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/SimulatedRig.h"
#include "threed/ThreeDTestKit.h"

namespace kst {
namespace {

// Reads the file as raw bytes, since stream-buffer iterators skip no whitespace and binary mode
// translates no line ends. A file that cannot be opened gives an empty vector rather than an
// error, so a caller has to check the size or content itself.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // path returned can therefore go straight into a load call. Opening truncates, which lets one
    // file name be reused for several damaged versions.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Gives each test a fresh folder, recorded prompts and an uncalibrated manager wired to a
// two-camera view and a triangulation. The manager is handed plain pointers to its neighbours, so
// the fixture has to own them all.
struct Fixture : testing::Test {
    Fixture() : dir("kst3d"), rig(2), view(2), manager(640, 480, false) {
        SetPrompts(&prompts);
        manager.SetSourceView(&view);
        manager.SetTriangulation(&metr);
    }
    // The prompt target is set through a global call, so it is cleared here, before the members,
    // prompts included, are destroyed.
    ~Fixture() override { SetPrompts(nullptr); }

    // A calibrated two-camera single-reference system with one pair, as a calibration leaves it.
    void Calibrate() {
        rig.FillCalibration(manager, 10);
        manager.SetPairMatrix(0, cv::Matx33d(0, -1e-6, 1e-3, 1e-6, 0, -2e-3, -1e-3, 2e-3, 1));
        manager.SetHasPairwiseCalib(true);
        manager.SetCalibrated(true);
    }

    // Members are destroyed in reverse order, so the manager goes before the triangulation and
    // view it was given pointers to. Keep it declared after them.
    test::TempFolder dir;
    test::ScriptedUserPrompts prompts;
    SimulatedRig rig;
    RigSourceView view;
    CMetr3D metr;
    CVistrel manager;
};

using CalibrationFile = Fixture;

// Pins the byte layout first, then reloads the same file into a second manager with its own
// triangulation, so nothing can pass merely because the first manager still holds the data.
TEST_F(CalibrationFile, SavedTwoCameraCalibrationHasItsLayoutAndReloadsCalibrated) {
    Calibrate();
    const std::string path = dir / "two.zkl";
    ASSERT_TRUE(zkl::SaveCalibrationCommand(manager, path));
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // The exact size holds for two cameras, ten frames each and one pair matrix; changing what
    // Calibrate() fills in changes it.
    ASSERT_EQ(bytes.size(), 1520u);
    // The header is 27 characters with no terminator or padding, so the first record starts at the
    // unaligned offset 27: its id at 27, then the board at 31 and 35, and the square size at 39.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 27), "Morvane calibration file 3D");
    const ByteView v(bytes);
    EXPECT_EQ(v.I32(27), 1070);
    EXPECT_EQ(v.I32(31), 8); // inner corners across + 1
    EXPECT_EQ(v.I32(35), 5);
    EXPECT_FLOAT_EQ(v.F32(39), 24.88f);
    // Compares the raw bytes as well, so the byte order is fixed without relying on ByteView: 1070
    // is 0x042E, stored low byte first as 2E 04 00 00.
    const uint8_t head[] = {0x2E, 0x04, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 27, head, sizeof head), 0);

    CVistrel loaded(640, 480, false);
    CMetr3D metr2;
    loaded.SetSourceView(&view);
    loaded.SetTriangulation(&metr2);
    const zkl::LoadReport r = zkl::LoadCalibrationCommand(loaded, path, 640, 480);
    EXPECT_EQ(r.result, zkl::LoadResult::kLoaded);
    EXPECT_EQ(r.cameraRecords, 2);
    EXPECT_TRUE(loaded.IsCalibrated());
    EXPECT_TRUE(metr2.IsCalibrated());
    EXPECT_TRUE(loaded.HasPair(0));
    // Exact equality is intended: the values must come back from the binary file without any
    // rounding.
    EXPECT_EQ(loaded.Camera(1).extrinsics, manager.Camera(1).extrinsics);
    EXPECT_TRUE(metr2.Geometry().HasPose(1));
    EXPECT_EQ(loaded.GetFileName(), path);
}

TEST_F(CalibrationFile, RefusalsOfTheLoadAndSaveCommands) {
    // Not a calibration file: a message box, nothing changed.
    const std::string text = dir.Write("notes.zkl", "just some text\nsecond line\n");
    EXPECT_EQ(zkl::LoadCalibrationCommand(manager, text, 640, 480).result, zkl::LoadResult::kBadHeader);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Not a Morvane 3D calibration file");
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
    EXPECT_EQ(zkl::LoadCalibrationCommand(manager, dir / "missing.zkl", 640, 480).result, zkl::LoadResult::kNoFile);

    // Nothing to save.
    EXPECT_FALSE(zkl::SaveCalibrationCommand(manager, dir / "none.zkl"));
    // The count goes from one to two, which also shows that the missing file above raised no
    // message box.
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, "System is uncalibrated. No calibration data to save.");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.zkl"));

    // A file of two cameras while three are in use: uncalibrated, logged as C988.
    Calibrate();
    const std::string path = dir / "two.zkl";
    ASSERT_TRUE(zkl::SaveCalibrationCommand(manager, path));
    RigSourceView three(3);
    CVistrel loaded(640, 480, false);
    loaded.SetSourceView(&three);
    // Taken just before the load, so that log entries from earlier steps or tests are not counted
    // below.
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    EXPECT_EQ(zkl::LoadCalibrationCommand(loaded, path, 640, 480).result, zkl::LoadResult::kTooFewCameras);
    EXPECT_FALSE(loaded.IsCalibrated());
    EXPECT_EQ(loaded.GetFileName(), "");
    // Ten is the count Calibrate() saved. A refusal for too few cameras therefore does not roll
    // back settings already read, although the calibrated flag and the file name stay unset.
    EXPECT_EQ(loaded.GetCalibFrameCount(), 10); // the settings read are kept
    const std::vector<std::string> c988 = test::LogMessagesSince(mark, "C988");
    ASSERT_EQ(c988.size(), 1u);
    EXPECT_EQ(c988[0], "Cannot apply calibration: Number of cameras in the calibration file is less than number of "
                       "active cameras. Please try different calibration file or deactivate cameras.");
}

// A valid file with a damage applied at the end of its records: each one must leave the system
// uncalibrated, never read the following records from the wrong bytes.
TEST_F(CalibrationFile, DamagedFilesLeaveTheSystemUncalibrated) {
    Calibrate();
    const std::string good = dir / "good.zkl";
    ASSERT_TRUE(zkl::SaveCalibration(manager, good));
    const std::vector<uint8_t> base = ReadBytes(good);
    // Drops the last cut bytes of the valid file and appends the tail. All records before the
    // damage stay intact, so the reader has to walk through them before it meets the bad one.
    const auto with = [&](std::vector<uint8_t> tail, size_t cut = 0) {
        std::vector<uint8_t> b(base.begin(), base.end() - static_cast<std::ptrdiff_t>(cut));
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // Builds a record from its id and 32-bit fields. A float has to be passed as its bit pattern:
    // 0x41c70a3d is 24.88f.
    const auto record = [](int32_t id, std::initializer_list<int32_t> ints) {
        ByteWriter w;
        w.I32(id);
        for (int32_t i : ints) w.I32(i);
        return w.Take();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Index limits are tested at the first bad value: nine cameras are 0 to 8, and their 9 · 8 / 2
    // = 36 pairs are 0 to 35. The two stray bytes are too few for a four-byte record id. INT32_MIN
    // as a board side matters because the file holds inner corners plus one, and taking one off
    // would overflow.
    const Case cases[] = {
        {"an unknown record", with(record(4242, {1, 2, 3}))},
        {"a camera index past the nine", with(record(1056, {9}))},
        {"a negative camera index", with(record(1057, {-1}))},
        {"a pair index past the 36", with(record(1059, {36}))},
        {"a record cut short", with({}, 5)},
        {"stray bytes after the last record", with({1, 2})},
        {"a side count larger than the file", with(record(1064, {1000000}))},
        {"a reference table larger than the file", with(record(1069, {0x7fffffff}))},
        {"a reference entry that is no camera", with(record(1069, {1, 12, 0}))},
        {"a snapshot count no calibration has", with(record(1070, {8, 5, 0x41c70a3d, 100000, 3, 3, 0, 0}))},
        {"a board at the bottom of the int range", with(record(1070, {INT32_MIN, INT32_MIN, 0x41c70a3d, 3, 3, 3, 0, 0}))},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so a flag left by one damaged file cannot affect the next.
        CVistrel loaded(640, 480, false);
        loaded.SetSourceView(&view);
        const zkl::LoadReport r = zkl::LoadCalibration(loaded, Write(dir / "bad.zkl", c.bytes));
        EXPECT_EQ(r.result, zkl::LoadResult::kParseError) << c.what;
        EXPECT_FALSE(loaded.IsCalibrated()) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        // The tools' listing of the records walks the same damage and says where it stopped.
        std::string damage;
        EXPECT_FALSE(zkl::DescribeRecords(c.bytes, &damage).empty()) << c.what;
        EXPECT_FALSE(damage.empty()) << c.what;
    }
    const std::vector<std::string> listed =
        zkl::DescribeRecords(with(record(1070, {INT32_MIN, INT32_MIN, 0x41c70a3d, 3, 3, 3, 0, 0})));
    // Without a damage argument the reason must still show up, as the last line of the listing.
    EXPECT_NE(listed.back().find("out of range; the rest cannot be read"), std::string::npos) << listed.back();
    // Records whose counts exceed the sources are stepped over whole: what follows still reads.
    ByteWriter sides;
    sides.I32(1064);
    sides.I32(12);
    for (int i = 0; i < 12; ++i) sides.U8(i == 1 ? 1 : 0);
    // A count of ten, one more than the nine cameras, followed by two tables of ten four-byte
    // entries, which makes the 80 bytes.
    ByteWriter tables;
    tables.I32(1069);
    tables.I32(10);
    tables.Zeros(80);
    std::vector<uint8_t> tail = tables.Take();
    const std::vector<uint8_t> s = sides.Take();
    // The side flags go after the oversized tables on purpose. If the reader stopped after nine
    // entries it would take leftover table bytes for a record id, and the flag checked for camera
    // 1 would not be reached.
    tail.insert(tail.end(), s.begin(), s.end());
    const std::vector<uint8_t> pair = record(1067, {7}); // neither type: the type stays
    tail.insert(tail.end(), pair.begin(), pair.end());
    CVistrel loaded(640, 480, false);
    loaded.SetSourceView(&view);
    const zkl::LoadReport r = zkl::LoadCalibration(loaded, Write(dir / "long.zkl", with(tail)));
    EXPECT_EQ(r.result, zkl::LoadResult::kLoaded) << r.error;
    EXPECT_TRUE(loaded.GetSideB(1));
    EXPECT_EQ(loaded.GetCalibType(), 0);
    EXPECT_EQ(loaded.CountReferencePositions(), 0);
}

TEST_F(CalibrationFile, MultiReferenceChainSizesTheMiddleCameraByTwoReferences) {
    RigSourceView threeView(3);
    SimulatedRig three(3);
    CVistrel m(640, 480, false);
    m.SetSourceView(&threeView);
    m.SetCalibType(1);
    m.SetCalibFrameCount(4);
    three.FillCalibration(m, 4);
    // The chain runs through cameras 1, 0, 2 in that order, and -1 marks unused positions. The
    // middle camera is deliberately not number 1, so sizing rows by camera number instead of chain
    // position would fail.
    m.SetReferenceTables({1, 0, 2, -1, -1, -1, -1, -1, -1}, {1, 0, 2, -1, -1, -1, -1, -1, -1});
    // Four frames plus two references make six rows of six values. The added last row holds 0.5,
    // so checking the last value after reloading proves that the extra row was read too.
    m.MutableCamera(0).extrinsics.resize(6 * 6, 0.5); // camera 0 sits inside the chain
    m.SetCalibrated(true);
    const std::string path = dir / "chain.zkl";
    ASSERT_TRUE(zkl::SaveCalibration(m, path));
    CVistrel loaded(640, 480, false);
    loaded.SetSourceView(&threeView);
    ASSERT_EQ(zkl::LoadCalibration(loaded, path).result, zkl::LoadResult::kLoaded);
    EXPECT_EQ(loaded.GetCalibType(), 1);
    EXPECT_EQ(loaded.Camera(0).Rows(), 6);
    EXPECT_EQ(loaded.Camera(1).Rows(), 5);
    EXPECT_EQ(loaded.Camera(2).Rows(), 5);
    EXPECT_EQ(loaded.Camera(0).extrinsics.back(), 0.5);
}

// The older text layout is read into memory; the user's file stays as it was.
TEST_F(CalibrationFile, OlderTextLayoutIsConvertedInMemoryOnly) {
    std::string text = "Morvane calibration file 3D\n8x5\n24.88\n25\n3\n3\n1\n0\nCamera calib param\n";
    // Cameras are numbered from 1 in the text but from 0 in the manager, so "2 Camera" is checked
    // below as Camera(1). The 26 views are the 25 frames of the header plus one reference.
    for (int c = 1; c <= 2; ++c) {
        text += std::to_string(c) + " Camera\n";
        text += "800\t0\t320\t0\t801\t240\t0\t0\t1\n-0.04\t0.02\t0\t0\n";
        // 26 views of six values: a line of well over a thousand characters.
        for (int i = 0; i < 26 * 6; ++i) text += (i ? "\t" : "") + std::string(i % 6 == 5 ? "520.123456789012" : "0.0123456789012345");
        text += "\n";
        for (int i = 0; i < 26; ++i) text += (i ? "\t" : "") + std::string("0.1");
        text += "\n0.2\n";
    }
    text += "1 KST_1059\n0\t0\t0.001\t0\t0\t-0.002\t-0.001\t0.002\t1\n";
    text += "KST_1064\n9\n0\t1\t0\t0\t0\t0\t0\t0\t0\n";
    const std::string path = dir.Write("old.zkl", text);
    const zkl::LoadReport r = zkl::LoadCalibrationCommand(manager, path, 640, 480);
    EXPECT_EQ(r.result, zkl::LoadResult::kLoaded) << r.error;
    EXPECT_TRUE(r.oldLayout);
    EXPECT_TRUE(manager.IsCalibrated());
    EXPECT_TRUE(manager.HasPairwiseCalib());
    EXPECT_TRUE(manager.GetSideB(1));
    EXPECT_EQ(manager.GetCalibFrameCount(), 25);
    EXPECT_EQ(manager.GetBoardWidth(), 7);
    ASSERT_EQ(manager.Camera(1).Rows(), 26);
    // Every sixth value is 520.123456789012. Index 5 ends the first view and back() ends the last,
    // so a line cut off or split partway through its 156 values would be noticed.
    EXPECT_DOUBLE_EQ(manager.Camera(1).extrinsics[5], 520.123456789012);
    EXPECT_DOUBLE_EQ(manager.Camera(1).extrinsics.back(), 520.123456789012);
    EXPECT_TRUE(metr.Geometry().HasPose(0)) << "the geometry is rebuilt at once";
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    // Saving writes the current layout, with every camera that holds data.
    ASSERT_TRUE(zkl::SaveCalibrationCommand(manager, dir / "new.zkl"));
    CVistrel again(640, 480, false);
    again.SetSourceView(&view);
    EXPECT_EQ(zkl::LoadCalibration(again, dir / "new.zkl").result, zkl::LoadResult::kLoaded);
    EXPECT_EQ(again.Camera(0).extrinsics, manager.Camera(0).extrinsics);
}

// A board whose corner count does not fit an int is refused, never multiplied out of range.
TEST_F(CalibrationFile, OlderTextLayoutWithAHugeBoardIsRefused) {
    // The product of the two sides is about 5.6e17, far above the int limit of about 2.1e9.
    const std::string path = dir.Write(
        "huge.zkl", "Morvane calibration file 3D\n747385742x747385742\n24.88\n25\n3\n3\n1\n0\nCamera calib param\n");
    const zkl::LoadReport r = zkl::LoadCalibrationCommand(manager, path, 640, 480);
    // Any refusal will do here; the test does not fix which result is reported.
    EXPECT_NE(r.result, zkl::LoadResult::kLoaded);
    EXPECT_FALSE(manager.IsCalibrated());
}

TEST_F(CalibrationFile, SettingsAndGridChoices) {
    // All grid choices share 7 by 4 inner corners. The name of choice 4 counts squares, 8 x 5, one
    // more each way.
    for (int i = 0; i < CVistrel::kGridChoices; ++i) {
        manager.SetGridSize(i);
        EXPECT_EQ(manager.GetBoardWidth(), 7);
        EXPECT_EQ(manager.GetBoardHeight(), 4);
    }
    manager.SetGridSize(4);
    EXPECT_STREQ(CVistrel::GridName(4), "8 x 5 (24.88 mm)");
    EXPECT_FLOAT_EQ(manager.GetSquareSize(), 24.88f);
    EXPECT_EQ(manager.CountReferencePositions(), 0);
    EXPECT_FALSE(manager.SidesDiffer());
}

} // namespace
} // namespace kst
