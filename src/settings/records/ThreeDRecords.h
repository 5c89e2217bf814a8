#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/records/SettingsRecordsHost.h"

namespace kst {

class CMrkConnect;
class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsMemFile;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// The calibration procedure's settings as the 3D calibration manager keeps them.
struct ThreeDCalibSettings {
    int32_t boardWidth = 0, boardHeight = 0; // one less than the property window shows
    float squareSize = 0.0f;
    int32_t frameCount = 0;
    int32_t frameDelay = 0;    // seconds between calibration frames
    int32_t refFrameDelay = 0; // seconds after the reference frame
    bool measureSnapshotQuality = false;
    bool verticalReference = false;
    bool pairwiseCalib = false;
    bool useAllTrialsForPairwise = false;
    int32_t pairwiseTrialCount = 0;
};

// The triangulation object's reconstruction settings and the 3D view's globals.
struct ThreeDReconstructSettings {
    bool useAdvancedCalib = false;
    bool recordOnline = false;
    uint8_t dataSource = 0; // where the 2D points come from
    double threshold = 0.0;
    double preciseThreshold = 0.0;
    bool connectPoints = false;
    bool showTrajectory = false;
    int32_t pointSizeLevel = 1; // 1..20
    float connectionsWidth = 1.0f;
};

// What the 3D records read and restore of the 3D calibration manager: its settings, its flags and
// its calibration data (per camera of nine, per pair of 36).
class ThreeDCalibration {
public:
    static constexpr int kCameras = 9;
    static constexpr int kPairs = 36;
    using Matrix = std::array<double, 9>; // 3 x 3, row by row
    using CameraMap = std::array<int32_t, kCameras>;

    virtual ~ThreeDCalibration() = default;
    virtual ThreeDCalibSettings GetSettings() const = 0;
    virtual void SetSettings(const ThreeDCalibSettings& s) = 0;
    virtual bool IsCalibrated() const = 0;
    virtual void SetCalibrated(bool on) = 0;
    virtual bool HasPairwiseCalib() const = 0;
    virtual void SetHasPairwiseCalib(bool on) = 0;
    virtual bool IsMultiRef() const = 0;
    virtual void SetMultiRef(bool on) = 0;
    // Pairs by number of trials (true) or by the user; the most trials per pair.
    virtual bool GetPairTrialsByNumber() const = 0;
    virtual int GetMaxPairTrials() const = 0;
    virtual void SetPairTrials(bool byNumber, int maxTrials) = 0;
    // Map 0: per source the camera's position in the calibration; map 1: per position the source,
    // -1 for none.
    virtual CameraMap GetCameraMap(int which) const = 0;
    virtual void SetCameraMap(int which, const CameraMap& map) = 0;
    // On which side of the board's plane the source's camera is (the "Side A" / "Side B" choice).
    virtual bool GetBoardSide(int source) const = 0;
    virtual void SetBoardSide(int source, bool sideB) = 0;

    virtual Matrix GetCameraMatrix(int camera) const = 0;
    virtual std::array<double, 4> GetCameraCoefficients(int camera) const = 0;
    virtual void SetCameraIntrinsics(int camera, const Matrix& m, const std::array<double, 4>& coefficients) = 0;
    // The frame table, rows x 6 values row by row; replaced whole.
    virtual std::vector<double> GetCameraExtrinsics(int camera) const = 0;
    virtual void SetCameraExtrinsics(int camera, int rows, std::vector<double> table) = 0;
    // The reference row and the camera's one further value.
    virtual std::vector<double> GetCameraReference(int camera) const = 0;
    virtual void SetCameraReference(int camera, std::vector<double> row) = 0;
    virtual double GetCameraValue(int camera) const = 0;
    virtual void SetCameraValue(int camera, double value) = 0;
    // Every pair a fresh matrix and not present.
    virtual void ResetPairs() = 0;
    virtual bool IsPairPresent(int pair) const = 0;
    virtual Matrix GetPairMatrix(int pair) const = 0;
    virtual void SetPair(int pair, const Matrix& m) = 0; // present from then on
};

// What the 3D records read and change of the triangulation object and the 3D view.
class ThreeDReconstruction {
public:
    virtual ~ThreeDReconstruction() = default;
    virtual ThreeDReconstructSettings GetSettings() const = 0;
    // An open 3D view takes the point size and the connection width at once.
    virtual void SetSettings(const ThreeDReconstructSettings& s) = 0;
    virtual CMrkConnect& Connections() = 0;
};

// The 3D records: calibration settings 1070 (and the older 1044, 1042), reconstruction settings
// 1071 (and the older 1047), the 3D connections 1061, and the calibration data of a recording
// (1056 to 1059, 1064, 1067 to 1069). The reconstruction settings and the connections exist in
// all three forms (binary 10071, 10061), the rest in the record set only; 1042 and 1047 are read
// from text files too. 1070 also has a binary appender (10070) that no whole file requests.
class ThreeDRecords {
public:
    static constexpr size_t kNameField = 52;

    explicit ThreeDRecords(SettingsRecordsHost& host);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    void Register(SettingsRecordWriter& writer);

    // List writers of the record set: one 1061 per connection, one 1059 per present pair. The
    // calibration data of a camera (1056, 1057, 1058) go through the record writer with the
    // camera's source index.
    void WriteConnections(SettingsMemFile& file);
    void WritePairs(SettingsMemFile& file);
    // One pair's 1059 (nothing for a pair that is not present); the record writer's 1059 with the
    // pair index.
    static void WritePair(SettingsMemFile& file, const ThreeDCalibration& cal, int pair);

    // Record-set appliers, in the order the main frame calls them.
    void Apply3DCalibrationSettings(const SettingsRecordSet& set);
    void Apply3DReconstructSettings(const SettingsRecordSet& set);
    void ApplyRecord1067(const SettingsRecordSet& set);
    void ApplyRecord1068(const SettingsRecordSet& set);
    void ApplyRecord1069(const SettingsRecordSet& set);
    // 1061; not when the set holds the older connection form 1051.
    void Apply3DPointSettings(const SettingsRecordSet& set);
    // True when the set holds a 1056 and the calibration manager exists.
    bool ApplyCameraIntrinsics(const SettingsRecordSet& set);
    // 3 no 1057 record; 2 the set's camera maps name more cameras than it has 1057 records; else 0.
    int ApplyCameraExtrinsics(const SettingsRecordSet& set);
    bool ApplyCameraCalibration2(const SettingsRecordSet& set);
    bool ApplyPairCalibration(const SettingsRecordSet& set);
    void ApplyRecord1064(const SettingsRecordSet& set);

private:
    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;

    // Rows of a camera's frame table: frames + 1, one more for a camera inside a multi-reference
    // chain; 0 when the frame count is out of range.
    int TableRows(const ThreeDCalibration& c, int camera) const;
    // 1071 (all fields) or 1047 (the first five). The advanced calibration follows the stored
    // value only with pairwise calibration data, and is left alone when setAdvanced is false.
    void ApplyReconstruct(const ThreeDReconstructSettings& v, int record, bool setAdvanced);
    void AddConnection(int id, const std::string& name, int first, int second, const uint8_t rgb[3]);
    // A camera index below the active-source count (and the nine cameras); logs a skip otherwise.
    bool CameraInRange(int record, int camera) const;

    SettingsRecordsHost& host_;
};

} // namespace kst
