#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/EngineInterfaces.h"
#include "engine/SourceSlots.h"
#include "platform/PostedMessages.h"
#include "shell/SessionReport.h"

namespace kst {

class AccesBoard;
class SimulatedIoBoardDriver;
class DigitalOutputs;
class EventHooksLink;
class EventWordQueue;
class FrameOverlays;
class KstTrackerFactory;
class OutputLinesLink;
class PhotometryFactory;
class ResultEnvironment;
class ResultNotifier;
class RecorderLinkFactory;
class SideDataLinkFactory;
class SimulatedLineDriver;
class ZonesArenaFactory;

// What the simulated digital-line back end reports at start, from the environment variable
// KST_SIMULATED_DAQ: "no-driver" (as without the NI-DAQmx library: C989), "no-device" (the library
// without a device: C990); unset, both are there. Lets a machine without the hardware be started
// as one that lacks it, in the window and in kst-run alike.
inline constexpr const char* kSimulatedLinesVariable = "KST_SIMULATED_DAQ";
struct SimulatedLines {
    bool libraryLoaded = true;
    bool devicePresent = true;
};
SimulatedLines SimulatedLinesFromEnvironment();

// The equipment the main frame drives and every neighbour it installs into the engines' services
// (recorders, side data, arenas, trackers, event hooks, output lines, frame overlays, each
// source's photometry function). The
// renderer, photometry and 3D are installed by their own subsystems through the setters below
// while this object lives; until then the engines skip what they would have asked of them.
//
// Installed at construction, uninstalled at destruction: one main frame per process. The frame
// threads call the hooks under their own engine locks.
class MainFrameServices {
public:
    // mainWindow: the receiver the recorders report their status to.
    explicit MainFrameServices(platform::ReceiverId mainWindow);
    ~MainFrameServices();
    MainFrameServices(const MainFrameServices&) = delete;
    MainFrameServices& operator=(const MainFrameServices&) = delete;

    DigitalOutputs& Outputs() { return *outputs_; }
    SimulatedLineDriver& Lines() { return *lines_; }
    EventWordQueue& WordQueue() { return *queue_; }
    AccesBoard& Board() { return *board_; }
    // The simulated board layer under the board: what was handed to the board.
    const SimulatedIoBoardDriver& BoardDriver() const { return *boardDriver_; }
    FrameOverlays& Overlays() { return *overlays_; }
    EventHooksLink& EventLink();

    // The display subsystem's renderer (not owned; null: none).
    void SetRenderer(EngineRenderer* renderer);

    // Each tracked frame, after its events, on the frame thread (null: nobody listens).
    using FrameRowSink = std::function<void(SessionFrameRow)>;
    void SetFrameRowSink(FrameRowSink sink);
    // Frames whose events were evaluated, per source, since construction.
    uint32_t TrackedFrames(int source) const;

private:
    class Hooks;

    std::unique_ptr<DigitalOutputs> outputs_;
    SimulatedLineDriver* lines_ = nullptr;
    std::unique_ptr<EventWordQueue> queue_;
    std::shared_ptr<SimulatedIoBoardDriver> boardDriver_;
    std::unique_ptr<AccesBoard> board_;
    std::unique_ptr<ResultEnvironment> results_;
    std::unique_ptr<ResultNotifier> resultNotifier_;
    std::unique_ptr<RecorderLinkFactory> recorders_;
    std::unique_ptr<SideDataLinkFactory> sideData_;
    std::unique_ptr<ZonesArenaFactory> arenas_;
    std::unique_ptr<KstTrackerFactory> trackers_;
    std::unique_ptr<Hooks> hooks_;
    std::unique_ptr<OutputLinesLink> lineLink_;
    std::unique_ptr<FrameOverlays> overlays_;
    std::unique_ptr<PhotometryFactory> photometry_;
};

} // namespace kst
