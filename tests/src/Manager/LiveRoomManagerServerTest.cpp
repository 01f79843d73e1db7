// The live-room controller over the real modules: the chat-room service over the loopback platform (rooms made
// current with the room fixture), the logged-in session, the window registry, the audio/video service over the
// scripted media library, the main window over its real layouts and the manual clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Manager/LiveRoomManager.h"
#include "Manager/WndManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/GroupDiscussService.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "Service/Timer/ITimer.h"
#include "UI/IAclObject.h"
#include "UI/MainWnd.h"
#include "UI/RoomWnd.h"
#include "UI/SoUILoader.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SComponents.h"
#include "toolkit/SStockControls.h"

namespace {

// A registered window that keeps the notices it gets.
class ProbeWnd : public IWnd {
public:
    void Close() override {}
    void Notify(int flag, intptr_t arg) override { notices.push_back({flag, arg}); }
    std::vector<std::pair<int, intptr_t>> notices;
};

// An access object that keeps the token it was applied with.
class ProbeAcl : public IAclObject {
public:
    void Apply(IAclToken* token) override { applied.push_back(token); }
    std::vector<IAclToken*> applied;
};

class LiveRoomManagerServerTest : public chatroomtest::ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        toolkit::test::RunUntilIdle();
        AddRow<WndManager>();
        AddRow<LiveRoomManager>();
        AddRow<LiveAnswerService>();
        AddRow<GroupDiscussService>();
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        mgr = LiveRoomManager::Create();
    }
    void TearDown() override {
        if (MainWnd::Instance()) MainWnd::Instance()->Close();
        toolkit::test::RunUntilIdle();
        ChatRoomServerTest::TearDown();
        if (uiLoaded) {
            loader.UnLoad();
            toolkit::SComponents::Reset();
            toolkit::test::RunUntilIdle();
        }
    }
    void LoadUi() {
        loader.Load();
        loader.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader.LoadApp(nullptr));
        uiLoaded = true;
    }

    // The 21 answers as a text of 0 and 1, in slot order.
    std::string Answers() {
        IAclToken* t = mgr;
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
            EXPECT_TRUE(a == 0 || a == 1) << a;
            out += a ? '1' : '0';
        }
        return out;
    }

    LiveRoomManager* mgr = nullptr;
    SoUILoader loader;
    bool uiLoaded = false;
};

// ---- Access predicates ----

class LiveRoomManagerPredicateTest;

struct RoomCase {
    const char* name;
    std::function<ChatRoomDetail*(LiveRoomManagerPredicateTest*)> enter;  // null: no room
    std::function<void(ChatRoomDetail&)> adjust;                          // fields set by other flows, or null
    // The session's user logs in with the company limit; a room detail without "globalMute" reads as muted.
    const char* expected;  // Low Anchor Guest Admin Multi NoLive SelfLive OtherLive Halden School AllowCharged
                           // AllowYuntx Audio Mute CompanyLimit Pass Battle Ferrand Corvel Password AuthRole
};

class LiveRoomManagerPredicateTest : public LiveRoomManagerServerTest {
public:
    ChatRoomDetail* Seat(const std::string& live, const std::string& identity, int liveMode = 0) {
        return EnterSeatRoom(live, identity, liveMode);
    }
    ChatRoomDetail* Single(std::function<void(Json::Value&)> edit) {
        Json::Value body = chatroomtest::RoomBody("R2", "3");
        edit(body);
        return EnterParsedRoom(body);
    }
};

TEST_F(LiveRoomManagerPredicateTest, EveryAnswerFollowsTheCurrentRoom) {
    using T = LiveRoomManagerPredicateTest;
    const auto secret = [](int type, int status) {
        return [type, status](ChatRoomDetail& r) {
            r.secretType = type;
            r.authorizeStatus = status;
        };
    };
    const auto answer = [](int type) {
        return [type](T* t) { return t->Single([type](Json::Value& b) { b["answerType"] = type; }); };
    };
    const std::vector<RoomCase> cases = {
        {"no room", nullptr, nullptr, "000000000011001000000"},
        {"anchor presenting", [](T* t) { return t->Seat("u1", "1"); }, nullptr, "010010100011011000000"},
        {"audience, other presents", [](T* t) { return t->Seat("a1", "3"); }, nullptr, "001010010011011000000"},
        {"assistant, nobody presents", [](T* t) { return t->Seat("", "4"); }, nullptr, "000111000011011000000"},
        {"identity 2", [](T* t) { return t->Seat("a1", "2"); }, nullptr, "000010010011011000000"},
        {"one anchor", answer(0), nullptr, "001000010011011000000"},
        {"sound only, muted, school",
         [](T* t) {
             return t->Single([](Json::Value& b) {
                 b["liveMode"] = "1";
                 b["globalMute"] = "1";
                 b["isSchoolLive"] = true;
             });
         },
         nullptr, "001000010111111000000"},
        {"not muted", [](T* t) { return t->Single([](Json::Value& b) { b["globalMute"] = "0"; }); }, nullptr,
         "001000010011001000000"},
        {"answer type 1", answer(1), nullptr, "001000010011011100000"},
        {"answer type 2", answer(2), nullptr, "001000010011011010000"},
        {"answer type 3", answer(3), nullptr, "001000010011011010000"},
        {"pass-code room", [](T* t) { return t->Single([](Json::Value& b) { b["liveKind"] = "1"; }); }, nullptr,
         "001000010011011000010"},
        {"secret 1, not authorised", answer(0), secret(1, 0), "001000010011011000001"},
        {"secret 2, not authorised", answer(0), secret(2, 0), "001000010011011000000"},
        {"secret 2, authorised", answer(0), secret(2, 1), "001000010011011000001"},
        {"secret 0, authorised", answer(0), secret(0, 1), "001000010011011000000"},
        {"partner flags", answer(0),
         [](ChatRoomDetail& r) {
             r.isHalden = true;
             r.disallowCharged = true;
             r.disallowYuntx = true;
         },
         "001000011000011000000"},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        LeaveParsedRoom();
        if (c.enter) {
            ChatRoomDetail* room = c.enter(this);
            ASSERT_NE(room, nullptr);
            if (c.adjust) c.adjust(*room);
        }
        EXPECT_EQ(Answers(), c.expected);
    }
}

TEST_F(LiveRoomManagerServerTest, CorvelNeedsItsSettingAndTheUsersApp) {
    // Logged in without an app: an empty setting never matches the empty app.
    ASSERT_TRUE(Get<IUserSession>()->GetUserInfo().appId.empty());
    EXPECT_EQ(mgr->IsCorvel(), 0);
    ConfigStore* store = Get<IConfig>()->GlobalStore();
    store->SetString(LiveRoomManager::kCorvelAppIdKey, "APP9");
    EXPECT_EQ(mgr->IsCorvel(), 0);
    ASSERT_EQ(DoLogout().code, 0);
    const sessiontest::Result login = PasswordLogin("alice", "Secret1", "APP9");
    ASSERT_EQ(login.code, 0) << login.text;
    EXPECT_EQ(mgr->IsCorvel(), 1);
    EXPECT_EQ(mgr->IsAnchor(), 0) << "no room";
    store->SetString(LiveRoomManager::kCorvelAppIdKey, "APP8");
    EXPECT_EQ(mgr->IsCorvel(), 0);
}

TEST_F(LiveRoomManagerServerTest, AuthorisationTurnsTrueAfterRefreshAndEveryWindowHearsIt) {
    ChatRoomDetail* room = EnterParsedRoom(chatroomtest::RoomBody("R3", "3"));
    ASSERT_NE(room, nullptr);
    room->secretType = 2;
    room->authorizeStatus = 0;
    ProbeWnd single;
    ProbeWnd named;
    IWndManager* registry = Get<IWndManager>();
    const WndKey key = IWndManager::KeyOf<ProbeWnd>();
    registry->RegisterWnd(key, WndEntry{key, &single});
    registry->AddGroup(IWndManager::KeyOf<ProbeAcl>(), WndGroup(IWndManager::KeyOf<ProbeAcl>()))->Add("n", &named);
    EXPECT_EQ(mgr->IsAuthRole(), 0);

    room->authorizeStatus = 1;
    mgr->RefreshAcl();
    const intptr_t token = reinterpret_cast<intptr_t>(static_cast<IAclToken*>(mgr));
    ASSERT_EQ(single.notices.size(), 1u);
    EXPECT_EQ(single.notices[0], std::make_pair(0, token));
    ASSERT_EQ(named.notices.size(), 1u);
    EXPECT_EQ(named.notices[0], std::make_pair(0, token));
    EXPECT_EQ(reinterpret_cast<IAclToken*>(single.notices[0].second)->IsAuthRole(), 1);
    single.destroyHandlers.Fire();
    named.destroyHandlers.Fire();
}

// ---- Wiring ----

TEST_F(LiveRoomManagerServerTest, NewAccessObjectsAreAppliedWithTheControllersToken) {
    ProbeAcl acl;
    ProbeWnd wnd;
    Get<IWndManager>()->aclObjectEvent.Fire(&wnd, &acl);
    ASSERT_EQ(acl.applied.size(), 1u);
    EXPECT_EQ(acl.applied[0], static_cast<IAclToken*>(mgr));
}

TEST_F(LiveRoomManagerServerTest, SharedEventsReachTheirHandlersInTableOrderAndNothingAfterUnload) {
    IChatRoom* chat = Get<IChatRoom>();
    IAVService* av = Get<IAVService>();
    const std::string prefix = "LiveRoomManager::";
    {
        LogCapture log;
        chat->OnPrepareCheckNotify.Fire("R1", "u2", "n", "p", "c", PlayType{}, "x", 0);
        chat->OnPlayStarted.Fire("R1", "u2", "n", "p", "c", PlayType{}, ConnectType{}, false);
        chat->OnUserEnterLeaveNotify.Fire("R1", "u2", MemberIdentity{}, true, nullptr);
        av->OnRoomDisconnectEvent.Fire(3, "gone");
        Get<IUserSession>()->ForceOfflineEvent.Fire();
        std::vector<std::string> order;
        for (const std::string& line : log.Lines()) {
            const size_t end = line.find(": not handled yet");
            const size_t at = end == std::string::npos ? end : line.rfind(prefix, end);
            if (at == std::string::npos) continue;
            order.push_back(line.substr(at + prefix.size(), end - at - prefix.size()));
        }
        EXPECT_EQ(order,
                  (std::vector<std::string>{"OnPrepareCheckForCallName", "OnRaiseHandAgreed", "OnAnchorApplyCheck",
                                            "OnStartPlayNotify", "OnStartPlayForWnds", "OnUserEnterLeave",
                                            "OnLecturerEnterLeave", "OnAvDisconnect", "OnForceOffline"}));
    }
    const size_t prepareBefore = chat->OnPrepareCheckNotify.size();
    const size_t aclBefore = Get<IWndManager>()->aclObjectEvent.size();
    mgr->UnLoad();
    EXPECT_EQ(chat->OnPrepareCheckNotify.size(), prepareBefore - 3);
    EXPECT_EQ(Get<IWndManager>()->aclObjectEvent.size(), aclBefore - 1);
    LogCapture log;
    chat->OnPrepareCheckNotify.Fire("R1", "u2", "n", "p", "c", PlayType{}, "x", 0);
    chat->OnAnchorPlayStopped.Fire();
    av->OnMediaShareStatus.Fire(2);
    EXPECT_FALSE(log.Contains("not handled yet")) << log.All();
}

TEST_F(LiveRoomManagerServerTest, ARefusedOperationAnswersOnceAndAnEmptyCompletionIsSkipped) {
    std::vector<std::pair<int, std::string>> answers;
    mgr->EndLive([&](int code, const std::string& text) { answers.push_back({code, text}); });
    EXPECT_EQ(answers, (std::vector<std::pair<int, std::string>>{{1, ""}}));
    mgr->EndLive(nullptr);
    mgr->ShareOff(nullptr);
    mgr->OpenLoginSecretWnd(nullptr);
    mgr->QueryRoomDetailForAnchor(nullptr);
    mgr->QuerySecretWebFileList(nullptr);
    EXPECT_FALSE(mgr->IsEntering());
}

TEST_F(LiveRoomManagerServerTest, MediaFlagsAreKeptAndTheShareStateIsTheServices) {
    mgr->SetMediaSharing(true);
    mgr->SetPushMedia(true);
    mgr->SetMediaProgressUpdate(true);
    EXPECT_TRUE(mgr->IsMediaSharing());
    EXPECT_TRUE(mgr->IsPushMedia());
    EXPECT_TRUE(mgr->IsMediaProgressUpdate());
    mgr->SetPushMedia(false);
    EXPECT_FALSE(mgr->IsPushMedia());
    EXPECT_TRUE(mgr->IsMediaSharing());
    EXPECT_EQ(mgr->GetShareState(), Get<IAVService>()->GetShareState(true));
}

// ---- Main window ----

TEST_F(LiveRoomManagerServerTest, ShowMainWndTwiceKeepsOneWindowAndLoadsTheListTwice) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    LogCapture log;
    mgr->ShowMainWnd();
    MainWnd* first = mgr->GetMainWnd();
    ASSERT_NE(first, nullptr);
    mgr->ShowMainWnd();
    EXPECT_EQ(mgr->GetMainWnd(), first);
    EXPECT_EQ(MainWnd::Instance(), first);
    EXPECT_EQ(log.Count("LiveRoomManager::ShowLiveList"), 2u) << log.All();
    first->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(mgr->GetMainWnd(), nullptr);
}

TEST_F(LiveRoomManagerServerTest, StreamInfoActsOnlyInARoomForAViewerOrThePresenter) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* wnd = mgr->GetMainWnd();
    ASSERT_NE(wnd, nullptr);
    IAVService* av = Get<IAVService>();
    av->OnFirstRemoteFrame.Fire("a1", 1, 2);
    EXPECT_EQ(wnd->SkeletonArgs("ShowGuestMiscBar"), nullptr) << "no room";

    EnterSeatRoom("a1", "1");  // an anchor who does not present
    av->OnFirstRemoteFrame.Fire("a1", 1, 2);
    EXPECT_EQ(wnd->SkeletonArgs("ShowGuestMiscBar"), nullptr) << "anchor watching another";

    EnterSeatRoom("a1", "3");
    av->OnFirstRemoteFrame.Fire("a1", 0, 2);
    av->OnFirstRemoteFrame.Fire("u9", 1, 2);
    EXPECT_EQ(wnd->SkeletonArgs("ShowGuestMiscBar"), nullptr) << "other kind or not the presenter";
    av->OnFirstRemoteFrame.Fire("a1", 1, 4);
    ASSERT_NE(wnd->SkeletonArgs("SetStreamQualityParams"), nullptr);
    EXPECT_EQ(*wnd->SkeletonArgs("SetStreamQualityParams"), "4,0");
    ASSERT_NE(wnd->SkeletonArgs("ShowGuestMiscBar"), nullptr);
    EXPECT_EQ(*wnd->SkeletonArgs("ShowGuestMiscBar"), "1");

    EnterSeatRoom("u1", "1");  // presenting self
    av->OnFirstRemoteFrame.Fire("u1", 1, 2);
    EXPECT_EQ(*wnd->SkeletonArgs("SetStreamQualityParams"), "2,0");
}

}  // namespace

namespace {

TEST_F(LiveRoomManagerServerTest, AclControlsOfTheMainWindowFollowTheServedRoom) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* wnd = mgr->GetMainWnd();
    ASSERT_NE(wnd, nullptr);
    wnd->ShowLiveRoom("Room R1");
    toolkit::test::RunUntilIdle();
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
        mgr->RefreshAcl();
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(visible("role_guest_title"), row.guestTitle);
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
    bool OnInitDialog(win::HWND focus, win::LPARAM param) override {
        SetWindowPos(nullptr, 0, 0, 300, 200, 0);
        return RoomWnd::OnInitDialog(focus, param);
    }
    void StartTicking(int* ticks) {
        timer_ = Get<ITimer>()->SetRepeatTimer(1000, [ticks](uint64_t) { ++*ticks; });
        TrackTimer(&timer_);
    }
    uint64_t timer_ = 0;
};

TEST_F(LiveRoomManagerServerTest, ARoomWindowIsOwnedByTheMainWindowCentredOnItAndClosesItsTimers) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* main = mgr->GetMainWnd();
    ASSERT_NE(main, nullptr);
    TimedRoomWnd* wnd = IWndManager::GetOrCreate<TimedRoomWnd>(Get<IWndManager>());
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetOwner(), main->GetHwnd());
    EXPECT_FALSE(wnd->IsWindowVisible());
    const toolkit::CRect outer = main->GetNativeWindowRect();
    const toolkit::CRect inner = wnd->GetNativeWindowRect();
    EXPECT_EQ(inner.Width(), 300);
    EXPECT_EQ(inner.left - outer.left, outer.right - inner.right);
    EXPECT_EQ(inner.top - outer.top, outer.bottom - inner.bottom);

    int ticks = 0;
    wnd->StartTicking(&ticks);
    clock->Advance(1000);
    for (int i = 0; i < 3; ++i) trdtest::PumpOnce();
    ASSERT_EQ(ticks, 1);
    wnd->ShowWindow(win::SW_SHOW);
    win::SetActiveWindow(wnd->GetHwnd());
    wnd->Close();
    EXPECT_EQ(win::GetActiveWindow(), main->GetHwnd());
    EXPECT_EQ(Get<IWndManager>()->FindWnd(IWndManager::KeyOf<TimedRoomWnd>()), nullptr);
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
        LogCapture log;
        EXPECT_EQ(wnd->FindCtl<toolkit::SButton>("txt_content"), nullptr) << "a text is no button";
        EXPECT_TRUE(log.Contains("with name of [txt_content] was found within [-1] levels")) << log.All();
        EXPECT_NE(wnd->FindCtl<toolkit::SButton>("btn_cancel"), nullptr);
    }
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_cancel")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(wnd->commands, std::vector<std::string>{"btn_cancel"});
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd, "btn_close")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Get<IWndManager>()->FindWnd(IWndManager::KeyOf<BoxRoomWnd>()), nullptr);
}

}  // namespace
