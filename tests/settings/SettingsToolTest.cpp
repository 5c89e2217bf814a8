// kst-settings run from outside: the demo's settings through both forms, single-block updates, and
// every command refusing what it cannot read with a message and a non-zero status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "SettingsStandIns.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsDump.h"
#include "shell/SettingsCommands.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#if defined(KST_SETTINGS_TOOL) && defined(KST_RUN_TOOL)

namespace kst {
namespace {

using test::RunTool;
using test::TempFolder;
using test::ToolRun;

// Runs the tool as its own process, so a test judges it by exit status, output and error text
// alone. One test below also calls the command functions directly.
ToolRun Settings(const std::vector<std::string>& args) { return RunTool(KST_SETTINGS_TOOL, args); }

// The demo video and its settings file, made once for the tests of this file.
class SettingsTool : public ::testing::Test {
protected:
    // gtest calls this once before the first test of the suite. All tests then share one demo
    // folder and must treat it as read-only: a changed demo.vqst would be the input of each test
    // that runs later.
    static void SetUpTestSuite()
    {
        folder_ = new TempFolder("kst_tool");
        const ToolRun made = RunTool(KST_RUN_TOOL, {"--make-demo", folder_->Path().string()}, 300);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    static void TearDownTestSuite()
    {
        // The pointer goes back to null so that nothing refers to the deleted folder. If gtest
        // repeats the suite, SetUpTestSuite makes a new one.
        delete folder_;
        folder_ = nullptr;
    }
    static std::string Demo() { return *folder_ / "demo.vqst"; }
    // gtest builds a new fixture object for each test, so here_ is a different folder each time,
    // and names such as demo.bin can be used in several tests without meeting.
    std::string File(const std::string& name) const { return here_ / name; }

    static TempFolder* folder_;
    TempFolder here_{"kst_tool_case"};
};

TempFolder* SettingsTool::folder_ = nullptr;

// One block of a binary settings file. The offset is where its six-byte block header starts, while
// size counts only the data after that header. A block at offset 100 with size 10 therefore fills
// bytes 100 to 115, and the next one starts at 116.
struct BlockAt {
    uint16_t id;
    size_t offset;
    size_t size;
};

// Walks the blocks from the end of the file header with the program's own block reader. The walk
// ends at the first status that is not Ok, so the normal end of the file and a damaged block look
// the same here. A test that needs to know the whole file was covered must compare the last
// block's end with the file size.
std::vector<BlockAt> Blocks(const std::string& bytes)
{
    std::vector<BlockAt> out;
    test::FilePtr f = test::MemoryStream(bytes);
    std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
    for (;;) {
        // Taken before the read, which moves the stream past the block.
        const long at = std::ftell(f.get());
        BinaryBlock b;
        if (ReadBinaryBlock(f.get(), b) != BlockReadStatus::Ok) break;
        out.push_back({b.id, static_cast<size_t>(at), b.data.size()});
    }
    return out;
}

// Converts text to binary and back and wants the same bytes again, then pins the layout of the
// binary file in between.
TEST_F(SettingsTool, DemoSettingsThroughBinaryAndBackAreTheDemoSettings)
{
    const std::string binary = File("demo.bin"), text = File("back.vqst");
    ToolRun r = Settings({"to-binary", Demo(), binary});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Settings({"to-text", binary, text});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string demo = test::ReadFileBytes(Demo());
    EXPECT_EQ(test::ReadFileBytes(text), demo);
    // Equality alone would also hold if both files ended their lines with a bare line feed, so the
    // carriage return before every line feed is checked on its own.
    for (size_t i = demo.find('\n'); i != std::string::npos; i = demo.find('\n', i + 1))
        ASSERT_EQ(demo[i - 1], '\r') << "offset " << i;

    // The whole-file layout: header, the program-wide blocks, the source's blocks with its arena,
    // zone, shape and event, the 3D settings and the external sender, then the group view settings;
    // each block right after the one before.
    const std::string bytes = test::ReadFileBytes(binary);
    const std::vector<BlockAt> blocks = Blocks(bytes);
    // This list fixes both which blocks are written and their order. A block added to, dropped
    // from or moved within the writer's order for these settings has to be changed here too.
    const std::vector<uint16_t> ids = {10000, 10095, 10037, 10039, 10003, 10094, 10085, 10004, 10008, 10009,
                                       10041, 10010, 10011, 10012, 10087, 10072, 10034, 10073, 10016, 10032, 10092,
                                       10018, 10043, 10065, 10093, 10033, 10102, 10020, 10021, 10022, 10076, 10027,
                                       10083, 10071, 10060, 10075, 10091};
    ASSERT_EQ(blocks.size(), ids.size());
    // The expected offset starts after the file header and grows by six header bytes plus the data
    // of each block. Matching every offset rules out gaps, and matching the file size at the end
    // rules out bytes after the last block.
    size_t at = settings_binary::kHeaderSize;
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].id, ids[i]) << i;
        EXPECT_EQ(blocks[i].offset, at) << blocks[i].id;
        at += 6 + blocks[i].size;
    }
    EXPECT_EQ(at, bytes.size());

    // The text input must come back with the same bytes, which the tool reports in words. For the
    // binary input only the status is looked at.
    r = Settings({"roundtrip", Demo()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("text form: identical"), std::string::npos) << r.out;
    r = Settings({"roundtrip", binary});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The ids of a binary file in the order kst-settings dump-bin lists them.
std::vector<int> DumpedIds(const std::string& dump)
{
    std::vector<int> ids;
    for (size_t at = dump.find("offset "); at != std::string::npos; at = dump.find("\noffset ", at + 1)) {
        const size_t id = dump.find(": id ", at);
        if (id == std::string::npos) break;
        ids.push_back(std::stoi(dump.substr(id + 5)));
    }
    return ids;
}

// Builds three binary files with the same blocks in different orders and wants the same text from
// each, so the reader must not depend on where a block stands.
TEST_F(SettingsTool, TheArmedEventsFlagIsWrittenLateAndFilesOfEveryBlockOrderLoadAlike)
{
    // The flag on, so that a file that lost it would read back different.
    std::string text = test::ReadFileBytes(Demo());
    const std::string off = "0\t// Compute events when armed for remote recording";
    const size_t line = text.find(off);
    ASSERT_NE(line, std::string::npos);
    // The match begins at the value itself, so replacing one character turns 0 into 1 and leaves
    // the rest of the line as it was.
    text[line] = '1';
    const std::string from = File("armed.vqst"), binary = File("armed.bin");
    test::WriteFileBytes(from, text);
    ASSERT_EQ(Settings({"to-binary", from, binary}).status, 0);

    const ToolRun dump = Settings({"dump-bin", binary});
    ASSERT_EQ(dump.status, 0) << dump.err;
    const std::vector<int> ids = DumpedIds(dump.out);
    // Ten ids are enough to take eight from the front and four from the back without leaving the
    // vector, and the listing is shown if it was shorter.
    ASSERT_GE(ids.size(), 10u) << dump.out;
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 8),
              (std::vector<int>{10000, 10095, 10037, 10039, 10003, 10094, 10085, 10004}));
    // The flag's block, 10075, stands next to last in a file written now, well away from the event
    // options in 10094.
    EXPECT_EQ(std::vector<int>(ids.end() - 4, ids.end()), (std::vector<int>{10071, 10060, 10075, 10091}));

    // Earlier builds wrote the flag right after the event options; the blocks may also come in any
    // other order, last first here, the common block staying first.
    const std::string bytes = test::ReadFileBytes(binary);
    const std::vector<BlockAt> blocks = Blocks(bytes);
    // Cuts a block out together with its six-byte header, so the pieces can be joined in any order
    // and still form a readable file.
    const auto whole = [&](const BlockAt& b) { return bytes.substr(b.offset, 6 + b.size); };
    const std::string head = bytes.substr(0, settings_binary::kHeaderSize);
    // The reversed file gets the common block up front, because the backward loop below leaves
    // that one out.
    std::string earlier = head, reversed = head + whole(blocks.front());
    for (const BlockAt& b : blocks) {
        // The flag is skipped at its own place and added after 10094 instead, so it is in the file
        // exactly once.
        if (b.id == 10075) continue;
        earlier += whole(b);
        if (b.id == 10094) {
            const auto flag = std::find_if(blocks.begin(), blocks.end(), [](const BlockAt& x) { return x.id == 10075; });
            ASSERT_NE(flag, blocks.end());
            earlier += whole(*flag);
        }
    }
    // Stops one step before the end of the backward walk, which is the common block already placed
    // at the head.
    for (auto b = blocks.rbegin(); b + 1 != blocks.rend(); ++b) reversed += whole(*b);
    // Equal sizes show that the reordering neither lost nor doubled a block. Without this a
    // mistake in the test could pass for a reader's fault.
    ASSERT_EQ(earlier.size(), bytes.size());
    ASSERT_EQ(reversed.size(), bytes.size());

    // The first ids of each file are just enough to tell the three orders apart.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> firstIds;
    } files[] = {
        {"written now", bytes, {10000, 10095, 10037, 10039, 10003, 10094, 10085}},
        {"earlier order", earlier, {10000, 10095, 10037, 10039, 10003, 10094, 10075, 10085}},
        {"reversed", reversed, {10000, 10091, 10075, 10060, 10071}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = File(std::string(f.name) + ".bin"), back = File(std::string(f.name) + ".vqst");
        test::WriteFileBytes(path, f.bytes);
        const ToolRun listed = Settings({"dump-bin", path});
        ASSERT_EQ(listed.status, 0) << listed.err;
        // Confirms that the file on disk really has the intended order before its conversion is
        // judged.
        const std::vector<int> order = DumpedIds(listed.out);
        ASSERT_GE(order.size(), f.firstIds.size());
        EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + static_cast<long>(f.firstIds.size())), f.firstIds);
        const ToolRun r = Settings({"to-text", path, back});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // The expected text has the flag at 1, so an order in which the reader missed block 10075
        // would show up as a difference.
        EXPECT_EQ(test::ReadFileBytes(back), text);
    }
}

// Covers both ways an update can end: one block overwritten where it stands, or the file written
// anew. The message tells which way was taken, and the file's bytes confirm it.
TEST_F(SettingsTool, UpdateRewritesOneBlockInPlaceOrTheWholeFile)
{
    const std::string binary = File("demo.bin");
    ASSERT_EQ(Settings({"to-binary", Demo(), binary}).status, 0);
    std::string changed = test::ReadFileBytes(Demo());
    const size_t line = changed.find("128\t//Body threshold");
    ASSERT_NE(line, std::string::npos);
    // 128 and 129 have the same number of digits, so only the value changes in the text.
    changed.replace(line, 3, "129");
    const std::string from = File("changed.vqst");
    test::WriteFileBytes(from, changed);
    const std::string before = test::ReadFileBytes(binary);

    // Updates block 10072, index 0, with the values of the changed text file. The binary file
    // still holds the demo's 128 at this point.
    ToolRun r = Settings({"update", binary, "10072", "0", "--from", from});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("rewritten in place"), std::string::npos) << r.out;
    const std::string after = test::ReadFileBytes(binary);
    ASSERT_EQ(after.size(), before.size());
    // Going from 128 to 129 alters one byte of the stored value. A higher count would mean that
    // the update also touched other fields or blocks.
    int different = 0;
    for (size_t i = 0; i < after.size(); ++i) different += after[i] != before[i];
    EXPECT_EQ(different, 1);

    // A block the file never had and that is never appended: the whole file, which then holds the
    // change as well.
    r = Settings({"update", binary, "10001", "--from", from});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("whole file written"), std::string::npos) << r.out;
    const ToolRun text = Settings({"to-text", binary, File("after.vqst")});
    ASSERT_EQ(text.status, 0) << text.err;
    // The text made from the rewritten file must equal the changed settings completely, so writing
    // the whole file may not bring back old values or drop other blocks.
    EXPECT_EQ(test::ReadFileBytes(File("after.vqst")), changed);

    // An id that cannot be updated gives status 2, apart from the 1 that damaged settings give in
    // the last test.
    EXPECT_EQ(Settings({"update", binary, "12345"}).status, 2);
    EXPECT_EQ(Settings({"update", binary, "10070"}).status, 2); // never in a file
}

// Counts the places where the text occurs. The search goes on one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
    return n;
}

// Records the demo with changed settings, then opens the recording in two further runs, once as
// the source it came from and once as a second source as well. The saved settings of those runs
// show what was taken over.
TEST_F(SettingsTool, ARecordingReopensWithItsStoredSettingsOnlyOnItsOwnSource)
{
    // The demo set-up at video quality 8 with a TDT computer configured, recorded.
    std::string q8 = test::ReadFileBytes(Demo());
    const size_t at = q8.find("4\t//MPEG quality");
    ASSERT_NE(at, std::string::npos);
    q8[at] = '8';
    const std::string settings = here_.Write("q8.vqst", q8);
    const std::string video = *folder_ / "demo.avi";
    ToolRun r = RunTool(KST_RUN_TOOL, {"--fast", "--tdt-computer", "RIG7", "--settings", settings, "--record",
                                       here_.Path().string(), video}, 300);
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t line = r.out.find("recording of source 1: ");
    ASSERT_NE(line, std::string::npos) << r.out;
    // The label "recording of source 1: " is 23 characters long, and the path runs from there to
    // the end of the line.
    const std::string recording = r.out.substr(line + 23, r.out.find('\n', line) - line - 23);
    r = Settings({"dump-blob", recording});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("record 1093 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("record 1060 "), std::string::npos) << r.out;

    // Reopened where another TDT computer is configured, the source runs at quality 8 again; the
    // sender keeps the computer configured here (a recording never redirects the data stream).
    const std::string out = File("reopened.vqst");
    // No settings file is given to this run, so quality 8 can only come from the recording. The
    // recording was made with RIG7, which is why LAB1 in the saved settings proves that the name
    // was not taken over.
    r = RunTool(KST_RUN_TOOL, {"--fast", "--tdt-computer", "LAB1", "--apply-recording", "--save-settings", out,
                               recording}, 300);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string reopened = test::ReadFileBytes(out);
    EXPECT_NE(reopened.find("8\t//MPEG quality"), std::string::npos);
    EXPECT_NE(reopened.find("LAB1 // NetBIOS name"), std::string::npos) << reopened;

    // On the second source it is refused, and that source keeps the set-up it had.
    const std::string two = File("two.vqst");
    // The same recording is passed twice and so becomes source 1 and source 2. The run has to go
    // on after the refusal and still save its settings, since the checks below read them although
    // the status is 1.
    r = RunTool(KST_RUN_TOOL, {"--fast", "--demo-setup", "--apply-recording", "--save-settings", two, recording,
                               recording}, 300);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("source 2: This file has been recorded from the camera having different number than this "
                         "source and cannot be opened here. \n Please load this AVI file to source with mathcing "
                         "number to restore 3D calibration."),
              std::string::npos)
        << r.err;
    const std::string both = test::ReadFileBytes(two);
    // Two sources with one zone and one event each. A refusal that had already cleared the second
    // source would leave a count of 1.
    EXPECT_EQ(Count(both, "KST_1076\t"), 2) << "each source has its zone";
    EXPECT_EQ(Count(both, "KST_1083\t"), 2) << "each source has its event";
}

// Feeds every command the same set of unreadable inputs, first by calling its function and then
// through the tool itself.
TEST_F(SettingsTool, EveryCommandRefusesWhatItCannotReadWithAMessage)
{
    // Opening a FIFO for reading normally waits until someone opens it for writing, which nobody
    // does here. A command that simply opened its input would hang instead of failing.
    const std::string fifo = File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = here_.Write("empty", "");
    std::string noise(4096, '\0');
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(21);
    for (char& c : noise) c = static_cast<char>(random());
    const std::string junk = here_.Write("junk", noise);
    // The same noise behind one readable line, so that looking at the first line is not enough to
    // refuse it.
    const std::string text = here_.Write("junk.vqst", "//Ombrial Application Settings\n" + noise);
    const std::string out = File("out.bin");
    using Command = std::function<int(const std::string& input, std::string& out)>;
    namespace d = settings_dump;
    namespace c = settings_commands;
    // The functions take different arguments, so each is wrapped to the same form of input and
    // message. Both converters write to the same path, which lets one check after the loop cover
    // them.
    const std::vector<std::pair<std::string, Command>> commands = {
        {"dump-text", d::DumpTextFile},
        {"dump-bin", d::DumpBinaryFile},
        {"dump-blob", d::DumpBlob},
        {"dump-sidedata", [](const std::string& in, std::string& o) { return d::DumpSideData(in, "", o); }},
        {"to-binary", [&](const std::string& in, std::string& o) { return c::ToBinary(in, out, o); }},
        {"to-text", [&](const std::string& in, std::string& o) { return c::ToText(in, out, o); }},
        {"update", [](const std::string& in, std::string& o) { return c::Update(in, 10072, 0, -1, -1, "", o); }},
        {"roundtrip", c::MeaningRoundtrip},
    };
    for (const auto& [name, run] : commands) {
        // A directory can be named but not read as a file, and /dev/zero never ends, so a command
        // that read up to the end of its input would not return.
        for (const std::string& input : {fifo, here_.Path().string(), std::string("/dev/zero"), empty, junk, text,
                                         File("missing")}) {
            std::string message;
            EXPECT_GT(run(input, message), 0) << name << " " << input << "\n" << message;
            EXPECT_FALSE(message.empty()) << name << " " << input;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(out)); // nothing written for input that could not be read

    // From the command line: a FIFO never blocks a command, and a failure reaches the error output.
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"dump-text", fifo}, {"dump-bin", fifo}, {"dump-blob", fifo}, {"dump-sidedata", fifo},
             {"to-binary", fifo, out}, {"to-text", fifo, out}, {"update", fifo, "10072", "0"}, {"roundtrip", fifo},
             {"dump-blob", empty}, {"roundtrip", junk}}) {
        const ToolRun r = Settings(command);
        EXPECT_GT(r.status, 0) << command[0] << " " << command[1] << "\n" << r.out << r.err;
        EXPECT_FALSE(r.err.empty()) << command[0] << " " << command[1];
    }
}

// A zone's name carries its index plus one: index 0 is ZS1.1, and index 2147483647 must become
// ZS1.2147483648. That number no longer fits a 32-bit int, so the addition has to be done in a
// wider type.
TEST_F(SettingsTool, TheLargestZoneIndexAFileCanHoldNamesItsZoneAndComesBackTheSame)
{
    std::string text = test::ReadText(Demo());
    const std::string index = "0\t//Zone ZS1.1 index";
    const size_t at = text.find(index);
    ASSERT_NE(at, std::string::npos);
    // The label keeps the old name ZS1.1 on purpose: the right name in the output can then only
    // have been worked out from the index.
    const std::string input = here_.Write("zone.vqst", text.replace(at, index.size(), "2147483647\t//Zone ZS1.1 index"));
    const ToolRun round = Settings({"roundtrip", input});
    EXPECT_EQ(round.status, 0) << round.out << round.err;
    ASSERT_EQ(Settings({"to-text", input, File("zone-out.vqst")}).status, 0);
    EXPECT_NE(test::ReadText(File("zone-out.vqst")).find("2147483647\t//Zone ZS1.2147483648 index"), std::string::npos);
}

// Each case is a settings file damaged in its own way. All three commands must refuse it with
// status 1, name the file and the reason, and leave no output file behind.
TEST_F(SettingsTool, DamagedSettingsAreNeverConvertedAndTheToolSaysWhereTheyAreDamaged)
{
    const std::string binary = File("demo.bin");
    ASSERT_EQ(Settings({"to-binary", Demo(), binary}).status, 0);
    const std::string bytes = test::ReadText(binary);
    const std::string text = test::ReadText(Demo());
    const std::vector<BlockAt> blocks = Blocks(bytes);
    ASSERT_GT(blocks.size(), 10u);
    // A block's id turned into one no reader knows, and a file cut inside a block's struct.
    std::string unknown = bytes;
    // The id is in the last two of the block header's six bytes. The other four stay as they are,
    // so the block keeps its length and only its id is wrong.
    unknown[blocks[8].offset + 4] = static_cast<char>(0xEE);
    unknown[blocks[8].offset + 5] = static_cast<char>(0x7E);
    // Keeps twelve whole blocks, the header of the thirteenth and half of its data.
    const std::string cut = bytes.substr(0, blocks[12].offset + 6 + blocks[12].size / 2);
    // Far more blocks than any settings hold, each whole: the common block, then the armed-events
    // flag over and over.
    const auto flag = std::find_if(blocks.begin(), blocks.end(), [](const BlockAt& b) { return b.id == 10075; });
    ASSERT_NE(flag, blocks.end());
    const std::string flagBlock = bytes.substr(flag->offset, 6 + flag->size);
    // Everything up to the second block, that is the file header and the common block.
    std::string crowded = bytes.substr(0, blocks[1].offset);
    const size_t firstFlag = crowded.size();
    // Adds 500001 copies. The reader is expected to stop at the last one, after 500000 whole
    // flags, which is the offset put together below.
    for (int i = 0; i <= 500000; ++i) crowded += flagBlock;
    const std::string crowdedStop = ": damaged: offset " + std::to_string(firstFlag + 500000 * flagBlock.size()) +
                                    ": id 10075: more blocks than a settings file holds;";
    // Changes one place in a copy of the demo text. The lambda returns a value, so it cannot use
    // ASSERT; if the place is not found it records a failure and returns the text unchanged.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason; // in the tool's error output, after the file's name
    };
    const Case cases[] = {
        {"unknown.bin", unknown, ""},
        {"cut.bin", cut, ""},
        {"crowded.bin", crowded, crowdedStop},
        {"cut.vqst", text.substr(0, text.size() / 2), ": damaged: block "},
        {"negative.vqst", edited("1\t//Number of sources", "-5\t//Number of sources"),
         ": the settings name -5 sources (1 to 8 are possible)"},
        {"huge.vqst", edited("480\t//Frame H", "2147483647\t//Frame H"),
         ": the settings are made for a frame of 640 x 2147483647 pixels"},
    };
    for (const Case& c : cases) {
        const std::string input = here_.Write(c.name, c.bytes);
        std::string reason = c.reason;
        // An empty reason in the table means that the expected words are taken from the tool's own
        // listing, so the converters and dump-bin must agree on where and why the file is damaged.
        if (reason.empty()) {
            // A damaged binary file: the reason in the words of its block listing.
            const ToolRun dump = Settings({"dump-bin", input});
            EXPECT_EQ(dump.status, 1) << dump.out;
            const size_t stop = dump.out.find("; stopped\n");
            ASSERT_NE(stop, std::string::npos) << dump.out;
            // The listing's last line ends in "; stopped". Its start is found by going back to the
            // newline before it; if there is none, npos plus one wraps to 0 and the text is taken
            // from the beginning.
            const size_t line = dump.out.rfind('\n', stop);
            reason = ": damaged: " + dump.out.substr(line + 1, stop - line - 1) + ";";
        }
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"to-text", input, File("out.vqst")}, {"to-binary", input, File("out.bin")}, {"roundtrip", input}}) {
            SCOPED_TRACE(command[0] + " " + c.name);
            const ToolRun r = Settings(command);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            // The reason must follow the file's path directly, so a message about another file
            // would not match.
            EXPECT_NE(r.err.find(input + reason), std::string::npos) << r.err;
        }
        // The output names are the same in every case, so a file left behind by one of them is
        // noticed right after its three commands.
        EXPECT_FALSE(std::filesystem::exists(File("out.vqst")));
        EXPECT_FALSE(std::filesystem::exists(File("out.bin")));
    }
}

} // namespace
} // namespace kst

#endif
