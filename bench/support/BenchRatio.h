// Pairs of benchmarks, each the system's way of doing something against the plain library doing the same: after a
// run the figures of both sides and their ratio are printed, from the runs of that one run.
//
// Two benchmarks pair when their names differ only in the function: "BM_SysRead/64/threads:4" pairs with
// "BM_PlainRead/64/threads:4". The figure is the real (or manual) time per iteration, so both sides of a pair do the
// same work per iteration; with repetitions the median is taken. Counters named in a pair are compared the same way.
//
// Threads: AddRatio during static initialisation or in main before RunBenchmarks; RunBenchmarks on the main thread.
#pragma once

#include <string>
#include <vector>

namespace vkbench {

// Declares a pair; answers true so that a namespace-scope constant can hold the call.
bool AddRatio(const std::string& label, const std::string& system, const std::string& plain,
              const std::vector<std::string>& counters = {});

// Initialize, run every selected benchmark with the console output, print the ratios, Shutdown. Answers the
// program's exit code (2 for an unknown argument). The quick-run flag is taken out before the library sees it.
int RunBenchmarks(int argc, char** argv);

// The flag ctest adds: a quick run on smaller data, so that a run stays short in a sanitizer build. Its figures are
// no measurements.
inline constexpr char kQuickRunFlag[] = "--vk_quick";
// Whether the arguments hold the quick-run flag.
bool IsQuickRun(int argc, char** argv);

}  // namespace vkbench

// Declares a pair at namespace scope.
#define VK_BENCH_RATIO(id, label, system, plain, ...) \
    [[maybe_unused]] const bool kRatio_##id = vkbench::AddRatio(label, system, plain, ##__VA_ARGS__)
