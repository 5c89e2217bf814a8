/*
 * Tests the counting of processors, cores, caches and nodes against a made-up sysfs tree, so the
 * results do not depend on the machine. FakeSys writes the tree into a temporary folder, and its
 * root is passed to QueryProcessorTopology in place of the real one. The counts are then compared
 * with totals that follow from the files written.
 */
#include "platform/ProcessorTopology.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace kst::platform {
namespace {

namespace fs = std::filesystem;

// Owns a temporary folder laid out like /sys and deletes it on destruction. The random number in
// the folder's name keeps simultaneous runs apart.
class FakeSys {
public:
    FakeSys() : root_(fs::temp_directory_path() / ("kst-sys-" + std::to_string(std::random_device{}()))) {
        // Every tree gets a cpufreq folder, whose name starts with cpu but has no number after it.
        // Counting it as a processor would break the expected totals.
        fs::create_directories(root_ / "devices/system/cpu/cpufreq");
    }
    ~FakeSys() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void Put(const std::string& rel, const std::string& text) {
        const fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before any query. The added newline means the reader has to cope with one, as in real
        // sysfs files.
        std::ofstream(p) << text << "\n";
    }
    // A cpu with its package, core and the caches it shares with the listed cpus.
    void Cpu(int n, int package, int core, const std::string& l2Sharing) {
        const std::string base = "devices/system/cpu/cpu" + std::to_string(n) + "/";
        Put(base + "topology/physical_package_id", std::to_string(package));
        Put(base + "topology/core_id", std::to_string(core));
        Put(base + "cache/index0/level", "1");
        Put(base + "cache/index0/type", "Data");
        Put(base + "cache/index0/shared_cpu_list", l2Sharing);
        Put(base + "cache/index1/level", "1");
        Put(base + "cache/index1/type", "Instruction");
        Put(base + "cache/index1/shared_cpu_list", l2Sharing);
        Put(base + "cache/index2/level", "2");
        Put(base + "cache/index2/type", "Unified");
        Put(base + "cache/index2/shared_cpu_list", l2Sharing);
        Put(base + "cache/index3/level", "3");
        Put(base + "cache/index3/type", "Unified");
        // All cpus name the same list here, so together they describe a single level 3 cache.
        Put(base + "cache/index3/shared_cpu_list", "0-7");
    }
    std::string Root() const { return root_.string(); }

private:
    fs::path root_;
};

TEST(ProcessorTopologyTest, CountsCoresThreadsAndCacheInstances) {
    FakeSys sys;
    // Two packages of two cores with two threads each; cpu 7 is offline.
    const int cores[8][2] = {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 1}, {1, 1}};
    const char* sharing[8] = {"0-1", "0-1", "2-3", "2-3", "4-5", "4-5", "6-7", "6-7"};
    for (int i = 0; i < 8; ++i) {
        sys.Cpu(i, cores[i][0], cores[i][1], sharing[i]);
    }
    // Takes the logical count from 8 to 7 and nothing else: cpu 6 still stands for core 1 of
    // package 1 and for the caches shared as 6-7.
    sys.Put("devices/system/cpu/cpu7/online", "0");
    sys.Put("devices/system/node/node0/cpulist", "0-3");
    sys.Put("devices/system/node/node1/cpulist", "4-7");
    ProcessorTopology t;
    ASSERT_TRUE(QueryProcessorTopology(t, nullptr, sys.Root()));
    EXPECT_EQ(t.logicalProcessors, 7);
    // Core numbers repeat in each package, so a core is the pair of package and core: (0,0),
    // (0,1), (1,0), (1,1). Counting core_id alone would give 2.
    EXPECT_EQ(t.cores, 4);
    EXPECT_EQ(t.packages, 2);
    EXPECT_EQ(t.numaNodes, 2);
    EXPECT_EQ(t.l1Caches, 8); // data and instruction per core
    EXPECT_EQ(t.l2Caches, 4);
    EXPECT_EQ(t.l3Caches, 1);
}

TEST(ProcessorTopologyTest, MissingTopologyCountsEachThreadAsACore) {
    FakeSys sys;
    sys.Put("devices/system/cpu/cpu0/online", "1");
    sys.Put("devices/system/cpu/cpu1/online", "1");
    ProcessorTopology t;
    ASSERT_TRUE(QueryProcessorTopology(t, nullptr, sys.Root()));
    EXPECT_EQ(t.logicalProcessors, 2);
    EXPECT_EQ(t.cores, 2);
    EXPECT_EQ(t.packages, 1);
    // Without package or node files the answer is one of each, whereas caches have no such
    // fallback and stay at zero.
    EXPECT_EQ(t.numaNodes, 1);
    EXPECT_EQ(t.l1Caches + t.l2Caches + t.l3Caches, 0);
}

TEST(ProcessorTopologyTest, NoProcessorsIsAnErrorWithThePath) {
    FakeSys sys;
    ProcessorTopology t;
    std::string error;
    // The tree has the cpu folder but holds only cpufreq, so it is readable and yet lists no
    // processor; the second query names a root that does not exist.
    EXPECT_FALSE(QueryProcessorTopology(t, &error, sys.Root()));
    EXPECT_NE(error.find("devices/system/cpu"), std::string::npos);
    EXPECT_FALSE(QueryProcessorTopology(t, &error, sys.Root() + "/nowhere"));
    EXPECT_NE(error.find("nowhere"), std::string::npos);
}

} // namespace
} // namespace kst::platform
