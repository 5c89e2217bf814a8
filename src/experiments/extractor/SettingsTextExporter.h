#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/FileResult.h"

namespace kst {

class ByteView;
class SettingsRecord;
class SettingsRecordSet;

// Writes the settings records stored in a recording as a settings text file ("Set.txt"): the block
// and value lines of the program's text settings files, a fixed selection of records in a fixed
// order. Records the recording does not hold are skipped, as are records held more often than their
// block allows.
//
// The exporter keeps the counts that earlier blocks set (LEDs, markers, zones, sequences, events)
// for the blocks after them, and keeps them between two exports. A count never indexes a later
// record's arrays beyond what that record holds or beyond the trackers' limits (3 LEDs, 12 markers).
class SettingsTextExporter {
public:
    static constexpr int kMaxLEDs = 3;
    static constexpr int kMaxMarkers = 12;

    void SetVersion(const std::array<int, 4>& version) { version_ = version; }
    // Writes every block into file; dialogView is the view number the dialog took from record 1004
    // (-1 without it).
    void WriteAll(std::FILE* file, const SettingsRecordSet& set, int dialogView);

    int LEDCount() const { return ledCount_; }
    int MarkerCount() const { return markerCount_; }
    int ZoneCount() const { return zoneCount_; }
    int SequenceCount() const { return sequenceCount_; }
    int EventCount() const { return eventCount_; }

private:
    // Line forms.
    void Tag(int id, const std::string& title);
    void Int(int value, const std::string& comment);
    void IntThenSpace(int value, const std::string& comment);
    void Real(double value, const std::string& comment);
    void Real1(double value, const std::string& comment);
    void Real2(double value, const std::string& comment);
    void Real3(double value, const std::string& comment);
    void Text(const std::string& value, const std::string& comment);
    void Colour(ByteView b, size_t at, const std::string& comment);
    void Colour(const uint8_t* rgb, const std::string& comment);
    void BarEnds(ByteView b, size_t at, const std::string& comment);
    void Pair(int a, int b, const std::string& comment);

    // Blocks of the source's configuration.
    void WriteCommon(const SettingsRecordSet& set, int dialogView);
    void WriteCameras(const SettingsRecordSet& set);
    void WriteCalibration(const SettingsRecordSet& set);
    void WriteTrackers(const SettingsRecordSet& set, int dialogView);
    void WriteMarkers(const SettingsRecordSet& set, int dialogView);
    void WriteVisualisation(const SettingsRecordSet& set);
    void WriteConnections(const SettingsRecordSet& set, int older, int middle, int current, const char* title,
                          const char* end1, const char* end2, const char* nameSuffix);
    void WriteTail(const SettingsRecordSet& set);
    // Arena, zones, sequences, events, combinations and input events.
    void WriteArena(const SettingsRecordSet& set);
    void WriteShapes(const SettingsRecordSet& set, const SettingsRecord& owner, int shapes, bool dynamicZone);
    void WriteShape(const SettingsRecordSet& set, const SettingsRecord& shape, bool dynamicZone);
    void WriteZones(const SettingsRecordSet& set);
    void WriteSequences(const SettingsRecordSet& set);
    void WriteEvents(const SettingsRecordSet& set);
    void WriteEvent(const SettingsRecord& event);
    void WriteCombinations(const SettingsRecordSet& set);
    void WriteInputEvents(const SettingsRecordSet& set);

    std::FILE* file_ = nullptr;
    std::array<int, 4> version_{};
    int view_ = -1;
    int ledCount_ = 0;
    int markerCount_ = 0;
    int zoneCount_ = 0;
    int sequenceCount_ = 0;
    int eventCount_ = 0;
};

// The whole export into path, CR LF line ends, written through a temporary file so that a failed
// write leaves any earlier file of that name as it was.
platform::FileResult WriteSettingsTextFile(const std::string& path, SettingsTextExporter& exporter,
                                           const SettingsRecordSet& set, int dialogView);

} // namespace kst
