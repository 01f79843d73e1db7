// Test fixture of the SDK object's merge change over both engines: the core engine initialised for real against the
// loopback back end and the IM and core-library hubs (init, uninit and room entry are the core engine's alone), the
// room engine over the scripted vendor with every answer on one vendor thread, the same camera, microphone, screen
// and media file listed under the same ids on both roads, and IM peers that send live commands to the room's group.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avcore/AvCoreHub.h"
#include "common/KeyValueStore.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libVkLiveSdk/AnalyticsConfig.h"
#include "libVkLiveSdk/VelkanLiveInternal.h"
#include "libonair/LiveBackEndPaths.h"
#include "libonair/LogCapture.h"
#include "libonair/SdkHubFixture.h"
#include "libonair/libVKLive/MergeSwitchTestSupport.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "libonair/libVKLive_qb/QbTestSupport.h"

namespace onair_test {
namespace qbmerge {

using namespace onair_test::backend;
using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::Outcome;
using Calls = onair_test::SdkCalls;
using Strings = std::vector<std::string>;

inline constexpr char kRoom[] = "R1";
inline constexpr char kGroup[] = "biz_R1";
inline constexpr char kAdmin[] = "administrator";
inline constexpr char kGuest[] = "biz_guest";
inline constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
inline constexpr char kPushStream[] = R"({"code":"0","msg":"granted","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s60","streamType":2001,"streamName":"s60","streamId":60}],"pullStreams":[]}})";
inline constexpr char kToVendor[] = R"({"cmd":300,"vs":1,"ts":7,"spf":0,"tpf":2})";
inline constexpr char kPlayersToVendor[] = R"({"cmd":301,"vs":1,"ts":8,"spf":0,"tpf":2})";
inline constexpr char kLogSend[] = R"({"cmd":9993,"vs":1})";
inline constexpr char kWaitKey[] = "vksdk.room.mergeSwitchWaitMs";
inline constexpr uint64_t kWaitMs = 5000;

// Room 77 of anchor u1, a meeting room (the core road) that plays the stream of user u2.
inline std::string EnterReply() {
    return R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,"meeting":1,"multiPush":0,)"
           R"("roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,)"
           R"("pullStreams":[{"uid":"u2","mid":"u1","sn":"s-u2","sid":5,"st":2001,"ss":1,"di_v2":1}]}})";
}

// The SDK object over the test's room engine; init, uninit and room entry are the core engine's alone (the room
// engine is set up by the test as its init and entry would leave it), unless `bothEngines` is set before init: then
// they are the object's own, over both engines.
class MergeQb : public onair_test::QbOverEngine {
public:
    using CVKLiveQb::m_switchGuard;
    using VelkanLiveSDKImpl::m_logFile;
    using VelkanLiveSDKImpl::m_mapStopStreamByKey;
    using VelkanLiveSDKImpl::m_mapStopStreamByKeyLock;
    using VelkanLiveSDKImpl::m_pusherList;
    using VelkanLiveSDKImpl::m_pusherListLock;
    using VelkanLiveSDKImpl::m_vtSDInfoList;
    using VelkanLiveSDKImpl::m_vtSDInfoListLock;

    int initSdk(const char* appId, const char* userId, const char* token, const char* account,
                SdkCompletion done) override {
        if (bothEngines) return QbOverEngine::initSdk(appId, userId, token, account, std::move(done));
        return VelkanLiveSDKImpl::initSdk(appId, userId, token, account, std::move(done));
    }
    int unInitSdk(SdkCompletion done) override {
        if (bothEngines) return QbOverEngine::unInitSdk(std::move(done));
        return VelkanLiveSDKImpl::unInitSdk(std::move(done));
    }
    int entryRoom(const char* roomId, int type, int flag, int needRecord, const char* userId, const char* phone,
                  const char* companyId, const char* companyName, const char* liveSubject,
                  SdkCompletion done) override {
        if (bothEngines) {
            return QbOverEngine::entryRoom(roomId, type, flag, needRecord, userId, phone, companyId, companyName,
                                           liveSubject, std::move(done));
        }
        return VelkanLiveSDKImpl::entryRoom(roomId, type, flag, needRecord, userId, phone, companyId, companyName,
                                            liveSubject, std::move(done));
    }
    // The room engine's switch reports, "start", "result:<n>", "stage:<n>:<ids or ->:<count>:<name or ->"; each
    // stage completion is counted when it runs.
    void onMergeSwitchStart() override { switchLog.Add("start"); }
    void onMergeSwitchResult(int done) override { switchLog.Add("result:" + std::to_string(done)); }
    void onMergeTypeChanged(int stage, const char* ids, int count, const char* name, StageCompletion done) override {
        switchLog.Add("stage:" + std::to_string(stage) + ":" + (ids != nullptr ? ids : "-") + ":" +
                      std::to_string(count) + ":" + (name != nullptr ? name : "-"));
        if (done) ++givenCompletions;
        StageCompletion counted = [this, done](int code) {
            ++ranCompletions;
            if (done) done(code);
        };
        QbOverEngine::onMergeTypeChanged(stage, ids, count, name, done ? counted : StageCompletion());
    }
    bool bothEngines = false;
    onair_test::EventLog switchLog;
    std::atomic<int> givenCompletions{0};
    std::atomic<int> ranCompletions{0};

    std::map<std::string, std::string> Published() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_mapPublishedStreams;
    }
};

// The client's IM callback: "text:<sender>:<text>".
class ChatLog : public TVelkanExIMCallback {
public:
    void onTextMessage(const IMSender* sender, const char* text) override {
        log.Add(std::string("text:") + sender->userId + ":" + text);
    }
    void onCustomMessage(const IMSender*, const IMCustomMsg*) override {}
    void onGroupReportMessage(int, const char*, int) override {}
    void onGroupTipsMessage(const char*, int, int) override {}
    onair_test::EventLog log;
};

class QbMergeFixture : public onair_test::SdkHubFixture<MergeQb> {
protected:
    void SetUp() override {
        VKLIVE_COMMON::Settings().SetInt(kWaitKey, static_cast<int64_t>(kWaitMs));
        harness.StartEngine();
        CVKLiveTestAccess::Proxy(*harness.engine).setCallback(harness.engine.get());
        onair_test::QbOverEngine::NextEngine() = harness.engine.get();
        SdkHubFixture::SetUp();
    }
    void TearDown() override {
        if (harness.engine) CVKLiveTestAccess::StopMergeWorker(*harness.engine);
        vendor.reset();
        SdkHubFixture::TearDown();
        onair_test::QbOverEngine::NextEngine() = nullptr;
        harness.StopEngine();
        onair_test::ClearStoreStreams();
        business->reset();
        VKLIVE_COMMON::Settings().Remove(kWaitKey);
    }
    void BeforeInit() override {
        engine_->SetDevices(4, {Device("dshow:cam#3A1", 4)});
        engine_->SetDevices(1, {Device("wasapi:mic1", 1)});
        engine_->SetDevices(8, {Device("screen1", 8)});
        // The media file has a picture and a sound.
        LocalVideoInfo picture;
        picture.width = 640;
        picture.height = 360;
        picture.fpsNum = 25;
        picture.fpsDen = 1;
        engine_->SetVideoInfo(static_cast<int>(VelkanLiveInternal::PushTypeOf(0x40)), picture);
        engine_->SetAudioInfo(static_cast<int>(VelkanLiveInternal::PushTypeOf(0x80)), LocalAudioInfo{});
        Reply(kApplyPath, kPushStream);
        Reply(kStartPushPath, R"({"code":"0","msg":"push stream succ","data":{}})");
        Reply(kStopPushPath, kOk);
        Reply(kRoomStatusPath, R"({"code":"0","data":{"direction":1,"pushStreams":[],"pullStreams":[]}})");
        sdk_->SetIMCallback(&chat);
    }
    void AfterInit() override {
        std::vector<DeviceInfo> list(150);
        for (int type : {1, 4, 8}) {
            int count = 150;
            ASSERT_EQ(0, sdk_->getDeviceList(type, list.data(), &count));
        }
        VKLIVE::IVKLive& live = *harness.engine;
        (void)live;
        // The room engine as its init and the room entry leave it: the worker runs, the room is known, the vendor
        // lists the same devices under the same ids, and the vendor room is entered.
        business->setEnv(1);
        business->reset();
        CVKLiveTestAccess::StartMergeWorker(*harness.engine);
        CVKLiveTestAccess::SetRoomIds(*harness.engine, kRoom, kSelf, kSelf);
        CVKLiveTestAccess::SetInMergeRoom(*harness.engine, true);
        harness.api->SetDevices(1, {onair_test::RoomEngineHarness::Item(1, "mic1")});
        harness.api->SetDevices(2, {onair_test::RoomEngineHarness::Item(2, "spk1")});
        harness.api->SetDevices(4, {onair_test::RoomEngineHarness::Item(4, "cam:1")});
        harness.api->SetDevices(8, {onair_test::RoomEngineHarness::Item(8, "screen1")});
        harness.api->SetDevices(16, {onair_test::RoomEngineHarness::Item(16, "w1")});
        // Every vendor answer comes on the one vendor thread.
        vendor = std::make_unique<onair_test::OneThread>();
        AnswerDevice("openCamera", [](VKLIVE_COMMON::CVKLive& e, const char* id) { e.onOpenCamera(id, 0); });
        AnswerDevice("openMic", [](VKLIVE_COMMON::CVKLive& e, const char* id) { e.onOpenMic(id, 0); });
        harness.api->OnCall("startPublish", [this](const onair_test::RecordingMergeApi::Call& call) {
            ++publishes;
            if (holdPublish.load()) {
                std::lock_guard<std::mutex> lock(mutex);
                heldPublish = call.args[1];
                return;
            }
            vendor->Post([this, id = call.args[1]] { harness.engine->onStartPublish(id.c_str(), "msid", 0); });
        });
    }
    void AnswerDevice(const std::string& op, void (*raise)(VKLIVE_COMMON::CVKLive&, const char*)) {
        harness.api->OnCall(op, [this, raise](const onair_test::RecordingMergeApi::Call& call) {
            vendor->Post([this, raise, id = call.args[0]] { raise(*harness.engine, id.c_str()); });
        });
    }
    // In room R1 as its anchor, pushing the camera and the microphone on the core road; the records cleared.
    void Enter() {
        Reply(kEnterPath, EnterReply());
        Reply(kEnterAnchorPath, EnterReply());
        Outcome entered;
        sdk_->entryRoom(kRoom, 1, 1, 0, kSelf, "phone", "c1", "company", "subject", entered.Fn());
        ASSERT_TRUE(entered.Wait());
        Settle();
        ASSERT_EQ(0, entered.Calls().at(0).first);
    }
    std::string PushCameraAndMic() {
        Enter();
        EXPECT_EQ(0, sdk_->openCamera("cam:1", 0));
        EXPECT_EQ(0, sdk_->openMic("mic1"));
        Outcome pushed;
        char key[64] = {};
        sdk_->startPushStream("cam:1;mic1", 2, key, pushed.Fn());
        EXPECT_TRUE(pushed.Wait());
        Settle();
        EXPECT_EQ(0, pushed.Calls().at(0).first) << pushed.Calls().at(0).second;
        EXPECT_EQ(Strings{"s60"}, Pushers());
        events_.Take();
        avcore::AvCoreHub::Instance().ClearCalls();
        harness.api->ClearCalls();
        server.ClearRequests();
        return key;
    }
    std::shared_ptr<im::ImPeer> Peer(const std::string& identifier) {
        auto it = peers.find(identifier);
        if (it != peers.end()) return it->second;
        auto peer = GroupPeer(identifier, kGroup);
        peers[identifier] = peer;
        return peer;
    }
    void Command(const std::string& from, const char* json) {
        Peer(from)->SendCustom(2, kGroup, json, kLiveCmdDesc);
        Settle();
    }
    // Waits (real time) until the room events hold `event`; the events so far are added to `seen`.
    bool WaitEvent(const std::string& event) {
        return Eventually([&] {
            for (std::string& e : events_.Take()) seen.push_back(std::move(e));
            return std::find(seen.begin(), seen.end(), event) != seen.end();
        });
    }
    // The events once the merge-switch worker is idle (a marker change queued behind the one under test ran).
    Strings EventsWhenIdle() {
        std::atomic<bool> ran{false};
        EXPECT_TRUE(
            harness.engine->postMergeSwitch([&ran](VKLIVE_COMMON::MergeSwitchWorker&, uint64_t) { ran.store(true); }));
        EXPECT_TRUE(Eventually([&] { return ran.load(); }));
        Settle();
        for (std::string& e : events_.Take()) seen.push_back(std::move(e));
        return seen;
    }
    Strings Pushers() {
        std::lock_guard<std::mutex> lock(sdk_->m_pusherListLock);
        return sdk_->m_pusherList;
    }
    // Whether the core engine holds the device (by its engine id) open.
    bool CoreOpen(const std::string& engineId) {
        std::lock_guard<std::mutex> lock(sdk_->m_vtSDInfoListLock);
        for (const auto& link : sdk_->m_vtSDInfoList) {
            if (link->device != nullptr && link->device->identifier == engineId) {
                return VelkanLiveInternal::isOpened(link->device.get());
            }
        }
        return false;
    }
    Strings VendorCalls(const std::string& name) {
        Strings out;
        for (const auto& call : harness.api->CallsOf(name)) {
            std::string text;
            for (const std::string& arg : call.args) text += (text.empty() ? "" : "|") + arg;
            out.push_back(text);
        }
        return out;
    }

    onair_test::RoomEngineHarness harness;
    VKLIVE_INTER::LiveRequest* business = VKLIVE_INTER::LiveRequest::getInstance();
    std::unique_ptr<onair_test::OneThread> vendor;
    std::map<std::string, std::shared_ptr<im::ImPeer>> peers;
    ChatLog chat;
    Strings seen;
    std::mutex mutex;
    std::string heldPublish;
    std::atomic<bool> holdPublish{false};
    std::atomic<int> publishes{0};
};

// ---- The move of the push

}  // namespace qbmerge
}  // namespace onair_test
