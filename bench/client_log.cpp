// WriteLog per line (prefix, scramble, Base64, one glog INFO record, the debugger copy) against a plain glog INFO
// record of the same text, from 1 and from 4 threads. The log writes into a temporary folder removed at the end.
#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchRatio.h"
#include "Util/Log.h"
#include "base/StrUtil.h"

namespace {

constexpr char kFormat[] = "request done. url:%s code:%d cost:%dms";
constexpr char kUrl[] = "https://platform.example/learn/app/getGlobalTimestamp.do?sid=abcd***&os=linux";

void BM_WriteLog(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        WriteLog(kLogInfo, __FILE__, __LINE__, "void HttpClientService::OnDone(int)", nullptr, "http", kFormat, kUrl,
                 200, ++i);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteLog)->Threads(1)->Threads(4)->UseRealTime();

void BM_PlainGlogRecord(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        LOG(INFO) << "[T_XX][INFO][http][HttpClientService::OnDone] " << base::StrFormat(kFormat, kUrl, 200, ++i);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainGlogRecord)->Threads(1)->Threads(4)->UseRealTime();

VK_BENCH_RATIO(line, "client log line against a plain glog record", "BM_WriteLog", "BM_PlainGlogRecord");

}  // namespace

int main(int argc, char** argv) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vk_bench_log.XXXXXX";
    const char* dir = mkdtemp(pattern.data());
    if (!dir) return 1;
    InitClientLog(dir);
    const int code = vkbench::RunBenchmarks(argc, argv);
    ShutdownClientLog();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return code;
}
