/*
 * Decides whether a recording start has to ask for a session's values, and under which caption.
 * The caption doubles as the decision: AskSessionValues takes an empty one to mean that nothing is
 * to be asked and lets the recording go on.
 */
#include "experiments/SessionValuesPrompt.h"

#include "experiments/ExperimentModel.h"

namespace kst {

std::string SessionPromptCaption(bool hasVariables, bool askWithoutVariables, bool cameras, bool single,
                                 int sourceNumber)
{
    if (!hasVariables && !askWithoutVariables) {
        return std::string();
    }
    const std::string from = cameras ? " from Camera " : " from File ";
    const std::string head =
        hasVariables || !single ? "Enter Variable Values for Session" : "Enter Comment for Sessions";
    return head + from + std::to_string(sourceNumber);
}

bool AskSessionValues(SessionValuesPrompt* prompt, const KST_Experiment& experiment, bool cameras, bool single,
                      int sourceNumber, KST_Trial& session)
{
    if (prompt == nullptr) {
        return true;
    }
    const std::string caption = SessionPromptCaption(!experiment.sessionVariableDefs.empty(),
                                                     prompt->AskEvenWithoutVariables(), cameras, single, sourceNumber);
    // The short circuit keeps Ask from running with an empty caption; session then stays as the
    // caller filled it.
    return caption.empty() || prompt->Ask(experiment, caption, session);
}

} // namespace kst
