/*
 * Answers questions about a running source, and applies changes to it, by its number. Nearly every
 * method first turns the number into an engine through the Engine helper; without an engine it
 * gives null, 0 or false, or does nothing. The class keeps no state of its own, so the one shared
 * object from EngineSources only leads to the process-wide slots. No method takes the engine lock
 * itself: a caller gets it from EngineLock and holds it over its whole run of arena or calibration
 * calls.
 */
#include "experiments/ExperimentLiveSources.h"

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/ZonesArena.h"
#include "events/SourceEventSet.h"

namespace kst {

namespace {

// The range is checked before EngineOf is reached, so -1 or a number past either limit comes back
// as null like a source without an engine.
SourceEngine* Engine(int source)
{
    return source >= 0 && source < SourceCount && source < kMaxSources ? EngineOf(source) : nullptr;
}

} // namespace

// The clamp keeps a loop over sources inside the range that Engine accepts; a negative SourceCount
// gives 0 and the loop does not run.
int EngineLiveSources::ActiveSourceCount() const { return std::clamp<int>(SourceCount, 0, kMaxSources); }

platform::RecursiveLock* EngineLiveSources::EngineLock(int source)
{
    SourceEngine* e = Engine(source);
    return e != nullptr ? &e->Lock() : nullptr;
}

KST_Arena* EngineLiveSources::Arena(int source)
{
    SourceEngine* e = Engine(source);
    // dynamic_cast passes null through, so an engine without an arena and one with another arena
    // type both end as null.
    auto* zones = e != nullptr ? dynamic_cast<ZonesArena*>(e->Arena()) : nullptr;
    return zones != nullptr ? &zones->Arena() : nullptr;
}

KST_Arena* EngineLiveSources::CreateArena(int source)
{
    SourceEngine* e = Engine(source);
    if (e == nullptr) return nullptr;
    e->CreateArena();
    // The result is looked up again instead of taken from the call, so a creation that left no
    // ZonesArena is reported as null. Pointers fetched before the call must be fetched anew.
    return Arena(source);
}

int EngineLiveSources::FrameWidth(int source) const
{
    SourceEngine* e = Engine(source);
    return e != nullptr ? e->GetFrameWidth() : 0;
}

int EngineLiveSources::FrameHeight(int source) const
{
    SourceEngine* e = Engine(source);
    return e != nullptr ? e->GetFrameHeight() : 0;
}

void EngineLiveSources::ArenaChanged(int source)
{
    if (SourceEngine* e = Engine(source)) {
        // The bounds are brought to the current frame size before the redraw is asked for. The
        // redraw is asked for even when there is no arena.
        if (e->Arena() != nullptr) e->Arena()->RecomputeBounds(e->GetFrameWidth(), e->GetFrameHeight());
        e->RedrawZoneLayer();
    }
}

bool EngineLiveSources::GetCalibration(int source, SessionCalibration& c) const
{
    SourceEngine* e = Engine(source);
    // On false, c is left as the caller passed it.
    if (e == nullptr) return false;
    c.useCalibration = e->GetUseCalibration() ? 1 : 0;
    c.units = e->GetCalibUnits() != 0 ? 1 : 0;
    c.calibrationType = e->GetCalibType();
    e->GetCalibBarsColor(c.barsColour.data());
    e->GetCalibBarEnds(c.barEnds[0], c.barEnds[1], c.barEnds[2], c.barEnds[3]);
    c.numUnits = e->GetCalibNumUnits();
    e->GetCalibHorizBarEnds(c.horizBarEnds[0], c.horizBarEnds[1], c.horizBarEnds[2], c.horizBarEnds[3]);
    c.numHorizUnits = e->GetCalibNumHorizUnits();
    e->GetCalibVertBarEnds(c.vertBarEnds[0], c.vertBarEnds[1], c.vertBarEnds[2], c.vertBarEnds[3]);
    c.numVertUnits = e->GetCalibNumVertUnits();
    return true;
}

void EngineLiveSources::SetCalibration(int source, const SessionCalibration& c)
{
    SourceEngine* e = Engine(source);
    if (e == nullptr) return;
    // The calibration is marked not valid while its fields change one by one and valid again after
    // the last, so the engine never flags a half-changed set as valid.
    e->SetCalibrationValid(false);
    e->SetUseCalibration(c.useCalibration != 0);
    e->SetCalibUnits(c.units != 0 ? 1 : 0);
    // A type such as 3 leaves the engine's present type in place while the other fields are still
    // applied.
    if (c.calibrationType >= 0 && c.calibrationType <= 2) e->SetCalibType(c.calibrationType);
    // The file keeps the colour in the engine's own byte order (blue, green, red).
    e->SetCalibBarsColor(c.barsColour[2], c.barsColour[1], c.barsColour[0]);
    e->SetCalibBarEnds(c.barEnds[0], c.barEnds[1], c.barEnds[2], c.barEnds[3]);
    e->SetCalibNumUnits(c.numUnits);
    e->SetCalibHorizBarEnds(c.horizBarEnds[0], c.horizBarEnds[1], c.horizBarEnds[2], c.horizBarEnds[3]);
    e->SetCalibNumHorizUnits(c.numHorizUnits);
    e->SetCalibVertBarEnds(c.vertBarEnds[0], c.vertBarEnds[1], c.vertBarEnds[2], c.vertBarEnds[3]);
    e->SetCalibNumVertUnits(c.numVertUnits);
    e->SetCalibrationValid(true);
}

void EngineLiveSources::SetFiberWindows(int source, int fibre, const std::array<double, 3>& s)
{
    if (SourceEngine* e = Engine(source)) {
        e->SetFiberTau0(fibre, s[0]);
        e->SetFiberTau1(fibre, s[1]);
        e->SetFiberTau2(fibre, s[2]);
    }
}

bool EngineLiveSources::HasBackgroundImage(int source) const
{
    SourceEngine* e = Engine(source);
    return e != nullptr && e->GetBackgroundWidth() > 0;
}

bool EngineLiveSources::SaveBackgroundImage(int source, const std::string& path)
{
    SourceEngine* e = Engine(source);
    // False covers both a missing engine and a failed save.
    return e != nullptr && e->SaveBackgroundImage(path);
}

int EngineLiveSources::ZoneSequenceCount(int source) const
{
    SourceEngine* e = Engine(source);
    SourceEventSet* set = e != nullptr ? e->EventSet() : nullptr;
    return set != nullptr ? static_cast<int>(set->Sequences().size()) : 0;
}

bool EngineLiveSources::IsTrackingSource(int source) const
{
    // The kst:: prefix is needed: without it the name would find this method and call itself
    // without end.
    return Engine(source) != nullptr && kst::IsTrackingSource(source);
}

bool EngineLiveSources::IsPhotometrySource(int source) const
{
    SourceEngine* e = Engine(source);
    return e != nullptr && e->role == kRoleAuxiliary;
}

void EngineLiveSources::SetPhotometryRole(int source)
{
    // Engine checks the range first, which keeps a negative number from becoming a huge index; the
    // slot is then tested on its own before use.
    if (Engine(source) != nullptr && SourceSlots[static_cast<size_t>(source)]) {
        SourceSlots[static_cast<size_t>(source)]->SetRole(kRoleAuxiliary);
    }
}

int EngineLiveSources::TrackingMode() const
{
    // Source 0 answers for all sources; when it has no engine the result is 0, whatever the others
    // run.
    SourceEngine* e = Engine(0);
    return e != nullptr ? e->GetTrackingMode() : 0;
}

EngineLiveSources& EngineSources()
{
    // Built at the first call, and C++ guarantees that this happens once even when threads race to
    // it.
    static EngineLiveSources sources;
    return sources;
}

} // namespace kst
