/*
 * Puts the running state of an event or combination, and the variant kept by analysis runs, back
 * to its starting values.
 */
#include "events/KST_TrackEventBasic.h"

namespace kst {

void KST_TrackEventComputeBasic::Reset() {
    active = 0;
    lastEvaluationTime = 0.0;
    conditionTime = 0.0;
    conditionLength = 0.0;
    episodeTime = 0.0;
    cumulativeTime = 0.0;
    episodeLength = 0.0;
    cumulativeLength = 0.0;
    count = 0;
    lostTime = 0.0;
    lastX = -1.0f;
    lastY = -1.0f;
}

void KST_TrackEventComputeBasicLite::Reset() {
    KST_TrackEventComputeBasic::Reset();
    analysisFirst = 0;
    analysisSecond = 1;
}

void KST_TrackEventBasic::ResetState() {
    // analysisState is left alone; ResetAnalysisState clears it separately.
    state.Reset();
    highlighted = 0;
    pulseTimer = -1.0;
}

} // namespace kst
