/*
 * Feeds small byte strings through temporary files to the readers of a line-based settings format,
 * where values are separated by tabs and may be followed by a // remark. The stream position is
 * what links one call to the next, so some tests call several readers in turn on one stream to
 * show where each stops. The rest pin what the outputs hold after a failed field or at the end of
 * the file, which differs between readers. The last two tests cover block tags in text and chunk
 * headers in binary.
 */
#include "foundation/SettingsLineReaders.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kst {
namespace {

// Closing a file from tmpfile also deletes it; unique_ptr skips this call when the pointer is
// null.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A read stream over the given bytes (an empty text gives a stream at its end).
FilePtr Stream(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    // Moves back to the start, and also satisfies the C rule that a stream needs repositioning
    // between writing and reading.
    std::rewind(f);
    return FilePtr(f);
}

TEST(SettingsLineReaders, IntegerLinesWithLfAndCrLf) {
    struct Case {
        const char* text;
        int value;
        bool flag;
    } cases[] = {
        {"12\t//Num\n", 12, true},     {"12\t//Num\r\n", 12, true}, {"-1\t//Num\n", -1, false},
        {"0\t//Flag\n", 0, false},      {"2\t//Flag\n", 2, true},    {"word\t//x\n", 0, false},
        {"", 0, false},                 {"99999999999\n", 2147483647, true},
    };
    for (const Case& c : cases) {
        // Each reader gets a fresh stream, which lives until the end of the full expression. A
        // flag is true only for values above zero, so -1 gives false and 2 gives true; a number
        // too large for int stops at 2147483647.
        EXPECT_EQ(ReadInt(Stream(c.text).get()), c.value) << c.text;
        EXPECT_EQ(ReadBool(Stream(c.text).get()), c.flag) << c.text;
    }
}

TEST(SettingsLineReaders, EachReaderConsumesExactlyOneLine) {
    FilePtr f = Stream("1\t//a\r\n2.5\t//b\n3\t4\r\n10\t20\t30\n");
    EXPECT_EQ(ReadInt(f.get()), 1);
    EXPECT_DOUBLE_EQ(ReadDouble(f.get()), 2.5);
    // Starts at values the file does not hold, so a field left unwritten would show.
    int a = 7, b = 7;
    ReadIntPair(f.get(), a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    uint8_t r = 1, g = 1, bl = 1;
    ReadByteTriple(f.get(), r, g, bl);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(bl, 30);
    // At the end of the file every reader gives zero.
    ReadIntPair(f.get(), a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(ReadInt(f.get()), 0);
}

TEST(SettingsLineReaders, FailedFieldsKeepOrZeroAsEachReaderPromises) {
    int a = 5, b = 6;
    // The first field converts and is stored; the second does not and keeps its old value.
    ReadIntPair(Stream("3\tx\n").get(), a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 6); // not read: unchanged
    float fa = 1.5f, fb = 2.5f;
    ReadFloatPair(Stream("abc\n").get(), fa, fb);
    EXPECT_FLOAT_EQ(fa, 1.5f);
    EXPECT_FLOAT_EQ(fb, 2.5f);
    int q[4] = {9, 9, 9, 9};
    ReadIntQuad(Stream("1\t2\t3\t4\n").get(), q[0], q[1], q[2], q[3]);
    EXPECT_EQ(std::vector<int>(q, q + 4), (std::vector<int>{1, 2, 3, 4}));
    // The end of the file is not treated like a bad field: the 1 to 4 from the call before are
    // overwritten with zeros.
    ReadIntQuad(Stream("").get(), q[0], q[1], q[2], q[3]);
    EXPECT_EQ(std::vector<int>(q, q + 4), (std::vector<int>{0, 0, 0, 0}));
    uint8_t r = 1, g = 1, bl = 1;
    // Here a field that fails to convert becomes 0 instead of keeping its 1. The number 300 is 256
    // + 44, so 44 is stored.
    ReadByteTriple(Stream("300\tx\n").get(), r, g, bl);
    EXPECT_EQ(r, 300 & 0xFF); // low 8 bits
    EXPECT_EQ(g, 0);
    EXPECT_EQ(bl, 0);
}

TEST(SettingsLineReaders, FloatsIgnoreTheProcessLocale) {
    // A decimal-comma locale must not turn "2.5" into 2.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the returned string.
    const std::string saved = old ? old : "C";
    // A null result means the locale is not installed and the current one stays, so the checks
    // below still run but prove less.
    const bool haveComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_FLOAT_EQ(ReadFloat(Stream("2.5\t//f\n").get()), 2.5f);
    float a = 0, b = 0;
    ReadFloatPair(Stream("1.25\t-3.75\r\n").get(), a, b);
    EXPECT_FLOAT_EQ(a, 1.25f);
    EXPECT_FLOAT_EQ(b, -3.75f);
    // The locale is process-wide, so it is restored for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!haveComma) GTEST_LOG_(INFO) << "de_DE locale not installed; checked in the C locale only";
}

TEST(SettingsLineReaders, WordsAndTexts) {
    struct Case {
        const char* line;
        const char* word;
        const char* text;
    } cases[] = {
        {"Zone 1\t//Name\r\n", "Zone", "Zone 1"},
        {"a/b\t\n", "a/b", "a"},
        {"whole line\n", "whole", "whole line"},
        {"whole line\r\n", "whole", "whole line"},
        {"NoName // NetBIOS name\n", "NoName", "NoName "},
    };
    for (const Case& c : cases) {
        std::string w = "old", t = "old";
        // The word ends at white space; the text ends at a tab, a slash or the line end. So "a/b"
        // is a whole word but gives the text "a", and "NoName " keeps the space before its remark.
        ReadString(Stream(c.line).get(), w);
        ReadText(Stream(c.line).get(), t);
        EXPECT_EQ(w, c.word) << c.line;
        EXPECT_EQ(t, c.text) << c.line;
    }
    // At the end of the file the old contents are replaced with an empty string, not kept.
    std::string w = "old", t = "old";
    ReadString(Stream("").get(), w);
    ReadText(Stream("").get(), t);
    EXPECT_EQ(w, "");
    EXPECT_EQ(t, "");
}

TEST(SettingsLineReaders, LongLinesAreReadInPieces) {
    const std::string longWord(1500, 'x');
    // One call takes at most 1023 characters, so the line needs two calls, 1023 and then 477,
    // before the 7 on the next line can be read.
    FilePtr f = Stream(longWord + "\n7\n");
    std::string first, second;
    ReadString(f.get(), first);
    ReadString(f.get(), second);
    EXPECT_EQ(first.size(), 1023u);
    EXPECT_EQ(second.size(), 1500u - 1023u);
    EXPECT_EQ(ReadInt(f.get()), 7);
}

TEST(SettingsLineReaders, DoubleRowStoresAtMostRowsTimesColumns) {
    std::vector<double> m(12, -1.0);
    // Eleven values meet room for 3 x 3 = 9, so the last two are dropped and elements 9 to 11 keep
    // their -1.
    ReadDoubleRow(Stream("1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\r\n").get(), m, 3, 3);
    EXPECT_EQ(m, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1, -1}));
    std::vector<double> small(4, -1.0);
    // The vector is not grown: its size of 4 is the limit, although nine values are allowed.
    ReadDoubleRow(Stream("1\t2\t3\t4\t5\t6\n").get(), small, 3, 3); // out is smaller than 3 x 3
    EXPECT_EQ(small, (std::vector<double>{1, 2, 3, 4}));
    std::vector<double> shortRow(4, -1.0);
    ReadDoubleRow(Stream("1.5\t2.5\n").get(), shortRow, 2, 2);
    EXPECT_EQ(shortRow, (std::vector<double>{1.5, 2.5, -1, -1}));
    // An empty stream leaves the row as it was, unlike the pair and quad readers, which write
    // zeros.
    ReadDoubleRow(Stream("").get(), shortRow, 2, 2);
    EXPECT_EQ(shortRow, (std::vector<double>{1.5, 2.5, -1, -1}));
}

TEST(SettingsLineReaders, BlockTags) {
    struct Case {
        const char* line;
        int16_t id;
    } cases[] = {
        {"KST_1000\t//Common\n", 1000}, {"KST_1004\t//View info\r\n", 1004}, {"ABCD1004\t//x\n", 1004},
        {"KST_10091\t//Exper\n", 10091}, {"KST_x\n", 0},                     {"12\t//value\n", 0},
        {"KST_99999\n", 0},             {"", 0},
    };
    for (const Case& c : cases) {
        // The number starts at the fifth character and the four before it are not compared, so
        // "ABCD1004" gives 1004. A value above 32767 does not fit the int16_t id and gives 0.
        EXPECT_EQ(ReadBlockTag(Stream(c.line).get()), c.id) << c.line;
        EXPECT_EQ(ParseBlockTag(c.line), c.id) << c.line;
    }
}

TEST(SettingsLineReaders, ChunkHeaders) {
    struct Case {
        std::string bytes;
        uint16_t id;
        long posAfter;
    } cases[] = {
        {std::string("KST_\x10\x27", 6), 10000, 6},
        {std::string("XXXX\x5b\x27rest", 10), 10075, 6},
        {std::string("KST_\x10", 5), 0, 5},
        {std::string("KS", 2), 0, 2},
    };
    for (const Case& c : cases) {
        FilePtr f = Stream(c.bytes);
        // The id is the two bytes after the first four, low byte first: 10 27 is 0x2710, or 10000.
        // Those first four are not compared either.
        EXPECT_EQ(ReadChunkHeader(f.get()), c.id);
        // A header cut short gives 0 but still uses up its bytes, so the stream is not put back to
        // where it began.
        EXPECT_EQ(std::ftell(f.get()), c.posAfter);
    }
}

} // namespace
} // namespace kst
