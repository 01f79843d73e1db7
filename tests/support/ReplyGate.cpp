// Replies held until the test opens the gate.
#include "support/ReplyGate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vktest {

// The gate and its handlers share this state through a shared_ptr, so a handler still waiting when
// the gate is destroyed keeps it alive. One condition variable serves both the handlers waiting
// for `open` and WaitForHeld() waiting for the count, hence notify_all() throughout. Nothing sets
// `open` back to false.
struct ReplyGate::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    size_t held = 0;
};

ReplyGate::ReplyGate() : state_(std::make_shared<State>()) {}

ReplyGate::~ReplyGate() { Open(); }

ReplyHandler ReplyGate::Hold(ServerReply reply, uint64_t limitMs) const {
    return [state = state_, reply = std::move(reply), limitMs](const RecordedRequest&) {
        std::unique_lock<std::mutex> lock(state->mutex);
        ++state->held;
        state->changed.notify_all();
        // The wait gives up the mutex, so further requests can enter and be counted meanwhile.
        // With the gate already open it returns at once.
        state->changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return state->open; });
        --state->held;
        return reply;
    };
}

void ReplyGate::Open() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->open = true;
    }
    state_->changed.notify_all();
}

size_t ReplyGate::Held() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->held;
}

bool ReplyGate::WaitForHeld(size_t count, uint64_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state_->held >= count; });
}

}  // namespace vktest
