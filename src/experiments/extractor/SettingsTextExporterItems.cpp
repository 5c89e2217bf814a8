// The arena, zone, sequence, event, combination and input-event blocks of the settings export.
#include <algorithm>

#include "experiments/extractor/ExtractRows.h"
#include "experiments/extractor/SettingsTextExporter.h"
#include "settings/SettingsBytes.h"
#include "settings/SettingsRecordSet.h"

namespace kst {

namespace {

// Bytes reserved for a stored name. In the zone and event layouts the name starts at byte 4, so 4
// + 50 = 54 is where the next field begins.
constexpr size_t kNameField = 50;

// Copies bytes until the first zero, the end of the field or the end of the view, whichever comes
// first. A name that fills its field has no terminator, so the field limit is what keeps the
// following bytes out of it. A view that ends early gives a shorter or empty string.
std::string StoredName(ByteView b, size_t at, size_t field = kNameField)
{
    std::string s;
    for (size_t k = 0; k < field && b.Has(at + k, 1) && b.U8(at + k) != 0; ++k) s.push_back(static_cast<char>(b.U8(at + k)));
    return s;
}

// Builds the short labels used in the line comments, such as "ZS%d.%d" with 1 and 3 giving ZS1.3.
// The format must take exactly two ints. The buffer holds the short prefixes used here with two
// ints of full width, and snprintf would cut off anything longer.
std::string Short(const char* format, int a, int b)
{
    char text[48];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// WriteShape indexes its title table with id - 1025, so this range and that table must stay in
// step.
bool IsShape(int id) { return id >= 1025 && id <= 1028; }

} // namespace

// Writes the arena only when the set holds exactly one such record. It must run before WriteZones,
// which takes its limit from the zoneCount_ stored here. On the early return zoneCount_ keeps its
// previous value.
void SettingsTextExporter::WriteArena(const SettingsRecordSet& set)
{
    if (set.GetCount(1022) != 1) {
        return;
    }
    const SettingsRecord& arena = *set.GetRecord(1022, 0);
    const ByteView b = arena.PayloadView();
    Tag(1022, "//Arena");
    Int(b.I32(0), "//Arena index");
    Text(StoredName(b, 4), "//Arena name");
    Int(b.U8(54), "//Arena outline");
    Int(b.U8(55), "//Arena fill");
    Colour(b, 56, "//Arena outline color");
    Colour(b, 59, "//Arena fill color");
    Int(b.U8(62), "//Arena grouped");
    Int(b.I32(64), "//Num shapes in arena");
    // Kept exactly as stored, even if it is negative or too large. WriteZones limits it against
    // the records held.
    zoneCount_ = b.I32(68);
    Int(zoneCount_, "//Num zones in arena");
    WriteShapes(set, arena, b.I32(64), false);
}

// Walks the records that follow the owner, with p as the distance from it. The stored shape count
// is only an upper limit, as the walk also ends at the first record that is not a shape. A zero or
// negative count writes nothing.
void SettingsTextExporter::WriteShapes(const SettingsRecordSet& set, const SettingsRecord& owner, int shapes,
                                       bool dynamicZone)
{
    int p = 1;
    for (int turn = 0; turn < shapes; ++turn) {
        const SettingsRecord* r = set.GetRecordAfter(&owner, p);
        // A turn that meets no shape leaves the place where it is, so every later turn meets the
        // same record: the walk is over.
        if (r == nullptr || !IsShape(r->Id())) {
            return;
        }
        WriteShape(set, *r, dynamicZone);
        // A freehand shape takes two places because its points are in a record of their own behind
        // it. For a circle, a freehand shape and a rectangle, p is 1, 2 and then 4.
        p += r->Id() == 1028 ? 2 : 1;
    }
}

// Writes one shape. The first three kinds share a layout of five floats on one unlabelled line,
// while a freehand shape has an angle followed by a separate block of points. The caller must have
// checked the id with IsShape.
void SettingsTextExporter::WriteShape(const SettingsRecordSet& set, const SettingsRecord& shape, bool dynamicZone)
{
    static const char* const kTitles[] = {"//Circle shape", "//Ellipse shape", "//Rect shape", "//Freehand shape"};
    const ByteView b = shape.PayloadView();
    Tag(shape.Id(), kTitles[shape.Id() - 1025]);
    const int owner = b.U8(0);
    Int(owner, owner == 0 ? "//for arena" : "//for zone");
    Int(b.I32(4), "//Operation");
    if (shape.Id() != 1028) {
        float v[5] = {b.F32(8), b.F32(12), b.F32(16), b.F32(20), b.F32(24)};
        // A dynamic zone's circle moves with its object: only its size is part of the settings.
        if (dynamicZone && shape.Id() == 1025) {
            v[0] = v[1] = v[4] = 0.0f;
        }
        std::fprintf(file_, "%f\t%f\t%f\t%f\t%f\n", v[0], v[1], v[2], v[3], v[4]);
        return;
    }
    Real(b.F32(8), "//Angle");
    const SettingsRecord* points = set.GetRecordAfter(&shape, 1);
    // Without a usable points record the freehand block ends after its angle, and no 1029 tag is
    // written.
    if (points == nullptr || points->Id() != 1029 || points->PartCount() == 0) {
        return;
    }
    const ByteView xy(points->Part(0));
    // The stored count is limited to the whole pairs of 4-byte floats present. A count of 10 with
    // 60 bytes of data gives 7 points, and a negative count gives 0. The limited number is also
    // the one written, so it matches the lines that follow.
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(points->Count(), 0)), xy.size() / 8));
    Tag(1029, "//Points in freehand shape");
    Int(n, "//Num point in freehand shape");
    for (int k = 0; k < n; ++k) {
        const size_t at = 8 * static_cast<size_t>(k);
        std::fprintf(file_, "%f\t%f\n", xy.F32(at), xy.F32(at + 4));
    }
}

// Writes up to zoneCount_ zones, so WriteArena has to come first. Four record forms share the
// bytes up to 61 and then differ in two ways: static or dynamic, and whether the threshold is a
// float or an integer.
void SettingsTextExporter::WriteZones(const SettingsRecordSet& set)
{
    // The zone count comes from the file; no more zones can be found than the set holds.
    const int held = set.GetCount(1023) + set.GetCount(1024) + set.GetCount(1076) + set.GetCount(1077);
    const int zones = std::min(zoneCount_, held);
    for (int k = 1; k <= zones; ++k) {
        // FindNth is asked for k from 1, unlike GetRecord, which is indexed from 0. The pair 1076
        // and 1077 is tried only when the first pair has no match for k.
        const SettingsRecord* r = set.FindNth(1022, 0, 1023, 1024, k);
        if (r == nullptr) {
            r = set.FindNth(1022, 0, 1076, 1077, k);
        }
        if (r == nullptr) {
            continue;
        }
        const ByteView b = r->PayloadView();
        const bool dynamic = r->Id() == 1024 || r->Id() == 1077;
        const bool seconds = r->Id() == 1023 || r->Id() == 1024;
        // Both numbers are shown one higher than stored: view 0 and index 2 give ZS1.3. A view_ of
        // -1 shows as 0.
        const std::string shortName = Short(dynamic ? "ZD%d.%d" : "ZS%d.%d", view_ + 1, b.I32(0) + 1);
        const std::string c = "//Zone " + shortName;
        Tag(r->Id(), (dynamic ? "Zone " : "//Zone ") + shortName);
        Int(b.I32(0), c + " index");
        Text(StoredName(b, 4), c + " name");
        Int(b.U8(54), c + " outline");
        Int(b.U8(55), c + " fill");
        Colour(b, 56, c + " outline color");
        Colour(b, 59, c + " fill color");
        if (!dynamic) {
            Int(b.U8(62), c + " grouped");
            Int(b.U8(63), c + " hidden");
        }
        if (seconds) {
            Real(b.F32(64), c + " threshold");
        } else {
            Int(b.I32(64), c + " threshold");
        }
        if (dynamic) {
            Int(b.I32(68), c + " LED num");
            Int(b.I32(72), c + " Marker num");
        }
        // Dynamic zones store an LED and a marker number at 68 and 72, which moves their shape
        // count to 76. Static zones have it at 68.
        const int shapes = b.I32(dynamic ? 76 : 68);
        Int(shapes, "//Num shapes in zone " + shortName);
        WriteShapes(set, *r, shapes, dynamic);
    }
}

// Each sequence record is split into parts: index, name, outline, fill, two colours and the list
// of zone numbers. The number of records written is limited by both sequenceCount_ and what the
// set holds.
void SettingsTextExporter::WriteSequences(const SettingsRecordSet& set)
{
    const int n = std::min(sequenceCount_, set.GetCount(1030));
    for (int j = 0; j < n; ++j) {
        const SettingsRecord& r = *set.GetRecord(1030, j);
        // Parts 0 to 6 are all read below, so a record with fewer than seven is left out as a
        // whole.
        if (r.PartCount() < 7) {
            continue;
        }
        const int id = ByteView(r.Part(0)).I32(0);
        const std::string shortName = Short("SQ%d.%d", view_ + 1, id + 1);
        const std::string c = "//Seq " + shortName;
        const ByteView steps(r.Part(6));
        // Limits the stored count to the 4-byte entries present, so that the count line agrees
        // with the zone lines after it. A count of 5 with 12 bytes gives 3.
        const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(r.Count(), 0)), steps.size() / 4));
        Tag(1030, "//Zone sequence");
        Int(count, c + " number of zones");
        Int(id, c + " index");
        Text(StoredName(ByteView(r.Part(1)), 0), c + " name");
        Int(ByteView(r.Part(2)).U8(0), c + " outline");
        Int(ByteView(r.Part(3)).U8(0), c + " fill");
        Colour(ByteView(r.Part(4)), 0, c + " outline color");
        Colour(ByteView(r.Part(5)), 0, c + " fill color");
        for (int m = 1; m <= count; ++m) {
            Int(steps.I32(4 * static_cast<size_t>(m - 1)), "//Zone " + std::to_string(m) + " of sequence " + shortName);
        }
    }
}

// Events come out grouped by form in this list's order, not in the order of the recording. The
// eventCount_ limit applies to each form separately: with a count of 3 and five records of 1054,
// three of those are written.
void SettingsTextExporter::WriteEvents(const SettingsRecordSet& set)
{
    for (int id : {1031, 1054, 1078, 1083}) {
        const int n = std::min(eventCount_, set.GetCount(id));
        for (int j = 0; j < n; ++j) {
            WriteEvent(*set.GetRecord(id, j));
        }
    }
}

// Writes one event of any of the four forms. The bytes up to 87 are shared, and from 88 on the
// position depends on the form, so at is moved along as fields are passed. A field added or
// resized shifts everything after it.
void SettingsTextExporter::WriteEvent(const SettingsRecord& event)
{
    const int form = event.Id();
    const ByteView b = event.PayloadView();
    const bool oldest = form == 1031;
    const bool secondsForm = form == 1031 || form == 1054;
    const std::string c = "//Event " + Short("EV%d.%d", view_ + 1, b.I32(0) + 1);
    const int type = b.I32(60);
    Tag(form, "//Tracking event");
    Int(b.I32(0), c + " index");
    Text(StoredName(b, 4), c + " name");
    Colour(b, 54, c + " color");
    Int(b.U8(57), c + " animation");
    Int(type, c + " target");
    // The type decides where the target is read: an integer at 64 for types 0 and 1, a double at
    // 72 for the threshold types. Other types, and types 4 and 6 in forms that lack the value, get
    // no line here.
    switch (type) {
    case 0: Int(b.I32(64), c + " zone number"); break;
    case 1: Int(b.I32(64), c + " zone sequence"); break;
    case 2: Real(b.F64(72), c + " speed threshold"); break;
    case 3: Real(b.F64(72), c + " angle threshold"); break;
    case 4:
        if (!oldest && form != 1054) Real(b.F64(72), c + " angle threshold");
        break;
    case 6:
        // The settings file's line of a photometry event, so that the block reads back whole.
        if (form == 1083) Real(b.F64(72), c + " photometry threshold");
        break;
    default: break;
    }
    // The same double at 80 is labelled according to the program version, not the record form, so
    // SetVersion must be called before the export. The Older class gets no line for it.
    switch (ClassifyVersion(version_)) {
    case ExtractVersionClass::Early: Real(b.F64(80), c + " time window"); break;
    case ExtractVersionClass::Current: Real(b.F64(80), c + " angle tolerance"); break;
    case ExtractVersionClass::Older: break;
    }
    // Offsets of the later fields in the form's layout.
    size_t at = 88;
    // The double form of this threshold is 4 bytes longer than the integer one, so the condition
    // starts at 96 instead of 92.
    if (secondsForm) {
        Real(b.F64(88), c + " time threshold");
        at = 96;
    } else {
        Int(b.I32(88), c + " time threshold in frames");
        at = 92;
    }
    Int(b.I32(at), c + " condition");
    Int(b.U8(at + 4), c + " use averaged cent.grav.");
    Int(b.I32(at + 8), c + " active LED");
    Int(b.I32(at + 12), c + " active marker");
    Pair(b.I32(at + 16), b.I32(at + 20), c + " vector points for LED");
    Pair(b.I32(at + 24), b.I32(at + 28), c + " vector points for markers");
    at += 32;
    // Form 1031 has no connection pairs. At this point at is 128 for 1031 and 1054 and 124 for the
    // other two; the pairs add 16, giving 144 and 140.
    if (!oldest) {
        Pair(b.I32(at), b.I32(at + 4), c + " LED connections");
        Pair(b.I32(at + 8), b.I32(at + 12), c + " marker connections");
        at += 16;
    }
    // The fixed offsets below continue from at, which is 140 for this form. Eleven 4-byte fields
    // follow, which puts the closing fields at 184.
    if (form == 1083) {
        Int(b.I32(140), c + " Head direction type");
        Int(b.I32(144), c + " Head direction zone");
        // The settings file's correction line, so that the points after it read back in place.
        Real1(b.F32(148), c + " Head direction zone - correction angle");
        // Stored left, right, nose, neck; written left, right, neck, nose.
        Int(b.I32(152), c + " Head direction Left LED");
        Int(b.I32(156), c + " Head direction Right LED");
        Int(b.I32(164), c + " Head direction Neck LED");
        Int(b.I32(160), c + " Head direction Nose LED");
        Int(b.I32(168), c + " Head direction Left Mrk");
        Int(b.I32(172), c + " Head direction Right Mrk");
        Int(b.I32(180), c + " Head direction Neck Mrk");
        Int(b.I32(176), c + " Head direction Nose Mrk");
        at = 184;
    }
    Int(b.I32(at), c + " bit number");
    Int(b.I32(at + 4), c + " signal type");
    Real(b.F32(at + 8), c + " pulse duration");
}

// Writes two lists, global combinations and then the source's own. Each uses a single record form,
// so if both forms are held the second one is not written. Labels come from the position in the
// list, EC1 in the first and EC1.1 in the second for view 0, not from the stored index.
void SettingsTextExporter::WriteCombinations(const SettingsRecordSet& set)
{
    // Global combinations: the older form when the recording holds it, else the current one.
    const int global = set.GetCount(1035) > 0 ? 1035 : 1098;
    for (int j = 0; j < set.GetCount(global); ++j) {
        const ByteView b = set.GetRecord(global, j)->PayloadView();
        const std::string shortName = "EC" + std::to_string(j + 1);
        const std::string c = "//Comb " + shortName;
        // The typed form has an extra 4-byte type after each of its two events. The second event
        // therefore moves from 72 to 76, and the output fields from 80 to 88.
        const bool typed = global == 1098;
        Tag(global, "//Event combination");
        Int(b.I32(0), c + " index");
        Text(StoredName(b, 4), c + " name");
        Colour(b, 54, c + " color");
        Int(b.U8(57), c + " animation");
        Int(b.I32(60), c + " operation");
        Int(b.I32(64), c + " Ev1 N");
        Int(b.I32(68), c + " Ev1 View N");
        if (typed) Int(b.I32(72), c + " Ev1 Type");
        const size_t second = typed ? 76 : 72;
        Int(b.I32(second), c + " Ev2 N");
        Int(b.I32(second + 4), c + " Ev2 View N");
        if (typed) Int(b.I32(second + 8), c + " Ev2 Type");
        const size_t out = typed ? 88 : 80;
        Int(b.I32(out), c + " bit number");
        Int(b.I32(out + 4), "//Event " + shortName + " signal type");
        Real(b.F32(out + 8), "//Event " + shortName + " pulse duration");
    }
    // The source's own combinations, which recordings of this program carry as 1097.
    const int own = set.GetCount(1084) > 0 ? 1084 : 1097;
    for (int j = 0; j < set.GetCount(own); ++j) {
        const ByteView b = set.GetRecord(own, j)->PayloadView();
        const std::string shortName = Short("EC%d.%d", view_ + 1, j + 1);
        const std::string c = "//Comb " + shortName;
        const bool typed = own == 1097;
        Tag(own, typed ? "//Event combination for one camera" : "//Event combination");
        // The view is taken from view_, not from the record. The index starts at byte 4 here, so
        // every later field lies 4 bytes further on than in the global list.
        Int(view_, c + " View N");
        Int(b.I32(4), c + " index");
        Text(StoredName(b, 8), c + " name");
        Colour(b, 58, c + " color");
        Int(b.U8(61), c + " animation");
        Int(b.I32(64), c + " operation");
        Int(b.I32(68), c + " Ev1 N");
        Int(b.I32(72), c + " Ev1 View N");
        if (typed) Int(b.I32(76), c + " Ev1 Type");
        const size_t second = typed ? 80 : 76;
        Int(b.I32(second), c + " Ev2 N");
        Int(b.I32(second + 4), c + " Ev2 View N");
        if (typed) Int(b.I32(second + 8), c + " Ev2 Type");
        const size_t out = typed ? 92 : 84;
        Int(b.I32(out), c + " bit number");
        Int(b.I32(out + 4), "//Event " + shortName + " signal type");
        Real(b.F32(out + 8), "//Event " + shortName + " pulse duration");
    }
}

// Writes every input event held, with no limit from an earlier block, and nothing when there are
// none. The label number is the position in the set plus one, while the index line shows the
// stored value.
void SettingsTextExporter::WriteInputEvents(const SettingsRecordSet& set)
{
    for (int j = 0; j < set.GetCount(1086); ++j) {
        const ByteView b = set.GetRecord(1086, j)->PayloadView();
        const std::string c = "//Input Event IE" + std::to_string(j + 1);
        Tag(1086, "//Input Event");
        Int(b.I32(0), c + " index");
        Text(StoredName(b, 4), c + " name");
        Colour(b, 54, c + " color");
        Int(b.U8(57), c + " animation");
        Int(b.I32(60), c + " bit number");
    }
}

} // namespace kst
