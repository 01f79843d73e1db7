// The main window's chat and member panels over the real chat-room service and session on the loopback platform:
// the kinds messages are sent with, the hidden log commands, the school sign-in greeting, the send options, and
// the member list's pages, rows, member cards and search.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/Im/Conversation.h"
#include "Service/Im/ImItem.h"
#include "Service/Im/ImMsg.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/Controls/ChatInput.h"
#include "UI/EmoticonSelector.h"
#include "UI/MutePersonListWnd.h"
#include "src/UI/MainWndPanelsFixture.h"
#include "support/ReplyGate.h"
#include "support/SourcePaths.h"
#include "toolkit/SListView.h"
#include "win/WindowState.h"

namespace {

constexpr const char* kViewersPath = "/learn/app/clientapi/live/queryLiveRoomViewers.do";
constexpr const char* kSearchPath = "/learn/app/clientapi/live/viewer/search.do";
constexpr const char* kForbidPath = "/learn/app/clientapi/live/forbidList.do";

Json::Value Members(const std::string& prefix, int from, int count, const char* key = "viewArr") {
    Json::Value body;
    body[key] = Json::Value(Json::arrayValue);
    for (int i = from; i < from + count; ++i) {
        Json::Value m;
        m["userId"] = prefix + std::to_string(i);
        m["userName"] = "Name " + prefix + std::to_string(i);
        m["userPhoto"] = "";
        body[key].append(m);
    }
    return body;
}

// A message handed to the controller's SendMsg: the conversation it went to and the message's fields.
struct SentMsg {
    int conversationType = -1;
    std::string conversationId;
    std::string msgConversationId;
    std::string id;
    std::string sender;
    std::string senderName;
    int64_t time = 0;
    int situation = -1;
    int filterMode = -1;
    std::string text;
    std::vector<int> itemTypes;
};

class MainWndChatTest : public MainWndPanelsTest {
protected:
    void SetUp() override {
        MainWndPanelsTest::SetUp();
        RecordingRoomController::Instance().sendMsg = [this](Im::Conversation* conversation, Im::ImMsg* msg) {
            sentMsgs.push_back(Read(conversation, msg));
        };
    }
    static SentMsg Read(Im::Conversation* conversation, Im::ImMsg* msg) {
        SentMsg m;
        if (conversation) {
            m.conversationType = conversation->GetType();
            m.conversationId = conversation->GetId();
        }
        if (!msg) return m;
        m.id = msg->GetId();
        m.sender = msg->GetSender();
        m.senderName = msg->GetSenderName();
        m.time = msg->GetTime();
        if (Im::Conversation* own = msg->GetConversation()) m.msgConversationId = own->GetId();
        if (Im::MsgContent* content = msg->GetContent()) {
            m.situation = content->GetSituation();
            m.filterMode = content->GetFilterMode();
            for (int i = 0; i < content->GetItemCount(); ++i) {
                Im::ImItem* item = content->GetItem(i);
                if (item->GetType() == Im::ImItem::kText) m.text += static_cast<Im::ItemText*>(item)->GetText();
                m.itemTypes.push_back(item->GetType());
            }
        }
        return m;
    }
    // The program's pictures of the emoticons the tests insert, in the app's emoticon folder.
    static void CopyEmoticons() {
        const std::filesystem::path dir = Get<IApp>()->GetEmoticonDir();
        std::filesystem::create_directories(dir);
        for (const char* code : {"0001", "0002"}) {
            const std::string name = std::string(code) + "@2x.png";
            std::filesystem::copy_file(std::filesystem::path(vktest::SourceRoot()) / "resources/emoticon" / name,
                                       dir / name, std::filesystem::copy_options::overwrite_existing);
        }
    }
    ChatInput* Input() { return dynamic_cast<ChatInput*>(Ctl("chat_input")); }
    void Type(const std::wstring& text) { Input()->SetWindowText(text); }
    void Tick(const char* box, bool on) { Ctl(box)->SetCheck(on); }
    // Sends `text` and answers the message the controller got, or null when nothing was sent.
    const SentMsg* Send(const std::wstring& text) {
        const size_t before = sentMsgs.size();
        Type(text);
        Click("btn_send");
        EXPECT_TRUE(Input()->GetWindowText().empty());
        return sentMsgs.size() > before ? &sentMsgs.back() : nullptr;
    }
    // The member requests so far, as their page numbers.
    std::vector<std::string> Pages() {
        std::vector<std::string> pages;
        for (const auto& r : server.RequestsTo(kViewersPath)) pages.push_back(r.Query("curPage"));
        return pages;
    }
    void ShowMembersPage() {
        Ctl("ctrl_member_list")->SetCheck(true);
        toolkit::test::RunUntilIdle();
    }

    std::vector<SentMsg> sentMsgs;  // what the controller was handed to send, in order
};

TEST_F(MainWndChatTest, MessagesGoOutWithTheKindOfTheSenderAndTheOptions) {
    struct Case {
        const char* identity;
        const char* liveAnchor;  // "" nobody
        const char* option;      // ticked option, or null
        int kind;                // -1: nothing sent
        const char* box;         // the message box shown, or null
        bool privateToAnchor;
    } cases[] = {
        {"1", "u1", nullptr, 3, nullptr, false},
        {"1", "u1", "ckb_public", 20, nullptr, false},
        {"1", "a1", nullptr, 1, nullptr, false},  // an anchor who is not the presenter
        {"1", "a1", "ckb_question", 2, nullptr, false},
        {"4", "a1", nullptr, 7, nullptr, false},
        {"4", "a1", "ckb_public", 21, nullptr, false},
        {"4", "a1", "ckb_anchor_only", 7, nullptr, true},
        {"4", "", "ckb_anchor_only", -1, "没有当前主播", false},
        {"3", "a1", nullptr, 1, nullptr, false},
        {"3", "a1", "ckb_question", 2, nullptr, false},
        {"3", "", "ckb_question", -1, "当前无人直播，不能使用提问", false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.identity) + "/" + c.liveAnchor + "/" + (c.option ? c.option : "-");
        Room(c.identity, c.liveAnchor);
        for (const char* box : {"ckb_send_message", "ckb_public", "ckb_anchor_only", "ckb_question"}) {
            Tick(box, false);
        }
        if (c.option) Tick(c.option, true);
        boxes.shown.clear();
        const SentMsg* sent = Send(L"你好");
        if (c.kind < 0) {
            EXPECT_EQ(sent, nullptr) << what;
            EXPECT_EQ(Boxes(), std::string(c.box) + "|") << what;
            continue;
        }
        ASSERT_NE(sent, nullptr) << what;
        EXPECT_EQ(sent->situation, c.kind) << what;
        EXPECT_EQ(sent->text, "你好") << what;
        EXPECT_EQ(sent->id, "001") << what;
        EXPECT_EQ(sent->sender, "u1") << what;
        EXPECT_EQ(sent->filterMode, 1) << what;
        EXPECT_EQ(sent->msgConversationId, "R1") << what;
        EXPECT_EQ(sent->conversationType, c.privateToAnchor ? 0 : 1) << what;
        EXPECT_EQ(sent->conversationId, c.privateToAnchor ? "a1" : "R1") << what;
        const std::string name = Get<IUserSession>()->GetPersonInfo().userName;
        EXPECT_EQ(sent->senderName, c.privateToAnchor ? name + "(私信)" : name) << what;
    }
}

TEST_F(MainWndChatTest, TheLogCommandsSwitchTheFrameLogAndAreNeverSent) {
    Room("3", "a1");
    EXPECT_EQ(Send(L"openLog1"), nullptr);
    EXPECT_TRUE(wnd->IsVideoFrameLogOn());
    EXPECT_TRUE(log.Contains("open Log 1"));
    EXPECT_EQ(Send(L"closeLog1"), nullptr);
    EXPECT_FALSE(wnd->IsVideoFrameLogOn());
    EXPECT_TRUE(log.Contains("close Log 1"));

    // The command followed by an emoticon and more text is still the command.
    Type(L"openLog1");
    CopyEmoticons();
    Input()->SetSel(-1, -1);
    Input()->InsertEmoticon("0001");
    Input()->ReplaceSel(L"more");
    const size_t before = sentMsgs.size();
    Click("btn_send");
    EXPECT_EQ(sentMsgs.size(), before);
    EXPECT_TRUE(wnd->IsVideoFrameLogOn());
    // Text in front of it makes it an ordinary message, emoticon items kept in order.
    Type(L"x");
    Input()->SetSel(-1, -1);
    Input()->InsertEmoticon("0001");
    Input()->ReplaceSel(L"openLog1");
    Click("btn_send");
    ASSERT_EQ(sentMsgs.size(), before + 1);
    EXPECT_EQ(sentMsgs.back().text, "xopenLog1");
    EXPECT_EQ(sentMsgs.back().itemTypes,
              (std::vector<int>{Im::ImItem::kText, Im::ImItem::kEmoticon, Im::ImItem::kText}));
    // The home page turns the log off again.
    wnd->ShowHomePage();
    EXPECT_FALSE(wnd->IsVideoFrameLogOn());
}

TEST_F(MainWndChatTest, ASchoolSignInLineBecomesAKeptSentence) {
    Json::Value sentences;
    for (const auto& [id, text, type] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"s1", "老师好，我来了", "1"}, {"s2", "早上好", "1"}, {"s3", "不是签到", "2"}}) {
        Json::Value one;
        one["id"] = id;
        one["sentence"] = text;
        one["interactiveType"] = type;
        sentences["greeting"].append(one);
    }
    server.Route("GET", kSentencePath, chatroomtest::Reply("0", sentences));
    session->QueryInteractiveSentence();
    ASSERT_TRUE(PumpUntil([&] { return session->GetSpecialWords().size() == 3; }));

    ChatRoomDetail* r = Room("3", "a1");
    r->isSchoolLive = true;
    wnd->SeedSignInPick(7);
    const SentMsg* sent = Send(L"我要签到啦");
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(sent->text == "老师好，我来了" || sent->text == "早上好") << sent->text;
    const std::string first = sent->text;
    EXPECT_EQ(sent->filterMode, 0);
    EXPECT_EQ(Toasts(), "已签到|");
    // The same seed picks the same sentence.
    wnd->SeedSignInPick(7);
    EXPECT_EQ(Send(L"签到")->text, first);
    // A question is sent as typed.
    Tick("ckb_question", true);
    sent = Send(L"签到");
    EXPECT_EQ(sent->text, "签到");
    EXPECT_EQ(sent->filterMode, 2);
    Tick("ckb_question", false);

    // Without a sentence of type 1 the line goes out as typed with the school filter.
    sentences["greeting"].clear();
    sentences["greeting"].append(Json::Value());
    sentences["greeting"][0]["sentence"] = "x";
    sentences["greeting"][0]["interactiveType"] = "2";
    server.Route("GET", kSentencePath, chatroomtest::Reply("0", sentences));
    session->QueryInteractiveSentence();
    ASSERT_TRUE(PumpUntil([&] { return session->GetSpecialWords().size() == 1; }));
    sent = Send(L"签到");
    EXPECT_EQ(sent->text, "签到");
    EXPECT_EQ(sent->filterMode, 2);
}

TEST_F(MainWndChatTest, SendOptionsUntickEachOtherWithMutedEventsAndForbiddenQuestionsUntick) {
    ChatRoomDetail* r = Room("4", "a1");
    int changes = 0;
    for (const char* box : {"ckb_send_message", "ckb_public", "ckb_anchor_only"}) {
        Ctl(box)->SubscribeEvent(toolkit::EVT_STATECHANGED, [&changes](toolkit::EventArgs*) {
            ++changes;
            return false;
        });
    }
    Tick("ckb_send_message", true);
    Tick("ckb_anchor_only", true);
    EXPECT_FALSE(Ctl("ckb_send_message")->IsChecked());
    Tick("ckb_public", true);
    EXPECT_FALSE(Ctl("ckb_anchor_only")->IsChecked());
    Tick("ckb_send_message", true);
    EXPECT_FALSE(Ctl("ckb_public")->IsChecked());
    EXPECT_TRUE(Ctl("ckb_send_message")->IsChecked());
    // Only the user's own four ticks raised events: the unticking was muted.
    EXPECT_EQ(changes, 4);

    r->isForbidAsk = true;
    Tick("ckb_question", true);
    EXPECT_FALSE(Ctl("ckb_question")->IsChecked());
    EXPECT_EQ(Boxes(), "当前禁止提问|");
    r->isForbidAsk = false;
    Tick("ckb_question", true);
    EXPECT_TRUE(Ctl("ckb_question")->IsChecked());
}

TEST_F(MainWndChatTest, TheEmoticonPickerOpensAboveTheOptionsAndInsertsAtTheCaret) {
    Room("3", "a1");
    Click("btn_emoticon");
    auto* picker = IWndManager::GetOrCreate<EmoticonSelector>(Get<IWndManager>());
    ASSERT_TRUE(picker->IsWindowVisible());
    const toolkit::CRect anchor = Ctl("ckb_send_message")->GetWindowRect();
    const toolkit::CRect main = wnd->GetNativeWindowRect();
    EXPECT_EQ(picker->GetPoppedAt(), toolkit::CPoint(main.left + anchor.left + 100, main.top + anchor.top));
    CopyEmoticons();
    Type(L"ab");
    Input()->SetSel(1, 1);
    picker->Select("0002");
    const auto items = Input()->GetContentItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1]->GetType(), Im::ImItem::kEmoticon);
}

TEST_F(MainWndChatTest, MemberPagesAdvanceByFullPagesStopOnAShortOneAndKeepAFailedPage) {
    Room("1");
    // A failed first page keeps the list and the page; the next trigger asks for it again.
    server.Route("POST", kViewersPath, chatroomtest::Reply("1001", Json::Value(), "busy"));
    ShowMembersPage();
    EXPECT_EQ(Page("tab_room_info"), 1);
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo(kViewersPath).size() == 1; }));
    Settle();
    EXPECT_EQ(wnd->GetMemberPage(), 0);
    EXPECT_EQ(wnd->MemberListSize(), 0u);

    // Page 0 of 20 advances and, its last row brought into view, asks for page 1; 19 there stop the paging. Members
    // already listed are not listed twice.
    Json::Value page1 = Members("m", 15, 19);
    server.RouteSequence("POST", kViewersPath,
                         {chatroomtest::Reply("0", Members("m", 0, 20)), chatroomtest::Reply("0", page1)});
    // Asked again once the failed request has completed (until then the request guard refuses). Asked no more once
    // the server has the request: a trigger after its reply would ask for page 1 before page 0 was looked at.
    ASSERT_TRUE(PumpUntil([&] {
        if (server.RequestsTo(kViewersPath).size() >= 2) return true;
        wnd->LoadMoreMembers();
        return false;
    }));
    auto* members = dynamic_cast<toolkit::SListView*>(Ctl("lv_member_list"));
    ASSERT_NE(members, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return wnd->MemberListSize() == 20u; }));
    members->EnsureVisible(19);
    ASSERT_TRUE(PumpUntil([&] { return wnd->HasNoMoreMembers(); }));
    EXPECT_EQ(Pages(), (std::vector<std::string>{"0", "0", "1"}));
    EXPECT_EQ(wnd->GetMemberPage(), 1);
    EXPECT_EQ(wnd->MemberListSize(), 34u);
    EXPECT_EQ(wnd->GetMemberAdapter()->getCount(), 34);
    wnd->LoadMoreMembers();
    Settle();
    EXPECT_EQ(server.RequestsTo(kViewersPath).size(), 3u);

    // A row (scrolled back to the top): the name with its tip, the default avatar when the picture cannot load.
    auto* list = dynamic_cast<toolkit::SListView*>(Ctl("lv_member_list"));
    list->EnsureVisible(0);
    toolkit::SItemPanel* row = list->GetItemPanel(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Text(row, "text_member_name"), "Name m0");
    EXPECT_TRUE(row->FindChildByName("member_avatar_default")->IsVisible());
    EXPECT_FALSE(row->FindChildByName("member_avatar")->IsVisible());

    // Double-clicking a row opens its card; one's own row opens nothing.
    const size_t cards = server.RequestsTo("/learn/app/personDetail.do").size();
    row->OnLButtonDblClk(0, row->GetWindowRect().CenterPoint());
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo("/learn/app/personDetail.do").size() == cards + 1; }));
    const vktest::RecordedRequest card = server.RequestsTo("/learn/app/personDetail.do").back();
    EXPECT_EQ(card.Form("searchedUserId").empty() ? card.Query("searchedUserId") : card.Form("searchedUserId"), "m0");
}

TEST_F(MainWndChatTest, FiveHundredViewersMakeRowsOnlyForWhatShowsAndAPageLoadsWhenItsLastRowComesIntoView) {
    Room("1");
    // 500 viewers, 20 a page.
    constexpr int kViewers = 500;
    server.RouteHandler("POST", kViewersPath, [](const vktest::RecordedRequest& r) {
        const std::string page = r.Query("curPage");
        const int first = (page.empty() ? 0 : std::stoi(page)) * 20;
        return chatroomtest::Reply("0", Members("m", first, std::clamp(kViewers - first, 0, 20)));
    });
    ShowMembersPage();
    ASSERT_TRUE(PumpUntil([&] { return wnd->MemberListSize() == 20u; }));
    Settle();
    toolkit::test::RunUntilIdle();
    // The first page only: its last row does not show, so nothing more is asked for.
    EXPECT_EQ(Pages(), (std::vector<std::string>{"0"}));
    auto* list = dynamic_cast<toolkit::SListView*>(Ctl("lv_member_list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 20);
    // Rows of 40: as many rows are made as the list's height shows, with one cut at each end at most.
    const size_t fit = static_cast<size_t>(list->GetChildrenLayoutRect().Height() / 40 + 2);
    ASSERT_LT(fit, 20u);
    EXPECT_LE(list->GetChildrenCount(), fit);
    EXPECT_EQ(list->GetItemPanel(19), nullptr);

    // Scrolled to each page's last row in turn: that page's next one is asked for, once; the rows made stay those
    // that show.
    size_t mostRows = list->GetChildrenCount();
    for (int page = 1; page < kViewers / 20; ++page) {
        SCOPED_TRACE(page);
        list->EnsureVisible(list->GetItemCount() - 1);
        ASSERT_TRUE(PumpUntil([&] { return wnd->MemberListSize() == static_cast<size_t>(20 * (page + 1)); }));
        Settle();
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(server.RequestsTo(kViewersPath).size(), static_cast<size_t>(page + 1));
        mostRows = std::max(mostRows, list->GetChildrenCount());
    }
    EXPECT_LE(mostRows, fit);
    // The last page was full: its last row asks once more, and the empty answer ends the paging.
    list->EnsureVisible(499);
    ASSERT_TRUE(PumpUntil([&] { return wnd->HasNoMoreMembers(); }));
    ASSERT_NE(list->GetItemPanel(499), nullptr);
    EXPECT_EQ(Text(list->GetItemPanel(499), "text_member_name"), "Name m499");
    EXPECT_EQ(server.RequestsTo(kViewersPath).size(), 26u);
    EXPECT_EQ(wnd->MemberListSize(), 500u);
    EXPECT_EQ(server.RequestsTo(kViewersPath).back().Query("curPage"), "25");
}

TEST_F(MainWndChatTest, OnesOwnRowOpensNoCard) {
    Room("3", "a1");
    Json::Value body = Members("m", 0, 1);
    body["viewArr"][0]["userId"] = "u1";
    server.Route("POST", kViewersPath, chatroomtest::Reply("0", body));
    ShowMembersPage();
    ASSERT_TRUE(PumpUntil([&] { return wnd->GetMemberAdapter()->getCount() == 1; }));
    toolkit::SItemPanel* row = dynamic_cast<toolkit::SListView*>(Ctl("lv_member_list"))->GetItemPanel(0);
    ClearRoomCalls();
    row->OnLButtonDblClk(0, row->GetWindowRect().CenterPoint());
    EXPECT_TRUE(RoomCalls().empty());
}

TEST_F(MainWndChatTest, TheMutedListButtonOpensOneListOverTheRoomAndLeavesAnOpenOneAlone) {
    Room("3", "a1");
    server.Route("GET", kForbidPath, chatroomtest::Reply("0", Json::Value(Json::objectValue)));
    Click("btn_popup_mute_person");
    const WndEntry* entry = Get<IWndManager>()->FindWnd(IWndManager::KeyOf<MutePersonListWnd>());
    ASSERT_NE(entry, nullptr);
    auto* list = dynamic_cast<MutePersonListWnd*>(entry->wnd);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsWindowVisible());
    EXPECT_EQ(win::GetWindowOwner(list->GetHwnd()), wnd->GetDialogOwner());
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo(kForbidPath).size() == 1; }));
    Settle();

    // A second click while it is open asks for nothing and makes no second window.
    Click("btn_popup_mute_person");
    Settle();
    EXPECT_EQ(Get<IWndManager>()->FindWnd(IWndManager::KeyOf<MutePersonListWnd>())->wnd, entry->wnd);
    EXPECT_EQ(server.RequestsTo(kForbidPath).size(), 1u);
    list->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Get<IWndManager>()->FindWnd(IWndManager::KeyOf<MutePersonListWnd>()), nullptr);
}

TEST_F(MainWndChatTest, SearchShowsItsResultsIgnoresStaleOnesAndTheResetReloadsShortLists) {
    Room("1");
    server.Route("POST", kViewersPath, chatroomtest::Reply("0", Members("m", 0, 12)));
    ShowMembersPage();
    ASSERT_TRUE(PumpUntil([&] { return wnd->MemberListSize() == 12; }));

    // Failures and an empty result give their toasts.
    struct Case {
        vktest::ServerReply reply;
        const char* toast;
    } failures[] = {{chatroomtest::Reply("1001", Json::Value(), "服务忙"), "搜索服务器出错|"},
                    {chatroomtest::Reply("0", Members("s", 0, 0, "viewerArr")), "搜索不到该用户|"}};
    for (auto& c : failures) {
        PopupTip::ClearShown();
        server.Route("POST", kSearchPath, c.reply);
        Ctl("search_mute_person")->SetWindowText(L"张");
        Click("btn_search_person");
        ASSERT_TRUE(PumpUntil([&] { return !PopupTip::Shown().empty(); }));
        EXPECT_EQ(Toasts(), c.toast);
    }
    EXPECT_EQ(Page("tab_lv_member_list"), 1);
    EXPECT_EQ(wnd->GetMemberAdapter()->getCount(), 0);

    // A result whose avatar cannot be had shows with the default picture file; its last row loads nothing.
    const size_t pages = server.RequestsTo(kViewersPath).size();
    Json::Value found = Members("s", 0, 1, "viewerArr");
    found["viewerArr"][0]["userPhoto"] = server.HttpUrl() + "/avatars/none.png";
    server.Route("GET", "/avatars/none.png", vktest::ServerReply::Status(404));
    server.Route("POST", kSearchPath, chatroomtest::Reply("0", found));
    Click("btn_search_person");
    ASSERT_TRUE(PumpUntil([&] { return wnd->GetMemberAdapter()->getCount() == 1; }));
    EXPECT_EQ(wnd->GetMemberAdapter()->GetItem(0)->userId, "s0");
    const std::string avatar = wnd->GetMemberAdapter()->GetItem(0)->avatarPath;
    EXPECT_NE(avatar.find("soui/image/avatar_male_small.png"), std::string::npos) << avatar;
    Settle();
    EXPECT_EQ(server.RequestsTo(kViewersPath).size(), pages);

    // A reply to a keyword the user has typed over is dropped.
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kSearchPath, gate.Hold(chatroomtest::Reply("0", Members("t", 0, 2, "viewerArr"))));
    Ctl("search_mute_person")->SetWindowText(L"李");
    Click("btn_search_person");
    ASSERT_TRUE(PumpUntil([&] { return gate.Held() == 1; }));
    Ctl("search_mute_person")->SetWindowText(L"李四");
    gate.Open();
    Settle();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(wnd->GetMemberAdapter()->GetItem(0)->userId, "s0");

    // The reset with 12 listed reloads from page 0.
    Click("btn_search_person_reset");
    EXPECT_EQ(Page("tab_lv_member_list"), 0);
    EXPECT_EQ(Text("search_mute_person"), "");
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo(kViewersPath).size() == pages + 1; }));
    EXPECT_EQ(server.RequestsTo(kViewersPath).back().Query("curPage"), "0");
    EXPECT_TRUE(PumpUntil([&] { return wnd->MemberListSize() == 12; }));
}

TEST_F(MainWndChatTest, ASearchResetWithAFullListShowsItAgainWithoutARequest) {
    Room("1");
    server.RouteSequence(
        "POST", kViewersPath,
        {chatroomtest::Reply("0", Members("m", 0, 20)), chatroomtest::Reply("0", Members("m", 20, 5))});
    ShowMembersPage();
    // The second page comes once the first one's last row is in view.
    ASSERT_TRUE(PumpUntil([&] { return wnd->MemberListSize() == 20u; }));
    dynamic_cast<toolkit::SListView*>(Ctl("lv_member_list"))->EnsureVisible(19);
    ASSERT_TRUE(PumpUntil([&] { return wnd->HasNoMoreMembers(); }));
    ASSERT_EQ(wnd->MemberListSize(), 25u);
    wnd->SetMemberList({});
    const size_t pages = server.RequestsTo(kViewersPath).size();
    Click("btn_search_person_reset");
    Settle();
    EXPECT_EQ(server.RequestsTo(kViewersPath).size(), pages);
    EXPECT_EQ(wnd->GetMemberAdapter()->getCount(), 25);
}

}  // namespace
