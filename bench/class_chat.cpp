// What chat costs a class: the anchor's client and 8 viewers' clients (the party programs, each the client
// in-process, the viewers' windows on the X display) in the demo room, whose IM group the hub server carries; the
// anchor sends 20 chat lines one at a time. For each line and viewer: the time from the anchor's click on send to the
// moment the viewer's window shows the line, that is painted it and published what its chat panel shows (the X property
// _VKLIVE_TEXTS of its window, which this program watches on a connection of its own). Figures: the median and the
// worst of those times (`median_ms`, information; `worst_ms`, held to at most 100 ms on this machine), and the hub
// server's CPU time per delivered line (`hub_cpu_us_per_line`: the hub's CPU time over the lines, everything it did
// meanwhile included, divided by lines x viewers; information). The anchor is on air and the viewers watch, as in a
// class. A second round times the anchor's lines while a member of the room floods it with 20,000
// viewers' questions over 20 s from a raw connection to the hub server, as any local process can (the hub takes what
// the IM cloud's send rate allows; each viewer keeps the questions it gets in its msg.db): the median and the worst
// (`median_ms`, information; `worst_ms`, at most 1000 ms), each from the click until the viewer's own look at its
// panel found the line. The quick run (ctest) has 2 viewers, 3 lines and a flood of 2,000 lines over 2 s; its figures
// are no measurement.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <json/value.h>
#include <json/writer.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Xlib names a type Status by a macro; the hub's wire header has an enum of that name, and this file uses neither.
#undef Status

#include "BenchRatio.h"
#include "ClassRoom.h"
#include "ProcessFigures.h"
#include "hub/Wire.h"
#include "support/PollUntil.h"
#include "support/RawHubClient.h"
#include "support/x11/XvfbDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kAnchor[] = "anchor";
constexpr char kTextsProperty[] = "_VKLIVE_TEXTS";
constexpr char kChatPanel[] = "chat_viewer_all\t";
constexpr int kLineLimitMs = 10000;
// The chat view takes a few lines per half second; one line at a time, a little apart, is what a class sends.
constexpr auto kBetweenLines = std::chrono::milliseconds(500);
// The flood's member, signed in with the signature the platform issues to anyone, in the demo room's IM group.
constexpr char kImLayer[] = "im";
constexpr char kGroup[] = "biz_40001";
constexpr char kFlooder[] = "biz_66666";

// The line of the chat panel in a window's published texts (each line "name", a tab, the text), or nothing.
std::string PanelLine(const std::string& texts) {
    for (size_t at = 0; at < texts.size();) {
        const size_t end = std::min(texts.find('\n', at), texts.size());
        if (texts.compare(at, std::strlen(kChatPanel), kChatPanel) == 0) return texts.substr(at, end - at);
        at = end + 1;
    }
    return {};
}

// Watches the X display for windows that publish a chat panel line holding the expected text, and keeps the time
// each process first showed it. Its own connection runs on its own thread.
class ShownLines {
public:
    ~ShownLines() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    bool Start(const std::string& display) {
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr) return false;
        thread_ = std::thread([this] { Loop(); });
        return true;
    }

    // From now on times the first showing of `text` in each process's chat panel, forgetting the last text's.
    void Expect(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        expected_ = text;
        shown_.clear();
    }

    std::map<pid_t, Clock::time_point> Shown() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

    // What the chat panels of the windows on the display show now, one line per window, for a failure's message.
    static std::string Panels(const std::string& display) {
        Display* dpy = XOpenDisplay(display.c_str());
        if (dpy == nullptr) return "(no connection to the display)";
        const Atom texts = XInternAtom(dpy, kTextsProperty, False);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::string out;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                const std::string line = PanelLine(Text(dpy, children[i], texts));
                if (!line.empty()) out += "\n  " + line;
            }
            if (children != nullptr) XFree(children);
        }
        XCloseDisplay(dpy);
        return out.empty() ? "(no window shows a chat panel)" : out;
    }

private:
    void Watch(Window window) { XSelectInput(dpy_, window, PropertyChangeMask); }

    static std::string Text(Display* dpy, Window window, Atom property) {
        return Property(dpy, window, property, AnyPropertyType);
    }

    static std::string Property(Display* dpy, Window window, Atom property, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, window, property, 0, 1 << 20, False, type, &actual, &format, &count, &after,
                               &data) != Success ||
            data == nullptr) {
            return {};
        }
        std::string value;
        if (format == 8) {
            value.assign(reinterpret_cast<char*>(data), count);
        } else if (format == 32 && count > 0) {
            value = std::to_string(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
        return value;
    }

    void Loop() {
        const Atom texts = XInternAtom(dpy_, kTextsProperty, False);
        const Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", False);
        const Window root = DefaultRootWindow(dpy_);
        XSelectInput(dpy_, root, SubstructureNotifyMask);
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy_, root, &root_, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) Watch(children[i]);
            if (children != nullptr) XFree(children);
        }
        XFlush(dpy_);
        pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
        while (!stop_) {
            if (XPending(dpy_) == 0) {
                poll(&fd, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(dpy_, &event);
            const Clock::time_point now = Clock::now();
            if (event.type == CreateNotify) {
                Watch(event.xcreatewindow.window);
                continue;
            }
            if (event.type != PropertyNotify || event.xproperty.atom != texts ||
                event.xproperty.state != PropertyNewValue) {
                continue;
            }
            std::string expected;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                expected = expected_;
            }
            if (expected.empty()) continue;
            const std::string line = PanelLine(Text(dpy_, event.xproperty.window, texts));
            if (line.find(expected) == std::string::npos) continue;
            const std::string pidText = Property(dpy_, event.xproperty.window, pidAtom, XA_CARDINAL);
            if (pidText.empty()) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(pidText));
            std::lock_guard<std::mutex> lock(mutex_);
            if (expected_ == expected) shown_.emplace(pid, now);
        }
        XCloseDisplay(dpy_);
    }

    Display* dpy_ = nullptr;
    Window root_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string expected_;
    std::map<pid_t, Clock::time_point> shown_;
};

struct Setup {
    std::unique_ptr<vktest::LessonRun> run;
    ShownLines shown;
    int viewers = 8;
    int lines = 20;
    int floodLines = 20000;
    std::chrono::milliseconds floodTime{20000};
    std::string error;
    bool failed = false;  // the round did not measure: the run fails
};
Setup* g_setup = nullptr;

void Fail(benchmark::State& state, const std::string& why) {
    g_setup->failed = true;
    state.SkipWithError(why.c_str());
}

std::string ViewerName(int number) { return "viewer" + std::to_string(number); }

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Has the anchor type and send `text`, and adds the time until each viewer showed it to `delays`; false (the state
// failed) when a viewer did not show it in time.
bool TimeLine(benchmark::State& state, const std::string& text, const std::string& name, std::vector<double>& delays) {
    vktest::LessonRun& run = *g_setup->run;
    const std::string typed = run.Ask(kAnchor, "chat-type " + text);
    if (typed != "ok chat-type") {
        Fail(state, "the anchor did not type the line: " + typed);
        return false;
    }
    g_setup->shown.Expect(text);
    const Clock::time_point sent = Clock::now();
    if (!run.Send(kAnchor, "chat-click")) {
        Fail(state, "the anchor no longer reads its steps");
        return false;
    }
    const bool all = vktest::PollUntil(
        [&] { return static_cast<int>(g_setup->shown.Shown().size()) >= g_setup->viewers; }, kLineLimitMs);
    const std::string clicked = run.Await(kAnchor, "chat-click");
    const std::map<pid_t, Clock::time_point> shown = g_setup->shown.Shown();
    if (!all || clicked != "ok chat-click") {
        Fail(state, name + " reached " + std::to_string(shown.size()) + " of " + std::to_string(g_setup->viewers) +
                        " viewers within " + std::to_string(kLineLimitMs) + " ms (the click: " + clicked +
                        "); the chat panels show:" + ShownLines::Panels(vktest::XvfbDisplay::Get()->Name()));
        return false;
    }
    for (const auto& [pid, at] : shown) delays.push_back(Milliseconds(at - sent));
    return true;
}

void BM_ChatLines(benchmark::State& state) {
    if (!g_setup->error.empty()) {
        state.SkipWithError(g_setup->error.c_str());
        return;
    }
    vktest::LessonRun& run = *g_setup->run;
    for (auto _ : state) {
        std::vector<double> delays;
        const vkbench::ThreadFigures hubBefore = vkbench::Threads(run.HubPid());
        const Clock::time_point start = Clock::now();
        for (int line = 1; line <= g_setup->lines; ++line) {
            const std::string text = "bench-line-" + std::to_string(line) + "-" + std::to_string(getpid());
            if (!TimeLine(state, text, "line " + std::to_string(line), delays)) return;
            std::this_thread::sleep_for(kBetweenLines);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const vkbench::ThreadFigures hubAfter = vkbench::Threads(run.HubPid());
        std::sort(delays.begin(), delays.end());
        state.SetIterationTime(wall);
        state.counters["median_ms"] = delays[delays.size() / 2];
        state.counters["worst_ms"] = delays.back();
        state.counters["hub_cpu_us_per_line"] =
            (hubAfter.cpuSeconds - hubBefore.cpuSeconds) * 1e6 / static_cast<double>(delays.size());
    }
}
BENCHMARK(BM_ChatLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr double kMostWorstMs = 100;
VK_BENCH_FIGURE(median, "a chat line to every viewer", "BM_ChatLines", "median_ms");
VK_BENCH_FIGURE(worst, "a chat line to every viewer", "BM_ChatLines", "worst_ms", kMostWorstMs);
VK_BENCH_FIGURE(hub, "a chat line to every viewer", "BM_ChatLines", "hub_cpu_us_per_line");

// As TimeLine, but each viewer's own step looks for the line in its chat panel: during a flood the panel's newest line
// changes faster than a watcher of the display can read it. A delay is the time until the viewer's step answered that
// it shows the line (the step looks every 50 ms; the viewers are awaited in turn): an upper bound.
bool TimeLineSeen(benchmark::State& state, const std::string& text, const std::string& name,
                  std::vector<double>& delays) {
    vktest::LessonRun& run = *g_setup->run;
    const std::string typed = run.Ask(kAnchor, "chat-type " + text);
    if (typed != "ok chat-type") {
        Fail(state, "the anchor did not type the line: " + typed);
        return false;
    }
    const Clock::time_point sent = Clock::now();
    if (!run.Send(kAnchor, "chat-click")) {
        Fail(state, "the anchor no longer reads its steps");
        return false;
    }
    for (int number = 1; number <= g_setup->viewers; ++number) {
        if (!run.Send(ViewerName(number), "chat-see " + text)) {
            Fail(state, ViewerName(number) + " no longer reads its steps");
            return false;
        }
    }
    const std::string clicked = run.Await(kAnchor, "chat-click");
    if (clicked != "ok chat-click") {
        Fail(state, "the anchor's click on send: " + clicked);
        return false;
    }
    for (int number = 1; number <= g_setup->viewers; ++number) {
        const std::string seen = run.Await(ViewerName(number), "chat-see", kLineLimitMs);
        if (seen != "ok chat-see") {
            Fail(state, name + " at " + ViewerName(number) + ": " + seen);
            return false;
        }
        delays.push_back(Milliseconds(Clock::now() - sent));
    }
    return true;
}

// A viewer's question from the flood's member, as a client writes it into an IM message to the room's group.
std::string FloodLine(int number) {
    Json::Value line(Json::objectValue);
    line["userAction"] = "7";
    line["actionParam"] = "8";
    line["NickName"] = "flood";
    line["RoomId"] = "40001";
    line["Content"] = "flood question " + std::to_string(number) + "?";
    Json::Value element(Json::objectValue);
    element["elem_type"] = 3;
    element["custom_elem_data"] = Json::writeString(Json::StreamWriterBuilder(), line);
    element["custom_elem_desc"] = "SendTxCustomMsg";
    Json::Value message(Json::objectValue);
    message["message_elem_array"].append(element);
    message["message_sender"] = kFlooder;
    message["message_conv_id"] = kGroup;
    message["message_conv_type"] = 2;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, message);
}

// A raw connection to the hub server signed in as the flood's member and in the room's group.
std::unique_ptr<vktest::RawHubClient> FloodMember(vktest::LessonRun& run) {
    using hub::wire::Kind;
    auto raw = std::make_unique<vktest::RawHubClient>(run.Hub().Address());
    Json::Value hello(Json::objectValue);
    hello[hub::wire::kPid] = 1;
    raw->Ask("hub", Kind::kHello, hello);
    Json::Value signIn(Json::objectValue);
    signIn[hub::wire::kParty] = 1;
    signIn[hub::wire::kIdentifier] = kFlooder;
    signIn[hub::wire::kCredential] = run.Hub().Signature(kImLayer, kFlooder);
    raw->Ask(kImLayer, Kind::kSignIn, signIn);
    Json::Value join(Json::objectValue);
    join[hub::wire::kParty] = 1;
    join[hub::wire::kRoom] = kGroup;
    raw->Ask(kImLayer, Kind::kJoin, join);
    return raw;
}

void BM_ChatLinesDuringAFlood(benchmark::State& state) {
    if (!g_setup->error.empty()) {
        state.SkipWithError(g_setup->error.c_str());
        return;
    }
    vktest::LessonRun& run = *g_setup->run;
    for (auto _ : state) {
        std::atomic<bool> flooding{true};
        std::atomic<bool> stop{false};  // a failed line ends the flood early
        std::thread flood([&] {
            std::unique_ptr<vktest::RawHubClient> raw = FloodMember(run);
            Json::Value send(Json::objectValue);
            send[hub::wire::kParty] = 1;
            send[hub::wire::kRoom] = kGroup;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < g_setup->floodLines && !stop; ++i) {
                raw->Ask(kImLayer, hub::wire::Kind::kSendToRoom, send, FloodLine(i));
                // Paces the flood evenly over its time; it waits for nothing in the clients.
                std::this_thread::sleep_until(start + g_setup->floodTime * i / g_setup->floodLines);
            }
            flooding = false;
        });
        struct Joined {
            std::atomic<bool>& stop;
            std::thread& thread;
            ~Joined() {
                stop = true;
                thread.join();
            }
        } joined{stop, flood};
        std::vector<double> delays;
        const Clock::time_point start = Clock::now();
        for (int line = 1; flooding; ++line) {
            const std::string text = "flood-line-" + std::to_string(line) + "-" + std::to_string(getpid());
            if (!TimeLineSeen(state, text, "line " + std::to_string(line) + " during the flood", delays)) return;
            std::this_thread::sleep_for(kBetweenLines);
        }
        if (delays.empty()) {
            Fail(state, "the flood ended before a line was sent");
            return;
        }
        std::sort(delays.begin(), delays.end());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["median_ms"] = delays[delays.size() / 2];
        state.counters["worst_ms"] = delays.back();
    }
}
BENCHMARK(BM_ChatLinesDuringAFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr double kMostFloodWorstMs = 1000;
VK_BENCH_FIGURE(floodMedian, "a chat line to every viewer during a flood", "BM_ChatLinesDuringAFlood", "median_ms");
VK_BENCH_FIGURE(floodWorst, "a chat line to every viewer during a flood", "BM_ChatLinesDuringAFlood", "worst_ms",
                kMostFloodWorstMs);

// The lesson's servers, the anchor and the viewers in the room; empty, or why not.
std::string StartClass(Setup& setup) {
    setup.run = std::make_unique<vktest::LessonRun>(24 * 3600 * 1000);
    vktest::LessonRun& run = *setup.run;
    const int viewers = setup.viewers;
    if (!run.StartServers([viewers](Json::Value& routes) { vkbench::AddViewers(routes, viewers); })) {
        return run.Error();
    }
    if (!run.StartParty(kAnchor)) return run.Error();
    std::vector<vkbench::ClassStep> logins = {{kAnchor, "login", vkbench::kLoginLimitMs}};
    std::vector<vkbench::ClassStep> entries;
    for (int number = 1; number <= viewers; ++number) {
        vktest::PartyLaunch launch;
        launch.program = "viewer";
        launch.account = vkbench::ViewerAccount(number);
        launch.x11 = true;
        launch.publish = true;
        if (!run.StartParty(ViewerName(number), launch)) return run.Error();
        logins.push_back({ViewerName(number), "login", vkbench::kLoginLimitMs});
        entries.push_back({ViewerName(number), "enter"});
    }
    if (!setup.shown.Start(vktest::XvfbDisplay::Get()->Name())) return "no connection to the X display";
    const std::string failed = vkbench::RunTogether(
        run, {logins, {{kAnchor, "enter"}}, {{kAnchor, "onair", vkbench::kOnAirLimitMs}}, entries});
    return failed.empty() ? failed : failed + "\n" + run.Logs();
}

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    if (vkbench::IsQuickRun(argc, argv)) {
        setup.viewers = 2;
        setup.lines = 3;
        setup.floodLines = 2000;
        setup.floodTime = std::chrono::milliseconds(2000);
    }
    g_setup = &setup;
    setup.error = StartClass(setup);
    if (!setup.error.empty()) std::fprintf(stderr, "class_chat: %s\n", setup.error.c_str());
    const int code = vkbench::RunBenchmarks(argc, argv);
    g_setup = nullptr;
    return setup.error.empty() && !setup.failed ? code : 1;
}
