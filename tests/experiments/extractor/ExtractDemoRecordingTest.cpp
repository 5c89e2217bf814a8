// The Extractor on a recording made by the program itself: the demonstration set-up recorded by the
// headless session, its settings exported and loaded back through the text settings loader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/SourceEngine.h"
#include "experiments/extractor/ExtractorController.h"
#include "shell/DemoMaterial.h"
#include "shell/HeadlessSession.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

constexpr int kFrames = 20;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sources' settings after a text settings file was applied to a session playing video.
std::string SettingsAfterLoading(HeadlessSession& session, const std::string& settings, const std::string& out)
{
    std::string error;
    EXPECT_TRUE(session.ApplySettingsFile(settings, error)) << error;
    EXPECT_TRUE(session.WriteSettingsFile(out, error)) << error;
    return ReadText(out);
}

TEST(ExtractDemoRecording, SettingsExportLoadsBackToTheRecordingsConfiguration)
{
    test::TempFolder dir("kst-extract-demo");
    std::string error;
    const std::string video = dir.File("demo.avi");
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kFrames, video, error)) << error;
    // The recording's configuration, as the settings loader gives it from the demo's settings file.
    // Loading a settings file is slow (the trackers' tables are rebuilt), so one session plays the
    // demo, records it and loads the export back.
    const std::string demoSettings = dir.File("demo.vqst");
    HeadlessSession session;
    ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    ASSERT_TRUE(ApplyDemoSetup(session, error)) << error;
    ASSERT_TRUE(session.WriteSettingsFile(demoSettings, error)) << error;
    const std::string configuration = SettingsAfterLoading(session, demoSettings, dir.File("from-demo.vqst"));
    ASSERT_TRUE(session.StartRecording(dir.File("rec"), error)) << error;
    ASSERT_TRUE(session.Play(true, {}));
    session.StopRecording();
    const std::string recording = session.Summary().sources.at(0).videoPath;
    ASSERT_FALSE(recording.empty());

    test::ScriptedUserPrompts prompts;
    ExtractorController controller(prompts);
    ExtractSource source;
    source.index = 0;
    source.playsFile = true;
    source.videoPath = recording;
    source.trackingMode = 1;
    ASSERT_TRUE(controller.Open(source));
    ASSERT_TRUE(controller.CanExtractSettings());
    ASSERT_TRUE(controller.ExtractSettings());
    const std::string exported = ReadText(controller.SettingsName());
    EXPECT_EQ(exported.rfind("//Ombrial Application Settings\r\nKST_1000\t//Common settings\r\n30\t//Version number\r\n", 0),
              0u);
    EXPECT_EQ(exported.find("\n\n"), std::string::npos);

    // A second export from the same dialog replaces the first with the same bytes.
    prompts.answers = {PromptAnswer::Yes};
    ASSERT_TRUE(controller.ExtractSettings());
    EXPECT_EQ(prompts.messages.back().text, "File exists already. Replace?");
    EXPECT_EQ(ReadText(controller.SettingsName()), exported);

    EXPECT_EQ(SettingsAfterLoading(session, controller.SettingsName(), dir.File("from-export.vqst")), configuration);

    // The data export names the recording's event and marks the frames in its zone.
    std::vector<ExtractDataItem> items;
    std::vector<std::string> texts;
    for (const ExtractListEntry& e : controller.Available()) {
        items.push_back(e.item);
        texts.push_back(e.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Timestamp", "Frame Number", "Center of Gravity", "EV1.1, Zone Event"}));
}

} // namespace
} // namespace kst
