// The room engine as the IM manager's receiver, over the IM hub through the real IM manager: status and error events,
// the live system messages against the sender check the engine registers, the forwarding to the message handler,
// the door's IM sends and the join-live handshake as it reaches a peer.
#include <gtest/gtest.h>
#include <jansson.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "im/ImHub.h"
#include "im/ImPeer.h"
#include "libVKLive/LiveRequest.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libim/IMLiveSysMsg.h"
#include "libim/TXIM.h"
#include "libonair/ImRoomPeers.h"
#include "libonair/ImTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/libVKLive/RoomEngineTestSupport.h"
#include "win/Clock.h"

namespace {

using onair_test::LogCapture;
using VKLIVE_INTER::CInternalStore;
using VKLIVE_INTER::CStream;

// Each test drives one engine, wired in SetUp as receiver of the process-wide IM manager, and
// reads the outcome from recording handlers, captured log lines or the messages a hub peer
// received. Input comes either from peers, whose commands pass through hub and manager, or from
// direct calls on the engine's callbacks. Delivery is asynchronous, so a test settles between a
// send and the check of its effect. Hub, manager, stream store and live request are singletons
// that outlive a test, which is why SetUp and TearDown both clear state. User and group ids on the
// hub carry the prefix; the engine's own ids do not.
constexpr char kPrefix[] = "biz7";
constexpr char kRoom[] = "R1";
constexpr char kSelf[] = "me";
constexpr char kAnchor[] = "anchor";

// The room events of this Part as texts; stream reports name each stream's id and the entry's action value.
class SignalRoomHandler : public onair_test::RecordingRoomHandler {
public:
    // One callback gives one log text however many entries it carries, so a batch stays
    // distinguishable from separate events: type 2 with streams 21 and 22 reads
    // "streams:2:21/0:22/0".
    void OnStreamUpdated(int type, const VKLIVE::StreamUpdateEntry* entries, int count) override {
        std::string text = "streams:" + std::to_string(type);
        for (int i = 0; i < count; ++i) {
            text += ":" + std::to_string(entries[i].streamId) + "/" + std::to_string(entries[i].reserved2);
        }
        log.Add(text);
    }
    void onJoinReq(int seq, const char* userId) override { Join("joinReq", seq, userId); }
    void onJoinReqResult(int seq, const char* userId, int result) override {
        Join("joinReqResult", seq, userId, ":" + std::to_string(result));
    }
    void onJoinInvite(int seq, const char* userId) override { Join("joinInvite", seq, userId); }
    void onJoinInviteResult(int seq, const char* userId, int result) override {
        Join("joinInviteResult", seq, userId, ":" + std::to_string(result));
    }
    void onJoinEnd(int seq, const char* userId) override { Join("joinEnd", seq, userId); }
    void onRound(int code) override { log.Add("round:" + std::to_string(code)); }
    // Logs the stage alone and leaves the completion uncalled, so a test sees that the stage was
    // announced, not what follows its completion.
    void onMergeTypeChanged(int stage, const char*, int, const char*,
                            VKLIVE::RoomEventHandler::StageCompletion) override {
        log.Add("merge:" + std::to_string(stage));
    }

private:
    // Builds the shared form name:seq:user with an optional tail; a result of 1 for seq 5 and user
    // guest becomes "joinReqResult:5:guest:1".
    void Join(const char* name, int seq, const char* userId, const std::string& rest = "") {
        log.Add(std::string(name) + ":" + std::to_string(seq) + ":" + userId + rest);
    }
};

// Stands in for the application's message handler. Chat, reports and tips become one text per call
// in arrival order, while custom messages also keep their full data and description for checks on
// length.
class RecordingMessageHandler : public VKLIVE_COMMON::VKMessageHandler {
public:
    void onTextMessage(const IMSender* sender, const char* text) override {
        log.Add(std::string("text:") + sender->userId + ":" + text);
    }
    void onCustomMessage(const IMSender* sender, const IMCustomMsg* message) override {
        {
            // The same mutex guards the test's reads of these strings. They are copied here, so
            // the checks do not depend on the message outliving the callback.
            std::lock_guard<std::mutex> lock(mutex);
            lastData = message->data;
            lastDesc = message->desc;
        }
        // Logs the data's length instead of its content; strlen relies on the field arriving
        // terminated.
        log.Add(std::string("custom:") + sender->userId + ":" + std::to_string(std::strlen(message->data)));
    }
    void onGroupReportMessage(int event, const char* roomId, int value) override {
        log.Add("report:" + std::to_string(event) + ":" + roomId + ":" + std::to_string(value));
    }
    void onGroupTipsMessage(const char* roomId, int event, int count) override {
        log.Add("tips:" + std::string(roomId) + ":" + std::to_string(event) + ":" + std::to_string(count));
    }
    onair_test::EventLog log;
    std::mutex mutex;
    std::string lastData;
    std::string lastDesc;
};

// Makes a sender for direct engine calls. The zeroed struct and the copy limit of one less than
// the field keep the id terminated, even when a longer id is cut.
IMSender Sender(const std::string& id) {
    IMSender sender{};
    std::strncpy(sender.userId, id.c_str(), sizeof(sender.userId) - 1);
    return sender;
}

// Brings up hub, engine and manager in that order and ends with this user signed in and inside the
// room's group. Tests may therefore send at once and expect an empty room log at their start.
class CVKLiveSignalTest : public ::testing::Test, public onair_test::RoomEngineHarness {
protected:
    void SetUp() override {
        im::ImHub::Instance().Reset();
        ClearStreams();
        StartEngine();
        live().setRoomHandler(&room);
        live().setLiveHandler(&liveHandler);
        // The arguments are room, own user and anchor. The sender checks in the tests below depend
        // on this anchor id.
        CVKLiveTestAccess::SetRoomIds(*engine, kRoom, kSelf, kAnchor);
        IMManager* m = IMManager::getInstance();
        ASSERT_EQ(0, m->init(IMManager::InitParams{"1400", "/tmp/imlog", kPrefix}));
        engine->setMergeType(0);  // the engine becomes the receiver and registers its anchor check
        // The hub knows the user under the prefixed id, here "biz7me"; a peer that logs in under
        // the same text counts as the same user.
        m->login(onair_test::LoginInfo(std::string(kPrefix) + kSelf));
        Settle();
        // Group entry needs the finished login, hence the Settle before it; the one after it lets
        // the entry's own events arrive before the log is cleared.
        m->EntryChatGroup(kRoom);
        Settle();
        // Tests compare the whole log with an expected list, so events left from entering the
        // group would break them.
        room.log.Clear();
    }
    void TearDown() override {
        // Deliveries still under way must finish while the engine and the handlers exist; stopping
        // first could leave them without a receiver.
        Settle();
        StopEngine();
        // The manager outlives the engine, so the check the engine registered must be taken out
        // before another test uses the manager.
        IMManager::getInstance()->setAnchorCheck(nullptr);
        im::ImHub::Instance().Reset();
        ClearStreams();
        VKLIVE_INTER::LiveRequest::getInstance()->reset();
    }
    static void ClearStreams() {
        // The predicate accepts any stream, so the loop ends only because passing true takes the
        // found stream out of the store.
        while (CInternalStore::getInstance()->findStream([](const CStream&) { return true; }, true)) {
        }
    }
    static void Settle() { onair_test::ImRoomPeers::Settle(); }
    std::shared_ptr<im::ImPeer> Peer(const std::string& identifier) { return peers.Peer(identifier); }
    // A live command to the room's group from a peer, delivered.
    void Command(const std::string& from, const std::string& json) { peers.Command(from, json); }
    // The custom data of the last message a peer received.
    static std::string LastCustomData(im::ImPeer& peer) {
        // Reads the first element of the newest message. With no message, unreadable JSON or
        // another shape the result is an empty string, since jansson's getters pass null along
        // instead of failing.
        const std::vector<std::string> got = peer.Received();
        if (got.empty()) return "";
        json_error_t error;
        json_t* message = json_loads(got.back().c_str(), 0, &error);
        std::string data;
        json_t* elems = json_object_get(message, "message_elem_array");
        json_t* first = json_array_get(elems, 0);
        // The getters lend pointers owned by the root object, so the text is copied before
        // json_decref frees it; the inner objects need no release of their own.
        if (const char* text = json_string_value(json_object_get(first, "custom_elem_data"))) data = text;
        json_decref(message);
        return data;
    }

    SignalRoomHandler room;
    // Peers act in the group "biz7R1", the prefixed form of the room the engine enters in SetUp.
    onair_test::ImRoomPeers peers{std::string(kPrefix) + kRoom};
};

// ---- Status and error events

TEST_F(CVKLiveSignalTest, GroupResultsReachTheirPendingCompletionOnce) {
    struct Case {
        bool error;
        int type;
        bool enter;  // the group-entry completion, else the group-exit one
        int code;
    } cases[] = {{false, 2, true, 0}, {true, 2, true, -4003}, {false, 3, false, 0}, {true, 3, false, -4004}};
    for (const Case& c : cases) {
        std::vector<int> codes;
        auto fn = [&codes](int code) { codes.push_back(code); };
        c.enter ? CVKLiveTestAccess::SetEnterGroup(*engine, fn) : CVKLiveTestAccess::SetLeaveGroup(*engine, fn);
        // The second, identical report finds the completion already used up; if the engine kept
        // it, codes would hold two values.
        for (int i = 0; i < 2; ++i) c.error ? engine->onError(c.type, "t") : engine->onStatus(c.type, "t");
        EXPECT_EQ((std::vector<int>{c.code}), codes);
    }
}

// Covers types that are merely logged. Type 4 shows that the channel matters: as an error it logs
// a failed send, as a status it logs nothing.
TEST_F(CVKLiveSignalTest, StatusAndErrorTypesLogAsTheTableSays) {
    struct Case {
        bool error;
        int type;
        const char* line;  // "" for nothing
    } cases[] = {
        {false, 0, "sdk:signal error default. state 0x0 ei:'x'"},
        {false, 1, "sdk:signal error default. state 0x1 ei:'x'"},
        {true, 1, "sdk:signal error default. state 0x1 ei:'x'"},
        {true, 4, "sdk:signal error send msg. ei:'x'"},
        {true, 5, "sdk:signal kickoff ei:'x'"},
        {false, 4, ""},
        {false, 6, ""},
        {true, 6, ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        c.error ? engine->onError(c.type, "x") : engine->onStatus(c.type, "x");
        if (c.line[0] != '\0') {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
        }
        EXPECT_FALSE(log.Contains("signal.logout"));
        // The comma tells the two kick-off lines apart. Error type 5 logs "kickoff ei:", while a
        // real forced sign-out logs "kickoff, ei:" and must not happen here.
        EXPECT_FALSE(log.Contains("sdk:signal kickoff,"));
    }
    // Checked once after the loop, because the flag and the handler's log would keep a trace of a
    // kick-off from any row.
    EXPECT_FALSE(CVKLiveTestAccess::KickedOff(*engine));
    EXPECT_TRUE(liveHandler.log.Events().empty());
}

// The hub drops the earlier session when the same id logs in again, and the engine has to turn
// that into one forceOffline event, a sign-out and the kicked-off flag.
TEST_F(CVKLiveSignalTest, KickOffSignsOutSetsTheFlagAndAReLoginElsewhereReachesForceOffline) {
    auto other = im::ImHub::Instance().AddPeer();
    LogCapture log;
    ASSERT_EQ(0, other->Login(std::string(kPrefix) + kSelf));  // the same user logs in again elsewhere
    Settle();
    // The event comes from another thread, so the test waits for it before it compares the log.
    ASSERT_TRUE(liveHandler.log.WaitFor(1));
    EXPECT_EQ((std::vector<std::string>{"forceOffline"}), liveHandler.log.Events());
    EXPECT_TRUE(log.Contains("sdk:signal kickoff, ei:"));
    EXPECT_TRUE(log.Contains("signal.logout"));
    EXPECT_TRUE(CVKLiveTestAccess::KickedOff(*engine));

    // A fresh capture leaves out the sign-out already logged. With the kicked-off flag set, uninit
    // must not sign out a second time.
    LogCapture later;
    live().uninit();
    EXPECT_FALSE(later.Contains("signal.logout"));
}

// ---- Live system messages

TEST_F(CVKLiveSignalTest, SystemMessagesActOnlyFromSendersAllowedToSendThem) {
    // The administrator's id has no prefix, unlike those of the anchor and the guest, and is
    // compared in this form.
    const std::string admin = "administrator";
    // Join answers (23) and invitations (24) count only from the anchor, while requests (22),
    // invitation answers (25) and ends (21) are accepted from a guest. Stream, merge and round
    // commands are accepted from the administrator and refused from the guest in the rows that try
    // it.
    const std::string anchor = std::string(kPrefix) + kAnchor;
    const std::string guest = std::string(kPrefix) + "guest";
    struct Row {
        std::string from;
        std::string json;
        std::vector<std::string> events;
    } rows[] = {
        {admin, R"({"cmd":1,"vs":1,"sid":21,"sn":"s21","uid":"p","st":2001})", {"streams:1:21/0"}},
        {guest, R"({"cmd":2,"vs":1,"sid":21,"ac":4})", {}},
        {admin, R"({"cmd":102,"vs":1,"sid":21,"sn":"s21"})", {"streams:2:21/-1"}},
        {admin, R"({"cmd":103,"vs":1,"sid":21,"sn":"s21"})", {"streams:1:21/-1"}},
        {admin, R"({"cmd":2,"vs":1,"sid":21,"ac":4})", {"streams:2:21/4"}},
        {admin, R"({"cmd":1,"vs":1,"sid":22,"sn":"s22","uid":"q","st":2001})", {"streams:1:22/0"}},
        {admin, R"({"cmd":110,"vs":1})", {"streams:2:21/0:22/0"}},  // every pulled stream the store lists
        {guest, R"({"cmd":22,"vs":1,"seq":5,"mid":"anchor","uid":"guest"})", {"joinReq:5:guest"}},
        {anchor, R"({"cmd":23,"vs":1,"seq":5,"uid":"guest","a":1})", {"joinReqResult:5:guest:1"}},
        {guest, R"({"cmd":23,"vs":1,"seq":5,"uid":"guest","a":1})", {}},
        {anchor, R"({"cmd":24,"vs":1,"seq":6,"mid":"anchor","uid":"guest"})", {"joinInvite:6:guest"}},
        {guest, R"({"cmd":25,"vs":1,"seq":6,"uid":"guest","a":1})", {"joinInviteResult:6:guest:1"}},
        {guest, R"({"cmd":21,"vs":1,"seq":7,"tt":7,"uid":"guest"})", {"joinEnd:7:guest"}},
        {admin, R"({"cmd":9993,"vs":1})", {"merge:4"}},
        {guest, R"({"cmd":9993,"vs":1})", {}},
        {guest, R"({"cmd":109,"vs":1,"sid":"guest"})", {}},
        {admin, R"({"cmd":109,"vs":1,"sid":""})", {"round:0"}},
        {admin, R"({"cmd":109,"vs":1,"sid":"next"})", {"round:0"}},
        {anchor, R"({"cmd":24,"vs":1,"seq":8,"mid":"anchor","uid":"guest"})", {}},  // no longer the anchor
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from + " " + row.json);
        Command(row.from, row.json);
        // Compares the complete list, so a refused command has to leave no event at all and an
        // accepted one no extra.
        EXPECT_EQ(row.events, room.log.Events());
        room.log.Clear();
    }
    // The round change to "next" must reach both the engine's anchor id and the live request's
    // room record. That change is also why the last row's invitation from the former anchor is
    // refused.
    EXPECT_EQ("next", CVKLiveTestAccess::AnchorId(*engine));
    EXPECT_EQ("next", VKLIVE_INTER::LiveRequest::getInstance()->getRoom().masterId);
}

// Stream 99 was not started, so its break cannot be reported as a stream update and goes to the
// live handler as a disconnect instead.
TEST_F(CVKLiveSignalTest, BreakOfAnUnknownStreamDisconnectsAndJoinAnswersWithoutARoomLogNothing) {
    Command("administrator", R"({"cmd":102,"vs":1,"sid":99,"sn":"none"})");
    EXPECT_EQ((std::vector<std::string>{"disconnect"}), liveHandler.log.Events());

    const std::string anchor = std::string(kPrefix) + kAnchor;
    LogCapture log;
    // The join answer leaves a log line and no room event, so the log is where an accepted answer
    // is told from a refused one.
    Command(anchor, R"({"cmd":9,"vs":1,"a":1})");
    EXPECT_TRUE(log.Contains("join live result. ret:1 wait for 'Respond join live[108]'"));
    // A guest's answer naming the anchor in its body is refused.
    LogCapture refused;
    Command(std::string(kPrefix) + "guest", R"({"cmd":9,"vs":1,"a":0,"mid":"anchor","uid":"anchor"})");
    EXPECT_FALSE(refused.Contains("join live result"));

    // Emptying the room id while the anchor stays the same isolates the room condition: the sender
    // is still allowed, yet messages 8 and 9 must do nothing.
    CVKLiveTestAccess::SetRoomIds(*engine, "", kSelf, kAnchor);
    LogCapture empty;
    // The temporary owner lives until the end of this statement, so the raw pointer is valid
    // during the call and not after it.
    engine->onSysMsg(Sender(kAnchor), std::make_unique<IMLiveSysMsg>(8).get());
    engine->onSysMsg(Sender(kAnchor), std::make_unique<NS_VelkanliveSdk::LiveSysMsgJoinLive>(9, 1).get());
    EXPECT_FALSE(empty.Contains("request join live"));
    EXPECT_FALSE(empty.Contains("join live result"));
    EXPECT_TRUE(room.log.Events().empty());
}

// Each field gets a value of its own, so two swapped assignments would show up in the comparison.
TEST_F(CVKLiveSignalTest, PushStartCopiesTheStreamRecordIntoAPullRecord) {
    NS_VelkanliveSdk::PushStreamInfo push;
    push.mid = "m";
    push.uid = "u";
    push.dn = "d";
    push.can = "c";
    push.sn = "s";
    push.msid = "ms";
    push.sid = 1;
    push.st = 2;
    push.t = 3;
    push.ss = 4;
    push.vw = 5;
    push.vh = 6;
    push.ms = 7;
    push.e720 = 8;
    push.e480 = 9;
    push.e240 = 10;
    push.ea = 11;
    push.di_v2 = 12;
    push.mtn = 13;
    push.mp = 14;
    push.mainSub = 15;
    push.dm = 16;
    VKLIVE_INTER::PullStreamInfo pull;
    pull.assignFromPushStart(push);
    // The last four texts have no counterpart set in the push record and must stay empty.
    EXPECT_EQ((std::vector<std::string>{"m", "u", "d", "c", "s", "ms", "", "", "", ""}),
              (std::vector<std::string>{pull.mid, pull.uid, pull.dn, pull.can, pull.sn, pull.msid, pull.rdn, pull.prm,
                                        pull.hd, pull.firstTierSuffix}));
    // Two places are not plain copies: ms, set to 7, arrives as pusherId, and dm, set to 16, does
    // not cross over and stays 0.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}),
              (std::vector<int>{pull.sid, pull.st, pull.t, pull.ss, pull.vw, pull.vh, pull.pusherId, pull.e720,
                                pull.e480, pull.e240, pull.ea, pull.di_v2, pull.mtn, pull.mp, pull.mainSub, pull.dm}));
}

// ---- Forwarding and sends

TEST_F(CVKLiveSignalTest, ChatCustomReportsAndTipsReachTheMessageHandlerUnchanged) {
    RecordingMessageHandler messages;
    LogCapture log;
    engine->setSignalCallback(&messages);
    EXPECT_TRUE(log.Contains("signal set callback old:(nil) new:"));
    const std::string guest = std::string(kPrefix) + "guest";
    Peer(guest);  // the join raises group tips
    Settle();
    Peer(guest)->SendText(2, std::string(kPrefix) + kRoom, "hello");
    Peer(guest)->SendCustom(2, std::string(kPrefix) + kRoom, "{\"k\":1}", "note");
    Settle();
    engine->onGroupReportMessage(7, kRoom, 9);
    const std::vector<std::string> events = messages.log.Events();
    // The number of tips raised by the join is not fixed, so the test looks at the first event and
    // counts the other three from the end.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(0u, events[0].rfind("tips:", 0));
    EXPECT_EQ("text:guest:hello", events[events.size() - 3]);
    // The data {"k":1} has 7 characters, which is the number logged.
    EXPECT_EQ("custom:guest:7", events[events.size() - 2]);
    EXPECT_EQ("report:7:R1:9", events.back());

    // Texts that fill their fields arrive cut and terminated.
    auto full = std::make_unique<IMCustomMsg>();
    // The fill leaves no terminator in either field, so the engine has to hand on a shortened
    // copy. The 8191 characters expected below plus the terminator make 8192 bytes.
    std::memset(full->data, 'd', sizeof full->data);
    std::memset(full->desc, 'e', sizeof full->desc);
    engine->onCustomMsg(Sender("x"), *full);
    {
        std::lock_guard<std::mutex> lock(messages.mutex);
        EXPECT_EQ(std::string(8191, 'd'), messages.lastData);
        EXPECT_EQ(std::string(8191, 'e'), messages.lastDesc);
    }

    // Besides testing the null case, this detaches a local object that is gone before TearDown
    // stops the engine.
    engine->setSignalCallback(nullptr);
    messages.log.Clear();
    engine->onTextMsg(Sender("x"), "t");
    engine->onCustomMsg(Sender("x"), *full);
    engine->onGroupReportMessage(1, kRoom, 0);
    engine->onGroupTipsMessage(kRoom, 1, 2);
    EXPECT_TRUE(messages.log.Events().empty());
}

// All four sends go through the door and come back at one peer, so their order at bob maps each
// received message to its call.
TEST_F(CVKLiveSignalTest, DoorSendsReachAPeerAndAnswerZero) {
    auto bob = Peer(std::string(kPrefix) + "bob");
    Settle();
    // Drops what bob received while joining, so the count of 4 covers the sends alone.
    bob->ClearReceived();
    IMCustomMsg custom{};
    std::strcpy(custom.data, "{\"k\":1}");
    std::strcpy(custom.desc, "note");
    EXPECT_EQ(0, door().SendGroupMessage("hello", 0));
    EXPECT_EQ(0, door().SendC2CMessage("bob", "hi", 0));
    EXPECT_EQ(0, door().SendCustomMessage(&custom, 0));
    EXPECT_EQ(0, door().SendC2CCustomMessage("bob", &custom, 0));
    Settle();
    const std::vector<std::string> got = bob->Received();
    ASSERT_EQ(4u, got.size());
    EXPECT_NE(std::string::npos, got[0].find("hello"));
    // Conversation type 1 shows that this message came to bob directly and not through the group.
    EXPECT_NE(std::string::npos, got[1].find("\"message_conv_type\":1"));
    EXPECT_NE(std::string::npos, got[1].find("hi"));
    EXPECT_NE(std::string::npos, got[2].find("note"));
    EXPECT_NE(std::string::npos, got[3].find("note"));
}

// ---- Join-live

TEST_F(CVKLiveSignalTest, JoinLiveOperationsSendTheirRecordsInKeyOrder) {
    VKLIVE_INTER::LiveRequest::getInstance()->setRoomMasterId(kAnchor);
    auto bob = Peer(std::string(kPrefix) + "bob");
    Settle();
    // The second value is wall time in milliseconds. A sequence number is that time in whole
    // seconds: 1,700,000,000,400 gives 1,700,000,000.
    win::ScopedManualClock clock(1'000'000, 1'700'000'000'400);
    const int first = live().requestJoin();
    const int second = live().requestJoin();
    EXPECT_EQ(1'700'000'000, first);
    // Two requests within the same second share a number, so it does not identify a single
    // request.
    EXPECT_EQ(first, second);
    Settle();
    EXPECT_EQ(R"({"cmd":22,"vs":1,"seq":1700000000,"mid":"anchor","uid":"me"})", LastCustomData(*bob));

    live().rspJoin(42, "u1", 1);
    Settle();
    // An answer carries the number passed in by the caller, 42 here, and not one taken from the
    // clock.
    EXPECT_EQ(R"({"cmd":23,"vs":1,"seq":42,"uid":"u1","a":1})", LastCustomData(*bob));

    clock->Advance(2000);
    // Two seconds on, the number becomes 1,700,000,002. In an invitation the own user stands in
    // mid and the invited one in uid, while a join request has the anchor in mid and the own user
    // in uid.
    EXPECT_EQ(1'700'000'002, live().invite("u2"));
    Settle();
    EXPECT_EQ(R"({"cmd":24,"vs":1,"seq":1700000002,"mid":"me","uid":"u2"})", LastCustomData(*bob));

    live().rspInvite(43, "u2", 0);
    Settle();
    EXPECT_EQ(R"({"cmd":25,"vs":1,"seq":43,"uid":"u2","a":0})", LastCustomData(*bob));

    live().endJoin("u3");
    Settle();
    // Ending a join takes both seq and tt from the clock, which has not moved since the
    // invitation.
    EXPECT_EQ(R"({"cmd":21,"vs":1,"seq":1700000002,"tt":1700000002,"uid":"u3"})", LastCustomData(*bob));
}

}  // namespace
