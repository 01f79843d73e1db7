// Pairs of benchmarks, each the system's way of doing something against the plain library doing the same: after a
// run the figures of both sides and their ratio are printed, from the runs of that one run, with what the ratio is
// held to. Figures without a plain side (a cost per second of an idle program, a worst delay) print alone, with the
// most they may be.
//
// Two benchmarks pair when their names differ only in the function: "BM_SysRead/64/threads:4" pairs with
// "BM_PlainRead/64/threads:4". The figure is the real (or manual) time per iteration, so both sides of a pair do the
// same work per iteration; with repetitions the median is taken. Counters named in a pair are compared the same way.
//
// A pair is like for like when both sides do the same work on the same input and output: its ratio has a goal. A
// pair of unlike work (a filtered line against an unfiltered one, a scaled draw against a copy) shows its ratio as
// information, next to the like-for-like pair that holds the goal; it never fails. The lines read
//
//     LABEL: system 49 us, plain 31.4 us, ratio 1.56, goal 1.5
//     LABEL: system 725 us, plain 90.6 ns, ratio 8002.31, information
//     LABEL: system 0.21, at most 0.5
//     LABEL: system 412, information
//
// Threads: AddRatio and AddFigure during static initialisation or in main before RunBenchmarks; RunBenchmarks on the
// main thread.
#pragma once

#include <string>
#include <vector>

namespace vkbench {

// The goal of a figure that has none: its ratio or value is information.
inline constexpr double kInformation = 0;
// The most the ratio of a like-for-like pair may be, unless the pair names its own goal.
inline constexpr double kLikeForLikeGoal = 1.5;

// A counter of both sides compared as a pair (its name in the benchmarks' counters) and the goal of its ratio.
struct PairCounter {
    PairCounter(const char* counterName, double counterGoal = kLikeForLikeGoal)
        : name(counterName), goal(counterGoal) {}
    PairCounter(std::string counterName, double counterGoal = kLikeForLikeGoal)
        : name(std::move(counterName)), goal(counterGoal) {}
    std::string name;
    double goal;
};

// Declares a pair whose time ratio is held to `goal` (kInformation: unlike work); answers true so that a
// namespace-scope constant can hold the call.
bool AddRatio(const std::string& label, const std::string& system, const std::string& plain,
              double goal = kLikeForLikeGoal, const std::vector<PairCounter>& counters = {});

// Declares a figure of one benchmark alone: its counter `counter` (empty: its time per iteration), held to at most
// `most` (kInformation: shown only). Printed under `label` plus the instance's name.
bool AddFigure(const std::string& label, const std::string& benchmark, const std::string& counter,
               double most = kInformation);

// Initialize, run every selected benchmark with the console output, print the ratios, Shutdown. Answers the
// program's exit code (2 for an unknown argument). The quick-run flag is taken out before the library sees it.
int RunBenchmarks(int argc, char** argv);

// The flag ctest adds: a quick run on smaller data, so that a run stays short in a sanitizer build. Its figures are
// no measurements.
inline constexpr char kQuickRunFlag[] = "--vk_quick";
// Whether the arguments hold the quick-run flag.
bool IsQuickRun(int argc, char** argv);

}  // namespace vkbench

// Declares a pair at namespace scope: VK_BENCH_RATIO(id, label, system, plain[, goal[, counters]]).
#define VK_BENCH_RATIO(id, label, system, plain, ...) \
    [[maybe_unused]] const bool kRatio_##id = vkbench::AddRatio(label, system, plain, ##__VA_ARGS__)
// Declares a figure at namespace scope: VK_BENCH_FIGURE(id, label, benchmark, counter[, most]).
#define VK_BENCH_FIGURE(id, label, benchmark, counter, ...) \
    [[maybe_unused]] const bool kFigure_##id = vkbench::AddFigure(label, benchmark, counter, ##__VA_ARGS__)
