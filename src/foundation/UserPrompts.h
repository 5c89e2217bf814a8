#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kst {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// A file dialog as the callers describe it. filter uses the "Text (*.txt)|*.txt|All Files (*.*)|*.*||"
// form; defaultExtension is added to a typed name without one.
// A time interval in whole seconds (the analysis window).
struct TimeInterval {
    int from = 0;
    int to = 60;
};

struct FileDialogRequest {
    std::string title;
    std::string defaultExtension;
    std::string fileName;
    std::string filter;
    std::string folder;
    bool overwritePrompt = true;
};

// The one way core and windows ask the user something: message boxes and the file, folder and
// colour dialogs, and opening a URL with the desktop. The main window installs the real one at start;
// tests install a scripted fake, so no test ever opens a modal box.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // caption empty: the program's display name.
    virtual PromptAnswer ShowMessage(const std::string& text, PromptButtons buttons, PromptIcon icon,
                                     const std::string& caption = std::string()) = 0;
    virtual std::optional<std::string> AskOpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> AskSaveFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> AskFolder(const std::string& title, const std::string& startFolder) = 0;
    // Colours as 0x00BBGGRR.
    virtual std::optional<uint32_t> AskColor(uint32_t initial) = 0;
    virtual bool OpenUrl(const std::string& url) = 0;
    // The interval dialog: nothing when cancelled (or where no dialog can be shown).
    virtual std::optional<TimeInterval> AskTimeInterval(const std::string& /*title*/, const TimeInterval& /*current*/)
    {
        return std::nullopt;
    }
    // One of items (its index), current the one chosen before (-1 none); nothing when cancelled.
    virtual std::optional<int> AskChoice(const std::string& /*title*/, const std::vector<std::string>& /*items*/,
                                         int /*current*/)
    {
        return std::nullopt;
    }
};

// The installed service; until one is installed every question is logged and answered with
// Cancel (or Ok for a box that has only Ok) and dialogs return nothing.
UserPrompts& Prompts();
// An Ok box with the warning icon: the form most refusals of the shell take.
void WarningBox(const std::string& text, const std::string& caption = std::string());
// Not owned; nullptr restores the silent default.
void SetPrompts(UserPrompts* prompts);

} // namespace kst
