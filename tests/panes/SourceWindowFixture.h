/*
 * Builds a real main window on temporary folders and drives its source windows as a user would, by
 * selecting rows and working their sliders, check boxes, lists and buttons. SetUp waits until the
 * window is activated; a test then creates an experiment if it needs one, calls Present for a
 * source's window and passes that window to the input helpers. These run the event loop after each
 * input, so effects handled there can be checked on return. Dialogs and messages go to scripted
 * prompts. The experiment database is shared by all tests, so TearDown puts it back.
 */
#pragma once
// The real main window with the source windows of its sources, for the source window tests: file
// sources playing a synthetic video, or simulated cameras.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/SourceSlots.h"
#include "engine/SyntheticVideo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QSlider>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "foundation/SupportMail.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndRec.h"
#include "recording/SourceControl.h"
#include "settings/SettingsBinaryFile.h"
#include "shell/DemoMaterial.h"
#include "shell/FactorySettingsFile.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsExperiments.h"
#include "shell/SettingsStore.h"
#include "shell/ui/CMainFrame.h"
#include "support/Screenshots.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/FactoryExperimentHost.h"

namespace kst {

class SourceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the window is created, so that the window starts with the test's own folder.
        ExperimentDb().SetRecordingFolder(data.Path().string() + "/");
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(Until([&] { return frame->Core().IsActivated(); }));
    }
    void TearDown() override
    {
        // The window goes first, while the experiments it works on still exist. The database
        // outlives the test, so its list, selection and mode are then reset for the next one.
        frame.reset();
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
        ExperimentDb().SetMode(2);
        QApplication::processEvents();
    }

    // Runs the event loop on this thread until done() holds, and gives up after 60 seconds. A
    // condition that already holds returns at once, without handling any event. The short sleep
    // leaves time to other threads.
    static bool Until(const std::function<bool()>& done)
    {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > guard) {
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static void Pump()
    {
        // Several rounds, because handling one event can post others. This waits for no condition;
        // use Until for work that takes an unknown time.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // A synthetic video of that size and rate in the media folder.
    std::string Video(const std::string& name, int width, int height, double rate, int frames = 8)
    {
        SynthScene scene = DemoScene();
        scene.width = width;
        scene.height = height;
        scene.frameRate = rate;
        const std::string path = media.File(name);
        std::string error;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. The path is returned even when writing failed.
        EXPECT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), frames, path, error)) << error;
        return path;
    }

    int CreateExperimentHere(const std::string& name)
    {
        test::FactoryExperimentHost host;
        NewExperimentRequest r;
        r.name = name;
        r.AddDefaultComments("");
        const int index = CreateExperiment(ExperimentDb(), r, host);
        // On failure the selection stays as it was and the negative index is returned, so callers
        // assert that the result is at least 0.
        if (index >= 0) {
            ExperimentDb().SetCurExperimentIndex(index);
            ExperimentDb().SetCurrentOverlay(0);
        }
        return index;
    }

    // Presents the source pane of the source and waits for its window.
    CPropWndRec* Present(int source)
    {
        // Sources count from 0, and the index is not checked here.
        const int id = FamilyPaneIds(SourceFamily::Source)[static_cast<size_t>(source)];
        frame->PresentPane(id);
        if (CMorvPane* pane = frame->FindPane(id); pane != nullptr && pane->DockingPane() != nullptr) {
            // Floating gives the pane a size of its own, independent of the main window's layout.
            pane->DockingPane()->setFloating(true);
            pane->DockingPane()->resize(360, 900);
        }
        // After a timeout the result can be null, so callers assert on it before using the window.
        EXPECT_TRUE(Until([&] { return SourcePropertyWindow(source) != nullptr; }));
        Pump();
        return SourcePropertyWindow(source);
    }

    static bool Visible(CPropWndRec* w, uint32_t id)
    {
        PropertyGridItem* i = w->FindItem(id);
        if (i == nullptr) {
            return false;
        }
        // A row under a hidden category counts as hidden even if its own flag is clear, so the
        // walk goes up to the root. Scrolling is not considered.
        for (PropertyGridItem* p = i; p != nullptr; p = p->Parent()) {
            if (p->IsHidden()) {
                return false;
            }
        }
        return true;
    }
    // The user drags a slider row's slider to a position.
    static void Drag(CPropWndRec* w, uint32_t id, int position)
    {
        PropertyGridItem* row = w->FindItem(id);
        ASSERT_NE(row, nullptr) << id;
        // The row is selected and its in-place controls are laid out before the slider is asked
        // for. The order matters, as does the null check that follows.
        row->Select();
        w->Grid().LayoutInplaceWindows();
        Pump();
        QSlider* slider = nullptr;
        // The two slider row types are tried in turn; a row of another kind leaves slider null and
        // fails the check below.
        if (auto* s = dynamic_cast<CKSTCustomSliderItem*>(row)) {
            slider = s->Slider();
        } else if (auto* t = dynamic_cast<CKSTCustomStepSliderItem*>(row)) {
            slider = t->Slider();
        }
        ASSERT_NE(slider, nullptr) << id;
        // Qt signals a slider only when its value changes, so dragging to the present position
        // sends nothing.
        slider->setValue(position);
        Pump();
    }
    // The user clicks a check box, or the swatch of a colour row.
    static void ClickCheck(CPropWndRec* w, uint32_t id)
    {
        PropertyGridItem* item = w->FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        item->Select();
        Pump();
        const QRect value = item->ValueRect();
        ASSERT_FALSE(value.isEmpty()) << id;
        // The point is relative to the value area: 5 pixels from its left edge at half height, so
        // (5, 10) in an area 20 high.
        w->Grid().ClickValue(item, QPoint(5, value.height() / 2));
        Pump();
    }
    static void ClickSwatch(CPropWndRec* w, uint32_t id)
    {
        auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(w->FindItem(id));
        ASSERT_NE(c, nullptr) << id;
        c->Select();
        Pump();
        const QRect value = c->ValueRect();
        ASSERT_FALSE(value.isEmpty()) << id;
        // The swatch centre is turned into a point relative to the value area: a centre at (110,
        // 50) in an area starting at (100, 40) gives (10, 10).
        w->Grid().ClickValue(c, c->SwatchRectFor(value).center() - value.topLeft());
        Pump();
    }
    static void Pick(CPropWndRec* w, uint32_t id, int index)
    {
        auto* e = dynamic_cast<PropertyGridEnumItem*>(w->FindItem(id));
        ASSERT_NE(e, nullptr) << id;
        // The index is the position in the list, counted from 0.
        ASSERT_TRUE(w->Grid().PickChoice(e, index)) << id;
        Pump();
    }
    // Button 1 or 2 of "File Name".
    static void PressFileButton(CPropWndRec* w, int button)
    {
        auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(w->FindItem(rec_item::kFileName));
        ASSERT_NE(box, nullptr);
        box->Select();
        w->Grid().LayoutInplaceWindows();
        Pump();
        ASSERT_NE(box->Button(button), nullptr);
        // Qt ignores click() on a disabled button, so a press can pass here without effect; tests
        // must check what followed.
        box->Button(button)->click();
        Pump();
    }

    static std::string FileBytes(const std::string& path)
    {
        // A file that cannot be opened gives an empty string. Binary mode keeps the bytes
        // unchanged for comparison.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The overlay file as the block rewrites left it equals the file a whole save writes now:
    // every block the change touched was rewritten, for every source it touched.
    void ExpectBlocksRewritten(const std::string& before)
    {
        const std::string path = OverlaySettingsPath(DatabaseExperimentList(ExperimentDb()));
        // Read before the whole save below, which writes to the same path. The before argument
        // must come from SavedOverlay, called ahead of the change. The bytes are compared inside
        // EXPECT_TRUE, so a failure does not print them.
        const std::string updated = FileBytes(path);
        EXPECT_TRUE(updated != before) << "nothing was stored";
        ASSERT_EQ(frame->Core().Store()->SaveOverlaySettings(), OverlaySave::WholeFile);
        EXPECT_TRUE(updated == FileBytes(path)) << "a block the change touched was not stored";
    }
    std::string SavedOverlay()
    {
        // Forces a whole save, so that the later comparison starts from a complete file.
        EXPECT_EQ(frame->Core().Store()->SaveOverlaySettingsAndIndex(), OverlaySave::WholeFile);
        return FileBytes(OverlaySettingsPath(DatabaseExperimentList(ExperimentDb())));
    }

    // The text of the first entry with that code logged after mark; empty when none.
    static std::string LoggedText(int64_t mark, const std::string& code)
    {
        const MorvLog& log = MorvLog::Instance();
        // Starts after mark or at the oldest entry the ring still holds, whichever is later. With
        // a ring of 100 and a last index of 250, the oldest is 151, so a mark of 120 starts at
        // 151.
        for (int64_t i = std::max<int64_t>(mark + 1, log.GetLastIndex() - MorvLog::kRingSize + 1);
             i <= log.GetLastIndex(); ++i) {
            if (log.GetCode(i) == code) {
                return log.GetEntry(i).message;
            }
        }
        return {};
    }

    // Members are destroyed in reverse order, so the folders outlast the prompts and the window
    // declared below them.
    test::TempFolder config{"kst-source-config"};
    test::TempFolder data{"kst-source-data"};
    test::TempFolder media{"kst-source-media"};
    test::ScriptedUserPrompts prompts;
    // Refers to prompts and must therefore be declared after it.
    test::ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

} // namespace kst
