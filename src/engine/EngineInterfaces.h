#pragma once

// What the source engine needs of the subsystems around it. Each neighbour implements its
// interface (or an adapter over its own class) and hands an instance to the engine; tests install
// recording stand-ins. Every operation is called with the engine lock held unless it says otherwise.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/AlignedBuffer.h"

namespace kst {

class SourceEngine;
class KST_Arena;

// The source's arena of zones (zones subsystem). Coordinates are full-resolution frame pixels.
class EngineArena {
public:
    virtual ~EngineArena() = default;
    virtual int ZoneCount() const = 0;
    virtual int ShapeCount() const = 0;
    // Bounding box of the arena's shapes (left, top, right, bottom); false when it has none.
    virtual bool Bounds(int& left, int& top, int& right, int& bottom) const = 0;
    virtual bool ContainsPoint(int x, int y) const = 0;
    // An arena outline crosses the rectangle.
    virtual bool OutlineCrossesRect(int x, int y, int width, int height) const = 0;
    // The segment crosses the arena's outline.
    virtual bool SegmentCrossesOutline(int x1, int y1, int x2, int y2) const = 0;
    // Colour (red, green, blue) of the last zone in arena order that holds both points; false if none.
    virtual bool ZoneColourOfSegment(int x1, int y1, int x2, int y2, uint8_t& red, uint8_t& green,
                                     uint8_t& blue) const = 0;
    virtual void SetLineWidthAndMargin(int lineWidth, int handleMargin) = 0;
    virtual void RecomputeBounds(int width, int height) = 0;
    virtual void Rescale(int oldWidth, int oldHeight, int newWidth, int newHeight) = 0;
    // The zones subsystem's arena behind this one; null for an arena of another kind.
    virtual KST_Arena* Zones() { return nullptr; }
    // A dynamic zone follows that LED (marker false) or marker.
    virtual bool DynamicZoneFollows(bool /*marker*/, int /*index*/) const { return false; }
    // Moves the dynamic zones that follow that LED (marker false) or marker to (x, y), in
    // full-resolution pixels, and, when overlay is not null, draws each one's circle into it
    // (4 bytes per pixel, width x height).
    virtual void MoveDynamicZones(bool /*marker*/, int /*index*/, float /*x*/, float /*y*/, uint8_t* /*overlay*/,
                                  int /*width*/, int /*height*/)
    {
    }
};

// Creates the empty arena named "Arena" of a source.
class EngineArenaFactory {
public:
    virtual ~EngineArenaFactory() = default;
    virtual std::unique_ptr<EngineArena> CreateArena(int sourceIndex) = 0;
};

// The source's recorder (recording subsystem, RecorderWorker).
class EngineRecorder {
public:
    virtual ~EngineRecorder() = default;
    // Flags of the recorder's state machine.
    virtual bool IsStartFlag() const = 0;
    virtual bool IsStartedFromFile() const = 0;
    virtual void ClearStartedFromFile() = 0;
    virtual bool IsRecording() const = 0;
    virtual bool IsPaused() const = 0;
    virtual bool IsHold() const = 0;
    virtual void SetHold(bool on) = 0;
    virtual void SetResume(bool on) = 0;
    virtual void SetStopDue() = 0;
    virtual bool IsRunFlag() const = 0;
    virtual bool AreFilesOpen() const = 0;

    // Start at this file frame: clears the frame counters, opens the files when not yet open.
    // False when they could not be opened (the recorder reported it); then it stays unstarted.
    virtual bool StartAtThisFrame() = 0;
    // Once per tracked frame; true when this frame is written.
    virtual bool UpdateRecordingState() = 0;
    virtual void HandleStop() = 0;
    virtual void SetFrameTime(double time, uint32_t frameNumber) = 0;
    virtual double FrameTime() const = 0;
    // The recorder's lock, taken around the frame hand-off (engine lock first).
    virtual void LockFrame() = 0;
    virtual void UnlockFrame() = 0;
    // Hands the recorder's frame and per-frame block to its writer thread; recorder lock held.
    virtual void QueueFrame() = 0;
    // The 4-byte-per-pixel frame the recorder encodes (overlays are burnt into it); may be null.
    virtual uint8_t* RecordFrame() = 0;
    // The same frame for a caller about to write every pixel of it: what it held may be dropped.
    virtual uint8_t* RecordFrameToFill() { return RecordFrame(); }
    virtual void MarkWordsReady() = 0;
    virtual void WriteBinaryDataRecord() = 0;

    virtual void Start() = 0;
    virtual void SetStartFlag() = 0;
    virtual void ClearFrameCounters() = 0;
    virtual void Pause() = 0;
    // Clears run and files-open flags and names the files "filename"; the open-files result.
    virtual void ResetFileNames() = 0;
    virtual void ClearRunFlag() = 0;
    virtual int OpenFilesResult() const = 0;
    virtual void SetFrameSize(int width, int height) = 0;
    virtual void SetSourceKind(int kind) = 0;
    virtual void SetRole(int role) = 0;
    // Discarded remote commands: 0 start, 1 pause, 2 stop. Takes (clears) the pending flag.
    virtual bool TakeDiscardedRemote(int command) = 0;
    virtual bool IsSideFileOpen() const { return false; }
    // The settings block handed to the video writer when the recording is opened: the old one is
    // freed and a zero-filled one of that many bytes made; false when it cannot be had.
    virtual bool AllocateSettings(uint64_t /*bytes*/) { return false; }
    virtual uint8_t* SettingsBuffer() { return nullptr; }

    // Optional read-outs and requests of the source's recording settings (a recorder that keeps
    // none answers with these defaults).
    // The two measured frame rates and the nominal one, frames per second.
    virtual double MeasuredFrameRate() const { return 0.0; }
    virtual double MeasuredFrameRate2() const { return 0.0; }
    virtual int NominalFrameRate() const { return 0; }
    virtual int DroppedFrameCount() const { return 0; }
    // Peak depth of the frame ring now, and as it was when the last recording stopped.
    virtual int QueueMax() const { return 0; }
    virtual int QueueMaxAtStop() const { return 0; }
    // The four file names ("filename" or empty when none) and the recording folder.
    virtual std::string TempAviFileName() const { return {}; }
    virtual std::string AviFileName() const { return {}; }
    virtual std::string TempDataFileName() const { return {}; }
    virtual std::string DataFileName() const { return {}; }
    virtual std::string RecordingFolder() const { return {}; }
    virtual void SetRecordingFolder(const std::string& /*folder*/) {}
    // The paths and names the recording is written under (an empty path clears that one), and the
    // second pair the recording is renamed to when it ends.
    virtual void SetFileNames(const std::string& /*videoPath*/, const std::string& /*videoName*/,
                              const std::string& /*dataPath*/, const std::string& /*dataName*/)
    {
    }
    virtual void SetSecondFileNames(const std::string& /*videoPath*/, const std::string& /*videoName*/,
                                    const std::string& /*dataPath*/, const std::string& /*dataName*/)
    {
    }
    virtual uint64_t RecordedCount() const { return 0; }
    // Bytes written to the current AVI file; 0 when no writer is open.
    virtual uint64_t AviBytesWritten() const { return 0; }
    virtual bool IsVideoWriterOpen() const { return false; }
    // The binary side file of data-output kinds 5 and 6 (IsSideFileOpen is the text one).
    virtual bool IsBinarySideFileOpen() const { return false; }
    // Seconds recorded and seconds paused of the running recording.
    virtual double RecordedTime() const { return 0.0; }
    virtual double PausedTime() const { return 0.0; }
    virtual void SetPaused(bool /*on*/) {}
    // The pending pause and resume requests are dropped.
    virtual void ClearPendingRequests() {}
    virtual void SetBitRate(int /*bitsPerSecond*/) {}
    virtual void SetRecordingFrameRate(int /*rate*/, int /*frameDivisor*/) {}
    virtual void SetOutputs(bool /*avi*/, bool /*dataFile*/) {}
    virtual void SetDataOutputKind(int /*kind*/) {}
    // What the binary side file of kinds 5 and 6 describes: tracking code (0 none, 1 LEDs,
    // 2 colour markers, 3 object contour), recorded objects, the motion measure, one flag per object.
    virtual void SetDataChannels(int /*trackingCode*/, int /*objectCount*/, bool /*motion*/,
                                 const std::array<bool, 12>& /*objectFlags*/)
    {
    }
    // The window the recorder posts its status to.
    virtual void SetStatusWindow(uint64_t /*window*/) {}
    // Closes and deletes what a recording that is thrown away had opened (side files by the
    // data-output kind), and names the files "filename" again.
    virtual void Discard(int /*dataOutputKind*/) {}

    // Stops a running recording at once (the Stop command) and goes back to idle.
    virtual void StopNow() {}
    virtual void Resume() {}
    // Space left on the recording volume before the reserve, its refresh, and the seconds it holds
    // at the rate written so far.
    virtual uint64_t RemainingBytes() const { return 0; }
    virtual void UpdateRemainingBytes() {}
    virtual double EstimateRemainingSeconds() { return 0.0; }
    // Paths the recording is written under (empty when none).
    virtual std::string VideoFilePath() const { return {}; }
    virtual std::string DataFilePath() const { return {}; }

    // The per-frame value list of the side file: 16-bit words (kinds 0-4) or floats (5, 6), the
    // text line of the frame (tenBits: words masked to their value bits), and whether this frame
    // is written at all.
    virtual bool WritesThisFrame() const { return false; }
    virtual void PushWord(uint16_t /*word*/) {}
    virtual void PushValue(float /*value*/) {}
    virtual void WriteTextLine(bool /*tenBits*/) {}
    // The per-frame data block of the recording: its description (written into the file's header)
    // and the slot size; false, changing nothing, while frames wait for the writer.
    virtual bool SetFrameDataLayout(std::vector<uint8_t> /*description*/, size_t /*slotBytes*/) { return false; }
    // The data slot of the frame being written (null when none) and its size.
    virtual uint8_t* CurrentFrameData() { return nullptr; }
    virtual size_t FrameDataSize() const { return 0; }
};

// Creates the recorder of a source (index, width, height, engine).
class EngineRecorderFactory {
public:
    virtual ~EngineRecorderFactory() = default;
    virtual std::unique_ptr<EngineRecorder> CreateRecorder(int index, int width, int height, SourceEngine& engine) = 0;
};

// One tracker (object contour, LEDs or colour markers) as the frame step dispatches it.
class EngineTracker {
public:
    virtual ~EngineTracker() = default;
    // The tracker works on the 2:1 decimated images this frame.
    virtual bool NeedsHalfResolution() const = 0;
    // Detection on the current frame.
    virtual void TrackFrame() = 0;
    // Replays the positions stored with the frame.
    virtual void ReplayFrame() = 0;
    virtual bool IsLost() const = 0;
    virtual bool IsFoundAgain() const = 0;
    virtual void Reset() = 0;
    // The marker tracker is told the global frame before each frame.
    virtual void SetGlobalFrame(int64_t) {}
    // LED tracker: recompute each LED's colour vector. Marker tracker: one marker's vector and table.
    virtual void UpdateColorVectors() {}
    virtual void UpdateColorTable(int /*marker*/) {}
    // Marker tracker: the colour ranges of two markers overlap.
    virtual bool ColorRangesOverlap(int /*a*/, int /*b*/) const { return false; }
    // Object-contour tracker: the silhouette change of the last frame, 1..1023 (0: not measured);
    // replay sets the value a recording stored.
    virtual int MotionMeasure() const { return 0; }
    virtual void SetMotionMeasure(int /*value*/) {}
};

// Tracking events, combinations and coordinate words of a source (events and equipment subsystems).
class EngineEventHooks {
public:
    virtual ~EngineEventHooks() = default;
    virtual void BuildCoordinateWords(SourceEngine& engine) = 0;
    virtual void DeliverWordsToBoard(SourceEngine& engine) = 0;
    virtual void DeliverWordsToQueue(SourceEngine& engine) = 0;
    // Data-output kinds 5 and 6: the frame's float values go into the recorder's binary record
    // when the recorder writes this frame (writes), and the value list is emptied either way.
    virtual void DeliverValuesToRecorder(SourceEngine& engine, bool writes) = 0;
    virtual void EvaluateEvents(SourceEngine& engine) = 0;
    virtual void EvaluateSourceCombinations(SourceEngine& engine) = 0;
    virtual void EvaluateGlobalCombinations(SourceEngine& engine) = 0;
    // Whether this source evaluates the global combinations (camera interface's master source in
    // camera configuration; the engine decides in file configuration).
    virtual bool IsMasterCameraSource(int /*sourceIndex*/) const { return false; }
};

// The per-frame side-data record (settings subsystem's DynValueBuffer).
class EngineSideData {
public:
    virtual ~EngineSideData() = default;
    // Rebuilt for the tracking mode: object count (0 none), motion entry, event header ids in order.
    virtual void Rebuild(int objectCount, bool motion, const int* headerIds, int headerCount) = 0;
    virtual void SetTimestamp(double time) = 0;
    virtual void SetFrameNumber(uint32_t frame) = 0;
    virtual void SetObject(int index, float x, float y) = 0;
    virtual void SetMotion(float value) = 0;
    // One event entry: header id, index within that id, active, value, measure.
    virtual void SetEventEntry(int headerId, int index, bool active, double value, double measure) = 0;
    virtual void StoreFrame() = 0;
};

// The video view the source's layers are handed to (display subsystem). Each upload takes the
// view's own lock for that layer.
class EngineRenderer {
public:
    virtual ~EngineRenderer() = default;
    virtual bool IsInitialized() const = 0;
    virtual int UploadOverlay(int source, const uint8_t* pixels, int width, int height) = 0;
    // layer 0 whole track, 1 partial track, 2 the further layer.
    virtual int UploadLayer(int source, int layer, const uint8_t* pixels, int width, int height) = 0;
    virtual void PresentFrame(SourceEngine& engine) = 0;
    virtual int DisplayScaleFactor() const { return 1; }
};

// Digital output lines (equipment subsystem's DigitalOutputs), process-wide.
class EngineOutputLines {
public:
    virtual ~EngineOutputLines() = default;
    virtual void SetAllIdle() = 0;
    virtual void SetLineIdle(int line) = 0;
    virtual void SetLineActive(int line) = 0;
    virtual bool IsLineActive(int line) const = 0;
    virtual int GetLineMode(int line) const = 0; // 0 active low, 1 active high
    virtual void RestoreLine(int signalType, int line) = 0;
    virtual void ResetLine(int line) = 0;
    // The stored state of a line; false when the device keeps no stored-state table.
    virtual bool StoredState(int line, bool& on) const = 0;
    virtual bool IsDevicePresent() const = 0;
    virtual int StatusFlag() const = 0;
    // The device's value when one was found, else 0.
    virtual int DeviceValue() const { return IsDevicePresent() ? 1 : 0; }
    // Makes the task of a line again: an output line configured and left idle, an input slot (12
    // and up) made ready to be read.
    virtual void ConfigureLine(int /*line*/) {}
    virtual void CreateInputTask(int /*slot*/) {}
    virtual void SetLineMode(int /*line*/, int /*mode*/) {}
    virtual void SetLineInUse(int /*line*/, bool /*inUse*/) {}
};

} // namespace kst

namespace kst {

// The video file a file source plays (recording subsystem's AviReader with the engine's
// side-data reader). Called with the engine lock held.
class EngineFileReader {
public:
    virtual ~EngineFileReader() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The file carries this system's header chunks and per-frame data.
    virtual bool HasFrameData() const = 0;
    // Decodes frame n into the engine's 4-byte working frame; false when decoding failed.
    virtual bool ReadFrame(uint32_t n, uint8_t* frame32, int width, int height) = 0;
    // The same into the working frame's buffer itself: a reader that has frame n already widened
    // in a buffer of the same size may exchange the two blocks instead of copying the picture.
    // Whoever keeps a pointer into the working frame must take it again after this call.
    virtual bool ReadFrameInto(uint32_t n, AlignedBuffer& frame32, int width, int height)
    {
        return ReadFrame(n, frame32.Data(), width, height);
    }
    // Time stamp and frame number stored with frame n (files with per-frame data only).
    virtual bool FrameStamp(uint32_t n, double& time, uint32_t& frameNumber) = 0;
    // Applies the tracked positions stored with frame n to the tracked objects.
    virtual void ApplyStoredResults(uint32_t n, SourceEngine& engine) = 0;
    // The file's exact frame rate (frames per second), which times the frames of files without
    // stored time stamps; 0 when the reader does not know it.
    virtual double ExactFrameRate() const { return 0.0; }
};

// Creates the trackers of a source: kind 1 object contour, 2 LEDs, 3 colour markers.
class EngineTrackerFactory {
public:
    virtual ~EngineTrackerFactory() = default;
    virtual std::unique_ptr<EngineTracker> CreateTracker(int kind, SourceEngine& engine) = 0;
};

class EngineSideDataFactory {
public:
    virtual ~EngineSideDataFactory() = default;
    virtual std::unique_ptr<EngineSideData> CreateSideData(SourceEngine& engine) = 0;
};

// Time code, file name and photometry clock burnt into a frame (frame overlays).
class EngineFrameOverlays {
public:
    virtual ~EngineFrameOverlays() = default;
    enum Target { kRecorded = 0, kDisplayed = 1 };
    virtual void DrawTimeCode(SourceEngine& engine, Target target) = 0;
    virtual void DrawFileName(SourceEngine& engine, Target target) = 0;
    virtual void DrawPhotometryClock(SourceEngine& engine) = 0;
};

} // namespace kst
