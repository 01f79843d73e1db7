// Test helpers for the Zego adapter: a fixture with a fresh Zego cloud, an adapter behind a recording merge callback
// and helpers that start the SDK and enter a room; a peer that reaches the adapter's state the next operations fill;
// and a recorder of completions and frame callbacks.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dshow/TestDevices.h"
#include "libonair/RecordingMergeCallback.h"
#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"
#include "zego/ZegoHub.h"

namespace VKLiveMergeInter {

// Reaches the adapter's state that its publish, play and media-file operations fill, and its workers.
class CVKLiveAPI_ZegoTestPeer {
public:
    explicit CVKLiveAPI_ZegoTestPeer(CVKLiveAPI_Zego& adapter) : adapter_(adapter) {}

    // channel 0 main, 1 auxiliary.
    void SetPublishRecord(int channel, int type, const std::string& streamId, bool awaitingFirstState);
    void AddPlayRecord(const std::string& streamId, int kind, bool announced, bool playing);
    std::vector<PlayRecord> PlayRecords();
    // The media file's name, whether a player is in use, and the stopping flag.
    void SetMedia(const std::string& fileName, bool player, bool stopping);
    int MediaState() const { return adapter_.mediaState_.load(); }
    bool MediaEnded() const { return adapter_.mediaEnded_.load(); }
    bool SubDeviceOpen() const { return adapter_.subDeviceOpen_.load(); }
    void SetSubDevice(bool open) { adapter_.subDeviceOpen_.store(open); }
    void SetSystemStatus(VKLIVE_COMMON::SystemStatus* status) { adapter_.systemStatus_ = status; }
    int RoomState() const { return adapter_.roomState_.load(); }
    bool Initialised() const { return adapter_.bInit.load(); }
    size_t RunningWorkers() const { return adapter_.workers_.Running(); }
    void JoinWorkers() { adapter_.workers_.Join(); }
    VKDeviceMgr& Book() { return adapter_.book_; }
    std::string DefaultPicture() const { return adapter_.DefaultPicture(); }
    void SetCameraBlank(bool blank) { adapter_.cameraBlank_.store(blank); }
    bool SeiRunning() const {
        std::lock_guard<std::mutex> lock(adapter_.seiMutex_);
        return adapter_.seiRunning_;
    }
    size_t SeiQueued() const {
        std::lock_guard<std::mutex> lock(adapter_.seiMutex_);
        return adapter_.seiQueue_.size();
    }
    ZegoExternalCaptureFactory& Factory() { return adapter_.captureFactory_; }
    // A screen-capture frame as the library hands it.
    void CapturedFrame(const std::vector<uint8_t>& data, int width, int height, uint64_t referenceTime);

private:
    CVKLiveAPI_Zego& adapter_;
};

}  // namespace VKLiveMergeInter

namespace onair_test {

// (code, text) pairs of completions, in call order.
class CompletionLog {
public:
    VKLiveMerge::MergeCompletion Make(const std::string& name);
    std::vector<std::string> Entries() const;  // "name code text"
    bool WaitFor(size_t count, int timeoutMs = 10'000) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// The frames a frame callback received: "id kind width x height size".
class FrameLog {
public:
    static int Callback(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user);
    std::vector<std::string> Entries() const;
    std::vector<std::vector<uint8_t>> Data() const;
    size_t Count() const;
    bool WaitFor(size_t count, int timeoutMs = 10'000) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> entries_;
    std::vector<std::vector<uint8_t>> data_;
};

class ZegoAdapterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static zego::ZegoHub& Hub() { return zego::ZegoHub::Instance(); }
    static VKLiveMerge::MergeInitRecord Record(const std::string& appKey = "0x01,0x02,0x03");
    // Starts the SDK and waits for its answer; the init completion's code.
    int Start(const VKLiveMerge::MergeInitRecord& record = Record());
    // Starts and enters `room`, waiting for the login result.
    void StartInRoom(const std::string& room = "room1");
    static VKLiveMerge::MergeRoomRecord Room(const std::string& room = "room1", const std::string& user = "u1");
    // Names of the recorded calls.
    static std::vector<std::string> CallNames() { return Hub().CallNames(); }
    static size_t CallCount(const std::string& name) { return Hub().CallsOf(name).size(); }
    // The events of one name, as "id code" (and " text" when there is one).
    std::vector<std::string> Events(const std::string& name) const;
    // A synthetic camera of the camera layer (I420, 320 x 180, 15 frames/s) under that id: the vendor road lists it
    // and captures its pictures.
    static std::shared_ptr<dshow::test::DeviceHandle> AddCamera(const std::string& id, const std::string& name);

    onair_test::RecordingMergeCallback callback;
    onair_test::CompletionLog completions;
    std::unique_ptr<VKLiveMergeInter::CVKLiveAPI_Zego> adapter;
    std::unique_ptr<VKLiveMergeInter::CVKLiveAPI_ZegoTestPeer> peer;
};

}  // namespace onair_test
