/*
 * Drives the tools page of the customize dialog against the list that UserTools() shares with the
 * rest of the program. The page copies that list when it is constructed, so a test fills or clears
 * it first. Edits then change the page's own copy, seen through Working(), until StoreTools writes
 * it back. A name or field with a forbidden character makes the call return false and leaves one
 * message in the scripted prompts.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include "foundation/ui/CCustomizeDialog.h"
#include "support/ScriptedUserPrompts.h"

using namespace kst;

namespace {

class CustomizeToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CToolRec editor("Editor", "nano");
        editor.arguments = "%1";
        UserTools().tools = {editor, CToolRec("Shell", "sh")};
    }
    // The list outlives the test, so it is emptied for the next one.
    void TearDown() override { UserTools().tools.clear(); }
    test::ScriptedUserPrompts prompts;
    // Built from prompts, so it has to be declared after it; it is then also destroyed first.
    test::ScopedPrompts scoped{prompts};
};

TEST_F(CustomizeToolsTest, EditsWorkOnACopyAndRefuseDelimiters) {
    CCustomizeToolsPage page;
    ASSERT_EQ(page.List()->count(), 2);
    EXPECT_EQ(page.CommandEdit()->text(), QStringLiteral("nano")); // the first entry is shown
    EXPECT_EQ(page.ArgumentsEdit()->text(), QStringLiteral("%1"));

    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case& c : {Case{"Viewer", true}, Case{"a,b", false}, Case{"x(y)", false}}) {
        prompts.messages.clear();
        // Commas and parentheses delimit the fields and entries of the text form, so a name
        // containing one could not be read back.
        EXPECT_EQ(page.AddTool(QString::fromLatin1(c.name)), c.accepted) << c.name;
        EXPECT_EQ(prompts.messages.size(), c.accepted ? 0u : 1u) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(prompts.messages[0].text, "The tool name may not contain commas or parentheses");
        }
    }
    // Only "Viewer" was added. It is now the selected entry, which is why its empty command is
    // shown in an enabled field.
    ASSERT_EQ(page.List()->count(), 3);
    EXPECT_TRUE(page.CommandEdit()->isEnabled());
    EXPECT_EQ(page.CommandEdit()->text(), QString());

    prompts.messages.clear();
    EXPECT_FALSE(page.SetFields(QStringLiteral("vlc"), QStringLiteral("--x,y"), QString()));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "The tool parameters may not contain commas or parentheses");
    EXPECT_TRUE(page.SetFields(QStringLiteral("vlc"), QStringLiteral("--play"), QStringLiteral("/srv/")));
    // With the cursor at the front, "%2" lands before "--play", and the working copy follows at
    // once.
    page.ArgumentsEdit()->setCursorPosition(0);
    page.InsertArgument(QStringLiteral("%2"));
    EXPECT_EQ(page.Working()[2].arguments, "%2--play");
    EXPECT_FALSE(page.RenameTool(0, QStringLiteral("Ed)")));
    EXPECT_TRUE(page.RenameTool(0, QStringLiteral("Ed")));
    // Moves "Viewer" up two places: Ed, Shell, Viewer becomes Viewer, Ed, Shell.
    page.MoveTool(2, -2);
    page.DeleteTool(2); // "Shell", now last

    // Nothing reaches the menu until the dialog closes.
    ASSERT_EQ(UserTools().tools.size(), 2u);
    // Both lists have two entries by now, so the old title is what proves that the edits have not
    // leaked out.
    EXPECT_EQ(UserTools().tools[0].title, "Editor");
    page.StoreTools();
    ASSERT_EQ(UserTools().tools.size(), 2u);
    EXPECT_EQ(UserTools().tools[0].title, "Viewer");
    EXPECT_EQ(UserTools().tools[0].command, "vlc");
    EXPECT_EQ(UserTools().tools[0].initialDirectory, "/srv/");
    EXPECT_EQ(UserTools().tools[1].title, "Ed");
    EXPECT_EQ(UserTools().ToText(), "2 : (Viewer,%2--play,vlc,/srv/) (Ed,%1,nano,) ");
}

TEST_F(CustomizeToolsTest, NoSelectionEmptiesAndDisablesTheFields) {
    UserTools().tools.clear();
    CCustomizeToolsPage page;
    EXPECT_FALSE(page.CommandEdit()->isEnabled());
    // With nothing selected the call fails silently; a message is kept for text that is refused.
    EXPECT_FALSE(page.SetFields(QStringLiteral("x"), QString(), QString()));
    EXPECT_TRUE(prompts.messages.empty());
}

} // namespace
