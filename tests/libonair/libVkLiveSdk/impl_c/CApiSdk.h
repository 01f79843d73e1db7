// Test helper: the SDK object the C API's table tests hand the C layer. It is the real SDK object with the
// operations the tables look at answering what the test sets and recording their arguments; every other operation
// runs for real (an uninitialised object answers 8000).
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "libVKLive_qb/impl/CVKLiveQb.h"

namespace onair_test {

// Stands in for the SDK behind the C layer. Each override here records its call, then answers with
// a value the test set, runs a hook the test supplied, or keeps the callback it was given so the
// test can fire it later. Only the call list is guarded by the mutex; the public fields are not,
// so set them before the C call that reads them.
class CApiSdk : public NS_VelkanliveSdk::CVKLiveQb {
public:
    using Completion = NS_VelkanliveSdk::SdkCompletion;

    // What a recorded call received: its name and its texts and numbers as text.
    struct Call {
        std::string name;
        std::vector<std::string> args;
        // Compares name and arguments, so a test can check a whole list of calls with one
        // comparison.
        bool operator==(const Call&) const = default;
    };

    std::vector<Call> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Filters the copy that Calls() returns, keeping the order of the calls; a name never called
    // gives an empty list.
    std::vector<Call> CallsOf(const std::string& name) const {
        std::vector<Call> out;
        for (const Call& call : Calls()) {
            if (call.name == name) out.push_back(call);
        }
        return out;
    }
    // Forgets the calls only: results, hooks and registered callbacks stay as they are.
    void ClearCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

    // Answers and completions the test sets.
    int openResult = 0;
    int closeResult = 0;
    std::vector<NS_VelkanliveSdk::DeviceInfo> devices;
    // Stays -1 until getDeviceList is called, and then holds the capacity passed in, before it is
    // overwritten with the result.
    int lastDeviceCount = -1;  // the count getDeviceList received
    // The hook gets the caller's own key buffer to write into, and may run done at once or keep it
    // for later. Left empty, the push is recorded but yields neither key nor completion.
    std::function<void(char* key, Completion done)> push;
    std::function<void(Completion done)> init;
    std::function<void(Completion done)> entry;
    std::function<void(Completion done)> uninit;
    int mediaShareResult = 0;
    // Kept with its user data so a test can report playback states as the engine would.
    NS_VelkanliveSdk::MediaFileStatusCallback mediaStatus = nullptr;
    void* mediaUserData = nullptr;
    NS_VelkanliveSdk::VideoFrameCallback cameraFrames = nullptr;
    void* cameraUserData = nullptr;
    NS_VelkanliveSdk::LocalVideoInfo localVideo;

    // The adaptor objects the C layer registered.
    NS_VelkanliveSdk::ILiveRoomEvent* roomEvents = nullptr;
    // Not owned, like the other adaptor pointers, and null until the C layer registers one.
    NS_VelkanliveSdk::TVelkanExIMCallback* imEvents = nullptr;
    NS_VelkanliveSdk::TVelkanIMForceOfflineCallBack* offline = nullptr;
    Completion disconnect;

    void SetEnvMode(int env) override { Record("SetEnvMode", {std::to_string(env)}); }
    void SetLiveRoomEventCallback(NS_VelkanliveSdk::ILiveRoomEvent* callback) override {
        Record("SetLiveRoomEventCallback", {});
        roomEvents = callback;
    }
    void SetIMCallback(NS_VelkanliveSdk::TVelkanExIMCallback* callback) override {
        Record("SetIMCallback", {});
        imEvents = callback;
    }
    void SetForceOfflineCallback(NS_VelkanliveSdk::TVelkanIMForceOfflineCallBack* callback) override {
        Record("SetForceOfflineCallback", {});
        offline = callback;
    }
    void SetDisConnectCallBack(Completion callback) override {
        Record("SetDisConnectCallBack", {});
        disconnect = callback;
    }
    int initSdk(const char* appId, const char* userId, const char* token, const char* account,
                Completion done) override {
        Record("initSdk", {appId, userId, token, account});
        // Runs before the return, so a hook that calls done at once completes the init inside the
        // C call.
        if (init) init(done);
        return 0;
    }
    int unInitSdk(Completion done) override {
        Record("unInitSdk", {});
        if (uninit) uninit(done);
        return 0;
    }
    int entryRoom(const char* roomId, int type, int flag, int needRecord, const char* userId, const char* phone,
                  const char* companyId, const char* companyName, const char* liveSubject, Completion done) override {
        Record("entryRoom", {roomId, std::to_string(type), std::to_string(flag), std::to_string(needRecord), userId,
                             phone, companyId, companyName, liveSubject});
        if (entry) entry(done);
        return 0;
    }
    // On entry *count is the capacity of the list, on return the number written: with room for 2
    // and 3 devices set, it copies 2 and answers 2.
    int getDeviceList(int type, NS_VelkanliveSdk::DeviceInfo* list, int* count) override {
        Record("getDeviceList", {std::to_string(type)});
        lastDeviceCount = *count;
        const int n = std::min<int>(*count, static_cast<int>(devices.size()));
        for (int i = 0; i < n; ++i) {
            // Copies the whole arrays, including the terminating zero and whatever follows it.
            std::memcpy(list[i].id, devices[i].id, sizeof(list[i].id));
            std::memcpy(list[i].name, devices[i].name, sizeof(list[i].name));
            std::memcpy(list[i].desc, devices[i].desc, sizeof(list[i].desc));
            list[i].type = devices[i].type;
            list[i].numId = devices[i].numId;
        }
        *count = n;
        return 0;
    }
    // The window handle is neither used nor recorded, so tests cannot check it through the call
    // list.
    int openCamera(const char* id, NS_VelkanliveSdk::WindowHandle) override { return Device("openCamera", id, true); }
    int openCameraPreview(const char* id, NS_VelkanliveSdk::WindowHandle) override {
        return Device("openCameraPreview", id, true);
    }
    int closeCamera(const char* id) override { return Device("closeCamera", id, false); }
    int closeCameraPreview(const char* id) override { return Device("closeCameraPreview", id, false); }
    int openMic(const char* id) override { return Device("openMic", id, true); }
    int closeMic(const char* id) override { return Device("closeMic", id, false); }
    void SetJoinLiveInfo(const char* server) override { Record("SetJoinLiveInfo", {server}); }
    void startPushStream(const char* deviceIds, int count, char* streamKey, Completion done) override {
        Record("startPushStream", {deviceIds, std::to_string(count)});
        if (push) push(streamKey, done);
    }
    // Keeps the callback pair so a test can feed camera frames, and answers 9000 for every id. The
    // pre-treatment setter below keeps nothing and answers 0.
    int setCameraCallBack(const char* id, NS_VelkanliveSdk::VideoFrameCallback fn, void* userData) override {
        Record("setCameraCallBack", {id});
        cameraFrames = fn;
        cameraUserData = userData;
        return 9000;
    }
    int setCameraPreTreatmentCallBack(const char* id, NS_VelkanliveSdk::VideoFrameCallback, void*) override {
        Record("setCameraPreTreatmentCallBack", {id});
        return 0;
    }
    int ShareMediaFile(const char* file, bool loop, NS_VelkanliveSdk::MediaFileStatusCallback fn,
                       void* userData) override {
        Record("ShareMediaFile", {file, loop ? "1" : "0"});
        mediaStatus = fn;
        mediaUserData = userData;
        return mediaShareResult;
    }
    // Reads the message's texts, so msg and both of them must not be null.
    int SendCustomMessage(const IMCustomMsg* msg, int sendValue) override {
        Record("SendCustomMessage", {msg->data, msg->desc, std::to_string(sendValue)});
        return 0;
    }
    // Only "cam1" is known; its pointer leads into this object, so changes to localVideo show
    // through it.
    const NS_VelkanliveSdk::LocalVideoInfo* GetLocalVideoInfo(const char* deviceId) override {
        Record("GetLocalVideoInfo", {deviceId});
        return std::string(deviceId) == "cam1" ? &localVideo : nullptr;
    }

private:
    // Callers build the arguments as std::string, so a text the C layer passes on must not be
    // null.
    void Record(std::string name, std::vector<std::string> args) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({std::move(name), std::move(args)});
    }
    // One result serves all opens and another all closes: with openResult at 8000, cameras and
    // microphones fail to open while closing still answers 0.
    int Device(const char* name, const char* id, bool open) {
        Record(name, {id});
        return open ? openResult : closeResult;
    }

    // Mutable so that the const Calls() can lock it.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace onair_test
