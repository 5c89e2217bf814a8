#pragma once

namespace kst {

class GlobalEvents;

// Resolves the operands of every combination from its stored references (kind, source, item),
// after settings have been loaded or applied: the combinations of the active sources first, then
// the global combinations.
//   kind 0  tracking event item of source s        none when s is not an active source or item is not in its list
//   kind 3  combination item of source s           the same
//   kind 1  global combination item (global ones)  none when item is not in the global list
//   other   the operand is left as it is
// A global combination's operand that names a source at or above the active-source count is
// cleared. An operand that would let a combination reach itself is cleared with a log entry, so
// evaluation can never recurse.
void RelinkCombinationOperands(GlobalEvents& global, int activeSourceCount);

} // namespace kst
