/*
 * Holds the drawing layers and image sets of one video source and does the geometry between
 * tracker and display. Allocate sizes them for one frame size; drawing then goes into the overlay
 * and track layers, and the Push methods hand these to the renderer once it is initialized. A
 * rectangle of what was drawn lets the overlay be cleared and masked only where needed.
 * UpdateWindow picks where the tracker looks next, while FitEllipse and WeightedBlobCentre measure
 * the blob found there.
 */
#include "engine/DrawTools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/EngineInterfaces.h"
#include "engine/Frame.h"
#include "engine/StripeOps.h"
#include "engine/VisualizStruct.h"
#include "foundation/ZeroedMemory.h"

namespace kst {

KST_DrawTools::KST_DrawTools()
{
    int baseline = 0;
    textHeight = cv::getTextSize("1", fontFace, fontScale, fontThickness, &baseline).height;
}

const KST_VisualizStruct& KST_DrawTools::Record() const { return VisualizRecord(sourceIndex < 0 ? 0 : sourceIndex); }

// Frees the old buffers first, so a width or height of zero or less leaves no images of the
// earlier size behind.
void KST_DrawTools::Allocate(int w, int h, int c)
{
    Release();
    if (w <= 0 || h <= 0) {
        return;
    }
    colourPixelSize = c;
    fullSet.Allocate(w, h, c);
    halfSet.Allocate(w / 2, h / 2, c);
    if (w / 2 > 0 && h / 2 > 0) {
        halfSet.frame.mat = ZeroedMat(h / 2, w / 2, CV_8UC(c));
        halfSet.frame.roi = cv::Rect(0, 0, w / 2, h / 2);
    }
    wholeTrack = ZeroedMat(h, w, CV_8UC(c));
    partialTrack = ZeroedMat(h, w, CV_8UC(c));
    layer3 = ZeroedMat(h, w, CV_8UC(c));
    drawCount = ZeroedMat(h, w, CV_16UC1);
    overlay_ = ZeroedMat(h, w, CV_8UC(c));
    overlayDrawn_ = cv::Rect();
    all255.Allocate(16);
    std::fill(all255.Data(), all255.Data() + 16, uint8_t{255});
}

void KST_DrawTools::Release()
{
    ReleaseStorages();
    fullSet.Release();
    halfSet.Release();
    wholeTrack.release();
    partialTrack.release();
    layer3.release();
    drawCount.release();
    overlay_.release();
    overlayDrawn_ = cv::Rect();
    all255.Reset();
}

void KST_DrawTools::ReleaseStorages()
{
    for (auto& s : slots) {
        s.Release();
    }
}

void KST_DrawTools::ClearWholeTrack(const KST_Frame&)
{
    ClearImage(wholeTrack);
}

void KST_DrawTools::ClearPartialTrack(const KST_Frame&)
{
    if (!partialTrack.empty()) {
        ClearImage(partialTrack);
        ClearImage(drawCount);
    }
}

void KST_DrawTools::ClearOverlay()
{
    // Relies on overlayDrawn_ covering each painted pixel, so a small drawing costs a small clear.
    // Anything painted outside the announced area would stay on the overlay.
    if (!overlayDrawn_.empty()) {
        overlay_(overlayDrawn_).setTo(cv::Scalar::all(0));
        overlayDrawn_ = cv::Rect();
    }
}

// Announce an area that covers the whole drawing, line widths included. The areas grow into one
// bounding box: 20 x 20 at (10, 10) and 10 x 10 at (50, 40) give 50 x 40 at (10, 10).
cv::Mat& KST_DrawTools::OverlayToDraw(const cv::Rect& area)
{
    overlayDrawn_ |= area & cv::Rect(0, 0, overlay_.cols, overlay_.rows);
    return overlay_;
}

cv::Mat& KST_DrawTools::OverlayToDraw() { return OverlayToDraw(cv::Rect(0, 0, overlay_.cols, overlay_.rows)); }

void KST_DrawTools::PushOverlay(const KST_Frame& frame)
{
    // The upload gets a bare pointer and the frame's size, so the frame must have the size given
    // to Allocate.
    if (renderer != nullptr && renderer->IsInitialized() && !overlay_.empty()) {
        renderer->UploadOverlay(sourceIndex, overlay_.data, frame.width, frame.height);
    }
}

void KST_DrawTools::PushTrack(const KST_Frame& frame, bool whole)
{
    const cv::Mat& layer = whole ? wholeTrack : partialTrack;
    if (renderer != nullptr && renderer->IsInitialized() && !layer.empty()) {
        renderer->UploadLayer(sourceIndex, whole ? 0 : 1, layer.data, frame.width, frame.height);
    }
}

void KST_DrawTools::PushLayer3(const KST_Frame& frame)
{
    if (renderer != nullptr && renderer->IsInitialized() && !layer3.empty()) {
        renderer->UploadLayer(sourceIndex, 2, layer3.data, frame.width, frame.height);
    }
}

void KST_DrawTools::RecolourTrack(uint8_t oldRed, uint8_t oldGreen, uint8_t oldBlue, uint8_t newRed,
                                  uint8_t newGreen, uint8_t newBlue, const KST_Frame&)
{
    // Packed as 0x00RRGGBB with a zero top byte: pure red is 0x00FF0000. The replacement is told
    // colours, not objects.
    const uint32_t from = (uint32_t{oldRed} << 16) | (uint32_t{oldGreen} << 8) | oldBlue;
    const uint32_t to = (uint32_t{newRed} << 16) | (uint32_t{newGreen} << 8) | newBlue;
    if (from == to) {
        return; // settings often give an object the colour it has: nothing to scan
    }
    for (cv::Mat* layer : {&wholeTrack, &partialTrack}) {
        if (layer->empty() || layer->elemSize() != 4) {
            continue;
        }
        // Through the stripe policy: a frame-sized layer is not worth waking the workers for.
        (void)StripeReplace32(layer->data, static_cast<int>(layer->step), layer->cols, layer->rows, from, to);
    }
}

cv::Rect KST_DrawTools::UpdateWindow(TrackGeometry& g, int32_t a, int32_t b, int side, const KST_TrackImages&,
                                     const EngineArena* arena, bool half) const
{
    // Assumes steady motion: the next position is the last one plus the last step, 2a - b. With a
    // = (100, 80) and b = (90, 82) the window is centred on (110, 78).
    const auto px = static_cast<int16_t>(2 * PackedX(a) - PackedX(b));
    const auto py = static_cast<int16_t>(2 * PackedY(a) - PackedY(b));
    const int l = g.limitLeft, t = g.limitTop, r = g.limitRight, bt = g.limitBottom;
    cv::Rect w;
    const bool inside = px > l && px < r && py > t && py < bt;
    // A prediction outside the limits or the arena sends the search back to the whole region. The
    // arena test uses the size of the previous window, which g still holds here.
    if (!inside || WindowOutsideArena({px, py}, {g.sizeWidth, g.sizeHeight}, g, arena, half)) {
        w = {l, t, r - l - 1, bt - t - 1};
    } else {
        // Both ends count, hence the + 1: side 40 around x = 110 covers 90 to 130, 41 columns.
        // With a left limit of 0, x = 5 is clipped to 0 to 25, 26 columns.
        const int c = side / 2;
        w.x = std::max(px - c, l);
        w.y = std::max(py - c, t);
        w.width = std::min(px + c, r - 1) - w.x + 1;
        w.height = std::min(py + c, bt - 1) - w.y + 1;
    }
    g.windowX = g.roiX = w.x;
    g.windowY = g.roiY = w.y;
    g.windowWidth = g.sizeWidth = g.roiWidth = w.width;
    g.windowHeight = g.sizeHeight = g.roiHeight = w.height;
    return w;
}

bool KST_DrawTools::WindowOutsideArena(cv::Point p, cv::Size window, const TrackGeometry& g,
                                       const EngineArena* arena, bool half) const
{
    // An arena without shapes (zones only) covers the whole frame, as it does for the arena mask: a
    // window can never lie outside it. Taken literally it would throw every other window out to the
    // whole region, so the tracker would switch resolution each frame and no two masks would compare.
    if (arena == nullptr || arena->ZoneCount() == 0 || arena->ShapeCount() == 0) {
        return false;
    }
    const int x0 = p.x - window.width / 2;
    const int y0 = p.y - window.height / 2;
    const int x1 = x0 + window.width;
    const int y1 = y0 + window.height;
    if (x0 <= g.limitLeft || y0 <= g.limitTop || x1 >= g.limitRight || y1 >= g.limitBottom) {
        return false;
    }
    const int k = half ? 2 : 1; // the arena lives in full-resolution coordinates
    for (const cv::Point c : {cv::Point{x0, y0}, cv::Point{x1, y0}, cv::Point{x0, y1}, cv::Point{x1, y1}}) {
        if (arena->ContainsPoint(c.x * k, c.y * k)) {
            return false;
        }
    }
    // A shape can reach in through one side between two corners that both lie outside, so the
    // outline is tested before the window is given up.
    if (arena->OutlineCrossesRect(x0 * k, y0 * k, window.width * k, window.height * k)) {
        return false;
    }
    return true;
}

void KST_DrawTools::ScaleContourToFull(KST_TrackObject&, std::vector<cv::Point>& contour, int x0, int y0) const
{
    const KST_VisualizStruct& rec = Record();
    if (rec.fillAllContours || !(rec.showContour || rec.fillContour)) {
        return;
    }
    for (cv::Point& p : contour) {
        // Moves the point from window to image first, then doubles it: (10, 5) with the offset
        // (40, 30) becomes (100, 70).
        p = {2 * (p.x + x0), 2 * (p.y + y0)};
    }
}

void KST_DrawTools::FitEllipse(KST_TrackObject& object, const std::vector<cv::Point>& contour)
{
    if (contour.empty()) {
        return;
    }
    const bool half =
        object.UseHalfResolution(fullSet.wideWidth, fullSet.wideHeight, fullSet.narrowWidth, fullSet.narrowHeight);
    KST_TrackImages& set = half ? halfSet : fullSet;
    const TrackGeometry& g = half ? object.half : object.full;
    if (set.grey.mat.empty()) {
        return;
    }
    // The contour is relative to the tracking window, the grey image is not. All grey pixels in
    // the box count, also those outside the contour.
    cv::Rect box = cv::boundingRect(contour) + cv::Point(g.windowX, g.windowY);
    box &= cv::Rect(0, 0, set.grey.mat.cols, set.grey.mat.rows);
    if (box.area() <= 0) {
        object.ellipseValid = false;
        return;
    }
    const cv::Moments m = cv::moments(set.grey.mat(box), false);
    const double mu20 = m.mu20 / 255.0;
    const double mu02 = m.mu02 / 255.0;
    const double mu11 = m.mu11 / 255.0;
    const double den = mu02 - mu20;
    double theta = 0.0;
    // Equal spreads would divide by zero below. If mu11 is zero too, the blob has no preferred
    // direction and gets no ellipse; otherwise it lies at 45 degrees, and the sign of mu11 tells
    // which way.
    if (den == 0.0) {
        if (mu11 == 0.0) {
            object.ellipseValid = false;
            return;
        }
        theta = mu11 > 0.0 ? std::numbers::pi / 4.0 : -std::numbers::pi / 4.0;
    } else {
        theta = 0.5 * std::atan(2.0 * mu11 / den);
    }
    // Moment of inertia about an axis at angle a, counted upwards from the horizontal although y
    // runs down. theta may be its smallest or its largest value, so the axis at right angles is
    // tried as well. A horizontal bar has j1 < j2 and gives 0 degrees, a vertical one gives 90.
    auto j = [&](double a) { return mu11 * std::sin(2 * a) + mu20 * std::sin(a) * std::sin(a) + mu02 * std::cos(a) * std::cos(a); };
    const double j1 = j(theta);
    const double j2 = j(theta + std::numbers::pi / 2.0);
    double ratio = 0.0, orient = 0.0, jm = 0.0;
    if (j2 > j1) {
        ratio = j2 / j1;
        orient = theta;
        jm = j1;
    } else {
        ratio = j1 / j2;
        orient = theta + std::numbers::pi / 2.0;
        jm = j2;
    }
    // Solves the moments of a filled ellipse, pi*a*b^3/4 and pi*a^3*b/4, for its half axes. With a
    // = 20 and b = 10, jm is 5000 pi and ratio is 4, so major is the fourth root of 160000, which
    // is 20, and minor is 20 / 2 = 10.
    double major = std::pow(4.0 * ratio * std::sqrt(ratio) * jm / std::numbers::pi, 0.25);
    double minor = major / std::sqrt(ratio);
    // Infinite axes (a degenerate line-like blob) are as unusable as NaN ones.
    if (!std::isfinite(theta) || !std::isfinite(j1) || !std::isfinite(j2) || !std::isfinite(major) ||
        !std::isfinite(minor)) {
        object.ellipseValid = false;
        return;
    }
    double deg = orient * 180.0 / std::numbers::pi;
    // An axis has no head or tail, so -30 degrees is the same line as 150.
    if (deg < 0.0) {
        deg += 180.0;
    } else if (deg > 180.0) {
        deg -= 180.0;
    }
    if (half) {
        major *= 2.0;
        minor *= 2.0;
    }
    object.majorAxis = major;
    object.minorAxis = minor;
    object.orientation = deg;
    object.ellipseValid = true;
}

// Centre of the blob weighted by its brightness above subtract, in the coordinates of the set's
// image, or (0, 0) when nothing is left to weigh. The contour, x and y are relative to the window.
cv::Point2f KST_DrawTools::WeightedBlobCentre(KST_TrackImages& set, const TrackGeometry& g,
                                              const std::vector<cv::Point>& contour, int x, int y, int width,
                                              int height, uint8_t subtract)
{
    if (set.scratch.mat.empty() || contour.empty()) {
        return {0.0f, 0.0f};
    }
    const cv::Rect image(0, 0, set.scratch.mat.cols, set.scratch.mat.rows);
    const cv::Rect window = cv::Rect(g.windowX, g.windowY, g.windowWidth, g.windowHeight) & image;
    if (window.area() <= 0) {
        return {0.0f, 0.0f};
    }
    cv::Mat scratch = set.scratch.mat(window);
    // Only the blob may contribute: the scratch holds whatever the last tracker left there.
    scratch.setTo(cv::Scalar::all(0));
    const std::vector<std::vector<cv::Point>> polys{contour};
    cv::drawContours(scratch, polys, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), 2);
    cv::bitwise_and(scratch, set.grey.mat(window), scratch);
    scratch.forEach<uint8_t>([subtract](uint8_t& p, const int*) {
        // With subtract 50 a grey of 200 weighs 75, and one of 50 or less nothing. Halving all
        // weights alike leaves the centre in place apart from rounding.
        const int d = std::max(0, int{p} - subtract);
        p = static_cast<uint8_t>(cvRound(d / 2.0));
    });
    const cv::Rect region = cv::Rect(g.windowX + x, g.windowY + y, width, height) & image;
    cv::Point2f out(0.0f, 0.0f);
    if (region.area() > 0) {
        const cv::Moments m = cv::moments(set.scratch.mat(region), false);
        if (m.m00 > 0.0) {
            // The moments count from the region's corner: 4.5 in a region at x = 12 of a window at
            // 90 is 106.5.
            out = {static_cast<float>(m.m10 / m.m00 + x + g.windowX), static_cast<float>(m.m01 / m.m00 + y + g.windowY)};
        }
    }
    set.scratch.roi = cv::Rect(g.roiX, g.roiY, g.roiWidth, g.roiHeight);
    return out;
}

// Belongs after the fills are painted and before PushOverlay, as it changes the overlay in place.
// An arena without shapes sets no bounds, so the fills stay whole.
void KST_DrawTools::RestrictFillsToArena(const EngineArena* arena)
{
    const KST_VisualizStruct& rec = Record();
    if (arena == nullptr || arena->ShapeCount() == 0 || !drawOverlays || !(rec.fillContour || rec.fillAllContours)) {
        return;
    }
    cv::Mat& colour = fullSet.arenaColour.mat;
    if (overlay_.empty() || colour.size() != overlay_.size() || colour.type() != overlay_.type() ||
        overlayDrawn_.empty()) {
        return;
    }
    // Outside what was drawn the overlay is zeros, which the mask keeps.
    const cv::Rect& r = overlayDrawn_;
    StripeAndInPlace4(colour.ptr(r.y, r.x), static_cast<int>(colour.step), overlay_.ptr(r.y, r.x),
                      static_cast<int>(overlay_.step), r.width, r.height);
}

int KST_DrawTools::ScaleFactor() const { return renderer != nullptr ? renderer->DisplayScaleFactor() : 1; }

} // namespace kst
