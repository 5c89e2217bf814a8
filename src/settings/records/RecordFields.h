#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RecursiveLock.h"
#include "settings/SettingsBytes.h"

namespace kst {

class SettingsMemFile;
class SettingsRecord;
class SettingsRecordSet;
class SettingsRecordsHost;

// Field helpers shared by the record families.
namespace record_fields {

// The source's engine lock, or an empty guard when the source has no engine.
std::unique_lock<platform::RecursiveLock> LockEngine(SettingsRecordsHost& host, int source);

// A colour as the records store it: three bytes, red first.
using Rgb = std::array<uint8_t, 3>;
Rgb GetRgb(ByteView v, size_t at);
void PutRgb(ByteWriter& w, const Rgb& c);
// The "r g b" line of a text settings file.
Rgb ReadRgb(std::FILE* file);

// The single record of the number in the set, or null (none or several).
const SettingsRecord* Single(const SettingsRecordSet& set, int id);
// The text settings line that announces the number of markers.
inline constexpr const char* kMaxNumMarkersLine = "//Max num markers";

// A name in a fixed field: cut to field - 1 characters and zero-filled.
void PutName(ByteWriter& w, const std::string& name, size_t field);
// The text of a fixed field up to its first zero.
std::string GetName(ByteView v, size_t offset, size_t field);

// Appends a record-set record of a fixed id with the payload, padded or cut to the stored size.
void WriteFixedRecord(SettingsMemFile& file, int id, std::vector<uint8_t> payload);

// The number a stored index shows (the index + 1), counted wide: a file may hold any index,
// INT_MAX included.
std::string OneBased(int32_t stored);
// printf-style default names ("ZS%d.%d", "Fiber %d").
std::string Numbered(const char* format, int a);
std::string Numbered(const char* format, int a, int b);

// Seconds of the older records to frames at the source's integer frame rate: floored, 999 from 1000
// frames on.
int SecondsToFrames(double seconds, int frameRate);

// Whole degrees as stored (half up) and back to radians.
double StoredDegrees(double radians);
double DegreesToRadians(double degrees);

// Text lists of the LED and colour-marker blocks: count value lines, of which the first `taken`
// go to read(i) and the rest are passed over, so that a list longer than the tracker's leaves the
// lists after it in step. The count comes from the file: a list ends early at the end of the file,
// and a count below 0 reads no line.
void ReadListLines(std::FILE* file, int count, int taken, const std::function<void(int)>& read);

} // namespace record_fields
} // namespace kst
