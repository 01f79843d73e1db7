// The built program on a real X display (the tests' own Xvfb): its first window appears, a test clicks its controls
// by name through the rectangles the windows publish, and closing the window ends the program with exit code 0.
// Without a display the program runs headless. On a loaded machine the program's start-up watchdog may start it
// again (with /LaunchOnce), or end it: the test follows the program file's processes, which it reaps as their
// subreaper, and starts the program again (a few times at most) when the watchdog ended every one of them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ClientLogFile.h"
#include "support/TempDir.h"
#include "support/x11/XvfbDisplay.h"
#include "win/Process.h"

namespace {

namespace fs = std::filesystem;
using vktest::XvfbDisplay;

constexpr int kStartLimitMs = 90000;  // a sanitised program's start on a loaded machine
constexpr int kStarts = 3;
constexpr char kControls[] = "_VKLIVE_CONTROLS";
constexpr char kStartedLine[] = "dwWaitResult = 0x0,";  // the watchdog saw the start-up finish

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// "x y width height name" lines.
std::map<std::string, Box> ParseControls(const std::string& text) {
    std::map<std::string, Box> controls;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Box b;
        std::string name;
        if (fields >> b.x >> b.y >> b.width >> b.height && std::getline(fields >> std::ws, name)) controls[name] = b;
    }
    return controls;
}

// The processes running the program file `path`.
std::vector<pid_t> ProcessesOf(const std::string& path) {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (pid <= 0) continue;
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/" + std::string(entry->d_name) + "/exe", ec);
        if (!ec && exe == path) pids.push_back(pid);
    }
    closedir(proc);
    return pids;
}

// Waits (real time, bounded) for process `pid`, a child or an orphan this process reaps, to end; its exit code
// (128 + signal), or -1.
int WaitExit(pid_t pid, int timeoutMs) {
    int code = -1;
    XvfbDisplay::PumpUntil(
        nullptr,
        [&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid) return false;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeoutMs);
    return code;
}

// Sets or removes an environment variable for the test's scope (children inherit the test's environment).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

class X11ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path built = fs::path(win::GetModuleFileName()).parent_path().parent_path() / "bin" / "vklive";
        ASSERT_TRUE(fs::exists(built)) << built;
        ASSERT_TRUE(fs::exists(built.parent_path() / "uires")) << "the program's resources";
        fs::create_directories(tmp_.Path() + "/P");
        fs::create_directories(tmp_.Path() + "/rt");
        program_ = tmp_.Path() + "/P/vklive";
        fs::copy_file(built, program_);
        fs::permissions(program_, fs::perms::owner_all);
        fs::create_directory_symlink(built.parent_path() / "uires", tmp_.Path() + "/P/uires");
        // A program the watchdog starts again outlives its parent: it comes to this process to be reaped.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override {
        EndProgram();
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    // Starts the program and waits until `ready` holds for a program whose start-up finished; starts it again when
    // every process of it ended first (the watchdog's doing on a loaded machine).
    bool StartUntil(const std::function<bool()>& ready) {
        for (int start = 0; start < kStarts; ++start) {
            EndProgram();
            std::error_code ec;
            fs::remove_all(tmp_.Path() + "/P/log", ec);
            if (!child_.Start({program_}, tmp_.File("stderr"))) return false;
            bool childEnded = false;
            bool ended = false;
            XvfbDisplay::PumpUntil(
                nullptr,
                [&] {
                    if (Log().find(kStartedLine) != std::string::npos && ready()) return true;
                    if (!childEnded) childEnded = child_.Wait(0) != -1;
                    ended = childEnded && ProcessesOf(program_).empty();
                    return ended;
                },
                kStartLimitMs);
            if (!ended) return Log().find(kStartedLine) != std::string::npos && ready();
        }
        return false;
    }
    // Kills every process of the program and reaps them (the started one first: the others come to this process
    // once it is gone).
    void EndProgram() {
        const std::vector<pid_t> running = ProcessesOf(program_);
        for (pid_t pid : running) kill(pid, SIGKILL);
        const pid_t started = child_.Pid();
        child_.Wait(10000);
        for (pid_t pid : running) {
            if (pid != started) WaitExit(pid, 10000);
        }
    }
    // Waits for the program's process `pid` to end; its exit code.
    int ExitOf(pid_t pid, int timeoutMs) {
        return pid == child_.Pid() ? child_.Wait(static_cast<uint64_t>(timeoutMs)) : WaitExit(pid, timeoutMs);
    }
    std::string Log() const {
        std::string all;
        for (const std::string& line : vktest::ClientLogFile::Lines(tmp_.Path() + "/P/log")) all += line + "\n";
        return all + tmp_.Read("stderr");
    }

    vktest::TempDir tmp_{"x11program"};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", (tmp_.Path() + "/rt").c_str()};
    ScopedEnv documents_{"XDG_DOCUMENTS_DIR", (tmp_.Path() + "/docs").c_str()};
    ScopedEnv launch_{"VKLIVE", nullptr};
    ScopedEnv ui_{"VKLIVE_UI", nullptr};  // the program chooses by itself
    std::string program_;
    vktest::ChildProcess child_;
};

TEST_F(X11ProgramTest, WithADisplayTheLoginWindowAppearsAnswersClicksByNameAndClosingEndsTheProgram) {
    XvfbDisplay* xvfb = XvfbDisplay::Get();
    ASSERT_NE(xvfb, nullptr) << XvfbDisplay::LastError();
    ScopedEnv display("DISPLAY", xvfb->Name().c_str());
    ScopedEnv publish("VKLIVE_UI_TEST", "1");

    // Its first window: mapped, owned by the program, with the published rectangles of its controls.
    unsigned long window = 0;
    pid_t owner = 0;
    std::map<std::string, Box> controls;
    auto shown = [&] {
        const std::vector<pid_t> program = ProcessesOf(program_);
        for (unsigned long w : xvfb->TopLevelWindows()) {
            const auto pid = static_cast<pid_t>(xvfb->Pid(w));
            if (std::find(program.begin(), program.end(), pid) == program.end() || !xvfb->Viewable(w)) continue;
            controls = ParseControls(xvfb->TextProperty(w, kControls));
            if (controls.count("btn_close") && controls.count("btn.switch.verificationcode")) {
                window = w;
                owner = pid;
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(StartUntil(shown)) << Log();
    EXPECT_EQ(xvfb->TextProperty(window, "_NET_WM_NAME"), "Velkan互动直播");
    EXPECT_FALSE(controls.count("edit.verificationcode")) << "the password page shows first";

    // A click by name: the code page replaces the password page, and the published rectangles say so.
    const Box toCode = controls["btn.switch.verificationcode"];
    xvfb->Click(toCode.x + toCode.width / 2, toCode.y + toCode.height / 2);
    ASSERT_TRUE(XvfbDisplay::PumpUntil(
        nullptr,
        [&] {
            controls = ParseControls(xvfb->TextProperty(window, kControls));
            return controls.count("edit.verificationcode") && !controls.count("edit.pwd");
        },
        kStartLimitMs))
        << xvfb->TextProperty(window, kControls) << Log();

    // Closing the window ends the program.
    const Box close = controls["btn_close"];
    xvfb->Click(close.x + close.width / 2, close.y + close.height / 2);
    EXPECT_EQ(ExitOf(owner, 60000), 0) << Log();
    EXPECT_NE(Log().find("windows on the X display " + xvfb->Name()), std::string::npos) << Log();
}

TEST_F(X11ProgramTest, WithoutADisplayTheProgramRunsHeadless) {
    ScopedEnv display("DISPLAY", nullptr);
    std::vector<pid_t> running;
    ASSERT_TRUE(StartUntil([&] {
        running = ProcessesOf(program_);
        return Log().find("first frame drawn: layout:login") != std::string::npos && running.size() == 1;
    })) << Log();
    EXPECT_NE(Log().find("no X display: windows stay headless"), std::string::npos) << Log();
    kill(running[0], SIGTERM);
    EXPECT_EQ(ExitOf(running[0], 30000), 128 + SIGTERM) << "it was still running its message loop";
}

}  // namespace
