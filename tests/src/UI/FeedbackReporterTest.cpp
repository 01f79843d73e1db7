// The problem report's file-side helpers on real folders: listing by pattern, clearing, today's log names, and the
// system's name (the Windows table and the Linux os-release name).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "UI/FeedbackReporter.h"
#include "support/TempDir.h"

namespace {

using Names = std::vector<std::string>;

// Checks the reporter's helpers one by one on temporary folders and fixed tables, without a
// dialog, sender or server. The first test lists and clears a folder holding plain files, a
// sub-folder and a link, where order matters: the sub-folder makes the first clearing answer
// false, and it has to be removed before a clearing can answer true. The others filter log names
// by date and look up system names. The helpers are static and take their input as arguments, so
// the tests share no state.
TEST(FeedbackReporterFiles, ListsRegularFilesByPatternAndClearsOnlyFiles) {
    vktest::TempDir dir("feedback");
    dir.Write("a.log", "1");
    dir.Write("noext", "2");
    dir.Write("vksdk_x.log", "3");
    dir.Write("VKSDK_Y.LOG", "3");
    dir.Write("sub/inner.log", "4");
    vktest::TempDir outside("feedback-outside");
    const std::string target = outside.Write("kept.txt", "keep");
    ASSERT_EQ(symlink(target.c_str(), dir.File("link.txt").c_str()), 0);

    // "*.*" also matches a name without a dot, the link is listed under its own name, and the
    // sub-folder is left out. Names come in byte order, so upper case stands before lower case.
    EXPECT_EQ(FeedbackReporter::ListFiles(dir.Path(), "*.*"),
              (Names{"VKSDK_Y.LOG", "a.log", "link.txt", "noext", "vksdk_x.log"}));
    // The pattern ignores case, and a folder given with a trailing slash works as well.
    EXPECT_EQ(FeedbackReporter::ListFiles(dir.Path() + "/", "vksdk_*.log"), (Names{"VKSDK_Y.LOG", "vksdk_x.log"}));
    EXPECT_TRUE(FeedbackReporter::ListFiles("", "*.*").empty());
    EXPECT_TRUE(FeedbackReporter::ListFiles(dir.File("missing"), "*.*").empty());

    // The sub-folder is no file: it stays and the answer is false; the link goes, its target stays.
    EXPECT_FALSE(FeedbackReporter::ClearFolder(dir.Path()));
    EXPECT_TRUE(FeedbackReporter::ListFiles(dir.Path(), "*.*").empty());
    EXPECT_TRUE(std::filesystem::exists(dir.File("sub/inner.log")));
    EXPECT_EQ(outside.Read("kept.txt"), "keep");
    // With the sub-folder gone, just a plain file is left, so the next clearing can succeed
    // completely.
    std::filesystem::remove_all(dir.File("sub"));
    dir.Write("again.log", "5");
    EXPECT_TRUE(FeedbackReporter::ClearFolder(dir.Path()));
    // An empty or missing folder name answers false, although there is nothing to delete.
    EXPECT_FALSE(FeedbackReporter::ClearFolder(""));
    EXPECT_FALSE(FeedbackReporter::ClearFolder(dir.File("missing")));
}

TEST(FeedbackReporterFiles, KeepsOnlyTodaysClientAndSdkLogs) {
    const Names client = {"20261216-vklive.log", "20261215-vklive.log", "vklive.log", "20261216-1.log",
                          "x20261216-y.log"};
    // The expression is searched anywhere in the name and its first group is compared with the
    // date, so x20261216-y.log is kept although the date does not stand at the start.
    EXPECT_EQ(FeedbackReporter::KeepToday(client, "([0-9]{8})-", "20261216"),
              (Names{"20261216-vklive.log", "20261216-1.log", "x20261216-y.log"}));
    const Names sdk = {"vksdk_20261216_1.log", "vksdk_20261215_1.log", "vksdk_main.log", "vksdk_20261216.log"};
    // vksdk_20261216.log carries the date but no underscore after it, so the expression does not
    // match and the file is dropped.
    EXPECT_EQ(FeedbackReporter::KeepToday(sdk, "_([0-9]{8})_", "20261216"), (Names{"vksdk_20261216_1.log"}));
    // The group is never closed; a broken expression gives an empty list and no exception reaches
    // the caller.
    EXPECT_TRUE(FeedbackReporter::KeepToday(client, "([0-9]{8}", "20261216").empty()) << "invalid expression";
    EXPECT_EQ(FeedbackReporter::Today().size(), 8u);
}

TEST(FeedbackReporterOsName, WindowsTable) {
    using V = FeedbackReporter::WindowsVersion;
    struct Case {
        V version;
        const char* name;
    };
    // Flags left out take the type's defaults. The third value separates NT 4.0 from 95, the
    // fourth the desktop from the server name in 6.0 to 6.2, and 5.2 needs the fourth and fifth
    // together for the XP name. An unlisted minor under major 4, 5 or 6 gives "PC", whereas 10.1
    // and 3.51 give the unknown-system text.
    const std::vector<Case> cases = {
        {{6, 3}, "Microsoft Windows 8.1"},
        {{10, 0}, "Microsoft Windows 10"},
        {{10, 1}, "未知操作系统"},
        {{4, 0, true}, "Microsoft Windows NT 4.0"},
        {{4, 0, false}, "Microsoft Windows 95"},
        {{4, 10}, "Microsoft Windows 98"},
        {{4, 90}, "Microsoft Windows Me"},
        {{5, 0}, "Microsoft Windows 2000"},
        {{5, 1}, "Microsoft Windows XP"},
        {{5, 2, true, true, true, false}, "Microsoft Windows XP Professional x64 Edition"},
        {{5, 2, true, true, false, false}, "Microsoft Windows Server 2003"},
        {{5, 2, true, false, true, false}, "Microsoft Windows Server 2003"},
        {{5, 2, true, false, true, true}, "Microsoft Windows Server 2003 R2"},
        {{6, 0, true, true}, "Microsoft Windows Vista"},
        {{6, 0, true, false}, "Microsoft Windows Server 2008"},
        {{6, 1, true, true}, "Microsoft Windows 7"},
        {{6, 1, true, false}, "Microsoft Windows Server 2008 R2"},
        {{6, 2, true, true}, "Microsoft Windows 8"},
        {{6, 2, true, false}, "Microsoft Windows Server 2012"},
        {{4, 3}, "PC"},
        {{5, 3}, "PC"},
        {{6, 4}, "PC"},
        {{3, 51}, "未知操作系统"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FeedbackReporter::WindowsName(c.version), c.name) << c.version.major << "." << c.version.minor;
    }
}

// Quotes around the value are removed, a plain NAME line is no substitute for PRETTY_NAME, and a
// missing key or file falls back to "PC".
TEST(FeedbackReporterOsName, LinuxNameComesFromOsRelease) {
    vktest::TempDir dir("feedback-os");
    EXPECT_EQ(
        FeedbackReporter::OsNameFrom(dir.Write("quoted", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12\"\n")),
        "Debian GNU/Linux 12");
    EXPECT_EQ(FeedbackReporter::OsNameFrom(dir.Write("plain", "PRETTY_NAME=Plain\n")), "Plain");
    EXPECT_EQ(FeedbackReporter::OsNameFrom(dir.Write("none", "NAME=x\n")), "PC");
    EXPECT_EQ(FeedbackReporter::OsNameFrom(dir.File("missing")), "PC");
    // OsName reads the machine the test runs on, so no more than a non-empty answer can be asked
    // for.
    EXPECT_FALSE(FeedbackReporter::OsName().empty());
}

}  // namespace
