// The tracker window of a source in the real main window: its layout per tracking mode, and edits
// that reach the source's tracker and the current overlay's settings file.
#include "TrackerWindowFixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <thread>

#include "views/CShowBgrImageDialog.h"

namespace kst {
namespace {

using namespace tracker_item;

TEST_F(TrackerWindowTest, EachTrackingModeShowsItsOwnCategoriesAndItems)
{
    struct Case {
        int mode;
        std::set<uint32_t> categories;
        QString visualCaption;
        bool defaultColors, threshold, hsv, contourSwatches, avCG;
    };
    const std::vector<Case> cases = {
        {kTrackNone, {kNoMode}, QString(), false, false, false, false, false},
        {kTrackBody, {kContour, kVisual}, QStringLiteral("Whole Body Visualizations"), false, false, false, true, false},
        {kTrackLEDs, {kLedProps, kLedColors, kLedConnections, kVisual}, QStringLiteral("LED Visualizations"), false,
         false, false, false, true},
        {kTrackMarkers, {kMarkerProps, kMarkerColors, kMoreMarkerColors, kMarkerConnections, kVisual},
         QStringLiteral("Marker Visualizations"), true, true, false, false, true},
        {kTrackMarkersExt, {kMarkerProps, kMarkerColors, kMoreMarkerColors, kMarkerConnections, kVisual},
         QStringLiteral("Marker Visualizations"), false, false, true, false, true},
        {kTrackMarkers, {kMarkerProps, kMarkerColors, kMoreMarkerColors, kMarkerConnections, kVisual},
         QStringLiteral("Marker Visualizations"), true, true, false, false, true}, // back from 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetMode(c.mode);
        EXPECT_EQ(VisibleCategories(), c.categories);
        if (!c.visualCaption.isEmpty()) {
            EXPECT_EQ(Row(kVisual, kVisual)->Caption(), c.visualCaption);
        }
        EXPECT_EQ(Visible(kMarkerProps, kDefaultColors), c.defaultColors);
        for (int i : {0, 6, 11}) {
            EXPECT_EQ(Visible(MarkerGroup(i), kMarkerThreshold, i), c.threshold) << i;
            EXPECT_EQ(Visible(MarkerGroup(i), kAdjustHsv, i), c.hsv) << i;
            EXPECT_EQ(Visible(MarkerGroup(i), kMarkerHTol, i), c.hsv) << i;
            EXPECT_EQ(Visible(MarkerGroup(i), kMarkerIntersects, i), c.hsv) << i;
        }
        for (uint32_t code : {kConnectPointsColor, kCGColor, kContourColor, kFillColor}) {
            EXPECT_EQ(Visible(kVisual, code), c.contourSwatches) << code;
        }
        for (uint32_t code : {kConnectPoints, kCG, kContourPlain, kFillPlain}) {
            EXPECT_EQ(Visible(kVisual, code), c.mode != kTrackNone && !c.contourSwatches) << code;
        }
        EXPECT_EQ(Visible(kVisual, kAvCG), c.avCG);
        EXPECT_EQ(Visible(kVisual, kAvCGLed, 2), c.mode == kTrackLEDs);
        EXPECT_EQ(Visible(kVisual, kAvCGMarker, 11), c.mode == kTrackMarkers || c.mode == kTrackMarkersExt);
        if (c.mode == kTrackBody) {
            EXPECT_TRUE(Visible(kContour, kObjectVsBackground));
            EXPECT_FALSE(Visible(kContour, kCloseContour));
            EXPECT_FALSE(Visible(kContour, kDetailFilter));
        }
        // File sources send no coordinates: source 1's window shows no send button either.
        const struct {
            uint32_t group, code;
            int index;
        } sendRows[] = {{kContour, kMotionMeasure, 0}, {kVisual, kCGColor, 0}, {kLedColors, kLed, 2},
                        {MarkerGroup(11), kMarker, 11}};
        for (const auto& r : sendRows) {
            EXPECT_FALSE(SendButtonShown(wnd, r.group, r.code, r.index)) << r.code;
        }
        SaveScreenshot(*wnd, QStringLiteral("tracker-window-mode-%1.png").arg(c.mode));
    }
    // Hidden categories are hidden whatever their rows say; mode 0 leaves only the notice.
    SetMode(kTrackNone);
    EXPECT_FALSE(Visible(kContour, kThreshold));
    EXPECT_TRUE(Visible(kNoMode, kNoMode));
}

// The rows of the tracker categories are lilac, those of the visualisation category cyan, caption
// and value each in its shade; a category row keeps the grid's own colours.
TEST_F(TrackerWindowTest, RowsAreTintedByTheirCategory)
{
    SetMode(kTrackBody);
    QTreeWidget* tree = wnd->Grid().Tree();
    tree->setCurrentItem(nullptr);
    Pump();
    const QImage image = tree->viewport()->grab().toImage();
    auto captionPixel = [&](PropertyGridItem* row) {
        const QRect r = tree->visualItemRect(row->Row());
        // The end of the caption column, past the caption's text.
        const int x = tree->header()->sectionViewportPosition(0) + tree->header()->sectionSize(0) - 3;
        return image.pixelColor(x, r.center().y());
    };
    struct Case {
        uint32_t group, code;
        QColor caption, value;
    };
    const Case cases[] = {
        {kContour, kThreshold, QColor(221, 221, 255), QColor(236, 236, 255)},
        {kContour, kContourTreatment, QColor(221, 221, 255), QColor(236, 236, 255)},
        {kVisual, kTrackPortion, QColor(183, 255, 255), QColor(215, 255, 255)},
        {kVisual, kTrack, QColor(183, 255, 255), QColor(215, 255, 255)},
    };
    for (const Case& c : cases) {
        PropertyGridItem* row = Row(c.group, c.code);
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_EQ(captionPixel(row), c.caption) << c.code;
        EXPECT_EQ(row->BackColor(), c.value) << c.code;
    }
    EXPECT_EQ(Row(kVisual, kShowConnections)->CaptionBackColor(), QColor(221, 221, 255)) << "in the marker connections";
    EXPECT_NE(captionPixel(Row(kContour, kContour)), QColor(221, 221, 255));
}

TEST_F(TrackerWindowTest, LoweringTheThresholdFindsAFaintObjectOnTheNextFrameAndRewritesItsBlock)
{
    SettingsStore* store = frame->Core().Store();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->SaveOverlaySettingsAndIndex(), OverlaySave::WholeFile);
    const std::string path = OverlaySettingsPath(DatabaseExperimentList(ExperimentDb()));
    const std::string before = FileBytes(path);
    ASSERT_FALSE(before.empty());

    const SyntheticVideo truth(LowContrastScene());
    EXPECT_FALSE(Track(2).found) << "the default threshold should miss the faint disc";
    ASSERT_TRUE(Row(kContour, kThreshold)->AcceptsInput());
    Drag(kContour, kThreshold, 100);
    EXPECT_EQ(EngineOf(0)->GetBodyThreshold(), 100);
    const Found body = Track(3);
    ASSERT_TRUE(body.found);
    EXPECT_NEAR(body.x, truth.Truth(0, 3).x, 1.5);
    EXPECT_NEAR(body.y, truth.Truth(0, 3).y, 1.5);

    const std::string after = FileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(DifferentBytes(before, after), 1);
}

TEST_F(TrackerWindowTest, ContourTreatmentAndBackgroundRowsFollowTheEngine)
{
    auto* treatment = dynamic_cast<PropertyGridEnumItem*>(Row(kContour, kContourTreatment));
    ASSERT_NE(treatment, nullptr);
    ASSERT_TRUE(wnd->Grid().PickChoice(treatment, 3)); // Advanced Filter
    Pump();
    EXPECT_EQ(EngineOf(0)->GetContourTreatment(), 3);
    EXPECT_TRUE(Visible(kContour, kCloseContour));
    EXPECT_FALSE(Visible(kContour, kDetailFilter));
    EXPECT_EQ(Row(kContour, kCloseContour)->Caption(), QStringLiteral("\t     Advanced Filter"));
    ASSERT_TRUE(wnd->Grid().PickChoice(treatment, 1)); // Close Contour keeps the same level slider
    Pump();
    EXPECT_EQ(Row(kContour, kCloseContour)->Caption(), QStringLiteral("\t     Close Contour"));
    ASSERT_TRUE(wnd->Grid().PickChoice(treatment, 2)); // Detail Filter
    Pump();
    EXPECT_TRUE(Visible(kContour, kDetailFilter));
    EXPECT_FALSE(Visible(kContour, kCloseContour));

    // Without a background image "Use Background" cannot be checked; with one it hides the
    // object-versus-background choice while it is on.
    EXPECT_FALSE(Row(kContour, kUseBackground)->AcceptsInput());
    EXPECT_EQ(Row(kContour, kBackgroundImage)->Value(), QStringLiteral("No image"));
    auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(Row(kContour, kBackgroundImage));
    ASSERT_NE(box, nullptr);
    box->Select();
    wnd->Grid().LayoutInplaceWindows();
    Pump();
    ASSERT_NE(box->Button(1), nullptr);
    box->Button(1)->click(); // capture: the next frame becomes the background
    Pump();
    Track(4);
    ASSERT_TRUE(RunUntil([&] { return Row(kContour, kBackgroundImage)->Value() == QStringLiteral("Ready"); }));
    EXPECT_TRUE(Row(kContour, kUseBackground)->AcceptsInput());
    auto* use = dynamic_cast<CKSTCustomCheckBoxItem*>(Row(kContour, kUseBackground));
    use->Select();
    Pump();
    wnd->Grid().ClickValue(use, QPoint(5, use->ValueRect().height() / 2));
    Pump();
    EXPECT_TRUE(EngineOf(0)->GetUseBackground());
    EXPECT_FALSE(Visible(kContour, kObjectVsBackground));
    // Delete: subtraction off, "Use Background" cleared and disabled.
    box->Select();
    wnd->Grid().LayoutInplaceWindows();
    Pump();
    box->Button(3)->click();
    Pump();
    EXPECT_FALSE(EngineOf(0)->GetUseBackground());
    EXPECT_FALSE(EngineOf(0)->HasBackgroundImage());
    EXPECT_EQ(Row(kContour, kBackgroundImage)->Value(), QStringLiteral("No Image"));
    EXPECT_FALSE(Row(kContour, kUseBackground)->AcceptsInput());
    EXPECT_TRUE(Visible(kContour, kObjectVsBackground));
}

TEST_F(TrackerWindowTest, AnotherSourceRecordingOrLockedSettingsLockTheTrackerRows)
{
    ASSERT_TRUE(Row(kContour, kThreshold)->AcceptsInput());
    // Without an experiment the settings are locked; a refresh then locks the rows.
    ExperimentDb().SetCurExperimentIndex(-1);
    wnd->UpdateItemStates();
    EXPECT_FALSE(Row(kContour, kThreshold)->AcceptsInput());
    EXPECT_FALSE(Row(kContour, kMotionMeasure)->AcceptsInput());
    EXPECT_FALSE(Row(kVisual, kFillAll)->AcceptsInput());
    EXPECT_TRUE(Row(kVisual, kTrackPortion)->AcceptsInput()); // the drawing choices stay editable
    EXPECT_TRUE(Row(kVisual, kCGSize)->AcceptsInput());
    EXPECT_FALSE(EngineOf(0)->GetFillAllContours());
    wnd->UnlockItems();
    EXPECT_TRUE(Row(kContour, kThreshold)->AcceptsInput());
    EXPECT_FALSE(Row(kContour, kUseBackground)->AcceptsInput()); // still no background image
}

// While the source records, its tracker rows are read-only and "Fill All Objects" is off (also after
// a refresh: the recording's session must not open them); once it stops they are editable again
// and fill-all is back on, as the user had it.
TEST_F(TrackerWindowTest, TheRowsAreReadOnlyWhileTheSourceRecordsAndEditableAfter)
{
    // A video long enough to be still recording while the rows are looked at.
    const std::string longVideo = media.File("long.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(SyntheticVideo::DarkDiscScene(160, 120)), 900, longVideo, error))
        << error;
    ASSERT_TRUE(frame->Core().OpenFileInSource(0, longVideo, error)) << error;
    {
        platform::ScopedLock lock(EngineOf(0)->Lock());
        EngineOf(0)->retrack = true;
    }
    wnd = TrackerPropertyWindow(0);
    ASSERT_NE(wnd, nullptr);
    wnd->UpdateItemStates();
    Pump();
    ClickCheck(Row(kVisual, kFillAll));
    ASSERT_TRUE(EngineOf(0)->GetFillAllContours());
    const struct {
        uint32_t group, code;
        bool whileRecording;
    } rows[] = {{kContour, kThreshold, false},    {kContour, kMotionMeasure, false}, {kLedProps, kLedThreshold, false},
                {kMarkerColors, kMarker, false},  {kVisual, kFillAll, false},        {kVisual, kTrackPortion, true},
                {kVisual, kCGSize, true}};
    auto expectRows = [&](bool recording, const char* when) {
        for (const auto& r : rows) {
            EXPECT_EQ(Row(r.group, r.code)->AcceptsInput(), recording ? r.whileRecording : true) << when << " " << r.code;
        }
    };
    expectRows(false, "before");
    frame->CommandAction(cmd::kPlaybackFile)->trigger();
    frame->CommandAction(cmd::kRecord)->trigger();
    ASSERT_TRUE(RunUntil([&] { return frame->Core().Control().IsSourceRecording(0); }));
    Pump();
    expectRows(true, "recording");
    EXPECT_FALSE(EngineOf(0)->GetFillAllContours());
    EXPECT_FALSE(dynamic_cast<CKSTCustomCheckBoxItem*>(Row(kVisual, kFillAll))->GetCheck());
    wnd->UpdateItemStates();
    expectRows(true, "refreshed while recording");
    frame->CommandAction(cmd::kStop)->trigger();
    ASSERT_TRUE(RunUntil([&] { return !frame->Core().IsRecording(); }));
    Pump();
    expectRows(false, "after");
    EXPECT_TRUE(EngineOf(0)->GetFillAllContours());
    EXPECT_TRUE(dynamic_cast<CKSTCustomCheckBoxItem*>(Row(kVisual, kFillAll))->GetCheck());
}

// The two modes of recorded sessions put every engine in session-data mode (adding sessions takes
// it off). With sessions and no other source recording, the refresh that follows a mode change
// still ends with the tracker rows editable; the tracker-settings lock keeps the background image,
// the connections and the drawing rows as they are.
TEST_F(TrackerWindowTest, RecordedSessionModesMarkEveryEngineAndTheRowsEndEditable)
{
    KST_Experiment* experiment = ExperimentDb().Experiment(ExperimentDb().GetCurExperimentIndex());
    ASSERT_NE(experiment, nullptr);
    experiment->sessions.push_back(std::make_unique<KST_Trial>());
    const struct {
        int mode;
        bool sessionData;
    } cases[] = {{1, true}, {2, false}, {0, true}, {2, false}};
    for (const auto& c : cases) {
        frame->Core().SetExperimentMode(c.mode);
        Pump();
        for (int s = 0; s < openSources; ++s) {
            EXPECT_EQ(EngineOf(s)->GetSessionDataMode(), c.sessionData) << "mode " << c.mode << " source " << s;
        }
        ASSERT_EQ(TrackerPropertyWindow(0), wnd);
        EXPECT_TRUE(Row(kContour, kThreshold)->AcceptsInput()) << "mode " << c.mode;
        EXPECT_TRUE(Row(kLedProps, kLedThreshold)->AcceptsInput()) << "mode " << c.mode;
    }
    wnd->LockTrackerSettings();
    EXPECT_FALSE(Row(kContour, kThreshold)->AcceptsInput());
    EXPECT_FALSE(Row(kContour, kMotionMeasure)->AcceptsInput());
    EXPECT_FALSE(Row(kLedProps, kLedThreshold)->AcceptsInput());
    EXPECT_FALSE(Row(kMarkerColors, kMarker, 0)->AcceptsInput());
    EXPECT_TRUE(Row(kContour, kBackgroundImage)->AcceptsInput());
    EXPECT_TRUE(Row(kVisual, kFillAll)->AcceptsInput());
    EXPECT_TRUE(Row(kMarkerConnections, kMarkerConnButtons)->AcceptsInput());
}

TEST_F(TrackerWindowTest, RebuildsHoldOverlaySavesWithoutLiftingAnOuterHold)
{
    KST_ExperimentList& list = ExperimentDb();
    // An outer rebuild holds the saves; the window's own layout and refresh give the hold back as
    // they found it.
    list.SetSaveSuppressed(true);
    SetMode(kTrackLEDs);
    wnd->UpdateItemStates();
    EXPECT_TRUE(list.IsSaveSuppressed());
    EXPECT_EQ(frame->Core().UpdateOverlaySettingsBlock(10072, 0), OverlaySave::NotSaved);
    list.SetSaveSuppressed(false);
    SetMode(kTrackBody);
    EXPECT_FALSE(list.IsSaveSuppressed());
    EXPECT_EQ(frame->Core().SaveSuppressed().Depth(), 0);
}

TEST_F(TrackerWindowTest, TheBackgroundImageIsShownWhileTheSourceGoesOnTracking)
{
    // Capture a background through the window, then show it.
    auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(Row(kContour, kBackgroundImage));
    ASSERT_NE(box, nullptr);
    auto press = [&](int button) {
        box->Select();
        wnd->Grid().LayoutInplaceWindows();
        Pump();
        ASSERT_NE(box->Button(button), nullptr);
        box->Button(button)->click();
    };
    press(1);
    Pump();
    Track(1);
    ASSERT_TRUE(RunUntil([&] { return Row(kContour, kBackgroundImage)->Value() == QStringLiteral("Ready"); }));
    bool shown = false, lockFree = false, picture = false;
    std::function<void()> poll = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != QStringLiteral("ShowBgrImageDialog")) {
            QTimer::singleShot(5, poll);
            return;
        }
        shown = true;
        // Another thread (as the source's frame thread would) takes the engine lock meanwhile.
        std::thread other([&] {
            SourceEngine* e = EngineOf(0);
            if (e->Lock().try_lock()) {
                lockFree = true;
                e->Lock().unlock();
            }
        });
        other.join();
        // At the image's own size the dialog shows the tracker's background pixel for pixel, upright.
        if (auto* dialog = dynamic_cast<CShowBgrImageDialog*>(modal)) {
            SourceEngine::BackgroundRecord r;
            {
                platform::ScopedLock g(EngineOf(0)->Lock());
                EngineOf(0)->StoreBackgroundInRecord(r);
            }
            const BgrBitmapHeader& h = dialog->Header();
            dialog->resize(r.width, r.height);
            QApplication::processEvents();
            const QImage shown = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage engine =
                QImage(r.pixels.data(), r.width, r.height, r.width * 4, QImage::Format_RGB32).copy();
            picture = r.width == 640 && h.width == 640 && h.height == r.height && h.bitCount == 32 && h.size == 40 &&
                      h.planes == 1 && shown.size() == engine.size() && shown == engine;
        }
        modal->close();
    };
    QTimer::singleShot(0, poll);
    press(2);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(lockFree) << "the dialog must not hold the source's engine lock";
    EXPECT_TRUE(picture);
}

} // namespace
} // namespace kst
