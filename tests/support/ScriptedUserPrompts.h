/*
 * Stands in for the user: a test fills the answer queues, runs the code that asks, then looks at
 * what was recorded. Each kind of question has a queue of its own, so the order matters only
 * within one kind. Messages, file requests, choice items and URLs are recorded before the answer
 * is picked, so unscripted questions show up too; folder, colour and time interval questions leave
 * no record.
 */
#pragma once
// A UserPrompts fake for tests: records every question and answers from scripts. Install it for the
// lifetime of a test with ScopedPrompts.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "foundation/UserPrompts.h"

namespace kst::test {

class ScriptedUserPrompts : public UserPrompts {
public:
    struct Message {
        std::string text;
        PromptButtons buttons;
        PromptIcon icon;
        std::string caption;
    };

    // Scripts, consumed front first; an empty script answers Cancel / nothing.
    std::deque<PromptAnswer> answers;
    // An entry may itself be nullopt, which scripts a cancel at that step: a path followed by
    // nullopt answers the first question and cancels the second.
    std::deque<std::optional<std::string>> files;
    std::deque<std::optional<std::string>> folders;
    std::deque<std::optional<uint32_t>> colors;
    std::deque<std::optional<TimeInterval>> intervals;
    std::deque<std::optional<int>> choices;
    // Not a queue: the same result is given for each URL until the test changes it.
    bool openUrlResult = true;

    // What was asked.
    std::vector<Message> messages;
    // Both kinds of request take their answers from the one files queue, in the order of the
    // calls.
    std::vector<FileDialogRequest> openRequests, saveRequests;
    std::vector<std::string> urls;
    // The items each choice offered.
    std::vector<std::vector<std::string>> choiceItems;

    PromptAnswer ShowMessage(const std::string& text, PromptButtons buttons, PromptIcon icon,
                             const std::string& caption) override {
        messages.push_back({text, buttons, icon, caption});
        // Without a script, a box that has just an OK button is answered Ok, not Cancel. A
        // scripted answer is returned as it is, without a check that the box offers such a button.
        if (answers.empty()) return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
        PromptAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> AskOpenFile(const FileDialogRequest& r) override {
        openRequests.push_back(r);
        return Next(files);
    }
    std::optional<std::string> AskSaveFile(const FileDialogRequest& r) override {
        saveRequests.push_back(r);
        return Next(files);
    }
    std::optional<std::string> AskFolder(const std::string&, const std::string&) override { return Next(folders); }
    std::optional<uint32_t> AskColor(uint32_t) override { return Next(colors); }
    std::optional<TimeInterval> AskTimeInterval(const std::string&, const TimeInterval&) override {
        return Next(intervals);
    }
    std::optional<int> AskChoice(const std::string&, const std::vector<std::string>& items, int) override {
        choiceItems.push_back(items);
        return Next(choices);
    }
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return openUrlResult;
    }

private:
    template <class T>
    static T Next(std::deque<T>& q) {
        // T is already an optional here, so T{} is nullopt, the same answer as a cancelled dialog.
        if (q.empty()) return T{};
        T v = q.front();
        q.pop_front();
        return v;
    }
};

// Hands over a bare pointer, so the prompts object must outlive this scope. The end sets null
// instead of the prompts installed before, so scopes should not be nested.
class ScopedPrompts {
public:
    explicit ScopedPrompts(UserPrompts& p) { SetPrompts(&p); }
    ~ScopedPrompts() { SetPrompts(nullptr); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;
};

} // namespace kst::test
