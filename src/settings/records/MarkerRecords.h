#pragma once

#include "settings/records/SettingsRecordsHost.h"

namespace kst {

class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsRecordReader;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// The colour-marker tracker records of a source: general settings (1088, older 1074, 1066, 1017;
// binary 10092 and 10074), the twelve markers (1018), their sensitivities (1043), hue, saturation
// and value targets (1065) and sizes (1089, binary 10093), in the text file, the binary file and
// the record set of a recording. Values pass through the source's engine under its lock.
class MarkerRecords {
public:
    static constexpr int kMarkers = 12;

    explicit MarkerRecords(SettingsRecordsHost& host);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    void Register(SettingsRecordWriter& writer);

    // Record-set appliers for one source. General settings: the first of 1017, 1066, 1074, 1088
    // that the set holds exactly once; the others apply their record when the set holds exactly one.
    void ApplyMarkerGeneralRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyMarkerSingleRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyMarkerSensitivities(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyMarkerHSVRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyMarkerSizes(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);

private:
    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;

    SettingsRecordsHost& host_;
};

} // namespace kst
