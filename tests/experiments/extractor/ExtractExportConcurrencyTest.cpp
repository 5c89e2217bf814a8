// The export worker against the user-interface thread: precision changes and Stop arrive from the
// other thread while rows are written, and closing the window joins a running worker.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "ExtractTestSupport.h"
#include "experiments/extractor/ExtractItems.h"
#include "experiments/extractor/ExtractRecording.h"
#include "experiments/extractor/ExtractSource.h"
#include "experiments/extractor/ExtractorController.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

// What the worker hands to the user-interface thread, as the dialog's queued calls would carry it.
// At the percentages in pauseAt the worker waits until the test lets it go on, so that the test acts
// between two known rows.
struct WorkerMailbox {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> pauseAt;
    std::optional<int> paused;
    std::optional<ExtractExportResult> finished;

    ExtractExport::Callbacks Callbacks()
    {
        return {[this](int percent) {
                    std::unique_lock l(lock);
                    if (std::find(pauseAt.begin(), pauseAt.end(), percent) == pauseAt.end()) return;
                    paused = percent;
                    changed.notify_all();
                    changed.wait(l, [&] { return !paused; });
                },
                [this](const ExtractExportResult& r) {
                    std::lock_guard l(lock);
                    finished = r;
                    changed.notify_all();
                }};
    }
    // Waits until the worker pauses at percent, runs act on this thread, then lets the worker go on.
    template <class Act>
    void At(int percent, Act act)
    {
        std::unique_lock l(lock);
        changed.wait(l, [&] { return paused == percent; });
        act();
        paused.reset();
        changed.notify_all();
    }
    ExtractExportResult Finished()
    {
        std::unique_lock l(lock);
        changed.wait(l, [&] { return finished.has_value(); });
        return *finished;
    }
};

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Digits after the decimal point of a row's last field.
size_t LastDecimals(const std::string& row)
{
    const size_t dot = row.find_last_of('.');
    return dot == std::string::npos || row.find(',', dot) != std::string::npos ? 0 : row.size() - dot - 1;
}

class ExtractExportConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        source_.index = 0;
        source_.playsFile = true;
        source_.trackingMode = 1;
        source_.videoPath = dir_.File("Rat01.AVI");
        ASSERT_TRUE(test::WriteTestRecording(source_.videoPath, test::BodyRecording(1000, 320.0f, 240.0f), error))
            << error;
    }
    std::vector<ExtractDataItem> All(const ExtractorController& c)
    {
        std::vector<ExtractDataItem> items;
        for (const ExtractListEntry& e : c.Available()) items.push_back(e.item);
        return items;
    }

    test::TempFolder dir_{"kst-extract-threads"};
    ExtractSource source_;
    test::ScriptedUserPrompts prompts_;
};

TEST_F(ExtractExportConcurrencyTest, PrecisionAndStopFromTheWindowTakeEffectAtTheNextRow)
{
    ExtractorController controller(prompts_);
    ASSERT_TRUE(controller.Open(source_));
    WorkerMailbox mailbox;
    mailbox.pauseAt = {19, 49};
    ASSERT_TRUE(controller.StartData(All(controller), 2, mailbox.Callbacks()));
    mailbox.At(19, [&] { controller.SetDecimals(3); });
    mailbox.At(49, [&] {
        EXPECT_TRUE(controller.IsExporting());
        controller.Stop();
    });
    const ExtractExportResult r = mailbox.Finished();
    controller.FinishExport(r);
    EXPECT_FALSE(controller.IsExporting());
    EXPECT_EQ(r.status, ExtractExportResult::Status::Stopped);
    EXPECT_EQ(r.rows, 500);
    EXPECT_TRUE(prompts_.messages.empty());

    const std::vector<std::string> lines = Lines(controller.DataName());
    ASSERT_EQ(lines.size(), 501u);
    for (size_t k = 1; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].rfind(std::to_string(k) + ",", 0), 0u) << lines[k];
        EXPECT_EQ(LastDecimals(lines[k]), k <= 200 ? 2u : 3u) << lines[k];
    }
}

TEST_F(ExtractExportConcurrencyTest, ClosingTheWindowJoinsARunningExportAndAFreshOneCanFollow)
{
    WorkerMailbox mailbox;
    {
        ExtractorController controller(prompts_);
        ASSERT_TRUE(controller.Open(source_));
        ASSERT_TRUE(controller.StartDvt(mailbox.Callbacks()));
        EXPECT_FALSE(controller.StartDvt({})) << "a second export while one runs";
    } // the window closes while the worker may still be writing
    std::optional<ExtractExportResult> r;
    {
        std::lock_guard l(mailbox.lock);
        r = mailbox.finished;
    }
    ASSERT_TRUE(r.has_value()) << "the worker ended before the controller went";
    EXPECT_NE(r->status, ExtractExportResult::Status::Failed);

    ExtractorController again(prompts_);
    ASSERT_TRUE(again.Open(source_));
    WorkerMailbox second;
    prompts_.answers = {PromptAnswer::Yes};
    ASSERT_TRUE(again.StartDvt(second.Callbacks()));
    const ExtractExportResult done = second.Finished();
    again.FinishExport(done);
    EXPECT_EQ(done.status, ExtractExportResult::Status::Done);
    const std::vector<std::string> lines = Lines(again.DvtName());
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.back().rfind("1000,", 0), 0u);
}

} // namespace
} // namespace kst
