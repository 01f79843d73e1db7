/*
 * Checks the process calls: program path, folders, command line, environment, child processes,
 * thread starts and termination. Tests steer them through the real environment or through setters
 * and hooks in win::test, and TearDown calls ResetProcess after each test, passed or failed, since
 * those replacements are process-wide.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "win/Process.h"

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void TearDown() override { win::test::ResetProcess(); }
};

TEST_F(ProcessTest, ModuleFileNameIsTheRunningProgram) {
    std::string path = win::GetModuleFileName();
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("platform_win_process_tests"), std::string::npos);
    win::test::SetModuleFileName("/opt/p/x");
    EXPECT_EQ(win::GetModuleFileName(), "/opt/p/x");
}

TEST_F(ProcessTest, CurrentDirectoryEndsWithSlash) {
    std::string dir = win::GetCurrentDirectory();
    EXPECT_EQ(dir.back(), '/');
    win::test::SetCurrentDirectory("/w");
    EXPECT_EQ(win::GetCurrentDirectory(), "/w/");
}

TEST_F(ProcessTest, TempPathFollowsTmpdirElsePrivateFolder) {
    const char* old = getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer from getenv; afterwards old only
    // tells whether the variable was set.
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/some/tmp", 1);
    EXPECT_EQ(win::GetTempPath(), "/some/tmp/");
    unsetenv("TMPDIR");
    std::string priv = win::GetTempPath();
    EXPECT_EQ(priv, "/tmp/vklive-" + std::to_string(getuid()) + "/");
    struct stat st {};
    ASSERT_EQ(stat(priv.c_str(), &st), 0);
    // The mask strips the file type bits, leaving the permissions: full access for the owner and
    // none for others. The user id in the name gives each user a separate folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (old) setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(ProcessTest, DocumentsFolderFromXdgElseHome) {
    setenv("XDG_DOCUMENTS_DIR", "/d/docs", 1);
    EXPECT_EQ(win::GetDocumentsFolder(), "/d/docs");
    unsetenv("XDG_DOCUMENTS_DIR");
    // Pointing the configuration at a folder that doesn't exist leaves HOME as the source of the
    // answer.
    setenv("XDG_CONFIG_HOME", "/nonexistent-config", 1);
    setenv("HOME", "/h/me", 1);
    EXPECT_EQ(win::GetDocumentsFolder(), "/h/me/Documents");
}

TEST_F(ProcessTest, CommandLineJoinsArgumentsQuotingBlanks) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // Only arguments with a blank are quoted, and an empty one becomes a pair of quotes, as it
    // would otherwise vanish from the line.
    const Case cases[] = {
        {{"/p/vklive"}, "/p/vklive"},
        {{"/p/vklive", "/LaunchOnce"}, "/p/vklive /LaunchOnce"},
        {{"/my dir/vklive", "a b", "c"}, "\"/my dir/vklive\" \"a b\" c"},
        {{"/p/vklive", ""}, "/p/vklive \"\""},
    };
    for (const auto& c : cases) {
        win::test::SetCommandLineArgs(c.args);
        EXPECT_EQ(win::GetCommandLine(), c.line);
        EXPECT_EQ(win::GetCommandLineArgs(), c.args);
    }
}

TEST_F(ProcessTest, EnvironmentVariable) {
    setenv("VK_PROCESS_TEST", "x", 1);
    EXPECT_EQ(win::GetEnvironmentVariable("VK_PROCESS_TEST"), "x");
    unsetenv("VK_PROCESS_TEST");
    EXPECT_FALSE(win::GetEnvironmentVariable("VK_PROCESS_TEST").has_value());
}

TEST_F(ProcessTest, ChildGetsItsExitCodeAndNoInheritedDescriptors) {
    int fd = open("/dev/null", O_RDONLY);  // inheritable: no O_CLOEXEC
    ASSERT_GE(fd, 3);
    // The shell exits with 9 if the descriptor is open in its own process and with 3 if not. A
    // plain fork and exec would pass it on, so 3 shows that CreateProcess kept it back.
    std::string script = "[ -e /proc/$$/fd/" + std::to_string(fd) + " ] && exit 9; exit 3";
    win::ProcessInfo info;
    ASSERT_TRUE(win::CreateProcess({"/bin/sh", "-c", script}, &info));
    EXPECT_EQ(win::WaitForProcessExit(info), 3);
    close(fd);
}

TEST_F(ProcessTest, MissingProgramCannotStart) {
    win::ProcessInfo info;
    EXPECT_FALSE(win::CreateProcess({"/nonexistent/program"}, &info));
    EXPECT_FALSE(win::CreateProcess({}, &info));
}

TEST_F(ProcessTest, HooksReplaceCreationAndTermination) {
    std::vector<std::string> seen;
    // The hook's true becomes the result, and the arguments are only recorded: /p/x is never
    // started.
    win::test::SetCreateProcessHook([&](const std::vector<std::string>& argv) {
        seen = argv;
        return true;
    });
    EXPECT_TRUE(win::CreateProcess({"/p/x", "/LaunchOnce"}, nullptr));
    EXPECT_EQ(seen, (std::vector<std::string>{"/p/x", "/LaunchOnce"}));
    int code = -1;
    win::test::SetTerminateHook([&](int c) { code = c; });
    // With the hook in place this call returns, so the test can go on to check the code.
    win::TerminateCurrentProcess(7);
    EXPECT_EQ(code, 7);
}

TEST_F(ProcessTest, TerminateEndsTheProcessFromAnotherThread) {
    // The block runs in a child process. If termination from the second thread failed to end it,
    // exit(0) would give the wrong code.
    EXPECT_EXIT(
        {
            auto t = win::StartThread([] { win::TerminateCurrentProcess(4); });
            t->join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(4), "");
}

TEST_F(ProcessTest, ThreadStartCanBeMadeToFail) {
    // The count of 1 covers just the next start, which answers null; the one after it runs
    // normally.
    win::test::FailNextThreadStarts(1);
    EXPECT_EQ(win::StartThread([] {}), nullptr);
    bool ran = false;
    auto t = win::StartThread([&] { ran = true; });
    ASSERT_NE(t, nullptr);
    t->join();
    EXPECT_TRUE(ran);
}

}  // namespace
