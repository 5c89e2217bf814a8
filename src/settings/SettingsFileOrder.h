#pragma once
#include <string>
#include <vector>

namespace kst {

class SettingsBinaryWriter;
class SettingsChunkIndex;
class SettingsTextWriter;

// What the order of a whole settings file depends on in the running configuration.
class SettingsLayoutQuery {
public:
    virtual ~SettingsLayoutQuery() = default;
    virtual int GetActiveSourceCount() const = 0;
    // The text record of the source's camera block (1007, 1040, 1048, 1094, 1079, 1081), 0 for none.
    virtual int GetCameraRecord(int source) const = 0;
    virtual bool IsTrackingSource(int source) const = 0;
    virtual bool IsPhotometrySource(int source) const = 0;
    virtual int GetLEDConnectionCount(int source) const = 0;
    virtual int GetMarkerConnectionCount(int source) const = 0;
    virtual bool HasArena(int source) const = 0;
    virtual int GetZoneCount(int source) const = 0;
    // Shapes of the arena (zone -1) or of a zone; the record of shape s: 1025, 1026, 1027 or 1028.
    virtual int GetShapeCount(int source, int zone) const = 0;
    virtual int GetShapeRecord(int source, int zone, int shape) const = 0;
    // The record of zone z: 1076 or 1077.
    virtual int GetZoneRecord(int source, int zone) const = 0;
    virtual int GetFibreCount(int source) const = 0;
    virtual int GetZoneSequenceCount(int source) const = 0;
    virtual int GetSequenceStepCount(int source, int sequence) const = 0;
    virtual int GetEventCount(int source) const = 0;
    virtual int GetSourceCombinationCount(int source) const = 0;
    virtual int GetGlobalCombinationCount() const = 0;
    virtual int GetInputEventCount() const = 0;
    virtual int Get3DConnectionCount() const = 0;
    virtual bool HasExternalDataSender() const = 0;
};

// One block a whole-file writer requests: the record number (text) or block id (binary), the
// source (-1 for global blocks) and, for list items, the item and sub-item (zone -1 for the arena
// and shape; sequence and step; -1 when unused).
struct SettingsBlockRequest {
    int number;
    int source = -1;
    int item = -1;
    int subItem = -1;

    bool operator==(const SettingsBlockRequest&) const = default;
};

// The blocks of a whole text settings file, in file order.
std::vector<SettingsBlockRequest> TextFileOrder(const SettingsLayoutQuery& query);
// The blocks of a whole binary settings file, in file order.
std::vector<SettingsBlockRequest> BinaryFileOrder(const SettingsLayoutQuery& query);

// Writes a whole text settings file ("wt"): every requested block through the writer. False when
// the file cannot be opened (nothing is written).
bool WriteWholeTextFile(const std::string& path, const std::vector<SettingsBlockRequest>& order,
                        const SettingsTextWriter& writer);
// Writes a whole binary settings file ("wb"): the index is emptied, gets one entry per block, is
// sorted at the end and bound to the file. False when the file cannot be opened.
bool WriteWholeBinaryFile(const std::string& path, const std::vector<SettingsBlockRequest>& order,
                          SettingsBinaryWriter& writer, SettingsChunkIndex& index);

} // namespace kst
