/*
 * Answers the recording settings' questions by reading the engines, the slot tables and the
 * calibration at the moment of each call; no answer is cached, so two calls can differ if the
 * sources change between them. Arena questions go through one lookup that tolerates a missing
 * engine, while arena contents are written by the callback given at construction. Calibration
 * answers depend on the pointer set beforehand, and without it they come out as false or empty.
 */
#include "shell/LiveSettingsEnvironment.h"

#include "settings/records/EngineRecordsHost.h"

#include "engine/EngineInterfaces.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "threed/CVistrel.h"

namespace kst {

namespace {

EngineArena* ArenaOf(int source)
{
    SourceEngine* e = EngineOf(source);
    return e != nullptr ? e->Arena() : nullptr;
}

} // namespace

// The writer is kept by reference, not copied, so it must outlive this object.
LiveSettingsEnvironment::LiveSettingsEnvironment(const MainFrameCore::ArenaPartsWriter& arenaParts, bool describeSetup,
                                                 bool externalSender)
    : arenaParts_(arenaParts), describeSetup_(describeSetup), externalSender_(externalSender)
{
}

int LiveSettingsEnvironment::ActiveSourceCount() const { return kst::SourceCount; }

// The kst:: qualifier is needed: unqualified, the name would find this member and recurse without
// end.
bool LiveSettingsEnvironment::IsTrackingSource(int source) const { return kst::IsTrackingSource(source); }

// The camera layer's photometry camera: its recording carries its zones and their fibre windows.
bool LiveSettingsEnvironment::IsPhotometryCameraSource(int source) const { return IsAuxiliaryCameraSource(source); }

// A tracking source stores fibre windows when its camera is the photometry camera.
bool LiveSettingsEnvironment::TrackingSourceHasFibres(int source) const
{
    return IsTrackingSource(source) && IsPhotometryCameraSource(source);
}

int LiveSettingsEnvironment::CameraModelRecord(int source) const { return CameraModelRecordOfSource(source); }

bool LiveSettingsEnvironment::HasArena(int source) const { return ArenaOf(source) != nullptr; }

int LiveSettingsEnvironment::ArenaShapeCount(int source) const
{
    const EngineArena* a = ArenaOf(source);
    return a != nullptr ? a->ShapeCount() : 0;
}

int LiveSettingsEnvironment::ArenaZoneCount(int source) const
{
    const EngineArena* a = ArenaOf(source);
    return a != nullptr ? a->ZoneCount() : 0;
}

void LiveSettingsEnvironment::WriteArenaShapes(SettingsMemFile& file, int source)
{
    if (arenaParts_) {
        arenaParts_(file, source, false);
    }
}

void LiveSettingsEnvironment::WriteZones(SettingsMemFile& file, int source)
{
    // The last argument selects the part: true for zones, false for shapes. An unset writer leaves
    // the file untouched.
    if (arenaParts_) {
        arenaParts_(file, source, true);
    }
}

bool LiveSettingsEnvironment::IsChosenInVideoConfig(int source) const
{
    // The range check must precede the cast and the index below, as a negative source would become
    // a huge index.
    if (!describeSetup_ || source < 0 || source >= kMaxSources) {
        return false;
    }
    const auto& inUse = VideoConfig == kConfigCameras ? CameraSlotInUse : FileSlotInUse;
    return inUse[static_cast<size_t>(source)] != 0;
}

bool LiveSettingsEnvironment::Is3DCalibrated() const { return calibration_ != nullptr && calibration_->IsCalibrated(); }

bool LiveSettingsEnvironment::HasPairwiseCalibration() const
{
    return Is3DCalibrated() && calibration_->HasPairwiseCalib();
}

std::vector<int> LiveSettingsEnvironment::PresentCameraPairs() const
{
    std::vector<int> pairs;
    // Testing the calibration in the loop condition keeps a null pointer from being dereferenced.
    // The result holds pair indices in ascending order: with only pairs 0 and 2 present it is {0,
    // 2}.
    for (int p = 0; Is3DCalibrated() && p < CVistrel::kPairs; ++p) {
        if (calibration_->HasPair(p)) {
            pairs.push_back(p);
        }
    }
    return pairs;
}

} // namespace kst
