#pragma once
#include <array>
#include <cstdint>

#include "settings/records/SettingsRecordsHost.h"

namespace kst {

class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsRecordReader;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;
class SourceEngine;

// The object-contour (whole-body) tracker records 1072 and its older forms 1045 and 1014, and the
// LED tracker records 1073 (older 1015) and 1016 (the three LEDs), in the text file, the binary
// file (10072, 10073, 10016) and the record set of a recording. The values live in the source's
// engine and pass through its setters, which clamp (threshold 0..255, levels 0..10).
class TrackerRecords {
public:
    using Rgb = std::array<uint8_t, 3>;
    static constexpr int kLEDs = 3;

    // One object-contour record of any version; the fields a version lacks stay unused.
    struct BodyValues {
        int objectBackground = 0;
        int threshold = 0;
        int contourTreatment = 0;
        int detailFilter = 0;
        int closeContourLevel = 0;
        int minArea = 0;
        int maxArea = 0;
        bool motionMeasure = false;
        bool useBackground = false;
        Rgb track{}, cg{}, contour{}, fill{};
    };
    // One LED general record (1073, or 1015 without the maximum area).
    struct LEDGeneralValues {
        int ledCount = kLEDs;
        bool autoColors = false;
        bool detailFilter = false;
        int minArea = 0;
        int maxArea = 0;
        int threshold = 0;
    };
    // The LED record: its count as stored and the first three LEDs.
    struct LEDValues {
        int count = kLEDs;
        std::array<bool, kLEDs> active{};
        std::array<Rgb, kLEDs> target{}, track{}, cg{}, contour{}, fill{};
    };

    explicit TrackerRecords(SettingsRecordsHost& host);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    void Register(SettingsRecordWriter& writer);

    // Record-set appliers for the source that plays the recording. A record counts only when the
    // set holds exactly one of its number. The body tracker takes 1014, else 1045, else 1072; the
    // LED general settings 1015, else 1073. Each LED applier sets the reader's LED count.
    void ApplyBodyTrackerRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyLEDGeneralRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);
    void ApplyLEDSingleRecord(SettingsRecordReader& reader, int source, const SettingsRecordSet& set);

private:
    // The values as the engine holds them (writing side).
    static BodyValues ReadBody(const SourceEngine& engine);
    static LEDGeneralValues ReadLEDGeneral(const SourceEngine& engine);
    static LEDValues ReadLEDs(const SourceEngine& engine);
    // Applies a record of the given number to the source under its engine lock, with that
    // version's rules; the LED appliers give the LED count the reader keeps (at most 3). A source
    // without an engine takes nothing.
    void ApplyBody(int source, int number, const BodyValues& v);
    int ApplyLEDGeneral(int source, const LEDGeneralValues& v, bool hasMaxArea);
    // mapTo3D: whether each LED's active flag goes to the 3D point mapping.
    int ApplyLEDs(int source, const LEDValues& v, bool mapTo3D);

    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;

    SettingsRecordsHost& host_;
};

} // namespace kst
