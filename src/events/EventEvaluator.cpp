/*
 * Evaluates a source's tracking events once per frame against tracked points, zones and fibre
 * values, and keeps their counts, times, lengths and outputs. After a gate check, each event goes
 * to the evaluator for its target. Those for zones, speeds, directions and angles pass a true or
 * false condition to ConditionStep, or go to HandleLoss when the object is missing; zone sequences
 * run a state machine of their own over their steps. The frame's time and position are stored at
 * the end, because the next frame's time step and path length are measured from them.
 */
#include "events/EventEvaluator.h"

#include <cmath>

#include "equipment/DigitalOutputs.h"
#include "events/EventOutputActions.h"
#include "events/KST_EventGlobal.h"
#include "events/SourceEventSet.h"
#include "foundation/Numerics.h"

namespace kst {

namespace {

constexpr float kPi = static_cast<float>(kPiF);
// Becomes the event's currentValue when the loss time-out expires, not on the first lost frame.
constexpr float kLostHeadDirection = 900.0f;
// Arrowhead sizes of the animated direction lines.
constexpr int kHeadDirectionArrow = 20;
constexpr int kHeadingRayArrow = 10;

// One frame's context with the optional parts resolved. Outputs, settings and objects are
// references here, so the evaluators need no null check for them; the zones, photometry and
// overlay pointers in ctx can still be null.
struct Frame {
    const EventFrameContext& ctx;
    DigitalOutputs& out;
    const KST_EventGlobal& global;
    const EventFrameObjects& objects;
};

const EventFrameObjects& NoObjects() {
    // Static, so that the reference kept in Frame stays valid after the return.
    static const EventFrameObjects none;
    return none;
}

bool IsMarkerMode(int mode) { return mode == 3 || mode == 4; }

// Removes the open episode from the totals. A total of 12.0 s with an episode of 1.5 s becomes
// 10.5 s. The episode is zeroed after the subtraction, so a second call takes nothing more away.
void TakeBackEpisode(KST_TrackEventComputeBasic& s) {
    s.cumulativeTime -= s.episodeTime;
    s.episodeTime = 0.0;
    s.cumulativeLength -= s.episodeLength;
    s.episodeLength = 0.0;
}

void PostAttemptEnded(platform::ReceiverId window, uint64_t index, int sourceIndex);

// The step is absolute because playback can run backwards. A first evaluation has no earlier time
// and is credited with one frame period, 0.04 s at 25 frames per second. In the loss form it
// counts as 0, so that no lost time is made up.
double TimeStep(const KST_TrackEventComputeBasic& s, const EventFrameContext& ctx, bool lossForm) {
    if (s.lastEvaluationTime > 0.0) return std::fabs(ctx.frameTime - s.lastEvaluationTime);
    if (lossForm || ctx.frameRate <= 0) return 0.0;
    return 1.0 / ctx.frameRate;
}

// Distance from the last position, or 0 when either end is missing: from (10, 20) to (13, 24) it
// is 5. The -1 that the head evaluators store on a loss fails the first test, which keeps the jump
// across a gap out of the path length.
double StepLength(const KST_TrackEventComputeBasic& s, float x, float y) {
    if (s.lastX >= 0.0f && s.lastY >= 0.0f && x > 0.0f && y > 0.0f) {
        const float dx = x - s.lastX;
        const float dy = y - s.lastY;
        return std::sqrt(dx * dx + dy * dy);
    }
    return 0.0;
}

// Frames a time covers at the engine's rate, rounded half away from zero.
long FramesOf(double seconds, int frameRate) { return std::lround(seconds * frameRate); }

// Advances an event by one frame. While the condition holds below the time threshold, time and
// length gather in conditionTime and conditionLength. At the threshold the event starts, and the
// gathered amounts become the start of its episode. At 25 frames per second with a threshold of 3,
// steps of 0.04 s count as 1, 2 and 3 frames, so the third frame starts the event with an episode
// of 0.12 s.
void ConditionStep(KST_TrackEvent& e, bool condition, double dt, double d, Frame& f) {
    KST_TrackEventComputeBasic& s = e.state;
    if (condition && s.active) {
        RunPulseCountdown(e, f.out, dt);
        s.episodeTime += dt;
        s.cumulativeTime += dt;
        s.episodeLength += d;
        s.cumulativeLength += d;
    } else if (condition) {
        // Compared in whole frames, so that uneven frame times do not delay the start: three steps
        // of 0.0399 s at 25 frames per second make 2.99 and count as 3.
        if (FramesOf(s.conditionTime + dt, f.ctx.frameRate) >= e.timeThreshold) {
            s.active = 1;
            StartRecordOutput(e, f.out);
            s.count += 1;
            s.episodeTime = s.conditionTime + dt;
            s.cumulativeTime += s.conditionTime + dt;
            s.episodeLength = s.conditionLength + d;
            s.cumulativeLength += s.conditionLength + d;
            s.lostTime = 0.0;
        } else {
            s.conditionTime += dt;
            s.conditionLength += d;
        }
    } else {
        // Called on each false frame, not just on the falling edge, with the step so that a pulse
        // still running can be counted on.
        DeactivateRecord(e, f.out, dt);
    }
}

// The object is lost this frame: an active event waits up to the loss time-out, then ends.
void HandleLoss(KST_TrackEvent& e, double dt, Frame& f, bool setValue, double lostValue) {
    KST_TrackEventComputeBasic& s = e.state;
    // An event that is not active keeps what it has gathered towards its threshold. For an active
    // one, with a time-out of 0.1 s and steps of 0.04 s, the third lost frame reaches 0.12 s and
    // ends it.
    if (!s.active || !f.global.GetInterruptOnLoss()) return;
    s.lostTime += dt;
    if (s.lostTime >= f.global.GetLossTimeout()) {
        if (setValue) e.currentValue = lostValue;
        EndRecordOnLoss(e, f.out);
    }
}

void Finish(KST_TrackEvent& e, const EventFrameContext& ctx, float x, float y) {
    e.state.lastEvaluationTime = ctx.frameTime;
    e.state.lastX = x;
    e.state.lastY = y;
}

// Returns null for an index outside the mode's array and for modes without numbered points.
// IsUsable and IsPlaced accept null, so callers can pass the result on unchecked.
const EventTrackedPoint* PointOf(const Frame& f, int index) {
    if (IsMarkerMode(f.ctx.trackingMode)) {
        if (index < 0 || index >= EventFrameObjects::kMarkerCount) return nullptr;
        return &f.objects.markers[static_cast<size_t>(index)];
    }
    if (f.ctx.trackingMode == 2) {
        if (index < 0 || index >= EventFrameObjects::kLedCount) return nullptr;
        return &f.objects.leds[static_cast<size_t>(index)];
    }
    return nullptr;
}

bool IsUsable(const EventTrackedPoint* p) { return p && p->inUse && p->found; }
// Stricter than IsUsable: a coordinate of 0 counts as missing here, while the connection angle
// accepts it.
bool IsPlaced(const EventTrackedPoint* p) { return IsUsable(p) && p->x > 0.0f && p->y > 0.0f; }

void EvaluateZone(KST_TrackEvent& e, Frame& f) {
    const EventZoneQuery* zones = f.ctx.zones;
    // An event without a valid zone is left untouched, its last evaluation time included.
    if (e.index < 0 || !zones || e.index >= zones->GetZoneCount()) return;
    const double dt = TimeStep(e.state, f.ctx, false);
    const EventObjectPosition p = GetEventObjectPosition(e, f.ctx);
    if (p.x > 0.0f && p.y > 0.0f) {
        e.state.lostTime = 0.0;
        // The position is cut to whole coordinates for the lookup, so 10.9 is looked up as 10.
        const bool inside = zones->IsPointInZone(e.index, static_cast<int>(p.x), static_cast<int>(p.y));
        // A condition other than kConditionInZone is treated as being outside the zone.
        const bool condition = e.condition == kConditionInZone ? inside : !inside;
        ConditionStep(e, condition, dt, StepLength(e.state, p.x, p.y), f);
    } else {
        HandleLoss(e, dt, f, false, 0.0);
    }
    Finish(e, f.ctx, p.x, p.y);
}

void EvaluateSpeed(KST_TrackEvent& e, Frame& f) {
    const EventObjectPosition p = GetEventObjectPosition(e, f.ctx);
    // A negative speed means that there is none this frame; a speed of 0 is a valid measurement.
    if (p.speed >= 0.0) {
        const double dt = TimeStep(e.state, f.ctx, false);
        e.state.lostTime = 0.0;
        e.currentValue = p.speed;
        // currentValue keeps the speed unscaled and unrounded; only the compared value is
        // converted. A speed of 50 with a scale of 0.1 is compared as 5.0 with thresholdInUnits.
        double value = f.ctx.useCalibration ? f.ctx.meanScale * p.speed : p.speed;
        const double threshold = f.ctx.useCalibration ? e.thresholdInUnits : e.threshold;
        // Rounding comes before the comparison, so 4.996 becomes 5.00 and reaches a threshold of
        // 5.
        value = RoundToDecimals(value, 2);
        if (e.condition == kConditionAbove || e.condition == kConditionBelow) {
            const bool condition = e.condition == kConditionAbove ? value >= threshold : value < threshold;
            ConditionStep(e, condition, dt, StepLength(e.state, p.x, p.y), f);
        }
    } else {
        HandleLoss(e, TimeStep(e.state, f.ctx, true), f, true, p.speed);
    }
    Finish(e, f.ctx, p.x, p.y);
}

// The head-direction vector of an event and the object it is aimed at, as this frame has them.
struct HeadVector {
    const EventTrackedPoint* a = nullptr;
    const EventTrackedPoint* b = nullptr;
    const EventTrackedPoint* object = nullptr;
    bool vectorPlaced = false;  // both ends found, and apart
    bool objectMissing = false; // an object is selected but not found
};

// Separates a lost vector, a lost object and no object at all. A negative active index leaves
// object null without setting objectMissing, and EvaluateHeadDirection then measures against the
// fixed angle in threshold.
HeadVector HeadVectorOf(const KST_TrackEvent& e, const Frame& f) {
    const bool markers = IsMarkerMode(f.ctx.trackingMode);
    HeadVector v;
    v.a = PointOf(f, markers ? e.vectorMarker1 : e.vectorLed1);
    v.b = PointOf(f, markers ? e.vectorMarker2 : e.vectorLed2);
    // A vector of zero length has no direction: it counts as the object lost.
    v.vectorPlaced = IsPlaced(v.a) && IsPlaced(v.b) && !(v.a->x == v.b->x && v.a->y == v.b->y);
    if (!v.vectorPlaced) return v;
    if (e.useAvCG) {
        if (f.objects.averaged.found && f.objects.averaged.x > 0.0f && f.objects.averaged.y > 0.0f) {
            v.object = &f.objects.averaged;
        }
    } else {
        const int active = markers ? e.activeMarker : e.activeLed;
        if (active >= 0) {
            const EventTrackedPoint* p = PointOf(f, active);
            if (IsPlaced(p)) v.object = p;
            else v.objectMissing = true;
        }
    }
    return v;
}

// Shared by the evaluator and the path that only draws, so it must not change the event's state.
void DrawHeadVector(const KST_TrackEvent& e, const Frame& f, const HeadVector& v) {
    if (!e.animation || !f.ctx.overlay || !v.vectorPlaced || v.objectMissing) return;
    f.ctx.overlay->DrawArrow(v.a->x, v.a->y, v.b->x, v.b->y, e.color, kHeadDirectionArrow);
    if (v.object) f.ctx.overlay->DrawArrow(v.a->x, v.a->y, v.object->x, v.object->y, v.object->colour, kHeadDirectionArrow);
}

void EvaluateHeadDirection(KST_TrackEvent& e, Frame& f) {
    const HeadVector v = HeadVectorOf(e, f);
    const EventTrackedPoint* a = v.a;
    const double lossDt = TimeStep(e.state, f.ctx, true);
    if (!v.vectorPlaced) {
        HandleLoss(e, lossDt, f, true, kLostHeadDirection);
        // No point of the vector can be relied on here, so -1 is stored and the next frame adds no
        // length.
        Finish(e, f.ctx, -1.0f, -1.0f);
        return;
    }
    if (v.objectMissing) {
        HandleLoss(e, lossDt, f, true, kLostHeadDirection);
        // The vector itself was found, so its first point is kept and the path length can continue
        // from it.
        Finish(e, f.ctx, a->x, a->y);
        return;
    }
    DrawHeadVector(e, f, v);
    const float heading = AngleOf(a->x, a->y, v.b->x, v.b->y);
    const EventTrackedPoint* object = v.object;
    float value;
    if (object) {
        e.state.lostTime = 0.0;
        // Both angles are taken from point a. A heading of 0.5 with the object at 0.2 gives 0.3,
        // which meets a tolerance of 0.35.
        value = static_cast<float>(NormalizeAngle(heading - AngleOf(a->x, a->y, object->x, object->y)));
    } else {
        value = static_cast<float>(NormalizeAngle(heading - static_cast<float>(e.threshold)));
    }
    e.currentValue = value;
    // The signs are dropped, so the tolerance covers both sides of the direction, its edge
    // included.
    const bool condition = std::fabs(e.angleTolerance) >= std::fabs(static_cast<double>(value));
    ConditionStep(e, condition, TimeStep(e.state, f.ctx, false), StepLength(e.state, a->x, a->y), f);
    Finish(e, f.ctx, a->x, a->y);
}

// Measures the angle between two connections in radians, from 0 to pi, without telling which way
// it opens. A missing connection, an unusable end point or a connection of zero length is handled
// as a loss, and currentValue then keeps its last value.
void EvaluateConnectionAngle(KST_TrackEvent& e, Frame& f) {
    const bool markers = IsMarkerMode(f.ctx.trackingMode);
    const std::vector<EventConnection>& list = markers ? f.objects.markerConnections : f.objects.ledConnections;
    const int c1 = markers ? e.markerConnection1 : e.ledConnection1;
    const int c2 = markers ? e.markerConnection2 : e.ledConnection2;
    const EventObjectPosition pos = GetEventObjectPosition(e, f.ctx);
    const double lossDt = TimeStep(e.state, f.ctx, true);
    const int n = static_cast<int>(list.size());
    bool lost = c1 < 0 || c2 < 0 || c1 >= n || c2 >= n;
    float px = 0, py = 0, qx = 0, qy = 0;
    if (!lost) {
        const EventConnection& A = list[static_cast<size_t>(c1)];
        const EventConnection& B = list[static_cast<size_t>(c2)];
        const EventTrackedPoint* a1 = PointOf(f, A.first);
        const EventTrackedPoint* a2 = PointOf(f, A.second);
        const EventTrackedPoint* b1 = PointOf(f, B.first);
        const EventTrackedPoint* b2 = PointOf(f, B.second);
        lost = !IsUsable(a1) || !IsUsable(a2) || !IsUsable(b1) || !IsUsable(b2);
        if (!lost) {
            // Both vectors start at the shared end point when the connections share one.
            const EventTrackedPoint *p0 = a1, *p1 = a2, *q0 = b1, *q1 = b2;
            // Connections 1-2 and 2-3 share point 2, so the first is turned round and both run
            // from 2; three points in a straight line then give pi. When both start at the shared
            // point, or both end there, the angle is the same without turning.
            if (A.first == B.second) {
                q0 = b2;
                q1 = b1;
            } else if (A.second == B.first) {
                p0 = a2;
                p1 = a1;
            }
            px = p1->x - p0->x;
            py = p1->y - p0->y;
            qx = q1->x - q0->x;
            qy = q1->y - q0->y;
        }
    }
    const float lenP = std::sqrt(px * px + py * py);
    const float lenQ = std::sqrt(qx * qx + qy * qy);
    // A zero length has no direction and would also divide by zero below.
    if (lost || lenP == 0.0f || lenQ == 0.0f) {
        HandleLoss(e, lossDt, f, false, 0.0);
        Finish(e, f.ctx, pos.x, pos.y);
        return;
    }
    float cosine = (px * qx + py * qy) / (lenP * lenQ);
    // Rounding can push the quotient slightly beyond 1 or -1, where acos returns NaN.
    cosine = std::fmax(-1.0f, std::fmin(1.0f, cosine));
    const float value = std::acos(cosine);
    e.currentValue = value;
    bool condition = false;
    // An angle exactly at the threshold meets neither condition, unlike a speed, for which
    // equality counts as above.
    if (e.condition == kConditionAbove) condition = std::fabs(value) > e.threshold;
    if (e.condition == kConditionBelow) condition = std::fabs(value) < e.threshold;
    ConditionStep(e, condition, TimeStep(e.state, f.ctx, false), StepLength(e.state, pos.x, pos.y), f);
    Finish(e, f.ctx, pos.x, pos.y);
}

// Whether the head's ray (from between the two points) meets the zone's outline.
struct HeadingRay {
    double ox, oy, rx, ry;
};

// The head's ray: its origin and a direction as long as the head's two points lie apart.
HeadingRay HeadingRayOf(int type, float correctionDegrees, const EventTrackedPoint& p1, const EventTrackedPoint& p2) {
    const float a = correctionDegrees * kPi / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    double ox, oy, rx, ry;
    if (type == 0) { // left/right: perpendicular of the left-right vector
        // The ray starts midway between the two points. For left (0, 0), right (10, 0) and no
        // correction, the origin is (5, 0) and the direction (0, -10), towards smaller y.
        ox = (p1.x + p2.x) / 2.0;
        oy = (p1.y + p2.y) / 2.0;
        rx = c * dy + s * dx;
        ry = s * dy - c * dx;
    } else { // neck/nose
        // The ray starts at the neck and the neck-to-nose vector is turned by the correction: (10,
        // 0) turned by 90 degrees becomes (0, 10).
        ox = p1.x;
        oy = p1.y;
        rx = c * dx - s * dy;
        ry = s * dx + c * dy;
    }
    return {ox, oy, rx, ry};
}

// Tests the ray against each edge of each outline contour and stops at the first real crossing. A
// zone that already holds one of the two points does not count as hit, so the result is about
// heading towards a zone from outside.
bool HeadingRayHitsZone(const EventZoneQuery& zones, int zone, int type, float correctionDegrees,
                        const EventTrackedPoint& p1, const EventTrackedPoint& p2) {
    if (zone < 0 || zone >= zones.GetZoneCount() || zones.GetOutlineContourCount(zone) < 1) return false;
    if (zones.IsPointInZone(zone, static_cast<int>(p1.x), static_cast<int>(p1.y)) ||
        zones.IsPointInZone(zone, static_cast<int>(p2.x), static_cast<int>(p2.y))) {
        return false;
    }
    const HeadingRay ray = HeadingRayOf(type, correctionDegrees, p1, p2);
    const double ox = ray.ox, oy = ray.oy, rx = ray.rx, ry = ray.ry;
    const int contours = zones.GetOutlineContourCount(zone);
    auto vertex = [&](int k, int v, int n) {
        // The index wraps round: -1 gives the last vertex and n the first. Adding n is needed
        // because the remainder of a negative number is negative in C++. The loop below has no
        // rounds for an empty contour, so n is not 0 here.
        const EventVertex p = zones.GetOutlineVertex(zone, k, ((v % n) + n) % n);
        return EventVertex{std::trunc(p.x), std::trunc(p.y)};
    };
    // Whether the segment from p to q lies on the ray's line.
    auto onRayLine = [&](const EventVertex& p, const EventVertex& q) {
        // The first product is zero when the segment is parallel to the ray, the second when p
        // lies on its line. Exact comparison works on the segment part because the vertices are
        // cut to whole numbers.
        return rx * (q.y - p.y) - ry * (q.x - p.x) == 0.0 && rx * (p.y - oy) - ry * (p.x - ox) == 0.0;
    };
    for (int k = 0; k < contours; ++k) {
        const int n = zones.GetOutlineVertexCount(zone, k);
        for (int v = 0; v < n; ++v) {
            const EventVertex va = vertex(k, v, n);
            const EventVertex vb = vertex(k, v + 1, n);
            const double ex = vb.x - va.x, ey = vb.y - va.y;
            const double denom = rx * ey - ry * ex;
            if (denom == 0.0) continue; // parallel to the ray
            const double wx = va.x - ox, wy = va.y - oy;
            // Solves origin + t * ray = va + u * edge. With origin (0, 0), ray (10, 0) and an edge
            // from (20, -5) to (20, 5), denom is 100, t is 2 and u is 0.5: a hit. u from 0 to 1
            // lies on the edge, and t above 0 lies ahead of the head. t has no upper limit, so the
            // zone may be at any distance.
            const double t = (wx * ey - wy * ex) / denom;
            const double u = (wx * ry - wy * rx) / denom;
            if (u < 0.0 || u > 1.0 || t <= 0.0) continue;
            // A ray running along an edge meets the neighbouring segments at the edge's corners:
            // it only grazes the zone.
            if (u == 0.0 && onRayLine(vertex(k, v - 1, n), va)) continue;
            if (u == 1.0 && onRayLine(vb, vertex(k, v + 2, n))) continue;
            return true;
        }
    }
    return false;
}

void EvaluateHeadingToZone(KST_TrackEvent& e, Frame& f) {
    const bool markers = IsMarkerMode(f.ctx.trackingMode);
    const EventHeadingTest& points = markers ? e.markerHeading : e.ledHeading;
    // Type, zone and correction always come from the LED copy; the windows keep both the same.
    const EventHeadingTest& test = e.ledHeading;
    const EventTrackedPoint* p1 = PointOf(f, test.type == 0 ? points.left : points.neck);
    const EventTrackedPoint* p2 = PointOf(f, test.type == 0 ? points.right : points.nose);
    if (!IsPlaced(p1) || !IsPlaced(p2)) {
        HandleLoss(e, TimeStep(e.state, f.ctx, true), f, false, 0.0);
        Finish(e, f.ctx, -1.0f, -1.0f);
        return;
    }
    if (e.animation && f.ctx.overlay) {
        const HeadingRay ray = HeadingRayOf(test.type, test.correctionDegrees, *p1, *p2);
        // The arrow is only as long as the two points lie apart, though the test follows the ray
        // without limit.
        f.ctx.overlay->DrawArrow(static_cast<float>(ray.ox), static_cast<float>(ray.oy),
                                 static_cast<float>(ray.ox + ray.rx), static_cast<float>(ray.oy + ray.ry), e.color,
                                 kHeadingRayArrow);
    }
    // Without zones the condition is false rather than a loss. The same holds for two points in
    // one place: the ray is then zero and each edge is passed over as parallel.
    const bool condition =
        f.ctx.zones && HeadingRayHitsZone(*f.ctx.zones, test.zone, test.type, test.correctionDegrees, *p1, *p2);
    ConditionStep(e, condition, TimeStep(e.state, f.ctx, false), StepLength(e.state, p1->x, p1->y), f);
    Finish(e, f.ctx, p1->x, p1->y);
}

// Compares a fibre's value with the event's threshold. There is no position, so the length stays 0
// and only the time is stored at the end.
void EvaluatePhotometry(KST_TrackEvent& e, Frame& f) {
    const EventPhotometryQuery* fibres = f.ctx.photometry;
    if (e.index < 0 || !fibres || e.index >= fibres->GetFiberCount()) return;
    const double dt = TimeStep(e.state, f.ctx, false);
    double value = 0.0;
    if (fibres->GetFiberValue(e.index, value)) {
        e.currentValue = value;
        bool condition = false;
        if (e.condition == kConditionAbove) condition = value >= e.photometryThreshold;
        if (e.condition == kConditionBelow) condition = value < e.photometryThreshold;
        ConditionStep(e, condition, dt, 0.0, f);
    } else if (e.state.active) {
        e.currentValue = -2.0;
        EndRecordOnLoss(e, f.out);
    }
    e.state.lastEvaluationTime = f.ctx.frameTime;
}

// ---------------------------------------------------------------- zone sequences

struct SequenceFrame {
    KST_TrackEvent& e;
    int index;
    const KST_ZoneSeq& seq;
    Frame& f;
    double dt;
    double d;
    bool outputTouched = false; // the pulse was started or counted down this frame
};

void PostAttemptEnded(platform::ReceiverId window, uint64_t index, int sourceIndex) {
    if (window != 0) platform::Post(window, kMsgSequenceAttemptEnded, index, sourceIndex);
}

void PostAttemptEnded(const SequenceFrame& q) {
    PostAttemptEnded(q.f.ctx.notifyWindow, static_cast<uint64_t>(q.index), q.f.ctx.sourceIndex);
}

void AddStep(KST_TrackEventComputeBasic& s, double dt, double d) {
    s.episodeTime += dt;
    s.cumulativeTime += dt;
    s.episodeLength += d;
    s.cumulativeLength += d;
}

// The result is in frames. The zones pointer must not be null, which EvaluateZoneSequence checks
// before it calls the handlers that use this.
int Threshold(const SequenceFrame& q, int zone) { return q.f.ctx.zones->GetZoneTimeThreshold(zone); }

// currentStep is -1 until the first zone has been left and then goes straight to 1, so -1 stands
// for step 0. A sequence of one step is at its last step at -1, one of three steps at 2.
bool IsLastStep(const SequenceFrame& q) {
    const int steps = static_cast<int>(q.seq.steps.size());
    const int cur = q.e.compute.currentStep;
    return (cur == -1 && steps == 1) || cur == steps - 1;
}

// Handles an object inside the zone that is due. Time gathers in zoneTimes until the zone's
// threshold, and then the step counts as reached and its time joins the episode. On the last step
// the occurrence is counted at that moment; earlier steps advance only when the object leaves the
// zone.
void SequenceInZone(SequenceFrame& q, int z) {
    KST_TrackEventComputeBasic& s = q.e.state;
    KST_TrackEventCompute& c = q.e.compute;
    const size_t zi = static_cast<size_t>(z);
    if (c.zoneReached[zi]) {
        RunPulseCountdown(q.e, q.f.out, q.dt);
        q.outputTouched = true;
        AddStep(s, q.dt, q.d);
        return;
    }
    // With a threshold of 5 at 25 frames per second, four frames of 0.04 s gather 0.16 s. The
    // fifth makes 0.20 s, which is 5 frames, and passes on to the booking below.
    if (FramesOf(c.zoneTimes[zi] + q.dt, q.f.ctx.frameRate) < Threshold(q, z)) {
        c.zoneTimes[zi] += q.dt;
        s.conditionLength += q.d;
        return;
    }
    c.zoneReached[zi] = 1;
    // The first step opens a new attempt. Clearing the episode here makes sure that
    // TakeBackEpisode later removes this attempt alone and not an earlier, finished one.
    if (c.currentStep == -1) {
        c.inProgress = 1;
        s.episodeTime = 0.0;
        s.episodeLength = 0.0;
    }
    if (IsLastStep(q)) {
        s.active = 1;
        StartRecordOutput(q.e, q.f.out);
        q.outputTouched = true;
        s.count += 1;
        s.lostTime = 0.0;
    }
    s.episodeTime += c.zoneTimes[zi] + q.dt;
    s.cumulativeTime += c.zoneTimes[zi] + q.dt;
    s.episodeLength += s.conditionLength + q.d;
    s.cumulativeLength += s.conditionLength + q.d;
    // Booked once: the next step gathers its own length.
    s.conditionLength = 0.0;
}

// Tells whether a zone is tied to the event's own marker or LED. SequenceOutsideZone leaves such a
// zone out when it looks for a stay in a wrong zone. An event that follows the averaged position
// has no such zone.
bool IsOwnDynamicZone(const SequenceFrame& q, int zone) {
    const EventZoneQuery& zones = *q.f.ctx.zones;
    if (q.e.useAvCG || zones.GetZoneKind(zone) != 5) return false;
    if (IsMarkerMode(q.f.ctx.trackingMode)) {
        return q.e.activeMarker >= 0 && zones.GetDynamicZoneMarker(zone) == q.e.activeMarker;
    }
    return q.e.activeLed >= 0 && zones.GetDynamicZoneLed(zone) == q.e.activeLed;
}

// Handles an object outside the due zone while an attempt is under way. Leaving a zone that was
// reached moves on to the next step or completes the sequence; leaving one too early ends the
// attempt. If the attempt goes on, a long enough stay in another zone also ends it.
void SequenceOutsideZone(SequenceFrame& q, int z, const EventObjectPosition& p) {
    KST_TrackEventComputeBasic& s = q.e.state;
    KST_TrackEventCompute& c = q.e.compute;
    const size_t zi = static_cast<size_t>(z);
    const int steps = static_cast<int>(q.seq.steps.size());
    bool ended = false;
    if (c.zoneReached[zi]) {
        c.zoneReached[zi] = 0;
        // From -1 the next step is 1, because -1 already stood for step 0.
        c.currentStep = c.currentStep == -1 ? 1 : c.currentStep + 1;
        if (c.currentStep >= steps) {
            // Complete: the occurrence was counted at the last zone's threshold.
            s.active = 0;
            s.conditionLength = 0.0;
            c.Reset();
            StopRecordOutput(q.e, q.f.out, q.dt);
            q.outputTouched = true;
            return;
        }
        // The frame's time and length are booked once, below.
        c.zoneTimes[zi] = 0.0;
    } else if (c.zoneTimes[zi] > 0.0) {
        const bool lastStep = IsLastStep(q);
        // The leaving frame's step still counts. With a threshold of 5 at 25 frames per second,
        // 0.12 s gathered makes 4 frames and ends the attempt: its time goes back out of the
        // totals and the window is told.
        if (FramesOf(c.zoneTimes[zi] + q.dt, q.f.ctx.frameRate) < Threshold(q, z)) {
            c.currentStep = -1;
            c.inProgress = 0;
            s.active = 0;
            TakeBackEpisode(s);
            c.zoneTimes[zi] = 0.0;
            s.conditionLength = 0.0;
            PostAttemptEnded(q);
            // Here the leaving frame completed the last threshold: 0.16 s gathered plus 0.04 s
            // makes 5 frames. The sequence counts although the object is already outside.
            ended = true;
        } else if (lastStep) {
            c.currentStep = -1;
            c.inProgress = 0;
            s.active = 0;
            c.zoneTimes[zi] = 0.0;
            s.conditionLength = 0.0;
            // Counted without becoming active: a level would never be taken back.
            StartRecordOutput(q.e, q.f.out, false);
            q.outputTouched = true;
            s.count += 1;
        }
    }
    if (!ended) {
        const EventZoneQuery& zones = *q.f.ctx.zones;
        // Limited by both the zones that exist now and the count kept in the event, since i is
        // used for the zone query and for the per-zone arrays.
        const int zoneCount = std::min(zones.GetZoneCount(), c.zoneCount);
        const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
        for (int i = 0; i < zoneCount; ++i) {
            if (i == z || IsOwnDynamicZone(q, i)) continue;
            const size_t ii = static_cast<size_t>(i);
            const long frames = FramesOf(c.zoneTimes[ii] + q.dt, q.f.ctx.frameRate);
            if (zones.IsPointInZone(i, px, py)) {
                // The object has stayed in another zone up to that zone's own threshold, so the
                // order is broken. The attempt is undone before any of this frame's time is
                // booked.
                if (!c.zoneReached[ii] && frames >= zones.GetZoneTimeThreshold(i)) {
                    c.Reset();
                    TakeBackEpisode(s);
                    s.conditionLength = 0.0;
                    PostAttemptEnded(q);
                    ended = true;
                    break;
                }
                // The step itself is booked below with the episode; adding it to the condition
                // length as well would count it again at the next threshold.
                c.zoneTimes[ii] += q.dt;
            } else if (c.zoneTimes[ii] > 0.0 && frames < zones.GetZoneTimeThreshold(i)) {
                c.zoneTimes[ii] = 0.0;
            }
        }
    }
    // Time and path between two zones belong to the episode. An ended attempt is left out, because
    // its episode has just been taken back.
    if (!ended) AddStep(s, q.dt, q.d);
}

void SequenceLostTimeout(SequenceFrame& q) {
    // True means that an active occurrence was stopped and its output already received this
    // frame's step. Otherwise outputTouched is left alone and the countdown in
    // EvaluateZoneSequence still runs.
    if (ExpireOnLossTimeout(q.e, static_cast<uint64_t>(q.index), q.f.out, q.f.ctx.frameTime, q.f.ctx.notifyWindow,
                            q.f.ctx.sourceIndex)) {
        q.outputTouched = true;
    }
}

// Finds the zone that is due and sends the frame to the handler for inside, outside or lost. An
// event without a sequence, or with one that has no steps, is left untouched.
void EvaluateZoneSequence(KST_TrackEvent& e, int index, SourceEventSet& set, Frame& f) {
    const KST_ZoneSeq* seq = set.GetSequence(e.index);
    if (!seq || seq->steps.empty()) return;
    KST_TrackEventCompute& c = e.compute;
    const int step = c.currentStep < 0 ? 0 : c.currentStep;
    if (step >= static_cast<int>(seq->steps.size())) return;
    const int z = seq->steps[static_cast<size_t>(step)];
    const EventObjectPosition p = GetEventObjectPosition(e, f.ctx);
    SequenceFrame q{e, index, *seq, f, TimeStep(e.state, f.ctx, false), 0.0};
    // z also has to be below the event's own zoneCount, because it indexes the per-zone arrays in
    // compute.
    const bool zoneValid = f.ctx.zones && z >= 0 && z < f.ctx.zones->GetZoneCount() && z < c.zoneCount;
    if (p.x > 0.0f && p.y > 0.0f) {
        e.state.lostTime = 0.0;
        q.d = StepLength(e.state, p.x, p.y);
        if (zoneValid) {
            if (f.ctx.zones->IsPointInZone(z, static_cast<int>(p.x), static_cast<int>(p.y))) {
                SequenceInZone(q, z);
            } else if (c.inProgress) {
                SequenceOutsideZone(q, z, p);
            } else {
                // Short visits to the first zone do not add up across separate visits.
                c.zoneTimes[static_cast<size_t>(z)] = 0.0;
                e.state.conditionLength = 0.0;
            }
        }
    } else if (c.inProgress && f.global.GetInterruptOnLoss()) {
        e.state.lostTime += TimeStep(e.state, f.ctx, true);
        if (e.state.lostTime >= f.global.GetLossTimeout()) SequenceLostTimeout(q);
    }
    // A pulse runs out whatever the sequence does, also after it ended.
    if (!q.outputTouched) RunPulseCountdown(e, f.out, q.dt);
    Finish(e, f.ctx, p.x, p.y);
}

} // namespace

// Ends a sequence whose object stayed lost too long and returns whether it was an active
// occurrence. An active one keeps its count and booked time. An unfinished attempt has its time
// and length removed from the totals, and the window is told by message.
bool ExpireOnLossTimeout(KST_TrackEvent& e, uint64_t index, DigitalOutputs& outputs, double frameTime,
                         platform::ReceiverId notifyWindow, int sourceIndex) {
    KST_TrackEventComputeBasic& s = e.state;
    if (s.active) {
        // The occurrence ends here: its time so far stays booked, its output stops.
        const double dt = s.lastEvaluationTime > 0.0 ? std::fabs(frameTime - s.lastEvaluationTime) : 0.0;
        s.active = 0;
        s.conditionLength = 0.0;
        e.ResetCompute();
        s.lostTime = 0.0;
        StopRecordOutput(e, outputs, dt);
        return true;
    }
    // An attempt that never became an occurrence is taken back out of the totals.
    TakeBackEpisode(s);
    PostAttemptEnded(notifyWindow, index, sourceIndex);
    EndRecordOnLoss(e, outputs);
    e.ResetCompute();
    return false;
}

// Kind 0 evaluates in every case, and kinds other than 0 and 1 do not evaluate at all. For kind 1
// the pause applies only while armed, not recording and with computing when armed switched off.
// Data-output kinds 5 and 6 lift that pause for tracking events but not for combinations, which
// pass forEvents as false.
bool ShouldEvaluateEvents(const EventFrameContext& ctx, bool forEvents) {
    if (ctx.sourceKind == 0) return true;
    if (ctx.sourceKind != 1) return false;
    const KST_EventGlobal& global = ctx.global ? *ctx.global : KST_EventGlobal::Instance();
    if (forEvents && (ctx.dataOutputKind == 5 || ctx.dataOutputKind == 6)) return true;
    return !(ctx.armed && !global.GetComputeWhenArmed() && !ctx.recordingActive);
}

// Mode 1 takes the body; modes 2 to 4 take the averaged position or the event's active LED or
// marker. A point that is missing, not in use or out of range gives the default position, so
// callers test the coordinates or the speed before they use them.
EventObjectPosition GetEventObjectPosition(const KST_TrackEventMain& e, const EventFrameContext& ctx) {
    const EventFrameObjects& objects = ctx.objects ? *ctx.objects : NoObjects();
    const EventTrackedPoint* p = nullptr;
    if (ctx.trackingMode == 1) {
        p = objects.body.found ? &objects.body : nullptr;
    } else if (ctx.trackingMode == 2 || IsMarkerMode(ctx.trackingMode)) {
        if (e.useAvCG) {
            p = objects.averaged.found ? &objects.averaged : nullptr;
        } else {
            const bool markers = IsMarkerMode(ctx.trackingMode);
            const int i = markers ? e.activeMarker : e.activeLed;
            const int n = markers ? EventFrameObjects::kMarkerCount : EventFrameObjects::kLedCount;
            if (i >= 0 && i < n) {
                const EventTrackedPoint& q = markers ? objects.markers[static_cast<size_t>(i)] : objects.leds[static_cast<size_t>(i)];
                if (q.inUse && q.found) p = &q;
            }
        }
    }
    if (!p) return {};
    return {p->x, p->y, p->speed};
}

void EvaluateTrackingEvent(KST_TrackEvent& e, int index, SourceEventSet& set, const EventFrameContext& ctx) {
    Frame f{ctx, ctx.outputs ? *ctx.outputs : DigitalOutputs::Instance(),
            ctx.global ? *ctx.global : KST_EventGlobal::Instance(), ctx.objects ? *ctx.objects : NoObjects()};
    // Saved before the evaluator can change active, so the state from before this frame can still
    // be read afterwards.
    e.state.activeAtFrameStart = e.state.active;
    switch (e.target) {
    case kTargetZone: EvaluateZone(e, f); break;
    case kTargetZoneSequence: EvaluateZoneSequence(e, index, set, f); break;
    case kTargetSpeed: EvaluateSpeed(e, f); break;
    case kTargetHeadDirection: EvaluateHeadDirection(e, f); break;
    case kTargetConnectionAngle: EvaluateConnectionAngle(e, f); break;
    case kTargetHeadingToZone: EvaluateHeadingToZone(e, f); break;
    case kTargetPhotometry: EvaluatePhotometry(e, f); break;
    default: break;
    }
}

// Evaluates the events in list order, and the position in the list is the index that sequence
// messages carry. Mode 1 has no part in the drawing branch because it has no numbered points to
// make a vector from.
void EvaluateTrackingEvents(SourceEventSet& set, const EventFrameContext& ctx) {
    if (ctx.trackingMode >= 1 && ctx.trackingMode <= 4 && ShouldEvaluateEvents(ctx, true)) {
        const auto& events = set.Events();
        for (size_t i = 0; i < events.size(); ++i) {
            EvaluateTrackingEvent(*events[i], static_cast<int>(i), set, ctx);
        }
    } else if (ctx.trackingMode >= 2 && ctx.trackingMode <= 4 && ctx.overlay) {
        // Nothing is measured, counted or switched, yet the head-direction vectors are still drawn.
        Frame f{ctx, ctx.outputs ? *ctx.outputs : DigitalOutputs::Instance(),
                ctx.global ? *ctx.global : KST_EventGlobal::Instance(), ctx.objects ? *ctx.objects : NoObjects()};
        for (const auto& e : set.Events()) {
            if (e->target == kTargetHeadDirection) DrawHeadVector(*e, f, HeadVectorOf(*e, f));
        }
    }
    // Published in either case, even when nothing was evaluated.
    set.PublishStatistics();
}

// Takes the time and length of unfinished sequence attempts back out of the totals and posts one
// message for each when there is a window. Active sequences are passed over, since their
// occurrence was counted at the last zone's threshold and stays booked.
void CancelPendingSequenceEvents(SourceEventSet& set, const EventFrameContext& ctx) {
    const auto& events = set.Events();
    for (size_t i = 0; i < events.size(); ++i) {
        KST_TrackEvent& e = *events[i];
        if (e.target != kTargetZoneSequence || !e.compute.inProgress || e.state.active) continue;
        TakeBackEpisode(e.state);
        if (ctx.notifyWindow != 0) {
            platform::Post(ctx.notifyWindow, kMsgSequenceAttemptEnded, i, ctx.sourceIndex);
        }
    }
    set.PublishStatistics();
}

} // namespace kst
