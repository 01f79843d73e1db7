// The built program run twice at once as child processes: the second one meets the first one's lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/TempDir.h"
#include "win/Process.h"
#include "win/SingleInstanceLock.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Whether some process holds an flock on the file (by its inode in /proc/locks).
bool LockHeld(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    std::string suffix = ":" + std::to_string(st.st_ino);
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("FLOCK") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string field;
        while (fields >> field) {
            if (field.size() > suffix.size() && field.compare(field.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        }
    }
    return false;
}

// Starts the program with stderr into `errFile`.
bool Start(const std::string& program, const std::string& errFile, win::ProcessInfo* info) {
    return win::CreateProcess({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program, errFile}, info);
}

TEST(TwoInstances, SecondRealProcessShowsAlreadyRunningAndExitsOne) {
    namespace fs = std::filesystem;
    std::string built = fs::path(win::GetModuleFileName()).parent_path().parent_path() / "bin" / "vklive";
    ASSERT_TRUE(fs::exists(built)) << built;
    vktest::TempDir tmp;
    fs::create_directories(tmp.Path() + "/P");
    fs::create_directories(tmp.Path() + "/rt");
    std::string program = tmp.Path() + "/P/vklive";
    fs::copy_file(built, program);
    fs::permissions(program, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (tmp.Path() + "/rt").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (tmp.Path() + "/docs").c_str(), 1);
    unsetenv("VKLIVE");

    win::ProcessInfo first;
    ASSERT_TRUE(Start(program, tmp.Path() + "/err1", &first));
    // Wait (in real time, bounded) until the first process holds its lock; looked up in /proc/locks, since trying
    // the lock ourselves could make the first process meet it.
    bool held = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !held && std::chrono::steady_clock::now() < until;) {
        held = LockHeld(tmp.Path() + "/rt/MutexQuibra.lock");
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(held) << ReadFile(tmp.Path() + "/err1");

    win::ProcessInfo second;
    ASSERT_TRUE(Start(program, tmp.Path() + "/err2", &second));
    EXPECT_EQ(win::WaitForProcessExit(second), 1);
    EXPECT_NE(ReadFile(tmp.Path() + "/err2").find("应用程序已经在运行！"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(tmp.Path() + "/P/log"));

    kill(first.pid, SIGTERM);
    EXPECT_EQ(win::WaitForProcessExit(first), 128 + SIGTERM);  // it was still running its message loop
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
