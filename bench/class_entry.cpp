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
#include "ProcessFigures.h"
#include "base/JsonRead.h"
#include "parties/LessonRun.h"
#include "support/PollUntil.h"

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

// What one run's entry took: each party's time, the CPU time every process of the run spent from the common start to
// the last answer, each party's resident memory once in the room.
struct Entry {
    std::vector<double> ms;
    double cpuSeconds = 0;
    std::vector<double> rssMiB;
};

double CpuOfRun(const vktest::LessonRun& run) {
    double seconds = 0;
    for (const pid_t pid : run.StartedPids()) seconds += vkbench::CpuSeconds(pid);
    return seconds;
}

// One run: the servers, the parties, their logins; then every party's entry at once. False with an error when a
// step failed.
bool EnterTogether(bool withAnchor, int viewers, Entry* entry, std::string* error) {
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
    // Every party's step sent at once, then each party's answer taken as it comes: a party's time runs from the common
    // start to its own answer, however long the others take.
    std::string times;  // each party's entry in the order of the answers, for the log
    auto together = [&](const std::string& step, int limitMs, std::vector<double>* took) {
        const auto sent = std::chrono::steady_clock::now();
        for (const std::string& p : parties) run.Send(p, step);
        std::vector<std::string> waiting = parties;
        vktest::PollUntil(
            [&] {
                for (auto it = waiting.begin(); it != waiting.end();) {
                    const std::string answer = run.Await(*it, step, 0);
                    if (answer.rfind("no answer", 0) == 0 && answer.find("(it ended)") == std::string::npos) {
                        ++it;
                        continue;
                    }
                    if (answer != "ok " + step) {
                        if (error->empty()) *error = *it + " " + step + ": " + answer + "\n" + run.Logs();
                    } else if (took) {
                        took->push_back(
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
                        char line[64];
                        std::snprintf(line, sizeof line, " %s %.0f", it->c_str(), took->back());
                        times += line;
                    }
                    it = waiting.erase(it);
                }
                return waiting.empty() || !error->empty();
            },
            static_cast<uint64_t>(limitMs));
        if (!error->empty()) return false;
        if (!waiting.empty()) {
            *error =
                waiting.front() + " " + step + ": no answer within " + std::to_string(limitMs) + " ms\n" + run.Logs();
            return false;
        }
        return true;
    };
    if (!together("login", kLoginLimitMs, nullptr)) return false;
    const double cpuBefore = CpuOfRun(run);
    if (!together("enter", kEnterLimitMs, &entry->ms)) return false;
    entry->cpuSeconds = CpuOfRun(run) - cpuBefore;
    for (const std::string& p : parties) entry->rssMiB.push_back(vkbench::ResidentKiB(run.PartyPid(p)) / 1024.0);
    std::printf("entries in the order of their answers (ms):%s\n", times.c_str());
    run.EndAll();
    return true;
}

void Measure(benchmark::State& state, bool withAnchor, int viewers) {
    std::vector<double> all;
    std::vector<double> rss;
    double cpuSeconds = 0;
    for (auto _ : state) {
        Entry entry;
        std::string error;
        if (!EnterTogether(withAnchor, viewers, &entry, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double slowest = *std::max_element(entry.ms.begin(), entry.ms.end());
        state.SetIterationTime(slowest / 1000.0);
        all.insert(all.end(), entry.ms.begin(), entry.ms.end());
        rss.insert(rss.end(), entry.rssMiB.begin(), entry.rssMiB.end());
        cpuSeconds += entry.cpuSeconds;
    }
    std::sort(all.begin(), all.end());
    std::sort(rss.begin(), rss.end());
    state.counters["parties"] = static_cast<double>(all.size() / std::max<int64_t>(state.iterations(), 1));
    state.counters["median_ms"] = all[all.size() / 2];
    state.counters["slowest_ms"] = all.back();
    // The work of an entry: CPU time of the whole run (clients and servers) per entry, and a client's memory.
    state.counters["cpu_ms_per_entry"] = cpuSeconds * 1000.0 / static_cast<double>(all.size());
    state.counters["rss_MiB"] = rss[rss.size() / 2];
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

// Not like work (a class sharing the machine against one viewer alone): the ratio is information; the class's goal is
// its slowest entry's figure below.
VK_BENCH_RATIO(entry, "slowest entry of the class / one viewer alone", "BM_ClassEntry", "BM_LoneEntry",
               vkbench::kInformation);
VK_BENCH_FIGURE(slowest, "a class entering at once", "BM_ClassEntry", "slowest_ms", kEntryGoalMs);
VK_BENCH_FIGURE(median, "a class entering at once", "BM_ClassEntry", "median_ms");
VK_BENCH_FIGURE(cpu, "a class entering at once", "BM_ClassEntry", "cpu_ms_per_entry");
VK_BENCH_FIGURE(rss, "a class entering at once", "BM_ClassEntry", "rss_MiB");
VK_BENCH_FIGURE(lone_cpu, "one viewer alone", "BM_LoneEntry", "cpu_ms_per_entry");

}  // namespace

int main(int argc, char** argv) {
    g_quick = vkbench::IsQuickRun(argc, argv);
    if (g_quick) g_viewers = kQuickViewers;
    const int code = vkbench::RunBenchmarks(argc, argv);
    return code != 0 ? code : g_goalMissed ? 1 : 0;
}
