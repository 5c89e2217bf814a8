#pragma once
#include <string>

namespace kst {

// Where core event code shows a warning box (caption: the program's display name, warning icon).
// The main frame installs the real one; tests install a recorder.
class EventWarningSink {
public:
    virtual ~EventWarningSink() = default;
    virtual void ShowWarning(const std::string& text) = 0;
};

// Holders of input-event indexes (the start/stop conditions) hear of a deletion so that indexes
// above the deleted one move down and references to it become -1.
class InputEventReferences {
public:
    virtual ~InputEventReferences() = default;
    virtual void OnInputEventDeleted(int index) = 0;
};

} // namespace kst
