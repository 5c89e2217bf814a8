// Latency of the equipment link's hot paths: a tracked frame to its coordinate words in the event-word
// queue, and a synchronised frame to its TDT datagram on loopback. Each reports the median and the
// 99th percentile of single frames as counters.
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/CoordinateWords.h"
#include "equipment/CExtSender.h"
#include "equipment/EventWordQueue.h"
#include "equipment/FrameRecordRing.h"
#include "equipment/MorvClient.h"
#include "equipment/SyncEnvironment.h"
#include "equipment/SyncThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times single frames on two paths and reports their median and 99th percentile beside the
// benchmark's own average. One path builds coordinate words and puts them in a queue with a
// simulated client; the other writes two camera records, runs the synchronisation step and waits
// for the datagram on a loopback socket. Both collect nanoseconds per frame in a vector that is
// sorted here in place once the loop is over. With 200 samples the values are ns[100] and ns[198];
// with no samples no counters are set.
void ReportPercentiles(benchmark::State& state, std::vector<double>& ns) {
    if (ns.empty()) {
        return;
    }
    std::sort(ns.begin(), ns.end());
    state.counters["median_ns"] = ns[ns.size() / 2];
    state.counters["p99_ns"] = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)];
}

void BM_FrameToQueuedWords(benchmark::State& state) {
    kst::SimulatedMorvClient client;
    kst::EventWordQueue queue;
    queue.ConnectOlderClient(&client, nullptr);
    queue.SetWordsPerSlot(6);
    const kst::CoordinateObject leds[] = {{true, 100.5f, 200.25f, true}, {true, 320.0f, 10.0f, true},
                                          {false, 0.0f, 0.0f, true}};
    const kst::CoordinateFrame frame{640, 480, false, leds};
    kst::CoordinateContext ctx{0, 1, true, true, true, 1, 0.0};
    kst::CoordinateValueList list;
    std::vector<double> ns;
    // Room for about a million samples is taken up front and sampling stops when it is full, so
    // the vector never reallocates during the run. Later iterations still run but are not in the
    // percentiles.
    ns.reserve(1 << 20);
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The clock advances by one frame at 30 per second: n = 30 gives 1.0 s.
        ctx.frameTime = n++ / 30.0;
        // The count of added words starts again for each frame and has to be cleared before the
        // new words are built and delivered.
        queue.ResetWordsAdded();
        kst::BuildCoordinateWords(frame, ctx, list, &queue);
        kst::DeliverWordsToQueue(ctx, {true, false}, list, &queue, nullptr);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(queue.GetWriteIndex());
        if (ns.size() < ns.capacity()) {
            ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        }
    }
    ReportPercentiles(state, ns);
}
BENCHMARK(BM_FrameToQueuedWords);

// Answers the synchronisation step with a fixed, ready state: two cameras in use and recording,
// slot 0 leading. It owns the rings and hands out pointers to them, so it must outlive the
// SyncThread that uses it. Only slots 0 and 1 exist and the index is not checked.
class BenchEnvironment final : public kst::SyncEnvironment {
public:
    int GetSourceSlotCount() const override { return 2; }
    bool IsSourceInUse(int) const override { return true; }
    int GetUsedCameraCount() const override { return 2; }
    kst::FrameRecordRing* GetFrameRecordRing(int slot) override { return &rings[slot]; }
    int GetSyncLeaderIndex() const override { return 0; }
    bool IsCameraConfiguration() const override { return true; }
    bool AreAllCamerasRecording() const override { return true; }
    int GetTrackingMode() const override { return 2; }
    bool IsGlobalCombinationActive(int) override { return false; }
    kst::FrameRecordRing rings[2];
};

void BM_FrameToTdtDatagram(benchmark::State& state) {
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays 0, so the system picks a free one; getsockname then writes it back into this
    // structure, from where the sender gets it.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    // Limits each recv to two seconds, so a lost datagram ends the benchmark with an error instead
    // of blocking it forever.
    timeval timeout{2, 0};
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    BenchEnvironment env;
    kst::CExtSender ext;
    kst::CTDTSender& sender = ext.Sender();
    sender.SetPort(ntohs(a.sin_port));
    sender.SetInterfaceCounter([] { return 2; });
    sender.SetNetBiosName("127.0.0.1");
    uint8_t buffer[2048];
    // Connecting sends a 4-byte datagram. It must be taken off the socket here, or the first recv
    // of the loop would return it in place of the first frame.
    if (sender.Connect() != kst::CTDTSender::kConnected || recv(listener, buffer, sizeof buffer, 0) != 4) {
        state.SkipWithError("no TDT link on loopback");
        close(listener);
        return;
    }
    for (int s = 0; s < 2; ++s) {
        // The same shape is given to the rings and to the sender's layout below, and it matches
        // the data written per frame: three coordinate pairs and four event words.
        env.rings[s].Prepare(2, {3, false, 4});
    }
    sender.PrepareLayout({2, {{0, 3, false, 4}, {1, 3, false, 4}}, 0, 2});
    // No thread is started; the loop calls RunOnce itself, so writing, matching and receiving
    // happen in order on one thread.
    kst::SyncThread sync(env, &ext);
    const float xy[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    const uint32_t events[] = {1, 0, 1, 0};
    std::vector<double> ns;
    ns.reserve(1 << 20);
    int frame = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Both cameras get the same frame number and time before RunOnce, so it finds a complete
        // pair to send.
        env.rings[0].Write(frame, frame / 30.0, xy, 0, events);
        env.rings[1].Write(frame, frame / 30.0, xy, 0, events);
        sync.RunOnce();
        // Waits for the arrival, so the sample includes the way through the loopback interface.
        const ssize_t got = recv(listener, buffer, sizeof buffer, 0);
        const auto t1 = Clock::now();
        if (got <= 0) {
            state.SkipWithError("datagram lost");
            break;
        }
        ++frame;
        if (ns.size() < ns.capacity()) {
            ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        }
    }
    ReportPercentiles(state, ns);
    sender.Disconnect();
    close(listener);
}
// Wall-clock time is used because a thread waiting in recv uses no processor time.
BENCHMARK(BM_FrameToTdtDatagram)->UseRealTime();

} // namespace
