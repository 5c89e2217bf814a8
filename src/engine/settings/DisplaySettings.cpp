// Display, output and recording settings of a source. Keys: the visualisation record's are quoted
// in VisualizStruct.h; the others in settings/SettingsKeys.h beside their accessor's name.
#include <algorithm>

#include "engine/SourceEngine.h"
#include "engine/settings/RecorderBitRate.h"
#include "engine/VisualizStruct.h"
#include "engine/camera/Camera.h"
#include "equipment/DigitalOutputs.h"

namespace kst {

namespace {
uint8_t NonZero(uint8_t v) { return v == 0 ? 1 : v; }
} // namespace

#define KST_VIS_FLAG(Getter, Setter, field)                                                                            \
    bool SourceEngine::Getter() const { return VisualizRecord(sourceIndex).field; }                                   \
    void SourceEngine::Setter(bool on) { VisualizRecord(sourceIndex).field = on; }
#define KST_VIS_INT(Getter, Setter, field)                                                                             \
    int SourceEngine::Getter() const { return VisualizRecord(sourceIndex).field; }                                    \
    void SourceEngine::Setter(int v) { VisualizRecord(sourceIndex).field = v; }

KST_VIS_FLAG(GetShowTrackingWindow, SetShowTrackingWindow, showTrackingWindow)      // "//Show tracking wnd"
KST_VIS_FLAG(GetConnectTrackPoints, SetConnectTrackPoints, connectTrackPoints)      // "//Show track"
KST_VIS_FLAG(GetShowTrackPoints, SetShowTrackPoints, showTrackPoints)               // "//Show points of track"
KST_VIS_FLAG(GetShowWholeTrack, SetShowWholeTrack, showWholeTrack)                  // "//Show whole track"
KST_VIS_FLAG(GetColorTrackByZone, SetColorTrackByZone, colorTrackByZone)            // "//Color track by zone"
KST_VIS_FLAG(GetShowCG, SetShowCG, showCG)                                          // "//Show cent. grav."
KST_VIS_FLAG(GetShowContour, SetShowContour, showContour)                           // "//Show contour"
KST_VIS_FLAG(GetFillContour, SetFillContour, fillContour)                           // "//Fill contour"
KST_VIS_FLAG(GetFillAllContours, SetFillAllContours, fillAllContours)               // "//Fill all contours"
KST_VIS_FLAG(GetFillAllContoursSaved, SetFillAllContoursSaved, fillAllContoursSaved)
KST_VIS_FLAG(GetShowNose, SetShowNose, showNose)                                    // "//Show nose"
KST_VIS_FLAG(GetShowTail, SetShowTail, showTail)                                    // "//Show tail"
KST_VIS_INT(GetCGShape, SetCGShape, cgMarkShape)                                    // "//Cent. grav. shape"
KST_VIS_INT(GetCGSize, SetCGSize, cgMarkSize)                                       // "//Cent. grav. size"
KST_VIS_INT(GetNoseTailPointSize, SetNoseTailPointSize, noseTailSize)               // "//Size of nose and tail point "

#undef KST_VIS_FLAG
#undef KST_VIS_INT

// "//Color of tracking wnd": the whole body's window takes the colour too.
void SourceEngine::GetTrackingWindowColor(uint8_t& r, uint8_t& g, uint8_t& b) const
{
    VisualizRecord(sourceIndex).GetTrackingWindowColor(r, g, b);
}
void SourceEngine::SetTrackingWindowColor(uint8_t r, uint8_t g, uint8_t b)
{
    VisualizRecord(sourceIndex).SetTrackingWindowColor(r, g, b);
    if (objects_) {
        objects_->body.windowColor = VisualizRecord(sourceIndex).trackingWindowColor;
    }
}

// "//Color to fill all found contours"
void SourceEngine::GetFillAllColor(uint8_t& r, uint8_t& g, uint8_t& b) const
{
    VisualizRecord(sourceIndex).GetFillAllColor(r, g, b);
}
void SourceEngine::SetFillAllColor(uint8_t r, uint8_t g, uint8_t b) { VisualizRecord(sourceIndex).SetFillAllColor(r, g, b); }

// "//Number of track points to show when part of trajectory": without a tracked object that draws
// a track, the count takes effect at once (otherwise the track drawing applies it).
int SourceEngine::GetTrackPointsToShow() const { return VisualizRecord(sourceIndex).trackPointsToShow; }
int SourceEngine::GetEffectiveTrackPoints() const { return VisualizRecord(sourceIndex).trackPointsInEffect; }
void SourceEngine::SetTrackPointsToShow(int n)
{
    KST_VisualizStruct& v = VisualizRecord(sourceIndex);
    v.trackPointsToShow = n;
    const bool nothingDrawn = trackingMode == kTrackNone || (trackingMode == kTrackLEDs && GetLEDCount() == 0) ||
                              (IsMarkerMode() && GetMarkerCount() == 0);
    if (nothingDrawn) {
        v.trackPointsInEffect = n;
    }
}

// "//Timecode color", "//Filename color": stored blue, green, red, alpha with no zero component.
void SourceEngine::GetTimecodeColor(uint8_t& r, uint8_t& g, uint8_t& b) const
{
    b = timeCodeColor[0];
    g = timeCodeColor[1];
    r = timeCodeColor[2];
}
void SourceEngine::SetTimecodeColor(uint8_t r, uint8_t g, uint8_t b)
{
    timeCodeColor = {NonZero(b), NonZero(g), NonZero(r), 255};
}
void SourceEngine::GetFileNameColor(uint8_t& r, uint8_t& g, uint8_t& b) const
{
    b = fileNameColor[0];
    g = fileNameColor[1];
    r = fileNameColor[2];
}
void SourceEngine::SetFileNameColor(uint8_t r, uint8_t g, uint8_t b)
{
    fileNameColor = {NonZero(b), NonZero(g), NonZero(r), 255};
}

void SourceEngine::ResetOverlays()
{
    VisualizRecord(sourceIndex).SetDefaults();
    timeCodeVisible = false;
    timeCodeCorner = 0;
    timeCodeFormat = 0;
    timeCodeColor = {1, 255, 1, 255};
    frameNumberVisible = false;
    fileNameVisible = false;
    fileNameCorner = 0;
    fileNameColor = timeCodeColor;
    photoOverlayVisible = false;
    SetResultsInImage(false);
}

// "//Output sync pulse", "//N frames between sync output pulses", "//Output record level"
void SourceEngine::SetOutputSyncPulse(bool on)
{
    syncOn = on;
    syncEntry.pulse = on;
}

void SourceEngine::SetSyncPulseInterval(int frames)
{
    syncInterval = frames;
    syncEntry.interval = frames;
    syncEntry.intervalCopy = frames;
}

void SourceEngine::SetOutputRecordLevel(bool on)
{
    outputRecordLevel = on;
    syncEntry.recordLevel = on;
}

void SourceEngine::SetSyncDefaults2()
{
    syncAltOn = false;
    syncAltOn2 = false;
    syncInterval2 = 10;
}

void SourceEngine::SetDefaultOutputs()
{
    SetOutputSyncPulse(true);
    SetOutputRecordLevel(true);
    SetSyncPulseInterval(9);
}

int64_t MpegQualityBitRate(int64_t quality)
{
    if (quality < 0) {
        return 0;
    }
    if (quality > kMaxRecorderBitRate / kBitRatePerQuality) {
        return kMaxRecorderBitRate;
    }
    return std::min(quality * kBitRatePerQuality, kMaxRecorderBitRate);
}

// "//MPEG quality": 500,000 bits per second a step, at most 5,000,000.
void SourceEngine::SetMpegQuality(int quality)
{
    compressionQuality = quality;
    recorderBitRate = static_cast<int>(MpegQualityBitRate(quality));
    if (recorder_) {
        recorder_->SetBitRate(recorderBitRate);
    }
}

void SourceEngine::SetDefaultCompression()
{
    compressionQuality = 4;
    recorderBitRate = 2000000;
}

// The recorder keeps one frame in (divisor + 1) of a 30 frames-per-second stream; a rate above 30
// keeps every frame instead of a negative divisor, and a rate of 0 changes nothing.
void SourceEngine::SetRecorderFrameRate(int rate)
{
    if (rate <= 0) {
        return;
    }
    recorderFrameRate = rate;
    frameDivisor = std::max(0, 30 / rate - 1);
    if (recorder_) {
        recorder_->SetRecordingFrameRate(recorderFrameRate, frameDivisor);
    }
}

void SourceEngine::SetupDataChannels()
{
    channels = DataChannels{};
    switch (trackingMode) {
    case kTrackBody:
        channels.objectKind = 3;
        channels.channel[0] = true;
        channels.count = 1;
        channels.motion = bodyMotionMeasure;
        break;
    case kTrackLEDs:
        channels.objectKind = 1;
        for (int k = 0; k < KST_OneRat::kLedCount; ++k) {
            if (IsLEDActive(k)) {
                channels.channel[k] = true;
                ++channels.count;
            }
        }
        break;
    case kTrackMarkers:
    case kTrackMarkersExt:
        channels.objectKind = 2;
        for (int k = 0; k < KST_OneRat::kMarkerCount; ++k) {
            if (IsMarkerActive(k)) {
                channels.channel[k] = true;
                ++channels.count;
            }
        }
        break;
    default:
        break;
    }
    if (recorder_) {
        recorder_->SetDataChannels(channels.objectKind, channels.count, channels.motion, channels.channel);
    }
}

void SourceEngine::SetRunFlag(bool on)
{
    armed = on;
    notRunningMarker.store(!on);
}

void SourceEngine::SetOutputLineMode(int line, int mode)
{
    if (line < 0 || line >= DigitalOutputs::kOutputLineCount) {
        return;
    }
    DigitalOutputs& out = eventSet_ ? eventSet_->GetOutputs() : DigitalOutputs::Instance();
    out.SetLineMode(line, mode);
}

void SourceEngine::StoreCopyDataValues(int value, uint8_t byte)
{
    if (Cameras().GetMasterSource() == sourceIndex) {
        copyDataValue.store(value);
        copyDataByte.store(byte);
    }
}

} // namespace kst
