#pragma once
// The real main window with the demo in source 1 and its video pane shown, for the view tests.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDockWidget>
#include <QEventLoop>
#include <QMenu>
#include <QMetaObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/VisualizStruct.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "views/CVideoPane.h"
#include "views/CVideoView.h"
#include "support/RightClick.h"
#include "support/RunUntil.h"

namespace kst {

using test::RunUntil;

inline void SaveScreenshot(QWidget& w, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(dir.toStdString());
    EXPECT_TRUE(w.grab().toImage().save(dir + QStringLiteral("/") + name));
}

// Every menu that opens while it lives, by its first item's text, closed again at once so that
// no test waits on one.
class MenuWatch final : public QObject {
public:
    MenuWatch() { QApplication::instance()->installEventFilter(this); }
    ~MenuWatch() override { QApplication::instance()->removeEventFilter(this); }
    MenuWatch(const MenuWatch&) = delete;
    MenuWatch& operator=(const MenuWatch&) = delete;
    std::vector<QString> shown;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (auto* menu = qobject_cast<QMenu*>(o); menu != nullptr && e->type() == QEvent::Show) {
            shown.push_back(menu->actions().isEmpty() ? menu->title() : menu->actions().front()->text());
            QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
        }
        return false;
    }
};

// The first visible element under root (every visible window when null) whose accessible name is
// name, as an assistive tool finds it.
inline QAccessibleInterface* FindAccessible(QWidget* root, const QString& name)
{
    std::function<QAccessibleInterface*(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
        if (a == nullptr || a->state().invisible) {
            return static_cast<QAccessibleInterface*>(nullptr);
        }
        if (a->text(QAccessible::Name) == name) {
            return a;
        }
        for (int i = 0; i < a->childCount(); ++i) {
            if (QAccessibleInterface* found = walk(a->child(i))) {
                return found;
            }
        }
        return static_cast<QAccessibleInterface*>(nullptr);
    };
    if (root != nullptr) {
        return walk(QAccessible::queryAccessibleInterface(root));
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (QAccessibleInterface* found = top->isVisible() ? walk(QAccessible::queryAccessibleInterface(top)) : nullptr) {
            return found;
        }
    }
    return nullptr;
}

class VideoViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>(QString::fromStdString(dir.Path().string() + "/"));
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
    }
    void TearDown() override
    {
        frame.reset();
        QApplication::processEvents();
        // The visualisation records outlive the window: the next test starts from the defaults.
        for (int i = 0; i < kSourceSlotCount; ++i) {
            VisualizRecord(i).SetDefaults();
        }
    }
    static const std::string& DemoVideo()
    {
        static test::TempFolder media("kst-demo-views");
        static const std::string path = [] {
            const std::string p = media.File("demo.avi");
            std::string error;
            EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kDemoFrames, p, error)) << error;
            return p;
        }();
        return path;
    }
    void OpenDemo() { ASSERT_TRUE(frame->OpenAndPlay(0, QString::fromStdString(DemoVideo()))); }
    // Presents the video pane of a source and waits for its view to be bound to the compositor.
    CVideoView* ShowVideoView(int source)
    {
        const int id = FamilyPaneIds(SourceFamily::Video)[static_cast<size_t>(source)];
        if (CMorvPane* centred = frame->FindPane(id); centred != nullptr && frame->IsInCentre(centred)) {
            // The default layout's video sits in the frame's centre; these tests float a pane of
            // their own size, as a video pane presented anew is.
            frame->RemovePane(centred);
            QApplication::processEvents();
        }
        frame->PresentPane(id);
        if (CMorvPane* pane = frame->FindPane(id); pane != nullptr && pane->DockingPane() != nullptr) {
            // Room for the whole picture.
            QDockWidget* dock = pane->DockingPane();
            dock->setFloating(true);
            dock->resize(660, 520);
            // Beside the frame, not over it: a move without a button goes to the top-level window
            // under the cursor, which over the frame's centre would be the frame.
            dock->move(frame->geometry().right() + 20, frame->geometry().top());
        }
        CVideoView* view = nullptr;
        RunUntil([&] {
            view = CVideoView::ViewOf(source);
            return view != nullptr && view->Renderer() != nullptr && view->isVisible() && view->width() > 100;
        });
        return view;
    }

    test::TempFolder dir{"kst-views"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

} // namespace kst
