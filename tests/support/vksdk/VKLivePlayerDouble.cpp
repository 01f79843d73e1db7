// The scripted media-file player.
#include "support/vksdk/VKLivePlayerDouble.h"

#include <utility>

namespace NS_VelkanliveSdk {

// Logs player calls as text lines and keeps their effects in fields that tests read back. One
// non-recursive mutex guards the log and that state, so methods call Record before they take the
// lock themselves. Observers and status callbacks are copied out under the lock and run after it
// is released.
void VKLivePlayerDouble::Record(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

bool VKLivePlayerDouble::open(const char* fileName, MediaVideoInfo* videoInfo, MediaAudioInfo* audioInfo) {
    const std::string name = fileName ? fileName : "";
    Record("open(" + name + ")");
    OpenAnswer answer;
    std::function<void(const std::string&)> observer;
    {
        // The answer is fixed before the observer runs, so a ScriptOpen made from inside the
        // observer applies to the next open, not this one. The observer may call back into the
        // double without deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        answer = openAnswer_;
        observer = openObserver_;
    }
    if (observer) observer(name);
    if (videoInfo) *videoInfo = answer.found ? answer.video : MediaVideoInfo{};
    if (audioInfo) *audioInfo = answer.found ? answer.audio : MediaAudioInfo{};
    return answer.found;
}

void VKLivePlayerDouble::ScriptOpen(OpenAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    openAnswer_ = answer;
}

void VKLivePlayerDouble::SetOpenObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    openObserver_ = std::move(observer);
}

bool VKLivePlayerDouble::play(const char* location, void* window) {
    const std::string url = location ? location : "";
    Record("play(" + url + ")");
    // A null or empty location is still logged, but leaves the earlier playing state, location and
    // window as they were.
    if (url.empty()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = true;
    location_ = url;
    window_ = window;
    return true;
}

void VKLivePlayerDouble::stop() {
    Record("stop()");
    std::lock_guard<std::mutex> lock(mutex_);
    // Location and window stay readable after a stop.
    playing_ = false;
}

bool VKLivePlayerDouble::seek(int64_t seconds) {
    Record("seek(" + std::to_string(seconds) + ")");
    return Playing();
}

bool VKLivePlayerDouble::pause() {
    Record("pause()");
    // Pausing does not clear playing_, so Playing() stays true and a later resume() also returns
    // true.
    return Playing();
}

bool VKLivePlayerDouble::resume() {
    Record("resume()");
    return Playing();
}

bool VKLivePlayerDouble::setVolume(int volume) {
    Record("setVolume(" + std::to_string(volume) + ")");
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored without a range check: after setVolume(150), getVolume() returns 150.
    volume_ = volume;
    return true;
}

int VKLivePlayerDouble::getVolume() {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}

void VKLivePlayerDouble::setStatusCallback(MediaPlayerStatusCallback fn, void* userData) {
    Record(fn ? "setStatusCallback(fn)" : "setStatusCallback(null)");
    std::lock_guard<std::mutex> lock(mutex_);
    // Both fields change under one lock, so RaiseStatus cannot pair one callback with another's
    // user data.
    statusFn_ = fn;
    statusUserData_ = userData;
}

void VKLivePlayerDouble::setVideoFrameCallback(VideoFrameCallback fn, void* userData) {
    Record(fn ? "setVideoFrameCallback(fn)" : "setVideoFrameCallback(null)");
    std::lock_guard<std::mutex> lock(mutex_);
    frameFn_ = fn;
    frameUserData_ = userData;
}

std::vector<std::string> VKLivePlayerDouble::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool VKLivePlayerDouble::Playing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
}

std::string VKLivePlayerDouble::Location() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return location_;
}

void* VKLivePlayerDouble::Window() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_;
}

void VKLivePlayerDouble::RaiseStatus(int code, const char* text) {
    MediaPlayerStatusCallback fn;
    void* userData;
    {
        // With the lock released before the call, the callback may itself call stop() or replace
        // the callback. A notice already copied here still reaches the old callback, so its user
        // data must outlive that call.
        std::lock_guard<std::mutex> lock(mutex_);
        fn = statusFn_;
        userData = statusUserData_;
    }
    if (fn) fn(code, text, userData);
}

}  // namespace NS_VelkanliveSdk
