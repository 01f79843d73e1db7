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
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libonair/libVKLive_qb/QbMergeFixture.h"

namespace {

using namespace onair_test::qbmerge;
using namespace onair_test::backend;
using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::Outcome;

class CVKLiveQbMergeServerTest : public QbMergeFixture {};

// The client's switch events with no lock of the SDK object held: each calls back into the object, and another
// thread finds the object's switch guard free meanwhile.
class ReenteringEvents : public onair_test::RecordingRoomEvent {
public:
    explicit ReenteringEvents(MergeQb& sdk) : sdk_(sdk) {}
    void OnMergeSwitchStart() override {
        Add(std::string("mergeStart:") + (GuardFree() ? "free" : "held") + ":" +
            std::to_string(sdk_.GetPushBandwidth(nullptr) >= -1));
    }
    void OnMergeSwitch(int ok) override {
        Add("merge:" + std::to_string(ok) + ":" + (GuardFree() ? "free" : "held") + ":" +
            std::to_string(sdk_.getSdkState() != 0));
    }

private:
    bool GuardFree() {
        bool free = false;
        std::thread other([&] {
            std::unique_lock<std::mutex> lock(sdk_.m_switchGuard->mutex, std::try_to_lock);
            free = lock.owns_lock();
        });
        other.join();
        return free;
    }
    MergeQb& sdk_;
};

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

TEST_F(CVKLiveQbMergeServerTest, TheClientsSwitchEventsComeWithNoLockHeldAndMayCallBackIn) {
    const std::string key = PushCameraAndMic();
    ReenteringEvents events(*sdk_);
    sdk_->SetLiveRoomEventCallback(&events);
    Command(kAdmin, kToVendor);
    ASSERT_TRUE(Eventually([&] {
        const auto seen = events.Take();
        for (const std::string& e : seen) this->seen.push_back(e);
        return std::find_if(this->seen.begin(), this->seen.end(),
                            [](const std::string& e) { return e.rfind("merge:", 0) == 0; }) != this->seen.end();
    }));
    sdk_->SetLiveRoomEventCallback(&events_);
    EXPECT_EQ((Strings{"mergeStart:free:1", "update:2:R1:s-u2", "merge:1:free:1"}), this->seen);
    (void)key;
}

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

TEST_F(CVKLiveQbMergeServerTest, PushThatIsStoppingAlreadyIsNotMovedAndTheClientHearsZero) {
    const std::string key = PushCameraAndMic();
    {
        std::lock_guard<std::mutex> lock(sdk_->m_mapStopStreamByKeyLock);
        sdk_->m_mapStopStreamByKey[key] = true;
    }
    LogCapture log;
    Command(kAdmin, kToVendor);
    EXPECT_EQ((Strings{"mergeStart", "update:2:R1:s-u2", "merge:0"}), EventsWhenIdle());
    EXPECT_TRUE(log.Contains("PushingStreams has stopped"));
    EXPECT_TRUE(avcore::AvCoreHub::Instance().CallsOf("StopPublish").empty());
    EXPECT_FALSE(sdk_->vendorSelected());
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
