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

// A pulse on a simulated digital input line, from the environment variable KST_SIMULATED_INPUTS:
// "LINE:SECONDS" makes input line LINE (1-12) active SECONDS (1-3600) seconds after each arming of
// the DVR (on the once-a-second tick), and at rest again a second later. Counted from Arm, not from
// the start, so a scripted run gets its start input at a known point whatever the start took.
// Unset, no line moves by itself.
inline constexpr const char* kSimulatedInputsVariable = "KST_SIMULATED_INPUTS";
struct SimulatedInputPulse {
    int line = 0; // 0: none
    int seconds = 0;
};
// The pulse the variable asks for; a value that is not of the form is logged (C797) and asks for none.
SimulatedInputPulse SimulatedInputPulseFromEnvironment();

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
