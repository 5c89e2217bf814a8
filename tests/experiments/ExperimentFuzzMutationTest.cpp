// The fuzz entry points run over mutated copies of valid files, so every build checks that damaged
// database files are refused or read within their bounds.
#include <gtest/gtest.h>

#include "ExperimentTestSupport.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/SessionDataFiles.h"
#include "fuzz/ExperimentFuzzTargets.h"
#include "support/ByteMutator.h"

namespace kst {
namespace {

using Bytes = std::vector<uint8_t>;

void RunMutations(const std::vector<Bytes>& seeds, void (*target)(const uint8_t*, size_t), int perSeed)
{
    std::mt19937 rng(2025);
    for (const Bytes& seed : seeds) {
        target(seed.data(), seed.size());
        for (int i = 0; i < perSeed; ++i) {
            const Bytes m = test::MutateBytes(seed, rng);
            target(m.data(), m.size());
        }
    }
    target(nullptr, 0);
}

Bytes ExperimentSeed(const ExperimentVersion& v)
{
    KST_Experiment e;
    e.version = v;
    e.descriptors.push_back(MakeValueDescriptor(kDescrText, "Strain"));
    auto c = std::make_unique<KST_CommentDescr>();
    c->SetName("Experiment Comment 1");
    e.comments.push_back(std::move(c));
    e.sessionVariableDefs.push_back(MakeValueDescriptor(kDescrFloat, "Dose"));
    e.sessionFieldKinds = {kDescrFloat, kDescrComment};
    auto sc = std::make_unique<KST_CommentDescr>();
    sc->SetName("Session Comment 1");
    e.sessionCommentDefs.push_back(std::move(sc));
    ByteWriter xf;
    xf.Bytes(EncodeExperimentHead(e));
    std::vector<SessionIndexEntry> index;
    for (int n = 1; n <= 3; ++n) {
        auto s = test::MakeSession(test::Format5(n));
        s->id = n;
        s->variables.push_back(MakeValueDescriptor(kDescrFloat, "Dose"));
        index.push_back({n, xf.bytes().size()});
        EncodeSessionRecord(xf, e, *s);
    }
    const Bytes xi = EncodeSessionIndex(index);
    ByteWriter all;
    all.U32(static_cast<uint32_t>(xf.bytes().size()));
    all.Bytes(xf.bytes());
    all.Bytes(xi);
    return all.Take();
}

Bytes SceneSeed()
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
    return EncodeSceneFile(f);
}

Bytes PhotometrySeed()
{
    ByteWriter w;
    w.U8(1);
    w.U8(0);
    w.U16(1);
    w.I32(7);
    w.I32(2);
    for (int z = 0; z < 2; ++z) {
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
        w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("KST_"), 4));
        w.U16(10025);
        for (int32_t v : {1, z, 0, 3}) w.I32(v);
        for (float v : {100.0f, 100.0f, 20.0f, 20.0f, 0.0f}) w.F32(v);
        w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("KST_"), 4));
        w.U16(10028);
        for (int32_t v : {1, z, 1, 3}) w.I32(v);
        w.F32(0.0f);
        for (int32_t v : {1, z, 1, 4}) w.I32(v);
        for (float v : {10.0f, 10.0f, 60.0f, 12.0f, 40.0f, 50.0f, 12.0f, 40.0f}) w.F32(v);
    }
    return w.Take();
}

TEST(ExperimentFuzzMutation, ExperimentFileAndIndex)
{
    ExperimentVersion v411;
    v411.build = 1;
    RunMutations({ExperimentSeed(ExperimentVersion{}), ExperimentSeed(v411)}, fuzz::FuzzExperimentFile, 1500);
}

TEST(ExperimentFuzzMutation, SceneFile) { RunMutations({SceneSeed()}, fuzz::FuzzSceneFile, 1500); }

TEST(ExperimentFuzzMutation, PhotometryHead) { RunMutations({PhotometrySeed()}, fuzz::FuzzPhotometryHead, 1500); }

} // namespace
} // namespace kst
