// Test helpers of the room engine's merge switch: the SDK object the switch closes and reopens devices through, a
// room handler that records the switch's reports in one log with those calls, pushed streams with their devices
// linked in the store, and one thread that delivers answers in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libVKLive/impl/internal/CDevice.h"
#include "libVKLive/impl/internal/CStream.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"

namespace onair_test {

// The device operations of the SDK object, recorded as "<op>:<arguments joined by ','>" in `log`; the opens answer
// the result set for the device id (0 unless set).
class RecordingSwitchSdk : public NS_VelkanliveSdk::VelkanLiveSDKImpl {
public:
    explicit RecordingSwitchSdk(EventLog& log) : log_(log) {}

    int closeCamera(const char* id) override { return Note("closeCamera", id, 0); }
    int closeMic(const char* id) override { return Note("closeMic", id, 0); }
    int GetMediaFilePosition() override;
    int CloseMediaFile(const char* id) override { return Note("CloseMediaFile", id, 0); }
    int closeWindowShare(NS_VelkanliveSdk::WindowHandle window) override;
    int closeScreenShare(const char* id) override { return Note("closeScreenShare", id, 0); }
    int openMic(const char* id) override { return Note("openMic", id, OpenResult(id)); }
    int openCamera(const char* id, NS_VelkanliveSdk::WindowHandle view) override;
    int setMediaFileVideoFrameCallBack(const char* id, NS_VelkanliveSdk::VideoFrameCallback callback,
                                       void* user) override;
    int ShareMediaFile(const char* id, bool loop, NS_VelkanliveSdk::MediaFileStatusCallback callback,
                       void* user) override;
    int SetMediaFilePosition(const char* id, int position) override;
    int openWindowShare(NS_VelkanliveSdk::WindowHandle window, int fps) override;
    int openScreenShare(const char* id, int left, int top, int right, int bottom, int fps) override;

    // Set before the switch runs.
    std::map<std::string, int> openResults;
    int mediaPosition = 0;

private:
    int OpenResult(const std::string& id) const;
    int Note(const std::string& op, const std::string& args, int result);
    EventLog& log_;
};

// The switch's room reports in `log`: "start", "result:<n>", "stage:<n>:<ids or ->:<count>:<name or ->",
// "streams:<type>:<count>". Stage-3 completions go to `stage3` (default: answered 0 at once).
class SwitchRoomHandler : public RecordingRoomHandler {
public:
    using StageCompletion = VKLIVE::RoomEventHandler::StageCompletion;
    void onMergeSwitchStart() override { log.Add("start"); }
    void onMergeSwitchResult(int done) override {
        log.Add("result:" + std::to_string(done));
        if (afterResult) afterResult();
    }
    void onMergeTypeChanged(int stage, const char* ids, int count, const char* name, StageCompletion done) override;
    void OnStreamUpdated(int type, const VKLIVE::StreamUpdateEntry* entries, int count) override;

    std::function<void(StageCompletion)> stage3 = [](const StageCompletion& done) { done(0); };
    std::function<void()> afterResult;  // runs after a result is recorded
};

// Runs posted work in order on one thread of its own (the vendor's one callback thread); joined at destruction.
class OneThread {
public:
    OneThread();
    ~OneThread();
    void Post(std::function<void()> work);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> work_;
    bool done_ = false;
    std::thread thread_;
};

// A device of the store's list (the media file created by its first open); open parameters and window handle as given.
std::shared_ptr<VKLIVE_INTER::CDevice> StoreDevice(int kind, const std::string& id,
                                                   const VKLIVE_INTER::CDevice::OpenParams& params = {},
                                                   intptr_t handle = 0);
// A pushed stream under publish name `key` with `audio` and `video` linked, as a confirmed publish leaves it.
std::shared_ptr<VKLIVE_INTER::CStream> LinkPushedStream(int streamId, const std::string& key,
                                                        const std::shared_ptr<VKLIVE_INTER::CDevice>& audio,
                                                        const std::shared_ptr<VKLIVE_INTER::CDevice>& video);
// Takes every stream out of the store.
void ClearStoreStreams();

}  // namespace onair_test
