/*
 * Holds the longer operations of the experiment records: copying sessions, limiting overlay texts,
 * searching the session list and finding how long a recording lasted. Sessions own their
 * descriptors, so a copy clones them and never shares them. The duration comes from the last
 * record of the tracking file; a failure is -1.0, which SessionDurationText shows as N/A.
 */
#include "experiments/ExperimentModel.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "experiments/ByteCursor.h"
#include "platform/Clock.h"
#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "recording/TrackingSideFile.h"

namespace kst {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A short read counts as a failure, so a caller that goes on has all n bytes.
bool ReadAt(std::FILE* f, uint64_t offset, uint8_t* out, size_t n)
{
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

} // namespace

std::string ExperimentVersion::Text() const { return platform::FormatC("%u.%u.%u", major, minor, build); }

RecordTime RecordTimeNow()
{
    const platform::SystemTime t = platform::GetLocalTime();
    RecordTime r;
    r.year = static_cast<uint16_t>(t.year);
    r.month = static_cast<uint16_t>(t.month);
    r.day = static_cast<uint16_t>(t.day);
    r.dayOfWeek = static_cast<uint16_t>(t.dayOfWeek);
    r.hour = static_cast<uint16_t>(t.hour);
    r.minute = static_cast<uint16_t>(t.minute);
    r.second = static_cast<uint16_t>(t.second);
    return r;
}

void KST_Trial::CopyFrom(const KST_Trial& o)
{
    id = o.id;
    source = o.source;
    photometrySource = o.photometrySource;
    recorded = o.recorded;
    videoFile = o.videoFile;
    trackFile = o.trackFile;
    photometryVideoFile = o.photometryVideoFile;
    photometryTrackFile = o.photometryTrackFile;
    dataFile = o.dataFile;
    dataFile2 = o.dataFile2;
    included = o.included;
    // The flags are atomics, which cannot be copied as members, so they pass through their
    // accessors one at a time.
    SetDataFlagA(o.DataFlagA());
    SetDataWriteFailed(o.DataWriteFailed());
    InitDescriptorsFrom(o);
}

void KST_Trial::InitDescriptorsFrom(const KST_Trial& o)
{
    // The old descriptors go first, so o must be another object: copying from itself would find
    // both lists already empty.
    DeleteDescriptors();
    for (const auto& v : o.variables) {
        const int kind = v->GetType();
        // Variables of other kinds are dropped, so the copy can be shorter than the original and
        // its indexes can shift.
        if (kind >= kDescrInt && kind <= kDescrText) variables.push_back(v->Clone());
    }
    for (const auto& c : o.comments) comments.push_back(c->CloneComment());
}

void KST_Trial::AddDefaultComment()
{
    auto c = std::make_unique<KST_CommentDescr>();
    c->SetName("Session Comment 1");
    comments.push_back(std::move(c));
}

void KST_Trial::DeleteDescriptors()
{
    variables.clear();
    comments.clear();
}

void KST_Overlay::SetName(const std::string& n) { name = LimitText(n, kNameLength); }

void KST_Overlay::SetDescription(const std::string& d) { description = LimitText(d, kDescriptionLength); }

void KST_Overlay::CopyTo(KST_Overlay& other) const
{
    other.id = id;
    other.SetName(name);
    other.SetDescription(description);
}

bool KST_Experiment::HasPhotometrySessions() const
{
    // No photometry is stored as -1, so source 0 counts as a real one.
    for (const auto& s : sessions)
        if (s->photometrySource >= 0) return true;
    return false;
}

int KST_Experiment::FindSession(int32_t sessionId) const
{
    for (size_t i = 0; i < sessions.size(); ++i)
        if (sessions[i]->id == sessionId) return static_cast<int>(i);
    return -1;
}

double KST_Experiment::GetSessionDuration(int session, const std::string& experimentFolder) const
{
    if (session < 0 || session >= static_cast<int>(sessions.size())) return -1.0;
    const KST_Trial& s = *sessions[static_cast<size_t>(session)];
    if (s.trackFile.empty()) return -1.0;
    std::FILE* raw = nullptr;
    uint64_t size = 0;
    // Tracking files of long recordings are large: only the header and the last record are read.
    if (!platform::OpenRegularFile(experimentFolder + s.trackFile, UINT64_C(1) << 42, &raw, &size)) return -1.0;
    File f(raw, &std::fclose);
    // Output kinds 0-4 record the text form, kinds 5 and 6 the binary one; both have a duration.
    uint8_t form[1];
    if (!ReadAt(f.get(), 0, form, sizeof form)) return -1.0;
    if (TrackingFileFormOf(form) == TrackingFileForm::kText) {
        // The handle is closed before the text reader opens the same file by its path.
        f.reset();
        return LastTextTrackingTime(experimentFolder + s.trackFile);
    }
    uint8_t head[28];
    // The header takes 32 bytes and this view starts at byte 4, so offset 4 in h is byte 8 of the
    // file.
    if (!ReadAt(f.get(), 4, head, sizeof head)) return -1.0;
    ByteView h(head);
    const uint32_t count = h.U32(0);
    const int32_t kind = h.I32(4);
    const int64_t n = h.I32(8);
    const bool flag = h.U8(12) != 0;
    if (count == 0 || kind < 0 || kind > 3 || n < 0) return -1.0;
    int64_t recordSize = 12;
    // A record has 12 fixed bytes, then 8 for each of n values: n = 2 gives 28.
    if (kind == 1 || kind == 2) recordSize = 8 * n + 12;
    if (kind == 3) recordSize = flag ? 8 * (n + 2) : 8 * n + 12;
    // A count or size that points past the file's end is a damaged file, not a duration.
    const uint64_t rs = static_cast<uint64_t>(recordSize);
    // Dividing avoids an overflow in the product. With 592 bytes and records of 28, (592 - 32) /
    // 28 = 20 lets a count of 21 pass; its last record would start at 592, and the next check
    // refuses it.
    if (size < 32 + 12 || rs > size || (count - 1) > (size - 32) / rs) return -1.0;
    const uint64_t last = 32 + rs * (count - 1);
    if (size - last < 12) return -1.0;
    uint8_t rec[12];
    if (!ReadAt(f.get(), last, rec, sizeof rec)) return -1.0;
    // The time lies after the record's first 4 bytes; no start time is subtracted.
    return ByteView(rec).F64(4);
}

std::string SessionDurationText(double seconds)
{
    // A NaN passes the first comparison, and converting it to an integer below would be undefined,
    // hence isfinite.
    if (seconds < 0.0 || !std::isfinite(seconds)) {
        return "N/A";
    }
    // Part seconds are dropped: 3725.9 becomes 01:02:05. From 100 hours on the first field grows
    // wider.
    const auto total = static_cast<long long>(std::floor(seconds));
    return platform::FormatC("%02lld:%02lld:%02lld", total / 3600, (total % 3600) / 60, total % 60);
}

} // namespace kst
