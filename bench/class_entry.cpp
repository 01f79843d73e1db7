// A class entering its room at once. One run of the whole system per iteration (platform server with the demo route
// file, hub server, nginx) and the lesson's party programs: the anchor and kViewers viewers, each with an account of
// its own added to the route file, all log in, then all send their room entry in the same moment; the iteration's time
// is the slowest entry (from the step sent to its answer), with the median and every entry's time beside it. The plain
// side is one viewer entering alone in a run of its own. The goal: each entry of the class within 5 s (printed, and a
// failure of the run when missed), and the slowest within twice the lone entry.
//
// The quick round (ctest) has two viewers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "base/JsonRead.h"
#include "parties/LessonRun.h"

namespace {

constexpr int kViewers = 32;
constexpr int kQuickViewers = 2;
constexpr int kEntryGoalMs = 5000;
// A whole client's first login on a loaded machine, and the class's: every party logs in at once.
constexpr int kLoginLimitMs = 180'000;
constexpr int kEnterLimitMs = 120'000;
constexpr int kRunLimitMs = 600'000;

int g_viewers = kViewers;
bool g_quick = false;  // the quick round measures nothing: its goal is not judged
bool g_goalMissed = false;

// The added viewer k (1, 2, ...): phone number, session, user id and live token, each its own.
struct Account {
    std::string phone;
    std::string sid;
    std::string userId;
    std::string live;
};
Account AccountOf(int k) {
    char phone[16];
    std::snprintf(phone, sizeof phone, "13800001%03d", k);
    return {phone, "class-viewer-" + std::to_string(k) + "-sid", std::to_string(20000 + k),
            "class-viewer-" + std::to_string(k) + "-live"};
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// Each case the demo viewer has (selected by its phone, session, user id or live token) again for every added viewer.
void AddViewers(Json::Value& routes, int viewers) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    for (Json::Value& route : routes["routes"]) {
        if (!route.isMember("cases")) continue;
        Json::Value added(Json::arrayValue);
        for (const Json::Value& c : route["cases"]) {
            const std::string text = Json::writeString(writer, c);
            const std::string when = Json::writeString(writer, c["when"]);
            const bool viewersCase = when.find("demo-viewer") != std::string::npos ||
                                     when.find("13800000002") != std::string::npos ||
                                     when.find("\"10002\"") != std::string::npos;
            if (!viewersCase) continue;
            for (int k = 1; k <= viewers; ++k) {
                const Account a = AccountOf(k);
                std::string copy = text;
                Replace(copy, "demo-viewer-sid", a.sid);
                Replace(copy, "demo-viewer-live", a.live);
                Replace(copy, "13800000002", a.phone);
                Replace(copy, "10002", a.userId);
                Json::Value parsed;
                if (base::ReadJson(copy, &parsed)) added.append(parsed);
            }
        }
        for (const Json::Value& c : added) route["cases"].append(c);
    }
}

// One run: the servers, the parties, their logins; then every party's entry at once. The entry times in ms, or an
// error.
bool EnterTogether(bool withAnchor, int viewers, std::vector<double>* entryMs, std::string* error) {
    vktest::LessonRun run(kRunLimitMs);
    if (!run.StartServers([viewers](Json::Value& routes) { AddViewers(routes, viewers); })) {
        *error = run.Error();
        return false;
    }
    std::vector<std::string> parties;
    if (withAnchor) parties.push_back("anchor");
    for (int k = 1; k <= viewers; ++k) parties.push_back("viewer-" + std::to_string(k));
    for (size_t i = 0; i < parties.size(); ++i) {
        const bool anchor = parties[i] == "anchor";
        const int k = anchor ? 0 : std::stoi(parties[i].substr(7));
        vktest::PartyLaunch launch;
        launch.program = anchor ? "anchor" : "viewer";
        if (!anchor) launch.account = AccountOf(k).phone;
        if (!run.StartParty(parties[i], launch)) {
            *error = run.Error();
            return false;
        }
    }
    auto together = [&](const std::string& step, int limitMs, std::vector<double>* took) {
        const auto sent = std::chrono::steady_clock::now();
        for (const std::string& p : parties) run.Send(p, step);
        for (const std::string& p : parties) {
            const std::string answer = run.Await(p, step, limitMs);
            if (answer != "ok " + step) {
                *error = p + " " + step + ": " + answer + "\n" + run.Logs();
                return false;
            }
            if (took) {
                // Answers are read in turn: a party's time is from the common start to its own answer line.
                took->push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
            }
        }
        return true;
    };
    if (!together("login", kLoginLimitMs, nullptr)) return false;
    if (!together("enter", kEnterLimitMs, entryMs)) return false;
    run.EndAll();
    return true;
}

void Measure(benchmark::State& state, bool withAnchor, int viewers) {
    std::vector<double> all;
    for (auto _ : state) {
        std::vector<double> entry;
        std::string error;
        if (!EnterTogether(withAnchor, viewers, &entry, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double slowest = *std::max_element(entry.begin(), entry.end());
        state.SetIterationTime(slowest / 1000.0);
        all.insert(all.end(), entry.begin(), entry.end());
    }
    std::sort(all.begin(), all.end());
    state.counters["parties"] = static_cast<double>(all.size() / std::max<int64_t>(state.iterations(), 1));
    state.counters["median_ms"] = all[all.size() / 2];
    state.counters["slowest_ms"] = all.back();
    if (withAnchor) {
        const bool met = all.back() <= kEntryGoalMs;
        g_goalMissed = g_goalMissed || (!met && !g_quick);
        std::printf("class entry: %zu entries, median %.0f ms, slowest %.0f ms: %s the goal of %d ms each\n",
                    all.size(), all[all.size() / 2], all.back(), met ? "within" : "OVER", kEntryGoalMs);
    }
}

void BM_ClassEntry(benchmark::State& state) { Measure(state, true, g_viewers); }
BENCHMARK(BM_ClassEntry)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoneEntry(benchmark::State& state) { Measure(state, false, 1); }
BENCHMARK(BM_LoneEntry)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Not like work (a class against one viewer): the slowest entry is held to twice the lone one.
VK_BENCH_RATIO(entry, "slowest entry of the class / one viewer alone", "BM_ClassEntry", "BM_LoneEntry", 2.0);
VK_BENCH_FIGURE(slowest, "a class entering at once", "BM_ClassEntry", "slowest_ms", kEntryGoalMs);
VK_BENCH_FIGURE(median, "a class entering at once", "BM_ClassEntry", "median_ms");

}  // namespace

int main(int argc, char** argv) {
    g_quick = vkbench::IsQuickRun(argc, argv);
    if (g_quick) g_viewers = kQuickViewers;
    const int code = vkbench::RunBenchmarks(argc, argv);
    return code != 0 ? code : g_goalMissed ? 1 : 0;
}
