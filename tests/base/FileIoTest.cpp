// Whole-file reads and atomic writes against real files: what they do and which step they answer when they fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/FileIo.h"
#include "support/TempDir.h"

namespace {

size_t EntriesIn(const std::string& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FileIo, ReadsEveryByteOrAnswersTheFailedStep) {
    vktest::TempDir tmp;
    const std::string bytes("a\0b\nc", 5);
    tmp.Write("f", bytes);
    struct Case {
        std::string path;
        base::FileResult::Step step;
        int error;
        std::string content;
    };
    const Case cases[] = {
        {tmp.File("f"), base::FileResult::kNone, 0, bytes},
        {tmp.File("missing"), base::FileResult::kOpen, ENOENT, ""},
        {tmp.Path(), base::FileResult::kRead, EISDIR, ""},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        const base::FileResult result = base::ReadWholeFile(c.path, out);
        EXPECT_EQ(result.failedStep, c.step) << c.path;
        EXPECT_EQ(result.error, c.error) << c.path;
        EXPECT_EQ(result.Ok(), c.step == base::FileResult::kNone) << c.path;
        EXPECT_EQ(out, c.content) << c.path;
    }
    std::string status;
    ASSERT_TRUE(base::ReadWholeFile("/proc/self/status", status).Ok());
    EXPECT_NE(status.find("Pid:"), std::string::npos);
}

TEST(FileIo, AtomicWriteReplacesTheContentKeepsTheModeAndLeavesNoTemporaryFile) {
    vktest::TempDir tmp;
    const std::string path = tmp.Write("cfg", "a much longer old text");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(base::WriteFileAtomically(path, "short").Ok());
    std::string out;
    ASSERT_TRUE(base::ReadWholeFile(path, out).Ok());
    EXPECT_EQ(out, "short");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(EntriesIn(tmp.Path()), 1u);

    const base::FileResult noFolder = base::WriteFileAtomically(tmp.File("no/such/file"), "x");
    EXPECT_EQ(noFolder.failedStep, base::FileResult::kOpen);
    EXPECT_EQ(noFolder.error, ENOENT);
    ASSERT_EQ(mkdir(tmp.File("dir").c_str(), 0700), 0);
    const base::FileResult overFolder = base::WriteFileAtomically(tmp.File("dir"), "x");
    EXPECT_EQ(overFolder.failedStep, base::FileResult::kRename);
    EXPECT_EQ(overFolder.error, EISDIR);
    EXPECT_EQ(EntriesIn(tmp.Path()), 2u);
}

TEST(FileIo, WriteCutShortAnswersTheWriteStepAndKeepsTheOldFile) {
    vktest::TempDir tmp;
    const std::string old = "old content that must survive\n";
    const std::string path = tmp.Write("cfg", old);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        const base::FileResult result = base::WriteFileAtomically(path, std::string(4096, 'n'));
        _exit(result.failedStep == base::FileResult::kWrite && result.error == EFBIG ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string out;
    ASSERT_TRUE(base::ReadWholeFile(path, out).Ok());
    EXPECT_EQ(out, old);
    EXPECT_EQ(EntriesIn(tmp.Path()), 1u);
}

TEST(FileIo, CreateIfMissingKeepsAnExistingFile) {
    vktest::TempDir tmp;
    const std::string old = tmp.Write("old", "keep me");
    ASSERT_TRUE(base::CreateFileIfMissing(old).Ok());
    ASSERT_TRUE(base::CreateFileIfMissing(tmp.File("new")).Ok());
    std::string out;
    ASSERT_TRUE(base::ReadWholeFile(old, out).Ok());
    EXPECT_EQ(out, "keep me");
    EXPECT_TRUE(base::IsFileExist(tmp.File("new")));
    EXPECT_FALSE(base::IsFileExist(tmp.Path()));
    EXPECT_FALSE(base::IsFileExist(tmp.File("absent")));
    EXPECT_EQ(base::CreateFileIfMissing(tmp.File("no/such")).failedStep, base::FileResult::kOpen);
}

}  // namespace
