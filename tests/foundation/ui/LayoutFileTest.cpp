/*
 * Checks how window layouts are written to XML files and restored from them, including files that
 * are missing, damaged, unwritable or bring tools from elsewhere. A test either saves through the
 * frame and reads the file back with LayoutNode, or writes XML by hand and loads it. What the user
 * would be told is read from prompts, whose queued answers and file names must be in place before
 * the command that asks for them. UserTools() is shared by all frames in the process, so the tests
 * that fill it leave it empty at the end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include "foundation/ui/FrameTestSupport.h"
#include "foundation/ui/LayoutNode.h"
#include "support/FileSizeLimit.h"

using namespace kst;
using kst::test::TestFrame;
using kst::test::TestPane;

namespace {

class LayoutFileTest : public kst::test::FrameTest {
protected:
    QString Path(const char* name) const { return folder + QString::fromLatin1(name); }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the caller loads it. An existing file is replaced.
    void WriteText(const QString& path, const std::string& text) { std::ofstream(path.toStdString()) << text; }
    // Keeps file order, so comparing the result with a vector checks the order of sections as well
    // as their presence.
    static std::vector<QString> ChildNames(const LayoutNode& n) {
        std::vector<QString> out;
        for (const auto& c : n.Children()) out.push_back(c->Name());
        return out;
    }
    static std::vector<QString> Keys(const LayoutNode& n) {
        std::vector<QString> out;
        for (const auto& v : n.Values()) out.push_back(v.key);
        return out;
    }
};

TEST_F(LayoutFileTest, SectionNames) {
    struct Case {
        const char* name;
        const char* key;
    };
    // Each character that is not allowed becomes one underscore and runs are not merged: the colon
    // and space in "1: Tracker" give two. The minus of -1 is replaced too, so "_1_-1" ends as
    // "_1__1". A leading digit gets an N in front, since an XML name cannot start with a digit.
    const Case cases[] = {{"3D View_1040_105", "N3D_View_1040_105"},
                          {"Source 1: Tracker (LED)_901_102", "Source_1__Tracker__LED__901_102"},
                          {"a-b*c/d!e,f.g?h=i[j]k{l}m;n_1_-1", "a_b_c_d_e_f_g_h_i_j_k_l_m_n_1__1"},
                          {"Tom & \"Jerry\" <x>_2_3", "Tom____Jerry___x__2_3"}};
    for (const Case& c : cases) EXPECT_EQ(MakeLayoutSectionKey(QString::fromUtf8(c.name)), QString::fromLatin1(c.key));
}

TEST_F(LayoutFileTest, SavedFileHasTheSectionsInOrderAndIsWellFormed) {
    frame->AttachPane(std::make_unique<CMessagesPane>(true), 3);
    // This pane has a toolbar and options and so gets a section of its own, named from title, type
    // and docking id: " & " turns into three underscores, giving Tools___more_910_102. The plain
    // pane after it has neither and appears only among the three Pane entries of DockingPane.
    frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("Tools & more"), 910, QSize(300, 200), 14417));
    frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("Plain"), 911));
    UserTools().tools = {CToolRec("Editor", "nano")};
    const QString path = Path("saved.xml");
    ASSERT_TRUE(frame->SaveLayout(path));
    auto root = LayoutNode::ReadFile(path, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), QStringLiteral("Settings"));
    EXPECT_EQ(ChildNames(*root), (std::vector<QString>{"CommandBars", "DockingPane", "MorvGUI", "Messages_46063_101",
                                                      "Tools___more_910_102", "WindowPlacement"}));
    EXPECT_EQ(Keys(*root->FindSection("MorvGUI")),
              (std::vector<QString>{"MorvGUITheme", "TextBelowToolbarIcons", "HideTitleBars", "Tools"}));
    // The empty second field holds the arguments and the third the command. The trailing space
    // belongs to the stored text.
    EXPECT_EQ(root->FindSection("MorvGUI")->FindValue("Tools")->text, QStringLiteral("1 : (Editor,,nano,) "));
    EXPECT_EQ(Keys(*root->FindSection("WindowPlacement")),
              (std::vector<QString>{"MorvWindowPos_flags", "MorvWindowPos_showCmd", "MorvWindowPos_ptMinPosition_x",
                                    "MorvWindowPos_ptMinPosition_y", "MorvWindowPos_ptMaxPosition_x", "MorvWindowPos_ptMaxPosition_y",
                                    "MorvWindowPos_rcNormalPosition_x", "MorvWindowPos_rcNormalPosition_y",
                                    "MorvWindowPos_rcNormalPosition_x2", "MorvWindowPos_rcNormalPosition_y2"}));
    EXPECT_EQ(root->FindSection("WindowPlacement")->FindValue("MorvWindowPos_showCmd")->text, QStringLiteral("1"));
    EXPECT_EQ(root->FindSection("DockingPane")->Sections("Pane").size(), 3u);
    // A second parser confirms the file is well formed, independently of LayoutNode. The test
    // needs xmllint on the PATH, because a command that is not found also returns a non-zero
    // status.
    const std::string cmd = "xmllint --noout '" + path.toStdString() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    UserTools().tools.clear();
}

TEST_F(LayoutFileTest, LayoutRoundTripsPanesThemeAndTools) {
    frame->AttachPane(std::make_unique<CMessagesPane>(true), 3);
    frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("Pane 905"), 905));
    frame->ApplyThemeIcyGray();
    frame->SetTextBelowIcons(true);
    UserTools().tools = {CToolRec("Editor", "nano"), CToolRec("Shell", "sh")};
    const QString path = Path("_gui1.xml");
    ASSERT_TRUE(frame->SaveLayout(path));
    // A copy is kept and the shared list emptied, so the comparison below can only succeed if
    // LoadLayout brings both tools back.
    const CToolsList saved = UserTools();
    UserTools().tools.clear();

    TestFrame other(folder);
    other.Create();
    ASSERT_TRUE(other.LoadLayout(path));
    other.ShowWindowFromPlacement(1);
    EXPECT_NE(other.FindPane(CMessagesPane::kTypeId), nullptr);
    ASSERT_NE(other.FindPane(905), nullptr);
    // Messages was attached first and took 101, so this pane had 102 when saved. The load has to
    // give it the same id again.
    EXPECT_EQ(other.FindPane(905)->DockingPaneId(), 102u);
    EXPECT_EQ(other.GetToolkitTheme(), 4);
    EXPECT_TRUE(other.TextBelowIcons());
    EXPECT_TRUE(UserTools().SameTools(saved));
    // Zero shows that the panes came from the file through CreatePane and not from the default
    // set.
    EXPECT_EQ(other.defaultPanesCreated, 0);
    other.SetSaveLayoutOnExit(false);
    UserTools().tools.clear();
}

TEST_F(LayoutFileTest, IdsContinueAboveTheHighestOfTheLayout) {
    const QString path = Path("ids.xml");
    // Id is the docking id and IconId carries the pane type, which is why pane 117 is expected to
    // have type 902.
    WriteText(path, "<?xml version=\"1.0\"?><Settings><DockingPane>"
                    "<Pane><Id Type=\"Int\">103</Id><IconId Type=\"Int\">901</IconId></Pane>"
                    "<Pane><Id Type=\"Int\">117</Id><IconId Type=\"Int\">902</IconId></Pane>"
                    "</DockingPane></Settings>");
    ASSERT_TRUE(frame->LoadLayout(path));
    EXPECT_EQ(frame->PaneCount(), 2);
    EXPECT_EQ(frame->PaneById(117)->TypeId(), 902);
    CMorvPane* next = frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("New"), 903));
    // The next id is the highest loaded one plus one, 117 + 1 = 118. Counting panes instead would
    // give 103, which is already taken.
    EXPECT_EQ(next->DockingPaneId(), 118u);
}

TEST_F(LayoutFileTest, MissingGuiSectionGivesBlueVistaAndNoTools) {
    // A tool is present beforehand so that the empty list afterwards proves the load replaced it.
    UserTools().tools = {CToolRec("Old", "x")};
    const QString path = Path("nogui.xml");
    WriteText(path, "<?xml version=\"1.0\"?><Settings><WindowPlacement/></Settings>");
    ASSERT_TRUE(frame->LoadLayout(path));
    frame->ShowWindowFromPlacement(1);
    EXPECT_EQ(frame->GetToolkitTheme(), 6);
    EXPECT_FALSE(frame->TextBelowIcons());
    EXPECT_FALSE(frame->TitleBarsHidden());
    EXPECT_TRUE(UserTools().tools.empty());
    // The frame asks for default tools once. TestFrame only counts that call, which is why the
    // list stays empty here.
    EXPECT_EQ(frame->defaultToolsCreated, 1);
}

TEST_F(LayoutFileTest, LayoutCommandsReportMissingAndUnloadableLayouts) {
    // Slot 2 was never saved in this folder. The command only reports that and leaves the panes
    // alone, so no default set is created.
    frame->ExecuteCommand(CMorvMainFrame::kCmdApplyLayout2);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Saved layout does not exist!");
    EXPECT_EQ(frame->defaultPanesCreated, 0);

    // A pane type the frame cannot create: the panes made so far go, the default set comes.
    WriteText(frame->LayoutSlotPath(1), "<?xml version=\"1.0\"?><Settings><DockingPane>"
                                        "<Pane><Id Type=\"Int\">101</Id><IconId Type=\"Int\">901</IconId></Pane>"
                                        "<Pane><Id Type=\"Int\">102</Id><IconId Type=\"Int\">5555</IconId></Pane>"
                                        "</DockingPane></Settings>");
    // Type 901 can be created and comes first, then 5555 makes CreatePane return null. The single
    // pane left must therefore be Messages from the default set, with 901 gone.
    frame->ExecuteCommand(CMorvMainFrame::kCmdApplyLayout1);
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, "Unable to load the requested layout!");
    EXPECT_TRUE(frame->LayoutLoadFailed());
    EXPECT_EQ(frame->defaultPanesCreated, 1);
    EXPECT_EQ(frame->PaneCount(), 1);
    EXPECT_EQ(frame->FindPane(901), nullptr);
    EXPECT_NE(frame->FindPane(CMessagesPane::kTypeId), nullptr);

    // A damaged file: the default set again.
    WriteText(frame->LayoutSlotPath(1), "<?xml version=\"1.0\"?><Settings><DockingPane><Pane><Id Type=\"Int\">10");
    // The text breaks off inside an Id element. LoadLayout is called directly this time, and the
    // default pane count goes from 1 to 2.
    EXPECT_FALSE(frame->LoadLayout(frame->LayoutSlotPath(1)));
    EXPECT_EQ(frame->defaultPanesCreated, 2);
}

// Both routes run the same steps on one frame: build an arrangement, record it, save, disturb it,
// apply the layout and compare the geometry.
TEST_F(LayoutFileTest, AnAppliedLayoutPutsEveryPaneBackWhereItWasSavedAndKeepsTheWindowSize) {
    struct Case {
        const char* name;
        int save, apply;
        bool file;
    };
    const Case cases[] = {{"Layout 1", CMorvMainFrame::kCmdSaveAsLayout1, CMorvMainFrame::kCmdApplyLayout1, false},
                          {"a chosen file", CMorvMainFrame::kCmdSaveLayoutToFile, CMorvMainFrame::kCmdLoadLayoutFromFile, true}};
    auto settle = [] {
        // Several rounds are run because handling one layout event can post further ones.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case would otherwise start with the panes the first one left behind.
        frame->RemoveAllPanes();
        auto make = [this](int type) { return frame->CreatePane(type, 0); };
        CMorvPane* left = frame->AttachPane(make(901), 0);
        CMorvPane* beside = frame->AttachPane(make(903), 1, left);
        CMorvPane* bottom = frame->AttachPane(make(904), 3);
        CMorvPane* corner = frame->AttachPane(make(905), 1, bottom);
        CMorvPane* tab = frame->AttachPane(make(902), 0);
        // Stacks 902 with 901 as tabs. Raising 901 further down makes it the visible one, and 902
        // is left out of the recorded rectangles and checked by its tab membership instead.
        frame->tabifyDockWidget(left->DockingPane(), tab->DockingPane());
        CMorvPane* top = frame->AttachPane(make(906), 1);
        CMorvPane* below = frame->AttachPane(make(907), 1);
        frame->PlaceInCentre(top);
        frame->PlaceInCentre(below);
        left->DockingPane()->raise();
        settle();
        ASSERT_TRUE(frame->tabifiedDockWidgets(left->DockingPane()).contains(tab->DockingPane()));
        std::map<int, QRect> saved;
        for (CMorvPane* p : {left, beside, bottom, corner, top, below}) {
            // Positions are taken relative to the frame, so where the window sits on the screen
            // does not matter.
            saved[p->TypeId()] = QRect(p->DockingPane()->mapTo(frame.get(), QPoint(0, 0)), p->DockingPane()->size());
        }
        const QSize size = frame->size();
        const QString path = Path("chosen.xml");
        // The file name has to be queued before the trigger, as the command takes its answer from
        // the script. The same holds for the load below.
        if (c.file) prompts.files.push_back(path.toStdString());
        frame->CommandAction(c.save)->trigger();

        // Two panes closed, one docked elsewhere, one floated, one taken out of the centre.
        beside->DockingPane()->close();
        corner->DockingPane()->close();
        // The dock and float commands act on the context pane, so it is set before each trigger.
        frame->SetContextPane(bottom);
        frame->CommandAction(CMorvMainFrame::kCmdDockRight)->trigger();
        frame->SetContextPane(left);
        frame->CommandAction(CMorvMainFrame::kCmdFloatAndCenter)->trigger();
        frame->SetContextPane(top);
        frame->CommandAction(CMorvMainFrame::kCmdDockLeft)->trigger();
        settle();
        ASSERT_FALSE(frame->IsInCentre(top));

        if (c.file) prompts.files.push_back(path.toStdString());
        frame->CommandAction(c.apply)->trigger();
        settle();
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(frame->PaneCount(), 7);
        EXPECT_EQ(frame->size(), size);
        for (const auto& [type, rect] : saved) {
            // Panes are looked up again by type, since pointers taken before the load may no
            // longer refer to live panes.
            CMorvPane* p = frame->FindPane(type);
            ASSERT_NE(p, nullptr) << type;
            const QRect now(p->DockingPane()->mapTo(frame.get(), QPoint(0, 0)), p->DockingPane()->size());
            EXPECT_FALSE(p->DockingPane()->isFloating()) << type;
            // A tolerance of 8 pixels lets small differences in the dock layout pass, while a pane
            // on the wrong side would still fail.
            EXPECT_NEAR(now.x(), rect.x(), 8) << type;
            EXPECT_NEAR(now.y(), rect.y(), 8) << type;
            EXPECT_NEAR(now.width(), rect.width(), 8) << type;
            EXPECT_NEAR(now.height(), rect.height(), 8) << type;
        }
        EXPECT_TRUE(frame->tabifiedDockWidgets(frame->FindPane(901)->DockingPane()).contains(frame->FindPane(902)->DockingPane()));
        // Centre positions count from 1. Pane 906 had been docked left, so its place above 907 can
        // only come from the file.
        EXPECT_EQ(frame->CentrePosition(frame->FindPane(906)), 1);
        EXPECT_EQ(frame->CentrePosition(frame->FindPane(907)), 2);
    }
}

TEST_F(LayoutFileTest, SaveFailuresAreReportedNotHidden) {
    // The parent folder does not exist, so the file cannot be created.
    const QString bad = folder + QStringLiteral("no-such-folder/layout.xml");
    prompts.files.push_back(bad.toStdString());
    frame->ExecuteCommand(CMorvMainFrame::kCmdSaveLayoutToFile);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("Unable to save the layout"), std::string::npos);
    EXPECT_FALSE(QFile::exists(bad));

    // Saving Layout 1 twice overwrites without a question; the old file is never left half written.
    frame->ExecuteCommand(CMorvMainFrame::kCmdSaveAsLayout1);
    frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("Pane 901"), 901));
    frame->ExecuteCommand(CMorvMainFrame::kCmdSaveAsLayout1);
    // The count is still 1 from the failed save above, so neither save to the slot asked or
    // reported anything.
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(frame->LayoutSlotExists(1));
    auto root = LayoutNode::ReadFile(frame->LayoutSlotPath(1), nullptr);
    ASSERT_NE(root, nullptr);
    // The first save had no panes and the second had one. Finding one entry shows that the second
    // save replaced the file.
    EXPECT_EQ(root->FindSection("DockingPane")->Sections("Pane").size(), 1u);
}

TEST_F(LayoutFileTest, AutomaticSaveFailureIsLoggedAndSaid) {
    // This folder is never created, so the automatic save has nowhere to write.
    TestFrame broken(folder + QStringLiteral("missing/"));
    broken.Create();
    broken.SetSaveLayoutOnExit(true);
    // The log is shared by the whole process, so the test compares with the index before the call
    // instead of expecting a fixed number.
    const int64_t before = MorvLog::Instance().GetLastIndex();
    broken.SaveOnExit();
    ASSERT_GT(MorvLog::Instance().GetLastIndex(), before);
    EXPECT_NE(MorvLog::Instance().GetMessage(MorvLog::Instance().GetLastIndex()).find("Cannot save the window layout"),
              std::string::npos);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("Unable to save the layout to " + broken.AutoLayoutPath().toStdString()),
              std::string::npos);
}

// On a full disk every way the window saves its layout (Save Layout to File over an earlier file,
// Save As Layout 1, closing the window) leaves the earlier file byte for byte and says why.
TEST_F(LayoutFileTest, AFullDiskLeavesEveryEarlierLayoutFileAsItWas) {
    for (int i = 0; i < 40; ++i)
        frame->AttachPane(std::make_unique<TestPane>(QStringLiteral("Pane %1").arg(901 + i), 901 + i));
    // The text is 34 bytes of XML plus 3000 spaces, 3034 in all. White space after the root
    // element keeps it well formed.
    const std::string earlier = "<?xml version=\"1.0\"?>\n<Settings/>\n" + std::string(3000, ' ');
    const QString chosen = Path("chosen.xml");
    for (const QString& path : {frame->AutoLayoutPath(), chosen, frame->LayoutSlotPath(1)}) WriteText(path, earlier);

    struct Case {
        const char* what;
        QString path;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"Save Layout to File", chosen, [&] {
             prompts.files.push_back(chosen.toStdString());
             frame->ExecuteCommand(CMorvMainFrame::kCmdSaveLayoutToFile);
         }},
        {"Save As Layout 1", frame->LayoutSlotPath(1), [&] { frame->ExecuteCommand(CMorvMainFrame::kCmdSaveAsLayout1); }},
        {"closing the window", frame->AutoLayoutPath(), [&] {
             // The fixture's frame has saving on exit switched off, so it is turned on just for
             // this case. Closing comes last because the other two cases still need the open
             // window.
             frame->SetSaveLayoutOnExit(true);
             frame->close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.messages.clear();
        {
            // The layout of 40 panes is far larger than the earlier file, which already fills the limit.
            kst::test::FileSizeLimit full(earlier.size());
            c.save();
        }
        std::ifstream in(c.path.toStdString(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
        ASSERT_EQ(prompts.messages.size(), 1u);
        // The path appears twice, once as the target and once in the reason, which ends with the
        // system's text for a write beyond the size limit.
        EXPECT_NE(prompts.messages[0].text.find("Unable to save the layout to " + c.path.toStdString() + ": " +
                                                c.path.toStdString() + ": File too large"),
                  std::string::npos)
            << prompts.messages[0].text;
    }
    // Only the three files written at the start may remain, so a failed save must not leave a
    // partial or temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.toStdString()), {}), 3);
}

TEST_F(LayoutFileTest, ToolsOfAFileFromElsewhereAreAdoptedOnlyWhenTheUserAgrees) {
    UserTools().tools = {CToolRec("Mine", "nano")};
    std::filesystem::create_directories(root / "elsewhere");
    const QString outside = QString::fromStdString((root / "elsewhere" / "shared.xml").string());
    const std::string text = "<?xml version=\"1.0\"?><Settings><MorvGUI><Tools Type=\"String\">1 : (Theirs,%1,rm,) </Tools>"
                             "</MorvGUI></Settings>";
    WriteText(outside, text);
    struct Case {
        QString path;
        PromptAnswer answer;
        const char* tool;
    };
    // The same file is loaded under both answers: No keeps Mine, Yes replaces it with Theirs.
    const Case cases[] = {{outside, PromptAnswer::No, "Mine"}, {outside, PromptAnswer::Yes, "Theirs"}};
    for (const Case& c : cases) {
        UserTools().tools = {CToolRec("Mine", "nano")};
        prompts.messages.clear();
        prompts.answers = {c.answer};
        // The load succeeds even when the answer is No. Refusing holds back the tools, not the
        // layout.
        ASSERT_TRUE(frame->LoadLayout(c.path));
        ASSERT_EQ(prompts.messages.size(), 1u);
        // The question shows what each tool would run: (Theirs,%1,rm,) is listed as title, command
        // and arguments.
        EXPECT_NE(prompts.messages[0].text.find("Theirs: rm %1"), std::string::npos);
        EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::YesNo);
        ASSERT_EQ(UserTools().tools.size(), 1u);
        EXPECT_EQ(UserTools().tools[0].title, c.tool);
    }
    // The program's own files in the configuration folder are trusted.
    UserTools().tools = {CToolRec("Mine", "nano")};
    prompts.messages.clear();
    // The text is identical to the outside file, so the folder alone accounts for the missing
    // question.
    WriteText(Path("_gui.xml"), text);
    ASSERT_TRUE(frame->LoadLayout(Path("_gui.xml")));
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(UserTools().tools[0].title, "Theirs");
    UserTools().tools.clear();
}

} // namespace
