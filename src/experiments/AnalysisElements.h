#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kst {

enum KST_AnalElemKind : int32_t { kAnalArena = 0, kAnalZone = 1, kAnalSequence = 2 };

// The places session analysis computes its parameters for: the whole arena (kind 0), a zone
// (kind 1) or a zone sequence (kind 2) of the first source, with the options the analysis
// parameters file stores for each.
class KST_AnalElemBasic {
public:
    KST_AnalElemBasic() = default;
    virtual ~KST_AnalElemBasic() = default;

    int32_t Kind() const { return kind_; }
    // The zone's index in the arena or the sequence's index; -1 for the arena element.
    virtual int32_t Index() const { return -1; }
    virtual void SetIndex(int32_t) {}

    std::array<bool, 3> parameterFlags{true, true, true};
    bool commonFlag = true;
    int32_t commonValue1 = -1;
    int32_t commonValue2 = -1;
    // Zone and sequence elements only; the arena element keeps them unused.
    std::array<bool, 2> elementFlags{true, true};

protected:
    explicit KST_AnalElemBasic(int32_t kind) : kind_(kind) {}

private:
    int32_t kind_ = kAnalArena;
};

class KST_AnalElemZone final : public KST_AnalElemBasic {
public:
    explicit KST_AnalElemZone(int32_t index) : KST_AnalElemBasic(kAnalZone), index_(index) {}
    int32_t Index() const override { return index_; }
    void SetIndex(int32_t i) override { index_ = i; }

private:
    int32_t index_;
};

class KST_AnalElemSeq final : public KST_AnalElemBasic {
public:
    explicit KST_AnalElemSeq(int32_t index) : KST_AnalElemBasic(kAnalSequence), index_(index) {}
    int32_t Index() const override { return index_; }
    void SetIndex(int32_t i) override { index_ = i; }

private:
    int32_t index_;
};

// Arena element first, then the zone elements in zone order, then the sequence elements in
// sequence order. User-interface thread only.
class KST_AnalElemList {
public:
    // The arena element, one element per zone and, when the arena exists, one per sequence.
    void Rebuild(bool hasArena, int zoneCount, int sequenceCount);
    void Clear() { elements_.clear(); }
    void AddZoneElem(int32_t index);
    void AddSeqElem(int32_t index);
    // Removes the element of that zone (or sequence) and moves the later ones' indexes down.
    void RemoveZoneElem(int32_t index);
    void RemoveSeqElem(int32_t index);
    bool HasZoneElem(int32_t index) const { return Find(kAnalZone, index) >= 0; }
    bool HasSeqElem(int32_t index) const { return Find(kAnalSequence, index) >= 0; }

    int Count() const { return static_cast<int>(elements_.size()); }
    KST_AnalElemBasic* At(int i) const
    {
        return i >= 0 && i < Count() ? elements_[static_cast<size_t>(i)].get() : nullptr;
    }

    // The analysis-parameters file (.vqap). empty: the file holds the count 0 alone (no
    // experiment or overlay is current).
    std::vector<uint8_t> Encode(bool empty) const;
    // Applies a file written for the same number of elements; false (nothing applied) for another
    // count, and for a damaged file (what was read before the damage stays applied).
    bool Apply(std::span<const uint8_t> bytes);

private:
    int Find(int32_t kind, int32_t index) const;
    void Remove(int32_t kind, int32_t index);

    std::vector<std::unique_ptr<KST_AnalElemBasic>> elements_;
};

// The process-wide list of the analysis elements: that of the experiment database.
KST_AnalElemList& AnalysisElements();

} // namespace kst
