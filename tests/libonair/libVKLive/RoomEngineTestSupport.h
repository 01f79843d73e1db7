// Test helpers of the room engine: access to its private parts, handlers that record every call, and a fixture that
// makes a fresh engine over a scripted vendor adapter for each case.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libVKLive/impl/CVKLive.h"
#include "libonair/RecordingMergeApi.h"

// Reaches the room engine's private parts (a friend of CVKLive).
struct CVKLiveTestAccess {
    static VKLiveMergeProxy::CVKLiveAPI& Proxy(VKLIVE_COMMON::CVKLive& e) { return *e.m_pMergeApi; }
    static VKLIVE_COMMON::CVKLiveStat& Stat(VKLIVE_COMMON::CVKLive& e) { return e.m_stat; }
    static int State(const VKLIVE_COMMON::CVKLive& e) { return e.m_nState.load(); }
    static void SetState(VKLIVE_COMMON::CVKLive& e, int state) { e.m_nState = static_cast<int16_t>(state); }
    static void SetKickedOff(VKLIVE_COMMON::CVKLive& e, bool kicked) { e.m_bKickedOff = kicked; }
    static bool AdaptMode(const VKLIVE_COMMON::CVKLive& e) { return e.m_bAdaptMode.load(); }
    static void SetUserId(VKLIVE_COMMON::CVKLive& e, const std::string& id) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.m_sUserId = id;
    }
    static std::string UserId(const VKLIVE_COMMON::CVKLive& e) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        return e.m_sUserId;
    }
    static int RoomMergeType(const VKLIVE_COMMON::CVKLive& e) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        return e.m_tRoomInfo.pf;
    }
    static void SetMergeExitRoom(VKLIVE_COMMON::CVKLive& e, std::function<void(int, const std::string&)> fn) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.m_fnMergeExitRoom = std::move(fn);
    }
    static void SetMediaSwitchClosed(VKLIVE_COMMON::CVKLive& e, bool closed) {
        e.m_bMediaSwitchClosed = closed ? 1 : 0;
    }
    // The room fields the play road depends on.
    static void SetRoom(VKLIVE_COMMON::CVKLive& e, int role, int meeting, int byPass, int roomNumber = 0) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.m_eCurrRole = role;
        e.m_tRoomInfo.meeting = meeting;
        e.m_tRoomInfo.byPass = byPass;
        e.m_tRoomInfo.roomId = roomNumber;
    }
    static void SetInMergeRoom(VKLIVE_COMMON::CVKLive& e, bool in) { e.m_bInMergeRoom = in; }
    static int Role(const VKLIVE_COMMON::CVKLive& e) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        return e.m_eCurrRole;
    }
    static void SetBizType(VKLIVE_COMMON::CVKLive& e, int type) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.m_nBizType = type;
    }
    // The published keys, and the key recorded for a set of device kinds ("" when none).
    static size_t PublishedKeys(const VKLIVE_COMMON::CVKLive& e) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        return e.m_mapPublishKeys.size();
    }
    static std::string KeyOfKinds(const VKLIVE_COMMON::CVKLive& e, int kinds) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        const auto it = e.m_mapPushKinds.find(kinds);
        return it != e.m_mapPushKinds.end() ? it->second : std::string();
    }
    static void SetPushKind(VKLIVE_COMMON::CVKLive& e, int kinds, const std::string& key) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.m_mapPushKinds[kinds] = key;
    }
    static void FinishVendorInit(VKLIVE_COMMON::CVKLive& e, int code) { e.finishVendorInit(code); }
    static bool KickedOff(const VKLIVE_COMMON::CVKLive& e) { return e.m_bKickedOff.load(); }
    static void SetEnterGroup(VKLIVE_COMMON::CVKLive& e, std::function<void(int)> fn) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.m_fnEnterGroup = std::move(fn);
    }
    static void SetLeaveGroup(VKLIVE_COMMON::CVKLive& e, std::function<void(int)> fn) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.m_fnLeaveGroup = std::move(fn);
    }
    // The room as an entry leaves it: the ids and the anchor.
    static void SetRoomIds(VKLIVE_COMMON::CVKLive& e, const std::string& roomId, const std::string& userId,
                           const std::string& anchorId) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        e.m_sRoomId = roomId;
        e.m_sUserId = userId;
        e.m_tRoomInfo.masterId = anchorId;
    }
    static std::string AnchorId(const VKLIVE_COMMON::CVKLive& e) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        return e.m_tRoomInfo.masterId;
    }
    // The merge switch: the SDK object it reopens devices through, its worker (init starts it), its media record.
    static void SetSwitchSdk(VKLIVE_COMMON::CVKLive& e, NS_VelkanliveSdk::VelkanLiveSDK* sdk) { e.m_pSwitchSdk = sdk; }
    static void StartMergeWorker(VKLIVE_COMMON::CVKLive& e) { e.startMergeWorker(); }
    static void StopMergeWorker(VKLIVE_COMMON::CVKLive& e) { e.stopMergeWorker(); }
    static bool MediaSwitchClosed(const VKLIVE_COMMON::CVKLive& e) { return e.m_bMediaSwitchClosed.load() != 0; }
    static bool HasMergeExitRoom(const VKLIVE_COMMON::CVKLive& e) {
        std::lock_guard<std::mutex> lock(e.m_mutex);
        return static_cast<bool>(e.m_fnMergeExitRoom);
    }
};

namespace onair_test {

// Calls recorded as texts, with a wait for a number of them (threads only; never a delay the system defines).
class EventLog {
public:
    void Add(std::string event);
    std::vector<std::string> Events() const;
    size_t Count() const;
    void Clear();
    // Waits (at most 20 s of real time) until at least `count` events are recorded.
    bool WaitFor(size_t count) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<std::string> events_;
};

// "init:<code>:<text>", "uninit:<code>:<text>", "disconnect".
class RecordingLiveHandler : public VKLIVE::VKLiveHandler {
public:
    void onDisconnect() override { log.Add("disconnect"); }
    void onForceOffline() override { log.Add("forceOffline"); }
    void onInit(int code, const char* text) override;
    void onUnInit(int code, const char* text) override;
    EventLog log;
};

// A frame as the handler saw it.
struct SeenFrame {
    std::string entry;  // "preprocess", "localVideo", "localAudio", "remoteVideo", "remoteAudio"
    int kind = 0;       // device kind, or the stream kind of remote frames
    std::string id;
    std::string userId;
    VKLIVE::EngineVideoFrame video;
    VKLIVE::EngineAudioFrame audio;
};

// "change:<id>:<kind>:<state>", "open:<kind>:<id>:<code>", "close:<kind>:<id>:<code>", "media:<code>"; frames in
// Frames().
class RecordingDeviceHandler : public VKLIVE::VKDeviceHandler {
public:
    void onDeviceChange(const char* deviceId, int kind, int state) override;
    void onDeviceOpen(int kind, const char* deviceId, int code) override;
    void onDeviceClose(int kind, const char* deviceId, int code) override;
    void onVideoPreprocess(int kind, const char* deviceId, VKLIVE::EngineVideoFrame* frame) override;
    void onLocalVideo(int kind, const char* deviceId, VKLIVE::EngineVideoFrame* frame) override;
    void onLocalAudio(int kind, const char* deviceId, VKLIVE::EngineAudioFrame* frame) override;
    void onRemoteVideo(const char* userId, int streamKind, const char* streamId,
                       VKLIVE::EngineVideoFrame* frame) override;
    void onRemoteAudio(const char* userId, int streamKind, const char* streamId,
                       VKLIVE::EngineAudioFrame* frame) override;
    void onMediaVideoFrame(VKLIVE::EngineVideoFrame*, int) override {}
    void onMediaAudioFrame(VKLIVE::EngineAudioFrame*, int) override {}
    void onMediaEvent(int code) override;
    std::vector<SeenFrame> Frames() const;
    EventLog log;

private:
    void AddFrame(SeenFrame frame);
    mutable std::mutex mutex_;
    std::vector<SeenFrame> frames_;
};

// "enter:<code>:<text>", "leave:<code>:<text>", "sei:<stream id>:<size>:<type>:<hex of size bytes>".
class RecordingRoomHandler : public VKLIVE::RoomEventHandler {
public:
    void onEnterRoom(int code, const char* text) override;
    void onLeaveRoom(int code, const char* text) override;
    void OnStreamUpdated(int type, const VKLIVE::StreamUpdateEntry* entries, int count) override;
    void onSEI(VKLIVE::SeiMessage* message) override;
    EventLog log;
};

// A fresh engine over a scripted vendor adapter; the store's device lists emptied before and after.
class RoomEngineHarness {
public:
    void StartEngine();
    // Detaches the engine from the IM manager and destroys it.
    void StopEngine();
    // Makes the engine (again) over a new scripted adapter.
    void MakeEngine();
    // Selects the vendor and makes the engine the proxy's merge callback, as an accepted init token does.
    void SelectVendor();
    // Runs `work` on a thread of its own, as the vendor's callback thread, and waits for it.
    static void OnVendorThread(const std::function<void()>& work);
    static void ClearStoreDevices();
    static VKLiveMerge::MergeDeviceItem Item(int kind, const std::string& id, const std::string& name = "dev");

    VKLIVE::IVKLive& live() { return *engine; }
    VKLIVE_COMMON::IAdaptQb& door() { return *engine; }

    std::unique_ptr<VKLIVE_COMMON::CVKLive> engine;
    RecordingMergeApi* api = nullptr;  // owned by the engine's proxy
    RecordingLiveHandler liveHandler;
    RecordingDeviceHandler deviceHandler;
    RecordingRoomHandler roomHandler;
};

class RoomEngineTest : public ::testing::Test, public RoomEngineHarness {
protected:
    void SetUp() override { StartEngine(); }
    void TearDown() override { StopEngine(); }
};

}  // namespace onair_test
