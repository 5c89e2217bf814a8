#include "shell/DvrFileNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/FileAttributes.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// What OK makes of a typed name: the extension completed unless the name holds it in any case, and
// the typed case kept.
TEST(DvrFileNamesTest, TypedNamesGetTheirExtension)
{
    test::TempFolder dir("kst-filename");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    const struct {
        const char* typed;
        bool video;
        const char* name;
    } cases[] = {
        {"rat 4", true, "rat 4.AVI"},     {"rat 4.avi", true, "rat 4.avi"}, {"a.AVI.old", true, "a.AVI.old"},
        {"", true, ".AVI"},               {"rat 4", false, "rat 4.DVT"},    {"rat.dvt", false, "rat.dvt"},
        {"rat.avi", false, "rat.avi.DVT"},
    };
    for (const auto& c : cases) {
        const FileNameAnswer a = ConfirmRecordingFileName(dir.Path().string() + "/", c.typed, c.video);
        EXPECT_EQ(a.name, c.name) << c.typed;
        EXPECT_TRUE(a.accepted) << c.typed;
    }
    EXPECT_TRUE(prompts.messages.empty());
}

// An existing name is asked about: No leaves the file and refuses the name; Yes replaces even a
// finished (read-only) recording, so the recorder can create it; a folder of that name is never
// removed.
TEST(DvrFileNamesTest, ReplacingAnExistingFileNeedsConsentAndRemovesIt)
{
    test::TempFolder dir("kst-filename");
    const std::string folder = dir.Path().string() + "/";
    const std::string old = dir.Write("old.AVI", "old");
    ASSERT_TRUE(platform::SetReadOnly(old, true));
    fs::create_directories(folder + "box.AVI");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);

    prompts.answers = {PromptAnswer::No};
    FileNameAnswer a = ConfirmRecordingFileName(folder, "old", true);
    EXPECT_FALSE(a.accepted);
    EXPECT_TRUE(fs::exists(old));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "AVI file " + old + " already exists.\nDo you want to overwrite this file?");
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Question);

    prompts.answers = {PromptAnswer::Yes};
    a = ConfirmRecordingFileName(folder, "old.AVI", true);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.name, "old.AVI");
    EXPECT_FALSE(fs::exists(old));

    prompts.messages.clear();
    prompts.answers = {PromptAnswer::Yes};
    a = ConfirmRecordingFileName(folder, "box", true);
    EXPECT_FALSE(a.accepted);
    EXPECT_TRUE(fs::is_directory(folder + "box.AVI"));
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, "C580 The file " + folder + "box.AVI cannot be replaced: it is a folder");
}

struct Asked {
    std::string proposed;
    bool video;
};

class NumberedNamesTest : public ::testing::Test {
protected:
    NumberedNamingRequest Request(bool cameras, int sourceSlots)
    {
        NumberedNamingRequest r;
        r.folder = "/rec/";
        r.date = "20261216";
        r.cameras = cameras;
        for (int i = 0; i < sourceSlots; ++i) {
            NamingSlot s;
            s.inUse = true;
            s.writesVideo = true;
            s.writesData = true;
            s.playedFile = cameras ? "" : "/media/trial " + std::to_string(i + 1) + ".avi";
            r.sourceSlots.push_back(s);
        }
        return r;
    }
    // Answers the questions in turn: a name, or nothing for Cancel.
    RecordingFileNamePrompt Answering(std::vector<std::optional<std::string>> answers)
    {
        answers_ = std::move(answers);
        return [this](const std::string& folder, const std::string& proposed, bool video) {
            EXPECT_EQ(folder, "/rec/");
            asked_.push_back({proposed, video});
            std::optional<std::string> a;
            if (!answers_.empty()) {
                a = answers_.front();
                answers_.erase(answers_.begin());
            }
            return a;
        };
    }
    PathExists Exists() const
    {
        return [this](const std::string& p) { return files_.count(p) > 0; };
    }

    std::set<std::string> files_;
    std::vector<std::optional<std::string>> answers_;
    std::vector<Asked> asked_;
    test::ScriptedUserPrompts prompts_;
    test::ScopedPrompts scoped_{prompts_};
};

// Cameras: one source takes the single form, several the "_k" form with a number each; under remote
// control nothing is asked, otherwise the answer names the file and its companion.
TEST_F(NumberedNamesTest, CameraSourcesAreNumberedPerSource)
{
    files_ = {"/rec/20261216001_2.AVI", "/rec/20261216002_2.DVT"};
    NumberedNamingRequest r = Request(true, 2);
    r.remoteControl = true;
    NumberedNaming n = BuildNumberedRecordingNames(r, Exists(), Answering({}));
    ASSERT_TRUE(n.named);
    EXPECT_EQ(n.names[0]->videoPath, "/rec/20261216001_1.AVI");
    EXPECT_EQ(n.names[1]->videoPath, "/rec/20261216003_2.AVI");
    EXPECT_EQ(n.names[1]->dataName, "20261216003_2.DVT");
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(n.headerVideoPath.empty());

    // One source of several is not named on its own under remote control.
    r.source = 1;
    EXPECT_FALSE(BuildNumberedRecordingNames(r, Exists(), Answering({})).named);

    r = Request(true, 1);
    n = BuildNumberedRecordingNames(r, Exists(), Answering({"rat 7.avi"}));
    ASSERT_TRUE(n.named);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].proposed, "20261216001.AVI");
    EXPECT_TRUE(asked_[0].video);
    EXPECT_EQ(n.names[0]->videoPath, "/rec/rat 7.avi");
    EXPECT_EQ(n.names[0]->dataPath, "/rec/rat 7.DVT");
    EXPECT_EQ(n.names[0]->dataName, "rat 7.DVT");
    EXPECT_EQ(n.headerVideoPath, "/rec/rat 7.avi");
}

// A source that writes only tracking data is asked for that name; a Cancel leaves that source
// unnamed but the next source is still asked; every number taken is C968 and nothing is asked.
TEST_F(NumberedNamesTest, QuestionsOverflowAndCancel)
{
    NumberedNamingRequest r = Request(true, 2);
    r.sourceSlots[0].writesVideo = false;
    NumberedNaming n = BuildNumberedRecordingNames(r, Exists(), Answering({"a.DVT", std::nullopt}));
    EXPECT_FALSE(n.named);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[0].proposed, "20261216001_1.DVT");
    EXPECT_FALSE(asked_[0].video);
    EXPECT_EQ(n.names[0]->videoPath, "/rec/a.AVI");
    EXPECT_FALSE(n.names[1].has_value());

    asked_.clear();
    for (int k = 1; k <= 999; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/rec/20261216%03d.DVT", k);
        files_.insert(name);
    }
    n = BuildNumberedRecordingNames(Request(true, 1), Exists(), Answering({"x"}));
    EXPECT_FALSE(n.named);
    EXPECT_TRUE(asked_.empty());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text.rfind("C968 Can not start recording. File number cannot exceed 999.", 0), 0u);
}

// Video files: the played file's name with "-NN", one number for every file source, each asked;
// a source without its file is not named.
TEST_F(NumberedNamesTest, FileSourcesShareOneNumberAfterTheirFile)
{
    files_ = {"/rec/trial 2-01.DVT"};
    NumberedNaming n = BuildNumberedRecordingNames(Request(false, 2), Exists(), Answering({"trial 1-02.AVI", "b.AVI"}));
    ASSERT_TRUE(n.named);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[0].proposed, "trial 1-02.AVI");
    EXPECT_EQ(asked_[1].proposed, "trial 2-02.AVI");
    EXPECT_EQ(n.names[1]->videoPath, "/rec/b.AVI");
    EXPECT_EQ(n.names[1]->dataPath, "/rec/b.DVT");

    asked_.clear();
    NumberedNamingRequest r = Request(false, 1);
    n = BuildNumberedRecordingNames(r, Exists(), nullptr);
    ASSERT_TRUE(n.named) << "a driver without questions takes the names found";
    EXPECT_EQ(n.names[0]->videoName, "trial 1-01.AVI");
    r.sourceSlots[0].playedFile.clear();
    EXPECT_FALSE(BuildNumberedRecordingNames(r, Exists(), Answering({})).named);
    EXPECT_TRUE(asked_.empty());
}

} // namespace
} // namespace kst
