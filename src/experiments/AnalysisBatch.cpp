/*
 * Hands out one function-local static, constructed on the first call.
 */
#include "experiments/AnalysisBatch.h"

namespace kst {

AnalysisBatch& AnalysisBatchState()
{
    static AnalysisBatch batch;
    return batch;
}

} // namespace kst
