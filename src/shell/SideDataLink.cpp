/*
 * Collects the side data of one video frame and copies it into the slot the source's recorder
 * offers for that frame. Rebuild decides which entries the buffer holds and gives the recorder the
 * matching description and size; the setters then write values into those entries. StoreFrame
 * copies the buffer out and counts the outcome.
 */
#include "shell/SideDataLink.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/SourceEngine.h"

namespace kst {

void SideDataLink::Rebuild(int objectCount, bool motion, const int* headerIds, int headerCount)
{
    buffer_.Reset();
    buffer_.AddTimestampEntry();
    buffer_.AddFrameNumberEntry();
    if (objectCount > 0) {
        buffer_.AddObjectEntries(objectCount);
    }
    if (motion) {
        buffer_.AddMotionMeasureEntry();
    }
    for (int i = 0; headerIds != nullptr && i < headerCount; ++i) {
        buffer_.AddEvent2header(headerIds[i]);
    }
    // The header and size handed to the recorder are read from the finished buffer, so this
    // follows the last added entry.
    buffer_.MakeBuffers4DynValues();
    if (EngineRecorder* rec = engine_.Recorder()) {
        (void)rec->SetFrameDataLayout(buffer_.BuildHeader(), static_cast<size_t>(buffer_.GetBufferSize()));
    }
}

void SideDataLink::SetMotion(float value)
{
    // Rounded and held to 0..65535 so the cast cannot wrap: 12.6 becomes 13, -3 becomes 0, 70000
    // becomes 65535.
    buffer_.SetMotionMeasure(static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 65535L)));
}

void SideDataLink::SetEventEntry(int headerId, int index, bool active, double value, double measure)
{
    DynEventEntry e;
    e.state = active ? 1 : 0;
    // Speed and angle put the measure before the value; the two comb kinds carry nothing but the
    // state.
    switch (headerId) {
    case DynValueBuffer::kSpeedEvent:
    case DynValueBuffer::kAngleEvent:
        e.first = static_cast<float>(measure);
        e.second = static_cast<float>(value);
        break;
    case DynValueBuffer::kPhotometryEvent:
        e.first = static_cast<float>(measure);
        break;
    case DynValueBuffer::kZoneEvent:
    case DynValueBuffer::kHeadingEvent:
        e.first = static_cast<float>(value);
        break;
    default:
        break;
    }
    switch (headerId) {
    case DynValueBuffer::kZoneEvent: buffer_.SetZoneEventEntry(e, index); break;
    case DynValueBuffer::kSpeedEvent: buffer_.SetSpeedEventEntry(e, index); break;
    case DynValueBuffer::kAngleEvent: buffer_.SetAngleEventEntry(e, index); break;
    case DynValueBuffer::kGlobalComb: buffer_.SetGlobalCombEntry(e, index); break;
    case DynValueBuffer::kHeadingEvent: buffer_.SetHeadingEventEntry(e, index); break;
    case DynValueBuffer::kPhotometryEvent: buffer_.SetPhotometryEventEntry(e, index); break;
    case DynValueBuffer::kSourceComb: buffer_.SetSourceCombEntry(e, index); break;
    default: break;
    }
}

void SideDataLink::StoreFrame()
{
    EngineRecorder* rec = engine_.Recorder();
    uint8_t* slot = rec != nullptr ? rec->CurrentFrameData() : nullptr;
    // No recorder, no slot and a refused copy all count as unstored.
    if (slot != nullptr && buffer_.StoreFrame(std::span<uint8_t>(slot, rec->FrameDataSize()))) {
        ++stored_;
    } else {
        ++unstored_;
    }
}

} // namespace kst
