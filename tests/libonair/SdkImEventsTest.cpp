// The core-library engine as the IM manager's receiver: status and error events against the user state and the
// pending completions, kicks, the group-entry stream report, the live commands against a recording ILiveRoomEvent,
// the sender check of the IM layer, the IM sends, setRcInfo and SetJoinLiveInfo.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ImTestSupport.h"
#include "LiveRequestTestSupport.h"
#include "LogCapture.h"
#include "QuietRoomEvent.h"
#include "RecordingLiveControl.h"
#include "SdkProbe.h"
#include "SdkServerSupport.h"
#include "avcore/AvCoreHub.h"
#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "libim/IMLiveSysMsg.h"
#include "libim/TXIM.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;
using onair_test::RecordingLiveControl;
using onair_test::RecordingRoomEvent;
using onair_test::SdkProbe;
using Slot = ClientListeners::Slot;

// Drives the SDK object with the events the IM layer would deliver and checks what comes out: the
// user state, the stored completions, the stream table and the room events. Most tests call
// onStatus, onError or onSysMsg directly on the object, which leaves out the IM layer and its
// sender check. The SdkImHubTest cases log in and enter a group through the IM hub instead, so
// messages from peers take the full path. The live request, the IM manager and the hubs are shared
// by the process, so the fixture resets or detaches them around each test.
constexpr char kRoom[] = "R1";
constexpr char kSelf[] = "me";
constexpr char kAnchor[] = "anchor";

class ForceOffline : public TVelkanIMForceOfflineCallBack {
public:
    void OnForceOffline() override { ++calls; }
    int calls = 0;
};

class Connection : public TIMConnCallBack {
public:
    void OnConnected() override { calls.push_back("connected"); }
    void OnDisconnected() override { calls.push_back("disconnected"); }
    std::vector<std::string> calls;
};

// A completion per slot that records (slot name, code, text).
struct Completions {
    std::vector<std::string> calls;
    SdkCompletion Fn(const std::string& slot) {
        // The completion keeps a pointer to this object, so the object must stay in place for as
        // long as a stored completion can still be called.
        return [this, slot](int code, const char* text) {
            calls.push_back(slot + ":" + std::to_string(code) + ":" + text);
        };
    }
};

IMSender Sender(const std::string& id) {
    IMSender sender{};
    // The record starts zeroed and the copy stops one byte short, so the id stays terminated even
    // when it is too long and gets cut.
    std::strncpy(sender.userId, id.c_str(), sizeof(sender.userId) - 1);
    return sender;
}

// The stream belongs to the room's anchor by default, so a push start built from it leaves the
// anchor as it is.
std::shared_ptr<PushStreamInfo> Stream(const std::string& sn, const std::string& uid, int st, int sid) {
    auto s = std::make_shared<PushStreamInfo>();
    s->mid = kAnchor;
    s->sn = sn;
    s->uid = uid;
    s->st = st;
    s->sid = sid;
    return s;
}

class SdkImEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // LiveRequest is a single shared instance, so its stream table and room info would
        // otherwise carry over from the test before.
        onair_test::ResetLiveRequest();
        im::ImHub::Instance().Reset();
        IMManager::setIMCallback(nullptr);
        engine_ = std::make_shared<RecordingLiveControl>();
        SetLiveControl(engine_);
        sdk_.SetLiveRoomEventCallback(&events_);
        sdk_.SetForceOfflineCallback(&offline_);
        sdk_.m_userId = kSelf;
        sdk_.setRoomTextId(kRoom);
        LiveRoomInfo room;
        // The anchor set here is also the default sender in Sys.
        room.masterId = kAnchor;
        lr()->setRoomInfo(room);
    }
    // The receiver is detached first and the entry threads are awaited next, so that none of them
    // is still running when sdk_ is destroyed after this method. The hub is reset only once those
    // threads are done.
    void TearDown() override {
        IMManager::setIMCallback(nullptr);
        IMManager::getInstance()->setAnchorCheck(nullptr);
        static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000);
        im::ImHub::Instance().Reset();
        SetLiveControl(nullptr);
        onair_test::ResetLiveRequest();
    }
    static LiveRequest* lr() { return LiveRequest::getInstance(); }
    // Hands the command straight to the SDK object, so any sender is accepted here. Only tests
    // that go through the hub see the sender check.
    void Sys(const IMLiveSysMsg& msg, const std::string& from = kAnchor) { sdk_.onSysMsg(Sender(from), &msg); }

    std::shared_ptr<RecordingLiveControl> engine_;
    RecordingRoomEvent events_;
    ForceOffline offline_;
    SdkProbe sdk_;
};

// ---- Status and error events.

struct EventCase {
    const char* name;
    bool error;  // onError, else onStatus
    int type;
    // Stored as m_downFlag 1 or 0. It changes how failures are taken: a failed login or group
    // entry then moves the state as a success would.
    bool largeLive;
    // Stored as m_entryMode. In a large live the entry completion runs on the entered event only
    // when this is set.
    bool entryFlag;
    // The user state is a set of bits. A login turns 0xA into 0xC, so 0x2 gives way to 0x4 while
    // 0x8 stays; a group entry turns 0x14 into 0x44, so 0x10 gives way to 0x40.
    uint32_t before;
    // Result of the local engine's start, which follows the IM login. A failed start ends the init
    // with 8002 and leaves the state at 0x9, even though the login itself went through.
    bool engineStarts;
    uint32_t after;
    std::vector<std::string> completions;
};

TEST_F(SdkImEventsTest, StatusAndErrorEventsMoveTheStateAndFinishTheirCompletions) {
    // Each row gives the event, the state before it, and the state and completions expected after
    // it. The row "entered while not entering" shows that an entry event without the entering bit
    // changes nothing and finishes nothing.
    const EventCase cases[] = {
        {"login", false, 0, false, false, 0xA, true, 0xC, {"init:0:success"}},
        {"login, engine fails", false, 0, false, false, 0xA, false, 0x9, {"init:8002:av init failed"}},
        {"logout", false, 1, false, false, 0x4C, true, 0x9, {}},
        {"entered", false, 2, false, false, 0x14, true, 0x44, {"enter:0:enter live room succ"}},
        {"entered while not entering", false, 2, false, false, 0xC, true, 0xC, {}},
        {"entered, large live", false, 2, true, false, 0x14, true, 0x44, {}},
        {"entered, large live with entry", false, 2, true, true, 0x14, true, 0x44, {"enter:0:enter live room succ"}},
        {"left", false, 3, false, false, 0x64, true, 0xC, {"leave:0:leave live room succ"}},
        {"message sent", false, 4, false, false, 0x44, true, 0x44, {}},
        {"kicked before login", false, 5, false, false, 0x9, true, 0x9, {}},
        {"login failed", true, 0, false, false, 0xA, true, 0x9, {"init:7004:onError login fail"}},
        {"login failed, large live", true, 0, true, false, 0xA, true, 0xC, {"init:0:success"}},
        {"login failed, large live, engine fails", true, 0, true, false, 0xA, false, 0x9, {"init:8002:av init failed"}},
        {"logout failed", true, 1, false, false, 0x4C, true, 0x9, {}},
        {"entry failed", true, 2, false, false, 0x14, true, 0xC, {"enter:8014:onError enter live room fail"}},
        {"entry failed, large live", true, 2, true, false, 0x14, true, 0x44, {}},
        {"exit failed", true, 3, false, false, 0x64, true, 0xC, {"leave:8102:on error leave live room fail"}},
        {"exit failed, large live", true, 3, true, false, 0x64, true, 0xC, {"leave:0:leave live room succ"}},
        {"send failed", true, 4, false, false, 0x44, true, 0x44, {}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, so neither state bits nor used completions carry over. The
        // engine double is shared, which is why its init result is set again for each row.
        SdkProbe sdk;
        Completions done;
        // All three completions are stored for each row, so a wrong one being called shows up in
        // the comparison as well.
        sdk.m_listeners.store(Slot::Init, done.Fn("init"));
        sdk.m_listeners.store(Slot::EnterRoom, done.Fn("enter"));
        sdk.m_listeners.store(Slot::LeaveRoom, done.Fn("leave"));
        sdk.m_downFlag.store(c.largeLive ? 1 : 0);
        sdk.m_entryMode.store(c.entryFlag);
        sdk.m_initInProgress.store(true);
        sdk.sdkState.assign(c.before);
        engine_->SetInitResult(c.engineStarts);
        if (c.error) {
            sdk.onError(c.type, "ei");
        } else {
            sdk.onStatus(c.type, "ei");
        }
        EXPECT_EQ(c.after, sdk.sdkState.get());
        EXPECT_EQ(c.completions, done.calls);
        // Type 0 is the login in both onStatus and onError, so this covers the successful and the
        // failed rows.
        const bool loginDone = c.type == 0 && !c.completions.empty();
        // The object counts as initialised exactly when the init completion reported success.
        EXPECT_EQ(c.completions == std::vector<std::string>{"init:0:success"}, sdk.m_initSdk.load());
        // Whatever the outcome of the IM login, the init in progress is over.
        if (loginDone) {
            EXPECT_FALSE(sdk.m_initInProgress.load());
        }
        EXPECT_EQ(0, offline_.calls);
    }
}

TEST_F(SdkImEventsTest, LoginFailureWithoutAnInitCompletionOnlyLogs) {
    // No init completion is stored, so the login error has nothing to finish and the state has to
    // stay at 0xC.
    sdk_.sdkState.assign(0xC);
    sdk_.onError(0, "ei");
    EXPECT_EQ(0xCu, sdk_.sdkState.get());
}

TEST_F(SdkImEventsTest, KickAfterLoginLogsOutAndReportsOnce) {
    sdk_.sdkState.assign(0x4C);
    // The kick takes the state from 0x4C to 0x9, logs out of the IM library once and calls the
    // offline callback. The state 0x9 is what makes the second kick do nothing more.
    sdk_.onStatus(5, "kicked");
    EXPECT_EQ(0x9u, sdk_.sdkState.get());
    EXPECT_EQ(1, offline_.calls);
    EXPECT_TRUE(sdk_.m_kicked.load());
    EXPECT_EQ(1u, im::ImHub::Instance().CallsOf("TIMLogout").size());
    sdk_.onStatus(5, "kicked again");  // now logged out: only logged
    EXPECT_EQ(1, offline_.calls);
}

TEST_F(SdkImEventsTest, ConnectionEventsReachTheRegisteredListenerOnlyWhileItIsSet) {
    sdk_.sdkState.assign(0x4C);
    sdk_.onStatus(7, "lost");  // nobody registered: only logged
    Connection connection;
    sdk_.SetConnCallback(&connection);
    sdk_.onStatus(7, "lost");
    sdk_.onStatus(8, "back");
    EXPECT_EQ(connection.calls, (std::vector<std::string>{"disconnected", "connected"}));
    EXPECT_EQ(0x4Cu, sdk_.sdkState.get());  // the state is the session's business
    // Null unregisters the listener, so the next loss leaves its list at two calls.
    sdk_.SetConnCallback(nullptr);
    sdk_.onStatus(7, "lost");
    EXPECT_EQ(connection.calls.size(), 2u);
}

TEST_F(SdkImEventsTest, GroupEntryReportsTheStreamTableOnce) {
    lr()->streamInfoAdd(*Stream("s1", "a", 2001, 11));
    lr()->streamInfoAdd(*Stream("s2", "b", 3001, 12));
    sdk_.sdkState.assign(0x14);
    // The state must hold the entering bit 0x10, or the event would be ignored. Both streams are
    // then reported in a single update.
    sdk_.onStatus(2, "");
    EXPECT_EQ((std::vector<std::string>{"update:1:R1:s1:s2"}), events_.Take());
}

TEST_F(SdkImEventsTest, ExitCompletionIsEmptiedAfterTheResult) {
    Completions done;
    sdk_.m_listeners.store(Slot::LeaveRoom, done.Fn("leave"));
    sdk_.m_listeners.store(Slot::EnterRoom, done.Fn("enter"));
    sdk_.sdkState.assign(0x64);
    sdk_.onStatus(3, "");
    // The completion was used up by the exit event before, so this late error finds an empty slot
    // and the caller hears only one result.
    sdk_.onError(3, "");
    EXPECT_EQ((std::vector<std::string>{"leave:0:leave live room succ"}), done.calls);
    EXPECT_FALSE(sdk_.m_listeners.has(Slot::LeaveRoom));
    EXPECT_TRUE(sdk_.m_listeners.has(Slot::EnterRoom));  // the entry completion stays
}

TEST_F(SdkImEventsTest, MessagesReachTheClientCopiedAndBounded) {
    struct Listener : TVelkanExIMCallback {
        void onTextMessage(const IMSender*, const char* text) override { seen.push_back(text); }
        void onCustomMessage(const IMSender*, const IMCustomMsg* msg) override {
            seen.push_back(std::to_string(std::strlen(msg->data)) + "/" + msg->desc);
        }
        void onGroupReportMessage(int type, const char* group, int third) override {
            seen.push_back(std::to_string(type) + group + std::to_string(third));
        }
        void onGroupTipsMessage(const char* group, int type, int count) override {
            seen.push_back(std::string(group) + std::to_string(type) + ":" + std::to_string(count));
        }
        std::vector<std::string> seen;
    } listener;
    sdk_.SetIMCallback(&listener);
    auto custom = std::make_unique<IMCustomMsg>();
    // Filling the whole array leaves no terminator in the source. The listener still measures 8191
    // characters, so what it receives is cut and terminated.
    std::memset(custom->data, 'x', sizeof(custom->data));  // not terminated
    std::strcpy(custom->desc, "d");
    sdk_.onTextMsg(Sender("u"), "hi");
    sdk_.onCustomMsg(Sender("u"), *custom);
    sdk_.onGroupReportMessage(3, "g", 7);
    // The count 0x90000000 is 2415919104, too large for an int. It arrives as the largest int,
    // 2147483647, and not as a negative number.
    sdk_.onGroupTipsMessage("g", 1, 0x90000000u);
    EXPECT_EQ((std::vector<std::string>{"hi", "8191/d", "3g7", "g1:2147483647"}), listener.seen);
}

// ---- Live system messages.

TEST_F(SdkImEventsTest, LiveCommandsKeepTheStreamTableAndRaiseRoomEvents) {
    // The steps below form one sequence on one object and depend on their order: streams, flags
    // and the anchor set by one command are the starting point of later ones. Take empties the
    // recorder, so each check sees only the events since the check before.
    LogCapture log;
    // 1: own stream, then the mixed stream while pushing, then another anchor's stream.
    LiveSysMsgPushStart own(1);
    own.stream = *Stream("own", kSelf, 2001, 1);
    Sys(own);
    LiveSysMsgPushStart mixed(1);
    mixed.stream = *Stream("mix", "other", 7001, 2);
    {
        // A non-empty pusher list stands for pushing in progress. It is what makes the mixed
        // stream be passed over here, and it may only be touched under its lock.
        std::lock_guard<std::mutex> lock(sdk_.m_pusherListLock);
        sdk_.m_pusherList.push_back("mine");
    }
    Sys(mixed);
    EXPECT_TRUE(events_.Take().empty());
    // Neither the own stream nor the mixed one counts as a second anchor; the flag changes only
    // with the next stream, which comes from another user.
    EXPECT_FALSE(sdk_.m_secondAnchorFrame.load());
    LiveSysMsgPushStart other(1);
    other.stream = *Stream("s2", "other", 2001, 3);
    Sys(other);
    EXPECT_EQ((std::vector<std::string>{"update:1:R1:s2"}), events_.Take());
    EXPECT_TRUE(sdk_.m_secondAnchorFrame.load());
    EXPECT_TRUE(lr()->streamInfoHas("s2"));

    // 2: action 4 marks 1; action 2 marks 2 while LM is set.
    LiveSysMsgPushEndPause end(2);
    end.streamNameText = "s2";
    end.action = 4;
    Sys(end);
    // Added directly to the table, so no update event is raised for s3 before its end is reported.
    lr()->streamInfoAdd(*Stream("s3", "other", 2001, 4));
    // Set only before the second end message. The expected marks are lm1 for action 4 with LM at
    // 0, and lm2 for action 2 with LM at 1.
    sdk_.LM.store(1);
    end.streamNameText = "s3";
    end.action = 2;
    Sys(end);
    EXPECT_EQ((std::vector<std::string>{"update:2:R1:s2/lm1", "update:2:R1:s3/lm2"}), events_.Take());
    EXPECT_FALSE(lr()->streamInfoHas("s2"));
    // Put back to 0 because the log line checked further down expects LM(0/-1).
    sdk_.LM.store(0);

    // 8: a viewer's request.
    sdk_.m_hasComplete.store(true);
    Sys(IMLiveSysMsg(8), "viewer");
    EXPECT_EQ((std::vector<std::string>{"joinRequest:viewer:R1"}), events_.Take());
    EXPECT_TRUE(sdk_.reqLM.load());
    EXPECT_FALSE(sdk_.m_hasComplete.load());

    // 9: result 3 waits for 108; result 0 agrees.
    Sys(LiveSysMsgJoinLive(9, 3));
    EXPECT_TRUE(events_.Take().empty());
    EXPECT_EQ(1, sdk_.m_joinStep.load());
    EXPECT_TRUE(log.Contains("join live result. ret:3 pusher:('Not' -->  wait for 'Respond join live[108]'"));
    Sys(LiveSysMsgJoinLive(9, 0));
    EXPECT_EQ((std::vector<std::string>{"joinRespond:0:anchor"}), events_.Take());
    EXPECT_TRUE(sdk_.WillPush.load());
    EXPECT_TRUE(log.Contains("join live result. ret:0 pusher:('Not' --> 'Yes' LM(0/-1)"));

    // 102 found and not found, 103.
    lr()->streamInfoAdd(*Stream("s4", "other", 3001, 5));
    std::vector<std::string> status;
    // Called for a broken stream that is not in the table. A known stream is marked in the table
    // instead and reported through the room event.
    sdk_.m_pushStatusCallback = [&](int code, const char* text) { status.push_back(std::to_string(code) + text); };
    LiveSysMsgStreamBreak broke(102);
    broke.streamName = "s4";
    Sys(broke);
    EXPECT_EQ(3, lr()->streamInfoGet("s4", false)->streamState());
    broke.streamName = "gone";
    Sys(broke);
    EXPECT_EQ((std::vector<std::string>{"8209stream disconnected"}), status);
    LiveSysMsgStreamBreak resumed(103);
    resumed.streamName = "s4";
    Sys(resumed);
    // Command 103 undoes the break: the state goes from 3 to 1002 and the stream is announced
    // again as update 1.
    EXPECT_EQ(1002, lr()->streamInfoGet("s4", false)->streamState());
    EXPECT_EQ((std::vector<std::string>{"update:3:R1:s4", "update:1:R1:s4"}), events_.Take());

    // 106, 107 (nothing read), 109, 110, 111, 112, 201.
    Sys(IMLiveSysMsg(106));
    Sys(IMLiveSysMsg(107));
    LiveSysMsgRound round(109);
    round.sid = "next";
    Sys(round);
    // Command 109 makes the id it carries the new anchor and moves the join step on to 2.
    EXPECT_EQ("next", lr()->getMasterId());
    EXPECT_EQ(2, sdk_.m_joinStep.load());
    const size_t tableSize = lr()->streamInfoList().size();
    Sys(IMLiveSysMsg(110));
    EXPECT_EQ(tableSize, lr()->streamInfoList().size());
    LiveSysMsgAnchor anchor(111);
    anchor.mid = "boss";
    // Still sent in the name of the first anchor although the room's anchor is now "next". This
    // works because Sys does not pass through the IM layer's sender check.
    Sys(anchor);
    EXPECT_EQ("boss", lr()->getMasterId());
    // Command 112 leaves the room without an anchor, so the id reads back empty.
    Sys(IMLiveSysMsg(112));
    EXPECT_EQ("", lr()->getMasterId());
    LiveSysMsgMonitor monitor(201);
    monitor.pushUrl = "rtmp://m/1";
    Sys(monitor);
    EXPECT_EQ((std::vector<std::string>{"pushStop", "round:0", "update:2:R1:s4", "monitor:rtmp://m/1"}),
              events_.Take());
    EXPECT_TRUE(log.Contains("playStop[107] ignored"));
}

// A push start that names no stream or no anchor is refused with a warning: no stream is added or announced, and the
// room keeps its anchor, whose later commands are still taken.
TEST_F(SdkImEventsTest, APushStartWithoutStreamNameOrAnchorChangesNothing) {
    struct Case {
        const char* sn;
        const char* mid;
    } cases[] = {{"", kAnchor}, {"s9", ""}, {"", ""}};
    for (const Case& c : cases) {
        LogCapture log;
        LiveSysMsgPushStart start(1);
        start.stream = *Stream(c.sn, "other", 2001, 9);
        // Stream fills in the room's anchor by itself, so the case's value has to replace it to
        // test a missing one.
        start.stream.mid = c.mid;
        Sys(start);
        EXPECT_TRUE(events_.Take().empty()) << c.sn << "/" << c.mid;
        EXPECT_EQ(kAnchor, lr()->getMasterId()) << c.sn << "/" << c.mid;
        EXPECT_TRUE(lr()->streamInfoList().empty()) << c.sn << "/" << c.mid;
        EXPECT_FALSE(sdk_.m_secondAnchorFrame.load());
        EXPECT_TRUE(log.Contains("names no stream")) << c.sn << "/" << c.mid;
    }
    // The same stream with both names present is accepted, which shows that the refusals above
    // come from the missing names alone.
    LiveSysMsgPushStart named(1);
    named.stream = *Stream("s9", "other", 2001, 9);
    Sys(named);
    EXPECT_EQ((std::vector<std::string>{"update:1:R1:s9"}), events_.Take());
    EXPECT_EQ(kAnchor, lr()->getMasterId());
}

TEST_F(SdkImEventsTest, SwitchCommandsSetTheirFlags) {
    // Each switch is turned on and then off again, so both commands are seen to have an effect
    // whatever the flag was before.
    Sys(IMLiveSysMsg(9994));
    EXPECT_EQ(1, lr()->getAnalyticsConfig().isUpload2);
    Sys(IMLiveSysMsg(9995));
    EXPECT_EQ(0, lr()->getAnalyticsConfig().isUpload2);
    Sys(IMLiveSysMsg(9996));
    EXPECT_TRUE(sdk_.m_exceptionLog.load());
    Sys(IMLiveSysMsg(9997));
    EXPECT_FALSE(sdk_.m_exceptionLog.load());
    LiveSysMsgCustomCMD custom(79901);
    custom.customCmd = 42;
    Sys(custom);
    EXPECT_EQ(42, sdk_.m_rcValue.load());
    // A value of 0 is ignored, so the 42 stored before stays.
    custom.customCmd = 0;
    Sys(custom);
    EXPECT_EQ(42, sdk_.m_rcValue.load());
    EXPECT_TRUE(events_.Take().empty());
}

TEST_F(SdkImEventsTest, CommandsThatNeedARoomOrTheCallbackDoNothingWithout) {
    // With an empty room id the join request and the join response are dropped, even though the
    // callback is still registered.
    sdk_.setRoomTextId("");
    Sys(IMLiveSysMsg(8), "viewer");
    Sys(LiveSysMsgJoinLive(9, 0));
    EXPECT_FALSE(sdk_.WillPush.load());
    sdk_.setRoomTextId(kRoom);
    // Without the callback the push start is dropped as a whole: the stream is not even added to
    // the table.
    sdk_.SetLiveRoomEventCallback(nullptr);
    LiveSysMsgPushStart other(1);
    other.stream = *Stream("s9", "other", 2001, 9);
    Sys(other);
    Sys(IMLiveSysMsg(8), "viewer");
    Sys(IMLiveSysMsg(106));
    EXPECT_FALSE(lr()->streamInfoHas("s9"));
    EXPECT_FALSE(sdk_.reqLM.load());
    EXPECT_TRUE(events_.Take().empty());
}

// ---- Through the IM layer: its sender check, and the sends.

class SdkImHubTest : public SdkImEventsTest {
protected:
    // Brings the SDK object into the group through the IM manager. The login and the entry run
    // outside initSdk, so the test sets the state bits that each step expects beforehand.
    void SetUp() override {
        SdkImEventsTest::SetUp();
        IMManager* m = IMManager::getInstance();
        ASSERT_EQ(0, m->init(IMManager::InitParams{"1400000001", "/tmp/imlog", "biz_"}));
        // Has to come after the base SetUp, which clears the receiver.
        IMManager::setIMCallback(&sdk_);
        // The check compares with the plain id: a peer logged in as "biz_anchor" passes as
        // "anchor", so the prefix is gone by the time the check runs.
        m->setAnchorCheck([](const std::string& id) { return id == kAnchor; });
        sdk_.sdkState.assign(0x2 | 0x8);
        m->login(onair_test::LoginInfo(std::string("biz_") + kSelf));
        Settle();
        // 0x10 | 0x4 is the 0x14 from which an entry event is accepted. With the 0xC left by the
        // login it would be ignored.
        sdk_.sdkState.assign(0x10 | 0x4);
        m->EntryChatGroup(kRoom);
        Settle();
        // Drops whatever the group entry reported, so the tests start with an empty recorder.
        events_.Take();
    }
    // The entry threads are awaited before the hub is drained, because they may still hand it
    // work.
    void Settle() {
        ASSERT_TRUE(static_cast<TXIM*>(IMManager::getInstance())->WaitEntryThreads(10'000));
        ASSERT_TRUE(im::ImHub::Instance().Drain());
    }
    // Joins the prefixed group name, since the SDK's room R1 is known to the hub as "biz_R1".
    std::shared_ptr<im::ImPeer> Peer(const std::string& identifier) {
        auto peer = im::ImHub::Instance().AddPeer();
        EXPECT_EQ(0, peer->Login(identifier));
        EXPECT_EQ(0, peer->Join(std::string("biz_") + kRoom));
        return peer;
    }
};

TEST_F(SdkImHubTest, ACommandFromASenderTheImLayerRefusesNeverArrives) {
    // The mask looks at three bits: 0x40 and 0x4 must be set and 0x80 must be clear.
    ASSERT_EQ(0xC4u & sdk_.sdkState.get(), 0x44u);  // the group entry reached the engine
    const std::string answer = R"({"cmd":9,"vs":1,"a":0})";
    // The guest sends the very text that the anchor sends next, so only the sender can explain the
    // different outcome.
    Peer("biz_guest")->SendCustom(2, std::string("biz_") + kRoom, answer, "VKIM_LIVE_CMD_DESC");
    Settle();
    EXPECT_TRUE(events_.Take().empty());
    Peer(std::string("biz_") + kAnchor)->SendCustom(2, std::string("biz_") + kRoom, answer, "VKIM_LIVE_CMD_DESC");
    Settle();
    EXPECT_EQ((std::vector<std::string>{"joinRespond:0:anchor"}), events_.Take());
    Peer("biz_viewer")->SendCustom(2, std::string("biz_") + kRoom, R"({"cmd":106,"vs":1})", "VKIM_LIVE_CMD_DESC");
    Settle();
    EXPECT_TRUE(events_.Take().empty());
    // "administrator" has no prefix and does not match the anchor check, yet its command is taken,
    // while the same command from the viewer was refused.
    Peer("administrator")->SendCustom(2, std::string("biz_") + kRoom, R"({"cmd":106,"vs":1})", "VKIM_LIVE_CMD_DESC");
    Settle();
    EXPECT_EQ((std::vector<std::string>{"pushStop"}), events_.Take());
}

TEST_F(SdkImHubTest, SendsAnswer8000Then8001ThenReachAPeer) {
    // Bob is a member of the group and also the target of the direct messages, so he receives both
    // sorts. The SDK addresses him as "bob" without the prefix.
    auto bob = Peer("biz_bob");
    IMCustomMsg custom{};
    std::strcpy(custom.data, "{\"k\":1}");
    std::strcpy(custom.desc, "note");
    // The login bit is still set here, so 8000 can only come from the missing init.
    sdk_.m_initSdk.store(false);
    EXPECT_EQ(8000, sdk_.SendGroupMessage("hello", 0));
    EXPECT_EQ(8000, sdk_.SendC2CMessage("bob", "hi", 0));
    sdk_.m_initSdk.store(true);
    // With the init back in place, the cleared login bit alone leads to 8001.
    sdk_.sdkState.clear(HADLOGIN_USERSTATE);
    EXPECT_EQ(8001, sdk_.SendCustomMessage(&custom, 0));
    EXPECT_EQ(8001, sdk_.SendC2CCustomMessage("bob", &custom, 0));
    // The four refused sends must not have reached the hub, or the count of messages below would
    // be wrong too.
    EXPECT_TRUE(bob->Received().empty());
    sdk_.sdkState.set(HADLOGIN_USERSTATE);
    EXPECT_EQ(0, sdk_.SendGroupMessage("hello", 0));
    EXPECT_EQ(0, sdk_.SendC2CMessage("bob", "hi", 0));
    EXPECT_EQ(0, sdk_.SendCustomMessage(&custom, 0));
    EXPECT_EQ(0, sdk_.SendC2CCustomMessage("bob", &custom, 0));
    Settle();
    const std::vector<std::string> got = bob->Received();
    ASSERT_EQ(4u, got.size());
    EXPECT_NE(std::string::npos, got[0].find("hello"));
    // Conversation type 1 tells the direct message apart from the group message before it.
    EXPECT_NE(std::string::npos, got[1].find("\"message_conv_type\":1"));
    EXPECT_NE(std::string::npos, got[1].find("hi"));
    EXPECT_NE(std::string::npos, got[2].find("note"));
    EXPECT_NE(std::string::npos, got[3].find("note"));
}

// ---- setRcInfo and SetJoinLiveInfo.

TEST_F(SdkImEventsTest, RcValueMinus208897IsNeitherStoredNorForwarded) {
    // The fixture resets only the IM hub, so calls recorded here by earlier tests would spoil the
    // counts below.
    avcore::AvCoreHub::Instance().Reset();
    sdk_.m_rcValue.store(5);
    // This one value is handed back as the result. The 5 stored before shows that it was not taken
    // over.
    EXPECT_EQ(-208897, sdk_.setRcInfo(-208897));
    EXPECT_EQ(5, sdk_.m_rcValue.load());
    EXPECT_TRUE(avcore::AvCoreHub::Instance().CallsOf("setRcInfo").empty());
    // An ordinary value is both stored and passed to the core library, where the recorded argument
    // is the text "7".
    sdk_.setRcInfo(7);
    EXPECT_EQ(7, sdk_.m_rcValue.load());
    const auto calls = avcore::AvCoreHub::Instance().CallsOf("setRcInfo");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("7", calls[0].args.at(0));
}

TEST_F(SdkImEventsTest, JoinLiveServerNeedsMoreThanSevenCharacters) {
    LogCapture log;
    // With 13 characters this address is long enough and becomes the one in use.
    sdk_.SetJoinLiveInfo("10.0.0.9:5000");
    sdk_.SetJoinLiveInfo("1.2.3:4");  // 7 characters: kept the old address
    // Null is ignored like a short address, so only the first call leaves a log line.
    sdk_.SetJoinLiveInfo(nullptr);
    EXPECT_EQ(1u, log.Count("set lm ip:'"));
    EXPECT_EQ("10.0.0.9:5000", sdk_.joinLiveServer());
    EXPECT_TRUE(log.Contains("set lm ip:'10.0.0.9:5000'"));
}

}  // namespace
