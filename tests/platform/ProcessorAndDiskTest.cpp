/*
 * Tests two separate matters: whether a processor meets the start-up requirement, and what is
 * reported about a file system. Table cases feed made-up feature sets and type numbers, so their
 * results do not depend on the machine. The tests that ask the running system check only relations
 * that should hold on whatever machine runs them.
 */
#include "platform/CpuFeatures.h"
#include "platform/FileSystemInfo.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace kst::platform {
namespace {

// The passing baseline, with all five required flags on; a case then switches off at most one.
CpuFeatures AllRequired() {
    CpuFeatures f;
    f.vendor = "AuthenticAMD"; // the vendor does not matter
    f.mmx = f.sse = f.sse2 = f.sse3 = f.ssse3 = true;
    return f;
}

TEST(CpuFeaturesTest, StartUpRequirement) {
    struct Case {
        const char* what;
        int processors;
        // A pointer to member picks the flag to clear, so one loop serves all rows; null clears
        // nothing.
        bool CpuFeatures::*drop;
        ProcessorCheck result;
        const char* missing;
    } cases[] = {
        {"any vendor with everything", 2, nullptr, ProcessorCheck::kOk, ""},
        {"one processor", 1, nullptr, ProcessorCheck::kTooFewProcessors, ""},
        {"none counted", 0, nullptr, ProcessorCheck::kTooFewProcessors, ""},
        {"one processor and no SSSE3", 1, &CpuFeatures::ssse3, ProcessorCheck::kTooFewProcessors, "SSSE3"},
        {"no MMX", 8, &CpuFeatures::mmx, ProcessorCheck::kMissingFeatures, "MMX"},
        {"no SSE", 8, &CpuFeatures::sse, ProcessorCheck::kMissingFeatures, "SSE"},
        {"no SSE2", 8, &CpuFeatures::sse2, ProcessorCheck::kMissingFeatures, "SSE2"},
        {"no SSE3", 8, &CpuFeatures::sse3, ProcessorCheck::kMissingFeatures, "SSE3"},
        {"no SSSE3", 2, &CpuFeatures::ssse3, ProcessorCheck::kMissingFeatures, "SSSE3"},
    };
    for (const auto& c : cases) {
        CpuFeatures f = AllRequired();
        if (c.drop != nullptr) {
            f.*c.drop = false;
        }
        // The processor count takes precedence: one processor without SSSE3 gives
        // kTooFewProcessors, though the list of missing features still names SSSE3.
        EXPECT_EQ(CheckProcessorRequirements(c.processors, f), c.result) << c.what;
        EXPECT_EQ(MissingProcessorFeatures(f), c.missing) << c.what;
    }
    // A default CpuFeatures has all five off, which pins the order of the names and the single
    // spaces between them.
    EXPECT_EQ(MissingProcessorFeatures(CpuFeatures{}), "MMX SSE SSE2 SSE3 SSSE3");
}

TEST(CpuFeaturesTest, ThisProcessorAnswers) {
#if defined(__x86_64__)
    const CpuFeatures f = ReadCpuFeatures();
    // The processor returns its vendor text in three registers of 4 bytes, so 3 * 4 = 12
    // characters.
    EXPECT_EQ(f.vendor.size(), 12u);
    EXPECT_TRUE(f.mmx && f.sse && f.sse2); // part of every x86-64 processor
#else
    GTEST_SKIP() << "not an x86-64 build";
#endif
}

TEST(FileSystemInfoTest, FreeSpaceAndType) {
    test::TempFolder dir("kst-fs");
    FileSystemInfo info;
    std::string error;
    ASSERT_TRUE(QueryFileSystem(dir.Path().string(), info, &error)) << error;
    EXPECT_GT(info.totalBytes, 0u);
    EXPECT_LE(info.freeBytes, info.totalBytes);
    EXPECT_FALSE(info.typeName.empty());
    // Ties the name to the number without assuming which file system holds the temporary folder.
    EXPECT_EQ(info.typeName, FileSystemTypeName(info.typeMagic));

    EXPECT_FALSE(QueryFileSystem(dir / "missing/deeper", info, &error));
    EXPECT_NE(error.find("missing/deeper"), std::string::npos);
    EXPECT_NE(error.find("No such file"), std::string::npos);
}

TEST(FileSystemInfoTest, KnownTypes) {
    struct Case {
        uint64_t magic;
        const char* name;
        bool largeFiles;
    } cases[] = {{0xEF53, "ext4", true}, {0x4D44, "vfat", false}, {0x2011BAB0, "exfat", true},
                 {0x7366746E, "ntfs", true}, {0x12345678, "unknown", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(FileSystemTypeName(c.magic), c.name);
        // A type that is not recognised counts as able to hold large files; among these rows only
        // vfat is not.
        EXPECT_EQ(FileSystemHasLargeFiles(c.magic), c.largeFiles) << c.name;
    }
}

} // namespace
} // namespace kst::platform
