#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "settings/records/SettingsRecordsHost.h"

namespace kst {

class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsRecordReader;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// The appliers of the other record families, called by CommonRecords::ApplySourceRecords in their
// place in the order. An empty step is passed over.
struct SourceRecordSteps {
    using Step = std::function<void(SettingsRecordReader& reader, int source, const SettingsRecordSet& set)>;
    Step cameras;            // 1079, 1081, 1094, 1007, 1040, 1048
    Step syncAndCalibration; // 1041; 1010, 1011, 1012
    Step trackers;           // body, 1034, LED general, 1016, 1032, LED connections, marker general, 1018,
                             // 1033, marker connections
    Step visualisation;      // visualisation; 1020, 1021; 1043, 1065, 1089
    Step arenaAndEvents;     // arena, zones and shapes, fibres, zone sequences, tracking events
    Step combinations;       // 1084, else 1097
};

// The program-wide and per-source basics: common settings 1000, video compression 1001 and 1093,
// the older block 1002, experiment options 1003, view information 1004, file playback 1008,
// recording outputs and overlays 1009, speed window 1037, frame size 1039, external data sender
// 1060, recording folder 1080, start and stop conditions 1082 and 1085, jitter detection 1087, the
// source role 1099 and the experiment blocks 5000 and 5001; and the order in which a recording's
// settings are applied to the source that plays it.
class CommonRecords {
public:
    // The TDT computer's name field of the binary and record-set forms, terminating zero included.
    static constexpr size_t kNetBiosNameField = 20;
    // The recording path of the record set, terminating zero included.
    static constexpr size_t kMaxRecordPath = 4096;

    explicit CommonRecords(SettingsRecordsHost& host);

    // Installs the block readers and writers of this family (block 1000 through the common-block
    // applier of the text reader and the 10000 reader of the binary reader).
    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    void Register(SettingsRecordWriter& writer);

    // Record-set appliers. Record 1000: the number of sources (capped at the active-source count,
    // kept in the reader) is returned; trackingMode is set to 0..4 unless that number is 0; -1
    // when the set holds no 1000 record.
    int ApplyCommonRecord(SettingsRecordReader& reader, const SettingsRecordSet& set, int& trackingMode);
    // These apply to each of the reader's sources (from record 1000).
    void ApplyVideoCompression(SettingsRecordReader& reader, const SettingsRecordSet& set); // 1001, else 1093
    void ApplyStartStopConditions(const SettingsRecordSet& set);                            // 1082, else 1085
    void ApplyExperimentCommon(SettingsRecordReader& reader, const SettingsRecordSet& set); // 1003
    void ApplySpeedWindow(SettingsRecordReader& reader, const SettingsRecordSet& set);      // 1037
    // 1039 into the reader's frame size, when the set holds exactly one.
    void ApplyFrameSize(SettingsRecordReader& reader, const SettingsRecordSet& set);
    // 1004 for the source that plays the recording: 0 applied, 1 the recording belongs to another
    // source, 2 the set holds none.
    int ApplyViewInfo(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyFileSettings(SettingsRecordReader& reader, int source, const SettingsRecordSet& set); // 1008
    void ApplyRecordingOutputs(int source, const SettingsRecordSet& set);                           // 1009

    // A recording's settings for the source that plays it, in the fixed order; the result of the
    // view information (0 when the rest was applied). The caller resets the reader and applies
    // record 1000 first.
    int ApplySourceRecords(SettingsRecordReader& reader, int source, const SettingsRecordSet& set,
                           const SourceRecordSteps& steps);

private:
    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;

    struct StartStopValues {
        int values[10] = {};
        bool older = false; // 1082: mode flags, no input events
    };

    void ApplyCommon(int sourceCount, int frameRate, int playSpeed, bool fromFile);
    void ApplyQuality(int sourceCount, int quality);
    void ApplyCoords(int sourceCount, int sending, int multipleAnimals);
    void ApplyWindow(int sourceCount, double seconds);
    void ApplyStartStop(const StartStopValues& v);
    // The ten values of 1009 in the order of its text lines (colours as three bytes each).
    struct OutputValues {
        bool avi = false, dvt = false, timecode = false, frameNumber = false, fileName = false;
        int timecodeLocation = 1, timecodeFormat = 1, fileNameLocation = 1;
        uint8_t timecodeColor[3] = {0, 0, 0};
        uint8_t fileNameColor[3] = {0, 0, 0};
    };
    OutputValues GetOutputs(int source) const;
    void ApplyOutputs(int source, const OutputValues& v);
    // 1004: arena, transparency (the engine's too when toEngine).
    void ApplyView(int source, bool arena, float transparency, bool toEngine);
    void ApplyPlayback(int source, float brightness, float contrast);
    void ApplyExternalSender(int system, const std::string& name);

    SettingsRecordsHost& host_;
};

} // namespace kst
