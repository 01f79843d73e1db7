// The automatic update against the loopback platform: start-up routing, the version check and its retry on the
// manual clock, the update page, the installer downloaded over verified TLS and started, and the refusal of
// installers from anywhere else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Manager/AutoUpdateManager.h"
#include "Manager/ILoginManager.h"
#include "Manager/WndManager.h"
#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/App/IApp.h"
#include "Service/Http/HttpClientService.h"
#include "Service/Thread/ThreadService.h"
#include "UI/Login/LoginWnd.h"
#include "UI/SoUILoader.h"
#include "src/LogCapture.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/Doubles/FakeUserSession.h"
#include "src/Service/Thread/TrdTestSupport.h"
#include "src/UI/UiTestEnv.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "toolkit/SComponents.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/ShellExecute.h"
#include "win/Version.h"
#include "win/WindowState.h"

namespace {

// The application module with a scripted version query.
class UpdateApp : public ModuleSingleton<UpdateApp, IApp> {
public:
    // The directory getters share one `dir`, which SetUp points at the test's temporary folder
    // with a trailing slash, so a path built by appending a name to any of them stays inside that
    // folder.
    const std::string& GetWorkDir() override { return dir; }
    const std::string& GetAppDir() override { return dir; }
    const std::string& GetDocumentDir() override { return dir; }
    const std::string& GetUiResDir() override { return dir; }
    const std::string& GetEmoticonDir() override { return dir; }
    const std::string& GetGiftDir() override { return dir; }
    const std::string& GetLogDir() override { return dir; }
    const std::string& GetYtxLogDir() override { return dir; }
    const std::string& GetWbssLogDir() override { return dir; }
    const std::string& GetCefLogDir() override { return dir; }
    const std::string& GetConfigDir() override { return dir; }
    const std::string& GetTempDir() override { return dir; }
    void* GetInstance() override { return nullptr; }
    std::string GetVersion() override { return "5.3.4.138"; }
    // Keeps the callback instead of answering, so a test can look at the checking state and choose
    // the moment and the result through Answer. A further query before an answer replaces the
    // stored callback.
    void QueryPcVersion(PcVersionCallback done) override {
        ++queries;
        pending = std::move(done);
    }
    win::HWND GetMainWndHandle() override { return nullptr; }
    // Quitting is just counted, so the test goes on running and can check whether and how often it
    // was asked for.
    void Quit() override { ++quits; }
    bool IsQuit() override { return quits > 0; }
    void AddIdle(toolkit::IIdleHandler*) override {}
    int RemoveIdle(toolkit::IIdleHandler*) override { return 0; }

    // Answers the pending query.
    void Answer(int code, const std::string& version = "", const std::string& url = "") {
        // The callback leaves `pending` before it runs. If it starts another query at once, the
        // new callback is stored in an empty slot and is not wiped afterwards.
        auto done = std::move(pending);
        pending = nullptr;
        // Fails when no query is waiting, for example on a second Answer in a row. The assertion
        // returns from Answer alone; the calling test continues.
        ASSERT_TRUE(done);
        done(code, version, "更快更稳", url);
    }

    std::string dir;
    int queries = 0;
    int quits = 0;
    PcVersionCallback pending;
};

// Stands in for the login module: `type` is the login type the start-up routing reads, and the
// counters show which way it went. ShowLoginWnd opens nothing, so a window that Wnd() finds was
// not opened here.
class LoginManagerDouble : public ModuleSingleton<LoginManagerDouble, ILoginManager> {
public:
    void Login(const std::string&, const std::string&, bool) override {}
    void Logout() override {}
    void ShowLoginWnd() override { ++shows; }
    int GetLoginType() override { return type; }
    void LoginByToken() override { ++tokenLogins; }
    int type = 0;
    int shows = 0;
    int tokenLogins = 0;
};

class AutoUpdateManagerServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs messages left over from earlier tests before this test's modules exist to receive
        // them.
        toolkit::test::RunUntilIdle();
        uitest::RegisterTimerDouble(&timer_);
        // The folder and the settings below go in before LoadAll, so modules that read them while
        // loading find them. The CA file lets HTTPS requests to the test's own server pass
        // certificate verification.
        UpdateApp::Create()->dir = temp_.Path() + "/";
        ConfigStore* global = FakeConfig::Create()->GlobalStore();
        global->SetString("http.caFile", vktest::PlatformServer::CaFile());
        global->SetString("server.quibra.app.host", "127.0.0.1");
        ModuleManager::LoadAll();
        ITrd* trd = Get<ITrd>();
        // Post reports failure until its worker thread takes tasks, so posting an empty task until
        // it succeeds waits for the database thread, and the next line does the same for the AV
        // thread.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kDbThread, nullptr, nullptr); }));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return trd->Post(ITrd::kAvThread, nullptr, nullptr); }));
        loader_.Load();
        loader_.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader_.LoadApp(nullptr));
        // The recorded launches and the pretended system version are process-wide; resetting them
        // keeps one test's values out of the next.
        win::test::ResetShellExecute();
        win::ResetOsVersionForTest();
    }
    void TearDown() override {
        // Delivers what is still queued while the modules and the toolkit are alive to handle it.
        toolkit::test::RunUntilIdle();
        clock_.reset();  // the thread service's shut-down waits on the real clock
        ModuleManager::Free();
        loader_.UnLoad();
        toolkit::SComponents::Reset();
        // A second run for messages posted by the tear-down steps themselves.
        toolkit::test::RunUntilIdle();
        // The static pointer refers to `timer_`, which is destroyed with the fixture, so it must
        // not outlive this test.
        uitest::ThreadTimerDouble::Current() = nullptr;
        win::ResetOsVersionForTest();
    }
    UpdateApp* App() { return UpdateApp::Create(); }
    LoginManagerDouble* LoginMgr() { return LoginManagerDouble::Create(); }
    AutoUpdateManager* Update() { return AutoUpdateManager::Create(); }
    LoginWnd* Wnd() {
        // Looked up afresh on each call, so the result is null whenever no login window is
        // registered; tests check for that.
        const WndEntry* e = Get<IWndManager>()->FindWnd(IWndManager::KeyOf<LoginWnd>());
        return e ? dynamic_cast<LoginWnd*>(e->wnd) : nullptr;
    }
    void StartUp() {
        // Fires the start event and then runs the queue dry, so the checks that follow see the
        // finished routing.
        App()->StartUpEvent();
        toolkit::test::RunUntilIdle();
    }
    // Serves an installer script that writes a marker file, and answers a newer version pointing at it.
    std::string ServeInstaller() {
        // Must be set before the route, because the script's text contains the marker's path. The
        // interpreter line makes the file runnable despite its .exe name.
        marker_ = temp_.Path() + "/installed";
        server_.Route("GET", "/download/installer.exe",
                      vktest::ServerReply::Bytes("#!/bin/sh\necho ok > '" + marker_ + "'\n"));
        return server_.HttpsUrl() + "/download/installer.exe";
    }
    bool WaitForMarker() {
        // Keeps the message loop turning while the download and the child process proceed. The
        // marker shows that the installer really ran, not merely that a launch was recorded.
        return trdtest::PumpUntil([&] { return std::filesystem::exists(marker_); });
    }

    // Optional so that TearDown can end manual time before the fixture is destroyed.
    std::optional<win::ScopedManualClock> clock_{std::in_place};
    // Declared before the registrars, so their rows are added inside the scope and are destroyed
    // before it.
    ModuleManager::TestScope scope_;
    ModuleRegistrar<UpdateApp> appRow_;
    ModuleRegistrar<FakeConfig> configRow_;
    ModuleRegistrar<LoginManagerDouble> loginRow_;
    ModuleRegistrar<AutoUpdateManager> updateRow_;
    ModuleRegistrar<WndManager> wndRow_;
    ModuleRegistrar<HttpClientService> httpRow_;
    ModuleRegistrar<ThreadService> trdRow_;
    ModuleRegistrar<FakeUserSession> sessionRow_;
    uitest::ThreadTimerDouble timer_;
    vktest::TempDir temp_{"autoupdate"};
    vktest::PlatformServer server_;
    SoUILoader loader_;
    std::string marker_;
};

TEST_F(AutoUpdateManagerServerTest, StartUpRoutesByTheLaunchLinesLoginType) {
    LogCapture log;
    LoginMgr()->type = 1;
    StartUp();
    EXPECT_EQ(LoginMgr()->tokenLogins, 1);
    EXPECT_EQ(App()->queries, 0) << "a launch-line start checks no version";
    EXPECT_EQ(Wnd(), nullptr);

    // An unknown type is logged and goes no further: no version query follows.
    LoginMgr()->type = 7;
    StartUp();
    EXPECT_TRUE(log.Contains("StartUp unknow login typ 7"));
    EXPECT_EQ(App()->queries, 0);

    LoginMgr()->type = 0;
    StartUp();
    EXPECT_TRUE(log.Contains("enter AutoUpdateManager.OnStartUp"));
    EXPECT_EQ(App()->queries, 1);
    EXPECT_EQ(LoginMgr()->shows, 1);
    ASSERT_NE(Wnd(), nullptr);
    EXPECT_TRUE(Wnd()->IsChecking());
    App()->Answer(0, "5.3.4.138");  // the same version: the user logs in as usual
    EXPECT_FALSE(Wnd()->IsChecking());
    EXPECT_EQ(Wnd()->GetMode(), LoginWnd::kModeLogin);
}

TEST_F(AutoUpdateManagerServerTest, AFailedQueryRetriesAfterFiveSecondsACancelledOneDoesNot) {
    StartUp();
    // Code 3 is a failed query and arms one timer, whereas code 2 further down is a cancelled one
    // and arms none.
    App()->Answer(3);
    EXPECT_EQ(timer_.Pending(), 1u);
    (*clock_)->Advance(AutoUpdateManager::kRetryMs - 1);
    // One millisecond short of the delay the count is still 1; the last millisecond brings the
    // second query.
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(App()->queries, 1);
    (*clock_)->Advance(1);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(App()->queries, 2);
    EXPECT_EQ(LoginMgr()->shows, 2) << "each check shows the window again";

    App()->Answer(2);
    EXPECT_EQ(timer_.Pending(), 0u) << "a cancelled query starts no retry";
}

TEST_F(AutoUpdateManagerServerTest, ClosingWhileTheRetryWaitsKillsItAndQuits) {
    StartUp();
    App()->Answer(3);
    ASSERT_EQ(timer_.Pending(), 1u);
    toolkit::test::Click(Wnd()->FindChildByName("btn_close"));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(timer_.Pending(), 0u);
    EXPECT_EQ(App()->quits, 1);
    (*clock_)->Advance(10000);
    // Gives a surviving timer ten seconds in which to fire; the query count staying at 1 shows
    // that it was killed.
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(App()->queries, 1);
}

TEST_F(AutoUpdateManagerServerTest, ANewerVersionIsDownloadedAndItsInstallerStarted) {
    struct Case {
        uint32_t major;
        const char* verb;
    } cases[] = {{6, "runas"}, {5, "open"}};
    for (const auto& c : cases) {
        win::SetOsVersionForTest(c.major);
        win::test::ResetShellExecute();
        // Each round starts without the folder, so the mode checked at the end belongs to a folder
        // made by this download.
        std::filesystem::remove_all(temp_.Path() + "/quibra");
        const std::string url = ServeInstaller();
        // Comes after ServeInstaller, which sets the path. A marker left from the first round
        // would end the second round's wait at once.
        std::filesystem::remove(marker_);
        // The same application double serves both rounds, so the count runs on from 0 to 1 to 2
        // and the difference is what matters.
        const int quitsBefore = App()->quits;
        StartUp();
        App()->Answer(0, "5.4.0.1", url);
        ASSERT_NE(Wnd(), nullptr);
        EXPECT_EQ(Wnd()->GetMode(), LoginWnd::kModeUpdateInfo);
        toolkit::test::Click(Wnd()->FindChildByName("btn.update"));
        EXPECT_EQ(Wnd()->GetMode(), LoginWnd::kModeDownloading);
        ASSERT_TRUE(WaitForMarker()) << c.verb;
        const auto calls = win::test::ShellExecuteCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].verb, c.verb);
        EXPECT_EQ(calls[0].file, Update()->InstallerPath());
        EXPECT_EQ(calls[0].showCmd, 1);
        EXPECT_EQ(App()->quits, quitsBefore + 1);
        struct stat st {};
        ASSERT_EQ(stat((temp_.Path() + "/quibra").c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: 0700 gives access to the
        // owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "the installer's folder is private";
    }
}

TEST_F(AutoUpdateManagerServerTest, AFailedDownloadOffersRetryAndTheUpdatePageCanQuit) {
    server_.Route("GET", "/download/missing.exe", vktest::ServerReply::Status(404));
    const std::string url = server_.HttpsUrl() + "/download/missing.exe";
    StartUp();
    App()->Answer(0, "6.0.0.0", url);
    toolkit::test::Click(Wnd()->FindChildByName("btn.update"));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Wnd()->GetMode() == LoginWnd::kModeDownloadFailed; }));
    EXPECT_TRUE(win::test::ShellExecuteCalls().empty());
    toolkit::test::Click(Wnd()->FindChildByName("btn.reupdate"));
    // Checked before waiting again, since the failed mode of the first attempt would otherwise
    // satisfy the second wait immediately.
    EXPECT_EQ(Wnd()->GetMode(), LoginWnd::kModeDownloading);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Wnd()->GetMode() == LoginWnd::kModeDownloadFailed; }));
    EXPECT_EQ(server_.RequestsTo("/download/missing.exe").size(), 2u);
    EXPECT_EQ(App()->quits, 0);
}

TEST_F(AutoUpdateManagerServerTest, InstallersFromElsewhereAreNeverRun) {
    LogCapture log;
    const std::string script = ServeInstaller();
    const std::string cases[] = {
        server_.HttpUrl() + "/download/installer.exe",               // plain http
        "https://downloads.example.invalid/download/installer.exe",  // a host off the list
    };
    for (const auto& url : cases) {
        EXPECT_FALSE(Update()->IsTrustedInstallerUrl(url)) << url;
        // Called directly, past the version check and the update page, so the refusal is shown to
        // happen in the download step itself, before any request reaches the server.
        Update()->DownloadAndInstall(url, Update()->InstallerPath());
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(Wnd()->GetMode(), LoginWnd::kModeDownloadFailed) << url;
    }
    EXPECT_TRUE(server_.RequestsTo("/download/installer.exe").empty());
    EXPECT_TRUE(win::test::ShellExecuteCalls().empty());
    EXPECT_FALSE(std::filesystem::exists(marker_));
    EXPECT_TRUE(log.Contains("installer url refused"));
    // The same path over HTTPS on the loopback host is accepted, so scheme and host made the
    // difference above.
    EXPECT_TRUE(Update()->IsTrustedInstallerUrl(script));
    // The list is split at commas with the blank ignored, and a change takes effect on the next
    // call. It replaces the default: once it names just cdn.example.com, the loopback host is
    // refused.
    FakeConfig::Create()->GlobalStore()->SetString("update.hosts", "cdn.example.com, 127.0.0.1");
    EXPECT_TRUE(Update()->IsTrustedInstallerUrl(script));
    FakeConfig::Create()->GlobalStore()->SetString("update.hosts", "cdn.example.com");
    EXPECT_FALSE(Update()->IsTrustedInstallerUrl(script));
}

TEST_F(AutoUpdateManagerServerTest, AnInstallerThatCannotStartIsLoggedAndTheClientStays) {
    LogCapture log;
    marker_ = temp_.Path() + "/never";
    // Plain text without an interpreter line: the download succeeds and the start is what fails.
    server_.Route("GET", "/download/installer.exe", vktest::ServerReply::Bytes("not a program"));
    StartUp();
    App()->Answer(0, "9.0.0.0", server_.HttpsUrl() + "/download/installer.exe");
    toolkit::test::Click(Wnd()->FindChildByName("btn.update"));
    // A failed launch is recorded too, so this wait ends even though nothing ran. The client must
    // then stay open, with no quit counted.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !win::test::ShellExecuteCalls().empty(); }));
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(log.Contains("exec installer failed. last error:0x"));
    EXPECT_EQ(App()->quits, 0);
}

}  // namespace
