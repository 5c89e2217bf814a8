// The main window's layouts as a person meets them: the default layout of a first start, saved
// layouts applied again, and layout files that cannot be loaded.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "foundation/MorvLog.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "support/RunUntil.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "views/CVideoView.h"
#include "views/VideoRenderTarget.h"

namespace kst {
namespace {

using test::RunUntil;

void RunLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// f runs from inside the event loop, as a menu's command does.
void RunInEventLoop(const std::function<void()>& f)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        f();
        loop.quit();
    });
    loop.exec();
}

// Boxes answered by the script; a box may stay open a while with its event loop running, as a
// modal box does while the user reads it.
class BoxPrompts : public test::ScriptedUserPrompts {
public:
    PromptAnswer ShowMessage(const std::string& text, PromptButtons buttons, PromptIcon icon,
                             const std::string& caption) override
    {
        const PromptAnswer answer = ScriptedUserPrompts::ShowMessage(text, buttons, icon, caption);
        if (openMs > 0) {
            RunLoopFor(openMs);
        }
        return answer;
    }
    int openMs = 0;
};

int PaneId(SourceFamily family) { return FamilyPaneIds(family)[0]; }

// The window as a first start builds it: no layout file, the default layout, shown at its start size.
class LayoutWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"));
        frame->Create();
        if (frame->PaneCount() == 0) {
            frame->CreateDefaultPanes(1);
        }
        frame->ShowWindowFromPlacement(1);
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        Settle();
    }
    void TearDown() override
    {
        frame.reset();
        QApplication::processEvents();
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }
    QDockWidget* Dock(int id) const
    {
        CMorvPane* p = frame->FindPane(id);
        return p != nullptr ? p->DockingPane() : nullptr;
    }
    // A docking pane's rectangle in the window's coordinates.
    QRect Place(const QWidget* w) const { return QRect(w->mapTo(frame.get(), QPoint(0, 0)), w->size()); }
    // The panes a person sees: shown, not behind another tab.
    std::map<int, QRect> VisiblePanes() const
    {
        std::map<int, QRect> out;
        std::set<int> ids;
        frame->CollectPanes(ids);
        for (const int id : ids) {
            QDockWidget* d = Dock(id);
            if (d != nullptr && d->isVisible() && !d->visibleRegion().isEmpty()) {
                out[id] = Place(d);
            }
        }
        return out;
    }
    void Choose(int id)
    {
        frame->UpdateCommandUI();
        QAction* a = frame->CommandAction(id);
        ASSERT_NE(a, nullptr) << id;
        ASSERT_TRUE(a->isEnabled()) << id;
        RunInEventLoop([a] { a->trigger(); });
    }
    bool Logged(int64_t after, const char* code, const std::string& text) const
    {
        for (int64_t i = after + 1; i <= MorvLog::Instance().GetLastIndex(); ++i) {
            if (MorvLog::Instance().GetCode(i) == code && MorvLog::Instance().GetMessage(i) == text) {
                return true;
            }
        }
        return false;
    }

    test::TempFolder dir{"kst-window-layout"};
    test::TempFolder media{"kst-window-layout-media"};
    BoxPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(LayoutWindowTest, TheDefaultLayoutGivesTheCentreToSourceOnesVideoWhichShowsTheDemo)
{
    EXPECT_EQ(frame->size(), QSize(1200, 800)) << "the window's start size";
    CMorvPane* video = frame->FindPane(PaneId(SourceFamily::Video));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(frame->CentrePosition(video), 1);
    EXPECT_TRUE(video->DockingPane()->isVisible());
    // Accessibility clients find every pane by its caption, also one whose caption follows its
    // source's role, made before the source had one.
    std::set<int> ids;
    frame->CollectPanes(ids);
    for (const int id : ids) {
        EXPECT_FALSE(Dock(id)->windowTitle().isEmpty()) << id;
        EXPECT_EQ(Dock(id)->accessibleName(), Dock(id)->windowTitle()) << id;
    }
    EXPECT_EQ(Dock(PaneId(SourceFamily::Scene))->accessibleName(), QStringLiteral("Scenes 1"));

    // Left to right the Experiments column, the source's windows, the video; the sessions and the
    // statistics below; the playback controls under the video.
    const std::map<int, QRect> shown = VisiblePanes();
    auto at = [&](int id) {
        const auto it = shown.find(id);
        EXPECT_NE(it, shown.end()) << "pane " << id << " is not in sight";
        return it != shown.end() ? it->second : QRect();
    };
    const QRect experiments = at(cmd::kPaneExperiments), source = at(PaneId(SourceFamily::Source));
    const QRect view = at(PaneId(SourceFamily::Video)), edit = at(cmd::kPaneVideoEdit);
    // The statistics share their place with the Messages pane, which is in front.
    ASSERT_TRUE(frame->tabifiedDockWidgets(Dock(cmd::kPaneEventStatistics)).contains(Dock(cmd::kPaneMessages)));
    const QRect sessions = at(cmd::kPaneSessions), statistics = at(cmd::kPaneMessages);
    EXPECT_LE(experiments.right(), source.left());
    EXPECT_LE(source.right(), view.left());
    EXPECT_LE(view.bottom(), edit.top());
    EXPECT_LE(std::max({experiments.bottom(), source.bottom(), edit.bottom()}), sessions.top());
    EXPECT_LE(sessions.right(), statistics.left());
    EXPECT_NEAR(source.width(), 350, 8);
    EXPECT_NEAR(sessions.width(), 300, 8);
    // The video takes what the columns and the bottom row leave, more than any other pane.
    for (const auto& [id, r] : shown) {
        if (id != PaneId(SourceFamily::Video)) {
            EXPECT_GT(view.width() * view.height(), r.width() * r.height()) << "pane " << id;
        }
    }

    // The demo opened from the File menu shows in the view without any change to the layout.
    const std::string demo = media.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kDemoFrames, demo, error)) << error;
    prompts.files.push_back(demo);
    Choose(cmd::kOpenVideoFile);
    auto* v = dynamic_cast<CVideoView*>(video->Child());
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(RunUntil([&] { return v->RenderTarget()->PresentCount() > 5; }));
    Settle();
    EXPECT_GE(v->DisplayWidth(), 400);
    const QImage shot = v->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int dark = 0;
    for (int y = 0; y < v->DisplayHeight() && y < shot.height(); ++y) {
        for (int x = 0; x < v->DisplayWidth() && x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            dark += std::max({c.red(), c.green(), c.blue()}) < 100 ? 1 : 0;
        }
    }
    // The animal, a dark disc on the light floor, scaled down with the picture.
    EXPECT_GT(dark, 300) << "the video does not show";
    EXPECT_LT(dark, v->DisplayWidth() * v->DisplayHeight() / 4) << "the view is dark, not the video";
}

TEST_F(LayoutWindowTest, ThePlaybackControlsOpenedFromTheViewMenuStandUnderTheVideoInTheCentre)
{
    // A layout without them (one saved in the camera configuration, say): View > Video Edit brings
    // them back under the video, which keeps its width, not in a side column beside it.
    CMorvPane* video = frame->FindPane(PaneId(SourceFamily::Video));
    ASSERT_NE(video, nullptr);
    frame->ClosePane(cmd::kPaneVideoEdit);
    Settle();
    ASSERT_EQ(frame->FindPane(cmd::kPaneVideoEdit), nullptr);
    const QRect before = Place(video->DockingPane());

    Choose(cmd::kPaneVideoEdit);
    Settle();
    CMorvPane* edit = frame->FindPane(cmd::kPaneVideoEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(frame->CentrePosition(edit), frame->CentrePosition(video) + 1);
    const QRect view = Place(video->DockingPane()), controls = Place(edit->DockingPane());
    EXPECT_TRUE(edit->DockingPane()->isVisible());
    EXPECT_LE(view.bottom(), controls.top());
    EXPECT_NEAR(view.width(), before.width(), 8);
    EXPECT_NEAR(controls.width(), view.width(), 8);
}

TEST_F(LayoutWindowTest, ASavedLayoutComesBackWhereItWasSavedAndTheWindowKeepsItsSize)
{
    struct Case {
        const char* name;
        int save, apply;
        bool file;
    };
    const Case cases[] = {{"Layout 1", cmd::kSaveAsLayout1, cmd::kApplyLayout1, false},
                          {"a chosen file", CMorvMainFrame::kCmdSaveLayoutToFile, CMorvMainFrame::kCmdLoadLayoutFromFile, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(cmd::kResetLayout);
        Settle();
        const std::map<int, QRect> saved = VisiblePanes();
        ASSERT_GE(saved.size(), 6u);
        const QSize size = frame->size();
        const std::string path = dir.File("chosen.xml");
        if (c.file) {
            prompts.files.push_back(path);
        }
        Choose(c.save);

        // Two panes closed, one docked elsewhere, the video floated.
        Dock(cmd::kPaneSessions)->close();
        Dock(PaneId(SourceFamily::Source))->close();
        frame->SetContextPane(frame->FindPane(cmd::kPaneEventStatistics));
        Choose(CMorvMainFrame::kCmdDockTop);
        frame->SetContextPane(frame->FindPane(PaneId(SourceFamily::Video)));
        Choose(CMorvMainFrame::kCmdFloatAndCenter);
        Settle();
        ASSERT_TRUE(Dock(PaneId(SourceFamily::Video))->isFloating());

        if (c.file) {
            prompts.files.push_back(path);
        }
        Choose(c.apply);
        Settle();
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front().text;
        EXPECT_EQ(frame->size(), size);
        const std::map<int, QRect> now = VisiblePanes();
        for (const auto& [id, r] : saved) {
            const auto it = now.find(id);
            ASSERT_NE(it, now.end()) << "pane " << id << " did not come back";
            EXPECT_NEAR(it->second.x(), r.x(), 8) << id;
            EXPECT_NEAR(it->second.y(), r.y(), 8) << id;
            EXPECT_NEAR(it->second.width(), r.width(), 8) << id;
            EXPECT_NEAR(it->second.height(), r.height(), 8) << id;
        }
        EXPECT_EQ(now.size(), saved.size());
        EXPECT_EQ(frame->CentrePosition(frame->FindPane(PaneId(SourceFamily::Video))), 1);
    }
}

TEST_F(LayoutWindowTest, ALayoutFileThatCannotBeLoadedGivesItsBoxAndTheWindowLivesOn)
{
    const std::string damaged = dir.File("damaged.xml");
    std::ofstream(damaged) << "<?xml version=\"1.0\"?><Settings><DockingPane><Pane><Id Type=\"Int\">10";
    struct Case {
        const char* name;
        std::string path;
        const char* box;
        const char* code;
        const char* log;
    };
    const Case cases[] = {
        {"a damaged file", damaged, "C913 Unable to load the requested layout!", "C913",
         "Unable to load the requested layout! The default layout applied"},
        {"a missing file", dir.File("missing.xml"), "C912 Saved layout does not exist!", "C912", "Saved layout does n ot exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tracking-events list is open: its toolbar's timer runs every 200 ms.
        Choose(PaneId(SourceFamily::TrackingEvents));
        ASSERT_TRUE(RunUntil([&] {
            CMorvPane* p = frame->FindPane(PaneId(SourceFamily::TrackingEvents));
            return p != nullptr && p->HasWindows();
        }));
        prompts.messages.clear();
        const int64_t mark = MorvLog::Instance().GetLastIndex();
        prompts.files.push_back(c.path);
        // The box stays open past several of the timer's ticks.
        prompts.openMs = 700;
        Choose(CMorvMainFrame::kCmdLoadLayoutFromFile);
        prompts.openMs = 0;
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, c.box);
        EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
        EXPECT_TRUE(Logged(mark, c.code, c.log));
        RunLoopFor(300);
        // The window goes on with the default layout.
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->CentrePosition(frame->FindPane(PaneId(SourceFamily::Video))), 1);
        EXPECT_NE(frame->FindPane(PaneId(SourceFamily::TrackingEvents)), nullptr);
    }
}

} // namespace
} // namespace kst
