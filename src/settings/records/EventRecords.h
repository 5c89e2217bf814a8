#pragma once
#include <cstdint>
#include <string>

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

// The values of one stored tracking event, as every form carries them (thresholds as stored:
// pixels per second, whole degrees or the photometry value; the tolerance in whole degrees).
struct StoredTrackingEvent {
    int id = 0;
    std::string name;
    uint8_t rgb[3] = {0, 0, 0};
    bool animation = false;
    int target = 0;
    int zone = 0;
    double threshold = 0.0;
    double toleranceDegrees = 0.0;
    int timeFrames = 0;
    int condition = 0;
    bool useAvCG = false;
    int activeLed = -1, activeMarker = -1;
    int vectors[4] = {-1, -1, -1, -1};     // LED 1, LED 2, marker 1, marker 2
    int connections[4] = {-1, -1, -1, -1}; // LED 1, LED 2, marker 1, marker 2
    int headingType = 0, headingZone = -1;
    float headingCorrection = 0.0f;
    int ledPoints[4] = {-1, -1, -1, -1};    // left, right, neck, nose
    int markerPoints[4] = {-1, -1, -1, -1}; // left, right, neck, nose
    int outputLine = -1;
    int signalType = 0;
    double pulseDuration = 1.0;
};

// The tracking-event records (1083 and the older 1078, 1054, 1031) and the program-wide event
// options (1092, binary 10094) in the text file, the binary file and the record set.
class EventRecords {
public:
    static constexpr size_t kBinaryNameField = 52;
    static constexpr size_t kRecordNameField = 50;
    static constexpr int kMaxEventsPerSet = 100;

    EventRecords(SettingsRecordsHost& host, KST_EventGlobal& options);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    // Record 1083 writes every event of the source; 1092 the options.
    void Register(SettingsRecordWriter& writer);

    // Record set: the events of the first form the set holds (1031, 1054, 1078, 1083), as many as
    // the view-info record stated; then the options from 1075 or else 1092.
    void ApplyTrackingEventRecords(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyGlobalEventSettings(const SettingsRecordSet& set);

    // How a stored output line is taken when the program has no output hardware.
    enum class MissingOutputs { KeepNumber, TakeBack };
    struct ApplyRules {
        int maxTarget = 6;
        bool zoneForPhotometry = true; // keep the zone of a target-6 event
        bool tolerance = true;
        bool heading = true;
        bool output = true;
        MissingOutputs missingOutputs = MissingOutputs::KeepNumber;
    };
    // Appends the event to the source's list and fills it; gives its index, -1 when not added.
    int AddEvent(int source, const StoredTrackingEvent& e, const ApplyRules& rules);
    // The stored values of event i of the source; false when there is none.
    bool GetStored(int source, int i, StoredTrackingEvent& out);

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
