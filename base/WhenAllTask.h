// Joins several (code, text) results into one completion carrying the first error. Shared ownership: the
// creator and every task callback handed to a sub-operation hold the task, so it lives until the last of them
// lets go (also when it never reaches its count). The completion runs exactly once; results after it are ignored.
//
// Threads: any thread; results may arrive on different threads. The completion runs on the thread that delivers
// the last needed result (or calls SetTotal).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class WhenAllTask : public std::enable_shared_from_this<WhenAllTask> {
public:
    // A completion of (code, text): 0 success, other codes the failing operation's own.
    using ResultCallback = std::function<void(int, std::string)>;

    // Expects `expected` results; not suspended.
    static std::shared_ptr<WhenAllTask> Create(int expected, ResultCallback completion);
    // Suspended, expecting 0: the count is given later with SetTotal.
    static std::shared_ptr<WhenAllTask> Create(ResultCallback completion);

    void AddResult(int code);
    void AddResult(int code, const std::string& text);
    // Clears the suspension and sets the count; completes at once when enough results are in.
    void SetTotal(int expected);
    // The completion to hand to a sub-operation: forwards the code, drops the text; holds the task.
    ResultCallback TaskCallback();

    bool Completed() const;

private:
    WhenAllTask(bool suspended, int expected, ResultCallback completion);
    // Under mutex_: answers the completion to run (empty when not ready) and marks the task completed.
    ResultCallback TakeCompletionIfReady();

    mutable std::mutex mutex_;
    bool suspended_;
    int firstErrorCode_ = 0;
    std::string firstErrorText_;
    int received_ = 0;
    int expected_;
    int failures_ = 0;
    bool completed_ = false;
    ResultCallback completion_;
};
