// First paint of a local page: from creating the browser to the first paint that shows the page's red block,
// through the browser layer (cef_browser_host_create_browser, the external pump, OnPaint) against a bare WebKitGTK
// program (its web context, sandboxed as the layer's is, and a web view in an off-screen window, to the first damage
// whose pixels show the block): both sides start WebKit's processes within the time. The bare program is
// this executable run again as a child ("--bare <url> <result file>"), so each side's resident memory (the program and
// its WebKit processes, with the page open) is measured apart. The ratio table prints both times, both memory figures
// (rss_MiB) and their ratios.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "browser/Api.h"
#include "browser/BrowserProcessHandler.h"
#include "browser/LifeSpanHandler.h"
#include "browser/RenderHandler.h"
#include "browser/TestControl.h"
#include "browser/view/WebContext.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "sysstat/SysStat.h"
#include "win/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;background:#fff}"
    "#block{position:absolute;left:0;top:0;width:100px;height:100px;background:#ff0000}</style></head>"
    "<body><div id=\"block\"></div><p style=\"margin-top:120px\">首次绘制</p></body></html>";
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr char kBareSwitch[] = "--bare";
constexpr char kRssCounter[] = "rss_MiB";
constexpr auto kLimit = std::chrono::seconds(60);

// BGRA pixel (10, 10) of a buffer of kWidth columns shows the block.
bool ShowsBlock(const uint8_t* bgra, int stride) {
    const uint8_t* p = bgra + 10 * stride + 10 * 4;
    return p[0] == 0 && p[1] == 0 && p[2] == 0xFF;
}

// Resident bytes of `pid` and of every process below it.
uint64_t TreeResident(int pid) {
    std::unique_ptr<sysstat::Handle> proc;
    if (sysstat::Handle::Open(proc) != sysstat::kOk) return 0;
    std::vector<int> pids;
    proc->ProcList(&pids);
    std::vector<int> tree{pid};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (int candidate : pids) {
            std::ifstream stat("/proc/" + std::to_string(candidate) + "/stat");
            std::string line;
            std::getline(stat, line);
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state;
            int parent = 0;
            rest >> state >> parent;
            if (parent == tree[i]) tree.push_back(candidate);
        }
    }
    uint64_t total = 0;
    for (int p : tree) {
        sysstat::ProcMem mem;
        if (proc->ProcMemGet(p, &mem) == sysstat::kOk) total += mem.resident;
    }
    return total;
}

double Mib(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// ---- The bare WebKitGTK program (child process) ----

struct Bare {
    GtkWidget* window = nullptr;
    bool shown = false;
};

gboolean OnBareDamage(GtkWidget*, GdkEvent*, gpointer data) {
    auto* bare = static_cast<Bare*>(data);
    cairo_surface_t* surface = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(bare->window));
    if (!surface) return FALSE;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    bare->shown = ShowsBlock(cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image));
    cairo_surface_destroy(image);
    return FALSE;
}

int RunBare(const std::string& url, const std::string& resultFile) {
    if (!gtk_init_check(nullptr, nullptr)) return 2;
    // Sandboxed where the layer's web process is, so both sides start the same processes; the context counts, as the
    // layer makes its own with its first browser.
    const bool sandbox = browser::WebContext::SandboxWorks();
    Bare bare;
    const auto start = Clock::now();
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context, sandbox);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    bare.window = gtk_offscreen_window_new();
    gtk_widget_set_size_request(GTK_WIDGET(view), kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(bare.window), GTK_WIDGET(view));
    gtk_widget_show_all(bare.window);
    g_signal_connect(bare.window, "damage-event", G_CALLBACK(&OnBareDamage), &bare);
    webkit_web_view_load_uri(view, url.c_str());
    while (!bare.shown && Clock::now() - start < kLimit) g_main_context_iteration(nullptr, TRUE);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::ofstream(resultFile) << (bare.shown ? ms : -1.0) << " " << TreeResident(getpid()) << "\n";
    return bare.shown ? 0 : 1;
}

// ---- Through the layer ----

class PumpApp : public browser::App, public browser::BrowserProcessHandler {
public:
    browser::BrowserProcessHandler* GetBrowserProcessHandler() override { return this; }
    void OnScheduleMessagePumpWork(int64_t) override {}
};

class PaintClient : public browser::Client, public browser::RenderHandler, public browser::LifeSpanHandler {
public:
    browser::RenderHandler* GetRenderHandler() override { return this; }
    browser::LifeSpanHandler* GetLifeSpanHandler() override { return this; }
    bool GetViewRect(browser::BrowserPtr, browser::Rect& r) override {
        r = browser::Rect{0, 0, kWidth, kHeight};
        return true;
    }
    void OnPaint(browser::BrowserPtr, browser::PaintElementType, const std::vector<browser::Rect>&, const void* buffer,
                 int width, int) override {
        if (!shown && ShowsBlock(static_cast<const uint8_t*>(buffer), width * 4)) {
            shown = true;
            at = Clock::now();
        }
    }
    void OnAfterCreated(browser::BrowserPtr b) override { browser = b; }
    void OnBeforeClose(browser::BrowserPtr) override { browser.reset(); }
    browser::BrowserPtr browser;
    bool shown = false;
    Clock::time_point at;
};

vktest::PlatformServer& Server() {
    static vktest::PlatformServer server;
    static const bool routed = [] {
        server.Route(
            "GET", "/page",
            vktest::ServerReply::Text(kPage, 200, "text/html; charset=utf-8").WithHeader("Connection", "close"));
        return true;
    }();
    (void)routed;
    return server;
}

template <class Pred>
bool Pump(Pred pred) {
    const auto end = Clock::now() + kLimit;
    while (!pred() && Clock::now() < end) {
        browser::cef_do_message_loop_work();
        browser::test::WaitForWork(5);
    }
    return pred();
}

void BM_LayerFirstPaint(benchmark::State& state) {
    static const bool started = [] {
        // The layer starts GTK with its first browser; the bare side starts it before its clock too.
        return browser::cef_initialize(browser::MainArgs{nullptr, {"browser_first_paint"}}, browser::Settings{},
                                       std::make_shared<PumpApp>(), nullptr) == 1 &&
               browser::WebContext::StartToolkit();
    }();
    if (!started) {
        state.SkipWithError("the engine cannot start (no display?)");
        return;
    }
    const std::string url = Server().HttpUrl() + "/page";
    for (auto _ : state) {
        auto client = std::make_shared<PaintClient>();
        browser::WindowInfo info;
        info.SetAsWindowless(nullptr);
        const auto start = Clock::now();
        browser::cef_browser_host_create_browser(info, client, url, {}, nullptr);
        if (!Pump([&] { return client->shown; })) {
            state.SkipWithError("the page never painted");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(client->at - start).count();
        state.SetIterationTime(ms / 1000.0);
        state.counters[kRssCounter] = benchmark::Counter(Mib(TreeResident(getpid())));
        client->browser->GetHost()->CloseBrowser(true);
        Pump([&] { return !client->browser; });
    }
}
BENCHMARK(BM_LayerFirstPaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareWebKitFirstPaint(benchmark::State& state) {
    const std::string url = Server().HttpUrl() + "/page";
    vktest::TempDir folder("first-paint");
    const std::string resultFile = folder.File("bare.txt");
    for (auto _ : state) {
        win::ProcessInfo child;
        double ms = -1;
        uint64_t resident = 0;
        if (win::CreateProcess({win::GetModuleFileName(), kBareSwitch, url, resultFile}, &child)) {
            win::WaitForProcessExit(child);
            std::ifstream(resultFile) >> ms >> resident;
        }
        if (ms < 0) {
            state.SkipWithError("the bare program did not paint");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters[kRssCounter] = benchmark::Counter(Mib(resident));
    }
}
BENCHMARK(BM_BareWebKitFirstPaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

VK_BENCH_RATIO(firstPaint, "first paint of a local page", "BM_LayerFirstPaint", "BM_BareWebKitFirstPaint",
               vkbench::kLikeForLikeGoal, {kRssCounter});

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kBareSwitch) == 0) return RunBare(argv[2], argv[3]);
    return vkbench::RunBenchmarks(argc, argv);
}
