#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/FileResult.h"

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

// The blocks of a whole text settings file as they go to disk: every requested block through the
// writer, lines ending in CR LF.
// nullopt only when memory runs out.
std::optional<std::string> RenderWholeTextFile(const std::vector<SettingsBlockRequest>& order,
                                               const SettingsTextWriter& writer);
// The bytes of a whole binary settings file; the index is emptied and gets one entry per block at
// its offset in these bytes (not sorted, not bound to a file).
std::optional<std::string> RenderWholeBinaryFile(const std::vector<SettingsBlockRequest>& order,
                                                 SettingsBinaryWriter& writer, SettingsChunkIndex& index);

// Whole files replace the previous file only once every byte is on disk (a temporary file beside it,
// renamed over it): a failure (a full disk, a folder that does not exist) leaves the previous file
// byte-identical and names the path and the system's reason. A read-only file stays read-only.
platform::FileResult WriteWholeTextFile(const std::string& path, const std::vector<SettingsBlockRequest>& order,
                                        const SettingsTextWriter& writer);
// The index is sorted and bound to the new file after the rename; after a failure it is empty and
// describes no file, so that a later single-block update scans the file that is on disk.
platform::FileResult WriteWholeBinaryFile(const std::string& path, const std::vector<SettingsBlockRequest>& order,
                                          SettingsBinaryWriter& writer, SettingsChunkIndex& index);

} // namespace kst
