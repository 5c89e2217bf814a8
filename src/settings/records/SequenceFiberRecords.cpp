/*
 * Carries zone sequences and fibre windows between the live program and three stored forms: text
 * blocks, binary blocks and record-set records. Reading ends in the same private steps whatever
 * the form: AddSequence makes an empty sequence, Name and SetColours fill it, and SetFiber stores
 * the three tau values of a fibre. The nested readers and writers hold only a reference to the
 * SequenceFiberRecords object that registered them, and reach events, arena and engine through its
 * host. Sequences are applied only while the zone switch of the same form is on; fibre windows do
 * not look at that switch.
 */
#include "settings/records/SequenceFiberRecords.h"

#include <algorithm>

#include "events/SourceEventSet.h"
#include "foundation/SettingsLineReaders.h"
#include "platform/CLocale.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/ArenaZoneRecords.h"
#include "settings/records/RecordFields.h"
#include "zones/Arena.h"

namespace kst {

using record_fields::GetName;
using record_fields::LockEngine;
using record_fields::OneBased;
using record_fields::PutName;
using record_fields::WriteFixedRecord;

namespace {

// KST_ZoneSeq keeps its colours blue, green, red, alpha.
void SetColours(KST_ZoneSeq& q, const uint8_t o[3], const uint8_t f[3]) {
    // The inputs are red first, so {200, 100, 50} is kept as {50, 100, 200, 255}. The stored forms
    // carry no alpha, which is why it is set to 255 here; the writers read indexes 2, 1, 0 to get
    // red first again.
    q.outlineColor = {o[2], o[1], o[0], 255};
    q.fillColor = {f[2], f[1], f[0], 255};
}

// Sets the generated names only; the name from the file goes to q.name separately. Source 0 with
// id 2 gives "SQ1.3" and "Sequence 3", as both numbers are shown one higher than they are kept.
void Name(KST_ZoneSeq& q, int source, int id) {
    q.id = id;
    q.shortName = "SQ" + std::to_string(source + 1) + "." + OneBased(id);
    q.label = "Sequence " + OneBased(id);
}

} // namespace

// Both arguments are kept by reference: switch changes in zones are seen at the next read, and
// both objects must outlive this one.
SequenceFiberRecords::SequenceFiberRecords(SettingsRecordsHost& host, const ArenaZoneRecords& zones)
    : host_(host), zones_(zones) {}

bool SequenceFiberRecords::SequenceInEarlierSources(int source, int q) const {
    for (int s = 0; s < source; ++s) {
        SourceEventSet* set = host_.GetEventSet(s);
        // q is an index, so the source needs at least q + 1 sequences: for q = 2, a source with
        // two fails and one with three passes. A source without an event set fails too.
        if (set == nullptr || static_cast<int>(set->Sequences().size()) <= q) return false;
    }
    return true;
}

int SequenceFiberRecords::AddSequence(int source) {
    SourceEventSet* set = host_.GetEventSet(source);
    // The -1 also stands for a missing event set, so callers that get q >= 0 may use the set
    // without a null check of their own.
    return set != nullptr ? set->AddZoneSequence() : -1;
}

// Called for a new sequence of the text and binary forms; ApplyZoneSequences does not call it. The
// analysis event belongs to the one source, while the sequence element is kept on the host by
// sequence index alone.
void SequenceFiberRecords::AddAnalysis(int source, int q, bool elements) {
    SourceEventSet* set = host_.GetEventSet(source);
    if (set == nullptr) return;
    const int e = set->AddAnalysisEvent();
    // Without a free event the sequence gets none, but the element below is still considered.
    if (e >= 0) {
        KST_TrackEventAnal& ev = *set->AnalysisEvents()[static_cast<size_t>(e)];
        ev.target = kTargetZoneSequence;
        ev.index = q;
        ev.useAvCG = 1;
    }
    // The element is added once per index, and only if each lower source has that sequence too.
    // For source 1 and q = 2, source 0 must already hold three sequences, so the result depends on
    // lower sources being loaded first.
    if (elements && SequenceInEarlierSources(source, q) && !host_.HasAnalysisSeqElem(q)) host_.AddAnalysisSeqElem(q);
}

bool SequenceFiberRecords::SetFiber(int source, int fibre, const double tau[3]) {
    KST_Arena* arena = host_.GetArena(source);
    // The index comes from a file and may exceed the present arena, so the zones must exist before
    // their fibre windows are applied. A false result means nothing was changed.
    if (arena == nullptr || fibre < 0 || fibre >= arena->ZoneCount()) return false;
    // One guard spans the three calls, so other holders of the engine lock see the tau values
    // change together.
    auto lock = LockEngine(host_, source);
    for (int k = 0; k < 3; ++k) host_.SetFiberTau(source, fibre, k, tau[k]);
    return true;
}

// ------------------------------------------------------------------ text form

class SequenceFiberRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(SequenceFiberRecords& r) : r_(r) {}

    // Reads follow the line order that WriteItem produces, and the values are taken from the file
    // before any decision to drop them. Leaving early in the middle of a block would make the next
    // read start on the wrong line.
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        const int source = reader.GetCurrentSource();
        if (number == 1096) {
            const int fibre = ReadInt(file);
            double tau[3];
            for (double& t : tau) t = ReadDouble(file);
            // The four lines are already consumed here, so skipping the block leaves the file at
            // its end.
            if (reader.ShouldApply(SettingsScope::PerItem)) r_.SetFiber(source, fibre, tau);
            return;
        }
        const int n = ReadInt(file);
        const int id = ReadInt(file);
        std::string name;
        ReadText(file, name);
        const bool outline = ReadBool(file);
        const bool fill = ReadBool(file);
        uint8_t o[3], f[3];
        ReadByteTriple(file, o[0], o[1], o[2]);
        ReadByteTriple(file, f[0], f[1], f[2]);
        // An inactive source's step lines are no tag lines: the dispatcher passes over them.
        if (!reader.ShouldApply(SettingsScope::PerItem)) return;
        std::vector<int> steps;
        // The count comes from the file: zero or less reads no step, and a count that is too large
        // stops at the end of the file.
        for (int j = 0; j < n && !std::feof(file); ++j) {
            const int zone = ReadInt(file);
            // Steps past the limit are still read, only not kept, so the file position stays right
            // for the next block.
            if (j < SourceEventSet::kMaxSequenceSteps) steps.push_back(zone);
        }
        // Tested after the steps are read, so a load with zones switched off still passes the
        // whole block.
        if (!r_.zones_.textSwitches.applyZones) return;
        SourceEventSet* set = r_.host_.GetEventSet(source);
        const int q = r_.AddSequence(source);
        // This also covers a null set, because AddSequence returns -1 for it.
        if (q < 0) return;
        {
            auto lock = LockEngine(r_.host_, source);
            KST_ZoneSeq& seq = *set->GetSequence(q);
            Name(seq, source, id);
            seq.name = name;
            seq.outline = outline ? 1 : 0;
            seq.fill = fill ? 1 : 0;
            SetColours(seq, o, f);
        }
        for (int zone : steps) {
            // AddSequenceStep appends an entry that the next line fills with the zone. When it
            // refuses, the remaining steps are dropped and the sequence keeps those it has.
            if (!set->AddSequenceStep(q)) break;
            set->GetSequence(q)->steps.back() = zone;
        }
        r_.AddAnalysis(source, q, true);
    }

private:
    SequenceFiberRecords& r_;
};

class SequenceFiberRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(SequenceFiberRecords& r) : r_(r) {}

    // Writes the full list of a source by passing each index to WriteItem. A source without an
    // event set or arena counts as empty and writes nothing.
    void Write(std::FILE* file, int number, int source) override {
        const int count = number == 1030 ? SequenceCount(source) : FibreCount(source);
        for (int i = 0; i < count; ++i) WriteItem(file, number, source, i, -1);
    }

    void WriteItem(std::FILE* file, int number, int source, int item, int) override {
        // A negative item asks for the whole list. Write calls back with indexes from 0 up, so the
        // two do not recurse further.
        if (item < 0) return Write(file, number, source);
        using namespace settings_text;
        if (number == 1096) {
            KST_Arena* arena = r_.host_.GetArena(source);
            const KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(item) : nullptr;
            if (zone == nullptr) return;
            // Builds the trailing comment of a value line. The temporary string lives until the
            // end of the full call expression, so its c_str() is valid for the write.
            auto c = [&](const char* word) { return "//Fiber " + zone->shortName + word; };
            WriteTagLine(file, 1096, kFiberTitle);
            WriteInt(file, item, c(" number").c_str());
            const char* words[3] = {" Tau0", " Tau1", " Tau2"};
            for (int k = 0; k < 3; ++k) WriteFloat2(file, r_.host_.GetFiberTau(source, item, k), c(words[k]).c_str());
            return;
        }
        SourceEventSet* set = r_.host_.GetEventSet(source);
        const KST_ZoneSeq* q = set != nullptr ? set->GetSequence(item) : nullptr;
        if (q == nullptr) return;
        auto c = [&](const char* word) { return "//Seq " + q->shortName + word; };
        WriteTagLine(file, 1030);
        // The step count must come first and match the lines written at the end, since Read uses
        // it to know how many step lines to take.
        WriteInt(file, static_cast<int>(q->steps.size()), c(" number of zones").c_str());
        WriteInt(file, q->id, c(" index").c_str());
        WriteWord(file, q->name, c(" name").c_str());
        WriteInt(file, q->outline ? 1 : 0, c(" outline").c_str());
        WriteInt(file, q->fill ? 1 : 0, c(" fill").c_str());
        WriteColour(file, q->outlineColor[2], q->outlineColor[1], q->outlineColor[0], c(" outline color").c_str());
        WriteColour(file, q->fillColor[2], q->fillColor[1], q->fillColor[0], c(" fill color").c_str());
        platform::ScopedCLocale locale;
        // Each line holds the zone as stored, followed by a comment that counts steps from 1.
        for (size_t j = 0; j < q->steps.size(); ++j)
            std::fprintf(file, "%d\t%s%d%s%s\n", q->steps[j], "//Zone ", static_cast<int>(j + 1), " of sequence ",
                         q->shortName.c_str());
    }

private:
    int SequenceCount(int source) {
        SourceEventSet* set = r_.host_.GetEventSet(source);
        return set != nullptr ? static_cast<int>(set->Sequences().size()) : 0;
    }
    int FibreCount(int source) {
        KST_Arena* arena = r_.host_.GetArena(source);
        return arena != nullptr ? arena->ZoneCount() : 0;
    }
    SequenceFiberRecords& r_;
};

// One shared reader and one shared writer serve both block numbers and tell them apart by the
// number passed in. They refer back to this object, which must stay alive while they are used.
void SequenceFiberRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    auto readers = std::make_shared<TextReaders>(*this);
    auto writers = std::make_shared<TextWriters>(*this);
    for (int n : {1030, 1096}) {
        reader.RegisterBlockReader(n, readers);
        writer.RegisterBlockWriter(n, writers);
    }
}

// ------------------------------------------------------------------ binary form

class SequenceFiberRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(SequenceFiberRecords& r) : r_(r) {}

    // All three block kinds start with the source index at offset 0; the rest of the layout
    // depends on block.id and mirrors BuildStruct.
    void Apply(SettingsBinaryReader&, const BinaryBlock& block) override {
        const ByteView v = block.View();
        const int source = v.I32(0);
        if (block.id == 10098) {
            const double tau[3] = {v.F64(8), v.F64(16), v.F64(24)};
            r_.SetFiber(source, v.I32(4), tau);
            return;
        }
        if (!r_.zones_.binarySwitches.applyZones) return;
        SourceEventSet* set = r_.host_.GetEventSet(source);
        if (set == nullptr) return;
        if (block.id == 10090) {
            // Steps are appended in file order; the stored step position is not used.
            const int q = v.I32(4);
            // The sequence must exist already, so its 10030 block has to be applied before its
            // 10090 blocks. A step for an unknown sequence is skipped.
            if (q < 0 || q >= static_cast<int>(set->Sequences().size()) || !set->AddSequenceStep(q)) return;
            set->GetSequence(q)->steps.back() = v.I32(12);
            return;
        }
        // The position stored at offset 4 is not read for a 10030 block; the sequence takes the
        // index that AddSequence returns.
        const int q = r_.AddSequence(source);
        if (q < 0) return;
        {
            auto lock = LockEngine(r_.host_, source);
            KST_ZoneSeq& seq = *set->GetSequence(q);
            Name(seq, source, v.I32(12));
            seq.name = GetName(v, 16, kNameField);
            const uint8_t o[3] = {v.U8(66), v.U8(67), v.U8(68)};
            const uint8_t f[3] = {v.U8(69), v.U8(70), v.U8(71)};
            SetColours(seq, o, f);
            seq.outline = v.U8(72) != 0 ? 1 : 0;
            seq.fill = v.U8(73) != 0 ? 1 : 0;
        }
        // Unlike the text form, which always asks for the sequence element, the host decides here.
        r_.AddAnalysis(source, q, r_.host_.OverlaySequencesJoinAnalysis());
    }

private:
    SequenceFiberRecords& r_;
};

class SequenceFiberRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(SequenceFiberRecords& r) : r_(r) {}

    // Builds the bytes of one block, or nullopt when the item or step does not exist. Only 10090
    // uses step. The field order fixes the offsets that Apply reads, so both must change together.
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t source, int32_t item, int32_t step) override {
        ByteWriter w;
        if (id == 10098) {
            KST_Arena* arena = r_.host_.GetArena(source);
            if (arena == nullptr || arena->ZoneAt(item) == nullptr) return std::nullopt;
            w.I32(source);
            w.I32(item);
            // Two 32-bit indexes precede these, which puts the doubles at offsets 8, 16 and 24 of
            // a 32-byte block.
            for (int k = 0; k < 3; ++k) w.F64(r_.host_.GetFiberTau(source, item, k));
            return w.Take();
        }
        SourceEventSet* set = r_.host_.GetEventSet(source);
        const KST_ZoneSeq* q = set != nullptr ? set->GetSequence(item) : nullptr;
        if (q == nullptr) return std::nullopt;
        if (id == 10090) {
            if (step < 0 || step >= static_cast<int>(q->steps.size())) return std::nullopt;
            w.I32(source);
            w.I32(item);
            w.I32(step);
            w.I32(q->steps[static_cast<size_t>(step)]);
            return w.Take();
        }
        w.I32(source);
        w.I32(item);
        w.I32(0);
        w.I32(q->id);
        // Four 32-bit values take bytes 0 to 15, so the 50-byte name fills 16 to 65. The outline
        // colour then starts at 66, the fill colour at 69 and the two flags at 72 and 73; two
        // zeros bring the block to 76 bytes.
        PutName(w, q->name, kNameField);
        for (int k : {2, 1, 0}) w.U8(q->outlineColor[static_cast<size_t>(k)]);
        for (int k : {2, 1, 0}) w.U8(q->fillColor[static_cast<size_t>(k)]);
        w.U8(q->outline ? 1 : 0);
        w.U8(q->fill ? 1 : 0);
        w.Zeros(2);
        return w.Take();
    }

private:
    SequenceFiberRecords& r_;
};

void SequenceFiberRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    for (uint16_t id : {10030, 10090, 10098}) {
        reader.RegisterBlockReader(id, readers);
        writer.RegisterBlockWriter(id, writers);
    }
}

// ------------------------------------------------------------------ record set

class SequenceFiberRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(SequenceFiberRecords& r) : r_(r) {}

    // Appends one record per fibre or per sequence, so the number of records carries the length of
    // the list.
    void Write(SettingsMemFile& file, int id, int source) override {
        if (id == 1096) {
            KST_Arena* arena = r_.host_.GetArena(source);
            for (int i = 0; arena != nullptr && i < arena->ZoneCount(); ++i) {
                ByteWriter w;
                w.I32(i);
                // Filler that moves the first double to offset 8, where ApplyFiberWindows expects
                // it.
                w.Zeros(4);
                for (int k = 0; k < 3; ++k) w.F64(r_.host_.GetFiberTau(source, i, k));
                WriteFixedRecord(file, 1096, w.Take());
            }
            return;
        }
        SourceEventSet* set = r_.host_.GetEventSet(source);
        if (set == nullptr) return;
        for (const auto& q : set->Sequences()) {
            // The record is made for the number of steps, and part 6 holds four bytes for each of
            // them.
            std::unique_ptr<SettingsRecord> rec = SettingsRecord::MakeVariable(1030, static_cast<int>(q->steps.size()));
            if (!rec) continue;
            ByteWriter idw, name, zones;
            idw.I32(q->id);
            PutName(name, q->name, kNameField);
            for (int32_t z : q->steps) zones.I32(z);
            // The order of the seven parts is the layout ApplyZoneSequences relies on: id, name,
            // outline flag, fill flag, outline colour, fill colour, zones. Colours go out red
            // first.
            rec->Part(0) = idw.Take();
            rec->Part(1) = name.Take();
            rec->Part(2) = {static_cast<uint8_t>(q->outline ? 1 : 0)};
            rec->Part(3) = {static_cast<uint8_t>(q->fill ? 1 : 0)};
            rec->Part(4) = {q->outlineColor[2], q->outlineColor[1], q->outlineColor[0]};
            rec->Part(5) = {q->fillColor[2], q->fillColor[1], q->fillColor[0]};
            rec->Part(6) = zones.Take();
            rec->Write(file);
        }
    }

private:
    SequenceFiberRecords& r_;
};

void SequenceFiberRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    writer.RegisterWriter(1030, writers);
    writer.RegisterWriter(1096, writers);
}

void SequenceFiberRecords::ApplyZoneSequences(SettingsRecordReader& reader, int source, const SettingsRecordSet& set) {
    if (!zones_.recordSwitches.applyZones) return;
    SourceEventSet* events = host_.GetEventSet(source);
    if (events == nullptr) return;
    // The announced count comes from the recording: a negative one makes no sequence, and one
    // above the limit is cut to it.
    const int count = std::clamp(reader.sequenceCount, 0, SourceEventSet::kMaxSequences);
    for (int k = 0; k < count; ++k) {
        // The sequence is made before its record is looked up. A missing or incomplete record
        // therefore leaves an empty sequence in its place, and later records keep their positions.
        const int q = AddSequence(source);
        if (q < 0) return;
        const SettingsRecord* rec = set.GetRecord(1030, k);
        if (rec == nullptr || rec->PartCount() < 7) continue;
        auto lock = LockEngine(host_, source);
        KST_ZoneSeq& seq = *events->GetSequence(q);
        Name(seq, source, ByteView(rec->Part(0)).I32(0));
        seq.name = GetName(ByteView(rec->Part(1)), 0, kNameField);
        seq.outline = ByteView(rec->Part(2)).U8(0) != 0 ? 1 : 0;
        seq.fill = ByteView(rec->Part(3)).U8(0) != 0 ? 1 : 0;
        const ByteView o(rec->Part(4)), f(rec->Part(5)), zones(rec->Part(6));
        const uint8_t orgb[3] = {o.U8(0), o.U8(1), o.U8(2)};
        const uint8_t frgb[3] = {f.U8(0), f.U8(1), f.U8(2)};
        SetColours(seq, orgb, frgb);
        // Bounded by the record's count and by the bytes present: a count of 5 with a 12-byte part
        // gives three steps, because the fourth would need bytes 12 to 15.
        for (int j = 0; j < rec->Count() && zones.Has(4 * static_cast<size_t>(j), 4); ++j) {
            if (!events->AddSequenceStep(q)) break;
            events->GetSequence(q)->steps.back() = zones.I32(4 * static_cast<size_t>(j));
        }
    }
}

// Each record names its own fibre at offset 0, so record order does not matter, and SetFiber drops
// an index the arena does not have.
void SequenceFiberRecords::ApplyFiberWindows(int source, const SettingsRecordSet& set) {
    for (int k = 0; k < set.GetCount(1096); ++k) {
        const ByteView v = set.GetRecord(1096, k)->PayloadView();
        const double tau[3] = {v.F64(8), v.F64(16), v.F64(24)};
        SetFiber(source, v.I32(0), tau);
    }
}

} // namespace kst
