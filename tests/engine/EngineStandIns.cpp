#include "EngineStandIns.h"

#include <algorithm>

namespace kst::test {

bool Trace::Has(const std::string& s) const { return IndexOf(s) >= 0; }

int Trace::IndexOf(const std::string& s) const
{
    auto it = std::find(calls.begin(), calls.end(), s);
    return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
}

namespace {

class StandInSideData final : public EngineSideData {
public:
    explicit StandInSideData(Trace& t) : trace(t) {}
    void Rebuild(int objects, bool, const int*, int headers) override
    {
        // Objects and headers go into the text, so 2 objects and 3 headers give "side.Rebuild2_3".
        trace.Add("side.Rebuild" + std::to_string(objects) + "_" + std::to_string(headers));
    }
    void SetTimestamp(double) override { trace.Add("side.Timestamp"); }
    void SetFrameNumber(uint32_t) override { trace.Add("side.FrameNumber"); }
    void SetObject(int i, float x, float y) override
    {
        // Positions are cut to whole numbers: object 1 at 12.7, 5.2 is logged as
        // "side.Object1=12,5".
        trace.Add("side.Object" + std::to_string(i) + "=" + std::to_string(static_cast<int>(x)) + "," +
                  std::to_string(static_cast<int>(y)));
    }
    void SetMotion(float) override { trace.Add("side.Motion"); }
    void SetEventEntry(int header, int index, bool active, double, double) override
    {
        trace.Add("side.Event" + std::to_string(header) + "_" + std::to_string(index) + (active ? "on" : "off"));
    }
    void StoreFrame() override { trace.Add("side.Store"); }
    Trace& trace;
};

} // namespace

StandInWorld::StandInWorld()
{
    EngineServices& s = Services();
    s = EngineServices{};
    s.recorders = this;
    s.trackers = this;
    s.events = this;
    s.sideData = this;
    s.outputs = this;
}

StandInWorld::~StandInWorld()
{
    // The engines go first, while the services are still registered and the trace their trackers
    // and recorders refer to still exists.
    ResetSourceTable();
    Services() = EngineServices{};
}

std::unique_ptr<EngineRecorder> StandInWorld::CreateRecorder(int index, int, int, SourceEngine&)
{
    auto r = std::make_unique<StandInRecorder>(trace);
    recorders[index] = r.get();
    return r;
}

std::unique_ptr<EngineTracker> StandInWorld::CreateTracker(int kind, SourceEngine& engine)
{
    static const char* kNames[] = {"none", "body", "led", "marker"};
    // The kind is used directly as an index, so it must lie between 0 and 3.
    auto t = std::make_unique<StandInTracker>(trace, kNames[kind]);
    // Source 1 with kind 2 is kept under 12; TrackerOf relies on the same formula.
    trackers[engine.sourceIndex * 10 + kind] = t.get();
    return t;
}

std::unique_ptr<EngineSideData> StandInWorld::CreateSideData(SourceEngine&)
{
    return std::make_unique<StandInSideData>(trace);
}

void ResetSourceTable()
{
    DestroyAllSourceSlots();
    SourceCount = 0;
    VideoConfig = kConfigFiles;
    CameraSlotInUse.fill(0);
    FileSlotInUse.fill(0);
    ActiveCameraCount = 0;
    ActiveFileCount = 0;
    SelectedSource = 0;
    TargetFrame = 0;
}

} // namespace kst::test
