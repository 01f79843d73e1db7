// The browser module's start-up and message pump over WebKit: sub-process start, settings, switches, and pump
// requests on thread 0 (at once, on one replaceable one-shot timer, from other threads, in the idle pass), and a
// page that loads with nothing but the module's pump.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CefTestEnv.h"
#include "UI/MyMsgLoop.h"
#include "UI/cef/CefAppHanler.h"
#include "browser/Api.h"
#include "browser/Client.h"
#include "browser/LifeSpanHandler.h"
#include "browser/LoadHandler.h"
#include "src/LogCapture.h"
#include "support/PlatformServer.h"
#include "support/PollUntil.h"
#include "win/Clock.h"
#include "win/Message.h"
#include "win/Process.h"

namespace {

using ceftest::CefFixture;

// Records when and where its browser was created.
class CreatedClient : public browser::Client, public browser::LifeSpanHandler {
public:
    browser::LifeSpanHandler* GetLifeSpanHandler() override { return this; }
    void OnAfterCreated(browser::BrowserPtr b) override {
        browser = b;
        thread = std::this_thread::get_id();
    }
    void OnBeforeClose(browser::BrowserPtr) override { browser.reset(); }
    browser::BrowserPtr browser;
    std::thread::id thread;
};

class CefLoaderTest : public CefFixture {
protected:
    void TearDown() override {
        win::test::ResetProcess();
        CefFixture::TearDown();
    }
    // Creates a windowless browser; the engine asks for pump work at once.
    std::shared_ptr<CreatedClient> CreateBrowser() {
        auto client = std::make_shared<CreatedClient>();
        browser::WindowInfo info;
        info.SetAsWindowless(nullptr);
        EXPECT_TRUE(browser::cef_browser_host_create_browser(info, client, "about:blank", {}, nullptr));
        return client;
    }
};

TEST_F(CefLoaderTest, ExecuteProcessAnswersTrueOnlyForASubProcessCommandLine) {
    win::test::SetCommandLineArgs({"vklive", "--type=gpu-process"});
    EXPECT_TRUE(Loader()->ExecuteProcess());
    win::test::SetCommandLineArgs({"vklive", "vklive://-loginType/1/"});
    EXPECT_FALSE(Loader()->ExecuteProcess());
}

TEST_F(CefLoaderTest, InitCefStartsTheEngineWithTheProgramsSettingsAndSwitches) {
    LogCapture log;
    StartBrowser();
    const browser::Settings& s = Loader()->GetSettings();
    EXPECT_TRUE(s.single_process);
    EXPECT_TRUE(s.no_sandbox);
    EXPECT_TRUE(s.external_message_pump);
    EXPECT_EQ(s.product_version, "VelkanQuibra Quibra Android Windows");
    IApp* app = Get<IApp>();
    EXPECT_EQ(s.log_file, app->GetCefLogDir() + "debug.log");
    EXPECT_EQ(s.resources_dir_path, app->GetUiResDir() + "web/");
    EXPECT_EQ(s.locales_dir_path, app->GetUiResDir() + "web/locales");
    EXPECT_EQ(s.remote_debugging_port, 0) << "remote debugging is off unless configured";
    browser::CommandLine cl = browser::test::EngineCommandLine();
    for (const char* sw : {"process-per-site", "no-proxy-server", "disable-extensions"}) EXPECT_TRUE(cl.HasSwitch(sw));
    EXPECT_TRUE(log.Contains("CefInitialize retVal:1"));
    auto* appDouble = dynamic_cast<ceftest::AppDouble*>(app);
    ASSERT_EQ(appDouble->idle.size(), 1u);
    EXPECT_EQ(appDouble->idle[0], static_cast<toolkit::IIdleHandler*>(Loader()));
    EXPECT_TRUE(std::filesystem::exists(s.log_file)) << "the engine writes its own log";
}

TEST_F(CefLoaderTest, ARemoteDebuggingPortComesOnlyFromTheSetting) {
    Global()->SetInt("browser.remoteDebugPort", 9222);
    StartBrowser();
    EXPECT_EQ(browser::test::EngineSettings().remote_debugging_port, 9222);
}

TEST_F(CefLoaderTest, AFailedInitialisationIsLoggedWithZero) {
    StartBrowser();
    LogCapture log;
    Loader()->InitCef();
    EXPECT_TRUE(log.Contains("CefInitialize retVal:0"));
}

TEST_F(CefLoaderTest, DelayZeroWorksAtOnceByAPostToThreadZero) {
    StartBrowser();
    auto client = CreateBrowser();
    EXPECT_EQ(browser::test::PendingBrowserWork(), 1u);
    EXPECT_FALSE(client->browser) << "nothing runs before thread 0 takes the post";
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(client->browser);
    EXPECT_EQ(client->thread, std::this_thread::get_id());
}

TEST_F(CefLoaderTest, APositiveDelayReplacesThePendingTimerAndDelayZeroLeavesItAlone) {
    win::ScopedManualClock clock;
    StartBrowser();
    // Only this test's requests: the engine's own (its timers) would replace the timer too.
    Loader()->GetAppHandler()->SetLoader(nullptr);
    toolkit::test::RunUntilIdle();
    Loader()->SchedulePumpWork(50);
    toolkit::test::RunUntilIdle();
    uint64_t first = Loader()->PendingTimerId();
    ASSERT_NE(first, 0u);
    Loader()->SchedulePumpWork(80);
    toolkit::test::RunUntilIdle();
    uint64_t second = Loader()->PendingTimerId();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(timer_.killed, 1);
    EXPECT_EQ(timer_.Pending(), 1u);

    Loader()->SchedulePumpWork(0);  // work at once, the timer stays
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Loader()->PendingTimerId(), second);
    EXPECT_EQ(timer_.killed, 1);

    clock->Advance(79);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Loader()->PendingTimerId(), second);
    clock->Advance(1);
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(Loader()->PendingTimerId(), 0u);
    EXPECT_EQ(timer_.Pending(), 0u);
    Loader()->GetAppHandler()->SetLoader(Loader());
}

TEST_F(CefLoaderTest, TheIdleHandlerWorksOncePerPassAndAnswersFalse) {
    win::ScopedManualClock clock;  // a pump timer set before stays pending
    StartBrowser();
    Loader()->GetAppHandler()->SetLoader(nullptr);  // no pump requests: only the idle pass works
    toolkit::test::RunUntilIdle();                  // requests posted before
    auto client = CreateBrowser();
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(client->browser);
    EXPECT_FALSE(Loader()->OnIdle());
    EXPECT_TRUE(client->browser);
    Loader()->GetAppHandler()->SetLoader(Loader());
}

TEST_F(CefLoaderTest, APumpRequestFromAnotherThreadReachesThreadZeroByAPost) {
    StartBrowser();
    Loader()->GetAppHandler()->SetLoader(nullptr);
    auto client = CreateBrowser();
    Loader()->GetAppHandler()->SetLoader(Loader());
    std::thread other([&] { Loader()->GetAppHandler()->OnScheduleMessagePumpWork(0); });
    other.join();
    EXPECT_FALSE(client->browser);
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(client->browser);
    EXPECT_EQ(client->thread, std::this_thread::get_id());
}

TEST_F(CefLoaderTest, TheModulesPumpAloneLoadsAPage) {
    vktest::PlatformServer server;
    server.Route("GET", "/page",
                 vktest::ServerReply::Text(ceftest::PageText("plain.html"), 200, "text/html; charset=utf-8")
                     .WithHeader("Connection", "close"));
    StartBrowser();
    struct Loaded : CreatedClient, browser::LoadHandler {
        browser::LoadHandler* GetLoadHandler() override { return this; }
        void OnLoadEnd(browser::BrowserPtr, std::shared_ptr<browser::Frame>, int code) override { status = code; }
        int status = 0;
    };
    auto client = std::make_shared<Loaded>();
    browser::WindowInfo info;
    info.SetAsWindowless(nullptr);
    ASSERT_TRUE(browser::cef_browser_host_create_browser(info, client, server.HttpUrl() + "/page", {}, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return client->status != 0; }));
    EXPECT_EQ(client->status, 200);
    EXPECT_EQ(Script(client->browser->GetIdentifier(), "document.body.innerText"), "plain");
}

// The program's loop with the module as its idle handler, as thread 0 runs it with a page open: once the page's work
// is done the loop sleeps in its wait for messages within a few idle passes (a pump request that came back as a
// message would end each idle pass's idleness and make another, so the loop pumped without a pause while the engine
// had a timeout pending), and a post from another thread wakes it.
TEST_F(CefLoaderTest, TheProgramsLoopSleepsWithAPageOpenAndAPostWakesIt) {
    vktest::PlatformServer server;
    server.Route("GET", "/page",
                 vktest::ServerReply::Text(ceftest::PageText("plain.html"), 200, "text/html; charset=utf-8")
                     .WithHeader("Connection", "close"));
    StartBrowser();
    struct Loaded : CreatedClient, browser::LoadHandler {
        browser::LoadHandler* GetLoadHandler() override { return this; }
        void OnLoadEnd(browser::BrowserPtr, std::shared_ptr<browser::Frame>, int code) override { status = code; }
        int status = 0;
    };
    auto client = std::make_shared<Loaded>();
    browser::WindowInfo info;
    info.SetAsWindowless(nullptr);
    ASSERT_TRUE(browser::cef_browser_host_create_browser(info, client, server.HttpUrl() + "/page", {}, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return client->status != 0; }));

    // Counts the loop's idle passes, each handed on to the module.
    struct CountingIdle : toolkit::IIdleHandler {
        explicit CountingIdle(CefLoader* l) : loader(l) {}
        bool OnIdle() override {
            ++passes;
            return loader->OnIdle();
        }
        CefLoader* loader;
        std::atomic<uint64_t> passes{0};
    } idle(Loader());
    MyMsgLoop loop;
    loop.AddIdleHandler(&idle);
    const win::DWORD ui = win::GetCurrentThreadId();
    bool slept = false;
    uint64_t passesBeforeSleep = 0;
    uint64_t before = 0;
    uint64_t woken = 0;
    std::thread observer([&] {
        slept = vktest::PollUntil([&] { return win::test::IsWaitingForMessages(ui); }, 60'000);
        passesBeforeSleep = idle.passes.load();
        before = win::test::WakeCount(ui);
        Get<ITrd>()->Post(
            ITrd::kUiThread,
            [&](void*) {
                woken = win::test::WakeCount(ui);
                loop.Quit();
            },
            nullptr);
    });
    loop.Run();
    observer.join();
    EXPECT_TRUE(slept) << "the loop never waited for a message";
    EXPECT_LT(passesBeforeSleep, 1000u);
    EXPECT_GT(woken, before);
}

}  // namespace
