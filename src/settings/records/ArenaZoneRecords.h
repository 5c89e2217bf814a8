#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "settings/records/SettingsRecordsHost.h"

namespace kst {

class KST_BasicZOI;
class KST_Shape;
class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsMemFile;
class SettingsRecord;
class SettingsRecordReader;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// The two apply switches of a reader: arena settings and zone settings. Reset turns both off; a
// loader turns them on before it reads a file to apply it, the checks leave them off.
struct ArenaZoneSwitches {
    bool applyArena = false;
    bool applyZones = false;
    void Reset() { applyArena = applyZones = false; }
    void On() { applyArena = applyZones = true; }
};

// Threshold of the older zone records: seconds at the source's integer frame rate, floored, and
// 999 from 1000 frames on.
int ZoneThresholdFrames(double seconds, int frameRate);

// The arena, zone and shape records (1022 to 1029, 1076, 1077 and the older 1023, 1024) in the text
// file, the binary file and the record set of a recording.
class ArenaZoneRecords {
public:
    // Names are cut to fit their fixed fields (the terminating zero included).
    static constexpr size_t kBinaryNameField = 52;
    static constexpr size_t kRecordNameField = 50;

    explicit ArenaZoneRecords(SettingsRecordsHost& host);

    // Installs the block readers and writers of this family on the readers and writers of a form.
    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    void Register(SettingsRecordWriter& writer);

    ArenaZoneSwitches textSwitches;
    ArenaZoneSwitches binarySwitches; // the binary arena and shape readers ignore applyArena
    ArenaZoneSwitches recordSwitches;

    // Record set: the arena's shapes and the zones with their shapes, in the order the appliers
    // find them (1022 itself through the registered writer).
    void WriteArenaShapes(SettingsMemFile& file, int source);
    void WriteZones(SettingsMemFile& file, int source);
    // Record set appliers of a recording's settings for one source.
    void ApplyArena(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyZones(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);

    // Every source below the given one has an arena with more than zone zones (true for source 0).
    bool ZoneInEarlierSources(int source, int zone) const;

    // The shape counts the binary reader met last (arena, zones, shapes of the last zone).
    int binaryArenaShapeCount = 0;
    int binaryZoneCount = 0;
    int binaryZoneShapeCount = 0;

    // Shared by the readers of every form.
    struct ShapeValues {
        int type = 0;
        int operation = 3;
        float x = 0, y = 0, halfWidth = 0, halfHeight = 0, angle = 0;
        std::vector<float> points; // x, y pairs of a freehand polygon's outline
    };
    struct ZoneValues {
        bool dynamic = false;
        int index = 0;
        std::string name;
        bool outline = false, fill = false;
        uint8_t outlineRgb[3] = {0, 0, 0};
        uint8_t fillRgb[3] = {0, 0, 0};
        bool grouped = false, hidden = false;
        int threshold = 0;
        int led = -1, marker = -1;
        int shapeCount = 0;
    };
    enum class ZoneForm { Text, Binary, RecordSet };

    // Appends the shape to the arena (zone -1) or to the zone at that position; false when the
    // source has no arena or no such zone.
    bool AddShape(int source, int zone, const ShapeValues& v);
    // Appends the zone; gives its position, -1 when not applied.
    int AddZone(int source, const ZoneValues& v, ZoneForm form);

private:
    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;

    void ApplyShapesAfter(int source, int zone, const SettingsRecordSet& set, const SettingsRecord* owner, int count,
                          bool apply);

    SettingsRecordsHost& host_;
};

} // namespace kst
