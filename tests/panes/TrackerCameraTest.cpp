// The tracker windows on two simulated cameras: the send buttons, which the window of source 1
// alone shows (file sources show none: the table test of TrackerWindowTest covers them), and a
// colour picked from the live camera picture, held while the camera goes on delivering.
#include "TrackerWindowFixture.h"
#include "support/RightClick.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "shell/MainFrameCameras.h"
#include "views/VideoRenderTarget.h"

namespace kst {
namespace {

using namespace tracker_item;

class TrackerCameraTest : public TrackerWindowTest {
protected:
    void SetUp() override
    {
        TrackerWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        wnd = nullptr;
        CameraSetup setup;
        setup.count = 2;
        setup.rate = 30;
        std::string error;
        ASSERT_TRUE(frame->Core().OpenCameras(setup, error)) << error;
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(SourceSlots[s]->kind, kSourceCamera);
            ASSERT_NE(PresentTracker(s), nullptr);
        }
        wnd = TrackerPropertyWindow(0);
    }
    void TearDown() override
    {
        if (frame && frame->Core().CameraSide() != nullptr) {
            frame->Core().CameraSide()->StopCapture();
        }
        TrackerWindowTest::TearDown();
    }

    // The mode as the Tracker menu's command sets it, the windows rebuilt for it.
    void SetCameraMode(int mode)
    {
        if (frame->Core().Control().GetTrackingMode() != mode) {
            ASSERT_TRUE(frame->Core().OnTrackingModeCommand(mode));
        }
        for (int s = 0; s < 2; ++s) {
            TrackerPropertyWindow(s)->UpdateForTrackingMode(mode);
        }
        wnd = TrackerPropertyWindow(0);
        Pump();
    }
};

TEST_F(TrackerCameraTest, OnlyTheFirstSourcesWindowShowsTheSendButtonsOfItsMode)
{
    struct SendRow {
        uint32_t group, code;
        int index;
    };
    struct Case {
        int mode;
        std::vector<SendRow> rows;
    };
    const std::vector<SendRow> markers = {{MarkerGroup(0), kMarker, 0}, {MarkerGroup(6), kMarker, 6},
                                          {MarkerGroup(11), kMarker, 11}};
    const std::vector<Case> cases = {
        {kTrackBody, {{kContour, kMotionMeasure, 0}, {kVisual, kCGColor, 0}}},
        {kTrackLEDs, {{kLedColors, kLed, 0}, {kLedColors, kLed, 1}, {kLedColors, kLed, 2}}},
        {kTrackMarkers, markers},
        {kTrackMarkersExt, markers},
    };
    for (const Case& c : cases) {
        SetCameraMode(c.mode);
        for (int sending : {0, 2}) {
            {
                SourceEngine* e = EngineOf(0);
                platform::ScopedLock lock(e->Lock());
                e->SetSendingCoords(sending);
            }
            for (int s = 0; s < 2; ++s) {
                TrackerPropertyWindow(s)->UpdateItemStates();
            }
            Pump();
            for (const SendRow& r : c.rows) {
                SCOPED_TRACE(testing::Message() << "mode " << c.mode << " sending " << sending << " row " << r.code
                                                << "/" << r.index);
                EXPECT_EQ(SendButtonShown(TrackerPropertyWindow(0), r.group, r.code, r.index), sending != 2);
                EXPECT_FALSE(SendButtonShown(TrackerPropertyWindow(1), r.group, r.code, r.index));
            }
        }
        SaveScreenshot(*TrackerPropertyWindow(0), QStringLiteral("tracker-window-camera-mode-%1.png").arg(c.mode));
    }
}

// While a colour is picked from a camera's picture the camera goes on delivering frames, but the
// view shows the frame held when the picking began, magnified around the cursor, and the colour
// taken is that held frame's pixel.
TEST_F(TrackerCameraTest, PickingFromACameraHoldsItsFrameWhileTheCameraGoesOnDelivering)
{
    SetCameraMode(kTrackMarkers);
    CVideoView* view = ShowVideoView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(frame->Core().CameraSide()->StartCapture(600.0, false));
    SourceEngine* e = EngineOf(0);
    const int width = e->GetFrameWidth(), height = e->GetFrameHeight();
    ASSERT_TRUE(RunUntil([&] { return frame->Core().CameraSide()->Report().cameras[0].delivered > 3; }));
    auto delivered = [&] { return frame->Core().CameraSide()->Report().cameras[0].delivered; };
    auto rgb = [&](const uint8_t* f, int x, int y) {
        const uint8_t* p = f + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    // Away from the dark disc that circles the middle of the picture: the magnifier there never
    // covers the disc, whose moves show whether the picture is held.
    const int px = 60, py = 60;
    const QPointF at(px * view->DisplayWidth() / static_cast<double>(width) + 0.5,
                     py * view->DisplayHeight() / static_cast<double>(height) + 0.5);
    constexpr int kMagnifierReach = 6 * 11 + 6;
    // The centre of the dark pixels of a frame.
    auto disc = [&](const uint8_t* f) {
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (rgb(f, x, y)[1] < 110) {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        }
        return n > 0 ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
    };
    // Every pixel outside the magnifier is the held frame's.
    auto showsHeld = [&](const std::vector<uint8_t>& heldFrame, const uint8_t* f, int zx, int zy) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if ((std::abs(x - zx) > kMagnifierReach || std::abs(y - zy) > kMagnifierReach) &&
                    rgb(f, x, y) != rgb(heldFrame.data(), x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    std::vector<uint8_t> held;
    bool frozenFrameKept = false, magnified = false, shownHeld = false;
    int pickX = -1, pickY = -1;
    enum class Step { kWaitPicking, kWaitHeld, kWaitFrames, kDone } step = Step::kWaitPicking;
    uint64_t deliveredWhenHeld = 0;
    int presentsWhenHeld = 0;
    int polls = 0;
    std::function<void()> poll = [&] {
        // A picking that never gets as far is ended by a right click, so the test fails, not hangs.
        if (++polls > 6000 && step != Step::kDone) {
            test::RightClick(view, at.toPoint());
            step = Step::kDone;
            return;
        }
        switch (step) {
        case Step::kWaitPicking:
            if (e->colorPickActive) {
                SendMouse(view, QEvent::MouseMove, at, Qt::NoButton);
                step = Step::kWaitHeld;
            }
            break;
        case Step::kWaitHeld: {
            platform::ScopedLock lock(e->Lock());
            if (e->freeze && !e->freezeCapture && e->FrameCopy() != nullptr) {
                held.assign(e->FrameCopy(), e->FrameCopy() + static_cast<size_t>(width) * height * 4);
                pickX = e->colorPickX;
                pickY = e->colorPickY;
                deliveredWhenHeld = delivered();
                presentsWhenHeld = view->RenderTarget()->PresentCount();
                step = Step::kWaitFrames;
            }
            break;
        }
        case Step::kWaitFrames:
            // Some frames later, the held frame is still the one shown, magnified around the cursor.
            // (A view that is never presented to ends the picking too, some hundred frames later.)
            if (delivered() >= deliveredWhenHeld + 10 &&
                (view->RenderTarget()->PresentCount() > presentsWhenHeld || delivered() > deliveredWhenHeld + 300)) {
                {
                    platform::ScopedLock lock(e->Lock());
                    frozenFrameKept = std::equal(held.begin(), held.end(), e->FrameCopy());
                    magnified = rgb(e->WorkingFrame(), pickX + 11, pickY) == rgb(held.data(), pickX + 1, pickY) &&
                                showsHeld(held, e->WorkingFrame(), pickX, pickY);
                }
                // The view's picture has the disc where the held frame has it.
                const QImage picture = view->RenderTarget()->Picture();
                const QPointF d = disc(held.data());
                if (!picture.isNull() && d.x() >= 0) {
                    const QColor c = picture.pixelColor(static_cast<int>(picture.width() * d.x() / width),
                                                        static_cast<int>(picture.height() * d.y() / height));
                    // and the light floor elsewhere: the picture is the video, not an empty layer.
                    const QColor floor = picture.pixelColor(picture.width() - 20, picture.height() - 20);
                    shownHeld = c.green() < 110 && floor.green() > 180;
                }
                SendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
                step = Step::kDone;
                return;
            }
            break;
        case Step::kDone: return;
        }
        QTimer::singleShot(5, poll);
    };
    QTimer::singleShot(0, poll);
    ClickSwatch(Row(kMarkerColors, kMarker, 0));
    ASSERT_TRUE(RunUntil([&] { return step == Step::kDone && !e->colorPickActive; }));
    ASSERT_GE(pickX, 0);
    EXPECT_TRUE(frozenFrameKept) << "the capture thread replaced the held frame";
    EXPECT_TRUE(magnified);
    EXPECT_TRUE(shownHeld) << "the view shows the held frame";
    uint8_t r = 0, g = 0, b = 0;
    e->GetMarkerTargetColor(0, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), rgb(held.data(), pickX, pickY));
    // Picking over, the camera's own frames are shown again.
    EXPECT_FALSE(e->freeze);
    const uint64_t now = delivered();
    ASSERT_TRUE(RunUntil([&] { return delivered() > now + 3; }));
    platform::ScopedLock lock(e->Lock());
    EXPECT_FALSE(showsHeld(held, e->WorkingFrame(), pickX, pickY)) << "the picture stays held";
}

} // namespace
} // namespace kst
