#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Event.h"
#include "platform/PostedMessages.h"
#include "platform/RecursiveLock.h"

namespace kst {

class SourceEngine;
class SourceMediaGraph;

constexpr int kMaxSources = 9;
enum KST_VIDEO_SRC_CONFIG : int32_t { kConfigNone = 0, kConfigCameras = 1, kConfigFiles = 2 };

// Which slots a configuration has in use. The user-interface thread switches them; the
// synchronisation thread and the 3D code read them while the cameras run, so each flag is atomic.
class SlotInUseFlags {
public:
    using Values = std::array<uint8_t, kMaxSources>;
    std::atomic<uint8_t>& operator[](size_t i) { return flags_[i]; }
    const std::atomic<uint8_t>& operator[](size_t i) const { return flags_[i]; }
    static constexpr size_t size() { return kMaxSources; }
    auto begin() const { return flags_.begin(); }
    auto end() const { return flags_.end(); }
    void fill(uint8_t value)
    {
        for (auto& f : flags_) {
            f.store(value);
        }
    }
    Values Snapshot() const
    {
        Values v{};
        for (size_t i = 0; i < v.size(); ++i) {
            v[i] = flags_[i].load();
        }
        return v;
    }
    SlotInUseFlags& operator=(const Values& values)
    {
        for (size_t i = 0; i < values.size(); ++i) {
            flags_[i].store(values[i]);
        }
        return *this;
    }

private:
    std::array<std::atomic<uint8_t>, kMaxSources> flags_{};
};

// One video source: its windows, camera-side objects and engine.
class VideoSourceSlot {
public:
    VideoSourceSlot();
    ~VideoSourceSlot();
    VideoSourceSlot(const VideoSourceSlot&) = delete;
    VideoSourceSlot& operator=(const VideoSourceSlot&) = delete;

    void Init(platform::ReceiverId mainWindow, uint64_t viewWindow, int width, int height, int index);
    void SetFrameSize(int width, int height, int displayWidth, int displayHeight, bool keepZones);
    void SetWindows(platform::ReceiverId mainWindow, uint64_t viewWindow);
    void ViewDestroyed();
    bool HasWindows() const { return mainWindow != 0 && viewWindow != 0; }
    std::string GetName() const { return name; }
    void SetKind(int kind);
    void SetRole(int role);
    bool IsTrackingSource() const;
    void SetNominalFrameRate(int rate);
    void SetSyncPulseInterval2(int count);
    void RunCameraCommand();
    void ResetEventZoneStates();
    // Resets the source's settings to their defaults; a media graph the slot holds gets its
    // automatic image settings back and, for a file source, is stopped around the playback reset.
    void LoadFactoryDefaults();
    // The source-stop path of a camera source: its media graph, when the slot holds one, stops.
    void StopMediaGraph();

    SourceEngine* Engine() { return engine.get(); }

    int32_t index = 0;
    uint64_t viewWindow = 0;
    platform::ReceiverId mainWindow = 0;
    int32_t kind = -1;
    int32_t displayWidth = 0, displayHeight = 0;
    int32_t width = 0, height = 0;
    std::string name;
    std::unique_ptr<SourceEngine> engine;
    uint8_t ready = 1;
    // The lock-step barrier events of the frame thread (auto-reset).
    std::unique_ptr<platform::Event> frameDoneEvent;
    std::unique_ptr<platform::Event> frameStartEvent;
    // The camera's restart command, when a capture helper drives this source.
    std::function<void()> cameraRestart;
    // The camera wrapper's flush command, when the source has a camera.
    std::function<void()> cameraFlush;
    // The capture device's media graph, which a camera layer may hand over (this program builds
    // none); the slot owns it and destroys it before its engine.
    std::unique_ptr<SourceMediaGraph> mediaGraph;
};

// Process-wide source table, written on the user-interface thread.
extern std::array<std::unique_ptr<VideoSourceSlot>, kMaxSources> SourceSlots;
extern int32_t SourceCount;
extern KST_VIDEO_SRC_CONFIG VideoConfig;
extern SlotInUseFlags CameraSlotInUse;
extern SlotInUseFlags FileSlotInUse;
// Written on the user-interface thread; the synchronisation thread reads the camera count.
extern std::atomic<int32_t> ActiveCameraCount;
extern std::atomic<int32_t> ActiveFileCount;
extern std::atomic<int32_t> SelectedSource;
extern std::atomic<uint32_t> TargetFrame;
extern int32_t DisplayDivisor;

// Taken by whoever creates or destroys slots and by threads that look slots up from outside the
// user-interface thread (the render thread).
platform::RecursiveLock& SourceTableLock();
SourceEngine* EngineOf(int index);
// Creates slot i and initialises it (the engine included).
VideoSourceSlot* CreateSourceSlot(int index, platform::ReceiverId mainWindow, uint64_t viewWindow, int width,
                                  int height);
// Stops the source's frame thread, then frees slot i under the table lock.
void DestroySourceSlot(int index);
// Ordered shutdown of every source: the engine threads are stopped and joined, then the slots freed.
void DestroyAllSourceSlots();

// Group queries.
bool IsSourceSlotInUse(int i);
bool AllFileSourcesOpen();
bool AllFileSourcesAtTargetFrame();
bool AllFileSourcesAtEnd();
bool AllFileSourcesStopped();
bool AllActiveSlotsReady();
bool NoTrackingSourceSideFileOpen();
bool AnyFileSourceAtLastFrame();
bool AnySourceWritesOutput();
bool AnyForeignVideoFileOpen();
bool AnyVideoFileOpen();
bool AnyFileSourceAtTargetFrame();
bool AnyFileSourceBeforeEnd();
bool NoVideoFileOpen();
uint32_t MaxFileFrameCount();
int RecountFileSources();
int RecountActiveFileSources();
int FirstActiveFileSource();
int FirstSourceWithOpenFile();
int LastSourceWithOpenFile();
int LastCameraSource();
bool FirstFileSourceRecordFolderExists();
bool IsFirstFileSourceInRetrackMode();
int FirstSourceEventCount();
bool AnySourceHasEvents();
bool IsTrackingSource(int i);
bool IsTrackingSourceAllowed(int i);
bool IsAuxiliaryCameraSource(int i);
int FirstAuxiliaryCameraSource();
bool AnyAuxiliaryCameraSource();
bool NoSlotsCreated();
void NotifyCameraSources();
// The kinds at start: camera configuration kind 1 where the camera flag is set, file configuration
// kind 0 where the file flag is set, -1 elsewhere.
void ApplyStartKinds();

} // namespace kst
