#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "experiments/extractor/ExtractDataItem.h"

namespace kst {

class DynValueBuffer;
class SettingsRecordSet;

// How a recording's stored distances become the export's: the live source's calibration, taken
// once when the data file's header is written.
struct ExtractUnits {
    bool useCalibration = false;
    int calibUnits = 0;     // 0 centimetres, otherwise inches
    double meanScale = 1.0; // units per pixel
};

// The version classes of the recording program that decide how stored event values convert.
enum class ExtractVersionClass { Current, Early, Older };
ExtractVersionClass ClassifyVersion(const std::array<int, 4>& version);

// The per-frame data file: a header and one row per frame, columns by the chosen items in order.
// Every row has exactly as many fields as the header: an item whose values cannot be given for a
// frame (an inactive LED, an event entry the recording lacks, track lengths of the oldest files)
// writes empty fields. Lines come without their line end.
class CsvRowWriter {
public:
    CsvRowWriter(std::vector<ExtractDataItem> items, const ExtractUnits& units, const std::array<int, 4>& version,
                 const SettingsRecordSet& set, bool hasSideData);

    std::string Header() const;
    // Frame index n (from 0) with its values loaded; decimals 2 or 3 for the converted values.
    void AppendRow(std::string& out, int64_t n, const DynValueBuffer& values, int decimals) const;
    // A file without per-frame data: the time stamp when the first item is "Timestamp", else nothing.
    bool WritesTimeOnly() const;
    int ColumnCount() const;

private:
    void AppendItem(std::string& out, const ExtractDataItem& item, const DynValueBuffer& values, int decimals) const;

    std::vector<ExtractDataItem> items_;
    ExtractUnits units_;
    std::array<int, 4> version_;
    ExtractVersionClass versionClass_;
    bool hasSideData_;
    std::vector<int> activeLEDs_, activeMarkers_;
};

// One line of the DVT 2.0 file: frame number from 1, time, 10-bit positions by the tracking mode
// (and the motion measure in object-contour mode). Without a line end.
class DvtRowWriter {
public:
    // scale: the source's coordinate-word factor, 1023 / (frame width - 1).
    DvtRowWriter(int trackingMode, float scale, const SettingsRecordSet& set);
    void AppendRow(std::string& out, int64_t n, const DynValueBuffer& values) const;

private:
    int trackingMode_;
    float scale_;
    std::vector<int> active_; // object entries per active LED or marker
};

} // namespace kst
