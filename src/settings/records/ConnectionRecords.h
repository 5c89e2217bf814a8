#pragma once

#include <cstddef>

#include "settings/records/SettingsRecordsHost.h"

namespace kst {

class KST_EventGlobal;
class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsMemFile;
class SettingsRecordReader;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// The records around the LED and marker trackers: the LEDs and markers of the averaged centre of
// gravity (1020, 1021), the shared-memory export flags kept by source 0 (1032 LEDs, 1033 markers,
// 1034 object contour), the LED and marker connections (1063, 1062 and their older forms 1053,
// 1050, 1052, 1049), the older 3D connections (1051, 1046) and the older armed-events flag (1075;
// binary 10075). Connection end points are 0-based in memory, -1 for none; the text form stores
// them plus 1.
class ConnectionRecords {
public:
    // The binary and record-set name field, its terminating zero included.
    static constexpr size_t kNameField = 52;

    ConnectionRecords(SettingsRecordsHost& host, KST_EventGlobal& options);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    void Register(SettingsRecordWriter& writer);

    // Record set: one 1063 or 1062 record per connection of the source's list, in list order.
    void WriteLEDConnections(SettingsMemFile& file, int source);
    void WriteMarkerConnections(SettingsMemFile& file, int source);

    // Record-set appliers for one source; each applies its record when the set holds exactly one.
    // The LED and marker counts of the reader limit the flags taken from 1020, 1021, 1032, 1033.
    void ApplyAvCGLEDSelection(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyAvCGMarkerSelection(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    // Only for source 0: the flags are the program's, kept by source 0's engine.
    void ApplyBodyExportFlags(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyLEDExportFlags(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyMarkerExportFlags(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    // One connection per record of the oldest form the set holds (1050, else 1053, else 1063; the
    // markers 1049, 1052, 1062), appended to the source's list.
    void ApplyLEDConnections(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyMarkerConnections(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    // The older 3D connections: one per 1046 record, else per 1051 record, appended to the 3D
    // object's list. False when the set holds neither (the current form 1061 then applies) or the
    // 3D object does not exist.
    bool ApplyOlder3DConnections(const SettingsRecordSet& set);

private:
    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;

    SettingsRecordsHost& host_;
    KST_EventGlobal& options_;
};

} // namespace kst
