/*
 * Makes valid seed inputs and runs input of any content through the experiment, scene and
 * photometry readers, aborting when a property does not hold. SeedInputs picks the seed builder by
 * target name and WriteSeeds puts its results on disk. Each fuzz function parses first and takes a
 * refusal as a normal outcome; what was accepted is checked against size limits. Scenes and
 * photometry heads then go through a KST_ExperimentList into arenas held by ArenaSources, where
 * the counts of zones and shapes are checked again.
 */
#include "ExperimentFuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <span>

#include "experiments/AnalysisElements.h"
#include "experiments/Descriptors.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "experiments/SessionDataFiles.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace kst::fuzz {

namespace {

// Aborts instead of using assert, so the checks also work in builds with NDEBUG, and libFuzzer
// reports the abort as a crash with its input.
void Require(bool condition)
{
    if (!condition) std::abort();
}

// Live sources without engines: standalone arenas of a 640 x 480 frame.
class ArenaSources final : public ExperimentLiveSources {
public:
    int ActiveSourceCount() const override { return 2; }
    // Both sources share one lock. It is recursive, so a thread that holds it for one source can
    // take it for the other.
    platform::RecursiveLock* EngineLock(int source) override { return source >= 0 && source < 2 ? &lock_ : nullptr; }
    // Gives null until CreateArena was called for that source.
    KST_Arena* Arena(int source) override
    {
        auto it = arenas_.find(source);
        return it != arenas_.end() ? it->second.get() : nullptr;
    }
    // The map owns the arena. A second call for the same source destroys the earlier arena, and
    // pointers to it go stale.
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
    // Fibre indexes must lie in 0 to 99; another value aborts the run.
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

// Recomputes the shape while s still owns it, then hands it to the owner; s is empty after the
// move.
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
    // The circle sits in the middle of the 640 x 480 frame and reaches from y 40 to 440.
    AddShape(a, std::make_unique<KST_CircleShape>(0, 320.0f, 240.0f, 200.0f, 200.0f, 0.0f, 3));
    for (int z = 0; z < 3; ++z) {
        std::unique_ptr<KST_BasicZOI> zone =
            z == 2 ? std::make_unique<KST_DynamicZOI>(0) : std::make_unique<KST_BasicZOI>(0);
        zone->id = z;
        if (z == 0) AddShape(*zone, std::make_unique<KST_RectangleShape>(0, 100.0f, 100.0f, 20.0f, 10.0f, 0.0f, 3));
        if (z == 1) AddShape(*zone, std::make_unique<KST_EllipseShape>(0, 200.0f, 100.0f, 20.0f, 10.0f, 0.5f, 3));
        if (z == 2)
            AddShape(*zone, FreehandFromOutline(0, 0.0f, 3, {{10, 10}, {60, 12}, {40, 50}, {12, 40}}));
        // FuzzSceneFile relies on what is built here: one arena shape and three zones with one
        // shape each.
        a.AddZone(std::move(zone));
    }
}

using Bytes = std::vector<uint8_t>;

// An experiment head with a descriptor, a comment, a session variable and a session comment, and
// three sessions of source 0 after it.
Bytes ExperimentWithSessions(const ExperimentVersion& v, std::vector<SessionIndexEntry>& index)
{
    // The head is encoded first and the session records follow it in the same buffer. The caller's
    // index receives one entry per session.
    KST_Experiment e;
    e.version = v;
    e.descriptors.push_back(MakeValueDescriptor(kDescrText, "Strain"));
    auto c = std::make_unique<KST_CommentDescr>();
    c->SetName("Experiment Comment 1");
    e.comments.push_back(std::move(c));
    e.sessionVariableDefs.push_back(MakeValueDescriptor(kDescrFloat, "Dose"));
    // One kind per session field, in step with the one variable and the one comment defined around
    // it; FuzzExperimentFile checks that the definitions do not outnumber the kinds.
    e.sessionFieldKinds = {kDescrFloat, kDescrComment};
    auto sc = std::make_unique<KST_CommentDescr>();
    sc->SetName("Session Comment 1");
    e.sessionCommentDefs.push_back(std::move(sc));
    ByteWriter xf;
    xf.Bytes(EncodeExperimentHead(e));
    for (int n = 1; n <= 3; ++n) {
        char base[16];
        std::snprintf(base, sizeof base, "%05d", n);
        KST_Trial s;
        s.id = n;
        s.source = 0;
        s.videoFile = std::string(base) + ".AVI";
        s.trackFile = std::string(base) + ".vqtk";
        s.dataFile = std::string(base) + ".vqsc";
        s.dataFile2 = std::string(base) + ".vqcb";
        s.AddDefaultComment();
        // Same kind and name as the session variable defined in the head.
        s.variables.push_back(MakeValueDescriptor(kDescrFloat, "Dose"));
        // The position is taken before the record is written, so it points at the record's first
        // byte. For session 1 that is the length of the head.
        index.push_back({n, xf.bytes().size()});
        EncodeSessionRecord(xf, e, s);
    }
    return xf.Take();
}

// The experiment file target's input: the file's length, the file, then what is read as the index.
Bytes ExperimentInput(const Bytes& xf, const Bytes& rest)
{
    ByteWriter all;
    // The length lets FuzzExperimentFile cut the input at the same place again.
    all.U32(static_cast<uint32_t>(xf.size()));
    all.Bytes(xf);
    all.Bytes(rest);
    return all.Take();
}

// Gives five inputs: two versions of the experiment with their session index, then the default
// version followed by an overlay list, by excluded sessions and by analysis elements.
std::vector<Bytes> ExperimentSeeds()
{
    std::vector<Bytes> seeds;
    ExperimentVersion v411;
    v411.build = 1;
    for (const ExperimentVersion& v : {ExperimentVersion{}, v411}) {
        std::vector<SessionIndexEntry> index;
        const Bytes xf = ExperimentWithSessions(v, index);
        seeds.push_back(ExperimentInput(xf, EncodeSessionIndex(index)));
    }
    std::vector<SessionIndexEntry> index;
    const Bytes xf = ExperimentWithSessions(ExperimentVersion{}, index);
    std::vector<KST_Overlay> overlays(2);
    for (int i = 0; i < 2; ++i) {
        overlays[static_cast<size_t>(i)].SetId(i);
        overlays[static_cast<size_t>(i)].SetName(i == 0 ? "Master" : "Second");
        overlays[static_cast<size_t>(i)].SetDescription("made for the seed");
    }
    seeds.push_back(ExperimentInput(xf, EncodeOverlayList(overlays)));
    // Sessions 2 and 3 exist in the experiment, whose ids run from 1 to 3.
    seeds.push_back(ExperimentInput(xf, EncodeExcludedSessions({2, 3})));
    KST_AnalElemList elements;
    // The same arguments as in FuzzExperimentFile, so the seed is encoded from a list built like
    // the one it is applied to.
    elements.Rebuild(true, 3, 2);
    seeds.push_back(ExperimentInput(xf, elements.Encode(false)));
    return seeds;
}

// A scene as a hand-made record set and as the live arena of the target stores it.
std::vector<Bytes> SceneSeeds()
{
    SceneFile f;
    f.hasArena = 1;
    SceneShape c;
    c.type = 0;
    c.x = 320;
    c.y = 240;
    c.halfWidth = c.halfHeight = 200;
    f.arenaShapes.push_back(c);
    for (int z = 0; z < 3; ++z) {
        SceneZone zone;
        zone.number = z;
        SceneShape s;
        // Zones 0, 1 and 2 get the types 2, 1 and 3, so with the arena's type 0 the scene holds
        // four different shape types.
        s.type = z == 2 ? 3 : 2 - z;
        s.x = 100;
        s.y = 100;
        s.halfWidth = 20;
        s.halfHeight = 10;
        if (z == 2) {
            zone.kind = 5;
            zone.ledNumber = 0;
            s.vertices = {{10, 10}, {60, 12}, {40, 50}, {12, 40}};
        }
        zone.shapes.push_back(s);
        f.zones.push_back(zone);
    }
    ArenaSources sources;
    MakeLiveArena(sources);
    // The third seed is an empty scene, without arena shapes or zones. The second is encoded while
    // sources still owns the arena.
    return {EncodeSceneFile(f), EncodeSceneFile(SceneOf(sources.Arena(0))), EncodeSceneFile(SceneFile{})};
}

// A layout-1 head with two fibres, each with a circle and a freehand outline.
std::vector<Bytes> PhotometrySeeds()
{
    ByteWriter w;
    w.U8(1);
    w.U8(0);
    w.U16(1);
    w.I32(7);
    w.I32(2);
    for (int z = 0; z < 2; ++z) {
        // The fixed part of a fibre has its own writer: three integers, 52 bytes of text, two
        // integers and 12 zero bytes make 84 bytes, and three doubles follow.
        ByteWriter r;
        r.I32(1);
        r.I32(z);
        r.I32(z);
        WriteFixedText(r, "Fibre", 52);
        r.I32(10);
        r.I32(2); // two shapes
        r.Zeros(12);
        w.Bytes(r.bytes());
        for (double t : {1.0, 2.0, 3.0}) w.F64(t);
        // The length 4 leaves out the literal's closing null. Both shapes open with these four
        // letters and a 16-bit number, 10025 for the circle and 10028 for the outline.
        w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("KST_"), 4));
        w.U16(10025);
        for (int32_t v : {1, z, 0, 3}) w.I32(v);
        for (float v : {100.0f, 100.0f, 20.0f, 20.0f, 0.0f}) w.F32(v);
        w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("KST_"), 4));
        w.U16(10028);
        for (int32_t v : {1, z, 1, 3}) w.I32(v);
        w.F32(0.0f);
        // The closing 4 is the number of points and must match the four x, y pairs written next.
        for (int32_t v : {1, z, 1, 4}) w.I32(v);
        for (float v : {10.0f, 10.0f, 60.0f, 12.0f, 40.0f, 50.0f, 12.0f, 40.0f}) w.F32(v);
    }
    return {w.Take()};
}

} // namespace

std::vector<std::vector<uint8_t>> SeedInputs(const std::string& target)
{
    if (target == "experiment_file") return ExperimentSeeds();
    if (target == "scene_file") return SceneSeeds();
    if (target == "photometry_head") return PhotometrySeeds();
    return {};
}

int WriteSeeds(const char* target, const char* folder)
{
    const std::vector<Bytes> seeds = SeedInputs(target);
    // An unknown target has no seeds and ends here with 1, before a folder is made.
    if (seeds.empty()) return 1;
    std::error_code ec;
    // The error_code form does not throw; if the folder could not be made, opening the first file
    // fails and gives 1.
    std::filesystem::create_directories(folder, ec);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = (std::filesystem::path(folder) / ("seed-" + std::to_string(i + 1) + ".bin")).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) == seeds[i].size();
        // The order matters: a file that was opened is closed even after a short write, and fclose
        // also reports buffered bytes that could not be written. The first failure ends the loop,
        // and files written before it stay.
        if (f == nullptr || std::fclose(f) != 0 || !ok) return 1;
    }
    return 0;
}

void FuzzExperimentFile(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> all(data, size);
    // The stated length is cut to what is there: 10 bytes that claim a length of 100 give an
    // experiment part of 6 and an empty rest. Input under 4 bytes has no length, so the experiment
    // part is empty and the whole input goes to the index readers.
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
            // An entry takes 12 bytes, so 36 bytes can give at most three; a count taken from the
            // input must not exceed that.
            Require(index.size() <= xi.size() / 12);
            for (const SessionIndexEntry& entry : index) {
                KST_Trial s;
                // The position comes from the input and may point anywhere, even past the end of
                // the experiment part. Records that do not load are passed over.
                if (ParseSessionRecord(xf, entry.position, e, entry.id, s) == SessionRecordRead::kLoaded) {
                    Require(s.id == entry.id);
                    Require(s.variables.size() <= e.sessionVariableDefs.size());
                    Require(s.videoFile.size() <= kExperNameField && s.dataFile2.size() <= kExperNameField);
                }
            }
        }
    }
    // The other readers get the second part whether or not the head was accepted.
    std::vector<KST_Overlay> overlays;
    if (ParseOverlayList(xi, overlays, error))
        for (const KST_Overlay& o : overlays) Require(o.id >= 0 && o.name.size() <= KST_Overlay::kNameLength);
    std::vector<int32_t> excluded;
    if (ParseExcludedSessions(xi, excluded, error)) Require(excluded.size() <= xi.size() / 4);
    KST_AnalElemList elements;
    elements.Rebuild(true, 3, 2);
    elements.Apply(xi);
    // Applying stored elements may not add or remove any; the list keeps the six that Rebuild
    // made.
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
    // The input may have bytes after the scene, so the encoded scene has to be a prefix of it. The
    // size is compared first, which keeps std::equal from reading past the input.
    Require(again.size() <= size && std::equal(again.begin(), again.end(), bytes.begin()));
    Require(scene.arenaShapes.size() <= static_cast<size_t>(kMaxSceneShapes));
    Require(scene.zones.size() <= static_cast<size_t>(kMaxSceneZones));
    // The four bytes of the zone count must lie inside the input.
    if (scene.hasArena > 0) Require(SceneZoneCountOffset(scene) + 4 <= size);
    ArenaSources sources;
    MakeLiveArena(sources);
    KST_ExperimentList list(&sources);
    KST_Trial s;
    list.ApplySessionScene(scene, s);
    KST_Arena& a = *sources.Arena(0);
    // Whatever the scene holds, applying it must keep the number of zones and shapes MakeLiveArena
    // made.
    Require(a.ShapeCount() == 1 && a.ZoneCount() == 3);
    for (const auto& z : a.Zones()) Require(z->ShapeCount() == 1);
}

void FuzzPhotometryHead(const uint8_t* data, size_t size)
{
    PhotometryHead head;
    std::string error;
    if (!ParsePhotometryHead(std::span<const uint8_t>(data, size), head, error)) return;
    Require(head.zones.size() <= static_cast<size_t>(kMaxSceneZones));
    // Other layouts are accepted, but must not yield zones.
    if (head.layoutVersion != 1) {
        Require(head.zones.empty());
        return;
    }
    ArenaSources sources;
    KST_ExperimentList list(&sources);
    // No arena is made beforehand: reading the zones has to create the one of source 1, which is
    // used right after.
    Require(list.ReadPhotometryZones(1, head));
    KST_Arena& a = *sources.Arena(1);
    Require(a.ZoneCount() == static_cast<int>(head.zones.size()));
    for (int z = 0; z < a.ZoneCount(); ++z) {
        // Each zone of the head gives one fibre, while a fibre may end up with fewer shapes than
        // the head listed.
        Require(a.ZoneAt(z)->ShapeCount() <= static_cast<int>(head.zones[static_cast<size_t>(z)].shapes.size()));
        Require(a.ZoneAt(z)->GetShortName().rfind("F", 0) == 0);
    }
}

} // namespace kst::fuzz
