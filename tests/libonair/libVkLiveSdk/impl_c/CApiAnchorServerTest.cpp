// The process's SDK object driven only through the C functions, as a C program would: created, its callbacks set,
// initialised against the loopback live back end, in a meeting room as its anchor with camera and microphone open,
// pushing to a viewer that is a peer of the core-library hub, stopped, out of the room, uninitialised and destroyed.
// One party per process: this runs in a program of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avcore/AvCoreHub.h"
#include "avcore/AvCorePeer.h"
#include "im/ImHub.h"
#include "libVkLiveSdk/impl_c/VklApi.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"
#include "libonair/LiveBackEndPaths.h"
#include "libonair/LiveRequestTestSupport.h"
#include "libonair/LiveServerFixture.h"
#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkServerSupport.h"
#include "livecontrol/LiveControl.h"
#include "player/PlayerControls.h"
#include "support/TempDir.h"
#include "win/Clock.h"
#include "zego/ZegoHub.h"

namespace {

using namespace onair_test::backend;
using NS_VelkanliveSdk::DeviceInfo;

// The stop-push, leave and leave-anchor paths share this reply: success with nothing in data.
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
constexpr char kEnter[] = R"({"code":"0","msg":"ok","data":{"masterId":"u1","di_v2":1,"mix":0,"meeting":1,
    "multiPush":0,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,"pullStreams":[],"config":{}}})";
// The reply to an apply request from SetUp on; the test swaps it for kPushStream before it starts
// pushing.
constexpr char kEntryStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55}],"pullStreams":[]}})";
// Stream 60 is the one the viewer plays and the one its received frames must carry. The single
// pullStreams entry is what the stream callback reports as "viewer/s-viewer".
constexpr char kPushStream[] = R"({"code":"0","msg":"granted","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s60","streamType":2001,"streamName":"s60","streamId":60}],"pullStreams":[
    {"uid":"viewer","mid":"u1","sn":"s-viewer","sid":8,"st":2001,"ss":1,"di_v2":1}]}})";

// What the C callbacks received, as text.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
    // Hands out a copy, so callers can go through it while callbacks keep adding lines.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    // Matches a whole line at any position. It must not take the mutex itself, because Lines()
    // locks it and a std::mutex cannot be locked twice by one thread.
    bool Has(const std::string& line) {
        for (const auto& l : Lines()) {
            if (l == line) return true;
        }
        return false;
    }
};

// The userData is the Seen given to the setter. Event 1 with code 0 becomes "sdk:1:0"; the text is
// dropped.
void OnSdkEvent(int event, int code, const char*, void* userData) {
    static_cast<Seen*>(userData)->Add("sdk:" + std::to_string(event) + ":" + std::to_string(code));
}
void OnRoomEvent(const char* roomId, int event, int value, const char*, void* userData) {
    static_cast<Seen*>(userData)->Add("room:" + std::string(roomId) + ":" + std::to_string(event) + ":" +
                                      std::to_string(value));
}
// Adds one ":user/stream" part per stream, so type 1 in R1 with one stream gives
// "streams:R1:1:viewer/s-viewer", and a count of 0 ends after the type.
void OnStreams(const char* roomId, int type, VKL_StreamInfo* array, int count, void* userData) {
    std::string line = "streams:" + std::string(roomId) + ":" + std::to_string(type);
    for (int i = 0; i < count; ++i) line += ":" + std::string(array[i].userId) + "/" + array[i].streamId;
    static_cast<Seen*>(userData)->Add(line);
}
// Action 0 reports a started push and action 1 a stopped one, so a clean start of key K reads
// "push:K:0:0".
void OnPush(const char* stream, int action, int code, const char*, void* userData) {
    static_cast<Seen*>(userData)->Add("push:" + std::string(stream) + ":" + std::to_string(action) + ":" +
                                      std::to_string(code));
}

// The hubs, the IM manager and the player controls are process-wide singletons, so SetUp resets
// them before it installs a recording engine and the server's replies. The test then moves the
// manual clock itself through AdvanceUntil, which calls Settle to let outstanding work finish
// between steps.
class CApiAnchorServerTest : public onair_test::LiveServerFixture {
protected:
    void SetUp() override {
        LiveServerFixture::SetUp();
        avcore::AvCoreHub::Instance().Reset();
        im::ImHub::Instance().Reset();
        zego::ZegoHub::Instance().Reset();
        playersdk::PlayerControls::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        engine_ = std::make_shared<onair_test::RecordingLiveControl>();
        // The engine's ids differ from those the C functions take: "cam:1" is "dshow:cam#3A1"
        // here, with the colon written as # and its hex code 3A, and "mic1" is "wasapi:mic1". The
        // types 4 and 1 are the ones the test lists by.
        engine_->SetDevices(4, {Device("dshow:cam#3A1", 4)});
        engine_->SetDevices(1, {Device("wasapi:mic1", 1)});
        engine_->SetConnectionCode(0);
        NS_VelkanliveSdk::SetLiveControl(engine_);
        Reply(kLargePath, R"({"code":"0","data":{"largeLive":0,"enableAAC":1}})");
        Reply(kConfigPath, R"({"code":"0","data":{"config":{"superDefinition":{"fps1":"25"}}}})");
        Reply(kAnalyticsPath, R"({"code":"0","data":{"isUploadFile":0,"isUpload2":0}})");
        // Unlike the other replies set here, this one carries its code as a number, not as text.
        server.Route(
            "POST", kIpPath,
            vktest::ServerReply::Text(R"({"code":0,"data":{"ip":"203.0.113.5","isp":"cm"}})", 200, "application/json"));
        // Both enter paths give the same room, so the test does not depend on which of them the
        // entry asks.
        Reply(kEnterPath, kEnter);
        Reply(kEnterAnchorPath, kEnter);
        Reply(kApplyPath, kEntryStream);
        Reply(kStartPushPath, R"({"code":"0","msg":"push stream succ","data":{}})");
        Reply(kStopPushPath, kOk);
        Reply(kLeavePath, kOk);
        Reply(kLeaveAnchorPath, kOk);
        Reply(kRtcTokenPath, kRtcTokenReply);
    }
    void TearDown() override {
        // Work still running must end before the hubs are reset and the engine is detached below.
        Settle();
        avcore::AvCoreHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        im::ImHub::Instance().Reset();
        playersdk::PlayerControls::Instance().Reset();
        NS_VelkanliveSdk::SetLiveControl(nullptr);
        LiveServerFixture::TearDown();
    }
    // An id longer than the array is cut to its size less one instead of running over it.
    static DeviceInfo Device(const std::string& id, int type) {
        DeviceInfo info;
        std::strncpy(info.id, id.c_str(), sizeof(info.id) - 1);
        info.type = type;
        return info;
    }
    // The order follows the work: requests and entry threads feed the hubs, and draining the hubs
    // can start new requests or IM events, hence the second wait for requests and the second IM
    // drain.
    void Settle() {
        onair_test::Waiter::WaitRequestsEnded();
        // The cast is unchecked, so it relies on the manager's instance being a TXIM.
        static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000);
        im::ImHub::Instance().Drain();
        avcore::AvCoreHub::Instance().Drain();
        zego::ZegoHub::Instance().Drain();
        onair_test::Waiter::WaitRequestsEnded();
        engine_->Flush();
        im::ImHub::Instance().Drain();
    }
    // Moves the manual clock on, deadline by deadline, until `pred` holds.
    bool AdvanceUntil(const std::function<bool()>& pred) {
        // With at least 5 ms of real sleep a round, 4000 rounds give up after no less than 20
        // seconds.
        for (int i = 0; i < 4000; ++i) {
            Settle();
            if (pred()) return true;
            // Jumps exactly to the next deadline: at 1000 with one pending at 1500 it advances by
            // 500. With none pending the clock stands still and only real time passes.
            if (const std::optional<uint64_t> deadline = clock_->PendingDeadline()) {
                clock_->Advance(*deadline - clock_->NowMs());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The last round may have advanced the clock after its check, so the condition gets one
        // more look.
        return pred();
    }

    win::ScopedManualClock clock_;
    vktest::TempDir dir_;
    std::shared_ptr<onair_test::RecordingLiveControl> engine_;
};

TEST_F(CApiAnchorServerTest, AnchorPushesToAPeerViewerThroughTheCFunctionsOnly) {
    Seen seen;
    ASSERT_EQ(0, VKL_CreateInstance());
    VKL_SetLogPath(dir_.Path().c_str());
    // This setter drops its callback when there is no instance, so it has to follow
    // VKL_CreateInstance.
    VKL_SetSdkEventCallback(&OnSdkEvent, &seen);
    VKL_SetRoomEventCallback(&OnRoomEvent, &seen);
    VKL_SetRoomStreamUpdatedCallback(&OnStreams, &seen);
    VKL_SetPushStreamStatusCallback(&OnPush, &seen);

    VKL_InitInfo init{};
    std::strcpy(init.aId, "app1");
    std::strcpy(init.uId, "u1");
    const std::string token = onair_test::MakeInitToken(kTokenText);
    // Strictly less, because strcpy also writes the terminating zero.
    ASSERT_LT(token.size(), sizeof(init.key));
    std::strcpy(init.key, token.c_str());
    std::strcpy(init.acc, "acct");
    VKL_Init(&init);
    ASSERT_TRUE(AdvanceUntil([&] { return !seen.Lines().empty(); }));
    ASSERT_EQ((std::vector<std::string>{"sdk:1:0"}), seen.Lines());

    std::vector<VKL_DeviceInfo> list(150);
    int count = 0;
    // The count goes in as 0 and comes back as 1, so it is a result and not the capacity of the
    // list.
    ASSERT_EQ(0, VKL_GetDeviceList(4, list.data(), &count));
    ASSERT_EQ(1, count);
    ASSERT_EQ(0, VKL_GetDeviceList(1, list.data(), &count));
    ASSERT_EQ(1, count);

    // Zero-filled, so the fields not set below, and the 16 bytes after the record, read as zero.
    std::vector<char> block(sizeof(VKL_RoomInfo) + 16, '\0');
    auto* room = reinterpret_cast<VKL_RoomInfo*>(block.data());
    room->type = 1;
    room->flag = 1;
    std::strcpy(room->roomId, "R1");
    std::strcpy(room->userId, "u1");
    std::strcpy(room->phone, "phone");
    std::strcpy(room->companyId, "c1");
    std::strcpy(room->companyName, "company");
    std::strcpy(room->liveSubject, "subject");
    VKL_EnterLiveRoom(room);
    ASSERT_TRUE(AdvanceUntil([&] { return seen.Lines().size() >= 2; }));
    ASSERT_EQ("room:R1:1:0", seen.Lines()[1]);

    ASSERT_EQ(0, VKL_OpenCamera("cam:1", 1, 0));
    ASSERT_EQ(0, VKL_OpenMic("mic1", 1));
    auto viewer = avcore::AvCoreHub::Instance().AddPeer("viewer");
    ASSERT_EQ(0, viewer->Login("10.1.1.1:1935;", 77));
    ASSERT_EQ(0, viewer->Play(60));

    // Has to precede VKL_StartPushStream, whose apply request must be answered with stream 60.
    Reply(kApplyPath, kPushStream);
    char key[512] = {};
    VKL_StartPushStream("cam:1;mic1", 2, key);
    // The key is there as soon as the call returns, before the push completes; the later status
    // events and the stop go by it.
    ASSERT_NE('\0', key[0]);
    const std::string pushed = "push:" + std::string(key) + ":0:0";
    ASSERT_TRUE(AdvanceUntil([&] { return seen.Has(pushed); })) << ::testing::PrintToString(seen.Lines());
    // Not waited for: the stream update must already be recorded when the push reports success.
    EXPECT_TRUE(seen.Has("streams:R1:1:viewer/s-viewer")) << ::testing::PrintToString(seen.Lines());

    // The viewer plays the anchor's camera.
    std::vector<uint8_t> pixels(16 * 8 * 3 / 2, 0x80);
    NS_VelkanliveSdk::VideoFrame video;
    video.format = 1;
    video.width = 16;
    video.height = 8;
    video.sourceKind = 1;
    video.size = static_cast<int32_t>(pixels.size());
    // The frame only points at pixels, which must stay alive while frames are delivered. Its size
    // is 16 x 8 x 3 / 2 = 192 bytes.
    video.data = pixels.data();
    // Frames enter under the engine's device id, not the "cam:1" the C functions use.
    for (int i = 0; i < 3; ++i) engine_->DeliverVideoFrame("dshow:cam#3A1", video);
    ASSERT_TRUE(AdvanceUntil([&] { return viewer->ReceivedOf(avcore::Delivery::Kind::kVideo).size() >= 3; }));
    EXPECT_EQ(60u, viewer->ReceivedOf(avcore::Delivery::Kind::kVideo)[0].stream);

    VKL_StopPushStream(key);
    const std::string stopped = "push:" + std::string(key) + ":1:0";
    ASSERT_TRUE(AdvanceUntil([&] { return seen.Has(stopped); })) << ::testing::PrintToString(seen.Lines());
    EXPECT_EQ(0, VKL_CloseCamera("cam:1"));
    EXPECT_EQ(0, VKL_CloseMic("mic1"));

    VKL_LeaveLiveRoom("R1");
    ASSERT_TRUE(AdvanceUntil([&] { return seen.Has("room:R1:2:0"); })) << ::testing::PrintToString(seen.Lines());

    // Uninitialising stops the timers, which sleep on the manual clock.
    onair_test::WhileAdvancing(clock_, [] { VKL_Uninit(); });
    // Searched for by content, since the number of lines recorded before it is not fixed.
    ASSERT_TRUE(AdvanceUntil([&] { return seen.Has("sdk:2:0"); })) << ::testing::PrintToString(seen.Lines());
    onair_test::WhileAdvancing(clock_, [] { VKL_Distroy(); });
    EXPECT_EQ(4, VKL_GetDeviceState("cam:1"));  // the device instance went with VKL_Distroy
    viewer->Logout();
}

}  // namespace
