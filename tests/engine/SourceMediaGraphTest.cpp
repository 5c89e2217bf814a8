// A source's media graph: run, stop, releasing its references once, and what the slot's reset does
// with it, traced through fake references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineStandIns.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/camera/SourceMediaGraph.h"

namespace kst {
namespace {

using Trace = std::vector<std::string>;

// Release only writes to the trace and frees nothing, so the fakes can live on the stack and a
// second release would show up as a second entry.
struct FakeReference : MediaGraphReference {
    FakeReference(Trace& t, std::string n) : trace(t), name(std::move(n)) {}
    void Release() override { trace.push_back(name + " release"); }
    Trace& trace;
    std::string name;
};

struct FakeControl : MediaGraphControl {
    explicit FakeControl(Trace& t) : trace(t) {}
    void Release() override { trace.push_back("control release"); }
    void Run() override { trace.push_back("run"); }
    void Stop() override { trace.push_back("stop"); }
    Trace& trace;
};

struct FakeProperties : CameraPropertyInterface {
    FakeProperties(Trace& t, std::string n) : trace(t), name(std::move(n)) {}
    void Release() override { trace.push_back(name + " release"); }
    // The entry reads property=value/flags, so "picture set 0=128/1" is property 0 with value 128
    // and flags 1.
    void Set(int property, int32_t value, int32_t flags) override
    {
        trace.push_back(name + " set " + std::to_string(property) + "=" + std::to_string(value) + "/" + std::to_string(flags));
    }
    // Leaves both outputs as the caller had them.
    void Get(int, int32_t&, int32_t&) override {}
    Trace& trace;
    std::string name;
};

struct Fakes {
    // Declared before the fakes, because each of them keeps a reference to it.
    Trace trace;
    FakeReference graph{trace, "graph"}, auxA{trace, "auxA"}, auxB{trace, "auxB"}, auxC{trace, "auxC"};
    FakeControl control{trace};
    FakeProperties picture{trace, "picture"}, camera{trace, "camera"};

    // Returns plain pointers into this object, so it must outlive a graph built from them. The
    // field order here is not the order of release.
    SourceMediaGraph::References All() { return {&graph, &auxA, &control, &auxB, &auxC}; }
};

TEST(SourceMediaGraph, ReleasesEveryReferenceOnceInOrder)
{
    Fakes f;
    {
        // The inner block ends the graph's life before the last check, which separates what
        // ReleaseInterfaces releases from what the destructor does.
        SourceMediaGraph g(f.All(), &f.picture, &f.camera);
        EXPECT_EQ(g.ReleaseInterfaces(), 0);
        EXPECT_EQ(f.trace, (Trace{"stop", "control release", "graph release", "auxC release", "auxB release", "auxA release"}));
        f.trace.clear();
        // The references are gone after the first call, so repeating it, running or stopping has
        // no effect.
        EXPECT_EQ(g.ReleaseInterfaces(), 0);
        g.Run();
        g.Stop();
        EXPECT_TRUE(f.trace.empty());
        EXPECT_FALSE(g.IsBuilt());
    }
    // The two property interfaces are kept through ReleaseInterfaces and released only on
    // destruction.
    EXPECT_EQ(f.trace, (Trace{"picture release", "camera release"}));
}

TEST(SourceMediaGraph, DestructionTearsTheGraphDownOnlyThroughAuxA)
{
    Fakes f;
    SourceMediaGraph::References r = f.All();
    // auxA decides whether the destructor tears the graph down. Without it the graph is neither
    // stopped nor released, although the other four references are set.
    r.auxA = nullptr;
    {
        SourceMediaGraph g(r, &f.picture, &f.camera);
    }
    EXPECT_EQ(f.trace, (Trace{"picture release", "camera release"}));
    f.trace.clear();
    r = f.All();
    // With no control there is nothing to run or stop, so the trace starts with the graph's own
    // release.
    r.mediaControl = nullptr; // without control, the other four are still released
    {
        SourceMediaGraph g(r, nullptr, nullptr);
        g.Run();
    }
    EXPECT_EQ(f.trace, (Trace{"graph release", "auxC release", "auxB release", "auxA release"}));
}

TEST(SourceMediaGraph, ResetRestoresAutomaticDefaultsAndRestartsAFileSourcesGraph)
{
    struct Case {
        const char* what;
        bool graph;
        bool built;
        int kind;
        Trace trace;
    };
    const Trace defaults = {"picture set 0=128/1", "picture set 1=128/1", "camera set 4=128/1", "picture set 3=128/1",
                            "picture set 4=128/1"};
    Trace fileTrace = defaults;
    // The playback is reset twice: once between stop and run, and once at the end, the same call
    // that a file source gets without any graph.
    fileTrace.insert(fileTrace.end(), {"stop", "playback reset", "run", "playback reset"});
    // Kind 0 is a file, 1 a camera and -1 no source. The camera properties are written for a built
    // graph whatever the kind, while only the file restarts.
    const Case cases[] = {
        {"no graph, file", false, false, 0, {"playback reset"}},
        {"no graph, camera", false, false, 1, {}},
        {"graph not built", true, false, 0, {"playback reset"}},
        {"camera source", true, true, 1, defaults},
        {"no source", true, true, -1, defaults},
        {"file source", true, true, 0, fileTrace},
    };
    for (const Case& c : cases) {
        Fakes f;
        SourceMediaGraph::References r = f.All();
        // Without its graph reference the object counts as not built, though its control still
        // works.
        if (!c.built) r.graph = nullptr;
        r.auxA = nullptr; // keep destruction out of the trace
        SourceMediaGraph g(r, &f.picture, &f.camera);
        ResetMediaGraphToDefaults(c.graph ? &g : nullptr, c.kind, [&] { f.trace.push_back("playback reset"); });
        EXPECT_EQ(f.trace, c.trace) << c.what;
        if (c.graph && c.built) {
            EXPECT_TRUE(g.CameraProps().GetAutoPicture()) << c.what;
            EXPECT_TRUE(g.CameraProps().GetAutoExposure()) << c.what;
        }
        f.trace.clear();
        StopMediaGraph(c.graph ? &g : nullptr);
        // Stopping needs only the control, so a graph that is not built is stopped too, while a
        // null graph is passed over.
        EXPECT_EQ(f.trace, c.graph ? Trace{"stop"} : Trace{}) << c.what;
    }
}

// The slot owns the graph a camera layer hands it: the reset to the factory defaults and the
// source-stop path reach it, and the slot's destruction tears it down.
TEST(SourceMediaGraph, TheSlotResetsStopsAndDestroysTheGraphItOwns)
{
    test::StandInWorld world;
    SourceCount = 1;
    VideoSourceSlot* slot = CreateSourceSlot(0, 0, 0, 64, 48);
    ASSERT_NE(slot, nullptr);
    Fakes f;
    // The slot takes the graph over but the fakes stay local, so the slot has to be destroyed
    // before f goes out of scope.
    slot->mediaGraph = std::make_unique<SourceMediaGraph>(f.All(), &f.picture, &f.camera);
    const Trace defaults = {"picture set 0=128/1", "picture set 1=128/1", "camera set 4=128/1", "picture set 3=128/1",
                            "picture set 4=128/1"};
    for (int kind : {kSourceCamera, kSourceFile}) {
        slot->SetKind(kind);
        f.trace.clear();
        {
            // The engine lock is held around the reset and let go before the trace is checked.
            platform::ScopedLock g(slot->Engine()->Lock());
            slot->LoadFactoryDefaults();
        }
        Trace expected = defaults;
        // The slot brings its own playback reset, which does not write to this trace, so only stop
        // and run appear.
        if (kind == kSourceFile) expected.insert(expected.end(), {"stop", "run"});
        EXPECT_EQ(f.trace, expected) << kind;
    }
    f.trace.clear();
    slot->StopMediaGraph();
    EXPECT_EQ(f.trace, Trace{"stop"});
    f.trace.clear();
    DestroySourceSlot(0);
    // The graph is stopped once more although it was stopped before. The teardown comes first,
    // then the release of the property interfaces.
    EXPECT_EQ(f.trace, (Trace{"stop", "control release", "graph release", "auxC release", "auxB release", "auxA release",
                              "picture release", "camera release"}));
}

} // namespace
} // namespace kst
