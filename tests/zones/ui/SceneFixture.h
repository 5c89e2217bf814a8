#pragma once
// The real main window with an experiment current, the demo video in source 1, its video view and
// the scene windows, for the scene windows' tests.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers

#include <gtest/gtest.h>

#include <QAction>
#include <QTreeWidget>

#include <fstream>
#include <iterator>

#include "../../views/VideoViewFixture.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "recording/SourceControl.h"
#include "shell/FactorySettingsFile.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"
#include "zones/Arena.h"
#include "zones/ui/CArenaZonesPropPane.h"
#include "zones/ui/CArenaZonesPropWnd.h"
#include "support/FactoryExperimentHost.h"

namespace kst {

using W = CArenaZonesPropWnd;

// An experiment of the current version is current: its overlay holds the sources' settings with
// a block index, so a change rewrites single blocks of it.
class SceneFixture : public VideoViewFixture {
protected:
    void SetUp() override
    {
        KST_ExperimentList& list = ExperimentDb();
        list.ClearExperiments();
        list.SetCurExperimentIndex(-1);
        list.ScanDatabase(root.Path().string());
        test::FactoryExperimentHost host;
        NewExperimentRequest request;
        request.name = "Maze";
        const int index = CreateExperiment(list, request, host);
        ASSERT_GE(index, 0);
        ASSERT_NE(list.OpenExperiment(root.Path().string(), "Maze"), nullptr);
        ASSERT_GE(list.GetCurOverlayIndex(), 0);
        VideoViewFixture::SetUp();
        OpenDemo();
        frame->Core().OnStopFile();
        view = ShowVideoView(0);
        ASSERT_NE(view, nullptr);
        engine = frame->Core().Engine(0);
        arena = engine->LiveArena();
        ASSERT_NE(arena, nullptr);
        // Settings of a file source are open for editing while it is retracked.
        engine->retrack = true;
        ASSERT_FALSE(frame->Core().Control().AreSettingsLocked(0));
    }
    void TearDown() override
    {
        ExperimentDb().JoinOverlayJob();
        VideoViewFixture::TearDown();
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
    }
    // The sources' settings into the overlay, with the block index that single updates need.
    std::string StoreOverlay()
    {

        EXPECT_EQ(frame->Core().Store()->SaveOverlaySettingsAndIndex(), OverlaySave::WholeFile);
        return ExperimentDb().CurrentOverlaySettingsPath();
    }
    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }


    // A static zone of one shape, appended under the engine lock as a settings file would bring it.
    int AddZone(std::unique_ptr<KST_Shape> shape, const std::string& name)
    {
        platform::ScopedLock lock(engine->Lock());
        auto zone = std::make_unique<KST_BasicZOI>(0);
        zone->id = arena->ZoneCount();
        zone->name = name;
        zone->shortName = "ZS1." + std::to_string(zone->id + 1);
        zone->AddShape(std::move(shape));
        zone->ComputeBounds(engine->GetFrameWidth(), engine->GetFrameHeight());
        EXPECT_TRUE(arena->AddZone(std::move(zone)));
        engine->UpdateEventsZoneCount();
        return arena->ZoneCount() - 1;
    }
    int AddDynamicZone(float radius)
    {
        platform::ScopedLock lock(engine->Lock());
        auto zone = std::make_unique<KST_DynamicZOI>(0);
        zone->id = arena->ZoneCount();
        zone->name = "Follower";
        zone->shortName = "ZD1." + std::to_string(zone->id + 1);
        zone->AddShape(std::make_unique<KST_CircleShape>(0, 200.0f, 150.0f, radius, radius, 0.0f, 3));
        EXPECT_TRUE(arena->AddZone(std::move(zone)));
        engine->UpdateEventsZoneCount();
        return arena->ZoneCount() - 1;
    }
    // Presents the scene pane of source 1, roomy enough for every row, and gives its window.
    W* ShowWindow(int source = 0)
    {
        const int id = FamilyPaneIds(SourceFamily::Scene)[static_cast<size_t>(source)];
        frame->PresentPane(id);
        auto* pane = dynamic_cast<CArenaZonesPropPane*>(frame->FindPane(id));
        EXPECT_NE(pane, nullptr);
        if (pane == nullptr) {
            return nullptr;
        }
        if (QDockWidget* dock = pane->DockingPane()) {
            dock->setFloating(true);
            dock->resize(420, 900);
        }
        EXPECT_TRUE(RunUntil([&] { return pane->Window() != nullptr && pane->Window()->isVisible(); }));
        QApplication::processEvents();
        return pane->Window();
    }
    CArenaZonesPropPane* ScenePane(int source = 0) const
    {
        return dynamic_cast<CArenaZonesPropPane*>(frame->FindPane(FamilyPaneIds(SourceFamily::Scene)[static_cast<size_t>(source)]));
    }
    // A toolbar button pressed as a user would: its state first, then the click.
    void Press(CArenaZonesPropPane& pane, int id)
    {
        // An edit before may have started the overlay job, which holds the toolbar until it ends: a
        // user waits for the buttons to come back.
        ASSERT_TRUE(RunUntil([] { return !ExperimentDb().IsJobRunning(); }));
        pane.UpdateToolbar();
        QAction* a = pane.Action(id);
        ASSERT_NE(a, nullptr) << id;
        ASSERT_TRUE(a->isEnabled()) << id;
        a->trigger();
        QApplication::processEvents();
    }
    PropertyGridItem* Item(W& w, uint32_t kind, uint32_t owner, uint32_t shape, uint32_t field)
    {
        PropertyGridItem* item = w.FindItem(kind, owner, shape, field);
        EXPECT_NE(item, nullptr) << kind << "," << owner << "," << shape << "," << field;
        return item;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const auto& m : prompts.messages) {
            t.push_back(m.text);
        }
        return t;
    }

    test::TempFolder root{"kst-scene-root"};
    CVideoView* view = nullptr;
    SourceEngine* engine = nullptr;
    KST_Arena* arena = nullptr;
};

} // namespace kst
