// One registered callback of the stand-in (a callback interface, or a C function with its user data): calls go
// through the slot, so that once Set returns no call of the callback it replaced is still running, and a registrant
// may free that object. Set called from inside a call of the same slot does not wait for itself.
//
// Threads: any thread. A call holds the slot while the callback runs: Set must not be called with a lock held that
// a callback may take (the SDK's calls register without holding their own lock).
#pragma once

#include <mutex>

namespace zego {

template <typename T>
class CallbackSlot {
public:
    void Set(T callback) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        callback_ = callback;
    }

    T Get() const {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return callback_;
    }

    // Calls f(callback) when one is set; false when none is.
    template <typename F>
    bool Call(F&& f) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!callback_) {
            return false;
        }
        f(callback_);
        return true;
    }

private:
    mutable std::recursive_mutex mutex_;
    T callback_{};
};

}  // namespace zego
