/*
 * Routes questions to the user through one replaceable service. Prompts returns the installed
 * object or, while there is none, a silent one that logs messages and declines every dialog. The
 * pointer is atomic but not owned: an installed object must outlive its use and be uninstalled
 * before it is destroyed.
 */
#include "foundation/UserPrompts.h"

#include <atomic>

#include "foundation/MorvLog.h"

namespace kst {

namespace {

class SilentPrompts final : public UserPrompts {
public:
    PromptAnswer ShowMessage(const std::string& text, PromptButtons buttons, PromptIcon, const std::string&) override {
        KST_LOG(0, "C401", "No window to ask: %s", text.c_str());
        // Cancel answers YesNo boxes too, so a caller must not take everything other than No as
        // consent.
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
    std::optional<std::string> AskOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<uint32_t> AskColor(uint32_t) override { return std::nullopt; }
    bool OpenUrl(const std::string&) override { return false; }
};

SilentPrompts& Silent() {
    static SilentPrompts silent;
    return silent;
}

std::atomic<UserPrompts*> installed{nullptr};

} // namespace

UserPrompts& Prompts() {
    UserPrompts* p = installed.load();
    return p ? *p : Silent();
}

void WarningBox(const std::string& text, const std::string& caption)
{
    Prompts().ShowMessage(text, PromptButtons::Ok, PromptIcon::Warning, caption);
}

void SetPrompts(UserPrompts* prompts) { installed.store(prompts); }

} // namespace kst
