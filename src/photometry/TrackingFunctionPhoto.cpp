/*
 * Turns raw video frames into one fluorescence curve per fibre. Each frame goes through
 * ProcessFrame, which matches the fibre list to the arena's zones, takes a mean intensity with
 * Measure and hands it to Feed, where it runs through the averaging, baseline and ratio windows in
 * that order. For a played recording SetFibreValues puts stored results into the same fibres, so
 * GetFibreResult serves both cases. Fibre i stands for zone i, so zones and fibres must be added
 * and removed together. Changing a time or the frame rate restarts the counts that tell when a
 * fibre became ready.
 */
#include "photometry/TrackingFunctionPhoto.h"

#include <algorithm>
#include <cmath>

#include "engine/ZonesArena.h"
#include "zones/Arena.h"

namespace kst {

namespace {

// The values of k that SetWindow and GetWindow accept; callers pass plain integers, so the numbers
// must stay as they are.
constexpr int kDeNoising = 0, kAveraging = 1, kMinimization = 2;
constexpr int kDeNoisingSpan = 5;

// ceil(T / Δt) in double precision, T widened from float as the times are kept; a time that is not
// positive (or not a number) gives one sample, a huge one the longest window.
int WindowSamples(double seconds, double dt)
{
    // The ratio is rounded up, so a window never covers less than the time asked for: 0.25 s at 30
    // fps is 7.5 samples and becomes 8.
    const double n = std::ceil(seconds / dt);
    // Written as a negated comparison because NaN fails every comparison: a plain n < 1.0 would
    // let it through to the cast below.
    if (!(n >= 1.0)) {
        return 1;
    }
    // The limit is tested before the cast, since converting a double beyond the int range is
    // undefined.
    return n >= CPhotoCalcBasic::kMaxWindow ? CPhotoCalcBasic::kMaxWindow : static_cast<int>(n);
}

} // namespace

const KST_Arena* ArenaOfEngineZones(const EngineArena* arena)
{
    // Any other kind of engine arena gives null here. ProcessFrame then counts no zones and drops
    // its fibres, and AllFibresReady answers false.
    const auto* zones = dynamic_cast<const ZonesArena*>(arena);
    return zones != nullptr ? &zones->Arena() : nullptr;
}

std::unique_ptr<EnginePhotometry> PhotometryFactory::CreatePhotometry(int /*sourceIndex*/)
{
    return std::make_unique<KST_TrackingFunctionPhoto>();
}

KST_TrackingFunctionPhoto::KST_TrackingFunctionPhoto() = default;

KST_TrackingFunctionPhoto::~KST_TrackingFunctionPhoto() { ClearFibers(); }

const PhotoFiber* KST_TrackingFunctionPhoto::Fiber(int i) const
{
    return i >= 0 && i < FiberCount() ? fibers_[static_cast<size_t>(i)].get() : nullptr;
}

PhotoFiber* KST_TrackingFunctionPhoto::Fiber(int i)
{
    return i >= 0 && i < FiberCount() ? fibers_[static_cast<size_t>(i)].get() : nullptr;
}

void KST_TrackingFunctionPhoto::SizeDeNoising(PhotoFiber& fiber, int fps)
{
    // Without a usable frame rate the fibre keeps its time but not a new length; SetFrameRate
    // sizes the window from that time later.
    if (fps < 1) {
        return;
    }
    fiber.ratio.dt = 1.0 / fps;
    // A tau of 0.1 s at 30 fps spans 0.5 s, nominally 15 samples, but 0.1 stored as a float lies
    // slightly above 0.1, so rounding up gives 16.
    fiber.ratio.Init(WindowSamples(kDeNoisingSpan * static_cast<double>(fiber.ratio.tau), fiber.ratio.dt));
}

void KST_TrackingFunctionPhoto::SizeAveraging(PhotoFiber& fiber, int fps)
{
    if (fps >= 1) {
        fiber.averaging.Init(WindowSamples(fiber.averaging.time, 1.0 / fps));
    }
}

void KST_TrackingFunctionPhoto::SizeMinimization(PhotoFiber& fiber, int fps)
{
    if (fps >= 1) {
        fiber.baseline.Init(WindowSamples(fiber.baseline.time, 1.0 / fps));
    }
}

void KST_TrackingFunctionPhoto::RebuildFibers(const KST_Arena* arena, int fps)
{
    RebuildFibers(arena != nullptr ? arena->ZoneCount() : 0, fps);
}

// The old fibres go with their times, so times set by the user fall back to the defaults here.
// AddFiber and RemoveFiber leave the other fibres' times alone.
void KST_TrackingFunctionPhoto::RebuildFibers(int zoneCount, int fps)
{
    ClearFibers();
    ResetYRange();
    for (int i = 0; i < zoneCount; ++i) {
        AddFiber(i, fps);
    }
    // Stored even when it is below 1: the first frame with a real rate then differs from it, and
    // ProcessFrame sizes the windows.
    fps_ = fps;
}

void KST_TrackingFunctionPhoto::AddFiber(int i, int fps)
{
    // Fibres from this position on move up by one, which keeps them in step with a zone inserted
    // at the same place. In a list of three, -1 becomes 0 and 9 becomes 3.
    const int at = std::clamp(i, 0, FiberCount());
    auto fiber = std::make_unique<PhotoFiber>();
    fiber->ratio.tau = CPhotoR::kDefaultTime;
    fiber->averaging.time = CPhotoAveraging::kDefaultTime;
    fiber->baseline.time = CPhotoF0::kDefaultTime;
    SizeDeNoising(*fiber, fps);
    SizeAveraging(*fiber, fps);
    SizeMinimization(*fiber, fps);
    fibers_.insert(fibers_.begin() + at, std::move(fiber));
    if (fps >= 1) {
        fps_ = fps;
    }
    ResetYRange();
}

void KST_TrackingFunctionPhoto::RemoveFiber(int i)
{
    if (Fiber(i) == nullptr) {
        return;
    }
    fibers_.erase(fibers_.begin() + i);
    ResetYRange();
}

void KST_TrackingFunctionPhoto::ClearFibers()
{
    while (!fibers_.empty()) {
        fibers_.pop_back();
    }
}

void KST_TrackingFunctionPhoto::ResetFiber(int i)
{
    PhotoFiber* fiber = Fiber(i);
    if (fiber == nullptr) {
        return;
    }
    // The times stay as they are; the samples and the counts start over.
    fiber->ResetCalculators();
    fiber->measured = 0;
    fiber->readyAt = 0;
    // Editing the fibre's shapes may keep its bounds: its pixels are found again.
    fiber->mask = PhotoFiber::Mask{};
    ResetYRange();
}

bool KST_TrackingFunctionPhoto::IsFiberReady(int i) const
{
    const PhotoFiber* fiber = Fiber(i);
    return fiber != nullptr && fiber->IsReady();
}

bool KST_TrackingFunctionPhoto::AllFibersReady(const KST_Arena* arena) const
{
    // A count that differs from the arena's means the fibres have not yet followed a zone change,
    // so their results cannot be matched to zones.
    if (arena == nullptr || arena->ZoneCount() == 0 || arena->ZoneCount() != FiberCount()) {
        return false;
    }
    for (int i = 0; i < arena->ZoneCount(); ++i) {
        const KST_BasicZOI* zone = arena->ZoneAt(i);
        // A zone without shapes has no pixels and is never measured, so waiting for its fibre
        // would block the others for good. If no zone has shapes, the loop finds nothing to wait
        // for and the answer is true.
        if (zone == nullptr || zone->ShapeCount() == 0) {
            continue;
        }
        if (!IsFiberReady(i)) {
            return false;
        }
    }
    return true;
}

// A new time restarts the fibre: its resized window starts empty and the other two start again.
void KST_TrackingFunctionPhoto::SetDeNoisingTime(float t, int i, int fps)
{
    PhotoFiber* fiber = Fiber(i);
    if (fiber == nullptr) {
        return;
    }
    fiber->ratio.tau = t;
    SizeDeNoising(*fiber, fps);
    fiber->ResetCalculators();
    fiber->measured = fiber->readyAt = 0;
    ResetYRange();
}

void KST_TrackingFunctionPhoto::SetAveragingTime(float t, int i, int fps)
{
    PhotoFiber* fiber = Fiber(i);
    if (fiber == nullptr) {
        return;
    }
    fiber->averaging.time = t;
    SizeAveraging(*fiber, fps);
    fiber->ResetCalculators();
    fiber->measured = fiber->readyAt = 0;
    ResetYRange();
}

void KST_TrackingFunctionPhoto::SetMinimizationTime(float t, int i, int fps)
{
    PhotoFiber* fiber = Fiber(i);
    if (fiber == nullptr) {
        return;
    }
    fiber->baseline.time = t;
    SizeMinimization(*fiber, fps);
    fiber->ResetCalculators();
    fiber->measured = fiber->readyAt = 0;
    ResetYRange();
}

float KST_TrackingFunctionPhoto::GetDeNoisingTime(int i) const
{
    const PhotoFiber* fiber = Fiber(i);
    return fiber != nullptr ? fiber->ratio.tau : 0.0f;
}

float KST_TrackingFunctionPhoto::GetAveragingTime(int i) const
{
    const PhotoFiber* fiber = Fiber(i);
    return fiber != nullptr ? fiber->averaging.time : 0.0f;
}

float KST_TrackingFunctionPhoto::GetMinimizationTime(int i) const
{
    const PhotoFiber* fiber = Fiber(i);
    return fiber != nullptr ? fiber->baseline.time : 0.0f;
}

void KST_TrackingFunctionPhoto::RestoreDefaultTimes(int fps)
{
    for (auto& fiber : fibers_) {
        fiber->ratio.tau = CPhotoR::kDefaultTime;
        fiber->averaging.time = CPhotoAveraging::kDefaultTime;
        fiber->baseline.time = CPhotoF0::kDefaultTime;
    }
    // Does nothing for a rate below 1, so the loop below clears the fibres itself instead of
    // relying on this call.
    SetFrameRate(fps);
    for (auto& fiber : fibers_) {
        fiber->ResetCalculators();
        fiber->measured = fiber->readyAt = 0;
    }
    ResetYRange();
}

void KST_TrackingFunctionPhoto::SetFrameRate(int fps)
{
    if (fps < 1) {
        return;
    }
    for (auto& fiber : fibers_) {
        SizeDeNoising(*fiber, fps);
        SizeAveraging(*fiber, fps);
        SizeMinimization(*fiber, fps);
        // Samples taken at the old rate no longer count, so readiness is counted from the first
        // frame at the new one.
        fiber->measured = fiber->readyAt = 0;
    }
    fps_ = fps;
}

void KST_TrackingFunctionPhoto::ResetYRange()
{
    // The range starts inverted, so the first finite ratio replaces both ends: after 0.02 the
    // minimum and the maximum are both 0.02.
    rangeMin_ = kRangeMinStart;
    rangeMax_ = kRangeMaxStart;
}

void KST_TrackingFunctionPhoto::Reset()
{
    for (auto& fiber : fibers_) {
        fiber->ResetCalculators();
        fiber->measured = fiber->readyAt = 0;
    }
    ResetYRange();
}

// Finds the zone's pixels once and keeps them as horizontal runs, so later frames only add up
// bytes. The runs are rebuilt when the zone, its shape count, its clipped bounds or the frame size
// changes.
bool KST_TrackingFunctionPhoto::Measure(PhotoFiber& fiber, const KST_BasicZOI& zone, const uint8_t* frame, int width,
                                        int height, int stride, float& f)
{
    PhotoFiber::Mask& m = fiber.mask;
    const ZoneBounds& b = zone.Bounds();
    const bool bounded = zone.HasValidBounds();
    // Bounds are clipped to the frame, so no run can reach outside the buffer. A zone wholly
    // outside ends with a minimum above its maximum and gets no runs; one without valid bounds is
    // searched over the whole frame.
    const int minX = bounded ? std::max(b.minX, 0) : 0;
    const int minY = bounded ? std::max(b.minY, 0) : 0;
    const int maxX = bounded ? std::min(b.maxX, width - 1) : width - 1;
    const int maxY = bounded ? std::min(b.maxY, height - 1) : height - 1;
    // The shapes themselves are not compared, so an edit that keeps their count and bounds goes
    // unseen here; ResetFiber empties the mask for that case.
    if (m.zone != &zone || m.shapes != zone.ShapeCount() || m.minX != minX || m.minY != minY || m.maxX != maxX ||
        m.maxY != maxY || m.width != width || m.height != height) {
        m = PhotoFiber::Mask{&zone, zone.ShapeCount(), minX, minY, maxX, maxY, width, height, {}, 0};
        if (zone.ShapeCount() > 0) {
            for (int y = minY; y <= maxY; ++y) {
                int x = minX;
                while (x <= maxX) {
                    if (!zone.ContainsPoint(x, y)) {
                        ++x;
                        continue;
                    }
                    const int x0 = x;
                    while (x + 1 <= maxX && zone.ContainsPoint(x + 1, y)) {
                        ++x;
                    }
                    // Both ends belong to the run: from 3 to 6 it holds 4 pixels. A row crossing a
                    // gap or several shapes gives several runs.
                    m.runs.push_back({y, x0, x});
                    m.pixels += static_cast<uint64_t>(x - x0 + 1);
                    ++x;
                }
            }
        }
    }
    // f is left unset and the caller skips Feed, so the windows keep the samples they had.
    if (m.pixels == 0) {
        return false;
    }
    // A pixel adds up to 765, so a 32-bit sum could overflow above about 5.6 million pixels.
    uint64_t sum = 0;
    for (const PhotoFiber::Run& r : m.runs) {
        const uint8_t* p = frame + static_cast<ptrdiff_t>(r.y) * stride + static_cast<ptrdiff_t>(r.x0) * 4;
        for (int x = r.x0; x <= r.x1; ++x, p += 4) {
            sum += static_cast<uint64_t>(p[0]) + p[1] + p[2];
        }
    }
    // Three bytes per pixel are summed, hence the factor 3: a single pixel of 10, 20 and 60 gives
    // 30. The fourth byte is not used.
    f = static_cast<float>(static_cast<double>(sum) / (3.0 * static_cast<double>(m.pixels)));
    return true;
}

// The order matters: the baseline reads the average that already includes this sample, and the
// ratio reads the baseline just updated. The ratio uses the raw F, not its average: F = 110 over
// F0 = 100 gives 0.1.
void KST_TrackingFunctionPhoto::Feed(PhotoFiber& fiber, float f)
{
    fiber.f = f;
    fiber.averaging.AddSample(f);
    fiber.baseline.AddSample(static_cast<float>(fiber.averaging.Output()));
    const double f0 = fiber.baseline.Output();
    // Checked before the division, which a zero baseline would turn into infinity or NaN.
    if (f0 <= kDarkBaseline) {
        fiber.ratio.Reset();
    } else {
        fiber.ratio.AddSample(static_cast<float>((f - f0) / f0));
    }
    ++fiber.measured;
    if (!fiber.IsReady()) {
        // Zero marks a fibre that is not ready. After a dark spell readyAt is therefore set again,
        // to the count at which the fibre recovered.
        fiber.readyAt = 0;
        return;
    }
    if (fiber.readyAt == 0) {
        fiber.readyAt = fiber.measured;
    }
    const auto r = static_cast<float>(fiber.ratio.Output());
    // One infinite ratio would otherwise stay in the range until the next reset.
    if (std::isfinite(r)) {
        rangeMin_ = std::min(rangeMin_, r);
        rangeMax_ = std::max(rangeMax_, r);
    }
}

bool KST_TrackingFunctionPhoto::ProcessFrame(const uint8_t* frame, int width, int height, int stride,
                                             const KST_Arena* arena, int fps)
{
    if (frame == nullptr || width <= 0 || height <= 0 || stride < width * 4) {
        return false;
    }
    const int zones = arena != nullptr ? arena->ZoneCount() : 0;
    // Only the counts are compared. A mismatch rebuilds every fibre with default times and empty
    // windows, so a caller that wants to keep the others must add or remove the one fibre before
    // the next frame.
    if (zones != FiberCount()) {
        RebuildFibers(zones, fps);
    } else if (fps >= 1 && fps != fps_) {
        SetFrameRate(fps);
    }
    bool anyReady = false;
    for (int i = 0; i < zones; ++i) {
        const KST_BasicZOI* zone = arena->ZoneAt(i);
        PhotoFiber& fiber = *fibers_[static_cast<size_t>(i)];
        float f = 0.0f;
        if (zone != nullptr && Measure(fiber, *zone, frame, width, height, stride, f)) {
            Feed(fiber, f);
        }
        // A fibre not measured in this frame still counts if its earlier samples left it ready.
        anyReady = anyReady || fiber.IsReady();
    }
    return anyReady;
}

void KST_TrackingFunctionPhoto::SetWindow(int k, int fibre, double seconds, int frameRate)
{
    const auto t = static_cast<float>(seconds);
    if (k == kDeNoising) {
        SetDeNoisingTime(t, fibre, frameRate);
    } else if (k == kAveraging) {
        SetAveragingTime(t, fibre, frameRate);
    } else if (k == kMinimization) {
        SetMinimizationTime(t, fibre, frameRate);
    }
}

float KST_TrackingFunctionPhoto::GetWindow(int k, int fibre) const
{
    if (k == kDeNoising) {
        return GetDeNoisingTime(fibre);
    }
    if (k == kAveraging) {
        return GetAveragingTime(fibre);
    }
    // An unknown k reads as 0, the same answer as for a fibre outside the list.
    return k == kMinimization ? GetMinimizationTime(fibre) : 0.0f;
}

void KST_TrackingFunctionPhoto::Rebuild(const EngineArena* arena, int frameRate)
{
    RebuildFibers(arena != nullptr ? arena->ZoneCount() : 0, frameRate);
}

bool KST_TrackingFunctionPhoto::ProcessFrame(const uint8_t* frame, int width, int height, int stride,
                                             const EngineArena* arena, int frameRate)
{
    return ProcessFrame(frame, width, height, stride, ArenaOfEngineZones(arena), frameRate);
}

// True only says that the fibre exists; the values mean something only when out.ready is set.
bool KST_TrackingFunctionPhoto::GetFibreResult(int fibre, PhotometryFibreResult& out) const
{
    const PhotoFiber* fiber = Fiber(fibre);
    if (fiber == nullptr) {
        return false;
    }
    out.f = fiber->f;
    out.f0 = fiber->baseline.Output();
    out.ratio = fiber->ratio.Output();
    out.ready = fiber->IsReady();
    out.readyAt = fiber->readyAt;
    return true;
}

void KST_TrackingFunctionPhoto::SetFibreValues(int fibre, float value, double baseline, double ratio)
{
    PhotoFiber* fiber = Fiber(fibre);
    if (fiber == nullptr) {
        return;
    }
    fiber->f = value;
    // A recorded frame carries no averaged value, so F itself stands in as the averaging output.
    fiber->averaging.SetOutput(value, true);
    fiber->baseline.SetOutput(baseline, true);
    fiber->ratio.SetOutput(ratio, true);
    // A recorded value joins the running range as a measured one does.
    const float r = static_cast<float>(ratio);
    if (std::isfinite(r)) {
        rangeMin_ = std::min(rangeMin_, r);
        rangeMax_ = std::max(rangeMax_, r);
    }
}

bool KST_TrackingFunctionPhoto::AllFibresReady(const EngineArena* arena) const
{
    return AllFibersReady(ArenaOfEngineZones(arena));
}

void KST_TrackingFunctionPhoto::GetYRange(float& minimum, float& maximum) const
{
    // Until a ratio has arrived the minimum is greater than the maximum, which tells a caller that
    // the range is empty.
    minimum = rangeMin_;
    maximum = rangeMax_;
}

} // namespace kst
