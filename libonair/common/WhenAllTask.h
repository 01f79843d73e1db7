// Joins several concurrent (code, text) results into one completion carrying the first failure.
//
// A join is made with `new`. Async joins delete themselves after the completion; sync joins stay alive until
// waitAll or their holder deletes them. Reports go through taskDoneFunc() (a copy may outlive the join: it shares
// the join's state, and every report after the finish is a counted no-op) or onTaskDone on a live join.
// The completion runs exactly once, on the thread of the report (or setCount) that finishes the join.
//
// Threads: reports from any thread; setCount and waitAll from the holder's thread.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace VKLIVE_COMMON {

class WhenAllTask {
public:
    using Callback = std::function<void(int, std::string)>;
    using ReportFunc = std::function<void(int, const std::string&)>;

    WhenAllTask(Callback callback, bool sync, int count, bool suspend);
    virtual ~WhenAllTask();
    WhenAllTask(const WhenAllTask&) = delete;
    WhenAllTask& operator=(const WhenAllTask&) = delete;

    void onTaskDone(int code, const std::string& text);
    // Ends a suspension and fixes the expected count; finishes at once with (-1 or 0, "") when enough reports are in.
    void setCount(int count);
    // Sync joins: waits until finished, runs `after`, deletes the join. Async joins: logs an error and returns.
    void waitAll(std::function<void()> after);
    ReportFunc& taskDoneFunc() { return report_; }
    int failCount() const;
    // Reports received, including those after the finish.
    int doneCount() const;

private:
    struct State;
    static void Report(const std::shared_ptr<State>& state, int code, const std::string& text);
    static void Finish(const std::shared_ptr<State>& state, int code, const std::string& text);

    std::shared_ptr<State> state_;
    ReportFunc report_;
};

}  // namespace VKLIVE_COMMON
