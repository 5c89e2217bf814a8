// Storing the sources' settings: whole files that never leave a half-written file behind, and
// single changed blocks of the current overlay.
#include <gtest/gtest.h>

#include <filesystem>

#include "LoaderStandIns.h"
#include "events/KST_TrackEvent.h"
#include "events/SourceEventSet.h"
#include "platform/FileAttributes.h"
#include "settings/SettingsBinaryFile.h"
#include "shell/SettingsStore.h"
#include "support/FileSizeLimit.h"

namespace kst {
namespace {

using test::EngineWorld;
using test::LoggedSince;
using test::ReadAllText;
using test::TempFolder;

int AddSpeedEvent(EngineWorld& world, int id)
{
    StoredTrackingEvent e;
    e.id = id;
    e.name = "Fast " + std::to_string(id);
    e.target = kTargetSpeed;
    e.threshold = 40.0;
    return world.loader->Families().Events().AddEvent(0, e, EventRecords::ApplyRules{});
}

// The block ids of a binary file in file order (stops at the first block it cannot read).
std::vector<uint16_t> BlockIds(const std::string& path)
{
    std::vector<uint16_t> ids;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f || std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET) != 0) return ids;
    BinaryBlock b;
    while (ReadBinaryBlock(f.get(), b) == BlockReadStatus::Ok) ids.push_back(b.id);
    return ids;
}

// Bytes that differ between two strings of the same length.
int DifferentBytes(const std::string& a, const std::string& b)
{
    int n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
}

TEST(SettingsStore, StoredFilesTakeTheExperimentsFormAndAreReadOnlyAfterwards)
{
    TempFolder folder("kst_store");
    EngineWorld world;
    SettingsStore store(*world.loader);
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    // Without an experiment: binary, nothing in the status bar.
    const std::string plain = folder / "plain.vqst";
    ASSERT_TRUE(store.StoreSettings(plain));
    EXPECT_TRUE(SettingsLoader::IsBinarySettingsFile(plain));
    EXPECT_TRUE(platform::IsReadOnly(plain));
    EXPECT_FALSE(world.ui.HasPrefix("status"));
    EXPECT_TRUE(LoggedSince(mark, "C116"));
    // A read-only file is stored over and is read-only again.
    ASSERT_TRUE(store.StoreSettings(plain));
    EXPECT_TRUE(platform::IsReadOnly(plain));
    // An experiment of version 4.1.2 keeps text files, lines ending in CR LF.
    world.loader->experiment.Select("Old", true, false);
    const std::string text = folder / "old.vqst";
    ASSERT_TRUE(store.StoreSettings(text));
    const std::string bytes = ReadAllText(text);
    EXPECT_EQ(bytes.rfind("//Ombrial Application Settings\r\nKST_1000\t//Common settings\r\n", 0), 0u);
    for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1))
        ASSERT_EQ(bytes[i - 1], '\r') << "offset " << i;
    EXPECT_TRUE(world.ui.Has("status Current Overlay: Master"));
}

TEST(SettingsStore, AStoreOntoAFullDiskKeepsThePreviousFileAndReportsIt)
{
    TempFolder folder("kst_store");
    EngineWorld world;
    SettingsStore store(*world.loader);
    const std::string path = folder / "set.vqst";
    ASSERT_TRUE(store.StoreSettings(path));
    const std::string before = ReadAllText(path);
    for (int i = 0; i < 20; ++i) AddSpeedEvent(world, i); // the new file is larger than the old one
    const int64_t mark = MorvLog::Instance().GetLastIndex();
    platform::FileResult result = platform::FileResult::Ok();
    {
        test::FileSizeLimit limit(before.size() + 100);
        result = store.StoreSettings(path);
    }
    EXPECT_FALSE(result);
    EXPECT_NE(result.message().find(path), std::string::npos) << result.message();
    EXPECT_TRUE(LoggedSince(mark, "C993"));
    EXPECT_EQ(ReadAllText(path), before);
    EXPECT_TRUE(platform::IsReadOnly(path));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Path())) ++entries;
    EXPECT_EQ(entries, 1u); // no temporary file left behind
}

TEST(SettingsStore, BackgroundImagesAreStoredBesideTheFileAndLoadBack)
{
    TempFolder folder("kst_store");
    EngineWorld world(2, 64, 48);
    std::vector<uint8_t> pixels(64 * 48 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(world.Engine(1).LoadBackgroundFromRecord(64, 48, pixels));
    const std::string old = folder.Write("set1.vqbg", "an older image of source 1");
    world.loader->experiment.Select("Old", true, false); // text, whose loader reads exact sizes
    SettingsStore store(*world.loader);
    const std::string path = folder / "set.vqst";
    ASSERT_TRUE(store.StoreSettings(path));
    // Source 1 holds no image: its older file stays as it was.
    EXPECT_EQ(ReadAllText(old), "an older image of source 1");
    const std::string image = folder / "set2.vqbg";
    ASSERT_TRUE(platform::PathExists(image));
    EXPECT_TRUE(platform::IsReadOnly(image));
    EXPECT_EQ(ReadAllText(image).size(), 8u + pixels.size());

    EngineWorld fresh(2, 64, 48);
    ASSERT_TRUE(fresh.loader->LoadTextSettings(path, false));
    EXPECT_TRUE(fresh.Engine(1).tracker.backgroundImagePresent);
    EXPECT_FALSE(fresh.Engine(0).tracker.backgroundImagePresent); // the older file is not of its size
}

class OverlayUpdate : public ::testing::Test {
protected:
    OverlayUpdate() : store(*world.loader)
    {
        world.loader->experiment.dataRoot = folder.Path().string() + "/";
        world.loader->experiment.Select("Maze");
        std::filesystem::create_directories(folder / "Maze/Overlays/0");
        path = OverlaySettingsPath(world.loader->experiment);
        world.Engine(0).SetBodyThreshold(40);
        AddSpeedEvent(world, 1);
        EXPECT_EQ(store.SaveOverlaySettingsAndIndex(), OverlaySave::WholeFile);
        before = ReadAllText(path);
    }

    TempFolder folder{"kst_store"};
    EngineWorld world;
    SettingsStore store;
    std::string path;
    std::string before;
};

TEST_F(OverlayUpdate, AChangedThresholdRewritesOneByteInPlace)
{
    world.Engine(0).SetBodyThreshold(50);
    EXPECT_EQ(store.UpdateOverlaySettingsBlock(10072, 0), OverlaySave::Rewritten);
    const std::string after = ReadAllText(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(DifferentBytes(before, after), 1);
    EXPECT_TRUE(platform::IsReadOnly(path));
    // The file reads back with the new value.
    world.Engine(0).SetBodyThreshold(10);
    ASSERT_TRUE(world.loader->LoadBinarySettings(path, false));
    EXPECT_EQ(world.Engine(0).GetBodyThreshold(), 50);
}

TEST_F(OverlayUpdate, ANewEventIsAppendedAndReadBackLast)
{
    ASSERT_EQ(AddSpeedEvent(world, 2), 1);
    EXPECT_EQ(store.UpdateOverlaySettingsBlock(10083, 0, 1), OverlaySave::Appended);
    const std::string after = ReadAllText(path);
    EXPECT_EQ(after.size(), before.size() + 6 + 200);
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(BlockIds(path).back(), 10083);
    EXPECT_TRUE(platform::IsReadOnly(path));
    world.loader->ResetSourceSettings(1, false);
    ASSERT_TRUE(world.loader->LoadBinarySettings(path, false));
    ASSERT_EQ(world.Events(0).GetEventCount(), 2);
    EXPECT_EQ(world.Events(0).GetEvent(1)->id, 2);
}

TEST_F(OverlayUpdate, BlocksThatCannotBeUpdatedAloneWriteTheWholeFile)
{
    // The file never had an older video-compression block, which is only ever rewritten in place.
    world.Engine(0).SetBodyThreshold(60);
    EXPECT_EQ(store.UpdateOverlaySettingsBlock(10001), OverlaySave::WholeFile);
    EXPECT_TRUE(platform::IsReadOnly(path));
    EXPECT_TRUE(world.loader->ChunkIndex().DescribesFile(path));
    // An experiment older than 4.1.3 writes every change whole (as text).
    world.loader->experiment.version413 = false;
    EXPECT_EQ(store.UpdateOverlaySettingsBlock(10072, 0), OverlaySave::WholeFile);
    EXPECT_FALSE(SettingsLoader::IsBinarySettingsFile(path));
    // While the list holds saving, or loads settings, nothing is written.
    world.loader->experiment.savingHeld = true;
    EXPECT_EQ(store.UpdateOverlaySettingsBlock(10072, 0), OverlaySave::NotSaved);
}

// Sources reset to their defaults hold nothing of the overlay: every whole write of it is refused
// (logged) while an in-place block still goes through; a new overlay file and a load end the hold.
TEST_F(OverlayUpdate, SourcesThatDidNotLoadTheOverlayNeverWriteItWhole)
{
    store.NoteSourcesReset();
    ASSERT_TRUE(store.SourcesLackOverlay());
    int64_t mark = MorvLog::Instance().GetLastIndex();
    EXPECT_EQ(store.SaveOverlaySettings(), OverlaySave::NotSaved);
    EXPECT_EQ(store.SaveOverlaySettingsAndIndex(), OverlaySave::NotSaved);
    EXPECT_EQ(store.UpdateOverlaySettingsBlock(10001), OverlaySave::NotSaved) << "its fallback is a whole write";
    EXPECT_TRUE(LoggedSince(mark, "C795"));
    EXPECT_FALSE(LoggedSince(mark, "C711")) << "no whole write is announced";
    EXPECT_EQ(ReadAllText(path), before);
    world.Engine(0).SetBodyThreshold(70);
    EXPECT_EQ(store.UpdateOverlaySettingsBlock(10072, 0), OverlaySave::Rewritten);
    // An older experiment writes every change whole: refused as well.
    world.loader->experiment.version413 = false;
    EXPECT_EQ(store.UpdateOverlaySettingsBlock(10072, 0), OverlaySave::NotSaved);
    world.loader->experiment.version413 = true;
    // No file yet: the sources' settings are the overlay's first.
    platform::SetReadOnly(path, false);
    std::filesystem::remove(path);
    EXPECT_EQ(store.SaveOverlaySettings(), OverlaySave::WholeFile);
    EXPECT_FALSE(store.SourcesLackOverlay());
    store.NoteSourcesReset();
    store.NoteOverlayLoaded();
    mark = MorvLog::Instance().GetLastIndex();
    EXPECT_EQ(store.SaveOverlaySettings(), OverlaySave::WholeFile);
    EXPECT_FALSE(LoggedSince(mark, "C795"));
}

TEST_F(OverlayUpdate, AFailedAppendFallsBackToTheWholeFileAndNeverCutsTheFile)
{
    ASSERT_EQ(AddSpeedEvent(world, 2), 1);
    {
        test::FileSizeLimit limit(before.size() + 10);
        EXPECT_EQ(store.UpdateOverlaySettingsBlock(10083, 0, 1), OverlaySave::Failed);
    }
    EXPECT_EQ(ReadAllText(path), before);
    EXPECT_TRUE(platform::IsReadOnly(path));
}

} // namespace
} // namespace kst
