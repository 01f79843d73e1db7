// The scripted media-file player.
#include "support/vksdk/VKLivePlayerDouble.h"

namespace NS_VelkanliveSdk {

void VKLivePlayerDouble::Record(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

bool VKLivePlayerDouble::open(const char* fileName, MediaVideoInfo*, MediaAudioInfo*) {
    Record(std::string("open(") + (fileName ? fileName : "") + ")");
    return false;  // the double finds nothing in files
}

bool VKLivePlayerDouble::play(const char* location, void* window) {
    const std::string url = location ? location : "";
    Record("play(" + url + ")");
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
    playing_ = false;
}

bool VKLivePlayerDouble::seek(int64_t seconds) {
    Record("seek(" + std::to_string(seconds) + ")");
    return Playing();
}

bool VKLivePlayerDouble::pause() {
    Record("pause()");
    return Playing();
}

bool VKLivePlayerDouble::resume() {
    Record("resume()");
    return Playing();
}

bool VKLivePlayerDouble::setVolume(int volume) {
    Record("setVolume(" + std::to_string(volume) + ")");
    std::lock_guard<std::mutex> lock(mutex_);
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
        std::lock_guard<std::mutex> lock(mutex_);
        fn = statusFn_;
        userData = statusUserData_;
    }
    if (fn) fn(code, text, userData);
}

}  // namespace NS_VelkanliveSdk
