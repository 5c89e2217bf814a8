// Per-field accessors of a source's tracking and analysis events. The records belong to the
// event set; an index outside the list reads the empty value and writes nothing. Keys are
// "//Event " + short name + the suffix in settings/SettingsKeys.h.
#include "engine/SourceEngine.h"
#include "engine/trackers/TrackerFactory.h"
#include "engine/MrkConnect.h"

namespace kst {

// Expands to one getter and one setter that share the lookup in GetEvent. The member argument is
// pasted after e->, so a nested path such as ledHeading.zone works as well as a plain field. The
// getter converts the stored value to Type, and the setter lets the assignment convert it back.
// Neither takes the engine lock nor checks the range of v, so a caller has to pass a value that
// fits the field.
#define KST_EVENT_FIELD(Type, Getter, Setter, member, empty)                                                          \
    Type SourceEngine::Getter(int i) const                                                                             \
    {                                                                                                                  \
        const KST_TrackEvent* e = GetEvent(i);                                                                         \
        return e ? static_cast<Type>(e->member) : (empty);                                                             \
    }                                                                                                                  \
    void SourceEngine::Setter(int i, Type v)                                                                           \
    {                                                                                                                  \
        if (KST_TrackEvent* e = GetEvent(i)) {                                                                         \
            e->member = v;                                                                                             \
        }                                                                                                              \
    }

// The last argument is what a missing event reads. Fields that hold an index use -1, because 0
// could be a real entry, while thresholds, durations and types use 0. With three events,
// GetEventActiveLED(7) gives -1 and GetEventThreshold(7) gives 0.0, so a caller that must tell a
// missing event from a zero threshold has to check the index itself.
KST_EVENT_FIELD(double, GetEventThreshold, SetEventThreshold, threshold, 0.0)
KST_EVENT_FIELD(double, GetEventThresholdInUnits, SetEventThresholdInUnits, thresholdInUnits, 0.0)
KST_EVENT_FIELD(double, GetEventPhotometryThreshold, SetEventPhotometryThreshold, photometryThreshold, 0.0)
KST_EVENT_FIELD(double, GetEventAngleTolerance, SetEventAngleTolerance, angleTolerance, 0.0)
KST_EVENT_FIELD(int, GetEventTimeThreshold, SetEventTimeThreshold, timeThreshold, 0)
KST_EVENT_FIELD(int, GetEventCondition, SetEventCondition, condition, -1)
KST_EVENT_FIELD(int, GetEventActiveLED, SetEventActiveLED, activeLed, -1)
KST_EVENT_FIELD(int, GetEventActiveMarker, SetEventActiveMarker, activeMarker, -1)
KST_EVENT_FIELD(int, GetEventVectorLED1, SetEventVectorLED1, vectorLed1, -1)
KST_EVENT_FIELD(int, GetEventVectorLED2, SetEventVectorLED2, vectorLed2, -1)
KST_EVENT_FIELD(int, GetEventVectorMarker1, SetEventVectorMarker1, vectorMarker1, -1)
KST_EVENT_FIELD(int, GetEventVectorMarker2, SetEventVectorMarker2, vectorMarker2, -1)
KST_EVENT_FIELD(int, GetEventLEDConnection1, SetEventLEDConnection1, ledConnection1, -1)
KST_EVENT_FIELD(int, GetEventLEDConnection2, SetEventLEDConnection2, ledConnection2, -1)
KST_EVENT_FIELD(int, GetEventMarkerConnection1, SetEventMarkerConnection1, markerConnection1, -1)
KST_EVENT_FIELD(int, GetEventMarkerConnection2, SetEventMarkerConnection2, markerConnection2, -1)
KST_EVENT_FIELD(int, GetEventHeadingType, SetEventHeadingType, ledHeading.type, 0)
KST_EVENT_FIELD(int, GetEventHeadingZone, SetEventHeadingZone, ledHeading.zone, -1)
KST_EVENT_FIELD(float, GetEventHeadingCorrection, SetEventHeadingCorrection, ledHeading.correctionDegrees, 0.0f)
KST_EVENT_FIELD(int, GetEventHeadingLeftLED, SetEventHeadingLeftLED, ledHeading.left, -1)
KST_EVENT_FIELD(int, GetEventHeadingRightLED, SetEventHeadingRightLED, ledHeading.right, -1)
KST_EVENT_FIELD(int, GetEventHeadingNoseLED, SetEventHeadingNoseLED, ledHeading.nose, -1)
KST_EVENT_FIELD(int, GetEventHeadingNeckLED, SetEventHeadingNeckLED, ledHeading.neck, -1)
KST_EVENT_FIELD(int, GetEventHeadingTypeMrk, SetEventHeadingTypeMrk, markerHeading.type, 0)
KST_EVENT_FIELD(int, GetEventHeadingZoneMrk, SetEventHeadingZoneMrk, markerHeading.zone, -1)
KST_EVENT_FIELD(float, GetEventHeadingCorrectionMrk, SetEventHeadingCorrectionMrk, markerHeading.correctionDegrees,
                0.0f)
KST_EVENT_FIELD(int, GetEventHeadingLeftMrk, SetEventHeadingLeftMrk, markerHeading.left, -1)
KST_EVENT_FIELD(int, GetEventHeadingRightMrk, SetEventHeadingRightMrk, markerHeading.right, -1)
KST_EVENT_FIELD(int, GetEventHeadingNoseMrk, SetEventHeadingNoseMrk, markerHeading.nose, -1)
KST_EVENT_FIELD(int, GetEventHeadingNeckMrk, SetEventHeadingNeckMrk, markerHeading.neck, -1)
KST_EVENT_FIELD(int, GetEventSignalType, SetEventSignalType, signalType, 0)
KST_EVENT_FIELD(double, GetEventPulseDuration, SetEventPulseDuration, pulseDuration, 0.0)

#undef KST_EVENT_FIELD

// " color": stored red | green << 8 | blue << 16.
void SourceEngine::GetEventColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    const KST_TrackEvent* e = GetEvent(i);
    // A missing event reads as colour 0, so the three outputs are written in either case and come
    // out as black.
    const uint32_t c = e ? e->color : 0;
    // Red sits in the lowest byte. A stored 0xFF8010 gives r = 0x10 (16), g = 0x80 (128) and b =
    // 0xFF (255); the masks drop whatever bits 24 to 31 hold.
    r = static_cast<uint8_t>(c & 0xFF);
    g = static_cast<uint8_t>((c >> 8) & 0xFF);
    b = static_cast<uint8_t>((c >> 16) & 0xFF);
}
void SourceEngine::SetEventColor(int i, uint8_t r, uint8_t g, uint8_t b)
{
    if (KST_TrackEvent* e = GetEvent(i)) {
        // Each channel is widened before its shift so that the parts combine as unsigned 32-bit
        // values. For 16, 128, 255 the sum is 16 + 32768 + 16711680 = 0xFF8010, which
        // GetEventColor splits back into the same three values. The top byte becomes 0.
        e->color = static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
    }
}

bool SourceEngine::GetEventAnimation(int i) const
{
    const KST_TrackEvent* e = GetEvent(i);
    // Any nonzero stored value counts as on; a missing event counts as off.
    return e != nullptr && e->animation != 0;
}
void SourceEngine::SetEventAnimation(int i, bool on)
{
    if (KST_TrackEvent* e = GetEvent(i)) {
        // The flag is stored as exactly 1 or 0, whatever nonzero value the record held before.
        e->animation = on ? 1 : 0;
    }
}

bool SourceEngine::GetEventUseAvCG(int i) const
{
    const KST_TrackEvent* e = GetEvent(i);
    // Reads like the animation flag: nonzero is on, and a missing event gives false.
    return e != nullptr && e->useAvCG != 0;
}
void SourceEngine::SetEventUseAvCG(int i, bool on)
{
    if (KST_TrackEvent* e = GetEvent(i)) {
        e->useAvCG = on ? 1 : 0;
    }
}

int SourceEngine::GetAnalysisEventCount() const
{
    // Without an event set the count is 0, so a loop over the analysis events simply does not run.
    return eventSet_ ? static_cast<int>(eventSet_->AnalysisEvents().size()) : 0;
}

KST_TrackEventAnal* SourceEngine::GetAnalysisEvent(int i) const
{
    // The negative test has to come before the cast to size_t below, where -1 would turn into a
    // huge index. With two analysis events, 0 and 1 pass, and -1 and 2 return null.
    if (!eventSet_ || i < 0 || i >= GetAnalysisEventCount()) {
        return nullptr;
    }
    // The list keeps ownership. The pointer is borrowed and must not be deleted or kept after the
    // record is removed or the event set is replaced.
    return eventSet_->AnalysisEvents()[static_cast<size_t>(i)].get();
}

// The analysis counterpart of the event macro. Its fields are read as int and share -1 as the
// empty value, so it needs no type or empty argument.
#define KST_ANALYSIS_FIELD(Getter, Setter, member)                                                                    \
    int SourceEngine::Getter(int i) const                                                                              \
    {                                                                                                                  \
        const KST_TrackEventAnal* e = GetAnalysisEvent(i);                                                             \
        return e ? e->member : -1;                                                                                     \
    }                                                                                                                  \
    void SourceEngine::Setter(int i, int v)                                                                            \
    {                                                                                                                  \
        if (KST_TrackEventAnal* e = GetAnalysisEvent(i)) {                                                             \
            e->member = v;                                                                                             \
        }                                                                                                              \
    }

// The Zone pair works on index, whose meaning depends on target: FindZoneAnalysisEvent matches it
// as a zone when target is kTargetZone, and FindAnalysisEventForSequence matches it as a sequence
// when target is kTargetZoneSequence. Changing the target leaves index as it was, so the two
// should be set together.
KST_ANALYSIS_FIELD(GetAnalysisEventTarget, SetAnalysisEventTarget, target)
KST_ANALYSIS_FIELD(GetAnalysisEventZone, SetAnalysisEventZone, index)
KST_ANALYSIS_FIELD(GetAnalysisEventActiveLED, SetAnalysisEventActiveLED, activeLed)
KST_ANALYSIS_FIELD(GetAnalysisEventActiveMarker, SetAnalysisEventActiveMarker, activeMarker)

#undef KST_ANALYSIS_FIELD

bool SourceEngine::GetAnalysisEventUseAvCG(int i) const
{
    const KST_TrackEventAnal* e = GetAnalysisEvent(i);
    // This flag belongs to the analysis event and is separate from the one GetEventUseAvCG reads
    // on a tracking event.
    return e != nullptr && e->useAvCG != 0;
}
void SourceEngine::SetAnalysisEventUseAvCG(int i, bool on)
{
    if (KST_TrackEventAnal* e = GetAnalysisEvent(i)) {
        e->useAvCG = on ? 1 : 0;
    }
}

bool SourceEngine::GetZoneSeqOutline(int i) const
{
    const KST_ZoneSeq* q = GetZoneSeq(i);
    // A missing sequence reads as no outline.
    return q != nullptr && q->outline != 0;
}
void SourceEngine::SetZoneSeqOutline(int i, bool on)
{
    if (KST_ZoneSeq* q = GetZoneSeq(i)) {
        // Turning the outline off leaves outlineColor in place, so the colour is still there when
        // it is turned on again.
        q->outline = on ? 1 : 0;
    }
}
bool SourceEngine::GetZoneSeqFill(int i) const
{
    const KST_ZoneSeq* q = GetZoneSeq(i);
    return q != nullptr && q->fill != 0;
}
void SourceEngine::SetZoneSeqFill(int i, bool on)
{
    if (KST_ZoneSeq* q = GetZoneSeq(i)) {
        q->fill = on ? 1 : 0;
    }
}
void SourceEngine::GetZoneSeqOutlineColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    const KST_ZoneSeq* q = GetZoneSeq(i);
    // A missing sequence yields a zero-filled array and so reads as black.
    const std::array<uint8_t, 4> c = q ? q->outlineColor : std::array<uint8_t, 4>{};
    // Sequence colours are stored blue first, unlike event colours, which keep red in the lowest
    // byte. SetZoneSeqOutlineColor(i, 10, 20, 30) stores {30, 20, 10, 255}, so red comes back from
    // c[2]. The fourth byte is not returned.
    b = c[0];
    g = c[1];
    r = c[2];
}
void SourceEngine::GetZoneSeqFillColor(int i, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    const KST_ZoneSeq* q = GetZoneSeq(i);
    // Same fallback and blue-first order as the outline colour; the two getters must stay in step
    // with their setters.
    const std::array<uint8_t, 4> c = q ? q->fillColor : std::array<uint8_t, 4>{};
    b = c[0];
    g = c[1];
    r = c[2];
}

namespace {

// Linear search that turns a connection id into its position in the list. If an id occurs twice,
// the first position wins.
int FindConnection(const CMrkConnect* list, int id)
{
    // The callers pass null when the source has no matching tracker, so -1 can mean either no list
    // or no such id.
    if (list == nullptr) {
        return -1;
    }
    for (int k = 0; k < list->GetCount(); ++k) {
        if (list->GetId(k) == id) {
            return k;
        }
    }
    return -1;
}

} // namespace

// The connection lists live with the LED and marker trackers of the source.
int SourceEngine::FindLEDConnectionIndex(int id) const
{
    // The cast gives null both when there is no LED tracker and when the tracker is not an
    // LedTrackerStage. Taking the address of the stage's list avoids copying it, and the pointer
    // is used only during this call.
    auto* stage = dynamic_cast<LedTrackerStage*>(ledTracker_.get());
    return FindConnection(stage ? &stage->Connections() : nullptr, id);
}

int SourceEngine::FindMarkerConnectionIndex(int id) const
{
    // Same lookup on the marker tracker. LED and marker positions refer to separate lists, so an
    // index from one must not be used with the other.
    auto* stage = dynamic_cast<MarkerTrackerStage*>(markerTracker_.get());
    return FindConnection(stage ? &stage->Connections() : nullptr, id);
}

} // namespace kst
