#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "foundation/CvIncludes.h"
#include "engine/EngineInterfaces.h"
#include "engine/SourceSlots.h"

namespace kst {

// A Hershey font with separate horizontal and vertical scales.
struct OverlayFont {
    int face;
    double hscale, vscale;
    int thickness;
};
extern const OverlayFont kSmallFont, kMediumFont, kLargeFont, kPhotometryFont;

// "hh:mm:ss", two digits each (more for hours past 99).
std::string FormatSeconds(int seconds);
// Format 1 "hh:mm:ss.mmm suffix", format 0 seconds with six decimals followed by the suffix.
std::string FormatTimeCode(double seconds, int format, const std::string& suffix);

// Text at the vertical scale, stretched horizontally to the horizontal scale.
cv::Size StretchedTextSize(const std::string& text, const OverlayFont& font, int* baseline = nullptr);
// origin: left end of the baseline. Writes only inside image.
void PutStretchedText(cv::Mat& image, const std::string& text, cv::Point origin, const OverlayFont& font,
                      const cv::Scalar& colour);

// Top-left of a box in corner 0 top left, 1 top right, 2 bottom right, 3 bottom left.
cv::Point OverlayBoxOrigin(int corner, int width, int height, int boxWidth, int boxHeight);
// Where a box byte is non-zero the frame byte becomes max(frame - 255, 0) + box, saturating; both
// 4 bytes per pixel; clipped to the frame.
void CompositeBox(cv::Mat& frame, const cv::Mat& box, cv::Point origin);

struct Exposure {
    double darkFraction = 0.0, brightFraction = 0.0;
    bool tooDark = false, tooBright = false;
};
Exposure MeasureExposure(const uint32_t* pixels, size_t count, double darkLimit, double brightLimit);
// The board feedback: nullptr when the board was found, else "Too bright" before "Too dark" before
// "Cannot find all corners" (some found) or "Wrong or part board" (none).
const char* BoardFeedbackText(bool found, int cornersFound, const Exposure& exposure);

// The time code, file name and photometry clock burnt into the displayed and the recorded frame,
// and the calibration board feedback on the drawing layer. Runs under the engine lock of the source.
class FrameOverlays final : public EngineFrameOverlays {
public:
    struct SourceOverlay {
        int photometrySeconds = 0;
        std::string recorderFileName; // the recorder's file name as last read
        std::string fileName;          // the name rendered
        cv::Mat fileNameBox;
    };
    SourceOverlay& Of(int source) { return sources_[static_cast<size_t>(std::clamp(source, 0, kMaxSources - 1))]; }

    void DrawTimeCode(SourceEngine& engine, Target target) override;
    void DrawFileName(SourceEngine& engine, Target target) override;
    void DrawPhotometryClock(SourceEngine& engine) override;
    void UpdateFileNameOverlay(SourceEngine& engine);
    // The suffix " FN=n" for the engine, or empty.
    std::string FrameNumberSuffix(const SourceEngine& engine) const;

    // Calibration board feedback on the engine's drawing layer (4 bytes per pixel).
    void DrawBoardCorners(SourceEngine& engine, const cv::Point2f* points, int count);
    void DrawBoardResult(SourceEngine& engine, const cv::Point2f* points, int count, bool found);
    void DrawLowAccuracy(SourceEngine& engine);
    const Exposure& LastExposure(int source) const { return exposure_[static_cast<size_t>(source)]; }

private:
    cv::Mat* Target(SourceEngine& engine, Target target);
    void WriteLayerText(SourceEngine& engine, const std::string& text);
    void PushLayer(SourceEngine& engine);

    std::array<SourceOverlay, kMaxSources> sources_;
    std::array<Exposure, kMaxSources> exposure_{};
};

} // namespace kst
