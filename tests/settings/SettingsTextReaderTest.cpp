/*
 * Tests reading text settings files, and finally what the writer produces. Most tests assemble a
 * file as a string, with CommonBlock supplying the header line and block 1000, and read it from a
 * temporary stream. ReadCommonBlock has to run first on that stream, after which ReadAll hands
 * each further block to the reader registered for its number. RecordingBlockReader logs only what
 * the reader would apply, so the tests can tell blocks that were applied from those merely read.
 * The check tests compare a file with the fake environment and look at the returned codes.
 */
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"

#include <gtest/gtest.h>

#include "SettingsStandIns.h"
#include "foundation/SettingsLineReaders.h"

namespace kst {
namespace {

using test::FakeSettingsEnvironment;
using test::MemoryStream;

// A block reader that reads a fixed number of integer lines and records where they went.
struct Applied {
    int number;
    int source;
    int firstValue;
};

class RecordingBlockReader : public TextBlockReader {
public:
    RecordingBlockReader(int lines, SettingsScope scope, std::vector<Applied>& log) : lines_(lines), scope_(scope), log_(log) {}
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        int first = 0;
        // Reads all its lines before asking whether to apply them. Skipping them for a dropped
        // source would leave the stream in the middle of the block.
        for (int i = 0; i < lines_; ++i) {
            const int v = ReadInt(file);
            if (i == 0) first = v;
        }
        if (reader.ShouldApply(scope_)) log_.push_back({number, reader.GetCurrentSource(), first});
    }

private:
    int lines_;
    SettingsScope scope_;
    // Refers to the fixture's vector, so the entries of all registered readers end up in one list
    // in file order.
    std::vector<Applied>& log_;
};

// The order of the value lines is the format: they are found by position, and the text after the
// tab is only a remark. Further blocks can be appended directly, as the result ends with a line
// end.
std::string CommonBlock(int sources, int mode = 1, int frameRate = 30) {
    return "//Kestrio Atelion Settings\nKST_1000\t//Common settings\n40\t//Version\n" + std::to_string(sources) +
           "\t//Num sources\n" + std::to_string(frameRate) + "\t//Frame rate\n1\t//Play speed\n" + std::to_string(mode) +
           "\t//Tracking mode\n0\t//Independent 3D\n";
}

// The header line must match exactly, including case and single blanks, or the result is
// UnsupportedHeader. After that a missing line, a first block other than 1000 or a version below
// 30 gives UnsupportedVersion. The four characters before the block number are not compared, so
// XXXX1000 passes.
TEST(SettingsTextHeader, AcceptsBothHeadersFromVersion30) {
    struct Case {
        const char* text;
        TextHeaderCheck result;
    } cases[] = {
        {"//Kestrio Atelion Settings\nKST_1000\t//Common settings\n40\t//Version\n", TextHeaderCheck::Accepted},
        {"//Ombrial Application Settings\r\nKST_1000\t//Common settings\r\n30\t//Version\r\n", TextHeaderCheck::Accepted},
        {"//Ombrial Application Settings\nXXXX1000\t//Common\n30\n", TextHeaderCheck::Accepted},
        {"//Ombrial Application Settings\nKST_1000\t//Common settings\n29\t//Version\n", TextHeaderCheck::UnsupportedVersion},
        {"//Ombrial Application Settings\nKST_1003\t//Experiment\n40\n", TextHeaderCheck::UnsupportedVersion},
        {"//Ombrial Application Settings\n", TextHeaderCheck::UnsupportedVersion},
        {"//ombrial application settings\nKST_1000\t//Common\n40\n", TextHeaderCheck::UnsupportedHeader},
        {"//KESTRIO Atelion Settings\nKST_1000\t//Common\n40\n", TextHeaderCheck::UnsupportedHeader},
        {"//Ombrial  Application Settings\nKST_1000\t//Common\n40\n", TextHeaderCheck::UnsupportedHeader},
        {"//Quessan Application Settings\nKST_1000\t//Common\n40\n", TextHeaderCheck::UnsupportedHeader},
        {"", TextHeaderCheck::UnsupportedHeader},
    };
    // The temporary stream lives until the end of the full expression, so it is still open during
    // the check.
    for (const Case& c : cases) EXPECT_EQ(CheckTextSettingsHeader(MemoryStream(c.text).get()), c.result) << c.text;
}

class SettingsTextReaderTest : public ::testing::Test {
protected:
    void Register(int number, int lines, SettingsScope scope) {
        ASSERT_TRUE(reader.RegisterBlockReader(number, std::make_shared<RecordingBlockReader>(lines, scope, applied)));
    }
    // Reset comes first to clear what an earlier file left; readers registered before it stay in
    // place. Both reads share one stream, so ReadAll continues where the common block ended.
    void Load(const std::string& text) {
        test::FilePtr f = MemoryStream(text);
        reader.Reset();
        int mode = -1;
        sources = reader.ReadCommonBlock(f.get(), mode);
        reader.ReadAll(f.get());
    }

    FakeSettingsEnvironment env;
    // Built from env, which must therefore be declared before it. Changes a test later makes to
    // env still reach the reader.
    SettingsTextReader reader{env};
    std::vector<Applied> applied;
    int sources = 0;
};

TEST_F(SettingsTextReaderTest, RoutesPerSourceBlocksAndDropsSourcesThatAreNotActive) {
    env.activeSources = 2;
    Register(1008, 2, SettingsScope::PerSource);
    Register(1037, 1, SettingsScope::Global);
    Register(1039, 2, SettingsScope::Global);
    std::string text = CommonBlock(4);
    text += "KST_1008\t//File settings\n100\t//a\n0\t//b\n"; // before the first 1004: source 0
    for (int s = 0; s < 4; ++s)
        text += "KST_1004\t//View info\n" + std::to_string(s) + "\t//View num\n" + "KST_1008\t//File settings\n" +
                std::to_string(10 + s) + "\t//a\n0\t//b\n";
    text += "KST_1037\t//Speed window size common settings\n7\t//Window\n";
    text += "KST_1039\t//Frame size size common settings\n320\t//W\n240\t//H\n";
    Load(text);
    // The file claims four sources and two are active, so the smaller number is returned.
    EXPECT_EQ(sources, 2);
    // Two entries for source 0 (100 and 10), one for source 1 and two global ones. A repeated
    // block for a source is passed on again, not merged.
    ASSERT_EQ(applied.size(), 5u);
    EXPECT_EQ(applied[0].source, 0);
    EXPECT_EQ(applied[0].firstValue, 100);
    EXPECT_EQ(applied[1].firstValue, 10);
    EXPECT_EQ(applied[2].source, 1);
    EXPECT_EQ(applied[2].firstValue, 11);
    // Sources 3 and 4 of the file are read and dropped; the global blocks after them apply.
    EXPECT_EQ(applied[3].number, 1037);
    EXPECT_EQ(applied[3].firstValue, 7);
    EXPECT_EQ(applied[4].number, 1039);
    EXPECT_EQ(applied[4].firstValue, 320);
}

TEST_F(SettingsTextReaderTest, PassesOverUnknownAndUnreadBlocksLineByLine) {
    Register(1008, 1, SettingsScope::PerSource);
    Register(1037, 1, SettingsScope::Global);
    // Block 1008 applies without any 1004 before it because the current source starts at 0.
    const std::string text = CommonBlock(1) +
                             "KST_1099\t//Role\n1\t//Role\n2\t//x\n"           // no reader: passed over
                             "KST_9999\t//Later version\n5\t//x\n"             // unknown number
                             "ABCD1008\t//File settings\n42\t//a\n"            // any four characters before the number
                             "KST_1037\t//Speed\r\n9\t//Window\r\n";           // CR LF lines
    Load(text);
    // Only the two blocks with a reader leave entries. The reader cannot know how long the others
    // are, so it has to pass over their lines until the next tag.
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].number, 1008);
    EXPECT_EQ(applied[0].firstValue, 42);
    EXPECT_EQ(applied[1].number, 1037);
    EXPECT_EQ(applied[1].firstValue, 9);
}

TEST_F(SettingsTextReaderTest, CheckOnlyConsumesBlocksButAppliesNothing) {
    Register(1008, 1, SettingsScope::PerSource);
    Register(1037, 1, SettingsScope::Global);
    test::FilePtr f = MemoryStream(CommonBlock(1) + "KST_1008\t//File\n1\t//a\nKST_1004\t//View\n3\t//num\nKST_1037\t//S\n9\t//w\n");
    reader.Reset();
    // Set after Reset and before the first read, so that it covers the whole file.
    reader.SetCheckOnly(true);
    int mode = -1;
    reader.ReadCommonBlock(f.get(), mode);
    reader.ReadAll(f.get());
    // Check-only mode holds back global blocks as well as per-source ones.
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(reader.GetCurrentSource(), 3); // block 1004 still moves the current source
}

TEST_F(SettingsTextReaderTest, CommonBlockCapsSourcesAndTrackingMode) {
    // The source count is the smaller of file and active: 4 and 2 give 2, 1 and 3 give 1. Mode 4
    // is kept, while 7 is out of range and becomes 0. A count of zero or less returns 0 and leaves
    // the caller's mode alone.
    struct Case {
        int fileSources, active, fileMode;
        int sources, mode;
    } cases[] = {
        {4, 2, 2, 2, 2}, {1, 3, 4, 1, 4}, {1, 1, 7, 1, 0}, {0, 2, 2, 0, -1}, {-5, 2, 2, 0, -1},
    };
    for (const Case& c : cases) {
        env.activeSources = c.active;
        reader.Reset();
        // Not a value the reader would set in these cases, so a result of -1 proves that mode was
        // not written.
        int mode = -1;
        test::FilePtr f = MemoryStream(CommonBlock(c.fileSources, c.fileMode));
        EXPECT_EQ(reader.ReadCommonBlock(f.get(), mode), c.sources);
        EXPECT_EQ(mode, c.mode);
        // ReadSourceCount gives the number as the file has it, without the cap: 4 stays 4 with two
        // active sources, and -5 stays -5.
        EXPECT_EQ(SettingsTextReader::ReadSourceCount(MemoryStream(CommonBlock(c.fileSources)).get()), c.fileSources);
    }
    EXPECT_EQ(SettingsTextReader::ReadFrameRate(MemoryStream(CommonBlock(1, 1, 25)).get()), 25);
}

TEST_F(SettingsTextReaderTest, FrameSizeChecks) {
    struct Case {
        const char* block; // empty: no block 1039
        // Expected codes: 0 for a size that passes, 1 when the file has no block 1039, 2 for a
        // size that fails. The environment is 640 by 480. The camera check also takes 320 by 240
        // and 1280 by 960, but not 640 by 240, which has another shape.
        int exact, camera, deflt;
    } cases[] = {
        {"KST_1039\t//Frame\n640\t//W\n480\t//H\n", 0, 0, 0},
        {"KST_1039\t//Frame\n320\t//W\n240\t//H\n", 2, 0, 2},
        {"KST_1039\t//Frame\n1280\t//W\n960\t//H\n", 2, 0, 2},
        {"KST_1039\t//Frame\n640\t//W\n240\t//H\n", 2, 2, 2},
        {"", 1, 1, 1},
    };
    for (const Case& c : cases) {
        // Block 1037 stands in front so that each check has to search for 1039 beyond another
        // block.
        const std::string text = CommonBlock(1) + "KST_1037\t//S\n5\t//w\n" + c.block;
        reader.Reset();
        EXPECT_EQ(reader.CheckFrameSize(MemoryStream(text).get()), c.exact) << c.block;
        reader.Reset();
        EXPECT_EQ(reader.CheckCameraFrameSize(MemoryStream(text).get()), c.camera) << c.block;
        reader.Reset();
        EXPECT_EQ(reader.CheckDefaultFrameSize(MemoryStream(text).get()), c.deflt) << c.block;
    }
}

TEST_F(SettingsTextReaderTest, TrackingChecks) {
    env.motionMeasure[0] = true;
    // Runs one check on a fresh stream. The mode to compare with is the argument; the one in the
    // file's common block is read into m and ignored. The reader is shared, so its LED and marker
    // counts can be asked for after the call.
    auto check = [&](const std::string& blocks, int mode) {
        reader.Reset();
        reader.SetCheckOnly(true);
        test::FilePtr f = MemoryStream(CommonBlock(1) + blocks);
        int m = 0;
        reader.ReadCommonBlock(f.get(), m);
        return reader.CheckTrackingSettings(f.get(), mode);
    };
    // Builds n value lines that are all 0 except line valueAt, counted from one, to show which
    // line a check looks at.
    auto lines = [](int n, int valueAt, int value) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += std::to_string(i == valueAt ? value : 0) + "\t//v\n";
        return s;
    };
    // Codes: 0 when the file fits the environment, 1 when it differs or the mode is not a known
    // one, 2 when no block says anything about the mode.
    EXPECT_EQ(check("", 0), 0);
    EXPECT_EQ(check("", 5), 1);
    EXPECT_EQ(check("KST_1037\t//S\n5\n", 1), 2);
    EXPECT_EQ(check("KST_1045\t//Whole body tracker\n" + lines(8, 7, 1), 1), 0); // 7th line of 1045
    // Only the eighth line is set, so the seventh reads 0 and differs from motionMeasure. The
    // deciding line depends on the block: the seventh in 1045, the sixth in 1014, the eighth in
    // 1072.
    EXPECT_EQ(check("KST_1045\t//Whole body tracker\n" + lines(8, 8, 1), 1), 1);
    EXPECT_EQ(check("KST_1014\t//Whole body tracker\n" + lines(8, 6, 1), 1), 0);
    EXPECT_EQ(check("KST_1072\t//Whole body tracker\n" + lines(9, 8, 1), 1), 0);
    env.ledActive[0] = {true, false, true};
    EXPECT_EQ(check("KST_1016\t//LED\n3\t//n\n1\t//a\n0\t//b\n1\t//c\n", 2), 0);
    // The flags 1, 1, 1 differ from the active LEDs 1, 0, 1 in the second place.
    EXPECT_EQ(check("KST_1016\t//LED\n3\t//n\n1\t//a\n1\t//b\n1\t//c\n", 2), 1);
    EXPECT_EQ(reader.GetLEDCount(), 3);
    // A file that claims more LEDs than exist compares the three that do.
    EXPECT_EQ(check("KST_1016\t//LED\n9999999\t//n\n1\t//a\n0\t//b\n1\t//c\n", 2), 0);
    // Markers are inactive by default in the fake environment, so two zero flags match.
    EXPECT_EQ(check("KST_1018\t//Markers\n2\t//n\n0\t//a\n0\t//b\n", 4), 0);
    EXPECT_EQ(reader.GetMarkerCount(), 2);
    // Blocks of another source move the current source on the way: the LED flags then belong to
    // a source that is not active, and nothing is compared.
    EXPECT_EQ(check("KST_1004\t//View\n5\t//num\nKST_1016\t//LED\n3\t//n\n0\n0\n0\n", 2), 0);
}

TEST(SettingsTextWriter, WritesTagLinesAndValueLinesInTheCLocale) {
    test::FilePtr f(std::tmpfile());
    settings_text::WriteFileHeader(f.get());
    settings_text::WriteTagLine(f.get(), 1000);
    settings_text::WriteInt(f.get(), 40, "//Version");
    settings_text::WriteFloat(f.get(), 2.5, "//Speed");
    settings_text::WriteColour(f.get(), 255, 0, 7, "//Colour");
    settings_text::WriteWord(f.get(), "two words", "//Name");
    std::rewind(f.get());
    // The check consumes the header, tag and version lines, which leaves the stream at the speed
    // value. The reads below must follow the order of the writes.
    EXPECT_EQ(CheckTextSettingsHeader(f.get()), TextHeaderCheck::Accepted);
    EXPECT_DOUBLE_EQ(ReadDouble(f.get()), 2.5);
    uint8_t r, g, b;
    ReadByteTriple(f.get(), r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 0, 7}));
    std::string word;
    ReadString(f.get(), word);
    EXPECT_EQ(word, "two"); // a word with a blank reads back as its first word
    // Starts again to look at the raw text: the first line read is the header and is overwritten
    // by the second, the tag line.
    std::rewind(f.get());
    std::string line;
    ReadSettingsLine(f.get(), line);
    ReadSettingsLine(f.get(), line);
    EXPECT_EQ(line, "KST_1000\t//Common settings\n");
}

} // namespace
} // namespace kst
