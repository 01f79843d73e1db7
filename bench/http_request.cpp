// The client's HTTP service against raw libcurl, on the loopback platform server (HTTP and HTTPS):
//  - signed JSON requests: JsonApiPost through the application context (signature, transfer set-up, one transfer
//    on the pool, reply envelope parsed, completion on the UI thread), one at a time; against raw libcurl easy
//    handles sending the same request (the URL, headers and body the service sent, recorded by the server): a new
//    handle per request, as the service makes one, and for reference one handle kept for every request.
//  - a 20 MB download (1 MB in a quick run): Download into a file, against one raw easy handle writing the same
//    file.
// The bench thread is the UI thread: it waits for each completion in its message loop. The client log writes into a
// temporary folder as the program's does. Besides the wall time, each request's CPU time of the whole process (the
// loopback server's threads included, alike on both sides) is counted as "cpu_us": on a busy machine the wall time
// of the service's thread hand-offs grows with the wait for a free core, its CPU time does not.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/value.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "BenchRatio.h"
#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Http/HttpClientService.h"
#include "Service/Thread/ThreadService.h"
#include "Service/UserSession/QBAppContext.h"
#include "Util/Log.h"
#include "base/Url.h"
#include "src/Service/Doubles/FakeApp.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/Doubles/FakeUserSession.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "win/Message.h"

namespace {

namespace fs = std::filesystem;

constexpr char kJsonPath[] = "/learn/app/clientapi/live/queryLiveInfo.do";
constexpr char kJsonBody[] = "liveId=10086&pageNo=1&pageSize=20&keyword=%E7%9B%B4%E6%92%AD";
constexpr char kDownloadPath[] = "/files/courseware/deck.zip";
constexpr uint64_t kDownloadBytes = 20ull << 20;
constexpr uint64_t kQuickDownloadBytes = 1ull << 20;
constexpr int kTimeoutSec = 15;
constexpr int kHttp = 0;
constexpr int kHttps = 1;
constexpr char kCpuCounter[] = "cpu_us";

// The request the service sent, as the server recorded it, for raw libcurl to send again.
struct Recorded {
    std::string url;
    std::string body;
    std::vector<std::string> headers;
};

struct Setup {
    vktest::TempDir tmp{"vk_bench_http"};
    vktest::PlatformServer server;
    IHttpClient* http = nullptr;
    QBAppContext contexts[2];  // HTTP and HTTPS application servers
    Recorded recorded[2];
    std::string caFile;
    uint64_t downloadBytes = kDownloadBytes;
};
Setup* g_setup = nullptr;

std::string Base(int scheme) { return scheme == kHttps ? g_setup->server.HttpsUrl() : g_setup->server.HttpUrl(); }

// Runs the UI thread's messages until `done` holds.
template <class Pred>
void RunUntil(Pred done) {
    win::MSG msg;
    while (!done() && win::GetMessage(&msg, nullptr, 0, 0) > 0) {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
}

// One JSON request through the service; answers its result code.
int ServiceJson(int scheme) {
    int code = -1;
    bool done = false;
    g_setup->http->JsonApiPost(
        base::Url::FromPath(kJsonPath), kJsonBody,
        [&](int result, Json::Value&) {
            code = result;
            done = true;
        },
        &g_setup->contexts[scheme], kTimeoutSec, IHttpClient::kBodyForm);
    RunUntil([&] { return done; });
    return code;
}

// The CPU time of every thread of the process since it started.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Counts the process's CPU time from its making to Finish, per iteration of `state`, in microseconds.
class CpuCounter {
public:
    CpuCounter() : start_(ProcessCpuSeconds()) {}
    void Finish(benchmark::State& state) const {
        state.counters[kCpuCounter] =
            benchmark::Counter((ProcessCpuSeconds() - start_) * 1e6, benchmark::Counter::kAvgIterations);
    }

private:
    double start_;
};

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }
size_t ToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// The verified-TLS and request options of a raw handle.
void RawOptions(CURL* curl, curl_slist* headers, const Recorded& r) {
    curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, g_setup->caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
}

curl_slist* RawHeaders(const Recorded& r) {
    curl_slist* list = nullptr;
    for (const std::string& h : r.headers) list = curl_slist_append(list, h.c_str());
    return list;
}

bool RawOk(CURL* curl, CURLcode rc) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return rc == CURLE_OK && status == 200;
}

void BM_ServiceJson(benchmark::State& state, int scheme) {
    const CpuCounter cpu;
    for (auto _ : state) {
        if (ServiceJson(scheme) != 0) {
            state.SkipWithError("the service's request failed");
            return;
        }
    }
    cpu.Finish(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ServiceJson, http, kHttp)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServiceJson, https, kHttps)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RawJson(benchmark::State& state, int scheme) {
    const Recorded& r = g_setup->recorded[scheme];
    curl_slist* headers = RawHeaders(r);
    const CpuCounter cpu;
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        RawOptions(curl, headers, r);
        const bool ok = RawOk(curl, curl_easy_perform(curl));
        curl_easy_cleanup(curl);
        if (!ok) {
            state.SkipWithError("the raw request failed");
            break;
        }
    }
    cpu.Finish(state);
    curl_slist_free_all(headers);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_RawJson, http, kHttp)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RawJson, https, kHttps)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RawJsonKeptHandle(benchmark::State& state, int scheme) {
    const Recorded& r = g_setup->recorded[scheme];
    curl_slist* headers = RawHeaders(r);
    CURL* curl = curl_easy_init();
    RawOptions(curl, headers, r);
    const CpuCounter cpu;
    for (auto _ : state) {
        if (!RawOk(curl, curl_easy_perform(curl))) {
            state.SkipWithError("the raw request failed");
            break;
        }
    }
    cpu.Finish(state);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_RawJsonKeptHandle, http, kHttp)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RawJsonKeptHandle, https, kHttps)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ServiceDownload(benchmark::State& state, int scheme) {
    const base::Url url(Base(scheme) + kDownloadPath);
    const std::string path = g_setup->tmp.File("service.bin");
    for (auto _ : state) {
        int code = -1;
        bool done = false;
        g_setup->http->Download(url, "", path, [&](int result, std::string) {
            code = result;
            done = true;
        });
        RunUntil([&] { return done; });
        std::error_code ec;
        if (code != 0 || fs::file_size(path, ec) != g_setup->downloadBytes) {
            state.SkipWithError("the service's download failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_setup->downloadBytes));
}
BENCHMARK_CAPTURE(BM_ServiceDownload, http, kHttp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServiceDownload, https, kHttps)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawDownload(benchmark::State& state, int scheme) {
    const std::string url = Base(scheme) + kDownloadPath;
    const std::string path = g_setup->tmp.File("raw.bin");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, g_setup->caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        const bool ok = file != nullptr && RawOk(curl, curl_easy_perform(curl));
        curl_easy_cleanup(curl);
        if (file != nullptr) std::fclose(file);
        std::error_code ec;
        if (!ok || fs::file_size(path, ec) != g_setup->downloadBytes) {
            state.SkipWithError("the raw download failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_setup->downloadBytes));
}
BENCHMARK_CAPTURE(BM_RawDownload, http, kHttp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawDownload, https, kHttps)->UseRealTime()->Unit(benchmark::kMillisecond);

VK_BENCH_RATIO(json, "signed JSON request", "BM_ServiceJson", "BM_RawJson", vkbench::kLikeForLikeGoal, {kCpuCounter});
VK_BENCH_RATIO(jsonKept, "signed JSON request against one kept handle", "BM_ServiceJson", "BM_RawJsonKeptHandle",
               vkbench::kLikeForLikeGoal, {kCpuCounter});

// The application context of one listener: the address keys as the configuration holds them.
void LoadContext(QBAppContext& context, const std::string& base) {
    const base::Url url(base);
    const std::string port = std::to_string(url.GetPort());
    const std::string scheme = url.GetScheme();
    const std::string host = url.GetHost();
    context.Load([&](const std::string& key) -> std::string {
        if (key == "server.quibra.app.host") return host;
        if (key == "server.quibra.app.port") return port;
        if (key == "server.quibra.app.scheme") return scheme;
        return "";
    });
    context.SetSid("bench-session-0001");
}

// Sends one request through the service and keeps what the server received, for the raw requests.
bool Record(int scheme) {
    const size_t before = g_setup->server.RequestCount();
    if (ServiceJson(scheme) != 0 || !g_setup->server.WaitForRequests(before + 1)) return false;
    const vktest::RecordedRequest req = g_setup->server.Requests().back();
    Recorded& r = g_setup->recorded[scheme];
    r.url = Base(scheme) + req.target;
    r.body = req.body;
    for (const auto& [name, value] : req.headers) {
        if (name == "Host" || name == "Accept" || name == "Content-Type" || name == "Content-Length") continue;
        r.headers.push_back(name + ": " + value);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    g_setup = &setup;
    setup.caFile = vktest::PlatformServer::CaFile();
    Json::Value data;
    data["liveId"] = 10086;
    data["title"] = "直播课";
    data["anchors"] = Json::arrayValue;
    setup.server.Route("POST", kJsonPath, vktest::ServerReply::Envelope("0", "ok", data));
    if (vkbench::IsQuickRun(argc, argv)) setup.downloadBytes = kQuickDownloadBytes;
    vkbench::AddRatio(std::to_string(setup.downloadBytes >> 20) + " MB download", "BM_ServiceDownload",
                      "BM_RawDownload");
    setup.server.Route("GET", kDownloadPath, vktest::ServerReply::Large(setup.downloadBytes));
    fs::create_directories(setup.tmp.Path() + "/log");
    InitClientLog(setup.tmp.Path() + "/log");

    int code = 1;
    {
        ModuleManager::TestScope scope;
        ModuleRegistrar<FakeApp> appRow;
        ModuleRegistrar<FakeConfig> configRow;
        ModuleRegistrar<HttpClientService> httpRow;
        ModuleRegistrar<ThreadService> trdRow;
        ModuleRegistrar<FakeUserSession> sessionRow;
        ModuleManager::LoadAll();
        ITrd* trd = Get<ITrd>();
        // The named threads start on the pool; the run waits until they take posts.
        while (!trd->Post(ITrd::kDbThread, nullptr, nullptr) || !trd->Post(ITrd::kAvThread, nullptr, nullptr)) {
            std::this_thread::yield();
        }
        FakeConfig::Create()->GlobalStore()->SetString("http.caFile", setup.caFile);
        setup.http = Get<IHttpClient>();
        LoadContext(setup.contexts[kHttp], setup.server.HttpUrl());
        LoadContext(setup.contexts[kHttps], setup.server.HttpsUrl());
        if (setup.http != nullptr && Record(kHttp) && Record(kHttps)) code = vkbench::RunBenchmarks(argc, argv);
        ModuleManager::Free();
    }
    ShutdownClientLog();
    g_setup = nullptr;
    return code;
}
