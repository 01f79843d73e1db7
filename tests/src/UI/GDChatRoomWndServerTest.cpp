// The group chat window as the group manager opens it over the live-room fixture: the voice-meeting layer's hub with
// peers as the other members, the loopback server for persons and notes, the manual clock for the time left. The
// window is driven through its controls (tab headers, buttons, the chat input) and read back from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Manager/GroupManager.h"
#include "Manager/IWndManager.h"
#include "Manager/WndGroup.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/Org/Company.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/Ytx/IYuntx.h"
#include "Service/Ytx/USERMSGSTRUCT.h"
#include "UI/Controls/ChatInput.h"
#include "UI/Controls/SImRichEdit.h"
#include "UI/GDChatRoomWnd.h"
#include "UI/GDNotePadListWnd.h"
#include "UI/Small/SliderWnd.h"
#include "src/UI/UiTestEnv.h"
#include "support/LiveRoomFixture.h"
#include "toolkit/Events.h"
#include "toolkit/SEventSet.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/DesktopWindow.h"
#include "win/WindowState.h"
#include "ytx/YtxCodes.h"
#include "ytx/YtxPeer.h"

namespace {

using chatroomtest::RoomBody;
using sessiontest::Reply;
using sessiontest::Result;
using toolkit::test::Find;
using toolkit::test::TextUtf8;

constexpr const char* kOwnName = "张三";
constexpr const char* kNoteDetailPath = "/learn/app/clientapi/live/discuss/note/detail.do";

class GDChatRoomWndTest : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LiveRoomFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        groups = GroupManager::Create();
        server.RouteHandler("POST", kPersonPath, [this](const vktest::RecordedRequest& req) {
            const std::string id = req.Query("searchedUserId");
            Json::Value body;
            const bool own = id.empty() || id == "u1";
            body["userName"] = own ? std::string(kOwnName) : "Name " + id;
            body["userImg"] = server.HttpUrl() + "/avatars/none.png";
            return Reply("0", body);
        });
        Result person;
        Get<IUserSession>()->QueryPersonInfo(sessiontest::Into(person));
        ASSERT_TRUE(Wait(person));
        ConfigStore* global = Get<IConfig>()->GlobalStore();
        global->SetString("ytxsdk.appKey", "KEY");
        global->SetString("ytxsdk.appToken", "TOKEN");
        Result login;
        Get<IYuntx>()->YLogin(sessiontest::Into(login));
        ASSERT_TRUE(Await([&] { return login.calls > 0; }));
        ASSERT_EQ(login.code, 0);
    }

    // Room "R1" with the user (u1) as `identity` ("1" anchor, "3" viewer, "4" assistant) and `teams` teams: team n
    // has the chat room "cn" and the meeting "mn". The user's current team is `current` (0: none).
    ChatRoomDetail* Room(const std::string& identity, int teams, int current) {
        ChatRoomDetail* room = EnterParsedRoom(RoomBody("R1", identity));
        for (int seq = 1; seq <= teams; ++seq) {
            auto* team = new TeamStructInfo;  // the room keeps this reference
            team->teamId = "t" + std::to_string(seq);
            team->teamSeq = seq;
            team->rlDiscussId = "c" + std::to_string(seq);
            team->rlVoipId = "m" + std::to_string(seq);
            room->teamList.push_back(team);
        }
        if (current > 0) room->SetCurTeam(room->teamList[current - 1]);
        return room;
    }
    std::shared_ptr<ytx::YtxPeer> Member(const std::string& account, int n) {
        auto peer = ytx::YtxHub::Instance().AddPeer();
        EXPECT_EQ(peer->Login(account), ytx::kReasonOk);
        EXPECT_EQ(peer->EnterChatRoom("c" + std::to_string(n)), ytx::kReasonOk);
        EXPECT_EQ(peer->JoinMeeting("m" + std::to_string(n)), ytx::kReasonOk);
        Settle();
        return peer;
    }
    template <class Pred>
    static bool Await(Pred pred) {
        return trdtest::PumpUntil([&] {
            ytx::YtxHub::Instance().Drain();
            return pred();
        });
    }
    static void Settle() {
        for (int i = 0; i < 4; ++i) {
            ytx::YtxHub::Instance().Drain();
            trdtest::PumpOnce();
        }
    }
    // Enters the current team's chat room and meeting and opens the window on it.
    GDChatRoomWnd* Shown() {
        int code = -1000;
        groups->EnterChatRoomMeeting([&](int c, std::string) { code = c; });
        EXPECT_TRUE(Await([&] { return code != -1000; }));
        EXPECT_EQ(code, 0);
        groups->ShowGroupChatRoom();
        GDChatRoomWnd* wnd = groups->ChatWnd();
        EXPECT_NE(wnd, nullptr);
        if (wnd) EXPECT_TRUE(wnd->IsWindowVisible());
        return wnd;
    }
    void CloseAndLeave() {
        if (GDChatRoomWnd* wnd = groups->ChatWnd()) wnd->Close();
        EXPECT_TRUE(Await([&] { return groups->ChatWnd() == nullptr; }));
        Settle();
        LeaveParsedRoom();
    }
    static bool ClickTab(GDChatRoomWnd* wnd, int index) {
        return toolkit::test::ClickAt(wnd, wnd->Tabs()->GetTabRect(index).CenterPoint());
    }
    static bool Shows(GDChatRoomWnd* wnd, const char* name) {
        toolkit::SWindow* ctl = Find(wnd, name);
        return ctl && ctl->IsVisible();
    }
    static std::vector<std::string> Ids(GDChatRoomWnd* wnd, int page) {
        std::vector<std::string> ids;
        if (GDChatRoomWnd::MemberAdapter* list = wnd->Members(page))
            for (const PersonInfo* m : list->Items()) ids.push_back(m->id);
        return ids;
    }
    static std::wstring Shown(const SImRichEdit::Content& item, int para, int text) {
        return item.paras.at(para).texts.at(text).text;
    }
    static base::RefHeld<USERMSGSTRUCT> Message(const std::string& sender, const std::string& content,
                                                const std::string& userData) {
        base::RefHeld<USERMSGSTRUCT> msg(new USERMSGSTRUCT);
        msg->sender = sender;
        msg->content = content;
        msg->userData = userData;
        msg->roomId = "c1";
        return msg;
    }

    GroupManager* groups = nullptr;
};

TEST_F(GDChatRoomWndTest, AViewerHasHisOwnTabAndThePresenterOneTabPerGroup) {
    struct Case {
        const char* identity;
        int teams, current;
        std::vector<std::wstring> titles;  // of tabs 1..
        int inputUnits;
        int shownPage;
    };
    const Case cases[] = {{"3", 4, 3, {L"组3"}, 2048, 1},
                          {"1", 4, 2, {L"组1", L"组2", L"组3", L"组4"}, 640, 2},
                          {"4", 2, 1, {L"组1", L"组2"}, 640, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        Room(c.identity, c.teams, c.current);
        GDChatRoomWnd* wnd = Shown();
        ASSERT_NE(wnd, nullptr);
        toolkit::STabCtrl* tabs = wnd->Tabs();
        ASSERT_EQ(tabs->GetItemCount(), static_cast<int>(c.titles.size()) + 1);
        EXPECT_EQ(static_cast<toolkit::STabPage*>(tabs->GetItem(0))->GetTitle(), L"直播间");
        for (size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_EQ(static_cast<toolkit::STabPage*>(tabs->GetItem(static_cast<int>(i) + 1))->GetTitle(), c.titles[i]);
            EXPECT_EQ(wnd->Input(static_cast<int>(i) + 1)->GetMaxBuf(), c.inputUnits);
        }
        EXPECT_EQ(tabs->GetCurSel(), c.shownPage);
        EXPECT_EQ(wnd->CurrentPage(), c.shownPage);
        EXPECT_EQ(TextUtf8(Find(wnd, "title")), "讨论组" + std::to_string(c.current));
        // Opening sets the meeting's volume to 100 and unmutes.
        ASSERT_FALSE(ytx::YtxHub::Instance().CallsOf("SetSpeakerVolume").empty());
        EXPECT_EQ(ytx::YtxHub::Instance().CallsOf("SetSpeakerVolume").back().args, std::vector<std::string>{"100"});
        EXPECT_EQ(ytx::YtxHub::Instance().CallsOf("SetMute").back().args, std::vector<std::string>{"0"});
        CloseAndLeave();
    }
}

TEST_F(GDChatRoomWndTest, TheLayoutRendersAtItsSize) {
    Room("1", 3, 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    std::shared_ptr<toolkit::IBitmap> picture = wnd->Render();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 800);
    EXPECT_EQ(picture->Height(), 520);
    int visible = 0;
    const uint8_t* px = picture->GetPixelBits();
    for (int i = 0; i < picture->Width() * picture->Height(); ++i) visible += px[i * 4 + 3] != 0;
    EXPECT_GT(visible, 800 * 520 / 2);
    EXPECT_TRUE(wnd->RenderToPng(::testing::TempDir() + "/discuss_group.png"));
    EXPECT_EQ(wnd->GetMinSize(), toolkit::CSize(800, 520));
    EXPECT_TRUE(wnd->IsResizable());
    CloseAndLeave();
}

TEST_F(GDChatRoomWndTest, MembersAreListedAndFollowTheMeetingWithoutLeaks) {
    auto peer = Member("p1", 1);
    Room("3", 2, 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(Await([&] { return Ids(wnd, 1).size() == 2; }));
    auto late = Member("longer_member", 1);
    ASSERT_TRUE(Await([&] { return Ids(wnd, 1).size() == 3; }));
    EXPECT_EQ(Ids(wnd, 1).back(), "longer_member");
    // The row shows the id, and the name cut to six characters.
    auto* list = static_cast<toolkit::SListView*>(wnd->PageCtl(1, "member_list"));
    ASSERT_NE(list, nullptr);
    toolkit::test::RunUntilIdle();
    toolkit::SItemPanel* row = list->GetItemPanel(2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(TextUtf8(row->FindChildByName("item_id")), "longer_member");
    EXPECT_EQ(TextUtf8(row->FindChildByName("member_name")), "Name l...");
    ASSERT_EQ(late->ExitMeeting("m1"), ytx::kReasonOk);
    ASSERT_TRUE(Await([&] { return Ids(wnd, 1).size() == 2; }));

    // Adding a listed member or removing an absent one changes nothing; the window keeps one reference of its own.
    base::RefHeld<PersonInfo> extra(new PersonInfo);
    extra->id = "x1";
    extra->userName = "𝒳𝒴𝒵abc";  // three characters beyond the basic plane: six UTF-16 units
    wnd->UpdateMember(1, extra.get(), true);
    EXPECT_EQ(extra->RefCount(), 2);
    wnd->UpdateMember(1, extra.get(), true);
    EXPECT_EQ(extra->RefCount(), 2);
    EXPECT_EQ(Ids(wnd, 1).size(), 3u);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(TextUtf8(list->GetItemPanel(2)->FindChildByName("member_name")), "𝒳𝒴𝒵...");
    base::RefHeld<PersonInfo> absent(new PersonInfo);
    absent->id = "nobody";
    wnd->UpdateMember(1, absent.get(), false);
    EXPECT_EQ(Ids(wnd, 1).size(), 3u);
    EXPECT_EQ(absent->RefCount(), 1);
    wnd->UpdateMember(1, extra.get(), false);
    EXPECT_EQ(extra->RefCount(), 1);
    // Pages below 1, unknown pages and a hidden window drop the update.
    wnd->UpdateMember(0, extra.get(), true);
    wnd->UpdateMember(5, extra.get(), true);
    wnd->ShowWindow(win::SW_HIDE);
    wnd->UpdateMember(1, extra.get(), true);
    EXPECT_EQ(extra->RefCount(), 1);
    EXPECT_EQ(Ids(wnd, 1).size(), 2u);
    CloseAndLeave();
    EXPECT_EQ(extra->RefCount(), 1);
}

TEST_F(GDChatRoomWndTest, TypedMessagesGoThroughTheManagerAndReceivedOnesShowWithTheirLook) {
    auto peer = Member("p1", 1);
    Room("3", 1, 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    // Sending: the input is emptied, the peer gets the text, the own echo shows under the own name.
    ChatInput* input = wnd->Input(1);
    ASSERT_TRUE(toolkit::test::Type(input, L"hello <b>&"));
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(toolkit::test::Click(wnd->PageCtl(1, "btn_send")));
    ASSERT_TRUE(Await([&] { return !peer->Received().empty(); }));
    EXPECT_EQ(peer->Received().back().content, "hello <b>&");
    EXPECT_EQ(input->GetTextLength(), 0);
    SImRichEdit* view = wnd->ChatView(1);
    ASSERT_TRUE(Await([&] { return view->Contents().size() == 1; }));
    EXPECT_EQ(Shown(view->Contents()[0], 0, 0), L"张三");
    EXPECT_EQ(Shown(view->Contents()[0], 1, 0), L"hello <b>&");
    // An empty input sends nothing.
    peer->ClearReceived();
    ASSERT_TRUE(toolkit::test::Click(wnd->PageCtl(1, "btn_send")));
    Settle();
    EXPECT_TRUE(peer->Received().empty());

    // Received: a peer's message with its percent-encoded name.
    ASSERT_EQ(
        peer->SendChatRoomMessage("c1", "hi there", "UserData={ROLE=\"member\"\";NAME=\"%E6%9D%8E%20%E5%9B%9B\"}"),
        ytx::kReasonOk);
    ASSERT_TRUE(Await([&] { return view->Contents().size() == 2; }));
    EXPECT_EQ(Shown(view->Contents()[1], 0, 0), L"李 四");
    EXPECT_EQ(Shown(view->Contents()[1], 0, 1), L"");
    EXPECT_EQ(Shown(view->Contents()[1], 1, 0), L"hi there");
    EXPECT_EQ(view->Contents()[1].type, "msg");
    EXPECT_EQ(view->Contents()[1].id.size(), 17u);  // YYYYMMDDhhmmssmmm
    EXPECT_TRUE(view->Contents()[1].bubble);
    EXPECT_EQ(view->Contents()[1].leftBubble, "skin_bubble");
    CloseAndLeave();
}

// (user data, sender, room) -> shown name, role text and colour; a listed anchor is "a1", a listed assistant "s1".
TEST_F(GDChatRoomWndTest, TheShownNameAndRoleComeFromTheUserDataAndTheRoomsRecord) {
    struct Case {
        const char* userData;
        const char* sender;
        const char* name;
        const char* role;
        const char* color;
    };
    const Case cases[] = {
        {"UserData={ROLE=\"member\"\";NAME=\"%E5%BC%A0%20%E4%B8%89\"}", "p1", "张 三", "", "#303030"},
        {"UserData={ROLE=\"member\"\";NAME=\"ABCDEFGH\"}", "p1", "ABCDEF...", "", "#303030"},
        {"UserData={ROLE=\"member\"\";NAME=\"ABCDEF\"}", "p1", "ABCDEF", "", "#303030"},
        {"", "account_long", "accoun", "", "#303030"},
        {"", "张三丰", "张三", "", "#303030"},  // six bytes, never half a character
        {"UserData={ROLE=\"anchor\"\";NAME=\"T\"}", "a1", "T", " (主播)", "#fe760e"},
        {"UserData={ROLE=\"Assistant\";NAME=\"T\"}", "s1", "T", " (助教)", "#3b96ea"},
        // A role claimed by a sender the room does not list in it shows nothing.
        {"UserData={ROLE=\"anchor\"\";NAME=\"T\"}", "p1", "T", "", "#303030"},
        {"UserData={ROLE=\"Assistant\";NAME=\"T\"}", "a1", "T", "", "#303030"},
        // Malformed user data: no closing quote, a broken escape, no quote after the key.
        {"UserData={ROLE=\"anchor", "a1", "a1", " (主播)", "#fe760e"},
        {"UserData={NAME=\"%ZZ%4\"}", "p1", "%ZZ%4", "", "#303030"},
        {"UserData={ROLE=anchor;NAME=x}", "p1", "p1", "", "#303030"},
        {"UserData={NAME=\"%3Cb%3E%26%22\"}", "p1", "<b>&\"", "", "#303030"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userData);
        const GDChatRoomWnd::MessageLook look = GDChatRoomWnd::LookOf(c.sender, c.userData, {"a1"}, {"s1"});
        EXPECT_EQ(look.name, c.name);
        EXPECT_EQ(look.roleText, c.role);
        EXPECT_EQ(look.roleColor, c.color);
    }

    // In the window: markup in a name or content shows literally in one item; the colour reaches the view.
    ChatRoomDetail* room = Room("3", 1, 1);
    room->assistants.emplace_back("s1", "Assistant", "");
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    SImRichEdit* view = wnd->ChatView(1);
    const std::string markup = "</text></para><para><text>x</text>& \"'<";
    wnd->ShowChatMessage(1, Message("s1", markup, "UserData={ROLE=\"Assistant\";NAME=\"%3C%2Ftext%3E\"}").get());
    wnd->ShowChatMessage(1, Message("p1", "bad \xff\xfe bytes\r\nnext", "UserData={NAME=\"\xc3\"}").get());
    wnd->ShowChatMessage(1, Message("", "", "").get());
    ASSERT_EQ(view->Contents().size(), 3u);
    EXPECT_EQ(view->Contents()[0].paras.size(), 2u);
    EXPECT_EQ(Shown(view->Contents()[0], 0, 0), L"</text...");  // seven characters: six and "..."

    EXPECT_EQ(Shown(view->Contents()[0], 0, 1), L" (助教)");
    EXPECT_EQ(view->Contents()[0].paras[0].texts[1].color, toolkit::RGBA(0x3b, 0x96, 0xea, 0xFF));
    EXPECT_EQ(Shown(view->Contents()[0], 1, 0), base::Utf8ToWide(markup));
    EXPECT_EQ(Shown(view->Contents()[1], 1, 0), L"bad \xFFFD\xFFFD bytes\nnext");
    EXPECT_EQ(Shown(view->Contents()[2], 1, 0), L"");
    // Another member's message comes from his voice-meeting account, his enterprise's id before his user id: the
    // room's anchor is labelled so; the same user id under another enterprise is nobody the room lists.
    const Company* company = Get<IUserSession>()->GetCurCompany();
    ASSERT_NE(company, nullptr);
    ASSERT_FALSE(company->enterpriseId.empty());
    wnd->ShowChatMessage(1, Message(company->enterpriseId + "a1", "x", "UserData={ROLE=\"anchor\";NAME=\"T\"}").get());
    wnd->ShowChatMessage(
        1, Message("other" + company->enterpriseId + "a1", "x", "UserData={ROLE=\"anchor\";NAME=\"T\"}").get());
    ASSERT_EQ(view->Contents().size(), 5u);
    EXPECT_EQ(Shown(view->Contents()[3], 0, 1), L" (主播)");
    EXPECT_EQ(Shown(view->Contents()[4], 0, 1), L"");
    // Messages for pages the window does not have are dropped.
    wnd->ShowChatMessage(0, Message("p1", "x", "").get());
    wnd->ShowChatMessage(2, Message("p1", "x", "").get());
    wnd->ShowChatMessage(1, nullptr);
    EXPECT_EQ(view->Contents().size(), 5u);
    CloseAndLeave();
}

TEST_F(GDChatRoomWndTest, AMessageStandsInItsMarginsWithItsBubbleDrawnBehindItsText) {
    Room("3", 1, 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    SImRichEdit* view = wnd->ChatView(1);
    wnd->ShowChatMessage(1, Message("p1", "first message", "").get());
    wnd->ShowChatMessage(1, Message("p2", "second", "").get());
    toolkit::test::RunUntilIdle();
    ASSERT_EQ(view->Contents().size(), 2u);
    // The name's para: 16 from the left, 16 above; the text's: 26 from the left, 6 below the name and 4 above it.
    const toolkit::CRect area = view->GetChildrenLayoutRect();
    const int name = view->ParaStart(1, 0), text = view->ParaStart(1, 1);
    const toolkit::CRect nameBox = view->GetRangeBox(name, text);
    const toolkit::CRect textBox = view->GetRangeBox(text, text + 6);
    EXPECT_EQ(nameBox.left, 16);
    EXPECT_EQ(textBox.left, 26);
    EXPECT_EQ(textBox.top - nameBox.bottom, 6 + 4);
    EXPECT_EQ(nameBox.top - view->GetRangeBox(view->ParaStart(0, 1), name).bottom, 16);
    // The bubble: from 16, 2 above the text, to 10 right of it and 7 below it.
    const toolkit::CRect bubble = view->BubbleRect(1);
    EXPECT_EQ(bubble, toolkit::CRect(area.left + 16, area.top + textBox.top - 2, area.left + textBox.right + 10,
                                     area.top + textBox.bottom + 7));
    // Drawn: the bubble's fill beside the text, unlike the view beside the bubble.
    std::shared_ptr<toolkit::IBitmap> shot = wnd->Render();
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(wnd->RenderToPng(::testing::TempDir() + "/discuss_group_messages.png"));
    const toolkit::CPoint inBubble(bubble.left + 5, bubble.CenterPoint().y);
    const toolkit::CPoint beside(bubble.right + 20, bubble.CenterPoint().y);
    EXPECT_TRUE(uitest::Near(uitest::PixelAt(*shot, inBubble), toolkit::RGBA(255, 255, 255, 255), 4));
    EXPECT_FALSE(uitest::Near(uitest::PixelAt(*shot, beside), uitest::PixelAt(*shot, inBubble), 4));
    CloseAndLeave();
}

TEST_F(GDChatRoomWndTest, TheNewMessageTipShowsOnlyForOthersWhileScrolledUp) {
    Room("3", 1, 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    SImRichEdit* view = wnd->ChatView(1);
    toolkit::SWindow* tip = wnd->PageCtl(1, "btn_msgtip");
    for (int i = 0; i < 30; ++i) wnd->ShowChatMessage(1, Message("p1", "line " + std::to_string(i), "").get());
    ASSERT_GT(view->GetScrollMax(), view->GetViewHeight());
    EXPECT_EQ(view->GetScrollPos() + view->GetViewHeight(), view->GetScrollMax()) << "kept at the end";
    EXPECT_FALSE(tip->IsVisible());

    // Scrolled up: another's message shows the tip and does not scroll; the own one does neither.
    ASSERT_TRUE(toolkit::test::Wheel(wnd, view->GetWindowRect().CenterPoint(), 120 * 3));
    const int up = view->GetScrollPos();
    ASSERT_LT(up + view->GetViewHeight(), view->GetScrollMax());
    wnd->ShowChatMessage(1, Message("u1", "mine", "").get());
    EXPECT_FALSE(tip->IsVisible());
    EXPECT_EQ(view->GetScrollPos(), up);
    wnd->ShowChatMessage(1, Message("p1", "theirs", "").get());
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(view->GetScrollPos(), up);
    // Scrolling back to the end hides it.
    ASSERT_TRUE(toolkit::test::Wheel(wnd, view->GetWindowRect().CenterPoint(), -120 * 50));
    EXPECT_FALSE(tip->IsVisible());
    // The tip's click scrolls to the end.
    view->SetScrollPos(0);
    wnd->ShowChatMessage(1, Message("p1", "again", "").get());
    ASSERT_TRUE(tip->IsVisible());
    ASSERT_TRUE(toolkit::test::Click(tip));
    EXPECT_FALSE(tip->IsVisible());
    EXPECT_EQ(view->GetScrollPos() + view->GetViewHeight(), view->GetScrollMax());
    CloseAndLeave();
}

TEST_F(GDChatRoomWndTest, TheTimeLeftCountsDownOnTheClock) {
    ChatRoomDetail* room = Room("3", 1, 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    for (const auto& [seconds, text] : std::vector<std::pair<int, std::string>>{
             {125, "02:05"}, {-3, "00:00"}, {6000, "100:00"}, {0, "00:00"}, {59, "00:59"}}) {
        wnd->SetTimeLeft(seconds);
        EXPECT_EQ(TextUtf8(Find(wnd, "left_time")), text);
    }
    room->remainTime = 125;
    Get<IGroupDiscuss>()->StartCountdown();
    Seconds(2);
    EXPECT_EQ(TextUtf8(Find(wnd, "left_time")), "02:03");
    Get<IGroupDiscuss>()->StopCountdown();
    CloseAndLeave();
}

TEST_F(GDChatRoomWndTest, VolumeAndMuteReachTheVoiceMeeting) {
    Room("3", 1, 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    ytx::YtxHub& hub = ytx::YtxHub::Instance();
    // The popup opens by the speaker button with the meeting's volume, just right of and above it.
    hub.SetSpeakerVolumeRaw(77);
    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_speaker")));
    SliderWnd* popup = wnd->VolumePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsWindowVisible());
    const toolkit::CRect button = Find(wnd, "btn_speaker")->GetWindowRect();
    const toolkit::CRect frame = wnd->GetNativeWindowRect();
    const toolkit::CRect shown = popup->GetNativeWindowRect();
    EXPECT_EQ(shown.left + shown.Width() / 2, frame.left + button.left + 6);
    EXPECT_EQ(shown.bottom, frame.top + button.top - 6);
    // A volume of 0 mutes the speaker button, any other shows it again.
    popup->ValueChanged.Fire(0);
    EXPECT_EQ(hub.CallsOf("SetSpeakerVolume").back().args, std::vector<std::string>{"0"});
    EXPECT_TRUE(Shows(wnd, "btn_speakerMute"));
    EXPECT_FALSE(Shows(wnd, "btn_speaker"));
    popup->ValueChanged.Fire(200);
    EXPECT_EQ(hub.CallsOf("SetSpeakerVolume").back().args, std::vector<std::string>{"200"});
    EXPECT_TRUE(Shows(wnd, "btn_speaker"));

    // The microphone: muted and unmuted by its buttons; a refused change leaves them.
    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_mic")));
    EXPECT_EQ(hub.CallsOf("SetMute").back().args, std::vector<std::string>{"1"});
    EXPECT_TRUE(Get<IYuntx>()->GetMuteStatus());
    EXPECT_TRUE(Shows(wnd, "btn_micMute"));
    EXPECT_FALSE(Shows(wnd, "btn_mic"));
    hub.ScriptReturn("SetMute", 171);
    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_micMute")));
    EXPECT_TRUE(Get<IYuntx>()->GetMuteStatus());
    EXPECT_TRUE(Shows(wnd, "btn_micMute"));
    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_micMute")));
    EXPECT_FALSE(Get<IYuntx>()->GetMuteStatus());
    EXPECT_TRUE(Shows(wnd, "btn_mic"));
    EXPECT_FALSE(Shows(wnd, "btn_micMute"));
    CloseAndLeave();
    // The popup outlives the window (it has no owner) and no longer reaches it.
    WndGroup* popups = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<SliderWnd>());
    ASSERT_NE(popups, nullptr);
    ASSERT_EQ(popups->Find("layout:ytx_volume_ctrl"), static_cast<IWnd*>(popup));
    EXPECT_TRUE(popup->ValueChanged.empty());
    hub.ClearCalls();
    popup->ValueChanged.Fire(10);
    EXPECT_TRUE(hub.CallsOf("SetSpeakerVolume").empty());
}

TEST_F(GDChatRoomWndTest, TheNotesButtonOpensTheOwnGroupsEditableListAndNothingWithoutAGroup) {
    Json::Value body;
    body["list"] = Json::Value(Json::arrayValue);
    server.Route("POST", kNoteDetailPath, Reply("0", body));
    ChatRoomDetail* room = Room("3", 2, 2);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_notepad")));
    ASSERT_TRUE(Await([&] { return IWndManager::Find<GDNotePadListWnd>(Get<IWndManager>()) != nullptr; }));
    GDNotePadListWnd* list = IWndManager::Find<GDNotePadListWnd>(Get<IWndManager>());
    EXPECT_FALSE(list->IsReadOnly());
    EXPECT_EQ(list->TeamId(), "t2");
    EXPECT_EQ(list->TeamSeq(), "2");
    list->Close();
    Settle();

    server.ClearRequests();
    TeamStructInfo* own = room->curTeamInfo;
    room->SetCurTeam(nullptr);
    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_notepad")));
    Settle();
    EXPECT_TRUE(server.RequestsTo(kNoteDetailPath).empty());
    room->SetCurTeam(own);
    CloseAndLeave();
}

TEST_F(GDChatRoomWndTest, TheWindowButtonsMaximiseRestoreAndMinimise) {
    Room("3", 1, 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_max")));
    EXPECT_TRUE(wnd->IsZoomed());
    EXPECT_FALSE(Shows(wnd, "btn_max"));
    EXPECT_TRUE(Shows(wnd, "btn_restore"));
    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_restore")));
    EXPECT_FALSE(wnd->IsZoomed());
    EXPECT_TRUE(Shows(wnd, "btn_max"));
    EXPECT_FALSE(Shows(wnd, "btn_restore"));
    ASSERT_TRUE(toolkit::test::Click(Find(wnd, "btn_min")));
    EXPECT_TRUE(win::IsIconic(wnd->GetHwnd()));
    wnd->ShowWindow(win::SW_RESTORE);
    CloseAndLeave();
}

TEST_F(GDChatRoomWndTest, AUsersTabSwitchWaitsForTheManagerAndTheLiveRoomTabGoesBack) {
    auto peer = Member("p2", 2);
    ChatRoomDetail* room = Room("1", 3, 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    // Seen as the change lands (before the manager can answer): disabled, loading shown, further changes cancelled.
    struct During {
        int calls = 0;
        bool switching = false, disabled = false, loading = false, another = true;
    } during;
    const int sub = wnd->Tabs()->GetEventSet()->subscribeEvent(toolkit::EVT_TAB_SELCHANGED, [&](toolkit::EventArgs*) {
        if (during.calls++ > 0) return false;
        during.switching = wnd->Switching();
        during.disabled = wnd->IsDisabled();
        during.loading = Shows(wnd, "gif_loading");
        during.another = wnd->Tabs()->SetCurSel(3);
        return false;
    });
    ASSERT_TRUE(ClickTab(wnd, 2));
    EXPECT_GE(during.calls, 1);
    EXPECT_TRUE(during.switching);
    EXPECT_TRUE(during.disabled);
    EXPECT_TRUE(during.loading);
    EXPECT_FALSE(during.another);
    wnd->Tabs()->GetEventSet()->unsubscribeEvent(toolkit::EVT_TAB_SELCHANGED, sub);
    ASSERT_TRUE(Await([&] { return !wnd->Switching(); }));
    EXPECT_EQ(wnd->Tabs()->GetCurSel(), 2);
    EXPECT_EQ(wnd->CurrentPage(), 2);
    EXPECT_EQ(room->curTeamInfo->teamSeq, 2);
    EXPECT_FALSE(wnd->IsDisabled());
    EXPECT_FALSE(Shows(wnd, "gif_loading"));
    EXPECT_EQ(TextUtf8(Find(wnd, "title")), "讨论组2");
    ASSERT_TRUE(Await([&] { return Ids(wnd, 2).size() == 2; }));

    // A group the room no longer has: the manager ends the switch back on the old tab.
    TeamStructInfo* third = room->teamList.back();
    room->teamList.pop_back();
    ASSERT_TRUE(ClickTab(wnd, 3));
    ASSERT_TRUE(Await([&] { return !wnd->Switching(); }));
    EXPECT_EQ(wnd->Tabs()->GetCurSel(), 2);
    EXPECT_EQ(wnd->CurrentPage(), 2);
    EXPECT_FALSE(wnd->IsDisabled());
    room->teamList.push_back(third);
    Settle();

    // "直播间" closes the window, which takes the user out of the group's chat room.
    ASSERT_TRUE(ClickTab(wnd, 0));
    ASSERT_TRUE(Await([&] { return groups->ChatWnd() == nullptr; }));
    const std::string self = ytx::YtxHub::Instance().SelfAccount();
    EXPECT_TRUE(Await([&] {
        const auto members = ytx::YtxHub::Instance().ChatRoomMembers("c2");
        return std::find(members.begin(), members.end(), self) == members.end();
    }));
    Settle();
    LeaveParsedRoom();
}

}  // namespace
