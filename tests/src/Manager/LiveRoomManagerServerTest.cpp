// The live-room controller over the real modules of the live-room fixture: rooms made current through the chat-room
// service's detail request, the logged-in session, the window registry, the audio/video service over the scripted
// media library, the IM service, the whiteboard's courseware service, the main window over its real layouts and the
// manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Service/ChatRoom/LotteryItem.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Gift/IGift.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/Im/IImService.h"
#include "Service/Timer/ITimer.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/CPrizeGiftWnd.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/IAclObject.h"
#include "UI/LiveLotteryWnd.h"
#include "UI/LiveRecommendProductsViewList.h"
#include "UI/RedPacketofZFBWnd.h"
#include "UI/RoomWnd.h"
#include "UI/View/RecommendProductsContext.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SStockControls.h"
#include "whiteboard/WbssDocData.h"

namespace {

// A registered window that keeps the notices it gets.
class ProbeWnd : public IWnd {
public:
    // The probes live on a test's stack, so closing does nothing; a test that registers one has to
    // fire destroyHandlers itself to announce its end.
    void Close() override {}
    // Keeps flag and argument as one pair, in order of arrival, so a test can check both the
    // number of notices and their content. For an access refresh the flag is 0 and the argument is
    // the token's address as an integer.
    void Notify(int flag, intptr_t arg) override { notices.push_back({flag, arg}); }
    std::vector<std::pair<int, intptr_t>> notices;
};

// An access object that keeps the token it was applied with.
class ProbeAcl : public IAclObject {
public:
    // Keeps the bare pointer without using it, so a test can compare which token object was handed
    // over.
    void Apply(IAclToken* token) override { applied.push_back(token); }
    std::vector<IAclToken*> applied;
};

class LiveRoomManagerServerTest : public liveroomtest::LiveRoomFixture {
protected:
    // The 21 answers as a text of 0 and 1, in slot order.
    std::string Answers() {
        // Asks through the IAclToken interface, the same view an access object gets in Apply and a
        // window gets in Notify.
        IAclToken* t = mgr;
        // The order is a contract with RoomCase::expected: each character of that text stands for
        // the call at the same place here. In "010010100011001000000" the ones stand at places 2,
        // 5, 7, 11, 12 and 15: anchor, multi-anchor, self live, charged allowed, Yuntx allowed and
        // company limit. A predicate inserted in the middle shifts every row of the table.
        const std::vector<int> answers = {t->IsLow(),
                                          t->IsAnchor(),
                                          t->IsGuest(),
                                          t->IsAdmin(),
                                          t->IsMultiAnchor(),
                                          t->IsNoLive(),
                                          t->IsSelfLive(),
                                          t->IsOtherLive(),
                                          t->IsHalden(),
                                          t->IsSchoolLive(),
                                          t->IsAllowCharged(),
                                          t->IsAllowYuntx(),
                                          t->IsAudioMode(),
                                          t->IsRoomMute(),
                                          t->IsCompanyLimit(),
                                          t->IsLiveAnswerPass(),
                                          t->IsLiveAnswerBattle(),
                                          t->IsFerrand(),
                                          t->IsCorvel(),
                                          t->IsPasswordRoom(),
                                          t->IsAuthRole()};
        std::string out;
        for (int a : answers) {
            // The answers are ints, and the text below turns whatever is not zero into '1'.
            // Without this check an answer of 2 or -1 would look like a proper yes.
            EXPECT_TRUE(a == 0 || a == 1) << a;
            out += a ? '1' : '0';
        }
        return out;
    }
};

// ---- Access predicates ----

class LiveRoomManagerPredicateTest;

// One row of the predicate table: how to get into the room, what to change on it afterwards, and
// the text Answers() must then give.
struct RoomCase {
    const char* name;
    // The test object comes in as an argument, so the rows need not capture it and can call its
    // Seat and Single helpers. That is also why the class is declared ahead of this struct.
    std::function<ChatRoomDetail*(LiveRoomManagerPredicateTest*)> enter;  // null: no room
    // Runs after the room is entered and writes straight into the current room's record. It covers
    // fields that the row does not put into the served JSON, and shows that the predicates read
    // the record when asked.
    std::function<void(ChatRoomDetail&)> adjust;                          // fields set by other flows, or null
    // The session's user logs in with the company limit; a room detail without "globalMute" reads as not muted.
    const char* expected;  // Low Anchor Guest Admin Multi NoLive SelfLive OtherLive Halden School AllowCharged
                           // AllowYuntx Audio Mute CompanyLimit Pass Battle Ferrand Corvel Password AuthRole
};

class LiveRoomManagerPredicateTest : public LiveRoomManagerServerTest {
public:
    // The room is chosen by who presents and by the role of the session's user. A live of "u1" is
    // the user presenting, "a1" is somebody else, and an empty text means nobody presents.
    ChatRoomDetail* Seat(const std::string& live, const std::string& identity, int liveMode = 0) {
        return EnterSeatRoom(live, identity, liveMode);
    }
    // Edits the JSON body before it is parsed, so a row built this way tests the parsing of the
    // field as well as the predicate. The base is room R2 with identity "3", which reads as a
    // guest.
    ChatRoomDetail* Single(std::function<void(Json::Value&)> edit) {
        Json::Value body = chatroomtest::RoomBody("R2", "3");
        edit(body);
        return EnterParsedRoom(body);
    }
};

// Walks the table row by row, each from a clean start without a room, and compares all the answers
// at once. A change that disturbs an unrelated predicate therefore shows up too.
TEST_F(LiveRoomManagerPredicateTest, EveryAnswerFollowsTheCurrentRoom) {
    using T = LiveRoomManagerPredicateTest;
    // Both numbers are captured by value, because the returned function runs later, in the loop,
    // when this call's parameters are gone.
    const auto secret = [](int type, int status) {
        return [type, status](ChatRoomDetail& r) {
            r.secretType = type;
            r.authorizeStatus = status;
        };
    };
    // Two nested lambdas each copy the type: the outer one is stored in the row, the inner one
    // edits the body when the row is entered. Type 0 serves as the plain room that other rows then
    // adjust.
    const auto answer = [](int type) {
        return [type](T* t) { return t->Single([type](Json::Value& b) { b["answerType"] = type; }); };
    };
    // Some rules are easiest to see by comparing rows. Charged, Yuntx and company limit are 1 even
    // without a room, while "nobody presents" needs a room to be 1. Secret type 1 gives the last
    // answer without authorisation, type 2 only with status 1, and type 0 not even then. Answer
    // types 2 and 3 both count as battle.
    const std::vector<RoomCase> cases = {
        {"no room", nullptr, nullptr, "000000000011001000000"},
        {"anchor presenting", [](T* t) { return t->Seat("u1", "1"); }, nullptr, "010010100011001000000"},
        {"audience, other presents", [](T* t) { return t->Seat("a1", "3"); }, nullptr, "001010010011001000000"},
        {"assistant, nobody presents", [](T* t) { return t->Seat("", "4"); }, nullptr, "000111000011001000000"},
        {"identity 2", [](T* t) { return t->Seat("a1", "2"); }, nullptr, "000010010011001000000"},
        {"one anchor", answer(0), nullptr, "001000010011001000000"},
        {"sound only, muted, school",
         [](T* t) {
             // Three served fields turn on three separate answers: places 10, 13 and 14 for
             // school, audio and mute. Two of the fields arrive as the text "1" and one as a real
             // boolean, so both forms have to be understood.
             return t->Single([](Json::Value& b) {
                 b["liveMode"] = "1";
                 b["globalMute"] = "1";
                 b["isSchoolLive"] = true;
             });
         },
         nullptr, "001000010111111000000"},
        {"not muted", [](T* t) { return t->Single([](Json::Value& b) { b["globalMute"] = "0"; }); }, nullptr,
         "001000010011001000000"},
        {"answer type 1", answer(1), nullptr, "001000010011001100000"},
        {"answer type 2", answer(2), nullptr, "001000010011001010000"},
        {"answer type 3", answer(3), nullptr, "001000010011001010000"},
        {"pass-code room", [](T* t) { return t->Single([](Json::Value& b) { b["liveKind"] = "1"; }); }, nullptr,
         "001000010011001000010"},
        {"secret 1, not authorised", answer(0), secret(1, 0), "001000010011001000001"},
        {"secret 2, not authorised", answer(0), secret(2, 0), "001000010011001000000"},
        {"secret 2, authorised", answer(0), secret(2, 1), "001000010011001000001"},
        {"secret 0, authorised", answer(0), secret(0, 1), "001000010011001000000"},
        {"partner flags", answer(0),
         [](ChatRoomDetail& r) {
             // The two disallow fields are the opposite of the answers they drive: setting them
             // turns places 11 and 12 from 1 to 0, while isHalden turns place 9 to 1.
             r.isHalden = true;
             r.disallowCharged = true;
             r.disallowYuntx = true;
         },
         "001000011000001000000"},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the null check on enter, so that a row without a room is really
        // judged without one and no row inherits the room of the row before.
        LeaveParsedRoom();
        if (c.enter) {
            ChatRoomDetail* room = c.enter(this);
            // A failed entry ends the whole test here, because adjust would dereference the
            // pointer. The comparison below is an EXPECT instead, so one wrong row still lets the
            // others run.
            ASSERT_NE(room, nullptr);
            if (c.adjust) c.adjust(*room);
        }
        EXPECT_EQ(Answers(), c.expected);
    }
}

// The answer needs two equal, non-empty values: the app id in the global settings and the one the
// user logged in with. Each is changed in turn while the other stays.
TEST_F(LiveRoomManagerServerTest, CorvelNeedsItsSettingAndTheUsersApp) {
    // Logged in without an app: an empty setting never matches the empty app.
    ASSERT_TRUE(Get<IUserSession>()->GetUserInfo().appId.empty());
    EXPECT_EQ(mgr->IsCorvel(), 0);
    ConfigStore* store = Get<IConfig>()->GlobalStore();
    // Only the setting is filled now; the logged-in user still has no app, so the answer stays 0.
    store->SetString(LiveRoomManager::kCorvelAppIdKey, "APP9");
    EXPECT_EQ(mgr->IsCorvel(), 0);
    // The app id is given at login, so the user has to log out and come back with "APP9" to obtain
    // one.
    ASSERT_EQ(DoLogout().code, 0);
    const sessiontest::Result login = PasswordLogin("alice", "Secret1", "APP9");
    ASSERT_EQ(login.code, 0) << login.text;
    EXPECT_EQ(mgr->IsCorvel(), 1);
    EXPECT_EQ(mgr->IsAnchor(), 0) << "no room";
    // Changes the setting under a running login. The answer must drop at once, which shows that
    // the setting is read on each question and not remembered from the earlier yes.
    store->SetString(LiveRoomManager::kCorvelAppIdKey, "APP8");
    EXPECT_EQ(mgr->IsCorvel(), 0);
}

TEST_F(LiveRoomManagerServerTest, AuthorisationTurnsTrueAfterRefreshAndEveryWindowHearsIt) {
    ChatRoomDetail* room = EnterParsedRoom(chatroomtest::RoomBody("R3", "3"));
    ASSERT_NE(room, nullptr);
    // Secret type 2 is the kind whose answer depends on authorizeStatus, so changing that one
    // field from 0 to 1 flips IsAuthRole.
    room->secretType = 2;
    room->authorizeStatus = 0;
    ProbeWnd single;
    ProbeWnd named;
    IWndManager* registry = Get<IWndManager>();
    const WndKey key = IWndManager::KeyOf<ProbeWnd>();
    // One probe is registered as a single window and the other inside a group, because a refresh
    // has to reach both kinds of registration.
    registry->RegisterWnd(key, WndEntry{key, &single});
    // ProbeAcl's key is used only as a second key, distinct from ProbeWnd's, under which the group
    // can live.
    registry->AddGroup(IWndManager::KeyOf<ProbeAcl>(), WndGroup(IWndManager::KeyOf<ProbeAcl>()))->Add("n", &named);
    EXPECT_EQ(mgr->IsAuthRole(), 0);

    room->authorizeStatus = 1;
    mgr->RefreshAcl();
    // The cast to IAclToken must come first. With several base classes the interface part can lie
    // at another address than the controller itself, and the receiver turns the integer straight
    // back into an IAclToken pointer.
    const intptr_t token = reinterpret_cast<intptr_t>(static_cast<IAclToken*>(mgr));
    ASSERT_EQ(single.notices.size(), 1u);
    EXPECT_EQ(single.notices[0], std::make_pair(0, token));
    ASSERT_EQ(named.notices.size(), 1u);
    EXPECT_EQ(named.notices[0], std::make_pair(0, token));
    // Uses the argument as a real window would: cast back and asked, it must already give the new
    // answer when the notice arrives.
    EXPECT_EQ(reinterpret_cast<IAclToken*>(single.notices[0].second)->IsAuthRole(), 1);
    // The registry was given the addresses of two stack objects, so their end is announced before
    // they go out of scope.
    single.destroyHandlers.Fire();
    named.destroyHandlers.Fire();
}

// ---- Wiring ----

TEST_F(LiveRoomManagerServerTest, NewAccessObjectsAreAppliedWithTheControllersToken) {
    ProbeAcl acl;
    ProbeWnd wnd;
    // Raises the registry's event directly, without a real window creating an access object; the
    // controller's subscription is what must call Apply.
    Get<IWndManager>()->aclObjectEvent.Fire(&wnd, &acl);
    ASSERT_EQ(acl.applied.size(), 1u);
    EXPECT_EQ(acl.applied[0], static_cast<IAclToken*>(mgr));
}

// One event the controller subscribes to: its subscription number and a firing with empty arguments.
struct EventRow {
    int n;
    // The list's address serves as its identity. Several subscriptions share one list, and this is
    // how the test recognises a list it has already fired.
    const void* event;
    std::function<void()> fire;
};

// Builds a row for a handler list of whatever signature. The argument types are taken from the
// list, stripped of const and references so that they can be stored, and value-initialised:
// numbers become 0, pointers null, texts empty. The row keeps a reference to the list, so the
// module that owns it must outlive the row.
template <class... A>
EventRow Row(int n, HandlerList<void(A...)>& list) {
    return {n, &list, [&list] {
                std::tuple<std::decay_t<A>...> args{};
                // Passes the stored values as named variables, so that handlers taking references
                // can bind to them.
                std::apply([&list](auto&... a) { list.Fire(a...); }, args);
            }};
}

// First each distinct event is fired without a room, then UnLoad is called and the list sizes are
// compared, and finally all rows are fired again at the unloaded controller.
TEST_F(LiveRoomManagerServerTest, EverySubscriptionTakesItsEventOutsideARoomAndUnloadDropsIt) {
    IChatRoom* chat = Get<IChatRoom>();
    IAVService* av = Get<IAVService>();
    Im::IImService* im = Get<Im::IImService>();
    IGroupDiscuss* discuss = Get<IGroupDiscuss>();
    IWndManager* wnds = Get<IWndManager>();
    ASSERT_NE(im, nullptr);
    IGift* gift = Get<IGift>();
    ITreasureBox* box = Get<ITreasureBox>();
    ASSERT_NE(discuss, nullptr);
    ASSERT_NE(gift, nullptr);
    ASSERT_NE(box, nullptr);
    // One row for each subscription, not for each event, so a list the controller joins several
    // times appears several times: OnPrepareCheckNotify stands at 29, 31 and 38. A new
    // subscription in the controller needs a row here.
    const std::vector<EventRow> rows = {
        Row(1, wnds->aclObjectEvent),
        Row(2, av->OnFirstRemoteFrame),
        Row(3, gift->EffectEvent),
        Row(4, Get<IUserSession>()->ForceOfflineEvent),
        Row(5, av->OnDeviceOpened),
        Row(6, av->OnDeviceClosed),
        Row(7, av->OnOpenDevices),
        Row(8, av->OnSharePushStop),
        Row(9, av->OnRemoteCameraAdded),
        Row(10, av->OnRemoteShareAdded),
        Row(11, av->OnRemoteCameraRemoved),
        Row(12, av->OnRemoteShareRemoved),
        Row(13, av->OnVideoDataIncoming),
        Row(14, av->OnRoomDisconnectEvent),
        Row(15, av->OnCameraChange),
        Row(16, av->OnMicChange),
        Row(17, im->OnMsgsReceived),
        Row(18, im->OnGiftReceived),
        Row(19, im->OnUserMuted),
        Row(20, im->OnRoomMuted),
        Row(21, chat->OnGroupReport),
        Row(22, chat->OnRoomCountChanged),
        Row(23, chat->OnSelfAnchorPlayCheck),
        Row(24, chat->OnApplyListChanged),
        Row(25, chat->OnStageListChanged),
        Row(26, chat->OnQuestionnairePushNotify),
        Row(27, chat->OnExamPushNotify),
        Row(28, chat->OnRollCallNotify),
        Row(29, chat->OnPrepareCheckNotify),
        Row(30, chat->OnPrepareCheckResultNotify),
        Row(31, chat->OnPrepareCheckNotify),
        Row(32, chat->OnPlayStarted),
        Row(33, chat->OnPlayStopped),
        Row(34, chat->OnPlayStarted),
        Row(35, chat->OnPlayStopped),
        Row(36, chat->OnSignInSwitchNotify),
        Row(37, chat->OnRaiseHandSwitchNotify),
        Row(38, chat->OnPrepareCheckNotify),
        Row(39, chat->OnVideoSeqsChanged),
        Row(40, chat->OnUserEnterLeaveNotify),
        Row(41, chat->OnUserEnterLeaveNotify),
        Row(42, discuss->OnSpeechAllowed),
        Row(43, discuss->OnSpeechFinished),
        Row(44, discuss->OnDiscussEnded),
        Row(45, chat->OnQuestionnaireRedPacketNotify),
        Row(46, chat->OnExamRedPacketNotify),
        Row(47, chat->OnLotteryPushNotify),
        Row(48, chat->OnLotteryWinNotify),
        Row(49, chat->OnPeriodicNotify),
        Row(50, chat->OnAnchorPlayReset),
        Row(51, chat->OnWebFilePageNotify),
        Row(52, chat->OnWebFileCloseNotify),
        Row(53, chat->OnAnchorPlayStarted),
        Row(54, chat->OnAnchorPlayStopped),
        Row(55, chat->OnPayRoomTimeUp),
        Row(56, chat->OnAnchorReportEnded),
        Row(57, chat->OnSecretAuthorizeNotify),
        Row(58, box->CountDownStartEvent),
        Row(59, box->CountDownEvent),
        Row(60, chat->OnPayRoomNotify),
        Row(61, av->OnMediaShareStatus),
    };
    // Each event fired once with empty arguments, in the order of its first subscription: every handler takes it
    // outside a room (49 and 50 start and stop the speed test, here over a probe that answers nothing).
    LiveRoomManagerTestPeer::SetPingProbe(mgr, [](int, char**, const PingCallback&) { return 0; });
    std::set<const void*> fired;
    for (const EventRow& row : rows) {
        // The insert succeeds only the first time an address is seen. One firing already reaches
        // every handler in the list, so rows 31 and 38 add nothing after row 29.
        if (fired.insert(row.event).second) row.fire();
    }

    // Sizes are taken before unloading and compared as differences, because other modules may hold
    // handlers in the same lists.
    const size_t prepareBefore = chat->OnPrepareCheckNotify.size();
    const size_t aclBefore = wnds->aclObjectEvent.size();
    const size_t mutedBefore = im->OnRoomMuted.size();
    const size_t effectBefore = gift->EffectEvent.size();
    const size_t countDownBefore = box->CountDownEvent.size();
    mgr->UnLoad();
    // Three handlers must go, one for each of the rows 29, 31 and 38; the other sampled lists lose
    // one each.
    EXPECT_EQ(chat->OnPrepareCheckNotify.size(), prepareBefore - 3);
    EXPECT_EQ(wnds->aclObjectEvent.size(), aclBefore - 1);
    EXPECT_EQ(im->OnRoomMuted.size(), mutedBefore - 1);
    EXPECT_EQ(gift->EffectEvent.size(), effectBefore - 1);
    EXPECT_EQ(box->CountDownEvent.size(), countDownBefore - 1);
    // No filter this time, so shared lists fire repeatedly. A handler that stayed behind would now
    // run against an unloaded controller.
    for (const EventRow& row : rows) row.fire();
}

// Room commands reach the controller through the IM service, which checks who sent them: a room mute and the user's
// own mute change the room only when the room's staff sent them.
TEST_F(LiveRoomManagerServerTest, MutesFromTheRoomsStaffReachTheControllerAndOthersDoNot) {
    ChatRoomDetail* room = EnterParsedRoom(chatroomtest::RoomBody("R1", "3"));
    ASSERT_NE(room, nullptr);
    // Both flags start as false, so that a later true can only come from the messages.
    room->isMute = false;
    room->globalMute = false;
    // The two parameters choose the kind of command. "13" with the value "1" mutes the whole room,
    // and "9" with a user id mutes that one user, here the session's own "u1".
    const auto mute = [](const char* param, const char* who) {
        Json::Value envelope;
        envelope["userAction"] = "7";
        envelope["NickName"] = "Teacher";
        envelope["actionParam"] = param;
        envelope["RoomId"] = "R1";
        envelope["Content"] = "禁言";
        envelope["MuteUserId"] = who;
        return envelope;
    };
    // The same two commands are sent first by an account that is not on the room's staff and then
    // by biz_a1. Only the sender differs, so the sender alone decides the outcome.
    ReceiveNow("biz_x9", mute("13", "1"));
    ReceiveNow("biz_x9", mute("9", "u1"));
    EXPECT_FALSE(room->globalMute);
    EXPECT_FALSE(room->isMute);
    ReceiveNow("biz_a1", mute("13", "1"));
    ReceiveNow("biz_a1", mute("9", "u1"));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return room->globalMute && room->isMute; }));
    EXPECT_EQ(mgr->IsRoomMute(), 1);
}

TEST_F(LiveRoomManagerServerTest, UnloadKillsItsOwnRunningTimersAndLeavesTheOthersToTheirOwners) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    EXPECT_TRUE(LiveRoomManagerTestPeer::HasBoxes(mgr));
    ITimer* timer = Get<ITimer>();
    // The peer hands out pointers to the controller's timer fields, so the test can plant its own
    // timers in them and later see which fields UnLoad set to 0.
    const std::vector<uint64_t*> owned = LiveRoomManagerTestPeer::OwnedTimers(mgr);
    const std::vector<uint64_t*> others = LiveRoomManagerTestPeer::OtherTimers(mgr);
    ASSERT_EQ(owned.size(), 14u);
    // One counter per timer, the controller's own first and the others after them. The size is
    // fixed before any callback takes a reference, and the vector must not grow while timers run.
    std::vector<int> ticks(owned.size() + others.size(), 0);
    // Every timer runs but the fifth of UnLoad's list, which stays 0.
    for (size_t i = 0; i < owned.size(); ++i) {
        if (i != 4) *owned[i] = timer->SetRepeatTimer(1000, [&ticks, i](uint64_t) { ++ticks[i]; });
    }
    for (size_t i = 0; i < others.size(); ++i) {
        // The slot is copied into the callback: with 14 owned timers, the first foreign one counts
        // in slot 14.
        const size_t at = owned.size() + i;
        *others[i] = timer->SetRepeatTimer(1000, [&ticks, at](uint64_t) { ++ticks[at]; });
    }
    // One period passes on the manual clock, which makes each running timer due once. The wait is
    // for the last timer set, and the extra pumps let stragglers arrive before the next step.
    clock->Advance(1000);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return ticks.back() == 1; }));
    for (int i = 0; i < 3; ++i) trdtest::PumpOnce();

    mgr->UnLoad();
    for (uint64_t* id : owned) EXPECT_EQ(*id, 0u);
    // The ids of the foreign timers must stay non-zero, since their owners still need them to stop
    // their timers.
    for (uint64_t* id : others) EXPECT_NE(*id, 0u);
    EXPECT_TRUE(LiveRoomManagerTestPeer::HasNoBox(mgr));
    clock->Advance(1000);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return ticks.back() == 2; }));
    for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
    // After two periods the owned timers stand at 1, having run only before UnLoad, the one never
    // started at 0, and the foreign ones at 2.
    std::vector<int> expected(owned.size(), 1);
    expected[4] = 0;
    expected.insert(expected.end(), others.size(), 2);
    EXPECT_EQ(ticks, expected);
    // The callbacks write into the local counters, so the remaining timers have to stop before the
    // test returns.
    for (uint64_t* id : others) timer->KillTimer(*id);
}

TEST_F(LiveRoomManagerServerTest, TheUserAreaShowsTheStoredAvatarWhateverItsDownloadAnswers) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    // A picture of 16 by 16 pixels with four bytes each, 1024 bytes in all. It is saved as a real
    // PNG so that the download yields something that can be decoded.
    const std::vector<uint8_t> pixels(16 * 16 * 4, 0xC0);
    toolkit::SBitmap picture;
    ASSERT_TRUE(picture.Init(16, 16, pixels.data()));
    ASSERT_TRUE(picture.SaveToPng(tmp.File("avatar.png")));
    server.Route("GET", "/avatar/u1.png", vktest::ServerReply::Bytes(tmp.Read("avatar.png"), "image/png"));
    server.Route("GET", "/avatar/gone.png", vktest::ServerReply::Status(404));
    // Replaces the served person record and fetches it. A failed ASSERT inside a lambda leaves
    // only the lambda, which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
    const auto servePerson = [&](const std::string& avatar) {
        Json::Value body;
        body["userName"] = "Alice";
        body["userImg"] = server.HttpUrl() + avatar;
        server.Route("POST", kPersonPath, sessiontest::Reply("0", body));
        sessiontest::Result person;
        session->QueryPersonInfo(sessiontest::Into(person));
        ASSERT_TRUE(Wait(person));
        ASSERT_EQ(person.code, 0) << person.text;
    };
    ASSERT_NO_FATAL_FAILURE(servePerson("/avatar/u1.png"));
    mgr->ShowMainWnd();
    MainWnd* wnd = MainOf(mgr);
    ASSERT_NE(wnd, nullptr);
    auto* avatar = dynamic_cast<toolkit::STabCtrl*>(toolkit::test::Find(wnd, "tab_user_avatar_on_list"));
    ASSERT_NE(avatar, nullptr);
    // The avatar control is a tab: page 1 shows the user's picture and page 0 the default one. The
    // download ends later than ShowMainWnd returns, hence the wait.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return avatar->GetCurSel() == 1; }));
    EXPECT_FALSE(session->GetPersonInfo().localAvatar.empty());
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(wnd, "text_name_on_list")),
              session->GetPersonInfo().userName);

    // The new record's avatar cannot be fetched: the area shows the record's stored path, which a new record empties,
    // so the default picture comes back.
    ASSERT_NO_FATAL_FAILURE(servePerson("/avatar/gone.png"));
    ASSERT_TRUE(session->GetPersonInfo().localAvatar.empty());
    mgr->UpdateUserInfo();
    // Waits until the server has seen the request for the missing picture, so the check of the
    // default page also covers a download that was really tried.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !server.RequestsTo("/avatar/gone.png").empty(); }));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return avatar->GetCurSel() == 0; }));
}

TEST_F(LiveRoomManagerServerTest, TheWhiteboardsCoursewareServiceListsWhatTheLoopbackServerServes) {
    RouteCourseware({{"f1", "lesson.pptx"}, {"f2", "notes.pdf"}});
    // A set-up the main window of an earlier case started may still be running: it answers 1 until it ends.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return InitCourseware() == 0; }));
    std::vector<std::string> names;
    // The names are compared right after this call without pumping messages, so the callback has
    // to run before GetDocList returns.
    CoursewareService()->GetDocList([&names](int, std::string, std::vector<WbssDocData*> list) {
        for (WbssDocData* doc : list) names.push_back(doc->id + ":" + doc->fileName);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"f1:lesson.pptx", "f2:notes.pdf"}));
    // The list path has been requested once in total, however many times the set-up above was
    // polled.
    EXPECT_EQ(server.RequestsTo(liveroomtest::kCoursewareListPath).size(), 1u);
}

TEST_F(LiveRoomManagerServerTest, OperationsCalledWithoutACompletionRunSafelyOutsideARoom) {
    // Each of these calls passes no completion and has no current room, so every early way out has
    // to test the callback before calling it.
    mgr->Leave().EndLive(nullptr);
    mgr->Courseware().DocPrevPage(nullptr);
    mgr->Members().MuteRoom("R1", true, nullptr);
    mgr->OnAir().QueryRecommendProducts("R1", nullptr);
    mgr->Courseware().QuerySecretWebFileList(nullptr);
    EXPECT_FALSE(mgr->IsEntering());
}

TEST_F(LiveRoomManagerServerTest, MediaFlagsAreKeptAndTheShareStateIsTheServices) {
    mgr->Shares().SetMediaSharing(true);
    mgr->Shares().SetPushMedia(true);
    mgr->Shares().SetMediaProgressUpdate(true);
    EXPECT_TRUE(mgr->Shares().IsMediaSharing());
    EXPECT_TRUE(mgr->Shares().IsPushMedia());
    EXPECT_TRUE(LiveRoomManagerTestPeer::Shares(mgr).IsMediaProgressUpdate());
    // Clears one flag while the other is set, to show that the two are stored separately.
    mgr->Shares().SetPushMedia(false);
    EXPECT_FALSE(mgr->Shares().IsPushMedia());
    EXPECT_TRUE(mgr->Shares().IsMediaSharing());
    // The share state is compared with the service's answer at that moment; the flags set above do
    // not determine it.
    EXPECT_EQ(mgr->Shares().GetShareState(), Get<IAVService>()->GetShareState(true));
}

// ---- Main window ----

// The second showing asks for the list while the first page still loads: one request.
TEST_F(LiveRoomManagerServerTest, ShowMainWndTwiceKeepsOneWindowAndAsksForTheListOnceWhileItLoads) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    // Capturing starts before the first showing, so that the log lines of both showings are
    // counted.
    LogCapture log;
    mgr->ShowMainWnd();
    MainWnd* first = MainOf(mgr);
    ASSERT_NE(first, nullptr);
    mgr->ShowMainWnd();
    EXPECT_EQ(MainOf(mgr), first);
    EXPECT_EQ(MainWnd::Instance(), first);
    EXPECT_EQ(LiveAnswerManager::Create()->BoundMainWnd(), first);
    // The line is logged for each call, even one that sends nothing. Two lines here and one
    // request at the server below together show that the second call was dropped while the first
    // was loading.
    EXPECT_EQ(log.Count("ShowLiveList page:1 size:1000"), 2u) << log.All();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !LiveRoomManagerTestPeer::ListLoading(mgr); }));
    EXPECT_EQ(server.RequestsTo("/learn/app/clientapi/live/queryLiveRoomsByStatus.do").size(), 1u);
    // Closing has to clear the controller's pointer as well. The message loop runs until idle
    // first, as the window's end may be finished there.
    first->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(MainOf(mgr), nullptr);
}

TEST_F(LiveRoomManagerServerTest, StreamInfoActsOnlyInARoomForAViewerOrThePresenter) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* wnd = MainOf(mgr);
    ASSERT_NE(wnd, nullptr);
    // Looks the bar up anew each time and counts a missing one as not shown.
    auto miscBarShown = [&] {
        toolkit::SWindow* bar = wnd->FindChildByName("guest_miscbar");
        return bar && bar->IsVisible();
    };
    using Quality = std::pair<int, int>;
    IAVService* av = Get<IAVService>();
    // The arguments are the user, the kind of stream and a quality. The cases below change one
    // condition at a time: room, role, kind, then user.
    av->OnFirstRemoteFrame.Fire("a1", 1, 2);
    EXPECT_FALSE(miscBarShown()) << "no room";

    // The role is anchor but "a1" presents, so the user is neither a viewer nor the presenter and
    // the event must be ignored.
    EnterSeatRoom("a1", "1");  // an anchor who does not present
    av->OnFirstRemoteFrame.Fire("a1", 1, 2);
    EXPECT_FALSE(miscBarShown()) << "anchor watching another";

    EnterSeatRoom("a1", "3");
    av->OnFirstRemoteFrame.Fire("a1", 0, 2);
    av->OnFirstRemoteFrame.Fire("u9", 1, 2);
    EXPECT_FALSE(miscBarShown()) << "other kind or not the presenter";
    // Still the starting values, so the refused events left no trace in the window, not just no
    // visible bar.
    EXPECT_EQ(wnd->GetStreamQualityParams(), Quality(0, 0));
    // All conditions hold at last. The quality 4 becomes the first number of the pair and the
    // second stays 0.
    av->OnFirstRemoteFrame.Fire("a1", 1, 4);
    EXPECT_EQ(wnd->GetStreamQualityParams(), Quality(4, 0));
    EXPECT_TRUE(miscBarShown());

    EnterSeatRoom("u1", "1");  // presenting self
    av->OnFirstRemoteFrame.Fire("u1", 1, 2);
    EXPECT_EQ(wnd->GetStreamQualityParams(), Quality(2, 0));
}

// An effect message from any member plays on the main window, and only while a room is open.
TEST_F(LiveRoomManagerServerTest, EffectMessagesPlayOnTheMainWindowOnlyInARoom) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* wnd = MainOf(mgr);
    ASSERT_NE(wnd, nullptr);
    const Json::Value effect = chatroomtest::JsonOf(R"({"code":"o1","effectCode":"1001"})");
    // The very same envelope is sent twice, without a room and then in R1, so the open room is the
    // only difference between silence and playing.
    ReceiveNow("biz_v7", chatroomtest::Envelope("notify", "14", effect, "R1"));
    EXPECT_FALSE(wnd->Effects().IsEffectPlaying()) << "no room";

    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    ReceiveNow("biz_v7", chatroomtest::Envelope("notify", "14", effect, "R1"));
    EXPECT_TRUE(wnd->Effects().IsEffectPlaying());
}

}  // namespace

namespace {

TEST_F(LiveRoomManagerServerTest, AclControlsOfTheMainWindowFollowTheServedRoom) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* wnd = MainOf(mgr);
    ASSERT_NE(wnd, nullptr);
    wnd->ShowLiveRoom("Room R1");
    toolkit::test::RunUntilIdle();
    // A control that is not found fails by name. Otherwise it would pass as hidden in the rows
    // that expect false.
    const auto visible = [&](const char* name) {
        toolkit::SWindow* w = toolkit::test::Find(wnd, name);
        EXPECT_NE(w, nullptr) << name;
        return w && w->IsVisible();
    };
    // Rows: the room served (none, audience, anchor presenting, assistant) and what the audience-only and the
    // anchor-side title show.
    const struct {
        const char* name;
        const char* live;      // null: no room
        const char* identity;  // the role the platform answers
        bool guestTitle;
        bool anchorTitle;
    } rows[] = {
        {"no room", nullptr, nullptr, false, false},
        {"audience", "a1", "3", true, false},
        {"anchor presenting", "u1", "1", false, true},
        {"assistant", "a1", "4", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LeaveParsedRoom();
        if (row.live) ASSERT_NE(EnterSeatRoom(row.live, row.identity), nullptr);
        // Entering a room through the fixture only changes the current record. The refresh tells
        // the windows to ask the token again, and the loop must then run before visibility is
        // read.
        mgr->RefreshAcl();
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(visible("role_guest_title"), row.guestTitle);
        // The question check box belongs to the audience as well, so it has to appear and vanish
        // together with the guest title.
        EXPECT_EQ(visible("ckb_question"), row.guestTitle);
        EXPECT_EQ(visible("role_anchoradmin_title"), row.anchorTitle);
    }
}

}  // namespace

namespace {

// A room window with a fixed size that keeps one timer of the timer module.
class TimedRoomWnd : public RoomWnd {
public:
    static TimedRoomWnd* CreateWnd() { return MakeRoomWnd<TimedRoomWnd>(); }
    // The size is set before the base class initialises, so that RoomWnd already works with the
    // final 300 by 200.
    bool OnInitDialog(win::HWND focus, win::LPARAM param) override {
        SetWindowPos(nullptr, 0, 0, 300, 200, 0);
        return RoomWnd::OnInitDialog(focus, param);
    }
    // TrackTimer gets the address of the field, which ties the timer to the window's lifetime:
    // closing the window is what stops it. The counter belongs to the caller and must outlive the
    // timer.
    void StartTicking(int* ticks) {
        timer_ = Get<ITimer>()->SetRepeatTimer(1000, [ticks](uint64_t) { ++*ticks; });
        TrackTimer(&timer_);
    }
    uint64_t timer_ = 0;
};

TEST_F(LiveRoomManagerServerTest, ARoomWindowIsOwnedByTheMainWindowCentredOnItAndClosesItsTimers) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* main = MainOf(mgr);
    ASSERT_NE(main, nullptr);
    TimedRoomWnd* wnd = IWndManager::GetOrCreate<TimedRoomWnd>(Get<IWndManager>());
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetOwner(), main->GetHwnd());
    EXPECT_FALSE(wnd->IsWindowVisible());
    const toolkit::CRect outer = main->GetNativeWindowRect();
    const toolkit::CRect inner = wnd->GetNativeWindowRect();
    EXPECT_EQ(inner.Width(), 300);
    // Centred means equal margins on both sides. A main window 1000 wide, for example, would leave
    // 350 left and right of the 300. The exact comparison works only when the two widths, and
    // below the two heights, differ by an even number.
    EXPECT_EQ(inner.left - outer.left, outer.right - inner.right);
    EXPECT_EQ(inner.top - outer.top, outer.bottom - inner.bottom);

    int ticks = 0;
    wnd->StartTicking(&ticks);
    clock->Advance(1000);
    for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
    ASSERT_EQ(ticks, 1);
    wnd->ShowWindow(win::SW_SHOW);
    // The room window is made active first; otherwise the check after Close could not show that
    // activation returns to the main window.
    win::SetActiveWindow(wnd->GetHwnd());
    wnd->Close();
    EXPECT_EQ(win::GetActiveWindow(), main->GetHwnd());
    EXPECT_EQ(Get<IWndManager>()->FindWnd(IWndManager::KeyOf<TimedRoomWnd>()), nullptr);
    // Three more periods pass. A timer that was still alive would have raised the counter above 1.
    clock->Advance(3000);
    for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
    EXPECT_EQ(ticks, 1) << "the closed window's timer was killed";
}

}  // namespace

namespace {

// A room window over the message-box layout (a close button, a text and a push button).
class BoxRoomWnd : public RoomWnd {
public:
    BoxRoomWnd() : RoomWnd("layout:msg_box") {}
    static BoxRoomWnd* CreateWnd() { return MakeRoomWnd<BoxRoomWnd>(); }
    std::vector<std::string> commands;

protected:
    // Records the name and reports the command as handled. The test reads the list to see that
    // clicks arrive by control name.
    bool OnCommand(const std::string& name, toolkit::SWindow*) override {
        commands.push_back(name);
        return true;
    }
};

TEST_F(LiveRoomManagerServerTest, RoomWindowCommandsGoByNameAndBtnCloseCloses) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    BoxRoomWnd* wnd = IWndManager::GetOrCreate<BoxRoomWnd>(Get<IWndManager>());
    ASSERT_NE(wnd, nullptr);
    wnd->ShowWindow(win::SW_SHOW);
    toolkit::test::RunUntilIdle();
    {
        // The capture covers only the lookups in this block, so the message can come from nowhere
        // else.
        LogCapture log;
        // The control exists but has another type. The typed lookup must then return null and log
        // it, instead of handing out a wrongly cast pointer.
        EXPECT_EQ(wnd->FindCtl<toolkit::SButton>("txt_content"), nullptr) << "a text is no button";
        EXPECT_TRUE(log.Contains("with name of [txt_content] was found within [-1] levels")) << log.All();
        EXPECT_NE(wnd->FindCtl<toolkit::SButton>("btn_cancel"), nullptr);
    }
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_cancel")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(wnd->commands, std::vector<std::string>{"btn_cancel"});
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_close")));
    toolkit::test::RunUntilIdle();
    // The registry is asked instead of the window, because wnd must not be used once it has
    // closed.
    EXPECT_EQ(Get<IWndManager>()->FindWnd(IWndManager::KeyOf<BoxRoomWnd>()), nullptr);
}

}  // namespace

namespace {

TEST_F(LiveRoomManagerServerTest, TheLotteryAndProductWindowsKeepWhatTheyAreHandedUntilTheyClose) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* main = MainOf(mgr);
    ASSERT_NE(main, nullptr);
    IWndManager* wnds = Get<IWndManager>();

    LiveLotteryWnd* lottery = IWndManager::GetOrCreate<LiveLotteryWnd>(wnds);
    ASSERT_NE(lottery, nullptr);
    EXPECT_EQ(lottery->GetOwner(), main->GetHwnd());
    EXPECT_TRUE(lottery->IsWindowVisible());
    auto* item = new LotteryItem;
    item->lotteryId = "L1";
    // The null entry is left out, so the list has one record. The window takes its own reference:
    // the count goes from the test's 1 to 2 and returns to 1 on Close, and the test gives up its
    // share with Release.
    lottery->SetLotteryList({item, nullptr});
    ASSERT_EQ(lottery->Lotteries().size(), 1u);
    EXPECT_EQ(item->RefCount(), 2);
    // While the window is open, asking again returns the same one and creates no second.
    EXPECT_EQ(IWndManager::GetOrCreate<LiveLotteryWnd>(wnds), lottery);
    lottery->Close();
    EXPECT_EQ(item->RefCount(), 1) << "the closed window let its records go";
    item->Release();

    LiveRecommendProductsViewList* products = IWndManager::GetOrCreate<LiveRecommendProductsViewList>(wnds);
    ASSERT_NE(products, nullptr);
    auto* first = new RecommendProductsContext;
    first->id = "p1";
    auto* second = new RecommendProductsContext;
    second->id = "p1";
    second->name = "new";
    auto* third = new RecommendProductsContext;
    third->id = "p2";
    products->SetProducts({first});
    // The second record has the same id "p1" as the first and takes its place at index 0,
    // releasing the first. The third has the new id "p2" and goes to the end.
    products->UpdateProduct(second);
    products->UpdateProduct(third);
    ASSERT_EQ(products->Products().size(), 2u);
    EXPECT_EQ(products->Products()[0], second);
    EXPECT_EQ(products->Products()[1], third);
    EXPECT_EQ(first->RefCount(), 1);
    std::vector<RecommendProductsContext*> picked;
    products->SetRecommendCallback([&](RecommendProductsContext* p) { picked.push_back(p); });
    products->RecommendCallback()(third);
    EXPECT_EQ(picked, std::vector<RecommendProductsContext*>{third});
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(products, "btn_close")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(wnds->FindWnd(IWndManager::KeyOf<LiveRecommendProductsViewList>()), nullptr);
    EXPECT_EQ(second->RefCount(), 1);
    // Each record is back to the test's own reference by now, so one Release apiece is right.
    for (auto* p : {first, second, third}) p->Release();
}

}  // namespace

namespace {

TEST_F(LiveRoomManagerServerTest, PaymentAndLuckDrawWindowsAreNamedOnesKeepingWhatTheyAreHanded) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* main = MainOf(mgr);
    ASSERT_NE(main, nullptr);
    IWndManager* wnds = Get<IWndManager>();
    // Named windows are told apart by type and name together. The same name gives the same window
    // back, as checked below, and another name gives another window.
    ChargeRiceWnd* charge = IWndManager::GetOrCreate<ChargeRiceWnd>(wnds, main->GetHwnd(), "H5ChargeCenter");
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->GetId(), "H5ChargeCenter");
    EXPECT_EQ(charge->GetOwner(), main->GetHwnd());
    charge->LoadPayPage("https://pay.example/charge?order=1");
    EXPECT_EQ(charge->PayUrl(), "https://pay.example/charge?order=1");
    EXPECT_EQ(IWndManager::GetOrCreate<ChargeRiceWnd>(wnds, main->GetHwnd(), "H5ChargeCenter"), charge);

    RedPacketofZFBWnd* zfb = IWndManager::GetOrCreate<RedPacketofZFBWnd>(wnds, main->GetHwnd(), "zfb");
    ASSERT_NE(zfb, nullptr);
    int paid = 0;
    zfb->AddCallback([&paid] { ++paid; });
    zfb->OpenUrl("https://pay.example/redpacket");
    EXPECT_EQ(zfb->Url(), "https://pay.example/redpacket");
    zfb->Callback()();
    EXPECT_EQ(paid, 1);
    zfb->Close();
    // The group remains after its window has closed; only the entry "zfb" is gone. Finding a group
    // therefore does not mean that a window is open.
    WndGroup* group = wnds->FindGroup(IWndManager::KeyOf<RedPacketofZFBWnd>());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Find("zfb"), nullptr);
    charge->Close();

    // The luck draw's window is shown at once, one per lottery.
    CPrizeGiftWnd* prize = IWndManager::GetOrCreate<CPrizeGiftWnd>(wnds, main->GetHwnd(), "L7");
    ASSERT_NE(prize, nullptr);
    EXPECT_TRUE(prize->IsWindowVisible());
    EXPECT_EQ(prize->GetId(), "L7");
    prize->StartCountdown(30);
    prize->ShowResultPage(3);
    prize->SetPrizeImage("/tmp/prize.png");
    EXPECT_EQ(prize->Countdown(), 30);
    EXPECT_EQ(prize->ResultPage(), 3);
    EXPECT_EQ(prize->PrizeImage(), "/tmp/prize.png");
    // The window for "L7" is still open, so a second lottery must get its own window and not take
    // over the countdown and picture of the first.
    EXPECT_NE(IWndManager::GetOrCreate<CPrizeGiftWnd>(wnds, main->GetHwnd(), "L8"), prize);
}

}  // namespace
