/*
 * Collects what an export needs to know about a source, by one of two ways that fill the same
 * structure. One copies the values from a running engine; the other rebuilds them from the
 * settings records stored in a recording, replacing missing or out-of-range numbers by defaults.
 * The row writers can then work without knowing where the values came from.
 */
#include "experiments/extractor/ExtractSource.h"

#include "engine/CoordinateWords.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "experiments/extractor/ExtractRecording.h"
#include "foundation/CalibrDirectView.h"
#include "platform/RecursiveLock.h"
#include "settings/SettingsBytes.h"

namespace kst {

ExtractSource FirstFileSourceForExtract()
{
    ExtractSource s;
    s.index = FirstActiveFileSource();
    SourceEngine* e = s.index >= 0 ? EngineOf(s.index) : nullptr;
    if (e == nullptr) {
        // An index without an engine is reported as -1 too, so callers need to test only the
        // index.
        s.index = -1;
        return s;
    }
    // Held until the return, so that the copied values belong together.
    platform::ScopedLock lock(e->Lock());
    s.playsFile = e->IsFileSource();
    s.videoPath = e->videoFilePath;
    s.trackingMode = e->GetTrackingMode();
    s.units.useCalibration = e->GetUseCalibration();
    s.units.calibUnits = e->GetCalibUnits();
    s.units.meanScale = e->GetMeanScale();
    s.coordScale = e->Tools().coordinateScale;
    return s;
}

ExtractSource SourceOfRecording(const ExtractRecording& recording)
{
    ExtractSource s;
    const SettingsRecordSet& set = recording.Settings();
    s.index = 0;
    if (set.GetCount(1004) == 1) {
        s.index = set.GetRecord(1004, 0)->PayloadView().I32(0);
        // A stored index outside 0 to kMaxSources - 1 falls back to the first source, as does a
        // missing or repeated record.
        if (s.index < 0 || s.index >= kMaxSources) {
            s.index = 0;
        }
    }
    s.videoPath = recording.Path();
    s.playsFile = true;
    if (const SettingsRecord* common = set.GetRecord(1000, 0)) {
        const int mode = common->PayloadView().I32(16);
        s.trackingMode = mode >= 0 && mode <= 4 ? mode : 0;
    }
    KST_CalibrDirectView c;
    if (set.GetCount(1010) == 1) {
        const ByteView b = set.GetRecord(1010, 0)->PayloadView();
        c.flag = b.U8(0);
        c.units = b.I32(4) == 1 ? 1 : 0;
        c.type = b.I32(8);
    }
    if (set.GetCount(1011) == 1) {
        const ByteView b = set.GetRecord(1011, 0)->PayloadView();
        c.oneBar = {b.I32(0), b.I32(4), b.I32(8), b.I32(12)};
        c.oneBarReference = b.F64(16);
    }
    if (set.GetCount(1012) == 1) {
        const ByteView b = set.GetRecord(1012, 0)->PayloadView();
        c.horizontalBar = {b.I32(0), b.I32(4), b.I32(8), b.I32(12)};
        c.horizontalReference = b.F64(16);
        c.verticalBar = {b.I32(24), b.I32(28), b.I32(32), b.I32(36)};
        c.verticalReference = b.F64(40);
    }
    // Bars that measure nothing leave the factors at one unit per pixel.
    (void)c.ComputeFactors();
    s.units.useCalibration = c.flag != 0;
    s.units.calibUnits = c.units;
    // One factor serves both directions: 0.10 horizontally and 0.12 vertically give 0.11 units per
    // pixel.
    s.units.meanScale = (c.horizontalFactor + c.verticalFactor) * 0.5;
    s.coordScale = CoordinateScale(recording.Width());
    return s;
}

} // namespace kst
