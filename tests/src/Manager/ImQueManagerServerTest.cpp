// The ask-wall manager over the real ask-wall, chat-room and IM services (scripted IM library), the loopback platform
// server and the headless toolkit: opening and reloading both walls, their failures, a load answered after the room
// changed, putting a question on the wall, answers and their chat line, and the automatic on-wall switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Manager/ImQueManager.h"
#include "Manager/WndManager.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Im/ImSender.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/MsgContent.h"
#include "Service/ImQue/ImQueInfo.h"
#include "Service/ImQue/ImQueService.h"
#include "Service/Thread/ITrd.h"
#include "UI/ImQueAnchorWnd.h"
#include "UI/ImQueViewerWnd.h"
#include "UI/MainWnd.h"
#include "UI/PopupTip.h"
#include "UI/SoUILoader.h"
#include "UI/View/LiveRoomViewData2.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/UI/BoxAnswerer.h"
#include "src/UI/UiTestEnv.h"
#include "support/ReplyGate.h"
#include "toolkit/SComponents.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace chatroomtest {
namespace {

const std::string kWall = "/learn/app/clientapi/live/askwall/";
const std::string kOnWallList = kWall + "onWallList.do";
const std::string kAskList = kWall + "list.do";
const std::string kAuto = kWall + "auto.do";
const std::string kManual = kWall + "manual.do";
const std::string kOnWall = kWall + "onWall.do";
const std::string kReply = kWall + "reply.do";
constexpr int kOk = 1;
constexpr int kCancel = 2;

Json::Value Questions(const std::vector<std::string>& ids) {
    Json::Value body;
    body["viewArr"] = Json::Value(Json::arrayValue);
    for (const std::string& id : ids) {
        Json::Value q;
        q["askId"] = id;
        q["askContent"] = "why " + id;
        q["userName"] = "小明";
        q["createTime"] = Json::Int64(1700000000000);
        body["viewArr"].append(q);
    }
    return body;
}

class ImQueManagerTest : public ChatRoomServerTest {
protected:
    void SetUp() override {
        ChatRoomServerTest::SetUp();
        toolkit::test::RunUntilIdle();
        AddRow<WndManager>();
        AddRow<ImQueService>();
        AddRow<ImQueManager>();
        ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
        loader.Load();
        loader.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader.LoadApp(nullptr));
        Get<IApp>()->AddIdle(&boxes);
        mgr = Get<IImQueManager>();
        registry = Get<IWndManager>();
        PopupTip::ClearShown();
        RouteLists(Reply("0", Questions({"k1", "k2"})), Reply("0", Questions({"k1"})));
        for (const std::string& path : {kAuto, kManual, kOnWall, kReply}) server.Route("POST", path, Reply("0", {}));
    }
    void TearDown() override {
        // Replies still on their way find no room and open nothing: a wall opened after the windows closed would
        // outlive the case, over modules already freed.
        if (chat) LeaveParsedRoom();
        for (IWnd* wnd : {static_cast<IWnd*>(Open<ImQueAnchorWnd>()), static_cast<IWnd*>(Open<ImQueViewerWnd>())})
            if (wnd) wnd->Close();
        // The program closes its windows before it frees the modules.
        if (MainWnd* main = MainWnd::Instance()) main->Close();
        toolkit::test::RunUntilIdle();
        if (IApp* app = Get<IApp>()) app->RemoveIdle(&boxes);
        ChatRoomServerTest::TearDown();
        loader.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }

    void RouteLists(const vktest::ServerReply& all, const vktest::ServerReply& onWall) {
        server.Route("POST", kAskList, all);
        server.Route("POST", kOnWallList, onWall);
    }
    // Room "R1": anchors "a1" and "u1" (the user, in the role `identity`), `liveAnchor` live, assistant "s1".
    ChatRoomDetail* Enter(const std::string& identity, const std::string& liveAnchor = "a1", bool school = false,
                          bool autoOnWall = false, const std::string& roomId = "R1") {
        Json::Value body = RoomBody(roomId, identity);
        body["anchors"][0]["isCurrentLiveAnchor"] = liveAnchor == "a1";
        Json::Value self;
        self["anchorId"] = "u1";
        self["isCurrentLiveAnchor"] = liveAnchor == "u1";
        body["anchors"].append(self);
        Json::Value assistant;
        assistant["userId"] = "s1";
        body["assistants"].append(assistant);
        body["isSchoolLive"] = school;
        body["autoOnWallStatus"] = autoOnWall ? "1" : "0";
        body["liveKind"] = "5";
        body["dataSource"] = "2";
        return EnterParsedRoom(body);
    }
    template <class Wnd>
    Wnd* Open() const {
        const WndEntry* entry = registry ? registry->FindWnd(IWndManager::KeyOf<Wnd>()) : nullptr;
        return entry ? dynamic_cast<Wnd*>(entry->wnd) : nullptr;
    }
    // Pumps the UI thread until the platform saw `count` requests to the wall in all, then until it is idle.
    void WaitWall(size_t count) {
        EXPECT_TRUE(trdtest::PumpUntil([&] { return WallRequests().size() >= count; })) << Joined(WallRequests());
        Settle();
        toolkit::test::RunUntilIdle();
    }
    // Runs the UI thread until `pred` holds (or the wait gives up), then until it is idle.
    template <class Pred>
    bool Until(Pred pred) {
        const bool held = trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return pred();
        });
        toolkit::test::RunUntilIdle();
        return held;
    }
    // Lets answers that show nothing arrive: runs the UI thread a while.
    void Drain() {
        for (int i = 0; i < 50; ++i) {
            Settle();
            toolkit::test::RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    size_t BoxCount() const { return boxes.shown.size(); }
    std::vector<std::string> WallRequests() const {
        std::vector<std::string> out;
        for (const auto& r : server.Requests())
            if (r.path.rfind(kWall, 0) == 0) out.push_back(r.path.substr(kWall.size()));
        return out;
    }
    // The requests with the two list requests of the reload that follows them in a fixed order: the two go out
    // together and may reach the server either way round.
    static std::vector<std::string> ThenReload(std::vector<std::string> requests) {
        if (requests.size() > 1) std::sort(requests.begin() + 1, requests.end());
        return requests;
    }
    static std::string Joined(const std::vector<std::string>& parts) {
        std::string all;
        for (const auto& p : parts) all += p + "|";
        return all;
    }
    std::vector<std::wstring> Boxes() const {
        std::vector<std::wstring> texts;
        for (const auto& b : boxes.shown) texts.push_back(b.content);
        return texts;
    }
    static std::vector<std::wstring> Toasts() {
        std::vector<std::wstring> texts;
        for (const auto& t : PopupTip::Shown()) texts.push_back(t.text);
        return texts;
    }
    static std::vector<std::string> Ids(const std::vector<ImQueInfo*>& list) {
        std::vector<std::string> ids;
        for (const ImQueInfo* q : list) ids.push_back(q->askId);
        return ids;
    }
    static Im::MsgContent* Answer(const std::string& text) {
        auto* content = new Im::MsgContent;
        content->AppendItem(std::make_unique<Im::ItemText>(text));
        return content;
    }

    SoUILoader loader;
    BoxAnswerer boxes;
    IImQueManager* mgr = nullptr;
    IWndManager* registry = nullptr;
};

TEST_F(ImQueManagerTest, EachWallOpensWithItsListsAndNothingOpensWithoutARoom) {
    mgr->QueryImQue(true);
    mgr->QueryImQue(false);
    Settle();
    EXPECT_TRUE(WallRequests().empty());

    Enter("1", "a1", false, true);
    mgr->QueryImQue(true);
    WaitWall(2);
    ASSERT_TRUE(Until([&] { return Open<ImQueAnchorWnd>() != nullptr; }));
    // Both lists are asked for together, so they may reach the server either way round.
    std::vector<std::string> lists = WallRequests();
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ(lists, (std::vector<std::string>{"list.do", "onWallList.do"}));
    ImQueAnchorWnd* anchor = Open<ImQueAnchorWnd>();
    ASSERT_NE(anchor, nullptr);
    EXPECT_TRUE(anchor->IsWindowVisible());
    EXPECT_EQ(Ids(anchor->AllList()), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(Ids(anchor->OnWallList()), (std::vector<std::string>{"k1"}));
    EXPECT_TRUE(anchor->AutoOnWallCheck());
    EXPECT_EQ(Open<ImQueViewerWnd>(), nullptr);

    server.ClearRequests();
    mgr->QueryImQue(false);
    WaitWall(1);
    ASSERT_TRUE(Until([&] { return Open<ImQueViewerWnd>() != nullptr; }));
    EXPECT_EQ(WallRequests(), (std::vector<std::string>{"onWallList.do"}));
    ImQueViewerWnd* viewer = Open<ImQueViewerWnd>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->IsWindowVisible());
    EXPECT_EQ(Ids(viewer->List()), (std::vector<std::string>{"k1"}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(ImQueManagerTest, AFailedLoadShowsTheNoticeAndAFailedRefreshTheToast) {
    Enter("1");
    struct Case {
        bool allFails;
        bool onWallFails;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::to_string(c.allFails) + std::to_string(c.onWallFails));
        RouteLists(c.allFails ? Reply("-9", {}, "no") : Reply("0", Questions({"k1"})),
                   c.onWallFails ? Reply("-9", {}, "no") : Reply("0", Questions({"k1"})));
        boxes.shown.clear();
        server.ClearRequests();
        mgr->QueryImQue(true);
        WaitWall(2);
        EXPECT_TRUE(Until([&] { return BoxCount() >= 1; }));
        Drain();
        EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"查询提问墙信息失败"});
        EXPECT_EQ(Open<ImQueAnchorWnd>(), nullptr);
    }
    // The viewers' wall the same.
    boxes.shown.clear();
    mgr->QueryImQue(false);
    WaitWall(1);
    EXPECT_TRUE(Until([&] { return BoxCount() >= 1; }));
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"查询提问墙信息失败"});
    EXPECT_EQ(Open<ImQueViewerWnd>(), nullptr);

    // Open both, then let their refresh buttons fail: a toast each, no box, the windows keep their lists.
    RouteLists(Reply("0", Questions({"k1", "k2"})), Reply("0", Questions({"k1"})));
    mgr->QueryImQue(true);
    mgr->QueryImQue(false);
    ASSERT_TRUE(Until([&] { return Open<ImQueAnchorWnd>() && Open<ImQueViewerWnd>(); }));
    RouteLists(Reply("-9", {}, "no"), Reply("-9", {}, "no"));
    boxes.shown.clear();
    server.ClearRequests();
    toolkit::test::Click(toolkit::test::Find(Open<ImQueAnchorWnd>(), "btn_refresh"));
    toolkit::test::Click(toolkit::test::Find(Open<ImQueViewerWnd>(), "btn_refresh"));
    WaitWall(3);
    EXPECT_TRUE(Until([&] { return Toasts().size() >= 2; }));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Toasts(), (std::vector<std::wstring>{L"刷新提问墙信息失败", L"刷新提问墙信息失败"}));
    for (const auto& t : PopupTip::Shown()) {
        EXPECT_EQ(t.kind, PopupTip::kWarning);
        EXPECT_EQ(t.durationMs, 1500);
    }
    EXPECT_EQ(Ids(Open<ImQueAnchorWnd>()->AllList()), (std::vector<std::string>{"k1", "k2"}));
}

TEST_F(ImQueManagerTest, ARefreshAfterTheWindowClosedAndALoadAfterTheRoomChangedShowNothing) {
    Enter("1");
    mgr->QueryImQue(true);
    WaitWall(2);
    ASSERT_TRUE(Until([&] { return Open<ImQueAnchorWnd>() != nullptr; }));
    ImQueAnchorWnd* anchor = Open<ImQueAnchorWnd>();
    // The refresh's answers are held back until the window is gone.
    vktest::ReplyGate refreshGate;
    server.RouteHandler("POST", kAskList, refreshGate.Hold(Reply("0", Questions({"k1"}))));
    server.ClearRequests();
    toolkit::test::Click(toolkit::test::Find(anchor, "btn_refresh"));
    ASSERT_TRUE(refreshGate.WaitForHeld(1));
    anchor->Close();
    toolkit::test::RunUntilIdle();
    ASSERT_EQ(Open<ImQueAnchorWnd>(), nullptr);
    refreshGate.Open();
    WaitWall(2);
    Drain();
    EXPECT_EQ(Open<ImQueAnchorWnd>(), nullptr);

    // A first load answered after the user went to another room.
    vktest::ReplyGate loadGate;
    server.RouteHandler("POST", kAskList, loadGate.Hold(Reply("0", Questions({"k1"}))));
    server.ClearRequests();
    mgr->QueryImQue(true);
    ASSERT_TRUE(loadGate.WaitForHeld(1));
    Enter("1", "a1", false, false, "R2");
    loadGate.Open();
    WaitWall(2);
    Drain();
    EXPECT_EQ(Open<ImQueAnchorWnd>(), nullptr);
    // The same for a failing load: no notice.
    vktest::ReplyGate failGate;
    server.RouteHandler("POST", kOnWallList, failGate.Hold(Reply("-9", {}, "no")));
    server.ClearRequests();
    mgr->QueryImQue(false);
    ASSERT_TRUE(failGate.WaitForHeld(1));
    LeaveParsedRoom();
    failGate.Open();
    WaitWall(1);
    Drain();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Open<ImQueViewerWnd>(), nullptr);
}

TEST_F(ImQueManagerTest, PuttingAQuestionOnTheWallIsConfirmedAndReloadsTheWall) {
    Enter("1");
    // Cancelled: nothing goes out.
    boxes.answers = {kCancel};
    mgr->PutOnWall("k&1");
    Settle();
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"确定将这条提问上墙全体可见吗？"});
    EXPECT_EQ(boxes.shown[0].owner, nullptr);
    EXPECT_TRUE(WallRequests().empty());

    boxes.answers = {kOk};
    mgr->PutOnWall("k&1");
    WaitWall(3);
    ASSERT_TRUE(Until([&] { return Open<ImQueAnchorWnd>() != nullptr; }));
    EXPECT_EQ(ThenReload(WallRequests()), (std::vector<std::string>{"onWall.do", "list.do", "onWallList.do"}));
    const vktest::RecordedRequest put = server.RequestsTo(kOnWall).back();
    auto value = [&](const std::string& key) { return put.Query(key); };
    EXPECT_EQ(value("roomId"), "R1");
    EXPECT_EQ(value("askId"), "k&1");
    EXPECT_EQ(value("dataSource"), "2");
    EXPECT_EQ(value("liveKind"), "5");
    EXPECT_EQ(value("fullPathCN"), "");  // no main window
    EXPECT_NE(Open<ImQueAnchorWnd>(), nullptr);

    server.Route("POST", kOnWall, Reply("-9", {}, "no"));
    server.ClearRequests();
    boxes.shown.clear();
    boxes.answers = {kOk};
    mgr->PutOnWall("k2");
    WaitWall(1);
    EXPECT_TRUE(Until([&] { return BoxCount() >= 2; }));
    Drain();
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"确定将这条提问上墙全体可见吗？", L"上墙失败"}));
    EXPECT_EQ(WallRequests(), std::vector<std::string>{"onWall.do"});
}

TEST_F(ImQueManagerTest, AQuestionPutOnTheWallNamesTheRoomsPlaceFromTheMainWindowsLiveList) {
    Enter("1");
    MainWnd* main = IWndManager::GetOrCreate<MainWnd>(registry);
    ASSERT_NE(main, nullptr);
    toolkit::test::RunUntilIdle();
    std::vector<LiveRoomViewData2*> tiles;
    for (const char* id : {"R0", "R1"}) {
        auto* tile = new LiveRoomViewData2;
        tile->roomId = id;
        tile->roomName = std::string("Room ") + id;
        tile->orgFullPathCn = std::string("总部/一分校 & 二班=") + id;
        tiles.push_back(tile);
    }
    main->SetLiveList(tiles);
    for (LiveRoomViewData2* tile : tiles) tile->Release();
    toolkit::test::RunUntilIdle();

    // The main window comes to the front while the confirmation is up (as a window opened by a late reply does): the
    // box keeps its loop and is answered all the same.
    ASSERT_TRUE(Get<ITrd>()->Post(
        ITrd::kUiThread, [main](void*) { main->ShowWindow(win::SW_SHOWNORMAL); }, nullptr));
    boxes.answers = {kOk};
    mgr->PutOnWall("k1");
    EXPECT_EQ(win::GetActiveWindow(), main->GetHwnd());
    WaitWall(3);
    // The wall reloaded over the main window.
    ASSERT_TRUE(Until([&] { return Open<ImQueAnchorWnd>() != nullptr; }));
    EXPECT_EQ(win::GetWindowOwner(Open<ImQueAnchorWnd>()->GetHwnd()), main->GetHwnd());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"确定将这条提问上墙全体可见吗？"});
    ASSERT_EQ(server.RequestsTo(kOnWall).size(), 1u);
    const vktest::RecordedRequest put = server.RequestsTo(kOnWall).back();
    EXPECT_EQ(put.Query("roomId"), "R1");
    EXPECT_EQ(put.Query("askId"), "k1");
    // Escaped on the way: the text arrives whole.
    EXPECT_EQ(put.Query("fullPathCN"), "总部/一分校 & 二班=R1");
}

TEST_F(ImQueManagerTest, AnAnswerGoesToThePlatformAndIntoTheRoomsChatUnderTheSendersRole) {
    struct Case {
        const char* identity;
        const char* liveAnchor;
        bool school;
        const char* nickName;
        const char* code;  // the chat line's situation code
    };
    const std::vector<Case> cases = {
        {"1", "u1", false, "主播", "6"},  // the live anchor: situation 3
        {"4", "a1", true, "助教", "15"},  // an assistant: situation 7
        {"1", "a1", false, "", "15"},     // an anchor who is not live: the own name, 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + " live " + c.liveAnchor);
        Enter(c.identity, c.liveAnchor, c.school);
        sdk->ClearCalls();
        server.ClearRequests();
        Im::MsgContent* answer = Answer("@小明,because");
        mgr->ReplyQue("k1", answer);
        answer->Release();  // the manager holds its own reference
        WaitWall(3);
        Until([&] { return Open<ImQueAnchorWnd>() != nullptr; });
        EXPECT_EQ(ThenReload(WallRequests()), (std::vector<std::string>{"reply.do", "list.do", "onWallList.do"}));
        const auto lines = Sent("SendCustomMessage", 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["userAction"].asString(), "7");
        EXPECT_EQ(lines[0]["actionParam"].asString(), c.code);
        EXPECT_EQ(lines[0]["RoomId"].asString(), "R1");
        EXPECT_EQ(lines[0]["Content"].asString(), "@小明,because");
        if (*c.nickName) {
            EXPECT_EQ(lines[0]["NickName"].asString(), c.nickName);
        } else {
            EXPECT_NE(lines[0]["NickName"].asString(), "主播");
            EXPECT_NE(lines[0]["NickName"].asString(), "助教");
        }
    }
    // A failed reply: the notice, no chat line, no reload.
    server.Route("POST", kReply, Reply("-9", {}, "no"));
    sdk->ClearCalls();
    server.ClearRequests();
    Im::MsgContent* answer = Answer("late");
    mgr->ReplyQue("k1", answer);
    answer->Release();
    WaitWall(1);
    EXPECT_TRUE(Until([&] { return BoxCount() >= 1; }));
    Drain();
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"回复失败，或该提问已被回复"});
    EXPECT_EQ(WallRequests(), std::vector<std::string>{"reply.do"});
    EXPECT_TRUE(sdk->CallsOf("SendCustomMessage(").empty());

    // Answered after the user went to another room: nothing goes into the new room's chat.
    vktest::ReplyGate gate;
    server.RouteHandler("POST", kReply, gate.Hold(Reply("0", {})));
    boxes.shown.clear();
    server.ClearRequests();
    answer = Answer("late");
    mgr->ReplyQue("k1", answer);
    answer->Release();
    ASSERT_TRUE(gate.WaitForHeld(1));
    Enter("1", "u1", false, false, "R2");
    gate.Open();
    WaitWall(1);
    Drain();
    EXPECT_TRUE(sdk->CallsOf("SendCustomMessage(").empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ImQueManagerTest, SwitchingAutomaticOnWallOnIsConfirmedOverTheWallAndOffIsNot) {
    Enter("1");
    mgr->QueryImQue(true);
    WaitWall(2);
    ASSERT_TRUE(Until([&] { return Open<ImQueAnchorWnd>() != nullptr; }));
    ImQueAnchorWnd* anchor = Open<ImQueAnchorWnd>();
    server.ClearRequests();

    // Cancelled: nothing goes out. The box waits for the caller's event handling to end (a 0 ms timer).
    boxes.answers = {kCancel};
    mgr->SetAutoOnWall(true);
    EXPECT_TRUE(boxes.shown.empty());
    Advance(10);  // the timer layer fires a 0 ms timer after 10 ms
    ASSERT_TRUE(Until([&] { return BoxCount() >= 1; }));
    ASSERT_EQ(Boxes(), std::vector<std::wstring>{L"确认开启学员自动上墙功能吗？"});
    EXPECT_EQ(boxes.shown[0].owner, anchor->GetHwnd());
    EXPECT_TRUE(WallRequests().empty());

    boxes.answers = {kOk};
    mgr->SetAutoOnWall(true);
    Advance(10);  // the timer layer fires a 0 ms timer after 10 ms
    WaitWall(1);
    mgr->SetAutoOnWall(false);
    Advance(10);  // the timer layer fires a 0 ms timer after 10 ms
    WaitWall(2);
    EXPECT_EQ(WallRequests(), (std::vector<std::string>{"auto.do", "manual.do"}));
    EXPECT_EQ(boxes.shown.size(), 2u);
    // The box follows the room's notice, not the request.
    EXPECT_FALSE(anchor->AutoOnWallCheck());

    server.Route("POST", kManual, Reply("-9", {}, "no"));
    boxes.shown.clear();
    mgr->SetAutoOnWall(false);
    Advance(10);  // the timer layer fires a 0 ms timer after 10 ms
    WaitWall(3);
    EXPECT_TRUE(Until([&] { return BoxCount() >= 1; }));
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"自动上墙配置修改失败"});
}

TEST_F(ImQueManagerTest, TheSwitchFollowsOnlyTheCurrentRoomsNoticesFromItsStaffOrThePlatform) {
    Enter("1");
    mgr->QueryImQue(true);
    WaitWall(2);
    ASSERT_TRUE(Until([&] { return Open<ImQueAnchorWnd>() != nullptr; }));
    ImQueAnchorWnd* anchor = Open<ImQueAnchorWnd>();
    ASSERT_FALSE(anchor->AutoOnWallCheck());
    struct Case {
        const char* from;
        const char* roomId;
        const char* param;
        bool box;  // the switch afterwards
    };
    const std::vector<Case> cases = {
        {"administrator", "R1", R"({"enable":true})", true},   // the platform
        {"biz_a1", "R1", R"({})", false},                      // an anchor; no "enable" means off
        {"biz_s1", "R1", R"({"enable":true})", true},          // an assistant
        {"biz_v9", "R1", R"({"enable":false})", true},         // a viewer changes nothing
        {"v9", "R1", R"({"enable":false})", true},             // a stranger neither
        {"administrator", "R2", R"({"enable":false})", true},  // another room's notice neither
        {"biz_u1", "R1", R"({"enable":false})", false},        // the user, an anchor of the room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.roomId + " " + c.param);
        ReceiveNow(c.from, Envelope("notify", "4120", JsonOf(c.param), c.roomId));
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(anchor->AutoOnWallCheck(), c.box);
        EXPECT_EQ(chat->GetCurRoom()->autoOnWallStatus, c.box);
    }
}

TEST_F(ImQueManagerTest, TheStaffWallReloadsItselfEveryMinuteUntilClosedAndAFailedReloadShowsTheNotice) {
    Enter("1");
    mgr->QueryImQue(true);
    WaitWall(2);
    ASSERT_TRUE(Until([&] { return Open<ImQueAnchorWnd>() != nullptr; }));
    server.ClearRequests();
    Advance(ImQueAnchorWnd::kReloadMs);
    WaitWall(2);
    std::vector<std::string> reload = WallRequests();
    std::sort(reload.begin(), reload.end());
    EXPECT_EQ(reload, (std::vector<std::string>{"list.do", "onWallList.do"}));

    // The minute's reload is a load of its own: a failure shows the notice, not the refresh toast.
    RouteLists(Reply("-9", {}, "no"), Reply("0", Questions({"k1"})));
    server.ClearRequests();
    Advance(ImQueAnchorWnd::kReloadMs);
    WaitWall(2);
    EXPECT_TRUE(Until([&] { return BoxCount() >= 1; }));
    Drain();
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"查询提问墙信息失败"});
    EXPECT_TRUE(Toasts().empty());

    ASSERT_NE(Open<ImQueAnchorWnd>(), nullptr);
    Open<ImQueAnchorWnd>()->Close();
    toolkit::test::RunUntilIdle();
    server.ClearRequests();
    for (int i = 0; i < 3; ++i) Advance(ImQueAnchorWnd::kReloadMs);
    Drain();
    EXPECT_TRUE(WallRequests().empty());
}

}  // namespace
}  // namespace chatroomtest
