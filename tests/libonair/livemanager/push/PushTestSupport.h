// Helpers of the push tests: a device source that only says its kind, an audio output that mixes silence, and the
// record of a push's connection answers.
#pragma once

#include <media-io/audio-io.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "avmanager/AVDeviceEntry.h"
#include "avmanager/ISource.h"

namespace onair_test {

class KindSource : public avmanager::ISource {
public:
    explicit KindSource(int kind) : kind_(kind) {}
    obs_func::obs_source_t* create(int) override { return nullptr; }
    obs_func::obs_source_t* obsSource() const override { return nullptr; }
    int type() const override { return kind_; }
    void release() override {}
    bool setScale(int, int, int, int) override { return false; }
    bool setWindow(intptr_t, int, int) override { return false; }
    bool setMediaFile(const std::string&, bool) override { return false; }
    bool setDevice(const std::string&) override { return false; }
    int getType() const override { return kind_; }

private:
    int kind_;
};

// A device record whose source has the kind index `sourceKind`, on `profile` (may be null).
std::shared_ptr<avmanager::AVDeviceEntry> KindDevice(int sourceKind, config_t* profile = nullptr);

// An open 44.1 kHz stereo audio output whose mix is silence, so its encoders produce packets; closed with the object.
class SilentAudioOutput {
public:
    SilentAudioOutput();
    ~SilentAudioOutput();
    SilentAudioOutput(const SilentAudioOutput&) = delete;
    SilentAudioOutput& operator=(const SilentAudioOutput&) = delete;
    audio_t* get() const { return audio_; }

private:
    audio_t* audio_ = nullptr;
};

// The answers a push gives its connection function, in order; any thread records, the test waits.
class PushAnswers {
public:
    void Record(int code, std::string text) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            calls_.emplace_back(code, std::move(text));
        }
        changed_.notify_all();
    }
    // Waits (real time, at most 20 s) until `count` answers came.
    bool WaitCount(size_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return calls_.size() >= count; });
    }
    std::vector<std::pair<int, std::string>> Calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<int, std::string>> calls_;
};

}  // namespace onair_test
