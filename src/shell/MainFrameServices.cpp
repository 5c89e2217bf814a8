/*
 * Builds the equipment, factories and hooks that the engines reach through the shared
 * EngineServices table, and empties that table again on destruction. A frame step calls the hooks,
 * which pass the work to an EventHooksLink, count the frame and hand a row of its results to the
 * sink. A finished result goes through onResultsReady to the notifier, which asks for the state of
 * the selected source. The table holds plain pointers into this object, so engines may use them
 * only while it lives. Two environment variables shape the simulated lines and inputs.
 */
#include "shell/MainFrameServices.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/ZonesArena.h"
#include "engine/camera/Camera.h"
#include "engine/playback/FrameOverlays.h"
#include "engine/trackers/TrackerFactory.h"
#include "equipment/AccesBoard.h"
#include "foundation/MorvLog.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/EventWordQueue.h"
#include "equipment/ResultNotifier.h"
#include "equipment/SyncEnvironment.h"
#include "equipment/SimulatedLineDriver.h"
#include "photometry/TrackingFunctionPhoto.h"
#include "events/SourceEventSet.h"
#include "shell/EventLink.h"
#include "shell/FrameMessages.h"
#include "shell/RecorderLink.h"
#include "shell/SideDataLink.h"

namespace kst {

namespace {
// The selected source as the results thread sees it. The slot is looked up under the table lock
// (it may be going away); only the engine's atomic result flag is read, which the frame step sets
// for the selected source and this look-up takes back. A source's frame step runs only while the
// source is activated, so a new result also says it is.
class SelectedSourceResults final : public ResultEnvironment {
public:
    explicit SelectedSourceResults(platform::ReceiverId window) : window_(window) {}
    SelectedSourceState GetSelectedSourceState() override
    {
        SelectedSourceState s;
        s.notifyWindow = window_;
        s.statisticsShown = StatisticsViewShown().load();
        // Held until the return, so the engine found in the table cannot be removed while its flag
        // is read.
        platform::ScopedLock table(SourceTableLock());
        SourceEngine* e = EngineOf(SelectedSource.load());
        s.exists = e != nullptr && !e->IsTornDown();
        if (s.exists) {
            // Reading and clearing are one atomic step, so a result that arrives in between is not
            // lost. A second call without a new frame reports nothing new. An engine being torn
            // down keeps its flag untouched.
            s.newResults = e->newResult.exchange(false);
            s.activated = s.newResults;
        }
        return s;
    }

private:
    platform::ReceiverId window_;
};
} // namespace

// The engine's event hooks with the frame's row handed on after the events of each frame.
class MainFrameServices::Hooks final : public EngineEventHooks {
public:
    Hooks(DigitalOutputs& outputs, EventWordQueue* queue, AccesBoard* board) : link_(outputs, queue, board) {}
    EventHooksLink& Link() { return link_; }

    // The sink runs with this mutex held, so once this returns the former sink is neither running
    // nor called again. For the same reason a sink must not call SetSink itself: it would lock the
    // mutex twice. An empty function turns the rows off.
    void SetSink(FrameRowSink sink)
    {
        std::lock_guard<std::mutex> g(sinkMutex_);
        sink_ = std::move(sink);
    }
    // Counts event evaluations since construction and is never reset. The counter is atomic, so
    // any thread may ask without a lock; an index outside the table gives 0.
    uint32_t Tracked(int source) const
    {
        return source >= 0 && source < kMaxSources ? tracked_[static_cast<size_t>(source)].load() : 0;
    }

    void BuildCoordinateWords(SourceEngine& e) override { link_.BuildCoordinateWords(e); }
    void DeliverWordsToBoard(SourceEngine& e) override { link_.DeliverWordsToBoard(e); }
    void DeliverWordsToQueue(SourceEngine& e) override { link_.DeliverWordsToQueue(e); }
    void DeliverValuesToRecorder(SourceEngine& e, bool writes) override { link_.DeliverValuesToRecorder(e, writes); }
    void EvaluateSourceCombinations(SourceEngine& e) override { link_.EvaluateSourceCombinations(e); }
    void EvaluateGlobalCombinations(SourceEngine& e) override { link_.EvaluateGlobalCombinations(e); }
    bool IsMasterCameraSource(int sourceIndex) const override { return Cameras().GetMasterSource() == sourceIndex; }
    // The events are evaluated first, so the row shows their states for this very frame. The count
    // rises before the sink runs, so a sink that asks for it finds this frame included.
    void EvaluateEvents(SourceEngine& e) override
    {
        link_.EvaluateEvents(e);
        if (e.sourceIndex >= 0 && e.sourceIndex < kMaxSources) {
            tracked_[static_cast<size_t>(e.sourceIndex)].fetch_add(1);
        }
        // One mutex serves all sources: their frame threads deliver rows one at a time, and a slow
        // sink holds up each thread that waits here with its engine locked.
        std::lock_guard<std::mutex> g(sinkMutex_);
        if (sink_) {
            sink_(RowOf(e));
        }
    }

private:
    // Reads the engine's state without locking, which works because EvaluateEvents calls it within
    // the frame step, under that engine's lock.
    static SessionFrameRow RowOf(SourceEngine& e)
    {
        SessionFrameRow row;
        row.source = e.sourceIndex;
        // The position is -1 before the first frame is read; it is reported as 0, since the
        // unsigned field would turn it into a huge number.
        row.frame = static_cast<uint32_t>(std::max<int64_t>(e.currentFileFrame, 0));
        // Frame n of a file is at n / its exact rate (29.97... for 30000/1001, never n / 29).
        const double rate = e.fileFrameRate > 0 ? e.FilePlayRate() : static_cast<double>(e.frameRate);
        // Frame 300 at 30000/1001 frames per second lies at 10.01 s. A source without a file rate
        // uses its own frameRate, and a rate of zero gives time 0 instead of a division by zero.
        row.time = rate > 0.0 ? row.frame / rate : 0.0;
        // Without tracked objects the row keeps its initial found, x and y. The body is the
        // default; LED and marker modes report only their first LED or marker.
        if (const KST_OneRat* rat = e.Objects()) {
            const KST_TrackObject* o = &rat->body;
            if (e.trackingMode == kTrackLEDs) {
                o = &rat->leds[0];
            } else if (e.IsMarkerMode()) {
                o = &rat->markers[0];
            }
            row.found = o->found;
            row.x = o->full.x;
            row.y = o->full.y;
        }
        // One entry per event in the set's own order, so an index here is the event's index there.
        // A source without a set leaves the list empty.
        if (SourceEventSet* set = e.EventSet()) {
            for (const auto& ev : set->Events()) {
                row.eventActive.push_back(ev->state.active ? 1 : 0);
            }
        }
        return row;
    }

    EventHooksLink link_;
    // Innermost lock of the frame threads (taken under their engine lock).
    std::mutex sinkMutex_;
    FrameRowSink sink_;
    std::array<std::atomic<uint32_t>, kMaxSources> tracked_{};
};

SimulatedLines SimulatedLinesFromEnvironment()
{
    SimulatedLines lines;
    const char* value = std::getenv(kSimulatedLinesVariable);
    if (value == nullptr || *value == '\0') {
        return lines;
    }
    const std::string v = value;
    if (v == "no-driver") {
        // Without the library there can be no device either, so both flags go off; "no-device"
        // clears only the second.
        lines.libraryLoaded = false;
        lines.devicePresent = false;
    } else if (v == "no-device") {
        lines.devicePresent = false;
    } else {
        KST_LOG(0, "C797", "%s=%s is none of no-driver and no-device; the simulated lines stay as they are",
                kSimulatedLinesVariable, v.c_str());
    }
    return lines;
}

SimulatedInputPulse SimulatedInputPulseFromEnvironment()
{
    const char* value = std::getenv(kSimulatedInputsVariable);
    if (value == nullptr || *value == '\0') {
        return {};
    }
    // Both numbers whole and in range, nothing after them.
    auto number = [](const char*& p, int max, int& out) {
        long long n = 0;
        const char* begin = p;
        // Six digits at most keep n below 1000000, so neither the sum nor the cast to int can
        // overflow. A seventh digit stays in the text and fails the check that follows.
        while (*p >= '0' && *p <= '9' && p - begin < 6) {
            n = n * 10 + (*p - '0');
            ++p;
        }
        out = static_cast<int>(n);
        return p != begin && n >= 1 && n <= max;
    };
    SimulatedInputPulse pulse;
    const char* p = value;
    // The order matters, as each part moves p on for the next. If the colon is missing at the end
    // of the text, p steps past the terminator, but the chain stops there and reads no further.
    const bool ok = number(p, 12, pulse.line) && *p++ == ':' && number(p, 3600, pulse.seconds) && *p == '\0';
    if (!ok) {
        KST_LOG(0, "C797", "%s=%s is not LINE:SECONDS (line 1-12, 1-3600 seconds); no input line moves by itself",
                kSimulatedInputsVariable, value);
        return {};
    }
    return pulse;
}

MainFrameServices::MainFrameServices(platform::ReceiverId mainWindow)
{
    outputs_ = std::make_unique<DigitalOutputs>();
    const SimulatedLines simulated = SimulatedLinesFromEnvironment();
    auto driver = std::make_unique<SimulatedLineDriver>(simulated.libraryLoaded, simulated.devicePresent);
    // The plain pointer is taken before the move empties driver. It only borrows the object, for
    // the hooks' line history below.
    lines_ = driver.get();
    outputs_->Attach(std::move(driver));
    queue_ = std::make_unique<EventWordQueue>();
    board_ = std::make_unique<AccesBoard>();
    boardDriver_ = std::make_shared<SimulatedIoBoardDriver>();
    board_->Open(boardDriver_, 0x300);
    recorders_ = std::make_unique<RecorderLinkFactory>(mainWindow);
    sideData_ = std::make_unique<SideDataLinkFactory>();
    arenas_ = std::make_unique<ZonesArenaFactory>();
    trackers_ = std::make_unique<KstTrackerFactory>();
    // Created after the outputs, queue and board, since the link inside is handed all three.
    hooks_ = std::make_unique<Hooks>(*outputs_, queue_.get(), board_.get());
    hooks_->Link().SetLineHistory(lines_);
    lineLink_ = std::make_unique<OutputLinesLink>(*outputs_);
    overlays_ = std::make_unique<FrameOverlays>();
    photometry_ = std::make_unique<PhotometryFactory>();
    EngineServices& s = Services();
    s.recorders = recorders_.get();
    s.sideData = sideData_.get();
    s.arenas = arenas_.get();
    s.trackers = trackers_.get();
    s.events = hooks_.get();
    s.outputs = lineLink_.get();
    s.overlays = overlays_.get();
    s.photometry = photometry_.get();
    // The functions below capture the board's address, not this object; they stay valid until the
    // destructor clears them and board_ goes.
    AccesBoard* board = board_.get();
    s.ioBoardOpen = [board] { return board->IsOpen(); };
    s.ioBoardRatePositive = [board] { return board->HasClock(); };
    s.raiseIOBoardRequest = [board] {
        if (board->IsOpen()) {
            board->RaiseRequest();
        }
    };
    // The board's input words mean nothing to a starting recording yet: read and dropped around the
    // clear, as the board expects them read.
    s.resetIOBoardCounter = [board] {
        if (board->IsOpen()) {
            (void)board->GetInputWord();
            board->ClearRequest();
            (void)board->GetInputWord();
        }
    };
    // The engines' results thread tells the main window by a posted message, never by a call into it.
    results_ = std::make_unique<SelectedSourceResults>(mainWindow);
    resultNotifier_ = std::make_unique<ResultNotifier>(*results_);
    ResultNotifier* notifier = resultNotifier_.get();
    s.onResultsReady = [notifier] { (void)notifier->RunOnce(); };
}

MainFrameServices::~MainFrameServices()
{
    // The table is emptied before the equipment is shut down and the members are destroyed, so a
    // later look-up finds null instead of a dangling pointer. That includes the renderer, which
    // came in through SetRenderer.
    EngineServices& s = Services();
    s.recorders = nullptr;
    s.sideData = nullptr;
    s.arenas = nullptr;
    s.trackers = nullptr;
    s.events = nullptr;
    s.outputs = nullptr;
    s.overlays = nullptr;
    s.photometry = nullptr;
    s.renderer = nullptr;
    s.ioBoardOpen = nullptr;
    s.ioBoardRatePositive = nullptr;
    s.raiseIOBoardRequest = nullptr;
    s.resetIOBoardCounter = nullptr;
    s.onResultsReady = nullptr;
    outputs_->Detach();
    board_->Close();
}

EventHooksLink& MainFrameServices::EventLink() { return hooks_->Link(); }

// Only the pointer is stored; the caller keeps ownership and must keep the renderer alive while
// engines can use it.
void MainFrameServices::SetRenderer(EngineRenderer* renderer) { Services().renderer = renderer; }

void MainFrameServices::SetFrameRowSink(FrameRowSink sink) { hooks_->SetSink(std::move(sink)); }

uint32_t MainFrameServices::TrackedFrames(int source) const { return hooks_->Tracked(source); }

} // namespace kst
