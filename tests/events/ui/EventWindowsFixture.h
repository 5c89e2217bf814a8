#pragma once
// The real main window over a small experiment, the demo video in one or two sources, object
// contour tracking, and the panes of the event windows at hand.
// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QToolBar>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "equipment/DigitalOutputs.h"
#include "events/GlobalEvents.h"
#include "events/ui/CTrackEventsPropWnd.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "recording/SourceControl.h"
#include "shell/DemoMaterial.h"
#include "shell/FactorySettingsFile.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCore.h"
#include "shell/SessionReport.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "support/FactoryExperimentHost.h"
#include "support/RunUntil.h"

namespace kst::test {

inline void SaveScreenshot(QWidget& w, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(dir.toStdString());
    EXPECT_TRUE(w.grab().toImage().save(dir + QStringLiteral("/") + name));
}

// The programs beside the test programs' folder.
inline std::string Program(const std::string& name) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / name).string();
}

// The demo video and its settings file, written once by kst-run.
inline const std::string& DemoFolder() {
    static TempFolder folder("kst-events-demo");
    static const std::string path = [] {
        const std::string dir = folder.Path().string() + "/demo";
        const ToolRun run = RunTool(Program("kst-run"), {"--make-demo", dir});
        EXPECT_EQ(run.status, 0) << run.err;
        return dir;
    }();
    return path;
}

// Level changes of a line as "frame:level" pairs, from kst-run's report or the core's summary.
using Transitions = std::vector<std::pair<long long, int>>;
inline Transitions TransitionsFromReport(const std::string& out, const std::string& line) {
    Transitions t;
    std::istringstream in(out);
    std::string text;
    const std::string prefix = "line " + line + ": level ";
    while (std::getline(in, text)) {
        if (text.rfind(prefix, 0) != 0) continue;
        int level = 0;
        long long frame = 0;
        if (std::sscanf(text.c_str() + prefix.size(), "%d at frame %lld", &level, &frame) == 2) t.push_back({frame, level});
    }
    return t;
}
inline Transitions TransitionsOf(const SessionSummary& s, const std::string& line) {
    Transitions t;
    std::map<int, int> last;
    for (const SessionLineWrite& w : s.lineWrites) {
        if (w.name != line) continue;
        auto it = last.find(w.line);
        // The first write puts the line at rest; transitions are the changes after it.
        if (it != last.end() && it->second != w.level) t.push_back({w.frame, w.level});
        last[w.line] = w.level;
    }
    return t;
}

inline uint32_t ItemId(int e, int code) {
    uint32_t id = 0;
    MakePairItemId(id, static_cast<uint32_t>(e), static_cast<uint32_t>(code));
    return id;
}

class EventWindowsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
        ExperimentDb().ScanDatabase(root.Path().string() + "/");
        test::FactoryExperimentHost host;
        NewExperimentRequest r;
        r.name = "Events";
        r.AddDefaultComments("events");
        ASSERT_GE(CreateExperiment(ExperimentDb(), r, host), 0);
        ExperimentDb().ScanDatabase(root.Path().string() + "/");
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        ASSERT_TRUE(RunUntil([&] { return frame->Core().IsActivated(); }));
        ExperimentDb().SetCurExperimentIndex(0);
        ExperimentDb().SetCurrentOverlay(0);
    }
    void TearDown() override {
        frame.reset();
        QApplication::processEvents();
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
    }

    MainFrameCore& Core() { return frame->Core(); }
    std::string Video() { return DemoFolder() + "/demo.avi"; }

    // Opens the demo in the sources without playing, with object-contour tracking and the demo's
    // zone (the zone is the scene windows' business; here it comes as a settings file brings it).
    void OpenSources(int count, bool zone = true) {
        for (int s = 0; s < count; ++s) {
            std::string error;
            ASSERT_TRUE(Core().OpenFileInSource(s, Video(), error)) << error;
            Core().UseObjectContourTracker(s);
            if (zone) {
                ASSERT_GE(Core().AddStaticZone(s, kDemoZoneName, DemoZoneDescription(), error), 0) << error;
            }
        }
        Core().Control().ApplyTrackingMode(1);
    }

    CTrackEventsPropPane* Pane(int source) {
        const int id = FamilyPaneIds(SourceFamily::TrackingEvents)[static_cast<size_t>(source)];
        frame->PresentPane(id);
        auto* pane = dynamic_cast<CTrackEventsPropPane*>(frame->FindPane(id));
        EXPECT_NE(pane, nullptr);
        if (pane == nullptr) return nullptr;
        EXPECT_TRUE(RunUntil([&] { return pane->Window() != nullptr; }));
        if (QDockWidget* dock = pane->DockingPane()) {
            dock->setFloating(true);
            dock->resize(420, 760);
        }
        return pane;
    }
    CTrackEventsPropWnd* Window(int source) {
        CTrackEventsPropPane* p = Pane(source);
        return p != nullptr ? p->Window() : nullptr;
    }
    // The pane's toolbar command, once the command-update rules enable it.
    bool Trigger(int source, int command) {
        CTrackEventsPropPane* p = Pane(source);
        if (p == nullptr || p->Toolbar() == nullptr) {
            ADD_FAILURE() << "no toolbar";
            return false;
        }
        for (QAction* a : p->Toolbar()->actions()) {
            if (a->data().toInt() != command) continue;
            if (!RunUntil([&] { return a->isEnabled(); }, 5)) {
                const FrameConditions c = Core().Conditions();
                ADD_FAILURE() << "disabled: experiment " << c.experiment << " armed " << c.armed << " mode " << c.mode
                              << " waiting " << c.Waiting() << " delay " << c.delayArmed;
                return false;
            }
            a->trigger();
            QApplication::processEvents();
            return true;
        }
        return false;
    }

    PropertyGridItem* Item(CTrackEventsPropWnd* w, int e, int code) { return w->Item(e, code); }
    // Picks the choice with that text through the row's list, as the user does.
    bool Pick(CTrackEventsPropWnd* w, int e, int code, const QString& text) {
        auto* list = dynamic_cast<PropertyGridEnumItem*>(w->Item(e, code));
        if (list == nullptr) return false;
        for (int k = 0; k < list->ConstraintCount(); ++k)
            if (list->ConstraintText(k) == text) return w->Grid().PickChoice(list, k);
        return false;
    }
    bool Type(CTrackEventsPropWnd* w, int e, int code, const QString& text) {
        PropertyGridItem* item = w->Item(e, code);
        return item != nullptr && w->Grid().EnterText(item, text);
    }
    // The codes of event e's rows that are shown.
    std::vector<int> ShownCodes(CTrackEventsPropWnd* w, int e) {
        std::vector<int> codes;
        PropertyGridItem* cat = w->Item(e, 0);
        for (int k = 0; cat != nullptr && k < cat->ChildCount(); ++k)
            if (!cat->Child(k)->IsHidden()) codes.push_back(static_cast<int>(PairItemIdLow(cat->Child(k)->GetID())));
        return codes;
    }
    // A pane of the frame once its window exists, floating at a size that shows its rows.
    template <class Pane>
    Pane* Present(int id, int width = 420, int height = 700) {
        frame->PresentPane(id);
        auto* pane = dynamic_cast<Pane*>(frame->FindPane(id));
        EXPECT_NE(pane, nullptr);
        if (pane != nullptr) {
            EXPECT_TRUE(RunUntil([&] { return pane->Window() != nullptr; }));
            if (QDockWidget* dock = pane->DockingPane()) {
                dock->setFloating(true);
                dock->resize(width, height);
            }
        }
        return pane;
    }
    // A toolbar command of an event-list pane, once its rules enable it.
    static bool Run(EventListPane* pane, int id) {
        for (QAction* a : pane->Toolbar()->actions()) {
            if (a->data().toInt() != id) continue;
            if (!RunUntil([&] { return a->isEnabled(); }, 5)) return false;
            a->trigger();
            return true;
        }
        return false;
    }
    // Event e becomes the demo's in-zone event on LTO1 as its settings file has it: one frame of
    // time threshold (kept from a speed event), the demo zone, a level on the low-true line.
    void MakeDemoEvent(CTrackEventsPropWnd* w, int e) {
        w->SelectEvent(e);
        EXPECT_TRUE(Type(w, e, 1, QString::fromUtf8(kDemoEventName)));
        EXPECT_TRUE(Pick(w, e, 3, QStringLiteral("Speed")));
        EXPECT_TRUE(Type(w, e, 9, QStringLiteral("001")));
        EXPECT_TRUE(Pick(w, e, 3, QStringLiteral("Zone")));
        EXPECT_TRUE(Pick(w, e, 4, QStringLiteral("ZS1.1 \"Centre\"")));
        EXPECT_TRUE(Pick(w, e, 31, QStringLiteral("Low True Output 1")));
        EXPECT_TRUE(Pick(w, e, 33, QStringLiteral("Level")));
    }
    bool PlayToEnd() {
        if (!Core().OnPlaybackFile()) return false;
        return RunUntil([&] {
            const SessionSummary s = Core().Summary();
            return !s.sources.empty() && s.sources[0].framesPlayed >= static_cast<uint32_t>(kDemoFrames);
        }, 120);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& m : prompts.messages) texts.push_back(m.text);
        return texts;
    }

    TempFolder root{"kst-events-db"};
    TempFolder config{"kst-events-config"};
    ScriptedUserPrompts prompts;
    ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;
};

} // namespace kst::test
