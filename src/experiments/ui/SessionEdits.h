#pragma once
#include <string>

#include "experiments/ExperimentModel.h" // SessionDurationText, the grid's duration cell

namespace kst {

class KST_ExperimentList;

// In-place writes of one session's fields into the current experiment's file, at the record the
// session index names. The index entry's id must match the record's and the record must be
// valid; memory changes only after the bytes are on disk. False (a coded log entry) otherwise.
bool SetSessionVariable(KST_ExperimentList& list, int session, int variable, const std::string& text);
bool SetSessionComment(KST_ExperimentList& list, int session, const std::string& text);

} // namespace kst
