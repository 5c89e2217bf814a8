// The Extractor on a recording made by the program itself: the demonstration set-up recorded by the
// headless session, its settings exported and loaded back through the text settings loader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/SourceEngine.h"
#include "recording/AviReader.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "experiments/extractor/ExtractorController.h"
#include "shell/DemoMaterial.h"
#include "shell/HeadlessSession.h"
#include "experiments/extractor/ExtractTestSupport.h"
#include "settings/SettingsBytes.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

constexpr int kFrames = 20;

using test::ReadText;

// The settings records of a recording, and the recording's path, after playing video with the
// session's settings; the recording is made in folder.
struct Recorded {
    std::string path;
    std::vector<std::vector<uint8_t>> records; // each record's stored bytes, in file order
    std::vector<int> ids;
};

Recorded Record(HeadlessSession& session, const std::string& folder)
{
    Recorded r;
    std::string error;
    EXPECT_TRUE(session.StartRecording(folder, error)) << error;
    // Paced as the window plays: the recorders take every frame from the first one on.
    EXPECT_TRUE(session.Play(false, {}));
    session.StopRecording();
    const SessionSummary summary = session.Summary();
    r.path = summary.sources.at(0).videoPath;
    EXPECT_EQ(summary.sources.at(0).framesRecorded, kFrames);
    AviReader reader(r.path);
    EXPECT_GT(reader.GetSettingsBlobSize(), 0);
    SettingsMemFile blob({reader.GetSettingsBlob(), static_cast<size_t>(std::max<int64_t>(reader.GetSettingsBlobSize(), 0))});
    SettingsRecordSet set;
    set.ReadAll(blob);
    for (const auto& rec : set.InFileOrder()) {
        SettingsMemFile one;
        rec->Write(one);
        r.records.push_back(one.Bytes());
        r.ids.push_back(rec->Id());
    }
    return r;
}

// What any settings file does to a source's records when it is loaded: the tracking data are
// recorded whatever the file says, and an angle tolerance of 0 is taken as one degree.
std::vector<uint8_t> AsLoaded(int id, std::vector<uint8_t> stored)
{
    constexpr size_t kPayload = 4;
    if (id == 1009) stored.at(kPayload + 1) = 1;
    if (id == 1083 && ByteView(stored).F64(kPayload + 80) == 0.0) test::PutF64(stored, kPayload + 80, 1.0);
    return stored;
}

// Loading a settings file builds every source's trackers anew, which takes seconds: this is the
// one check of the export on a recording of the program's own, so it pays for two sessions.
TEST(ExtractDemoRecording, SettingsExportLoadsBackToTheRecordingsConfiguration)
{
    test::TempFolder dir("kst-extract-demo");
    std::string error;
    const std::string video = dir.File("demo.avi");
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), kFrames, video, error)) << error;
    Recorded first;
    {
        HeadlessSession session;
        ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
        ASSERT_TRUE(ApplyDemoSetup(session, error)) << error;
        first = Record(session, dir.File("rec"));
    }
    ASSERT_FALSE(first.path.empty());

    test::ScriptedUserPrompts prompts;
    ExtractorController controller(prompts);
    ExtractSource source;
    source.index = 0;
    source.playsFile = true;
    source.videoPath = first.path;
    source.trackingMode = 1;
    ASSERT_TRUE(controller.Open(source));
    ASSERT_TRUE(controller.CanExtractSettings());
    EXPECT_EQ(controller.SettingsName(), first.path.substr(0, first.path.size() - 4) + "Set.txt");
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

    // The export, loaded into a source through the text settings loader, records what the first
    // recording recorded (but the path of the file the source played).
    HeadlessSession player;
    ASSERT_TRUE(player.OpenVideoFiles({first.path}, error)) << error;
    ASSERT_TRUE(player.ApplySettingsFile(controller.SettingsName(), error)) << error;
    const Recorded second = Record(player, dir.File("again"));
    ASSERT_EQ(second.ids, first.ids);
    for (size_t k = 0; k < first.records.size(); ++k) {
        if (first.ids[k] == 1008) continue; // names the played file
        EXPECT_EQ(second.records[k], AsLoaded(first.ids[k], first.records[k])) << "record " << first.ids[k];
    }

    std::vector<std::string> texts;
    for (const ExtractListEntry& e : controller.Available()) texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Timestamp", "Frame Number", "Center of Gravity", "EV1.1, Zone Event"}));
}

} // namespace
} // namespace kst
