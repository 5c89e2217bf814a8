/*
 * Carries point connections, centre-of-gravity flags and the compute-when-armed option between the
 * running program and three stored forms: text blocks, binary blocks and the record set. Two small
 * tables, one for connection records and one for flag lists, turn a record number into what it
 * holds and where it goes, and the readers and writers share them. A binary id is the text number
 * plus 9000, so 1020 is stored as 10020. Points count from 1 in text and from 0 elsewhere.
 * Connections are appended and the list is not emptied here first, so applying the same settings
 * twice doubles them.
 */
#include "settings/records/ConnectionRecords.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/MrkConnect.h"
#include "engine/SourceEngine.h"
#include "engine/settings/SettingsKeys.h"
#include "events/KST_EventGlobal.h"
#include "foundation/SettingsLineReaders.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/RecordFields.h"

namespace kst {

using record_fields::LockEngine;
using record_fields::ReadListLines;
using record_fields::Single;
using record_fields::WriteFixedRecord;

namespace {

// The number of flags written for an LED list; a marker list has twelve.
constexpr int kLEDs = 3;
// Also sizes the temporary flag array of the text reader, so it must stay at least as large as the
// largest max in FlagListOf.
constexpr int kMarkerConnections = 12;
// The binary reader takes the name at byte 12 and the first point at byte 64, which leaves 52
// bytes for this field; another size would need those offsets moved as well.
constexpr size_t kNameField = ConnectionRecords::kNameField;
constexpr const char* kMaxNumLED = "//Max num LED";

using Rgb = std::array<uint8_t, 3>;

// LED and marker lists belong to the engine of one source, while the 3D list is the host's own and
// has no source.
enum class ListKind { LED, Marker, ThreeD };

// The optional parts of a connection record. When present, the id comes first and the name second;
// the two points and the colour follow in every form.
struct Form {
    ListKind list;
    bool id;
    bool name;
};

// What each connection record carries and where it goes.
std::optional<Form> FormOf(int number) {
    // For LEDs, 1050 holds points and colour only, 1053 adds the id and 1063 adds id and name; the
    // marker numbers 1049, 1052 and 1062 follow the same steps. Callers also use the empty result
    // to recognise a number that is no connection.
    switch (number) {
    case 1063: return Form{ListKind::LED, true, true};
    case 1053: return Form{ListKind::LED, true, false};
    case 1050: return Form{ListKind::LED, false, false};
    case 1062: return Form{ListKind::Marker, true, true};
    case 1052: return Form{ListKind::Marker, true, false};
    case 1049: return Form{ListKind::Marker, false, false};
    case 1051: return Form{ListKind::ThreeD, true, false};
    case 1046: return Form{ListKind::ThreeD, false, false};
    default: return std::nullopt;
    }
}

// One connection on its way into a list, with points counted from 0. An empty id or name means the
// record had none, and Append then leaves what AddConnection gave the new entry.
struct Connection {
    std::optional<int> id;
    std::optional<std::string> name;
    int first = -1;
    int second = -1;
    Rgb colour{};
};

// Appends the connection with its default id and name, then overwrites what the record carries.
void Append(CMrkConnect& list, const Connection& c) {
    // The entry has to exist before its fields can be set, and it is addressed as the last one:
    // with 4 connections before the call, p is 4.
    list.AddConnection();
    const int p = list.GetCount() - 1;
    if (c.id) list.SetId(p, *c.id);
    if (c.name) list.SetName(p, *c.name);
    list.SetFirstPoint(p, c.first);
    list.SetSecondPoint(p, c.second);
    list.SetColor(p, c.colour[0], c.colour[1], c.colour[2]);
}

Rgb ColourOf(const CMrkConnect& list, int p) {
    Rgb c{};
    list.GetColor(p, c[0], c[1], c[2]);
    return c;
}

// Gives null when the source has no engine, and callers then skip the record. The source is
// ignored for the 3D list, so -1 may be passed there.
CMrkConnect* ListOf(SettingsRecordsHost& host, int source, ListKind kind) {
    if (kind == ListKind::ThreeD) return host.Get3DConnectionList();
    SourceEngine* e = host.GetEngine(source);
    if (e == nullptr) return nullptr;
    return kind == ListKind::LED ? e->GetLEDConnections() : e->GetMarkerConnections();
}

// The record-set payload of a connection of the given form.
Connection FromPayload(ByteView v, const Form& f) {
    Connection c;
    // The offset moves past each optional part. Without id and name the points are at 0 and 4 and
    // the colour at 8 to 10; with the id alone everything lies four bytes further, so the points
    // are at 4 and 8 and the colour at 12 to 14.
    size_t at = 0;
    if (f.id) {
        c.id = v.I32(0);
        at = 4;
    }
    if (f.name) {
        c.name = record_fields::GetName(v, at, kNameField);
        at += kNameField;
    }
    c.first = v.I32(at);
    c.second = v.I32(at + 4);
    c.colour = {v.U8(at + 8), v.U8(at + 9), v.U8(at + 10)};
    return c;
}

// The flag lists of 1020, 1021, 1032 and 1033.
struct FlagList {
    int max;          // items the engine keeps
    bool led;         // LEDs (else markers)
    bool exportFlags; // export flags of source 0 (else the averaged centre of gravity)
};

// Besides describing the four lists, the empty result tells the readers and writers that a number
// is not a flag list.
std::optional<FlagList> FlagListOf(int number) {
    switch (number) {
    case 1020: return FlagList{kLEDs, true, false};
    case 1021: return FlagList{kMarkerConnections, false, false};
    case 1032: return FlagList{kLEDs, true, true};
    case 1033: return FlagList{kMarkerConnections, false, true};
    default: return std::nullopt;
    }
}

// Reads one flag, k counting from 0. GetFlag and SetFlag must pick the same engine property for a
// list, or a saved flag would come back as a different one.
bool GetFlag(const SourceEngine& e, const FlagList& l, int k) {
    if (l.exportFlags) return l.led ? e.GetSendLEDCGToMMF(k) : e.GetSendMarkerCGToMMF(k);
    return l.led ? e.IsAvCGLEDSelected(k) : e.IsAvCGMarkerSelected(k);
}

void SetFlag(SourceEngine& e, const FlagList& l, int k, bool on) {
    if (l.exportFlags) {
        if (l.led)
            e.SetSendLEDCGToMMF(k, on);
        else
            e.SetSendMarkerCGToMMF(k, on);
    } else if (l.led) {
        e.SetAvCGLEDSelected(k, on);
    } else {
        e.SetAvCGMarkerSelected(k, on);
    }
}

// The line comment for flag k, numbered from 1. The default branch stands for 1033, as the caller
// passes only numbers that FlagListOf accepts.
std::string FlagComment(int number, int k) {
    switch (number) {
    case 1020: return keys::LED(k + 1, keys::kLEDAvCGSuffix);
    case 1021: return keys::MarkerAvCG(k + 1);
    case 1032: return keys::LED(k + 1, keys::kLEDCGToMMFSuffix);
    default: return keys::Marker(k + 1, keys::kMarkerCGToMMFSuffix);
    }
}

// Applies flags 0 .. min(n, limit, what the engine keeps) - 1 from bytes at offset at.
void ApplyFlagBytes(SourceEngine& e, const FlagList& l, ByteView v, size_t at, int n, int limit) {
    // The smallest bound wins: 12 stored flags, a limit of 4 and a max of 12 set flags 0 to 3.
    // Flags past the count keep their present value, and a zero or negative n changes nothing.
    const int count = std::min({n, limit, l.max});
    for (int k = 0; k < count; ++k) SetFlag(e, l, k, v.U8(at + static_cast<size_t>(k)) != 0);
}

} // namespace

// Both references are kept, and the registered readers and writers in turn keep a reference to
// this object, so it must outlive their use.
ConnectionRecords::ConnectionRecords(SettingsRecordsHost& host, KST_EventGlobal& options)
    : host_(host), options_(options) {}

// ------------------------------------------------------------------ text form

class ConnectionRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(ConnectionRecords& r) : r_(r) {}

    // Each branch reads all its values before it decides whether to apply them, so a check-only
    // run or a source without engine still moves the file past the block.
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        SettingsRecordsHost& host = r_.host_;
        const int source = reader.GetCurrentSource();
        if (number == 1075) {
            const bool on = ReadBool(file);
            if (!reader.IsCheckOnly()) r_.options_.SetComputeWhenArmed(on);
            return;
        }
        if (number == 1034) {
            const bool cg = ReadBool(file);
            const bool motion = ReadBool(file);
            // The body export flags are held by source 0's engine alone; under any other current
            // source the two lines are read and dropped.
            SourceEngine* e = source == 0 && !reader.IsCheckOnly() ? host.GetEngine(0) : nullptr;
            if (e == nullptr) return;
            auto lock = LockEngine(host, 0);
            e->SetSendBodyCGToMMF(cg);
            e->SetSendMotionMeasureToMMF(motion);
            return;
        }
        if (const std::optional<FlagList> l = FlagListOf(number)) {
            // n lines as written; the first ones the engine keeps apply.
            const int n = ReadInt(file);
            // Keeps the index within the flags array: a written count of 20 for 1021 takes 12, and
            // a negative count takes none.
            const int taken = std::clamp(n, 0, l->max);
            std::array<bool, kMarkerConnections> flags{};
            ReadListLines(file, n, taken, [&](int k) { flags[static_cast<size_t>(k)] = ReadBool(file); });
            // Export flags count only under source 0 and skip the per-source test; the averaged
            // centre-of-gravity flags go to the current source if the reader lets per-source
            // settings through.
            const bool apply = l->exportFlags ? source == 0 && !reader.IsCheckOnly()
                                              : reader.ShouldApply(SettingsScope::PerSource);
            const int owner = l->exportFlags ? 0 : source;
            SourceEngine* e = apply ? host.GetEngine(owner) : nullptr;
            if (e == nullptr) return;
            // The values are already in memory, so the engine is locked only while the flags are
            // set and not during file reading.
            auto lock = LockEngine(host, owner);
            for (int k = 0; k < taken; ++k) SetFlag(*e, *l, k, flags[static_cast<size_t>(k)]);
            return;
        }
        const std::optional<Form> f = FormOf(number);
        if (!f) return;
        Connection c;
        if (f->id) c.id = ReadInt(file);
        if (f->name) {
            std::string name;
            ReadText(file, name);
            c.name = name;
        }
        // Text counts points from 1 and the lists from 0: a written 1 becomes 0, and a written 0
        // becomes -1, the value of an unset point.
        c.first = ReadInt(file) - 1;
        c.second = ReadInt(file) - 1;
        ReadByteTriple(file, c.colour[0], c.colour[1], c.colour[2]);
        // 3D connections have no source; the others go to the current source.
        const bool apply = f->list == ListKind::ThreeD ? !reader.IsCheckOnly() : reader.ShouldApply(SettingsScope::PerItem);
        CMrkConnect* list = apply ? ListOf(host, source, f->list) : nullptr;
        if (list == nullptr) return;
        // The 3D list is not part of an engine, so it is filled without an engine lock.
        if (f->list == ListKind::ThreeD) {
            Append(*list, c);
            return;
        }
        auto lock = LockEngine(host, source);
        Append(*list, c);
    }

private:
    ConnectionRecords& r_;
};

class ConnectionRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(ConnectionRecords& r) : r_(r) {}

    // Passes item -1, which the connection branch rejects, so 1062 and 1063 produce output only
    // through WriteItem with a real item; the flag blocks ignore the item.
    void Write(std::FILE* file, int number, int source) override { WriteItem(file, number, source, -1, -1); }

    // Every branch makes its checks before the tag line, so a missing engine or item leaves
    // nothing in the file instead of a tag without values.
    void WriteItem(std::FILE* file, int number, int source, int item, int) override {
        using namespace settings_text;
        SettingsRecordsHost& host = r_.host_;
        if (number == 1034) {
            const SourceEngine* e = host.GetEngine(0);
            if (e == nullptr) return;
            WriteTagLine(file, number);
            WriteInt(file, e->GetSendBodyCGToMMF() ? 1 : 0, keys::kSendBodyCGToMMF);
            WriteInt(file, e->GetSendMotionMeasureToMMF() ? 1 : 0, keys::kSendMotionToMMF);
        } else if (const std::optional<FlagList> l = FlagListOf(number)) {
            // Export flags are taken from source 0's engine whichever source is asked for,
            // matching the reader, which accepts them only under source 0.
            const SourceEngine* e = host.GetEngine(l->exportFlags ? 0 : source);
            if (e == nullptr) return;
            WriteTagLine(file, number);
            // The count line holds the full list size, 3 or 12, and as many flag lines follow; the
            // text reader takes its number of lines from it.
            WriteInt(file, l->max, l->led ? kMaxNumLED : record_fields::kMaxNumMarkersLine);
            for (int k = 0; k < l->max; ++k) WriteInt(file, GetFlag(*e, *l, k) ? 1 : 0, FlagComment(number, k).c_str());
        } else if (number == 1063 || number == 1062) {
            const bool led = number == 1063;
            const CMrkConnect* list = ListOf(host, source, led ? ListKind::LED : ListKind::Marker);
            if (list == nullptr || item < 0 || item >= list->GetCount()) return;
            // Both numbers count from 1: source 0 with item 2 gives "//LED Connection 1.3", and
            // the lines below extend that title, as in "//LED Connection 1.3 name".
            const std::string title =
                record_fields::Numbered(led ? "//LED Connection %d.%d" : "//Mrk Connection %d.%d", source + 1, item + 1);
            WriteTagLine(file, number, title);
            WriteInt(file, list->GetId(item), (title + " Index").c_str());
            WriteWord(file, list->GetName(item), (title + " name").c_str());
            // Undoes the subtraction of the text reader, so point 0 is written as 1.
            WriteInt(file, list->GetFirstPoint(item) + 1, (title + (led ? " LED 1" : " Mrk 1")).c_str());
            WriteInt(file, list->GetSecondPoint(item) + 1, (title + (led ? " LED 2" : " Mrk 2")).c_str());
            const Rgb c = ColourOf(*list, item);
            WriteColour(file, c[0], c[1], c[2], (title + " color").c_str());
        } else {
            return;
        }
        std::fflush(file);
    }

private:
    ConnectionRecords& r_;
};

// One reader and one writer object serve all their numbers. The connection forms without a name,
// the 3D forms and 1075 are registered for reading only, so connections are written in the form
// with id and name.
void ConnectionRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    auto readers = std::make_shared<TextReaders>(*this);
    for (int n : {1020, 1021, 1032, 1033, 1034, 1046, 1049, 1050, 1051, 1052, 1053, 1062, 1063, 1075})
        reader.RegisterBlockReader(n, readers);
    auto writers = std::make_shared<TextWriters>(*this);
    for (int n : {1020, 1021, 1032, 1033, 1034, 1062, 1063}) writer.RegisterBlockWriter(n, writers);
}

// ------------------------------------------------------------------ binary form

class ConnectionRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(ConnectionRecords& r) : r_(r) {}

    // Apart from 10075, each block starts with its source as a 32-bit number, and the offsets used
    // below count from the start of the block, that field included.
    void Apply(SettingsBinaryReader& reader, const BinaryBlock& block) override {
        SettingsRecordsHost& host = r_.host_;
        const ByteView v = block.View();
        // Has to be tested before the source is read, because byte 0 of this block is the flag
        // itself.
        if (block.id == 10075) {
            r_.options_.SetComputeWhenArmed(v.U8(0) != 0);
            return;
        }
        const int source = v.I32(0);
        if (block.id == 10062 || block.id == 10063) {
            CMrkConnect* list = ListOf(host, source, block.id == 10063 ? ListKind::LED : ListKind::Marker);
            if (list == nullptr) return;
            Connection c;
            // Bytes 4 to 7 hold the item number, which is not used: a connection's place in the
            // list follows from the order in which the blocks arrive.
            c.id = v.I32(8);
            c.name = record_fields::GetName(v, 12, kNameField);
            c.first = v.I32(64);
            c.second = v.I32(68);
            c.colour = {v.U8(72), v.U8(73), v.U8(74)};
            auto lock = LockEngine(host, source);
            Append(*list, c);
            return;
        }
        // The export flags are the program's: only source 0's blocks count, for source 0's engine.
        if (block.id == 10034) {
            SourceEngine* e = source == 0 ? host.GetEngine(0) : nullptr;
            if (e == nullptr) return;
            auto lock = LockEngine(host, 0);
            e->SetSendBodyCGToMMF(v.U8(4) != 0);
            e->SetSendMotionMeasureToMMF(v.U8(5) != 0);
            return;
        }
        // Brings the binary id back to the number the table knows, for example 10033 to 1033.
        // Export flag blocks of sources other than 0 are dropped.
        const std::optional<FlagList> l = FlagListOf(block.id - 9000);
        if (!l || (l->exportFlags && source != 0)) return;
        SourceEngine* e = host.GetEngine(source);
        if (e == nullptr) return;
        auto lock = LockEngine(host, source);
        // The stored count is at byte 4 and the flags start at byte 8. The reader's LED or marker
        // count limits them too, so a block with 12 marker flags read with a marker count of 5
        // sets only the first five.
        ApplyFlagBytes(*e, *l, v, 8, v.I32(4), l->led ? reader.GetLEDCount() : reader.GetMarkerCount());
    }

private:
    ConnectionRecords& r_;
};

class ConnectionRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(ConnectionRecords& r) : r_(r) {}

    // Lays out the fields in the order the binary reader expects. An empty result means there is
    // nothing to store: no engine or list, an item out of range or an unknown id.
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t source, int32_t item, int32_t) override {
        SettingsRecordsHost& host = r_.host_;
        ByteWriter w;
        if (id == 10075) {
            w.U8(r_.options_.GetComputeWhenArmed() ? 1 : 0);
            return w.Take();
        }
        if (id == 10062 || id == 10063) {
            const CMrkConnect* list = ListOf(host, source, id == 10063 ? ListKind::LED : ListKind::Marker);
            if (list == nullptr || item < 0 || item >= list->GetCount()) return std::nullopt;
            w.I32(source);
            w.I32(item);
            w.I32(list->GetId(item));
            record_fields::PutName(w, list->GetName(item), kNameField);
            // Points are stored as the list holds them, from 0, unlike in the text form.
            w.I32(list->GetFirstPoint(item));
            w.I32(list->GetSecondPoint(item));
            for (uint8_t x : ColourOf(*list, item)) w.U8(x);
            // Fills the byte after the three colour bytes; with the name ending at byte 64 the
            // block comes to 76 bytes.
            w.Zeros(1);
            return w.Take();
        }
        if (id == 10034) {
            const SourceEngine* e = host.GetEngine(0);
            if (e == nullptr) return std::nullopt;
            // Writes source 0 whatever source was asked for, since the reader ignores this block
            // under any other.
            w.I32(0);
            w.U8(e->GetSendBodyCGToMMF() ? 1 : 0);
            w.U8(e->GetSendMotionMeasureToMMF() ? 1 : 0);
            // Four bytes of source, two flags and these two zeros make 8 bytes.
            w.Zeros(2);
            return w.Take();
        }
        const std::optional<FlagList> l = FlagListOf(id - 9000);
        if (!l) return std::nullopt;
        const int owner = l->exportFlags ? 0 : source;
        const SourceEngine* e = host.GetEngine(owner);
        if (e == nullptr) return std::nullopt;
        // The owner is stored rather than the requested source; an export list stored under source
        // 1 would be skipped on reading. A marker list takes 4 + 4 + 12 = 20 bytes.
        w.I32(owner);
        w.I32(l->max);
        for (int k = 0; k < l->max; ++k) w.U8(GetFlag(*e, *l, k) ? 1 : 0);
        return w.Take();
    }

private:
    ConnectionRecords& r_;
};

// Each id gets both a reader and a writer, so a block added here needs a branch in Apply and in
// BuildStruct.
void ConnectionRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    for (uint16_t id : {10020, 10021, 10032, 10033, 10034, 10062, 10063, 10075}) {
        reader.RegisterBlockReader(id, readers);
        writer.RegisterBlockWriter(id, writers);
    }
}

// ------------------------------------------------------------------ record set

class ConnectionRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(ConnectionRecords& r) : r_(r) {}

    // Handles the flag records; connection records are written by WriteLEDConnections and
    // WriteMarkerConnections, which put out a whole list at once.
    void Write(SettingsMemFile& file, int id, int source) override {
        SettingsRecordsHost& host = r_.host_;
        if (id == 1034) {
            const SourceEngine* e = host.GetEngine(0);
            if (e == nullptr) return;
            ByteWriter w;
            // No source precedes the flags here, so they are at bytes 0 and 1, where
            // ApplyBodyExportFlags reads them, and not at 4 and 5 as in the binary block.
            w.U8(e->GetSendBodyCGToMMF() ? 1 : 0);
            w.U8(e->GetSendMotionMeasureToMMF() ? 1 : 0);
            WriteFixedRecord(file, id, w.Take());
            return;
        }
        const std::optional<FlagList> l = FlagListOf(id);
        if (!l) return;
        const SourceEngine* e = host.GetEngine(l->exportFlags ? 0 : source);
        // The record is made for max items and must have exactly one part, which is then filled
        // with one byte per flag. The appliers make the same test for a single part before they
        // read it.
        std::unique_ptr<SettingsRecord> rec = SettingsRecord::MakeVariable(id, l->max);
        if (e == nullptr || !rec || rec->PartCount() != 1) return;
        ByteWriter w;
        for (int k = 0; k < l->max; ++k) w.U8(GetFlag(*e, *l, k) ? 1 : 0);
        rec->Part(0) = w.Take();
        rec->Write(file);
    }

private:
    ConnectionRecords& r_;
};

void ConnectionRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    for (int id : {1020, 1021, 1032, 1033, 1034}) writer.RegisterWriter(id, writers);
}

namespace {

// Writes one record per connection, in list order. The fields must match what FromPayload expects
// of a form with id and name, so the id passed in has to be 1062 or 1063; an empty list writes no
// record.
void WriteConnectionRecords(SettingsMemFile& file, const CMrkConnect* list, int id) {
    if (list == nullptr) return;
    for (int p = 0; p < list->GetCount(); ++p) {
        ByteWriter w;
        w.I32(list->GetId(p));
        record_fields::PutName(w, list->GetName(p), kNameField);
        w.I32(list->GetFirstPoint(p));
        w.I32(list->GetSecondPoint(p));
        for (uint8_t x : ColourOf(*list, p)) w.U8(x);
        WriteFixedRecord(file, id, w.Take());
    }
}

// Appends one connection per record of the first of the numbers the set holds; false when it holds
// none of them.
bool ApplyConnectionRecords(CMrkConnect& list, const SettingsRecordSet& set, std::initializer_list<int> numbers,
                            SettingsRecordsHost* lockHost, int source) {
    // The order of the numbers is their priority, and only one kind is used: if a set holds both
    // 1050 and 1063 records, the LED list gets those of 1050 and the others are ignored, which
    // avoids adding connections twice.
    for (int id : numbers) {
        const int n = set.GetCount(id);
        if (n == 0) continue;
        // The result is used without a test, so each number passed in must be one that FormOf
        // knows.
        const Form f = *FormOf(id);
        for (int k = 0; k < n; ++k) {
            const Connection c = FromPayload(set.GetRecord(id, k)->PayloadView(), f);
            // A null lockHost marks a list outside any engine. Otherwise the lock is taken anew
            // for each connection and released between them, so the list can be seen partly
            // filled.
            if (lockHost != nullptr) {
                auto lock = LockEngine(*lockHost, source);
                Append(list, c);
            } else {
                Append(list, c);
            }
        }
        return true;
    }
    return false;
}

} // namespace

// Writes nothing when the source has no engine, because the list is then null.
void ConnectionRecords::WriteLEDConnections(SettingsMemFile& file, int source) {
    WriteConnectionRecords(file, ListOf(host_, source, ListKind::LED), 1063);
}

void ConnectionRecords::WriteMarkerConnections(SettingsMemFile& file, int source) {
    WriteConnectionRecords(file, ListOf(host_, source, ListKind::Marker), 1062);
}

// Applies the averaged centre-of-gravity choice for LEDs. The reader's ledsPerAnimal limits it: a
// record of 3 flags with 2 LEDs per animal sets the first two and leaves the third as it was.
void ConnectionRecords::ApplyAvCGLEDSelection(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* r = Single(set, 1020);
    SourceEngine* e = host_.GetEngine(source);
    if (r == nullptr || e == nullptr || r->PartCount() != 1) return;
    auto lock = LockEngine(host_, source);
    ApplyFlagBytes(*e, *FlagListOf(1020), ByteView(r->Part(0)), 0, r->Count(), reader.ledsPerAnimal);
}

// Works as for the LEDs, but is limited by the reader's colourMarkers, with at most 12 flags.
void ConnectionRecords::ApplyAvCGMarkerSelection(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* r = Single(set, 1021);
    SourceEngine* e = host_.GetEngine(source);
    if (r == nullptr || e == nullptr || r->PartCount() != 1) return;
    auto lock = LockEngine(host_, source);
    ApplyFlagBytes(*e, *FlagListOf(1021), ByteView(r->Part(0)), 0, r->Count(), reader.colourMarkers);
}

// These flags are kept by source 0's engine, so a call for another source changes nothing.
void ConnectionRecords::ApplyBodyExportFlags(SettingsRecordReader&, int source, const SettingsRecordSet& set) {
    const SettingsRecord* r = Single(set, 1034);
    SourceEngine* e = source == 0 ? host_.GetEngine(0) : nullptr;
    if (r == nullptr || e == nullptr) return;
    const ByteView v = r->PayloadView();
    auto lock = LockEngine(host_, 0);
    e->SetSendBodyCGToMMF(v.U8(0) != 0);
    e->SetSendMotionMeasureToMMF(v.U8(1) != 0);
}

// Combines the source 0 rule of the body flags with the ledsPerAnimal limit of the LED selection.
void ConnectionRecords::ApplyLEDExportFlags(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* r = Single(set, 1032);
    SourceEngine* e = source == 0 ? host_.GetEngine(0) : nullptr;
    if (r == nullptr || e == nullptr || r->PartCount() != 1) return;
    auto lock = LockEngine(host_, 0);
    ApplyFlagBytes(*e, *FlagListOf(1032), ByteView(r->Part(0)), 0, r->Count(), reader.ledsPerAnimal);
}

// The marker counterpart, limited by colourMarkers; the flags start at byte 0 of the record's
// single part, as no source or count is stored in it.
void ConnectionRecords::ApplyMarkerExportFlags(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    const SettingsRecord* r = Single(set, 1033);
    SourceEngine* e = source == 0 ? host_.GetEngine(0) : nullptr;
    if (r == nullptr || e == nullptr || r->PartCount() != 1) return;
    auto lock = LockEngine(host_, 0);
    ApplyFlagBytes(*e, *FlagListOf(1033), ByteView(r->Part(0)), 0, r->Count(), reader.colourMarkers);
}

// Tries the form without id and name first, then the one with an id, then the full one; the first
// that is present supplies all the connections.
void ConnectionRecords::ApplyLEDConnections(SettingsRecordReader&, int source, const SettingsRecordSet& set) {
    if (CMrkConnect* list = ListOf(host_, source, ListKind::LED))
        ApplyConnectionRecords(*list, set, {1050, 1053, 1063}, &host_, source);
}

void ConnectionRecords::ApplyMarkerConnections(SettingsRecordReader&, int source, const SettingsRecordSet& set) {
    if (CMrkConnect* list = ListOf(host_, source, ListKind::Marker))
        ApplyConnectionRecords(*list, set, {1049, 1052, 1062}, &host_, source);
}

// True means that records were found and appended; false means that there is no 3D list or that
// the set holds neither number. The source of -1 is never looked up, since neither the 3D list nor
// the lock-free path needs one.
bool ConnectionRecords::ApplyOlder3DConnections(const SettingsRecordSet& set) {
    CMrkConnect* list = ListOf(host_, -1, ListKind::ThreeD);
    return list != nullptr && ApplyConnectionRecords(*list, set, {1046, 1051}, nullptr, -1);
}

} // namespace kst
