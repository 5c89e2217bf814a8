#pragma once
#include <QString>

#include "foundation/UserPrompts.h"

class QWidget;

namespace kst {

// The real prompts: Qt message boxes and dialogs, parented to the active window.
class QtUserPrompts : public UserPrompts {
public:
    PromptAnswer ShowMessage(const std::string& text, PromptButtons buttons, PromptIcon icon, const std::string& caption) override;
    std::optional<std::string> AskOpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> AskSaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> AskFolder(const std::string& title, const std::string& startFolder) override;
    std::optional<uint32_t> AskColor(uint32_t initial) override;
    bool OpenUrl(const std::string& url) override;
    std::optional<TimeInterval> AskTimeInterval(const std::string& title, const TimeInterval& current) override;
    std::optional<int> AskChoice(const std::string& title, const std::vector<std::string>& items, int current) override;
};

// "Text (*.txt)|*.txt|All Files (*.*)|*.*||" in the form of Qt's file dialogs.
QString QtFileFilter(const std::string& filter);

} // namespace kst
