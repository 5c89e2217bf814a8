#pragma once
#include <cstdint>

#include "events/KST_TrackEventBasic.h"

namespace kst {

// Where a combination operand lives: type (kind code 0, 1 or 3), source of the tracking event or
// per-source combination (-1: the record's own list), index in that list; -1 when unset.
struct CombOperandRef {
    int32_t index = -1;
    int32_t source = -1;
    int32_t type = -1;
    bool IsSet() const { return index >= 0 && type >= 0; }
};

enum CombOperation : int32_t { kCombAnd = 0, kCombOr = 1, kCombNot = 2, kCombXor = 3 };

// A boolean formula over two events or combinations, with the output machinery of an event.
class KST_EventComb : public KST_TrackEventBasic {
public:
    explicit KST_EventComb(int32_t kind = kKindGlobalComb) : KST_TrackEventBasic(kind) {}

    // Derived from the references (never owning): null when unset or when the record vanished.
    KST_TrackEventBasic* operand1 = nullptr;
    KST_TrackEventBasic* operand2 = nullptr;
    CombOperandRef ref1;
    CombOperandRef ref2;
    int32_t operation = kCombAnd;

    // The operands the operation needs are there.
    bool IsComplete() const {
        if (operation == kCombNot) return operand1 != nullptr;
        return operand1 != nullptr && operand2 != nullptr;
    }
};

} // namespace kst
