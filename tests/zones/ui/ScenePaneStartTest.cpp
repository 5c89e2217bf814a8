// The scene pane of the default layout, tabbed among the source's windows, when a settings file
// arrives: its tab says whose scene it is and its grid lists the file's zones at once, whether the
// tab is in front or behind, as at a start with a file and its settings or after File > Load Settings.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QTabBar>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "foundation/ui/PropertyGrid.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FramePanes.h"
#include "support/RunUntil.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "zones/ui/CArenaZonesPropPane.h"
#include "zones/ui/CArenaZonesPropWnd.h"

namespace kst {
namespace {

using test::RunUntil;

// The demonstration video and its settings file (the zone "Centre"), as kst-run --make-demo makes them.
struct DemoFiles {
    std::string video, settings;
};

const DemoFiles& Demo()
{
    static test::TempFolder folder("kst-scene-start");
    static const DemoFiles files = [] {
        DemoFiles f{folder.File("demo.avi"), folder.File("demo.vqst")};
        std::string error;
        EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kDemoFrames, f.video, error)) << error;
        MainFrameCore session;
        EXPECT_TRUE(session.OpenVideoFiles({f.video}, error) && ApplyDemoSetup(session, error) &&
                    session.WriteSettingsFile(f.settings, error))
            << error;
        return f;
    }();
    return files;
}

// The tab labels of the window's docking areas.
QStringList TabLabels(const QWidget& frame)
{
    QStringList labels;
    for (const QTabBar* bar : frame.findChildren<QTabBar*>()) {
        for (int i = 0; i < bar->count(); ++i) {
            labels << bar->tabText(i);
        }
    }
    return labels;
}

TEST(ScenePaneStartTest, TheTabNamesItsSourceAndTheGridListsTheLoadedZonesInFrontOrBehind)
{
    const DemoFiles& demo = Demo();
    struct Case {
        const char* what;
        bool startUp; // the start's own path (--open, --settings), else File > Load Settings
        bool behind;  // another tab of the group is in front when the settings arrive
    } cases[] = {
        {"start-up, scene tab in front", true, false},
        {"start-up, scene tab behind", true, true},
        {"File menu, scene tab in front", false, false},
        {"File menu, scene tab behind", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder config("kst-scene-start-config");
        test::ScriptedUserPrompts prompts;
        test::ScopedPrompts scoped(prompts);
        auto frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        if (frame->PaneCount() == 0) {
            frame->CreateDefaultPanes(1);
        }
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        auto* scene = dynamic_cast<CArenaZonesPropPane*>(frame->FindPane(FamilyPaneIds(SourceFamily::Scene)[0]));
        CMorvPane* tracking = frame->FindPane(FamilyPaneIds(SourceFamily::Tracking)[0]);
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(tracking, nullptr);
        QDockWidget* dock = scene->DockingPane();
        ASSERT_NE(dock, nullptr);
        // The scene's tab was looked at once, so its window stands; then maybe another tab came
        // forward. A tab behind another keeps its window, with nothing of it on the screen.
        auto inFront = [&] { return !scene->Window()->visibleRegion().isEmpty(); };
        dock->raise();
        ASSERT_TRUE(RunUntil([&] { return scene->Window() != nullptr && inFront(); }));
        if (c.behind) {
            tracking->DockingPane()->raise();
            ASSERT_TRUE(RunUntil([&] { return !inFront(); }));
        }

        std::string error;
        ASSERT_TRUE(frame->Core().OpenFileInSource(0, demo.video, error)) << error;
        if (c.startUp) {
            ASSERT_TRUE(frame->Core().ApplySettingsFile(demo.settings, error)) << error;
        } else {
            prompts.files.push_back(demo.settings);
            frame->UpdateCommandUI();
            QAction* load = frame->CommandAction(cmd::kLoadSettings);
            ASSERT_TRUE(load != nullptr && load->isVisible() && load->isEnabled());
            load->trigger();
            ASSERT_EQ(prompts.openRequests.size(), 1u);
        }
        QApplication::processEvents();

        EXPECT_EQ(dock->windowTitle(), QStringLiteral("Scenes 1"));
        EXPECT_TRUE(TabLabels(*frame).contains(QStringLiteral("Scenes 1"))) << TabLabels(*frame).join(',').toStdString();
        EXPECT_EQ(inFront(), !c.behind) << "the tab was not chosen again";
        CArenaZonesPropWnd& w = *scene->Window();
        QTreeWidget* tree = w.Grid().Tree();
        EXPECT_FALSE(tree->findItems(QStringLiteral("Zone "), Qt::MatchStartsWith | Qt::MatchRecursive).isEmpty());
        PropertyGridItem* name = w.FindItem(1, 0, 0, CArenaZonesPropWnd::kZoneName);
        ASSERT_NE(name, nullptr) << "the loaded zone has no rows";
        EXPECT_EQ(name->Value(), QString::fromLatin1(kDemoZoneName));
        frame.reset();
        QApplication::processEvents();
    }
}

} // namespace
} // namespace kst
