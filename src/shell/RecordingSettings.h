#pragma once
#include <cstdint>
#include <vector>

namespace kst {

class SettingsMemFile;
class SettingsRecordWriter;

// What the settings of a new recording are built from: the sources, their cameras and arenas, the
// 3D calibration and the external sender, and where each source's finished blob goes.
class RecordingSettingsEnvironment {
public:
    virtual ~RecordingSettingsEnvironment() = default;
    virtual int ActiveSourceCount() const = 0;
    virtual bool IsTrackingSource(int source) const = 0;
    virtual bool IsPhotometryCameraSource(int source) const = 0;
    // The camera-model record of the source's camera (1007, 1094, 1040, 1048, 1079, 1081), 0 none.
    virtual int CameraModelRecord(int source) const = 0;
    virtual bool HasArena(int source) const = 0;
    virtual int ArenaShapeCount(int source) const = 0;
    virtual int ArenaZoneCount(int source) const = 0;
    // Photometry is present and the source slot reports fibres of its own.
    virtual bool TrackingSourceHasFibres(int source) const = 0;
    // The arena's own shapes and the zones with their shapes, as the arena family writes them.
    virtual void WriteArenaShapes(SettingsMemFile& file, int source) = 0;
    virtual void WriteZones(SettingsMemFile& file, int source) = 0;
    // 3D: a calibration manager that exists and is calibrated; sources chosen in the current video
    // configuration; pairwise calibration data and which camera pairs are present.
    virtual bool Is3DCalibrated() const = 0;
    virtual bool IsChosenInVideoConfig(int source) const = 0;
    virtual bool HasPairwiseCalibration() const = 0;
    virtual std::vector<int> PresentCameraPairs() const = 0;
    virtual bool HasExternalSender() const = 0;
    // Hands the finished blob (even length, zero-padded) to the source's recorder; false when it
    // could not be allocated.
    virtual bool StoreSettingsBlob(int source, const std::vector<uint8_t>& blob) = 0;
};

// The record set of one tracking source's complete settings, in recording order.
void WriteTrackingSourceSettings(const SettingsRecordWriter& writer, RecordingSettingsEnvironment& env, int source,
                                 SettingsMemFile& file);
// The shorter set of a photometry camera source.
void WritePhotometrySourceSettings(const SettingsRecordWriter& writer, RecordingSettingsEnvironment& env, int source,
                                   SettingsMemFile& file);
// Builds and hands over the blob of every active tracking or photometry camera source; other sources
// get none. Gives the number of blobs handed over.
int WriteRecordingSettings(const SettingsRecordWriter& writer, RecordingSettingsEnvironment& env);

} // namespace kst
