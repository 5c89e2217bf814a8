#pragma once
#include <memory>

#include "engine/EngineInterfaces.h"
#include "recording/DynValueBuffer.h"

namespace kst {

class SourceEngine;

// The engine's per-frame side data over DynValueBuffer. A rebuild also hands the layout to the
// source's recorder (its description blob and the per-frame data slots); each stored frame goes
// into the recorder's current ring slot.
class SideDataLink final : public EngineSideData {
public:
    explicit SideDataLink(SourceEngine& engine) : engine_(engine) {}

    void Rebuild(int objectCount, bool motion, const int* headerIds, int headerCount) override;
    void SetTimestamp(double time) override { buffer_.SetTimestamp(time); }
    void SetFrameNumber(uint32_t frame) override { buffer_.SetFrameNumber(static_cast<int>(frame)); }
    void SetObject(int index, float x, float y) override { buffer_.SetObjectCoords({x, y}, index); }
    void SetMotion(float value) override;
    void SetEventEntry(int headerId, int index, bool active, double value, double measure) override;
    void StoreFrame() override;

    const DynValueBuffer& Buffer() const { return buffer_; }
    // Frames stored into a recorder slot, and those that found no slot of the right size.
    int StoredFrames() const { return stored_; }
    int UnstoredFrames() const { return unstored_; }

private:
    SourceEngine& engine_;
    DynValueBuffer buffer_;
    int stored_ = 0;
    int unstored_ = 0;
};

class SideDataLinkFactory final : public EngineSideDataFactory {
public:
    std::unique_ptr<EngineSideData> CreateSideData(SourceEngine& engine) override
    {
        return std::make_unique<SideDataLink>(engine);
    }
};

} // namespace kst
