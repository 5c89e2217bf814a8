/*
 * Moves an arena, its zones and their shapes between the live objects and three stored forms: text
 * blocks, binary blocks and record sets. The readers of the three forms decode into ShapeValues or
 * ZoneValues and hand them to AddShape and AddZone, which build the live objects under the engine
 * lock; the writers go from the arena straight to lines or bytes. A zone has to be added before
 * its shapes: text shapes go to the last zone, record-set shapes to the zone whose record they
 * follow, and binary shapes name a zone by position. Loading appends to what the arena already
 * holds.
 */
#include "settings/records/ArenaZoneRecords.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "events/SourceEventSet.h"
#include "foundation/SettingsLineReaders.h"
#include "platform/CLocale.h"
#include "platform/RecursiveLock.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsBytes.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/RecordFields.h"
#include "zones/Arena.h"
#include "zones/Shape.h"

namespace kst {

namespace {

using record_fields::GetName;
using record_fields::LockEngine;
using record_fields::PutName;
using record_fields::WriteFixedRecord;

// An operation from a file may be any number; it is moved to the nearer end, so -1 becomes 0 and 9
// becomes 3.
int ClampOperation(int op) { return std::clamp(op, 0, 3); }

// Three bytes without alpha; the reading side sets alpha to 255.
void PutRgb(ByteWriter& w, const ZoneColor& c) {
    w.U8(c.r);
    w.U8(c.g);
    w.U8(c.b);
}

void GetRgb(ByteView v, size_t offset, uint8_t rgb[3]) {
    for (int i = 0; i < 3; ++i) rgb[i] = v.U8(offset + static_cast<size_t>(i));
}

// The vertices of a freehand polygon's outline, frame pixels.
std::vector<PointD> FreehandVertices(const KST_Shape& s) {
    // A polygon that has no outline yet gives no vertices, and is then written with a point count
    // of 0.
    if (s.outline.contours.empty()) return {};
    return s.Contour().vertices;
}

// What the text and record-set forms write of a shape: a dynamic zone's circle follows its LED or
// marker, so its stored centre and angle mean nothing and are written as 0.
ArenaZoneRecords::ShapeValues StoredShape(const KST_Shape& s, bool dynamicZone, bool binary) {
    ArenaZoneRecords::ShapeValues v;
    v.type = s.Type();
    v.operation = s.operation;
    v.x = s.x;
    v.y = s.y;
    v.halfWidth = s.halfWidth;
    v.halfHeight = s.halfHeight;
    v.angle = s.angle;
    // The half sizes keep their values, and other shape types in a dynamic zone are written
    // unchanged.
    if (!binary && dynamicZone && s.Type() == kShapeCircle) v.x = v.y = v.angle = 0.0f;
    return v;
}

} // namespace

int ZoneThresholdFrames(double seconds, int frameRate) { return record_fields::SecondsToFrames(seconds, frameRate); }

ArenaZoneRecords::ArenaZoneRecords(SettingsRecordsHost& host) : host_(host) {}

// Whether the sources before this one have a zone at this position as well. For source 2 and zone
// 3, sources 0 and 1 need at least 4 zones each; source 0 has none before it, so the answer is
// true. A source without an arena counts as lacking the zone.
bool ArenaZoneRecords::ZoneInEarlierSources(int source, int zone) const {
    for (int s = 0; s < source; ++s) {
        KST_Arena* arena = host_.GetArena(s);
        if (arena == nullptr || arena->ZoneCount() <= zone) return false;
    }
    return true;
}

// Builds the live shape from decoded values and hands it to the arena (zone below 0) or to the
// zone at that position. Returns false, with nothing added, when the arena or zone does not exist
// or the owner refuses the shape or is full.
bool ArenaZoneRecords::AddShape(int source, int zone, const ShapeValues& v) {
    KST_Arena* arena = host_.GetArena(source);
    if (arena == nullptr) return false;
    // Taken before the owner is looked up and held to the end, so that the owner and its shape
    // count cannot change under code that respects the same lock.
    auto lock = LockEngine(host_, source);
    KST_BasicZOI* owner = zone < 0 ? static_cast<KST_BasicZOI*>(arena) : arena->ZoneAt(zone);
    if (owner == nullptr || owner->ShapeCount() >= KST_BasicZOI::kMaxShapes) return false;
    // Clamped here, at the one place the readers of the three forms share.
    const int op = ClampOperation(v.operation);
    std::unique_ptr<KST_Shape> shape;
    switch (v.type) {
    case kShapeCircle:
        shape = std::make_unique<KST_CircleShape>(source, v.x, v.y, v.halfWidth, v.halfHeight, v.angle, op);
        break;
    case kShapeEllipse:
        shape = std::make_unique<KST_EllipseShape>(source, v.x, v.y, v.halfWidth, v.halfHeight, v.angle, op);
        break;
    case kShapeRectangle:
        shape = std::make_unique<KST_RectangleShape>(source, v.x, v.y, v.halfWidth, v.halfHeight, v.angle, op);
        break;
    // A type other than the three above is built as a freehand polygon, with v.points holding x
    // and y in turn.
    default: {
        auto f = std::make_unique<KST_FreehandShape>(source, v.angle, op);
        // Half the number of floats, so an odd one at the end is ignored: 7 floats give 3 points.
        // Points beyond the polygon's limit are left out.
        const size_t n = std::min(v.points.size() / 2, static_cast<size_t>(KST_FreehandShape::kMaxPoints));
        if (n > 0) {
            float minX = v.points[0], maxX = v.points[0], minY = v.points[1], maxY = v.points[1];
            for (size_t i = 0; i < n; ++i) {
                const float px = v.points[2 * i], py = v.points[2 * i + 1];
                minX = std::min(minX, px);
                maxX = std::max(maxX, px);
                minY = std::min(minY, py);
                maxY = std::max(maxY, py);
                // The bounds are fed from the stored points, not from the turned-back ones added
                // below, and in whole pixels: 10.9 counts as 10.
                f->ExtendBounds(static_cast<int>(px), static_cast<int>(py));
            }
            // The stored points are the finished outline, already turned by the angle. Building
            // from them as they stand would turn them a second time, so they are turned back about
            // their centre first, and the centre is moved so that the rebuilt outline lands on them.
            const float cx = (minX + maxX) / 2.0f, cy = (minY + maxY) / 2.0f;
            // Example for a quarter turn: stored corners (0,0), (10,0), (10,4), (0,4) have their
            // centre at (5,2). Their offsets of 5 and 2 swap when turned back, so the points added
            // span x 3..7 and y -3..7, and the shape's own angle turns them to the stored corners
            // again.
            const Matrix3x3 back = Matrix3x3::Rotation(-v.angle);
            for (size_t i = 0; i < n; ++i) {
                const Vec3f d = Matrix3x3::Transform(back, {v.points[2 * i] - cx, v.points[2 * i + 1] - cy, 1.0f});
                f->AddPoint(cx + d.x, cy + d.y);
            }
            // When the outline cannot be built the centre is left alone, and the shape still goes
            // on to the owner, as does a polygon without points.
            if (f->BuildOutline()) {
                // The centre the polygon now has may differ from (cx, cy), and that difference is
                // measured in the turned-back position, so it has to be turned forward too. An
                // offset of (2, 0) under a quarter turn moves the centre along y by 2 and leaves x
                // at cx. With no difference the centre stays at (cx, cy).
                const Vec3f shift = Matrix3x3::Transform(Matrix3x3::Rotation(v.angle), {f->x - cx, f->y - cy, 1.0f});
                f->x = cx + shift.x;
                f->y = cy + shift.y;
            }
        }
        shape = std::move(f);
        break;
    }
    }
    // The count before adding is the position the shape will get.
    shape->shapeIndex = owner->ShapeCount();
    // 0 stands for the arena and zones count from 1, so the zone at position 2 is stored as 3.
    shape->owner = zone < 0 ? 0 : zone + 1;
    shape->handleMargin = owner->HandleMargin();
    shape->selected = false;
    // Runs once the index, owner and handle margin are set, and before the owner takes the shape
    // into its outline.
    shape->Recompute();
    // Adding folds the shape into the outline: no rebuild of the shapes before it.
    if (!owner->AddShape(std::move(shape))) return false;
    // Comes after the shape was added, so that the bounds include it; the frame size is that of
    // this source.
    owner->ComputeBounds(host_.GetFrameWidth(source), host_.GetFrameHeight(source));
    return true;
}

// Appends a zone and gives its position in the arena, or -1 when there is no arena or the arena
// refuses the zone. The form decides which links to analysis and photometry are made and takes
// part in choosing the names. Shapes are not added here: the caller uses the position to route
// them.
int ArenaZoneRecords::AddZone(int source, const ZoneValues& v, ZoneForm form) {
    KST_Arena* arena = host_.GetArena(source);
    if (arena == nullptr) return -1;
    auto lock = LockEngine(host_, source);
    std::unique_ptr<KST_BasicZOI> owned =
        v.dynamic ? std::make_unique<KST_DynamicZOI>(source) : std::make_unique<KST_BasicZOI>(source);
    // Kept because the next line moves ownership to the arena; the object is filled in through
    // this pointer afterwards.
    KST_BasicZOI* zone = owned.get();
    if (!arena->AddZone(std::move(owned))) return -1;
    // The arena appends, so the new zone is the last one. This position can differ from v.index,
    // the number stored in the file.
    const int p = arena->ZoneCount() - 1;
    const bool tracking = host_.IsTrackingSource(source);
    const bool photometry = host_.IsPhotometryCameraSource(source);

    // Text zones get an analysis event in every case, binary ones when they are dynamic or the
    // source is a tracking source, and record-set zones never.
    const bool analysis = form == ZoneForm::Text || (form == ZoneForm::Binary && (v.dynamic || tracking));
    if (analysis) {
        if (SourceEventSet* events = host_.GetEventSet(source); events != nullptr) {
            const int e = events->AddAnalysisEvent();
            // Without a free event the zone stays in the arena and is simply not tied to one.
            if (e >= 0) {
                KST_TrackEventAnal& ev = *events->AnalysisEvents()[static_cast<size_t>(e)];
                ev.target = kTargetZone;
                ev.index = p;
                ev.useAvCG = 1;
            }
        }
        // The analysis element is looked up by zone position alone, not by source. Loaded in
        // source order, zone 0 of source 0 adds the element, and zone 0 of source 1 finds it
        // present and adds none.
        if (ZoneInEarlierSources(source, p) && !host_.HasAnalysisZoneElem(p)) host_.AddAnalysisZoneElem(p);
    }
    // A fiber is tied to a static zone on a photometry camera source; the text form does not make
    // this link.
    if (!v.dynamic && form != ZoneForm::Text && photometry) host_.AddPhotometryFiber(source, p);

    zone->id = v.index;
    // The index comes from the file as it stands (INT_MAX included): its number is counted wide.
    const std::string s = std::to_string(source + 1), n = std::to_string(static_cast<long long>(v.index) + 1);
    // Names count from 1. For source 0 and index 2 a dynamic zone becomes ZD1.3 and a static one
    // ZS1.3, both labelled Zone 3, while a fiber is F3 without a source number. Tracking is tested
    // before photometry, so a source that is both gets the ZS name. If no branch fits, the names
    // the zone was created with remain.
    if (v.dynamic) {
        zone->shortName = "ZD" + s + "." + n;
        zone->labelName = "Zone " + n;
    } else if (form == ZoneForm::Text || tracking) {
        zone->shortName = "ZS" + s + "." + n;
        zone->labelName = "Zone " + n;
    } else if (photometry) {
        zone->shortName = "F" + n;
        zone->labelName = "Fiber " + n;
    }
    zone->name = v.name;
    zone->outlineOn = v.outline;
    zone->fillOn = v.fill;
    // None of the stored forms carries a transparency for the zone, so it takes the arena's.
    zone->transparency = arena->transparency;
    zone->SetOutlineColor(ZoneColor::FromRgb(v.outlineRgb[0], v.outlineRgb[1], v.outlineRgb[2], 255));
    zone->SetFillColor(ZoneColor::FromRgb(v.fillRgb[0], v.fillRgb[1], v.fillRgb[2], 255));
    // The stored forms give static zones the grouped and hidden flags and dynamic zones an LED and
    // a marker; the other pair in v holds no file values.
    if (!v.dynamic) {
        zone->grouped = v.grouped;
        zone->hidden = v.hidden;
    } else {
        zone->ledIndex = v.led;
        zone->markerIndex = v.marker;
    }
    // Already in frames: callers that read seconds convert before this call.
    zone->timeThreshold = v.threshold;
    return p;
}

// ------------------------------------------------------------------ text form

class ArenaZoneRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(ArenaZoneRecords& r) : r_(r) {}

    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        switch (number) {
        case 1022: ReadArena(reader, file); break;
        case 1025:
        case 1026:
        // Numbers 1025, 1026 and 1027 become the shape types 0, 1 and 2.
        case 1027: ReadShape(reader, file, number - 1025); break;
        case 1028: ReadFreehand(reader, file); break;
        // Takes 1023, 1024, 1076 and 1077.
        default: ReadZone(reader, file, number); break;
        }
    }

private:
    // Reads all its lines into locals before the first test, so the file stands at the next tag
    // whether or not the block is applied.
    void ReadArena(SettingsTextReader& reader, std::FILE* file) {
        const int index = ReadInt(file);
        std::string name;
        ReadString(file, name);
        const bool outline = ReadBool(file);
        const bool fill = ReadBool(file);
        uint8_t o[3], f[3];
        ReadByteTriple(file, o[0], o[1], o[2]);
        ReadByteTriple(file, f[0], f[1], f[2]);
        const bool grouped = ReadBool(file);
        const int shapes = ReadInt(file);
        const int zones = ReadInt(file);
        // With the arena switched off or in check-only mode the reader keeps counts of 0, not
        // those of the file.
        if (!r_.textSwitches.applyArena || reader.IsCheckOnly()) {
            reader.SetArenaShapeCount(0);
            reader.SetArenaZoneCount(0);
            return;
        }
        reader.SetArenaShapeCount(shapes);
        reader.SetArenaZoneCount(zones);
        const int source = reader.GetCurrentSource();
        // The counts are set before this test, so they also reach the reader for a source that is
        // not active.
        if (!reader.ShouldApply(SettingsScope::PerSource)) return;
        KST_Arena* arena = r_.host_.GetArena(source);
        if (arena == nullptr) return;
        auto lock = LockEngine(r_.host_, source);
        arena->id = index;
        arena->name = name;
        arena->outlineOn = outline;
        arena->fillOn = fill;
        arena->SetOutlineColor(ZoneColor::FromRgb(o[0], o[1], o[2], 255));
        arena->SetFillColor(ZoneColor::FromRgb(f[0], f[1], f[2], 255));
        arena->grouped = grouped;
    }

    // The zone a shape block of this owner goes to (-1 the arena), or -2 when it is dropped.
    int Target(SettingsTextReader& reader, int owner) {
        if (!reader.ShouldApply(SettingsScope::PerItem)) return -2;
        const bool toZone = owner != 0;
        // Shapes follow the switch of their owner: those of a zone need applyZones, those of the
        // arena applyArena.
        if (toZone ? !r_.textSwitches.applyZones : !r_.textSwitches.applyArena) return -2;
        KST_Arena* arena = r_.host_.GetArena(reader.GetCurrentSource());
        if (arena == nullptr) return -2;
        if (!toZone) return -1;
        // The text says that a shape belongs to a zone but not to which one, so it goes to the
        // zone added last.
        return arena->ZoneCount() > 0 ? arena->ZoneCount() - 1 : -2;
    }

    void ReadShape(SettingsTextReader& reader, std::FILE* file, int type) {
        ShapeValues v;
        v.type = type;
        const int owner = ReadInt(file);
        v.operation = ReadInt(file);
        double g[5] = {0, 0, 0, 0, 0};
        // One line with centre x, centre y, half width, half height and angle, in the order
        // WriteItem prints them.
        ReadDoubleRow(file, g, 1, 5);
        v.x = static_cast<float>(g[0]);
        v.y = static_cast<float>(g[1]);
        v.halfWidth = static_cast<float>(g[2]);
        v.halfHeight = static_cast<float>(g[3]);
        v.angle = static_cast<float>(g[4]);
        const int zone = Target(reader, owner);
        // -1 is the arena and passes; -2 is a dropped shape, whose lines have been consumed by
        // now.
        if (zone >= -1) r_.AddShape(reader.GetCurrentSource(), zone, v);
    }

    void ReadFreehand(SettingsTextReader& reader, std::FILE* file) {
        ShapeValues v;
        v.type = kShapeFreehand;
        const int owner = ReadInt(file);
        v.operation = ReadInt(file);
        v.angle = static_cast<float>(ReadDouble(file));
        // The points are a block of their own, read here as the second half of block 1028 because
        // 1029 has no reader in the dispatcher. Another tag here leaves the polygon without
        // points.
        const int tag = ReadBlockTag(file);
        const int count = ReadInt(file);
        if (tag == 1029) {
            // A damaged count can only take the lines the file has; points beyond what a polygon
            // may hold are consumed and dropped.
            for (int i = 0; i < count && !std::feof(file); ++i) {
                float x = 0.0f, y = 0.0f;
                ReadFloatPair(file, x, y);
                if (i < KST_FreehandShape::kMaxPoints) {
                    v.points.push_back(x);
                    v.points.push_back(y);
                }
            }
        }
        const int zone = Target(reader, owner);
        if (zone >= -1) r_.AddShape(reader.GetCurrentSource(), zone, v);
    }

    void ReadZone(SettingsTextReader& reader, std::FILE* file, int number) {
        ZoneValues v;
        v.dynamic = number == 1077 || number == 1024;
        // Blocks 1023 and 1024 store the threshold in seconds, 1076 and 1077 in frames.
        const bool seconds = number == 1023 || number == 1024;
        v.index = ReadInt(file);
        ReadText(file, v.name);
        v.outline = ReadBool(file);
        v.fill = ReadBool(file);
        ReadByteTriple(file, v.outlineRgb[0], v.outlineRgb[1], v.outlineRgb[2]);
        ReadByteTriple(file, v.fillRgb[0], v.fillRgb[1], v.fillRgb[2]);
        double thresholdSeconds = 0.0;
        // The threshold's place differs: a static zone has its two flags before it, a dynamic zone
        // has LED and marker after it.
        if (!v.dynamic) {
            v.grouped = ReadBool(file);
            v.hidden = ReadBool(file);
        }
        if (seconds)
            thresholdSeconds = ReadDouble(file);
        else
            v.threshold = ReadInt(file);
        if (v.dynamic) {
            v.led = ReadInt(file);
            v.marker = ReadInt(file);
        }
        v.shapeCount = ReadInt(file);
        const int source = reader.GetCurrentSource();
        int p = -1;
        if (reader.ShouldApply(SettingsScope::PerItem) && r_.textSwitches.applyZones) {
            // The conversion needs the frame rate of the current source, which is known to be
            // active only inside this test.
            if (seconds) v.threshold = ZoneThresholdFrames(thresholdSeconds, r_.host_.GetFrameRate(source));
            p = r_.AddZone(source, v, ZoneForm::Text);
        }
        // A zone that was dropped or refused announces no shapes.
        reader.SetZoneCount(p >= 0 ? v.shapeCount : 0);
    }

    ArenaZoneRecords& r_;
};

class ArenaZoneRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(ArenaZoneRecords& r) : r_(r) {}

    void Write(std::FILE* file, int number, int source) override {
        // Blocks other than the arena's need an item number and go through WriteItem.
        if (number == 1022) WriteArena(file, source);
    }

    // Item is a zone position, or below 0 for the arena, and subItem is a shape's position in that
    // owner. A zone or shape that does not exist writes nothing, and neither does a shape whose
    // type does not fit the block number.
    void WriteItem(std::FILE* file, int number, int source, int item, int subItem) override {
        if (number == 1022) return WriteArena(file, source);
        KST_Arena* arena = r_.host_.GetArena(source);
        if (arena == nullptr) return;
        if (number == 1076 || number == 1077) {
            if (const KST_BasicZOI* zone = arena->ZoneAt(item); zone != nullptr) WriteZone(file, *zone);
            return;
        }
        const KST_BasicZOI* owner = item < 0 ? static_cast<const KST_BasicZOI*>(arena) : arena->ZoneAt(item);
        const KST_Shape* shape = owner != nullptr ? owner->ShapeAt(subItem) : nullptr;
        if (shape == nullptr) return;
        const bool dynamic = owner->Kind() == kZoneDynamic;
        const char* ownerComment = item < 0 ? "//for arena" : "//for zone";
        // Just arena or zone; the zone itself follows from the order of the blocks, so a zone's
        // shapes have to be written before the next zone.
        const int ownerValue = item < 0 ? 0 : 1;
        if (number >= 1025 && number <= 1027 && shape->Type() == number - 1025) {
            const ShapeValues v = StoredShape(*shape, dynamic, false);
            settings_text::WriteTagLine(file, number);
            settings_text::WriteInt(file, ownerValue, ownerComment);
            settings_text::WriteInt(file, v.operation, "//Operation");
            // The row is printed directly and not through a helper, so it needs its own locale
            // guard.
            platform::ScopedCLocale c;
            std::fprintf(file, "%f\t%f\t%f\t%f\t%f\n", v.x, v.y, v.halfWidth, v.halfHeight, v.angle);
        } else if (number == 1028 && shape->Type() == kShapeFreehand) {
            settings_text::WriteTagLine(file, number);
            settings_text::WriteInt(file, ownerValue, ownerComment);
            settings_text::WriteInt(file, shape->operation, "//Operation");
            settings_text::WriteFloat(file, shape->angle, "//Angle");
        } else if (number == 1029 && shape->Type() == kShapeFreehand) {
            const std::vector<PointD> points = FreehandVertices(*shape);
            settings_text::WriteTagLine(file, number);
            settings_text::WriteInt(file, static_cast<int>(points.size()), "//Num point in freehand shape");
            for (const PointD& p : points) settings_text::WritePoint(file, p.x, p.y);
        }
    }

private:
    // The line order must match ReadArena, which reads by position and does not look at the
    // comments.
    void WriteArena(std::FILE* file, int source) {
        KST_Arena* arena = r_.host_.GetArena(source);
        if (arena == nullptr) return;
        settings_text::WriteTagLine(file, 1022);
        settings_text::WriteInt(file, arena->id, "//Arena index");
        settings_text::WriteWord(file, arena->name, "//Arena name");
        settings_text::WriteInt(file, arena->outlineOn ? 1 : 0, "//Arena outline");
        settings_text::WriteInt(file, arena->fillOn ? 1 : 0, "//Arena fill");
        const ZoneColor o = arena->OutlineColor(), f = arena->FillColor();
        settings_text::WriteColour(file, o.r, o.g, o.b, "//Arena outline color");
        settings_text::WriteColour(file, f.r, f.g, f.b, "//Arena fill color");
        settings_text::WriteInt(file, arena->grouped ? 1 : 0, "//Arena grouped");
        settings_text::WriteInt(file, arena->ShapeCount(), "//Num shapes in arena");
        settings_text::WriteInt(file, arena->ZoneCount(), "//Num zones in arena");
    }

    void WriteZone(std::FILE* file, const KST_BasicZOI& zone) {
        const bool dynamic = zone.Kind() == kZoneDynamic;
        const std::string& sn = zone.shortName;
        // The title carries the zone's short name and differs by kind: a dynamic zone ZD1.3 gives
        // "Zone ZD1.3", a static zone ZS1.3 gives "//Zone ZS1.3".
        settings_text::WriteTagLine(file, dynamic ? 1077 : 1076, (dynamic ? "Zone " : "//Zone ") + sn);
        // Returns a temporary string; it lives until the end of the call it is passed to, which
        // keeps the c_str() below valid.
        auto comment = [&](const char* word) { return "//Zone " + sn + word; };
        settings_text::WriteInt(file, zone.id, comment(" index").c_str());
        settings_text::WriteWord(file, zone.name, comment(" name").c_str());
        settings_text::WriteInt(file, zone.outlineOn ? 1 : 0, comment(" outline").c_str());
        settings_text::WriteInt(file, zone.fillOn ? 1 : 0, comment(" fill").c_str());
        const ZoneColor o = zone.OutlineColor(), f = zone.FillColor();
        settings_text::WriteColour(file, o.r, o.g, o.b, comment(" outline color").c_str());
        settings_text::WriteColour(file, f.r, f.g, f.b, comment(" fill color").c_str());
        // The order here mirrors ReadZone: threshold, LED and marker for a dynamic zone, the two
        // flags and then the threshold for a static one.
        if (dynamic) {
            settings_text::WriteInt(file, zone.timeThreshold, comment(" threshold").c_str());
            settings_text::WriteInt(file, zone.ledIndex, comment(" LED num").c_str());
            settings_text::WriteInt(file, zone.markerIndex, comment(" Marker num").c_str());
        } else {
            settings_text::WriteInt(file, zone.grouped ? 1 : 0, comment(" grouped").c_str());
            settings_text::WriteInt(file, zone.hidden ? 1 : 0, comment(" hidden").c_str());
            settings_text::WriteInt(file, zone.timeThreshold, comment(" threshold").c_str());
        }
        settings_text::WriteInt(file, zone.ShapeCount(), ("//Num shapes in zone " + sn).c_str());
    }

    ArenaZoneRecords& r_;
};

// One shared object serves the block numbers of each direction and refers back to this one, which
// therefore has to outlive both reader and writer. 1023 and 1024 are registered for reading alone;
// 1029 is registered for writing alone, since ReadFreehand takes it in.
void ArenaZoneRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    auto readers = std::make_shared<TextReaders>(*this);
    for (int n : {1022, 1023, 1024, 1025, 1026, 1027, 1028, 1076, 1077}) reader.RegisterBlockReader(n, readers);
    auto writers = std::make_shared<TextWriters>(*this);
    for (int n : {1022, 1025, 1026, 1027, 1028, 1029, 1076, 1077}) writer.RegisterBlockWriter(n, writers);
}

// ------------------------------------------------------------------ binary form

class ArenaZoneRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(ArenaZoneRecords& r) : r_(r) {}

    void Apply(SettingsBinaryReader&, const BinaryBlock& block) override {
        const ByteView v = block.View();
        // The structs handled here begin with the source index.
        const int source = v.I32(0);
        switch (block.id) {
        case 10022: ApplyArena(source, v); break;
        case 10025:
        case 10026:
        case 10027:
        case 10028: ApplyShape(source, block.id, v); break;
        default: ApplyZone(source, block.id == 10077, v); break;
        }
    }

private:
    // Layout: source at 0, id at 4, name from 8, counts at 60 and 64, colours from 68 and three
    // flags from 74. BuildStruct writes the same order.
    void ApplyArena(int source, ByteView v) {
        KST_Arena* arena = r_.host_.GetArena(source);
        if (arena == nullptr) return;
        auto lock = LockEngine(r_.host_, source);
        arena->id = v.I32(4);
        arena->name = GetName(v, 8, kBinaryNameField);
        // The counts are kept on the shared object and do not steer anything in this function.
        r_.binaryArenaShapeCount = v.I32(60);
        r_.binaryZoneCount = v.I32(64);
        arena->SetOutlineColor(ZoneColor::FromRgb(v.U8(68), v.U8(69), v.U8(70), 255));
        arena->SetFillColor(ZoneColor::FromRgb(v.U8(71), v.U8(72), v.U8(73), 255));
        arena->outlineOn = v.U8(74) != 0;
        arena->fillOn = v.U8(75) != 0;
        arena->grouped = v.U8(76) != 0;
    }

    void ApplyShape(int source, uint16_t id, ByteView v) {
        KST_Arena* arena = r_.host_.GetArena(source);
        const int zone = v.I32(4);
        // -1 is the arena. A zone position must already exist, so a shape that comes before its
        // zone is dropped.
        if (arena == nullptr || zone < -1 || zone >= arena->ZoneCount()) return;
        ShapeValues s;
        s.type = id - 10025;
        // Bytes 8..11 hold the shape's stored position, which is not read: AddShape numbers the
        // shape by its place in the live owner.
        s.operation = v.I32(12);
        if (id == 10028) {
            s.angle = v.F32(16);
            const int n = v.I32(32); // checked against the block's size by the block reader
            for (int i = 0; i < n; ++i) {
                // Points start at byte 36 and take 8 bytes each, so point 2 has its x at 52 and
                // its y at 56.
                s.points.push_back(v.F32(36 + 8 * static_cast<size_t>(i)));
                s.points.push_back(v.F32(40 + 8 * static_cast<size_t>(i)));
            }
        } else {
            s.x = v.F32(16);
            s.y = v.F32(20);
            s.halfWidth = v.F32(24);
            s.halfHeight = v.F32(28);
            s.angle = v.F32(32);
        }
        r_.AddShape(source, zone, s);
    }

    void ApplyZone(int source, bool dynamic, ByteView v) {
        // Returns before anything is added, with a shape count of 0 for this zone.
        if (!r_.binarySwitches.applyZones) {
            r_.binaryZoneShapeCount = 0;
            return;
        }
        ZoneValues z;
        z.dynamic = dynamic;
        // The zone's stored position at byte 4 is skipped, because AddZone appends and hands out
        // the position itself.
        z.index = v.I32(8);
        z.name = GetName(v, 12, kBinaryNameField);
        z.threshold = v.I32(64);
        // A dynamic zone has LED and marker before its shape count, which moves the colours and
        // flags 8 bytes on, from 72 to 80.
        size_t colours = 72;
        if (dynamic) {
            z.led = v.I32(68);
            z.marker = v.I32(72);
            z.shapeCount = v.I32(76);
            colours = 80;
        } else {
            z.shapeCount = v.I32(68);
        }
        GetRgb(v, colours, z.outlineRgb);
        GetRgb(v, colours + 3, z.fillRgb);
        z.outline = v.U8(colours + 6) != 0;
        z.fill = v.U8(colours + 7) != 0;
        // Bytes 80 and 81 are flags in a static zone but part of the outline colour in a dynamic
        // one, so they must not be read there.
        if (!dynamic) {
            z.grouped = v.U8(80) != 0;
            z.hidden = v.U8(81) != 0;
        }
        const int p = r_.AddZone(source, z, ZoneForm::Binary);
        r_.binaryZoneShapeCount = p >= 0 ? z.shapeCount : 0;
    }

    ArenaZoneRecords& r_;
};

class ArenaZoneRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(ArenaZoneRecords& r) : r_(r) {}

    // Builds the bytes behind a block's header, or gives nullopt when the arena, zone or shape
    // does not exist or is of another kind than the id asks for. The field order has to match the
    // fixed offsets in BinaryReaders.
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t source, int32_t zone, int32_t shape) override {
        KST_Arena* arena = r_.host_.GetArena(source);
        if (arena == nullptr) return std::nullopt;
        ByteWriter w;
        if (id == 10022) {
            w.I32(source);
            w.I32(arena->id);
            PutName(w, arena->name, kBinaryNameField);
            w.I32(arena->ShapeCount());
            w.I32(arena->ZoneCount());
            PutRgb(w, arena->OutlineColor());
            PutRgb(w, arena->FillColor());
            w.U8(arena->outlineOn ? 1 : 0);
            w.U8(arena->fillOn ? 1 : 0);
            w.U8(arena->grouped ? 1 : 0);
            // The flags end at byte 77; the padding brings the struct to 80.
            w.Zeros(3);
            return w.Take();
        }
        if (id == 10076 || id == 10077) {
            const KST_BasicZOI* z = arena->ZoneAt(zone);
            const bool dynamic = id == 10077;
            // A static zone cannot be stored under the dynamic id or the other way round, since
            // the two layouts differ from byte 68 on.
            if (z == nullptr || (z->Kind() == kZoneDynamic) != dynamic) return std::nullopt;
            w.I32(source);
            w.I32(zone);
            w.I32(z->id);
            PutName(w, z->name, kBinaryNameField);
            w.I32(z->timeThreshold);
            if (dynamic) {
                w.I32(z->ledIndex);
                w.I32(z->markerIndex);
            }
            w.I32(z->ShapeCount());
            PutRgb(w, z->OutlineColor());
            PutRgb(w, z->FillColor());
            w.U8(z->outlineOn ? 1 : 0);
            w.U8(z->fillOn ? 1 : 0);
            if (!dynamic) {
                w.U8(z->grouped ? 1 : 0);
                w.U8(z->hidden ? 1 : 0);
                // Ends the static struct at 84 bytes. The dynamic one comes to 88 without padding.
                w.Zeros(2);
            }
            return w.Take();
        }
        const KST_BasicZOI* owner = zone < 0 ? static_cast<const KST_BasicZOI*>(arena) : arena->ZoneAt(zone);
        const KST_Shape* s = owner != nullptr ? owner->ShapeAt(shape) : nullptr;
        if (s == nullptr || s->Type() != id - 10025) return std::nullopt;
        w.I32(source);
        // A negative zone means the arena and is stored as -1, the one negative value ApplyShape
        // accepts.
        w.I32(zone < 0 ? -1 : zone);
        w.I32(shape);
        w.I32(s->operation);
        if (id == 10028) {
            const std::vector<PointD> points = FreehandVertices(*s);
            w.F32(s->angle);
            // Source, zone and shape are repeated ahead of the point count. They fill bytes
            // 20..31, so that the count falls on 32 where ApplyShape reads it; a polygon of 4
            // points takes 36 + 32 = 68 bytes.
            w.I32(source);
            w.I32(zone < 0 ? -1 : zone);
            w.I32(shape);
            w.I32(static_cast<int32_t>(points.size()));
            for (const PointD& p : points) {
                w.F32(static_cast<float>(p.x));
                w.F32(static_cast<float>(p.y));
            }
        } else {
            // Five floats after the 16 bytes of source, zone, shape and operation make a struct of
            // 36 bytes.
            w.F32(s->x);
            w.F32(s->y);
            w.F32(s->halfWidth);
            w.F32(s->halfHeight);
            w.F32(s->angle);
        }
        return w.Take();
    }

private:
    ArenaZoneRecords& r_;
};

void ArenaZoneRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    // The same ids serve both directions, unlike in the text form.
    for (uint16_t id : {10022, 10025, 10026, 10027, 10028, 10076, 10077}) {
        reader.RegisterBlockReader(id, readers);
        writer.RegisterBlockWriter(id, writers);
    }
}

// ------------------------------------------------------------------ record set

class ArenaZoneRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(ArenaZoneRecords& r) : r_(r) {}

    // Writes the arena record alone. Its shapes and the zones come from WriteArenaShapes and
    // WriteZones, which are called separately.
    void Write(SettingsMemFile& file, int id, int source) override {
        KST_Arena* arena = r_.host_.GetArena(source);
        if (id != 1022 || arena == nullptr) return;
        ByteWriter w;
        w.I32(arena->id);
        PutName(w, arena->name, kRecordNameField);
        w.U8(arena->outlineOn ? 1 : 0);
        w.U8(arena->fillOn ? 1 : 0);
        PutRgb(w, arena->OutlineColor());
        PutRgb(w, arena->FillColor());
        w.U8(arena->grouped ? 1 : 0);
        // One byte of padding after the grouped flag at 62 puts the two counts at 64 and 68.
        w.Zeros(1);
        w.I32(arena->ShapeCount());
        w.I32(arena->ZoneCount());
        WriteFixedRecord(file, 1022, w.Take());
    }

private:
    ArenaZoneRecords& r_;
};

void ArenaZoneRecords::Register(SettingsRecordWriter& writer) { writer.RegisterWriter(1022, std::make_shared<RecordWriters>(*this)); }

namespace {

// Appends the shapes of one owner in their order. The records do not name their zone; a reader
// finds them by their distance from the owner's record, so nothing may be written in between.
void WriteShapeRecords(SettingsMemFile& file, const KST_BasicZOI& owner, bool zoneOwner) {
    const bool dynamic = owner.Kind() == kZoneDynamic;
    for (const auto& s : owner.Shapes()) {
        ByteWriter w;
        // Tells arena from zone and nothing more, followed by padding so that the operation starts
        // at byte 4.
        w.U8(zoneOwner ? 1 : 0);
        w.Zeros(3);
        w.I32(s->operation);
        if (s->Type() == kShapeFreehand) {
            w.F32(s->angle);
            WriteFixedRecord(file, 1028, w.Take());
            const std::vector<PointD> points = FreehandVertices(*s);
            std::unique_ptr<SettingsRecord> rec = SettingsRecord::MakeVariable(1029, static_cast<int>(points.size()));
            // Without a point record the polygon's 1028 record stands alone, and the loop goes on
            // to the next shape.
            if (!rec) continue;
            ByteWriter pw;
            for (const PointD& p : points) {
                pw.F32(static_cast<float>(p.x));
                pw.F32(static_cast<float>(p.y));
            }
            // The points are the record's part 0, 8 bytes each: 4 points make 32 bytes.
            rec->Part(0) = pw.Take();
            rec->Write(file);
        } else {
            const ArenaZoneRecords::ShapeValues v = StoredShape(*s, dynamic, false);
            w.F32(v.x);
            w.F32(v.y);
            w.F32(v.halfWidth);
            w.F32(v.halfHeight);
            w.F32(v.angle);
            // The inverse of the type calculation in ApplyShapesAfter: types 0, 1 and 2 become
            // 1025, 1026 and 1027.
            WriteFixedRecord(file, 1025 + s->Type(), w.Take());
        }
    }
}

} // namespace

// Has to run right after the arena's record 1022 was written, because ApplyArena looks for these
// shapes directly behind it.
void ArenaZoneRecords::WriteArenaShapes(SettingsMemFile& file, int source) {
    if (KST_Arena* arena = host_.GetArena(source); arena != nullptr) WriteShapeRecords(file, *arena, false);
}

// Writes the record of a zone and then its shapes before the next zone, the order ApplyZones
// relies on.
void ArenaZoneRecords::WriteZones(SettingsMemFile& file, int source) {
    KST_Arena* arena = host_.GetArena(source);
    if (arena == nullptr) return;
    for (const auto& z : arena->Zones()) {
        const bool dynamic = z->Kind() == kZoneDynamic;
        ByteWriter w;
        w.I32(z->id);
        PutName(w, z->name, kRecordNameField);
        w.U8(z->outlineOn ? 1 : 0);
        w.U8(z->fillOn ? 1 : 0);
        PutRgb(w, z->OutlineColor());
        PutRgb(w, z->FillColor());
        if (dynamic) {
            // Stands in for the grouped and hidden flags, which keeps the threshold at byte 64 for
            // both kinds of zone.
            w.Zeros(2);
            w.I32(z->timeThreshold);
            w.I32(z->ledIndex);
            w.I32(z->markerIndex);
        } else {
            w.U8(z->grouped ? 1 : 0);
            w.U8(z->hidden ? 1 : 0);
            w.I32(z->timeThreshold);
        }
        w.I32(z->ShapeCount());
        WriteFixedRecord(file, dynamic ? 1077 : 1076, w.Take());
        WriteShapeRecords(file, *z, true);
    }
}

void ArenaZoneRecords::ApplyArena(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    // A set with no arena record, or with more than one, changes neither the arena nor the
    // reader's counts.
    if (set.GetCount(1022) != 1) return;
    const SettingsRecord* rec = set.GetRecord(1022, 0);
    KST_Arena* arena = host_.GetArena(source);
    if (rec == nullptr || arena == nullptr) return;
    const ByteView v = rec->PayloadView();
    {
        // Covers the arena's own fields; the shapes are added after it is released, and AddShape
        // takes the lock again.
        auto lock = LockEngine(host_, source);
        arena->id = v.I32(0);
        arena->name = GetName(v, 4, kRecordNameField);
        arena->outlineOn = v.U8(54) != 0;
        arena->fillOn = v.U8(55) != 0;
        arena->SetOutlineColor(ZoneColor::FromRgb(v.U8(56), v.U8(57), v.U8(58), 255));
        arena->SetFillColor(ZoneColor::FromRgb(v.U8(59), v.U8(60), v.U8(61), 255));
        arena->grouped = v.U8(62) != 0;
        reader.arenaShapeCount = v.I32(64);
        // ApplyZones takes its number of zones from here, so this function has to run first.
        reader.zoneCount = v.I32(68);
    }
    // The switch governs the shapes alone; name, colours and flags of the arena were set above in
    // any case.
    ApplyShapesAfter(source, -1, set, rec, reader.arenaShapeCount, recordSwitches.applyArena);
}

void ArenaZoneRecords::ApplyShapesAfter(int source, int zone, const SettingsRecordSet& set, const SettingsRecord* owner,
                                        int count, bool apply) {
    // A stored count larger than the records that follow only repeats passes over the same record.
    count = std::clamp(count, 0, KST_BasicZOI::kMaxShapes);
    // The distance from the owner's record, where 1 is the record right behind it.
    int k = 1;
    for (int pass = 0; pass < count; ++pass) {
        const SettingsRecord* rec = set.GetRecordAfter(owner, k);
        if (rec == nullptr) continue;
        const int id = rec->Id();
        // k does not move here, so the remaining passes look at the same record and add nothing.
        // With a count of 5 and two circles before the next zone, passes 3 to 5 all stop at k = 3.
        if (id < 1025 || id > 1028) continue;
        const ByteView v = rec->PayloadView();
        ShapeValues s;
        s.type = id - 1025;
        s.operation = v.I32(4);
        if (id == 1028) {
            s.angle = v.F32(8);
            const SettingsRecord* points = set.GetRecordAfter(owner, k + 1);
            if (points != nullptr && points->Id() == 1029 && points->PartCount() > 0) {
                const ByteView pv(points->Part(0));
                // The count is checked against the bytes actually present, so one that is too
                // large ends the loop early.
                for (int i = 0; i < points->Count() && pv.Has(8 * static_cast<size_t>(i), 8); ++i) {
                    s.points.push_back(pv.F32(8 * static_cast<size_t>(i)));
                    s.points.push_back(pv.F32(8 * static_cast<size_t>(i) + 4));
                }
            }
            // A polygon spans its own record and the point record. For circle, polygon, circle the
            // values of k are 1, 2 and 4.
            k += 2;
        } else {
            s.x = v.F32(8);
            s.y = v.F32(12);
            s.halfWidth = v.F32(16);
            s.halfHeight = v.F32(20);
            s.angle = v.F32(24);
            k += 1;
        }
        // Without apply the records are walked and decoded but no shape is added.
        if (apply) AddShape(source, zone, s);
    }
}

// Adds the zones of a record set with their shapes. The number of zones comes from the arena
// record through reader.zoneCount and is limited to what an arena can hold.
void ArenaZoneRecords::ApplyZones(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    if (!recordSwitches.applyZones) return;
    const int zones = std::clamp(reader.zoneCount, 0, KST_Arena::kMaxZones);
    for (int i = 1; i <= zones; ++i) {
        // The ids with a threshold in seconds are tried first, then those in frames, both with the
        // same running number, which starts at 1.
        const SettingsRecord* rec = set.FindNth(1022, 1, 1023, 1024, i);
        if (rec == nullptr) rec = set.FindNth(1022, 1, 1076, 1077, i);
        if (rec == nullptr) continue;
        // AddZone and AddShape take this lock again inside, so it has to be recursive. Holding it
        // here keeps a zone and its shapes in one step.
        auto lock = LockEngine(host_, source);
        const ByteView v = rec->PayloadView();
        ZoneValues z;
        z.dynamic = rec->Id() == 1024 || rec->Id() == 1077;
        const bool seconds = rec->Id() == 1023 || rec->Id() == 1024;
        z.index = v.I32(0);
        z.name = GetName(v, 4, kRecordNameField);
        z.outline = v.U8(54) != 0;
        z.fill = v.U8(55) != 0;
        GetRgb(v, 56, z.outlineRgb);
        GetRgb(v, 59, z.fillRgb);
        // The same four bytes hold a float in seconds or an int32 in frames, depending on the
        // record id.
        z.threshold = seconds ? ZoneThresholdFrames(v.F32(64), host_.GetFrameRate(source)) : v.I32(64);
        if (z.dynamic) {
            z.led = v.I32(68);
            z.marker = v.I32(72);
            // LED and marker push the shape count to byte 76; a static zone has it at 68.
            z.shapeCount = v.I32(76);
        } else {
            z.grouped = v.U8(62) != 0;
            z.hidden = v.U8(63) != 0;
            z.shapeCount = v.I32(68);
        }
        const int p = AddZone(source, z, ZoneForm::RecordSet);
        reader.currentZoneShapeCount = p >= 0 ? z.shapeCount : 0;
        // The shapes go to p, the position the zone really got, and not to i - 1, which differs
        // when the arena already had zones or a record was missing. Apply can be true because the
        // switch was tested at the start.
        if (p >= 0) ApplyShapesAfter(source, p, set, rec, z.shapeCount, true);
    }
}

} // namespace kst
