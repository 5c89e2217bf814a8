/*
 * Keeps the state of one tracked object between frames: its search window at full and half
 * resolution, its position, and the speed from a ring of past positions. MoveWindow must run
 * before MoveHalfWindow, which copies position and velocity from the full geometry.
 * SetHistoryLength creates the ring and SetFrameInterval gives the time scale; PushHistory then
 * takes one position per call from full and found, so both must be current when it runs. A lost
 * frame restarts the ring, so a speed never spans a gap.
 */
#include "engine/TrackObject.h"

#include <cmath>
#include <new>

#include "foundation/Numerics.h"

namespace kst {

namespace {
uint8_t NonZero(uint8_t v) { return v == 0 ? 1 : v; }
} // namespace

void ObjectColor::Set(uint8_t red, uint8_t green, uint8_t blue)
{
    bgra = {blue, green, red, 255};
    scalar = {static_cast<double>(blue), static_cast<double>(green), static_cast<double>(red), 0.0};
}

void ObjectColor::SetTrack(uint8_t red, uint8_t green, uint8_t blue) { Set(NonZero(red), NonZero(green), NonZero(blue)); }

void ObjectColor::SetDisplay(uint8_t red, uint8_t green, uint8_t blue)
{
    if (red == 0 && green == 0 && blue == 0) {
        red = 1;
    }
    Set(red, green, blue);
}

int32_t PackPoint(float x, float y)
{
    const PackedPoint p = RoundPoint(x, y);
    // The casts through uint16_t stop a negative x from spreading its sign bits over y. Point (3,
    // 2) packs to 2 * 65536 + 3 = 131075.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(p.x))) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16));
}

void KST_TrackObject::SetWindow(int32_t l, int32_t t, int32_t r, int32_t b, int32_t minArea, int32_t maxArea)
{
    MoveWindow(l, t, r, b);
    full.minArea = minArea;
    full.maxArea = maxArea;
}

void KST_TrackObject::MoveWindow(int32_t l, int32_t t, int32_t r, int32_t b)
{
    TrackGeometry& g = full;
    g.windowX = l;
    g.windowY = t;
    g.windowWidth = r - l;
    g.windowHeight = b - t;
    g.sizeWidth = g.windowWidth;
    g.sizeHeight = g.windowHeight;
    g.roiX = l;
    g.roiY = t;
    g.roiWidth = g.windowWidth;
    g.roiHeight = g.windowHeight;
    g.limitLeft = l;
    g.limitTop = t;
    g.limitRight = r;
    g.limitBottom = b;
    g.x = g.y = g.prevX = g.prevY = 0.0f;
    g.windowSide = 20;
    g.objectSize = 0;
    g.area = 0;
    g.velocityX = g.velocityY = kVelocityUnknown;
    g.velocity2X = g.velocity2Y = kVelocityUnknown;
}

void KST_TrackObject::SetHalfWindow(int32_t l, int32_t t, int32_t r, int32_t b, int32_t minArea, int32_t maxArea)
{
    MoveHalfWindow(l, t, r, b);
    // Halving both sides quarters the area; integer division turns a minimum of 5 into 1.
    half.minArea = minArea / 4;
    half.maxArea = maxArea / 4;
}

void KST_TrackObject::MoveHalfWindow(int32_t l, int32_t t, int32_t r, int32_t b)
{
    TrackGeometry& g = half;
    g.windowX = l / 2;
    g.windowY = t / 2;
    // Halved from the full width, not from the halved edges: l = 1, r = 4 gives width 1, although
    // the limits become 0 and 2.
    g.windowWidth = (r - l) / 2;
    g.windowHeight = (b - t) / 2;
    g.sizeWidth = g.windowWidth;
    g.sizeHeight = g.windowHeight;
    g.roiX = g.windowX;
    g.roiY = g.windowY;
    g.roiWidth = g.windowWidth;
    g.roiHeight = g.windowHeight;
    g.limitLeft = l / 2;
    g.limitTop = t / 2;
    g.limitRight = r / 2;
    g.limitBottom = b / 2;
    g.x = full.x;
    g.y = full.y;
    g.prevX = full.prevX;
    g.prevY = full.prevY;
    g.velocityX = full.velocityX;
    g.velocityY = full.velocityY;
    g.velocity2X = g.velocity2Y = kVelocityUnknown;
    g.windowSide = 10;
    g.objectSize = 0;
    g.area = 0;
}

bool KST_TrackObject::UseHalfResolution(int32_t wideWidth, int32_t wideHeight, int32_t narrowWidth,
                                        int32_t narrowHeight)
{
    const int32_t w = full.windowWidth;
    const int32_t h = full.windowHeight;
    // Between the two thresholds the last choice stays, so a window near one size does not flip
    // back and forth. With wide 320 x 240 and narrow 160 x 120, a 330 x 100 window switches half
    // resolution on, 200 x 100 leaves it on and 150 x 100 switches it off.
    if (w > wideWidth || h > wideHeight) {
        halfResolution = true;
    } else if (w < narrowWidth && h < narrowHeight) {
        halfResolution = false;
    }
    return halfResolution;
}

void KST_TrackObject::SetPosition(float x, float y)
{
    full.x = x;
    full.y = y;
    full.packed = PackPoint(x, y);
}

void KST_TrackObject::PushHistory()
{
    if (!history_) {
        return;
    }
    const uint32_t n = historyLength_;
    float* ring = history_.get();
    auto store = [&](uint32_t i) {
        ring[2 * i] = full.x;
        ring[2 * i + 1] = full.y;
    };
    // One division by the span per component: the speed is the distance of the newest to the
    // oldest of the last N positions over (N - 1) frame intervals.
    auto distance = [&]() {
        const auto dx = static_cast<float>((ring[2 * writeIndex_] - ring[2 * oldestIndex_]) / span_);
        const auto dy = static_cast<float>((ring[2 * writeIndex_ + 1] - ring[2 * oldestIndex_ + 1]) / span_);
        return static_cast<double>(std::sqrt(dx * dx + dy * dy));
    };
    auto restart = [&]() { writeIndex_ = oldestIndex_ = pushes_ = 0; };

    if (pushes_ == 0) {
        if (found) {
            speed_ = 0.0;
            store(writeIndex_);
            ++writeIndex_;
            ++pushes_;
        }
        return;
    }
    if (!found) {
        // The last speed stays readable after a loss; it drops to 0 with the next found position.
        restart();
        return;
    }
    if (pushes_ < n) {
        store(writeIndex_);
        ++pushes_;
        if (pushes_ == n) {
            // With n = 3 the third push measures slot 2 against slot 0. Writing then returns to
            // slot 0 and slot 1 becomes the oldest, so the next push compares slot 0 with slot 1.
            speed_ = distance();
            writeIndex_ = 0;
            ++oldestIndex_;
            if (oldestIndex_ >= n) {
                oldestIndex_ = 0;
            }
        } else {
            ++writeIndex_;
        }
        return;
    }
    // Store first, then measure, then advance: distance needs the new position in place and
    // oldestIndex_ still at the slot after it.
    store(writeIndex_);
    speed_ = distance();
    ++pushes_;
    oldestIndex_ = oldestIndex_ + 1 >= n ? 0 : oldestIndex_ + 1;
    writeIndex_ = writeIndex_ + 1 >= n ? 0 : writeIndex_ + 1;
}

void KST_TrackObject::ClearHistory()
{
    speed_ = 0.0;
    writeIndex_ = oldestIndex_ = pushes_ = 0;
    // Five positions at an interval of 0.04 span 0.16, so a move of 8 pixels gives a speed of 50.
    span_ = (static_cast<double>(historyLength_) - 1.0) * frameInterval_;
    // The ring is only read at slots written since this restart, so it needs no clearing: a long
    // speed window (up to a million positions) is restarted in constant time.
}

void KST_TrackObject::ClearTrack()
{
    trackNewest = 0;
    trackOldest = 0;
    trackEmpty = true;
}

bool KST_TrackObject::SetHistoryLength(uint32_t n)
{
    // Settings apply the same window again and again (every loaded block, every frame-rate change):
    // the ring is kept when its length stays.
    if (n > 0 && n == historyLength_ && history_) {
        ClearHistory();
        return true;
    }
    history_.reset();
    historyLength_ = 0;
    // A position takes two floats, 8 bytes, so this limit keeps the ring below 4 GiB.
    if (n >= (1u << 29)) {
        ClearHistory();
        return false;
    }
    if (n > 0) {
        history_.reset(new (std::nothrow) float[2 * static_cast<size_t>(n)]);
        if (!history_) {
            ClearHistory();
            return false;
        }
    }
    // Set only once the ring exists, and before ClearHistory, which derives the span from it.
    historyLength_ = n;
    ClearHistory();
    return n > 0;
}

void KST_TrackObject::SetFrameInterval(double interval)
{
    frameInterval_ = interval;
    span_ = (static_cast<double>(historyLength_) - 1.0) * frameInterval_;
}

void KST_TrackObject::ClearTrackingState()
{
    halfResolution = false;
    found = false;
    foundBefore = false;
    framesLost = 0;
    majorAxis = minorAxis = orientation = 0.0;
    ellipseValid = false;
    ellipseDrawn = false;
    ClearTrack();
    ClearHistory();
}

} // namespace kst
