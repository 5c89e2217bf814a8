#include "events/CombinationFormula.h"

#include "events/KST_EventComb.h"

namespace kst {

namespace {
constexpr int kMaxDepth = 200;

void Append(std::string& out, const KST_TrackEventBasic* record, int depth) {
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

} // namespace kst
