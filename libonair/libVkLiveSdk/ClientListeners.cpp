// The client's listeners and the SDK object's stored completions.
#include "libVkLiveSdk/ClientListeners.h"

#include <utility>

namespace NS_VelkanliveSdk {

// Holds the client's listener pointers and the SDK's pending completions behind one mutex, and
// runs none of them itself. Getters hand back copies made under the lock, so the caller can invoke
// them without holding it. Slot and push completions are moved out by the take methods, which
// leaves nothing for a second taker. Replaced or cleared completions are destroyed after the lock
// is released, because their captured objects may run code that calls back in here, and the mutex
// is not recursive.
void ClientListeners::setIM(TVelkanExIMCallback* listener) {
    std::lock_guard<std::mutex> lock(lock_);
    im_ = listener;
}

TVelkanExIMCallback* ClientListeners::im() const {
    std::lock_guard<std::mutex> lock(lock_);
    return im_;
}

void ClientListeners::setForceOffline(TVelkanIMForceOfflineCallBack* listener) {
    std::lock_guard<std::mutex> lock(lock_);
    forceOffline_ = listener;
}

TVelkanIMForceOfflineCallBack* ClientListeners::forceOffline() const {
    std::lock_guard<std::mutex> lock(lock_);
    return forceOffline_;
}

void ClientListeners::setConn(TIMConnCallBack* listener) {
    std::lock_guard<std::mutex> lock(lock_);
    conn_ = listener;
}

TIMConnCallBack* ClientListeners::conn() const {
    std::lock_guard<std::mutex> lock(lock_);
    return conn_;
}

void ClientListeners::setRoomEvent(ILiveRoomEvent* listener) {
    std::lock_guard<std::mutex> lock(lock_);
    roomEvent_ = listener;
}

ILiveRoomEvent* ClientListeners::roomEvent() const {
    std::lock_guard<std::mutex> lock(lock_);
    return roomEvent_;
}

void ClientListeners::setQuestion(Question question) {
    std::lock_guard<std::mutex> lock(lock_);
    question_ = question;
}

ClientListeners::Question ClientListeners::question() const {
    std::lock_guard<std::mutex> lock(lock_);
    return question_;
}

void ClientListeners::setDeviceChange(DeviceChange change) {
    std::lock_guard<std::mutex> lock(lock_);
    deviceChange_ = change;
}

ClientListeners::DeviceChange ClientListeners::deviceChange() const {
    std::lock_guard<std::mutex> lock(lock_);
    return deviceChange_;
}

void ClientListeners::setDisconnect(SdkCompletion fn) {
    // Declared before the lock guard so that it is destroyed after it: the old completion dies
    // with the mutex already released.
    SdkCompletion previous;
    std::lock_guard<std::mutex> lock(lock_);
    previous = std::exchange(disconnect_, std::move(fn));
}

SdkCompletion ClientListeners::disconnect() const {
    std::lock_guard<std::mutex> lock(lock_);
    // A copy, so the completion stays stored and can run on every disconnect, unlike those handed
    // out by take.
    return disconnect_;
}

void ClientListeners::store(Slot slot, SdkCompletion fn) {
    SdkCompletion previous;  // dropped outside the lock, uncalled
    std::lock_guard<std::mutex> lock(lock_);
    previous = std::exchange(SlotOf(*this, slot), std::move(fn));
}

SdkCompletion ClientListeners::take(Slot slot) {
    std::lock_guard<std::mutex> lock(lock_);
    // Reading and emptying happen under one lock, so of two threads taking the same slot one gets
    // the completion and the other an empty function, which must be tested before it is called.
    return std::exchange(SlotOf(*this, slot), nullptr);
}

bool ClientListeners::has(Slot slot) const {
    std::lock_guard<std::mutex> lock(lock_);
    // The answer can be outdated once the lock is released; whoever wants to run the completion
    // relies on what take returns.
    return static_cast<bool>(SlotOf(*this, slot));
}

SdkCompletion ClientListeners::peek(Slot slot) const {
    std::lock_guard<std::mutex> lock(lock_);
    return SlotOf(*this, slot);
}

void ClientListeners::storePush(const std::string& key, PushCompletion fn, const void* owner) {
    StoredPush previous;
    std::lock_guard<std::mutex> lock(lock_);
    // For a new key the index operator first makes an empty entry, so previous just receives an
    // empty function.
    previous = std::exchange(push_[key], StoredPush{std::move(fn), owner});
}

ClientListeners::PushCompletion ClientListeners::takePush(const std::string& key) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = push_.find(key);
    if (it == push_.end()) return nullptr;
    // Moved out before the erase, which destroys the entry.
    PushCompletion fn = std::move(it->second.fn);
    push_.erase(it);
    return fn;
}

ClientListeners::PushCompletion ClientListeners::takePushOf(const std::string& key, const void* owner) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = push_.find(key);
    // If start A stored under a key and start B then replaced it, A's call finds B as owner,
    // returns empty and leaves B's completion waiting.
    if (it == push_.end() || it->second.owner != owner) return nullptr;
    PushCompletion fn = std::move(it->second.fn);
    push_.erase(it);
    return fn;
}

void ClientListeners::clearPush() {
    std::map<std::string, StoredPush> dropped;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // The swap empties the map under the lock; the completions are destroyed when dropped goes
        // out of scope, after the inner block has unlocked.
        dropped.swap(push_);
    }
}

}  // namespace NS_VelkanliveSdk
