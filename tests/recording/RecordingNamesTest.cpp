/*
 * Checks how recording files are named and how the next free name is found, mostly against a set
 * of paths in memory. FakeFiles turns that set into the existence check that the search functions
 * take, so a test adds a path, searches again and sees the number move on. The numbered and
 * file-mode searches return a NamingResult and fill an output argument, which is read only after
 * kNamed was confirmed. The last test runs the same searches on a real temporary folder, because
 * symbolic links need a file system.
 */
#include "recording/RecordingNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/TempFolder.h"

namespace kst {
namespace {

struct FakeFiles {
    std::set<std::string> paths;
    // The lambda holds a pointer to this object, not a copy of the set: paths added later are
    // seen, and the object must outlive the check.
    PathExists Exists() const {
        return [this](const std::string& p) { return paths.count(p) > 0; };
    }
};

// Ends in a slash because names are appended to it without a separator.
const std::string kFolder = "/data/rec/";

TEST(RecordingNamesTest, DateAndHelpers) {
    platform::SystemTime t;
    t.year = 2026;
    t.month = 3;
    t.day = 7;
    EXPECT_EQ(FormatRecordingDate(t), "20260307");
    // Only the last extension is removed. A name without a dot gives an empty string, not the name
    // itself.
    EXPECT_EQ(StripExtension("a.b.avi"), "a.b");
    EXPECT_EQ(StripExtension("noext"), "");
    EXPECT_EQ(CompanionName("my test.AVI", true), "my test.DVT");
    EXPECT_EQ(CompanionName("x.DVT", false), "x.AVI");
}

// The files of all sources of one recording share one header and one DV3 path, so "_2" is dropped
// before the new ending is added. The "/d_x/" case shows that an underscore in the folder is not
// taken for a source suffix.
TEST(RecordingNamesTest, HeaderAndDv3PathsDropSourceSuffix) {
    struct Case {
        const char* video;
        const char* header;
        const char* dv3;
    } cases[] = {
        {"/d/20260307004_2.AVI", "/d/20260307004_UDPHeader.txt", "/d/20260307004.DV3"},
        {"/d/20260307004.AVI", "/d/20260307004_UDPHeader.txt", "/d/20260307004.DV3"},
        {"/d_x/20260307004.AVI", "/d_x/20260307004_UDPHeader.txt", "/d_x/20260307004.DV3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UdpHeaderPathFor(c.video), c.header);
        EXPECT_EQ(Dv3PathFor(c.video), c.dv3);
    }
}

TEST(RecordingNamesTest, NumberedNamesSkipNumbersWithEitherFile) {
    FakeFiles fs;
    // 001 is held by a video alone and 002 by a data file alone, so 003 is the first number where
    // both names are free.
    fs.paths = {kFolder + "20260307001.AVI", kFolder + "20260307002.DVT"};
    RecordingNames n;
    ASSERT_EQ(FindNumberedNames(kFolder, "20260307", 0, fs.Exists(), n), NamingResult::kNamed);
    EXPECT_EQ(n.videoName, "20260307003.AVI");
    EXPECT_EQ(n.videoPath, kFolder + "20260307003.AVI");
    EXPECT_EQ(n.dataName, "20260307003.DVT");

    // Each source searches its own number in the multi-camera form.
    fs.paths.insert(kFolder + "20260307001_2.AVI");
    // Source 1 gets 001 although the plain 001 and 001_2 exist, because only names ending in "_1"
    // count for it. Source 2 finds its 001 taken and moves to 002, past the plain 002.DVT.
    ASSERT_EQ(FindNumberedNames(kFolder, "20260307", 1, fs.Exists(), n), NamingResult::kNamed);
    EXPECT_EQ(n.videoName, "20260307001_1.AVI");
    ASSERT_EQ(FindNumberedNames(kFolder, "20260307", 2, fs.Exists(), n), NamingResult::kNamed);
    EXPECT_EQ(n.dataName, "20260307002_2.DVT");
}

TEST(RecordingNamesTest, NumberedNamesOverflowAfter999) {
    FakeFiles fs;
    char buf[64];
    // Leaves 999 as the only free three-digit number.
    for (int i = 1; i <= 998; ++i) {
        std::snprintf(buf, sizeof buf, "20260307%03d.AVI", i);
        fs.paths.insert(kFolder + buf);
    }
    RecordingNames n;
    ASSERT_EQ(FindNumberedNames(kFolder, "20260307", 0, fs.Exists(), n), NamingResult::kNamed);
    EXPECT_EQ(n.videoName, "20260307999.AVI");
    // A data file alone uses up the last number. The search then reports an overflow and does not
    // go on to 1000 or back to 001.
    fs.paths.insert(kFolder + "20260307999.DVT");
    EXPECT_EQ(FindNumberedNames(kFolder, "20260307", 0, fs.Exists(), n), NamingResult::kNumberOverflow);
}

TEST(RecordingNamesTest, FileModeNames) {
    // Both kinds of slash end the folder part, whichever platform the path came from.
    EXPECT_EQ(FileModeBase("/videos/base.avi"), "base");
    EXPECT_EQ(FileModeBase("C:\\v\\base.avi"), "base");
    FakeFiles fs;
    RecordingNames n;
    ASSERT_EQ(FindFileModeNames(kFolder, "base", fs.Exists(), n), NamingResult::kNamed);
    EXPECT_EQ(n.videoName, "base-01.AVI");
    for (int i = 1; i <= 99; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "base-%02d.DVT", i);
        fs.paths.insert(kFolder + buf);
    }
    // The number is padded to at least two digits but not limited to them: after 99 comes 100,
    // unlike the numbered names, which stop at 999.
    ASSERT_EQ(FindFileModeNames(kFolder, "base", fs.Exists(), n), NamingResult::kNamed);
    EXPECT_EQ(n.videoName, "base-100.AVI");

    // Two sources share one number even when only one of them has a file of that number.
    FakeFiles two;
    two.paths = {kFolder + "b-01.AVI"};
    std::vector<RecordingNames> all;
    ASSERT_EQ(FindFileModeNamesAll(kFolder, {"a", "b"}, two.Exists(), all), NamingResult::kNamed);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].videoName, "a-02.AVI");
    EXPECT_EQ(all[1].videoName, "b-02.AVI");
}

TEST(RecordingNamesTest, LongFileModeBasesAreKeptWholeOrRefusedNeverCut) {
    struct Case {
        size_t baseLength;
        NamingResult result;
    } cases[] = {
        {70, NamingResult::kNamed},  // longer than any fixed line buffer of a name
        {kMaxRecordingNameLength - 7, NamingResult::kNamed}, // "-01.AVI" fills the limit exactly
        {kMaxRecordingNameLength - 6, NamingResult::kNameTooLong},
        {300, NamingResult::kNameTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseLength);
        const std::string base(c.baseLength, 'b');
        FakeFiles fs;
        std::vector<RecordingNames> all;
        // The limit applies to the file name without its folder: a base of the limit minus 7 plus
        // the 7 characters of "-01.AVI" is accepted although the folder makes the path longer. One
        // more character is refused.
        ASSERT_EQ(FindFileModeNamesAll(kFolder, {base}, fs.Exists(), all), c.result);
        if (c.result != NamingResult::kNamed) continue;
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].videoName, base + "-01.AVI");
        EXPECT_EQ(all[0].dataName, base + "-01.DVT");
        // Cutting a long name would lose the extension and make the video and the data file the
        // same path.
        EXPECT_NE(all[0].videoPath, all[0].dataPath);
    }
}

TEST(RecordingNamesTest, ReceivedNamesAreSanitised) {
    struct Case {
        const char* received;
        std::optional<std::string> base;
    } cases[] = {
        {"Session12.avi", "Session12"},
        {"C:\\Data\\rat 7.nev", "rat 7"},
        {"../../etc/passwd", "passwd"},
        {"noext", "noext"},
        {"", std::nullopt},
        {"bad;name.avi", std::nullopt},
        {"quote\"d.avi", std::nullopt},
        {"/tmp/", std::nullopt},
        {"..", std::nullopt},
        {".avi", std::nullopt},
    };
    // Folder parts and the extension are dropped first, then what is left must be a usable name:
    // "../../etc/passwd" becomes "passwd", while "/tmp/", ".." and ".avi" leave nothing and give
    // no value.
    for (const Case& c : cases) EXPECT_EQ(SanitizeReceivedName(c.received), c.base) << c.received;
    EXPECT_FALSE(SanitizeReceivedName(std::string(300, 'a') + ".avi").has_value());

    // Source 0 keeps the plain name; a higher source number is appended as a suffix.
    RecordingNames one = ReceivedFinalNames(kFolder, "Session12", 0);
    EXPECT_EQ(one.videoPath, kFolder + "Session12.AVI");
    EXPECT_EQ(one.dataName, "Session12.DVT");
    RecordingNames second = ReceivedFinalNames(kFolder, "Session12", 2);
    EXPECT_EQ(second.videoName, "Session12_2.AVI");
}

TEST(RecordingNamesTest, FirstFreePathNeverReplacesAFile) {
    FakeFiles fs;
    EXPECT_EQ(FirstFreePath(kFolder + "a.AVI", fs.Exists()), kFolder + "a.AVI");
    fs.paths = {kFolder + "a.AVI", kFolder + "a_1.AVI"};
    EXPECT_EQ(FirstFreePath(kFolder + "a.AVI", fs.Exists()), kFolder + "a_2.AVI");
    // The dot belongs to the folder, so the suffix goes to the end of the path and not in front of
    // ".y".
    fs.paths = {"/x.y/noext"};
    EXPECT_EQ(FirstFreePath("/x.y/noext", fs.Exists()), "/x.y/noext_1");
}

TEST(RecordingNamesTest, SessionNames) {
    const std::string exp = kFolder + "Exp A/";
    // The session number is padded to five digits after the date, so 7 becomes 00007.
    SessionNames s = MakeSessionNames(exp, "20260307", 7, 0, false);
    EXPECT_EQ(s.main.videoPath, exp + "2026030700007.AVI");
    EXPECT_EQ(s.main.dataName, "2026030700007.vqtk");
    EXPECT_EQ(s.scName, "2026030700007.vqsc");
    EXPECT_EQ(s.cbName, "2026030700007.vqcb");
    SessionNames multi = MakeSessionNames(exp, "20260307", 7, 2, false);
    EXPECT_EQ(multi.main.videoName, "2026030700007_2.AVI");
    SessionNames pair = MakeSessionNames(exp, "20260307", 7, 0, true);
    // The two videos would have the same name, so the photometry one gets a "p". Its data file
    // needs none, as its extension already differs.
    EXPECT_EQ(pair.photometry.videoName, "2026030700007p.AVI");
    EXPECT_EQ(pair.photometry.dataName, "2026030700007.vqpt");

    FakeFiles fs;
    EXPECT_EQ(FindSessionNumber(exp, "20260307", 7, {0}, false, fs.Exists()), 7);
    // One file of a session, here the one with the vqcb extension, is enough to hold the number.
    fs.paths = {exp + "2026030700007.vqcb"};
    EXPECT_EQ(FindSessionNumber(exp, "20260307", 7, {0}, false, fs.Exists()), 8);
    // Sources 1 and 2 must share a number, so a file of source 2 alone moves both from 8 to 9.
    fs.paths = {exp + "2026030700008_2.AVI"};
    EXPECT_EQ(FindSessionNumber(exp, "20260307", 8, {1, 2}, false, fs.Exists()), 9);
    // 99999 is the last number that fits five digits; a search starting beyond it gives no value.
    EXPECT_EQ(FindSessionNumber(exp, "20260307", 99999, {0}, false, fs.Exists()), 99999);
    EXPECT_EQ(FindSessionNumber(exp, "20260307", 100000, {0}, false, fs.Exists()), std::nullopt);
}

} // namespace
} // namespace kst

namespace kst {
namespace {

// A link at the next name that leads outside the recording folder (even to nothing) holds that name:
// the recording takes the next number and nothing is created through the link.
TEST(RecordingNamesTest, ALinkHoldsItsNameOnTheRealFileSystem) {
    test::TempFolder dir;
    const std::string folder = dir.File("");
    // The target does not exist, so a check that follows links would call this name free.
    std::filesystem::create_symlink(dir.File("elsewhere/target.AVI"), dir.File("20260307001.AVI"));
    RecordingNames n;
    ASSERT_EQ(FindNumberedNames(folder, "20260307", 0, FileSystemPathExists(), n), NamingResult::kNamed);
    EXPECT_EQ(n.videoName, "20260307002.AVI");
    std::vector<RecordingNames> all;
    std::filesystem::create_symlink("/nonexistent", dir.File("base-01.DVT"));
    ASSERT_EQ(FindFileModeNamesAll(folder, {"base"}, FileSystemPathExists(), all), NamingResult::kNamed);
    EXPECT_EQ(all[0].videoName, "base-02.AVI");
}

} // namespace
} // namespace kst
