// Joining sub-results into one completion.
#include "base/WhenAllTask.h"

// Counts reported results and runs one completion with the first non-zero code and its text, or
// with 0 when nothing failed. The total is either fixed at creation or supplied later through
// SetTotal, and until then results are only counted. AddResult and SetTotal both ask
// TakeCompletionIfReady under the mutex, and whichever call finds the total reached runs the
// completion on its own thread.
std::shared_ptr<WhenAllTask> WhenAllTask::Create(int expected, ResultCallback completion) {
    return std::shared_ptr<WhenAllTask>(new WhenAllTask(false, expected, std::move(completion)));
}

std::shared_ptr<WhenAllTask> WhenAllTask::Create(ResultCallback completion) {
    return std::shared_ptr<WhenAllTask>(new WhenAllTask(true, 0, std::move(completion)));
}

WhenAllTask::WhenAllTask(bool suspended, int expected, ResultCallback completion)
    : suspended_(suspended), expected_(expected), completion_(std::move(completion)) {}

void WhenAllTask::AddResult(int code) { AddResult(code, std::string()); }

void WhenAllTask::AddResult(int code, const std::string& text) {
    ResultCallback run;
    int errorCode = 0;
    std::string errorText;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (completed_) {
            return;
        }
        ++received_;
        if (code != 0) {
            ++failures_;
            if (firstErrorCode_ == 0) {
                firstErrorCode_ = code;
                firstErrorText_ = text;
            }
        }
        run = TakeCompletionIfReady();
        errorCode = firstErrorCode_;
        errorText = firstErrorText_;
    }
    // Run after the lock is released, so the completion may call back into this task, for example
    // Completed.
    if (run) {
        run(errorCode, errorText);
    }
}

void WhenAllTask::SetTotal(int expected) {
    ResultCallback run;
    int errorCode = 0;
    std::string errorText;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (completed_) {
            return;
        }
        suspended_ = false;
        expected_ = expected;
        run = TakeCompletionIfReady();
        errorCode = firstErrorCode_;
        errorText = firstErrorText_;
    }
    if (run) {
        run(errorCode, errorText);
    }
}

WhenAllTask::ResultCallback WhenAllTask::TaskCallback() {
    std::shared_ptr<WhenAllTask> self = shared_from_this();
    // The captured pointer keeps the task alive as long as the callback exists. The text is
    // dropped, so a failure reported this way carries only its code.
    return [self](int code, std::string) { self->AddResult(code); };
}

bool WhenAllTask::Completed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return completed_;
}

WhenAllTask::ResultCallback WhenAllTask::TakeCompletionIfReady() {
    // Tested only when a result or total arrives: SetTotal(0) completes at once, while a task
    // created with 0 waits for its first AddResult.
    if (suspended_ || received_ < expected_) {
        return ResultCallback();
    }
    completed_ = true;
    ResultCallback run = std::move(completion_);
    completion_ = nullptr;
    // With an empty completion the task still counts as completed; run stays empty.
    return run;
}
