// Command-line splitting and quoting with the Windows rules, and shell execute over real processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "win/CommandLine.h"
#include "win/Process.h"
#include "win/ShellExecute.h"

namespace {

using Args = std::vector<std::string>;

// The first word is parsed by other rules than the rest. In the program name a backslash is plain
// text: in the row that starts with C:\dir\" both the backslash and the quotes stay in the name. A
// name that opens with a quote ends at the next one, so "a b"c d gives three words. In later
// arguments a run of backslashes before a quote is halved, and an odd one left over makes the
// quote literal.
TEST(CommandLineToArgv, SplitsByTheWindowsRules) {
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   a\t\tb  ", {"prog", "a", "b"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\"", {"prog", ""}},
        {"prog a\\\\b", {"prog", "a\\\\b"}},            // backslashes not before a quote stay
        {"prog a\\\"b", {"prog", "a\"b"}},              // 1 backslash + quote: literal quote
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},      // 2 backslashes + quote: one backslash, quote groups
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},        // 3 backslashes + quote: one backslash and a quote
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},          // two quotes inside a group: one literal quote
        {"prog \"open group", {"prog", "open group"}},  // an unclosed group runs to the end
        {"\"C:\\Program Files\\x.exe\" -a", {"C:\\Program Files\\x.exe", "-a"}},
        {"C:\\dir\\\"x\" y", {"C:\\dir\\\"x\"", "y"}},  // the program name knows no escapes
        {"\"a b\"c d", {"a b", "c", "d"}},              // a quoted program name ends at its quote
        {"-loginType 1 -token \"pluginId=a&resourceId=7\"", {"-loginType", "1", "-token", "pluginId=a&resourceId=7"}},
    };
    for (const auto& c : cases) EXPECT_EQ(win::CommandLineToArgv(c.line), c.args) << c.line;
}

// A round trip: quoting each argument, joining them with one space and splitting the line again
// must give the same list.
TEST(CommandLineToArgv, QuotedArgumentsReadBackUnchanged) {
    // A plain word has to come first, as the program name is read without escapes and a quote
    // inside it would not read back. The others cover what quoting can lose: empty text, spaces,
    // tabs, inner quotes and backslashes at the end.
    const Args args = {"prog",         "plain",          "",
                       "two words",    "quote\"inside",  "tail\\",
                       "tail space\\", "\\\\\"mix\\ \"", "vklive://-token \"a=b\"/",
                       "tab\there"};
    std::string line;
    for (const auto& a : args) line += (line.empty() ? "" : " ") + win::QuoteArgument(a);
    EXPECT_EQ(win::CommandLineToArgv(line), args) << line;
}

TEST(CommandLineToArgv, TheProcessCommandLineReadsBackAsItsArguments) {
    const Args args = {"/opt/vklive/vklive", "vklive://-loginType 1 -token \"a=1&b=2\"/", "x\\\"y"};
    // The arguments are held for the whole process, so the test resets them afterwards. The check
    // between is an EXPECT, which lets the reset run even when it fails.
    win::test::SetCommandLineArgs(args);
    EXPECT_EQ(win::CommandLineToArgv(win::GetCommandLine()), args);
    win::test::ResetProcess();
}

// Gives each test a scratch directory named after the process id, so that two runs at once do not
// share files, and an empty record of calls, which the tests count exactly.
class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("shellexec-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        win::test::ResetShellExecute();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Script(const std::string& name, const std::string& body, bool executable) {
        auto path = dir_ / name;
        // The temporary stream closes at the end of this statement. A script still open for
        // writing could not be executed.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), executable ? 0700 : 0600);
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(ShellExecuteTest, RunsTheFileAsAProgramAndRecordsTheVerb) {
    const auto marker = (dir_ / "ran").string();
    const auto file = Script("installer.sh", "echo ok > '" + marker + "'", true);
    win::SetLastError(0);
    ASSERT_TRUE(win::ShellExecute("runas", file, 1));
    // The call does not wait for the program to finish, so the test polls for the marker file, for
    // 5000 steps of 1 ms at least before it gives up.
    for (int i = 0; i < 5000 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(std::filesystem::exists(marker));
    const auto calls = win::test::ShellExecuteCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].verb, "runas");
    EXPECT_EQ(calls[0].file, file);
    EXPECT_EQ(calls[0].showCmd, 1);
}

TEST_F(ShellExecuteTest, FailuresAnswerFalseWithTheReasonAsTheLastError) {
    struct Case {
        std::string file;
        uint32_t error;
    } cases[] = {
        {(dir_ / "missing.exe").string(), win::kErrorFileNotFound},
        {"", win::kErrorFileNotFound},
        {Script("plain.sh", "true", false), win::kErrorAccessDenied},
        {dir_.string(), win::kErrorAccessDenied},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that the code left by the row before cannot pass for this one;
        // the first two rows expect the same code.
        win::SetLastError(0);
        EXPECT_FALSE(win::ShellExecute("open", c.file, 1)) << c.file;
        EXPECT_EQ(win::GetLastError(), c.error) << c.file;
    }
    // Failed calls are recorded too, one for each of the four rows.
    EXPECT_EQ(win::test::ShellExecuteCalls().size(), 4u);
}

TEST(LastError, IsKeptPerThread) {
    win::SetLastError(42);
    // Starts at 1, so the 0 expected below can only come from the new thread's own last error.
    uint32_t other = 1;
    std::thread([&] { other = win::GetLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(win::GetLastError(), 42u);
}

}  // namespace
