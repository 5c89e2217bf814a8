// A recording of the photometry source played again: its results graph shows the recorded page,
// read from the photometry data file the recording wrote beside its video.
// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QImage>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <algorithm>

#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "shell/FactorySettingsFile.h"
#include "foundation/MorvLog.h"
#include "photometry/PhotometryTrackFile.h"
#include "photometry/ui/CPhotoGraphView.h"
#include "photometry/ui/CPropPanePhotoVisual.h"
#include "foundation/ui/PropertyGrid.h"
#include "views/CVideoView.h"
#include "views/VideoRenderTarget.h"
#include "shell/DemoMaterial.h"
#include "shell/FrameCommands.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "engine/playback/PlaybackClock.h"
#include "shell/ui/CMainFrame.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "support/FactoryExperimentHost.h"
#include "support/RunUntil.h"

namespace kst::test {
namespace {

struct RecordedPoint {
    double x = 0, y = 0;
};

class PhotoRecordedPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
        savedAuxiliary_ = Services().isAuxiliaryCamera;
        Services().isAuxiliaryCamera = [](int source) { return source == 0; };
        StartProgram();
        ASSERT_TRUE(frame->Core().IsActivated());
        CameraSetup setup;
        setup.count = 1;
        setup.rate = 30;
        std::string error;
        ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
        ASSERT_GE(frame->Core().AddStaticZone(0, "Fibre", DemoZoneDescription(), error), 0) << error;
    }
    void TearDown() override
    {
        if (frame && frame->Core().CameraSide() != nullptr) frame->Core().CameraSide()->StopCapture();
        frame.reset();
        QApplication::processEvents();
        Services().isAuxiliaryCamera = savedAuxiliary_;
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetCurExperimentIndex(-1);
    }
    void StartProgram()
    {
        frame.reset();
        QApplication::processEvents();
        frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
        frame->Create();
        frame->resize(1280, 860);
        frame->show();
        RunUntil([&] { return frame->Core().IsActivated(); });
    }
    CPhotoGraphPane* Graph()
    {
        frame->PresentPane(CPhotoGraphPane::kTypeId);
        auto* pane = dynamic_cast<CPhotoGraphPane*>(frame->FindPane(CPhotoGraphPane::kTypeId));
        if (pane == nullptr || !RunUntil([&] { return pane->Child() != nullptr; })) return nullptr;
        if (QDockWidget* dock = pane->DockingPane()) {
            dock->setFloating(true);
            dock->resize(700, 320);
        }
        QApplication::processEvents();
        return pane;
    }
    // Records the photometry camera until its fibre has had results for a while.
    void Record(SessionSourceSummary& recorded)
    {
        std::string error;
        ASSERT_TRUE(frame->Core().CameraSide()->StartCapture(30.0, false));
        ASSERT_TRUE(frame->Core().StartRecording(dir.File("rec"), error)) << error;
        // 3 s of frames make the fibre ready (its longest window); two seconds of results follow.
        ASSERT_TRUE(RunUntil([&] { return frame->Core().Summary().sources[0].framesRecorded >= 150; }));
        SourceEngine* live = frame->Core().Engine(0);
        ASSERT_NE(live, nullptr);
        std::string writing;
        {
            platform::ScopedLock g(live->Lock());
            writing = live->PhotometryTrackFileWritten();
        }
        frame->Core().StopRecording();
        ASSERT_TRUE(RunUntil([&] {
            platform::ScopedLock g(live->Lock());
            return !frame->Core().IsRecording() && live->PhotometryTrackFileWritten().empty();
        }));
        frame->Core().CameraSide()->StopCapture();
        recorded = frame->Core().Summary().sources.at(0);
        ASSERT_FALSE(recorded.videoPath.empty());
        EXPECT_EQ(writing, PhotometryTrackPathFor(recorded.videoPath)) << "written beside the video while recording";
    }
    // Opens the recording from the File menu; it plays at once.
    void Reopen(const std::string& video)
    {
        StartProgram();
        ASSERT_TRUE(frame->Core().IsActivated());
        prompts.files.push_back(video);
        QAction* open = frame->CommandAction(cmd::kOpenVideoFile);
        ASSERT_NE(open, nullptr);
        frame->UpdateCommandUI();
        ASSERT_TRUE(open->isEnabled());
        open->trigger();
        ASSERT_EQ(VideoConfig, kConfigFiles);
    }
    uint32_t Played() { return frame->Core().Summary().sources.at(0).framesPlayed; }

    TempFolder config{"kst-photo-rec-config"};
    TempFolder dir{"kst-photo-rec"};
    TempFolder database{"kst-photo-rec-db"};
    ScriptedUserPrompts prompts;
    ScopedPrompts scoped{prompts};
    std::unique_ptr<CMainFrame> frame;

private:
    std::function<bool(int)> savedAuxiliary_;
};

// The live photometry camera records; its data file holds a record per recorded frame. Opened
// again from the File menu, the graph's page is drawn from the file: the whole page at once, also
// ahead of the played frame, with exactly the recorded values; a jump back to the start clears the
// curve and draws the first page from the file again.
TEST_F(PhotoRecordedPageTest, ARecordedSessionReopenedRebuildsItsPageFromItsPhotometryDataFile)
{
    std::string error;
    SessionSourceSummary recorded;
    ASSERT_NO_FATAL_FAILURE(Record(recorded));
    const std::string vqpt = PhotometryTrackPathFor(recorded.videoPath);

    // What the file holds: the fibre of the zone, a record per recorded frame, results after 3 s.
    PhotometryTrackReader file;
    ASSERT_TRUE(file.Open(vqpt, error)) << error;
    ASSERT_EQ(file.FibreCount(), 1);
    EXPECT_EQ(file.Head().zones[0].name, "Fibre");
    EXPECT_EQ(file.Frames(), recorded.framesRecorded);
    std::vector<RecordedPoint> points;
    std::vector<int64_t> records; // the record each point comes from
    double firstTime = -1;
    for (int64_t k = 0; k < file.Frames(); ++k) {
        double t = 0;
        std::vector<PhotometryFrameValues> v;
        ASSERT_TRUE(file.Read(k, t, v));
        if (k == 0) firstTime = t;
        if (v[0].valid) {
            points.push_back({1000.0 * t, v[0].ratio});
            records.push_back(k);
        }
    }
    double ignored = 0;
    std::vector<PhotometryFrameValues> v0;
    ASSERT_TRUE(file.Read(0, ignored, v0));
    EXPECT_FALSE(v0[0].valid) << "no result before the fibre is ready";
    ASSERT_GE(points.size(), 40u);
    ASSERT_GE(firstTime, 0.0);

    // The program started again, the recording reopened from the File menu.
    CPhotoGraphPane* pane = nullptr;
    StartProgram();
    ASSERT_TRUE(frame->Core().IsActivated());
    prompts.files.push_back(recorded.videoPath);
    QAction* open = frame->CommandAction(cmd::kOpenVideoFile);
    ASSERT_NE(open, nullptr);
    frame->UpdateCommandUI();
    ASSERT_TRUE(open->isEnabled());
    pane = Graph();
    ASSERT_NE(pane, nullptr);
    open->trigger();
    ASSERT_EQ(VideoConfig, kConfigFiles);
    SourceEngine* played = frame->Core().Engine(0);
    ASSERT_NE(played, nullptr);
    {
        platform::ScopedLock g(played->Lock());
        ASSERT_TRUE(played->HasPhotometryTrackFile());
        ASSERT_NE(played->LiveArena(), nullptr);
        EXPECT_EQ(played->LiveArena()->ZoneCount(), 1);
    }
    KST_PhotoPlot& plot = pane->View()->Plot();
    ASSERT_TRUE(RunUntil([&] { return Played() >= static_cast<uint32_t>(recorded.framesRecorded); }));
    QApplication::processEvents();

    // The last page holds every recorded point of its span, read from the file.
    const double span = plot.XSpan();
    const double last = points.back().x;
    const double page = std::floor(last / span) * span;
    auto onPage = [&](double from) {
        std::vector<RecordedPoint> expected;
        for (const RecordedPoint& p : points)
            if (p.x >= from && p.x <= from + span) expected.push_back(p);
        return expected;
    };
    auto drawn = [&](double from) {
        platform::ScopedLock g(plot.Lock());
        std::vector<RecordedPoint> got;
        for (const PlotPoint& p : plot.Series()[0]->Drawn())
            if (p.x >= from && p.x <= from + span) got.push_back({p.x, p.y});
        return got;
    };
    ASSERT_TRUE(RunUntil([&] { return plot.XAxis().minimum == page; }));
    const std::vector<RecordedPoint> expected = onPage(page);
    ASSERT_FALSE(expected.empty());
    std::vector<RecordedPoint> got = drawn(page);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].x, expected[i].x) << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-6) << i;
    }
    ASSERT_NE(plot.Cursor(), nullptr);

    // Back to the first frame: the page of the start, drawn whole from the file while the played
    // frame is still before the fibre's first result.
    frame->CommandAction(cmd::kStopFile)->trigger();
    frame->Core().SetFilePosition(0);
    frame->Core().Playback().Clock().Rewind();
    frame->UpdateCommandUI();
    frame->CommandAction(cmd::kPlaybackFile)->trigger();
    // The later page's points go with the jump back: waited for together with the first page, as
    // the clear and the rebuild come in one step (checked after it, a loaded machine may already
    // have played on to the later page). A page is read two frames past its end, so the points of
    // those frames stay; the camera's time stamps decide whether they fall on the later page.
    double readAhead = -1.0;
    {
        platform::ScopedLock g(played->Lock());
        const int64_t lastRead = static_cast<int64_t>(played->frameRate * span / 1000.0);
        for (size_t i = 0; i < points.size() && records[i] <= lastRead; ++i) readAhead = points[i].x;
    }
    auto laterPageCleared = [&] {
        platform::ScopedLock g(plot.Lock());
        for (const PlotPoint& p : plot.Series()[0]->Drawn())
            if (p.x > readAhead) return false;
        return true;
    };
    ASSERT_TRUE(RunUntil([&] { return plot.XAxis().minimum == 0.0 && !drawn(0.0).empty() && laterPageCleared(); }))
        << "the jump back did not clear the later page";
    got = drawn(0.0);
    const std::vector<RecordedPoint> first = onPage(0.0);
    ASSERT_EQ(got.size(), first.size());
    EXPECT_DOUBLE_EQ(got.back().x, first.back().x);
    frame->CommandAction(cmd::kStopFile)->trigger();
    QApplication::processEvents();
    PhotoPlotWindow& w = pane->View()->PlotWindow();
    w.repaint();
    ASSERT_TRUE(RunUntil([&] { return !w.DrawnPointCounts().empty() && w.DrawnPointCounts()[0] > 0; }));
    const QImage image = w.grab().toImage();
    const KST_Series& series = *plot.Series()[0];
    const QColor curve(series.colour.red, series.colour.green, series.colour.blue);
    int pixels = 0;
    for (int y = w.PlotArea().top(); y <= w.PlotArea().bottom(); ++y)
        for (int x = w.PlotArea().left(); x <= w.PlotArea().right(); ++x) pixels += image.pixelColor(x, y) == curve;
    EXPECT_GT(pixels, 10) << "the recorded curve is drawn";
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(shots.toStdString());
    EXPECT_TRUE(pane->DockingPane()->grab().toImage().save(shots + QStringLiteral("/photo-results-graph-recorded.png")));
}

// A ready fibre shows over the photometry video in its heat colour; "Show Heat Maps" cleared in the
// visualisation window takes the heat map away.
TEST_F(PhotoRecordedPageTest, ReadyFibresShowAsHeatMapsOverThePhotometryVideo)
{
    SessionSourceSummary recorded;
    ASSERT_NO_FATAL_FAILURE(Record(recorded));
    ASSERT_NO_FATAL_FAILURE(Reopen(recorded.videoPath));
    const int id = FamilyPaneIds(SourceFamily::Video)[0];
    frame->PresentPane(id);
    if (CMorvPane* pane = frame->FindPane(id); pane != nullptr && pane->DockingPane() != nullptr) {
        pane->DockingPane()->setFloating(true);
        pane->DockingPane()->resize(660, 520);
    }
    CVideoView* view = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        view = CVideoView::ViewOf(0);
        return view != nullptr && view->Renderer() != nullptr && view->isVisible() && view->width() > 100;
    }));
    // The heat scale's colours are saturated: one channel full, one empty. The camera's picture is
    // grey there.
    auto centreIsHeat = [&] {
        const QImage p = view->RenderTarget()->Picture();
        if (p.isNull()) return false;
        const QColor c = p.pixelColor(p.width() / 2, p.height() / 2);
        const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
        return hi == 255 && lo == 0;
    };
    ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > 5; }));
    const bool heat = RunUntil([&] { return centreIsHeat(); }, 60);
    const QImage picture = view->RenderTarget()->Picture();
    ASSERT_TRUE(heat) << "the ready fibre is not shown as a heat map: "
                      << picture.pixelColor(picture.width() / 2, picture.height() / 2).name().toStdString() << " "
                      << picture.width() << "x" << picture.height();
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(shots.toStdString());
    EXPECT_TRUE(view->grab().toImage().save(shots + QStringLiteral("/photo-heat-map.png")));

    // The settings are edited with the file stopped and an experiment current.
    frame->CommandAction(cmd::kStopFile)->trigger();
    test::FactoryExperimentHost host;
    NewExperimentRequest request;
    request.name = "Photometry";
    request.AddDefaultComments("photometry");
    ExperimentDb().ScanDatabase(database.Path().string() + "/");
    ASSERT_GE(CreateExperiment(ExperimentDb(), request, host), 0);
    ExperimentDb().ScanDatabase(database.Path().string() + "/");
    ExperimentDb().SetCurExperimentIndex(0);
    ExperimentDb().SetCurrentOverlay(0);
    frame->PresentPane(1030);
    auto* visual = dynamic_cast<CPropPanePhotoVisual*>(frame->FindPane(1030));
    ASSERT_NE(visual, nullptr);
    ASSERT_TRUE(RunUntil([&] { return visual->Window() != nullptr; }));
    if (QDockWidget* dock = visual->DockingPane()) {
        dock->setFloating(true);
        dock->resize(320, 400);
    }
    QApplication::processEvents();
    CPropWndPhotoVisual* w = visual->Window();
    PropertyGridItem* item = w->Item(CPropWndPhotoVisual::kShowHeatMaps);
    w->Grid().ClickValue(item, QPoint(5, item->ValueRect().height() / 2));
    ASSERT_FALSE(PhotoVisualOf(frame->Core(), 0)->heatMaps);
    frame->Core().SetFilePosition(0);
    frame->Core().Playback().Clock().Rewind();
    frame->UpdateCommandUI();
    frame->CommandAction(cmd::kPlaybackFile)->trigger();
    const int shown = view->RenderTarget()->PresentCount();
    ASSERT_TRUE(RunUntil([&] { return view->RenderTarget()->PresentCount() > shown + 3; }));
    EXPECT_TRUE(RunUntil([&] { return !centreIsHeat(); }, 30)) << "the heat map stays after Show Heat Maps is cleared";
}

} // namespace
} // namespace kst::test
