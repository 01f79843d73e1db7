// The session of a client the stand-in hands a capture device or a frame filter: what the client is given goes on
// only while its session is active, and ending the session waits for what is being handed on at that moment, so no
// frame of an ended session reaches the channel.
//
// Threads: any thread.
#pragma once

#include <mutex>

namespace zego {

class ClientSession {
public:
    void Activate() {
        std::lock_guard<std::mutex> lock(mutex_);
        active_ = true;
    }

    void Deactivate() {
        std::lock_guard<std::mutex> lock(mutex_);
        active_ = false;
    }

    // The device or filter is done with the client (its destroy or release): the session ends.
    void Destroy() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++destroyCount_;
        active_ = false;
    }

    int DestroyCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return destroyCount_;
    }

    // Runs `f` while the session is active, holding it (Deactivate waits); false when it is not active.
    template <typename F>
    bool WhileActive(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!active_) {
            return false;
        }
        f();
        return true;
    }

private:
    mutable std::mutex mutex_;
    bool active_ = false;
    int destroyCount_ = 0;
};

}  // namespace zego
