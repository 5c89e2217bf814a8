#pragma once
#include <string>

namespace kst {

class KST_EventComb;
class KST_TrackEventBasic;

// The formula text of an event or combination: a tracking event's short name; "(a & b)",
// "(a | b)", "(a ^ b)" or " !(a)" for a complete combination, descending through combination
// operands; nothing for an incomplete one. A tree deeper than the evaluator's limit (a cycle a
// damaged file brought) ends there instead of recursing without end.
void AppendCombinationFormula(std::string& out, const KST_TrackEventBasic* record);
// "Not Defined" while the combination lacks an operand its operation needs, else its formula.
std::string CombinationFormula(const KST_EventComb& comb);
// The formula from the operands' stored kind, source and index alone, for recorded sessions
// whose records need not be present: "EV2.3 & EC1.1", "EC4", "!EV1.3"; "Not Defined" when an
// operand it needs names no source or no index (a global combination's operand has source -1).
std::string CombinationFormulaFromIndexes(const KST_EventComb& comb);

} // namespace kst
