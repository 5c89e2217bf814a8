/*
 * Builds formula text in two ways: by walking the linked operand records, or from the stored kind,
 * source and index numbers without touching those records. Both use the same operator signs, with
 * & for an operation that is not OR, XOR or NOT.
 */
#include "events/CombinationFormula.h"

#include "events/KST_EventComb.h"

namespace kst {

namespace {
constexpr int kMaxDepth = 200;

void Append(std::string& out, const KST_TrackEventBasic* record, int depth) {
    // Past depth 200 nothing is added, while the level above still writes its brackets and
    // operator, so the innermost pair reads "( & )".
    if (record == nullptr || depth > kMaxDepth) return;
    const auto* comb = dynamic_cast<const KST_EventComb*>(record);
    if (comb == nullptr) {
        out += record->GetShortName();
        return;
    }
    if (!comb->IsComplete()) return;
    if (comb->operation == kCombNot) {
        out += " !(";
        Append(out, comb->operand1, depth + 1);
        out += ")";
        return;
    }
    const char* op = comb->operation == kCombOr ? " | " : comb->operation == kCombXor ? " ^ " : " & ";
    out += "(";
    Append(out, comb->operand1, depth + 1);
    out += op;
    Append(out, comb->operand2, depth + 1);
    out += ")";
}
} // namespace

void AppendCombinationFormula(std::string& out, const KST_TrackEventBasic* record) { Append(out, record, 0); }

std::string CombinationFormula(const KST_EventComb& comb) {
    if (!comb.IsComplete()) return "Not Defined";
    std::string text;
    AppendCombinationFormula(text, &comb);
    return text;
}

std::string CombinationFormulaFromIndexes(const KST_EventComb& comb) {
    const auto text = [](const CombOperandRef& r) -> std::string {
        // Stored numbers count from zero and are shown from one: source 1 with index 2 gives
        // "2.3". The name of a global combination leaves the source out, so index 3 gives "EC4".
        const std::string pair = std::to_string(r.source + 1) + "." + std::to_string(r.index + 1);
        switch (r.type) {
        case kKindTrackingEvent: return "EV" + pair;
        case kKindSourceComb: return "EC" + pair;
        case kKindGlobalComb: return "EC" + std::to_string(r.index + 1);
        default: return {};
        }
    };
    const auto named = [](const CombOperandRef& r) { return r.source >= 0 && r.index >= 0; };
    if (comb.operation == kCombNot) return named(comb.ref1) ? "!" + text(comb.ref1) : "Not Defined";
    if (!named(comb.ref1) || !named(comb.ref2)) return "Not Defined";
    const char* op = comb.operation == kCombOr ? " | " : comb.operation == kCombXor ? " ^ " : " & ";
    return text(comb.ref1) + op + text(comb.ref2);
}

} // namespace kst
