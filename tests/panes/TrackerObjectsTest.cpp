// The LED, marker and visualisation rows of the tracker window: their edits in the engine, the
// marker overlap texts, untracking refused while something depends on the object (here and in
// the sources the change is copied to), and colours picked from the video.
#include "TrackerWindowFixture.h"
#include "support/RightClick.h"

#include <QMouseEvent>

#include "engine/MrkConnect.h"
#include "foundation/MorvLog.h"
#include "zones/Arena.h"
#include "zones/Shape.h"
#include "zones/Zone.h"

namespace kst {
namespace {

using namespace tracker_item;

bool LoggedSince(int64_t since, const std::string& code)
{
    const MorvLog& log = MorvLog::Instance();
    for (int64_t i = std::max<int64_t>(since + 1, log.GetLastIndex() - MorvLog::kRingSize + 1); i <= log.GetLastIndex();
         ++i) {
        if (log.GetCode(i) == code) {
            return true;
        }
    }
    return false;
}

class TrackerObjectsTest : public TrackerWindowTest {};

class TwoSourceTrackerTest : public TrackerWindowTest {
protected:
    TwoSourceTrackerTest() { openSources = 2; }
    // An in-zone event of the source that follows LED or marker i.
    void AddEventFollowing(int source, bool marker, int i)
    {
        std::string error;
        const int zone = frame->Core().AddStaticZone(source, "Z" + std::to_string(i), "circle 100 120 25", error);
        ASSERT_GE(zone, 0) << error;
        const int ev = frame->Core().AddInZoneEvent(source, "In", zone, "", 0, 0);
        ASSERT_GE(ev, 0);
        SourceEngine* e = EngineOf(source);
        platform::ScopedLock lock(e->Lock());
        if (marker) {
            e->SetEventActiveMarker(ev, i);
        } else {
            e->SetEventActiveLED(ev, i);
        }
    }
};

TEST_F(TrackerObjectsTest, OverlappingMarkerRangesNameEachOtherAndFollowAHueChange)
{
    SetMode(kTrackMarkersExt);
    struct Marker {
        int index;
        uint16_t hue;
    };
    SourceEngine* e = EngineOf(0);
    {
        platform::ScopedLock lock(e->Lock());
        for (int i = 0; i < kMarkers; ++i) {
            e->SetMarkerActive(i, false);
        }
        // 0, 2 and 6 lie close together (6 across the 360-degree wrap from 2's side), 1 far away.
        for (const Marker& m : {Marker{0, 100}, Marker{2, 110}, Marker{6, 92}, Marker{1, 300}}) {
            e->SetMarkerActive(m.index, true);
            e->SetMarkerHue(m.index, m.hue);
            e->SetMarkerHTolerance(m.index, 10);
            e->SetMarkerSaturation(m.index, 50);
            e->SetMarkerSTolerance(m.index, 20);
            e->SetMarkerValue(m.index, 50);
            e->SetMarkerVTolerance(m.index, 20);
        }
    }
    wnd->UpdateItemStates();
    auto text = [&](int i) { return Row(MarkerGroup(i), kMarkerIntersects, i)->Value(); };
    EXPECT_EQ(text(0), QStringLiteral("#3, #7"));
    EXPECT_EQ(text(2), QStringLiteral("#1, #7"));
    EXPECT_EQ(text(6), QStringLiteral("#1, #3"));
    EXPECT_EQ(text(1), QString());

    // The user moves marker 3's hue next to marker 2's.
    Row(MarkerGroup(2), kMarker, 2)->Expand();
    Row(MarkerGroup(2), kAdjustHsv, 2)->Expand();
    Pump();
    Drag(MarkerGroup(2), kMarkerHue, 295, 2);
    EXPECT_EQ(e->GetMarkerHue(2), 295);
    EXPECT_EQ(text(0), QStringLiteral("#7"));
    EXPECT_EQ(text(2), QStringLiteral("#2"));
    EXPECT_EQ(text(1), QStringLiteral("#3"));
    SaveScreenshot(*wnd, QStringLiteral("tracker-window-marker-overlaps.png"));
}

TEST_F(TwoSourceTrackerTest, UntrackingRefusedWhereEventsFollowTheObjectHereAndInTheCopies)
{
    SetMode(kTrackLEDs);
    for (int s = 0; s < 2; ++s) {
        platform::ScopedLock lock(EngineOf(s)->Lock());
        EngineOf(s)->SetLEDActive(1, true);
    }
    wnd->UpdateItemStates();
    // Source 2 has an event on LED 2: untracking LED 2 in source 1 leaves it tracked there.
    AddEventFollowing(1, false, 1);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    ClickCheck(Row(kLedColors, kLed, 1));
    EXPECT_FALSE(EngineOf(0)->IsLEDActive(1));
    EXPECT_TRUE(EngineOf(1)->IsLEDActive(1)) << "source 2's event still needs LED 2";
    EXPECT_TRUE(LoggedSince(mark, "C787"));
    EXPECT_TRUE(prompts.messages.empty());
    // Tracking it again reaches every source; then an event of source 1 itself refuses it.
    ClickCheck(Row(kLedColors, kLed, 1));
    EXPECT_TRUE(EngineOf(0)->IsLEDActive(1));
    AddEventFollowing(0, false, 1);
    ClickCheck(Row(kLedColors, kLed, 1));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "C935 Can't uncheck selected LED since it is used for generation of tracking event(s). Modify the "
              "event(s) first.");
    EXPECT_TRUE(EngineOf(0)->IsLEDActive(1));
    EXPECT_TRUE(dynamic_cast<CKSTCustomCheckBoxItem*>(Row(kLedColors, kLed, 1))->GetCheck());

    // The same for a marker; an unused marker is untracked in both sources.
    SetMode(kTrackMarkers);
    for (int s = 0; s < 2; ++s) {
        platform::ScopedLock lock(EngineOf(s)->Lock());
        EngineOf(s)->SetMarkerActive(4, true);
        EngineOf(s)->SetMarkerActive(7, true);
    }
    wnd->UpdateItemStates();
    AddEventFollowing(0, true, 4);
    ClickCheck(Row(MarkerGroup(4), kMarker, 4));
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text,
              "C936 Can't uncheck selected marker since it is used for generation of tracking event(s). Modify the "
              "event(s) first.");
    EXPECT_TRUE(EngineOf(0)->IsMarkerActive(4));
    ClickCheck(Row(MarkerGroup(7), kMarker, 7));
    EXPECT_FALSE(EngineOf(0)->IsMarkerActive(7));
    EXPECT_FALSE(EngineOf(1)->IsMarkerActive(7));
}

// A dynamic zone that follows an LED or a marker keeps it tracked: here with C810 or C809, in a
// source it would be copied to by leaving it tracked there.
TEST_F(TwoSourceTrackerTest, UntrackingRefusedWhereADynamicZoneFollowsTheObject)
{
    auto follow = [&](int source, bool marker, int i) {
        SourceEngine* e = EngineOf(source);
        platform::ScopedLock lock(e->Lock());
        auto zone = std::make_unique<KST_DynamicZOI>(source);
        zone->name = "Follower";
        (marker ? zone->markerIndex : zone->ledIndex) = i;
        zone->AddShape(std::make_unique<KST_CircleShape>(source, 200.0f, 150.0f, 20.0f, 20.0f, 0.0f, 3));
        ASSERT_TRUE(e->Arena()->Zones()->AddZone(std::move(zone)));
    };
    SetMode(kTrackLEDs);
    for (int s = 0; s < 2; ++s) {
        platform::ScopedLock lock(EngineOf(s)->Lock());
        EngineOf(s)->SetLEDActive(1, true);
        EngineOf(s)->SetLEDActive(2, true);
    }
    follow(1, false, 2);
    follow(0, false, 1);
    wnd->UpdateItemStates();
    ClickCheck(Row(kLedColors, kLed, 1));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C810 Can't uncheck selected LED since it is used for one of dynamic zones.");
    EXPECT_TRUE(EngineOf(0)->IsLEDActive(1));
    EXPECT_TRUE(EngineOf(1)->IsLEDActive(1));
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    ClickCheck(Row(kLedColors, kLed, 2));
    EXPECT_FALSE(EngineOf(0)->IsLEDActive(2));
    EXPECT_TRUE(EngineOf(1)->IsLEDActive(2)) << "source 2's dynamic zone still follows LED 3";
    EXPECT_TRUE(LoggedSince(mark, "C787"));
    EXPECT_EQ(prompts.messages.size(), 1u);

    SetMode(kTrackMarkers);
    {
        platform::ScopedLock lock(EngineOf(0)->Lock());
        EngineOf(0)->SetMarkerActive(5, true);
    }
    follow(0, true, 5);
    wnd->UpdateItemStates();
    ClickCheck(Row(MarkerGroup(5), kMarker, 5));
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, "C809 Can't uncheck selected marker since it is used for one of dynamic zones.");
    EXPECT_TRUE(EngineOf(0)->IsMarkerActive(5));
}

// Which events hold an LED tracked: any event on it, whatever its target, but not one on the
// averaged centre of gravity nor one that only names it as a point of its head-direction vector.
TEST_F(TwoSourceTrackerTest, AnLedStaysTrackedForEveryEventOnItButNotForOneOnTheAveragedCentre)
{
    SetMode(kTrackLEDs);
    for (int s = 0; s < 2; ++s) {
        platform::ScopedLock lock(EngineOf(s)->Lock());
        EngineOf(s)->SetLEDActive(2, true);
    }
    wnd->UpdateItemStates();
    AddEventFollowing(0, false, 2);
    SourceEngine* e = EngineOf(0);
    const std::string refusal =
        "C935 Can't uncheck selected LED since it is used for generation of tracking event(s). Modify the event(s) first.";
    struct Case {
        const char* what;
        int target;
        bool averaged;
        bool refused;
    } cases[] = {{"a speed event on LED 3", kTargetSpeed, false, true},
                 {"a head-direction event on LED 3", kTargetHeadDirection, false, true},
                 {"a speed event on the averaged centre", kTargetSpeed, true, false}};
    for (const Case& c : cases) {
        {
            platform::ScopedLock lock(e->Lock());
            e->SetEventTarget(0, c.target);
            e->SetEventUseAvCG(0, c.averaged);
            e->SetEventActiveLED(0, 2);
            e->GetEvent(0)->vectorLed1 = 2;
            e->SetLEDActive(2, true);
        }
        wnd->UpdateItemStates();
        prompts.messages.clear();
        ClickCheck(Row(kLedColors, kLed, 2));
        EXPECT_EQ(e->IsLEDActive(2), c.refused) << c.what;
        if (c.refused) {
            ASSERT_EQ(prompts.messages.size(), 1u) << c.what;
            EXPECT_EQ(prompts.messages[0].text, refusal) << c.what;
            EXPECT_TRUE(dynamic_cast<CKSTCustomCheckBoxItem*>(Row(kLedColors, kLed, 2))->GetCheck()) << c.what;
        } else {
            EXPECT_TRUE(prompts.messages.empty()) << c.what;
        }
    }
}

TEST_F(TrackerObjectsTest, AColourPickedFromTheVideoBecomesTheMarkersTarget)
{
    SetMode(kTrackMarkers);
    {
        platform::ScopedLock lock(EngineOf(0)->Lock());
        EngineOf(0)->SetMarkerAutoColors(false);
        EngineOf(0)->SetMarkerTargetColor(0, 10, 20, 30);
    }
    wnd->UpdateItemStates();
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    Track(0);
    // The pixel as the source's frame holds it (the video's compression may shift it a little).
    std::array<int, 3> pixel{};
    {
        SourceEngine* e = EngineOf(0);
        platform::ScopedLock lock(e->Lock());
        const uint8_t* p = e->WorkingFrame() + (380u * static_cast<size_t>(e->GetFrameWidth()) + 500u) * 4;
        pixel = {p[2], p[1], p[0]};
    }
    const QPointF marker(500.0 * view->DisplayWidth() / 640.0 + 0.5, 380.0 * view->DisplayHeight() / 480.0 + 0.5);
    struct Case {
        Qt::MouseButton ends;
        std::array<int, 3> colour;
    };
    // A right click puts the former colour back; a left press takes the pixel under the cursor.
    for (const Case& c : {Case{Qt::RightButton, {10, 20, 30}}, Case{Qt::LeftButton, pixel}}) {
        // The mouse moves once the picking has begun, however long the click takes to get there.
        bool sent = false;
        std::function<void()> poll = [&] {
            if (!EngineOf(0)->colorPickActive) {
                QTimer::singleShot(5, poll);
                return;
            }
            sent = true;
            SendMouse(view, QEvent::MouseMove, marker, Qt::NoButton);
            if (c.ends == Qt::LeftButton) {
                SendMouse(view, QEvent::MouseButtonPress, marker, c.ends);
            } else {
                test::RightClick(view, marker.toPoint());
            }
        };
        QTimer::singleShot(0, poll);
        ClickSwatch(Row(kMarkerColors, kMarker, 0));
        ASSERT_TRUE(RunUntil([&] { return sent && !EngineOf(0)->colorPickActive; }));
        uint8_t r = 0, g = 0, b = 0;
        EngineOf(0)->GetMarkerTargetColor(0, r, g, b);
        EXPECT_EQ((std::array<int, 3>{r, g, b}), c.colour) << c.ends;
    }
    // The target's hue, saturation and value follow the picked colour (37 degrees, 52 %, 98 %).
    EXPECT_NEAR(EngineOf(0)->GetMarkerHue(0), 37, 1);
    EXPECT_NEAR(EngineOf(0)->GetMarkerSaturation(0), 52, 1);
    EXPECT_NEAR(EngineOf(0)->GetMarkerValue(0), 98, 1);
    EXPECT_FALSE(EngineOf(0)->colorPickActive);
}

// While a colour is picked the video holds its frame and shows it magnified eleven times around the
// cursor; the colour taken is the held frame's pixel under the cursor, not the magnified one shown
// there. Picking over, the video runs on untouched.
TEST_F(TrackerObjectsTest, PickingHoldsTheFrameMagnifiedAroundTheCursorAndTakesTheHeldPixel)
{
    SetMode(kTrackMarkers);
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    Track(0);
    SourceEngine* e = EngineOf(0);
    const size_t width = static_cast<size_t>(e->GetFrameWidth());
    std::vector<uint8_t> original;
    {
        platform::ScopedLock lock(e->Lock());
        original.assign(e->WorkingFrame(), e->WorkingFrame() + width * static_cast<size_t>(e->GetFrameHeight()) * 4);
    }
    auto rgb = [&](const uint8_t* frame, int x, int y) {
        const uint8_t* p = frame + (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    auto at = [&](int x, int y) {
        return QPointF(x * view->DisplayWidth() / 640.0 + 0.5, y * view->DisplayHeight() / 480.0 + 0.5);
    };
    // Inside the marker's edge, then six pixels right, beyond it: a pixel the magnifier covers with
    // the block of its neighbour inside the marker.
    const int ax = 512, bx = 518, y = 380;
    std::array<int, 3> centre{}, right{}, shownAtB{};
    int pickA = -1, pickB = -1, pickY = -1;
    bool sent = false;
    std::function<void()> poll = [&] {
        if (!e->colorPickActive) {
            QTimer::singleShot(5, poll);
            return;
        }
        sent = true;
        SendMouse(view, QEvent::MouseMove, at(ax, y), Qt::NoButton);
        {
            platform::ScopedLock lock(e->Lock());
            pickA = e->colorPickX;
            pickY = e->colorPickY;
            e->FrameStep(0, false); // the frame is taken and held
            e->FrameStep(0, false); // and shown again, magnified around the cursor
            centre = rgb(e->WorkingFrame(), pickA + 5, pickY);
            right = rgb(e->WorkingFrame(), pickA + 11, pickY);
        }
        SendMouse(view, QEvent::MouseMove, at(bx, y), Qt::NoButton);
        {
            platform::ScopedLock lock(e->Lock());
            pickB = e->colorPickX;
            shownAtB = rgb(e->WorkingFrame(), pickB, pickY);
        }
        SendMouse(view, QEvent::MouseButtonPress, at(bx, y), Qt::LeftButton);
    };
    QTimer::singleShot(0, poll);
    ClickSwatch(Row(kMarkerColors, kMarker, 0));
    ASSERT_TRUE(RunUntil([&] { return sent && !e->colorPickActive; }));
    ASSERT_GE(pickA, 0);
    ASSERT_LE(pickB - pickA, 10);
    EXPECT_EQ(centre, rgb(original.data(), pickA, pickY));
    EXPECT_EQ(right, rgb(original.data(), pickA + 1, pickY));
    ASSERT_NE(shownAtB, rgb(original.data(), pickB, pickY)) << "the magnifier covers the second point";
    uint8_t r = 0, g = 0, b = 0;
    e->GetMarkerTargetColor(0, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), rgb(original.data(), pickB, pickY));
    EXPECT_FALSE(e->freeze);
    EXPECT_FALSE(e->zoom);
    Track(0);
    platform::ScopedLock lock(e->Lock());
    EXPECT_EQ(rgb(e->WorkingFrame(), pickA + 11, pickY), rgb(original.data(), pickA + 11, pickY)) << "no magnifier after picking";
}

TEST_F(TrackerObjectsTest, LedPropertiesAndVisualisationRowsReachTheEngine)
{
    SetMode(kTrackLEDs);
    {
        platform::ScopedLock lock(EngineOf(0)->Lock());
        EngineOf(0)->SetLEDAutoColors(false);
        EngineOf(0)->SetLEDTargetColor(0, 1, 2, 3);
    }
    wnd->UpdateItemStates();
    ClickCheck(Row(kLedProps, kPureColors));
    ASSERT_TRUE(EngineOf(0)->GetUseAutoLedColors());
    const std::array<std::array<int, 3>, 3> pure = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
    for (int i = 0; i < kLeds; ++i) {
        uint8_t r = 0, g = 0, b = 0;
        EngineOf(0)->GetLEDTargetColor(i, r, g, b);
        EXPECT_EQ((std::array<int, 3>{r, g, b}), pure[static_cast<size_t>(i)]) << i;
    }
    Drag(kLedProps, kLedMinSize, 17);
    EXPECT_EQ(EngineOf(0)->GetLEDMinArea(), 17);

    // The centre of gravity's size is stored as its half and shown whole again.
    Drag(kVisual, kCGSize, 25);
    EXPECT_EQ(EngineOf(0)->GetCGSize(), 12);
    wnd->UpdateItemStates();
    EXPECT_FLOAT_EQ(dynamic_cast<CKSTCustomSliderItem*>(Row(kVisual, kCGSize))->GetValue(), 24.0f);
    // "Part" of the track shows how many points.
    auto* portion = dynamic_cast<PropertyGridEnumItem*>(Row(kVisual, kTrackPortion));
    ASSERT_TRUE(wnd->Grid().PickChoice(portion, 1));
    Pump();
    EXPECT_FALSE(EngineOf(0)->GetShowWholeTrack());
    EXPECT_TRUE(Visible(kVisual, kPointsToShow));

    // In object-contour mode the contour's colour comes from the colour dialog.
    SetMode(kTrackBody);
    prompts.colors.push_back(0x00FF8040u); // red 0x40, green 0x80, blue 0xFF
    ClickSwatch(Row(kVisual, kContourColor));
    uint8_t r = 0, g = 0, b = 0;
    EngineOf(0)->GetBodyContourColor(r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0x40, 0x80, 0xFF}));
    // Cancelled: nothing changes.
    ClickSwatch(Row(kVisual, kContourColor));
    EngineOf(0)->GetBodyContourColor(r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0x40, 0x80, 0xFF}));
}

TEST_F(TwoSourceTrackerTest, ConnectionNamesStayUniqueThroughRenamesRemovalsAndAdditions)
{
    SetMode(kTrackLEDs);
    Row(kLedConnections, kLedConnections)->Expand();
    Pump();
    auto press = [&](int button) {
        auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(Row(kLedConnections, kLedConnButtons));
        ASSERT_NE(box, nullptr);
        box->Select();
        wnd->Grid().LayoutInplaceWindows();
        Pump();
        ASSERT_NE(box->Button(button), nullptr);
        box->Button(button)->click();
        Pump();
    };
    auto names = [](int source) {
        std::vector<std::string> out;
        CMrkConnect* list = EngineOf(source)->GetLEDConnections();
        for (int k = 0; k < list->GetCount(); ++k) {
            out.push_back(list->GetName(k));
        }
        return out;
    };
    for (int n = 0; n < 3; ++n) {
        press(1);
    }
    EXPECT_EQ(names(0), (std::vector<std::string>{"Connection 1.1", "Connection 1.2", "Connection 1.3"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{"Connection 2.1", "Connection 2.2", "Connection 2.3"}));
    EXPECT_EQ(Row(kLedConnections, kLedConnButtons)->Value(), QStringLiteral("3"));

    struct Rename {
        QString typed;
        const char* refusal; // null: accepted
        std::string stored;
    };
    for (const Rename& r : {Rename{QStringLiteral("Connection 1.3"), "Connection name must be unique.", "Connection 1.2"},
                            Rename{QString(), "Connection name can not be blank.", "Connection 1.2"},
                            Rename{QStringLiteral("Connection 1.2"), nullptr, "Connection 1.2"}, // its own name
                            Rename{QStringLiteral("Left ear"), nullptr, "Left ear"}}) {
        SCOPED_TRACE(r.typed.toStdString());
        prompts.messages.clear();
        ASSERT_TRUE(wnd->Grid().EnterText(Row(kLedConnections, kLedConnName, 1), r.typed));
        Pump();
        EXPECT_EQ(EngineOf(0)->GetLEDConnections()->GetName(1), r.stored);
        EXPECT_EQ(Row(kLedConnections, kLedConnName, 1)->Value().toStdString(), r.stored);
        if (r.refusal != nullptr) {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].text, r.refusal);
        } else {
            EXPECT_TRUE(prompts.messages.empty());
        }
    }

    // The first connection goes in both sources; the rows of the others move down one place.
    Row(kLedConnections, kLedConnName, 0)->Select();
    Pump();
    EXPECT_EQ(wnd->SelectedLedConnection(), 0);
    press(2);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Left ear", "Connection 1.3"}));
    EXPECT_EQ(names(1).size(), 2u);
    EXPECT_EQ(Row(kLedConnections, kLedConnButtons)->Value(), QStringLiteral("2"));
    EXPECT_EQ(Row(kLedConnections, kLedConnName, 1)->Value(), QStringLiteral("Connection 1.3"));
    EXPECT_EQ(Row(kLedConnections, kLedConnName, 2), nullptr);
    EXPECT_EQ(wnd->SelectedLedConnection(), -1);
    // A new connection is named after the count unless another connection already has that name.
    press(1);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Left ear", "Connection 1.3", "Connection 1.4"}));
    const std::vector<std::string> second = names(1);
    EXPECT_EQ(std::set<std::string>(second.begin(), second.end()).size(), second.size());

    // Both ends on one LED are refused and clear the edited end; a good end reaches source 2 too.
    auto* firstEnd = dynamic_cast<PropertyGridEnumItem*>(Row(kLedConnections, kLedConnFirst, 0));
    auto* secondEnd = dynamic_cast<PropertyGridEnumItem*>(Row(kLedConnections, kLedConnSecond, 0));
    ASSERT_TRUE(wnd->Grid().PickChoice(firstEnd, 1)); // LED 1
    Pump();
    EXPECT_EQ(EngineOf(0)->GetLEDConnections()->GetFirstPoint(0), 0);
    EXPECT_EQ(EngineOf(1)->GetLEDConnections()->GetFirstPoint(0), 0);
    prompts.messages.clear();
    ASSERT_TRUE(wnd->Grid().PickChoice(secondEnd, 1)); // LED 1 again
    Pump();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C984 Connection points must be different.");
    EXPECT_EQ(EngineOf(0)->GetLEDConnections()->GetSecondPoint(0), -1);
    EXPECT_EQ(secondEnd->GetEnum(), 1);
    SaveScreenshot(*wnd, QStringLiteral("tracker-window-led-connections.png"));
}

} // namespace
} // namespace kst
