#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "settings/SettingsBytes.h"
#include "zones/OutlinePolygon.h"

namespace kst {

class ByteCursor;
class KST_Arena;
class KST_BasicZOI;
class KST_Shape;

// The session data files: the scene file (.vqsc: the arena's shapes and every zone with its
// shapes), the calibration file (.vqcb) and the head of a photometry data file (.vqpt). Scene
// and calibration files have no header and no version: their layout is fixed. Parsing checks
// every count against the bytes left and the limits of the live objects (100 shapes per zone,
// 100 zones, the freehand point limit), so a damaged file is refused whole, before anything of
// it is applied.

// One shape record: type, operation, then five floats (types 0 to 2) or angle, vertex count and
// the vertices as pairs of doubles (type 3); a record of another type is type and operation alone.
struct SceneShape {
    int32_t type = 0;
    int32_t operation = 3;
    float x = 0, y = 0, halfWidth = 0, halfHeight = 0, angle = 0;
    std::vector<PointD> vertices; // type 3 only, frame pixels
};

// One zone record: number, kind (4 static, 5 dynamic), the LED and marker of a dynamic zone, the
// shapes.
struct SceneZone {
    int32_t number = 0;
    int32_t kind = 4;
    int32_t ledNumber = -1;
    int32_t markerNumber = -1;
    std::vector<SceneShape> shapes;
};

struct SceneFile {
    int32_t hasArena = 0;
    int32_t arenaNumber = 0;
    std::vector<SceneShape> arenaShapes;
    std::vector<SceneZone> zones;
};

constexpr int kMaxSceneShapes = 100;
constexpr int kMaxSceneZones = 100;
constexpr int kMaxSceneVertices = 100000;
// What a scene file can hold at those limits, with room to spare.
constexpr uint64_t kMaxSceneFileBytes = UINT64_C(1) << 31;

void EncodeSceneShape(ByteWriter& w, const SceneShape& s);
void EncodeSceneZone(ByteWriter& w, const SceneZone& z);
// The whole file; a file without arena is the single int32 0.
std::vector<uint8_t> EncodeSceneFile(const SceneFile& scene);
// False with a reason for a file that ends early or holds a count beyond the limits. hasArena 0
// or less ends the file; bytes after the last zone record are not part of the scene.
bool ParseSceneFile(std::span<const uint8_t> bytes, SceneFile& out, std::string& error);
// Byte offset of zoneCount, found from the file's own arena part.
uint64_t SceneZoneCountOffset(const SceneFile& scene);

// The scene of a live arena (null: no arena). zeroCircleCentre: a circle is stored with centre
// and angle 0, as it is when it is appended to a dynamic zone (the circle follows its LED).
SceneShape SceneShapeOf(const KST_Shape& shape, bool zeroCircleCentre);
SceneZone SceneZoneOf(const KST_BasicZOI& zone);
SceneFile SceneOf(const KST_Arena* arena);
// A live shape made from a stored record (null for an unknown type or a polygon without area).
std::unique_ptr<KST_Shape> MakeSceneShape(int source, const SceneShape& record);
// A live zone made from a stored record with its shapes (a dynamic zone for kind 5).
std::unique_ptr<KST_BasicZOI> MakeSceneZone(int source, const SceneZone& record);

// The session calibration file: 85 bytes (the three reference lengths at 29, 53 and 77).
struct SessionCalibration {
    uint8_t useCalibration = 0;
    int32_t units = 0; // 0 centimetres, 1 inches
    int32_t calibrationType = 0;
    std::array<uint8_t, 3> barsColour{};
    std::array<int32_t, 4> barEnds{};
    double numUnits = 0.0;
    std::array<int32_t, 4> horizBarEnds{};
    double numHorizUnits = 0.0;
    std::array<int32_t, 4> vertBarEnds{};
    double numVertUnits = 0.0;
};
constexpr size_t kCalibrationFileBytes = 85;
// The first 13 bytes: flag, units, type and colour.
constexpr size_t kCalibrationHeadBytes = 13;
std::vector<uint8_t> EncodeCalibration(const SessionCalibration& c);
bool ParseCalibration(std::span<const uint8_t> bytes, SessionCalibration& out);

// The head of a photometry data file: the fibres of the photometry source.
struct PhotometryShape {
    uint16_t id = 0; // 10025 circle, 10026 ellipse, 10027 rectangle, 10028 freehand
    int32_t operation = 3;
    float x = 0, y = 0, halfWidth = 0, halfHeight = 0, angle = 0;
    std::vector<std::pair<float, float>> points;
};
struct PhotometryZone {
    int32_t number = 0;
    std::string name;
    int32_t threshold = 0;
    std::array<uint8_t, 3> outline{};
    std::array<uint8_t, 3> fill{};
    bool outlineShown = false, fillShown = false, grouped = false, hidden = false;
    std::array<double, 3> windows{};
    std::vector<PhotometryShape> shapes;
};
struct PhotometryHead {
    uint16_t layoutVersion = 0;
    int32_t headerValue = 0;
    std::vector<PhotometryZone> zones;
};
// Reads first, second, layoutVersion and headerValue, then, for layout 1, the zones. False with a
// reason for a damaged head; a head of another layout is returned with no zones.
bool ParsePhotometryHead(std::span<const uint8_t> bytes, PhotometryHead& out, std::string& error);
// How much of a photometry data file is read for its head (its frame records follow).
constexpr uint64_t kMaxPhotometryHeadBytes = UINT64_C(64) << 20;
// Reads count fibre records from the cursor (the zone blocks of a layout-1 head).
bool ParsePhotometryZones(ByteCursor& c, int32_t count, std::vector<PhotometryZone>& out, std::string& error);
// The source engine's step when it opens a photometry data file: reads past the n fibre records
// that follow the file's header, leaving the file at its first frame record. False (the file's
// position unchanged) for a damaged head.
bool SkipPhotometryHeaderRecords(int n, std::FILE* file);

} // namespace kst
