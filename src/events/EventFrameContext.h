#pragma once
#include <cstdint>

#include "events/EventInputs.h"
#include "platform/PostedMessages.h"

namespace kst {

class DigitalOutputs;
class KST_EventGlobal;

// Message posted when a zone-sequence attempt is abandoned: wParam event index, lParam source index.
constexpr uint32_t kMsgSequenceAttemptEnded = platform::kWmUser + 7;

// Where animated events draw their direction lines: the source's tracking overlay. The arrow runs
// from (x1, y1) to its head at (x2, y2); colour is red | green << 8 | blue << 16.
class EventOverlay {
public:
    virtual ~EventOverlay() = default;
    virtual void DrawArrow(float x1, float y1, float x2, float y2, uint32_t colour, int headSize) = 0;
};

// What the frame step of one source tells the event evaluation about the frame and the source.
// The pointers are the engine's; null zones or photometry mean "none".
struct EventFrameContext {
    int sourceIndex = 0;
    int sourceKind = 0; // -1 none, 0 video file, 1 camera
    bool armed = false; // armed for remote recording
    bool recordingActive = false;
    int dataOutputKind = 0;
    int frameRate = 0; // the engine's integer frame rate
    int trackingMode = 0; // 1 object contour, 2 LEDs, 3 and 4 colour markers
    bool useCalibration = false;
    double meanScale = 1.0; // calibrated units per pixel
    double frameTime = 0.0; // seconds, the frame being processed
    const EventFrameObjects* objects = nullptr;
    const EventZoneQuery* zones = nullptr;
    const EventPhotometryQuery* photometry = nullptr;
    DigitalOutputs* outputs = nullptr;          // null: the process-wide lines
    const KST_EventGlobal* global = nullptr;    // null: the process-wide settings
    platform::ReceiverId notifyWindow = 0;      // the main window (0: nobody)
    EventOverlay* overlay = nullptr;            // null: nothing is drawn
};

} // namespace kst
