// Room entry and leave of the core-library engine against the loopback live back end and the IM, core-library and
// player stand-ins: the SDK initialised for real as one party, the other parties hub peers. Entry checks, the anchor's
// and the viewer's roads, the large room, failures, leave in its variants, the room engine's entries and the IM
// sender check that entry registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LiveBackEndPaths.h"
#include "LiveRequestTestSupport.h"
#include "LiveServerFixture.h"
#include "LogCapture.h"
#include "RecordingLiveControl.h"
#include "SdkHubFixture.h"
#include "SdkProbe.h"
#include "SdkServerSupport.h"
#include "avcore/AvCoreHub.h"
#include "avcore/AvCorePeer.h"
#include "common/KeyValueStore.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVKLive/HttpEnterRoomResult.h"
#include "libim/IMManager.h"
#include "libim/TXIM.h"
#include "player/PlayerControls.h"
#include "support/ReplyGate.h"
#include "support/TempDir.h"
#include "support/UnusedPort.h"
#include "win/Clock.h"
#include "win/Message.h"

namespace {

using namespace onair_test::backend;

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::Waiter;
using vktest::ServerReply;
using Calls = onair_test::SdkCalls;
using onair_test::InOrder;
using onair_test::Outcome;
using RoomEvents = onair_test::RecordingRoomEvent;

constexpr char kRoom[] = "R1";
// The IM side puts "biz_" before ids: room "R1" becomes group "biz_R1", just as user "u1" appears
// in the group as "biz_u1".
constexpr char kGroup[] = "biz_R1";
constexpr char kServers[] = "10.1.1.1:1935;";
constexpr char kOk[] = R"({"code":"0","msg":"ok","data":{}})";
// The stream id 55 comes back as the second argument of LoginRoom and the name s55 as the engine's
// own push stream, so changing either breaks the checks of both.
constexpr char kOneStream[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55}],"pullStreams":[]}})";
// Two push streams in one answer count as a failure: the failure table expects the entry to end
// with 8012 on this reply.
constexpr char kTwoStreams[] = R"({"code":"0","data":{"direction":1,"encrypt":0,"pushStreams":[
    {"url":"rtmp://push/app/s55","streamType":2001,"streamName":"s55","streamId":55},
    {"url":"rtmp://push/app/s56","streamType":2001,"streamName":"s56","streamId":56}],"pullStreams":[]}})";
constexpr int kLeaveMessage = 0x7001;
constexpr char kCdnPullSetting[] = "vksdk.live.cdnPullHost.1";

// The enter reply of room 77 on the media server 10.1.1.1:1935 with the anchor's one stream.
std::string EnterReply(int meeting, int multiPush = 0) {
    // The raw text is cut where the two numbers go in. The room, server and stream values are tied
    // to kServers, to the LoginRoom arguments and to the event "update:1:R1:s-anchor" that entries
    // with this reply raise.
    return R"({"code":"0","msg":"ok","data":{"masterId":"anchor","di_v2":1,"mix":0,"meeting":)" +
           std::to_string(meeting) + R"(,"multiPush":)" + std::to_string(multiPush) +
           R"(,"roomId":77,"msu":"10.1.1.1","msp":1935,"txid":3,
           "pullStreams":[{"uid":"anchor","mid":"anchor","sn":"s-anchor","sid":5,"st":2001,"ss":1,"di_v2":1}]}})";
}

// The SDK object with a join worker that waits for messages while the room is entered and leaves the room when
// asked to on its own thread.
class RoomSdk : public onair_test::SdkProbe {
public:
    using VelkanLiveSDKImpl::m_presetPush;
    using VelkanLiveSDKImpl::m_presetPushLock;
    using VelkanLiveSDKImpl::m_roomEntering;
    using VelkanLiveSDKImpl::m_roomId;
    using VelkanLiveSDKImpl::roomTextId;

    // The worker ends before this part of the object goes.
    ~RoomSdk() override {
        // Run uses workerLeave and workerLeft, which are members of this class, so the thread has
        // to end here and not in a base destructor that runs after they are gone. The flag is
        // cleared first, so that the loop in Run does not go round again while Stop waits for it.
        m_roomEntering.store(false);
        if (IsRunning()) Stop();
    }

    int Run() override {
        // The flag is read again after each wake-up, so a leave that clears it ends the loop
        // without a message of its own. A wait result of 0 ends the worker at once; results other
        // than 0 and 1 just go round again.
        while (m_roomEntering.load()) {
            win::MSG msg{};
            const int woke = waitMessage(10000, &msg);
            if (woke == 0) break;
            if (woke == 1 && msg.message == kLeaveMessage) {
                // The leave runs on the very thread that a leave from elsewhere would stop and
                // wait for. workerLeft is set after the call returns, so a leave that waited for
                // its own thread would show as a mark that never gets set. The cleared
                // m_roomEntering then ends the loop and Run returns 0.
                leaveRoom(kRoom, workerLeave.Fn());
                workerLeft.store(true);
            }
        }
        return 0;
    }
    Outcome workerLeave;
    std::atomic<bool> workerLeft{false};
};

class SdkRoomServerTest : public onair_test::SdkHubFixture<RoomSdk> {
protected:
    // Runs before the SDK is initialised. The one-stream answer to the apply request is the
    // default for each test; a test that needs another answer calls Reply again with the same
    // path.
    void BeforeInit() override {
        // The large room's CDN streams point at a closed port of this machine.
        VKLIVE_COMMON::Settings().Set(kCdnPullSetting, "127.0.0.1:" + std::to_string(cdnPort_.Port()));
        Reply(kApplyPath, kOneStream);
        sdk_->SetEnvMode(1);
    }
    // Initialising leaves its own requests and calls in the records. They are dropped here, so
    // that counts such as "one LoginRoom" or "no request" speak of the test's own steps.
    void AfterInit() override {
        server.ClearRequests();
        avcore::AvCoreHub::Instance().ClearCalls();
        im::ImHub::Instance().ClearCalls();
    }
    void CleanUp() override { VKLIVE_COMMON::Settings().Remove(kCdnPullSetting); }
    // The user id decides the road as well as the role: with the default, the user's own id, the
    // entry goes the anchor's way, while tests that need a viewer pass "other-user".
    void Enter(Outcome& outcome, int role, const char* userId = kSelf) {
        sdk_->entryRoom(kRoom, role, 1, 0, userId, "phone", "c1", "company", "subject", outcome.Fn());
    }
    // Enters and waits for the one outcome and for everything in flight.
    Calls EnterAndFinish(int role, const char* userId = kSelf) {
        // The calls are read after Settle and not right after Wait, so a second completion that
        // arrives late would also be in the list. Comparing the result with a list of one entry
        // therefore proves that the completion came exactly once.
        Outcome outcome;
        Enter(outcome, role, userId);
        EXPECT_TRUE(outcome.Wait());
        Settle();
        return outcome.Calls();
    }
    Calls LeaveAndFinish() {
        Outcome outcome;
        sdk_->leaveRoom(kRoom, outcome.Fn());
        EXPECT_TRUE(outcome.Wait());
        Settle();
        return outcome.Calls();
    }
    static std::vector<std::string> CoreCalls() { return avcore::AvCoreHub::Instance().CallNames(); }
    static size_t ImCallCount(const std::string& call) { return im::ImHub::Instance().CallsOf(call).size(); }
    static std::vector<std::string> Members() { return im::ImHub::Instance().GroupMembers(kGroup); }
    static bool IsMember(const std::string& id) {
        const std::vector<std::string> members = Members();
        return std::find(members.begin(), members.end(), id) != members.end();
    }
    std::shared_ptr<StreamInfoEx> OwnPush() {
        // The pointer is copied under the lock that guards it in the SDK. The caller gets a share
        // in the ownership, so the stream stays valid after the lock is released, even if a leave
        // drops the SDK's own pointer meanwhile.
        std::lock_guard<std::mutex> lock(sdk_->m_presetPushLock);
        return sdk_->m_presetPush;
    }
    // A meeting room with a granted stream for an anchor entry.
    VKLIVE_INTER::HttpEnterRoomResult EnterResult(int meeting) const {
        // entryRoomEx and attachRoom take this result in place of asking the back end. Its room
        // and server values repeat those of EnterReply, so both roads are expected to end in the
        // same SetServerInfo and LoginRoom arguments. It lists no pull streams.
        VKLIVE_INTER::HttpEnterRoomResult result;
        result.room.masterId = "anchor";
        result.room.meeting = meeting;
        result.room.roomId = 77;
        result.room.msu = "10.1.1.1";
        result.room.msp = 1935;
        return result;
    }

    vktest::UnusedPort cdnPort_;
};

// ---- Checks.

TEST_F(SdkRoomServerTest, EachCheckRefusesInOrderAndChangesNothing) {
    // One row is one reason to refuse. The code holds for both entry functions, while each has its
    // own text, because the texts name the function that was called.
    struct Row {
        const char* name;
        std::function<void(RoomSdk&)> arrange;
        int code;
        const char* entryText;
        const char* entryExText;  // null: the check is entryRoom's only
    };
    const std::vector<Row> rows = {
        {"not init", [](RoomSdk& s) { s.m_initSdk.store(false); }, 8000, "sdk:entryRoom SDK not init. rId:'R1'",
         nullptr},
        {"no IM login", [](RoomSdk& s) { s.sdkState.clear(HADLOGIN_USERSTATE); }, 8007, "sdk:entryRoom not login IM",
         "sdk:entryRoomEx not login IM"},
        {"entering", [](RoomSdk& s) { s.sdkState.set(ENTERINGLIVE_USERSTATE); }, 8008,
         "sdk:entryRoom entering live room", "sdk:entryRoomEx entering live room"},
        {"entered", [](RoomSdk& s) { s.sdkState.set(HADENTERLIVE_USERSTATE); }, 8008,
         "sdk:entryRoom already in live room", "sdk:entryRoomEx already in live room"},
    };
    std::vector<Row> all = rows;
    // Each push bit alone must be enough to refuse with 8010. Here entryRoomEx answers with the
    // text that names entryRoom, and the row pins that text as it is.
    for (uint32_t bit : {0x100u, 0x800u, 0x1000u, 0x200u, 0x400u}) {
        all.push_back({"push bit", [bit](RoomSdk& s) { s.sdkState.set(bit); }, 8010,
                       "sdk:entryRoom still in pushing state in live room",
                       "sdk:entryRoom still in pushing state in live room"});
    }
    // Two failing checks at once: the earlier one answers.
    all.push_back({"entering and pushing",
                   [](RoomSdk& s) {
                       // The push bit is set before the entering mark, yet the answer is 8008 and
                       // not 8010. What decides is the order of the checks, not the order in which
                       // the bits were set.
                       s.sdkState.set(0x100);
                       s.sdkState.set(ENTERINGLIVE_USERSTATE);
                   },
                   8008, "sdk:entryRoom entering live room", "sdk:entryRoomEx entering live room"});
    const uint32_t initial = sdk_->sdkState.get();
    for (const Row& row : all) {
        SCOPED_TRACE(row.name);
        // Rows must not add up: the state goes back to the snapshot taken before the loop, and the
        // init mark is set again because the first row clears it.
        sdk_->sdkState.assign(initial);
        sdk_->m_initSdk.store(true);
        row.arrange(*sdk_);
        // Taken after the row has arranged its state, since the refusal has to leave exactly that
        // state behind. The room text "old" serves the same purpose: an entry that stored its room
        // id before the checks would replace it with "R1".
        const uint32_t before = sdk_->sdkState.get();
        sdk_->setRoomTextId("old");
        Outcome outcome;
        Enter(outcome, 1);
        // There is no Wait here: a refusal must call the completion before entryRoom returns.
        EXPECT_EQ((Calls{{row.code, row.entryText}}), outcome.Calls());
        if (row.entryExText != nullptr) {
            Outcome ex;
            sdk_->entryRoomEx(EnterResult(1), 1, kRoom, ex.Fn());
            EXPECT_EQ((Calls{{row.code, row.entryExText}}), ex.Calls());
        }
        LogCapture log;
        Enter(outcome, 1);  // the same refusal without a completion only logs
        sdk_->entryRoom(kRoom, 1, 0, 0, kSelf, "", "", "", "", nullptr);
        EXPECT_TRUE(log.Contains(row.entryText));
        EXPECT_EQ(before, sdk_->sdkState.get());
        EXPECT_EQ("old", sdk_->roomTextId());
    }
    sdk_->sdkState.assign(initial);
    sdk_->m_initSdk.store(true);
    Settle();
    // Looked at once everything in flight has finished, so a request or core call that a refused
    // entry started in the background would be found as well.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(CoreCalls().empty());
}

// ---- The anchor's and the viewer's roads.

TEST_F(SdkRoomServerTest, AnchorInAMeetingRoomLogsInJoinsTheGroupAndSucceedsAfterTheJoin) {
    Reply(kEnterAnchorPath, EnterReply(1));
    // A second member sits in the group from the start. After the leave it must still be there,
    // which shows that the anchor quit the group for itself and did not take the others out with
    // it.
    auto viewer = im::ImHub::Instance().AddPeer();
    ASSERT_EQ(0, viewer->Login("biz_viewer"));
    ASSERT_EQ(0, viewer->Join(kGroup));
    bool memberAtCompletion = false;
    Outcome outcome;
    sdk_->entryRoom(kRoom, 1, 1, 0, kSelf, "phone", "c1", "company", "subject",
                    [&, fn = outcome.Fn()](int code, const char* text) {
                        // Membership is read inside the completion, at the moment the caller is
                        // told of success. A check after Settle could not tell a join that came
                        // before the completion from one that came after it.
                        memberAtCompletion = IsMember("biz_u1");
                        fn(code, text);
                    });
    ASSERT_TRUE(outcome.Wait());
    Settle();
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), outcome.Calls());
    EXPECT_TRUE(memberAtCompletion);
    EXPECT_EQ(1u, server.RequestsTo(kLargePath).size());
    ASSERT_EQ(1u, server.RequestsTo(kEnterAnchorPath).size());
    EXPECT_TRUE(server.RequestsTo(kEnterPath).empty());
    ASSERT_EQ(1u, server.RequestsTo(kApplyPath).size());
    EXPECT_EQ("liveId=R1&streamType=2001", server.RequestsTo(kApplyPath).at(0).body);
    const auto enter = server.RequestsTo(kEnterAnchorPath).at(0);
    EXPECT_EQ("R1", enter.Form("liveId"));
    EXPECT_EQ("1", enter.Form("type"));
    EXPECT_EQ("u1", enter.Form("userId"));
    // SetServerInfo is expected twice, once ahead of the callbacks and once after them, and
    // LoginRoom comes last, so the callbacks are in place before the media room can report
    // anything.
    EXPECT_TRUE(InOrder(CoreCalls(), {"EnableAACCodec", "SetServerInfo", "SetPlayerCallback", "SetPublisherCallback",
                                      "SetRenderCallback", "SetServerInfo", "LoginRoom"}))
        << testing::PrintToString(CoreCalls());
    EXPECT_EQ((std::vector<std::string>{kServers, "other"}), CoreArgs("SetServerInfo"));
    // Room 77 comes from the enter reply and 55 from the apply reply. The last argument differs by
    // road: 1 for the anchor here, 3 for a viewer of a meeting room.
    EXPECT_EQ((std::vector<std::string>{"77", "55", "1", "1"}), CoreArgs("LoginRoom"));
    EXPECT_EQ(1u, ImCallCount("TIMGroupJoin"));
    EXPECT_EQ((std::vector<std::string>{"update:1:R1:s-anchor"}), events_.Take());
    // The mask looks at the low 16 bits. 0x4 stays set from before the entry to after the leave,
    // while an entry puts 0x40 in the place of 0x8 and the leave turns that round.
    EXPECT_EQ(0x4u | 0x40u, sdk_->sdkState.get() & 0xFFFF);
    EXPECT_TRUE(sdk_->m_meeting.load());
    EXPECT_EQ(77u, sdk_->m_roomId.load());
    ASSERT_NE(nullptr, OwnPush());
    EXPECT_EQ("s55", OwnPush()->streamName);
    EXPECT_TRUE(sdk_->IsRunning());
    EXPECT_TRUE(sdk_->m_roomEntering.load());
    // The peers find the anchor in the media room and in the IM group.
    EXPECT_TRUE(avcore::AvCoreHub::Instance().Client().LoggedIn());
    EXPECT_EQ(77u, avcore::AvCoreHub::Instance().Client().Room());
    EXPECT_TRUE(IsMember("biz_u1"));

    // The entry set the same three callbacks, so its calls are dropped first. Otherwise the order
    // check of the leave could be met by calls of the entry.
    avcore::AvCoreHub::Instance().ClearCalls();
    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
    ASSERT_EQ(1u, server.RequestsTo(kLeaveAnchorPath).size());
    EXPECT_TRUE(InOrder(CoreCalls(), {"LogoutRoom", "SetPlayerCallback", "SetPublisherCallback", "SetRenderCallback"}));
    // The leave takes the callback away by setting it to null, after LogoutRoom.
    EXPECT_EQ((std::vector<std::string>{"null"}), CoreArgs("SetRenderCallback"));
    EXPECT_FALSE(avcore::AvCoreHub::Instance().Client().LoggedIn());
    EXPECT_FALSE(IsMember("biz_u1"));
    EXPECT_TRUE(IsMember("biz_viewer"));
    EXPECT_EQ(0x4u | 0x8u, sdk_->sdkState.get() & 0xFFFF);
    EXPECT_EQ(nullptr, OwnPush());
    EXPECT_EQ("", sdk_->roomTextId());
    EXPECT_FALSE(sdk_->IsRunning());
    EXPECT_FALSE(sdk_->m_roomEntering.load());
}

TEST_F(SdkRoomServerTest, CommonRoomViewerOnlyJoinsTheGroupAndSeesTheAnchorsStream) {
    // The anchor publishes in the media room and sits in the group.
    auto anchorAv = avcore::AvCoreHub::Instance().AddPeer("anchor");
    // The anchor is in media room 77 under the same server text that the enter reply leads to, and
    // its stream id 5 is the sid of that reply.
    ASSERT_EQ(0, anchorAv->Login(kServers, 77));
    ASSERT_EQ(0, anchorAv->Publish(5));
    auto anchorIm = im::ImHub::Instance().AddPeer();
    ASSERT_EQ(0, anchorIm->Login("biz_anchor"));
    ASSERT_EQ(0, anchorIm->Join(kGroup));
    Reply(kEnterPath, EnterReply(0));
    // The id "other-user" makes this a viewer's entry, yet the group member checked below is
    // "biz_u1": the group is joined with the IM login and not with the id given to entryRoom.
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, "other-user"));
    EXPECT_EQ(1u, server.RequestsTo(kEnterPath).size());
    EXPECT_EQ("2", server.RequestsTo(kEnterPath).at(0).Form("type"));
    EXPECT_TRUE(server.RequestsTo(kApplyPath).empty());
    EXPECT_TRUE(avcore::AvCoreHub::Instance().CallsOf("LoginRoom").empty());
    EXPECT_EQ((std::vector<std::string>{"update:1:R1:s-anchor"}), events_.Take());
    EXPECT_TRUE(IsMember("biz_u1"));
    EXPECT_FALSE(sdk_->m_entryMode.load());
    // The local engine took the room's settings over before the code was looked at.
    EXPECT_EQ(1u, engine_->CallsTo("updateConfig").size());

    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
    ASSERT_EQ(1u, server.RequestsTo(kLeavePath).size());
    EXPECT_EQ("2", server.RequestsTo(kLeavePath).at(0).Form("type"));
    // LogoutRoom is called once although this viewer never logged in to the media room. The leave
    // does not make the call depend on an earlier login.
    EXPECT_EQ(1u, avcore::AvCoreHub::Instance().CallsOf("LogoutRoom").size());
    EXPECT_FALSE(IsMember("biz_u1"));
    EXPECT_TRUE(IsMember("biz_anchor"));
}

TEST_F(SdkRoomServerTest, MeetingViewerLogsInWithRoleThree) {
    Reply(kEnterPath, EnterReply(1));
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, "other-user"));
    // A viewer in a meeting room also applies for a push stream, unlike the viewer of a common
    // room, because its login carries that stream's id, 55.
    EXPECT_EQ(1u, server.RequestsTo(kApplyPath).size());
    EXPECT_EQ((std::vector<std::string>{"77", "55", "1", "3"}), CoreArgs("LoginRoom"));
}

TEST_F(SdkRoomServerTest, MeetingViewerPullsTheStreamThePlatformAnnouncesAndGetsTheAnchorsFrames) {
    // onFrame may run on another thread than the test, so writer and reader share the mutex, and
    // framesSeen returns a copy taken under it.
    struct Played {
        std::mutex mutex;
        std::vector<std::string> frames;  // "user/stream WxH format"
    };
    Played played;
    // The lambda captures nothing, and the list reaches it through the user data pointer. The
    // object behind that pointer has to outlive the callback, which is why it belongs to the whole
    // test.
    auto onFrame = [](const char* userId, const char* streamName, VideoFrame* frame, void* userData) {
        auto* out = static_cast<Played*>(userData);
        std::lock_guard<std::mutex> lock(out->mutex);
        out->frames.push_back(std::string(userId) + "/" + streamName + " " + std::to_string(frame->width) + "x" +
                              std::to_string(frame->height) + " " + std::to_string(frame->format));
    };
    auto framesSeen = [&] {
        std::lock_guard<std::mutex> lock(played.mutex);
        return played.frames;
    };
    auto anchorAv = avcore::AvCoreHub::Instance().AddPeer("anchor");
    ASSERT_EQ(0, anchorAv->Login(kServers, 77));
    Reply(kEnterPath, EnterReply(1));
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, "other-user"));
    // The entry has already raised the event for s-anchor. It is taken out here, so that the next
    // Take shows just what the platform's message caused.
    events_.Take();

    // The anchor goes on air with a second stream; the platform tells the room.
    ASSERT_EQ(0, anchorAv->Publish(9));
    auto platform = im::ImHub::Instance().AddPeer();
    ASSERT_EQ(0, platform->Login("administrator"));
    // The message announces name "s-second" with sid 9, the id the anchor has just published.
    // Later the SDK is asked by name and the core library is asked by id, so this message is the
    // link between the two.
    platform->SendCustom(1, "biz_u1",
                         R"({"cmd":1,"vs":1,"uid":"anchor","mid":"anchor","sn":"s-second","sid":9,"st":3001,)"
                         R"("ss":1,"di_v2":1})",
                         "VKIM_LIVE_CMD_DESC");
    Settle();
    EXPECT_EQ((std::vector<std::string>{"update:1:R1:s-second"}), events_.Take());

    // The client pulls it through the media room and asks for its frames.
    ASSERT_EQ(0, sdk_->StartPullStream("s-second", LIVE_STREAM_TC_ORIGINAL));
    ASSERT_TRUE(sdk_->SetPlayVideoCallback("s-second", VIDEO_FORMAT_ARGB32, onFrame, &played));
    Settle();
    ASSERT_FALSE(CoreArgs("StartPlay").empty());
    // StartPullStream was given the name "s-second"; the core library gets the sid of the
    // announcement, 9.
    EXPECT_EQ("9", CoreArgs("StartPlay").front());
    // An I420 picture has one full plane and two quarter planes. For 4x2 that is 8 + 2 + 2 = 12
    // bytes, which is 4 * 2 * 3 / 2.
    const std::string i420(4 * 2 * 3 / 2, '\x40');
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, anchorAv->SendVideo(9, 4, 2, i420));
    Settle();
    // Three frames go in as I420 and three come out with the size kept and the format that was
    // asked for, ARGB32, so the conversion lies between the core library and the callback.
    EXPECT_EQ((std::vector<std::string>(3, "anchor/s-second 4x2 " + std::to_string(VIDEO_FORMAT_ARGB32))),
              framesSeen());
    // A viewer outside join-live does not play the anchor's sound through the local engine.
    ASSERT_EQ(0, anchorAv->SendAudio(9, 16000, 1, std::string(640, '\x01')));
    Settle();
    EXPECT_TRUE(engine_->CallsTo("renderAudio").empty());

    // Once the pull stops no frame comes.
    ASSERT_EQ(0, sdk_->StopPullStream("s-second"));
    Settle();
    // The anchor still publishes stream 9, so a missing fourth frame is due to the stopped pull
    // and not to a source that fell silent.
    ASSERT_EQ(0, anchorAv->SendVideo(9, 4, 2, i420));
    Settle();
    EXPECT_EQ(3u, framesSeen().size());
    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
}

TEST_F(SdkRoomServerTest, WithAnalyticsOnTheEntryReportCarriesItsSevenTexts) {
    // The settings are read, changed and written back as a whole, so the fields not touched here
    // keep their values.
    AnalyticsConfig analytics = lr->getAnalyticsConfig();
    analytics.isUpload2 = 1;
    analytics.uploadUrl = Url("/up");
    lr->setAnalyticsConfig(analytics);
    Reply(kMonitorLogPath, kOk);
    Reply(kEnterPath, EnterReply(0));
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, "other-user"));
    const auto reports = server.RequestsTo(kMonitorLogPath);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("publics", reports[0].Header("msgType"));
    // "lun" is the logged-in user u1, although the entry was made with "other-user". For "ot" and
    // "lo" just the key is looked for, not the value.
    for (const char* text : {R"("tt":"PC")", R"("os":"windows")", R"("lid":"R1")", R"("lun":"u1")",
                             R"("ip":"203.0.113.5")", R"("ot":)", R"("lo":)"}) {
        EXPECT_NE(std::string::npos, reports[0].body.find(text)) << reports[0].body;
    }
    LeaveAndFinish();
    // entryRoomEx anchors send none.
    server.ClearRequests();
    Outcome ex;
    sdk_->entryRoomEx(EnterResult(1), 1, kRoom, ex.Fn());
    ASSERT_TRUE(ex.Wait());
    Settle();
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), ex.Calls());
    EXPECT_TRUE(server.RequestsTo(kMonitorLogPath).empty());
}

// ---- The entry mode mark.

TEST_F(SdkRoomServerTest, TheUsersOwnIdAloneOrBehindTheBusinessPrefixMakesAnAnchorEntry) {
    struct Row {
        const char* userId;
        bool anchor;
    };
    Reply(kEnterPath, EnterReply(0));
    Reply(kEnterAnchorPath, EnterReply(0));
    // Role 2 is passed in each row, so the id alone makes the difference. "u1" and "biz_u1" go to
    // the anchor path with type 1. "xu1y" contains the id but equals neither form, so it stays a
    // viewer, as does the empty id.
    for (const Row& row : {Row{"u1", true}, Row{"biz_u1", true}, Row{"xu1y", false}, Row{"", false}}) {
        SCOPED_TRACE(row.userId);
        server.ClearRequests();
        EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, row.userId));
        EXPECT_EQ(row.anchor, sdk_->m_entryMode.load());
        EXPECT_EQ(row.anchor ? 1u : 0u, server.RequestsTo(kEnterAnchorPath).size());
        EXPECT_EQ(row.anchor ? 0u : 1u, server.RequestsTo(kEnterPath).size());
        if (row.anchor) {
            EXPECT_EQ("1", server.RequestsTo(kEnterAnchorPath).at(0).Form("type"));
        }
        EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
        // The leave request follows the mark set at entry: an anchor entry is closed on the
        // anchor's leave path.
        EXPECT_EQ(row.anchor ? 1u : 0u, server.RequestsTo(kLeaveAnchorPath).size());
    }
}

// ---- The large room.

TEST_F(SdkRoomServerTest, LargeRoomViewerIsInBeforeTheGroupJoinAndPullsEightStreamsInCodeOrder) {
    // The flag picks the road before any enter request is made: with 1 a viewer skips the back-end
    // entry altogether. The failure table shows that 2 is refused, and it puts 0 back for an
    // ordinary entry.
    sdk_->m_downFlag.store(1);
    playersdk::PlayerControls::Instance().RecordPlayerCalls(true);
    // Starts at 1 so that the later check for 0 can succeed only if the completion really ran and
    // found no join yet.
    size_t joinsAtCompletion = 1;
    Outcome outcome;
    sdk_->entryRoom(kRoom, 2, 1, 0, "other-user", "", "", "", "", [&, fn = outcome.Fn()](int code, const char* text) {
        joinsAtCompletion = ImCallCount("TIMGroupJoin");
        fn(code, text);
    });
    ASSERT_TRUE(outcome.Wait());
    Settle();
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), outcome.Calls());
    EXPECT_EQ(0u, joinsAtCompletion);
    EXPECT_EQ(1u, ImCallCount("TIMGroupJoin"));
    EXPECT_TRUE(IsMember("biz_u1"));
    EXPECT_TRUE(server.RequestsTo(kEnterPath).empty());
    EXPECT_TRUE(server.RequestsTo(kEnterAnchorPath).empty());
    EXPECT_EQ(0x4u | 0x40u, sdk_->sdkState.get() & 0xFFFF);
    std::vector<std::string> attached;
    // The record holds other player calls too, so just the Attach calls are kept. They are
    // compared as a list, which makes the order of the eight codes part of the check.
    for (const std::string& call : playersdk::PlayerControls::Instance().PlayerCalls()) {
        if (call.rfind("Attach(", 0) == 0) attached.push_back(call);
    }
    std::vector<std::string> expected;
    for (int code : {2001, 9001, 9011, 3001, 4001, 6001, 1001, 5001}) {
        // Stream names are built from the room id and the code: code 2001 in room R1 gives
        // "R1_2001". The second argument of streamInfoGet is false throughout these tests, and an
        // unknown name then gives null.
        const std::string name = "R1_" + std::to_string(code);
        auto stream = lr->streamInfoGet(name, false);
        ASSERT_NE(nullptr, stream) << name;
        // On this road there is no enter reply to name the anchor, so the streams carry the user
        // id that was passed to entryRoom. entryRoomEx and attachRoom fill in the anchor of the
        // room record instead.
        EXPECT_EQ("other-user", stream->uid);
        EXPECT_EQ(code, stream->st);
        expected.push_back("Attach(" + lr->getCdnPullUrl(kRoom, code) + ")");
    }
    EXPECT_EQ(expected, attached);

    // Its leave stops all eight and completes even when quitting the group fails.
    playersdk::PlayerControls::Instance().RecordPlayerCalls(true);
    im::ImHub::Instance().ScriptCompletion("TIMGroupQuit", 10007, "no");
    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
    const auto stops = playersdk::PlayerControls::Instance().PlayerCalls();
    // At least eight and not exactly eight, so a player that is stopped more than once does not
    // break the test.
    EXPECT_LE(8, std::count(stops.begin(), stops.end(), "Stop()"));
    for (int code : {2001, 9001, 9011, 3001, 4001, 6001, 1001, 5001}) {
        EXPECT_EQ(nullptr, lr->streamInfoGet("R1_" + std::to_string(code), false)) << code;
    }
    EXPECT_TRUE(server.RequestsTo(kLeavePath).empty());
    EXPECT_TRUE(server.RequestsTo(kLeaveAnchorPath).empty());
    EXPECT_EQ(0x4u | 0x8u, sdk_->sdkState.get() & 0xFFFF);
}

TEST_F(SdkRoomServerTest, LargeRoomViewerWithoutARoomListenerPullsNothing) {
    sdk_->m_downFlag.store(1);
    sdk_->SetLiveRoomEventCallback(nullptr);
    // The entry itself still succeeds without a listener; what falls away is the pulling, seen by
    // the missing stream record.
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, "other-user"));
    EXPECT_EQ(nullptr, lr->streamInfoGet("R1_2001", false));
}

// ---- Failures.

TEST_F(SdkRoomServerTest, FailuresEndTheEntryAndANewEntryIsAccepted) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        Calls expected;
    };
    // Each row breaks one step of the entry. The back end's code 20003 has an answer of its own,
    // 9700, while code 5 ends in the general 8012. A failing media login and a failing group join
    // are told apart by their texts, and the group join also has its own code, 8014.
    const std::vector<Row> rows = {
        {"refused",
         [&] { Reply(kEnterAnchorPath, R"({"code":"20003","msg":"refused"})"); },
         {{9700, "enter live failed"}}},
        {"server failure", [&] { Reply(kEnterAnchorPath, R"({"code":"5","msg":"no"})"); }, {{8012, "enter live fail"}}},
        {"two push streams", [&] { Reply(kApplyPath, kTwoStreams); }, {{8012, "enter live fail"}}},
        {"apply refused", [&] { Reply(kApplyPath, R"({"code":"1","msg":"no"})"); }, {{8012, "enter live fail"}}},
        {"login refused",
         [] { avcore::AvCoreHub::Instance().ScriptReturn("LoginRoom", 3); },
         {{8012, "enter avc fail"}}},
        {"group join failed",
         [] { im::ImHub::Instance().ScriptCompletion("TIMGroupJoin", 10010, "gone"); },
         {{8014, "onError enter live room fail"}}},
        {"unknown large-room mode", [&] { sdk_->m_downFlag.store(2); }, {{8012, "enter live fail"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The good replies are set before arrange, so that the row's own reply replaces one of
        // them and nothing is left from the row before.
        Reply(kEnterAnchorPath, EnterReply(1));
        Reply(kApplyPath, kOneStream);
        row.arrange();
        EXPECT_EQ(row.expected, EnterAndFinish(1));
        // A failed entry has to end in the same state as a leave, 0x4 with 0x8. If the entering
        // mark stayed behind, the next entry would be refused with 8008.
        EXPECT_EQ(0x4u | 0x8u, sdk_->sdkState.get() & 0xFFFF);
        sdk_->m_downFlag.store(0);
        // A new entry is accepted and succeeds.
        Reply(kEnterAnchorPath, EnterReply(1));
        Reply(kApplyPath, kOneStream);
        // The scripted results of LoginRoom and TIMGroupJoin are not taken back by the loop. This
        // entry succeeds all the same, so a script has to serve one call and then be spent.
        EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(1));
        EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
    }
}

// ---- Leave.

TEST_F(SdkRoomServerTest, LeaveClearsThePushBitsInOrderThenEntersNotEntered) {
    for (uint32_t bit : {0x2000u, 0x100u, 0x800u, 0x1000u, 0x200u, 0x400u, 0x10000u, 0x40u}) sdk_->sdkState.set(bit);
    // The not-entered bit is cleared by hand to make the state that of a room in use, although no
    // entry took place. The leave then has to set it again.
    sdk_->sdkState.clear(NOTENTERLIVE_USERSTATE);
    LogCapture log;
    LeaveAndFinish();
    std::vector<std::string> changes;
    for (const LogCapture::Line& line : log.Lines()) {
        const size_t at = line.text.find("sdkState(0x");
        if (at == std::string::npos) continue;
        // Cuts a log line down to operator and name. From "sdkState(0x4) &=
        // ~STARTPUSHMIC_USERSTATE(0x200)" the first ") " ends at 14, the three characters there
        // are "&= ", the '~' after them is skipped and the name runs up to the next bracket, which
        // leaves "&= STARTPUSHMIC_USERSTATE".
        const std::string text = line.text.substr(at);
        const size_t op = text.find(") ") + 2;
        const size_t name = text.find_first_not_of('~', op + 3);
        changes.push_back(text.substr(op, 3) + text.substr(name, text.find('(', name) - name));
    }
    const std::vector<std::string> expected = {"&= STARTINGPUSH_USERSTATE",    "&= STARTPUSHCAMERA_USERSTATE",
                                               "&= STARTPUSHSCREEN_USERSTATE", "&= STARTPUSHWINDOW_USERSTATE",
                                               "&= STARTPUSHMIC_USERSTATE",    "&= STARTPUSHSPEAKER_USERSTATE",
                                               "&= STARTPUSHMEDIA_USERSTATE",  "&= HADENTERLIVE_USERSTATE",
                                               "|= NOTENTERLIVE_USERSTATE",    "|= LEAVINGLIVE_USERSTATE"};
    // Has to stop the test when too few changes were logged, because the next check takes
    // expected.size() elements from the start of the list. Changes after these ten are allowed,
    // such as the one that drops the leaving mark.
    ASSERT_GE(changes.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(changes.begin(), changes.begin() + expected.size()));
    // The mask is wider than in the other tests because one of the bits set above, 0x10000, lies
    // beyond 0xFFFF and would go unnoticed there.
    EXPECT_EQ(0x4u | 0x8u, sdk_->sdkState.get() & 0xFFFFF);
    EXPECT_EQ(0, sdk_->m_rcValue.load());
    // Leave without an entry still tells the back end.
    EXPECT_EQ(1u, server.RequestsTo(kLeavePath).size());
}

TEST_F(SdkRoomServerTest, LeaveBeforeInitAnswers8000AfterTheStateChange) {
    sdk_->m_initSdk.store(false);
    // A push bit is set so that the state change can be seen: it is gone afterwards although the
    // leave was answered with 8000 and sent no request.
    sdk_->sdkState.set(0x100);
    EXPECT_EQ((Calls{{8000, "sdk:leaveRoom SDK not init. rId:'R1'"}}), LeaveAndFinish());
    EXPECT_FALSE(sdk_->sdkState.has(0x100));
    EXPECT_TRUE(sdk_->sdkState.has(NOTENTERLIVE_USERSTATE));
    EXPECT_TRUE(server.Requests().empty());
    // The mark was cleared by hand while the SDK stayed initialised, so it is set again before the
    // fixture takes the SDK down.
    sdk_->m_initSdk.store(true);
}

TEST_F(SdkRoomServerTest, FailedBackEndLeaveStillLogsOutQuitsAndTheNextEntryGetsAPushStream) {
    Reply(kEnterAnchorPath, EnterReply(1));
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(1));
    Reply(kLeaveAnchorPath, R"({"code":"3","data":{}})");
    // Drops the first entry's LoginRoom with its stream 55 as well, so the arguments read after
    // the second entry belong to that one.
    avcore::AvCoreHub::Instance().ClearCalls();
    EXPECT_EQ((Calls{{8101, "leave live room fail"}}), LeaveAndFinish());
    EXPECT_TRUE(InOrder(CoreCalls(), {"LogoutRoom", "SetPlayerCallback", "SetPublisherCallback", "SetRenderCallback"}));
    EXPECT_EQ(1u, ImCallCount("TIMGroupQuit"));
    EXPECT_FALSE(IsMember("biz_u1"));
    EXPECT_EQ(nullptr, OwnPush());
    // The slots are checked because a completion left in one of them could be called again by a
    // later answer.
    EXPECT_FALSE(sdk_->m_listeners.has(ClientListeners::Slot::EnterRoom));
    EXPECT_FALSE(sdk_->m_listeners.has(ClientListeners::Slot::LeaveRoom));
    EXPECT_EQ(0x4u | 0x8u, sdk_->sdkState.get() & 0xFFFF);

    // The new stream has another id on purpose. LoginRoom with 66 shows that the next entry
    // applied afresh; with 55 a reused old stream would look the same.
    Reply(kApplyPath, R"({"code":"0","data":{"direction":1,"pushStreams":[
        {"url":"rtmp://push/app/s66","streamType":2001,"streamName":"s66","streamId":66}],"pullStreams":[]}})");
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(1));
    EXPECT_EQ((std::vector<std::string>{"77", "66", "1", "1"}), CoreArgs("LoginRoom"));
    Reply(kLeaveAnchorPath, kOk);
    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
}

TEST_F(SdkRoomServerTest, ViewerLeaveAnsweredAfterUnInitCompletesOnceWith8000) {
    Reply(kEnterPath, EnterReply(0));
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, "other-user"));
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kLeavePath, gate.Hold(ServerReply::Text(kOk, 200, "application/json")));
    Outcome outcome;
    sdk_->leaveRoom(kRoom, outcome.Fn());
    // Waits until the back end holds the request. Without this, unInitSdk could run before the
    // leave was sent, and the test would take another road than the late answer it is about.
    ASSERT_TRUE(gate.WaitForHeld(1));
    WhileAdvancing([&] { sdk_->unInitSdk(nullptr); });
    // unInitSdk makes calls of its own to the core library and the IM. They are dropped before the
    // gate opens, so the checks for no calls cover what the late answer causes.
    avcore::AvCoreHub::Instance().ClearCalls();
    im::ImHub::Instance().ClearCalls();
    gate.Open();
    ASSERT_TRUE(outcome.Wait());
    Settle();
    EXPECT_EQ((Calls{{8000, "sdk:leaveRoom SDK not init. rId:'R1'"}}), outcome.Calls());
    EXPECT_FALSE(sdk_->sdkState.has(LEAVINGLIVE_USERSTATE));
    EXPECT_TRUE(CoreCalls().empty());
    EXPECT_EQ(0u, ImCallCount("TIMGroupQuit"));
}

TEST_F(SdkRoomServerTest, TheWorkerRunsFromEntryToLeaveAndALeaveOnItReturns) {
    Reply(kEnterPath, EnterReply(0));
    EXPECT_FALSE(sdk_->IsRunning());
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, "other-user"));
    ASSERT_TRUE(sdk_->IsRunning());
    EXPECT_TRUE(VKLiveThread::postThreadMessage(sdk_.get(), kLeaveMessage, 0, 0));
    // Completion and end of the leave are two things: the completion may come while leaveRoom is
    // still running on the worker, so workerLeft is read after Settle.
    ASSERT_TRUE(sdk_->workerLeave.Wait());
    Settle();
    EXPECT_TRUE(sdk_->workerLeft.load());
    EXPECT_EQ((Calls{{0, "leave live room succ"}}), sdk_->workerLeave.Calls());
    EXPECT_FALSE(sdk_->m_roomEntering.load());
    // Run ends; the next entry joins the ended thread and starts a new worker, which the next leave stops.
    int exit = VKLiveThread::kStillActive;
    // After a leave on the worker itself nobody has waited for the thread, so its end is polled,
    // up to 2000 times with a pause of one millisecond. The 0 that follows is the return value of
    // Run.
    for (int i = 0; i < 2000 && sdk_->GetExitCode(&exit) && exit == VKLiveThread::kStillActive; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(0, exit);
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, "other-user"));
    ASSERT_TRUE(sdk_->GetExitCode(&exit));
    EXPECT_EQ(VKLiveThread::kStillActive, exit);
    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
    // A leave from another thread does stop the worker before it is done, unlike the leave on the
    // worker above, where the end had to be polled.
    EXPECT_FALSE(sdk_->IsRunning());
}

// ---- The room engine's entries.

TEST_F(SdkRoomServerTest, EntryRoomExTakesTheEnterResultAndLogsInWithoutABackEndEntry) {
    Outcome outcome;
    sdk_->entryRoomEx(EnterResult(1), 1, kRoom, outcome.Fn());
    ASSERT_TRUE(outcome.Wait());
    Settle();
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), outcome.Calls());
    // Neither the large-room question nor the enter request goes out, since the caller brings the
    // result. The push stream is still applied for, because the login needs its id.
    EXPECT_TRUE(server.RequestsTo(kLargePath).empty());
    EXPECT_TRUE(server.RequestsTo(kEnterAnchorPath).empty());
    EXPECT_EQ(1u, server.RequestsTo(kApplyPath).size());
    EXPECT_EQ((std::vector<std::string>{"77", "55", "1", "1"}), CoreArgs("LoginRoom"));
    EXPECT_EQ("anchor", lr->getMasterId());
    EXPECT_TRUE(sdk_->m_entryMode.load());
    EXPECT_TRUE(IsMember("biz_u1"));
    EXPECT_EQ(1u, engine_->CallsTo("updateConfig").size());
    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
    EXPECT_EQ(1u, server.RequestsTo(kLeaveAnchorPath).size());
}

TEST_F(SdkRoomServerTest, AttachRoomTakesTheRoomOverWithoutLoginGroupOrCompletion) {
    // No completion is passed, which attachRoom must accept. As an anchor it also applies for no
    // push stream, which the loop over the requests shows.
    sdk_->attachRoom(EnterResult(1), 1, kRoom, nullptr);
    Settle();
    // Nothing but the media server's name lookup reaches the back end.
    for (const auto& request : server.Requests()) EXPECT_EQ("/d", request.path);
    EXPECT_TRUE(avcore::AvCoreHub::Instance().CallsOf("LoginRoom").empty());
    EXPECT_EQ((std::vector<std::string>{kServers, "other"}), CoreArgs("SetServerInfo"));
    EXPECT_EQ(0u, ImCallCount("TIMGroupJoin"));
    EXPECT_EQ(0x4u | 0x40u, sdk_->sdkState.get() & 0xFFFF);
    EXPECT_EQ(77u, sdk_->m_roomId.load());
    EXPECT_TRUE(sdk_->m_meeting.load());
    EXPECT_TRUE(sdk_->IsRunning());

    // A meeting viewer gets its push stream; resetRoomState releases it and leaves the room.
    sdk_->resetRoomState();
    // Puts the state to 0x4 with 0x8 by hand, so that the second attach starts from a known state
    // whatever the first one left.
    sdk_->sdkState.assign(0x4 | 0x8);
    Outcome outcome;
    sdk_->attachRoom(EnterResult(1), 2, kRoom, outcome.Fn());
    Settle();
    // The completion is kept and not called: the EnterRoom slot is filled while the outcome stays
    // empty. The one apply request is the count over both attaches, so it belongs to the viewer's.
    EXPECT_TRUE(outcome.Calls().empty());
    EXPECT_EQ(1u, server.RequestsTo(kApplyPath).size());
    ASSERT_NE(nullptr, OwnPush());
    EXPECT_TRUE(sdk_->m_listeners.has(ClientListeners::Slot::EnterRoom));
    sdk_->resetRoomState();
    EXPECT_EQ(nullptr, OwnPush());
    EXPECT_EQ(0x4u | 0x8u, sdk_->sdkState.get() & 0xFFFF);
}

TEST_F(SdkRoomServerTest, AttachRoomLargeRoomViewerJoinsTheGroupAndPulls) {
    sdk_->m_downFlag.store(1);
    Outcome outcome;
    sdk_->attachRoom(EnterResult(0), 2, kRoom, outcome.Fn());
    Settle();
    // Unlike the other attaches in these tests, this road joins the group and so does call the
    // completion.
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), outcome.Calls());
    EXPECT_TRUE(IsMember("biz_u1"));
    auto stream = lr->streamInfoGet("R1_9001", false);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ("anchor", stream->uid);
    // Its leave stops the players (no back-end request).
    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
    EXPECT_EQ(nullptr, lr->streamInfoGet("R1_9001", false));
}

// ---- The sender check of anchor-side commands.

TEST_F(SdkRoomServerTest, AnchorSideCommandsCountOnlyFromTheRoomRecordsAnchor) {
    Reply(kEnterPath, EnterReply(0));
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), EnterAndFinish(2, "other-user"));
    events_.Take();
    // Each call brings in a new peer under the given name, and the Take at the end returns the
    // events of this one command. The checks below therefore do not depend on events left by the
    // command before.
    auto send = [&](const std::string& from, const std::string& body) {
        auto peer = im::ImHub::Instance().AddPeer();
        EXPECT_EQ(0, peer->Login(from));
        peer->SendCustom(1, "biz_u1", body, "VKIM_LIVE_CMD_DESC");
        Settle();
        return events_.Take();
    };
    const std::string answer = R"({"cmd":9,"vs":1,"a":0})";
    using Events = std::vector<std::string>;
    // The sender "biz_anchor" is the anchor of the room record with the IM prefix, and the event
    // names it without the prefix.
    EXPECT_EQ((Events{"joinRespond:0:anchor"}), send("biz_anchor", answer));
    EXPECT_EQ((Events{}), send("biz_guest", answer));
    // The body claims to come from the anchor, but the IM sender is what counts, so the command is
    // dropped.
    EXPECT_EQ((Events{}), send("biz_guest", R"({"cmd":9,"vs":1,"a":0,"uid":"anchor","mid":"anchor"})"));
    // A platform command: from a member dropped, from the platform accepted.
    EXPECT_EQ((Events{}), send("biz_guest", R"({"cmd":106,"vs":1})"));
    EXPECT_EQ((Events{"pushStop"}), send("administrator", R"({"cmd":106,"vs":1})"));
    // The platform names a new anchor: that one counts from now on.
    EXPECT_EQ((Events{}), send("administrator", R"({"cmd":111,"vs":1,"mid":"anchor2"})"));
    // The same answer is now accepted from anchor2 and dropped from the former anchor, so the
    // check follows the record as it changes and does not keep the name it had at entry.
    EXPECT_EQ((Events{"joinRespond:0:anchor2"}), send("biz_anchor2", answer));
    EXPECT_EQ((Events{}), send("biz_anchor", answer));

    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
    sdk_->setRoomTextId(kRoom);  // the command would be raised again if it arrived
    EXPECT_EQ((Events{}), send("biz_anchor2", answer));
}

TEST_F(SdkRoomServerTest, ALargeRoomViewerOfEntryRoomExTakesTheAnchorFromTheRoomRecord) {
    sdk_->m_downFlag.store(1);
    Outcome outcome;
    sdk_->entryRoomEx(EnterResult(0), 2, kRoom, outcome.Fn());
    ASSERT_TRUE(outcome.Wait());
    Settle();
    EXPECT_EQ((Calls{{0, "enter live room succ"}}), outcome.Calls());
    // The uid comes from the result passed to entryRoomEx, in contrast to entryRoom, where the
    // large-room streams carry the id of the entering user.
    EXPECT_EQ("anchor", lr->streamInfoGet("R1_2001", false)->uid);
    EXPECT_TRUE(lr->getMasterId().empty());  // the back-end client never got the record
    events_.Take();
    auto send = [&](const std::string& from) {
        auto peer = im::ImHub::Instance().AddPeer();
        EXPECT_EQ(0, peer->Login(from));
        peer->SendCustom(1, "biz_u1", R"({"cmd":9,"vs":1,"a":0})", "VKIM_LIVE_CMD_DESC");
        Settle();
        return events_.Take().size();
    };
    // The sender check must work from the room record given to entryRoomEx. If it asked the
    // back-end client, whose anchor id is empty here, the anchor's command would be dropped like
    // the guest's.
    EXPECT_EQ(1u, send("biz_anchor"));
    EXPECT_EQ(0u, send("biz_guest"));
    EXPECT_EQ((Calls{{0, "leave live room succ"}}), LeaveAndFinish());
}

}  // namespace
