#pragma once
#include <cstdint>
#include <string>

#include "events/KST_EventComb.h"
#include "settings/records/SettingsRecordsHost.h"

namespace kst {

class GlobalEvents;
class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsMemFile;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// The values of one stored combination. The older forms carry no operand types (hasTypes false).
struct StoredCombination {
    int id = 0;
    std::string name;
    uint8_t rgb[3] = {0, 0, 0};
    bool animation = false;
    int operation = 0;
    CombOperandRef ref1, ref2;
    bool hasTypes = true;
    int outputLine = -1;
    int signalType = 0;
    double pulseDuration = 1.0;
};

// The event-combination records (global 1098 and older 1035; of a source 1097 and older 1084) and
// the input-event records (1086) in the text file, the binary file and the record set. Readers
// store operand references; the current forms leave linking to RelinkCombinationOperands.
class CombinationInputRecords {
public:
    static constexpr size_t kBinaryNameField = 52;
    static constexpr size_t kRecordNameField = 50;

    CombinationInputRecords(SettingsRecordsHost& host, GlobalEvents& global);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    // 1098 writes every global combination, 1097 every combination of the source, 1086 every
    // input event.
    void Register(SettingsRecordWriter& writer);

    // Record set: the global combinations (1035 when the set has any, else 1098), the source's
    // combinations (1084, else 1097) and every input event.
    void ApplyGlobalCombinations(const SettingsRecordSet& set);
    void ApplySourceCombinations(int source, const SettingsRecordSet& set);
    void ApplyInputEvents(const SettingsRecordSet& set);

    enum class Names { KeepCreated, FromStoredId };
    enum class MissingOutputs { KeepNumber, TakeBack };
    // Appends a combination (source -1: global); gives its index, -1 when not added.
    int AddCombination(int source, const StoredCombination& v, Names names, MissingOutputs outputs);
    int AddInputEvent(int id, const std::string& name, const uint8_t rgb[3], uint8_t flag, int line, Names names,
                      MissingOutputs outputs);

private:
    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;

    // The older forms link their operands at once (owner -1: a global combination).
    void LinkOlderOperands(KST_EventComb& comb, int owner, int n1, int view1, int n2, int view2);

    SettingsRecordsHost& host_;
    GlobalEvents& global_;
};

} // namespace kst
