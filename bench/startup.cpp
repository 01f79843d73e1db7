// Start-up of the client: wall time from the exec of `vklive` to the first frame of its login window (headless: the
// toolkit's "first frame drawn: layout:login" line in the client log), with a fresh configuration and the loopback
// platform server answering the version check; and the resident memory and the CPU time the program has used at that
// moment (the CPU time does not grow with the wait for a free core on a busy machine, the wall time does). Against a
// bare program that links the same libraries, starts the toolkit application and draws one blank host window
// (startup_bare).
//
// Each iteration starts the program once in a folder of its own (the program, a link to its resources, a fresh
// config/ and log/), waits on inotify for the line, reads VmRSS and the CPU time, then ends the process.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "ProcessFigures.h"
#include "support/ClientLogFile.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "toolkit/SHostWnd.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kLoginLayout[] = "layout:login";
constexpr char kBlankLayout[] = "blank";
constexpr char kVersionPath[] = "/learn/app/clientapi/live/queryPcverByMaxVerno.do";
constexpr int kWaitLimitMs = 60'000;
constexpr char kRssCounter[] = "rss_MiB";
constexpr char kCpuCounter[] = "cpu_ms";

// Where the programs run: one folder per program under one temporary folder, the lock and documents folders beside.
// The platform the client asks: plain HTTP, as a fresh configuration of the development environment uses.
vktest::PlatformServerOptions HttpOnly() {
    vktest::PlatformServerOptions options;
    options.https = false;
    return options;
}

struct Setup {
    vktest::TempDir tmp{"vk_bench_startup"};
    vktest::PlatformServer server{HttpOnly()};
    std::string clientFolder;
    std::string bareFolder;
    std::set<std::string> clientLibraries;  // mapped at the first frame of the last start
    std::set<std::string> bareLibraries;
};
Setup* g_setup = nullptr;

// The program file inside `folder`: a hard link when the file system allows it, else a copy.
bool PlaceProgram(const std::string& built, const std::string& folder) {
    const fs::path target = fs::path(folder) / fs::path(built).filename();
    std::error_code ec;
    fs::create_hard_link(built, target, ec);
    if (ec) fs::copy_file(built, target, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// The client's configuration as a fresh install on the development machine has it: the local platform.
std::string AppConfig(const vktest::PlatformServer& server) {
    return "server.quibra.env=stg5\nserver.quibra.app.scheme=http\nserver.quibra.app.host=127.0.0.1\n"
           "server.quibra.app.port=" +
           std::to_string(server.HttpPort()) + "\n";
}

// The environment of a started program: ours, with its own lock and documents folders, never launched once.
std::vector<std::string> ChildEnvironment(const std::string& base) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("XDG_DOCUMENTS_DIR=", 0) == 0 ||
            entry.rfind("VKLIVE=", 0) == 0) {
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + base + "/rt");
    env.push_back("XDG_DOCUMENTS_DIR=" + base + "/docs");
    return env;
}

// One start: the seconds to the line, the resident KiB and CPU seconds then, or nothing (with `error` set).
struct Start {
    double seconds = 0;
    long residentKiB = 0;
    double cpuSeconds = 0;
    std::set<std::string> libraries;  // the shared objects mapped then
};

std::optional<Start> StartOnce(const std::vector<std::string>& argv, const std::string& logDir, const std::string& line,
                               std::string* error) {
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, logDir.c_str(), IN_CREATE | IN_MODIFY) < 0) {
        *error = "inotify on " + logDir;
        if (watch >= 0) close(watch);
        return std::nullopt;
    }
    std::vector<std::string> envText = ChildEnvironment(g_setup->tmp.Path());
    std::vector<char*> args;
    std::vector<char*> env;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);

    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) {
        close(watch);
        *error = "cannot start " + argv[0];
        return std::nullopt;
    }
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // readable once the program ends
    std::optional<Start> result;
    const auto limit = begin + std::chrono::milliseconds(kWaitLimitMs);
    while (!result) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            *error = argv[0] + " drew no first frame in time";
            break;
        }
        pollfd fds[2] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
        if (poll(fds, exited >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0) continue;
        // The line was written before the wake-up; reading the folder afterwards is not the program's time.
        const auto woke = std::chrono::steady_clock::now();
        if (fds[0].revents & POLLIN) {
            char events[4096];
            while (read(watch, events, sizeof events) > 0) {
            }
            for (const std::string& text : vktest::ClientLogFile::Lines(logDir)) {
                if (text.find(line) == std::string::npos) continue;
                result = Start{std::chrono::duration<double>(woke - begin).count(), vkbench::ResidentKiB(pid),
                               vkbench::CpuSeconds(pid), vkbench::MappedLibraries(pid)};
                break;
            }
        }
        if (!result && exited >= 0 && (fds[1].revents & POLLIN)) {
            *error = argv[0] + " ended before its first frame";
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (exited >= 0) close(exited);
    close(watch);
    return result;
}

// A fresh config/ and log/ in `folder`; answers the log folder.
std::string FreshFolders(const std::string& folder, const std::string& appConfig) {
    std::error_code ec;
    fs::remove_all(folder + "/config", ec);
    fs::remove_all(folder + "/log", ec);
    fs::create_directories(folder + "/config");
    fs::create_directories(folder + "/log");
    if (!appConfig.empty()) std::ofstream(folder + "/config/app.config") << appConfig;
    return folder + "/log";
}

void Measure(benchmark::State& state, const std::vector<std::string>& argv, const std::string& folder,
             const std::string& appConfig, const std::string& line, std::set<std::string>* libraries) {
    double residentMiB = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        const std::string logDir = FreshFolders(folder, appConfig);
        std::string error;
        std::optional<Start> start = StartOnce(argv, logDir, line, &error);
        if (!start) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(start->seconds);
        *libraries = std::move(start->libraries);
        residentMiB += static_cast<double>(start->residentKiB) / 1024.0;
        cpuMs += start->cpuSeconds * 1000.0;
    }
    state.counters[kRssCounter] = benchmark::Counter(residentMiB, benchmark::Counter::kAvgIterations);
    state.counters[kCpuCounter] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

void BM_ClientStart(benchmark::State& state) {
    const std::string folder = g_setup->clientFolder;
    const std::string program = folder + "/" + fs::path(VK_CLIENT_PROGRAM).filename().string();
    Measure(state, {program}, folder, AppConfig(g_setup->server),
            std::string(toolkit::SHostWnd::kFirstFrameLine) + kLoginLayout, &g_setup->clientLibraries);
}
BENCHMARK(BM_ClientStart)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareStart(benchmark::State& state) {
    const std::string folder = g_setup->bareFolder;
    Measure(state, {VK_BARE_PROGRAM, folder + "/log"}, folder, "",
            std::string(toolkit::SHostWnd::kFirstFrameLine) + kBlankLayout, &g_setup->bareLibraries);
}
BENCHMARK(BM_BareStart)->UseManualTime()->Unit(benchmark::kMillisecond);

// Like for like: the shared objects one program had mapped at its first frame and the other had not.
void PrintLibraryDifference(const std::set<std::string>& client, const std::set<std::string>& bare) {
    if (client.empty() || bare.empty()) return;
    auto only = [](const std::set<std::string>& in, const std::set<std::string>& notIn) {
        std::string names;
        for (const std::string& name : in) {
            if (notIn.count(name) == 0) names += " " + name;
        }
        return names.empty() ? std::string(" none") : names;
    };
    std::printf("shared objects mapped at the first frame: client %zu, bare %zu\n", client.size(), bare.size());
    std::printf("  only the client's:%s\n", only(client, bare).c_str());
    std::printf("  only the bare program's:%s\n", only(bare, client).c_str());
}

// The start-up is held closer than other pairs: a user waits for it at every start.
constexpr double kStartGoal = 1.3;
VK_BENCH_RATIO(start, "start-up to the first frame", "BM_ClientStart", "BM_BareStart", kStartGoal,
               {{kRssCounter, kStartGoal}, {kCpuCounter, kStartGoal}});

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    g_setup = &setup;
    Json::Value body;
    body["verNo"] = "1.0.0.0";  // older than the program: no update page
    body["verCaption"] = "";
    body["downUrl"] = "";
    setup.server.Route("POST", kVersionPath, vktest::ServerReply::Envelope("0", "ok", body));
    setup.clientFolder = setup.tmp.Path() + "/client";
    setup.bareFolder = setup.tmp.Path() + "/bare";
    for (const char* sub : {"/client", "/bare", "/rt", "/docs"}) fs::create_directories(setup.tmp.Path() + sub);
    std::error_code ec;
    fs::create_directory_symlink(fs::path(VK_CLIENT_PROGRAM).parent_path() / "uires", setup.clientFolder + "/uires",
                                 ec);
    if (ec || !PlaceProgram(VK_CLIENT_PROGRAM, setup.clientFolder)) return 1;
    const int code = vkbench::RunBenchmarks(argc, argv);
    PrintLibraryDifference(setup.clientLibraries, setup.bareLibraries);
    g_setup = nullptr;
    return code;
}
