// The school and agreement pages and the full-screen viewer over the live-room fixture: the address each page's web
// window is handed on each environment's web host, the escaped employee id, an environment without a web host, one
// window per page; the viewer opened without a room, without a presenter and with one, its caption, and the shared
// page drawn again once it closes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Org/Employee.h"
#include "Service/Org/IOrg.h"
#include "UI/BitmapWnd.h"
#include "UI/FullScreenViewerWnd.h"
#include "UI/MainWnd.h"
#include "UI/QueMainWnd.h"
#include "src/LogCapture.h"
#include "src/Manager/MainWndOf.h"
#include "support/LiveRoomFixture.h"
#include "whiteboard/IDoc.h"
#include "win/WindowState.h"

namespace {

// Opens pages and the viewer through the controller's entry object and checks the outcome from
// outside: page addresses are read back from captured log lines, windows are looked up in the
// window manager. What a page opens on is set beforehand in the global config store and the org
// service; what the viewer shows is set in the chat service's two seat lists. Windows stay open
// from one step to the next, so a step that must start with none closes them and drains the task
// queue first, and TearDown does the same before the fixture goes.
constexpr const char* kPageLine = "questionnaire page: ";

class LiveRoomPagesTest : public liveroomtest::LiveRoomFixture {
protected:
    ConfigStore* Global() { return Get<IConfig>()->GlobalStore(); }
    // Makes an employee of id `id` current (none for null).
    void SetEmployee(const char* id) {
        if (!id) {
            org->SetCurEmployee(nullptr);
            return;
        }
        auto* employee = new Employee;
        employee->empId = id;
        org->AddEmployee(employee);
        org->SetCurEmployee(employee);
        // Gives up the reference held by the test once the org service has the employee; the
        // pointer is not to be used after this.
        employee->Release();
    }
    // The web window named `name`, or null.
    QueMainWnd* PageWnd(const std::string& name) {
        // Page windows form one group under the window type's key and are told apart by name
        // inside it. The group itself can be missing, which gives null just like an unknown name.
        WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<QueMainWnd>());
        return group ? dynamic_cast<QueMainWnd*>(group->Find(name)) : nullptr;
    }
    size_t PageWndCount() {
        WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<QueMainWnd>());
        return group ? group->Windows().size() : 0;
    }
    // The addresses the page windows were handed since `log` started.
    static std::vector<std::string> Addresses(const LogCapture& log) {
        // Keeps what follows the marker, whatever stands before it: the marker has 20 characters,
        // so one found at position 30 yields the text from position 50 on. Lines without it are
        // skipped, so an empty result means that no address was logged, and repeated hand-overs
        // appear once per line, in order.
        std::vector<std::string> urls;
        for (const std::string& line : log.Lines()) {
            const size_t at = line.find(kPageLine);
            if (at != std::string::npos) urls.push_back(line.substr(at + std::string(kPageLine).size()));
        }
        return urls;
    }
    void CloseAll() {
        if (WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<QueMainWnd>())) {
            // The pointers are copied before the first Close, because closing a window can change
            // the map that the loop would otherwise be walking.
            std::vector<IWnd*> open;
            for (const auto& [name, wnd] : group->Windows()) open.push_back(wnd);
            for (IWnd* wnd : open) wnd->Close();
        }
        toolkit::test::RunUntilIdle();
    }
    // Windows close and their posted tasks run before the fixture's own TearDown, as both steps
    // still need the window manager the fixture provides.
    void TearDown() override {
        CloseAll();
        if (auto* full = IWndManager::Find<FullScreenViewerWnd>(Get<IWndManager>())) full->Close();
        toolkit::test::RunUntilIdle();
        LiveRoomFixture::TearDown();
    }
    // A lookup that does not create the window, so null can stand for "not open". Call it again
    // after a close: an earlier pointer is stale by then.
    FullScreenViewerWnd* Viewer() { return IWndManager::Find<FullScreenViewerWnd>(Get<IWndManager>()); }
};

TEST_F(LiveRoomPagesTest, EachPageOpensOnTheEnvironmentsWebHostInItsNamedWindow) {
    // A failed ASSERT inside a helper only returns from that helper; the wrapper makes the test
    // stop here as well.
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    // The default hosts.
    for (const auto& [env, base] :
         std::vector<std::pair<std::string, std::string>>{{"", "https://web.quibra.com"},
                                                          {"stg1", "https://web-stg1.quibra.com:34816"},
                                                          {"stg5", "https://web-stg5.quibra.com:4819"}}) {
        Global()->SetString("server.quibra.env", env);
        // A new capture per round, so the comparison sees this round's address alone. It compares
        // the whole list, which also catches an address handed over twice.
        LogCapture log;
        mgr->Entry().OpenLiveProtoPage();
        EXPECT_EQ(Addresses(log), std::vector<std::string>{base + "/app/static/index.html"}) << log.All();
        CloseAll();
    }
    // These keys replace the host name and nothing else: the port still comes from the
    // environment, so "stg1.example" ends up with 34816 and "stg5.example" with 4819, while the
    // empty environment has no port.
    Global()->SetString("server.quibra.web.host", "www.example");
    Global()->SetString("server.quibra.web.stg1Host", "stg1.example");
    Global()->SetString("server.quibra.web.stg5Host", "stg5.example");
    // Matters to the school page alone, whose address ends in the id; the two agreement pages have
    // no query.
    SetEmployee("4711");
    struct Case {
        std::string env, scheme, window, url;
        // A member pointer lets one loop drive all three entries, so a row names both the call to
        // make and the window expected from it.
        void (IRoomEntry::*open)();
    };
    const Case cases[] = {
        {"", "", "schoolProto", "https://www.example/app/static/xuetang.html?umId=4711",
         &IRoomEntry::OpenSchoolProtoPage},
        {"", "", "tesseraProto", "https://www.example/app/static/userRules.html", &IRoomEntry::OpenTesseraProtoPage},
        {"", "", "liveProto", "https://www.example/app/static/index.html", &IRoomEntry::OpenLiveProtoPage},
        {"stg1", "", "schoolProto", "https://stg1.example:34816/app/static/xuetang.html?umId=4711",
         &IRoomEntry::OpenSchoolProtoPage},
        {"stg1", "", "tesseraProto", "https://stg1.example:34816/app/static/userRules.html",
         &IRoomEntry::OpenTesseraProtoPage},
        {"stg1", "", "liveProto", "https://stg1.example:34816/app/static/index.html", &IRoomEntry::OpenLiveProtoPage},
        {"stg5", "", "schoolProto", "https://stg5.example:4819/app/static/xuetang.html?umId=4711",
         &IRoomEntry::OpenSchoolProtoPage},
        {"stg5", "", "tesseraProto", "https://stg5.example:4819/app/static/userRules.html",
         &IRoomEntry::OpenTesseraProtoPage},
        {"stg5", "", "liveProto", "https://stg5.example:4819/app/static/index.html", &IRoomEntry::OpenLiveProtoPage},
        // A test platform that serves only plain HTTP.
        {"stg5", "http", "liveProto", "http://stg5.example:4819/app/static/index.html", &IRoomEntry::OpenLiveProtoPage},
        {"", "http", "schoolProto", "http://www.example/app/static/xuetang.html?umId=4711",
         &IRoomEntry::OpenSchoolProtoPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env + " " + c.scheme + " " + c.window);
        Global()->SetString("server.quibra.env", c.env);
        // The store keeps its values between rows, so the scheme is written for each of them, an
        // empty cell meaning https. Left out, a row placed after an "http" one would inherit that
        // scheme.
        Global()->SetString("server.quibra.web.scheme", c.scheme.empty() ? "https" : c.scheme);
        LogCapture log;
        (mgr->Entry().*c.open)();
        EXPECT_EQ(Addresses(log), std::vector<std::string>{c.url}) << log.All();
        QueMainWnd* wnd = PageWnd(c.window);
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(wnd->GetId(), c.window);
        EXPECT_TRUE(wnd->IsWindowVisible());
        // Holds because the previous row's window was closed; without that the differently named
        // windows would add up.
        EXPECT_EQ(PageWndCount(), 1u);
        CloseAll();
    }
}

TEST_F(LiveRoomPagesTest, TheSchoolPageCarriesTheEmployeeIdEscaped) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    Global()->SetString("server.quibra.env", "stg1");
    Global()->SetString("server.quibra.web.stg1Host", "stg1.example");
    const std::string base = "https://stg1.example:34816/app/static/xuetang.html?umId=";
    struct Case {
        const char* id;
        std::string query;
    };
    // The id is escaped byte by byte in UTF-8. In the second row the space becomes %20, "&" %26,
    // "=" %3D and "#" %23; left as they are, "&" would begin another parameter and "#" would cut
    // the query off. In the third row each character takes three bytes, hence six escapes. Without
    // an employee the parameter stays, with an empty value.
    const Case cases[] = {
        {"20231234", "20231234"},
        {"E 7&x=1#top", "E%207%26x%3D1%23top"},
        {"张三", "%E5%BC%A0%E4%B8%89"},
        {nullptr, ""},  // no current employee
    };
    for (const Case& c : cases) {
        SetEmployee(c.id);
        LogCapture log;
        mgr->Entry().OpenSchoolProtoPage();
        EXPECT_EQ(Addresses(log), std::vector<std::string>{base + c.query}) << log.All();
    }
    // No window was closed between the rows, so four openings have shared one.
    EXPECT_EQ(PageWndCount(), 1u);
}

TEST_F(LiveRoomPagesTest, AnEnvironmentWithoutAWebHostOpensTheWindowWithoutAPage) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    // Names must match exactly, case included: "STG1" is not taken for "stg1", and an unknown name
    // does not fall back to the default host. The window is still created, but stays hidden.
    for (const char* env : {"stg2", "STG1", "prod"}) {
        SCOPED_TRACE(env);
        Global()->SetString("server.quibra.env", env);
        LogCapture log;
        mgr->Entry().OpenTesseraProtoPage();
        EXPECT_TRUE(Addresses(log).empty()) << log.All();
        QueMainWnd* wnd = PageWnd("tesseraProto");
        ASSERT_NE(wnd, nullptr);
        EXPECT_FALSE(wnd->IsWindowVisible());
        EXPECT_TRUE(log.Contains("page window tesseraProto opened without a page")) << log.All();
        CloseAll();
    }
}

TEST_F(LiveRoomPagesTest, OpeningAPageAgainReusesItsWindowAndEachPageHasItsOwn) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    Global()->SetString("server.quibra.env", "stg5");
    Global()->SetString("server.quibra.web.stg5Host", "stg5.example");
    LogCapture log;
    mgr->Entry().OpenLiveProtoPage();
    // Nothing closes this window during the test, so comparing later lookups with the pointer is a
    // valid check for the same object.
    QueMainWnd* first = PageWnd("liveProto");
    ASSERT_NE(first, nullptr);
    mgr->Entry().OpenLiveProtoPage();
    EXPECT_EQ(PageWnd("liveProto"), first);
    EXPECT_EQ(PageWndCount(), 1u);
    // Reuse does not skip the page: the second opening hands the address to the existing window
    // again, so two addresses belong to one window.
    EXPECT_EQ(Addresses(log).size(), 2u);
    mgr->Entry().OpenTesseraProtoPage();
    mgr->Entry().OpenSchoolProtoPage();
    EXPECT_EQ(PageWndCount(), 3u);
    EXPECT_NE(PageWnd("tesseraProto"), first);
    EXPECT_NE(PageWnd("schoolProto"), nullptr);
}

TEST_F(LiveRoomPagesTest, TheViewerOpensOnlyInARoom) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    // The test has entered no room, so the call must return without creating the window.
    mgr->Entry().OpenFullScreenViewer();
    EXPECT_EQ(Viewer(), nullptr);
}

TEST_F(LiveRoomPagesTest, WithoutAPresenterTheViewerClearsTheMainWindowsViews) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* main = MainOf(mgr);
    ASSERT_NE(main, nullptr);
    ChatRoomDetail* room = EnterSeatRoom("", "3");
    ASSERT_NE(room, nullptr);
    // The whole case rests on an empty presenter id, so it is checked before anything is built on
    // it.
    ASSERT_TRUE(room->liveAnchor.userId.empty());
    room->appCaption = "趣学堂";
    // The presenter's list still names seats from before: they go too.
    IChatRoom::VideoSeqs& seats = *chat->GetVideoSeqs(true);
    seats = {{1, AV_DEV_REMOTE_CAMERA, 1, "a1", false},
             {2, AV_DEV_REMOTE_CAMERA, 1, "v1", false},
             {3, AV_DEV_REMOTE_CAMERA, 1, "v2", false}};
    // Draws the three seats first so that the small list is visible. Otherwise the later check
    // that it is hidden would pass even if opening the viewer cleared nothing.
    main->UpdateVideoViews(seats);
    toolkit::SWindow* smallList = main->FindChildByName("small_view_list");
    ASSERT_NE(smallList, nullptr);
    ASSERT_TRUE(smallList->IsVisible());

    mgr->Entry().OpenFullScreenViewer();
    FullScreenViewerWnd* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->IsWindowVisible());
    EXPECT_FALSE(smallList->IsVisible());
    // The caption: the room's application name, then its id.
    EXPECT_EQ(viewer->FindChildByName("txt_app_name")->GetWindowText(), L"趣学堂:");
    EXPECT_EQ(viewer->FindChildByName("txt_room_id")->GetWindowText(), L"R1");
}

TEST_F(LiveRoomPagesTest, WithAPresenterTheMainWindowAndTheViewerTakeTheLocalSeatsElseThePresenters) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    mgr->ShowMainWnd();
    MainWnd* main = MainOf(mgr);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    toolkit::SWindow* smallList = main->FindChildByName("small_view_list");
    toolkit::SWindow* second = main->FindChildByName("second_view");
    ASSERT_NE(smallList, nullptr);
    ASSERT_NE(second, nullptr);
    // The presenter's list: three seats, the third hidden.
    *chat->GetVideoSeqs(true) = {{1, AV_DEV_REMOTE_CAMERA, 1, "a1", false},
                                 {2, AV_DEV_REMOTE_CAMERA, 1, "v1", false},
                                 {3, AV_DEV_REMOTE_CAMERA, 1, "v2", true}};
    // The local list is consulted first; it has to be empty for the presenter's list to be used.
    chat->GetVideoSeqs(false)->clear();
    mgr->Entry().OpenFullScreenViewer();
    FullScreenViewerWnd* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    // The layout follows the seats that show, not the length of the list: three entries with one
    // hidden count as two, which selects the second view. Further down four visible seats select
    // the small list instead.
    EXPECT_TRUE(second->IsVisible());  // two seats show
    EXPECT_TRUE(viewer->GetView(2)->IsVisible(true));
    EXPECT_FALSE(viewer->GetView(3)->IsVisible(true));  // seat 3 is hidden
    // Closed and drained so that the next opening builds its views from the local list rather than
    // finding this window.
    viewer->Close();
    toolkit::test::RunUntilIdle();

    // A local list comes first.
    *chat->GetVideoSeqs(false) = {{1, AV_DEV_REMOTE_CAMERA, 1, "a1", false},
                                  {2, AV_DEV_REMOTE_CAMERA, 1, "v1", false},
                                  {3, AV_DEV_REMOTE_CAMERA, 1, "v2", false},
                                  {4, AV_DEV_REMOTE_CAMERA, 1, "v3", false}};
    mgr->Entry().OpenFullScreenViewer();
    // Looked up again, since the earlier pointer belongs to the closed window.
    viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(smallList->IsVisible());
    EXPECT_FALSE(second->IsVisible());
    for (int view = 2; view <= 4; ++view) EXPECT_TRUE(viewer->GetView(view)->IsVisible(true)) << view;
    // Opening it again keeps the one window.
    mgr->Entry().OpenFullScreenViewer();
    EXPECT_EQ(Viewer(), viewer);
}

TEST_F(LiveRoomPagesTest, ClosingTheViewerDrawsTheSharedPageAgainOnce) {
    ASSERT_NO_FATAL_FAILURE(LoadUi());
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    RouteCourseware({});
    ASSERT_EQ(InitCourseware(), 0);
    VKLiveWbss::IDoc* doc = VKLiveWbss::IDoc::GetInstance();
    ASSERT_TRUE(doc->SetViewSize(320, 240));
    // -1 means that the callback has not run yet; the wait ends on any other value, and the check
    // after it tells success from failure.
    std::atomic<int> opened{-1};
    doc->OpenBoard([&](int code, std::string) { opened = code; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return opened != -1; }));
    ASSERT_EQ(opened, 0);
    // Pages drawn from now on, by size.
    static std::atomic<int> pages{0};
    // Static, because the frame callback is a plain function pointer and its lambda can capture
    // nothing. Statics outlive the test body, so the count is set back before use when the test is
    // repeated in one process.
    static std::atomic<int> lastWidth{0};
    pages = 0;
    auto count = [](int width, int, void*) {
        lastWidth = width;
        ++pages;
    };
    doc->AddFrameCallback(count);

    mgr->Entry().OpenFullScreenViewer();
    // Opened twice on purpose: if the second call hooked the close again, closing would draw two
    // pages instead of one.
    mgr->Entry().OpenFullScreenViewer();
    FullScreenViewerWnd* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    // Lets draws caused by the opening finish, so that they fall into the count taken before the
    // close and not into the difference.
    toolkit::test::RunUntilIdle();
    // Opening may lay the views out anew (the board follows the big view's size); closing renders once more.
    const int beforeClose = pages;
    viewer->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Viewer(), nullptr);
    EXPECT_EQ(pages, beforeClose + 1);
    // The page drawn on closing has the width given to SetViewSize above.
    EXPECT_EQ(lastWidth, 320);
    doc->RemoveFrameCallback(count);
    doc->Close();
}

}  // namespace
