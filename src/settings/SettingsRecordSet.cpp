/*
 * Turns a settings blob into typed records and back. ReadAll calls ReadSet in a loop: it reads an
 * id, takes the sizes from the record table or from the layouts below, makes a zeroed record and
 * fills it, and AddRecord then files it. The blob holds no record length to skip by, so the first
 * record that can't be sized or doesn't fit ends the reading. Writing goes the other way, through
 * the writer registered for an id.
 */
#include "settings/SettingsRecordSet.h"

#include "foundation/MorvLog.h"
#include "settings/SettingsRecordTable.h"

namespace kst {

namespace {

struct VariableLayout {
    int id;
    std::vector<RecordPartLayout> parts;
};

// The ids listed here are the ones whose size in the record table is -1, and the two must stay in
// step. With a count of 5, record 1030 has 62 constant bytes and 4 * 5 = 20 counted ones, so it
// takes 90 bytes with its id and count.
const std::vector<VariableLayout>& VariableLayouts() {
    const RecordPartLayout n1{0, 1}, n3{0, 3}, n4{0, 4}, n8{0, 8};
    static const std::vector<VariableLayout> layouts = {
        {1016, {n1, n3, n3, n3, n3, n3}},
        {1018, {n1, n3, n1, n3, n3, n3, n3}},
        {1020, {n1}},
        {1021, {n1}},
        {1029, {n8}},
        {1030, {{4, 0}, {50, 0}, {1, 0}, {1, 0}, {3, 0}, {3, 0}, n4}},
        {1032, {n1}},
        {1033, {n1}},
        {1036, {{16, 0}, n1}},
        {1043, {n1}},
        {1057, {{4, 0}, n8}},
        {1058, {{4, 0}, n8, {8, 0}}},
        {1064, {n4}},
        {1065, {{0, 2}, n1, n1, n1, n1, n1}},
        {1069, {n4, n4}},
        {1080, {n1}},
        {1089, {n4, n4}},
    };
    return layouts;
}

const VariableLayout* FindLayout(int id) {
    for (const auto& l : VariableLayouts())
        if (l.id == id) return &l;
    return nullptr;
}

// Also keeps id - kFirstId inside byId_. The record table has rows beyond this range, such as 1101
// and 5000, which a record set refuses.
bool InRange(int id) { return id >= SettingsRecord::kFirstId && id <= SettingsRecord::kLastId; }

int64_t PartSize(const RecordPartLayout& p, int64_t n) { return p.constantBytes + p.bytesPerCount * n; }

} // namespace

int SettingsRecord::StoredSize(int id) {
    if (!InRange(id) || FindLayout(id) != nullptr) return -1;
    const SettingsRecordInfo* info = FindSettingsRecord(id);
    return info != nullptr ? info->recordSetSize : -1;
}

// True for unknown ids as well, so ReadSet checks the range first.
bool SettingsRecord::IsFixedSize(int id) { return FindLayout(id) == nullptr; }

std::span<const RecordPartLayout> SettingsRecord::Layout(int id) {
    const VariableLayout* l = FindLayout(id);
    return l != nullptr ? std::span<const RecordPartLayout>(l->parts) : std::span<const RecordPartLayout>();
}

std::unique_ptr<SettingsRecord> SettingsRecord::MakeFixed(int id) {
    const int size = StoredSize(id);
    // Rejects the -1 of unknown or variable ids. A size of exactly 4, as for 1013, gives an empty
    // payload.
    if (size < 4) return nullptr;
    std::unique_ptr<SettingsRecord> r(new SettingsRecord(id, true));
    r->payload_.assign(static_cast<size_t>(size - 4), 0);
    return r;
}

std::unique_ptr<SettingsRecord> SettingsRecord::MakeVariable(int id, int count) {
    const VariableLayout* l = InRange(id) ? FindLayout(id) : nullptr;
    if (l == nullptr || count < 0 || count > kMaxCount) return nullptr;
    std::unique_ptr<SettingsRecord> r(new SettingsRecord(id, false));
    r->count_ = count;
    for (const auto& p : l->parts) r->parts_.emplace_back(static_cast<size_t>(PartSize(p, count)), 0);
    return r;
}

size_t SettingsRecord::StoredBytes() const {
    if (fixed_) return 4 + payload_.size();
    size_t n = 8;
    for (const auto& p : parts_) n += p.size();
    return n;
}

void SettingsRecord::Write(SettingsMemFile& file) const {
    ByteWriter w;
    w.I32(id_);
    if (fixed_) {
        w.Bytes(payload_);
    } else {
        w.I32(count_);
        for (const auto& p : parts_) w.Bytes(p);
    }
    file.Write(w.bytes());
}

// On failure the position may already be past the id and the count, so the caller can't retry from
// there.
std::unique_ptr<SettingsRecord> SettingsRecordSet::ReadSet(SettingsMemFile& file) {
    if (file.BytesLeft() < 4) return nullptr;
    const int id = ByteView(file.Read(4)).I32(0);
    if (!InRange(id)) return nullptr;
    if (IsFixedSize(id)) {
        auto r = SettingsRecord::MakeFixed(id);
        if (!r) return nullptr;
        if (file.BytesLeft() < r->Payload().size()) {
            KST_LOG(0, "C702", "Settings record %d cut short by the end of the recording's settings", id);
            return nullptr;
        }
        const auto bytes = file.Read(r->Payload().size());
        std::copy(bytes.begin(), bytes.end(), r->Payload().begin());
        return r;
    }
    if (file.BytesLeft() < 4) return nullptr;
    const int64_t n = ByteView(file.Read(4)).I32(0);
    int64_t needed = 0;
    // The sum is 64-bit, and a negative count is taken as 0 until the test below rejects it.
    // Record 1016 with count 10 needs 160 bytes; with 100 left it is refused before anything is
    // allocated for it.
    for (const auto& p : SettingsRecord::Layout(id)) needed += PartSize(p, n < 0 ? 0 : n);
    if (n < 0 || n > SettingsRecord::kMaxCount || needed > static_cast<int64_t>(file.BytesLeft())) {
        KST_LOG(0, "C716", "Settings record %d with count %lld does not fit the %zu bytes left; reading stopped", id,
                static_cast<long long>(n), file.BytesLeft());
        return nullptr;
    }
    // Not null here: the id, its layout and the count have passed the same tests MakeVariable
    // makes.
    auto r = SettingsRecord::MakeVariable(id, static_cast<int>(n));
    for (size_t i = 0; i < r->PartCount(); ++i) {
        const auto bytes = file.Read(r->Part(i).size());
        std::copy(bytes.begin(), bytes.end(), r->Part(i).begin());
    }
    return r;
}

int SettingsRecordSet::ReadAll(SettingsMemFile& file) {
    // If 29 bytes of records were padded to 30, the last one ends at 29, which rounds to 30 and
    // stops the loop without trying the pad byte.
    const size_t evenLength = GetEvenLength(file);
    int added = 0;
    for (;;) {
        auto record = ReadSet(file);
        if (!record) break;
        if (AddRecord(std::move(record))) ++added;
        // The rounding only decides whether another record can follow (the pad byte of an
        // odd-length blob is no record); the read position itself stays where the record ended.
        const size_t p = (file.Position() + 1) & ~static_cast<size_t>(1);
        if (p >= evenLength) break;
    }
    return added;
}

bool SettingsRecordSet::AddRecord(std::unique_ptr<SettingsRecord> record) {
    if (!record || !InRange(record->Id())) return false;
    // The plain pointer is taken before the move and stays valid as records_ grows, because the
    // record itself doesn't move.
    byId_[static_cast<size_t>(record->Id() - SettingsRecord::kFirstId)].push_back(record.get());
    records_.push_back(std::move(record));
    return true;
}

int SettingsRecordSet::GetCount(int id) const {
    return InRange(id) ? static_cast<int>(byId_[static_cast<size_t>(id - SettingsRecord::kFirstId)].size()) : 0;
}

const SettingsRecord* SettingsRecordSet::GetRecord(int id, int i) const {
    if (!InRange(id) || i < 0 || i >= GetCount(id)) return nullptr;
    return byId_[static_cast<size_t>(id - SettingsRecord::kFirstId)][static_cast<size_t>(i)];
}

// A k of 0 gives the record itself; the match is by address, so a record of another set gives
// nullptr.
const SettingsRecord* SettingsRecordSet::GetRecordAfter(const SettingsRecord* record, int k) const {
    if (record == nullptr || k < 0) return nullptr;
    for (size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].get() != record) continue;
        const size_t target = i + static_cast<size_t>(k);
        return target < records_.size() ? records_[target].get() : nullptr;
    }
    return nullptr;
}

// With ids 1022, 1025, 1076, 1025, 1027 in file order, FindNth(1076, 1, 1025, 1027, 2) starts
// counting after 1076 and returns the final 1027. An n below 1 matches nothing.
const SettingsRecord* SettingsRecordSet::FindNth(int idA, int nA, int idB, int idC, int n) const {
    size_t i = 0;
    if (nA > 0) {
        int seen = 0;
        for (; i < records_.size() && seen < nA; ++i)
            if (records_[i]->Id() == idA) ++seen;
        if (seen < nA) return nullptr;
    }
    int found = 0;
    for (; i < records_.size(); ++i) {
        const int id = records_[i]->Id();
        if ((id == idB || id == idC) && ++found == n) return records_[i].get();
    }
    return nullptr;
}

void SettingsRecordWriter::RegisterWriter(int id, std::shared_ptr<RecordSetWriter> writer) {
    // A second writer for the same id replaces the first; a null one changes nothing.
    if (writer && InRange(id)) writers_[id] = std::move(writer);
}

bool SettingsRecordWriter::WriteRecord(SettingsMemFile& file, int id, int source) const {
    auto it = writers_.find(id);
    if (it == writers_.end()) return false;
    it->second->Write(file, id, source);
    return true;
}

// These values repeat the member initializers in the header, so change both together.
void SettingsRecordReader::Reset() {
    sourceCount = 0;
    sourceIndex = 0;
    ledsPerAnimal = 3;
    colourMarkers = 12;
    arenaShapeCount = 0;
    zoneCount = 0;
    currentZoneShapeCount = 0;
    sequenceCount = 0;
    eventCount = 0;
    frameWidth = 640;
    frameHeight = 480;
}

} // namespace kst
