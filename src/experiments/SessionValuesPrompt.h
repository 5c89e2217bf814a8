#pragma once
#include <string>

namespace kst {

class KST_Experiment;
class KST_Trial;

// The question a recording start asks before each new session of the current experiment: the
// values of its session variables and its comment. The program's window installs its dialog;
// without one (the tools) every session gets its variables' defaults and the default comment.
class SessionValuesPrompt {
public:
    virtual ~SessionValuesPrompt() = default;
    // The experiment option "Show dialog to enter session comment before start recording even if
    // sessions don't have variables".
    virtual bool AskEvenWithoutVariables() const = 0;
    // Asks under caption for the values of the experiment's session variables and the session
    // comment. True on OK: session's variables and comments are then replaced by the answers.
    // False (Cancel) leaves session as it was.
    virtual bool Ask(const KST_Experiment& experiment, const std::string& caption, KST_Trial& session) = 0;
};

// The caption of the question for the session of one source (counted from 1): whether the
// experiment's sessions have variables, the camera or file configuration, and whether the
// recording names a single session (a recording of several sources asks with the variables'
// caption even for a comment only). Empty when nothing is to be asked.
std::string SessionPromptCaption(bool hasVariables, bool askWithoutVariables, bool cameras, bool single,
                                 int sourceNumber);

// Asks prompt (may be null) for session's values when the experiment calls for it. False only when
// the user cancelled.
bool AskSessionValues(SessionValuesPrompt* prompt, const KST_Experiment& experiment, bool cameras, bool single,
                      int sourceNumber, KST_Trial& session);

} // namespace kst
