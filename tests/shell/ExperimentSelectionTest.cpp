// Selecting an experiment of the database through the main window's message (0x416): the checks
// of the camera configuration, the photometry camera's slot, and opening and leaving experiments.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "recording/SourceControl.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "shell/DemoMaterial.h"
#include "shell/FactorySettingsFile.h"
#include "shell/FrameExperimentFixture.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCameras.h"
#include "shell/MainFrameCore.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

// The tests drive a MainFrameCore in this process: they post the selection message, pump it, and
// read the result from the global experiment database, the scripted prompts and the camera state.
// The Database helper fills that global database with experiments in a temporary folder and
// empties it again, so one has to be alive while a test picks experiments. The byte helpers alter
// a stored settings file to produce experiments that the cameras must refuse. Picking works as a
// toggle, so the tests bring the selection to a known state before each check.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, so writing a shorter string also cuts it. The "NoFrameSize" case relies
// on this.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Overwrites four bytes, lowest byte first, and keeps the length: 1280 (0x500) becomes 00 05 00
// 00. A failed range check returns only from this helper, and the caller goes on.
void PutI32(std::string& bytes, size_t at, int32_t v)
{
    ASSERT_LE(at + 4, bytes.size());
    for (int b = 0; b < 4; ++b) {
        bytes[at + static_cast<size_t>(b)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
    }
}

// Where the frame-size block's header ("KST_" and id 10039) starts in a binary settings file.
size_t FrameSizeBlock(const std::string& bytes)
{
    // 10039 is 0x2737, so the id is stored as the bytes 37 27 after the four letters. The header
    // is thus 6 bytes long, and the result is npos if the file has no such block.
    const std::string header = std::string("KST_") + static_cast<char>(10039 & 0xFF) + static_cast<char>(10039 >> 8);
    return bytes.find(header);
}

// Experiments of the program's database created as the experiments view creates them, each with
// the frame's factory settings in its master overlay.
class Database : public ExperimentCreationHost {
public:
    // The database is global, so experiments left by earlier code are dropped before the folder is
    // set. root_ is already built here, since members are initialised before the body runs.
    explicit Database(MainFrameCore& core) : core_(core)
    {
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetRecordingFolder(root_.Path().string());
    }
    // The current indices are reset before the list is cleared, so they never point at removed
    // entries. The temporary folder goes only after this body, when no experiment refers to it any
    // more.
    ~Database() override
    {
        ExperimentDb().SetCurExperimentIndex(-1);
        ExperimentDb().SetCurrentOverlay(-1);
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetMode(1);
    }
    // A copy would empty the global database when destroyed, while the first object was still in
    // use.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Returns the index in the database, which the tests pass to Pick. A failure is recorded but
    // does not stop the test, so a negative index can come back.
    int Create(const std::string& name)
    {
        NewExperimentRequest request;
        request.name = name;
        const int i = CreateExperiment(ExperimentDb(), request, *this);
        EXPECT_GE(i, 0) << name;
        return i;
    }
    // Overlay 0 is the master overlay. The index must be valid, as the experiment is dereferenced
    // without a check.
    std::string SettingsPath(int i) const
    {
        const KST_Experiment& e = *ExperimentDb().Experiment(i);
        return ExperimentDb().OverlayFolder(e, 0) + e.name + ".vqst";
    }
    // A session in memory (what a recording would have added).
    void AddSession(int i, bool photometry)
    {
        // The experiment owns the session. Source 1 marks it as a photometry session and -1 as one
        // without photometry.
        auto s = std::make_unique<KST_Trial>();
        s->photometrySource = photometry ? 1 : -1;
        ExperimentDb().Experiment(i)->sessions.push_back(std::move(s));
    }

    // Does nothing, so creating an experiment does not close files through this host. The first
    // test needs that: its video is opened before the experiments are made, and only the pick may
    // close it.
    void CloseVideoFiles() override {}
    // The binary form matters here, because the refusal cases patch these files at byte offsets.
    bool StoreFactorySettings(const std::string& path) override { return WriteBinarySettingsFile(path, core_.Loader()); }
    void SetCurrentSettingsFile(const std::string&) override {}

private:
    MainFrameCore& core_;
    test::TempFolder root_{"kst-select"};
};

// Members are destroyed in reverse order, so the core goes first and the scripted prompts outlive
// it.
class ExperimentSelectionTest : public ::testing::Test {
protected:
    // What the experiments view does when a row is picked.
    void Pick(int index)
    {
        // Posting only queues the message. Pumping right after it handles the message before Pick
        // returns, so callers can check the outcome at once.
        platform::Post(core.MainWindowId(), frame_msg::kSelectExperiment, 0, index);
        core.PumpMessages();
    }
    // Gives -1 when no experiment is open.
    int Current() const { return ExperimentDb().GetCurExperimentIndex(); }

    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    MainFrameCore core;
};

TEST_F(ExperimentSelectionTest, PickingOpensAnExperimentAndPickingItAgainOrNoneLeavesNoneOpen)
{
    test::TempFolder media("kst-select-media");
    const std::string video = media.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 4, video, error)) << error;
    ASSERT_TRUE(core.OpenVideoFiles({video}, error)) << error;
    Database db(core);
    // The list was just cleared, so Alpha gets index 0 and Beta index 1. That makes 2 the first
    // index beyond the list in the loop below.
    const int a = db.Create("Alpha");
    const int b = db.Create("Beta");
    db.AddSession(b, false);
    int shown = 0;
    core.OnExperimentSelected([&] { ++shown; });

    // Opening in the file configuration closes the files and makes the master overlay current.
    Pick(a);
    EXPECT_EQ(Current(), a);
    EXPECT_TRUE(ExperimentDb().IsExperimentMarked(a));
    EXPECT_EQ(ExperimentDb().GetCurOverlayIndex(), 0);
    EXPECT_EQ(ExperimentDb().GetCurSessionIndex(), -1);
    EXPECT_TRUE(NoVideoFileOpen());
    EXPECT_EQ(shown, 1);

    // Another experiment takes its place; its first session becomes current.
    Pick(b);
    EXPECT_EQ(Current(), b);
    EXPECT_FALSE(ExperimentDb().IsExperimentMarked(a));
    EXPECT_EQ(ExperimentDb().GetCurSessionIndex(), 0);
    // Replacing the open experiment notifies once, not once for closing and once for opening.
    EXPECT_EQ(shown, 2);

    // The open one again, none, an index beyond the list and one beyond any int leave none open.
    for (const int64_t none : {static_cast<int64_t>(b), int64_t{-1}, int64_t{2}, (int64_t{1} << 32) + a}) {
        SCOPED_TRACE(none);
        // The round before left none open, so this opens Alpha. Were it still open, the same pick
        // would close it.
        Pick(a);
        ASSERT_EQ(Current(), a);
        // Posted directly because Pick takes an int, which cannot hold the last value. The value b
        // only stands for "the open one again" and is replaced by a here.
        platform::Post(core.MainWindowId(), frame_msg::kSelectExperiment, 0, none == b ? a : none);
        core.PumpMessages();
        EXPECT_EQ(Current(), -1);
        EXPECT_EQ(ExperimentDb().GetCurOverlayIndex(), -1);
        EXPECT_EQ(ExperimentDb().GetCurSessionIndex(), -1);
        EXPECT_FALSE(ExperimentDb().IsExperimentMarked(a));
    }
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ExperimentSelectionTest, RestoringFactorySettingsLeavesNoExperimentOpen)
{
    Database db(core);
    const int a = db.Create("Alpha");
    int shown = 0;
    core.OnExperimentSelected([&] { ++shown; });
    Pick(a);
    ASSERT_EQ(Current(), a);
    core.OnRestoreFactorySettings();
    EXPECT_EQ(Current(), -1);
    EXPECT_FALSE(ExperimentDb().IsExperimentMarked(a));
    // One notification for the pick and one for the closing caused by the restore.
    EXPECT_EQ(shown, 2);
}

// Opens one camera before each test body, so picks go through the camera checks. If opening fails,
// googletest skips the body.
class CameraExperimentSelectionTest : public ExperimentSelectionTest {
protected:
    void SetUp() override
    {
        CameraSetup setup;
        setup.count = 1;
        std::string error;
        ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
    }
};

TEST_F(CameraExperimentSelectionTest, AnExperimentThatDoesNotFitIsRefusedAndThePreviousOneStaysOpen)
{
    Database db(core);
    const int fits = db.Create("Fits");
    const struct {
        const char* name;
        // What is done to the experiment's settings file.
        void (*damage)(const std::string& path);
        const char* refusal; // empty: refused without a box
    } cases[] = {
        {"NoFile", [](const std::string& path) { std::filesystem::remove(path); }, ""},
        {"ThreeSources",
         [](const std::string& path) {
             std::string bytes = ReadAll(path);
             // The integer at byte 39 holds the source count that the refusal text reports.
             PutI32(bytes, 29 + 6 + 4, 3);
             WriteAll(path, bytes);
         },
         "Cannot select this experiment, since it has been created for 3 video sources, current version allows only "
         "one source."},
        {"NoFrameSize",
         [](const std::string& path) {
             const std::string bytes = ReadAll(path);
             const size_t at = FrameSizeBlock(bytes);
             // A failed ASSERT here leaves only the lambda, with the file unchanged.
             ASSERT_NE(at, std::string::npos);
             // Cuts the file where the block starts, so whatever followed it is gone too.
             WriteAll(path, bytes.substr(0, at));
         },
         "Cannot load this experiment, since it doesn't contain information about frame resolution."},
        {"OtherSize",
         [](const std::string& path) {
             std::string bytes = ReadAll(path);
             const size_t at = FrameSizeBlock(bytes);
             ASSERT_NE(at, std::string::npos);
             // The width follows the 6 header bytes and the height comes 4 bytes later, which
             // gives the 1280x960 in the refusal text.
             PutI32(bytes, at + 6, 1280);
             PutI32(bytes, at + 10, 960);
             WriteAll(path, bytes);
         },
         "Cannot load this experiment, since it has been created with a different frame resolution (1280x960) than "
         "current camera(s) (640x480)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int i = db.Create(c.name);
        ASSERT_GE(i, 0);
        c.damage(db.SettingsPath(i));
        // Refused with none open: none stays open.
        Pick(-1);
        prompts.messages.clear();
        Pick(i);
        EXPECT_EQ(Current(), -1);
        // Refused with one open: that one stays open, and is not closed by the refusal.
        Pick(fits);
        ASSERT_EQ(Current(), fits);
        // The first refusal may have shown a box as well. Clearing it lets the count below cover
        // only the second one.
        prompts.messages.clear();
        Pick(i);
        EXPECT_EQ(Current(), fits);
        EXPECT_TRUE(ExperimentDb().IsExperimentMarked(fits));
        EXPECT_FALSE(ExperimentDb().IsExperimentMarked(i));
        if (c.refusal[0] == '\0') {
            EXPECT_TRUE(prompts.messages.empty());
        } else {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].text, c.refusal);
            EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
        }
    }
}

TEST_F(CameraExperimentSelectionTest, OpeningLoadsTheOverlaySettingsIntoTheCameras)
{
    Database db(core);
    const int a = db.Create("Alpha");
    Pick(a);
    ASSERT_EQ(Current(), a);
    // The overlay keeps the tracking mode switched on while it is open.
    ASSERT_TRUE(core.OnTrackingModeCommand(2));
    Pick(-1);
    // Puts the mode back to 0 while no experiment is open, so the 2 checked at the end can come
    // only from the overlay's settings.
    core.ApplyFactoryDefaults();
    ASSERT_EQ(core.Control().GetTrackingMode(), 0);
    Pick(a);
    EXPECT_EQ(Current(), a);
    EXPECT_EQ(core.Control().GetTrackingMode(), 2);
}

TEST_F(ExperimentSelectionTest, ThePhotometryCameraSlotFollowsTheExperimentsSessions)
{
    // The service table is global, so the old function is kept and put back by Back's destructor,
    // which also runs when an ASSERT leaves the test early.
    const auto saved = Services().isAuxiliaryCamera;
    Services().isAuxiliaryCamera = [](int source) { return source == 1; };
    struct Back {
        std::function<bool(int)> saved;
        ~Back() { Services().isAuxiliaryCamera = saved; }
    } back{saved};
    CameraSetup setup;
    setup.count = 2;
    std::string error;
    ASSERT_TRUE(core.OpenCameras(setup, error)) << error;
    Database db(core);
    // Here "none" is an experiment without sessions, not the absence of a selection.
    const int none = db.Create("NoSessions");
    const int photometry = db.Create("Photometry");
    db.AddSession(photometry, true);
    const int behaviour = db.Create("Behaviour");
    db.AddSession(behaviour, false);
    // The slot must be in use for an experiment with no sessions or with a photometry session, and
    // free for one whose session has no photometry. "changed" is expected only where before and
    // after differ.
    const struct {
        int experiment;
        uint8_t before, after;
        bool changed;
    } cases[] = {
        {none, 0, 1, true},       {none, 1, 1, false},     {photometry, 0, 1, true},
        {behaviour, 1, 0, true},  {behaviour, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Combines both inputs in one number: experiment index 2 with a slot value of 1 is traced
        // as 21.
        SCOPED_TRACE(c.experiment * 10 + c.before);
        CameraSlotInUse[1] = c.before;
        // Starts as the opposite of the expected value, so a call that never writes it fails the
        // check.
        bool changed = !c.changed;
        EXPECT_TRUE(core.SyncPhotometrySlot(c.experiment, changed));
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(CameraSlotInUse[1], c.after);
    }
    // Through the selection.
    CameraSlotInUse[1] = 1;
    Pick(behaviour);
    EXPECT_EQ(Current(), behaviour);
    EXPECT_EQ(CameraSlotInUse[1], 0);
    Pick(none);
    EXPECT_EQ(CameraSlotInUse[1], 1);
}

} // namespace
} // namespace kst
