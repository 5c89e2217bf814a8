/*
 * Simulates in memory the program state that settings records read and change, so a test can
 * prepare values, run the records and inspect the outcome. Many getters return public fields that
 * a test sets directly, while calls coming from the records either store into such fields or
 * append to lists in call order. Each source owns its arena, event set and lock, and all event
 * sets share one digital output object. Cameras and engines sit in separate containers keyed by
 * source number, filled on demand. A layout query wraps the same host and counts its zones,
 * shapes, events and sequences at the moment of asking.
 */
#pragma once
#include <array>
#include <map>
#include <tuple>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/MrkConnect.h"
#include "engine/SourceEngine.h"
#include "engine/camera/Camera.h"
#include "engine/camera/SimulatedCamera.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "foundation/StartStopConditions.h"
#include "events/SourceEventSet.h"
#include "platform/RecursiveLock.h"
#include "settings/SettingsFileOrder.h"
#include "settings/records/CameraRecords.h"
#include "settings/records/SettingsRecordsHost.h"
#include "zones/Arena.h"

namespace kst::test {

// The sources as the record families see them: per source an arena, an event set and a lock.
class FakeRecordsHost : public SettingsRecordsHost {
public:
    struct Source {
        // Declared before the event set, which is constructed with this lock. Members are
        // destroyed in reverse order, so the lock is still there while the event set goes away.
        platform::RecursiveLock lock;
        std::unique_ptr<KST_Arena> arena;
        std::unique_ptr<SourceEventSet> events;
        bool tracking = true;
        bool photometry = false;
        std::vector<int> fibres;
    };

    explicit FakeRecordsHost(int sources = 1) {
        // The simulated driver is attached before the first source is made, because every event
        // set receives this output object in its constructor.
        outputs.Attach(std::make_unique<SimulatedLineDriver>());
        for (int i = 0; i < sources; ++i) AddSource();
    }
    Source& AddSource() {
        auto s = std::make_unique<Source>();
        // The size is taken before the push, so the number given to the arena and event set equals
        // the position in the list: the first source gets 0, the second 1.
        const int i = static_cast<int>(sources_.size());
        s->arena = std::make_unique<KST_Arena>(i, "Arena");
        s->events = std::make_unique<SourceEventSet>(i, s->lock, outputs);
        sources_.push_back(std::move(s));
        return *sources_.back();
    }
    // For tests, which must name an existing source: a bad index throws here, and a negative one
    // turns into a huge size_t and throws as well. The overrides below return null or false, or do
    // nothing, for a source that does not exist.
    Source& At(int i) { return *sources_.at(static_cast<size_t>(i)); }
    KST_Arena& Arena(int i) { return *At(i).arena; }

    int GetActiveSourceCount() const override { return static_cast<int>(sources_.size()); }
    KST_Arena* GetArena(int s) override { return Valid(s) ? sources_[static_cast<size_t>(s)]->arena.get() : nullptr; }
    SourceEventSet* GetEventSet(int s) override { return Valid(s) ? sources_[static_cast<size_t>(s)]->events.get() : nullptr; }
    platform::RecursiveLock* GetEngineLock(int s) override { return Valid(s) ? &sources_[static_cast<size_t>(s)]->lock : nullptr; }
    // One frame rate serves all sources; the source number is ignored here, as it is for the frame
    // size and the calibration scale.
    int GetFrameRate(int) const override { return frameRate; }
    int GetFrameWidth(int) const override { return 640; }
    int GetFrameHeight(int) const override { return 480; }
    bool IsTrackingSource(int s) const override { return Valid(s) && sources_[static_cast<size_t>(s)]->tracking; }
    bool IsPhotometryCameraSource(int s) const override { return Valid(s) && sources_[static_cast<size_t>(s)]->photometry; }
    void AddPhotometryFiber(int s, int zone) override {
        if (Valid(s)) sources_[static_cast<size_t>(s)]->fibres.push_back(zone);
    }
    bool HasAnalysisZoneElem(int zone) const override { return zoneElems.count(zone) != 0; }
    void AddAnalysisZoneElem(int zone) override { zoneElems.insert(zone); }
    bool HasAnalysisSeqElem(int q) const override { return seqElems.count(q) != 0; }
    void AddAnalysisSeqElem(int q) override { seqElems.insert(q); }
    bool OverlaySequencesJoinAnalysis() const override { return overlaySequencesJoin; }
    // A tau that was never set reads as 0.0, the same as one set to zero. A test that has to tell
    // them apart must look for the key in taus.
    double GetFiberTau(int s, int f, int k) const override { return taus.count({s, f, k}) ? taus.at({s, f, k}) : 0.0; }
    void SetFiberTau(int s, int f, int k, double v) override { taus[{s, f, k}] = v; }
    bool AreDigitalOutputsAvailable() const override { return outputsAvailable; }
    double GetCalibrationScale(int) const override { return calibrationScale; }
    // Camera-side objects of a slot (camera records) and the 3D objects (3D records, set by a test).
    struct SimFirefly : FireflyCamera {
        int rate = 30, width = 640, height = 480;
        float shutter = 0.0f;
        // These read the same fields that the setters below change, so a size or shutter applied
        // by a record is visible on the next read. The rate has no setter here; a test changes the
        // field.
        int GetFrameRate() const override { return rate; }
        int GetFrameWidth() const override { return width; }
        int GetFrameHeight() const override { return height; }
        float GetShutter() const override { return shutter; }
        void SetFrameWidth(int w) override { width = w; }
        void SetFrameHeight(int h) override { height = h; }
        void SetShutter(float v) override { shutter = v; }
    };
    struct SlotCameras {
        // The camera is built with a pointer to this driver. Declaring the driver first lets it
        // outlive the camera, and the map never moves its elements, so the pointer stays good when
        // further slots are added.
        SimulatedCameraDriver driver;
        std::unique_ptr<KST_Camera> camera;
        std::unique_ptr<SimFirefly> firefly;
        // Both stores stay null until a test supplies one, so the store getters return null even
        // for a slot that has a camera.
        std::unique_ptr<CameraSettingsStore> store;
        std::unique_ptr<FireflySettingsStore> fireflyStore;
        // A FireFly camera a test drives itself (in place of the plain one).
        FireflyCamera* fireflyView = nullptr;
        int model = 0; // the camera record of the camera's model, 0 none
    };
    // Source s gets a simulated camera of the model of the given camera record.
    SlotCameras& AddCamera(int s, int record) {
        // Creates the slot on first use. The source number is not checked against the list of
        // sources, so a camera can be given to a number that has no arena.
        SlotCameras& c = slotCameras[s];
        c.model = record;
        // Records 1079 and 1081 make a FireFly object and no ordinary camera; any other record
        // does the reverse. On a new slot exactly one of the two camera getters therefore returns
        // an object.
        if (record == 1079 || record == 1081) c.firefly = std::make_unique<SimFirefly>();
        else c.camera = std::make_unique<KST_Camera>(&c.driver);
        return c;
    }
    // The count is checked first because indexing the map would insert an empty slot, and a mere
    // query would then change what later lookups find.
    KST_Camera* GetCamera(int s) override { return slotCameras.count(s) ? slotCameras[s].camera.get() : nullptr; }
    FireflyCamera* GetFireflyCamera(int s) override {
        if (slotCameras.count(s) == 0) return nullptr;
        SlotCameras& c = slotCameras[s];
        return c.fireflyView != nullptr ? c.fireflyView : c.firefly.get();
    }
    CameraSettingsStore* GetCameraSettingsStore(int s) override {
        return slotCameras.count(s) ? slotCameras[s].store.get() : nullptr;
    }
    FireflySettingsStore* GetFireflySettingsStore(int s) override {
        return slotCameras.count(s) ? slotCameras[s].fireflyStore.get() : nullptr;
    }
    bool IsCameraOfModel(int s, int record) const override {
        // Record 0 never matches, although a slot whose model was not set also holds 0. Without
        // that test such a slot would count as a camera of model 0.
        return slotCameras.count(s) != 0 && record != 0 && slotCameras.at(s).model == record;
    }
    ThreeDCalibration* Get3DCalibration() override { return calibration3D; }
    ThreeDReconstruction* Get3DReconstruction() override { return reconstruction3D; }
    std::map<int, SlotCameras> slotCameras;
    ThreeDCalibration* calibration3D = nullptr;
    ThreeDReconstruction* reconstruction3D = nullptr;

    // LED and marker records: the global tracking mode, and every 3D point mapping made.
    struct PointMapping {
        int source, point;
        bool active;
        // Lets a test compare the whole list of mappings with an expected one, order included.
        bool operator==(const PointMapping&) const = default;
    };
    int GetGlobalTrackingMode() const override { return globalTrackingMode; }
    // Every call is appended, repeats too, so the list shows how often and in which order mappings
    // were made and not just the final state.
    void Set3DPointMapping(int s, int p, bool a) override { pointMappings.push_back({s, p, a}); }
    int globalTrackingMode = 2;
    std::vector<PointMapping> pointMappings;
    // Common, file, recording and experiment records.
    int GetFilePlaySpeed() const override { return playSpeed; }
    void SetFilePlaySpeed(int index) override { playSpeed = index; }
    int GetCameraMaxFrameRate() const override { return cameraMaxFrameRate; }
    void StopFilePlayback(int s) override { playbackStops.push_back(s); }
    void CreateEmptyArena(int s) override {
        // Replacing the arena destroys the old one, so pointers and references obtained earlier
        // from GetArena or Arena must be fetched again.
        if (Valid(s)) sources_[static_cast<size_t>(s)]->arena = std::make_unique<KST_Arena>(s, "Arena");
        // Logged even when the source does not exist, so a test sees the request although no arena
        // was replaced.
        arenasRecreated.push_back(s);
    }
    std::string GetDataRootPath() const override { return dataRootPath; }
    StartStopConditions& GetStartStopConditions() override { return startStop; }
    bool IgnoresRecordingSourceIndex() const override { return ignoreRecordingSource; }
    bool HasExternalDataSender() const override { return hasExternalSender; }
    int GetExternalSystem() const override { return externalSystem; }
    void SetExternalSystem(int system) override { externalSystem = system; }
    std::string GetTdtNetBiosName() const override { return netBiosName; }
    void SetTdtNetBiosName(const std::string& name) override { netBiosName = name; }
    // Only logs the pair of old and new name. The stored name changes through SetTdtNetBiosName
    // alone, so a test can check the notification and the value separately.
    void TdtDestinationChanged(const std::string& previous, const std::string& name) override {
        tdtChanges.emplace_back(previous, name);
    }
    void TdtDestinationKept(const std::string& name) override { tdtKept.push_back(name); }
    bool HasSelectedExperiment() const override { return experimentSelected; }
    std::vector<int> GetSessionIds() const override { return sessionIds; }
    void ExcludeSessionFromAnalysis(int position) override { excludedSessions.push_back(position); }
    struct AnalysisElement {
        // Filled by three calls: positions 0 to 2 by SetAnalysisElementFlags, 3 by
        // SetAnalysisElementBasics, and 4 and 5 by SetAnalysisElementTarget. Each leaves the
        // others' positions alone, so their order does not matter.
        std::array<bool, 6> flags{}; // the four flags, then the two further flags
        int first = 0, second = 0, index = -1;
    };
    int GetAnalysisElementCount() const override { return static_cast<int>(analysisElements.size()); }
    void SetAnalysisElementBasics(int e, bool fourth, int first, int second) override {
        // The element must already exist: a test sizes analysisElements beforehand, and an index
        // beyond it throws instead of growing the list.
        AnalysisElement& a = analysisElements.at(static_cast<size_t>(e));
        a.flags[3] = fourth;
        a.first = first;
        a.second = second;
    }
    void SetAnalysisElementFlags(int e, const std::array<bool, 3>& f) override {
        for (size_t k = 0; k < 3; ++k) analysisElements.at(static_cast<size_t>(e)).flags[k] = f[k];
    }
    void SetAnalysisElementTarget(int e, int index, const std::array<bool, 2>& f) override {
        AnalysisElement& a = analysisElements.at(static_cast<size_t>(e));
        a.index = index;
        a.flags[4] = f[0];
        a.flags[5] = f[1];
    }
    int playSpeed = 0;
    int cameraMaxFrameRate = 0;
    std::vector<int> playbackStops;
    std::vector<int> arenasRecreated;
    std::string dataRootPath;
    StartStopConditions startStop;
    bool ignoreRecordingSource = false;
    bool hasExternalSender = true;
    int externalSystem = -1;
    std::string netBiosName;
    std::vector<std::pair<std::string, std::string>> tdtChanges;
    std::vector<std::string> tdtKept;
    bool experimentSelected = false;
    std::vector<int> sessionIds;
    std::vector<int> excludedSessions;
    std::vector<AnalysisElement> analysisElements;
    SourceEngine* GetEngine(int s) override {
        // Null covers both a number beyond the list and a gap that AddEngine left below a higher
        // source.
        return s >= 0 && s < static_cast<int>(engines.size()) ? engines[static_cast<size_t>(s)].get() : nullptr;
    }
    // Gives source s a real engine of the given frame size (the tracker and display families need one).
    SourceEngine& AddEngine(int s, int width = 640, int height = 480) {
        // Grows only when needed and fills gaps with null: source 2 on an empty list gives three
        // entries, the first two null. Engines already made keep their addresses, since just the
        // owning pointers move.
        if (static_cast<int>(engines.size()) <= s) engines.resize(static_cast<size_t>(s) + 1);
        // A second call for the same source destroys its earlier engine, and references to that
        // one end with it.
        engines[static_cast<size_t>(s)] = std::make_unique<SourceEngine>();
        engines[static_cast<size_t>(s)]->Init(s, width, height);
        return *engines[static_cast<size_t>(s)];
    }
    std::vector<std::unique_ptr<SourceEngine>> engines;
    // The 3D object's connection list: absent until a test gives one.
    CMrkConnect* Get3DConnectionList() override { return threeD.get(); }
    std::unique_ptr<CMrkConnect> threeD;

    // Empties every source's arena and events (what the loaders do before applying a file).
    void ClearAll() {
        // Fiber taus, cameras, engines and the call logs are left as they are; a test that needs
        // them empty clears them itself.
        for (auto& s : sources_) {
            // The source number is read from the old arena before the assignment destroys it, so
            // the new arena keeps its number.
            s->arena = std::make_unique<KST_Arena>(s->arena->sourceIndex, "Arena");
            // Has to come before the deletions, because it reaches each event by its index. The
            // output object is shared by all sources and lives on after the events are gone.
            for (int i = 0; i < s->events->GetEventCount(); ++i) s->events->AssignEventOutputLine(i, -1, kKindTrackingEvent);
            s->events->DeleteAllEvents();
            s->events->DeleteAllAnalysisEvents();
            s->events->DeleteAllZoneSequences();
            s->events->DeleteAllSourceEventCombs();
            s->fibres.clear();
        }
        // These two sets belong to the whole host and not to one source, so they are emptied once,
        // after the loop.
        zoneElems.clear();
        seqElems.clear();
    }

    int frameRate = 25;
    std::set<int> seqElems;
    bool overlaySequencesJoin = true;
    // The key is source, fiber and tau number, all counted from zero.
    std::map<std::tuple<int, int, int>, double> taus;
    bool outputsAvailable = true;
    double calibrationScale = 1.0;
    std::set<int> zoneElems;
    DigitalOutputs outputs;

private:
    bool Valid(int s) const { return s >= 0 && s < static_cast<int>(sources_.size()); }
    // Held by pointer so that a Source stays at its address when the list grows, which keeps
    // references from AddSource and the lock given to the event set valid. Being declared after
    // outputs, the sources are destroyed before it.
    std::vector<std::unique_ptr<Source>> sources_;
};

// The whole-file order of the host's arenas and lists: every source a tracking source without camera.
class HostLayout : public SettingsLayoutQuery {
public:
    // Keeps a reference and copies nothing, so the host must outlive the layout, and changes made
    // to the host later show up in the next answer.
    explicit HostLayout(FakeRecordsHost& host) : host_(host) {}
    int GetActiveSourceCount() const override { return host_.GetActiveSourceCount(); }
    int GetCameraRecord(int) const override { return 0; }
    bool IsTrackingSource(int s) const override { return host_.IsTrackingSource(s); }
    bool IsPhotometrySource(int s) const override { return host_.IsPhotometryCameraSource(s); }
    int GetLEDConnectionCount(int) const override { return 0; }
    int GetMarkerConnectionCount(int) const override { return 0; }
    bool HasArena(int s) const override { return host_.GetArena(s) != nullptr; }
    // This and the other zone, shape, sequence and event queries dereference the host's answer
    // unchecked, so the source must exist; HasArena tells whether it does.
    int GetZoneCount(int s) const override { return host_.GetArena(s)->ZoneCount(); }
    int GetShapeCount(int s, int z) const override { return Owner(s, z)->ShapeCount(); }
    // The record number follows from the shape's type: type 0 gives 1025, type 2 gives 1027.
    int GetShapeRecord(int s, int z, int i) const override { return 1025 + Owner(s, z)->ShapeAt(i)->Type(); }
    int GetZoneRecord(int s, int z) const override {
        return host_.GetArena(s)->ZoneAt(z)->Kind() == kZoneDynamic ? 1077 : 1076;
    }
    // Always zero, even when the host has collected fibres, so an order built from this layout
    // counts none.
    int GetFibreCount(int) const override { return 0; }
    int GetZoneSequenceCount(int s) const override { return static_cast<int>(host_.GetEventSet(s)->Sequences().size()); }
    int GetSequenceStepCount(int s, int q) const override {
        return static_cast<int>(host_.GetEventSet(s)->Sequences()[static_cast<size_t>(q)]->steps.size());
    }
    int GetEventCount(int s) const override { return host_.GetEventSet(s)->GetEventCount(); }
    int GetSourceCombinationCount(int s) const override {
        return static_cast<int>(host_.GetEventSet(s)->Combinations().size());
    }
    int GetGlobalCombinationCount() const override { return 0; }
    int GetInputEventCount() const override { return 0; }
    int Get3DConnectionCount() const override { return 0; }
    bool HasExternalDataSender() const override { return false; }

private:
    // A negative zone number stands for the arena itself, so shapes drawn directly on the arena
    // and shapes of a zone are counted by the same code.
    KST_BasicZOI* Owner(int s, int z) const {
        KST_Arena* a = host_.GetArena(s);
        return z < 0 ? static_cast<KST_BasicZOI*>(a) : a->ZoneAt(z);
    }
    FakeRecordsHost& host_;
};

} // namespace kst::test
