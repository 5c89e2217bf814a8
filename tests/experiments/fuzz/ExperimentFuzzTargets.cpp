#include "ExperimentFuzzTargets.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <span>

#include "experiments/AnalysisElements.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "experiments/SessionDataFiles.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace kst::fuzz {

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

// Live sources without engines: standalone arenas of a 640 x 480 frame.
class ArenaSources final : public ExperimentLiveSources {
public:
    int ActiveSourceCount() const override { return 2; }
    platform::RecursiveLock* EngineLock(int source) override { return source >= 0 && source < 2 ? &lock_ : nullptr; }
    KST_Arena* Arena(int source) override
    {
        auto it = arenas_.find(source);
        return it != arenas_.end() ? it->second.get() : nullptr;
    }
    KST_Arena* CreateArena(int source) override
    {
        arenas_[source] = std::make_unique<KST_Arena>(source, "Arena");
        return arenas_[source].get();
    }
    int FrameWidth(int) const override { return 640; }
    int FrameHeight(int) const override { return 480; }
    void ArenaChanged(int) override {}
    bool GetCalibration(int, SessionCalibration&) const override { return false; }
    void SetCalibration(int, const SessionCalibration&) override {}
    void SetFiberWindows(int, int fibre, const std::array<double, 3>&) override { Require(fibre >= 0 && fibre < 100); }
    bool HasBackgroundImage(int) const override { return false; }
    bool SaveBackgroundImage(int, const std::string&) override { return false; }
    int ZoneSequenceCount(int) const override { return 0; }
    bool IsTrackingSource(int source) const override { return source == 0; }
    bool IsPhotometrySource(int source) const override { return source == 1; }
    void SetPhotometryRole(int) override {}
    int TrackingMode() const override { return 1; }

private:
    platform::RecursiveLock lock_;
    std::map<int, std::unique_ptr<KST_Arena>> arenas_;
};

void AddShape(KST_BasicZOI& owner, std::unique_ptr<KST_Shape> s)
{
    s->Recompute();
    owner.AddShape(std::move(s));
}

// A live arena of the size the stored scenes are made for: a circle, three zones (the third a
// dynamic one) with a rectangle, an ellipse and a polygon.
void MakeLiveArena(ArenaSources& sources)
{
    KST_Arena& a = *sources.CreateArena(0);
    AddShape(a, std::make_unique<KST_CircleShape>(0, 320.0f, 240.0f, 200.0f, 200.0f, 0.0f, 3));
    for (int z = 0; z < 3; ++z) {
        std::unique_ptr<KST_BasicZOI> zone =
            z == 2 ? std::make_unique<KST_DynamicZOI>(0) : std::make_unique<KST_BasicZOI>(0);
        zone->id = z;
        if (z == 0) AddShape(*zone, std::make_unique<KST_RectangleShape>(0, 100.0f, 100.0f, 20.0f, 10.0f, 0.0f, 3));
        if (z == 1) AddShape(*zone, std::make_unique<KST_EllipseShape>(0, 200.0f, 100.0f, 20.0f, 10.0f, 0.5f, 3));
        if (z == 2)
            AddShape(*zone, FreehandFromOutline(0, 0.0f, 3, {{10, 10}, {60, 12}, {40, 50}, {12, 40}}));
        a.AddZone(std::move(zone));
    }
}

} // namespace

void FuzzExperimentFile(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> all(data, size);
    const size_t n = size >= 4 ? std::min<size_t>(ByteView(all).U32(0), size - 4) : 0;
    const std::span<const uint8_t> xf = size >= 4 ? all.subspan(4, n) : all.subspan(0, 0);
    const std::span<const uint8_t> xi = size >= 4 ? all.subspan(4 + n) : all;
    KST_Experiment e;
    std::string error;
    ByteCursor head(xf);
    if (ParseExperimentHead(head, e, error)) {
        Require(e.descriptorKinds.size() <= static_cast<size_t>(kMaxDescriptorRecords));
        Require(e.descriptors.size() + e.comments.size() <= e.descriptorKinds.size());
        Require(e.sessionVariableDefs.size() + e.sessionCommentDefs.size() <= e.sessionFieldKinds.size());
        for (const auto& d : e.descriptors) Require(d->GetName().size() <= KST_BasicDescr::kNameLength);
        std::vector<SessionIndexEntry> index;
        if (ParseSessionIndex(xi, index, error)) {
            Require(index.size() <= xi.size() / 12);
            for (const SessionIndexEntry& entry : index) {
                KST_Trial s;
                if (ParseSessionRecord(xf, entry.position, e, entry.id, s) == SessionRecordRead::kLoaded) {
                    Require(s.id == entry.id);
                    Require(s.variables.size() <= e.sessionVariableDefs.size());
                    Require(s.videoFile.size() <= kExperNameField && s.dataFile2.size() <= kExperNameField);
                }
            }
        }
    }
    std::vector<KST_Overlay> overlays;
    if (ParseOverlayList(xi, overlays, error))
        for (const KST_Overlay& o : overlays) Require(o.id >= 0 && o.name.size() <= KST_Overlay::kNameLength);
    std::vector<int32_t> excluded;
    if (ParseExcludedSessions(xi, excluded, error)) Require(excluded.size() <= xi.size() / 4);
    KST_AnalElemList elements;
    elements.Rebuild(true, 3, 2);
    elements.Apply(xi);
    Require(elements.Count() == 6);
}

void FuzzSceneFile(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    SceneFile scene;
    std::string error;
    if (!ParseSceneFile(bytes, scene, error)) return;
    // What was read is written back to the same bytes.
    const std::vector<uint8_t> again = EncodeSceneFile(scene);
    Require(again.size() <= size && std::equal(again.begin(), again.end(), bytes.begin()));
    Require(scene.arenaShapes.size() <= static_cast<size_t>(kMaxSceneShapes));
    Require(scene.zones.size() <= static_cast<size_t>(kMaxSceneZones));
    if (scene.hasArena > 0) Require(SceneZoneCountOffset(scene) + 4 <= size);
    ArenaSources sources;
    MakeLiveArena(sources);
    KST_ExperimentList list(&sources);
    KST_Trial s;
    list.ApplySessionScene(scene, s);
    KST_Arena& a = *sources.Arena(0);
    Require(a.ShapeCount() == 1 && a.ZoneCount() == 3);
    for (const auto& z : a.Zones()) Require(z->ShapeCount() == 1);
}

void FuzzPhotometryHead(const uint8_t* data, size_t size)
{
    PhotometryHead head;
    std::string error;
    if (!ParsePhotometryHead(std::span<const uint8_t>(data, size), head, error)) return;
    Require(head.zones.size() <= static_cast<size_t>(kMaxSceneZones));
    if (head.layoutVersion != 1) {
        Require(head.zones.empty());
        return;
    }
    ArenaSources sources;
    KST_ExperimentList list(&sources);
    Require(list.ReadPhotometryZones(1, head));
    KST_Arena& a = *sources.Arena(1);
    Require(a.ZoneCount() == static_cast<int>(head.zones.size()));
    for (int z = 0; z < a.ZoneCount(); ++z) {
        Require(a.ZoneAt(z)->ShapeCount() <= static_cast<int>(head.zones[static_cast<size_t>(z)].shapes.size()));
        Require(a.ZoneAt(z)->GetShortName().rfind("F", 0) == 0);
    }
}

} // namespace kst::fuzz
