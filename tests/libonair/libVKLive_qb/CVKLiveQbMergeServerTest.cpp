// The SDK object's merge change while the core road holds the IM receiver, over both engines: the core engine
// initialised for real in a meeting room against the loopback back end and the IM and core-library hubs, and the room
// engine over the scripted vendor, whose every answer comes on one thread of its own. Live commands 300 and 301 from
// `administrator` (and a guest's, which change nothing): the move of the camera and microphone push to the vendor
// under its old key, the refusals, the failed stop, the kinds that are not moved, the limit of the republish wait and
// uninit during a switch.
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

namespace {

using namespace onair_test::backend;
using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::Outcome;
using Calls = onair_test::SdkCalls;
using Strings = std::vector<std::string>;

constexpr char kRoom[] = "R1";
constexpr char kGroup[] = "biz_R1";
constexpr char kAdmin[] = "administrator";
constexpr char kGuest[] = "biz_guest";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
constexpr char kPushStream[] = R"({"code":"0","msg":"granted","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s60","streamType":2001,"streamName":"s60","streamId":60}],"pullStreams":[]}})";
constexpr char kToVendor[] = R"({"cmd":300,"vs":1,"ts":7,"spf":0,"tpf":2})";
constexpr char kPlayersToVendor[] = R"({"cmd":301,"vs":1,"ts":8,"spf":0,"tpf":2})";
constexpr char kLogSend[] = R"({"cmd":9993,"vs":1})";
constexpr char kWaitKey[] = "vksdk.room.mergeSwitchWaitMs";
constexpr uint64_t kWaitMs = 5000;

// Room 77 of anchor u1, a meeting room (the core road) that plays the stream of user u2.
std::string EnterReply() {
    return R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,"meeting":1,"multiPush":0,)"
           R"("roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,)"
           R"("pullStreams":[{"uid":"u2","mid":"u1","sn":"s-u2","sid":5,"st":2001,"ss":1,"di_v2":1}]}})";
}

// The SDK object over the test's room engine; init, uninit and room entry are the core engine's alone (the room
// engine is set up by the test as its init and entry would leave it).
class MergeQb : public onair_test::QbOverEngine {
public:
    using VelkanLiveSDKImpl::m_logFile;
    using VelkanLiveSDKImpl::m_mapStopStreamByKey;
    using VelkanLiveSDKImpl::m_mapStopStreamByKeyLock;
    using VelkanLiveSDKImpl::m_pusherList;
    using VelkanLiveSDKImpl::m_pusherListLock;
    using VelkanLiveSDKImpl::m_vtSDInfoList;
    using VelkanLiveSDKImpl::m_vtSDInfoListLock;

    int initSdk(const char* appId, const char* userId, const char* token, const char* account,
                SdkCompletion done) override {
        return VelkanLiveSDKImpl::initSdk(appId, userId, token, account, std::move(done));
    }
    int unInitSdk(SdkCompletion done) override { return VelkanLiveSDKImpl::unInitSdk(std::move(done)); }
    int entryRoom(const char* roomId, int type, int flag, int needRecord, const char* userId, const char* phone,
                  const char* companyId, const char* companyName, const char* liveSubject,
                  SdkCompletion done) override {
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

class CVKLiveQbMergeServerTest : public onair_test::SdkHubFixture<MergeQb> {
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

TEST_F(CVKLiveQbMergeServerTest, CameraAndMicrophonePushMovesToTheVendorUnderItsOldKey) {
    const std::string key = PushCameraAndMic();
    ASSERT_FALSE(sdk_->vendorSelected());
    // The republish is held so that a chat message can arrive while the switch runs.
    holdPublish = true;
    Command(kAdmin, kToVendor);
    ASSERT_TRUE(Eventually([&] { return publishes.load() == 1; }));
    Peer("biz_u2")->SendText(2, kGroup, "hello during the switch");
    Settle();
    EXPECT_TRUE(Eventually([&] { return chat.log.Count() == 1; }));
    EXPECT_EQ(Strings{"text:u2:hello during the switch"}, chat.log.Events());
    std::string held;
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = heldPublish;
    }
    vendor->Post([this, held] { harness.engine->onStartPublish(held.c_str(), "msid", 0); });

    ASSERT_TRUE(WaitEvent("merge:1"));
    const Strings events = EventsWhenIdle();
    // Entry 11 first, the played stream removed, the result last.
    EXPECT_EQ((Strings{"mergeStart", "update:2:R1:s-u2", "merge:1"}), events);
    EXPECT_EQ(1u, avcore::AvCoreHub::Instance().CallsOf("StopPublish").size());
    EXPECT_TRUE(Pushers().empty());
    EXPECT_FALSE(CoreOpen("dshow:cam#3A1"));
    EXPECT_FALSE(CoreOpen("wasapi:mic1"));
    EXPECT_TRUE(sdk_->vendorSelected());
    EXPECT_EQ(Strings{"cam:1|0"}, VendorCalls("openCamera"));
    EXPECT_EQ(Strings{"mic1"}, VendorCalls("openMic"));
    const auto starts = harness.api->CallsOf("startPublish");
    ASSERT_EQ(1u, starts.size());
    EXPECT_NE(std::string::npos, starts[0].args[0].find("cam:1"));
    EXPECT_NE(std::string::npos, starts[0].args[0].find("mic1"));
    EXPECT_EQ((std::map<std::string, std::string>{{key, key}}), sdk_->Published());
    EXPECT_EQ(key, CVKLiveTestAccess::KeyOfKinds(*harness.engine, 1 | 4));
}

void MediaStatus(int, const char*, void*) {}
void MediaFrames(VideoFrame*, void*, void*) {}
int mediaStatusUser = 0;
int mediaFrameUser = 0;

TEST_F(CVKLiveQbMergeServerTest, PushesMoveToTheVendorAndBackWithEveryDeviceReopenedOnTheOtherRoad) {
    const std::string cameraKey = PushCameraAndMic();
    // The vendor's republish, the media file's vendor push, then the core road's two merge-switch pushes.
    auto push = [](int id) {
        const std::string n = std::to_string(id);
        return vktest::ServerReply::Text(R"({"code":"0","msg":"granted","data":{"direction":1,"encrypt":0,)"
                                         R"("pushStreams":[{"url":"rtmp://push/app/s)" +
                                             n + R"(","streamType":2001,"streamName":"s)" + n + R"(","streamId":)" + n +
                                             R"(}],"pullStreams":[]}})",
                                         200, "application/json");
    };
    server.RouteSequence("POST", kApplyPath, {push(60), push(61), push(62), push(63)});
    CVKLiveTestAccess::SetRoom(*harness.engine, 1, 1, 0, 77);
    CVKLiveTestAccess::SetSwitchSdk(*harness.engine, sdk_.get());
    AnswerDevice("openMediaFile", [](VKLIVE_COMMON::CVKLive& e, const char* id) { e.onOpenMediaFile(id, 0); });
    AnswerDevice("closeCamera", [](VKLIVE_COMMON::CVKLive& e, const char* id) { e.onCloseCamera(id, 0); });
    AnswerDevice("closeMic", [](VKLIVE_COMMON::CVKLive& e, const char* id) { e.onCloseMic(id, 0); });
    AnswerDevice("closeMediaFile", [](VKLIVE_COMMON::CVKLive& e, const char* id) { e.onCloseMediaFile(id, 0); });
    // The vendor's stops are answered on its thread; the first one waits for the test.
    std::atomic<bool> holdStop{true};
    std::string heldStop;
    harness.api->OnCall("stopPublish", [&](const onair_test::RecordingMergeApi::Call& call) {
        if (holdStop.exchange(false)) {
            std::lock_guard<std::mutex> lock(mutex);
            heldStop = call.args[0];
            return;
        }
        vendor->Post([this, id = call.args[0]] { harness.engine->onStopPublish(id.c_str(), 0); });
    });
    harness.api->ScriptResult("getMediaPos", 42);

    // To the vendor; a chat message reaches the client while the republish waits.
    holdPublish = true;
    Command(kAdmin, kToVendor);
    ASSERT_TRUE(Eventually([&] { return publishes.load() == 1; }));
    Peer("biz_u2")->SendText(2, kGroup, "first switch");
    EXPECT_TRUE(Eventually([&] { return chat.log.Count() == 1; }));
    holdPublish = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        vendor->Post([this, held = heldPublish] { harness.engine->onStartPublish(held.c_str(), "msid", 0); });
    }
    ASSERT_TRUE(WaitEvent("merge:1"));
    ASSERT_TRUE(sdk_->vendorSelected());

    // On the vendor road the media file is shared, with its callbacks, and pushed as a second stream.
    ASSERT_EQ(0, sdk_->setMediaFileVideoFrameCallBack("movie.mp4", MediaFrames, &mediaFrameUser));
    ASSERT_EQ(0, sdk_->ShareMediaFile("movie.mp4", false, MediaStatus, &mediaStatusUser));
    Outcome mediaPushed;
    char mediaKey[64] = {};
    sdk_->startPushStream("movie.mp4", 1, mediaKey, mediaPushed.Fn());
    ASSERT_TRUE(mediaPushed.Wait());
    ASSERT_EQ(0, mediaPushed.Calls().at(0).first) << mediaPushed.Calls().at(0).second;
    Settle();
    avcore::AvCoreHub::Instance().ClearCalls();
    harness.api->ClearCalls();
    sdk_->switchLog.Clear();
    seen.clear();
    events_.Take();

    // Back to the core road, with a chat message while the second republish is held.
    Command(kAdmin, R"({"cmd":300,"vs":1,"ts":9,"spf":2,"tpf":0})");
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !heldStop.empty();
    }));
    Peer("biz_u2")->SendText(2, kGroup, "second switch");
    EXPECT_TRUE(Eventually([&] { return chat.log.Count() == 2; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        vendor->Post([this, id = heldStop] { harness.engine->onStopPublish(id.c_str(), 0); });
    }
    ASSERT_TRUE(Eventually([&] {
        for (const std::string& e : sdk_->switchLog.Events()) {
            if (e.rfind("result:", 0) == 0) return true;
        }
        return false;
    }));
    const Strings log = sdk_->switchLog.Events();
    EXPECT_EQ(
        (Strings{"start", "stage:2:-:1:" + cameraKey, "stage:2:-:1:" + std::string(mediaKey), "stage:1:-:0:-",
                 "stage:3:mic1;cam:1:2:" + cameraKey, "stage:3:movie.mp4:2:" + std::string(mediaKey), "result:1"}),
        log);
    EXPECT_EQ(sdk_->givenCompletions.load(), sdk_->ranCompletions.load());
    EXPECT_FALSE(sdk_->vendorSelected());
    EXPECT_EQ((Strings{"mic1", "cam:1|0", "movie.mp4"}), [&] {
        Strings closes;
        for (const auto& call : harness.api->Calls()) {
            if (call.name == "closeMic" || call.name == "closeCamera" || call.name == "closeMediaFile") {
                closes.push_back(call.name == "closeCamera" ? call.args[0] + "|0" : call.args[0]);
            }
        }
        return closes;
    }());
    EXPECT_TRUE(CoreOpen("dshow:cam#3A1"));
    EXPECT_TRUE(CoreOpen("wasapi:mic1"));
    EXPECT_TRUE(CoreOpen("movie.mp4"));
    EXPECT_EQ(2u, avcore::AvCoreHub::Instance().CallsOf("StartPublishExternal").size());
    EXPECT_EQ(2u, Pushers().size());
    // The media file reopened with the client's callbacks at the position it had on the vendor road.
    const auto opens = engine_->CallsTo("openMediaFile");
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ("movie.mp4", opens.back().args.at(0));
    char user[32];
    std::snprintf(user, sizeof user, "%p", static_cast<void*>(&mediaStatusUser));
    EXPECT_EQ(user, opens.back().args.at(3));
    const auto seeks = engine_->CallsTo("seekMediaFile");
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(Strings{"42"}, seeks.back().args);
    EXPECT_EQ((Strings{"text:u2:first switch", "text:u2:second switch"}), chat.log.Events());
}

TEST_F(CVKLiveQbMergeServerTest, WithheldRepublishEndsAfterTheLimitAndItsLateAnswerChangesNothing) {
    PushCameraAndMic();
    holdPublish = true;
    Command(kAdmin, kToVendor);
    ASSERT_TRUE(Eventually([&] { return publishes.load() == 1; }));
    EXPECT_TRUE(AdvanceUntil([&] {
        for (std::string& e : events_.Take()) seen.push_back(std::move(e));
        return std::find(seen.begin(), seen.end(), "merge:0") != seen.end();
    }));
    std::string held;
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = heldPublish;
    }
    vendor->Post([this, held] { harness.engine->onStartPublish(held.c_str(), "msid", 0); });
    EXPECT_TRUE(Eventually([&] { return !sdk_->Published().empty(); }));  // the stream is on air after all
    EXPECT_EQ((Strings{"mergeStart", "update:2:R1:s-u2", "merge:0"}), EventsWhenIdle());
}

TEST_F(CVKLiveQbMergeServerTest, FailedCoreStopKeepsTheCoreRoad) {
    PushCameraAndMic();
    avcore::AvCoreHub::Instance().ScriptReturn("StopPublish", -1);
    LogCapture log;
    Command(kAdmin, kToVendor);
    ASSERT_TRUE(WaitEvent("merge:0"));
    EXPECT_EQ((Strings{"mergeStart", "update:2:R1:s-u2", "merge:0"}), EventsWhenIdle());
    EXPECT_TRUE(log.Contains("swift merge stoppushstream failed"));
    EXPECT_FALSE(sdk_->vendorSelected());
    EXPECT_TRUE(harness.api->CallsOf("openCamera").empty());
    EXPECT_TRUE(harness.api->CallsOf("startPublish").empty());
}

TEST_F(CVKLiveQbMergeServerTest, DeviceKindsThatAreNotMovedEndTheSwitchWithZero) {
    PushCameraAndMic();
    // A screen linked to the pushed stream: it is closed with the stream but not reopened on the vendor road.
    {
        std::lock_guard<std::mutex> lock(sdk_->m_vtSDInfoListLock);
        std::shared_ptr<StreamInfoEx> stream;
        for (const auto& link : sdk_->m_vtSDInfoList) {
            if (link->stream != nullptr) stream = link->stream;
        }
        ASSERT_NE(nullptr, stream);
        auto device = std::make_shared<DeviceInfoEx>();
        VelkanLiveInternal::makeIds(device.get(), "screen1");
        device->kindBits = 0x10;
        auto link = std::make_shared<StreamDeviceInfo>();
        VelkanLiveInternal::setLinkDevice(link, device);
        link->stream = stream;
        sdk_->m_vtSDInfoList.push_back(link);
    }
    LogCapture log;
    Command(kAdmin, kToVendor);
    ASSERT_TRUE(WaitEvent("merge:0"));
    EXPECT_EQ((Strings{"mergeStart", "update:2:R1:s-u2", "merge:0"}), EventsWhenIdle());
    EXPECT_TRUE(log.Contains("swift merge device 'screen1' kind:0x10 is not reopened on the vendor road"));
    // The devices that move still move and the stream is published.
    EXPECT_TRUE(sdk_->vendorSelected());
    EXPECT_EQ(1u, harness.api->CallsOf("startPublish").size());
}

// ---- Changes that move no push

TEST_F(CVKLiveQbMergeServerTest, TwoRunningCoreStreamsOnlyLog) {
    PushCameraAndMic();
    {
        std::lock_guard<std::mutex> lock(sdk_->m_pusherListLock);
        sdk_->m_pusherList.push_back("s61");
    }
    {
        auto stream = std::make_shared<StreamInfoEx>();
        stream->streamName = "s61";
        stream->streamKey = "k61";
        auto link = std::make_shared<StreamDeviceInfo>();
        link->stream = stream;
        std::lock_guard<std::mutex> lock(sdk_->m_vtSDInfoListLock);
        sdk_->m_vtSDInfoList.push_back(link);
    }
    LogCapture log;
    Command(kAdmin, kToVendor);
    EXPECT_TRUE(EventsWhenIdle().empty());
    EXPECT_TRUE(log.Contains("more than 1 stream"));
    EXPECT_TRUE(avcore::AvCoreHub::Instance().CallsOf("StopPublish").empty());
    EXPECT_FALSE(sdk_->vendorSelected());
    std::lock_guard<std::mutex> lock(sdk_->m_pusherListLock);
    sdk_->m_pusherList.pop_back();
}

TEST_F(CVKLiveQbMergeServerTest, ChangesWithoutAPushStopThePlaysAndOnlyThePlayersChangeTheRoad) {
    Enter();
    events_.Take();
    harness.api->ClearCalls();
    server.ClearRequests();

    // 300 while nothing is pushed: the lists refreshed on the core road, the plays removed, the road kept.
    Command(kAdmin, kToVendor);
    EXPECT_EQ((Strings{"update:2:R1:s-u2"}), EventsWhenIdle());
    EXPECT_FALSE(sdk_->vendorSelected());
    EXPECT_TRUE(harness.api->CallsOf("getDeviceList").empty());
    EXPECT_TRUE(server.RequestsTo(kRoomStatusPath).empty());

    // 301: the plays removed first, then the vendor selected, the room's streams asked and the lists refreshed there.
    seen.clear();
    Command(kAdmin, kPlayersToVendor);
    EXPECT_EQ((Strings{"update:2:R1:s-u2"}), EventsWhenIdle());
    EXPECT_TRUE(sdk_->vendorSelected());
    EXPECT_TRUE(Eventually([&] { return !server.RequestsTo(kRoomStatusPath).empty(); }));
    EXPECT_FALSE(harness.api->CallsOf("getDeviceList").empty());
}

TEST_F(CVKLiveQbMergeServerTest, GuestCommandsChangeNothing) {
    PushCameraAndMic();
    LogCapture log;
    for (const char* json : {kToVendor, kPlayersToVendor, kLogSend}) Command(kGuest, json);
    EXPECT_TRUE(EventsWhenIdle().empty());
    EXPECT_FALSE(sdk_->vendorSelected());
    EXPECT_EQ(Strings{"s60"}, Pushers());
    EXPECT_TRUE(avcore::AvCoreHub::Instance().CallsOf("StopPublish").empty());
    EXPECT_FALSE(log.Contains("sdk::signal merge type"));
}

TEST_F(CVKLiveQbMergeServerTest, ExceptionLogCommandUploadsTheLogsWithTheCurrentOne) {
    AnalyticsConfig analytics;
    analytics.uploadUrl = Url("/up");
    lr->setAnalyticsConfig(analytics);
    Reply("/up/upload/uploadLogDirect.do", kOk);
    Enter();
    ASSERT_TRUE(sdk_->m_logFile.installed());
    const std::string current = sdk_->m_logFile.currentName();
    Command(kGuest, kLogSend);
    onair_test::Waiter::WaitRequestsEnded();
    EXPECT_TRUE(server.RequestsTo("/up/upload/uploadLogDirect.do").empty());
    Command(kAdmin, kLogSend);
    onair_test::Waiter::WaitRequestsEnded();
    Strings sent;
    for (const auto& request : server.RequestsTo("/up/upload/uploadLogDirect.do"))
        sent.push_back(request.Header("file"));
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), current));
}

// ---- Uninit during a switch

TEST_F(CVKLiveQbMergeServerTest, StoppingTheWorkerDuringASwitchEndsItWithZero) {
    PushCameraAndMic();
    holdPublish = true;
    Command(kAdmin, kToVendor);
    ASSERT_TRUE(Eventually([&] { return publishes.load() == 1; }));
    CVKLiveTestAccess::StopMergeWorker(*harness.engine);
    for (std::string& e : events_.Take()) seen.push_back(std::move(e));
    EXPECT_EQ((Strings{"mergeStart", "update:2:R1:s-u2", "merge:0"}), seen);
    // A change after the stop is dropped.
    Command(kAdmin, kToVendor);
    EXPECT_TRUE(events_.Take().empty());
}

}  // namespace
