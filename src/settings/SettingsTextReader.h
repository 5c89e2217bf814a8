#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include "settings/SettingsEnvironment.h"
#include "settings/SettingsRecordTable.h"

namespace kst {

class SettingsTextReader;

// Reads the value lines of one text block and applies them. Registered per record number; the
// tag line is already consumed. A reader must consume its lines also when it applies nothing
// (ShouldApply false), so that the dispatcher stays in step with the file.
class TextBlockReader {
public:
    virtual ~TextBlockReader() = default;
    virtual void Read(SettingsTextReader& reader, std::FILE* file, int number) = 0;
};

// The values of block 1000 after its version line.
struct TextCommonBlock {
    int sourceCount = 0; // as written
    int frameRate = 0;
    int playSpeed = 0;
    int trackingMode = 0;
    int independent3D = 0;
};

// Applies block 1000 (set by the owner of the common settings).
class TextCommonBlockApplier {
public:
    virtual ~TextCommonBlockApplier() = default;
    virtual void Apply(SettingsTextReader& reader, const TextCommonBlock& block) = 0;
};

enum class TextHeaderCheck { Accepted, UnsupportedHeader, UnsupportedVersion };

// First line and version of a text settings file, from the file's start. A header other than the
// two accepted ones gives UnsupportedHeader; line 2 not tag 1000 or a version of 29 or less gives
// UnsupportedVersion.
TextHeaderCheck CheckTextSettingsHeader(std::FILE* file);

// The text settings reader: block dispatch, per-source routing by block 1004, check-only mode and
// the checks of a file against the running configuration.
class SettingsTextReader {
public:
    static constexpr int kDispatchLineMax = 499;
    static constexpr int kMaxLEDs = 3;
    static constexpr int kMaxMarkers = 12;

    explicit SettingsTextReader(const SettingsEnvironment& environment);

    void Reset();

    // Registers the reader of a record number (replacing any earlier one). Numbers 1000, 1029 and
    // numbers the record table marks as not read are refused (false). The dispatcher reads the
    // first value line of block 1004 (the source index) itself, in every mode; a reader registered
    // for 1004 reads the lines after it.
    bool RegisterBlockReader(int number, std::shared_ptr<TextBlockReader> reader);
    void SetCommonBlockApplier(std::shared_ptr<TextCommonBlockApplier> applier) { commonApplier_ = std::move(applier); }
    bool HasBlockReader(int number) const;

    // From the file's start: skips lines 1 to 3, reads and applies the rest of block 1000. Gives the
    // number of sources capped at the active-source count; mode is set to 0..4 (other values 0),
    // left untouched when the capped number is 0.
    int ReadCommonBlock(std::FILE* file, int& trackingMode);
    // Reads every block after block 1000 and applies it. False when the file ends inside a block
    // (a block's reader ran out of lines) or inside a line (its last line has no line end): the
    // blocks before were applied, the rest of the file is missing. LastStop() tells where.
    bool ReadAll(std::FILE* file);
    // Where the last ReadAll stopped early ("line 120: block 1027 ends before its last line"),
    // empty when it read the file to its end.
    const std::string& LastStop() const { return lastStop_; }
    // From the file's start: the number of sources as written, and the camera frame rate.
    static int ReadSourceCount(std::FILE* file);
    static int ReadFrameRate(std::FILE* file);

    // 0 accepted, 1 no block 1039, 2 different.
    int CheckFrameSize(std::FILE* file);
    int CheckCameraFrameSize(std::FILE* file);
    int CheckDefaultFrameSize(std::FILE* file);
    // Mode 0: 0; 1 body, 2 LEDs, 3 and 4 markers; other modes 1. 0 same, 1 different, 2 missing.
    int CheckTrackingSettings(std::FILE* file, int trackingMode);
    int CheckBodySettings(std::FILE* file);
    int CheckLEDSettings(std::FILE* file);
    int CheckMarkerSettings(std::FILE* file);

    // Whether a block reader of the given scope applies its values now: never in check-only mode;
    // a per-source or per-item block only while the current source is a valid active source.
    bool ShouldApply(SettingsScope scope) const;

    const SettingsEnvironment& Environment() const { return environment_; }
    bool IsCheckOnly() const { return checkOnly_; }
    void SetCheckOnly(bool on) { checkOnly_ = on; }
    int GetSourceCount() const { return sourceCount_; }
    int GetCurrentSource() const { return currentSource_; }
    void SetCurrentSource(int source) { currentSource_ = source; }
    int GetLEDCount() const { return ledCount_; }
    void SetLEDCount(int n) { ledCount_ = n; }
    int GetMarkerCount() const { return markerCount_; }
    void SetMarkerCount(int n) { markerCount_ = n; }
    int GetArenaShapeCount() const { return arenaShapeCount_; }
    void SetArenaShapeCount(int n) { arenaShapeCount_ = n; }
    int GetArenaZoneCount() const { return arenaZoneCount_; }
    void SetArenaZoneCount(int n) { arenaZoneCount_ = n; }
    int GetZoneCount() const { return zoneCount_; }
    void SetZoneCount(int n) { zoneCount_ = n; }
    int GetSequenceCount() const { return sequenceCount_; }
    void SetSequenceCount(int n) { sequenceCount_ = n; }
    int GetEventCount() const { return eventCount_; }
    void SetEventCount(int n) { eventCount_ = n; }
    int GetFrameWidth() const { return frameWidth_; }
    int GetFrameHeight() const { return frameHeight_; }
    void SetFrameSize(int w, int h) {
        frameWidth_ = w;
        frameHeight_ = h;
    }
    // Block 1000 as the last ReadCommonBlock read it.
    const TextCommonBlock& LastCommonBlock() const { return lastCommon_; }

private:
    // Hands a tag line's block to its reader; false when the number has none (line passed over).
    bool Dispatch(std::FILE* file, int number);
    // Reads lines until the tag of one of the wanted numbers, dispatching known blocks on the way.
    // Gives the number found, 0 at the end of the file.
    int ScanTo(std::FILE* file, std::initializer_list<int> wanted);
    int CheckSize(std::FILE* file, int mode);
    int CheckActiveFlags(std::FILE* file, int number, int maxItems, bool led);

    const SettingsEnvironment& environment_;
    std::map<int, std::shared_ptr<TextBlockReader>> readers_;
    std::shared_ptr<TextCommonBlockApplier> commonApplier_;

    int sourceCount_ = 0;
    int currentSource_ = 0;
    int ledCount_ = kMaxLEDs;
    int markerCount_ = kMaxMarkers;
    int arenaShapeCount_ = 0;
    int arenaZoneCount_ = 0;
    int zoneCount_ = 0;
    int sequenceCount_ = 0;
    int eventCount_ = 0;
    int frameWidth_ = 640;
    int frameHeight_ = 480;
    bool checkOnly_ = false;
    std::string lastStop_;
    TextCommonBlock lastCommon_;
};

} // namespace kst
