// The ratio table printed after a benchmark run: a console reporter that keeps every run's figures, then matches
// the declared pairs and prints the declared figures.
#include "BenchRatio.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace vkbench {

namespace {

// Two lists filled before the run, Pairs() and LoneFigures(), meet the figures collected during
// it. RunBenchmarks hands a RatioReporter to the library, which passes it finished runs through
// ReportRuns and calls Finalize at the end. Keep stores each usable run by its name in seconds, so
// runs in different time units compare directly. Finalize then looks the declared names up in that
// map, which is why declarations must come before RunBenchmarks. Goals are printed next to the
// ratios but not enforced: a ratio over its goal changes neither the text nor the exit code.
constexpr char kTitle[] = "---- the system against the plain library, from this run ----\n";
constexpr char kPairLine[] = "%s: system %s, plain %s, ratio %.2f, %s\n";
constexpr char kFigureLine[] = "%s: system %s, %s\n";
constexpr char kMissingLine[] = "%s: %s not run\n";
constexpr char kInformationText[] = "information";
constexpr char kMedian[] = "median";

struct Pair {
    std::string label;
    std::string system;
    std::string plain;
    double goal = kLikeForLikeGoal;
    std::vector<PairCounter> counters;
};

// A function-local static, built on first use: VK_BENCH_RATIO calls arrive during static
// initialisation of other source files, whose order is not fixed, so a plain global might not
// exist yet.
std::vector<Pair>& Pairs() {
    static std::vector<Pair> pairs;
    return pairs;
}

struct LoneFigure {
    std::string label;
    std::string benchmark;
    std::string counter;
    double most = kInformation;
};

std::vector<LoneFigure>& LoneFigures() {
    static std::vector<LoneFigure> figures;
    return figures;
}

// "goal 1.5" for a ratio held to a goal, else "information".
std::string GoalText(double goal) {
    // Exact comparison is fine here, as callers pass the constant 0 itself and not a computed
    // value.
    if (goal == kInformation) return kInformationText;
    char text[48];
    std::snprintf(text, sizeof text, "goal %g", goal);
    return text;
}

// "at most 0.5" for a figure held to a most, else "information".
std::string MostText(double most) {
    if (most == kInformation) return kInformationText;
    char text[48];
    std::snprintf(text, sizeof text, "at most %g", most);
    return text;
}

// One benchmark instance's figures: seconds per iteration and its counters.
struct Figures {
    double seconds = 0;
    std::map<std::string, double> counters;
    bool median = false;
};

// The part of a run's name after `function` ("/64/threads:4", "" for a plain instance), when the run belongs to it.
bool InstanceOf(const std::string& name, const std::string& function, std::string* instance) {
    if (name.compare(0, function.size(), function) != 0) return false;
    // The name must end or go on with '/', so "BM_Read" takes "BM_Read/64" but not
    // "BM_ReadAll/64".
    if (name.size() > function.size() && name[function.size()] != '/') return false;
    *instance = name.substr(function.size());
    return true;
}

// An instance's name as a label shows it: without the run's settings ("/iterations:1", "/manual_time"), which say
// how it was timed, not what.
std::string Shown(std::string instance) {
    for (const char* setting : {"/iterations:", "/manual_time", "/real_time", "/min_time:"}) {
        const size_t at = instance.find(setting);
        if (at == std::string::npos) continue;
        const size_t end = instance.find('/', at + 1);
        // Cuts from the setting to the next '/', or to the end: "/64/iterations:1/threads:4"
        // becomes "/64/threads:4".
        instance.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return instance;
}

std::string Time(double seconds) {
    const struct {
        double scale;
        const char* unit;
    } kUnits[] = {{1, "s"}, {1e3, "ms"}, {1e6, "us"}, {1e9, "ns"}};
    for (const auto& u : kUnits) {
        if (seconds * u.scale >= 1 || u.scale == 1e9) {
            char text[48];
            std::snprintf(text, sizeof text, "%.3g %s", seconds * u.scale, u.unit);
            return text;
        }
    }
    return {};
}

std::string Number(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// Keeps the library's usual console output and adds the table after it, by calling the base class
// first in both overrides.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) Keep(run);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::string out;
        for (const Pair& pair : Pairs()) out += Compare(pair);
        for (const LoneFigure& figure : LoneFigures()) out += Show(figure);
        // No title without lines under it, as when nothing was declared or a filter left the
        // declared benchmarks out.
        if (out.empty()) return;
        std::fputs(kTitle, stdout);
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    }

private:
    // Stores one entry per benchmark instance. With repetitions the single runs and the aggregates
    // share run_name, so the median overwrites what the single runs left, and other aggregates
    // such as mean or stddev are dropped.
    void Keep(const Run& run) {
        if (run.error_occurred) return;
        const bool median = run.run_type == Run::RT_Aggregate;
        if (median && run.aggregate_name != kMedian) return;
        Figures& f = figures_[run.run_name.str()];
        // Once a median is stored, a single run may no longer replace it.
        if (f.median && !median) return;
        f.median = median;
        // The adjusted time is in the run's own unit; dividing by units per second gives seconds:
        // 49 us / 1e6 = 0.000049.
        f.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
    }

    // Walks the stored runs for instances of the system side and looks up the plain run with the
    // same suffix. Lines follow the map's text order of names, so "/4096" comes before "/64".
    std::string Compare(const Pair& pair) const {
        char line[512];
        std::string out;
        bool systemRan = false;
        bool plainRan = false;
        for (const auto& [name, sys] : figures_) {
            std::string instance;
            if (InstanceOf(name, pair.plain, &instance)) plainRan = true;
            if (!InstanceOf(name, pair.system, &instance)) continue;
            systemRan = true;
            // The suffix is compared whole, timing settings included; Shown shortens it just for
            // the label. Both sides therefore need the same arguments and the same settings to
            // pair.
            auto match = figures_.find(pair.plain + instance);
            if (match == figures_.end()) continue;
            const Figures& base = match->second;
            const std::string label = pair.label + Shown(instance);
            // Guards the division. A plain side with no time loses its time line, but its counters
            // are still compared.
            if (base.seconds > 0) {
                std::snprintf(line, sizeof line, kPairLine, label.c_str(), Time(sys.seconds).c_str(),
                              Time(base.seconds).c_str(), sys.seconds / base.seconds, GoalText(pair.goal).c_str());
                out += line;
            }
            for (const PairCounter& counter : pair.counters) {
                auto a = sys.counters.find(counter.name);
                auto b = base.counters.find(counter.name);
                // A counter needs a value on both sides and a plain value other than zero to have
                // a ratio.
                if (a == sys.counters.end() || b == base.counters.end() || b->second == 0) continue;
                std::snprintf(line, sizeof line, kPairLine, (label + " " + counter.name).c_str(),
                              Number(a->second).c_str(), Number(b->second).c_str(), a->second / b->second,
                              GoalText(counter.goal).c_str());
                out += line;
            }
        }
        // Names the absent side when exactly one of the two ran, for instance under a filter. When
        // neither ran the pair stays silent.
        if (out.empty() && systemRan != plainRan) {
            std::snprintf(line, sizeof line, kMissingLine, pair.label.c_str(),
                          (systemRan ? pair.plain : pair.system).c_str());
            out = line;
        }
        return out;
    }

    // One line per instance of the benchmark. Unlike Compare it gives no notice when the benchmark
    // did not run; an instance lacking the counter is passed over.
    std::string Show(const LoneFigure& figure) const {
        char line[512];
        std::string out;
        for (const auto& [name, run] : figures_) {
            std::string instance;
            if (!InstanceOf(name, figure.benchmark, &instance)) continue;
            std::string value;
            if (figure.counter.empty()) {
                value = Time(run.seconds);
            } else {
                auto it = run.counters.find(figure.counter);
                if (it == run.counters.end()) continue;
                value = Number(it->second);
            }
            const std::string label =
                figure.label + Shown(instance) + (figure.counter.empty() ? "" : " " + figure.counter);
            std::snprintf(line, sizeof line, kFigureLine, label.c_str(), value.c_str(), MostText(figure.most).c_str());
            out += line;
        }
        return out;
    }

    // The figures of every run, by the run's full name.
    std::map<std::string, Figures> figures_;
};

}  // namespace

// `system` and `plain` are function names without arguments; Compare finds their instances itself.
// Nothing checks that such a benchmark exists.
bool AddRatio(const std::string& label, const std::string& system, const std::string& plain, double goal,
              const std::vector<PairCounter>& counters) {
    Pairs().push_back({label, system, plain, goal, counters});
    return true;
}

bool AddFigure(const std::string& label, const std::string& benchmark, const std::string& counter, double most) {
    LoneFigures().push_back({label, benchmark, counter, most});
    return true;
}

// Needs the program's own arguments. RunBenchmarks drops the flag from a copy, so the caller's
// array still holds it afterwards.
bool IsQuickRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kQuickRunFlag) == 0) return true;
    }
    return false;
}

int RunBenchmarks(int argc, char** argv) {
    // A copy of the pointers, which the library may reorder and shorten while the caller's array
    // stays as it was. It must live until the run is over, as argv points into it.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i == 0 || std::strcmp(argv[i], kQuickRunFlag) != 0) args.push_back(argv[i]);
    }
    // Counted before the closing null goes in, since argc leaves it out but argv must end with it.
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever remains besides the program name is
    // unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // Colour codes go to a terminal only, so output sent to a file or pipe stays plain text.
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vkbench
