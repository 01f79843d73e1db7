// The group room of the discussion over the real modules of the live-room fixture: the voice-meeting layer's hub with
// peers as the other members, person details and avatars from the loopback server, the group chat window as the
// manager feeds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Manager/GroupManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "Service/Org/Company.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/Ytx/IYuntx.h"
#include "UI/Controls/SImRichEdit.h"
#include "UI/GDChatRoomWnd.h"
#include "UI/MainWnd.h"
#include "UI/PopupTip.h"
#include "support/LiveRoomFixture.h"
#include "support/ReplyGate.h"
#include "toolkit/SStockControls.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"
#include "ytx/YtxCodes.h"
#include "ytx/YtxPeer.h"

namespace {

using chatroomtest::RoomBody;
using sessiontest::Reply;
using sessiontest::Result;

constexpr const char* kOwnName = "张 三 A";

class GroupRoomTest : public liveroomtest::LiveRoomFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LiveRoomFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(LoadUi());
        groups = GroupManager::Create();
        // One handler answers the session's own detail and every member's, by the id asked for.
        server.RouteHandler("POST", kPersonPath, [this](const vktest::RecordedRequest& req) {
            const std::string id = req.Query("searchedUserId");
            if (id == "broken") return Reply("7", Json::Value(), "no such person");
            Json::Value body;
            const bool own = id.empty() || id == "u1";
            body["userName"] = own ? std::string(kOwnName) : "Name " + id;
            body["userImg"] = server.HttpUrl() + "/avatars/" + (own ? "own" : id) + ".png";
            return Reply("0", body);
        });
        Result person;
        Get<IUserSession>()->QueryPersonInfo(sessiontest::Into(person));
        ASSERT_TRUE(Wait(person));
        ASSERT_EQ(Get<IUserSession>()->GetPersonInfo().userName, kOwnName);

        ConfigStore* global = Get<IConfig>()->GlobalStore();
        global->SetString("ytxsdk.appKey", "KEY");
        global->SetString("ytxsdk.appToken", "TOKEN");
        Result login;
        Get<IYuntx>()->YLogin(sessiontest::Into(login));
        ASSERT_TRUE(Await([&] { return login.calls > 0; }));
        ASSERT_EQ(login.code, 0);
        server.ClearRequests();
    }
    void TearDown() override {
        PopupTip::ClearShown();
        LiveRoomFixture::TearDown();
    }

    // Room "R1" with the user as `identity` ("1" anchor, "3" viewer, "4" assistant) and three teams: team n has the
    // chat room "cn" and the meeting "mn". The user's current team is `current` (0: none).
    ChatRoomDetail* Room(const std::string& identity, int current = 1) {
        ChatRoomDetail* room = EnterParsedRoom(RoomBody("R1", identity));
        for (int seq = 1; seq <= 3; ++seq) {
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
    // A peer logged in to the voice-meeting service as `account`, in chat room and meeting `n`.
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
    // Lets the layer's reports and what they post run.
    static void Settle() {
        for (int i = 0; i < 4; ++i) {
            ytx::YtxHub::Instance().Drain();
            trdtest::PumpOnce();
        }
    }
    // Enters the current team's chat room and meeting; answers the code.
    int Enter() {
        int code = -1000;
        groups->EnterChatRoomMeeting([&](int c, std::string) { code = c; });
        EXPECT_TRUE(Await([&] { return code != -1000; }));
        return code;
    }
    // Waits until the way back to the live room (closing the chat window) has left chat room `n`.
    void AwaitLeft(int n) {
        const std::string self = ytx::YtxHub::Instance().SelfAccount();
        EXPECT_TRUE(Await([&] {
            const auto members = ytx::YtxHub::Instance().ChatRoomMembers("c" + std::to_string(n));
            return std::find(members.begin(), members.end(), self) == members.end();
        }));
    }
    // Enters and shows the group chat window, its members loaded.
    GDChatRoomWnd* Shown() {
        EXPECT_EQ(Enter(), 0);
        groups->ShowGroupChatRoom();
        EXPECT_NE(groups->ChatWnd(), nullptr);
        return groups->ChatWnd();
    }
    // The members the page's list shows, in order.
    static std::vector<const PersonInfo*> MembersOf(GDChatRoomWnd* wnd, int page) {
        std::vector<const PersonInfo*> out;
        if (GDChatRoomWnd::MemberAdapter* list = wnd->Members(page))
            for (const PersonInfo* m : list->Items()) out.push_back(m);
        return out;
    }
    // The chat items the page's view shows.
    static std::vector<SImRichEdit::Content> Chat(GDChatRoomWnd* wnd, int page) {
        SImRichEdit* view = wnd->ChatView(page);
        return view ? view->Contents() : std::vector<SImRichEdit::Content>();
    }
    static std::string Title(GDChatRoomWnd* wnd) { return toolkit::test::TextUtf8(toolkit::test::Find(wnd, "title")); }
    static std::vector<std::string> Ids(const std::vector<const PersonInfo*>& members) {
        std::vector<std::string> ids;
        for (const PersonInfo* m : members) ids.push_back(m->id);
        return ids;
    }
    static const PersonInfo* Find(const std::vector<const PersonInfo*>& members, const std::string& id) {
        auto it = std::find_if(members.begin(), members.end(), [&](const PersonInfo* m) { return m->id == id; });
        return it == members.end() ? nullptr : *it;
    }
    std::string DefaultAvatar() { return Get<IApp>()->GetUiResDir() + "soui/image/discuss_def_avatar.png"; }
    size_t DetailsAsked(const std::string& id) {
        size_t n = 0;
        for (const auto& req : server.RequestsTo(kPersonPath)) n += req.Query("searchedUserId") == id ? 1 : 0;
        return n;
    }
    void ServeAvatar(const std::string& id) {
        server.Route("GET", "/avatars/" + id + ".png", vktest::ServerReply::Bytes("PNG-" + id, "image/png"));
    }
    static Im::MsgContent* Text(const std::string& text) {
        auto* content = new Im::MsgContent;
        content->AppendItem(std::make_unique<Im::ItemText>(text));
        return content;
    }

    GroupManager* groups = nullptr;
};

TEST_F(GroupRoomTest, EnteringJoinsTheTeamsChatRoomAndMeetingAndWithoutATeamAnswersOne) {
    ChatRoomDetail* room = Room("3", 2);
    EXPECT_EQ(Enter(), 0);
    EXPECT_EQ(ytx::YtxHub::Instance().MeetingMembers("m2").size(), 1u);
    EXPECT_EQ(ytx::YtxHub::Instance().ChatRoomMembers("c2").size(), 1u);

    int code = -1000;
    groups->QuitChatRoomMeeting([&](int c, std::string) { code = c; });
    ASSERT_TRUE(Await([&] { return code != -1000; }));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ytx::YtxHub::Instance().MeetingMembers("m2").empty());
    EXPECT_TRUE(ytx::YtxHub::Instance().ChatRoomMembers("c2").empty());

    // A refused chat room gives its reason, the meeting is still joined.
    ytx::YtxHub::Instance().ScriptCompletion("ytx_EnterChatroom", 520);
    EXPECT_EQ(Enter(), 520);

    room->SetCurTeam(nullptr);
    int calls = 0;
    groups->EnterChatRoomMeeting([&](int c, std::string) {
        ++calls;
        code = c;
    });
    EXPECT_EQ(calls, 0);  // delivered on a later turn
    ASSERT_TRUE(Await([&] { return calls > 0; }));
    EXPECT_EQ(code, 1);
    groups->QuitChatRoomMeeting([&](int c, std::string) {
        ++calls;
        code = c;
    });
    ASSERT_TRUE(Await([&] { return calls > 1; }));
    EXPECT_EQ(code, 1);
}

TEST_F(GroupRoomTest, SentMessagesCarryTheRoleAndThePercentEncodedName) {
    struct Case {
        const char* identity;
        std::string userData;
    };
    const std::string name = "%E5%BC%A0%20%E4%B8%89%20A";
    const Case cases[] = {{"1", "UserData={ROLE=\"anchor\"\";NAME=\"" + name + "\"}"},
                          {"4", "UserData={ROLE=\"Assistant\";NAME=\"" + name + "\"}"},
                          {"3", "UserData={ROLE=\"member\"\";NAME=\"" + name + "\"}"}};
    auto peer = Member("p2", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        Room(c.identity, 1);
        GDChatRoomWnd* wnd = Shown();
        ASSERT_NE(wnd, nullptr);
        peer->ClearReceived();
        Im::MsgContent* content = Text("hello");
        groups->SendGroupChatMessage(content);
        content->Release();
        ASSERT_TRUE(Await([&] { return !peer->Received().empty(); }));
        EXPECT_EQ(peer->Received().back().userData, c.userData);
        // The adapter's echo shows the own message on the team's page under the own decoded name.
        ASSERT_TRUE(Await([&] { return !Chat(wnd, 1).empty(); }));
        EXPECT_EQ(Chat(wnd, 1).back().paras[0].texts[0].text, L"张 三 A");
        EXPECT_EQ(Chat(wnd, 1).back().paras[1].texts[0].text, L"hello");
        wnd->Close();
        Settle();
        EXPECT_EQ(groups->ChatWnd(), nullptr);
        AwaitLeft(1);
        LeaveParsedRoom();
    }
}

TEST_F(GroupRoomTest, MessagesAndMembersLandOnPageOneForAViewerAndOnTheTeamsPageForTheAnchor) {
    auto peer = Member("p3", 3);
    ServeAvatar("p3");
    struct Case {
        const char* identity;
        int page;
    };
    for (const Case& c : {Case{"3", 1}, Case{"1", 3}}) {
        SCOPED_TRACE(c.identity);
        Room(c.identity, 3);
        GDChatRoomWnd* wnd = Shown();
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(wnd->Tabs()->GetItemCount(), c.page == 1 ? 2 : 4);  // "直播间" and the group tabs
        EXPECT_EQ(wnd->CurrentPage(), c.page);
        EXPECT_EQ(Title(wnd), "讨论组3");
        ASSERT_TRUE(Await([&] { return MembersOf(wnd, c.page).size() == 2; }));
        ASSERT_TRUE(Await([&] { return Find(MembersOf(wnd, c.page), "p3")->userName == "Name p3"; }));

        ASSERT_EQ(peer->SendChatRoomMessage("c3", "hi", "UserData={ROLE=\"member\"\";NAME=\"x\"}"), ytx::kReasonOk);
        ASSERT_TRUE(Await([&] { return !Chat(wnd, c.page).empty(); }));
        EXPECT_EQ(Chat(wnd, c.page).back().paras[1].texts[0].text, L"hi");
        // A chat room of no team of the room is dropped.
        ytx::YtxHub::Instance().InjectChatRoomMessage("lost", "", "c9", "p3");
        Settle();
        EXPECT_EQ(Chat(wnd, c.page).size(), 1u);

        auto late = Member("p4", 3);
        ServeAvatar("p4");
        ASSERT_TRUE(Await([&] { return MembersOf(wnd, c.page).size() == 3; }));
        // Listed at once, then filled in as his detail and picture come, each in its own time.
        const PersonInfo* p4 = nullptr;
        EXPECT_TRUE(Await([&] {
            p4 = Find(MembersOf(wnd, c.page), "p4");
            return p4 != nullptr && p4->userName == "Name p4" && p4->localAvatar != DefaultAvatar();
        }));
        ASSERT_NE(p4, nullptr);
        EXPECT_EQ(p4->userName, "Name p4");
        EXPECT_NE(p4->localAvatar, DefaultAvatar());
        ASSERT_EQ(late->ExitMeeting("m3"), ytx::kReasonOk);
        ASSERT_TRUE(Await([&] { return MembersOf(wnd, c.page).size() == 2; }));
        late->Logout();
        wnd->Close();
        Settle();
        AwaitLeft(3);
        LeaveParsedRoom();
    }
}

TEST_F(GroupRoomTest, TheOwnMemberUsesTheSessionRecordAndAFailingDetailKeepsThePlaceholder) {
    auto broken = Member("broken", 1);
    Room("3", 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(Await([&] { return MembersOf(wnd, 1).size() == 2; }));
    const PersonInfo* own = Find(MembersOf(wnd, 1), "u1");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->userName, kOwnName);
    EXPECT_EQ(DetailsAsked("u1"), 0u);
    ASSERT_NE(Find(MembersOf(wnd, 1), "broken"), nullptr);
    // Listed at once under his account; his detail is asked once, fails, and leaves him so (looked at below, once
    // later members were filled in).
    ASSERT_TRUE(Await([&] { return DetailsAsked("broken") == 1; }));

    // A member joining later: the same, through the meeting's member event.
    auto other = Member("brokenlonger", 1);
    ASSERT_TRUE(Await([&] { return MembersOf(wnd, 1).size() == 3; }));
    EXPECT_EQ(Find(MembersOf(wnd, 1), "brokenlonger")->userName, "Name brokenlonger");
    server.Route("POST", kPersonPath, Reply("7", Json::Value(), "down"));
    auto failing = Member("长名字的成员", 1);
    ASSERT_TRUE(Await([&] { return MembersOf(wnd, 1).size() == 4; }));
    EXPECT_EQ(Find(MembersOf(wnd, 1), "长名字的成员")->userName, "长名");  // never a split character
    EXPECT_EQ(Find(MembersOf(wnd, 1), "长名字的成员")->localAvatar, DefaultAvatar());
    Settle();
    const PersonInfo* placeholder = Find(MembersOf(wnd, 1), "broken");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->userName, "broken");  // the first six bytes of the id
    EXPECT_EQ(placeholder->localAvatar, DefaultAvatar());
    EXPECT_EQ(DetailsAsked("broken"), 1u);
}

// The window lists the meeting's members as soon as the meeting answers, each under his user id (a colleague's
// account is his enterprise's id before it, another enterprise's member is known by the room), and fills each one in
// as his detail and picture come: a slow detail holds back nobody else.
TEST_F(GroupRoomTest, MembersAreListedAtOnceByTheirUserIdsAndFilledInAsTheyCome) {
    const std::string enterprise = Get<IUserSession>()->GetCurCompany()->enterpriseId;
    ASSERT_FALSE(enterprise.empty());
    vktest::ReplyGate slow;
    const vktest::ReplyHandler held = slow.Hold(Reply("0", [&] {
        Json::Value body;
        body["userName"] = "Name p5";
        body["userImg"] = server.HttpUrl() + "/avatars/p5.png";
        return body;
    }()));
    server.RouteHandler("POST", kPersonPath, [this, held](const vktest::RecordedRequest& req) {
        const std::string id = req.Query("searchedUserId");
        if (id == "p5") return held(req);
        Json::Value body;
        body["userName"] = id.empty() || id == "u1" ? std::string(kOwnName) : "Name " + id;
        body["userImg"] = server.HttpUrl() + "/avatars/" + id + ".png";
        return Reply("0", body);
    });
    ServeAvatar("p5");
    ServeAvatar("a1");
    auto colleague = Member(enterprise + "p5", 1);
    auto anchor = Member("E9a1", 1);  // the room's anchor, of another enterprise
    auto stranger = Member("E9zz", 1);
    Room("3", 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(Await([&] { return MembersOf(wnd, 1).size() == 4; }));
    std::vector<std::string> ids = Ids(MembersOf(wnd, 1));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"E9zz", "a1", "p5", "u1"}));
    ASSERT_TRUE(slow.WaitForHeld(1));
    EXPECT_EQ(Find(MembersOf(wnd, 1), "p5")->userName, "p5");  // not known yet
    ASSERT_TRUE(Await([&] { return Find(MembersOf(wnd, 1), "a1")->userName == "Name a1"; }));
    slow.Open();
    ASSERT_TRUE(Await([&] {
        const PersonInfo* p5 = Find(MembersOf(wnd, 1), "p5");
        return p5 && p5->userName == "Name p5" && p5->localAvatar != DefaultAvatar();
    }));
}

TEST_F(GroupRoomTest, AnEmptyOrUnreadableMeetingLeavesThePageAsItWas) {
    Room("1", 2);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(Await([&] { return MembersOf(wnd, 2).size() == 1; }));
    // The meeting emptied: nothing is set.
    int code = -1000;
    size_t listed = 99;
    groups->LoadGroupMembers(Get<IChatRoom>()->GetCurRoom()->teamList[0], false,
                             [&](int c, std::string, const std::vector<PersonInfo*>& list) {
                                 code = c;
                                 listed = list.size();
                             });
    ASSERT_TRUE(Await([&] { return code != -1000; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(listed, 0u);
    EXPECT_EQ(MembersOf(wnd, 2).size(), 1u);

    // A refused member query in a switch toasts and keeps the page.
    PopupTip::ClearShown();
    ytx::YtxHub::Instance().ScriptCompletion("QueryMeetingMembers", 171);
    groups->SelectGroup(1, 2);
    ASSERT_TRUE(Await([&] { return wnd->CurrentPage() == 1 && !PopupTip::Shown().empty(); }));
    EXPECT_EQ(PopupTip::Shown().back().text, L"获取人员列表失败");
    EXPECT_TRUE(MembersOf(wnd, 1).empty());
}

TEST_F(GroupRoomTest, GroupListsGetAtMostThreeLocalPhotosAndEverySlotCounts) {
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) ServeAvatar(id);
    auto photo = [&](const char* id) { return server.HttpUrl() + "/avatars/" + id + ".png"; };
    auto* five = new GroupDataInfo;
    five->userPhotos = {photo("a"), photo("b"), photo("c"), photo("d"), photo("e")};
    auto* one = new GroupDataInfo;
    one->userPhotos = {server.HttpUrl() + "/avatars/missing.png"};
    auto* none = new GroupDataInfo;
    int code = -1000;
    groups->DownLoadGroupListAvatar({five, one, none}, [&](int c, std::string) { code = c; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_NE(code, 0);  // the missing photo's download code
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_NE(five->userPhotos[j].find("/"), std::string::npos);
        EXPECT_EQ(five->userPhotos[j].rfind("http", 0), std::string::npos) << five->userPhotos[j];
    }
    EXPECT_EQ(five->userPhotos[3], photo("d"));
    EXPECT_EQ(five->userPhotos[4], photo("e"));
    EXPECT_EQ(one->userPhotos, std::vector<std::string>{DefaultAvatar()});
    EXPECT_EQ(server.RequestsTo("/avatars/d.png").size(), 0u);
    // An empty list completes at once.
    code = -1000;
    groups->DownLoadGroupListAvatar({}, [&](int c, std::string) { code = c; });
    EXPECT_EQ(code, 0);
    for (GroupDataInfo* g : {five, one, none}) g->Release();
}

TEST_F(GroupRoomTest, SwitchingQuitsThenEntersAndAnUnknownGroupReturnsToThePreviousPage) {
    auto peer = Member("p2", 2);
    ChatRoomDetail* room = Room("1", 1);
    GDChatRoomWnd* wnd = Shown();
    ASSERT_NE(wnd, nullptr);
    ytx::YtxHub::Instance().ClearCalls();
    groups->SelectGroup(2, 1);
    ASSERT_TRUE(Await([&] { return MembersOf(wnd, 2).size() == 2; }));
    const std::vector<std::string> names = ytx::YtxHub::Instance().CallNames();
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("ExitMeeting"), at("JoinMeeting"));
    EXPECT_LT(at("ytx_ExitChatroom"), at("ytx_EnterChatroom"));
    EXPECT_EQ(room->curTeamInfo->teamSeq, 2);
    EXPECT_EQ(wnd->CurrentPage(), 2);
    EXPECT_EQ(Title(wnd), "讨论组2");
    EXPECT_EQ(ytx::YtxHub::Instance().MeetingMembers("m2").size(), 2u);
    EXPECT_TRUE(ytx::YtxHub::Instance().MeetingMembers("m1").empty());

    // A failed entry still moves title and page.
    ytx::YtxHub::Instance().ScriptCompletion("JoinMeeting", 520);
    PopupTip::ClearShown();
    groups->SelectGroup(3, 2);
    ASSERT_TRUE(Await([&] { return wnd->CurrentPage() == 3; }));
    EXPECT_EQ(Title(wnd), "讨论组3");
    ASSERT_FALSE(PopupTip::Shown().empty());
    EXPECT_EQ(PopupTip::Shown().front().text, L"进入直播讨论组失败");

    groups->SelectGroup(7, 3);
    ASSERT_TRUE(Await([&] { return room->curTeamInfo == nullptr; }));
    Settle();
    EXPECT_EQ(wnd->CurrentPage(), 3);
    EXPECT_TRUE(ytx::YtxHub::Instance().ChatRoomMembers("c3").empty());
}

}  // namespace
