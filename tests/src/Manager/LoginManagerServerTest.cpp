// The login manager over the real session, organisation, application, HTTP, timer and update modules against the
// loopback platform: account logins with their app choice, the forced update, the bankruptcy rule, data
// preparation, the remembered account and password, failures and cancelling, the token login and the re-login
// after a kick-out. Message boxes are answered from inside their own modal loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Manager/AutoUpdateManager.h"
#include "Manager/LiveRoomManager.h"
#include "Manager/LoginManager.h"
#include "Manager/WndManager.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Org/Employee.h"
#include "Service/UserSession/DomainInfo.h"
#include "UI/Login/LoadingLoginSecretWnd.h"
#include "UI/Login/LoginWnd.h"
#include "UI/Login/LogingWnd.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/SoUILoader.h"
#include "Util/AES.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"
#include "src/Service/Doubles/FakeAVService.h"
#include "src/Service/UserSession/SessionServerFixture.h"
#include "src/UI/BoxAnswerer.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/IIdleHandler.h"
#include "toolkit/SComponents.h"
#include "toolkit/SListView.h"
#include "toolkit/TestDriver.h"
#include "win/ShellExecute.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace sessiontest {
namespace {

constexpr const char* kVersionPath = "/learn/app/clientapi/live/queryPcverByMaxVerno.do";
constexpr const char* kQuitLine = "app quit shutdown:0";

class LoginManagerServerTest : public SessionServerTest {
protected:
    void SetUp() override {
        SessionServerTest::SetUp();
        toolkit::test::RunUntilIdle();
        win::test::SetCommandLineArgs({"/opt/vklive/vklive"});
        AddRow<WndManager>();
        AddRow<FakeAVService>();
        AddRow<LiveRoomManager>();
        AddRow<ChatRoomService>();
        AddRow<AutoUpdateManager>();
        AddRow<LoginManager>();
        win::test::ResetShellExecute();
    }
    void TearDown() override {
        server.ReleaseStalls();
        toolkit::test::RunUntilIdle();
        // The program closes its windows before it frees the modules.
        if (MainWnd* main = MainWnd::Instance()) main->Close();
        if (IApp* app = Get<IApp>()) app->RemoveIdle(&boxes);
        SessionServerTest::TearDown();
        if (oldTmpDir.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", oldTmpDir.c_str(), 1);
        }
        loader.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }

    // Loads everything over an app.config with `extra` lines and the program's windows.
    void StartAll(const std::string& extra = "") {
        // The installer goes to the temporary folder: one of this test's own.
        std::filesystem::create_directories(tmp.Path() + "/tmp");
        if (const char* old = getenv("TMPDIR")) oldTmpDir = old;
        setenv("TMPDIR", (tmp.Path() + "/tmp").c_str(), 1);
        Start("http.caFile=" + vktest::PlatformServer::CaFile() + "\nupdate.hosts=127.0.0.1\n" + extra);
        loader.Load();
        loader.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader.LoadApp(nullptr));
        Get<IApp>()->AddIdle(&boxes);
    }

    static Json::Value App(const std::string& id, const std::string& name, bool plugin = false) {
        Json::Value app;
        app["appId"] = id;
        app["appName"] = name;
        app["isPlugin"] = plugin ? "1" : "0";
        return app;
    }
    void RouteApps(const std::vector<Json::Value>& apps) {
        Json::Value body;
        body["userAppArr"] = Json::Value(Json::arrayValue);
        for (const auto& app : apps) body["userAppArr"].append(app);
        server.Route("POST", kAppsPath, Reply("0", body));
        server.Route("POST", kAppsCodePath, Reply("0", body));
    }
    void RouteVersion(const std::string& version, const std::string& url = "") {
        Json::Value body;
        body["verNo"] = version;
        body["verCaption"] = "更快更稳";
        body["downUrl"] = url;
        server.Route("POST", kVersionPath, Reply("0", body));
    }
    void RouteChecks(bool bankrupt, bool anchor) {
        server.Route("GET", kBankruptPath, Reply("0", Member("isBankrupt", bankrupt ? "1" : "0")));
        server.Route("GET", kAnchorPath, Reply("0", Member("isAnchor", anchor ? "1" : "0")));
    }
    void RoutePreparation() {
        Json::Value person;
        person["userName"] = "Alice";
        server.Route("POST", kPersonPath, Reply("0", person));
        Json::Value bound;
        Json::Value employee;
        employee["empId"] = "EMP7";
        employee["empName"] = "Alice W";
        employee["enterpriseId"] = "E1";
        employee["enterpriseName"] = "Enterprise One";
        employee["isCurrentActive"] = "1";
        bound["userArr"].append(employee);
        server.Route("POST", kBoundPath, Reply("0", bound));
    }
    // The whole account road with one app, an older version on the server and a solvent platform.
    void RouteRoad() {
        RouteApps({App("A1", "One", true)});
        RoutePasswordLogin();
        RouteVersion("0.0.0.1");
        RouteChecks(false, false);
        RoutePreparation();
    }

    LoginManager* Mgr() { return static_cast<LoginManager*>(Get<ILoginManager>()); }
    ChatRoomService* Chat() { return ChatRoomService::Create(); }
    FakeAVService* Av() { return FakeAVService::Create(); }
    ConfigStore* Global() { return Get<IConfig>()->GlobalStore(); }
    LoginWnd* Window() {
        const WndEntry* e = Get<IWndManager>()->FindWnd(IWndManager::KeyOf<LoginWnd>());
        return e ? dynamic_cast<LoginWnd*>(e->wnd) : nullptr;
    }
    LogingWnd* Progress(const std::string& account = "alice") {
        WndGroup* group = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<LogingWnd>());
        return group ? dynamic_cast<LogingWnd*>(group->Find(account)) : nullptr;
    }
    bool SecretBoxOpen() { return Get<IWndManager>()->FindWnd(IWndManager::KeyOf<LoadingLoginSecretWnd>()); }
    toolkit::SWindow* Ctl(const char* name) { return Window() ? toolkit::test::Find(Window(), name) : nullptr; }
    // Pumps (letting the library double answer) until `pred` holds.
    template <class Pred>
    bool Until(Pred pred) {
        return trdtest::PumpUntil([&] {
            sdk->WaitIdle();
            return pred();
        });
    }
    // The controller's main-window openings so far: each loads the first page of the live list.
    int MainWndShown() const { return static_cast<int>(log.Count("ShowLiveList page:1 size:1000")); }
    bool LoggedInToTheList(int lists = 1) {
        return Until([&] { return MainWndShown() == lists; }) && MainWnd::Instance() &&
               win::IsWindowVisible(MainWnd::Instance()->GetHwnd());
    }
    // The controller's live-room openings so far, as "room,main window ready,quit on failure" (the pass code is
    // never logged).
    std::vector<std::string> RoomOpenings() const {
        const std::string room = "OpenLiveRoom room:";
        std::vector<std::string> openings;
        for (const std::string& line : log.Lines()) {
            const size_t at = line.find(room);
            if (at == std::string::npos) continue;
            std::istringstream fields(line.substr(at + room.size()));
            std::string id, shown, quit;
            fields >> id >> shown >> quit;
            openings.push_back(id + "," + shown.substr(shown.find(':') + 1) + "," + quit.substr(quit.find(':') + 1));
        }
        return openings;
    }
    // Kicked out elsewhere: the session's event, as the controller raises it once it has dealt with a forced
    // offline.
    void RaiseKickOut() { session->KickOutEvent.Fire(); }
    // Shows the window, ticks the remember box and logs in as alice through the manager.
    void AccountLogin(bool remember = true, bool password = true, const std::string& secret = "Secret1") {
        Mgr()->ShowLoginWnd();
        ASSERT_NE(Window(), nullptr);
        Ctl("btn.chk.rcdpsw")->SetCheck(remember);
        Mgr()->Login(password ? "alice" : "13800000000", secret, password);
    }
    std::wstring BoxTexts() const {
        std::wstring all;
        for (const auto& b : boxes.shown) all += b.content + L"|";
        return all;
    }

    SoUILoader loader;
    BoxAnswerer boxes;
    std::string oldTmpDir;
    LogCapture log;
};

TEST_F(LoginManagerServerTest, OneAppLogsInWithoutAChoiceWritesTheLoginKeysAndOpensTheList) {
    // The map service's stand-in is the server's HTTPS listener.
    StartAll("location.mapHost=127.0.0.1:" + std::to_string(server.HttpsPort()) + "\n");
    RouteRoad();
    Json::Value ip;
    ip["status"] = "1";
    ip["province"] = "北京市";
    ip["city"] = "北京市";
    ip["adcode"] = "110105";
    server.Route("GET", "/v3/ip", vktest::ServerReply::Json(ip));
    AccountLogin();
    ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
    toolkit::test::RunUntilIdle();

    EXPECT_EQ(session->GetUserInfo().appId, "A1");
    EXPECT_TRUE(session->GetUserInfo().companyLimit) << "the app's plugin flag limits the company";
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_TRUE(boxes.shown.empty()) << BoxTexts();
    EXPECT_FALSE(Mgr()->IsRunning());
    // The region is looked up once after the login, over verified TLS, unsigned and without the session.
    ASSERT_TRUE(Until([&] { return ChatRoomServiceTestPeer::Region(Chat()).district == "110105"; }));
    const auto lookups = server.RequestsTo("/v3/ip");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_TRUE(lookups[0].tls);
    EXPECT_EQ(lookups[0].Query("key"), "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    EXPECT_FALSE(lookups[0].HasQuery("sid"));
    EXPECT_FALSE(lookups[0].HasHeader("headerMap"));
    EXPECT_EQ(ChatRoomServiceTestPeer::Region(Chat()).city, "110105");
    EXPECT_TRUE(RoomOpenings().empty());
    EXPECT_EQ(Av()->stopCalls, 1);
    EXPECT_EQ(Av()->startCalls, 1);
    EXPECT_TRUE(log.Contains("begin prepare data"));
    EXPECT_TRUE(log.Contains("end prepare data"));
    EXPECT_TRUE(log.Contains("on success"));

    EXPECT_EQ(Global()->Find("login.curAccount", ""), session->GetUserInfo().account);
    EXPECT_EQ(Global()->Find("login.name", ""), "Alice");
    EXPECT_EQ(Global()->Find("login.id", ""), "EMP7");
    EXPECT_EQ(Global()->Find("login.IsRcdPsw", ""), "1");
    const std::string stored = Global()->Find("login.curPwd", "");
    EXPECT_EQ(stored.size(), 24u);
    EXPECT_EQ(Mgr()->LoadPassword(), "Secret1");
    EXPECT_FALSE(log.Contains(stored)) << "the stored password never reaches the log";
    EXPECT_FALSE(log.Contains("Secret1"));
}

TEST_F(LoginManagerServerTest, SeveralAppsShowTheChoiceAndTheChosenAppLogsIn) {
    StartAll();
    RouteRoad();
    RouteApps({App("A1", "One"), App("A2", "Two")});
    AccountLogin();
    ASSERT_TRUE(Until([&] { return Window()->GetMode() == LoginWnd::kModeIdentity; }));
    EXPECT_TRUE(server.RequestsTo(kLoginPath).empty());
    auto* list = dynamic_cast<toolkit::SListView*>(Ctl("cbv_sel_company"));
    ASSERT_NE(list, nullptr);
    list->SetSel(1, true);
    ASSERT_TRUE(toolkit::test::Click(Ctl("btn_setting_save")));
    ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
    EXPECT_EQ(session->GetUserInfo().appId, "A2");
    EXPECT_FALSE(session->GetUserInfo().companyLimit);
}

TEST_F(LoginManagerServerTest, AnAccountWithoutAppsLogsInWithEmptyAppIdAndName) {
    StartAll();
    RouteRoad();
    RouteApps({});
    AccountLogin();
    ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
    EXPECT_EQ(session->GetUserInfo().appId, "");
    EXPECT_EQ(server.RequestsTo(kLoginPath).at(0).body.find("appId="), std::string::npos);
}

TEST_F(LoginManagerServerTest, ClosingTheAppChoiceQuits) {
    StartAll();
    RouteRoad();
    RouteApps({App("A1", "One"), App("A2", "Two")});
    AccountLogin();
    ASSERT_TRUE(Until([&] { return Window()->GetMode() == LoginWnd::kModeIdentity; }));
    ASSERT_TRUE(toolkit::test::Click(Ctl("btn_close")));
    ASSERT_TRUE(Until([&] { return log.Contains(kQuitLine); }));
    EXPECT_TRUE(server.RequestsTo(kLoginPath).empty());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LoginManagerServerTest, ANewerVersionShowsTheUpdatePageLogsOutAndDownloadsTheInstaller) {
    StartAll();
    RouteRoad();
    const std::string marker = tmp.Path() + "/installed";
    server.Route("GET", "/download/installer.exe",
                 vktest::ServerReply::Bytes("#!/bin/sh\necho ok > '" + marker + "'\n"));
    RouteVersion("99.0.0.0", server.HttpsUrl() + "/download/installer.exe");
    AccountLogin();
    ASSERT_TRUE(Until([&] { return Window() && Window()->GetMode() == LoginWnd::kModeUpdateInfo; }));
    ASSERT_TRUE(Until([&] { return !session->IsLogin() && Progress() == nullptr; }));
    EXPECT_TRUE(win::IsWindowVisible(Window()->GetHwnd()));
    EXPECT_TRUE(Mgr()->IsRunning());
    EXPECT_TRUE(server.RequestsTo(kBankruptPath).empty());
    EXPECT_EQ(Av()->stopCalls, 0);

    // No way past the update: a further login is dropped.
    Mgr()->Login("alice", "Secret1", true);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(server.RequestsTo(kAppsPath).size(), 1u);

    ASSERT_TRUE(toolkit::test::Click(Ctl("btn.update")));
    ASSERT_TRUE(Until([&] { return std::filesystem::exists(marker); }));
    const auto calls = win::test::ShellExecuteCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, Get<IApp>()->GetTempDir() + "quibra/installer.exe");
    EXPECT_TRUE(log.Contains(kQuitLine));
    EXPECT_EQ(MainWndShown(), 0);
}

TEST_F(LoginManagerServerTest, ClosingTheUpdatePageQuitsWithoutADownload) {
    StartAll();
    RouteRoad();
    RouteVersion("99.0.0.0", server.HttpsUrl() + "/download/installer.exe");
    AccountLogin();
    ASSERT_TRUE(
        Until([&] { return Window() && Window()->GetMode() == LoginWnd::kModeUpdateInfo && !session->IsLogin(); }));
    ASSERT_TRUE(toolkit::test::Click(Ctl("btn_close")));
    ASSERT_TRUE(Until([&] { return log.Contains(kQuitLine); }));
    EXPECT_TRUE(server.RequestsTo("/download/installer.exe").empty());
    EXPECT_TRUE(win::test::ShellExecuteCalls().empty());
}

TEST_F(LoginManagerServerTest, OnlyAnchorsGetInWhileThePlatformIsBankrupt) {
    StartAll();
    RouteRoad();
    RouteChecks(true, false);
    AccountLogin();
    ASSERT_TRUE(Until([&] { return log.Contains(kQuitLine); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].content, L"仅支持主播登录");
    EXPECT_EQ(boxes.shown[0].title, L"提示");
    EXPECT_EQ(boxes.shown[0].type, 0u);
    EXPECT_EQ(boxes.shown[0].owner, nullptr);
    EXPECT_EQ(Av()->stopCalls, 0) << "no data is prepared";
    EXPECT_EQ(MainWndShown(), 0);
}

TEST_F(LoginManagerServerTest, AnAnchorGetsInWhileThePlatformIsBankrupt) {
    StartAll();
    RouteRoad();
    RouteChecks(true, true);
    AccountLogin();
    ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
    EXPECT_EQ(server.RequestsTo(kAnchorPath).size(), 1u);
}

TEST_F(LoginManagerServerTest, ALaunchWithRoomAndExtraOpensTheRoomInsteadOfTheList) {
    struct Case {
        const char* token;
        bool room;
    };
    for (const Case& c :
         {Case{"resourceId=R9&extra=X1", true}, Case{"resourceId=R9", false}, Case{"extra=X1", false}}) {
        SCOPED_TRACE(c.token);
        win::test::SetCommandLineArgs(
            {"/opt/vklive/vklive", std::string("vklive://-loginType 0 -token ") + c.token + "/"});
        if (session) {
            // Another launch line: the parser is read when the manager loads.
            Mgr()->UnLoad();
            Mgr()->Load();
            ASSERT_EQ(DoLogout().code, 0);
        } else {
            StartAll();
            RouteRoad();
        }
        const int shown = MainWndShown();
        const size_t opened = RoomOpenings().size();
        AccountLogin();
        ASSERT_TRUE(Until([&] { return MainWndShown() > shown || RoomOpenings().size() > opened; })) << BoxTexts();
        const std::vector<std::string> openings = RoomOpenings();
        if (c.room) {
            // Room "R9" with its extra, the main window not ready, no token launch.
            ASSERT_EQ(openings.size(), opened + 1);
            EXPECT_EQ(openings.back(), "R9,0,0");
            // No room is served: the opening fails with its box and only then returns to the list.
            const size_t boxesBefore = boxes.shown.size();
            ASSERT_TRUE(Until([&] { return boxes.shown.size() > boxesBefore && MainWndShown() == shown + 1; }))
                << BoxTexts();
        } else {
            EXPECT_EQ(openings.size(), opened);
            EXPECT_EQ(MainWndShown(), shown + 1);
        }
    }
}

TEST(LoginResultText, EachCodeHasItsText) {
    struct Case {
        int code;
        const char* text;
        std::wstring shown;
    };
    for (const Case& c :
         {Case{0, "", L"成功"}, Case{1, "x", L"登录失败"}, Case{2, "", L"取消"}, Case{3, "", L"网络错误"},
          Case{4, "账号已停用", L"服务器错误：账号已停用"}, Case{5, "", L"密码错误"}, Case{6, "", L"登录失败"},
          Case{-1, "", L"登录失败"}, Case{1001, "x", L"登录失败"}}) {
        EXPECT_EQ(LoginManager::GetResultText(c.code, c.text), c.shown) << c.code;
    }
}

TEST_F(LoginManagerServerTest, FailuresComeBackOnTheLoginWindowWithTheirText) {
    StartAll();
    RouteRoad();
    Json::Value wrong;
    wrong["bodyCode"] = "4";
    wrong["bodyMsg"] = "密码错误";
    Json::Value refused;
    refused["bodyCode"] = "1";
    refused["bodyMsg"] = "账号已停用";
    struct Case {
        const char* name;
        vktest::ServerReply reply;
        std::wstring text;
        int code;
    };
    Mgr()->ShowLoginWnd();
    for (const Case& c : {Case{"wrong password", Reply("0", wrong), L"密码错误", 5},
                          Case{"refused", Reply("0", refused), L"服务器错误：账号已停用", 4},
                          Case{"network", vktest::ServerReply::Status(500), L"网络错误", 3}}) {
        SCOPED_TRACE(c.name);
        server.Route("POST", kAppsPath, c.reply);
        boxes.shown.clear();
        toolkit::test::Find(Window(), "edit.pwd")->SetWindowText(L"Secret1");
        Mgr()->Login("alice", "Secret1", true);
        ASSERT_TRUE(Until([&] { return !Mgr()->IsRunning(); }));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].content, c.text);
        EXPECT_EQ(boxes.shown[0].title, L"提示");
        EXPECT_EQ(boxes.shown[0].owner, Window()->GetHwnd());
        EXPECT_EQ(Mgr()->LastResultCode(), c.code);
        EXPECT_TRUE(win::IsWindowVisible(Window()->GetHwnd()));
        // After a wrong password the password box comes back empty.
        EXPECT_EQ(toolkit::test::Text(toolkit::test::Find(Window(), "edit.pwd")).empty(), c.code == 5);
    }
    EXPECT_TRUE(server.RequestsTo(kLoginPath).empty());
}

TEST_F(LoginManagerServerTest, ASessionLoginFailureLogsNothingInAndComesBack) {
    StartAll();
    RouteRoad();
    server.Route("POST", kSigPath, vktest::ServerReply::Status(500));  // a later step of the chain fails
    AccountLogin();
    ASSERT_TRUE(Until([&] { return !Mgr()->IsRunning(); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].content, L"网络错误");
    EXPECT_FALSE(session->IsLogin());
    EXPECT_EQ(Progress(), nullptr);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(win::IsWindowVisible(Window()->GetHwnd()));
    EXPECT_EQ(MainWndShown(), 0);
}

TEST_F(LoginManagerServerTest, ACancelledSessionLoginComesBackSilently) {
    StartAll();
    RouteRoad();
    server.Route("POST", kLoginPath, Reply("0", LoginBody("SID-1", "u1")).StalledAfter(0));
    AccountLogin();
    ASSERT_TRUE(Until([&] { return server.StalledCount() == 1; }));
    ASSERT_TRUE(Until([&] { return Progress() != nullptr; }));
    Mgr()->Logout();
    ASSERT_TRUE(Until([&] { return !Mgr()->IsRunning(); }));
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(boxes.shown.empty()) << BoxTexts();
    EXPECT_EQ(Mgr()->LastResultCode(), 2);
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_TRUE(win::IsWindowVisible(Window()->GetHwnd()));

    // The next login runs normally.
    server.Route("POST", kLoginPath, Reply("0", LoginBody("SID-2", "u1")));
    Mgr()->Login("alice", "Secret1", true);
    ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
}

TEST_F(LoginManagerServerTest, ASecondLoginIsDroppedAndTwoLogoutsCancelOnce) {
    StartAll();
    RouteRoad();
    Json::Value apps;
    apps["userAppArr"].append(App("A1", "One"));
    server.Route("POST", kAppsPath, Reply("0", apps).StalledAfter(0));
    Mgr()->Logout();  // nothing runs: nothing happens
    EXPECT_FALSE(Mgr()->IsRunning());
    AccountLogin();
    ASSERT_TRUE(Until([&] { return server.StalledCount() == 1; }));
    Mgr()->Login("bob", "Other1", true);
    EXPECT_TRUE(Mgr()->IsRunning());
    Mgr()->Logout();
    Mgr()->Logout();
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(Mgr()->IsRunning());
    EXPECT_FALSE(Mgr()->IsCancelling());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(log.Count("return to login"), 0u) << "the login ended at once, without a logout";
    // The app list answering late is dropped: no session login follows.
    server.ReleaseStalls();
    for (int i = 0; i < 200; ++i) trdtest::PumpOnce();
    EXPECT_EQ(server.RequestsTo(kAppsPath).size(), 1u);
    EXPECT_TRUE(server.RequestsTo(kLoginPath).empty());
    EXPECT_EQ(Progress(), nullptr);
}

TEST_F(LoginManagerServerTest, ALogoutWhileOnlyTheDevicesAreOutstandingIsNoSuccess) {
    StartAll();
    RouteRoad();
    Av()->holdStart = true;
    AccountLogin();
    ASSERT_TRUE(Until([&] {
        // Both counted steps have answered (the binding's answer names another employee than the login's).
        return Av()->startCalls == 1 && session->GetPersonInfo().userName == "Alice" && session->GetCurEmployee() &&
               session->GetCurEmployee()->empId == "EMP7";
    }));
    for (int i = 0; i < 50; ++i) trdtest::PumpOnce();
    Mgr()->Logout();
    ASSERT_TRUE(Until([&] { return !session->IsLogin(); }));
    EXPECT_TRUE(Mgr()->IsRunning()) << "the login waits for its last step";
    Av()->ReleaseStart();
    ASSERT_TRUE(Until([&] { return !Mgr()->IsRunning(); }));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(MainWndShown(), 0);
    EXPECT_TRUE(boxes.shown.empty()) << BoxTexts();
    EXPECT_EQ(Mgr()->LastResultCode(), 2);
    EXPECT_TRUE(win::IsWindowVisible(Window()->GetHwnd()));
    EXPECT_EQ(Global()->Find("login.curAccount", ""), "");
}

TEST_F(LoginManagerServerTest, PersonOrBindingFailuresStopTheLoginWithTheirCode) {
    StartAll();
    RouteRoad();
    Mgr()->ShowLoginWnd();
    for (const char* failing : {kPersonPath, kBoundPath}) {
        SCOPED_TRACE(failing);
        RoutePreparation();
        server.Route("POST", failing, vktest::ServerReply::Status(500));
        boxes.shown.clear();
        Mgr()->Login("alice", "Secret1", true);
        ASSERT_TRUE(Until([&] { return !Mgr()->IsRunning(); }));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].content, L"网络错误");
        EXPECT_FALSE(session->IsLogin()) << "the session is logged out again";
        EXPECT_TRUE(log.Contains("logout->return to login"));
        EXPECT_EQ(MainWndShown(), 0);
    }
}

TEST_F(LoginManagerServerTest, FailingDevicesDoNotStopTheLogin) {
    StartAll();
    RouteRoad();
    Av()->stopCode = 1;
    AccountLogin();
    ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
    EXPECT_EQ(Av()->startCalls, 0) << "a failed stop completes the step";
    ASSERT_EQ(DoLogout().code, 0);

    Av()->stopCode = 0;
    Av()->startCode = 9;
    AccountLogin();
    ASSERT_TRUE(LoggedInToTheList(2)) << BoxTexts();
    EXPECT_EQ(Av()->startCalls, 1);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LoginManagerServerTest, ChecksThatNeverAnswerEndTheLoginAtTheTimeLimit) {
    StartAll("login.checkTimeoutMs=5000\n");
    RouteRoad();
    server.Route("GET", kBankruptPath, vktest::ServerReply::Status(500));
    AccountLogin();
    ASSERT_TRUE(Until([&] { return !server.RequestsTo(kBankruptPath).empty(); }));
    EXPECT_FALSE(AdvanceUntil([&] { return !Mgr()->IsRunning(); }, 1000, 4));
    clock->Advance(1000);
    ASSERT_TRUE(Until([&] { return !Mgr()->IsRunning(); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].content, L"网络错误");
    EXPECT_FALSE(session->IsLogin());
    // The logout stopped the retries (a retry due with the limit may still have been on its way).
    EXPECT_FALSE(AdvanceUntil([] { return false; }, 1000, 2));
    const size_t asked = server.RequestsTo(kBankruptPath).size();
    EXPECT_FALSE(AdvanceUntil([] { return false; }, 1000, 3));
    EXPECT_EQ(server.RequestsTo(kBankruptPath).size(), asked);
    EXPECT_EQ(Av()->stopCalls, 0);
}

TEST_F(LoginManagerServerTest, ALogoutWhileTheChecksWaitFreesTheNextLogin) {
    StartAll();
    RouteRoad();
    server.Route("GET", kBankruptPath, vktest::ServerReply::Status(500));
    AccountLogin();
    ASSERT_TRUE(Until([&] { return !server.RequestsTo(kBankruptPath).empty(); }));
    Mgr()->Logout();
    EXPECT_FALSE(Mgr()->IsRunning());
    ASSERT_TRUE(Until([&] { return !session->IsLogin(); }));
    EXPECT_TRUE(boxes.shown.empty());

    RouteChecks(false, false);
    Mgr()->Login("alice", "Secret1", true);
    ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
    EXPECT_EQ(MainWndShown(), 1) << "the first login's late answers went nowhere";
}

TEST_F(LoginManagerServerTest, AnSmsCodeLoginNeverRemembersTheCode) {
    StartAll();
    RouteRoad();
    server.Route("POST", kVerCodePath, Reply("0", LoginBody("SID-1", "u1")));
    Mgr()->SavePassword("Earlier1");
    const std::string before = Global()->Find("login.curPwd", "");
    AccountLogin(true, false, "4321");
    ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
    EXPECT_EQ(Global()->Find("login.IsRcdPsw", ""), "1");
    EXPECT_EQ(Global()->Find("login.curPwd", ""), before);
    EXPECT_EQ(Mgr()->LoadPassword(), "Earlier1");
    ASSERT_FALSE(server.RequestsTo(kAppsCodePath).empty());
    ASSERT_EQ(DoLogout().code, 0);

    // With the box clear the remembered password goes.
    AccountLogin(false, false, "4321");
    ASSERT_TRUE(LoggedInToTheList(2)) << BoxTexts();
    EXPECT_EQ(Global()->Find("login.IsRcdPsw", ""), "0");
    EXPECT_EQ(Global()->Find("login.curPwd", "x"), "");
}

TEST_F(LoginManagerServerTest, TheFirstWindowGetsTheRememberedAccountAndPasswordLaterOnesDoNot) {
    StartAll();
    Mgr()->SavePassword("Secret1");
    Global()->SetString("login.curAccount", "alice");
    Global()->SetInt("login.IsRcdPsw", 1);
    Mgr()->ShowLoginWnd();
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("edit.account")), "alice");
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("edit.pwd")), "Secret1");
    EXPECT_TRUE(Ctl("btn.chk.rcdpsw")->IsChecked());
    Ctl("edit.account")->SetWindowText(L"bob");
    Mgr()->ShowLoginWnd();
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("edit.account")), "bob") << "a later call hands over empty texts";
}

TEST_F(LoginManagerServerTest, SavedPasswordsOfEveryLengthComeBackAndLongerOnesAreNotSaved) {
    StartAll();
    for (size_t length : {1u, 10u, 15u, 16u, 48u, 49u, 63u, 64u}) {
        SCOPED_TRACE(length);
        std::string password;
        for (size_t i = 0; i < length; ++i) password += static_cast<char>('a' + i % 26);
        Mgr()->SavePassword(password);
        const std::string stored = Global()->Find("login.curPwd", "");
        EXPECT_EQ(stored.find('\n'), std::string::npos);
        const size_t bytes = (length + 15) / 16 * 16;
        EXPECT_EQ(stored.size(), (bytes + 2) / 3 * 4);  // 24, 44, 64 or 88 characters on one line
        EXPECT_EQ(Mgr()->LoadPassword(), password);
    }
    const std::string kept = Global()->Find("login.curPwd", "");
    Mgr()->SavePassword(std::string(65, 'x'));
    EXPECT_EQ(Global()->Find("login.curPwd", ""), kept);
    Mgr()->SavePassword("");
    EXPECT_EQ(Global()->Find("login.curPwd", ""), kept);
}

TEST_F(LoginManagerServerTest, DamagedStoredPasswordsGiveAnEmptyPasswordAndLogNoValue) {
    StartAll();
    // 80 bytes once decoded: longer than any saved password.
    const std::string oversized(108, 'Q');
    // Outside the alphabet; whole Base64 of 15 bytes, not whole blocks; too long.
    for (const std::string& stored :
         {std::string("@@@@@@@@@@@@@@@@"), std::string("QUJDREVGR0hJSktMTU5P"), oversized}) {
        Global()->SetString("login.curPwd", stored);
        EXPECT_EQ(Mgr()->LoadPassword(), "") << stored;
        EXPECT_FALSE(log.Contains(stored));
    }
    EXPECT_TRUE(log.Contains("remembered password unreadable"));
}

TEST_F(LoginManagerServerTest, ThePasswordKeyComesFromItsSetting) {
    StartAll();
    Mgr()->SavePassword("Secret1");
    const std::string withDefault = Global()->Find("login.curPwd", "");
    EXPECT_EQ(AES::Instance().DecipherFromBase64(withDefault).value_or(""), "Secret1");
    Global()->SetString("login.pwdKey", "000102030405060708090a0b0c0d0e0f");
    Mgr()->SavePassword("Secret1");
    const std::string withOwn = Global()->Find("login.curPwd", "");
    EXPECT_NE(withOwn, withDefault);
    EXPECT_EQ(Mgr()->LoadPassword(), "Secret1");
    EXPECT_NE(AES::Instance().DecipherFromBase64(withOwn).value_or(""), "Secret1");
    Global()->SetString("login.pwdKey", "not a key");
    EXPECT_NE(Mgr()->LoadPassword(), "Secret1") << "a bad setting falls back to the built-in key";
    EXPECT_TRUE(log.Contains("login.pwdKey"));
}

// ---- Token login ----

class TokenLoginTest : public LoginManagerServerTest {
protected:
    void StartWithLaunch(const std::string& token =
                             "pluginId=P1&pluginType=2&emplId=E9&phone=139&time=1700&"
                             "token=TK&resourceId=R1&extra=X1") {
        win::test::SetCommandLineArgs({"/opt/vklive/vklive", "vklive://-loginType 1 -token " + token + "/"});
        StartAll();
        RouteRoad();
        RouteTokenLogin("TOKEN-SID");
    }
};

TEST_F(TokenLoginTest, SuccessOpensTheLaunchRoomAndClosesTheWaitingBoxAtItsAnswer) {
    StartWithLaunch();
    EXPECT_EQ(Mgr()->GetLoginType(), 1);
    Mgr()->LoginByToken();
    EXPECT_TRUE(SecretBoxOpen());
    Mgr()->LoginByToken();  // dropped: one runs
    ASSERT_TRUE(Until([&] { return !RoomOpenings().empty(); })) << BoxTexts();
    // Room "R1" with its extra, the main window not ready, a token launch.
    EXPECT_EQ(RoomOpenings(), std::vector<std::string>{"R1,0,1"});
    // Closed at the room's answer whatever it is.
    ASSERT_TRUE(Until([&] { return !SecretBoxOpen(); })) << BoxTexts() << log.All();
    EXPECT_EQ(Window(), nullptr) << "a token login never shows the login window";
    // No room is served: the pass-code check's failure is shown once and the launch ends the program.
    EXPECT_EQ(boxes.shown.size(), 1u) << BoxTexts();
    EXPECT_TRUE(Until([&] { return log.Contains(kQuitLine); }));
    EXPECT_TRUE(log.Contains("end prepare data _HandleDataPrepareByToken"));
    const auto h5 = server.RequestsTo(kH5Path).at(0);
    EXPECT_EQ(h5.Query("pluginId"), "P1");
    EXPECT_EQ(h5.Query("token"), "TK");
    EXPECT_FALSE(log.Contains("TK&")) << "the launch token stays out of the log";
    EXPECT_EQ(server.RequestsTo(kH5Path).size(), 1u) << "the second token login, made while this one ran, was dropped";
}

TEST_F(TokenLoginTest, ASessionFailureShowsItsTextOnceAndQuits) {
    StartWithLaunch();
    Json::Value refused;
    refused["code"] = "1";
    refused["message"] = "链接已失效";
    server.Route("POST", kH5Path, vktest::ServerReply::Json(refused));
    Mgr()->LoginByToken();
    ASSERT_TRUE(Until([&] { return log.Contains(kQuitLine); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(boxes.shown[0].content.empty());
    EXPECT_EQ(boxes.shown[0].title, L"");
    EXPECT_FALSE(SecretBoxOpen());
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(RoomOpenings().empty());
}

TEST_F(TokenLoginTest, APreparationFailureShowsTheResultTextLogsOutAndQuits) {
    StartWithLaunch();
    server.Route("POST", kPersonPath, vktest::ServerReply::Status(500));
    Mgr()->LoginByToken();
    ASSERT_TRUE(Until([&] { return log.Contains(kQuitLine); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].content, L"网络错误");
    EXPECT_EQ(boxes.shown[0].title, L"提示");
    EXPECT_FALSE(session->IsLogin());
    EXPECT_TRUE(log.Contains("logout->return to login"));
    EXPECT_FALSE(SecretBoxOpen());
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(RoomOpenings().empty());
}

TEST_F(TokenLoginTest, TheLoginManagerIsIdleOnceTheTokenLoginEndsSoALaterLoginCanStart) {
    StartWithLaunch();
    Mgr()->LoginByToken();
    ASSERT_TRUE(Until([&] { return !RoomOpenings().empty() && !SecretBoxOpen(); })) << BoxTexts();
    EXPECT_FALSE(Mgr()->IsRunning()) << "the token login ended with its room's answer";

    // After a logout a later account login of this process starts and gets through.
    ASSERT_EQ(DoLogout().code, 0);
    const size_t appQueries = server.RequestsTo(kAppsPath).size();
    Mgr()->ShowLoginWnd();
    Mgr()->Login("alice", "Secret1", true);
    EXPECT_TRUE(Mgr()->IsRunning());
    // The launch line still names a room: the account login opens it as well.
    ASSERT_TRUE(Until([&] { return RoomOpenings().size() == 2; })) << BoxTexts();
    EXPECT_EQ(server.RequestsTo(kAppsPath).size(), appQueries + 1);
    EXPECT_EQ(RoomOpenings()[1], "R1,0,0") << "no token launch";
    EXPECT_FALSE(Mgr()->IsRunning());
    // No room is served: each opening ends with its failure box, the second one before the case ends.
    EXPECT_TRUE(Until([&] { return boxes.shown.size() == 2; })) << BoxTexts();
}

TEST_F(TokenLoginTest, ATokenLoginThatFailsLeavesTheManagerIdle) {
    for (bool sessionRefuses : {true, false}) {
        SCOPED_TRACE(sessionRefuses ? "the session refuses the token" : "data preparation fails");
        if (!session) StartWithLaunch();
        if (sessionRefuses) {
            Json::Value refused;
            refused["code"] = "1";
            refused["message"] = "链接已失效";
            server.Route("POST", kH5Path, vktest::ServerReply::Json(refused));
        } else {
            RouteTokenLogin("TOKEN-SID");
            server.Route("POST", kPersonPath, vktest::ServerReply::Status(500));
        }
        // Each failure shows one message and quits; the program's quit runs once, so the message is the sign.
        const size_t shown = boxes.shown.size();
        Mgr()->LoginByToken();
        ASSERT_TRUE(Until([&] { return boxes.shown.size() > shown && !SecretBoxOpen(); })) << BoxTexts();
        EXPECT_TRUE(log.Contains(kQuitLine));
        EXPECT_FALSE(Mgr()->IsRunning());
    }
}

// ---- Kick-out ----

class KickOutTest : public LoginManagerServerTest {
protected:
    void LoggedInWithMainWindow() {
        StartAll();
        RouteRoad();
        AccountLogin();
        ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
        main = IWndManager::GetOrCreate<MainWnd>(Get<IWndManager>());
        ASSERT_NE(main, nullptr);
        // Kicked out elsewhere: the IM connection is gone.
        Result stopped;
        session->Disconnect(Into(stopped));
        ASSERT_TRUE(Until([&] { return stopped.calls > 0; }));
        ASSERT_FALSE(session->IsImConnected());
        server.ClearRequests();
        listLoads = MainWndShown();
    }
    // The main window's returns to the live list since the login: the controller's list loads it asked for.
    int ListReturns() const { return MainWndShown() - listLoads; }
    MainWnd* main = nullptr;
    int listLoads = 0;
};

TEST_F(KickOutTest, OkReconnectsTheImAndThePlatformAndReturnsToTheList) {
    LoggedInWithMainWindow();
    boxes.answers = {1};
    RaiseKickOut();
    ASSERT_TRUE(Until([&] { return ListReturns() == 1; })) << BoxTexts();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].content, L"您已在其他客户端登录，是否重新登录？");
    EXPECT_EQ(boxes.shown[0].title, L"登录");
    EXPECT_EQ(boxes.shown[0].type, 1u);
    EXPECT_EQ(boxes.shown[0].owner, main->GetHwnd());
    EXPECT_EQ(server.RequestsTo(kLoginPath).size(), 1u) << "the platform login again";
    EXPECT_TRUE(session->IsImConnected());
    EXPECT_FALSE(log.Contains(kQuitLine));
}

TEST_F(KickOutTest, AnSmsCodeSessionEndsAndTheLoginPageOpensWithItsAccount) {
    StartAll();
    RouteRoad();
    server.Route("POST", kVerCodePath, Reply("0", LoginBody("SID-1", "u1")));
    AccountLogin(true, false, "4321");
    ASSERT_TRUE(LoggedInToTheList()) << BoxTexts();
    main = IWndManager::GetOrCreate<MainWnd>(Get<IWndManager>());
    ASSERT_NE(main, nullptr);
    server.ClearRequests();

    boxes.answers = {1};
    RaiseKickOut();
    ASSERT_TRUE(Until([&] { return Window() && win::IsWindowVisible(Window()->GetHwnd()) && !session->IsLogin(); }))
        << BoxTexts();
    toolkit::test::RunUntilIdle();
    ASSERT_EQ(boxes.shown.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes.shown[0].content, L"您已在其他客户端登录，是否重新登录？");
    EXPECT_EQ(Window()->GetMode(), LoginWnd::kModeNew) << "the account page";
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("edit.account")), "13800000000");
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("edit.pwd")), "") << "the spent code is not filled in";
    EXPECT_EQ(Get<IWndManager>()->FindWnd(IWndManager::KeyOf<MainWnd>()), nullptr) << "the main window closed";
    EXPECT_TRUE(server.RequestsTo(kLoginPath).empty()) << "no platform login without a password";
    EXPECT_TRUE(server.RequestsTo(kVerCodePath).empty()) << "the spent code is never sent again";
    EXPECT_FALSE(log.Contains(kQuitLine));

    // The user logs in again from the window.
    Mgr()->Login("alice", "Secret1", true);
    ASSERT_TRUE(LoggedInToTheList(2)) << BoxTexts();
}

TEST_F(KickOutTest, APasswordSessionKeepsItsReloginAndATokenSessionGoesToTheLoginPage) {
    // The password road is OkReconnectsTheImAndThePlatformAndReturnsToTheList; here the token road.
    win::test::SetCommandLineArgs({"/opt/vklive/vklive",
                                   "vklive://-loginType 1 -token pluginId=P1&emplId=E9&phone=139&token=TK&"
                                   "resourceId=R1&extra=X1/"});
    StartAll();
    RouteRoad();
    RouteTokenLogin("TOKEN-SID");
    Mgr()->LoginByToken();
    ASSERT_TRUE(Until([&] { return !RoomOpenings().empty() && !SecretBoxOpen(); })) << BoxTexts();
    EXPECT_FALSE(session->CanReconnect());
    server.ClearRequests();
    // No room is served: the launch's opening failed with its box and ended the program as a token launch does;
    // the kick-out adds nothing to that.
    const size_t boxesBefore = boxes.shown.size();
    const size_t quitsBefore = log.Count(kQuitLine);

    boxes.answers = {1};
    RaiseKickOut();
    ASSERT_TRUE(Until([&] { return Window() && win::IsWindowVisible(Window()->GetHwnd()) && !session->IsLogin(); }))
        << BoxTexts();
    ASSERT_EQ(boxes.shown.size(), boxesBefore + 1) << BoxTexts();
    EXPECT_EQ(toolkit::test::TextUtf8(Ctl("edit.account")), "139");
    EXPECT_TRUE(server.RequestsTo(kLoginPath).empty());
    EXPECT_TRUE(server.RequestsTo(kH5Path).empty()) << "the launch token is not sent again";
    EXPECT_EQ(log.Count(kQuitLine), quitsBefore);
    Mgr()->Login("alice", "Secret1", true);
    ASSERT_TRUE(Until([&] { return RoomOpenings().size() == 2 && !Mgr()->IsRunning(); })) << BoxTexts();
    EXPECT_TRUE(session->IsLogin());
    // The second opening fails as the first did: its box comes before the case ends.
    EXPECT_TRUE(Until([&] { return boxes.shown.size() == boxesBefore + 2; })) << BoxTexts();
}

TEST_F(KickOutTest, AnyOtherAnswerQuits) {
    LoggedInWithMainWindow();
    boxes.answers = {2};
    RaiseKickOut();
    ASSERT_TRUE(Until([&] { return log.Contains(kQuitLine); }));
    EXPECT_EQ(ListReturns(), 0);
    EXPECT_TRUE(server.RequestsTo(kLoginPath).empty());
}

TEST_F(KickOutTest, AFailingImConnectionAsksAgain) {
    LoggedInWithMainWindow();
    sdk->ScriptInit(6014, "im down");
    boxes.answers = {1, 2};
    RaiseKickOut();
    ASSERT_TRUE(Until([&] { return log.Contains(kQuitLine); })) << BoxTexts();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].content, L"后台异常，登录失败，是否重新登录？");
    EXPECT_TRUE(log.Contains("login fail on login sdk"));
    EXPECT_EQ(ListReturns(), 0);
}

TEST_F(KickOutTest, AFailingPlatformReconnectAsksAgainInsteadOfReturningToTheList) {
    LoggedInWithMainWindow();
    server.Route("POST", kLoginPath, vktest::ServerReply::Status(500));
    boxes.answers = {1, 2};
    RaiseKickOut();
    ASSERT_TRUE(Until([&] { return log.Contains(kQuitLine); })) << BoxTexts();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].content, L"后台异常，登录失败，是否重新登录？");
    EXPECT_EQ(ListReturns(), 0);
}

}  // namespace
}  // namespace sessiontest
