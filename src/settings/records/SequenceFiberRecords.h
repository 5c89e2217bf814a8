#pragma once

#include <cstddef>

#include "settings/records/SettingsRecordsHost.h"

namespace kst {

class ArenaZoneRecords;
class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsRecordReader;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// The zone-sequence records (text and record set 1030, binary 10030 with one 10090 per step) and
// the fibre-window records (1096, binary 10098). Sequences follow the zone switch of the arena
// and zone records of the same form.
class SequenceFiberRecords {
public:
    static constexpr std::size_t kNameField = 50;
    static constexpr const char* kFiberTitle = "//Fiber windows";

    SequenceFiberRecords(SettingsRecordsHost& host, const ArenaZoneRecords& zones);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    // 1030 writes every sequence of the source, 1096 every fibre.
    void Register(SettingsRecordWriter& writer);

    // Record set: as many sequences as record 1004 announced, filled from the 1030 records there are.
    void ApplyZoneSequences(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyFiberWindows(int source, const SettingsRecordSet& set);

    // Every source below the given one has more than q sequences (true for source 0).
    bool SequenceInEarlierSources(int source, int q) const;

private:
    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;

    int AddSequence(int source);
    void AddAnalysis(int source, int q, bool elements);
    bool SetFiber(int source, int fibre, const double tau[3]);

    SettingsRecordsHost& host_;
    const ArenaZoneRecords& zones_;
};

} // namespace kst
