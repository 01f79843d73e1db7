// The discussion flow of the group manager over the real modules of the live-room fixture: the presenter's panel and
// its commands against the loopback platform server, the create replies that report mic links, raised hands and
// viewers on the microphone, a viewer's own-team notice raised by the platform's IM command, the way into a group's
// chat room and voice meeting (the voice-meeting layer's hub) and back to the live room, and the status changes.
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Manager/GroupManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/Ytx/IYuntx.h"
#include "UI/GDChatRoomWnd.h"
#include "UI/GDCtrlAnchorWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "base/RefHeld.h"
#include "base/StrUtil.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/ModalScript.h"
#include "support/LiveRoomFixture.h"
#include "support/ReplyGate.h"
#include "toolkit/SListView.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

using chatroomtest::Envelope;
using sessiontest::Reply;
using sessiontest::Result;

constexpr const char* kCreatePath = "/learn/app/clientapi/live/discuss/create.do";
constexpr const char* kListPath = "/learn/app/clientapi/live/discuss/list.do";
constexpr const char* kFinishPath = "/learn/app/clientapi/live/discuss/finish.do";
constexpr const char* kSpeakFinishPath = "/learn/app/clientapi/live/discuss/speak/finish.do";
constexpr const char* kNoteListPath = "/learn/app/clientapi/live/discuss/note/simpleList.do";
constexpr const char* kConfigurationPath = "/learn/app/clientapi/live/discuss/configuration.do";
constexpr const char* kViewerDownPath = "/learn/app/clientapi/live/viewer/down.do";
constexpr const char* kRaiseHandClosePath = "/learn/app/clientapi/live/raisehand/close.do";

// A parameter of a request, from its query or its form.
std::string Param(const vktest::RecordedRequest& r, const char* key) {
    return r.HasQuery(key) ? r.Query(key) : r.Form(key);
}

class GroupFlowTest : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LiveRoomFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        // Before the main window: the boxes take their loops from the script.
        script = uitest::ModalScript::Install();
        mgr->ShowMainWnd();
        ASSERT_NE(MainOf(mgr), nullptr);
        // The main window's first list has answered before a case starts.
        ASSERT_TRUE(Await([&] { return !LiveRoomManagerTestPeer::ListLoading(mgr); }));
        groups = GroupManager::Create();
        ConfigStore* global = Get<IConfig>()->GlobalStore();
        global->SetString("ytxsdk.appKey", "KEY");
        global->SetString("ytxsdk.appToken", "TOKEN");
        Result login;
        Get<IYuntx>()->YLogin(sessiontest::Into(login));
        ASSERT_TRUE(Await([&] { return login.calls > 0; }));
        ASSERT_EQ(login.code, 0);
        server.Route("POST", kNoteListPath, Reply("0", Json::Value(Json::objectValue)));
        server.Route("POST", kListPath, Reply("0", Json::Value(Json::objectValue)));
        PopupTip::ClearShown();
        server.ClearRequests();
    }
    void TearDown() override {
        uitest::ModalScript::Uninstall();
        PopupTip::ClearShown();
        LiveRoomFixture::TearDown();
    }

    // Room "R1" with the user "u1" as `identity` ("1" anchor, "3" viewer, "4" assistant), `live` on air ("u1", "a1"
    // or nobody), discussion status `status` and teams 1 to 3: team n is "tn" with chat room "dn" and meeting "vn".
    ChatRoomDetail* Room(const std::string& identity, const std::string& live, int status) {
        ChatRoomDetail* room = EnterSeatRoom(live, identity);
        room->discussStatus = status;
        for (int seq = 1; seq <= 3; ++seq) {
            auto* team = new TeamStructInfo;  // the room keeps this reference
            team->teamId = "t" + std::to_string(seq);
            team->teamSeq = seq;
            team->rlDiscussId = "d" + std::to_string(seq);
            team->rlVoipId = "v" + std::to_string(seq);
            room->teamList.push_back(team);
        }
        return room;
    }
    // Opens the presenter's panel and waits until it takes commands (after the limits on the creation page).
    GDCtrlAnchorWnd* OpenPanel() {
        groups->OpenAnchorCtrlWnd();
        EXPECT_TRUE(Await([&] { return !groups->AnchorPanel() || groups->AnchorPanel()->HasCommandReceiver(); }));
        Settle();
        return groups->AnchorPanel();
    }
    // Answers the next box with `button` (1 OK, 2 cancel), keeping its text; `before` runs first.
    void AnswerBox(int button, std::function<void()> before = {}) {
        script->Then([this, button, before] {
            // The box whose loop runs this step, whichever window took the activation meanwhile.
            auto* box = dynamic_cast<MyMsgBox*>(toolkit::test::InnermostModal());
            ASSERT_NE(box, nullptr);
            boxTexts.push_back(base::WideToUtf8(box->GetContent()));
            if (before) before();
            if (box->IsShown()) box->OnBtnClick(button);
        });
    }
    static std::vector<std::string> Toasts() {
        std::vector<std::string> texts;
        for (const PopupTip::Record& r : PopupTip::Shown()) texts.push_back(base::WideToUtf8(r.text));
        return texts;
    }
    template <class Pred>
    bool Await(Pred pred) {
        return trdtest::PumpUntil([&] {
            ytx::YtxHub::Instance().Drain();
            WaitSdkIdle();
            return pred();
        });
    }
    void Settle() {
        for (int i = 0; i < 6; ++i) {
            ytx::YtxHub::Instance().Drain();
            LiveRoomFixture::Settle();
        }
    }
    static bool Visible(toolkit::SHostWnd* wnd) { return wnd && win::IsWindowVisible(wnd->GetHwnd()); }
    // The panel's page: 0 creating the groups, 1 the discussion, 2 the speech stage.
    static int Page(GDCtrlAnchorWnd* panel) {
        auto* pages = dynamic_cast<toolkit::STabCtrl*>(toolkit::test::Find(panel, "tab_step"));
        return pages ? pages->GetCurSel() : -1;
    }
    static bool EndButtonsShown(GDCtrlAnchorWnd* panel) {
        toolkit::SWindow* group = toolkit::test::Find(panel, "btn_closeGroup");
        toolkit::SWindow* speech = toolkit::test::Find(panel, "btn_closeSpeech");
        return group && speech && group->IsVisible() && speech->IsVisible();
    }
    // The presenter fills the creation form and presses "创建分组".
    static void CreateFromForm(GDCtrlAnchorWnd* panel, int members, int teams, int minutes) {
        const std::pair<const char*, int> fields[] = {
            {"edit_memsPerTeam", members}, {"edit_teamCount", teams}, {"edit_limitTime", minutes}};
        for (const auto& [name, value] : fields) {
            auto* edit = dynamic_cast<toolkit::SRichEdit*>(toolkit::test::Find(panel, name));
            ASSERT_NE(edit, nullptr) << name;
            edit->SetSel(0, edit->GetTextLength());
            edit->ReplaceSel(std::to_wstring(value));
        }
        ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(panel, "btn_createGroup")));
    }
    // Presses a button of the panel's shown page.
    static void Press(GDCtrlAnchorWnd* panel, const char* name) {
        ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(panel, name))) << name;
    }
    // The platform's group list: the teams of `seqs`, three members each.
    void ServeGroups(const std::vector<int>& seqs) {
        Json::Value list;
        for (int seq : seqs) {
            Json::Value group;
            group["teamId"] = "t" + std::to_string(seq);
            group["teamSeq"] = seq;
            group["membersCount"] = 3;
            group["rlDiscussId"] = "d" + std::to_string(seq);
            group["rlVoipId"] = "v" + std::to_string(seq);
            list["data"].append(group);
        }
        server.Route("POST", kListPath, Reply("0", list));
    }
    // Presses "聊天室" on the row of the group `teamId`, once the panel lists it.
    void EnterFromRow(GDCtrlAnchorWnd* panel, const std::string& teamId) {
        int row = -1;
        ASSERT_TRUE(Await([&] {
            for (size_t i = 0; i < panel->Groups().size(); ++i)
                if (panel->Groups()[i]->teamId == teamId) row = static_cast<int>(i);
            return row >= 0;
        }));
        toolkit::test::RunUntilIdle();
        auto* list = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(panel, "group_list"));
        ASSERT_NE(list, nullptr);
        toolkit::SItemPanel* item = list->GetItemPanel(row);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(toolkit::test::Click(item->FindChildByName("btn_chat")));
    }
    bool MainShown() { return Visible(MainOf(mgr)); }
    static bool Inside(const std::vector<std::string>& members) {
        const std::string self = ytx::YtxHub::Instance().SelfAccount();
        return std::find(members.begin(), members.end(), self) != members.end();
    }
    static bool InGroup(int n) {
        return Inside(ytx::YtxHub::Instance().ChatRoomMembers("d" + std::to_string(n))) &&
               Inside(ytx::YtxHub::Instance().MeetingMembers("v" + std::to_string(n)));
    }
    size_t Pulls() { return sdk->CallsOf("GetRoomPullStreams").size(); }
    // The platform tells the room that the groups are made: the viewer "u1" is in team 1.
    void GroupsCreated() {
        Json::Value param;
        for (int seq = 1; seq <= 2; ++seq) {
            Json::Value team;
            team["teamId"] = "t" + std::to_string(seq);
            team["teamSeq"] = seq;
            team["limitTime"] = 10;
            team["rlDiscussId"] = "d" + std::to_string(seq);
            team["rlVoipId"] = "v" + std::to_string(seq);
            team["members"].append(seq == 1 ? "u1" : "u9");
            param["teams"].append(team);
        }
        ReceiveNow("administrator", Envelope("notify", "4114", param, "R1"));
    }

    GroupManager* groups = nullptr;
    std::shared_ptr<uitest::ModalScript> script;
    std::vector<std::string> boxTexts;
};

// ---- The presenter's panel ----------------------------------------------------------------------------------------

TEST_F(GroupFlowTest, AnAssistantNeedsSomebodyLiveOrARunningDiscussionForThePanel) {
    ChatRoomDetail* room = Room("4", "nobody", Discuss_None);
    EXPECT_EQ(OpenPanel(), nullptr);
    EXPECT_EQ(Toasts(), std::vector<std::string>{"当前无人直播,不能使用分组讨论"});
    EXPECT_EQ(PopupTip::Shown().back().durationMs, 1000);
    EXPECT_TRUE(server.RequestsTo(kConfigurationPath).empty());

    // With a discussion he leads it: the discussion page, the groups in their order, the end buttons.
    Json::Value list;
    for (int seq : {2, 1}) {
        Json::Value group;
        group["teamId"] = "t" + std::to_string(seq);
        group["teamSeq"] = seq;
        group["membersCount"] = 3;
        list["data"].append(group);
    }
    server.Route("POST", kListPath, Reply("0", list));
    room->discussStatus = Discuss_Running;
    GDCtrlAnchorWnd* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Await([&] { return panel->Groups().size() == 2; }));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Page(panel), 1);
    auto* rows = dynamic_cast<toolkit::SListView*>(toolkit::test::Find(panel, "group_list"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(toolkit::test::TextUtf8(rows->GetItemPanel(0)->FindChildByName("team_seq")), "1组");
    EXPECT_EQ(toolkit::test::TextUtf8(rows->GetItemPanel(1)->FindChildByName("team_seq")), "2组");
    EXPECT_EQ(toolkit::test::TextUtf8(rows->GetItemPanel(1)->FindChildByName("mems_count")), "(3人)");
    EXPECT_TRUE(EndButtonsShown(panel));
    EXPECT_TRUE(panel->HasCommandReceiver());
    EXPECT_TRUE(Visible(panel));
    ASSERT_TRUE(Await([&] { return !server.RequestsTo(kNoteListPath).empty(); }));
    Settle();
    EXPECT_EQ(server.RequestsTo(kNoteListPath).size(), 1u);
    EXPECT_EQ(Toasts().size(), 1u);
}

TEST_F(GroupFlowTest, TheCreationPageTakesTheConfiguredLimitsOrTenAndAHundred) {
    Room("1", "u1", Discuss_None);
    Json::Value config;
    config["maxTeamCount"] = 6;
    config["maxMembersCount"] = 30;
    server.Route("POST", kConfigurationPath, Reply("0", config));
    GDCtrlAnchorWnd* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->TeamCount().max, 6);
    EXPECT_EQ(panel->MembersPerTeam().max, 30);
    EXPECT_EQ(Page(panel), 0);
    EXPECT_TRUE(EndButtonsShown(panel));  // the user is on air
    // The form checks against those limits: seven groups are refused.
    CreateFromForm(panel, 4, 7, 15);
    EXPECT_EQ(Toasts(), std::vector<std::string>{"小组数量需在2-6之间"});
    EXPECT_FALSE(panel->Busy());
    PopupTip::ClearShown();
    EXPECT_TRUE(Visible(panel));

    panel->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(groups->AnchorPanel(), nullptr);
    server.Route("POST", kConfigurationPath, Reply("3", config, "down"));
    panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->TeamCount().max, 10);
    EXPECT_EQ(panel->MembersPerTeam().max, 100);
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(GroupFlowTest, ASuccessfulCreateShowsTheDiscussionPageBeforeTheStatusEvent) {
    ChatRoomDetail* room = Room("1", "u1", Discuss_None);
    server.Route("POST", kConfigurationPath, Reply("3", Json::Value(), "down"));
    GDCtrlAnchorWnd* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    // The panel is busy while the platform's answer is held (an answer pumped in with the form's click would end it).
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kCreatePath, gate.Hold(Reply("0", Json::Value())));
    CreateFromForm(panel, 4, 3, 15);
    ASSERT_TRUE(gate.WaitForHeld(1));
    EXPECT_TRUE(panel->Busy());
    gate.Open();
    ASSERT_TRUE(Await([&] { return Page(panel) == 1; }));
    EXPECT_EQ(room->discussStatus, Discuss_None);  // no status event yet
    EXPECT_FALSE(panel->Busy());
    const vktest::RecordedRequest create = LastTo(kCreatePath);
    EXPECT_EQ(Param(create, "teamMemberNum"), "4");
    EXPECT_EQ(Param(create, "teamNum"), "3");
    EXPECT_EQ(Param(create, "limitTime"), "15");
    ASSERT_TRUE(Await([&] { return !server.RequestsTo(kListPath).empty(); }));
}

// The create replies that report what stands in the way of groups: the question (if any), the answer given, then what
// is requested (raise-hand closed by the controller, viewers taken down) and the toast that ends it.
TEST_F(GroupFlowTest, CreateRepliesAboveFiftyThousandClearTheStageFirstAndCreateNothing) {
    ChatRoomDetail* room = Room("1", "u1", Discuss_None);
    // Two viewers on the microphone (each one taken down leaves the list).
    auto onMic = [room] {
        room->preparedViewers = {PreparePlayUser("v1", "V1", "", Type_ViewerApply),
                                 PreparePlayUser("v2", "V2", "", Type_ViewerInvited)};
    };
    server.Route("POST", kConfigurationPath, Reply("3", Json::Value(), "down"));  // the form's default limits
    server.Route("POST", kViewerDownPath, Reply("0", Json::Value()));
    GDCtrlAnchorWnd* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    const char* kLink = "正在处理连麦，请等待15s后再试";
    const char* kEndLink = "正在处理连麦，是否结束连麦并开启分组讨论？";
    const char* kCloseHands = "正在处理举手发言，是否关闭举手并开启分组讨论？";
    const struct {
        const char* code;
        const char* question;  // none: no box
        int answer;
        const char* closeReply;  // the platform's answer to closing raise-hand
        size_t handsClosed;
        size_t viewersDown;
        const char* toast;  // none: no toast
    } cases[] = {
        {"51010", kLink, 1, "0", 1, 0, "处理成功"},       {"51010", kLink, 1, "1001", 1, 0, "处理失败"},
        {"51011", kLink, 2, "0", 0, 0, nullptr},          {"50100", kLink, 1, "0", 0, 0, nullptr},
        {"50001", kEndLink, 1, "0", 0, 2, "处理成功"},    {"50011", kEndLink, 1, "0", 1, 2, "处理成功"},
        {"50011", kEndLink, 1, "1001", 1, 2, "处理失败"}, {"50001", kEndLink, 2, "0", 0, 0, nullptr},
        {"50010", kCloseHands, 1, "0", 1, 0, "处理成功"}, {"50010", kCloseHands, 1, "1001", 1, 0, "处理失败"},
        {"50010", kCloseHands, 2, "0", 0, 0, nullptr},    {"50000", nullptr, 0, "0", 0, 0, "create said 50000"},
        {"-1", nullptr, 0, "0", 0, 0, "create said -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        server.ClearRequests();
        PopupTip::ClearShown();
        boxTexts.clear();
        onMic();
        server.Route("POST", kCreatePath, Reply(c.code, Json::Value(), std::string("create said ") + c.code));
        server.Route("POST", kRaiseHandClosePath, Reply(c.closeReply, Json::Value(), "busy"));
        if (c.question) AnswerBox(c.answer);
        CreateFromForm(panel, 4, 3, 15);
        // The reply has been handled once the panel takes commands again and every question is answered.
        ASSERT_TRUE(Await(
            [&] { return !server.RequestsTo(kCreatePath).empty() && !panel->Busy() && script->StepsLeft() == 0; }));
        if (c.toast) ASSERT_TRUE(Await([&] { return !PopupTip::Shown().empty(); }));
        Settle();
        EXPECT_EQ(boxTexts, c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
        EXPECT_EQ(Toasts(), c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{});
        EXPECT_EQ(server.RequestsTo(kViewerDownPath).size(), c.viewersDown);
        const std::vector<vktest::RecordedRequest> closes = server.RequestsTo(kRaiseHandClosePath);
        EXPECT_EQ(closes.size(), c.handsClosed);
        for (const vktest::RecordedRequest& close : closes) EXPECT_EQ(Param(close, "roomId"), "R1");
        EXPECT_EQ(server.RequestsTo(kCreatePath).size(), 1u);  // no groups made behind the presenter's back
        EXPECT_FALSE(panel->Busy());
        EXPECT_EQ(Page(panel), 0);
        EXPECT_EQ(script->StepsLeft(), 0u);
    }
    // Every viewer on the microphone was asked down with his own source.
    server.ClearRequests();
    server.Route("POST", kCreatePath, Reply("50001", Json::Value(), "busy"));
    onMic();
    AnswerBox(1);
    CreateFromForm(panel, 4, 3, 15);
    ASSERT_TRUE(Await([&] { return server.RequestsTo(kViewerDownPath).size() == 2; }));
    std::vector<std::string> down;
    for (const auto& r : server.RequestsTo(kViewerDownPath))
        down.push_back(Param(r, "userId") + "/" + Param(r, "source"));
    std::sort(down.begin(), down.end());
    EXPECT_EQ(down, (std::vector<std::string>{"v1/0", "v2/1"}));
}

TEST_F(GroupFlowTest, EndingTheDiscussionOrTheSpeechStageAsksFirstAndToastsAFailure) {
    ChatRoomDetail* room = Room("1", "u1", Discuss_Running);
    GDCtrlAnchorWnd* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    server.Route("POST", kFinishPath, Reply("9", Json::Value(), "no"));
    server.Route("POST", kSpeakFinishPath, Reply("9", Json::Value(), "no"));

    AnswerBox(2);  // no: nothing is asked of the platform
    Press(panel, "btn_closeGroup");
    Settle();
    EXPECT_EQ(boxTexts, std::vector<std::string>{"确定结束分组讨论,进入小组发言?"});
    EXPECT_TRUE(server.RequestsTo(kFinishPath).empty());
    EXPECT_FALSE(panel->Busy());

    AnswerBox(1);
    Press(panel, "btn_closeGroup");
    ASSERT_TRUE(Await([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(Toasts(), std::vector<std::string>{"结束分组失败"});
    EXPECT_FALSE(panel->Busy());
    EXPECT_EQ(Page(panel), 1);

    room->discussStatus = Discuss_Speech;
    panel->SetStep(Discuss_Speech);  // as the status event sets it
    toolkit::test::RunUntilIdle();
    PopupTip::ClearShown();
    AnswerBox(1);
    Press(panel, "btn_closeSpeech");
    ASSERT_TRUE(Await([&] { return !PopupTip::Shown().empty(); }));
    EXPECT_EQ(boxTexts.back(), "确定结束小组发言并解散所有分组吗?");
    EXPECT_EQ(Toasts(), std::vector<std::string>{"结束小组发言失败"});
    EXPECT_FALSE(panel->Busy());

    // A successful end applies the next step at once: the end of the speech stage closes the panel.
    server.Route("POST", kSpeakFinishPath, Reply("0", Json::Value()));
    AnswerBox(1);
    Press(panel, "btn_closeSpeech");
    ASSERT_TRUE(Await([&] { return groups->AnchorPanel() == nullptr; }));
}

// ---- A viewer's own team -------------------------------------------------------------------------------------------

TEST_F(GroupFlowTest, AViewerAcceptingHisTeamLeavesTheLiveForTheGroupChatWindow) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    room->discussStatus = Discuss_None;
    AnswerBox(1);
    GroupsCreated();
    ASSERT_TRUE(Await([&] { return groups->ChatWnd() != nullptr && Visible(groups->ChatWnd()); }));
    EXPECT_EQ(boxTexts, std::vector<std::string>{"您被分配到1组,开始分组讨论吧"});
    EXPECT_TRUE(InGroup(1));
    EXPECT_EQ(groups->ChatWnd()->CurrentPage(), 1);
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(groups->ChatWnd(), "title")), "讨论组1");
    EXPECT_FALSE(MainShown());

    // Choosing the "直播间" tab closes the window and brings him back: main window, streams pulled again, out of room
    // and meeting; his team stays.
    const size_t pulls = Pulls();
    GDChatRoomWnd* wnd = groups->ChatWnd();
    ASSERT_TRUE(toolkit::test::ClickAt(wnd, wnd->Tabs()->GetTabRect(0).CenterPoint()));
    ASSERT_TRUE(Await([&] { return Pulls() > pulls && !InGroup(1); }));
    EXPECT_EQ(groups->ChatWnd(), nullptr);
    EXPECT_TRUE(MainShown());
    ASSERT_NE(room->curTeamInfo, nullptr);
    EXPECT_EQ(room->curTeamInfo->teamId, "t1");
}

// Unloading also leaves the windows the module kept: closing the group chat window afterwards reaches nothing of it.
TEST_F(GroupFlowTest, AfterUnloadingTheKeptWindowsNoLongerCallTheModule) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    room->discussStatus = Discuss_None;
    AnswerBox(1);
    GroupsCreated();
    ASSERT_TRUE(Await([&] { return groups->ChatWnd() != nullptr && Visible(groups->ChatWnd()); }));
    GDChatRoomWnd* wnd = groups->ChatWnd();
    MainWnd* main = MainOf(mgr);
    const size_t mainHandlers = main->destroyHandlers.size();
    const size_t wndHandlers = wnd->destroyHandlers.size();
    groups->UnLoad();
    EXPECT_EQ(main->destroyHandlers.size(), mainHandlers - 1);
    EXPECT_EQ(wnd->destroyHandlers.size(), wndHandlers - 1);
    EXPECT_EQ(groups->ChatWnd(), nullptr);

    const size_t pulls = Pulls();
    wnd->Close();
    Settle();
    EXPECT_EQ(Pulls(), pulls);
    EXPECT_TRUE(InGroup(1));
    EXPECT_FALSE(MainShown());
    groups->Load();
}

TEST_F(GroupFlowTest, AViewerDecliningOrAnsweringLateStaysInTheLiveRoom) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "declined");
        ChatRoomDetail* room = EnterSeatRoom("a1", "3");
        room->discussStatus = Discuss_None;
        boxTexts.clear();
        // Late: the discussion has moved on while the question was open.
        AnswerBox(late ? 1 : 2, [&] {
            if (late) chat->GetCurRoom()->discussStatus = Discuss_Speech;
        });
        GroupsCreated();
        ASSERT_TRUE(Await([&] { return boxTexts.size() == 1; }));
        Settle();
        EXPECT_EQ(groups->ChatWnd(), nullptr);
        EXPECT_FALSE(InGroup(1));
        EXPECT_TRUE(MainShown());
        EXPECT_TRUE(ytx::YtxHub::Instance().CallsOf("ytx_EnterChatroom").empty());
        LeaveParsedRoom();
    }
}

TEST_F(GroupFlowTest, ALostConnectionAnswersTheOpenQuestionWithNo) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    room->discussStatus = Discuss_None;
    AnswerBox(1, [] { Get<IUserSession>()->ImDisconnectedEvent.Fire(); });
    GroupsCreated();
    ASSERT_TRUE(Await([&] { return boxTexts.size() == 1; }));
    Settle();
    EXPECT_EQ(groups->ChatWnd(), nullptr);
    EXPECT_TRUE(ytx::YtxHub::Instance().CallsOf("ytx_EnterChatroom").empty());

    // The same for a disconnected room.
    LeaveParsedRoom();
    room = EnterSeatRoom("a1", "3");
    room->discussStatus = Discuss_None;
    AnswerBox(1, [] { Get<IAVService>()->OnRoomDisconnectEvent.Fire(1, "gone"); });
    // The lost media room is left, and the room's own box says so once the leave is over.
    AnswerBox(1);
    GroupsCreated();
    ASSERT_TRUE(Await([&] { return boxTexts.size() == 3; }));
    Settle();
    EXPECT_EQ(boxTexts[2], "网络异常，直播中断");
    EXPECT_EQ(groups->ChatWnd(), nullptr);
    EXPECT_TRUE(ytx::YtxHub::Instance().CallsOf("ytx_EnterChatroom").empty());
}

// ---- The presenter's way into a group and back -------------------------------------------------------------------

TEST_F(GroupFlowTest, ThePresenterOnAirIsAskedBeforeEnteringAGroupAndNobodyElseIs) {
    for (const char* live : {"u1", "a1"}) {
        SCOPED_TRACE(live);
        ChatRoomDetail* room = Room("1", live, Discuss_Running);
        ServeGroups({1, 2, 3});
        GDCtrlAnchorWnd* panel = OpenPanel();
        ASSERT_NE(panel, nullptr);
        boxTexts.clear();
        if (std::string(live) == "u1") AnswerBox(1);
        ASSERT_NO_FATAL_FAILURE(EnterFromRow(panel, "t2"));
        ASSERT_TRUE(Await([&] { return groups->ChatWnd() != nullptr && Visible(groups->ChatWnd()); }));
        EXPECT_EQ(boxTexts.size(), std::string(live) == "u1" ? 1u : 0u);
        if (!boxTexts.empty()) EXPECT_EQ(boxTexts[0], "确定暂时离开直播间,进入该语音讨论组吗?");
        EXPECT_TRUE(InGroup(2));
        EXPECT_EQ(groups->ChatWnd()->CurrentPage(), 2);  // the presenter sees every group's page
        EXPECT_FALSE(MainShown());
        // Leaving his own live ends the presenter's play, which may close his panel (nobody is on air any more).
        if (GDCtrlAnchorWnd* left = groups->AnchorPanel()) {
            EXPECT_FALSE(Visible(left));
            EXPECT_FALSE(left->Busy());
        }
        ASSERT_NE(room->curTeamInfo, nullptr);

        // Back: the presenter gives his group up.
        const size_t pulls = Pulls();
        groups->ChatWnd()->Close();
        ASSERT_TRUE(Await([&] { return Pulls() > pulls && !InGroup(2) && room->curTeamInfo == nullptr; }));
        EXPECT_TRUE(MainShown());
        GDCtrlAnchorWnd* back = groups->AnchorPanel();
        if (std::string(live) == "a1") EXPECT_NE(back, nullptr);  // somebody else's live keeps it
        if (back) {
            EXPECT_TRUE(Visible(back));
            back->Close();
        }
        toolkit::test::RunUntilIdle();
        LeaveParsedRoom();
    }
}

TEST_F(GroupFlowTest, AnUnknownTeamOrARefusedChatRoomBringsThePresenterBack) {
    ChatRoomDetail* room = Room("1", "a1", Discuss_Running);
    ServeGroups({1, 7});
    GDCtrlAnchorWnd* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Await([&] { return panel->Groups().size() == 2; }));
    // The room's record no longer knows the team of the panel's second row.
    std::erase_if(room->teamList, [](TeamStructInfo* team) {
        if (team->teamId != "t7") return false;
        team->Release();
        return true;
    });
    size_t pulls = Pulls();
    ASSERT_NO_FATAL_FAILURE(EnterFromRow(panel, "t7"));
    ASSERT_TRUE(Await([&] { return Pulls() > pulls; }));
    EXPECT_EQ(Toasts(), std::vector<std::string>{"尚未收到分组通知"});
    EXPECT_TRUE(MainShown());
    EXPECT_FALSE(panel->Busy());
    EXPECT_EQ(groups->ChatWnd(), nullptr);

    PopupTip::ClearShown();
    ytx::YtxHub::Instance().ScriptCompletion("ytx_EnterChatroom", 520);
    pulls = Pulls();
    ASSERT_NO_FATAL_FAILURE(EnterFromRow(panel, "t1"));
    ASSERT_TRUE(Await([&] { return Pulls() > pulls && !PopupTip::Shown().empty(); }));
    EXPECT_EQ(Toasts(), std::vector<std::string>{"进入直播讨论组失败"});
    EXPECT_EQ(groups->ChatWnd(), nullptr);
    EXPECT_TRUE(MainShown());
    EXPECT_FALSE(panel->Busy());
    ASSERT_TRUE(Await([&] { return !InGroup(1) && chat->GetCurRoom()->curTeamInfo == nullptr; }));
}

TEST_F(GroupFlowTest, TheSpeechStageClosesTheGroupChatWindowAndThePanelOfAPresenterOffAir) {
    ChatRoomDetail* room = Room("1", "a1", Discuss_Running);
    ServeGroups({3});
    GDCtrlAnchorWnd* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(EnterFromRow(panel, "t3"));
    ASSERT_TRUE(Await([&] { return groups->ChatWnd() != nullptr && InGroup(3); }));

    ReceiveNow("administrator", Envelope("notify", "4118", Json::Value(Json::objectValue), "R1"));
    // The presenter gives his group up once the chat room and the meeting are left.
    ASSERT_TRUE(Await([&] { return groups->ChatWnd() == nullptr && !InGroup(3) && room->curTeamInfo == nullptr; }));
    EXPECT_EQ(room->discussStatus, Discuss_Speech);
    EXPECT_EQ(groups->AnchorPanel(), nullptr);
    EXPECT_TRUE(MainShown());
}

TEST_F(GroupFlowTest, ThePresenterOnAirKeepsHisPanelOnTheSpeechPage) {
    ChatRoomDetail* room = Room("1", "u1", Discuss_Running);
    GDCtrlAnchorWnd* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ReceiveNow("administrator", Envelope("notify", "4118", Json::Value(Json::objectValue), "R1"));
    Settle();
    ASSERT_EQ(groups->AnchorPanel(), panel);
    EXPECT_EQ(Page(panel), 2);
    EXPECT_TRUE(panel->OnApproveSpeech());
    EXPECT_TRUE(panel->OnStopSpeech());
    EXPECT_TRUE(panel->OnDownloadAvatar());
    EXPECT_EQ(room->discussStatus, Discuss_Speech);

    // Off air without a discussion the panel goes; the end of the discussion closes it anyway.
    room->discussStatus = Discuss_None;
    room->liveAnchor.userId.clear();
    chat->OnPlayStateChanged.Fire();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(groups->AnchorPanel(), nullptr);
}

}  // namespace
