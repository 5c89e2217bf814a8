// Session counts per source, durations from the tracking-data files, the time window and the
// analysis groups of the current experiment.
#include <gtest/gtest.h>

#include "ExperimentTestSupport.h"
#include "experiments/ExperimentFiles.h"

namespace kst {
namespace {

// Checks what KST_ExperimentList derives from the current experiment's sessions: counts per
// source, durations, the time window and groups. Add writes and scans an experiment "E", then puts
// hand-built sessions into it in memory, while the tests write the matching tracking-data files
// into E/ themselves. Results are recomputed on request, so a test changes a session or a file and
// calls the list again.
class CountsGroupsTest : public ::testing::Test {
protected:
    // The experiment "E" as the current one, holding these sessions.
    KST_Experiment& Add(std::vector<std::unique_ptr<KST_Trial>> sessions)
    {
        test::WriteExperimentFiles(root.Path().string(), "E", 0);
        list.ScanDatabase(root.Path().string());
        list.SetCurExperimentIndex(0);
        KST_Experiment& e = *list.CurrentExperiment();
        // The sessions replace the scanned ones in memory only. E.vqxf does not hold them, so
        // another scan would lose them.
        e.sessions = std::move(sessions);
        return e;
    }
    test::TempFolder root{"groups"};
    test::ExperimentSources sources{3, 64, 48};
    KST_ExperimentList list;
};

TEST_F(CountsGroupsTest, SessionsAreCountedPerSourceWithinTheSlotTable)
{
    std::vector<std::unique_ptr<KST_Trial>> s;
    // Sources 0 and 2 have a slot among the nine; 60000 lies far beyond the table and must be
    // skipped, not counted or written past its end.
    for (int src : {0, 2, 60000}) {
        s.push_back(test::MakeSession("a"));
        s.back()->source = static_cast<uint16_t>(src);
    }
    Add(std::move(s));
    list.CountSessionsPerCamera();
    EXPECT_EQ(list.CameraSessions(), (std::array<int32_t, 9>{1, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(list.GetCameraCount(), 3);
    SourceCount = 2; // fewer active sources lower the count
    list.CountSessionsPerCamera();
    EXPECT_EQ(list.GetCameraCount(), 2);
    // Setting the count overwrites the session counts with a 1 in each of the first three slots,
    // so slot 1 becomes 1 although no session uses source 1.
    list.SetCameraCount(3);
    EXPECT_EQ(list.CameraSessions(), (std::array<int32_t, 9>{1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CountsGroupsTest, DurationIsTheTimeOfTheLastRecord)
{
    std::vector<std::unique_ptr<KST_Trial>> s;
    s.push_back(test::MakeSession("one"));
    s.push_back(test::MakeSession("empty"));
    s.push_back(test::MakeSession("missing"));
    KST_Experiment& e = Add(std::move(s));
    // Kind 1 with n = 3: 36-byte records, the last of 100 at 32 + 36 * 99.
    ByteWriter w;
    // The header takes 1 + 3 + 4 + 4 + 4 + 16 = 32 bytes, with the record count at offset 4.
    w.U8(4);
    w.Zeros(3);
    w.U32(100);
    w.I32(1);
    w.I32(3);
    w.Zeros(16);
    for (int i = 0; i < 100; ++i) {
        w.I32(i + 1);
        // Every other record holds -1.0, so reading the wrong record cannot give the expected
        // time.
        w.F64(i == 99 ? 3725.5 : -1.0);
        w.Zeros(24);
    }
    test::WriteBytes(root / "E/one.vqtk", w.bytes());
    test::WriteTrackFile(root / "E/empty.vqtk", 0, 0.0);
    const std::string folder = list.ExperimentFolder(e);
    EXPECT_DOUBLE_EQ(e.GetSessionDuration(0, folder), 3725.5);
    EXPECT_DOUBLE_EQ(e.GetSessionDuration(1, folder), -1.0);
    EXPECT_DOUBLE_EQ(e.GetSessionDuration(2, folder), -1.0);
    // A count that points past the file's end is no duration.
    std::vector<uint8_t> b = w.Take();
    // The low byte of the count turns 100 into 101. Record 101 would start at 32 + 36 * 100 =
    // 3632, exactly where the file ends.
    b[4] = 101;
    test::WriteBytes(root / "E/one.vqtk", b);
    EXPECT_DOUBLE_EQ(e.GetSessionDuration(0, folder), -1.0);
}

TEST_F(CountsGroupsTest, TimeWindowEndsAtTheFirstSessionsDurationAndStaysPositive)
{
    std::vector<std::unique_ptr<KST_Trial>> s;
    s.push_back(test::MakeSession("a"));
    KST_Experiment& e = Add(std::move(s));
    // 3725.9 s is 1 h 2 min 5.9 s; the fraction is dropped, so the window ends at 3725.0.
    test::WriteTrackFile(root / "E/a.vqtk", 10, 3725.9);
    list.SetTimeWindowFromFirstSession();
    const TimeWindow& w = list.GetTimeWindow();
    EXPECT_EQ(w.endHours, 1);
    EXPECT_EQ(w.endMinutes, 2);
    EXPECT_EQ(w.endSeconds, 5);
    EXPECT_DOUBLE_EQ(w.endTime, 3725.0);
    // An unreadable duration keeps 0:00:00 - 0:01:00 instead of ending at -1 s.
    test::WriteTrackFile(root / "E/a.vqtk", 0, 0.0);
    list.SetTimeWindowFromFirstSession();
    EXPECT_EQ(list.GetTimeWindow().endMinutes, 1);
    EXPECT_DOUBLE_EQ(list.GetTimeWindow().endTime, 60.0);
    EXPECT_EQ(list.GetTimeWindow().valid, 1);
    e.sessions.clear();
    list.SetTimeWindowFromFirstSession();
    EXPECT_DOUBLE_EQ(list.GetTimeWindow().endTime, 60.0);
}

TEST_F(CountsGroupsTest, GroupsBySessionOrByVariableValue)
{
    std::vector<std::unique_ptr<KST_Trial>> s;
    // The first two doses both read "1.00" at two decimals and so share a group.
    const float doses[] = {1.004f, 1.001f, 2.0f, 5.0f};
    for (int i = 0; i < 4; ++i) {
        s.push_back(test::MakeSession("s" + std::to_string(i)));
        auto d = std::make_unique<KST_FloatDescr>();
        d->SetValue(doses[i]);
        s.back()->variables.push_back(std::move(d));
        auto n = std::make_unique<KST_IntDescr>();
        n->SetValue(i == 3 ? 5 : 2);
        s.back()->variables.push_back(std::move(n));
    }
    KST_Experiment& e = Add(std::move(s));
    for (int i = 0; i < 4; ++i) test::WriteTrackFile(root / ("E/s" + std::to_string(i) + ".vqtk"), 5, 10.0);
    e.sessions[1]->included = 0;
    test::WriteTrackFile(root / "E/s2.vqtk", 0, 0.0); // no duration: left out
    auto names = [this] {
        std::vector<std::string> v;
        for (const KST_Group& g : list.Groups()) v.push_back(g.name);
        return v;
    };
    // -1 makes one group per session; 0 and up pick a session variable by index. "Session 4" keeps
    // its place in the experiment although sessions 2 and 3 are left out.
    list.BuildGroups(-1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Session 1", "Session 4"}));
    e.sessions[1]->included = 1;
    list.BuildGroups(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"1.00", "5.00"}));
    // Groups hold zero-based session indices, unlike the one-based numbers in their names.
    EXPECT_EQ(list.Groups()[0].sessions, (std::vector<int32_t>{0, 1}));
    list.BuildGroups(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"2", "5"}));
    EXPECT_FALSE(list.HasGroupResults());
}

} // namespace
} // namespace kst
