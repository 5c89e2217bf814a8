/*
 * Translates experiments, session records, the session index, overlay lists and exclusion lists
 * between memory and packed bytes on disk. Encoders append fields to a ByteWriter and parsers read
 * the same fields in the same order from a ByteCursor, so both halves of a pair must change
 * together. The head must be parsed before a session record, because the record's layout follows
 * from the version and the sessionFieldKinds that ParseExperimentHead stores. Counts are compared
 * with the bytes left before a vector is sized by them.
 */
#include "experiments/ExperimentFiles.h"

#include <set>

#include "platform/NumberText.h"

namespace kst {

namespace {

// Seven 16-bit fields make 14 bytes. In the experiment head they fill offsets 8 to 21, which is
// why the session counter lands at kExperCounterOffset, 22.
void WriteTime(ByteWriter& w, const RecordTime& t)
{
    // The files keep month, day, year; memory keeps year, month, day.
    w.U16(t.month);
    w.U16(t.day);
    w.U16(t.year);
    w.U16(t.dayOfWeek);
    w.U16(t.hour);
    w.U16(t.minute);
    w.U16(t.second);
}

// Mirrors WriteTime field by field. The chain stops at the first failed read, so t can be partly
// filled when this returns false.
bool ReadTime(ByteCursor& c, RecordTime& t)
{
    return c.U16(t.month) && c.U16(t.day) && c.U16(t.year) && c.U16(t.dayOfWeek) && c.U16(t.hour) &&
           c.U16(t.minute) && c.U16(t.second);
}

// Writes the value alone; name and kind are the caller's part. The casts rely on GetType() naming
// the real class. A type outside the four cases adds no bytes, which agrees with the 44-byte
// record of DescriptorRecordSize.
void WriteDescriptorValue(ByteWriter& w, const KST_BasicDescr& d)
{
    switch (d.GetType()) {
    case kDescrInt: w.I32(static_cast<const KST_IntDescr&>(d).GetValue()); break;
    case kDescrFloat: w.F32(static_cast<const KST_FloatDescr&>(d).GetValue()); break;
    case kDescrText: WriteFixedText(w, static_cast<const KST_StringDescr&>(d).GetValue(), kExperTextField); break;
    case kDescrComment:
        WriteFixedText(w, static_cast<const KST_CommentDescr&>(d).GetText(), kExperCommentField);
        break;
    default: break;
    }
}

// A descriptor of kind 0 to 3 with its value read from the cursor.
std::unique_ptr<KST_BasicDescr> ReadValue(ByteCursor& c, int32_t kind, const std::string& name)
{
    std::unique_ptr<KST_BasicDescr> d;
    switch (kind) {
    case kDescrInt: {
        int32_t v = 0;
        // A short read returns before a descriptor is made, so the caller gets either a complete
        // descriptor or null.
        if (!c.I32(v)) return nullptr;
        auto p = std::make_unique<KST_IntDescr>();
        p->SetValue(v);
        d = std::move(p);
        break;
    }
    case kDescrFloat: {
        float v = 0.0f;
        if (!c.F32(v)) return nullptr;
        auto p = std::make_unique<KST_FloatDescr>();
        p->SetValue(v);
        d = std::move(p);
        break;
    }
    case kDescrText: {
        std::string v;
        if (!c.Text(kExperTextField, v)) return nullptr;
        auto p = std::make_unique<KST_StringDescr>();
        p->SetValue(v);
        d = std::move(p);
        break;
    }
    case kDescrComment: {
        std::string v;
        if (!c.Text(kExperCommentField, v)) return nullptr;
        auto p = std::make_unique<KST_CommentDescr>();
        p->SetText(v);
        d = std::move(p);
        break;
    }
    // The value size of another kind is not known, so nothing is read and the cursor stays where
    // it is.
    default: return nullptr;
    }
    d->SetName(name);
    return d;
}

// The downcast is unchecked, so callers come here only after finding the kind to be kDescrComment.
// Ownership passes from one pointer to the other; null stays null.
std::unique_ptr<KST_CommentDescr> AsComment(std::unique_ptr<KST_BasicDescr> d)
{
    return std::unique_ptr<KST_CommentDescr>(static_cast<KST_CommentDescr*>(d.release()));
}

} // namespace

// The base of 44 is the 40-byte name plus the 4-byte kind. A number adds 4, a text 30 and a
// comment 200.
size_t DescriptorRecordSize(int32_t kind)
{
    switch (kind) {
    case kDescrInt:
    case kDescrFloat: return 48;
    case kDescrText: return 74;
    case kDescrComment: return 244;
    default: return 44;
    }
}

// The tests run from newest to oldest and the first hit wins: 4.1.3 fails the first, passes the
// second and gets two names. The 4 of the photometry layout includes the two photometry names, so
// dataFile and dataFile2 still depend only on the tests for at least 1 and at least 2.
SessionRecordLayout SessionLayoutFor(const ExperimentVersion& v)
{
    if (v.AtLeast(4, 1, 4)) return {true, 4};
    if (v.AtLeast(4, 1, 2)) return {false, 2};
    if (v.AtLeast(4, 1, 1)) return {false, 1};
    return {false, 0};
}

// The fixed part is 30 bytes: version 4, id 4, creation time 14, session counter 4, descriptor
// count 4. Changing anything ahead of the counter also moves the offset at which AppendSession
// overwrites it in place.
std::vector<uint8_t> EncodeExperimentHead(const KST_Experiment& e)
{
    ByteWriter w;
    w.U8(e.version.major);
    w.U8(e.version.minor);
    w.U16(e.version.build);
    w.I32(e.id);
    WriteTime(w, e.created);
    w.I32(e.sessionCounter);
    // One count covers both lists, since the parser reads a single run of records and separates
    // them again by kind.
    w.I32(static_cast<int32_t>(e.descriptors.size() + e.comments.size()));
    auto record = [&w](const KST_BasicDescr& d, int32_t kind) {
        WriteFixedText(w, d.GetName(), kExperNameField);
        w.I32(kind);
        WriteDescriptorValue(w, d);
    };
    for (const auto& d : e.descriptors) record(*d, d->GetType());
    for (const auto& c : e.comments) record(*c, kDescrComment);
    // Definitions carry a name and a kind but no value, 44 bytes apiece. The values stand in the
    // session records.
    w.I32(static_cast<int32_t>(e.sessionVariableDefs.size() + e.sessionCommentDefs.size()));
    for (const auto& d : e.sessionVariableDefs) {
        WriteFixedText(w, d->GetName(), kExperNameField);
        w.I32(d->GetType());
    }
    for (const auto& c : e.sessionCommentDefs) {
        WriteFixedText(w, c->GetName(), kExperNameField);
        w.I32(kDescrComment);
    }
    return w.Take();
}

void EncodeSessionRecord(ByteWriter& w, const KST_Experiment& e, const KST_Trial& s)
{
    const SessionRecordLayout layout = SessionLayoutFor(e.version);
    w.I32(s.id);
    // This is the valid field: ParseSessionRecord loads a record only when it finds 1 here.
    w.U16(1);
    w.U16(s.source);
    if (layout.photometry) w.I32(s.photometrySource);
    WriteTime(w, s.recorded);
    WriteFixedText(w, s.videoFile, kExperNameField);
    WriteFixedText(w, s.trackFile, kExperNameField);
    if (layout.photometry) {
        WriteFixedText(w, s.photometryVideoFile, kExperNameField);
        WriteFixedText(w, s.photometryTrackFile, kExperNameField);
    }
    if (layout.dataNames >= 1) WriteFixedText(w, s.dataFile, kExperNameField);
    if (layout.dataNames >= 2) WriteFixedText(w, s.dataFile2, kExperNameField);
    // Values by the experiment's definitions, position by position; a session that lacks one
    // writes the kind's empty value so that every record keeps the experiment's record size.
    size_t variable = 0, comment = 0;
    // Variables and comments live in separate vectors, hence two counters. With the kinds text,
    // comment, float, the float is variables[1] and the comment is comments[0]. A counter advances
    // even when its value is missing, so later values keep their places.
    for (int32_t kind : e.sessionFieldKinds) {
        if (kind >= kDescrInt && kind <= kDescrText) {
            const KST_BasicDescr* v = variable < s.variables.size() ? s.variables[variable].get() : nullptr;
            ++variable;
            // A value of another type could have another width and shift the fields behind it, so
            // zeros of the expected width are written instead.
            if (v != nullptr && v->GetType() == kind) {
                WriteDescriptorValue(w, *v);
            } else {
                w.Zeros(kind == kDescrText ? kExperTextField : 4);
            }
        } else if (kind == kDescrComment) {
            const KST_CommentDescr* c = comment < s.comments.size() ? s.comments[comment].get() : nullptr;
            ++comment;
            WriteFixedText(w, c != nullptr ? c->GetText() : std::string(), kExperCommentField);
        }
    }
}

// Each false return sets error first. By then e may hold part of the head, so the caller has to
// discard it, as LoadExperiment does.
bool ParseExperimentHead(ByteCursor& c, KST_Experiment& e, std::string& error)
{
    int32_t n = 0;
    if (!(c.U8(e.version.major) && c.U8(e.version.minor) && c.U16(e.version.build) && c.I32(e.id) &&
          ReadTime(c, e.created) && c.I32(e.sessionCounter) && c.I32(n))) {
        error = "the header is incomplete";
        return false;
    }
    // 44 bytes is the smallest record, so with 440 bytes left a count of 11 is refused. Negative
    // counts go first, because the cast would turn -1 into a huge unsigned number.
    if (n < 0 || n > kMaxDescriptorRecords || !c.CanHold(static_cast<uint64_t>(n), 44)) {
        error = platform::FormatC("impossible descriptor count %d", n);
        return false;
    }
    e.descriptorKinds.assign(static_cast<size_t>(n), -1);
    for (int32_t i = 0; i < n; ++i) {
        std::string name;
        int32_t kind = 0;
        if (!(c.Text(kExperNameField, name) && c.I32(kind))) {
            error = platform::FormatC("descriptor %d is incomplete", i + 1);
            return false;
        }
        // Stored for other kinds too, so descriptorKinds has n entries while descriptors and
        // comments together may have fewer.
        e.descriptorKinds[static_cast<size_t>(i)] = kind;
        if (kind < kDescrInt || kind > kDescrComment) continue; // a record of another kind carries no value
        std::unique_ptr<KST_BasicDescr> d = ReadValue(c, kind, name);
        if (d == nullptr) {
            error = platform::FormatC("descriptor %d is incomplete", i + 1);
            return false;
        }
        if (kind == kDescrComment) {
            e.comments.push_back(AsComment(std::move(d)));
        } else {
            e.descriptors.push_back(std::move(d));
        }
    }
    int32_t m = 0;
    if (!c.I32(m) || m < 0 || m > kMaxDescriptorRecords || !c.CanHold(static_cast<uint64_t>(m), 44)) {
        error = platform::FormatC("impossible session field count %d", m);
        return false;
    }
    e.sessionFieldKinds.assign(static_cast<size_t>(m), -1);
    for (int32_t i = 0; i < m; ++i) {
        std::string name;
        int32_t kind = 0;
        if (!(c.Text(kExperNameField, name) && c.I32(kind))) {
            error = platform::FormatC("session field %d is incomplete", i + 1);
            return false;
        }
        // A kind that gets no definition still stays in this list. Encoding and parsing of session
        // records walk it in file order.
        e.sessionFieldKinds[static_cast<size_t>(i)] = kind;
        if (kind == kDescrComment) {
            auto d = std::make_unique<KST_CommentDescr>();
            d->SetName(name);
            e.sessionCommentDefs.push_back(std::move(d));
        } else if (auto d = MakeValueDescriptor(kind, name)) {
            e.sessionVariableDefs.push_back(std::move(d));
        }
    }
    return true;
}

// Values go into s as they are read, so s may be partly filled when kDamaged comes back.
SessionRecordRead ParseSessionRecord(std::span<const uint8_t> file, uint64_t position, const KST_Experiment& e,
                                     int32_t expectedId, KST_Trial& s)
{
    ByteCursor c(file);
    int32_t id = 0;
    uint16_t valid = 0;
    if (!c.Seek(position) || !c.I32(id) || !c.U16(valid)) return SessionRecordRead::kDamaged;
    // The id is judged before the valid field, so a record of another session gives kOtherId even
    // if its valid field is not 1.
    if (id != expectedId) {
        s.id = id;
        return SessionRecordRead::kOtherId;
    }
    if (valid != 1) return SessionRecordRead::kSkipped;
    const SessionRecordLayout layout = SessionLayoutFor(e.version);
    s.id = id;
    // From here the fixed fields are read without single tests; c.ok() at the end decides between
    // kLoaded and kDamaged.
    c.U16(s.source);
    if (layout.photometry) c.I32(s.photometrySource);
    ReadTime(c, s.recorded);
    c.Text(kExperNameField, s.videoFile);
    c.Text(kExperNameField, s.trackFile);
    if (layout.photometry) {
        c.Text(kExperNameField, s.photometryVideoFile);
        c.Text(kExperNameField, s.photometryTrackFile);
    }
    if (layout.dataNames >= 1) c.Text(kExperNameField, s.dataFile);
    if (layout.dataNames >= 2) c.Text(kExperNameField, s.dataFile2);
    size_t variable = 0, comment = 0;
    for (int32_t kind : e.sessionFieldKinds) {
        if (kind >= kDescrInt && kind <= kDescrText) {
            // Session records hold no names, so a value takes its name from the definition at the
            // same position.
            const std::string name = variable < e.sessionVariableDefs.size()
                                         ? e.sessionVariableDefs[variable]->GetName()
                                         : std::string();
            ++variable;
            if (auto d = ReadValue(c, kind, name)) s.variables.push_back(std::move(d));
        } else if (kind == kDescrComment) {
            const std::string name =
                comment < e.sessionCommentDefs.size() ? e.sessionCommentDefs[comment]->GetName() : std::string();
            ++comment;
            if (auto d = ReadValue(c, kind, name)) s.comments.push_back(AsComment(std::move(d)));
        }
    }
    return c.ok() ? SessionRecordRead::kLoaded : SessionRecordRead::kDamaged;
}

// An entry takes 12 bytes, so an index of two sessions is 4 + 24 = 28 bytes long.
std::vector<uint8_t> EncodeSessionIndex(const std::vector<SessionIndexEntry>& entries)
{
    ByteWriter w;
    w.I32(static_cast<int32_t>(entries.size()));
    for (const SessionIndexEntry& e : entries) {
        w.I32(e.id);
        w.U64(e.position);
    }
    return w.Take();
}

// Zero bytes fail here, unlike in ParseExcludedSessions: an index without sessions still holds its
// 4-byte count. Positions are taken as stored and are tested only by the Seek in
// ParseSessionRecord.
bool ParseSessionIndex(std::span<const uint8_t> bytes, std::vector<SessionIndexEntry>& out, std::string& error)
{
    ByteCursor c(bytes);
    int32_t count = 0;
    if (!c.I32(count)) {
        error = "the session index is empty";
        return false;
    }
    if (count < 0 || !c.CanHold(static_cast<uint64_t>(count), 12)) {
        error = platform::FormatC("the session index claims %d sessions", count);
        return false;
    }
    out.resize(static_cast<size_t>(count));
    for (SessionIndexEntry& entry : out) {
        c.I32(entry.id);
        c.U64(entry.position);
    }
    return c.ok();
}

std::vector<uint8_t> EncodeOverlayList(const std::vector<KST_Overlay>& overlays)
{
    ByteWriter w;
    w.I32(static_cast<int32_t>(overlays.size()));
    for (const KST_Overlay& o : overlays) {
        w.I32(o.id);
        WriteFixedText(w, o.name, KST_Overlay::kNameLength);
        WriteFixedText(w, o.description, KST_Overlay::kDescriptionLength);
    }
    return w.Take();
}

// Fills a local list and moves it out at the very end, so a refused file leaves the caller's
// overlays as they were.
bool ParseOverlayList(std::span<const uint8_t> bytes, std::vector<KST_Overlay>& out, std::string& error)
{
    ByteCursor c(bytes);
    int32_t count = 0;
    if (!c.I32(count) || count < 0 || !c.CanHold(static_cast<uint64_t>(count), 244)) {
        error = platform::FormatC("the overlay list claims %d overlays", count);
        return false;
    }
    std::vector<KST_Overlay> list(static_cast<size_t>(count));
    std::set<int32_t> ids;
    for (KST_Overlay& o : list) {
        c.I32(o.id);
        c.Text(KST_Overlay::kNameLength, o.name);
        c.Text(KST_Overlay::kDescriptionLength, o.description);
        // The cursor is asked first, so that a short read is reported as incomplete after the loop
        // and not as a bad id. With the ids 3, 0, 3 the third insert fails.
        if (c.ok() && (o.id < 0 || !ids.insert(o.id).second)) {
            error = platform::FormatC("the overlay list holds the id %d twice or negative", o.id);
            return false;
        }
    }
    if (!c.ok()) {
        error = "the overlay list is incomplete";
        return false;
    }
    out = std::move(list);
    return true;
}

// No ids still give four bytes, a count of zero, which differs on disk from the zero-byte file the
// parser also accepts.
std::vector<uint8_t> EncodeExcludedSessions(const std::vector<int32_t>& ids)
{
    ByteWriter w;
    w.I32(static_cast<int32_t>(ids.size()));
    for (int32_t id : ids) w.I32(id);
    return w.Take();
}

bool ParseExcludedSessions(std::span<const uint8_t> bytes, std::vector<int32_t>& out, std::string& error)
{
    ByteCursor c(bytes);
    int32_t count = 0;
    if (bytes.empty()) {
        // A file written while no experiment was current is empty.
        out.clear();
        return true;
    }
    if (!c.I32(count) || count < 0 || !c.CanHold(static_cast<uint64_t>(count), 4)) {
        error = platform::FormatC("the excluded-sessions file claims %d sessions", count);
        return false;
    }
    out.resize(static_cast<size_t>(count));
    for (int32_t& id : out) c.I32(id);
    return c.ok();
}

// The loop does not run for an empty name, so it passes. The unsigned type matters: as signed
// values, bytes of non-ASCII UTF-8 letters would be negative, fall below 0x20 and be refused. A
// name such as "a..b" passes, since dots name a folder only when they are the whole name.
bool IsBareFileName(const std::string& name)
{
    if (name == "." || name == "..") return false;
    for (unsigned char ch : name)
        if (ch < 0x20 || ch == 0x7f || ch == '/' || ch == '\\') return false;
    return true;
}

} // namespace kst
