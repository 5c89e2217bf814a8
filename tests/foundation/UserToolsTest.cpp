/*
 * Covers the list of user-defined tools: its one-line text form, what is kept of damaged text, the
 * expansion of %1 and %2, and the message shown when a tool cannot be started. ToText and FromText
 * have to be inverses, so lists are sent through both and compared. RunUserTool expands the
 * arguments, tries the launch through MorvPaths and reports failure through the prompts object,
 * which here only records messages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/ProgramFolders.h"
#include "foundation/UserTools.h"
#include "support/ScriptedUserPrompts.h"

using namespace kst;

namespace {

TEST(UserToolsTest, TextFormRoundTrips) {
    CToolsList empty;
    EXPECT_EQ(empty.ToText(), "0 : ");
    CToolsList back;
    // A leftover entry, to show that FromText replaces the list instead of adding to it.
    back.tools.emplace_back("stale", "x");
    EXPECT_TRUE(back.FromText("0 : "));
    EXPECT_TRUE(back.tools.empty());

    CToolsList two;
    CToolRec editor("Editor", "notepad");
    editor.arguments = "%1";
    CToolRec folder("Folder", "explorer");
    folder.arguments = "%2";
    folder.initialDirectory = "C:\\";
    two.tools = {editor, folder};
    // The order in the text is title, arguments, command, directory, although the constructor
    // takes the command right after the title.
    EXPECT_EQ(two.ToText(), "2 : (Editor,%1,notepad,) (Folder,%2,explorer,C:\\) ");
    ASSERT_TRUE(back.FromText(two.ToText()));
    EXPECT_TRUE(back.SameTools(two));

    CToolsList bare;
    bare.tools.emplace_back("Title", "Command");
    // An empty field keeps its comma, because fields are told apart by position only.
    EXPECT_EQ(bare.ToText(), "1 : (Title,,Command,) ");
    ASSERT_TRUE(back.FromText(bare.ToText()));
    ASSERT_EQ(back.tools.size(), 1u);
    EXPECT_EQ(back.tools[0].title, "Title");
    EXPECT_EQ(back.tools[0].arguments, "");
    EXPECT_EQ(back.tools[0].command, "Command");
    EXPECT_EQ(back.tools[0].initialDirectory, "");
}

TEST(UserToolsTest, DamagedTextKeepsTheCompleteEntries) {
    struct Case {
        const char* text;
        bool result;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"3 : (A,,a,) (B,,b,) ", true, {"A", "B"}},      // promises more than it holds
        {"2 : (A,,a,) (B,,b", true, {"A"}},              // cut inside the second entry
        {"2 : (,,a,) (B,%1,b,/tmp/) ", true, {"B"}},     // an entry without a title
        {"2 : (A,a) (B,,b,) ", true, {"B"}},             // an entry without its fields
        {"no count at all", false, {}},
        {"x : (A,,a,) ", true, {}},
        {"-4 : (A,,a,) ", true, {}},
        {":", false, {}},
    };
    for (const Case& c : cases) {
        CToolsList list;
        // The result says little about how much was read: a count that is no number, or is
        // negative, gives true with an empty list. A caller that needs tools has to look at the
        // list.
        EXPECT_EQ(list.FromText(c.text), c.result) << c.text;
        std::vector<std::string> titles;
        for (const CToolRec& t : list.tools) titles.push_back(t.title);
        // A broken entry is skipped without ending the read, so the B after it is still found.
        EXPECT_EQ(titles, c.titles) << c.text;
    }
}

TEST(UserToolsTest, ArgumentExpansion) {
    const auto dir = std::filesystem::temp_directory_path() / ("kst_tools_" + std::to_string(getpid()));
    // The folder must really exist, because expansion treats an active path that is a directory
    // differently: %1 becomes empty and %2 is the path itself, with no slash added.
    std::filesystem::create_directories(dir);
    const std::string folder = dir.string();
    struct Case {
        const char* arguments;
        std::string active;
        std::string expected;
    };
    const Case cases[] = {
        {"-open %1 -dir %2", "/data/a.avi", "-open /data/a.avi -dir /data/"},
        {"-open %1 -dir %2", folder, "-open  -dir " + folder},
        {"-open %1", "", "-open"},
        {"  %2 -x %1 ", "", "-x"},
        {"100%", "/data/a.avi", "100%"},
        {"50%%", "/data/a.avi", "50%"},
        {"50%%", "", "50%%"},
        {"%x%1", "/d/f", "%x/d/f"},
    };
    // Without an active path the placeholders vanish and the ends are trimmed, so "  %2 -x %1 "
    // becomes "-x", and "%%" stays doubled. With a path "%%" becomes one percent sign. An unknown
    // "%x" or a lone "%" is left alone.
    for (const Case& c : cases) EXPECT_EQ(ExpandToolArguments(c.arguments, c.active), c.expected) << c.arguments;
    std::filesystem::remove_all(dir);
}

TEST(UserToolsTest, FailedToolTellsWhichOne) {
    MorvPaths paths(MorvPaths::Folders{});
    CToolRec tool("Viewer", "kst-no-such-program-here");
    tool.arguments = "-v %1";
    tool.initialDirectory = "/srv/";
    test::ScriptedUserPrompts prompts;
    EXPECT_FALSE(RunUserTool(tool, "/data/a.avi", paths, prompts));
    ASSERT_EQ(prompts.messages.size(), 1u);
    // The message shows the arguments after expansion, so the user sees the real file name and not
    // %1.
    EXPECT_EQ(prompts.messages[0].text,
              "Unable to run tool\nTitle : Viewer\nCommand : kst-no-such-program-here\nArguments : -v /data/a.avi\nDirectory : /srv/");
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::Ok);
}

} // namespace
