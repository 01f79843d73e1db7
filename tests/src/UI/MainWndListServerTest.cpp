// The main window's live list and window commands over the real chat-room service and session on the loopback
// platform: the room tiles, entering a room, the start of a live, the screen and media pickers with the file dialog,
// the call-name menus, the organisation picker and taking back all lecturer rights.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/AV/AVService.h"
#include "Service/ChatRoom/EtsDocItem.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "Service/Org/IOrg.h"
#include "Service/ProcDetect/IProcDetect.h"
#include "Service/ProcDetect/ProcInfo.h"
#include "UI/CallNameDropListWnd.h"
#include "UI/CaptureRegionWnd.h"
#include "UI/Company/SelectCompanyWnd.h"
#include "UI/ExternalMediaWnd.h"
#include "UI/GuestHandupWnd.h"
#include "UI/LicenseAgreeWnd/LicenseAgreeWnd.h"
#include "UI/MediaMgrWnd.h"
#include "UI/Small/NoticeVKLiveWnd.h"
#include "UI/Small/ShareScreenWnd.h"
#include "src/Manager/MainWndOf.h"
#include "src/UI/MainWndPanelsFixture.h"
#include "support/ReplyGate.h"
#include "toolkit/SListView.h"
#include "win/FileDialog.h"

namespace {

// The installed players the media picker lists.
class ScriptedProcDetect : public ModuleSingleton<ScriptedProcDetect, IProcDetect> {
public:
    std::vector<ProcInfo*> GetInstalledPlayers() override {
        std::vector<ProcInfo*> players;
        for (const auto& [name, path] : list) players.push_back(new ProcInfo(name + ".exe", name, path, nullptr));
        return players;
    }
    std::vector<std::pair<std::string, std::string>> list;
};

// Sets the process's time zone for its lifetime.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        if (const char* old = getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// Clicks row `index` of the list view `list` of `host` (rows `rowHeight` high with `divider` between them).
bool ClickListRow(toolkit::SHostWnd* host, const char* list, int index, int rowHeight, int divider = 0) {
    toolkit::SWindow* view = host ? host->FindChildByName(std::string(list)) : nullptr;
    if (!view) return false;
    const toolkit::CRect rc = view->GetWindowRect();
    return toolkit::test::ClickAt(
        host, toolkit::CPoint(rc.left + 20, rc.top + index * (rowHeight + divider) + rowHeight / 2));
}
// The first entry of the media picker, clicked.
bool ClickFirstSource(ExternalMediaWnd* list) { return ClickListRow(list, "lv_media", 0, 30, 1); }

class MainWndListTest : public MainWndPanelsTest {
protected:
    void AddRows() override { AddRow<ScriptedProcDetect>(); }
    void SetUp() override {
        MainWndPanelsTest::SetUp();
        win::test::ResetOpenFile();
    }
    void TearDown() override {
        win::test::ResetOpenFile();
        MainWndPanelsTest::TearDown();
    }

    LiveRoomViewData2* Tile(const std::string& id, int status) {
        auto* r = new LiveRoomViewData2;
        r->roomId = id;
        r->roomName = "Room " + id;
        r->anchorId = "a-" + id;
        r->status = status;
        r->playbName = "pb-" + id;
        r->orgFullPath = "/o/" + id;
        r->orgFullPathCn = "机构" + id;
        return r;
    }
    // Shows `rooms` in the list (the list keeps its own references) and releases the test's.
    void SetList(std::vector<LiveRoomViewData2*> rooms) {
        wnd->SetLiveList(rooms);
        toolkit::test::RunUntilIdle();
        for (auto* r : rooms) r->Release();
    }
    // The tile as a user sees it: scrolled into view first (the list makes tiles only for what shows).
    toolkit::SItemPanel* TileAt(int i) {
        auto* lv = dynamic_cast<toolkit::SListView*>(Ctl("live_list"));
        lv->EnsureVisible(i);
        return lv->GetItemPanel(i);
    }
    LiveRoomViewData2* Record(int i) { return wnd->GetLiveListAdapter()->GetItem(i); }
};

TEST_F(MainWndListTest, TilesShowTheirStateLineTagsAndStartTimeInLocalTime) {
    const TimeZone china("CST-8");
    struct Row {
        int status;
        int64_t start;
        bool mine;
        bool audio;
        const char* state1;  // null: hidden
        const char* state2;
    } rows[] = {
        {0, 1700000000000, true, false, "开播时间：2023-11-15 06:13:20", nullptr},
        {1, 0, false, true, nullptr, "直播中..."},
        {2, 0, false, false, nullptr, "已结束"},
        {3, 0, true, true, nullptr, "回放中"},
        {5, 0, false, false, nullptr, ""},
        {0, -5000, false, false, "开播时间：", nullptr},
    };
    std::vector<LiveRoomViewData2*> rooms;
    for (size_t i = 0; i < std::size(rows); ++i) {
        LiveRoomViewData2* r = Tile("R" + std::to_string(i), rows[i].status);
        r->startTime = rows[i].start;
        r->isMyRoom = rows[i].mine;
        r->isNotVideo = rows[i].audio;
        rooms.push_back(r);
    }
    SetList(rooms);
    for (size_t i = 0; i < std::size(rows); ++i) {
        toolkit::SItemPanel* tile = TileAt(static_cast<int>(i));
        ASSERT_NE(tile, nullptr) << i;
        EXPECT_EQ(Record(static_cast<int>(i))->tile, tile) << i;
        EXPECT_EQ(Text(tile, "live_title"), "Room R" + std::to_string(i)) << i;
        EXPECT_EQ(Text(tile, "item_id"), "R" + std::to_string(i)) << i;
        EXPECT_EQ(tile->FindChildByName("live_state1")->IsVisible(), rows[i].state1 != nullptr) << i;
        EXPECT_EQ(tile->FindChildByName("live_state2")->IsVisible(), rows[i].state2 != nullptr) << i;
        if (rows[i].state1) EXPECT_EQ(Text(tile, "live_state1"), rows[i].state1) << i;
        if (rows[i].state2) EXPECT_EQ(Text(tile, "live_state2"), rows[i].state2) << i;
        EXPECT_EQ(tile->FindChildByName("anchor_tag")->IsVisible(), rows[i].mine) << i;
        EXPECT_EQ(tile->FindChildByName("audio_tag")->IsVisible(), rows[i].audio) << i;
    }
    // A new list re-binds the tiles: the old records are gone, the new ones know their tiles.
    SetList({Tile("N1", 1)});
    EXPECT_EQ(Record(0)->tile, TileAt(0));
}

TEST_F(MainWndListTest, ClicksEnterOnceUntilTheCompletionAndIgnoreEndedRooms) {
    // The controller works on the window it showed; its first list has answered before the test's list is set.
    room->ShowMainWnd();
    ASSERT_EQ(MainOf(room), wnd);
    ASSERT_TRUE(PumpUntil([&] { return !LiveRoomManagerTestPeer::ListLoading(room); }));
    SetList({Tile("R0", 0), Tile("R2", 2), Tile("R3", 3), Tile("R4", 4), Tile("R1", 1)});
    ClearRoomCalls();
    for (int i : {1, 2, 3}) wnd->OnLiveListItemClick(Record(i));
    EXPECT_TRUE(RoomCalls().empty());

    // The entry's agreement check is held at the server: a second click goes nowhere until the entry answers.
    constexpr const char* kAgreementPath = "/learn/app/clientapi/live/agreement/checkAgreement.do";
    vktest::ReplyGate gate;
    Json::Value declined;
    declined["result"] = 0;
    server.RouteHandler("POST", kAgreementPath, gate.Hold(chatroomtest::Reply("0", declined)));
    wnd->SetVideoFrameLogOn(true);
    wnd->OnLiveListItemClick(Record(0));
    wnd->OnLiveListItemClick(Record(4));  // ignored until the first entry completes
    ASSERT_EQ(RoomCalls(), (std::vector<std::string>{"EnterRoom(R0,null)"}));
    EXPECT_FALSE(wnd->IsVideoFrameLogOn());
    const EnterRoomParam& p = wnd->GetEnterRoomParam();
    EXPECT_EQ(p.roomId + p.anchorId + p.roomName + p.playbName + p.orgFullPath + p.orgFullPathCn,
              "R0a-R0Room R0pb-R0/o/R0机构R0");
    EXPECT_TRUE(log.Contains("click live list Item"));
    EXPECT_TRUE(Visible("enter_room_loading"));
    EXPECT_TRUE(room->Entry().IsEnteringRoom());

    // The completion codes: 10 leaves the indicator, the others hide it; failures log at ERROR.
    struct Case {
        int code;
        bool loadingAfter;
        std::function<void()> arrange;  // before the click
        std::function<void()> answer;   // after it, until the entry answers
    } cases[] = {
        // The agreement declined: no box.
        {1, false, nullptr,
         [&] {
             gate.Open();
             LicenseAgreeWnd* dlg = nullptr;
             ASSERT_TRUE(PumpUntil([&] { return (dlg = IWndManager::Find<LicenseAgreeWnd>(Get<IWndManager>())); }));
             toolkit::test::Click(dlg->FindChildByName("btn_cancel"));
         }},
        {10, true, [&] { LiveRoomManagerTestPeer::Busy(room) = true; }, nullptr},
        {11, false, [&] { LiveRoomManagerTestPeer::Entering(room) = true; }, nullptr},
        // The agreement check refused: its box, answered.
        {5, false,
         [&] {
             server.Route("POST", kAgreementPath, chatroomtest::Reply("5", Json::Value(Json::objectValue), "busy"));
         },
         nullptr},
    };
    bool first = true;
    for (const Case& c : cases) {
        auto* lecturer = new SPswLiveUserInfo;
        lecturer->userId = "L1";
        wnd->UpdateLecturerList(lecturer, 0);
        lecturer->Release();
        if (!first) {
            ClearRoomCalls();
            wnd->ShowEnterRoomLoading(true);
            if (c.arrange) c.arrange();
            wnd->EnterRoomById("R1");
            ASSERT_EQ(RoomCalls(), (std::vector<std::string>{"EnterRoom(R1,null)"})) << c.code;
        }
        first = false;
        if (c.answer) c.answer();
        const std::string end = "end EnterLiveRoom code (" + std::to_string(c.code) + ")!";
        ASSERT_TRUE(PumpUntil([&] { return !LogLine(end).empty(); })) << c.code << log.All();
        toolkit::test::RunUntilIdle();
        LiveRoomManagerTestPeer::Busy(room) = false;
        EXPECT_EQ(Visible("enter_room_loading"), c.loadingAfter) << c.code;
        EXPECT_FALSE(room->Entry().IsEnteringRoom()) << c.code;
        const std::string line = LogLine(end);
        EXPECT_NE(line.find("[ERROR][mainwnd]"), std::string::npos) << c.code << ": " << line;
        EXPECT_EQ(wnd->GetLecturerAdapter()->getCount(), 0) << c.code;
    }
    EXPECT_EQ(Boxes(), "进直播间失败：busy|");
    // An unknown id enters nothing.
    ClearRoomCalls();
    wnd->EnterRoomById("nope");
    EXPECT_TRUE(RoomCalls().empty());
}

TEST_F(MainWndListTest, ASchoolClientRoomOpensTheNoticeOnceAndEntersNothing) {
    LiveRoomViewData2* school = Tile("S1", 1);
    school->platform = 1;
    SetList({school});
    ClearRoomCalls();
    wnd->OnLiveListItemClick(Record(0));
    wnd->OnLiveListItemClick(Record(0));
    EXPECT_TRUE(RoomCalls().empty());
    const WndEntry* entry = Get<IWndManager>()->FindWnd(IWndManager::KeyOf<NoticeVKLiveWnd>());
    ASSERT_NE(entry, nullptr);
    auto* notice = dynamic_cast<NoticeVKLiveWnd*>(entry->wnd);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsWindowVisible());
    EXPECT_EQ(win::GetWindowOwner(notice->GetHwnd()), wnd->GetHwnd());
}

TEST_F(MainWndListTest, TheCurrentRoomTextComesFromItsListRecord) {
    SetList({Tile("R0", 1), Tile("R1", 1)});
    EXPECT_EQ(wnd->GetCurrentRoomListText(), "");
    Room("3");
    EXPECT_EQ(wnd->GetCurrentRoomListText(), "机构R1");
    SetList({Tile("R7", 1)});
    EXPECT_EQ(wnd->GetCurrentRoomListText(), "");
}

// ---- Commands ----

TEST_F(MainWndListTest, StartingTheLiveIgnoresASecondClickAndRestoresTheControlsByTheRoom) {
    constexpr const char* kAnchorsPath = "/learn/app/clientapi/live/rotatingplay/anchors.do";
    constexpr const char* kApplyPath = "/learn/app/clientapi/live/rotatingplay/anchor/apply.do";
    struct Case {
        bool school, tessera;
        bool schoolLink, tesseraLink;
    } cases[] = {{true, false, true, false}, {true, true, false, true}, {false, false, false, false}};
    for (const Case& c : cases) {
        ChatRoomDetail* r = Room("1", "");
        r->isSchoolLive = c.school;
        r->isTesseraApp = c.tessera;
        r->anchorApplyOpen = true;
        Ctl("text_start2")->SetVisible(true, true);
        Ctl("btn_start2")->SetVisible(true, true);
        // The controller's question for the presenter is held: the second click meets the first still running,
        // which then fails.
        vktest::ReplyGate gate;
        server.RouteHandler("POST", kAnchorsPath,
                            gate.Hold(chatroomtest::Reply("7", Json::Value(Json::objectValue), "failed")));
        const size_t starts = log.Count("Start OnLive rmDetail");
        Click("btn_start2");
        Click("btn_start3");
        EXPECT_EQ(log.Count("Start OnLive rmDetail"), starts + 1);
        EXPECT_FALSE(Visible("text_start2"));
        EXPECT_FALSE(Visible("btn_license_detail_school"));
        ASSERT_TRUE(gate.WaitForHeld(1));
        gate.Open();
        ASSERT_TRUE(PumpUntil([&] { return Visible("text_start2"); }));
        EXPECT_TRUE(Visible("btn_start2"));
        EXPECT_EQ(Visible("btn_license_detail_school"), c.schoolLink);
        EXPECT_EQ(Visible("btn_license_detail_tessera"), c.tesseraLink);
    }
    // Success (an application while another anchor presents an audio room) keeps the start controls hidden.
    Room("1", "a1", 1)->anchorApplyOpen = true;
    Json::Value live;
    live["anchorId"] = "a1";
    live["onlineTime"] = 0;
    server.Route("POST", kAnchorsPath, chatroomtest::Reply("0", live));
    server.Route("POST", kApplyPath, chatroomtest::Reply("0", Json::Value(Json::objectValue)));
    boxes.answers = {1};
    Click("btn_start2");
    ASSERT_TRUE(PumpUntil([&] { return Toasts().find("已提交申请") != std::string::npos; })) << Toasts();
    EXPECT_FALSE(Visible("btn_start2"));
}

TEST_F(MainWndListTest, TheScreenPickerOpensBelowItsButtonAndSharesTheChoice) {
    Room("1")->discussStatus = Discuss_None;
    Click("btn_share_screen");
    auto* picker = IWndManager::GetOrCreate<ShareScreenWnd>(Get<IWndManager>());
    ASSERT_TRUE(picker->IsWindowVisible());
    const toolkit::CRect button = Ctl("btn_share_screen")->GetWindowRect();
    const toolkit::CRect main = wnd->GetNativeWindowRect();
    const toolkit::CRect shown = picker->GetNativeWindowRect();
    EXPECT_EQ(shown.TopLeft(), toolkit::CPoint(main.left + button.right - 40, main.top + button.bottom));
    // The region choice starts the region share, which shows its picker.
    picker->FindChildByName("btn_share_region")->FireCommand();
    auto* region = IWndManager::Find<CaptureRegionWnd>(Get<IWndManager>());
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->IsWindowVisible());
    region->Close();
    toolkit::test::RunUntilIdle();
    // A live quiz forbids the picker.
    ChatRoomDetail* r = Room("1");
    r->answerType = 1;
    r->sponsorAnswerUser = "u9";
    picker->ShowWindow(win::SW_HIDE);
    Click("btn_share_screen");
    EXPECT_FALSE(picker->IsWindowVisible());
    EXPECT_NE(Toasts().find("当前正在进行直播答题活动，禁止屏幕分享"), std::string::npos) << Toasts();
}

TEST_F(MainWndListTest, TheMediaPickerListsThePlayersAndTheVideoEntryOutsideAudioRooms) {
    ScriptedProcDetect* players = ScriptedProcDetect::Create();
    players->list = {{"Player", "/opt/player/player"}};
    for (int liveMode : {0, 1}) {
        Room("1", "u1", liveMode)->discussStatus = Discuss_None;
        Click("btn_share_media");
        auto* list = IWndManager::GetOrCreate<ExternalMediaWnd>(Get<IWndManager>());
        ASSERT_TRUE(list->IsWindowVisible());
        EXPECT_EQ(list->GetFlags(), 9);
        const toolkit::CRect button = Ctl("btn_share_media")->GetWindowRect();
        const toolkit::CRect main = wnd->GetNativeWindowRect();
        EXPECT_EQ(list->GetShownAt(), toolkit::CPoint(main.left + button.right - 40, main.top + button.bottom));
        std::vector<std::string> names;
        for (int i = 0; i < list->GetEntryCount(); ++i) names.push_back(list->GetEntry(i)->displayName);
        const std::vector<std::string> want =
            liveMode == 1 ? std::vector<std::string>{"Player"} : std::vector<std::string>{"播放视频", "Player"};
        EXPECT_EQ(names, want) << liveMode;
    }
    // A player: nothing is shared, so it is played at once (outside the media side's room it fails with its box).
    auto* list = IWndManager::GetOrCreate<ExternalMediaWnd>(Get<IWndManager>());
    boxes.shown.clear();
    ASSERT_TRUE(ClickFirstSource(list));
    ASSERT_TRUE(ClickFirstSource(list));  // a choice is reported once
    EXPECT_EQ(log.Count("ShareMediaProcess player:/opt/player/player"), 1u) << log.All();
    EXPECT_EQ(Boxes(), "分享音乐失败|");
}

TEST_F(MainWndListTest, TheVideoEntryOpensTheFileDialogOrTheSecretRoomsLibrary) {
    const std::string file = tmp.Path() + "/lesson.mp4";
    std::ofstream(file) << "x";
    ChatRoomDetail* r = Room("1");
    r->discussStatus = Discuss_None;
    Click("btn_share_media");
    auto* list = IWndManager::GetOrCreate<ExternalMediaWnd>(Get<IWndManager>());

    // Cancelling the question about the running share opens nothing.
    auto* av = dynamic_cast<AVService*>(Get<IAVService>());
    ASSERT_NE(av, nullptr);
    av->SetShareStateForTesting(AV_SHARE_FULL_SCREEN_OK);
    boxes.shown.clear();
    ASSERT_TRUE(ClickFirstSource(list));
    auto reopen = [&] { Click("btn_share_media"); };
    EXPECT_EQ(Boxes(), "正在分享屏幕，确定结束当前分享屏幕吗？|");
    EXPECT_TRUE(win::test::OpenFileCalls().empty());
    av->SetShareStateForTesting(AV_SHARE_EXIT_OK);

    // An ordinary room: the dialog with the one filter, the 255-character limit and the existence flags.
    win::test::ScriptOpenFile(base::Utf8ToWide(file));
    reopen();
    ASSERT_TRUE(ClickFirstSource(list));
    ASSERT_EQ(win::test::OpenFileCalls().size(), 1u);
    const win::OpenFileRequest call = win::test::OpenFileCalls()[0];
    EXPECT_EQ(call.owner, wnd->GetHwnd());
    ASSERT_EQ(call.filters.size(), 1u);
    EXPECT_EQ(call.filters[0].first, L"多媒体文件");
    EXPECT_EQ(call.filters[0].second, L"*.mp3;*.mp4;*.rmvb;*.mkv;*.wmv;*.flv;*.avi;*.vob;*.webm");
    EXPECT_EQ(call.maxFile, 255u);
    EXPECT_EQ(call.flags & (win::OFN_FILEMUSTEXIST | win::OFN_PATHMUSTEXIST),
              win::OFN_FILEMUSTEXIST | win::OFN_PATHMUSTEXIST);
    // The chosen file is shared: probed first (the scripted player reads nothing from it).
    ASSERT_FALSE(sdk->PlayerOpens().empty());
    EXPECT_EQ(sdk->PlayerOpens().back(), file);
    EXPECT_NE(Boxes().find("无法解析当前文件"), std::string::npos) << Boxes();

    // A secret room: the library, filled from the platform's list of the room's media files; a document is shared
    // by its address.
    Json::Value media;
    media["id"] = "D1";
    media["filename"] = "a.mp4";
    media["url"] = "https://x/a.mp4";
    Json::Value files;
    files["data"].append(media);
    const char* secretFiles = "/learn/app/clientapi/live/secret/webfile/fileList.do";
    server.Route("*", secretFiles, chatroomtest::Reply("0", files));
    r->dataSource = 2;
    reopen();
    ASSERT_TRUE(ClickFirstSource(list));
    MediaMgrWnd* library = wnd->GetOpenMediaMgr();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return library->GetDocCount() == 1; }));
    EXPECT_EQ(server.RequestsTo(secretFiles).back().Query("isMultimedia"), "1");
    const size_t probes = sdk->PlayerOpens().size();
    ASSERT_TRUE(ClickListRow(library, "courseware_list", 0, 30));
    ASSERT_TRUE(toolkit::test::Click(library->FindChildByName("btn_start_show")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(wnd->GetOpenMediaMgr(), nullptr);
    // The address is shared as given, without a probe: its flow is announced (outside the media side's room the
    // open then fails, closes the flow again and shows its box).
    const char* flowOpen = "/learn/app/clientapi/live/webfile/flowOpen.do";
    ASSERT_TRUE(PumpUntil([&] { return !server.RequestsTo(flowOpen).empty() && !room->IsEntering(); }));
    EXPECT_EQ(server.RequestsTo(flowOpen).back().Query("flowType"), "6");
    EXPECT_EQ(sdk->PlayerOpens().size(), probes);

    // Its local-file choice opens the dialog; a cancelled dialog shares nothing.
    reopen();
    ASSERT_TRUE(ClickFirstSource(list));
    library = wnd->GetOpenMediaMgr();
    ASSERT_NE(library, nullptr);
    win::test::ScriptOpenFile(std::nullopt);
    ASSERT_TRUE(toolkit::test::Click(library->FindChildByName("btn_local_file")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(win::test::OpenFileCalls().size(), 2u);
    EXPECT_EQ(sdk->PlayerOpens().size(), probes);
    EXPECT_EQ(server.RequestsTo(flowOpen).size(), 1u);
    EXPECT_EQ(wnd->GetOpenMediaMgr(), nullptr);
}

TEST_F(MainWndListTest, CallNameMenusOpenByRoleAndDropAChoiceOnceADiscussionStarted) {
    ChatRoomDetail* room = Room("1");
    ASSERT_NE(room, nullptr);
    room->discussStatus = Discuss_None;
    Click("btn_call_name_anchor");
    auto* menu = IWndManager::GetOrCreate<CallNameDropListWnd>(Get<IWndManager>());
    ASSERT_TRUE(menu->IsWindowVisible());
    EXPECT_TRUE(menu->HasRaiseHand());
    const toolkit::CRect button = Ctl("btn_call_name_anchor")->GetWindowRect();
    const toolkit::CRect main = wnd->GetNativeWindowRect();
    EXPECT_EQ(menu->GetShownAt(), toolkit::CPoint(main.left + button.right - 40, main.top + button.bottom));
    ASSERT_TRUE(toolkit::test::Click(menu->FindChildByName("btn_raisehand")));
    auto* handup = IWndManager::Find<GuestHandupWnd>(Get<IWndManager>());
    ASSERT_NE(handup, nullptr);
    EXPECT_TRUE(handup->IsWindowVisible());
    handup->Close();

    Click("btn_call_name_admin");
    EXPECT_FALSE(menu->HasRaiseHand());
    constexpr const char* kRandomPath = "/learn/app/clientapi/live/rollcall/random.do";
    server.Route("POST", kRandomPath, sessiontest::Reply("1", Json::Value(Json::objectValue), "no"));
    ASSERT_TRUE(toolkit::test::Click(menu->FindChildByName("btn_randcall")));
    EXPECT_TRUE(trdtest::PumpUntil([&] { return server.RequestsTo(kRandomPath).size() == 1; }));
    toolkit::test::RunUntilIdle();
    Click("btn_call_name_admin");
    room->discussStatus = Discuss_Running;  // a discussion started while the menu was open
    ClearRoomCalls();
    ASSERT_TRUE(toolkit::test::Click(menu->FindChildByName("btn_rollcall")));
    EXPECT_TRUE(RoomCalls().empty());
    // While a discussion runs the menu does not open.
    menu->ShowWindow(win::SW_HIDE);
    Click("btn_call_name_anchor");
    EXPECT_FALSE(menu->IsWindowVisible());
}

TEST_F(MainWndListTest, TheOrganisationPickerListsTheBindingsAndSwitchesOnlyToAnActiveOne) {
    // Two bindings, "a" current.
    Json::Value bound;
    for (const char* id : {"a", "b"}) {
        Json::Value e;
        e["empId"] = id;
        e["empName"] = std::string("name ") + id;
        e["enterpriseId"] = std::string("ent ") + id;
        e["enterpriseName"] = std::string("Enterprise ") + id;
        e["isCurrentActive"] = std::string(id) == "a" ? "1" : "0";
        bound["userArr"].append(e);
    }
    server.Route("POST", kBoundPath, chatroomtest::Reply("0", bound));
    IOrg* org = Get<IOrg>();
    bool answered = false;
    org->QueryUserInfoBound([&](int, std::string) { answered = true; });
    ASSERT_TRUE(PumpUntil([&] { return answered; }));
    ASSERT_EQ(org->GetEmployeeList().size(), 2u);

    Click("btn_select_company");
    auto* picker = IWndManager::GetOrCreate<SelectCompanyWnd>(Get<IWndManager>());
    ASSERT_TRUE(picker->IsWindowVisible());
    const toolkit::CRect button = Ctl("btn_select_company")->GetWindowRect();
    const toolkit::CRect main = wnd->GetNativeWindowRect();
    EXPECT_EQ(picker->GetNativeWindowRect().TopLeft(),
              toolkit::CPoint(main.left + button.left, main.top + button.bottom + 1));
    auto* rows = dynamic_cast<toolkit::SListView*>(picker->FindChildByName("lv_company"));
    ASSERT_EQ(rows->GetItemCount(), 2);
    EXPECT_EQ(Text(rows->GetItemPanel(1), "text_company_name"), "Enterprise b");
    EXPECT_TRUE(rows->GetItemPanel(0)->FindChildByName("radio_state")->IsChecked());

    // An inactive organisation leaves the list alone; an active one refreshes the user and the list.
    const char* activePath = "/learn-login/enterpriseIsActive.do";
    server.Route("POST", activePath, chatroomtest::Reply("0", sessiontest::Member("isSuccess", "0")));
    ClearRoomCalls();
    rows->OnItemClicked(rows->GetItemPanel(1));
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsTo(activePath).size() == 1; }));
    Settle();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(LastTo(activePath).Query("empId"), "b");
    EXPECT_TRUE(RoomCalls().empty());

    // The controller fills the user area of the window it showed.
    room->ShowMainWnd();
    ASSERT_EQ(MainOf(room), wnd);
    EXPECT_EQ(Text("text_company_name"), "Enterprise a");
    server.Route("POST", activePath, chatroomtest::Reply("0", sessiontest::Member("isSuccess", "1")));
    Click("btn_select_company");
    ClearRoomCalls();
    rows->OnItemClicked(rows->GetItemPanel(1));
    ASSERT_TRUE(PumpUntil([&] { return !RoomCalls().empty(); }));
    EXPECT_EQ(RoomCalls(), (std::vector<std::string>{"ShowLiveList(1,1000)"}));
    EXPECT_EQ(Text("text_company_name"), "Enterprise b") << "the user area is filled again";
}

TEST_F(MainWndListTest, TakingBackLecturerRightsAsksAndClearsEveryRowOnSuccess) {
    ChatRoomDetail* r = Room("1");
    r->secretType = 1;
    const std::string path = "/learn/app/clientapi/live/secret/authorizeLecturer.do";
    for (const char* id : {"L1", "L2"}) {
        auto* l = new SPswLiveUserInfo;
        l->userId = id;
        l->status = 1;
        wnd->UpdateLecturerList(l, 0);
        l->Release();
    }
    // Cancelled: nothing is sent.
    boxes.answers = {2};
    Click("btn_recovery_auth");
    EXPECT_EQ(Boxes(), "确定一键回收讲师权限吗？|");
    EXPECT_EQ(boxes.shown[0].title, L"回收权限");
    EXPECT_EQ(boxes.shown[0].type, 1u);
    EXPECT_TRUE(server.RequestsTo(path).empty());

    // A failure shows the server's text and keeps the rows.
    server.Route("POST", path, chatroomtest::Reply("1001", Json::Value(), "不允许"));
    boxes.answers = {1};
    Click("btn_recovery_auth");
    ASSERT_TRUE(PumpUntil([&] { return Toasts().find("不允许") != std::string::npos; })) << Toasts();
    EXPECT_EQ(wnd->GetLecturerAdapter()->GetItem(0)->status, 1);

    server.Route("POST", path, chatroomtest::Reply("0", Json::Value()));
    // The controller's access refresh applies the rules again: a control hidden against them comes back.
    Ctl("btn_anchor_end_liveing")->SetVisible(false, true);
    boxes.answers = {1};
    Click("btn_recovery_auth");
    ASSERT_TRUE(PumpUntil([&] { return Visible("btn_anchor_end_liveing"); }));
    EXPECT_EQ(LastTo(path).Query("status"), "0");
    EXPECT_FALSE(LastTo(path).HasQuery("userId") && !LastTo(path).Query("userId").empty());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(wnd->GetLecturerAdapter()->GetItem(i)->status, 0) << i;
}

}  // namespace
