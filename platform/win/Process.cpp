// Process facts from /proc and the environment, child processes through posix_spawn, and the test overrides.
#include "Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "CommandLine.h"
#include "base/TempFolder.h"

// Handed to posix_spawn below, so a child starts with this process's environment.
extern char** environ;

namespace win {

namespace {

// Replacements for the real process facts, all guarded by `mutex`. An empty string, an unset
// optional or an empty function means "use the real one".
struct Overrides {
    std::mutex mutex;
    std::string moduleFileName;
    std::string currentDirectory;
    std::optional<std::vector<std::string>> args;
    std::function<bool(const std::vector<std::string>&)> createHook;
    std::function<void(int)> terminateHook;
};

Overrides& TheOverrides() {
    static Overrides* o = new Overrides;  // never destroyed: read by threads that may outlive static destruction
    return *o;
}

// Number of StartThread calls still to fail. It is atomic and kept apart from Overrides, so
// starting a thread takes no lock.
std::atomic<int> g_failThreadStarts{0};

// "/tmp" becomes "/tmp/", "/tmp/" stays as it is, and an empty text becomes "/".
std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string RealModuleFileName() {
    char buf[PATH_MAX + 1];
    // readlink writes no terminator, so the text is built from the returned count. Failure gives
    // an empty text.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

// The kernel ends each argument with a NUL, so reading up to each NUL also keeps empty arguments:
// "a\0\0b\0" gives "a", "" and "b".
std::vector<std::string> RealArgs() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

std::string HomeDir() {
    const char* home = getenv("HOME");
    return home ? home : "";
}

// XDG_DOCUMENTS_DIR="$HOME/..." from the user-dirs file, or empty.
std::string UserDirsDocuments() {
    const char* cfg = getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset and falls back to ~/.config.
    std::string file = cfg && *cfg ? std::string(cfg) : HomeDir() + "/.config";
    std::ifstream in(file + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        // The key must start the line, so commented or indented entries are passed over. The first
        // match decides: if its value is unusable, later lines are not tried.
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only a leading $HOME is expanded; substr(5) skips its five characters. With
        // HOME=/home/u, "$HOME/Docs" becomes /home/u/Docs. A value that is still not absolute is
        // refused below, and GetDocumentsFolder then uses its default.
        if (v.rfind("$HOME", 0) == 0) v = HomeDir() + v.substr(5);
        if (v.empty() || v.front() != '/') return {};
        return v;
    }
    return {};
}

}  // namespace

std::string GetModuleFileName() {
    {
        Overrides& o = TheOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (!o.moduleFileName.empty()) return o.moduleFileName;
    }
    return RealModuleFileName();
}

std::string GetCurrentDirectory() {
    {
        Overrides& o = TheOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (!o.currentDirectory.empty()) return WithSlash(o.currentDirectory);
    }
    char buf[PATH_MAX + 1];
    // Failure has to return before WithSlash, which would turn an empty text into "/", a valid but
    // wrong folder.
    if (!getcwd(buf, sizeof(buf))) return {};
    return WithSlash(buf);
}

std::string GetTempPath() { return base::GetTempFolder(); }

std::string GetDocumentsFolder() {
    const char* env = getenv("XDG_DOCUMENTS_DIR");
    if (env && *env) return env;
    std::string fromFile = UserDirsDocuments();
    if (!fromFile.empty()) return fromFile;
    return HomeDir() + "/Documents";
}

std::vector<std::string> GetCommandLineArgs() {
    {
        Overrides& o = TheOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (o.args) return *o.args;
    }
    return RealArgs();
}

std::string GetCommandLine() { return JoinCommandLine(GetCommandLineArgs()); }

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& arg : args) {
        if (!line.empty()) line += ' ';
        line += QuoteArgument(arg);
    }
    return line;
}

// A variable that is set but empty gives an empty string, not nullopt.
std::optional<std::string> GetEnvironmentVariable(const std::string& name) {
    const char* v = getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool CreateProcess(const std::vector<std::string>& argv, ProcessInfo* info) {
    // -1 leaves standard input as this process has it.
    return CreateProcessWithInput(argv, -1, info);
}

bool CreateProcessWithInput(const std::vector<std::string>& argv, int stdinFd, ProcessInfo* info) {
    std::function<bool(const std::vector<std::string>&)> hook;
    {
        Overrides& o = TheOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        // The hook is copied under the lock and called after it is released, so it may itself use
        // functions that take this mutex without deadlocking. When a hook is set, neither
        // `stdinFd` nor `info` is used.
        hook = o.createHook;
    }
    if (hook) return hook(argv);
    if (argv.empty()) return false;

    std::vector<char*> cargv;
    // The pointers refer to the strings in `argv`, which outlive the spawn call. The cast only
    // satisfies the C signature. The list must end with a null pointer.
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added. The copy to descriptor 0 must come before the
    // close from 3 upwards, which would otherwise close `stdinFd` first and make the copy fail.
    if (stdinFd > 2) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // no inheritance beyond standard streams
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program. It returns an
    // error number instead of setting errno.
    int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    if (info) info->pid = pid;
    return true;
}

// waitpid also reaps the child, so its exit code can be collected only once; a second call for the
// same child answers -1.
int WaitForProcessExit(const ProcessInfo& info) {
    int status = 0;
    pid_t r;
    do {
        // A signal handler can interrupt the wait before the child ends; only that case is
        // retried.
        r = waitpid(info.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != info.pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Follows the shell convention: a child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void TerminateCurrentProcess(int code) {
    std::function<void(int)> hook;
    {
        Overrides& o = TheOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        hook = o.terminateHook;
    }
    // With a hook set this function returns, so callers must cope with execution going on after
    // it.
    if (hook) {
        hook(code);
        return;
    }
    // _exit runs no atexit handlers or static destructors and does not flush stdio buffers.
    _exit(code);
}

std::unique_ptr<std::thread> StartThread(std::function<void()> fn) {
    int pending = g_failThreadStarts.load();
    // Each scripted failure is used up by exactly one call. If another thread changes the counter
    // first, the exchange fails, reloads `pending`, and the loop checks it again. With a count of
    // 1 and two racing calls, one gets null and the other starts its thread.
    while (pending > 0) {
        if (g_failThreadStarts.compare_exchange_weak(pending, pending - 1)) return nullptr;
    }
    try {
        // The caller must join or detach the returned thread before dropping it, because
        // destroying a joinable std::thread ends the process.
        return std::make_unique<std::thread>(std::move(fn));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

namespace test {

void SetModuleFileName(const std::string& path) {
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.moduleFileName = path;
}

void SetCurrentDirectory(const std::string& dir) {
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.currentDirectory = dir;
}

void SetCommandLineArgs(const std::vector<std::string>& args) {
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    // An empty vector removes the override, so an empty argument list cannot be simulated.
    if (args.empty())
        o.args.reset();
    else
        o.args = args;
}

void SetCreateProcessHook(std::function<bool(const std::vector<std::string>&)> hook) {
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.createHook = std::move(hook);
}

void SetTerminateHook(std::function<void(int)> hook) {
    Overrides& o = TheOverrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.terminateHook = std::move(hook);
}

void FailNextThreadStarts(int count) { g_failThreadStarts = count; }

void ResetProcess() {
    {
        Overrides& o = TheOverrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        o.moduleFileName.clear();
        o.currentDirectory.clear();
        o.args.reset();
        o.createHook = nullptr;
        o.terminateHook = nullptr;
    }
    g_failThreadStarts = 0;
}

}  // namespace test

}  // namespace win
