#pragma once

#include <functional>

#include "engine/EngineInterfaces.h"
#include "events/EventFrameContext.h"
#include "platform/PostedMessages.h"

namespace kst {

class EnginePhotometryFactory;

// The neighbours every engine reaches, installed once by the main frame at start (and by tests).
// Null members mean the neighbour is absent: the engine skips what it would have asked of it.
struct EngineServices {
    EngineRecorderFactory* recorders = nullptr;
    EngineArenaFactory* arenas = nullptr;
    EngineTrackerFactory* trackers = nullptr;
    EngineSideDataFactory* sideData = nullptr;
    EngineEventHooks* events = nullptr;
    EngineOutputLines* outputs = nullptr;
    EngineFrameOverlays* overlays = nullptr;
    EngineRenderer* renderer = nullptr; // the global renderer window
    EnginePhotometryFactory* photometry = nullptr;
    // Teardown of source 0 also deletes the global combinations and closes the I/O board.
    std::function<void()> releaseGlobalOutputs;
    // A recording of a camera source starts: read the I/O board's status, clear its counter,
    // read it again (only while the board is open; the equipment link decides).
    std::function<void()> resetIOBoardCounter;
    // A recording's files are opened ahead of its start: the I/O board's request is raised (only
    // while the board is open).
    std::function<void()> raiseIOBoardRequest;
    // The I/O board is open; its clock rate is above 0 (the equipment link answers; absent: no board).
    std::function<bool()> ioBoardOpen;
    std::function<bool()> ioBoardRatePositive;
    // A recording the all-sources control has set up but not started is dropped (discarding a
    // source whose recorder never ran).
    std::function<void()> dropPendingRecording;
    // Camera interface queries (no driver layer: no camera is auxiliary).
    std::function<bool(int source)> isAuxiliaryCamera;
    std::function<bool(int source)> recordFolderExists;
    // Called by the results thread each time the selected source signalled its results.
    std::function<void()> onResultsReady;
    // Called by the render thread for the selected source, under the slot table lock and the
    // source's engine lock, once the frame step signalled "RendEvent".
    std::function<void(SourceEngine&)> onRender;
    // Called by the photometry source's frame step, under its engine lock, once the frame's fibre
    // values are in place (measured, or read from the recording played).
    std::function<void(SourceEngine&)> onPhotometryFrame;
    // The current experiment has recorded sessions, which fixed its frame rate (absent: no
    // experiment database, no sessions).
    std::function<bool()> experimentHasSessions;
};

EngineServices& Services();

// Window messages the engine posts to the main window.
constexpr uint32_t kMsgBackgroundCaptured = 0x402;
constexpr uint32_t kMsgTrackingState = 0x403;   // wParam 0 lost, 1 ready again
constexpr uint32_t kMsgRemoteDiscarded = 0x404; // wParam 0 start, 1 pause, 2 stop
// An event or sequence attempt ended by the lost time-out: the evaluator posts it.
constexpr uint32_t kMsgEventExpired = kMsgSequenceAttemptEnded;
constexpr uint32_t kMsgBackgroundForOverlay = 0x413; // lParam the source index
// The photometry source has fibre results: wParam 0 live frame, 1 live frame shown, 2 recorded frame,
// 3 restart the graph; lParam the source index.
constexpr uint32_t kMsgPhotometry = 0x417;
constexpr uint64_t kTrackingLost = 0;
constexpr uint64_t kTrackingReady = 1;

} // namespace kst
