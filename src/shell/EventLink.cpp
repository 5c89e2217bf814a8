/*
 * Connects a source engine to the event code, the I/O board, the word queue and the recorder. For
 * coordinates, BuildCoordinateWords fills the source's own list from the tracked objects, the two
 * word deliveries pass it to board or queue, and DeliverValuesToRecorder writes the values and
 * empties the list, so it has to come last in a frame. For events, the engine's state is copied
 * into a frame context along with tracked points and zone answers, and the evaluators work on
 * that. Small adapters answer zone questions and forward output-line calls.
 */
#include "shell/EventLink.h"

#include <algorithm>

#include "engine/DrawTools.h"
#include "engine/OneRat.h"
#include "engine/SourceEngine.h"
#include "equipment/AccesBoard.h"
#include "engine/ZonesArena.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/EventWordQueue.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/CombinationEvaluator.h"
#include "events/EventEvaluator.h"
#include "events/GlobalEvents.h"
#include "events/SourceEventSet.h"
#include "foundation/Numerics.h"
#include "zones/Arena.h"

namespace kst {

// ------------------------------------------------------------------ zones

int ArenaZoneQuery::GetZoneCount() const { return arena_ != nullptr ? arena_->ZoneCount() : 0; }

// Without an arena, or when ZoneAt gives null, no point is inside. The other zone queries treat a
// missing zone the same way and answer with a neutral value.
bool ArenaZoneQuery::IsPointInZone(int zone, int x, int y) const
{
    const KST_BasicZOI* z = arena_ != nullptr ? arena_->ZoneAt(zone) : nullptr;
    return z != nullptr && z->ContainsPoint(x, y);
}

int ArenaZoneQuery::GetZoneKind(int zone) const
{
    const KST_BasicZOI* z = arena_ != nullptr ? arena_->ZoneAt(zone) : nullptr;
    // Here -1 means that there is no such zone; the LED and marker queries below use it in the
    // same way, so callers must test for it before using the result as an index.
    return z != nullptr ? z->Kind() : -1;
}

int ArenaZoneQuery::GetDynamicZoneLed(int zone) const
{
    const KST_BasicZOI* z = arena_ != nullptr ? arena_->ZoneAt(zone) : nullptr;
    return z != nullptr ? z->ledIndex : -1;
}

int ArenaZoneQuery::GetDynamicZoneMarker(int zone) const
{
    const KST_BasicZOI* z = arena_ != nullptr ? arena_->ZoneAt(zone) : nullptr;
    return z != nullptr ? z->markerIndex : -1;
}

int ArenaZoneQuery::GetZoneTimeThreshold(int zone) const
{
    const KST_BasicZOI* z = arena_ != nullptr ? arena_->ZoneAt(zone) : nullptr;
    // A missing zone reads as threshold 0, which cannot be told from a zone whose threshold really
    // is 0.
    return z != nullptr ? z->timeThreshold : 0;
}

int ArenaZoneQuery::GetOutlineContourCount(int zone) const
{
    const KST_BasicZOI* z = arena_ != nullptr ? arena_->ZoneAt(zone) : nullptr;
    return z != nullptr ? static_cast<int>(z->Outline().contours.size()) : 0;
}

int ArenaZoneQuery::GetOutlineVertexCount(int zone, int contour) const
{
    const KST_BasicZOI* z = arena_ != nullptr ? arena_->ZoneAt(zone) : nullptr;
    // The contour is tested before it is used as an index. An invalid one has 0 vertices, which
    // GetOutlineVertex relies on.
    if (z == nullptr || contour < 0 || contour >= static_cast<int>(z->Outline().contours.size())) {
        return 0;
    }
    return static_cast<int>(z->Outline().contours[static_cast<size_t>(contour)].vertices.size());
}

EventVertex ArenaZoneQuery::GetOutlineVertex(int zone, int contour, int vertex) const
{
    // This one test covers everything: a missing arena, zone or contour gives a count of 0, so
    // every vertex number is refused. That is why arena_ and the zone are used below without a
    // test of their own.
    if (vertex < 0 || vertex >= GetOutlineVertexCount(zone, contour)) {
        return {};
    }
    const PointD& p =
        arena_->ZoneAt(zone)->Outline().contours[static_cast<size_t>(contour)].vertices[static_cast<size_t>(vertex)];
    return {p.x, p.y};
}

KST_Arena* ArenaOf(SourceEngine& engine) { return engine.LiveArena(); }

// ------------------------------------------------------------------ tracked objects

namespace {
EventTrackedPoint PointOf(const KST_TrackObject& o, bool inUse)
{
    EventTrackedPoint p;
    p.inUse = inUse;
    p.found = o.found;
    // Packs the colour with red in the lowest byte: red 0x11, green 0x22 and blue 0x33 give
    // 0x332211. ToolsOverlay::DrawArrow unpacks in the same order, so the two must change
    // together.
    p.colour = uint32_t{o.trackColor.Red()} | uint32_t{o.trackColor.Green()} << 8 | uint32_t{o.trackColor.Blue()} << 16;
    // Position and speed are copied for a found object only. Otherwise they keep the defaults of
    // EventTrackedPoint, so readers must look at found before using them.
    if (o.found) {
        p.x = o.full.x;
        p.y = o.full.y;
        p.speed = o.GetSpeed();
    }
    return p;
}
} // namespace

// Takes a snapshot of the tracked objects for one frame. Body and averaged point always count as
// in use, while LEDs and markers follow their active flag.
void FillEventFrameObjects(const KST_OneRat& rat, EventFrameObjects& out)
{
    out.body = PointOf(rat.body, true);
    out.averaged = PointOf(rat.avcg, true);
    // The loop runs over the size of the output array, so the rat must hold at least as many LEDs;
    // the markers below follow the same rule.
    for (size_t i = 0; i < out.leds.size(); ++i) {
        out.leds[i] = PointOf(rat.leds[i], rat.leds[i].active);
    }
    for (size_t i = 0; i < out.markers.size(); ++i) {
        out.markers[i] = PointOf(rat.markers[i], rat.markers[i].active);
    }
}

// ------------------------------------------------------------------ output lines

void OutputLinesLink::SetAllIdle() { outputs_.SetAllIdle(); }
void OutputLinesLink::SetLineIdle(int line) { outputs_.SetLineIdle(line); }
void OutputLinesLink::SetLineActive(int line) { outputs_.SetLineActive(line); }
bool OutputLinesLink::IsLineActive(int line) const { return outputs_.IsLineActive(line); }
int OutputLinesLink::GetLineMode(int line) const { return outputs_.GetLineMode(line); }
void OutputLinesLink::RestoreLine(int signalType, int line) { outputs_.RestoreLine(signalType, line); }
void OutputLinesLink::ResetLine(int line) { outputs_.ResetLine(line); }
// No stored state is ever reported, and the caller's bool is left unchanged, so it must not be
// read after this false.
bool OutputLinesLink::StoredState(int, bool&) const { return false; }
bool OutputLinesLink::IsDevicePresent() const { return outputs_.IsDevicePresent(); }
// The flag is nothing more than device presence turned into 1 or 0.
int OutputLinesLink::StatusFlag() const { return outputs_.IsDevicePresent() ? 1 : 0; }
void OutputLinesLink::ConfigureLine(int line) { outputs_.ConfigureOutputLine(line); }
void OutputLinesLink::CreateInputTask(int slot) { outputs_.CreateInputTask(slot); }
void OutputLinesLink::SetLineMode(int line, int mode) { outputs_.SetLineMode(line, mode); }
void OutputLinesLink::SetLineInUse(int line, bool inUse) { outputs_.SetLineInUse(line, inUse); }

// ------------------------------------------------------------------ hooks

CoordinateContext EventHooksLink::ContextOf(SourceEngine& engine) const
{
    CoordinateContext ctx;
    ctx.sourceIndex = engine.sourceIndex;
    ctx.dataOutputKind = engine.dataOutputKind;
    ctx.cameraSource = engine.sourceKind == kSourceCamera;
    ctx.armed = engine.armed;
    EngineRecorder* rec = engine.Recorder();
    // A source without a recorder counts as not recording, and its frame time below is 0.
    ctx.recording = rec != nullptr && rec->IsRecording();
    ctx.sendingCoords = engine.sendingCoordinates;
    ctx.frameTime = rec != nullptr ? rec->FrameTime() : 0.0;
    return ctx;
}

void EventHooksLink::BuildCoordinateWords(SourceEngine& engine)
{
    KST_OneRat* rat = engine.Objects();
    // The source index selects the entry of lists_, so it must be in range before anything is
    // built; the delivery methods repeat this test.
    if (rat == nullptr || engine.sourceIndex < 0 || engine.sourceIndex >= kMaxSources) {
        return;
    }
    std::vector<CoordinateObject> objects;
    CoordinateFrame frame;
    frame.width = engine.GetFrameWidth();
    frame.height = engine.GetFrameHeight();
    // The tracking mode decides which objects go in. In a mode that is none of these three the
    // list stays empty, but the words are still built from the empty frame.
    if (engine.trackingMode == kTrackBody) {
        frame.body = true;
        objects.push_back({rat->body.found, rat->body.full.x, rat->body.full.y, engine.tracker.sendBodyCG});
        frame.motionOn = engine.bodyMotionMeasure;
        // The clamp has to come before the narrowing: 1500 becomes 1023 and -3 becomes 0, whereas
        // an unclamped -3 would wrap to 65533 in 16 bits.
        frame.motion = static_cast<uint16_t>(std::clamp(engine.GetBodyMotionValue(), 0, 1023));
        frame.sendMotion = engine.tracker.sendMotion;
    } else if (engine.trackingMode == kTrackLEDs) {
        for (size_t i = 0; i < rat->leds.size(); ++i) {
            const KST_LED& l = rat->leds[i];
            if (l.active) {
                // The send flag is looked up by the LED's own number, not by its place in the
                // list. With LEDs 0 and 2 active the list has two entries, and the second takes
                // sendLEDCG[2].
                objects.push_back({l.found, l.full.x, l.full.y, engine.tracker.sendLEDCG[i]});
            }
        }
    } else if (engine.IsMarkerMode()) {
        for (size_t i = 0; i < rat->markers.size(); ++i) {
            const KST_Marker& m = rat->markers[i];
            if (m.active) {
                objects.push_back({m.found, m.full.x, m.full.y, engine.tracker.sendMarkerCG[i]});
            }
        }
    }
    frame.objects = objects;
    // The queue and the word count are shared by all sources, so source 0 alone keeps the slot
    // size up to date. This happens before the words are built, so that the new ones meet the
    // right size.
    if (engine.sourceIndex == 0 && queue_ != nullptr) {
        engine.UpdateCoordinateWordCount();
        const int words = SourceEngine::coordinateWordCount.load();
        // The size is set only when it differs, so an unchanged set-up does not touch the queue's
        // layout on every frame.
        if (queue_->GetWordsPerSlot() != words) {
            queue_->SetWordsPerSlot(words);
        }
    }
    // The kst:: picks the free function, which the member of the same name would otherwise hide.
    kst::BuildCoordinateWords(frame, ContextOf(engine), lists_[static_cast<size_t>(engine.sourceIndex)], queue_);
}

// The words are handed over one by one and WriteTextLine then finishes the line, so this order
// must stay. Board deliveries pass mask as true, queue deliveries as false.
void EventHooksLink::WriteSideLine(SourceEngine& engine, std::span<const uint16_t> words, bool mask)
{
    EngineRecorder* rec = engine.Recorder();
    if (rec == nullptr) {
        return;
    }
    for (const uint16_t word : words) {
        rec->PushWord(word);
    }
    rec->WriteTextLine(mask);
}

void EventHooksLink::DeliverWordsToBoard(SourceEngine& engine)
{
    if (engine.sourceIndex < 0 || engine.sourceIndex >= kMaxSources) {
        return;
    }
    EngineRecorder* rec = engine.Recorder();
    CoordinateDelivery delivery;
    delivery.trackingMode = engine.trackingMode != kTrackNone;
    delivery.writesThisFrame = rec != nullptr && rec->WritesThisFrame();
    CoordinateValueList& list = lists_[static_cast<size_t>(engine.sourceIndex)];
    // The size is noted beforehand because the delivery may empty the list, and that change is
    // what the count below goes by.
    const size_t before = list.words.size();
    kst::DeliverWordsToBoard(ContextOf(engine), delivery, list, board_,
                             [&](std::span<const uint16_t> words) { WriteSideLine(engine, words, true); });
    // Words are counted only if the list had some, is empty now and the board holds output. For
    // example, 4 words before, none after and 6 on the board add 6. A list that was empty from the
    // start adds nothing, even if the board still holds earlier words.
    if (board_ != nullptr && before > 0 && list.words.empty() && !board_->GetOutputWords().empty()) {
        boardWords_.fetch_add(board_->GetOutputWords().size());
    }
}

// Works like DeliverWordsToBoard but with the queue as its target, and it keeps no count of the
// words.
void EventHooksLink::DeliverWordsToQueue(SourceEngine& engine)
{
    if (engine.sourceIndex < 0 || engine.sourceIndex >= kMaxSources) {
        return;
    }
    EngineRecorder* rec = engine.Recorder();
    CoordinateDelivery delivery;
    delivery.trackingMode = engine.trackingMode != kTrackNone;
    delivery.writesThisFrame = rec != nullptr && rec->WritesThisFrame();
    kst::DeliverWordsToQueue(ContextOf(engine), delivery, lists_[static_cast<size_t>(engine.sourceIndex)], queue_,
                             [&](std::span<const uint16_t> words) { WriteSideLine(engine, words, false); });
}

void EventHooksLink::DeliverValuesToRecorder(SourceEngine& engine, bool writes)
{
    if (engine.sourceIndex < 0 || engine.sourceIndex >= kMaxSources) {
        return;
    }
    CoordinateValueList& list = lists_[static_cast<size_t>(engine.sourceIndex)];
    EngineRecorder* rec = engine.Recorder();
    // The values are pushed before the record is written. When the list holds none the record is
    // still written, so each frame that writes gets one.
    if (writes && rec != nullptr) {
        for (const float v : list.floats) {
            rec->PushValue(v);
        }
        rec->WriteBinaryDataRecord();
    }
    // Cleared even when nothing was written or there is no recorder, so values of a skipped frame
    // cannot slip into the next record. The words go as well, which is why the word deliveries
    // must have run by now.
    list.words.clear();
    list.floats.clear();
}

// The context stores the objects and zones pointers as given, so what they point to must live
// until the evaluation is over. Both may be null, as they are for combinations.
EventFrameContext EventHooksLink::EventContextOf(SourceEngine& engine, const EventFrameObjects* objects,
                                                const EventZoneQuery* zones) const
{
    EventFrameContext ctx;
    ctx.sourceIndex = engine.sourceIndex;
    ctx.sourceKind = engine.sourceKind;
    ctx.armed = engine.armed;
    EngineRecorder* rec = engine.Recorder();
    ctx.recordingActive = rec != nullptr && rec->IsRecording();
    ctx.dataOutputKind = engine.dataOutputKind;
    // A file source uses the rate of its file, but only when that is above zero. With a file rate
    // of 0 and an engine rate of 30 the events are timed with 30.
    ctx.frameRate = engine.fileSource && engine.fileFrameRate > 0 ? engine.fileFrameRate : engine.frameRate;
    ctx.trackingMode = engine.trackingMode;
    // A calibrated source compares speeds with its thresholds in units.
    ctx.useCalibration = engine.GetUseCalibration();
    ctx.meanScale = engine.GetMeanScale();
    // This is the engine's own frame time, whereas ContextOf takes the recorder's; the two
    // contexts are not interchangeable here.
    ctx.frameTime = engine.frameTime;
    ctx.objects = objects;
    ctx.zones = zones;
    ctx.outputs = &outputs_;
    ctx.global = options_;
    ctx.notifyWindow = engine.mainWindow;
    return ctx;
}

namespace {

// The direction lines of animated events go onto the source's tracking overlay.
class ToolsOverlay final : public EventOverlay {
public:
    explicit ToolsOverlay(KST_DrawTools& tools) : tools_(tools) {}
    void DrawArrow(float x1, float y1, float x2, float y2, uint32_t colour, int headSize) override
    {
        // The overlay switch is looked at for every arrow, so events are still evaluated with
        // drawing off and just leave no lines.
        if (!tools_.drawOverlays) {
            return;
        }
        // The scalar wants blue first: 0x332211 is split into blue 0x33, green 0x22 and red 0x11,
        // with full opacity added.
        const cv::Scalar bgra((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, 255);
        tools_.DrawArrow(x1, y1, x2, y2, AngleOf(x1, y1, x2, y2), bgra, headSize);
    }

private:
    KST_DrawTools& tools_;
};

} // namespace

// Evaluates the tracking events of one frame. Objects, zones and overlay are locals that the
// context points to, so the context must not be kept after the return.
void EventHooksLink::EvaluateEvents(SourceEngine& engine)
{
    SourceEventSet* set = engine.EventSet();
    KST_OneRat* rat = engine.Objects();
    if (set == nullptr || rat == nullptr) {
        return;
    }
    EventFrameObjects objects;
    FillEventFrameObjects(*rat, objects);
    const ArenaZoneQuery zones(ArenaOf(engine));
    ToolsOverlay overlay(engine.Tools());
    EventFrameContext ctx = EventContextOf(engine, &objects, &zones);
    ctx.overlay = &overlay;
    if (lines_ != nullptr) {
        // The frame number is set before the evaluation, so that line changes made during it fall
        // under the current frame. lines_ may be null, and then this is skipped.
        lines_->SetFrame(engine.currentFileFrame);
    }
    EvaluateTrackingEvents(*set, ctx);
}

void EventHooksLink::EvaluateSourceCombinations(SourceEngine& engine)
{
    if (SourceEventSet* set = engine.EventSet()) {
        // Combinations get neither objects nor zones, so they cannot look at positions. They work
        // from the event set and the general frame data.
        kst::EvaluateSourceCombinations(*set, EventContextOf(engine, nullptr, nullptr));
    }
}

void EventHooksLink::EvaluateGlobalCombinations(SourceEngine& engine)
{
    SourceEventSet* set = engine.EventSet();
    // The global events are reached through the source's own set, so a source without a set
    // evaluates none. The context is that of the calling source, although the events are shared.
    if (GlobalEvents* global = set != nullptr ? set->GetGlobalEvents() : nullptr) {
        global->EvaluateGlobalCombinations(EventContextOf(engine, nullptr, nullptr));
    }
}

} // namespace kst
