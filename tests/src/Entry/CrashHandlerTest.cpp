#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Entry/CrashHandler.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// How long a crash flow (the client, the sender and what the sender starts) may take before the test gives up on it.
constexpr std::chrono::seconds kFlowLimit{60};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path TestBinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

struct ChildRun {
    int signal = 0;      // the signal the child died by (0: it exited)
    std::string output;  // its stderr and that of every process of the flow
    double seconds = 0;  // until the child ended
};

class CrashHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vk_crash_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(TestBinDir() / "crash_child", dir_ / "crash_child");
    }
    // A sender may still be tidying its own temporary files in the folder: a file that vanishes while the folder is
    // removed is no failure, and the removal goes over what is left once more.
    void TearDown() override {
        std::error_code error;
        for (int attempt = 0; attempt < 3; ++attempt) {
            fs::remove_all(dir_, error);
            if (!error) return;
        }
        ADD_FAILURE() << "cannot remove " << dir_ << ": " << error.message();
    }

    void AddSender() { fs::copy_file(TestBinDir() / "faultpost_standin", dir_ / "faultpost"); }

    ChildRun Crash(const std::string& how, const std::string& standinMode, int senderWaitMs, bool closeStdin = false) {
        std::vector<std::string> env = {
            "ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:"
            "detect_leaks=0:allow_user_segv_handler=1",
            "UBSAN_OPTIONS=halt_on_error=1", "VK_STANDIN_MODE=" + standinMode,
            "VK_STANDIN_RECORD=" + (dir_ / "standin.txt").string(), "PATH=/usr/bin:/bin"};
        env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string prog = (dir_ / "crash_child").string();
        std::string wait = std::to_string(senderWaitMs);
        std::vector<std::string> args = {prog, how, wait, "3000"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        // The child's stderr is a pipe. Every process of the crash flow holds it (the sender and everything it starts
        // get 0-2), so its end of file says that the whole flow has ended and left the folder alone.
        int out[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        if (closeStdin) posix_spawn_file_actions_addclose(&actions, 0);
        auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ChildRun run;
        const int client = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        EXPECT_GE(client, 0);
        bool clientEnded = false;
        bool flowEnded = false;
        const auto limit = start + kFlowLimit;
        while (!clientEnded || !flowEnded) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd fds[2] = {{flowEnded ? -1 : out[0], POLLIN, 0}, {clientEnded ? -1 : client, POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
            if (fds[1].revents != 0) {
                int status = 0;
                waitpid(pid, &status, 0);
                run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                clientEnded = true;
            }
            if (fds[0].revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(out[0], buf, sizeof(buf));
            if (n > 0) run.output.append(buf, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR)) flowEnded = true;
        }
        if (!clientEnded) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        EXPECT_TRUE(clientEnded && flowEnded) << "the crash flow did not end\n" << run.output;
        ::close(client);
        ::close(out[0]);
        return run;
    }
    std::vector<std::string> StandinLines() {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(dir_ / "standin.txt"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    fs::path dir_;
    std::vector<std::string> extraEnv_;  // further environment entries of the crashing child
};

TEST(CrashSenderSwitch, IsLowerCaseHexWithoutLeadingZeros) {
    EXPECT_EQ(CrashSenderSwitch(4660, 0x1a4), "-sw:1234:1a4");
    EXPECT_EQ(CrashSenderSwitch(1, 3), "-sw:1:3");
}

TEST_F(CrashHandlerTest, NullWriteWritesDumpAndPictureAndHandsOverToTheSender) {
    AddSender();
    std::ofstream(dir_ / "crash.mini.dmp") << "old dump";
    std::ofstream(dir_ / "crash.bmp") << "old picture";
    ChildRun run = Crash("null", "signal", 20000);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_NE(run.output.find("filter kept"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("enter DisableSetUnhandledExceptionFilter"), std::string::npos);
    EXPECT_NE(run.output.find("leave ret = 1"), std::string::npos);

    const std::string dump = ReadFile(dir_ / "crash.mini.dmp");
    EXPECT_NE(dump.find("signal: 11 (SIGSEGV)"), std::string::npos);
    EXPECT_NE(dump.find("process: "), std::string::npos);
    EXPECT_NE(dump.find("thread: "), std::string::npos);
    EXPECT_NE(dump.find("version: 5.3.4.138"), std::string::npos);
    EXPECT_NE(dump.find("/proc/self/maps:"), std::string::npos);
    EXPECT_EQ((fs::status(dir_ / "crash.mini.dmp").permissions() & fs::perms::others_read), fs::perms::none);
    const std::string picture = ReadFile(dir_ / "crash.bmp");
    ASSERT_EQ(picture.size(), 54u + 8 * 4 * 4);  // the child's 8 x 4 screen at 32 bits
    EXPECT_EQ(picture.substr(0, 2), "BM");

    auto lines = StandinLines();
    ASSERT_GE(lines.size(), 4u) << run.output;
    EXPECT_EQ(lines[0], (dir_ / "faultpost").string());
    ASSERT_EQ(lines[1].rfind("-sw:", 0), 0u);
    unsigned pid = 0, event = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "-sw:%x:%x", &pid, &event), 2);
    EXPECT_EQ(lines[1], CrashSenderSwitch(pid, event));
    EXPECT_GT(event, 2u);
    EXPECT_EQ(lines[2], "-v:5.3.4.138");
    EXPECT_EQ(lines[3], "fds: 0 1 2 " + std::to_string(event));

    // The sender spoke before the client left its wait.
    const size_t senderLine = run.output.find("dwPPID = 0x");
    const size_t leave = run.output.find("CrashHandler->CreateProcessW. leave");
    ASSERT_NE(senderLine, std::string::npos) << run.output;
    ASSERT_NE(leave, std::string::npos) << run.output;
    EXPECT_LT(senderLine, leave);
    EXPECT_NE(run.output.find("CrashHandler->CreateProcessW. cmdline = \"" + (dir_ / "faultpost").string() + "\" " +
                              lines[1] + " -v:5.3.4.138, ret = 1, lasterror=0x0"),
              std::string::npos)
        << run.output;
}

TEST_F(CrashHandlerTest, UncaughtExceptionEndsByAbortAfterTheSenderEnds) {
    AddSender();
    ChildRun run = Crash("throw", "exit", 20000);
    EXPECT_EQ(run.signal, SIGABRT);
    EXPECT_NE(ReadFile(dir_ / "crash.mini.dmp").find("signal: 6 (SIGABRT)"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "crash.bmp"));
    EXPECT_NE(run.output.find("CrashHandler->CreateProcessW. leave"), std::string::npos) << run.output;
    EXPECT_LT(run.seconds, 15.0);
}

TEST_F(CrashHandlerTest, ASenderThatNeverAnswersIsWaitedForOnlyUpToTheLimit) {
    AddSender();
    ChildRun run = Crash("null", "hang", 300);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_GE(run.seconds, 0.3);
    EXPECT_LT(run.seconds, 15.0);
    EXPECT_NE(run.output.find("CrashHandler->CreateProcessW. leave"), std::string::npos);
}

TEST_F(CrashHandlerTest, WithoutASenderTheClientEndsAtOnceReportingResultZero) {
    ChildRun run = Crash("null", "none", 20000);
    EXPECT_EQ(run.signal, SIGSEGV);
    EXPECT_NE(run.output.find(", ret = 0, lasterror=0x"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("CrashHandler->CreateProcessW. leave"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "crash.mini.dmp"));
}

TEST_F(CrashHandlerTest, TheEventStaysAboveTheStandardDescriptorsWithStdinClosed) {
    AddSender();
    ChildRun run = Crash("null", "signal", 20000, /*closeStdin=*/true);
    EXPECT_EQ(run.signal, SIGSEGV);
    auto lines = StandinLines();
    ASSERT_GE(lines.size(), 2u) << run.output;
    unsigned pid = 0, event = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "-sw:%x:%x", &pid, &event), 2);
    EXPECT_GT(event, 2u);
}

// The real sender: with no dialog resources in the folder its set-up fails and the flow goes on. It signals the
// event, collects the dump the filter wrote and leaves the crash zip for report mode, which has no server to use.
TEST_F(CrashHandlerTest, TheRealSenderLetsTheClientEndAndZipsTheDump) {
    const fs::path sender = TestBinDir().parent_path() / "bin" / "faultpost";
    if (!fs::exists(sender)) GTEST_SKIP() << "faultpost is not built";
    fs::copy_file(sender, dir_ / "faultpost");
    fs::create_directories(dir_ / "tmp");
    fs::permissions(dir_ / "tmp", fs::perms::owner_all);
    extraEnv_ = {"TMPDIR=" + (dir_ / "tmp").string(), "XDG_RUNTIME_DIR=" + (dir_ / "tmp").string()};
    ChildRun run = Crash("null", "none", 20000);
    EXPECT_EQ(run.signal, SIGSEGV);

    // Crash() came back once the sender in crash mode and the report-mode sender it started had ended.
    const fs::path zip = dir_ / "tmp" / "Quibra" / "Crash" / "CrashRpt_V5.3.4.138.zip";
    EXPECT_NE(run.output.find("dwPPID = 0x"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("hUserDescPipe = 0x"), std::string::npos) << run.output;
    ASSERT_TRUE(fs::exists(zip)) << run.output;
    const std::string bytes = ReadFile(zip);
    EXPECT_NE(bytes.find("QuibraCrash\\crash.dmp"), std::string::npos);
    EXPECT_EQ(bytes.find("UserDesc.txt"), std::string::npos);
    // Both runs deleted their temporary zips: only the version zip and the collection folder are left.
    for (const auto& entry : fs::directory_iterator(zip.parent_path()))
        EXPECT_TRUE(entry.path() == zip || entry.path().filename() == "CrashRpt") << entry.path();
}

}  // namespace
