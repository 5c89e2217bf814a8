// The overlay job thread beside the user-interface thread and a frame thread: the job reads the
// live arena only under the engine lock, and its progress and flags are read while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/ZonesArena.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "experiments/SessionDataFiles.h"
#include "support/TempFolder.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace kst {
namespace {

// Runs an overlay job over forty session scene files while a second thread keeps moving the circle
// that the job copies from the live arena. The arena is built under the engine lock, then an
// experiment is encoded to disk and scanned in, and each session gets a scene file before either
// thread starts. The test thread polls progress and flags until the job ends, joins it, stops the
// frame thread, and checks the message count and the last session's file.
void Write(const std::string& path, const std::vector<uint8_t>& b)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

TEST(OverlayJobConcurrencyTest, JobRunsBesideAFrameThreadThatMovesTheArena)
{
    test::TempFolder root("jobs-tsan");
    ZonesArenaFactory arenas;
    Services().arenas = &arenas;
    SourceCount = 1;
    SourceEngine& engine = *CreateSourceSlot(0, 0, 0, 64, 48)->Engine();
    KST_BasicZOI* zone = nullptr;
    {
        platform::ScopedLock g(engine.Lock());
        engine.CreateArena();
        KST_Arena& a = dynamic_cast<ZonesArena*>(engine.Arena())->Arena();
        a.AddShape(std::make_unique<KST_CircleShape>(0, 30.0f, 20.0f, 10.0f, 10.0f, 0.0f, 3));
        auto z = std::make_unique<KST_DynamicZOI>(0);
        z->AddShape(std::make_unique<KST_CircleShape>(0, 5.0f, 5.0f, 3.0f, 3.0f, 0.0f, 3));
        // The raw pointer stays valid after the move below, because moving the unique_ptr passes
        // on ownership and leaves the zone at the same address.
        zone = z.get();
        a.AddZone(std::move(z));
    }
    // An experiment of 40 sessions.
    KST_Experiment head;
    const std::string f = root / "E/";
    std::filesystem::create_directories(f + "Overlays/0");
    ByteWriter xf;
    xf.Bytes(EncodeExperimentHead(head));
    std::vector<SessionIndexEntry> index;
    for (int n = 1; n <= 40; ++n) {
        KST_Trial s;
        s.id = n;
        s.trackFile = std::to_string(n) + ".vqtk";
        s.dataFile = std::to_string(n) + ".vqsc";
        // The offset is taken before the record is encoded, so each index entry points at the
        // start of its session, the first one just behind the head.
        index.push_back({n, xf.bytes().size()});
        EncodeSessionRecord(xf, head, s);
    }
    Write(f + "E.vqxf", xf.bytes());
    Write(f + "E.vqif", EncodeSessionIndex(index));
    KST_Overlay master;
    master.SetId(0);
    Write(f + "E.vqov", EncodeOverlayList({master}));
    KST_ExperimentList list;
    list.ScanDatabase(root.Path().string());
    list.SetCurExperimentIndex(0);
    list.SetCurrentOverlay(0);
    // These scenes hold the zone with its one circle, so the job's append has to bring the count
    // to two.
    for (const auto& s : list.CurrentExperiment()->sessions) ASSERT_TRUE(list.WriteSessionScene(f + "Overlays/0/" + s->dataFile, *s));

    // The frame thread moves the dynamic zone's circle under the engine lock, as tracking does.
    std::atomic<bool> stop{false};
    std::thread frames([&] {
        for (int i = 0; !stop.load(); ++i) {
            platform::ScopedLock g(engine.Lock());
            zone->ShapeAt(0)->x = static_cast<float>(i % 50);
            zone->ShapeAt(0)->Recompute();
        }
    });
    list.SetPendingJob(3, 0);
    platform::MessageReceiver window;
    ASSERT_TRUE(list.StartOverlayJob(window.Id()));
    int seen = 0;
    bool flagged = false;
    while (list.IsJobRunning()) {
        // Polling may miss steps or see none at all if the job is quick, so this maximum is later
        // checked against an upper bound only.
        seen = std::max(seen, list.GetJobDone());
        for (const auto& s : list.CurrentExperiment()->sessions) flagged = flagged || s->DataFlagA();
        std::this_thread::yield();
    }
    // The job is joined before the frame thread is told to stop, so the circle keeps moving for as
    // long as the job runs.
    list.JoinOverlayJob();
    stop.store(true);
    frames.join();
    EXPECT_EQ(list.GetJobDone(), 40);
    EXPECT_LE(seen, 40);
    EXPECT_FALSE(flagged);
    size_t messages = 0;
    window.Pump([&](const platform::PostedMessage&) { ++messages; });
    // One progress message for each of the 40 sessions, plus the final one.
    EXPECT_EQ(messages, 41u);
    // Every session's dynamic zone got the appended circle, stored without its moving centre.
    SceneFile scene;
    std::string error;
    std::ifstream in(f + "Overlays/0/40.vqsc", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(ParseSceneFile(bytes, scene, error)) << error;
    ASSERT_EQ(scene.zones.at(0).shapes.size(), 2u);
    EXPECT_EQ(scene.zones[0].shapes[1].x, 0.0f);
    list.ClearExperiments();
    DestroyAllSourceSlots();
    SourceCount = 0;
    // The factory is a local of this test, so the global pointer to it must not outlive the
    // function.
    Services().arenas = nullptr;
}

} // namespace
} // namespace kst
