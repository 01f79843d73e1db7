// The crash folders' file rules: copies and writes never follow a link planted at the destination and are
// owner-only; clearing removes a link, never what it names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/CrashFolder.h"
#include "support/TempDir.h"

namespace {

TEST(CrashFolderTest, CopiesAndWritesReplaceAPlantedLinkAndAreOwnerOnly) {
    vktest::TempDir dir("crash-folder");
    const std::string target = dir.Write("target.txt", "keep me");
    const std::string source = dir.Write("source.txt", "copied bytes");
    const std::string copy = dir.File("copy.txt");
    const std::string written = dir.File("written.txt");
    ASSERT_EQ(::symlink(target.c_str(), copy.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), written.c_str()), 0);

    EXPECT_TRUE(base::CopyFileReplacing(source, copy));
    EXPECT_TRUE(base::WriteFileReplacing(written, "new text"));
    EXPECT_EQ(dir.Read("target.txt"), "keep me");
    EXPECT_EQ(dir.Read("copy.txt"), "copied bytes");
    EXPECT_EQ(dir.Read("written.txt"), "new text");
    for (const std::string& path : {copy, written}) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    EXPECT_FALSE(base::CopyFileReplacing(dir.File("missing"), copy));
    EXPECT_FALSE(base::WriteFileReplacing(dir.File("no/such/folder/file"), "x"));
}

TEST(CrashFolderTest, ClearingRemovesALinkButNotWhatItNames) {
    vktest::TempDir outside("crash-outside");
    const std::string target = outside.Write("target.txt", "keep me");
    vktest::TempDir dir("crash-clear");
    dir.Write("a.log", "a");
    ASSERT_EQ(::symlink(target.c_str(), dir.File("link").c_str()), 0);
    EXPECT_TRUE(base::ClearFolder(dir.Path()));
    EXPECT_EQ(outside.Read("target.txt"), "keep me");
    struct stat st {};
    EXPECT_NE(::lstat(dir.File("link").c_str(), &st), 0);
    EXPECT_NE(::lstat(dir.File("a.log").c_str(), &st), 0);
    EXPECT_FALSE(base::ClearFolder(dir.File("missing")));
}

}  // namespace
