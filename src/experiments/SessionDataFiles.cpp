/*
 * Turns the stored bytes of a session's scene, calibration and photometry head into plain records,
 * and scene and calibration records back into bytes. A second group of functions copies a live
 * arena into scene records and builds live shapes and zones from them, so the byte code does not
 * touch live objects. The scene parser goes from file to zone to shape, checking a claimed count
 * against a fixed limit and the bytes left before it allocates. Parsers for whole files fill a
 * local record and hand it over at the end, so a refused file leaves the caller's output as it
 * was. Encoder and parser of one layout have to change together, field by field.
 */
#include "experiments/SessionDataFiles.h"

#include <sys/stat.h>

#include "experiments/ByteCursor.h"
#include "platform/NumberText.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace kst {

namespace {

// Reads type and operation first, because the type decides which fields follow. The later reads
// are not tested one by one; the ok() at the end answers for them together, so a record cut off in
// its floats or vertices is still refused.
bool ParseShape(ByteCursor& c, SceneShape& s, std::string& error)
{
    if (!c.I32(s.type) || !c.I32(s.operation)) {
        error = "a shape record ends early";
        return false;
    }
    if (s.type >= kShapeCircle && s.type <= kShapeRectangle) {
        c.F32(s.x);
        c.F32(s.y);
        c.F32(s.halfWidth);
        c.F32(s.halfHeight);
        c.F32(s.angle);
    } else if (s.type == kShapeFreehand) {
        int32_t n = 0;
        c.F32(s.angle);
        c.I32(n);
        // A vertex is two doubles, 16 bytes, so a claim of 1000 vertices needs 16000 bytes left.
        // Testing this before the resize keeps a damaged count from asking for a huge allocation.
        // The ok() in front leaves a count that could not be read to the "ends early" message
        // below.
        if (c.ok() && (n < 0 || n > kMaxSceneVertices || !c.CanHold(static_cast<uint64_t>(n), 16))) {
            error = platform::FormatC("a polygon claims %d vertices", n);
            return false;
        }
        if (c.ok()) {
            s.vertices.resize(static_cast<size_t>(n));
            for (PointD& v : s.vertices) {
                c.F64(v.x);
                c.F64(v.y);
            }
        }
    }
    if (!c.ok()) error = "a shape record ends early";
    return c.ok();
}

bool ParseShapes(ByteCursor& c, std::vector<SceneShape>& out, std::string& error)
{
    int32_t n = 0;
    if (!c.I32(n)) {
        error = "a shape count is missing";
        return false;
    }
    // The smallest shape record is type and operation, 8 bytes, so 100 shapes need at least 800
    // bytes left. This is a lower bound: longer records that run out of bytes are caught in
    // ParseShape.
    if (n < 0 || n > kMaxSceneShapes || !c.CanHold(static_cast<uint64_t>(n), 8)) {
        error = platform::FormatC("impossible shape count %d", n);
        return false;
    }
    out.resize(static_cast<size_t>(n));
    for (SceneShape& s : out)
        if (!ParseShape(c, s, error)) return false;
    return true;
}

} // namespace

// Mirrors ParseShape. A circle, ellipse or rectangle takes 8 + 20 = 28 bytes, a freehand shape 16
// bytes plus 16 per vertex. SceneZoneCountOffset adds up the same sizes and has to follow a change
// made here.
void EncodeSceneShape(ByteWriter& w, const SceneShape& s)
{
    w.I32(s.type);
    w.I32(s.operation);
    if (s.type >= kShapeCircle && s.type <= kShapeRectangle) {
        w.F32(s.x);
        w.F32(s.y);
        w.F32(s.halfWidth);
        w.F32(s.halfHeight);
        w.F32(s.angle);
    } else if (s.type == kShapeFreehand) {
        w.F32(s.angle);
        w.I32(static_cast<int32_t>(s.vertices.size()));
        for (const PointD& v : s.vertices) {
            w.F64(v.x);
            w.F64(v.y);
        }
    }
}

void EncodeSceneZone(ByteWriter& w, const SceneZone& z)
{
    w.I32(z.number);
    w.I32(z.kind);
    // The LED and marker numbers exist in the file for a dynamic zone alone; the parser decides by
    // the same kind whether to read them.
    if (z.kind == kZoneDynamic) {
        w.I32(z.ledNumber);
        w.I32(z.markerNumber);
    }
    w.I32(static_cast<int32_t>(z.shapes.size()));
    for (const SceneShape& s : z.shapes) EncodeSceneShape(w, s);
}

std::vector<uint8_t> EncodeSceneFile(const SceneFile& scene)
{
    ByteWriter w;
    w.I32(scene.hasArena);
    // Without an arena the file ends after this one number, four bytes in all, and zones held in
    // the record are not written.
    if (scene.hasArena <= 0) return w.Take();
    w.I32(scene.arenaNumber);
    w.I32(static_cast<int32_t>(scene.arenaShapes.size()));
    for (const SceneShape& s : scene.arenaShapes) EncodeSceneShape(w, s);
    w.I32(static_cast<int32_t>(scene.zones.size()));
    for (const SceneZone& z : scene.zones) EncodeSceneZone(w, z);
    return w.Take();
}

bool ParseSceneFile(std::span<const uint8_t> bytes, SceneFile& out, std::string& error)
{
    ByteCursor c(bytes);
    SceneFile scene;
    if (!c.I32(scene.hasArena)) {
        error = "the file is empty";
        return false;
    }
    // A value of 0 or less is a complete scene: nothing more is read and the call succeeds.
    if (scene.hasArena > 0) {
        if (!c.I32(scene.arenaNumber)) {
            error = "the arena part ends early";
            return false;
        }
        if (!ParseShapes(c, scene.arenaShapes, error)) return false;
        int32_t zones = 0;
        if (!c.I32(zones)) {
            error = "the zone count is missing";
            return false;
        }
        // 12 bytes is the shortest zone record: number, kind and a shape count of 0 for a zone
        // that is not dynamic.
        if (zones < 0 || zones > kMaxSceneZones || !c.CanHold(static_cast<uint64_t>(zones), 12)) {
            error = platform::FormatC("impossible zone count %d", zones);
            return false;
        }
        scene.zones.resize(static_cast<size_t>(zones));
        for (SceneZone& z : scene.zones) {
            // The order of the tests is the order of the fields in the file. For a zone that is
            // not dynamic the second half reads nothing, and its LED and marker numbers keep their
            // default of -1.
            if (!c.I32(z.number) || !c.I32(z.kind) ||
                (z.kind == kZoneDynamic && !(c.I32(z.ledNumber) && c.I32(z.markerNumber)))) {
                error = "a zone record ends early";
                return false;
            }
            if (!ParseShapes(c, z.shapes, error)) return false;
        }
    }
    out = std::move(scene);
    return true;
}

uint64_t SceneZoneCountOffset(const SceneFile& scene)
{
    // The arena part opens with hasArena, arenaNumber and the shape count, 4 bytes each. With one
    // circle and one freehand shape of 4 vertices the result is 12 + 28 + (8 + 8 + 64) = 120. It
    // holds for a scene that has an arena, as a file without one stops after 4 bytes.
    uint64_t offset = 12;
    for (const SceneShape& s : scene.arenaShapes) {
        offset += 8;
        if (s.type >= kShapeCircle && s.type <= kShapeRectangle) offset += 20;
        if (s.type == kShapeFreehand) offset += 8 + 16 * static_cast<uint64_t>(s.vertices.size());
    }
    return offset;
}

SceneShape SceneShapeOf(const KST_Shape& shape, bool zeroCircleCentre)
{
    SceneShape s;
    s.type = shape.Type();
    s.operation = shape.operation;
    s.x = shape.x;
    s.y = shape.y;
    s.halfWidth = shape.halfWidth;
    s.halfHeight = shape.halfHeight;
    s.angle = shape.angle;
    // A freehand shape whose outline has no contour is stored with a vertex count of 0, since
    // there is no contour to take vertices from.
    if (s.type == kShapeFreehand && !shape.outline.contours.empty()) s.vertices = shape.Contour().vertices;
    if (zeroCircleCentre && s.type == kShapeCircle) s.x = s.y = s.angle = 0.0f;
    return s;
}

// Copies the LED and marker numbers whatever the kind; EncodeSceneZone leaves them out for a zone
// that is not dynamic.
SceneZone SceneZoneOf(const KST_BasicZOI& zone)
{
    SceneZone z;
    z.number = zone.id;
    z.kind = zone.Kind();
    z.ledNumber = zone.ledIndex;
    z.markerNumber = zone.markerIndex;
    for (const auto& s : zone.Shapes()) z.shapes.push_back(SceneShapeOf(*s, false));
    return z;
}

// The result holds copies and no pointers into the arena, so a caller can take it under the engine
// lock and encode it after letting the lock go, as WriteSessionScene does.
SceneFile SceneOf(const KST_Arena* arena)
{
    SceneFile scene;
    if (arena == nullptr) return scene;
    scene.hasArena = 1;
    scene.arenaNumber = arena->id;
    for (const auto& s : arena->Shapes()) scene.arenaShapes.push_back(SceneShapeOf(*s, false));
    for (const auto& z : arena->Zones()) scene.zones.push_back(SceneZoneOf(*z));
    return scene;
}

std::unique_ptr<KST_BasicZOI> MakeSceneZone(int source, const SceneZone& record)
{
    std::unique_ptr<KST_BasicZOI> zone = record.kind == kZoneDynamic ? std::make_unique<KST_DynamicZOI>(source)
                                                                     : std::make_unique<KST_BasicZOI>(source);
    zone->id = record.number;
    zone->ledIndex = record.ledNumber;
    zone->markerIndex = record.markerNumber;
    // A record that gives no live shape is left out, so the zone can end up with fewer shapes than
    // its record.
    for (const SceneShape& s : record.shapes)
        if (auto shape = MakeSceneShape(source, s)) zone->AddShape(std::move(shape));
    return zone;
}

std::unique_ptr<KST_Shape> MakeSceneShape(int source, const SceneShape& r)
{
    switch (r.type) {
    case kShapeCircle:
        return std::make_unique<KST_CircleShape>(source, r.x, r.y, r.halfWidth, r.halfHeight, r.angle, r.operation);
    case kShapeEllipse:
        return std::make_unique<KST_EllipseShape>(source, r.x, r.y, r.halfWidth, r.halfHeight, r.angle, r.operation);
    case kShapeRectangle:
        return std::make_unique<KST_RectangleShape>(source, r.x, r.y, r.halfWidth, r.halfHeight, r.angle,
                                                    r.operation);
    // A freehand shape gets its place and size from the vertices; x, y and the half sizes of the
    // record are not used.
    case kShapeFreehand: return FreehandFromOutline(source, r.angle, r.operation, r.vertices);
    default: return nullptr;
    }
}

std::vector<uint8_t> EncodeCalibration(const SessionCalibration& c)
{
    ByteWriter w;
    w.U8(c.useCalibration);
    // Any nonzero unit is written as 1, so a record holding 7 comes back from the file as 1.
    w.I32(c.units != 0 ? 1 : 0);
    w.I32(c.calibrationType);
    for (uint8_t b : c.barsColour) w.U8(b);
    // Brings the first part to 1 + 4 + 4 + 3 + 1 = 13 bytes, which is kCalibrationHeadBytes. Four
    // bar ends of 4 bytes follow, and that puts numUnits at 29; dropping this byte would shift
    // everything after it.
    w.U8(0);
    for (int32_t v : c.barEnds) w.I32(v);
    w.F64(c.numUnits);
    for (int32_t v : c.horizBarEnds) w.I32(v);
    w.F64(c.numHorizUnits);
    for (int32_t v : c.vertBarEnds) w.I32(v);
    w.F64(c.numVertUnits);
    return w.Take();
}

bool ParseCalibration(std::span<const uint8_t> bytes, SessionCalibration& out)
{
    ByteCursor c(bytes);
    SessionCalibration r;
    uint8_t zero = 0;
    c.U8(r.useCalibration);
    c.I32(r.units);
    c.I32(r.calibrationType);
    for (uint8_t& b : r.barsColour) c.U8(b);
    c.U8(zero);
    for (int32_t& v : r.barEnds) c.I32(v);
    c.F64(r.numUnits);
    for (int32_t& v : r.horizBarEnds) c.I32(v);
    c.F64(r.numHorizUnits);
    for (int32_t& v : r.vertBarEnds) c.I32(v);
    c.F64(r.numVertUnits);
    // One test covers the whole run of reads above. A file longer than the layout passes, and its
    // extra bytes are ignored.
    if (!c.ok()) return false;
    out = r;
    return true;
}

// A fibre is a fixed block of 84 bytes, three doubles, then a run of shape chunks of differing
// length. The cursor is left just after the last fibre, which SkipPhotometryHeaderRecords relies
// on to find the end.
bool ParsePhotometryZones(ByteCursor& c, int32_t zones, std::vector<PhotometryZone>& out, std::string& error)
{
    if (zones < 0 || zones > kMaxSceneZones || !c.CanHold(static_cast<uint64_t>(zones), 84 + 24)) {
        error = platform::FormatC("impossible fibre count %d", zones);
        return false;
    }
    std::vector<PhotometryZone> list(static_cast<size_t>(zones));
    for (PhotometryZone& z : list) {
        // The test before the loop counted the fixed parts alone. Shapes of earlier fibres have
        // used up bytes since then, so the room is tested again before the 84-byte view is cut
        // out.
        if (!c.CanHold(1, 84 + 24)) {
            error = "a fibre record ends early";
            return false;
        }
        // Offsets in this view count from the start of the fibre, and reading through it does not
        // move the main cursor; the Skip(84) below does that.
        const ByteView r(c.Bytes().subspan(c.Position(), 84));
        z.number = r.I32(8);
        // The name occupies bytes 12 to 63, right up to the threshold at 64.
        ByteCursor name(r.bytes().subspan(12, 52));
        name.Text(52, z.name);
        z.threshold = r.I32(64);
        const int32_t chunks = r.I32(68);
        for (size_t k = 0; k < 3; ++k) {
            z.outline[k] = r.U8(72 + k);
            z.fill[k] = r.U8(75 + k);
        }
        z.outlineShown = r.U8(78) != 0;
        z.fillShown = r.U8(79) != 0;
        z.grouped = r.U8(80) != 0;
        z.hidden = r.U8(81) != 0;
        c.Skip(84);
        for (double& w : z.windows) c.F64(w);
        // A chunk takes at least 6 bytes: four that are skipped and the 16-bit id.
        if (chunks < 0 || chunks > kMaxSceneShapes || !c.CanHold(static_cast<uint64_t>(chunks), 6)) {
            error = platform::FormatC("a fibre claims %d shapes", chunks);
            return false;
        }
        for (int32_t k = 0; k < chunks; ++k) {
            uint16_t id = 0;
            c.Skip(4);
            c.U16(id);
            if (id < 10025 || id > 10028) continue; // other chunks carry nothing more
            PhotometryShape s;
            s.id = id;
            int32_t ignored = 0;
            c.I32(ignored);
            c.I32(ignored);
            c.I32(ignored);
            c.I32(s.operation);
            if (id != 10028) {
                c.F32(s.x);
                c.F32(s.y);
                c.F32(s.halfWidth);
                c.F32(s.halfHeight);
            }
            c.F32(s.angle);
            // For a freehand shape the angle follows the operation directly, and 12 skipped bytes
            // stand between it and the point count. Its points are pairs of floats, 8 bytes,
            // unlike the doubles of a scene file.
            if (id == 10028) {
                int32_t n = 0;
                c.Skip(12);
                c.I32(n);
                if (c.ok() && (n < 0 || n > kMaxSceneVertices || !c.CanHold(static_cast<uint64_t>(n), 8))) {
                    error = platform::FormatC("a fibre polygon claims %d points", n);
                    return false;
                }
                if (c.ok()) {
                    s.points.resize(static_cast<size_t>(n));
                    for (auto& p : s.points) {
                        c.F32(p.first);
                        c.F32(p.second);
                    }
                }
            }
            z.shapes.push_back(std::move(s));
        }
        // Answers for the unchecked reads of this fibre, including its windows and shapes, before
        // the next one is begun.
        if (!c.ok()) {
            error = "a fibre record ends early";
            return false;
        }
    }
    out = std::move(list);
    return true;
}

// Uses ParsePhotometryZones to measure the records and throws the parsed zones away; what counts
// is how far the cursor got.
bool SkipPhotometryHeaderRecords(int n, std::FILE* file)
{
    const off_t start = ftello(file);
    if (start < 0) return false;
    struct stat st{};
    if (::fstat(::fileno(file), &st) != 0 || st.st_size < start) return false;
    std::vector<uint8_t> bytes(
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size - start), kMaxPhotometryHeadBytes)));
    // Cuts the buffer to what was really read, so the parser cannot take unread zero bytes for
    // records.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    ByteCursor c(bytes);
    std::vector<PhotometryZone> zones;
    std::string error;
    const bool ok = ParsePhotometryZones(c, n, zones, error);
    // On success the file moves past the consumed bytes: two fibres without shapes take 216, so a
    // start of 12 becomes 228. On a damaged head it goes back to the start, undoing the fread.
    return fseeko(file, start + static_cast<off_t>(ok ? c.Position() : 0), SEEK_SET) == 0 && ok;
}

bool ParsePhotometryHead(std::span<const uint8_t> bytes, PhotometryHead& out, std::string& error)
{
    ByteCursor c(bytes);
    PhotometryHead head;
    uint8_t first = 0, second = 0;
    if (!(c.U8(first) && c.U8(second) && c.U16(head.layoutVersion))) {
        error = "the head is incomplete";
        return false;
    }
    // True here means that the head was read, not that its zones were. A caller has to look at
    // layoutVersion before using them.
    if (head.layoutVersion != 1) {
        out = std::move(head);
        return true;
    }
    int32_t zones = 0;
    if (!c.I32(head.headerValue) || !c.I32(zones)) {
        error = "the head is incomplete";
        return false;
    }
    if (!ParsePhotometryZones(c, zones, head.zones, error)) return false;
    out = std::move(head);
    return true;
}

} // namespace kst
