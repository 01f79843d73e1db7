// The configuration store: reads and writes per second, and one delayed save of a 2,000-key file.
//  - read: ConfigStore::Find against std::map::find on the same entries (the store keeps a std::map).
//  - store write: ConfigStore::SetString on a store nobody listens to, against a std::map assignment.
//  - service write: SetString on the global store of the running configuration service (its change line in the
//    client log and the save timer moved 500 ms on), against the same assignment, and against the assignment with
//    one plain glog record of the same change line (the least a logged change costs).
//  - delayed save: one change, the 500 ms save delay passed on the manual clock, the timer's write of the
//    2,000-key app.config (serialised, synced and renamed into place); against writing the same bytes with one
//    write() and rename(), and with write(), fsync() and rename() (the store's own durability).
// The configuration, timer and application services run as in the program, in a temporary program folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glog/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/App/AppService.h"
#include "Service/Config/ConfigService.h"
#include "Service/Timer/TimerService.h"
#include "support/TempDir.h"
#include "win/Clock.h"
#include "win/Message.h"
#include "win/Process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 2000;
constexpr uint64_t kSaveDelayMs = 500;
constexpr char kGlobalFile[] = "app.config";

struct Setup {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    ConfigStore* service = nullptr;  // the configuration service's global store
    ConfigStore bare;                // the same entries, nobody listening
    std::map<std::string, std::string> plain;
    std::string configFile;
    win::ManualClock* clock = nullptr;
};
Setup* g_setup = nullptr;

void Pump() {
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&msg);
}

void BM_StoreRead(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_setup->service->Find(g_setup->keys[i], ""));
        i = (i + 1) % g_setup->keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreRead);

void BM_MapRead(benchmark::State& state) {
    const auto& map = g_setup->plain;
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(g_setup->keys[i]);
        benchmark::DoNotOptimize(it == map.end() ? std::string() : it->second);
        i = (i + 1) % g_setup->keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapRead);

void BM_StoreWrite(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        g_setup->bare.SetString(g_setup->keys[i], g_setup->values[(i + 1) % g_setup->values.size()]);
        i = (i + 1) % g_setup->keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreWrite);

void BM_ServiceWrite(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        g_setup->service->SetString(g_setup->keys[i], g_setup->values[(i + 1) % g_setup->values.size()]);
        i = (i + 1) % g_setup->keys.size();
    }
    state.SetItemsProcessed(state.iterations());
    // The pending save is written now, so the next benchmark starts without one.
    g_setup->clock->Advance(kSaveDelayMs);
    Pump();
}
BENCHMARK(BM_ServiceWrite);

void BM_MapWrite(benchmark::State& state) {
    auto& map = g_setup->plain;
    size_t i = 0;
    for (auto _ : state) {
        map[g_setup->keys[i]] = g_setup->values[(i + 1) % g_setup->values.size()];
        i = (i + 1) % g_setup->keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapWrite);

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What a change of the service must do at least: the assignment and one plain glog record of its change line.
void BM_MapWriteAndGlogLine(benchmark::State& state) {
    auto& map = g_setup->plain;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& key = g_setup->keys[i];
        std::string& value = map[key];
        const std::string& next = g_setup->values[(i + 1) % g_setup->values.size()];
        LOG(INFO) << "[T_XX][INFO][config][ConfigService::OnGlobalChanged] config change: [" << key << "] " << value
                  << " ==>" << next;
        value = next;
        i = (i + 1) % g_setup->keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapWriteAndGlogLine);

void BM_DelayedSave(benchmark::State& state) {
    const std::string& path = g_setup->configFile;
    size_t i = 0;
    for (auto _ : state) {
        const ino_t before = Inode(path);
        g_setup->service->SetString(g_setup->keys[i], g_setup->values[(i + 1) % g_setup->values.size()]);
        g_setup->clock->Advance(kSaveDelayMs);
        Pump();
        // Each save renames a new file into place.
        if (Inode(path) == before) {
            state.SkipWithError("the delayed save wrote nothing");
            return;
        }
        i = (i + 1) % g_setup->keys.size();
    }
}
BENCHMARK(BM_DelayedSave)->Unit(benchmark::kMicrosecond);

// The same bytes as the service's file, written to a temporary file in its folder and renamed over it.
void WriteAndRename(benchmark::State& state, bool sync) {
    const std::string bytes = g_setup->service->Serialize();
    const std::string path = g_setup->configFile + ".plain";
    const std::string temp = path + ".tmp";
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                             (!sync || fsync(fd) == 0);
        if (fd >= 0) close(fd);
        if (!written || rename(temp.c_str(), path.c_str()) != 0) {
            state.SkipWithError("the plain write failed");
            return;
        }
    }
}

void BM_WriteRename(benchmark::State& state) { WriteAndRename(state, false); }
BENCHMARK(BM_WriteRename)->Unit(benchmark::kMicrosecond);

void BM_WriteSyncRename(benchmark::State& state) { WriteAndRename(state, true); }
BENCHMARK(BM_WriteSyncRename)->Unit(benchmark::kMicrosecond);

VK_BENCH_RATIO(read, "read", "BM_StoreRead", "BM_MapRead");
VK_BENCH_RATIO(storeWrite, "store write", "BM_StoreWrite", "BM_MapWrite");
// Unlike work: the service logs each change, the map does not; the logged pair below holds the goal.
VK_BENCH_RATIO(serviceWrite, "service write", "BM_ServiceWrite", "BM_MapWrite", vkbench::kInformation);
VK_BENCH_RATIO(serviceWriteLogged, "service write against an assignment and a plain glog line", "BM_ServiceWrite",
               "BM_MapWriteAndGlogLine");
// Unlike work: the store syncs its file before the rename, the plain write does not; the synced pair holds the goal.
VK_BENCH_RATIO(save, "delayed save of 2000 keys against write+rename", "BM_DelayedSave", "BM_WriteRename",
               vkbench::kInformation);
VK_BENCH_RATIO(syncedSave, "delayed save of 2000 keys against write+fsync+rename", "BM_DelayedSave",
               "BM_WriteSyncRename");

// The 2,000 keys of a large app.config: dotted names and values of a few words.
std::string ConfigText(std::vector<std::string>* keys, std::vector<std::string>* values) {
    std::string text;
    for (int i = 0; i < kKeys; ++i) {
        keys->push_back("section" + std::to_string(i % 40) + ".setting" + std::to_string(i));
        values->push_back("value " + std::to_string(i * 7919 % 100000) + " of the setting");
        text += keys->back() + "=" + values->back() + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    vktest::TempDir tmp("vk_bench_config");
    fs::create_directories(tmp.Path() + "/P/config");
    win::test::SetModuleFileName(tmp.Path() + "/P/vklive");
    setenv("XDG_DOCUMENTS_DIR", (tmp.Path() + "/docs").c_str(), 1);
    Setup setup;
    g_setup = &setup;
    tmp.Write(std::string("P/config/") + kGlobalFile, ConfigText(&setup.keys, &setup.values));
    setup.configFile = tmp.File(std::string("P/config/") + kGlobalFile);

    win::ScopedManualClock clock(0);
    setup.clock = &*clock;
    int code = 1;
    {
        ModuleManager::TestScope scope;
        ModuleRegistrar<AppService> appRow;
        ModuleRegistrar<ConfigService> configRow;
        ModuleRegistrar<TimerService> timerRow;
        static_cast<AppService*>(Get<IApp>())->PreLoad(nullptr);
        ModuleManager::LoadAll();
        setup.service = Get<IConfig>()->GlobalStore();
        if (setup.service->Entries().size() == static_cast<size_t>(kKeys)) {
            setup.plain = setup.service->Entries();
            setup.bare.Parse(setup.service->Serialize());
            code = vkbench::RunBenchmarks(argc, argv);
        }
        ModuleManager::Free();
    }
    win::test::ResetProcess();
    g_setup = nullptr;
    return code;
}
