/*
 * Keeps the ordered element list of the session analysis and converts its options to and from the
 * bytes of the parameters file. Rebuild sets up the order that the insertions and removals keep,
 * so an element's position in the list and its own index are separate numbers. Encode writes the
 * records by position, and Apply reads them back into the elements at the same positions.
 */
#include "experiments/AnalysisElements.h"

#include "experiments/ByteCursor.h"

namespace kst {

void KST_AnalElemList::Rebuild(bool hasArena, int zoneCount, int sequenceCount)
{
    Clear();
    elements_.push_back(std::unique_ptr<KST_AnalElemBasic>(new KST_AnalElemBasic()));
    for (int z = 0; z < zoneCount; ++z) elements_.push_back(std::make_unique<KST_AnalElemZone>(z));
    if (!hasArena) return;
    for (int q = 0; q < sequenceCount; ++q) elements_.push_back(std::make_unique<KST_AnalElemSeq>(q));
}

void KST_AnalElemList::AddZoneElem(int32_t index)
{
    // After the run of zone elements that begins at position 1.
    size_t at = 1;
    while (at < elements_.size() && elements_[at]->Kind() == kAnalZone) ++at;
    // On an empty list the search starts past the end; the clamp brings at back to 0 so that the
    // insertion stays valid.
    at = std::min(at, elements_.size());
    elements_.insert(elements_.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<KST_AnalElemZone>(index));
}

void KST_AnalElemList::AddSeqElem(int32_t index)
{
    // The first loop finds the run of sequence elements and the second passes it. With the arena,
    // two zones and one sequence, at stops at 3 and then at 4; with no sequence it ends at the
    // list's end.
    size_t at = 0;
    while (at < elements_.size() && elements_[at]->Kind() != kAnalSequence) ++at;
    while (at < elements_.size() && elements_[at]->Kind() == kAnalSequence) ++at;
    elements_.insert(elements_.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<KST_AnalElemSeq>(index));
}

int KST_AnalElemList::Find(int32_t kind, int32_t index) const
{
    for (size_t i = 1; i < elements_.size(); ++i)
        if (elements_[i]->Kind() == kind && elements_[i]->Index() == index) return static_cast<int>(i);
    return -1;
}

void KST_AnalElemList::Remove(int32_t kind, int32_t index)
{
    const int at = Find(kind, index);
    if (at < 0) return;
    // Removing zone 1 of zones 0, 1 and 2 gives the last one index 1; elements of the other kind
    // keep theirs.
    for (size_t i = static_cast<size_t>(at) + 1; i < elements_.size(); ++i)
        if (elements_[i]->Kind() == kind) elements_[i]->SetIndex(elements_[i]->Index() - 1);
    elements_.erase(elements_.begin() + at);
}

void KST_AnalElemList::RemoveZoneElem(int32_t index) { Remove(kAnalZone, index); }

void KST_AnalElemList::RemoveSeqElem(int32_t index) { Remove(kAnalSequence, index); }

std::vector<uint8_t> KST_AnalElemList::Encode(bool empty) const
{
    ByteWriter w;
    // An empty list also yields the count 0, which returns before front() is used.
    const int n = empty ? 0 : Count();
    w.I32(n);
    if (n == 0) return w.Take();
    // The common values are written once, taken from the first element; Apply copies them into
    // every element.
    const KST_AnalElemBasic& first = *elements_.front();
    w.I32(first.commonFlag ? 1 : 0);
    w.I32(first.commonValue1);
    w.I32(first.commonValue2);
    for (int i = 0; i < n; ++i) {
        const KST_AnalElemBasic& e = *elements_[static_cast<size_t>(i)];
        w.I32(i);
        const bool arena = e.Kind() == kAnalArena;
        // The form tells the reader the record's length: form 0 is followed by three flags, form 1
        // by the index, three flags and two element flags.
        w.I32(arena ? 0 : 1);
        if (!arena) w.I32(e.Index());
        for (bool f : e.parameterFlags) w.I32(f ? 1 : 0);
        if (!arena)
            for (bool f : e.elementFlags) w.I32(f ? 1 : 0);
    }
    return w.Take();
}

bool KST_AnalElemList::Apply(std::span<const uint8_t> bytes)
{
    ByteCursor c(bytes);
    int32_t n = 0;
    if (!c.I32(n) || n == 0 || n != Count()) return false;
    int32_t flag = 0, v1 = 0, v2 = 0;
    if (!(c.I32(flag) && c.I32(v1) && c.I32(v2))) return false;
    for (auto& e : elements_) {
        e->commonFlag = flag != 0;
        e->commonValue1 = v1;
        e->commonValue2 = v2;
    }
    for (int i = 0; i < n; ++i) {
        int32_t stored = 0, form = 0;
        if (!(c.I32(stored) && c.I32(form))) return false;
        if ((stored == 0 && form != 0) || stored >= n) break;
        KST_AnalElemBasic& e = *elements_[static_cast<size_t>(i)];
        std::array<int32_t, 6> v{};
        if (form == 0) {
            if (!(c.I32(v[0]) && c.I32(v[1]) && c.I32(v[2]))) return false;
            for (size_t k = 0; k < 3; ++k) e.parameterFlags[k] = v[k] != 0;
        } else if (form == 1 || form == 2) {
            // All six values are read before one is stored, so a record cut short leaves its
            // element as it was.
            for (int32_t& x : v)
                if (!c.I32(x)) return false;
            e.SetIndex(v[0]);
            for (size_t k = 0; k < 3; ++k) e.parameterFlags[k] = v[k + 1] != 0;
            e.elementFlags = {v[4] != 0, v[5] != 0};
        }
    }
    return true;
}

} // namespace kst
