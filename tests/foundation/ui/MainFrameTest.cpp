/*
 * Drives a live main frame and checks what becomes of its panes, dock widgets, menus and commands.
 * Panes are handed over as unique pointers, so the raw pointers the tests keep are only good until
 * the frame drops the pane. Window state is read after events have been processed, and where
 * timers or nested loops matter, the two loop helpers run a real event loop around the action.
 * Typed-key, toolbar and ticking panes extend the plain test pane where a case needs to see inside
 * it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QImage>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMainWindow>
#include <QToolBar>

#include <QEventLoop>
#include <QTimer>

#include <fstream>
#include <functional>
#include <set>

#include "foundation/ui/FrameTestSupport.h"
#include "foundation/ui/LayoutCommandIcons.h"
#include "foundation/ui/LayoutNode.h"
#include "support/RunUntil.h"

using namespace kst;
using kst::test::TestPane;

namespace {

class MainFrameTest : public kst::test::FrameTest {};

// The event loop runs for a while, as it does while the user looks at the window.
void RunLoopFor(int ms) {
    QEventLoop loop;
    // The timeout can be delivered only once exec is running, so the quit can't be lost before the
    // loop starts, even for 0 ms.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// f runs from inside the event loop, as a menu's command or a click does.
void RunInEventLoop(const std::function<void()>& f) {
    QEventLoop loop;
    // The zero timer holds f back until exec dispatches it. Capturing by reference works because
    // exec doesn't return before the lambda has run. Qt leaves an object that f passes to
    // deleteLater alone in any loop nested inside f; it goes only when control is back in this
    // loop or one further out.
    QTimer::singleShot(0, &loop, [&] {
        f();
        loop.quit();
    });
    loop.exec();
}

// A pane whose window keeps a timer that calls into the pane, as the event lists' toolbars do.
// A tick that finds its pane gone is counted instead of touching it.
class TickingPane : public TestPane {
public:
    // The pane's address is its entry in the set; the destructor takes it out before TestPane's
    // own destructor runs, so a tick during or after the base's teardown already counts as a tick
    // into a gone pane.
    explicit TickingPane(int type) : TestPane(QStringLiteral("Pane %1").arg(type), type) { Alive().insert(this); }
    ~TickingPane() override { Alive().erase(this); }
    QWidget* CreateChild(QWidget* parent) override {
        QWidget* child = TestPane::CreateChild(parent);
        auto* timer = new QTimer(child);
        // Only the address is compared, so the check can be made after the pane is destroyed
        // without reading its memory.
        const void* self = this;
        // The child is the context object and owns the timer, so ticking ends with the window, not
        // with the pane. A window that outlives its pane is thereby noticed.
        QObject::connect(timer, &QTimer::timeout, child, [self, this] {
            if (Alive().count(self) == 0) {
                ++TicksIntoGonePanes();
                return;
            }
            ++ticks;
        });
        timer->start(5);
        return child;
    }
    // Shared by all ticking panes and, like the counter below, never reset: a late tick left over
    // from one case still fails the cases after it.
    static std::set<const void*>& Alive() {
        static std::set<const void*> alive;
        return alive;
    }
    static int& TicksIntoGonePanes() {
        static int n = 0;
        return n;
    }
    int ticks = 0;
};

// A message box that stays open a while with its event loop running, as a modal box does.
class OpenBoxPrompts : public kst::test::ScriptedUserPrompts {
public:
    PromptAnswer ShowMessage(const std::string& text, PromptButtons buttons, PromptIcon icon, const std::string& caption) override {
        // The base class records the message and picks the scripted answer first; the 60 ms loop
        // then leaves room for about twelve ticks of a 5 ms timer before the caller gets control
        // back.
        const PromptAnswer answer = ScriptedUserPrompts::ShowMessage(text, buttons, icon, caption);
        RunLoopFor(60);
        return answer;
    }
};

TEST_F(MainFrameTest, AttachShowFloatAndRemoveWithIdsFrom101) {
    CMorvPane* a = frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("A"), 901), 0);
    CMorvPane* b = frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("B"), 902), 1);
    CMorvPane* c = frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("C"), 903), 3, b);
    // The windows are looked at only after this event pass.
    QApplication::processEvents();
    // Docking ids follow the order of attaching and have nothing to do with the types 901 to 903,
    // which are what FindPane looks up.
    EXPECT_EQ(a->DockingPaneId(), 101u);
    EXPECT_EQ(b->DockingPaneId(), 102u);
    EXPECT_EQ(c->DockingPaneId(), 103u);
    EXPECT_EQ(frame->FindPane(902), b);
    EXPECT_EQ(frame->FindPane(999), nullptr);
    // Shown panes have their windows; a pane without a toolbar puts its child straight into the dock.
    ASSERT_TRUE(a->HasWindows());
    EXPECT_EQ(a->Child()->parentWidget(), a->DockingPane());
    EXPECT_EQ(a->Frame(), nullptr);

    frame->ShowPane(b);
    EXPECT_TRUE(b->DockingPane()->isFloating());

    // Closing a docking pane deletes its pane; a new one of the kind is needed to show it again.
    b->DockingPane()->close();
    // b dangles once its pane is deleted, so from here on the pane is looked up by its type only.
    QApplication::processEvents();
    EXPECT_EQ(frame->FindPane(902), nullptr);
    frame->RemovePane(c);
    // No events are processed in between: RemovePane has to take the pane off the frame's list
    // before it returns.
    EXPECT_EQ(frame->FindPane(903), nullptr);
    EXPECT_EQ(frame->PaneCount(), 1);
    CMorvPane* d = frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("D"), 904));
    // The ids 102 and 103 of the two removed panes aren't given out again while pane A is still
    // attached, so D gets 104.
    EXPECT_EQ(d->DockingPaneId(), 104u);
    frame->RemoveAllPanes();
    EXPECT_EQ(frame->PaneCount(), 0);
    EXPECT_EQ(frame->GetActivePane(), nullptr);
    CMorvPane* e = frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("E"), 905));
    // With no pane left the numbering starts over, so the sixth pane of this test is 101 again.
    EXPECT_EQ(e->DockingPaneId(), 101u);
}

// Each way of losing a pane must destroy the pane, its window and its dock widget together. The
// pane's 5 ms timer is the probe: if the window stays behind, it ticks without its pane.
TEST_F(MainFrameTest, ARemovedPaneGoesWithItsDockingPaneWhateverRemovesIt) {
    OpenBoxPrompts box;
    SetPrompts(&box);
    const QString damaged = folder + QStringLiteral("damaged.xml");
    // The text breaks off inside the Id element, so it can't be parsed. The stream is a temporary,
    // closed at the end of the statement, and the file is complete before a command reads it.
    std::ofstream(damaged.toStdString()) << "<?xml version=\"1.0\"?><Settings><DockingPane><Pane><Id Type=\"Int\">10";
    // This file is well formed; applying it has to fail over the pane it names, not over its XML.
    std::ofstream(frame->LayoutSlotPath(1).toStdString()) << "<?xml version=\"1.0\"?><Settings><DockingPane>"
                                                            "<Pane><Id Type=\"Int\">101</Id><IconId Type=\"Int\">5555</IconId></Pane>"
                                                            "</DockingPane></Settings>";
    struct Case {
        const char* how;
        std::function<void(CMorvPane*)> remove;
        // How many messages the removal is expected to show.
        size_t boxes;
    };
    const Case cases[] = {
        {"its docking pane closed", [](CMorvPane* p) { p->DockingPane()->close(); }, 0},
        {"RemovePane", [this](CMorvPane* p) { frame->RemovePane(p); }, 0},
        {"Reset to Default Layout", [this](CMorvPane*) { frame->CommandAction(CMorvMainFrame::kCmdResetLayout)->trigger(); }, 0},
        // The box is open while the loop runs, past the timer's ticks.
        {"Apply Layout 1 of a pane type the frame cannot make",
         [this](CMorvPane*) { frame->CommandAction(CMorvMainFrame::kCmdApplyLayout1)->trigger(); }, 1},
        {"Load Layout From File of a damaged file",
         [&](CMorvPane*) {
             // The scripted file dialog takes its answer from this list, so the path must be
             // queued before the command is triggered.
             box.files.push_back(damaged.toStdString());
             frame->CommandAction(CMorvMainFrame::kCmdLoadLayoutFromFile)->trigger();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Clears whatever panes the previous case left, so that the pane and dock counts below
        // belong to this case.
        frame->RemoveAllPanes();
        box.messages.clear();
        auto* pane = static_cast<TickingPane*>(frame->AttachPane(std::make_unique<TickingPane>(950), 1));
        // The timer must be seen running before the removal; with a window that never ticked, a
        // count of zero late ticks would prove nothing.
        ASSERT_TRUE(kst::test::RunUntil([&] { return pane->ticks > 0; }, 10));
        // Removing from inside a loop puts deferred deletions under the same conditions as a real
        // click or menu command. pane may not be used after this.
        RunInEventLoop([&] { c.remove(pane); });
        EXPECT_EQ(frame->FindPane(950), nullptr);
        // Ten timer periods, enough for a surviving window to give itself away.
        RunLoopFor(50);
        // The pane must be destroyed, not merely missing from the frame's list.
        EXPECT_TRUE(TickingPane::Alive().empty());
        EXPECT_EQ(TickingPane::TicksIntoGonePanes(), 0);
        // No docking pane outlives its pane.
        EXPECT_EQ(static_cast<int>(frame->findChildren<MorvDockWidget*>().size()), frame->PaneCount());
        EXPECT_EQ(box.messages.size(), c.boxes);
    }
    // box is a local object, so the fixture's prompts have to be back in place before it goes out
    // of scope.
    SetPrompts(&prompts);
}

TEST_F(MainFrameTest, CenteredFloatRect) {
    struct Case {
        QSize pane;
        int left, top, right, bottom;
    };
    // The rectangle is centred in 1000 by 800 and is 20 wider than the pane: for 300 the width is
    // 320 and the left edge (1000 - 320) / 2 = 340, while the height stays 300 from 250 to 550. A
    // pane 900 high would start at -50; it starts at 10 instead and ends at 860. An empty size
    // still gives a strip 20 wide and 0 high.
    const Case cases[] = {{QSize(300, 300), 340, 250, 660, 550}, {QSize(500, 900), 240, 10, 760, 860}, {QSize(0, 0), 490, 400, 510, 400}};
    for (const Case& c : cases) {
        const QRect r = CMorvMainFrame::CenteredFloatRect(c.pane, QSize(1000, 800));
        EXPECT_EQ(r.x(), c.left);
        EXPECT_EQ(r.y(), c.top);
        // QRect::right() is x + width - 1, so the exclusive edge is computed here.
        EXPECT_EQ(r.x() + r.width(), c.right);
        EXPECT_EQ(r.y() + r.height(), c.bottom);
    }
}

TEST_F(MainFrameTest, UpdatesReachEveryPaneButTheSender) {
    auto* a = static_cast<TestPane*>(frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("A"), 901)));
    auto* b = static_cast<TestPane*>(frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("B"), 902)));
    // Drops anything received while attaching, so that only the broadcast below is counted.
    a->updates.clear();
    b->updates.clear();
    // The second argument names the sender, which is left out; the hint 42 arrives as the second
    // part of the recorded pair.
    frame->UpdateAllPanes(42, a, 0);
    EXPECT_TRUE(a->updates.empty());
    ASSERT_EQ(b->updates.size(), 1u);
    EXPECT_EQ(b->updates[0].second, 42);
    struct Case {
        int command, theme;
    };
    // A theme command has no sending pane, so pane a, skipped as the sender above, must now get
    // exactly one update per command. The theme numbers don't follow the order of the commands.
    for (const Case& c : {Case{CMorvMainFrame::kCmdThemeIcyGray, 4}, Case{CMorvMainFrame::kCmdThemeBlueVista, 6},
                          Case{CMorvMainFrame::kCmdThemeBlue, 2}}) {
        a->updates.clear();
        EXPECT_TRUE(frame->ExecuteCommand(c.command));
        EXPECT_EQ(frame->GetToolkitTheme(), c.theme);
        ASSERT_EQ(a->updates.size(), 1u);
        EXPECT_EQ(a->updates[0].second, CMorvPane::kHintThemeChanged);
    }
}

TEST_F(MainFrameTest, PaneToolbarOptionsAreAppliedAndSavedFromTheLiveToolbar) {
    CMorvPane* p = frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("Tools"), 910, QSize(300, 200), 14417));
    QApplication::processEvents();
    // This pane was given a toolbar resource, so it gets an inner frame holding both toolbar and
    // child; without one the child sits directly in the dock.
    ASSERT_NE(p->Toolbar(), nullptr);
    ASSERT_NE(p->Frame(), nullptr);
    EXPECT_EQ(p->Child()->parentWidget(), p->Frame());

    // A loaded position of 7 docks the toolbar at the top.
    LayoutNode store(QStringLiteral("Pane"), false);
    CMorvPane::Options in;
    in.m_bShowToolbar = true;
    in.m_eToolbarPos = 7;
    in.m_bShowLargeIcons = true;
    in.Exchange(store);
    // Round trip through a file, as a layout does.
    const QString path = folder + QStringLiteral("pane.xml");
    ASSERT_TRUE(store.WriteFile(path, nullptr));
    // A node read from a file is a loading one: the same exchange call that fills a node when
    // saving now applies its values to the pane.
    auto read = LayoutNode::ReadFile(path, nullptr);
    ASSERT_NE(read, nullptr);
    p->DoPropExchange(*read);
    EXPECT_EQ(p->Frame()->toolBarArea(p->Toolbar()), Qt::TopToolBarArea);
    EXPECT_FALSE(p->Toolbar()->isHidden());
    EXPECT_EQ(p->Toolbar()->iconSize(), QSize(32, 32));

    // Saving a hidden toolbar docked on the left stores false and the left position.
    p->DockToolbar(2);
    EXPECT_TRUE(p->RouteCommand(CMorvPane::kCmdHideToolbar));
    LayoutNode saved(QStringLiteral("Pane"), false);
    // The position 7 and the visible state loaded above have been overtaken by the two changes
    // since, so the result shows that the values come from the toolbar as it stands now.
    p->DoPropExchange(saved);
    // The count and the order of the four values are both checked, so adding or moving an option
    // in the exchange breaks this test.
    ASSERT_EQ(saved.Values().size(), 4u);
    EXPECT_EQ(saved.Values()[0].key, QStringLiteral("m_bShowToolbar"));
    EXPECT_EQ(saved.Values()[0].text, QStringLiteral("false"));
    EXPECT_EQ(saved.Values()[1].key, QStringLiteral("m_eToolbarPos"));
    EXPECT_EQ(saved.Values()[1].text, QStringLiteral("2"));
    EXPECT_EQ(saved.Values()[2].key, QStringLiteral("m_bShowTextBelowIcons"));
    EXPECT_EQ(saved.Values()[3].key, QStringLiteral("m_bShowLargeIcons"));
    // A command neither the pane nor its child handles stays unhandled.
    EXPECT_FALSE(p->RouteCommand(12345));
}

// A child that keeps the keys it receives.
class KeyRecorder : public QWidget {
public:
    using QWidget::QWidget;
    QString typed;

protected:
    // Appends the text in order of arrival and doesn't pass the event on, so a key delivered twice
    // would show up twice.
    void keyPressEvent(QKeyEvent* e) override { typed += e->text(); }
};

class KeyPane : public TestPane {
public:
    // The toolbar resource makes the pane build an inner frame, which is where the test sends its
    // keys.
    KeyPane() : TestPane(QStringLiteral("Keys"), 920, QSize(300, 200), 14417) {}
    QWidget* CreateChild(QWidget* parent) override { return recorder = new KeyRecorder(parent); }
    // Null until the pane's window is created; the widget belongs to its Qt parent, not to the
    // pane.
    KeyRecorder* recorder = nullptr;
};

TEST_F(MainFrameTest, KeysTypedIntoThePaneFrameReachItsChild) {
    auto* pane = static_cast<KeyPane*>(frame->AttachPane(std::make_unique<KeyPane>()));
    QApplication::processEvents();
    ASSERT_NE(pane->Frame(), nullptr);
    ASSERT_NE(pane->recorder, nullptr);
    for (const char* k : {"a", " ", "7"}) {
        // The key code is 0, so only the text tells the keys apart. The event is sent to the frame
        // directly and handled before sendEvent returns, whichever widget has the focus.
        QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(k));
        QApplication::sendEvent(pane->Frame(), &e);
    }
    EXPECT_EQ(pane->recorder->typed, QStringLiteral("a 7"));
}

TEST_F(MainFrameTest, ContextPaneCommandsAndTitleBars) {
    CMorvPane* p = frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("A"), 901, QSize(300, 300)));
    // The commands below name no pane; they act on the one set here.
    frame->SetContextPane(p);
    EXPECT_TRUE(frame->ExecuteCommand(CMorvMainFrame::kCmdFloatAndCenter));
    EXPECT_TRUE(p->DockingPane()->isFloating());
    EXPECT_TRUE(frame->ExecuteCommand(CMorvMainFrame::kCmdDockBottom));
    EXPECT_FALSE(p->DockingPane()->isFloating());
    EXPECT_EQ(frame->dockWidgetArea(p->DockingPane()), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(frame->ExecuteCommand(CMorvMainFrame::kCmdHideTitleBars));
    EXPECT_TRUE(frame->TitleBarsHidden());
    // The command is a toggle. Qt drops its own title bar when a dock widget is given a title bar
    // widget, and draws it again once that widget is null, as after the second call.
    EXPECT_NE(p->DockingPane()->titleBarWidget(), nullptr);
    EXPECT_TRUE(frame->ExecuteCommand(CMorvMainFrame::kCmdHideTitleBars));
    EXPECT_EQ(p->DockingPane()->titleBarWidget(), nullptr);
}

TEST_F(MainFrameTest, ToolsMenuHasOneEntryPerTool) {
    UserTools().tools.clear();
    frame->RebuildToolsMenu();
    auto visibleTexts = [this] {
        std::vector<QString> out;
        // Hidden actions and separators are left out and disabled ones marked, so the lists
        // compared below are what a user would see.
        for (QAction* a : frame->ToolsMenu()->actions()) {
            if (a->isVisible() && !a->isSeparator()) out.push_back(a->text() + (a->isEnabled() ? "" : " (off)"));
        }
        return out;
    };
    // With no tools a disabled placeholder stands in for the entries, and it must vanish once
    // there is a tool.
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{"Tools... (off)", "Customize..."}));
    UserTools().tools = {CToolRec("Editor", "nano"), CToolRec("Shell", "sh")};
    frame->RebuildToolsMenu();
    frame->RebuildToolsMenu(); // shown twice: the entries of the last time go first
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{"Editor", "Shell", "Customize..."}));
    // Leaves no tools behind for a later test.
    UserTools().tools.clear();
}

} // namespace

namespace {

// Window > Layout and the Tools popup tear off as floating bars of their own caption and width, and
// every layout command carries its image.
TEST_F(MainFrameTest, LayoutAndToolsPopupsTearOffAndTheLayoutCommandsHaveImages) {
    QMenu* layout = nullptr;
    for (QAction* a : frame->menuBar()->actions()) {
        // The menu bar's text is compared with its mnemonic ampersand, the submenu's without one.
        if (a->menu() == nullptr || a->text() != QStringLiteral("&Window")) continue;
        for (QAction* w : a->menu()->actions()) {
            if (w->menu() != nullptr && w->text() == QStringLiteral("Layout")) layout = w->menu();
        }
    }
    ASSERT_NE(layout, nullptr);
    struct Popup {
        QMenu* menu;
        const char* caption;
    };
    for (const Popup& p : {Popup{layout, "Layout"}, Popup{frame->ToolsMenu(), "Tools"}}) {
        EXPECT_TRUE(p.menu->isTearOffEnabled()) << p.caption;
        // Qt uses the menu's window title as the caption of the torn-off window.
        EXPECT_EQ(p.menu->windowTitle().toStdString(), p.caption);
        EXPECT_GE(p.menu->minimumWidth(), 400) << p.caption;
    }
    int images = 0;
    for (QAction* a : layout->actions()) {
        if (a->isSeparator()) continue;
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        // QIcon may return a smaller pixmap than requested, so the exact size shows that the image
        // isn't below 16 by 15.
        EXPECT_EQ(a->icon().pixmap(QSize(16, 15)).size(), QSize(16, 15));
        ++images;
    }
    // Adding or dropping a layout command changes this count.
    EXPECT_EQ(images, 7);
    // Apply Layout 1 and Save As Layout 1 are told apart by their images, not only their texts.
    EXPECT_NE(LayoutCommandIcon(CMorvMainFrame::kCmdApplyLayout1).pixmap(QSize(16, 15)).toImage(),
              LayoutCommandIcon(CMorvMainFrame::kCmdSaveAsLayout1).pixmap(QSize(16, 15)).toImage());
    // A command outside the layout menu gets a null icon, not a default image.
    EXPECT_TRUE(LayoutCommandIcon(CMorvMainFrame::kCmdDockTop).isNull());
}

} // namespace
