#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileResult.h"

namespace kst {

class CVistrel;

// The 3D calibration file (".zkl"): the 27 bytes "Morvane calibration file 3D", then records of a
// 32-bit id and a payload, little-endian, no padding. An older text layout is still read.
namespace zkl {

inline constexpr std::string_view kHeader = "Morvane calibration file 3D";
inline constexpr std::string_view kOldMarker = "Camera calib param";
inline constexpr const char* kNotCalibrationFile = "Not a Morvane 3D calibration file";
inline constexpr const char* kUncalibrated = "System is uncalibrated. No calibration data to save.";
inline constexpr const char* kFilter = "Morvane 3D Calib Files (*.zkl)|*.zkl||";
// No calibration file comes near this size (nine cameras of a hundred views are about 50 kB).
inline constexpr uint64_t kMaxFileSize = uint64_t(4) << 20;

enum RecordId : int32_t {
    kSettings = 1070,
    kOldSettings = 1044,
    kCalibType = 1067,
    kMultiRefSwitch = 1068,
    kReferenceTables = 1069,
    kIntrinsics = 1056,
    kExtrinsics = 1057,
    kCameraValues = 1058,
    kPairMatrix = 1059,
    kSides = 1064,
};

// Record encoders (id included), from the manager's settings and results.
std::vector<uint8_t> EncodeSettingsRecords(const CVistrel& m); // 1070, 1067, 1068
std::vector<uint8_t> EncodeReferenceRecord(const CVistrel& m); // 1069 with n = 9
std::vector<uint8_t> EncodeCameraRecords(const CVistrel& m, int camera); // 1056, 1057, 1058
std::vector<uint8_t> EncodePairRecord(const CVistrel& m, int pair);      // 1059
std::vector<uint8_t> EncodeSidesRecord(const CVistrel& m);               // 1064 with n = 9

enum class LoadResult {
    kNoFile,        // nothing there: nothing changed
    kBadHeader,     // not a calibration file: refused with a message box
    kTooFewCameras, // fewer cameras than sources in use: uncalibrated, the settings kept
    kLoaded,
    kParseError,    // damaged: uncalibrated, logged
};

struct LoadReport {
    LoadResult result = LoadResult::kNoFile;
    bool oldLayout = false; // the text layout, converted in memory (the file is left as it is)
    int cameraRecords = 0;
    std::string error; // what was wrong with a damaged file
};

// Reads a calibration file into the manager (its side flags cleared first) and, when it holds a
// camera for every source in use, rebuilds the triangulation's geometry and marks it calibrated.
LoadReport LoadCalibration(CVistrel& m, const std::string& path);
// The binary layout from memory (the bytes after the header check). Exposed for the fuzz target.
LoadReport ReadCalibration(CVistrel& m, std::span<const uint8_t> bytes);
// The older text layout from memory.
LoadReport ReadOldCalibration(CVistrel& m, std::string_view text);

// Writes the whole calibration as a new file at path (replacing what is there only once it is
// complete): header, settings, the reference tables of a multi-reference calibration, every
// camera that holds calibration data, the pairs when pairwise data exist, the sides.
platform::FileResult SaveCalibration(CVistrel& m, const std::string& path);

// The 3D property window's commands. Load: the manager's data released and its settings reset for
// the frame size, then the file read; too few cameras logs C988. Save: refused with the
// "uncalibrated" warning while there is nothing to save.
LoadReport LoadCalibrationCommand(CVistrel& m, const std::string& path, int frameWidth, int frameHeight);
bool SaveCalibrationCommand(CVistrel& m, const std::string& path);

// The records of a calibration file, for tools: one line per record.
// damage, when given, receives the line that says where and why the walk stopped before the end
// (empty when every record was read).
std::vector<std::string> DescribeRecords(std::span<const uint8_t> bytes, std::string* damage = nullptr);

} // namespace zkl
} // namespace kst
