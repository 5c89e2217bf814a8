/*
 * Builds one settings blob per active source and hands it to the environment. Each blob starts as
 * an empty SettingsMemFile, gets a shared head and then the records of a tracking or a photometry
 * source. The environment decides which optional records apply and writes arena shapes and zones
 * itself; the SettingsRecordWriter writes the numbered records. An index of 0 is passed for
 * records not tied to the source, which are repeated in the files that need them.
 */
#include "shell/RecordingSettings.h"

#include <initializer_list>

#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"

namespace kst {

namespace {

// Writes the ids in list order, all with the same index, so a list can't mix per-source and shared
// records.
void Records(const SettingsRecordWriter& w, SettingsMemFile& f, std::initializer_list<int> ids, int index)
{
    for (const int id : ids) {
        w.WriteRecord(f, id, index);
    }
}

// The records both kinds of source start with: common, per-view, camera, file and sync outputs.
void WriteHead(const SettingsRecordWriter& w, RecordingSettingsEnvironment& env, int i, SettingsMemFile& f)
{
    Records(w, f, {1000, 1093, 1003, 1080, 1085}, 0);
    Records(w, f, {1004, 1099}, i);
    // A camera record of 0 means there is none to write for this source.
    if (const int camera = env.CameraModelRecord(i); camera != 0) {
        w.WriteRecord(f, camera, i);
    }
    Records(w, f, {1008, 1009}, i);
    w.WriteRecord(f, 1041, i);
}

} // namespace

void WriteTrackingSourceSettings(const SettingsRecordWriter& w, RecordingSettingsEnvironment& env, int i,
                                 SettingsMemFile& f)
{
    WriteHead(w, env, i, f);
    Records(w, f, {1010, 1011, 1012}, i);
    Records(w, f, {1087, 1072}, i);
    // Records 1034, 1032 and 1033 go into the first source's file only, each at its own place in
    // the sequence.
    if (i == 0) {
        w.WriteRecord(f, 1034, 0);
    }
    Records(w, f, {1073, 1016}, i);
    if (i == 0) {
        w.WriteRecord(f, 1032, 0);
    }
    w.WriteRecord(f, 1063, i);
    Records(w, f, {1088, 1018}, i);
    if (i == 0) {
        w.WriteRecord(f, 1033, 0);
    }
    w.WriteRecord(f, 1062, i);
    Records(w, f, {1100, 1020, 1021}, i);
    if (env.HasArena(i)) {
        w.WriteRecord(f, 1022, i);
        if (env.ArenaShapeCount(i) > 0) {
            env.WriteArenaShapes(f, i);
        }
        if (env.ArenaZoneCount(i) > 0) {
            env.WriteZones(f, i);
        }
        // Here 1096 depends on fibres and not on zones; the photometry variant ties it to the zone
        // count instead.
        if (env.TrackingSourceHasFibres(i)) {
            w.WriteRecord(f, 1096, i);
        }
        w.WriteRecord(f, 1030, i);
    }
    w.WriteRecord(f, 1083, i);
    w.WriteRecord(f, 1097, i);
    w.WriteRecord(f, 1098, 0);
    w.WriteRecord(f, 1086, 0);
    Records(w, f, {1037, 1039}, 0);
    Records(w, f, {1043, 1065, 1089}, i);
    Records(w, f, {1070, 1071, 1067, 1068, 1069, 1061}, 0);
    if (env.Is3DCalibrated()) {
        // The loop runs over j, not i: each tracking file carries the calibration of all chosen
        // sources. With three active and 0 and 2 chosen, 1056 to 1058 are written for 0, then for
        // 2.
        for (int j = 0; j < env.ActiveSourceCount(); ++j) {
            if (env.IsChosenInVideoConfig(j)) {
                Records(w, f, {1056, 1057, 1058}, j);
            }
        }
        if (env.HasPairwiseCalibration()) {
            // The index of 1059 is a camera pair, not a source.
            for (const int pair : env.PresentCameraPairs()) {
                w.WriteRecord(f, 1059, pair);
            }
        }
        w.WriteRecord(f, 1064, 0);
    }
    if (env.HasExternalSender()) {
        w.WriteRecord(f, 1060, 0);
    }
    w.WriteRecord(f, 1092, 0);
}

void WritePhotometrySourceSettings(const SettingsRecordWriter& w, RecordingSettingsEnvironment& env, int i,
                                   SettingsMemFile& f)
{
    WriteHead(w, env, i, f);
    if (env.HasArena(i)) {
        w.WriteRecord(f, 1022, i);
        if (env.ArenaShapeCount(i) > 0) {
            env.WriteArenaShapes(f, i);
        }
        if (env.ArenaZoneCount(i) > 0) {
            env.WriteZones(f, i);
            w.WriteRecord(f, 1096, i);
        }
    }
    w.WriteRecord(f, 1083, i);
    w.WriteRecord(f, 1097, i);
    w.WriteRecord(f, 1098, 0);
    w.WriteRecord(f, 1086, 0);
    Records(w, f, {1037, 1039, 1092}, 0);
}

int WriteRecordingSettings(const SettingsRecordWriter& writer, RecordingSettingsEnvironment& env)
{
    int handed = 0;
    for (int i = 0; i < env.ActiveSourceCount(); ++i) {
        SettingsMemFile file;
        // Tracking is tested first, so a source that answers yes to both is written as tracking;
        // one that is neither gets no blob.
        if (env.IsTrackingSource(i)) {
            WriteTrackingSourceSettings(writer, env, i, file);
        } else if (env.IsPhotometryCameraSource(i)) {
            WritePhotometrySourceSettings(writer, env, i, file);
        } else {
            continue;
        }
        // Only blobs the environment accepts are counted, so the result can be lower than the
        // number of active sources.
        if (env.StoreSettingsBlob(i, MakeSettingsBlob(file))) {
            ++handed;
        }
    }
    return handed;
}

} // namespace kst
