/*
 * Rewrites one variable or the first comment of a session inside the current experiment's record
 * file, leaving the bytes around the field where they are. Each public call checks its indexes,
 * clones the descriptor held in memory, puts the new text into the clone and hands the encoded
 * bytes to WriteField. That function finds the record through the session index, adds up field
 * sizes to reach the byte offset, then takes the lock, checks the record's head and writes. The
 * clone replaces the old descriptor after a successful write, so a failure leaves memory as it
 * was.
 */
#include "experiments/ui/SessionEdits.h"

#include <cmath>
#include <memory>
#include <vector>

#include "experiments/ByteCursor.h"
#include "experiments/DatabaseFiles.h"
#include "experiments/DatabaseLock.h"
#include "experiments/ExperimentFiles.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "platform/NumberText.h"

namespace kst {

namespace {

// Upper limit given to the index read: 64 * 1,048,576 = 67,108,864 bytes.
constexpr uint64_t kMaxIndexBytes = 64ull << 20;

// Bytes a field of this kind takes in the record. The sizes must agree with what FieldBytes
// writes, because WriteField skips earlier fields by these numbers.
size_t FieldSize(int32_t kind)
{
    switch (kind) {
    case kDescrInt:
    case kDescrFloat:
        return 4;
    case kDescrText:
        return KST_StringDescr::kValueLength;
    case kDescrComment:
        return KST_CommentDescr::kTextLength;
    default:
        return 0;
    }
}

// The fixed fields of a session record before its variables and comments.
uint64_t FixedPartSize(const ExperimentVersion& v)
{
    const SessionRecordLayout layout = SessionLayoutFor(v);
    // Widened to 64 bits before multiplying. A layout with photometry and two data names gives 102
    // + 4 + 2 * kExperNameField.
    return 102 + (layout.photometry ? 4 : 0) + static_cast<uint64_t>(kExperNameField) * static_cast<uint64_t>(layout.dataNames);
}

// Encodes the value in the form the record stores. The type decides which cast is valid, and a
// kind outside the four cases gives an empty vector.
std::vector<uint8_t> FieldBytes(const KST_BasicDescr& d)
{
    ByteWriter w;
    switch (d.GetType()) {
    case kDescrInt:
        w.I32(static_cast<const KST_IntDescr&>(d).GetValue());
        break;
    case kDescrFloat:
        w.F32(static_cast<const KST_FloatDescr&>(d).GetValue());
        break;
    case kDescrText:
        WriteFixedText(w, static_cast<const KST_StringDescr&>(d).GetValue(), KST_StringDescr::kValueLength);
        break;
    case kDescrComment:
        WriteFixedText(w, static_cast<const KST_CommentDescr&>(d).GetText(), KST_CommentDescr::kTextLength);
        break;
    default:
        break;
    }
    return w.Take();
}

// Writes bytes at the field that is the n-th field of kind class (variables: kinds 0 to 2;
// comments: kind 3) of session s.
bool WriteField(KST_ExperimentList& list, int s, bool comment, size_t n, const std::vector<uint8_t>& bytes)
{
    KST_Experiment* e = list.CurrentExperiment();
    const std::string folder = list.ExperimentFolder(*e);
    std::vector<uint8_t> index;
    if (!ReadDatabaseFile(folder + e->name + ".vqif", kMaxIndexBytes, index)) {
        return false;
    }
    std::vector<SessionIndexEntry> entries;
    std::string error;
    // The index is parsed anew from disk, so s is checked against its entries here even though the
    // callers have checked it against the sessions in memory.
    if (!ParseSessionIndex(index, entries, error) || s < 0 || s >= static_cast<int>(entries.size())) {
        KST_LOG(0, "C658", "Session %d of experiment \"%s\" has no index entry: %s", s + 1, e->name.c_str(), error.c_str());
        return false;
    }
    const SessionIndexEntry entry = entries[static_cast<size_t>(s)];
    uint64_t offset = FixedPartSize(e->version);
    size_t seen = 0;
    bool found = false;
    for (int32_t kind : e->sessionFieldKinds) {
        const bool isComment = kind == kDescrComment;
        // Fields of the other class are not counted in seen but still add their size. With kinds
        // int, text, comment, variable 1 lies 4 bytes after the fixed part, and comment 0 lies 4 +
        // kValueLength bytes after it.
        if (isComment == comment && (comment || kind <= kDescrText)) {
            if (seen == n) {
                found = true;
                break;
            }
            ++seen;
        }
        offset += FieldSize(kind);
    }
    if (!found) {
        return false;
    }
    // Held until the function returns, so the check of the record's head and the write happen
    // under the same lock.
    const DatabaseLock lock(list.GetRecordingFolder(), DatabaseLock::Mode::kExclusive);
    InPlaceFile file;
    if (!file.Open(folder + e->name + ".vqxf")) {
        return false;
    }
    // The record must be the one the index names and still valid.
    std::vector<uint8_t> head(6);
    // Six bytes are the 4-byte id and the 2-byte valid mark that are compared below.
    bool ok = entry.position + 6 <= file.Size();
    if (ok) {
        std::FILE* f = std::fopen((folder + e->name + ".vqxf").c_str(), "rb");
        ok = f != nullptr && std::fseek(f, static_cast<long>(entry.position), SEEK_SET) == 0 &&
             std::fread(head.data(), 1, head.size(), f) == head.size();
        if (f != nullptr) {
            std::fclose(f);
        }
    }
    if (ok) {
        ByteCursor c(head);
        int32_t id = 0;
        uint16_t valid = 0;
        ok = c.I32(id) && c.U16(valid) && id == entry.id && valid == 1;
    }
    // The end of the field must lie within the file, so the write replaces existing bytes and
    // cannot make the file longer.
    ok = ok && entry.position + offset + bytes.size() <= file.Size() && file.WriteAt(entry.position + offset, bytes);
    // Closed even after a failed check, and a failed close counts as a failed write, so the caller
    // then keeps the old value in memory.
    const bool closed = file.Close().ok();
    if (!ok || !closed) {
        KST_LOG(0, "C658", "Session %d of experiment \"%s\" was not rewritten: its record does not match the index",
                s + 1, e->name.c_str());
        return false;
    }
    return true;
}

} // namespace

bool SetSessionVariable(KST_ExperimentList& list, int session, int variable, const std::string& text)
{
    KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr || session < 0 || session >= static_cast<int>(e->sessions.size()) || variable < 0 ||
        variable >= static_cast<int>(e->sessionVariableDefs.size())) {
        return false;
    }
    KST_Trial& s = *e->sessions[static_cast<size_t>(session)];
    // The session's own list is checked as well as the definitions, because it is the one indexed
    // below and may be shorter.
    if (variable >= static_cast<int>(s.variables.size())) {
        return false;
    }
    // Cloning keeps the type, and with it the field width, so the new bytes fit exactly where the
    // old ones were.
    std::unique_ptr<KST_BasicDescr> changed = s.variables[static_cast<size_t>(variable)]->Clone();
    SetDescriptorValueFromText(*changed, text);
    if (!WriteField(list, session, false, static_cast<size_t>(variable), FieldBytes(*changed))) {
        return false;
    }
    s.variables[static_cast<size_t>(variable)] = std::move(changed);
    return true;
}

bool SetSessionComment(KST_ExperimentList& list, int session, const std::string& text)
{
    KST_Experiment* e = list.CurrentExperiment();
    if (e == nullptr || session < 0 || session >= static_cast<int>(e->sessions.size())) {
        return false;
    }
    KST_Trial& s = *e->sessions[static_cast<size_t>(session)];
    if (s.comments.empty()) {
        return false;
    }
    // Works on the first comment, which is why WriteField gets 0 as the field number.
    std::unique_ptr<KST_CommentDescr> changed = s.comments.front()->CloneComment();
    changed->SetText(text);
    if (!WriteField(list, session, true, 0, FieldBytes(*changed))) {
        return false;
    }
    s.comments.front() = std::move(changed);
    return true;
}

} // namespace kst
