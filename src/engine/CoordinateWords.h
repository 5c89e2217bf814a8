#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kst {

class AccesBoard;
class EventWordQueue;

// Tags of the 16-bit coordinate words: the tag sits in bits 10-14, the value in bits 0-9.
constexpr uint16_t kBodyXTag = 0x4000;
constexpr uint16_t kBodyYTag = 0x4400;
constexpr uint16_t kMotionTag = 0x5000;
constexpr uint16_t kCoordinateValueMask = 0x03FF;
// Three output slots exist for LEDs and markers; the selection refuses a fourth object.
constexpr int kMaxCoordinateSlots = 3;

// Tag pair of output slot 0..2 (x tag, y tag); {0, 0} for any other slot.
struct CoordinateTags {
    uint16_t x;
    uint16_t y;
};
CoordinateTags CoordinateSlotTags(int slot);

// Whether one more object may be selected for coordinate output when `selected` already are.
bool CanSelectForCoordinateOutput(int selected);

// 1023 / (width - 1) in single precision; 0 for frames narrower than two pixels.
float CoordinateScale(int width);

// The 10-bit values of a position (x, y in frame pixels, y downwards): trunc(v x 1023 / (width - 1))
// computed in double precision (the last column gives 1023), unscaled for square frames; y counted
// from the bottom. Values outside 0..1023 (tall or wide
// square frames) are held at the nearest end so they never spill into the tag bits.
struct CoordinateValues {
    uint16_t x;
    uint16_t y;
};
CoordinateValues ComputeCoordinateValues(bool found, float x, float y, int width, int height);

// One tracked object as the tracker leaves it.
struct CoordinateObject {
    bool found = false;
    float x = 0.0f;
    float y = 0.0f;
    bool send = false; // selected for output to the acquisition system
};

// What the engine hands over after the tracker of a frame.
struct CoordinateFrame {
    int width = 0;
    int height = 0;
    bool body = false;                        // object-contour mode: objects[0] is the body
    std::span<const CoordinateObject> objects; // active LEDs or markers in order, or the body
    bool motionOn = false;                    // object contour: the motion measure is on
    uint16_t motion = 0;
    bool sendMotion = false;
};

struct CoordinateContext {
    int sourceIndex = 0;
    int dataOutputKind = 0;
    bool cameraSource = false;
    bool armed = false;     // armed for remote control
    bool recording = false; // the recorder records
    int sendingCoords = 0;  // 0 off, 1 on, 3 only while not armed or while recording
    double frameTime = 0.0; // the recorder's time of the frame, seconds
};

// The recorder's per-frame value list.
struct CoordinateValueList {
    std::vector<uint16_t> words;
    std::vector<float> floats;
};

// Builds the frame's coordinate words and values: appends them to the recorder's list and, for
// source 0 of a camera, adds the tagged words to the queue or sends them at once.
void BuildCoordinateWords(const CoordinateFrame& frame, const CoordinateContext& ctx, CoordinateValueList& list,
                          EventWordQueue* queue);

struct CoordinateDelivery {
    bool trackingMode = false;   // the source tracks (any tracking mode)
    bool writesThisFrame = false; // the recorder writes this frame
};

// Writes one side-file line of words; null when the text side file is not open.
using SideLineWriter = std::function<void(std::span<const uint16_t> words)>;

// After tracking, data-output kind 0: hands the list to the board when sending is on, writes the
// side-file line with the words masked to 10 bits, empties the list.
void DeliverWordsToBoard(const CoordinateContext& ctx, const CoordinateDelivery& delivery, CoordinateValueList& list,
                         AccesBoard* board, const SideLineWriter& writeLine);

// After tracking, kinds 1 to 4: writes the side-file line, empties the list, then closes the
// queue's slot for the frame and flushes when the acquisition side's time zero has come.
void DeliverWordsToQueue(const CoordinateContext& ctx, const CoordinateDelivery& delivery, CoordinateValueList& list,
                         EventWordQueue* queue, const SideLineWriter& writeLine);

} // namespace kst
