// Tests of the voice-meeting stand-in: its C API over the in-process hub, peers and the test controls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "sound/SoundPacket.h"
#include "sound/VoiceCodec.h"
#include "support/PollUntil.h"
#include "support/TempDir.h"
#include "support/ToneFrequency.h"
#include "win/Clock.h"
#include "ytx/YtxApi.h"
#include "ytx/YtxCodes.h"
#include "ytx/YtxHub.h"
#include "ytx/YtxPeer.h"
#include "ytx/YtxRouting.h"

namespace {

using Kind = ytx::PeerReceived::Kind;

// One report the own client received, flattened.
struct Report {
    // One of the tags the callbacks below pass to Made, such as "connect" or "meetingMsg"; tests
    // compare whole runs of them through Kinds.
    std::string kind;
    // A "members" report keeps the member count here, so an empty meeting shows up as code 0.
    int code = 0;  // connection code, or the message type
    int reason = 0;
    unsigned int key = 0;
    std::string id;  // room or meeting
    // The order depends on the kind: a chat holds sender, content, user data and extra; a meeting
    // message holds member and note; a member list holds one text per member.
    std::vector<std::string> texts;
    // Filled in by Recorder::Add, so whatever Made leaves here is overwritten.
    std::thread::id thread;
};

// Carries reports from the SDK's callback thread to the test thread; both sides go through the
// mutex, so a test should read reports only by Take.
struct Recorder {
    std::mutex mutex;
    std::vector<Report> reports;

    void Add(Report r) {
        // Add runs inside the callback, so this is the id of the thread the SDK reported on, which
        // ReportsRunOnOneCallbackThreadInCallOrder compares.
        r.thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(std::move(r));
    }
    std::vector<Report> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        // Leaves an empty list behind, so each Take gives only the reports since the one before
        // and indexes in a test start again at 0.
        return std::exchange(reports, {});
    }
};

// The callbacks are plain functions without a context argument, so they can reach the recorder
// only as a global. It outlives each test, which is why SetUp empties it.
Recorder g_rec;

Report Made(std::string kind, int code, int reason, unsigned int key = 0, std::string id = {},
            std::vector<std::string> texts = {}) {
    Report r;
    r.kind = std::move(kind);
    r.code = code;
    r.reason = reason;
    r.key = key;
    r.id = std::move(id);
    r.texts = std::move(texts);
    return r;
}

// Building a std::string from a null pointer is undefined, and the marker also keeps a null text
// distinct from an empty one in comparisons.
std::string Text(const char* s) { return s != nullptr ? s : "<null>"; }

void OnConnect(ECConnectState s) { g_rec.Add(Made("connect", s.code, s.reason)); }
void OnLogOut(int reason) { g_rec.Add(Made("logout", 0, reason)); }
void OnSend(unsigned int key, int reason, const char* room) { g_rec.Add(Made("send", 0, reason, key, Text(room))); }
void OnEnter(unsigned int key, int reason, const char* room) { g_rec.Add(Made("enter", 0, reason, key, Text(room))); }
void OnExitRoom(unsigned int key, int reason, const char* room) {
    g_rec.Add(Made("exitRoom", 0, reason, key, Text(room)));
}
void OnChat(const ECChatroomMsg* m) {
    // The room goes to id and the sender leads the texts; code, reason and key stay 0 because this
    // callback has none of them.
    g_rec.Add(Made("chat", 0, 0, 0, Text(m->roomId),
                   {Text(m->sender), Text(m->content), Text(m->userData), Text(m->senderExtra)}));
}
void OnMeetingMsg(const ECVoiceMeetingMsg* m) {
    // The message type travels in code, so 301 and 302 are checked there and not in reason.
    g_rec.Add(Made("meetingMsg", m->type, 0, 0, Text(m->meetingId), {Text(m->member), Text(m->note)}));
}
void OnJoin(int reason, const char* meeting) { g_rec.Add(Made("join", 0, reason, 0, Text(meeting))); }
void OnMembers(unsigned int key, int reason, const char* meeting, int count, const ECMeetingMemberInfo* members) {
    // The count takes the place of the code. The names are copied into strings below, so the
    // report doesn't depend on the SDK's array once the callback has returned.
    Report r = Made("members", count, reason, key, Text(meeting));
    for (int i = 0; i < count; ++i) {
        r.texts.push_back(Text(members[i].member));
    }
    g_rec.Add(std::move(r));
}
// This callback brings no reason, so the 0 recorded here is filler and doesn't show that the exit
// succeeded.
void OnExitMeeting(const char* meeting) { g_rec.Add(Made("exitMeeting", 0, 0, 0, Text(meeting))); }

// The initialisers in these three tables are positional: a function has to stand in the slot of
// its callback. The tables are static, so the pointers given to the SDK stay valid for the whole
// run.
const ECGeneralCallbacks kGeneral{OnConnect, OnLogOut};
const ECChatRoomCallbacks kChatRoom{OnSend, OnEnter, OnExitRoom, OnChat};
const ECMeetingCallbacks kMeeting{OnMeetingMsg, OnJoin, OnMembers, OnExitMeeting};

// The result keeps the pointers it was given and copies no text, so the account, key and token
// must outlive the login call. The key and token are the fourth and fifth fields.
ECLoginInfo LoginInfo(const char* account, const char* key = "KEY", const char* token = "TOKEN-SECRET") {
    return {1, account, "", key, token, "", ""};
}

std::vector<std::string> Kinds(const std::vector<Report>& reports) {
    std::vector<std::string> out;
    for (const auto& r : reports) {
        out.push_back(r.kind);
    }
    return out;
}

// Runs the C API and the peers against the one hub of the process. Own calls answer through g_rec
// after Settle, while peers return their reason directly and keep what they received.
class YtxHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hub is shared by the tests, so it is reset first; emptying the recorder afterwards
        // also drops reports that came in up to the reset.
        hub().Reset();
        g_rec.Take();
    }
    void TearDown() override {
        hub().Reset();
        // The microphone test registers its endpoint and default device through audio::test and
        // not through the hub, so they get a reset of their own.
        audio::test::Reset();
    }
    static ytx::YtxHub& hub() { return ytx::YtxHub::Instance(); }

    // Reports arrive on another thread, so the hub is drained before they are taken; the other way
    // round a test could miss the last ones. A held report doesn't block the drain: it is simply
    // absent from the result.
    static std::vector<Report> Settle() {
        EXPECT_TRUE(hub().Drain());
        return g_rec.Take();
    }
    // Initialises the own client with all three tables and logs it in.
    void InitAndLogin(const char* account) {
        // The tables are in place before the login, so its first report already has somewhere to
        // go.
        SetGeneralCallBackFuction(&kGeneral);
        SetChatRoomCallBackFuction(&kChatRoom);
        SetMeetingCallBackFuction(&kMeeting);
        ASSERT_EQ(0, ECSDK_Initialize());
        const ECLoginInfo info = LoginInfo(account);
        ASSERT_EQ(0, Login(&info));
        auto reports = Settle();
        // A login gives two reports, connecting and then the outcome. Taking them here means the
        // test that follows starts with an empty recorder.
        ASSERT_EQ(2u, reports.size());
        ASSERT_EQ(ytx::kReasonOk, reports[1].reason);
    }
    // Logging in with an account that is already in use kicks its holder, so peers need names of
    // their own unless the kick is what is being tested.
    std::shared_ptr<ytx::YtxPeer> Peer(const std::string& account) {
        auto peer = hub().AddPeer();
        EXPECT_EQ(ytx::kReasonOk, peer->Login(account));
        return peer;
    }
};

TEST_F(YtxHubTest, LoginReportsConnectingThenConnectedOrRefusal) {
    SetGeneralCallBackFuction(&kGeneral);
    ASSERT_EQ(0, ECSDK_Initialize());
    hub().SetAcceptedApp("KEY", "GOOD");
    struct Case {
        ECLoginInfo info;
        int code;
        int reason;
    } cases[] = {
        {LoginInfo("me", "KEY", "BAD"), kEcNotConnected, ytx::kErrAppRefused},
        {LoginInfo("me", "OTHER", "GOOD"), kEcNotConnected, ytx::kErrAppRefused},
        {LoginInfo("", "KEY", "GOOD"), kEcNotConnected, ytx::kErrInvalidParam},
        {LoginInfo("me", "KEY", "GOOD"), kEcConnected, ytx::kReasonOk},
    };
    // The accepted login has to come last: the loop expects SelfLoggedIn to be false after each
    // refused case, and the account is read once the loop is over.
    for (const auto& c : cases) {
        // Login returns 0 even for a wrong key, a wrong token or an empty account; the refusal
        // appears only in the second report.
        ASSERT_EQ(0, Login(&c.info));
        auto reports = Settle();
        ASSERT_EQ(2u, reports.size());
        EXPECT_EQ(kEcConnecting, reports[0].code);
        EXPECT_EQ(c.code, reports[1].code);
        EXPECT_EQ(c.reason, reports[1].reason);
        EXPECT_EQ(c.code == kEcConnected, hub().SelfLoggedIn());
    }
    EXPECT_EQ("me", hub().SelfAccount());
}

TEST_F(YtxHubTest, CallsBeforeInitAreRefusedAndBeforeLoginFailByReport) {
    // Before initialisation the return value itself carries the error and no report is involved.
    // After it, but before login, the same calls return 0 and the error comes as the reason of
    // their report.
    const ECLoginInfo info = LoginInfo("me");
    EXPECT_EQ(ytx::kErrNotInitialised, Login(&info));
    EXPECT_EQ(ytx::kErrNotInitialised, JoinMeeting(1, "m", ""));
    EXPECT_EQ(ytx::kErrNotInitialised, SetMute(1));
    EXPECT_EQ(ytx::kErrNotInitialised, ECSDK_UnInitialize());
    SetGeneralCallBackFuction(&kGeneral);
    SetChatRoomCallBackFuction(&kChatRoom);
    SetMeetingCallBackFuction(&kMeeting);
    ASSERT_EQ(0, ECSDK_Initialize());
    // Null login info is refused through the return value even once the SDK is initialised, unlike
    // an empty account, which fails by report.
    EXPECT_EQ(ytx::kErrInvalidParam, Login(nullptr));
    unsigned int key = 0;
    EXPECT_EQ(0, JoinMeeting(1, "m", ""));
    EXPECT_EQ(0, ytx_EnterChatroom(&key, "r", "", "", "", 2));
    EXPECT_EQ(0, ytx_SendChatRoomMessage(&key, 1, "hi", "r", "", 0, ""));
    EXPECT_EQ(0, QueryMeetingMembers(&key, 1, "m"));
    EXPECT_EQ(0, Logout());
    auto reports = Settle();
    ASSERT_EQ((std::vector<std::string>{"join", "enter", "send", "members", "logout"}), Kinds(reports));
    for (const auto& r : reports) {
        EXPECT_EQ(ytx::kErrNotLoggedIn, r.reason) << r.kind;
    }
    EXPECT_TRUE(hub().MeetingMembers("m").empty());
}

TEST_F(YtxHubTest, ChatRoomMessagesReachEveryOtherMemberWithSenderAndTexts) {
    InitAndLogin("me");
    auto a = Peer("a");
    auto b = Peer("b");
    unsigned int enterKey = 0;
    ASSERT_EQ(0, ytx_EnterChatroom(&enterKey, "room", "", "", "", 2));
    ASSERT_EQ(ytx::kReasonOk, a->EnterChatRoom("room"));
    ASSERT_EQ(ytx::kReasonOk, b->EnterChatRoom("room"));
    // A meeting of the same id is another room: its member hears nothing of the chat room.
    auto c = Peer("c");
    ASSERT_EQ(ytx::kReasonOk, c->JoinMeeting("room"));

    unsigned int sendKey = 0;
    // The hex escape \x01 ends at the y, which is no hex digit, so the text is four bytes long. It
    // holds no zero byte, so c_str() passes it whole.
    const std::string binary = "x\x01y\xff";  // any bytes a C text can hold
    ASSERT_EQ(0, ytx_SendChatRoomMessage(&sendKey, 1, "hello", "room", "UserData={ROLE=1}", 0, binary.c_str()));
    ASSERT_EQ(ytx::kReasonOk, a->SendChatRoomMessage("room", "from a", "UserData={ROLE=2}", "a-extra"));

    auto reports = Settle();
    // There is one chat report, the message from a: a sender isn't sent its own message, and
    // others entering the room are not reported.
    ASSERT_EQ((std::vector<std::string>{"enter", "send", "chat"}), Kinds(reports));
    EXPECT_EQ(enterKey, reports[0].key);
    EXPECT_EQ(ytx::kReasonOk, reports[0].reason);
    EXPECT_EQ(sendKey, reports[1].key);
    EXPECT_GT(sendKey, enterKey);
    EXPECT_EQ(ytx::kReasonOk, reports[1].reason);
    EXPECT_EQ("room", reports[2].id);
    EXPECT_EQ((std::vector<std::string>{"a", "from a", "UserData={ROLE=2}", "a-extra"}), reports[2].texts);

    for (const auto& peer : {a, b}) {
        auto got = peer->Received();
        // a gets only the message from me, while b gets that one and then the one from a, which is
        // why b's second entry is checked below.
        const size_t expected = peer == a ? 1u : 2u;
        ASSERT_EQ(expected, got.size()) << peer->Account();
        EXPECT_EQ(Kind::kChatRoomMessage, got[0].kind);
        EXPECT_EQ("room", got[0].id);
        EXPECT_EQ("me", got[0].account);
        EXPECT_EQ("hello", got[0].content);
        EXPECT_EQ("UserData={ROLE=1}", got[0].userData);
        EXPECT_EQ(binary, got[0].senderExtra);
    }
    EXPECT_EQ("a", b->Received()[1].account);
    EXPECT_TRUE(c->Received().empty());
}

TEST_F(YtxHubTest, SendingToARoomNotEnteredOrWithoutContentFails) {
    InitAndLogin("me");
    unsigned int key = 0;
    // The call is accepted although the room was never entered; the error arrives as the reason of
    // the report. The same key variable is reused because only the order of the reports matters
    // here.
    ASSERT_EQ(0, ytx_SendChatRoomMessage(&key, 1, "hi", "nowhere", "", 0, ""));
    ASSERT_EQ(0, ytx_EnterChatroom(&key, "room", "", "", "", 2));
    ASSERT_EQ(0, ytx_SendChatRoomMessage(&key, 1, "", "room", "", 0, ""));
    ASSERT_EQ(0, ytx_ExitChatroom(&key, "room", "", 2));
    ASSERT_EQ(0, ytx_ExitChatroom(&key, "room", "", 2));
    auto reports = Settle();
    ASSERT_EQ((std::vector<std::string>{"send", "enter", "send", "exitRoom", "exitRoom"}), Kinds(reports));
    EXPECT_EQ(ytx::kErrRoomNotFound, reports[0].reason);
    EXPECT_EQ(ytx::kErrInvalidParam, reports[2].reason);
    EXPECT_EQ(ytx::kReasonOk, reports[3].reason);
    // The first exit already took the client out of the room, so repeating it finds no membership
    // to end.
    EXPECT_EQ(ytx::kErrNotMember, reports[4].reason);
}

TEST_F(YtxHubTest, MeetingJoinTellsOthers301AndLeaveGives302sTheLeaversOwnIncluded) {
    InitAndLogin("me");
    auto a = Peer("a");
    auto b = Peer("b");
    ASSERT_EQ(ytx::kReasonOk, a->JoinMeeting("m1"));
    ASSERT_EQ(0, JoinMeeting(1, "m1", ""));
    ASSERT_EQ(ytx::kReasonOk, b->JoinMeeting("m1"));
    auto reports = Settle();
    // a was in the meeting before me, so no 301 about a arrives; only the later join of b is
    // reported.
    ASSERT_EQ((std::vector<std::string>{"join", "meetingMsg"}), Kinds(reports));
    EXPECT_EQ(ytx::kReasonOk, reports[0].reason);
    EXPECT_EQ("m1", reports[0].id);
    EXPECT_EQ(kEcMeetingMemberJoined, reports[1].code);
    // The note is the member count after the join: a, me and b make 3. After me leaves, the 302
    // below carries 2 in the same way.
    EXPECT_EQ((std::vector<std::string>{"b", "3"}), reports[1].texts);
    auto got = a->Received();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(Kind::kMemberJoined, got[0].kind);
    EXPECT_EQ("me", got[0].account);
    EXPECT_EQ("m1", got[0].id);

    unsigned int key = 0;
    ASSERT_EQ(0, QueryMeetingMembers(&key, 1, "m1"));
    ASSERT_EQ(0, ExitMeeting("m1"));
    reports = Settle();
    // The exit result comes before the leaver's own 302, and the member query made earlier is
    // answered ahead of both.
    ASSERT_EQ((std::vector<std::string>{"members", "exitMeeting", "meetingMsg"}), Kinds(reports));
    EXPECT_EQ(key, reports[0].key);
    // They joined in the order a, me, b, so the list does not follow the order of joining.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "me"}), reports[0].texts);
    EXPECT_EQ("m1", reports[1].id);
    EXPECT_EQ(kEcMeetingMemberLeft, reports[2].code);
    EXPECT_EQ((std::vector<std::string>{"me", "2"}), reports[2].texts);
    for (const auto& peer : {a, b}) {
        const auto last = peer->Received().back();
        EXPECT_EQ(Kind::kMemberLeft, last.kind);
        EXPECT_EQ("me", last.account);
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), hub().MeetingMembers("m1"));

    // Leaving a meeting the client is not in reports the exit alone, and tells no one.
    a->ClearReceived();
    ASSERT_EQ(0, ExitMeeting("m1"));
    EXPECT_EQ((std::vector<std::string>{"exitMeeting"}), Kinds(Settle()));
    EXPECT_TRUE(a->Received().empty());
}

TEST_F(YtxHubTest, EmptyMeetingListsNoMembers) {
    InitAndLogin("me");
    unsigned int key = 0;
    ASSERT_EQ(0, QueryMeetingMembers(&key, 1, "empty"));
    auto reports = Settle();
    ASSERT_EQ(1u, reports.size());
    // A meeting nobody has joined is not an error: the query succeeds with a count of 0.
    EXPECT_EQ(ytx::kReasonOk, reports[0].reason);
    EXPECT_EQ(0, reports[0].code);
}

TEST_F(YtxHubTest, LogoutAndUninitialiseLeaveEveryRoomAndMeetingFirst) {
    InitAndLogin("me");
    auto a = Peer("a");
    ASSERT_EQ(ytx::kReasonOk, a->JoinMeeting("m1"));
    ASSERT_EQ(ytx::kReasonOk, a->EnterChatRoom("r1"));
    unsigned int key = 0;
    ASSERT_EQ(0, JoinMeeting(1, "m1", ""));
    ASSERT_EQ(0, JoinMeeting(1, "m2", ""));
    ASSERT_EQ(0, ytx_EnterChatroom(&key, "r1", "", "", "", 2));
    ASSERT_EQ(0, Logout());
    auto reports = Settle();
    // Logging out gives the client no exit report and no 302 of its own for the rooms it leaves;
    // only the logout is reported.
    ASSERT_EQ((std::vector<std::string>{"join", "join", "enter", "logout"}), Kinds(reports));
    EXPECT_EQ(ytx::kReasonOk, reports[3].reason);
    EXPECT_FALSE(hub().SelfLoggedIn());
    EXPECT_EQ((std::vector<std::string>{"a"}), hub().MeetingMembers("m1"));
    EXPECT_TRUE(hub().MeetingMembers("m2").empty());
    EXPECT_EQ((std::vector<std::string>{"a"}), hub().ChatRoomMembers("r1"));
    auto got = a->Received();
    // a sees me join m1 and then leave it. Entering and leaving the chat room r1 adds nothing.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(Kind::kMemberLeft, got[1].kind);

    // The same through uninitialisation, from a fresh login.
    const ECLoginInfo info = LoginInfo("me");
    ASSERT_EQ(0, Login(&info));
    ASSERT_EQ(0, JoinMeeting(1, "m1", ""));
    ASSERT_EQ(0, ytx_EnterChatroom(&key, "r1", "", "", "", 2));
    // Lets the login, join and enter finish and discards their reports, so the checks below are
    // about uninitialisation alone.
    Settle();
    ASSERT_EQ(0, ECSDK_UnInitialize());
    EXPECT_FALSE(hub().SelfLoggedIn());
    EXPECT_EQ((std::vector<std::string>{"a"}), hub().MeetingMembers("m1"));
    EXPECT_EQ((std::vector<std::string>{"a"}), hub().ChatRoomMembers("r1"));
}

TEST_F(YtxHubTest, SecondLoginOfTheAccountKicksTheFirstClient) {
    InitAndLogin("me");
    auto other = Peer("me");
    auto reports = Settle();
    // A kick is a single not-connected report, without the connecting report that precedes a
    // login's outcome.
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(kEcNotConnected, reports[0].code);
    EXPECT_EQ(ytx::kErrKicked, reports[0].reason);
    EXPECT_FALSE(hub().SelfLoggedIn());

    ASSERT_EQ(0, JoinMeeting(1, "m", ""));
    reports = Settle();
    ASSERT_EQ(1u, reports.size());
    // A kicked client keeps failing with the kick reason and not with kErrNotLoggedIn, which a
    // client that never logged in gets.
    EXPECT_EQ(ytx::kErrKicked, reports[0].reason);

    // Logging in again takes the account back.
    const ECLoginInfo info = LoginInfo("me");
    ASSERT_EQ(0, Login(&info));
    reports = Settle();
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(kEcConnected, reports[1].code);
    // The kick works in both directions: the peer that took the account is told once, and its
    // later calls fail with the same reason.
    EXPECT_EQ(1, other->KickedNotices());
    EXPECT_EQ(ytx::kErrKicked, other->JoinMeeting("m"));
}

TEST_F(YtxHubTest, ScriptedReasonHoldAndSilenceBehaveAsScripted) {
    InitAndLogin("me");
    auto a = Peer("a");
    ASSERT_EQ(ytx::kReasonOk, a->JoinMeeting("m"));

    // A scripted reason: reported, and the join has no effect.
    hub().ScriptCompletion("JoinMeeting", 520);
    // A scripted reason serves one call. The 520 given here is not seen again when the held join
    // further down is released with kReasonOk.
    ASSERT_EQ(0, JoinMeeting(1, "m", ""));
    auto reports = Settle();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(520, reports[0].reason);
    EXPECT_EQ((std::vector<std::string>{"a"}), hub().MeetingMembers("m"));

    // A scripted return: refused, no report, no effect.
    hub().ScriptReturn("JoinMeeting", 9);
    // The scripted return is used up too: the next JoinMeeting returns 0 without any reset.
    EXPECT_EQ(9, JoinMeeting(1, "m", ""));
    EXPECT_TRUE(Settle().empty());

    // A hold: the join happens at once, its report waits for the release.
    hub().Hold("JoinMeeting");
    ASSERT_EQ(0, JoinMeeting(1, "m", ""));
    // Settle expects the drain to succeed although a report is being held, so a hold does not
    // stall it.
    EXPECT_TRUE(Settle().empty());
    EXPECT_EQ(1u, hub().HeldCount());
    EXPECT_EQ((std::vector<std::string>{"a", "me"}), hub().MeetingMembers("m"));
    hub().Release("JoinMeeting");
    reports = Settle();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(ytx::kReasonOk, reports[0].reason);

    // A hold never released: the exit happens, nothing is ever reported.
    hub().Hold("ExitMeeting");
    ASSERT_EQ(0, ExitMeeting("m"));
    EXPECT_TRUE(Settle().empty());
    EXPECT_EQ((std::vector<std::string>{"a"}), hub().MeetingMembers("m"));
}

TEST_F(YtxHubTest, ExitReportsFollowTheirScripts) {
    InitAndLogin("me");
    struct Case {
        ytx::ExitReports reports;
        std::vector<std::string> kinds;
    } cases[] = {
        {ytx::ExitReports::kOnlyLeftMessage, {"meetingMsg"}},
        {ytx::ExitReports::kOnlyExitResult, {"exitMeeting"}},
        {ytx::ExitReports::kBoth, {"exitMeeting", "meetingMsg"}},
    };
    for (const auto& c : cases) {
        // Each round ends outside the meeting, so the client has to join again before the next
        // script can apply to an exit.
        ASSERT_EQ(0, JoinMeeting(1, "m", ""));
        Settle();
        hub().ScriptExitReports(c.reports);
        ASSERT_EQ(0, ExitMeeting("m"));
        EXPECT_EQ(c.kinds, Kinds(Settle()));
    }
    // A refused exit says nothing at all.
    ASSERT_EQ(0, JoinMeeting(1, "m", ""));
    Settle();
    hub().ScriptCompletion("ExitMeeting", 404);
    ASSERT_EQ(0, ExitMeeting("m"));
    // The exit callback has no reason argument to carry the 404, so a refusal shows only in the
    // missing reports and in the membership that stays.
    EXPECT_TRUE(Settle().empty());
    EXPECT_EQ((std::vector<std::string>{"me"}), hub().MeetingMembers("m"));
}

TEST_F(YtxHubTest, ReportsRunOnOneCallbackThreadInCallOrder) {
    InitAndLogin("me");
    // Sized up front because each call writes its key through a pointer into the vector. Even
    // indexes enter the room and odd ones leave it, giving 20 of each.
    std::vector<unsigned int> keys(40);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(
            0, i % 2 == 0 ? ytx_EnterChatroom(&keys[i], "r", "", "", "", 2) : ytx_ExitChatroom(&keys[i], "r", "", 2));
    }
    auto reports = Settle();
    ASSERT_EQ(keys.size(), reports.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], reports[i].key);
        EXPECT_EQ(reports[0].thread, reports[i].thread);
        EXPECT_NE(std::this_thread::get_id(), reports[i].thread);
    }
}

TEST_F(YtxHubTest, InjectedReportsReachTheTablesAsGiven) {
    InitAndLogin("me");
    hub().InjectConnectState(kEcConnecting, 200);
    hub().InjectMeetingMessage(303, "x", "m", "note");
    hub().InjectChatRoomMessage("", "ud", "r", "s", "e");
    hub().InjectLogOut(520);
    auto reports = Settle();
    ASSERT_EQ((std::vector<std::string>{"connect", "meetingMsg", "chat", "logout"}), Kinds(reports));
    EXPECT_EQ(kEcConnecting, reports[0].code);
    EXPECT_EQ(303, reports[1].code);
    EXPECT_EQ((std::vector<std::string>{"x", "note"}), reports[1].texts);
    // The injection takes content, user data, room, sender and extra, while the report lists the
    // sender first: "", "ud", "r", "s", "e" becomes s, "", ud, e with the room in id.
    EXPECT_EQ((std::vector<std::string>{"s", "", "ud", "e"}), reports[2].texts);
    EXPECT_EQ(520, reports[3].reason);

    // A table set to null (or a null slot) is never called.
    SetChatRoomCallBackFuction(nullptr);
    // Only the join slot is filled, so the 301 injected below meets a null message slot and has to
    // be dropped.
    const ECMeetingCallbacks onlyJoin{nullptr, OnJoin, nullptr, nullptr};
    SetMeetingCallBackFuction(&onlyJoin);
    hub().InjectChatRoomMessage("c", "", "r", "s");
    hub().InjectMeetingMessage(301, "x", "m");
    EXPECT_TRUE(Settle().empty());
}

TEST_F(YtxHubTest, SpeakerVolumeAndMuteAreKeptAndMuteCanBeRefused) {
    ASSERT_EQ(0, ECSDK_Initialize());
    unsigned int volume = 0;
    ASSERT_EQ(0, GetSpeakerVolume(&volume));
    EXPECT_EQ(ytx::YtxClient::kDefaultSpeakerVolume, volume);
    ASSERT_EQ(0, SetSpeakerVolume(80));
    ASSERT_EQ(0, GetSpeakerVolume(&volume));
    EXPECT_EQ(80u, volume);
    // SetSpeakerVolumeRaw puts in a value without the C API, and GetSpeakerVolume hands back the
    // 300 unchanged.
    hub().SetSpeakerVolumeRaw(300);
    ASSERT_EQ(0, GetSpeakerVolume(&volume));
    EXPECT_EQ(300u, volume);

    EXPECT_EQ(0, GetMuteStatus());
    EXPECT_EQ(0, SetMute(1));
    EXPECT_NE(0, GetMuteStatus());
    hub().ScriptReturn("SetMute", 7);
    EXPECT_EQ(7, SetMute(0));
    // The refused call left the mute on. The script covered only that one call, so the next
    // SetMute(0) succeeds.
    EXPECT_NE(0, GetMuteStatus());
    EXPECT_EQ(0, SetMute(0));
    EXPECT_EQ(0, GetMuteStatus());
    // The refused call is recorded as well: SetMute(1), the refused SetMute(0) and the accepted
    // one make 3.
    EXPECT_EQ(3u, hub().CallsOf("SetMute").size());
}

// The sound frames of `from` that reached a peer.
std::vector<ytx::PeerReceived> SoundFrames(const ytx::YtxPeer& peer, const std::string& from) {
    // Peers also keep join and leave notices, so both the kind and the sender are checked before a
    // frame counts.
    std::vector<ytx::PeerReceived> frames;
    for (const ytx::PeerReceived& got : peer.Received()) {
        if (got.kind == Kind::kSoundFrame && got.account == from) frames.push_back(got);
    }
    return frames;
}

TEST_F(YtxHubTest, InAMeetingTheMicrophoneGoesToTheOtherMembersAsDroppableFramesAndNothingWhileMuted) {
    // The machine's default microphone for communications: a synthetic one, whose tone is 440 Hz.
    audio::test::AddEndpoint({"mic", "Microphone", audio::DataFlow::Capture, ""});
    audio::test::SetDefault(audio::DataFlow::Capture, audio::Role::Communications, "mic");
    InitAndLogin("alice");
    auto bob = Peer("bob");
    ASSERT_EQ(ytx::kReasonOk, bob->JoinMeeting("m1"));
    ASSERT_EQ(0, JoinMeeting(1, "m1", ""));
    Settle();
    ASSERT_TRUE(vktest::PollUntil([&] { return SoundFrames(*bob, "alice").size() >= 25; }, 10'000));
    std::vector<float> heard;
    // One decoder takes the frames in the order received, and each adds kFrameSamples samples to a
    // single run long enough to measure the tone on.
    sound::VoiceDecoder decoder;
    for (const ytx::PeerReceived& frame : SoundFrames(*bob, "alice")) {
        EXPECT_TRUE(frame.droppable);
        EXPECT_EQ(frame.id, "m1");
        std::vector<float> samples(sound::kFrameSamples);
        EXPECT_TRUE(decoder.Decode(frame.content, samples.data()));
        heard.insert(heard.end(), samples.begin(), samples.end());
    }
    // One percent of 440 is 4.4, so a tone from 435.6 to 444.4 Hz passes.
    EXPECT_NEAR(vktest::ToneFrequency(heard, sound::kRate), 440, 440 * 0.01);

    // Muted: the microphone is still captured, nothing goes out.
    ASSERT_EQ(0, SetMute(1));
    // Read after SetMute has returned. A frame captured before the mute may still reach bob later,
    // so the check below compares capture times and not the number of frames.
    const uint64_t mutedMs = win::NowMs();
    ytx::YtxVoice& voice = hub().Client().Voice();
    const uint64_t captured = voice.CapturedFrames();
    // Ten more captured frames show that the microphone keeps running, and give a frame sent in
    // spite of the mute time to turn up.
    ASSERT_TRUE(vktest::PollUntil([&] { return voice.CapturedFrames() >= captured + 10; }, 10'000));
    for (const ytx::PeerReceived& frame : SoundFrames(*bob, "alice")) EXPECT_LT(frame.capturedMs, mutedMs);

    // Out of the meeting, nothing is captured.
    ASSERT_EQ(0, ExitMeeting("m1"));
    Settle();
    EXPECT_FALSE(voice.Capturing());
}

TEST_F(YtxHubTest, TraceFileNamesEveryCallWithTheTokenMasked) {
    vktest::TempDir tmp;
    // The test creates only the temporary directory itself; the log/ytx_log folders below it are
    // not made here.
    const std::string path = tmp.Path() + "/log/ytx_log/20240102_030405.006";
    ASSERT_EQ(0, SetTraceFlagEX(23, path.c_str(), 0, 10, 1));
    EXPECT_EQ(path, hub().TracePath());
    ASSERT_EQ(0, ECSDK_Initialize());
    const ECLoginInfo info = LoginInfo("E1u1", "APPKEY", "TOKEN-SECRET-123");
    ASSERT_EQ(0, Login(&info));
    ASSERT_EQ(0, SetServerEnvType(1, "/cfg/ytx_config.xml"));
    ASSERT_EQ(0, ECSDK_UnInitialize());
    EXPECT_TRUE(hub().TracePath().empty());

    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("trace level 23"));
    // The empty third argument shows as nothing between two commas, and the token is cut to its
    // first four characters: TOKEN-SECRET-123 becomes TOKE***.
    EXPECT_NE(std::string::npos, text.find("Login(1, E1u1, , APPKEY, TOKE***"));
    EXPECT_NE(std::string::npos, text.find("SetServerEnvType(1, /cfg/ytx_config.xml)"));
    EXPECT_NE(std::string::npos, text.find("ECSDK_UnInitialize()"));
    EXPECT_EQ(std::string::npos, text.find("TOKEN-SECRET"));
    // The call record keeps the argument as given.
    ASSERT_EQ(1u, hub().CallsOf("Login").size());
    // Arguments count from 0 in call order, so the token is number 4, after the type, account,
    // empty text and key.
    EXPECT_EQ("TOKEN-SECRET-123", hub().CallsOf("Login")[0].args[4]);
    EXPECT_EQ(ytx::kErrInvalidParam, SetTraceFlagEX(23, "", 0, 10, 1));
}

TEST_F(YtxHubTest, NothingRunsAfterUninitialisation) {
    InitAndLogin("me");
    auto a = Peer("a");
    ASSERT_EQ(ytx::kReasonOk, a->JoinMeeting("m"));
    ASSERT_EQ(0, JoinMeeting(1, "m", ""));
    Settle();
    // Reports pile up on the callback thread while peers act from another thread; uninitialisation halts it.
    hub().Hold("ytx_EnterChatroom");
    unsigned int key = 0;
    ASSERT_EQ(0, ytx_EnterChatroom(&key, "r", "", "", "", 2));
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            // a is already in the meeting, so each round starts by leaving. Every leave and join
            // sends a message to me, which keeps the callback thread busy.
            a->ExitMeeting("m");
            a->JoinMeeting("m");
        }
    });
    // The enter report is held, so the first report seen here comes from the churning peer. The
    // wait gives up after 10,000 sleeps of at least 1 ms.
    for (int i = 0; i < 10'000 && g_rec.Take().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Called while the other thread is still churning, so it has to halt callbacks that are in
    // progress and not just an idle thread.
    ASSERT_EQ(0, ECSDK_UnInitialize());
    EXPECT_FALSE(hub().CallbackThreadRunning());
    // Drops what was reported before the halt. From here on the recorder has to stay empty,
    // although the peer goes on until stop is set.
    g_rec.Take();
    stop = true;
    churn.join();
    // Lets go of the held enter report; together with the message injected next, it checks that
    // late reports are not delivered once the SDK is uninitialised.
    hub().Release();
    hub().InjectMeetingMessage(301, "x", "m");
    EXPECT_TRUE(hub().Drain());
    EXPECT_TRUE(g_rec.Take().empty());
    EXPECT_FALSE(hub().SelfInitialised());
}

TEST(YtxRouting, ChatPayloadsCarryAnyBytesAndRefuseAnythingElse) {
    // The length is given because a plain literal would end at the zero byte. The content holds a
    // colon and the user data looks like a length and a colon, so a decoder that searched for
    // separators would split them wrongly.
    const ytx::ChatPayload chat{std::string("a\0:b", 4), "12:34", ""};
    const auto back = ytx::DecodeChat(ytx::EncodeChat(chat));
    ASSERT_TRUE(back);
    EXPECT_EQ(chat.content, back->content);
    EXPECT_EQ(chat.userData, back->userData);
    EXPECT_EQ(chat.senderExtra, back->senderExtra);
    // Read as three fields of length:bytes, these are nothing, one field, two fields, a length of
    // 2 that swallows the next field's 0, a length that is no number, text left over, and a length
    // far beyond the text.
    for (const char* bad : {"", "1:a", "1:a1:b", "2:a0:0:", "x:a0:0:", "1:a0:0:extra", "99999999999:a0:0:"}) {
        EXPECT_FALSE(ytx::DecodeChat(bad)) << bad;
    }
    EXPECT_EQ(ytx::LayerRoom::Kind::kMeeting, ytx::ParseRoom(ytx::MeetingOf("x")).kind);
    EXPECT_EQ("x", ytx::ParseRoom(ytx::ChatRoomOf("x")).id);
    // The same id gives different layer names for a chat room and a meeting, which keeps their
    // members and messages apart.
    EXPECT_NE(ytx::ChatRoomOf("x"), ytx::MeetingOf("x"));
}

}  // namespace
