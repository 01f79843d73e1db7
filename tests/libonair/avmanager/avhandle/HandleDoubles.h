// Test doubles of the raw-frame handles: each records its calls, answers init as the test says and counts the live
// doubles, so AVHandle's table and routing can be checked without devices.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "avmanager/avhandle/tIAudioHandle.h"
#include "avmanager/avhandle/tIVideoHandle.h"

namespace onair_test {

// Shared between a test and its doubles. The doubles keep a raw pointer and touch it in their
// destructors, so it must outlive them. The mutex guards the counts and lists; alive is atomic
// because construction and destruction change it without the lock.
struct HandleCalls {
    std::mutex mutex;
    int init = 0;
    int uninit = 0;
    std::vector<int> audioCallbacks;  // callback types stored as audio callbacks
    std::vector<int> videoCallbacks;
    std::vector<int> pretreatmentCallbacks;
    // When false, init still counts the call but answers false, which plays a device that does not
    // open.
    bool initSucceeds = true;
    std::atomic<int> alive{0};
};

// Holds the recording that the three doubles share. The inheritance is virtual because a double
// may also take on the audio and video interfaces, and its conversion to a tHandle pointer in
// MakeDouble needs a single tHandle base.
class HandleDouble : public virtual avmanager::tHandle {
public:
    HandleDouble(HandleCalls* calls, int category) : calls_(calls), category_(category) { calls_->alive++; }
    ~HandleDouble() override { calls_->alive--; }
    // The device entry is ignored, so a null one will do.
    bool init(avmanager::AVDeviceEntry*) override {
        std::lock_guard<std::mutex> lock(calls_->mutex);
        calls_->init++;
        return calls_->initSucceeds;
    }
    void uninit(int) override {
        std::lock_guard<std::mutex> lock(calls_->mutex);
        calls_->uninit++;
    }
    int category() const override { return category_; }
    void setEncrypt(bool) override {}

protected:
    // Takes the lock itself; a caller already holding the mutex would deadlock, as std::mutex is
    // not recursive.
    void Record(std::vector<int>* list, int type) {
        std::lock_guard<std::mutex> lock(calls_->mutex);
        list->push_back(type);
    }

    HandleCalls* calls_;
    const int category_;
};

class AudioDouble : public HandleDouble, public avmanager::tIAudioHandle {
public:
    explicit AudioDouble(HandleCalls* calls) : HandleDouble(calls, avmanager::kCategoryAudio) {}
    std::optional<avmanager::HandleAudioInfo> getAudioInfo() override { return std::nullopt; }
    audio_t* audioOutput() override { return nullptr; }
    std::shared_ptr<audio_t> sharedAudioOutput() override { return nullptr; }
    // Keeps the callback's type only and never calls the callback, so a test sees where it was
    // routed but gets no deliveries.
    bool setCallback(const avmanager::AVHandleCallback& callback) override {
        Record(&calls_->audioCallbacks, callback.type);
        return true;
    }
};

class VideoDouble : public HandleDouble, public avmanager::tIVideoHandle {
public:
    explicit VideoDouble(HandleCalls* calls) : HandleDouble(calls, avmanager::kCategoryVideo) {}
    std::optional<avmanager::HandleVideoInfo> getVideoInfo() override { return std::nullopt; }
    video_t* videoOutput() override { return nullptr; }
    bool setCallback(const avmanager::AVHandleCallback& callback) override {
        Record(&calls_->videoCallbacks, callback.type);
        return true;
    }
    // Recorded in a list of its own, so a pretreatment callback cannot be mistaken for an ordinary
    // video one.
    bool setPretreatmentCallback(const avmanager::AVHandleCallback& callback) override {
        Record(&calls_->pretreatmentCallbacks, callback.type);
        return true;
    }
};

// Both faces lead to one object; a callback lands on the face its type names.
class MediaDouble : public HandleDouble, public avmanager::tIAudioHandle, public avmanager::tIVideoHandle {
public:
    explicit MediaDouble(HandleCalls* calls) : HandleDouble(calls, avmanager::kCategoryMedia) {}
    std::optional<avmanager::HandleAudioInfo> getAudioInfo() override { return std::nullopt; }
    audio_t* audioOutput() override { return nullptr; }
    std::shared_ptr<audio_t> sharedAudioOutput() override { return nullptr; }
    std::optional<avmanager::HandleVideoInfo> getVideoInfo() override { return std::nullopt; }
    video_t* videoOutput() override { return nullptr; }
    bool setCallback(const avmanager::AVHandleCallback& callback) override {
        // Every type other than kCallbackAudio lands in the video list, unknown ones included.
        Record(callback.type == avmanager::kCallbackAudio ? &calls_->audioCallbacks : &calls_->videoCallbacks,
               callback.type);
        return true;
    }
    bool setPretreatmentCallback(const avmanager::AVHandleCallback& callback) override {
        Record(&calls_->pretreatmentCallbacks, callback.type);
        return true;
    }
};

// A factory of doubles by kind: 1 and 2 audio, 4, 8 and 16 video, 32 media, other kinds none.
inline std::shared_ptr<avmanager::tHandle> MakeDouble(HandleCalls* calls, int kind) {
    // Matches single kinds only: a combined value such as 3 (1 and 2 together) falls to the
    // default and gives null.
    switch (kind) {
        case 1:
        case 2:
            return std::make_shared<AudioDouble>(calls);
        case 4:
        case 8:
        case 16:
            return std::make_shared<VideoDouble>(calls);
        case 32:
            return std::make_shared<MediaDouble>(calls);
        default:
            return nullptr;
    }
}

}  // namespace onair_test
