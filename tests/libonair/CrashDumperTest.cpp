// The crash writer: prefix rules, file names, and crashing child processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/CMiniDumper.h"
#include "win/Clock.h"
#include "win/ExceptionFilter.h"

namespace fs = std::filesystem;
using namespace VKLIVE_COMMON;

namespace {

// Tests the crash writer both in this process, for prefixes, file names and filter registration,
// and in forked children that really crash. A child installs the writer on the test's own
// directory and dies; the parent then judges it by its wait status and by the dump files left
// there. The installed writer and the registered filter are process-wide, so both are reset around
// every test.
class CrashDumperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it needs a writable string. A fresh directory
        // for each test lets the dumps simply be counted.
        std::string pattern = (fs::temp_directory_path() / "dumpXXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        Reset();
    }
    void TearDown() override {
        Reset();
        fs::remove_all(dir_);
    }
    static void Reset() {
        test::ResetCrashDumper();
        win::test::ResetExceptionFilter();
    }
    std::vector<fs::path> Dumps() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path());
        return found;
    }
    // Runs `body` in a child process and answers its wait status.
    template <typename F>
    int RunChild(F body) {
        // The crash ends only the copy of the process. A body that returns leaves through _exit,
        // which skips the exit handlers inherited from the test runner, and status 0 then shows
        // the parent that no crash happened.
        pid_t pid = fork();
        if (pid == 0) {
            body();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    static void Crash() {
        // Address 16 lies in the first page, which is normally unmapped, so the write raises
        // SIGSEGV. The dump test looks for the same value as 0x10.
        volatile uintptr_t address = 16;  // hidden from the optimiser
        *reinterpret_cast<volatile int*>(address) = 1;
    }

    std::string dir_;
};

long OtherFilter(const win::ExceptionInfo&) { return win::EXCEPTION_CONTINUE_SEARCH; }

TEST_F(CrashDumperTest, PrefixRules) {
    struct Case {
        const char* prefix;
        std::string want;
    } cases[] = {{nullptr, "vklive"}, {"abc", "vklive"}, {"abcde", "abcde"}};
    for (const Case& c : cases) {
        // An installed writer keeps its first prefix, so without this reset each later case would
        // still see the one before. Null and a three-letter prefix fall back to the default; five
        // letters are accepted.
        Reset();
        InstallCrashDumper(c.prefix, dir_.c_str());
        EXPECT_EQ(CrashDumpPrefix(), c.want);
    }
    InstallCrashDumper("second", dir_.c_str());
    EXPECT_EQ(CrashDumpPrefix(), "abcde");  // a second installation keeps the first
    Reset();
    std::string longPrefix(200, 'p');
    InstallCrashDumper(longPrefix.c_str());
    // The prefix is cut to 127 characters.
    EXPECT_EQ(CrashDumpPrefix(), std::string(127, 'p'));
}

TEST_F(CrashDumperTest, FileNameFromLocalTime) {
    InstallCrashDumper("vklive");
    // 2021-02-03 09:05:07.004 UTC, and the same local time one hour east of UTC.
    const int64_t wallMs = 1612343107004;
    // The last three digits, 004, are the milliseconds. The next case starts one hour earlier and
    // adds an offset of 3600 seconds, so it reaches the same local time and the same name.
    EXPECT_EQ(MakeDumpFileNameAt(wallMs, 0), "vklive_20210203_090507_004.dmp");
    EXPECT_EQ(MakeDumpFileNameAt(wallMs - 3600 * 1000, 3600), "vklive_20210203_090507_004.dmp");
    EXPECT_EQ(MakeDumpFileNameAt(0, 0), "vklive_19700101_000000_000.dmp");
    win::ScopedManualClock clock(1000, wallMs);
    std::string now = MakeDumpFileName();
    // The 24 characters are an underscore and 8 date digits, an underscore and 6 time digits, an
    // underscore and 3 millisecond digits, and ".dmp". The text itself depends on the machine's
    // time zone, so only the length is compared.
    EXPECT_EQ(now.size(), std::string("vklive").size() + 24);
}

TEST_F(CrashDumperTest, RegistrationAnswersThePreviousFilterUntilLocked) {
    EXPECT_EQ(win::SetUnhandledExceptionFilter(&OtherFilter), nullptr);
    EXPECT_EQ(win::SetUnhandledExceptionFilter(&CrashDumpFilter), &OtherFilter);
    // From here on registration is locked: both calls below answer null, although a filter was
    // registered just before.
    PatchSetUnhandledExceptionFilter();
    EXPECT_EQ(win::SetUnhandledExceptionFilter(&OtherFilter), nullptr);
    EXPECT_EQ(win::SetUnhandledExceptionFilter(nullptr), nullptr);
    EXPECT_TRUE(win::IsUnhandledExceptionFilterLocked());
}

TEST_F(CrashDumperTest, CrashingChildLeavesOneOwnerOnlyDumpAndDiesByItsSignal) {
    int status = RunChild([&] {
        InstallCrashDumper("child", dir_.c_str());
        Crash();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    auto dumps = Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].filename().string().rfind("child_", 0), 0u);
    EXPECT_EQ(dumps[0].extension(), ".dmp");
    struct stat st {};
    ASSERT_EQ(stat(dumps[0].c_str(), &st), 0);
    // The dump holds process memory details such as the stack, so only the owner may read or write
    // it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(dumps[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("signal: 11 (SIGSEGV)\n"), std::string::npos);
    EXPECT_NE(text.str().find("fault address: 0x10\n"), std::string::npos);
    EXPECT_NE(text.str().find("[stack]"), std::string::npos);
}

TEST_F(CrashDumperTest, AfterTheLockOtherFiltersCannotReplaceTheWriter) {
    int status = RunChild([&] {
        InstallCrashDumper("locked", dir_.c_str());
        // A failed assertion in the child would not reach the parent. Exit code 3 does, because
        // the parent requires death by a signal.
        if (win::SetUnhandledExceptionFilter(&OtherFilter) != nullptr) _exit(3);
        abort();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_EQ(Dumps().size(), 1u);
}

TEST_F(CrashDumperTest, AfterUninstallACrashPassesOnAndWritesNothing) {
    int status = RunChild([&] {
        InstallCrashDumper("gone", dir_.c_str());
        // After this the fault must still end the child, but no longer through the writer, so the
        // directory stays empty.
        UninstallCrashDumper();
        Crash();
    });
    // Passed on: the signal's default action (or a sanitizer's report and exit).
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << status;
    EXPECT_TRUE(Dumps().empty());
}

}  // namespace
