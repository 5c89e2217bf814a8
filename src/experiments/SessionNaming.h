#pragma once
#include <string>

#include "experiments/ExperimentModel.h"
#include "recording/RecordingNames.h"

namespace kst {

// One source's part of a recording into an experiment: the names of the files it records in the
// experiment's folder (recording number, source number 0 for the single-source names, k for
// "_k"), and its session record: the source, no photometry source, the time now, the video,
// ".vqtk", ".vqsc" and ".vqcb" names, included, the experiment's session variables at their
// defaults and the default comment. The record joins the experiment when the recording starts.
SessionNames NameExperimentSession(const KST_Experiment& experiment, const std::string& experimentFolder,
                                   const std::string& date, int number, int source, int sourceNumber,
                                   KST_Trial& session);

// A behavioural source recorded together with a photometry source: one session of the
// behavioural source with the single-source names, its photometry source's index and the
// photometry video "<date><n:05>p.AVI" and data file "<date><n:05>.vqpt" that the photometry
// source records under (names.photometry).
SessionNames NamePhotometryPairSession(const KST_Experiment& experiment, const std::string& experimentFolder,
                                       const std::string& date, int number, int source, int photometrySource,
                                       KST_Trial& session);

// The text of the refusal when the experiment's next recording number is above 99999.
extern const char* const kSessionNumberExhaustedText;

} // namespace kst
