// The crash collection: newest files by name, the media-log stamp rule, clearing, the private folder, and the
// crash zip's entries with every secret setting masked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "CrashCollector.h"
#include "CrashPaths.h"
#include "FaultPostFixture.h"
#include "base/CrashFolder.h"

namespace fs = std::filesystem;

namespace fptest {
namespace {

// Exercises the crash collection from its helpers up to the finished zip. The helper tests settle
// which file is chosen, which names a wildcard accepts and which media log belongs to an EcClient
// log. The zip tests first lay out client files, then alter that layout where the case needs it,
// run CollectCrashFiles and read the archive back with ReadZip. The order matters, because the
// collection sees just what is on disk when it runs.
class CrashCollectorTest : public FaultPostTest {};

TEST_F(CrashCollectorTest, FindNewestFileTakesTheGreatestMatchingNameAndSkipsFolders) {
    const std::string dir = TmpDir() + "/logs";
    WriteFile(dir + "/20261213_235959.log", "");
    WriteFile(dir + "/20261214_000001.log", "");
    // This name sorts after both logs, so it would be returned if folders were not skipped.
    fs::create_directories(dir + "/zzz_folder");
    // Names are compared as text: the two differ first at the eighth digit, 3 against 4, so the
    // later date wins although its time part is smaller.
    EXPECT_EQ(FindNewestFile(dir, "*.*"), "20261214_000001.log");
    EXPECT_EQ(FindNewestFile(dir + "/", "*.log"), "20261214_000001.log");

    WriteFile(dir + "/zz_no_dot", "");
    // "*.*" also takes a name without a dot, and z sorts after the digits, so this file now wins.
    EXPECT_EQ(FindNewestFile(dir, "*.*"), "zz_no_dot");
    // Letter case is ignored in the pattern, and the name without an extension no longer matches.
    EXPECT_EQ(FindNewestFile(dir, "*.LOG"), "20261214_000001.log");
    EXPECT_EQ(FindNewestFile(dir, "nothing*.txt"), "");
    // An empty folder path and a missing folder give an empty name, the same answer as no match.
    EXPECT_EQ(FindNewestFile("", "*.*"), "");
    EXPECT_EQ(FindNewestFile(TmpDir() + "/missing", "*.*"), "");
}

TEST_F(CrashCollectorTest, WildcardsMatchAsAFolderListingDoes) {
    // A question mark stands for exactly one character, so "a?c" rejects "ac", while "*.*" accepts
    // every name.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},
        {"*.*", "a.b.c", true},
        {"EcClient_*.log", "ecclient_1.LOG", true},
        {"EcClient_*.log", "EcClient_1.txt", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"2026*_ecmediaConsole.log", "20261214_x_ecmediaConsole.log", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(CrashCollectorTest, MediaLogPatternFollowsTheStampRule) {
    // The digits of the stamp are split after the eighth: 20261214093015 becomes 20261214_093015
    // and 123456789 becomes 12345678_9. Exactly eight digits leave nothing for the second part, so
    // there is no pattern, and neither is there one without the .log ending.
    struct Case {
        const char* ecLog;
        const char* pattern;
    } cases[] = {
        {"EcClient_20261214093015.log", "20261214_093015*_ecmediaConsole.log"},
        {"EcClient_123456789.log", "12345678_9*_ecmediaConsole.log"},
        {"EcClient_1234.log", ""},
        {"EcClient_12345678.log", ""},
        {"EcClient.log", ""},
        {"EcClient_20261214093015", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaLogPattern(c.ecLog), c.pattern) << c.ecLog;
}

TEST_F(CrashCollectorTest, ClearFolderDeletesFilesAndReportsSubfolders) {
    const std::string dir = TmpDir() + "/clear";
    WriteFile(dir + "/a", "a");
    WriteFile(dir + "/b", "b");
    EXPECT_TRUE(base::ClearFolder(dir));
    EXPECT_TRUE(ListDir(dir).empty());
    fs::create_directories(dir + "/sub");
    WriteFile(dir + "/c", "c");
    // False because the subfolder stays, yet the file beside it is still deleted: a folder in the
    // way does not stop the clearing.
    EXPECT_FALSE(base::ClearFolder(dir));
    EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"sub"}));
    EXPECT_FALSE(base::ClearFolder(""));
}

TEST_F(CrashCollectorTest, CrashZipHoldsTheNewestLogsTheDumpAndTheFixedFilesWithEverySecretMasked) {
    LayOutClientFiles(
        "server.quibra.app.host=example.test\nlogin.curPwd=Sup3rSecretValue\nlogin.curUser=amy\n"
        "server.quibra.signKey=SignKeyValue1\nytxsdk.appToken=AppTokenValue2\n");
    // A stale file of an earlier crash is cleared first.
    WriteFile(base::GetCrashRptDir() + "stale.txt", "stale");
    // Kept in a variable because each call makes a new name, and the same path is needed to read
    // the zip back.
    const std::string zipPath = base::GetTempZipPath();

    ASSERT_TRUE(CollectCrashFiles(zipPath, ProgDir() + "/"));

    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(zipPath, &entries));
    auto names = EntryNames(entries);
    // Sorted so that the order of entries in the zip does not matter. The comparison is of the
    // whole list, so an unexpected extra entry fails as well.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "QuibraCrash\\20261214_090000.log", "QuibraCrash\\20261214_093015_7",
                  "QuibraCrash\\20261214_093015_7_ecmediaConsole.log", "QuibraCrash\\EcClient_20261214093015.log",
                  "QuibraCrash\\app.config", "QuibraCrash\\crash.dmp", "QuibraCrash\\imsdk_20261214.log",
                  "QuibraCrash\\systeminfo.txt", "QuibraCrash\\vksdk_20261214.log", "QuibraCrash\\wbss.log"}));
    // The length 15 is 4 for MDMP, 1 for the NUL and 10 for the rest; it proves that the dump is
    // copied as binary and not cut at the NUL.
    EXPECT_EQ(FindEntry(entries, "QuibraCrash\\crash.dmp")->data, std::string("MDMP\0dump bytes", 15));
    EXPECT_EQ(FindEntry(entries, "QuibraCrash\\20261214_090000.log")->data, "newest client log");
    const std::string config = FindEntry(entries, "QuibraCrash\\app.config")->data;
    EXPECT_EQ(config.find("Sup3rSecretValue"), std::string::npos);
    // Masking keeps the first four characters and puts three asterisks for the rest, whatever its
    // length: Sup3rSecretValue becomes Sup3***.
    EXPECT_NE(config.find("login.curPwd=Sup3***"), std::string::npos);
    EXPECT_NE(config.find("login.curUser=amy"), std::string::npos);
    // Matching two neighbouring lines at once also shows that the line breaks survive the masking.
    EXPECT_NE(config.find("server.quibra.signKey=Sign***\nytxsdk.appToken=AppT***\n"), std::string::npos) << config;
    EXPECT_NE(config.find("server.quibra.app.host=example.test"), std::string::npos);

    // Private folders: the dump holds process memory.
    struct stat st {};
    ASSERT_EQ(::stat(CrashDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((base::GetCrashRptDir() + "crash.dmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(Exists(base::GetCrashRptDir() + "stale.txt"));
}

TEST_F(CrashCollectorTest, AMissingDumpIsSkippedAndTheZipIsStillWritten) {
    LayOutClientFiles("a=b\n");
    fs::remove(ProgDir() + "/crash.mini.dmp");
    // With this folder gone there is neither an EcClient log nor a media log to find, and the
    // collection must still succeed.
    fs::remove_all(ProgDir() + "/log/ytx_log");
    const std::string zipPath = base::GetTempZipPath();
    ASSERT_TRUE(CollectCrashFiles(zipPath, ProgDir() + "/"));
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(zipPath, &entries));
    EXPECT_EQ(FindEntry(entries, "QuibraCrash\\crash.dmp"), nullptr);
    EXPECT_NE(FindEntry(entries, "QuibraCrash\\systeminfo.txt"), nullptr);
    EXPECT_TRUE(HasLine("zip file ok\n"));
}

TEST_F(CrashCollectorTest, AnEcsdkLogWithAShortStampCollectsNoMediaLog) {
    LayOutClientFiles("a=b\n");
    // Removes the EcClient log with the long stamp, so the one written next is the only candidate.
    fs::remove_all(ProgDir() + "/log/ytx_log");
    WriteFile(ProgDir() + "/log/ytx_log/EcClient_1234.log", "short");
    // Carries the same short stamp, so it would be collected if the stamp were used without the
    // length rule.
    WriteFile(ProgDir() + "/log/ytx_log/1234_ecmediaConsole.log", "media");
    const std::string zipPath = base::GetTempZipPath();
    ASSERT_TRUE(CollectCrashFiles(zipPath, ProgDir() + "/"));
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(zipPath, &entries));
    EXPECT_NE(FindEntry(entries, "QuibraCrash\\EcClient_1234.log"), nullptr);
    EXPECT_EQ(FindEntry(entries, "QuibraCrash\\1234_ecmediaConsole.log"), nullptr);
}

TEST_F(CrashCollectorTest, ACrashFolderThatIsALinkIsRefused) {
    LayOutClientFiles("a=b\n");
    // Only the parent is made, which leaves the crash folder's own name free for the link.
    fs::create_directories(TmpDir() + "/Quibra");
    fs::create_directories(TmpDir() + "/elsewhere");
    ASSERT_EQ(::symlink((TmpDir() + "/elsewhere").c_str(), CrashDir().c_str()), 0);
    EXPECT_FALSE(CollectCrashFiles(base::GetTempZipPath(), ProgDir() + "/"));
    // The link leads to a real folder, so this shows that nothing was written through it before
    // the refusal.
    EXPECT_TRUE(ListDir(TmpDir() + "/elsewhere").empty());
    EXPECT_TRUE(HasLine("zip file fail\n"));
}

TEST_F(CrashCollectorTest, WorkingPathsHaveTheirForms) {
    EXPECT_EQ(base::GetVersionZipPath("5.3.4.138"), TmpDir() + "/Quibra/Crash/CrashRpt_V5.3.4.138.zip");
    // An empty version is no error; the name simply ends after the V.
    EXPECT_EQ(base::GetVersionZipPath(""), TmpDir() + "/Quibra/Crash/CrashRpt_V.zip");
    EXPECT_EQ(base::GetCrashRptDir(), TmpDir() + "/Quibra/Crash/CrashRpt/");
    const std::string a = base::GetTempZipPath();
    const std::string b = base::GetTempZipPath();
    EXPECT_NE(a, b);
    const std::string name = a.substr(a.rfind('/') + 1);
    // A tilde, 32 hexadecimal digits and ".zip" make 37 characters.
    ASSERT_EQ(name.size(), 1u + 32u + 4u);
    EXPECT_EQ(name[0], '~');
    // Searching from index 1, the first character that is not an upper-case hexadecimal digit must
    // be the dot at 33.
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 1), 33u);
    // The trailing slash is kept, the form in which the tests above pass the program folder to
    // CollectCrashFiles.
    EXPECT_EQ(GetExeDir("/opt/app/faultpost"), "/opt/app/");
}

}  // namespace
}  // namespace fptest
