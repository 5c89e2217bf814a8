/*
 * Exercises what surrounds the panes of the main frame: pane toolbars, print commands, the
 * customize pages, tool icons and the Browse button. The tests use the frame and the scripted
 * prompts of the FrameTest fixture, act through widget clicks, menu triggers or command ids, and
 * then check the resulting state. After attaching a pane they let Qt process its events before
 * they look at its windows or send it commands. The tool icon test also changes the shared
 * UserTools() list and empties it again.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <vector>

#include "foundation/UserTools.h"
#include "foundation/ui/CCustomizeDialog.h"
#include "foundation/ui/FrameTestSupport.h"

using namespace kst;

namespace {

class FramePartsTest : public kst::test::FrameTest {};

// A pane with a toolbar whose child records the commands routed to it.
class ToolbarPane : public test::TestPane {
public:
    ToolbarPane() : TestPane(QStringLiteral("Tool Pane"), 950, QSize(300, 300), 150) {}
    // Adding an action here is what sets this pane apart from a plain TestPane, which gets no menu
    // button in its caption.
    void FillToolbar(QToolBar* bar) override { bar->addAction(QStringLiteral("Zoom")); }
    std::vector<int> routed;

protected:
    bool OnChildCommand(int id) override
    {
        // Keeps the ids in order of arrival and accepts each one, so a test can compare what the
        // frame sent with what the pane received.
        routed.push_back(id);
        return true;
    }
};

TEST_F(FramePartsTest, APaneWithAToolbarHasItsCaptionButtonContextItemsAndCustomizeSheet)
{
    // The unique_ptr hands the pane over to the frame; the pointer kept here only observes it. The
    // cast holds because the test created that very type.
    auto* pane = static_cast<ToolbarPane*>(frame->AttachPane(std::make_unique<ToolbarPane>(), 1));
    QApplication::processEvents();
    ASSERT_TRUE(pane->HasWindows());
    ASSERT_TRUE(pane->HasMenuButton());
    // The caption's menu button toggles the toolbar.
    pane->Toolbar()->show();
    // The toolbar was just shown, so the first click has to hide it. isHidden tells whether the
    // bar itself was hidden, even if its window is not on screen.
    static_cast<QToolButton*>(pane->MenuButton())->click();
    EXPECT_TRUE(pane->Toolbar()->isHidden());
    static_cast<QToolButton*>(pane->MenuButton())->click();
    EXPECT_FALSE(pane->Toolbar()->isHidden());
    // The toolbar's context menu carries Large Icons, Text Below Icons and Hide Toolbar.
    QMenu* menu = pane->ToolbarContextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<int> ids;
    for (QAction* a : menu->actions()) {
        ids.push_back(a->data().toInt());
    }
    // The order matters as well as the ids, since the triggers below pick items by position.
    EXPECT_EQ(ids, (std::vector<int>{46074, 46075, 46077}));
    // Besides the icon size, this sets the state that the Large Icons box of the sheet must show
    // later.
    menu->actions()[0]->trigger();
    EXPECT_EQ(pane->Toolbar()->iconSize(), QSize(32, 32));
    menu->actions()[2]->trigger();
    EXPECT_TRUE(pane->Toolbar()->isHidden());
    // Command 35001 opens the sheet: its Options page takes each box at once.
    bool textBox = false;
    // The sheet is modal, so RouteCommand below does not return until it closes. The timer is
    // queued beforehand and fires inside the sheet's own event loop, where the sheet is the active
    // modal widget.
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        auto* text = sheet->findChild<QCheckBox*>(QStringLiteral("Check46068"));
        auto* large = sheet->findChild<QCheckBox*>(QStringLiteral("Check46069"));
        ASSERT_TRUE(text && large);
        EXPECT_TRUE(large->isChecked()) << "the sheet reads the toolbar's state";
        text->click();
        // Read while the sheet is still open, to show that the box acts at once and not on
        // closing.
        textBox = pane->Toolbar()->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
        // The box was checked by the earlier menu trigger, so this click clears it and the icons
        // return to 16 x 16.
        large->click();
        // Closes the sheet and so lets RouteCommand return. The changes survive a reject because
        // they are already applied.
        sheet->reject();
    });
    EXPECT_TRUE(pane->RouteCommand(CMorvPane::kCmdCustomize));
    EXPECT_TRUE(textBox);
    EXPECT_EQ(pane->Toolbar()->iconSize(), QSize(16, 16));
    // A pane without toolbar has no caption button.
    CMorvPane* plain = frame->AttachPane(std::make_unique<test::TestPane>(QStringLiteral("Plain"), 951), 1);
    QApplication::processEvents();
    EXPECT_FALSE(plain->HasMenuButton());
}

TEST_F(FramePartsTest, PrintCommandsGoToTheActivePanesView)
{
    auto* pane = static_cast<ToolbarPane*>(frame->AttachPane(std::make_unique<ToolbarPane>(), 1));
    QApplication::processEvents();
    frame->SetActivePane(pane);
    EXPECT_TRUE(frame->ExecuteCommand(CMorvMainFrame::kCmdPrint));
    EXPECT_TRUE(frame->ExecuteCommand(CMorvMainFrame::kCmdPrintDirect));
    EXPECT_TRUE(frame->ExecuteCommand(CMorvMainFrame::kCmdPrintPreview));
    // Print and direct print both reach the pane as 57607; only the preview has an id of its own.
    // The pane can't tell the first two apart by id.
    EXPECT_EQ(pane->routed, (std::vector<int>{57607, 57607, 57609}));
    // With no active pane there is no receiver, and the command is reported as not executed.
    frame->SetActivePane(nullptr);
    EXPECT_FALSE(frame->ExecuteCommand(CMorvMainFrame::kCmdPrint));
}

TEST_F(FramePartsTest, TheCommandsAndKeyboardPagesListEveryCommandAndAssignKeys)
{
    const std::vector<CommandCategory> categories = CommandCategories(frame.get(), true);
    ASSERT_FALSE(categories.empty());
    EXPECT_EQ(categories.back().name, QStringLiteral("All Commands"));
    size_t inMenus = 0;
    // Leaves out the last category, which is the combined list. Writing i + 1 on the left avoids
    // the wrap-around that size() - 1 would have on an empty vector.
    for (size_t i = 0; i + 1 < categories.size(); ++i) {
        inMenus += categories[i].commands.size();
    }
    EXPECT_GE(categories.back().commands.size(), 10u);
    // A command that sits in two menus counts twice in inMenus but once in the combined list, so
    // that list can't be the longer one.
    EXPECT_LE(categories.back().commands.size(), inMenus) << "each command once";
    CCustomizeCommandsPage commands(frame.get());
    commands.SelectCategory(static_cast<int>(categories.size()) - 1);
    EXPECT_EQ(commands.Commands()->count(), static_cast<int>(categories.back().commands.size()));

    // A key goes to one command only.
    CCustomizeKeyboardPage keyboard(frame.get());
    keyboard.SelectCategory(static_cast<int>(categories.size()) - 1);
    // Rows follow the order of the category's commands, so row 0 stands for commands[0].
    keyboard.Commands()->setCurrentRow(0);
    QAction* first = categories.back().commands[0];
    QAction* second = categories.back().commands[1];
    ASSERT_TRUE(keyboard.Assign(QKeySequence(QStringLiteral("Ctrl+Shift+K"))));
    EXPECT_EQ(first->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    keyboard.Commands()->setCurrentRow(1);
    // Assigning a key that is already taken succeeds and moves it: the second action gains it and
    // the first ends up with none.
    ASSERT_TRUE(keyboard.Assign(QKeySequence(QStringLiteral("Ctrl+Shift+K"))));
    EXPECT_EQ(second->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    EXPECT_TRUE(first->shortcut().isEmpty());
    // Acts on the selected row, which is still row 1, so the second action loses its key.
    keyboard.RemoveKeys();
    EXPECT_TRUE(second->shortcut().isEmpty());
    EXPECT_TRUE(keyboard.CurrentKeys()->text().isEmpty());
}

TEST_F(FramePartsTest, TheOptionsPageItemsActWhenClicked)
{
    CCustomizeToolbarsOptionsPage page(frame.get());
    auto* full = page.findChild<QCheckBox*>(QStringLiteral("Check46078"));
    auto* delayed = page.findChild<QCheckBox*>(QStringLiteral("Check46079"));
    auto* reset = page.findChild<QPushButton*>(QStringLiteral("Button46080"));
    ASSERT_TRUE(full && delayed && reset);
    EXPECT_TRUE(full->isChecked());
    EXPECT_FALSE(delayed->isEnabled()) << "always full menus leaves the delay nothing to do";
    // Clears the box, which changes the frame at once and makes the delay setting available.
    full->click();
    EXPECT_FALSE(frame->AlwaysFullMenus());
    EXPECT_TRUE(delayed->isEnabled());
    // One answer is used per click: No leaves the reset counter at 0, and Yes raises it to 1. Both
    // clicks must ask.
    prompts.answers = {PromptAnswer::No, PromptAnswer::Yes};
    reset->click();
    EXPECT_EQ(frame->MenuUsageResets(), 0);
    reset->click();
    EXPECT_EQ(frame->MenuUsageResets(), 1);
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, "Are you sure you want to reset the data?");
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::YesNo);
}

TEST_F(FramePartsTest, ToolIconsFollowTheToolsWhoseProgramsExist)
{
    // Full paths, so the outcome does not depend on any search folder. A missing program stands on
    // each side of the existing one, to show that a gap does not shift the icon to another tool.
    UserTools().tools = {CToolRec("Missing", "/nonexistent/tool-a"), CToolRec("Shell", "/bin/sh"),
                         CToolRec("Missing too", "/nonexistent/tool-b")};
    frame->RefreshToolIcons();
    std::vector<int> icons;
    for (const CToolRec& t : UserTools().tools) {
        icons.push_back(t.iconId);
    }
    // An icon id of 0 means the tool has no icon.
    EXPECT_EQ(icons, (std::vector<int>{0, 8001, 0}));
    EXPECT_FALSE(frame->ToolIcon(8001).isNull());
    UserTools().tools.clear();
}

TEST_F(FramePartsTest, TheToolPagesBrowseButtonOffersTheProgramFilter)
{
    CCustomizeToolsPage page;
    ASSERT_TRUE(page.AddTool(QStringLiteral("Editor")));
    page.SelectTool(0);
    for (QPushButton* b : page.findChildren<QPushButton*>()) {
        // Chosen by object name, because the page may hold other buttons. The scripted prompts
        // record the request, so no real file dialog has to be answered.
        if (b->objectName() == QStringLiteral("BrowseCommand")) {
            b->click();
        }
    }
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    EXPECT_EQ(prompts.openRequests[0].title, "Browse");
    // Labels and patterns alternate between the bars and a double bar ends the list. The adjacent
    // literals are joined into one string, so the space after "*.bat;" is part of what is
    // compared.
    EXPECT_EQ(prompts.openRequests[0].filter,
              "Executable (*.exe)|*.exe|Command (*.com)|*.com|Information (*.pif)|*.pif|Batch (*.bat;*.cmd)|*.bat; "
              "*.cmd|All Files (*.*)|*.*||");
}

} // namespace
