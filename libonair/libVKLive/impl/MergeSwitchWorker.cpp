// The room engine's merge-switch worker and its code slot.
#include "libVKLive/impl/MergeSwitchWorker.h"

#include <utility>

#include "util/OnairLog.h"
#include "win/Event.h"
#include "win/Message.h"

namespace VKLIVE_COMMON {
namespace {

// Carries no data: Run doesn't look at the message but checks the queue after each wake.
constexpr win::UINT kWakeMessage = win::WM_APP + 60;

}  // namespace

bool SwitchCodeSlot::settle(int code, const char* text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first code stays. A settle after the wait has ended gets false, so its caller knows
        // that nobody received the code.
        if (closed_ || code_.has_value()) return false;
        code_ = code;
        // A null text becomes an empty one, since a std::string can't be assigned from a null
        // pointer.
        text_ = text != nullptr ? text : "";
    }
    settled_.NotifyAll();
    return true;
}

// Stopping must happen here, while the queue and the lock that Run uses still exist; the base
// destructor runs after they are gone.
MergeSwitchWorker::~MergeSwitchWorker() { MergeSwitchWorker::Stop(); }

bool MergeSwitchWorker::start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared before the thread starts, because Run may look at the flag at once and would
        // leave queued changes alone.
        stopping_ = false;
    }
    const bool started = Start(true, nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = started;
    return started;
}

bool MergeSwitchWorker::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || !started_) return false;
        tasks_.push_back(std::move(task));
    }
    // Sent after the task is in the queue, so the woken worker finds it.
    postThreadMessage(this, kWakeMessage, 0, 0);
    return true;
}

bool MergeSwitchWorker::stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void MergeSwitchWorker::Stop() {
    std::shared_ptr<SwitchCodeSlot> waiting;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        started_ = false;
        // The shared pointer keeps the slot alive for the wake below, even if waitCode lets go of
        // it meanwhile.
        waiting = waiting_;
        dropped = tasks_.size();
        tasks_.clear();
    }
    if (dropped > 0) ONAIR_LOGW("merge switch worker stops with %zu change(s) not run", dropped);
    if (waiting) {
        {
            std::lock_guard<std::mutex> lock(waiting->mutex_);
            // Set under the slot's own lock, so the waiter can't miss it between its test and its
            // sleep.
            waiting->cancelled_ = true;
        }
        waiting->settled_.NotifyAll();
    }
    VKLiveThread::Stop();
}

int MergeSwitchWorker::waitCode(const std::shared_ptr<SwitchCodeSlot>& slot, uint64_t limitMs, std::string* text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = slot;
        // Covers a stop that came before the slot was registered and so found nothing to wake.
        // Whichever side takes the lock first, the slot ends up cancelled.
        if (stopping_) {
            std::lock_guard<std::mutex> slotLock(slot->mutex_);
            slot->cancelled_ = true;
        }
    }
    int code = kTimedOut;
    {
        std::unique_lock<std::mutex> lock(slot->mutex_);
        slot->settled_.WaitFor(lock, limitMs, [&slot] { return slot->code_.has_value() || slot->cancelled_; });
        // The code itself is tested, not the wait's outcome, so one that arrives together with the
        // limit or a stop still counts.
        if (slot->code_.has_value()) {
            code = *slot->code_;
            if (text != nullptr) *text = slot->text_;
        }
        // Closed under the same lock as the check above: a settle is either delivered or answered
        // false.
        slot->closed_ = true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.reset();
    }
    return code;
}

int MergeSwitchWorker::Run() {
    ONAIR_LOGI("merge switch worker running");
    for (;;) {
        win::MSG msg{};
        const int woke = waitMessage(win::INFINITE, &msg);
        if (woke == 0) break;
        // Empties the queue on each wake, so a later wake message may find nothing and simply
        // leads back to waiting.
        for (;;) {
            Task task;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_ || tasks_.empty()) break;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs without the lock, so a change may itself call post, stopping or waitCode.
            task();
        }
    }
    ONAIR_LOGI("merge switch worker ends");
    return 0;
}

}  // namespace VKLIVE_COMMON
