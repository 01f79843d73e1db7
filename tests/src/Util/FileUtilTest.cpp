// File, folder, path and version functions against real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "Util/FileUtil.h"
#include "base/TextConv.h"
#include "win/DebugOutput.h"

namespace {

// Reads the client log's plain lines (its debugger copy) while it lives.
class LogCounter {
public:
    // Counts lines logged since this object was built, so a test creates it just before the call
    // it checks and the lines of its setup stay out.
    int Errors() const { return Count(L"[ERROR]"); }
    int Infos() const { return Count(L"[INFO]"); }
    // Walks the captured strings backwards and skips the bare "\n" strings, because the log sends
    // each line's newline as a string of its own. Gives an empty string when nothing was logged,
    // so a failed find() on it fails the test instead of crashing it.
    std::string Last() const {
        auto strings = capture_.Strings();
        for (auto it = strings.rbegin(); it != strings.rend(); ++it) {
            if (*it != L"\n") return base::WideToUtf8(*it);
        }
        return std::string();
    }

private:
    // Adds one for each captured string that contains the level mark, however often the mark
    // occurs in it.
    int Count(const wchar_t* level) const {
        int n = 0;
        for (const auto& s : capture_.Strings()) n += s.find(level) != std::wstring::npos ? 1 : 0;
        return n;
    }
    win::DebugOutputCapture capture_;
};

// The stream is a temporary, so it is flushed and closed when the statement ends and the file can
// be read at once. Binary mode keeps the bytes as given. It makes no folders: the parent must
// exist.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(FileUtil, IsFileExistIsFalseForFoldersAndMissingFiles) {
    TempDir dir;
    Put(dir.File("f"), "x");
    EXPECT_TRUE(FileUtil::IsFileExist(dir.File("f")));
    // The path exists here, so a plain existence check would answer true; the function must also
    // look at the kind of entry.
    EXPECT_FALSE(FileUtil::IsFileExist(dir.Path()));
    EXPECT_FALSE(FileUtil::IsFileExist(dir.File("missing")));
}

TEST(FileUtil, MakesureFileExistCreatesEmptyAndKeepsExisting) {
    TempDir dir;
    Put(dir.File("old"), "keep me");
    FileUtil::MakesureFileExist(dir.File("old"));
    EXPECT_EQ(FileUtil::ReadToStr(dir.File("old")), "keep me");
    FileUtil::MakesureFileExist(dir.File("new"));
    EXPECT_TRUE(FileUtil::IsFileExist(dir.File("new")));
    EXPECT_EQ(FileUtil::GetFileSize(dir.File("new")), 0u);

    LogCounter log;
    FileUtil::MakesureFileExist(dir.File("nofolder/f"));
    EXPECT_EQ(log.Errors(), 1);
    // A missing parent folder gives cause 3, while ReadToStr on a missing file in an existing
    // folder gives cause 2; both carry osError 2, which is ENOENT.
    EXPECT_NE(log.Last().find("open fail. cause:3 osError:2 path:"), std::string::npos) << log.Last();
}

TEST(FileUtil, MakesureDirExistCreatesTheChainAndLeavesExistingPaths) {
    TempDir dir;
    FileUtil::MakesureDirExist(dir.File("a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
    Put(dir.File("file"), "z");
    LogCounter log;
    FileUtil::MakesureDirExist(dir.File("file"));
    EXPECT_EQ(FileUtil::ReadToStr(dir.File("file")), "z");
    // A path already taken by a regular file is left alone without a log line, just like an
    // existing folder.
    EXPECT_EQ(log.Infos() + log.Errors(), 0);
    FileUtil::MakesureDirExist(dir.File("file/sub"));  // a file in the way: logged, not reported
    EXPECT_EQ(log.Infos(), 1);
    EXPECT_NE(log.Last().find("ret = "), std::string::npos);
}

TEST(FileUtil, ReadToStrKeepsNulBytesAndLogsAMissingFileOnce) {
    TempDir dir;
    // The explicit length 5 is needed: without it the string would end at the first NUL and hold
    // only "a".
    std::string bytes("a\0b\0\xff", 5);
    Put(dir.File("bin"), bytes);
    EXPECT_EQ(FileUtil::ReadToStr(dir.File("bin")), bytes);
    LogCounter log;
    EXPECT_EQ(FileUtil::ReadToStr(dir.File("missing")), "");
    EXPECT_EQ(log.Errors(), 1);
    EXPECT_NE(log.Last().find("[ERROR][file][FileUtil::ReadToStr] open fail. cause:2 osError:2 path:"),
              std::string::npos)
        << log.Last();
}

TEST(FileUtil, ReadToStrReadsProcFilesToTheEnd) {
    // Files under /proc report a size of 0 although they have content, so a reader that trusts the
    // reported size would return nothing here.
    std::string status = FileUtil::ReadToStr("/proc/self/status");
    EXPECT_NE(status.find("Name:"), std::string::npos);
    EXPECT_NE(status.find("Pid:"), std::string::npos);
}

TEST(FileUtil, WriteToFileReplacesTheWholeContentAndKeepsPermissions) {
    TempDir dir;
    const std::string path = dir.File("cfg");
    Put(path, "a much longer old text");
    // Set after the file exists, so the process umask has no part in the mode compared below.
    chmod(path.c_str(), 0640);
    // The new text is shorter than the old one, so a write that did not drop the old content would
    // leave its tail behind.
    EXPECT_TRUE(FileUtil::WriteToFile(path, "short"));
    EXPECT_EQ(FileUtil::ReadToStr(path), "short");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask strips the file type bits from st_mode and leaves the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(FileUtil::WriteToFile(dir.File("fresh"), std::string("x\0y", 3)));
    EXPECT_EQ(FileUtil::ReadToStr(dir.File("fresh")), std::string("x\0y", 3));
    // Only the two files remain: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(FileUtil, WriteToMissingFolderLogsAndWritesNothing) {
    TempDir dir;
    LogCounter log;
    EXPECT_FALSE(FileUtil::WriteToFile(dir.File("no/such/file"), "x"));
    EXPECT_EQ(log.Errors(), 1);
    EXPECT_NE(log.Last().find("open fail. cause:"), std::string::npos);
}

TEST(FileUtil, DeleteAndSize) {
    TempDir dir;
    Put(dir.File("f"), "12345");
    EXPECT_EQ(FileUtil::GetFileSize(dir.File("f")), 5u);
    FileUtil::DeleteFile(dir.File("f"));
    EXPECT_FALSE(FileUtil::IsFileExist(dir.File("f")));
    FileUtil::DeleteFile(dir.File("f"));  // ignored
    LogCounter log;
    // A missing file and an empty one both give 0; only the error line tells them apart.
    EXPECT_EQ(FileUtil::GetFileSize(dir.File("f")), 0u);
    EXPECT_EQ(log.Errors(), 1);
    EXPECT_NE(log.Last().find("[ERROR][fileUtil][FileUtil::GetFileSize] get file size error: "), std::string::npos)
        << log.Last();
    EXPECT_NE(log.Last().find("get file size error: "), std::string::npos);
}

// Both functions cut after the last slash: the first part keeps that slash, the second is what
// follows. Without a slash all the text goes to the second part, and with a slash at the end the
// second part is empty.
TEST(FileUtil, SplitPathAndUrl) {
    struct Case {
        std::string text, first, second;
    } cases[] = {
        {"name.txt", "", "name.txt"},
        {"/a/b/", "/a/b/", ""},
        {"/a/b/c.txt", "/a/b/", "c.txt"},
        {"http://h/x/y.png", "http://h/x/", "y.png"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that SplitPath overwrites both outputs, also where the result
        // is empty.
        std::string first = "junk", second = "junk";
        FileUtil::SplitPath(c.text, first, second);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
        FileUtil::SplitUrl(c.text, first, second);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
}

TEST(FileUtil, CombinePath) {
    // The last argument replaces a value inherited from the environment; together with the
    // unsetenv below, the two %NAME% cases do not depend on who runs the test.
    setenv("VK_TEST_HOME", "/home/u", 1);
    unsetenv("VK_TEST_UNSET");
    const std::string chinese = "\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a CJK character and one GBK lacks
    // The folder and name are joined with exactly one slash and then "." and ".." are resolved.
    // Surplus ".." steps vanish at the root ("/a/b" with "../../../c" gives "/c") but stay on a
    // relative path ("rel" with "../../x" gives "../x"). A set %NAME% is expanded and an unset one
    // stays as text. An empty folder adds no leading slash, and an empty name no trailing one.
    struct Case {
        std::string folder, name, expected;
    } cases[] = {
        {"/a/b", "c.txt", "/a/b/c.txt"},
        {"/a/b/", "c.txt", "/a/b/c.txt"},
        {"/a/b", "/c.txt", "/a/b/c.txt"},
        {"/a/b", "../c.txt", "/a/c.txt"},
        {"/a/b", "../../../c", "/c"},
        {"/a/./b", "./c", "/a/b/c"},
        {"%VK_TEST_HOME%/data", "x", "/home/u/data/x"},
        {"%VK_TEST_UNSET%/data", "x", "%VK_TEST_UNSET%/data/x"},
        {"/a", "sub/", "/a/sub/"},
        {"rel", "../../x", "../x"},
        {"", "x", "x"},
        {"/a/b", "", "/a/b"},
        {"/" + chinese, chinese + ".txt", "/" + chinese + "/" + chinese + ".txt"},
        {"/" + std::string(3000, 'd'), "f", "/" + std::string(3000, 'd') + "/f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtil::CombinePath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
    }
}

TEST(FileUtil, CompareVersionString) {
    struct Case {
        std::string first, second;
        int expected;
    } cases[] = {
        {"5.3.10.0", "5.3.4.138", 1},  {"5.3", "5.3.0.0", 0},
        {"", "5.3.4.138", -1},         {"abc", "x.y", 0},
        {"5.3.4.138", "5.3.4.138", 0}, {"5.3.4.137", "5.3.4.138", -1},
        {"6", "5.9.9.9", 1},           {"5.3.4.138.9", "5.3.4.138", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtil::CompareVersionString(c.first, c.second), c.expected) << c.first << " vs " << c.second;
    }
    LogCounter log;
    FileUtil::CompareVersionString("5.3", "5.3.4.138");
    // The number after each slash is how many parts were read from that text, 2 and 4 here. The
    // first argument is logged as the server's version and the second as the local one.
    EXPECT_NE(log.Last().find("[INFO][FileUtil::CompareVersionString]  result: -1 server [5.3/2]  local [5.3.4.138/4]"),
              std::string::npos)
        << log.Last();
}

TEST(FileUtil, AppVersionAndModuleDir) {
    EXPECT_EQ(GetAppVersion(), "5.3.4.138");
    EXPECT_EQ(GetAppVersionW(), L"5.3.4.138");
    std::string dir = GetModuleDir();
    // Must stop the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // The folder comes in the ANSI encoding and is converted to UTF-8 before the file system is
    // asked; unconverted, a folder with non-ASCII characters might not be found.
    EXPECT_TRUE(std::filesystem::is_directory(base::AnsiToUtf8(dir)));
}

}  // namespace
