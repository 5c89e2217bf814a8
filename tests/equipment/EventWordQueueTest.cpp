/*
 * Checks that EventWordQueue stamps event words with the right ticks and sends them to either kind
 * of client. On the batch path words gather in the current slot, NextSlot moves on, and Flush
 * sends what lies between the read and write index; SendWord sends a single word at once. A word's
 * tick is time zero plus slot time times 40000 plus its position in the slot. The older client is
 * simulated in memory, while the device client is a real shared module, copied to a temporary
 * directory and loaded by path.
 */
#include "equipment/EventWordQueue.h"

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "equipment/ModuleLoader.h"
#include "equipment/MorvClient.h"

namespace kst {
namespace {

using Sent = SimulatedMorvClient::SentWord;

class OlderClientQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(queue.ConnectOlderClient(&client, nullptr)); }
    // One frame on the batch path.
    void Frame(double time, std::initializer_list<uint16_t> words) {
        // Starts the word count of the new frame at zero. Without this the words would be counted
        // on top of those of the frame before.
        queue.ResetWordsAdded();
        for (uint16_t w : words) {
            queue.AddWord(w);
        }
        // The time belongs to the slot being filled, so it has to be set before NextSlot moves on
        // to another one.
        queue.SetSlotTime(time);
        queue.NextSlot();
    }
    // Declared before the queue and therefore destroyed after it, because the queue is given this
    // object's address.
    SimulatedMorvClient client;
    EventWordQueue queue;
};

TEST_F(OlderClientQueueTest, FramesBeforeTimeZeroGoOutWithTheFirstFlush) {
    queue.SetWordsPerSlot(2);
    queue.SetTimeZero(1000);
    Frame(0.0, {0x5401, 0x5802});
    Frame(0.5, {0x5403, 0x5804});
    Frame(1.5, {0x5405, 0x5806});
    queue.Flush();
    // With time zero 1000, the frame at 0.5 s starts at 1000 + 0.5 * 40000 = 21000, and its second
    // word goes one tick later, at 21001.
    const std::vector<Sent> want{{0x5401, 1000},  {0x5802, 1001},  {0x5403, 21000},
                                 {0x5804, 21001}, {0x5405, 61000}, {0x5806, 61001}};
    EXPECT_EQ(client.sent, want);
    // Flush does not leave the indices at 3, where the frames ended, but puts both back to the
    // first slot.
    EXPECT_EQ(queue.GetReadIndex(), 0);
    EXPECT_EQ(queue.GetWriteIndex(), 0);
    EXPECT_EQ(client.malformedCalls, 0);
}

TEST_F(OlderClientQueueTest, SlotsSendOnlyTheirOwnWordsAndAtMostSix) {
    queue.SetWordsPerSlot(6);
    Frame(0.0, {1, 2, 3, 4, 5, 6, 7, 8});
    Frame(1.0, {}); // a frame that added nothing must not resend the slot's old words
    queue.Flush();
    ASSERT_EQ(client.sent.size(), 6u);
    // The sixth word sits at position 5, so at time 0 its tick is 5. Words 7 and 8 did not fit and
    // show up only in the dropped count.
    EXPECT_EQ(client.sent.back(), (Sent{6, 5}));
    EXPECT_EQ(queue.GetDroppedWordCount(), 2u);

    queue.SetWordsPerSlot(0); // words per slot 0 sends nothing
    Frame(2.0, {9});
    queue.Flush();
    EXPECT_EQ(client.sent.size(), 6u);
}

TEST_F(OlderClientQueueTest, SlotsWrapAfterEighty) {
    queue.SetWordsPerSlot(1);
    for (int i = 0; i < EventWordQueue::kSlotCount + 3; ++i) {
        Frame(i, {static_cast<uint16_t>(i)});
    }
    // 83 frames in 80 slots: frame 80 lands in slot 0 again, and the write index ends at 83 - 80 =
    // 3. Flush then runs from read index 0 up to 3, so frames 3 to 79 are not sent.
    EXPECT_EQ(queue.GetWriteIndex(), 3);
    queue.Flush();
    // The three newest frames overwrote the oldest slots and are the ones sent.
    const std::vector<Sent> want{{80, 80 * 40000}, {81, 81 * 40000}, {82, 82 * 40000}};
    EXPECT_EQ(client.sent, want);
}

TEST_F(OlderClientQueueTest, FortyBitTicksSplitIntoLowAndHighParts) {
    // The low 32 bits start at their maximum, so the one tick that SendWord adds after the first
    // word must carry into the high part: 0xABFFFFFFFF becomes 0xAC00000000.
    queue.SetTimeZero((0xABull << 32) | 0xFFFFFFFFull);
    queue.SetCurrentTime(0.0);
    queue.SendWord(0x4000);
    queue.SendWord(0x4400);
    const std::vector<Sent> want{{0x4000, (0xABull << 32) | 0xFFFFFFFFull}, {0x4400, 0xACull << 32}};
    EXPECT_EQ(client.sent, want);
    EXPECT_EQ(client.malformedCalls, 0);
}

TEST(EventWordQueueTest, WithoutClientNothingIsSentOrCounted) {
    EventWordQueue queue;
    queue.SetWordsPerSlot(2);
    queue.AddWord(1);
    queue.NextSlot();
    queue.Flush();
    // With no client, Flush returns the indices to the start neither by sending nor by discarding.
    EXPECT_EQ(queue.GetWriteIndex(), 1); // slots stay in place
    queue.SetCurrentTime(1.0);
    queue.SendWord(1);
    // 1.0 s is 40000 ticks. The value is unchanged after SendWord, since without a client the tick
    // does not advance.
    EXPECT_EQ(queue.GetCurrentTicks(), 40000u);
}

TEST(EventWordQueueTest, FailingClientLeavesTheOutputMarkedNotWorking) {
    SimulatedMorvClient client;
    // A result other than 0 makes the connection fail, and the queue must not keep the client.
    client.initResult = 5;
    EventWordQueue queue;
    EXPECT_FALSE(queue.ConnectOlderClient(&client, nullptr));
    EXPECT_FALSE(queue.IsConnected());
    EXPECT_EQ(queue.GetClientMode(), EventWordQueue::kNoClient);
    EXPECT_FALSE(queue.IsOutputWorking());

    // The same queue can connect again after a refusal, and success marks the output as working.
    client.initResult = 0;
    ASSERT_TRUE(queue.ConnectOlderClient(&client, nullptr));
    EXPECT_TRUE(queue.IsOutputWorking());
    client.sendResult = -1;
    queue.SendWord(1);
    EXPECT_FALSE(queue.IsOutputWorking());
    queue.CloseOlderClient();
    // Exactly one close in total, so the refused first attempt did not close the client either.
    EXPECT_EQ(client.closeCalls, 1);
    EXPECT_FALSE(queue.IsConnected());
}

// ---------------------------------------------------------------- device client by path

class DeviceClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name make the directory unique, so tests running in parallel do not
        // overwrite each other's modules.
        dir = std::filesystem::temp_directory_path() /
              ("kst-device-client-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        queue.SetWarningSink([this](const std::string& text) { warnings.push_back(text); });
    }
    // Runs while the queue member still exists and may have a module loaded. Removing the file is
    // fine on POSIX systems, as a mapped file stays usable after its name is gone.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Copy(const char* from, const char* name, mode_t mode) {
        const std::filesystem::path to = dir / name;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        // copy_file takes over the permissions of the source, so the mode is set afterwards. chmod
        // ignores the umask, which gives exactly the bits a case asks for.
        chmod(to.c_str(), mode);
        return to.string();
    }
    std::filesystem::path dir;
    EventWordQueue queue;
    std::vector<std::string> warnings;
};

TEST_F(DeviceClientTest, LoadedModuleReceivesWordsWithSignedTicks) {
    const std::string path = Copy(KST_TEST_DEVICE_CLIENT, "client.so", 0755);
    ASSERT_TRUE(queue.LoadDeviceClient(path));
    EXPECT_EQ(queue.GetClientMode(), EventWordQueue::kDeviceClient);
    EXPECT_TRUE(warnings.empty());

    queue.SetWordsPerSlot(3);
    queue.SetTimeZero(7);
    queue.ResetWordsAdded();
    for (uint16_t w : {0x4000, 0x4401, 0x5002}) {
        queue.AddWord(w);
    }
    queue.SetSlotTime(1.5);
    queue.NextSlot();
    queue.Flush();

    // The module is loaded already; look up its test accessor in the same image.
    void* self = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD yields a handle only if the module is already in the process, so null would mean
    // that the queue did not load it from this path. The handle counts as a reference, which
    // dlclose gives back at the end.
    ASSERT_NE(self, nullptr);
    auto take = reinterpret_cast<int (*)(uint16_t*, int64_t*, int)>(dlsym(self, "TestDeviceClientTake"));
    ASSERT_NE(take, nullptr);
    uint16_t words[8] = {};
    int64_t ticks[8] = {};
    ASSERT_EQ(take(words, ticks, 8), 3);
    EXPECT_EQ(words[0], 0x4000);
    EXPECT_EQ(words[2], 0x5002);
    // 7 + 1.5 * 40000 = 60007, and each further word of the slot adds one tick.
    EXPECT_EQ(ticks[0], 60007);
    EXPECT_EQ(ticks[1], 60008);
    EXPECT_EQ(ticks[2], 60009);

    auto setResult = reinterpret_cast<void (*)(int)>(dlsym(self, "TestDeviceClientSetSendResult"));
    ASSERT_NE(setResult, nullptr);
    setResult(3);
    queue.SendWord(1);
    EXPECT_FALSE(queue.IsOutputWorking());
    // The result is kept in the module, not in the queue, so it is set back to 0 before the handle
    // is closed.
    setResult(0);
    take(words, ticks, 8);
    dlclose(self);
}

TEST_F(DeviceClientTest, UnsafeOrIncompleteModulesAreRefused) {
    struct Case {
        std::string path;
        std::string warning;
    };
    // The first two copies differ in one write bit each: 0775 lets the group write, 0757 lets
    // others write. The last module can be opened but lacks a function the queue looks up, so its
    // warning names that function.
    const Case cases[] = {
        {Copy(KST_TEST_DEVICE_CLIENT, "group.so", 0775), "Couldn't load Kestrio.dll!\n"},
        {Copy(KST_TEST_DEVICE_CLIENT, "other.so", 0757), "Couldn't load Kestrio.dll!\n"},
        {"client.so", "Couldn't load Kestrio.dll!\n"}, // relative
        {(dir / "missing.so").string(), "Couldn't load Kestrio.dll!\n"},
        {dir.string(), "Couldn't load Kestrio.dll!\n"},
        {Copy(KST_TEST_DEVICE_CLIENT_PARTIAL, "partial.so", 0755),
         "Couldn't find GetRecordingFileName function in Kestrio.dll!\n"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, because the comparison below demands exactly one warning per
        // refused path.
        warnings.clear();
        EXPECT_FALSE(queue.LoadDeviceClient(c.path)) << c.path;
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.path;
        EXPECT_EQ(queue.GetClientMode(), EventWordQueue::kNoClient);
        EXPECT_FALSE(queue.IsConnected());
    }
    // A refused module is not left loaded.
    EXPECT_EQ(dlopen((dir / "partial.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
} // namespace kst
