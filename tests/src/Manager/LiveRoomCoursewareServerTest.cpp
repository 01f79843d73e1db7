// Courseware and whiteboard sharing over the live-room fixture: the courseware window's opening and its lists, uploads
// and deletions through the real whiteboard library against the loopback server's courseware routes, presenting a
// document (push stream and picture sharing) or the board over the real audio/video service and the scripted media
// library, page turns, and the room's web-file notices 6000 and 6001 as the platform sends them. The courseware window
// is answered through what it was handed; boxes go through the modal script.
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/ChatRoom/EtsDocItem.h"
#include "UI/BitmapWnd.h"
#include "UI/CoursewareMgrWnd.h"
#include "UI/MainWnd.h"
#include "UI/View/WbssDocInfo.h"
#include "base/MD5.h"
#include "src/Manager/LiveRoomShareFixture.h"
#include "src/Manager/MainWndOf.h"
#include "toolkit/SBitmap.h"
#include "whiteboard/IDoc.h"
#include "whiteboard/IDocNetwork.h"

namespace {

using namespace liveroomtest;

constexpr const char* kWebFileOpenPath = "/learn/app/clientapi/live/webfile/open.do";
constexpr const char* kPageUpPath = "/learn/app/clientapi/live/webfile/pageUp.do";
constexpr const char* kDetailPath = "/learn/app/clientapi/live/webfile/fileDetail.do";
constexpr const char* kDeletePath = "/learn/app/clientapi/live/webfile/deleteFile.do";
constexpr const char* kUploadPath = "/learn/app/clientapi/live/webfile/uploadFile.do";
constexpr const char* kSecretListPath = "/learn/app/clientapi/live/secret/webfile/fileList.do";

const std::wstring kInProgress = L"正在处理中，请稍候再试";
const std::wstring kAskScreen = L"正在分享屏幕，是否关闭分享屏幕并开启课件演示？";
const std::wstring kAskVideo = L"正在分享视频，是否关闭分享视频并开启课件演示？";
const std::wstring kAskBoard = L"正在分享白板，是否关闭白板并开启课件演示？";
const std::wstring kAskPicturesForPush = L"正在进行课件图片共享，是否关闭课件图片共享并开启课件推流演示？";
const std::wstring kAskPushForPictures = L"正在进行课件推流演示，是否关闭课件推流演示并开启课件图片共享？";

class LiveRoomCoursewareTest : public LiveRoomShareFixture {
protected:
    void SetUp() override {
        LiveRoomShareFixture::SetUp();
        for (const char* path : {kWebFileOpenPath, kPageUpPath}) {
            server.Route("*", path, sessiontest::Reply("0", Json::Value(Json::objectValue)));
        }
    }
    void TearDown() override {
        // The whiteboard library lives as long as the process.
        if (VKLiveWbss::IDoc* doc = Doc()) doc->Close();
        if (CoursewareMgrWnd* wnd = Wnd()) wnd->Close();
        toolkit::test::RunUntilIdle();
        LiveRoomShareFixture::TearDown();
    }

    static VKLiveWbss::IDoc* Doc() { return VKLiveWbss::IDoc::GetInstance(); }
    CoursewareMgrWnd* Wnd() { return IWndManager::Find<CoursewareMgrWnd>(Get<IWndManager>()); }

    // Serves `files` (id, name, content whose MD5 the list names) as the user's courseware and starts the service.
    void ServeOwnList(const std::vector<std::vector<std::string>>& files) {
        Json::Value data(Json::arrayValue);
        for (const auto& f : files) {
            Json::Value item;
            item["id"] = f[0];
            item["url"] = server.HttpUrl() + "/files/" + f[0];
            item["md5"] = base::MD5(f.size() > 2 ? f[2] : f[0]).ToHexString();
            item["filename"] = f[1];
            item["status"] = 20;
            data.append(item);
        }
        Json::Value body;
        body["data"] = data;
        server.Route("GET", kCoursewareListPath, sessiontest::Reply(0, body));
        VKLiveWbss::IDocNetwork* net = CoursewareService();
        if (!net->IsInitialized()) {
            // A service stopped before forgets where it was connected.
            net->SetParam(0, server.HttpUrl());
            net->SetParam(3, "SID-1");
            // A start that the room's own set-up began may still run: it ends first.
            if (InitCourseware() != 0) ASSERT_TRUE(trdtest::PumpUntil([&] { return net->IsInitialized(); }));
        }
        // The list as served now.
        auto refreshed = std::make_shared<std::atomic<int>>(-1000);
        net->RefreshDocList([refreshed](int code, std::string) { *refreshed = code; });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return *refreshed != -1000; }));
        ASSERT_EQ(*refreshed, 0);
    }
    // Every document's detail: transcoded into `pages` pictures the server serves.
    void ServeDetail(int pages) {
        Json::Value body;
        body["status"] = 20;
        body["images"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < pages; ++i) {
            const std::string name = "/pics/page" + std::to_string(i) + ".png";
            Json::Value image;
            image["url"] = server.HttpUrl() + name;
            body["images"].append(image);
            server.Route("GET", name, vktest::ServerReply::Bytes(Png(), "image/png"));
        }
        server.Route("GET", kDetailPath, sessiontest::Reply(0, body));
    }
    std::string Png() {
        const std::string path = tmp.File("page.png");
        if (!std::filesystem::exists(path)) {
            std::vector<uint8_t> px(64 * 48 * 4, 0xC0);
            toolkit::SBitmap bmp;
            EXPECT_TRUE(bmp.Init(64, 48, px.data()));
            EXPECT_TRUE(bmp.SaveToPng(path));
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The rows list `tab` of the courseware window holds, "id:name".
    std::vector<std::string> Rows(int tab) {
        std::vector<std::string> rows;
        if (CoursewareMgrWnd* wnd = Wnd()) {
            for (int i = 0; i < wnd->GetDocCount(tab); ++i) {
                const WbssDocInfo* row = wnd->GetDoc(tab, i);
                rows.push_back(row->docId + ":" + row->name);
            }
        }
        return rows;
    }
    // The main window's page label ("2/3", "2/3 当前演示"), the shown one of its two.
    std::string PageTag() {
        for (const char* name : {"page_tag2", "page_tag"}) {
            toolkit::SWindow* tag = toolkit::test::Find(MainOf(mgr), name);
            if (tag && tag->IsVisible()) return toolkit::test::TextUtf8(tag->FindChildByName(std::string("page_no")));
        }
        return "";
    }
    BitmapWnd* BigView() { return MainOf(mgr)->GetBigView(); }
    // The room's staff member or the platform sends a web-file notice.
    void Notice(const std::string& code, const Json::Value& param, const std::string& from = "administrator") {
        ReceiveNow(from, chatroomtest::Envelope("notify", code, param, "R1"));
    }
    static Json::Value PageParam(const std::string& sender, const std::string& fileId, int page) {
        Json::Value param;
        param["sender"] = sender;
        param["fileId"] = fileId;
        param["pageNo"] = std::to_string(page);
        return param;
    }
    // Waits until the controller is free and the share state is `state`.
    bool SettledAs(int state) {
        return trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return !Peer::Busy(mgr) && av->GetShareState(true) == state;
        });
    }
    // The paths of the presentation requests so far, in the order the platform received them.
    std::vector<std::string> Shares() const {
        std::vector<std::string> paths;
        for (const auto& r : server.Requests()) {
            for (const char* p : {kWebFileOpenPath, kFlowOpenPath, kFlowClosePath, kWebFileClosePath, kReportPath}) {
                if (r.path == p) paths.push_back(r.path.substr(r.path.rfind('/') + 1));
            }
        }
        return paths;
    }
    std::vector<std::string> Requested(const char* path) {
        std::vector<std::string> params;
        for (const auto& r : server.RequestsTo(path)) {
            params.push_back(Param(r, "fileId") + "|" + Param(r, "flowType") + Param(r, "pageNo"));
        }
        return params;
    }
};

// ---- The courseware window ----

TEST_F(LiveRoomCoursewareTest, StartCoursewareDemoAsksOrRefusesByTheRunningShareAndTheMode) {
    ChatRoomDetail* room = Room();
    ASSERT_NE(room, nullptr);
    const struct {
        int state;
        int mode;        // the running document share's mode
        bool otherLive;  // another anchor presents
        int asked;       // the mode asked for
        int button;      // 0: no box
        std::wstring box;
    } rows[] = {
        {-1, 0, false, 0, 1, kInProgress},
        {1, 0, false, 0, 2, kAskScreen},
        {2, 0, false, 1, 2, kAskScreen},
        {4, 0, false, 0, 2, kAskScreen},
        {32, 0, false, 0, 2, kAskVideo},
        {16, 0, false, 1, 2, kAskBoard},
        {8, 0, true, 1, 0, L""},
        {8, 1, false, 1, 0, L""},
        {8, 0, false, 0, 0, L""},
        {8, 1, false, 0, 2, kAskPicturesForPush},
        {8, 0, false, 1, 2, kAskPushForPictures},
        {64, 0, false, 0, 0, L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.state << " mode " << row.mode << " asked " << row.asked);
        boxTexts.clear();
        ASSERT_NE(EnterSeatRoom(row.otherLive ? "a1" : "u1", "1"), nullptr);
        chat->GetCurRoom()->discussStatus = Discuss_None;
        av->SetShareStateForTesting(row.state);
        Peer::DocShareMode(mgr) = row.mode;
        if (row.button != 0) AnswerBox(row.button);
        Answer done;
        mgr->Courseware().StartCoursewareDemo(row.asked, Into(done));
        Turns();
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, 0);
        EXPECT_EQ(boxTexts, row.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{row.box});
        EXPECT_EQ(av->GetShareState(true), row.state) << "the running share stays";
        EXPECT_EQ(Peer::DocShareMode(mgr), row.mode);
        EXPECT_EQ(Wnd(), nullptr);
        EXPECT_TRUE(server.RequestsTo(kFlowClosePath).empty());
    }
    av->SetShareStateForTesting(0);
}

// Agreeing ends the running share, whatever kind, and the window then opens in the mode asked for.
TEST_F(LiveRoomCoursewareTest, AgreeingStopsTheRunningShareAndOpensTheWindowInTheAskedMode) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    mgr->Shares().ShareDesktop();
    ASSERT_TRUE(SettledAs(1));
    boxTexts.clear();
    AnswerBox(1);
    Answer done;
    mgr->Courseware().StartCoursewareDemo(1, Into(done));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return done.calls > 0;
    }));
    EXPECT_EQ(done.code, 1);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{kAskScreen});
    EXPECT_EQ(av->GetShareState(true), 0);
    ASSERT_NE(Wnd(), nullptr);
    EXPECT_TRUE(Wnd()->IsWindowVisible());
    EXPECT_FALSE(Wnd()->GetShareMode());
    EXPECT_EQ(Peer::DocShareMode(mgr), 1);
    EXPECT_EQ(server.RequestsTo(kFlowClosePath).size(), 1u);

    // A running picture-sharing presentation: agreeing closes its web file, then opens the window for push streams.
    Wnd()->Close();
    toolkit::test::RunUntilIdle();
    ASSERT_NO_FATAL_FAILURE(ServeOwnList({{"f1", "lesson"}}));
    ASSERT_NO_FATAL_FAILURE(ServeDetail(2));
    mgr->Courseware().ShareDoc("f1");
    ASSERT_TRUE(SettledAs(8));
    AnswerBox(1);
    Answer again;
    mgr->Courseware().StartCoursewareDemo(0, Into(again));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return again.calls > 0;
    }));
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(boxTexts.back(), kAskPicturesForPush);
    EXPECT_EQ(server.RequestsTo(kWebFileClosePath).size(), 1u);
    ASSERT_NE(Wnd(), nullptr);
    EXPECT_TRUE(Wnd()->GetShareMode());
    EXPECT_EQ(Peer::DocShareMode(mgr), 0);
}

TEST_F(LiveRoomCoursewareTest, TheWindowOpensOnceWithTheRoomsTabAndWhoMayPresent) {
    ASSERT_NO_FATAL_FAILURE(ServeOwnList({{"f1", "lesson"}, {"f2", "notes"}}));
    const struct {
        const char* live;
        const char* identity;
        int dataSource;
        bool mayPresent;
    } rows[] = {
        {"u1", "1", 0, true},   // the user presents
        {"a1", "1", 0, false},  // another anchor presents
        {"", "4", 1, true},     // nobody presents: an assistant may
        {"", "1", 0, false},    // nobody presents: an anchor may not yet
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.live << " " << row.identity);
        ASSERT_NE(EnterSeatRoom(row.live, row.identity), nullptr);
        chat->GetCurRoom()->dataSource = row.dataSource;
        Answer done;
        mgr->Courseware().StartCoursewareDemo(1, Into(done));
        EXPECT_EQ(done.code, 1);
        ASSERT_NE(Wnd(), nullptr);
        EXPECT_EQ(Wnd()->IsStartShowEnabled(), row.mayPresent);
        EXPECT_EQ(Wnd()->GetListTab(), row.dataSource);
        EXPECT_FALSE(Wnd()->GetShareMode());
        EXPECT_EQ(Rows(0), (std::vector<std::string>{"f1:lesson", "f2:notes"}));
        // A second call only shows the window again: the mode stays.
        Wnd()->ShowWindow(win::SW_HIDE);
        Answer second;
        mgr->Courseware().StartCoursewareDemo(0, Into(second));
        EXPECT_EQ(second.code, 1);
        EXPECT_TRUE(Wnd()->IsWindowVisible());
        EXPECT_EQ(Peer::DocShareMode(mgr), 1);
        Wnd()->Close();
        toolkit::test::RunUntilIdle();
    }
    // Without a room nobody may present.
    LeaveParsedRoom();
    mgr->Courseware().StartCoursewareDemo(0, nullptr);
    ASSERT_NE(Wnd(), nullptr);
    EXPECT_FALSE(Wnd()->IsStartShowEnabled());
    EXPECT_TRUE(server.RequestsTo(kSecretListPath).empty());
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(LiveRoomCoursewareTest, OpenCoursewareMgrRefusesDuringAPresentationAndOpensInPushMode) {
    ASSERT_NE(Room(), nullptr);
    Peer::DocShareMode(mgr) = 1;
    for (const auto& [state, text] : {std::pair<int, std::wstring>{16, L"正在分享电子白板，请结束电子白板后再试"},
                                      std::pair<int, std::wstring>{8, L"正在演示课件，请结束课件演示后再试"}}) {
        av->SetShareStateForTesting(state);
        AnswerBox(1);
        mgr->Courseware().OpenCoursewareMgr();
        EXPECT_EQ(boxTexts.back(), text);
        EXPECT_EQ(Wnd(), nullptr);
    }
    av->SetShareStateForTesting(0);
    mgr->Courseware().OpenCoursewareMgr();
    ASSERT_NE(Wnd(), nullptr);
    EXPECT_TRUE(Wnd()->GetShareMode());
    EXPECT_EQ(Peer::DocShareMode(mgr), 0);
    // The library is not started in this case: the list asks for no toast.
    EXPECT_TRUE(Toasts().empty());
    EXPECT_TRUE(Rows(0).empty());
}

// A room whose data source is 2 shows the room's list on tab 2; no other room asks for it.
TEST_F(LiveRoomCoursewareTest, DataSourceTwoFillsTheSecondTabFromTheRoomsList) {
    ASSERT_NO_FATAL_FAILURE(ServeOwnList({{"f1", "lesson"}}));
    Json::Value item;
    item["id"] = "e1";
    item["filename"] = "room deck.pdf";
    item["url"] = "https://x/e1";
    Json::Value body;
    body["data"].append(item);
    server.Route("*", kSecretListPath, sessiontest::Reply("0", body));
    ChatRoomDetail* room = Room();
    ASSERT_NE(room, nullptr);
    mgr->Courseware().StartCoursewareDemo(0, nullptr);
    Turns();
    EXPECT_TRUE(server.RequestsTo(kSecretListPath).empty());
    Wnd()->Close();
    toolkit::test::RunUntilIdle();

    room->dataSource = 2;
    mgr->Courseware().StartCoursewareDemo(0, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !Rows(2).empty(); }));
    EXPECT_EQ(Rows(2), std::vector<std::string>{"e1:room deck.pdf"});
    EXPECT_EQ(Rows(0), std::vector<std::string>{"f1:lesson"});
    EXPECT_EQ(Wnd()->GetListTab(), 2);
    const auto requests = server.RequestsTo(kSecretListPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Param(requests[0], "roomId"), "R1");
    EXPECT_EQ(Param(requests[0], "isMultimedia"), "0");

    // The platform's refusal is toasted and the list stays.
    server.Route("*", kSecretListPath, sessiontest::Reply("7001", Json::Value(Json::objectValue), "no list"));
    Wnd()->Close();
    toolkit::test::RunUntilIdle();
    mgr->Courseware().StartCoursewareDemo(0, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !Toasts().empty(); }));
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"no list"});
    EXPECT_TRUE(Rows(2).empty());
}

// The media picker's list: the room's media files, handed on; a refusal is only toasted; no room asks nothing.
TEST_F(LiveRoomCoursewareTest, TheRoomsMediaListIsHandedOnAndARefusalOnlyToasted) {
    Json::Value item;
    item["id"] = "m1";
    item["filename"] = "clip.mp4";
    item["url"] = "https://x/m1";
    Json::Value body;
    body["data"].append(item);
    server.Route("*", kSecretListPath, sessiontest::Reply("0", body));
    int calls = 0;
    std::vector<std::string> got;
    auto into = [&](int code, const std::string&, const std::vector<EtsDocItem*>& items) {
        ++calls;
        EXPECT_EQ(code, 0);
        for (const EtsDocItem* i : items) got.push_back(i->id + ":" + i->filename);
    };
    mgr->Courseware().QuerySecretWebFileList(into);
    Turns();
    EXPECT_TRUE(server.RequestsTo(kSecretListPath).empty()) << "no room";
    ASSERT_NE(Room(), nullptr);
    mgr->Courseware().QuerySecretWebFileList(into);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
    EXPECT_EQ(got, std::vector<std::string>{"m1:clip.mp4"});
    EXPECT_EQ(Param(server.RequestsTo(kSecretListPath)[0], "isMultimedia"), "1");

    server.Route("*", kSecretListPath, sessiontest::Reply("7001", Json::Value(Json::objectValue), "no list"));
    mgr->Courseware().QuerySecretWebFileList(into);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    Turns();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kNormal);
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"no list"});
}

// ---- Uploads and deletions ----

TEST_F(LiveRoomCoursewareTest, UploadResultsReachTheWindowByCodeAndAreDroppedOnceItClosed) {
    ASSERT_NO_FATAL_FAILURE(ServeOwnList({{"f1", "lesson", "same bytes"}}));
    ASSERT_NE(Room(), nullptr);
    mgr->Courseware().StartCoursewareDemo(0, nullptr);
    ASSERT_NE(Wnd(), nullptr);

    // Code 3: the same file is listed already; the window stays idle.
    const std::string same = tmp.File("again.pptx");
    std::ofstream(same, std::ios::binary) << "same bytes";
    mgr->Courseware().StartUploadCourseware(base::Utf8ToWide(same));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(Toasts()[0], L"课件已上传");
    EXPECT_EQ(PopupTip::Shown()[0].durationMs, 1000);
    EXPECT_EQ(PopupTip::Shown()[0].kind, PopupTip::kWarning);
    EXPECT_FALSE(Wnd()->IsUploading());
    EXPECT_NE(Wnd()->GetUploadState(), CoursewareMgrWnd::kUploadFailed);

    // Another failure: a file that cannot be read switches the window to its failed state.
    PopupTip::ClearShown();
    mgr->Courseware().StartUploadCourseware(base::Utf8ToWide(tmp.File("missing.pdf")));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Wnd()->GetUploadState() == CoursewareMgrWnd::kUploadFailed; }));
    EXPECT_EQ(Toasts(),
              std::vector<std::wstring>{L"上传失败，课件路径无法识别！尝试修改课件为英文名且放在英文路径下！"});
    EXPECT_TRUE(log.Contains("wbss UploadDoc error code:1")) << log.All();

    // Codes 2 and 0: a file with a wide name uploads, its progress rises to 100 (the window says so once) and the
    // list is read again.
    PopupTip::ClearShown();
    Json::Value uploaded;
    uploaded["id"] = "n1";
    uploaded["url"] = server.HttpUrl() + "/files/n1";
    server.Route("POST", kUploadPath, sessiontest::Reply(0, uploaded));
    ServeDetail(2);
    const std::string wide = tmp.File("课件 一.pptx");
    std::ofstream(wide, std::ios::binary) << std::string(20000, 'p');
    mgr->Courseware().StartUploadCourseware(base::Utf8ToWide(wide));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return Rows(0).size() == 2;
    }));
    EXPECT_EQ(Wnd()->GetUploadState(), CoursewareMgrWnd::kUploadIdle);
    EXPECT_FALSE(Wnd()->IsUploading());
    EXPECT_EQ(Rows(0), (std::vector<std::string>{"n1:课件 一", "f1:lesson"}));
    EXPECT_EQ(Param(server.RequestsTo(kUploadPath)[0], "filename"), "课件 一");
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"课件上传成功"});
    EXPECT_TRUE(log.Contains("wbss UploadDoc success code:0")) << log.All();

    // A result that arrives after the window closed is dropped, also when a new window opened meanwhile.
    PopupTip::ClearShown();
    mgr->Courseware().StartUploadCourseware(base::Utf8ToWide(tmp.File("missing.pdf")));
    Wnd()->Close();
    ASSERT_EQ(Wnd(), nullptr);
    mgr->Courseware().StartCoursewareDemo(0, nullptr);
    ASSERT_NE(Wnd(), nullptr);
    Turns();
    EXPECT_NE(Wnd()->GetUploadState(), CoursewareMgrWnd::kUploadFailed);
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(LiveRoomCoursewareTest, ADeletionRefreshesTheListAndAFailureClearsTheCurrentDocument) {
    ASSERT_NO_FATAL_FAILURE(ServeOwnList({{"f1", "lesson"}, {"f2", "notes"}}));
    ASSERT_NE(Room(), nullptr);
    mgr->Courseware().StartCoursewareDemo(0, nullptr);
    ASSERT_NE(Wnd(), nullptr);
    ASSERT_EQ(Rows(0).size(), 2u);
    const struct {
        int code;
        const char* message;
        const wchar_t* toast;
    } failures[] = {{5, "not yours", L"not yours"}, {5, "", L"删除课件失败"}};
    for (const auto& f : failures) {
        PopupTip::ClearShown();
        Wnd()->SetCurrentDoc(Wnd()->GetDoc(0, 0));
        server.Route("POST", kDeletePath, sessiontest::Reply(f.code, Json::Value(Json::objectValue), f.message));
        mgr->Courseware().DeleteCoursewareFromList("f1");
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !PopupTip::Shown().empty(); }));
        EXPECT_EQ(Wnd()->GetCurrentDoc(), nullptr);
        EXPECT_EQ(Toasts(), std::vector<std::wstring>{f.toast});
        EXPECT_EQ(PopupTip::Shown()[0].durationMs, 1500);
        EXPECT_EQ(Rows(0).size(), 2u);
    }
    PopupTip::ClearShown();
    server.Route("POST", kDeletePath, sessiontest::Reply(0, Json::Value(Json::objectValue)));
    mgr->Courseware().DeleteCoursewareFromList("f1");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Rows(0).size() == 1; }));
    EXPECT_EQ(Rows(0), std::vector<std::string>{"f2:notes"});
    EXPECT_TRUE(Toasts().empty());
    EXPECT_TRUE(log.Contains("wbss DeleteDoc  code:0")) << log.All();
}

// ---- Presenting ----

// ShareDoc in both modes: what the platform hears, what the media side shares and what the big view shows, for the
// success and each failure; every failure after the announcement closes the web file or flow before the controller
// is free again.
TEST_F(LiveRoomCoursewareTest, ShareDocInBothModesClosesWhatItAnnouncedOnEveryFailure) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    ASSERT_NO_FATAL_FAILURE(ServeOwnList({{"f1", "lesson"}}));
    ASSERT_NO_FATAL_FAILURE(ServeDetail(3));
    const struct {
        const char* name;
        int mode;
        const char* failAt;  // "", "announce", "open", "share", "state", "broken"
        std::vector<std::string> requests;
        int state;
        std::string tag;
    } rows[] = {
        {"push", 0, "", {"flowOpen.do", "playOrShare.do"}, 8, "1/3"},
        {"pictures", 1, "", {"open.do", "playOrShare.do"}, 8, "1/3 当前演示"},
        {"push announce", 0, "announce", {"flowOpen.do"}, 0, ""},
        {"pictures announce", 1, "announce", {"open.do"}, 0, ""},
        {"push open", 0, "open", {"flowOpen.do", "playOrShare.do", "flowClose.do"}, 0, ""},
        {"pictures open", 1, "open", {"open.do", "playOrShare.do", "close.do"}, 0, ""},
        {"push share", 0, "share", {"flowOpen.do", "playOrShare.do", "flowClose.do"}, 0, ""},
        // A stream that broke at once still shares the window, as the media side counts it.
        {"push broken stream", 0, "broken", {"flowOpen.do", "playOrShare.do"}, 8, "1/3"},
        {"push other state", 0, "state", {"flowOpen.do", "playOrShare.do", "flowClose.do"}, 4, ""},
        {"pictures other state", 1, "state", {"open.do", "playOrShare.do", "close.do"}, 4, ""},
    };
    const std::string failAnnounce = "no announcement";
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string fail = row.failAt;
        // A document of its own each time: a document opened once is kept on disk and opens without the platform.
        const std::string id = "d" + std::to_string(++n);
        server.ClearRequests();
        PopupTip::ClearShown();
        sdk->ClearCalls();
        BigView()->EnableInput(false);
        Peer::DocShareMode(mgr) = row.mode;
        const char* announce = row.mode == 1 ? kWebFileOpenPath : kFlowOpenPath;
        server.Route("*", announce,
                     fail == "announce" ? sessiontest::Reply("7", Json::Value(Json::objectValue), failAnnounce)
                                        : sessiontest::Reply("0", Json::Value(Json::objectValue)));
        if (fail == "open") {
            Json::Value transcoding;
            transcoding["status"] = 10;
            server.Route("GET", kDetailPath, sessiontest::Reply(0, transcoding));
        }
        sdk->ScriptResult("openWindow", fail == "share" ? -5 : 0);
        sdk->ScriptAnswer("startPushStream", {fail == "broken" ? 8209 : 0, "success", false});
        mgr->Courseware().ShareDoc(id);
        EXPECT_TRUE(Peer::Busy(mgr));
        if (fail == "state") av->SetShareStateForTesting(4);
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return !Peer::Busy(mgr) && Shares().size() >= row.requests.size();
        }));
        Turns();
        // The report goes out beside the document's opening, so it may reach the platform before or after a close.
        std::vector<std::string> requests = Shares();
        std::vector<std::string> expected = row.requests;
        std::sort(requests.begin() + 1, requests.end());
        std::sort(expected.begin() + 1, expected.end());
        EXPECT_EQ(requests, expected);
        EXPECT_EQ(av->GetShareState(true), row.state);
        const bool shared = fail.empty() || fail == "broken";
        EXPECT_EQ(BigView()->IsInputEnabled(), shared);
        EXPECT_EQ(Doc()->IsOpen(), shared || fail == "state");
        if (shared) {
            EXPECT_EQ(Doc()->CurrentDocId(), id);
            EXPECT_EQ(PageTag(), row.tag);
            EXPECT_EQ(Param(server.RequestsTo(announce)[0], "fileId"), id);
            if (row.mode == 0) EXPECT_EQ(Param(server.RequestsTo(kFlowOpenPath)[0], "flowType"), "3");
        }
        // Push streams share the capture window through the media library; pictures need no capture.
        EXPECT_EQ(SdkCount("openWindow"), row.mode == 0 && (shared || fail == "share") ? 1u : 0u);
        sdk->ScriptAnswer("startPushStream", {0, "success", false});
        if (fail == "announce") EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"no announcement"});
        if (fail == "open") EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"此课件正在转码中，请稍后再试!"});
        if (fail == "share" || fail == "state" || fail == "broken") EXPECT_TRUE(Toasts().empty());
        // The next row starts from nothing shared.
        Doc()->Close();
        if (av->GetShareState(true) == 8) {
            Answer closed;
            av->CloseScreenshare(Into(closed));
            ASSERT_TRUE(trdtest::PumpUntil([&] { return closed.calls > 0; }));
        }
        av->SetShareStateForTesting(0);
        ServeDetail(3);
    }
    EXPECT_TRUE(log.Contains("wbss open doc id:d1 code:0")) << log.All();
}

TEST_F(LiveRoomCoursewareTest, ShareDocDoesNothingWhileBusyAndClosesTheCoursewareWindow) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    mgr->Courseware().StartCoursewareDemo(0, nullptr);
    ASSERT_NE(Wnd(), nullptr);
    Peer::Busy(mgr) = true;
    mgr->Courseware().ShareDoc("f1");
    Answer board;
    mgr->Courseware().ShareWhiteBoard(Into(board));
    Turns();
    EXPECT_NE(Wnd(), nullptr);
    EXPECT_EQ(board.calls, 0);
    EXPECT_TRUE(ShareRequests().empty());
    Peer::Busy(mgr) = false;
    server.Route("*", kFlowOpenPath, sessiontest::Reply(7, Json::Value(Json::objectValue), "later"));
    mgr->Courseware().ShareDoc("f1");
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Wnd(), nullptr);
    ASSERT_TRUE(Idle());
}

TEST_F(LiveRoomCoursewareTest, ShareWhiteBoardSharesTheBoardAndClosesItsFlowOnEveryLaterFailure) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    const struct {
        const char* name;
        int mode;
        const char* failAt;  // "", "announce", "open", "share"
        std::vector<std::string> requests;
        int state;
        int code;
    } rows[] = {
        {"board", 0, "", {"flowOpen.do"}, 16, 1},
        {"board after picture sharing", 1, "", {"flowOpen.do"}, 16, 1},
        {"announce", 0, "announce", {"flowOpen.do"}, 0, 7},
        {"open", 0, "open", {"flowOpen.do", "flowClose.do"}, 0, 0},
        {"share", 0, "share", {"flowOpen.do", "flowClose.do"}, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string fail = row.failAt;
        server.ClearRequests();
        PopupTip::ClearShown();
        sdk->ClearCalls();
        BigView()->EnableInput(false);
        Peer::DocShareMode(mgr) = row.mode;
        server.Route("*", kFlowOpenPath,
                     fail == "announce" ? sessiontest::Reply("7", Json::Value(Json::objectValue), "no flow")
                                        : sessiontest::Reply("0", Json::Value(Json::objectValue)));
        // The board opens only in a started library.
        if (fail == "open") {
            CoursewareService()->Uninit(nullptr);
        } else if (!CoursewareService()->IsInitialized()) {
            ASSERT_NO_FATAL_FAILURE(ServeOwnList({}));
        }
        sdk->ScriptResult("openWindow", fail == "share" ? -5 : 0);
        Answer done;
        mgr->Courseware().ShareWhiteBoard(Into(done));
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            toolkit::test::RunUntilIdle();
            return done.calls > 0 && !Peer::Busy(mgr) && Shares().size() >= row.requests.size();
        }));
        Turns();
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.code, row.code);
        EXPECT_EQ(Shares(), row.requests);
        EXPECT_EQ(Requested(kFlowOpenPath), std::vector<std::string>{"|5"});
        EXPECT_EQ(av->GetShareState(true), row.state);
        EXPECT_EQ(BigView()->IsInputEnabled(), fail.empty());
        EXPECT_EQ(Doc()->IsOpen(), fail.empty());
        if (fail.empty()) EXPECT_EQ(PageTag(), "1/1");
        if (fail == "announce") EXPECT_EQ(done.text, "no flow");
        if (fail == "announce") EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"no flow"});
        if (fail == "open") EXPECT_EQ(Toasts().size(), 1u);
        if (fail == "open") EXPECT_TRUE(log.Contains("wbss OpenBoard code:1")) << log.All();
        EXPECT_EQ(SdkCount("openWindow"), fail.empty() || fail == "share" ? 1u : 0u);
        Doc()->Close();
        if (av->GetShareState(true) == 16) {
            Answer closed;
            av->CloseScreenshare(Into(closed));
            ASSERT_TRUE(trdtest::PumpUntil([&] { return closed.calls > 0; }));
        }
        av->SetShareStateForTesting(0);
    }
}

// ---- Page turns ----

TEST_F(LiveRoomCoursewareTest, PagesTurnLocallyOrThroughThePlatformWhichMayRefuse) {
    ASSERT_NO_FATAL_FAILURE(ServeOwnList({{"f1", "lesson"}}));
    ASSERT_NO_FATAL_FAILURE(ServeDetail(3));
    auto opened = std::make_shared<std::atomic<int>>(-1000);
    Doc()->OpenDocById("f1", true, [opened](int code, std::string) { *opened = code; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return *opened != -1000; }));
    ASSERT_EQ(*opened, 0);
    ASSERT_EQ(Doc()->PageCount(), 3);

    // A viewer turns locally; the presented page stays the room's.
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    chat->GetCurRoom()->filePageNo = 1;
    Peer::DocShareMode(mgr) = 1;
    Answer next;
    mgr->Courseware().DocNextPage(Into(next));
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(Doc()->CurrentIndex(), 1);
    EXPECT_EQ(PageTag(), "2/3");
    EXPECT_TRUE(server.RequestsTo(kPageUpPath).empty());

    // The presenter in picture sharing: the platform takes the page first.
    ASSERT_NE(Room(), nullptr);
    av->SetShareStateForTesting(8);
    Answer up;
    mgr->Courseware().DocNextPage(Into(up));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return up.calls > 0; }));
    EXPECT_EQ(up.code, 0);
    EXPECT_EQ(Doc()->CurrentIndex(), 2);
    EXPECT_EQ(PageTag(), "3/3 当前演示");
    EXPECT_EQ(Requested(kPageUpPath), std::vector<std::string>{"f1|3"});

    // Refused: the page stays, the text is toasted and the answer is 1.
    server.Route("*", kPageUpPath, sessiontest::Reply("7002", Json::Value(Json::objectValue), "not now"));
    Answer refused;
    mgr->Courseware().DocPrevPage(Into(refused));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return refused.calls > 0; }));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.text, "");
    EXPECT_EQ(Doc()->CurrentIndex(), 2);
    EXPECT_EQ(Requested(kPageUpPath).back(), "f1|2");
    EXPECT_EQ(Toasts(), std::vector<std::wstring>{L"not now"});

    // Push streams and the board turn locally; no share in picture mode turns nothing.
    const size_t pageUps = server.RequestsTo(kPageUpPath).size();
    Peer::DocShareMode(mgr) = 0;
    Answer local;
    mgr->Courseware().DocPrevPage(Into(local));
    EXPECT_EQ(Doc()->CurrentIndex(), 1);
    Peer::DocShareMode(mgr) = 1;
    av->SetShareStateForTesting(0);
    Answer none;
    mgr->Courseware().DocPrevPage(Into(none));
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(Doc()->CurrentIndex(), 1);
    EXPECT_EQ(server.RequestsTo(kPageUpPath).size(), pageUps);
    LeaveParsedRoom();
    Answer noRoom;
    mgr->Courseware().DocNextPage(Into(noRoom));
    EXPECT_EQ(noRoom.code, 0);
    EXPECT_EQ(Doc()->CurrentIndex(), 1);
}

// ---- The room's web-file notices ----

TEST_F(LiveRoomCoursewareTest, APageNoticeOpensThePresentersDocumentUnlessItNamesTheUser) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    ASSERT_NO_FATAL_FAILURE(ServeOwnList({}));
    ASSERT_NO_FATAL_FAILURE(ServeDetail(3));
    mgr->Courseware().StartCoursewareDemo(0, nullptr);
    ASSERT_NE(Wnd(), nullptr);

    // The user's own page and a member's notice change nothing.
    Notice("6000", PageParam("u1", "d1", 2));
    Notice("6000", PageParam("a1", "d1", 2), "biz_v9");
    Turns();
    EXPECT_TRUE(server.RequestsTo(kDetailPath).empty());
    EXPECT_EQ(Peer::DocShareMode(mgr), 0);
    EXPECT_NE(Wnd(), nullptr);

    Notice("6000", PageParam("a1", "d1", 2));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return av->GetShareState(true) == 8 && BigView()->IsInputEnabled();
    }));
    EXPECT_EQ(Peer::DocShareMode(mgr), 1);
    EXPECT_EQ(Wnd(), nullptr);
    EXPECT_EQ(Doc()->CurrentDocId(), "d1");
    EXPECT_EQ(Doc()->CurrentIndex(), 1);
    EXPECT_EQ(PageTag(), "2/3 当前演示");
    EXPECT_EQ(SdkCount("openWindow"), 0u) << "pictures need no capture";

    // The next page of the same document: shown at once.
    Notice("6000", PageParam("a1", "d1", 3));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Doc()->CurrentIndex() == 2; }));
    EXPECT_EQ(PageTag(), "3/3 当前演示");
}

TEST_F(LiveRoomCoursewareTest, ACloseNoticeClosesOnlyTheShownDocument) {
    ASSERT_NO_FATAL_FAILURE(RoomWithAv());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    ASSERT_NO_FATAL_FAILURE(ServeOwnList({}));
    ASSERT_NO_FATAL_FAILURE(ServeDetail(2));
    Notice("6000", PageParam("a1", "d1", 1));
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return av->GetShareState(true) == 8 && BigView()->IsInputEnabled();
    }));
    Json::Value other;
    other["sender"] = "a1";
    other["fileId"] = "d2";
    Notice("6001", other);
    Turns();
    EXPECT_EQ(av->GetShareState(true), 8);
    EXPECT_TRUE(Doc()->IsOpen());

    Json::Value shown;
    shown["sender"] = "a1";
    shown["fileId"] = "d1";
    Notice("6001", shown, "biz_v9");  // not from the staff or the platform
    Turns();
    EXPECT_EQ(av->GetShareState(true), 8);
    Notice("6001", shown);
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        toolkit::test::RunUntilIdle();
        return av->GetShareState(true) == 0 && !Doc()->IsOpen();
    }));
    EXPECT_FALSE(BigView()->IsInputEnabled());

    // Any other share stays whatever document the notice names.
    av->SetShareStateForTesting(4);
    Notice("6001", shown);
    Turns();
    EXPECT_EQ(av->GetShareState(true), 4);
    av->SetShareStateForTesting(0);
}

}  // namespace
