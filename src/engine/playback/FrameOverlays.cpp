/*
 * Text is laid over video frames by two routes. The time code, file name and photometry clock are
 * rendered into small black 4-byte boxes, which are then merged straight into the pixels of the
 * working frame or, for the first two, of the recorder's frame. Board-detection results instead go
 * into the overlay layer owned by the engine's tools, which is changed in place and has to be
 * uploaded to the renderer afterwards to show. Both routes share the text drawing, which treats
 * zero as transparent. The file name box is kept per source between frames, while the other boxes
 * are rebuilt on each draw.
 */
#include "engine/playback/FrameOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"

namespace kst {

// Equal scales leave the text unstretched; in the fonts below the two differ, and their ratio sets
// the horizontal stretch.
const OverlayFont kSmallFont{cv::FONT_HERSHEY_SIMPLEX, 0.4, 0.4, 1};
const OverlayFont kMediumFont{cv::FONT_HERSHEY_SIMPLEX, 0.6, 0.5, 1};
const OverlayFont kLargeFont{cv::FONT_HERSHEY_SIMPLEX, 2.9, 0.9, 2};
const OverlayFont kPhotometryFont{cv::FONT_HERSHEY_DUPLEX, 2.0, 3.0, 2};

namespace {
// Pads only below 10: 7 gives "07", 12 gives "12" and 100 keeps its three digits. Callers pass
// values of 0 or more.
std::string TwoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, v < 10 ? "0%d" : "%d", v);
    return buf;
}

// Widest frame that still gets the smaller font; the callers compare with >, so a frame of exactly
// this width stays small.
int SmallLimit(const SourceEngine& e) { return (e.hardwareKind == 6 || e.hardwareKind == 7) ? 376 : 320; }

cv::Scalar Colour(const std::array<uint8_t, 4>& c) { return cv::Scalar(c[0], c[1], c[2], 255); }
} // namespace

// Negative input shows as zero, and hours are not wrapped at a day: 3725 gives "01:02:05", 360000
// gives "100:00:00".
std::string FormatSeconds(int seconds)
{
    const int s = std::max(seconds, 0);
    return TwoDigits(s / 3600) + ":" + TwoDigits((s % 3600) / 60) + ":" + TwoDigits(s % 60);
}

// Format 1 gives hours to milliseconds, any other value plain seconds with six decimals. Text
// beyond the 100 characters of the buffer is cut off.
std::string FormatTimeCode(double seconds, int format, const std::string& suffix)
{
    char buf[101];
    if (format == 1) {
        // A microsecond of slack: 3725.004 s is 3725003.9999... ms in binary and must show .004.
        const double clamped = std::clamp(seconds * 1000.0 + 1e-3, 0.0, 4294967295.0);
        // The clamp above keeps the value in the range of uint32_t, outside which this conversion
        // would be undefined. 3725.004 s becomes 3725004 ms, and subtracting the larger units
        // leaves 1 h, 2 min, 5 s and 4 ms.
        const auto ms = static_cast<uint32_t>(clamped);
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u %s", ms / 3600000u, ms / 60000u - (ms / 3600000u) * 60u,
                      ms / 1000u - (ms / 60000u) * 60u, ms % 1000u, suffix.c_str());
    } else {
        std::snprintf(buf, sizeof buf, "%.6f%s", seconds, suffix.c_str());
    }
    return buf;
}

// Measures at the vertical scale, then multiplies only the width by hscale / vscale, because the
// drawing stretches horizontally alone. Height and baseline therefore need no correction. The
// baseline pointer may be null.
cv::Size StretchedTextSize(const std::string& text, const OverlayFont& font, int* baseline)
{
    int base = 0;
    cv::Size s = cv::getTextSize(text, font.face, font.vscale, font.thickness, &base);
    if (baseline != nullptr) {
        *baseline = base;
    }
    s.width = static_cast<int>(std::lround(s.width * font.hscale / font.vscale));
    return s;
}

// OpenCV draws text with one scale for both directions, so the text is drawn at vscale into a
// strip of its own, resized in width and copied over. The origin is the left end of the baseline,
// as for cv::putText. The image needs 3 or 4 channels.
void PutStretchedText(cv::Mat& image, const std::string& text, cv::Point origin, const OverlayFont& font,
                      const cv::Scalar& colour)
{
    if (image.empty() || text.empty()) {
        return;
    }
    int base = 0;
    const cv::Size plain = cv::getTextSize(text, font.face, font.vscale, font.thickness, &base);
    const int above = plain.height + font.thickness;
    // A margin of one stroke thickness on each side keeps the strokes from being cut at the
    // strip's edge.
    cv::Mat strip(above + base + font.thickness, plain.width + 2 * font.thickness, image.type(), cv::Scalar::all(0));
    cv::putText(strip, text, cv::Point(font.thickness, above), font.face, font.vscale, colour, font.thickness,
                cv::LINE_8);
    const int width = std::max(1, static_cast<int>(std::lround(strip.cols * font.hscale / font.vscale)));
    cv::Mat stretched;
    // Nearest-neighbour sampling blends no colours, so the background stays exactly zero and the
    // mask below stays sharp.
    cv::resize(strip, stretched, cv::Size(width, strip.rows), 0, 0, cv::INTER_NEAREST);
    // Moves left by the stretched margin and up by the baseline row, so that the text itself
    // starts at origin.
    const cv::Rect at(origin.x - static_cast<int>(std::lround(font.thickness * font.hscale / font.vscale)),
                      origin.y - above, stretched.cols, stretched.rows);
    const cv::Rect clip = at & cv::Rect(0, 0, image.cols, image.rows);
    if (clip.empty()) {
        return;
    }
    cv::Mat src = stretched(cv::Rect(clip.x - at.x, clip.y - at.y, clip.width, clip.height));
    cv::Mat mask;
    // The mask is the grey value, without alpha: pixels whose grey is 0 leave the image as it was.
    cv::cvtColor(src, mask, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    src.copyTo(image(clip), mask);
}

// Corners run clockwise from the top left: 1 top right, 2 bottom right, 3 bottom left, anything
// else top left. A box larger than the frame gives negative coordinates, which CompositeBox clips.
cv::Point OverlayBoxOrigin(int corner, int width, int height, int boxWidth, int boxHeight)
{
    switch (corner) {
    case 1: return {width - boxWidth, 0};
    case 2: return {width - boxWidth, height - boxHeight};
    case 3: return {0, height - boxHeight};
    default: return {0, 0};
    }
}

// Both images must have 4 bytes a pixel. The test is per byte, not per pixel: a box pixel (0, 255,
// 0, 255) over (90, 40, 10, 0) gives (90, 255, 10, 255), so the zero channels of a text colour let
// the frame through.
void CompositeBox(cv::Mat& frame, const cv::Mat& box, cv::Point origin)
{
    const cv::Rect at(origin, box.size());
    const cv::Rect clip = at & cv::Rect(0, 0, frame.cols, frame.rows);
    for (int y = clip.y; y < clip.y + clip.height; ++y) {
        uint8_t* d = frame.ptr<uint8_t>(y) + static_cast<size_t>(clip.x) * 4;
        // Where the box starts outside the frame, its hidden part is skipped: with at.x = -10
        // reading begins at box column 10.
        const uint8_t* s = box.ptr<uint8_t>(y - at.y) + static_cast<size_t>(clip.x - at.x) * 4;
        for (int b = 0; b < clip.width * 4; ++b) {
            if (s[b] != 0) {
                d[b] = s[b]; // max(d - 255, 0) + s
            }
        }
    }
}

// Counts only exact extremes of the whole 32-bit value: 0 is dark, and white counts only with a
// zero top byte. The limits are strict: with brightLimit 0.02, 6144 white pixels of 307200 are not
// yet too bright, 6145 are.
Exposure MeasureExposure(const uint32_t* pixels, size_t count, double darkLimit, double brightLimit)
{
    Exposure e;
    if (pixels == nullptr || count == 0) {
        return e;
    }
    size_t dark = 0, bright = 0;
    for (size_t i = 0; i < count; ++i) {
        dark += pixels[i] == 0 ? 1 : 0;
        bright += pixels[i] == 0x00FFFFFFu ? 1 : 0;
    }
    e.darkFraction = static_cast<double>(dark) / static_cast<double>(count);
    e.brightFraction = static_cast<double>(bright) / static_cast<double>(count);
    e.tooDark = e.darkFraction > darkLimit;
    e.tooBright = e.brightFraction > brightLimit;
    return e;
}

// Null when the board was found, so check before making a string of it. Too bright wins over too
// dark, and exposure over the corner count.
const char* BoardFeedbackText(bool found, int cornersFound, const Exposure& exposure)
{
    if (found) {
        return nullptr;
    }
    if (exposure.tooBright) {
        return "Too bright";
    }
    if (exposure.tooDark) {
        return "Too dark";
    }
    return cornersFound > 0 ? "Cannot find all corners" : "Wrong or part board";
}

// A camera with output kind 0 or 6 shows the recorded frame number; with other kinds it shows the
// shown number, and only if a label is set. Other sources always use the shown number.
std::string FrameOverlays::FrameNumberSuffix(const SourceEngine& e) const
{
    if (!e.frameNumberVisible) {
        return {};
    }
    char buf[32];
    if (e.sourceKind == kSourceCamera) {
        if (e.dataOutputKind == 0 || e.dataOutputKind == 6) {
            std::snprintf(buf, sizeof buf, " FN=%u", e.recordedFrameNumber);
            return buf;
        }
        if (e.frameNumberLabel.empty()) {
            return {};
        }
    }
    std::snprintf(buf, sizeof buf, " FN=%u", e.shownFrameNumber);
    return buf;
}

// Wraps the pixels without copying, so drawing into the result changes the frame itself. The
// header is one per thread: the next call on the same thread redirects an earlier pointer. Both
// targets take their size from the full frame.
cv::Mat* FrameOverlays::Target(SourceEngine& e, EngineFrameOverlays::Target target)
{
    static thread_local cv::Mat header;
    if (e.FullFrame() == nullptr) {
        return nullptr;
    }
    uint8_t* pixels = nullptr;
    if (target == kDisplayed) {
        pixels = e.WorkingFrame();
    } else if (e.Recorder() != nullptr) {
        pixels = e.Recorder()->RecordFrame();
    }
    if (pixels == nullptr) {
        return nullptr;
    }
    header = cv::Mat(e.FullFrame()->height, e.FullFrame()->width, CV_8UC4, pixels);
    return &header;
}

void FrameOverlays::DrawTimeCode(SourceEngine& e, EngineFrameOverlays::Target target)
{
    cv::Mat* frame = Target(e, target);
    const OverlayBoxes& b = e.Boxes();
    if (frame == nullptr || b.timeCodeWidth <= 0 || b.timeCodeHeight <= 0) {
        return;
    }
    // The time comes from the recorder for the displayed frame too; without a recorder it shows as
    // 0.
    const double time = e.Recorder() != nullptr ? e.Recorder()->FrameTime() : 0.0;
    const std::string text = FormatTimeCode(time, e.timeCodeFormat, FrameNumberSuffix(e));
    const bool medium = frame->cols > SmallLimit(e);
    const OverlayFont& font = medium ? kMediumFont : kSmallFont;
    cv::Mat box(b.timeCodeHeight, b.timeCodeWidth, CV_8UC4, cv::Scalar::all(0));
    const int x = medium ? (b.timeCodeWidth - StretchedTextSize(text, font).width) / 2 - 2 : 1;
    PutStretchedText(box, text, cv::Point(x, b.timeCodeHeight - 3), font, Colour(e.timeCodeColor));
    CompositeBox(*frame, box,
                 OverlayBoxOrigin(e.timeCodeCorner, frame->cols, frame->rows, b.timeCodeWidth, b.timeCodeHeight));
}

// Renders the name once for reuse. Without a box size or full frame it returns before touching the
// cached name.
void FrameOverlays::UpdateFileNameOverlay(SourceEngine& e)
{
    SourceOverlay& o = Of(e.sourceIndex);
    const OverlayBoxes& b = e.Boxes();
    if (b.fileNameWidth <= 0 || b.fileNameHeight <= 0 || e.FullFrame() == nullptr) {
        return;
    }
    o.fileName = o.recorderFileName;
    const OverlayFont& font = e.FullFrame()->width <= 376 ? kSmallFont : kMediumFont;
    const int textWidth = StretchedTextSize(o.fileName, font).width;
    const int x = (e.fileNameCorner == 1 || e.fileNameCorner == 2) ? b.fileNameWidth - textWidth - 2 : 2;
    o.fileNameBox = cv::Mat(b.fileNameHeight, b.fileNameWidth, CV_8UC4, cv::Scalar::all(0));
    PutStretchedText(o.fileNameBox, o.fileName, cv::Point(x, b.fileNameHeight - 3), font, Colour(e.fileNameColor));
}

void FrameOverlays::DrawFileName(SourceEngine& e, EngineFrameOverlays::Target target)
{
    SourceOverlay& o = Of(e.sourceIndex);
    EngineRecorder* rec = e.Recorder();
    if (rec != nullptr) {
        o.recorderFileName = rec->AviFileName();
    }
    const bool idle = rec == nullptr || (!rec->IsRecording() && !rec->IsPaused());
    // While recording or paused an existing box is kept even if the name changes; an empty box is
    // rendered in any state.
    if (o.fileNameBox.empty() || (o.recorderFileName != o.fileName && idle && !o.recorderFileName.empty())) {
        UpdateFileNameOverlay(e);
    }
    cv::Mat* frame = Target(e, target);
    const OverlayBoxes& b = e.Boxes();
    if (frame == nullptr || o.fileNameBox.empty()) {
        return;
    }
    const int w = frame->cols, h = frame->rows, fw = b.fileNameWidth, fh = b.fileNameHeight;
    const int tw = b.timeCodeWidth;
    // When both boxes share a corner, the name moves inward by the time code's width: frame 640,
    // name 200 and time code 150 put it at x = 290 on the right.
    const bool shared = e.timeCodeVisible && e.timeCodeCorner == e.fileNameCorner;
    cv::Point at;
    switch (e.fileNameCorner) {
    case 1: at = {w - fw - (shared ? tw : 0), 0}; break;
    case 2: at = {w - fw - (shared ? tw : 0), h - fh}; break;
    case 3: at = {shared ? tw : 0, h - fh}; break;
    default: at = {shared ? tw : 0, 0}; break;
    }
    CompositeBox(*frame, o.fileNameBox, at);
}

void FrameOverlays::DrawPhotometryClock(SourceEngine& e)
{
    cv::Mat* frame = Target(e, kDisplayed);
    const OverlayBoxes& b = e.Boxes();
    if (frame == nullptr || b.photoWidth <= 0 || b.photoHeight <= 0) {
        return;
    }
    const std::string text = FormatSeconds(Of(e.sourceIndex).photometrySeconds);
    const OverlayFont& font = frame->cols > SmallLimit(e) ? kPhotometryFont : kMediumFont;
    cv::Mat box(b.photoHeight, b.photoWidth, CV_8UC4, cv::Scalar::all(0));
    const cv::Size size = StretchedTextSize(text, font);
    // The y given is the baseline, so half the text height is added: box 100 and text 40 give 70,
    // with the text on rows 30 to 70.
    PutStretchedText(box, text, cv::Point((b.photoWidth - size.width) / 2, (b.photoHeight + size.height) / 2), font,
                     Colour(e.photoOverlayColor));
    CompositeBox(*frame, box, cv::Point((frame->cols - b.photoWidth) / 2, (frame->rows - b.photoHeight) / 2));
}

void FrameOverlays::PushLayer(SourceEngine& e)
{
    const cv::Mat& layer = e.Tools().Overlay();
    if (e.Renderer() != nullptr && !layer.empty()) {
        e.Renderer()->UploadOverlay(e.sourceIndex, layer.data, layer.cols, layer.rows);
    }
}

// Adds to what the layer holds, without clearing, and uploads it even when points is null. Points
// count y from the bottom: y = 100 in a 480-row layer is drawn at row 380.
void FrameOverlays::DrawBoardCorners(SourceEngine& e, const cv::Point2f* points, int count)
{
    if (e.Tools().Overlay().empty()) {
        return;
    }
    cv::Mat& layer = e.Tools().OverlayToDraw();
    for (int i = 0; points != nullptr && i < count; ++i) {
        cv::circle(layer,
                   cv::Point(static_cast<int>(std::lround(points[i].x)),
                             static_cast<int>(std::lround(layer.rows - points[i].y))),
                   4, cv::Scalar(0, 255, 0, 255), 2, cv::LINE_8);
    }
    PushLayer(e);
}

// Centres the text near the top, its upper edge about 10 rows down. It does not upload; callers
// follow with PushLayer.
void FrameOverlays::WriteLayerText(SourceEngine& e, const std::string& text)
{
    cv::Mat& layer = e.Tools().OverlayToDraw();
    const cv::Size size = StretchedTextSize(text, kLargeFont);
    PutStretchedText(layer, text, cv::Point((layer.cols - size.width) / 2 - 2, size.height + 10), kLargeFont,
                     Colour(e.timeCodeColor));
}

// Clearing comes first, since the corners are drawn over whatever the layer holds. A board not
// found also gets a reason in text, which needs a second upload because DrawBoardCorners has
// already sent the layer.
void FrameOverlays::DrawBoardResult(SourceEngine& e, const cv::Point2f* points, int count, bool found)
{
    if (e.Tools().Overlay().empty() || e.FullFrame() == nullptr) {
        return;
    }
    e.Tools().ClearOverlay();
    DrawBoardCorners(e, points, count);
    if (found) {
        return;
    }
    const size_t pixels = static_cast<size_t>(e.FullFrame()->width) * static_cast<size_t>(e.FullFrame()->height);
    Exposure& ex = exposure_[static_cast<size_t>(std::clamp(e.sourceIndex, 0, kMaxSources - 1))];
    ex = MeasureExposure(reinterpret_cast<const uint32_t*>(e.WorkingFrame()), pixels, 0.5, 0.02);
    WriteLayerText(e, BoardFeedbackText(found, count, ex));
    PushLayer(e);
}

// The layer is not cleared, so corners drawn before stay visible under the text.
void FrameOverlays::DrawLowAccuracy(SourceEngine& e)
{
    if (e.Tools().Overlay().empty()) {
        return;
    }
    WriteLayerText(e, "Low accuracy");
    PushLayer(e);
}

} // namespace kst
