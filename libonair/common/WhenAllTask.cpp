// Joins several concurrent (code, text) results into one completion.
#include "common/WhenAllTask.h"

#include "util/OnairLog.h"

namespace VKLIVE_COMMON {

// Counts reports in a shared State until the expected number is in, then runs the callback once
// and ends the join. A report goes through Report, which decides under the mutex whether it is the
// finishing one, and Finish then works unlocked. A suspended join only counts; setCount lifts the
// suspension and may itself finish the join. The State is held by shared_ptr, so copies of the
// report function still have valid counters once the join object is gone.
struct WhenAllTask::State {
    std::mutex mutex;
    bool suspended = false;
    int done = 0;
    int expected = 0;
    int failures = 0;
    int firstCode = 0;
    std::string firstText;
    bool finished = false;
    bool sync = false;
    Callback callback;
    std::promise<int> promise;
    std::future<int> future;       // sync joins: taken at construction
    WhenAllTask* owner = nullptr;  // async joins: deleted at the finish; null once destroyed
};

WhenAllTask::WhenAllTask(Callback callback, bool sync, int count, bool suspend) : state_(std::make_shared<State>()) {
    state_->callback = std::move(callback);
    state_->sync = sync;
    state_->expected = count;
    state_->suspended = suspend;
    state_->owner = this;
    if (sync) {
        try {
            state_->future = state_->promise.get_future();
        } catch (const std::future_error& e) {
            ONAIR_LOGE("get future exception:%s", e.what());
        }
    }
    std::shared_ptr<State> shared = state_;
    // Captures the shared state and not `this`, so a copy called after the join's deletion still
    // reaches live memory.
    report_ = [shared](int code, const std::string& text) { Report(shared, code, text); };
    ONAIR_LOGI("create when all task suspend:%d, count:%d[%s]", suspend ? 1 : 0, count,
               state_->callback ? "ok" : "NULL");
}

WhenAllTask::~WhenAllTask() {
    ONAIR_LOGI("distroy when all task sync:%d", state_->sync ? 1 : 0);
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Once this is null, a finish that comes later through a copied report function has nothing
    // left to delete.
    state_->owner = nullptr;
}

void WhenAllTask::onTaskDone(int code, const std::string& text) {
    std::shared_ptr<State> state = state_;  // the join may delete itself inside
    Report(state, code, text);
}

void WhenAllTask::Report(const std::shared_ptr<State>& state, int code, const std::string& text) {
    int finishCode = 0;
    std::string finishText;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->done;
        if (code != 0) {
            ++state->failures;
            // Only the first non-zero code is kept with its text: with three expected reports of
            // 0, 7 and 5, the callback gets 7 and its text, while failures is 2.
            if (state->firstCode == 0) {
                state->firstCode = code;
                state->firstText = text;
            }
        }
        if (state->finished || state->suspended || state->done < state->expected) return;
        // Set under the same lock as the test above, so two threads cannot both go on to Finish.
        state->finished = true;
        finishCode = state->firstCode;
        finishText = state->firstText;
    }
    Finish(state, finishCode, finishText);
}

void WhenAllTask::setCount(int count) {
    std::shared_ptr<State> state = state_;
    int finishCode = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->suspended = false;
        state->expected = count;
        if (state->finished || state->done < count) return;
        state->finished = true;
        finishCode = state->failures > 0 ? -1 : 0;
    }
    Finish(state, finishCode, std::string());
}

void WhenAllTask::Finish(const std::shared_ptr<State>& state, int code, const std::string& text) {
    // Runs without the mutex, so the callback may call failCount or doneCount without deadlock.
    if (state->callback) state->callback(code, text);
    if (state->sync) {
        // Comes after the callback, so a waiter in waitAll wakes only when the callback has
        // returned.
        state->promise.set_value(code);
        return;
    }
    WhenAllTask* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        owner = state->owner;
    }
    // The lock above must be released first, because the destructor takes the same mutex. Nothing
    // may touch the join or the state after this.
    delete owner;
}

void WhenAllTask::waitAll(std::function<void()> after) {
    std::shared_ptr<State> state = state_;
    if (!state->sync) {
        ONAIR_LOGE("waitAll on an async when all task");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        ONAIR_LOGI("Sync task sync:%d() suspend:%d, count:%d succ:%d fail:%d cb:%s", state->sync ? 1 : 0,
                   state->suspended ? 1 : 0, state->expected, state->done, state->failures, after ? "ok" : "NULL");
    }
    if (state->future.valid()) state->future.wait();
    if (after) after();
    delete this;
}

int WhenAllTask::failCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->failures;
}

int WhenAllTask::doneCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->done;
}

}  // namespace VKLIVE_COMMON
