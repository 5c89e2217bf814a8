/*
 * Checks reading of version strings from a program's version block, where a default-constructed
 * object describes the running module. Strings are requested by index, and an unknown index or a
 * missing string gives an empty result.
 */
#include <gtest/gtest.h>

#include "foundation/FileVersionInfo.h"
#include "foundation/ProgramFolders.h"

using namespace kst;

namespace {

TEST(FileVersionInfoTest, ProgramBlockIsQueriedUnderItsTranslation) {
    FileVersionInfo info;
    ASSERT_TRUE(info.IsLoaded());
    EXPECT_EQ(info.Path(), ModuleFilePath());
    EXPECT_EQ(info.Language(), 0x0409);
    EXPECT_EQ(info.CodePage(), 0x04e4);
    // The path joins language 0409 and code page 04e4 as four hex digits each.
    EXPECT_EQ(info.SubBlockOf(6), "\\StringFileInfo\\040904e4\\ProductName");
    EXPECT_EQ(info.SubBlockOf(4), "\\StringFileInfo\\040904e4\\LegalCopyRight");
    EXPECT_EQ(info.GetString(2), "4.3.0.0");
    EXPECT_EQ(info.GetString(6), "Kestrio Atelion");
    EXPECT_EQ(info.Fixed().fileVersionMS, (4u << 16) | 3u);
    for (int index : {-1, 12, 100}) EXPECT_EQ(info.GetString(index), "") << index;
    EXPECT_EQ(info.GetString(10), ""); // no PrivateBuild string in the block
}

TEST(FileVersionInfoTest, FilesWithoutABlockGiveEmptyStrings) {
    FileVersionInfo info;
    // The failed load must also discard what the constructor had loaded.
    EXPECT_FALSE(info.Load("/bin/sh"));
    EXPECT_FALSE(info.IsLoaded());
    EXPECT_EQ(info.Path(), "");
    EXPECT_EQ(info.Language(), 0);
    EXPECT_EQ(info.Fixed().fileVersionMS, 0u);
    for (int i = 0; i < FileVersionInfo::kStringCount; ++i) EXPECT_EQ(info.GetString(i), "");
    EXPECT_FALSE(info.Load(""));
}

} // namespace
