#pragma once
// The real main window with a synthetic video in its first sources, an experiment selected and the
// first source's tracker window shown, for the tracker window tests.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"
#include "engine/SyntheticVideo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QSlider>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndTracker.h"
#include "recording/SourceControl.h"
#include "settings/SettingsBinaryFile.h"
#include "shell/DemoMaterial.h"
#include "shell/FactorySettingsFile.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsExperiments.h"
#include "shell/SettingsStore.h"
#include "shell/ui/CMainFrame.h"
#include "support/Screenshots.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "views/CVideoView.h"
#include "support/FactoryExperimentHost.h"
#include "support/RunUntil.h"

namespace kst {

using test::RunUntil;

inline void Pump()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int DifferentBytes(const std::string& a, const std::string& b)
{
    int n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        n += a[i] != b[i];
    }
    return n;
}

// A mouse event as the user's mouse gives it to the widget.
inline void SendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The row's push button is on the grid, where the user can press it once the row's category is
// expanded.
inline bool SendButtonShown(CPropWndTracker* wnd, uint32_t group, uint32_t code, int index = 0)
{
    auto* row = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(wnd->Item(group, code, index));
    for (PropertyGridItem* p = row != nullptr ? row->Parent() : nullptr; p != nullptr; p = p->Parent()) {
        p->Expand();
    }
    wnd->Grid().LayoutInplaceWindows();
    return row != nullptr && row->Button() != nullptr && row->Button()->isVisibleTo(wnd->Grid().Tree()->viewport());
}

// A grey disc only 50 levels darker than the background: the default threshold misses it.
inline SynthScene LowContrastScene()
{
    SynthScene s;
    s.width = 640;
    s.height = 480;
    s.backgroundRed = s.backgroundGreen = s.backgroundBlue = 220;
    SynthObject o;
    o.kind = SynthObject::kBody;
    o.red = o.green = o.blue = 170;
    o.radius = 20.0f;
    o.x0 = 240.0f;
    o.y0 = 200.0f;
    o.vx = 2.0f;
    s.objects.push_back(o);
    // A light orange marker, brighter than the object-contour cut, for colour picking.
    SynthObject m;
    m.kind = SynthObject::kMarker;
    m.red = 250;
    m.green = 200;
    m.blue = 120;
    m.radius = 15.0f;
    m.x0 = 500.0f;
    m.y0 = 380.0f;
    s.objects.push_back(m);
    return s;
}

class TrackerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExperimentDb().SetRecordingFolder(data.Path().string() + "/");
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        video = media.File("low.avi");
        std::string error;
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(LowContrastScene()), 10, video, error)) << error;
        for (int s = 0; s < openSources; ++s) {
            ASSERT_TRUE(frame->Core().OpenFileInSource(s, video, error)) << error;
        }
        // Tracker settings are editable with an experiment and files that are tracked again.
        ASSERT_GE(CreateExperimentHere("Maze"), 0);
        for (int s = 0; s < openSources; ++s) {
            SourceEngine* e = EngineOf(s);
            ASSERT_NE(e, nullptr);
            platform::ScopedLock lock(e->Lock());
            e->retrack = true;
        }
        SetMode(kTrackBody);
        wnd = PresentTracker(0);
        ASSERT_NE(wnd, nullptr);
        wnd->UpdateForTrackingMode(kTrackBody);
        Pump();
    }
    void TearDown() override
    {
        frame.reset();
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
        QApplication::processEvents();
    }

    int CreateExperimentHere(const std::string& name)
    {
        test::FactoryExperimentHost host;
        NewExperimentRequest r;
        r.name = name;
        r.AddDefaultComments("");
        const int index = CreateExperiment(ExperimentDb(), r, host);
        if (index >= 0) {
            ExperimentDb().SetCurExperimentIndex(index);
            ExperimentDb().SetCurrentOverlay(0);
        }
        return index;
    }

    // Presents the tracker pane of the source, floating, and waits for its window.
    CPropWndTracker* PresentTracker(int source)
    {
        const int id = FamilyPaneIds(SourceFamily::Tracking)[static_cast<size_t>(source)];
        frame->PresentPane(id);
        if (CMorvPane* pane = frame->FindPane(id); pane != nullptr && pane->DockingPane() != nullptr) {
            pane->DockingPane()->setFloating(true);
            pane->DockingPane()->resize(340, 900);
        }
        RunUntil([&] { return TrackerPropertyWindow(source) != nullptr; });
        return TrackerPropertyWindow(source);
    }
    void SetMode(int mode)
    {
        frame->Core().Control().ApplyTrackingMode(mode);
        if (wnd != nullptr) {
            wnd->UpdateForTrackingMode(mode);
            Pump();
        }
    }

    PropertyGridItem* Row(uint32_t group, uint32_t code, int index = 0) const { return wnd->Item(group, code, index); }
    bool Visible(uint32_t group, uint32_t code, int index = 0) const
    {
        PropertyGridItem* i = Row(group, code, index);
        if (i == nullptr) {
            return false;
        }
        for (PropertyGridItem* p = i; p != nullptr; p = p->Parent()) {
            if (p->IsHidden()) {
                return false;
            }
        }
        return true;
    }
    std::set<uint32_t> VisibleCategories() const
    {
        std::set<uint32_t> out;
        for (int k = 0; k < wnd->Grid().TopLevelCount(); ++k) {
            PropertyGridItem* c = wnd->Grid().TopLevel(k);
            if (!c->IsHidden()) {
                out.insert(ItemIdGroup(c->GetID()));
            }
        }
        return out;
    }
    // The user clicks a check box row's box, or the swatch of a colour row.
    void ClickCheck(PropertyGridItem* item)
    {
        ASSERT_NE(item, nullptr);
        item->Select();
        Pump();
        const QRect value = item->ValueRect();
        ASSERT_FALSE(value.isEmpty());
        wnd->Grid().ClickValue(item, QPoint(5, value.height() / 2));
        Pump();
    }
    void ClickSwatch(PropertyGridItem* item)
    {
        auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
        ASSERT_NE(c, nullptr);
        c->Select();
        Pump();
        const QRect value = c->ValueRect();
        ASSERT_FALSE(value.isEmpty());
        wnd->Grid().ClickValue(c, c->SwatchRectFor(value).center() - value.topLeft());
        Pump();
    }
    // Presents the video pane of the source and waits for its view to show the picture.
    CVideoView* ShowVideoView(int source)
    {
        const int id = FamilyPaneIds(SourceFamily::Video)[static_cast<size_t>(source)];
        frame->PresentPane(id);
        if (CMorvPane* pane = frame->FindPane(id); pane != nullptr && pane->DockingPane() != nullptr) {
            pane->DockingPane()->setFloating(true);
            pane->DockingPane()->resize(660, 520);
        }
        CVideoView* view = nullptr;
        RunUntil([&] {
            view = CVideoView::ViewOf(source);
            return view != nullptr && view->Renderer() != nullptr && view->isVisible() && view->DisplayWidth() > 100;
        });
        return view;
    }
    // The user drags a slider row's slider to a position.
    void Drag(uint32_t group, uint32_t code, int position, int index = 0)
    {
        auto* s = dynamic_cast<CKSTCustomSliderItem*>(Row(group, code, index));
        ASSERT_NE(s, nullptr) << code;
        s->Select();
        wnd->Grid().LayoutInplaceWindows();
        Pump();
        ASSERT_NE(s->Slider(), nullptr) << code;
        s->Slider()->setValue(position);
        Pump();
    }
    struct Found {
        bool found = false;
        float x = 0, y = 0;
    };
    // The body as the tracker finds it in frame n, processed now.
    Found Track(uint32_t n)
    {
        SourceEngine* e = EngineOf(0);
        platform::ScopedLock lock(e->Lock());
        e->FrameStep(n, false);
        const auto& b = e->Objects()->body;
        return {b.found, b.full.x, b.full.y};
    }

    test::TempFolder config{"kst-tracker-config"};
    test::TempFolder data{"kst-tracker-data"};
    test::TempFolder media{"kst-tracker-media"};
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
    CPropWndTracker* wnd = nullptr;
    std::string video;
    int openSources = 1;
};

} // namespace kst
