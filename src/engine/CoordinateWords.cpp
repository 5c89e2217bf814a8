/*
 * Turns tracked positions into 10-bit numbers, adds the tags that tell the words apart and passes
 * them to the recorder's list, the event queue or the board. BuildCoordinateWords runs first for a
 * frame and fills the list and, depending on the output kind, the queue. One of the two Deliver
 * functions follows and empties the list; without it the values of one frame would run into the
 * next. No state is kept here: it lives in the caller's list and queue.
 */
#include "engine/CoordinateWords.h"

#include <cmath>

#include "equipment/AccesBoard.h"
#include "equipment/EventWordQueue.h"

namespace kst {

// The tags rise in steps of 0x400, so the ten value bits under them are zero and a value can be
// ORed in: slot 1 with x = 512 gives 0x5C00 | 0x0200 = 0x5E00.
CoordinateTags CoordinateSlotTags(int slot) {
    switch (slot) {
    case 0: return {0x5400, 0x5800};
    case 1: return {0x5C00, 0x6000};
    case 2: return {0x6400, 0x6800};
    default: return {0, 0};
    }
}

bool CanSelectForCoordinateOutput(int selected) {
    return selected < kMaxCoordinateSlots;
}

float CoordinateScale(int width) {
    if (width < 2) {
        return 0.0f;
    }
    return 1023.0f / static_cast<float>(width - 1);
}

namespace {

uint16_t ToTenBits(float v) {
    if (!(v > 0.0f)) {
        return 0; // negative and NaN
    }
    if (v >= 1023.0f) {
        return 1023;
    }
    return static_cast<uint16_t>(v);
}

bool IsTaggedKind(int kind) {
    return kind == 0 || kind == 1 || kind == 3;
}

bool IsWordKind(int kind) {
    return kind >= 1 && kind <= 4;
}

bool IsFloatKind(int kind) {
    return kind == 5 || kind == 6;
}

bool SendsCoordinates(const CoordinateContext& ctx) {
    return ctx.sourceIndex == 0 && ctx.cameraSource && IsTaggedKind(ctx.dataOutputKind);
}

// Batch path: the words wait in the queue's slot of the frame.
bool Batching(const CoordinateContext& ctx, const EventWordQueue& queue) {
    return ctx.cameraSource && ctx.armed && ctx.recording && queue.GetWordsPerSlot() > 0;
}

// Needs an unarmed context where Batching needs an armed one, so a word is never both queued and
// sent. When neither holds, route drops the tagged words.
bool SendingDirect(const CoordinateContext& ctx, const EventWordQueue& queue) {
    return queue.IsSendNow() && ctx.sendingCoords == 1 && !ctx.armed;
}

} // namespace

CoordinateValues ComputeCoordinateValues(bool found, float x, float y, int width, int height) {
    if (!found) {
        return {0, 0};
    }
    // Row 0 gives the full height: in a 1024 x 1024 frame that is 1024, which ToTenBits holds at
    // 1023.
    const float up = static_cast<float>(height) - y;
    if (width == height) {
        return {ToTenBits(std::trunc(x)), ToTenBits(std::trunc(up))};
    }
    // x * 1023 / (width - 1) in double precision: the last column gives exactly 1023, where a
    // single-precision scale factor would give 1022.99994 and truncate to 1022.
    const double span = width > 1 ? static_cast<double>(width - 1) : 0.0;
    if (span <= 0.0) {
        return {0, 0};
    }
    // Both axes use the width's factor, which keeps the proportions: at 640 x 480, x = 320 becomes
    // 512 and y = 0 becomes 480 * 1023 / 639, cut to 768.
    auto scaled = [span](float v) { return static_cast<float>(std::trunc(static_cast<double>(v) * 1023.0 / span)); };
    return {ToTenBits(scaled(x)), ToTenBits(scaled(up))};
}

void BuildCoordinateWords(const CoordinateFrame& frame, const CoordinateContext& ctx, CoordinateValueList& list,
                          EventWordQueue* queue) {
    const int kind = ctx.dataOutputKind;
    const bool tagged = SendsCoordinates(ctx);
    bool positionSentDirect = false;

    // Routes one pair (or the motion word) of tagged words: the recorder's list for kind 0, the queue
    // for kinds 1 and 3.
    auto route = [&](const uint16_t* words, int n, bool newTime) {
        if (kind == 0) {
            list.words.insert(list.words.end(), words, words + n);
            return false;
        }
        if (queue == nullptr) {
            return false;
        }
        if (Batching(ctx, *queue)) {
            for (int i = 0; i < n; ++i) {
                queue->AddWord(words[i]);
            }
            return false;
        }
        if (SendingDirect(ctx, *queue)) {
            if (newTime) {
                queue->SetCurrentTime(ctx.frameTime);
            }
            for (int i = 0; i < n; ++i) {
                queue->SendWord(words[i]);
            }
            return true;
        }
        return false;
    };

    // Counts selected objects, not list positions: with objects 0 and 2 selected, they take slots
    // 0 and 1. A selected object that was lost still takes its slot and sends zeros, so the tags
    // of the later ones do not shift.
    int sentCount = 0;
    for (const CoordinateObject& o : frame.objects) {
        if (IsFloatKind(kind)) {
            list.floats.push_back(o.found ? o.x : -1.0f);
            list.floats.push_back(o.found ? static_cast<float>(frame.height) - o.y : -1.0f);
        }
        const CoordinateValues v = ComputeCoordinateValues(o.found, o.x, o.y, frame.width, frame.height);
        if (IsWordKind(kind)) {
            list.words.push_back(v.x);
            list.words.push_back(v.y);
        }
        if (!tagged || !o.send) {
            continue;
        }
        CoordinateTags tags{kBodyXTag, kBodyYTag};
        if (!frame.body) {
            tags = CoordinateSlotTags(sentCount);
            ++sentCount;
            if (sentCount > kMaxCoordinateSlots) {
                continue; // no slot is left: an untagged word would read as another word type
            }
        }
        const uint16_t pair[2] = {static_cast<uint16_t>(v.x | tags.x), static_cast<uint16_t>(v.y | tags.y)};
        // route stands first on purpose: the other way round, the short circuit would skip each
        // pair after one that was sent directly.
        positionSentDirect = route(pair, 2, true) || positionSentDirect;
    }

    if (frame.body && frame.motionOn) {
        if (IsWordKind(kind)) {
            list.words.push_back(frame.motion);
        } else if (IsFloatKind(kind)) {
            list.floats.push_back(static_cast<float>(frame.motion));
        }
        if (tagged && frame.sendMotion) {
            // Only the tagged word is capped, not the plain value listed above. A motion of 3000
            // goes out as 0x5000 | 0x03FF = 0x53FF.
            const uint16_t value = frame.motion > kCoordinateValueMask ? kCoordinateValueMask : frame.motion;
            const uint16_t word = static_cast<uint16_t>(value | kMotionTag);
            route(&word, 1, !positionSentDirect);
        }
    }
}

void DeliverWordsToBoard(const CoordinateContext& ctx, const CoordinateDelivery& delivery, CoordinateValueList& list,
                         AccesBoard* board, const SideLineWriter& writeLine) {
    if (ctx.sourceIndex == 0 && ctx.cameraSource && delivery.trackingMode && board != nullptr) {
        // Mode 3 holds the words back only while armed without recording.
        const bool on = ctx.sendingCoords == 1 || (ctx.sendingCoords == 3 && (!ctx.armed || ctx.recording));
        if (on) {
            board->SetOutputWords(static_cast<int>(list.words.size()), list.words.data());
        }
    }
    if (delivery.writesThisFrame && writeLine) {
        // Masks a copy, so the caller's list keeps its tags until it is emptied: 0x5E00 is written
        // as 512.
        std::vector<uint16_t> masked(list.words);
        for (uint16_t& w : masked) {
            w &= kCoordinateValueMask;
        }
        writeLine(masked);
    }
    list.words.clear();
    list.floats.clear();
}

void DeliverWordsToQueue(const CoordinateContext& ctx, const CoordinateDelivery& delivery, CoordinateValueList& list,
                         EventWordQueue* queue, const SideLineWriter& writeLine) {
    if (delivery.writesThisFrame && writeLine) {
        writeLine(list.words);
    }
    // Emptied before the early return, so that a source which sends nothing does not pile up
    // values frame after frame.
    list.words.clear();
    list.floats.clear();
    if (queue == nullptr || ctx.sourceIndex != 0 || !ctx.cameraSource || !delivery.trackingMode) {
        return;
    }
    // The same condition as Batching, with the camera checked above. BuildCoordinateWords filled
    // the slot under it, so the two must change together or words would end up in another frame's
    // slot.
    if (ctx.armed && ctx.recording && queue->GetWordsPerSlot() > 0) {
        queue->SetSlotTime(ctx.frameTime);
        queue->NextSlot();
        if (queue->IsSendNow()) {
            queue->Flush();
        }
    }
}

} // namespace kst
