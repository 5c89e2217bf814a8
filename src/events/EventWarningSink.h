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

} // namespace kst
