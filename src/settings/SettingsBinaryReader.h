#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsEnvironment.h"

namespace kst {

class SettingsBinaryReader;

// The values of block 10000 as stored.
struct BinaryCommonBlock {
    int version = 0;
    int sourceCount = 0;
    int frameRate = 0;
    int playSpeed = 0;
    int trackingMode = 0;
};

// Applies the struct of one binary block. Registered per block id; called only outside check-only
// mode, and for a block naming a source only when that source is active.
class BinaryBlockReader {
public:
    virtual ~BinaryBlockReader() = default;
    virtual void Apply(SettingsBinaryReader& reader, const BinaryBlock& block) = 0;
};

// The binary settings reader: the block loop, the chunk-index entries of what it reads, partial
// reads and the checks of a file against the running configuration. Reading stops at the first
// block it does not know (a tag other than "KST_", an unknown id) or cannot read whole, applies
// what it read before it and logs that the file is damaged or of a newer version.
class SettingsBinaryReader {
public:
    static constexpr int kMaxLEDs = 3;
    static constexpr int kMaxMarkers = 12;

    SettingsBinaryReader(const SettingsEnvironment& environment, SettingsChunkIndex& index);

    void Reset();
    // Registers the reader of a block id (10000 for the common block). False for ids that no
    // reader may know.
    bool RegisterBlockReader(uint16_t id, std::shared_ptr<BinaryBlockReader> reader);

    // From the file's start: header, block 10000 and its struct, applied. Gives the number of
    // sources capped at the active-source count (-1 when the file has no readable common block);
    // mode is set to 0..4 (other values 0), left untouched when the capped number is 0.
    int ReadCommonBlock(std::FILE* file, int& trackingMode);
    // Reads the blocks to the end, applies them in one order whatever their places in the file
    // (what a block builds on first), and sorts the index. False when it stopped at an unknown or
    // damaged block; the blocks before it are applied. The index is not tied to the file: a loader that keeps it for
    // single-block updates binds it (SettingsChunkIndex::BindFile) after reading.
    bool ReadAll(std::FILE* file);
    // Reads and applies blocks until the header of the wanted id; true with the file at its struct.
    bool FindBlock(std::FILE* file, uint16_t wanted);
    // From the file's start: the number of sources as written, and the camera frame rate (0 when
    // the file is too short).
    static int ReadSourceCount(std::FILE* file);
    static int ReadFrameRate(std::FILE* file);

    // After block 10000. 0 accepted, 1 no block 10039, 2 different.
    int CheckFrameSize(std::FILE* file);
    int CheckCameraFrameSize(std::FILE* file);
    int CheckDefaultFrameSize(std::FILE* file);
    // Mode 0: 0; 1 body (0 same, 2 missing, 3 motion measure differs), 2 LEDs, 3 and 4 markers
    // (0 same, 1 different, 2 missing); other modes 1.
    int CheckTrackingSettings(std::FILE* file, int trackingMode);

    const SettingsEnvironment& Environment() const { return environment_; }
    SettingsChunkIndex& Index() { return index_; }
    bool IsCheckOnly() const { return checkOnly_; }
    void SetCheckOnly(bool on) { checkOnly_ = on; }
    bool GetApply3D() const { return apply3D_; }
    void SetApply3D(bool on) { apply3D_ = on; }
    bool GetApplyInputEvents() const { return applyInputEvents_; }
    void SetApplyInputEvents(bool on) { applyInputEvents_ = on; }
    int GetSourceCount() const { return sourceCount_; }
    int GetLEDCount() const { return ledCount_; }
    void SetLEDCount(int n) { ledCount_ = n; }
    int GetMarkerCount() const { return markerCount_; }
    void SetMarkerCount(int n) { markerCount_ = n; }
    int GetFrameWidth() const { return frameWidth_; }
    int GetFrameHeight() const { return frameHeight_; }
    void SetFrameSize(int w, int h) {
        frameWidth_ = w;
        frameHeight_ = h;
    }
    BlockReadStatus LastStatus() const { return lastStatus_; }
    // Where the last ReadAll stopped early ("offset 812: id 10027: damaged block"), empty when it
    // read the file to its end.
    const std::string& LastStop() const { return lastStop_; }
    const BinaryCommonBlock& LastCommonBlock() const { return lastCommon_; }

private:
    void HandleBlock(const BinaryBlock& block);
    void ReportStop(std::FILE* file, BlockReadStatus status, uint16_t id);
    int CheckSize(std::FILE* file, int mode);
    int CheckBody(std::FILE* file);
    int CheckActiveFlags(std::FILE* file, uint16_t id, int maxItems, bool led);

    const SettingsEnvironment& environment_;
    SettingsChunkIndex& index_;
    std::map<uint16_t, std::shared_ptr<BinaryBlockReader>> readers_;

    int sourceCount_ = 0;
    int ledCount_ = kMaxLEDs;
    int markerCount_ = kMaxMarkers;
    int frameWidth_ = 640;
    int frameHeight_ = 480;
    bool checkOnly_ = false;
    bool apply3D_ = true;
    bool applyInputEvents_ = true;
    BlockReadStatus lastStatus_ = BlockReadStatus::End;
    std::string lastStop_;
    BinaryCommonBlock lastCommon_;
};

} // namespace kst
