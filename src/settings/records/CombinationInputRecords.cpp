/*
 * Carries event combinations and input events between the live event objects and three stored
 * forms: text, binary and record set. Whatever the form, a reader decodes a combination into a
 * StoredCombination and ends in AddCombination, and an input event ends in AddInputEvent; both
 * append a new object and then fill it in. On the way out StoredOf takes the values from the live
 * combination and each writer lays them down in its own order and widths. Reader and writer of a
 * form agree by position alone, so a change to one needs the same change in the other. The older
 * combination numbers are read but not written.
 */
#include "settings/records/CombinationInputRecords.h"

#include <algorithm>

#include "events/GlobalEvents.h"
#include "events/SourceEventSet.h"
#include "foundation/SettingsLineReaders.h"
#include "platform/CLocale.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/RecordFields.h"

namespace kst {

using record_fields::GetName;
using record_fields::LockEngine;
using record_fields::OneBased;
using record_fields::PutName;
using record_fields::WriteFixedRecord;

namespace {

// Red goes into the lowest byte: {255, 128, 0} gives 255 + 128 * 256 = 33023. Each byte is widened
// before its shift so that the arithmetic stays unsigned. UnpackColour must mirror this order.
uint32_t PackColour(const uint8_t rgb[3]) {
    return static_cast<uint32_t>(rgb[0]) | (static_cast<uint32_t>(rgb[1]) << 8) | (static_cast<uint32_t>(rgb[2]) << 16);
}

// The narrowing casts keep just the low byte of each shift, so whatever sits in bits 24 to 31 is
// dropped.
void UnpackColour(uint32_t c, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(c);
    rgb[1] = static_cast<uint8_t>(c >> 8);
    rgb[2] = static_cast<uint8_t>(c >> 16);
}

// The operand types a stored reference may carry, with -1 for none. AddCombination turns any other
// number into -1, so a damaged type cannot reach the code that links operands.
bool IsStoredType(int t) { return t == -1 || t == kKindTrackingEvent || t == kKindGlobalComb || t == kKindSourceComb; }

// Leaves hasTypes at its default of true, because a live combination is always written in a
// current form, with operand types. The operand pointers are not carried over; the references
// stand for them.
StoredCombination StoredOf(const KST_EventComb& c) {
    StoredCombination v;
    v.id = c.id;
    v.name = c.name;
    UnpackColour(c.color, v.rgb);
    v.animation = c.animation != 0;
    v.operation = c.operation;
    v.ref1 = c.ref1;
    v.ref2 = c.ref2;
    v.outputLine = c.outputLine;
    v.signalType = c.signalType;
    v.pulseDuration = c.pulseDuration;
    return v;
}

// Twelve bytes in the order index, source, type. GetRef reads the same three at offsets 0, 4 and
// 8.
void PutRef(ByteWriter& w, const CombOperandRef& r) {
    w.I32(r.index);
    w.I32(r.source);
    w.I32(r.type);
}

CombOperandRef GetRef(ByteView v, size_t at) { return {v.I32(at), v.I32(at + 4), v.I32(at + 8)}; }

} // namespace

CombinationInputRecords::CombinationInputRecords(SettingsRecordsHost& host, GlobalEvents& global)
    : host_(host), global_(global) {}

// Derives the operand types that the older forms lack from the view number. A negative view means
// a combination of the same owner, a view below the active source count means a tracking event of
// that source. With owner 2, n 3 and view -1 the reference becomes {3, 2, kKindSourceComb}; with
// owner -1 it becomes {3, -1, kKindGlobalComb}.
void CombinationInputRecords::LinkOlderOperands(KST_EventComb& comb, int owner, int n1, int view1, int n2, int view2) {
    const int active = host_.GetActiveSourceCount();
    auto link = [&](int n, int view, CombOperandRef& ref, KST_TrackEventBasic*& operand) {
        // Cleared first, so that a negative number or a view at or beyond the active source count
        // leaves a default reference and no operand instead of what creation put there.
        ref = CombOperandRef{};
        operand = nullptr;
        if (n < 0) return;
        if (view < 0) {
            if (owner < 0) {
                ref = {n, view, kKindGlobalComb};
                operand = global_.GetCombination(n);
            } else {
                // The owner replaces the stored negative view, since a source combination has to
                // name its source. The reference is kept even when the lookup finds nothing; just
                // the operand is then null.
                ref = {n, owner, kKindSourceComb};
                SourceEventSet* set = host_.GetEventSet(owner);
                operand = set != nullptr ? set->GetCombination(n) : nullptr;
            }
        } else if (view < active) {
            // The event's own source is kept as its source, so that relinking finds the same event.
            ref = {n, view, kKindTrackingEvent};
            SourceEventSet* set = host_.GetEventSet(view);
            operand = set != nullptr ? set->GetEvent(n) : nullptr;
        }
    };
    link(n1, view1, comb.ref1, comb.operand1);
    link(n2, view2, comb.ref2, comb.operand2);
}

// The one way in for combinations of all three forms. The object is created first, since the
// output line is assigned by its index; a missing event set, a refused creation or a failed lookup
// ends in -1 before any field is set.
int CombinationInputRecords::AddCombination(int source, const StoredCombination& v, Names names, MissingOutputs outputs) {
    const bool isGlobal = source < 0;
    SourceEventSet* set = isGlobal ? nullptr : host_.GetEventSet(source);
    if (!isGlobal && set == nullptr) return -1;
    const int i = isGlobal ? global_.AddGlobalEventComb() : set->AddSourceEventComb();
    if (i < 0) return -1;
    KST_EventComb* c = isGlobal ? global_.GetCombination(i) : set->GetCombination(i);
    if (c == nullptr) return -1;
    c->id = v.id;
    // A source combination's short name carries the one-based source number: source 1 gives "EC2."
    // followed by the one-based id. With KeepCreated the name given at creation stays.
    if (names == Names::FromStoredId)
        c->shortName = isGlobal ? "EC" + OneBased(v.id) : "EC" + std::to_string(source + 1) + "." + OneBased(v.id);
    c->name = v.name;
    c->color = PackColour(v.rgb);
    c->animation = v.animation ? 1 : 0;
    // A value outside 0 to 3 is skipped, not clamped, so the combination keeps the operation it
    // was created with. The signal type below is treated alike, with the range 0 to 2.
    if (v.operation >= 0 && v.operation <= 3) c->operation = v.operation;
    // With types present just the references are stored, as they may name a combination that has
    // not been added yet. Without types LinkOlderOperands also sets the operand pointers.
    if (v.hasTypes) {
        c->ref1 = {v.ref1.index, v.ref1.source, IsStoredType(v.ref1.type) ? v.ref1.type : -1};
        c->ref2 = {v.ref2.index, v.ref2.source, IsStoredType(v.ref2.type) ? v.ref2.type : -1};
    } else {
        LinkOlderOperands(*c, source, v.ref1.index, v.ref1.source, v.ref2.index, v.ref2.source);
    }
    const int n = v.outputLine;
    const bool hardware = host_.AreDigitalOutputsAvailable();
    // With hardware the line is assigned through the owning object, not written into the field
    // directly. Without it, KeepNumber stores the bare number and TakeBack leaves the line as
    // creation set it. A negative line changes nothing in either case.
    if (n >= 0 && hardware) {
        if (isGlobal)
            global_.SetGlobalCombOutputLine(false, i, n);
        else
            set->AssignEventOutputLine(i, n, kKindSourceComb);
    } else if (n >= 0 && outputs == MissingOutputs::KeepNumber) {
        c->outputLine = n; // kept for a start with hardware; the line stays free
    }
    if (v.signalType >= 0 && v.signalType <= 2) c->signalType = v.signalType;
    c->pulseDuration = v.pulseDuration;
    return i;
}

// The counterpart of AddCombination for input events, which are global and so need no source.
// Gives the new index, or -1 when the created event cannot be fetched.
int CombinationInputRecords::AddInputEvent(int id, const std::string& name, const uint8_t rgb[3], uint8_t flag, int line,
                                           Names names, MissingOutputs outputs) {
    const int i = global_.AddInputEvent();
    KST_InputEvent* e = global_.GetInputEvent(i);
    if (e == nullptr) return -1;
    e->id = id;
    if (names == Names::FromStoredId) e->shortName = "IE" + OneBased(id);
    e->name = name;
    e->color = PackColour(rgb);
    e->animation = flag;
    // The same choice as for output lines: assigned through global_ when the digital outputs are
    // available, else kept as a plain number or ignored, depending on outputs.
    if (line >= 0 && host_.AreDigitalOutputsAvailable())
        global_.SetInputEventLine(i, line);
    else if (line >= 0 && outputs == MissingOutputs::KeepNumber)
        e->inputLine = line;
    return i;
}

// ------------------------------------------------------------------ text form

class CombinationInputRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(CombinationInputRecords& r) : r_(r) {}

    // Reads the whole block before deciding whether to use it. The fields have no length in front
    // of them, so returning early would leave the file position inside the block and the next read
    // would start on the wrong line.
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        const int active = r_.host_.GetActiveSourceCount();
        const int current = reader.GetCurrentSource();
        // Nothing is applied during a check-only pass or while the reader's current source is not
        // active. This holds for global combinations and input events as well, although they
        // belong to no source.
        const bool currentActive = !reader.IsCheckOnly() && current >= 0 && current < active;
        if (number == 1086) {
            const int id = ReadInt(file);
            std::string name;
            ReadText(file, name);
            uint8_t rgb[3];
            ReadByteTriple(file, rgb[0], rgb[1], rgb[2]);
            const uint8_t flag = ReadBool(file) ? 1 : 0;
            const int line = ReadInt(file);
            if (currentActive) r_.AddInputEvent(id, name, rgb, flag, line, Names::KeepCreated, MissingOutputs::KeepNumber);
            return;
        }
        const bool ofSource = number == 1097 || number == 1084;
        const bool older = number == 1035 || number == 1084;
        // Just the source forms start with a source number. For the global ones -1 is passed on,
        // which AddCombination takes as global.
        const int source = ofSource ? ReadInt(file) : -1;
        StoredCombination v;
        v.hasTypes = !older;
        v.id = ReadInt(file);
        ReadText(file, v.name);
        ReadByteTriple(file, v.rgb[0], v.rgb[1], v.rgb[2]);
        v.animation = ReadBool(file);
        v.operation = ReadInt(file);
        // The loop runs over pointers so that both operands are read in file order, first ref1,
        // then ref2. An older block has two numbers per operand, a current one three; reading the
        // wrong count would shift every later field.
        for (CombOperandRef* ref : {&v.ref1, &v.ref2}) {
            ref->index = ReadInt(file);
            ref->source = ReadInt(file);
            if (!older) ref->type = ReadInt(file);
        }
        v.outputLine = ReadInt(file);
        v.signalType = ReadInt(file);
        v.pulseDuration = ReadDouble(file);
        // The stored source is checked separately from the current one, because a block may name a
        // source that is not active in this session. Such a combination is dropped after it has
        // been read.
        if (!currentActive || (ofSource && (source < 0 || source >= active))) return;
        // Text global combinations keep the short name of their creation; those of a source are
        // named from the stored id in every form.
        r_.AddCombination(source, v, ofSource ? Names::FromStoredId : Names::KeepCreated, MissingOutputs::KeepNumber);
    }

private:
    CombinationInputRecords& r_;
};

class CombinationInputRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(CombinationInputRecords& r) : r_(r) {}

    // Writes all combinations of one owner. A source without an event set produces no output, not
    // even a tag line.
    void Write(std::FILE* file, int number, int source) override {
        if (number == 1098) {
            for (const auto& c : r_.global_.Combinations()) WriteComb(file, *c, -1);
        } else if (SourceEventSet* set = r_.host_.GetEventSet(source); set != nullptr) {
            for (const auto& c : set->Combinations()) WriteComb(file, *c, source);
        }
    }

    // Writes a single combination by its index; a negative item stands for the whole list. An
    // index that finds no combination writes nothing.
    void WriteItem(std::FILE* file, int number, int source, int item, int) override {
        if (item < 0) return Write(file, number, source);
        if (number == 1098) {
            if (const KST_EventComb* c = r_.global_.GetCombination(item); c != nullptr) WriteComb(file, *c, -1);
        } else if (SourceEventSet* set = r_.host_.GetEventSet(source); set != nullptr) {
            if (const KST_EventComb* c = set->GetCombination(item); c != nullptr) WriteComb(file, *c, source);
        }
    }

private:
    // The order of these lines is the order in which TextReaders::Read takes them. The source line
    // is present just under tag 1097, matching the extra number read there.
    void WriteComb(std::FILE* file, const KST_EventComb& comb, int source) {
        using namespace settings_text;
        const StoredCombination v = StoredOf(comb);
        // The label is returned as a string by value; its c_str() stays valid until the end of the
        // call it is passed to, so it must not be kept in a pointer beyond that.
        auto c = [&](const char* key) { return "//Comb " + comb.shortName + key; };
        auto e = [&](const char* key) { return "//Event " + comb.shortName + key; };
        WriteTagLine(file, source < 0 ? 1098 : 1097);
        if (source >= 0) WriteInt(file, source, c(" View N").c_str());
        WriteInt(file, v.id, c(" index").c_str());
        WriteWord(file, v.name, c(" name").c_str());
        WriteColour(file, v.rgb[0], v.rgb[1], v.rgb[2], c(" color").c_str());
        WriteInt(file, v.animation ? 1 : 0, c(" animation").c_str());
        WriteInt(file, v.operation, c(" operation").c_str());
        WriteInt(file, v.ref1.index, c(" Ev1 N").c_str());
        WriteInt(file, v.ref1.source, c(" Ev1 View N").c_str());
        WriteInt(file, v.ref1.type, c(" Ev1 Type").c_str());
        WriteInt(file, v.ref2.index, c(" Ev2 N").c_str());
        WriteInt(file, v.ref2.source, c(" Ev2 View N").c_str());
        WriteInt(file, v.ref2.type, c(" Ev2 Type").c_str());
        WriteInt(file, v.outputLine, c(" bit number").c_str());
        WriteInt(file, v.signalType, e(" signal type").c_str());
        WriteFloat(file, v.pulseDuration, e(" pulse duration").c_str());
    }

    CombinationInputRecords& r_;
};

// One reader object serves all its numbers and tells them apart by the number it is handed. It
// holds a reference to this object, which therefore has to outlive any use of the reader and
// writer; the other two Register overloads work the same way.
void CombinationInputRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    auto readers = std::make_shared<TextReaders>(*this);
    for (int n : {1035, 1084, 1086, 1097, 1098}) reader.RegisterBlockReader(n, readers);
    auto writers = std::make_shared<TextWriters>(*this);
    for (int n : {1097, 1098}) writer.RegisterBlockWriter(n, writers);
}

// ------------------------------------------------------------------ binary form

class CombinationInputRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(CombinationInputRecords& r) : r_(r) {}

    // Works on fixed byte offsets. The index at offset 4 of a combination, and at offset 0 of an
    // input event, is not used: the object is appended and gets whatever index is next.
    void Apply(SettingsBinaryReader&, const BinaryBlock& block) override {
        const ByteView v = block.View();
        if (block.id == 10086) {
            uint8_t rgb[3] = {v.U8(64), v.U8(65), v.U8(66)};
            // Input lines come back as the text form brings them (see the combinations below).
            r_.AddInputEvent(v.I32(4), GetName(v, 8, kBinaryNameField), rgb, v.U8(67), v.I32(60), Names::FromStoredId,
                             MissingOutputs::KeepNumber);
            return;
        }
        const bool ofSource = block.id == 10100 || block.id == 10084;
        const bool older = block.id == 10035 || block.id == 10084;
        StoredCombination c;
        c.hasTypes = !older;
        c.id = v.I32(8);
        c.name = GetName(v, 12, kBinaryNameField);
        c.operation = v.I32(64);
        // The colour sits at 104 in the current layout: operands of 12 bytes from 68 and 80, then
        // line, signal type and pulse at 92, 96 and 100. The older layout has 8-byte operands and
        // its colour at 96.
        size_t colour = 104;
        if (older) {
            // Types are set to -1 and LinkOlderOperands works them out later. Output line, signal
            // type and pulse are not taken from an older block, so they stay at the
            // StoredCombination defaults of -1, 0 and 1.0.
            c.ref1 = {v.I32(68), v.I32(72), -1};
            c.ref2 = {v.I32(76), v.I32(80), -1};
            colour = 96;
        } else {
            c.ref1 = GetRef(v, 68);
            c.ref2 = GetRef(v, 80);
            // A start from an overlay must not silently lose the digital outputs of its
            // combinations: the line, signal type and pulse come back as in the text form.
            c.outputLine = v.I32(92);
            c.signalType = v.I32(96);
            c.pulseDuration = v.F32(100);
        }
        for (int k = 0; k < 3; ++k) c.rgb[k] = v.U8(colour + static_cast<size_t>(k));
        c.animation = v.U8(colour + 3) != 0;
        // The first field counts just for source blocks. Global blocks have 0 there, which would
        // otherwise be taken for the first source.
        r_.AddCombination(ofSource ? v.I32(0) : -1, c, Names::FromStoredId, MissingOutputs::KeepNumber);
    }

private:
    CombinationInputRecords& r_;
};

class CombinationInputRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(CombinationInputRecords& r) : r_(r) {}

    // Here a is the source and b the index within its list; for global combinations and input
    // events a is ignored. An object that cannot be found gives nullopt instead of an empty
    // struct.
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t a, int32_t b, int32_t) override {
        ByteWriter w;
        if (id == 10086) {
            const KST_InputEvent* e = r_.global_.GetInputEvent(b);
            if (e == nullptr) return std::nullopt;
            uint8_t rgb[3];
            UnpackColour(e->color, rgb);
            // Index, id, a 52-byte name and the line fill 4 + 4 + 52 + 4 = 64 bytes, which puts
            // the colour at 64 and the flag at 67, where the reader looks for them.
            w.I32(b);
            w.I32(e->id);
            PutName(w, e->name, kBinaryNameField);
            w.I32(e->inputLine);
            for (uint8_t x : rgb) w.U8(x);
            w.U8(e->animation);
            return w.Take();
        }
        const KST_EventComb* comb = nullptr;
        if (id == 10101) {
            comb = r_.global_.GetCombination(b);
        } else if (SourceEventSet* set = r_.host_.GetEventSet(a); set != nullptr) {
            comb = set->GetCombination(b);
        }
        if (comb == nullptr) return std::nullopt;
        const StoredCombination v = StoredOf(*comb);
        w.I32(id == 10101 ? 0 : a);
        w.I32(b);
        w.I32(v.id);
        PutName(w, v.name, kBinaryNameField);
        w.I32(v.operation);
        PutRef(w, v.ref1);
        PutRef(w, v.ref2);
        w.I32(v.outputLine);
        w.I32(v.signalType);
        // Stored with single precision, so a duration such as 0.1 comes back slightly changed. The
        // text form writes and reads it as a number in text instead.
        w.F32(static_cast<float>(v.pulseDuration));
        for (uint8_t x : v.rgb) w.U8(x);
        w.U8(v.animation ? 1 : 0);
        return w.Take();
    }

private:
    CombinationInputRecords& r_;
};

void CombinationInputRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    for (uint16_t id : {10035, 10084, 10086, 10100, 10101}) reader.RegisterBlockReader(id, readers);
    for (uint16_t id : {10086, 10100, 10101}) writer.RegisterBlockWriter(id, writers);
}

// ------------------------------------------------------------------ record set

class CombinationInputRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(CombinationInputRecords& r) : r_(r) {}

    // Writes one record per object, so a list of five combinations becomes five records of the
    // same id, and an empty list writes none.
    void Write(SettingsMemFile& file, int id, int source) override {
        if (id == 1086) {
            for (const auto& e : r_.global_.InputEvents()) {
                ByteWriter w;
                uint8_t rgb[3];
                UnpackColour(e->color, rgb);
                w.I32(e->id);
                PutName(w, e->name, kRecordNameField);
                for (uint8_t x : rgb) w.U8(x);
                w.U8(e->animation);
                // Fills bytes 58 and 59 so that the line starts at 60, on a four-byte boundary,
                // after the 50-byte name, three colour bytes and the flag.
                w.Zeros(2);
                w.I32(e->inputLine);
                WriteFixedRecord(file, 1086, w.Take());
            }
            return;
        }
        SourceEventSet* set = id == 1097 ? r_.host_.GetEventSet(source) : nullptr;
        if (id == 1097 && set == nullptr) return;
        // For 1098 set is null, but the conditional then does not evaluate its second branch. For
        // 1097 the return above has already ruled out null.
        const auto& list = id == 1098 ? r_.global_.Combinations() : set->Combinations();
        for (const auto& comb : list) {
            const StoredCombination v = StoredOf(*comb);
            ByteWriter w;
            // The source number is not recorded; ApplySourceCombinations supplies it from its own
            // argument. The field still has to be written, as the reader starts these records at
            // offset 4.
            if (id == 1097) w.I32(0);
            w.I32(v.id);
            PutName(w, v.name, kRecordNameField);
            for (uint8_t x : v.rgb) w.U8(x);
            w.U8(v.animation ? 1 : 0);
            w.Zeros(2);
            w.I32(v.operation);
            PutRef(w, v.ref1);
            PutRef(w, v.ref2);
            w.I32(v.outputLine);
            w.I32(v.signalType);
            w.F32(static_cast<float>(v.pulseDuration));
            WriteFixedRecord(file, id, w.Take());
        }
    }

private:
    CombinationInputRecords& r_;
};

void CombinationInputRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    for (int id : {1086, 1097, 1098}) writer.RegisterWriter(id, writers);
}

namespace {

// A combination record of the record set; base is 4 for the records of a source (their reserved
// first int32).
StoredCombination RecordCombination(ByteView v, bool older, size_t base) {
    StoredCombination c;
    c.hasTypes = !older;
    c.id = v.I32(base);
    c.name = GetName(v, base + 4, CombinationInputRecords::kRecordNameField);
    for (int k = 0; k < 3; ++k) c.rgb[k] = v.U8(base + 54 + static_cast<size_t>(k));
    c.animation = v.U8(base + 57) != 0;
    c.operation = v.I32(base + 60);
    // From here the offsets depend on the operand size. For a current source record, base 4, the
    // operands start at 68 and the output line is at 68 + 24 = 92; for an older one it is at 68 +
    // 16 = 84.
    size_t at = base + 64;
    if (older) {
        c.ref1 = {v.I32(at), v.I32(at + 4), -1};
        c.ref2 = {v.I32(at + 8), v.I32(at + 12), -1};
        at += 16;
    } else {
        c.ref1 = GetRef(v, at);
        c.ref2 = GetRef(v, at + 12);
        at += 24;
    }
    c.outputLine = v.I32(at);
    c.signalType = v.I32(at + 4);
    c.pulseDuration = v.F32(at + 8);
    return c;
}

} // namespace

// One id is chosen for the whole set: a single 1035 record means that 1098 records are not looked
// at, so the two forms are never mixed. Combinations are appended to those already present, and
// the loop stops at the maximum even if the set holds more.
void CombinationInputRecords::ApplyGlobalCombinations(const SettingsRecordSet& set) {
    const int id = set.GetCount(1035) > 0 ? 1035 : 1098;
    for (int k = 0; k < set.GetCount(id) && k < GlobalEvents::kMaxCombinations; ++k)
        AddCombination(-1, RecordCombination(set.GetRecord(id, k)->PayloadView(), id == 1035, 0), Names::FromStoredId,
                       MissingOutputs::TakeBack);
}

void CombinationInputRecords::ApplySourceCombinations(int source, const SettingsRecordSet& set) {
    const int id = set.GetCount(1084) > 0 ? 1084 : 1097;
    // Held until the function returns, so the lock covers the whole batch of additions and not
    // each one separately.
    auto lock = LockEngine(host_, source);
    for (int k = 0; k < set.GetCount(id) && k < SourceEventSet::kMaxCombinations; ++k)
        AddCombination(source, RecordCombination(set.GetRecord(id, k)->PayloadView(), id == 1084, 4),
                       Names::FromStoredId, MissingOutputs::TakeBack);
}

void CombinationInputRecords::ApplyInputEvents(const SettingsRecordSet& set) {
    for (int k = 0; k < set.GetCount(1086) && k < GlobalEvents::kMaxInputEvents; ++k) {
        const ByteView v = set.GetRecord(1086, k)->PayloadView();
        // Offsets follow the record writer: id at 0, the 50-byte name at 4, colour at 54, flag at
        // 57 and line at 60. They differ from the binary block, which starts with an index and has
        // a 52-byte name.
        const uint8_t rgb[3] = {v.U8(54), v.U8(55), v.U8(56)};
        AddInputEvent(v.I32(0), GetName(v, 4, kRecordNameField), rgb, v.U8(57), v.I32(60), Names::FromStoredId,
                      MissingOutputs::TakeBack);
    }
}

} // namespace kst
