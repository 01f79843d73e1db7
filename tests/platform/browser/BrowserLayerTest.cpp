// The browser layer against the loopback server: start-up, loading with real HTTP(S), error numbers, page
// programs and script values, process messages, closing, input, context menus, painting and windowed browsers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "browser/Api.h"
#include "browser/BrowserProcessHandler.h"
#include "browser/ContextMenuHandler.h"
#include "browser/Frame.h"
#include "browser/LifeSpanHandler.h"
#include "browser/LoadHandler.h"
#include "browser/RenderHandler.h"
#include "browser/RenderProcessHandler.h"
#include "browser/TestControl.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "support/TrustTable.h"
#include "support/UnusedPort.h"
#include "win/WindowState.h"

namespace {

using namespace browser;

class TestApp : public App, public BrowserProcessHandler, public RenderProcessHandler {
public:
    void OnBeforeCommandLineProcessing(const std::string& type, CommandLine& cl) override {
        processTypes.push_back(type);
        cl.AppendSwitch("no-proxy-server");
    }
    BrowserProcessHandler* GetBrowserProcessHandler() override { return this; }
    RenderProcessHandler* GetRenderProcessHandler() override { return this; }
    void OnScheduleMessagePumpWork(int64_t) override { ++schedules; }
    void OnContextCreated(BrowserPtr, std::shared_ptr<Frame>, ScriptContextPtr context) override {
        Add("created");
        auto bridge = ScriptValue::CreateObject();
        bridge->SetValue("twice",
                         ScriptValue::CreateNativeFunction("twice", [](ScriptValuePtr, const ScriptValueList& a) {
                             if (a.empty() || !a[0]->IsInt()) throw ScriptError{"need an int"};
                             return ScriptValue::CreateInt(a[0]->GetIntValue() * 2);
                         }));
        context->GetGlobal()->SetValue("bridge", bridge);
    }
    void OnContextReleased(BrowserPtr, std::shared_ptr<Frame>, ScriptContextPtr) override { Add("released"); }
    bool OnProcessMessageReceived(BrowserPtr, std::shared_ptr<Frame>, ProcessId, ProcessMessagePtr m) override {
        Add("renderer:" + m->GetName() + ":" + m->GetArgumentList()->GetString(0));
        return m->GetName() == "ping";
    }
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::atomic<int> schedules{0};
    std::vector<std::string> processTypes;
    std::mutex mutex;
    std::vector<std::string> events;
};

class TestClient : public Client,
                   public RenderHandler,
                   public LifeSpanHandler,
                   public LoadHandler,
                   public ContextMenuHandler {
public:
    RenderHandler* GetRenderHandler() override { return this; }
    LifeSpanHandler* GetLifeSpanHandler() override { return this; }
    LoadHandler* GetLoadHandler() override { return this; }
    ContextMenuHandler* GetContextMenuHandler() override { return this; }
    bool GetViewRect(BrowserPtr, Rect& r) override {
        r = view;
        return true;
    }
    void OnPaint(BrowserPtr, PaintElementType, const std::vector<Rect>&, const void* buffer, int w, int h) override {
        paints.push_back({w, h});
        lastPixel = static_cast<const uint32_t*>(buffer)[0];
    }
    void OnAfterCreated(BrowserPtr b) override {
        browser = b;
        events.push_back("after-created");
    }
    bool DoClose(BrowserPtr) override {
        events.push_back("do-close");
        return false;
    }
    void OnBeforeClose(BrowserPtr) override {
        events.push_back("before-close");
        browser.reset();
    }
    bool OnBeforePopup(BrowserPtr, std::shared_ptr<Frame>, const std::string& url) override {
        return url.find("blocked") != std::string::npos;
    }
    void OnLoadEnd(BrowserPtr, std::shared_ptr<Frame>, int status) override {
        events.push_back("load-end:" + std::to_string(status));
    }
    void OnLoadError(BrowserPtr, std::shared_ptr<Frame>, int code, const std::string& text,
                     const std::string& url) override {
        errors.push_back({code, text, url});
        events.push_back("load-error:" + std::to_string(code));
    }
    void OnBeforeContextMenu(BrowserPtr, std::shared_ptr<Frame>, MenuModel& model) override {
        if (clearMenu) model.Clear();
    }
    bool OnProcessMessageReceived(BrowserPtr, std::shared_ptr<Frame>, ProcessId, ProcessMessagePtr m) override {
        received.push_back(m->GetName() + ":" + std::to_string(m->GetArgumentList()->GetInt(0)));
        return true;
    }
    struct Error {
        int code;
        std::string text, url;
    };
    Rect view{0, 0, 40, 30};
    BrowserPtr browser;
    std::vector<std::string> events;
    std::vector<std::pair<int, int>> paints;
    uint32_t lastPixel = 0;
    std::vector<Error> errors;
    std::vector<std::string> received;
    bool clearMenu = false;
};

class BrowserLayer : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_shared<TestApp>();
        client_ = std::make_shared<TestClient>();
    }
    void TearDown() override {
        client_->browser.reset();
        test::Reset();
    }
    void Init() {
        Settings s;
        s.single_process = true;
        s.extra_ca_file = vktest::PlatformServer::CaFile();
        ASSERT_EQ(cef_initialize(MainArgs{nullptr, {"vklive"}}, s, app_, nullptr), 1);
    }
    template <class Pred>
    bool PumpUntil(Pred pred) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            test::WaitForQuiet();
            cef_do_message_loop_work();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    bool Open(const std::string& url) {
        WindowInfo info;
        info.SetAsWindowless(nullptr);
        if (!cef_browser_host_create_browser(info, client_, url, {}, nullptr)) return false;
        return PumpUntil([&] { return client_->browser && !client_->browser->IsLoading(); });
    }
    bool HasEvent(const std::string& e) {
        for (const auto& x : client_->events)
            if (x == e) return true;
        return false;
    }

    std::shared_ptr<TestApp> app_;
    std::shared_ptr<TestClient> client_;
    vktest::PlatformServer server_;
};

TEST(BrowserProcess, ExecuteProcessAnswersZeroOnlyForSubProcessCommandLines) {
    auto app = std::make_shared<TestApp>();
    EXPECT_EQ(cef_execute_process(MainArgs{nullptr, {"vklive", "--type=renderer"}}, app, nullptr), 0);
    EXPECT_EQ(cef_execute_process(MainArgs{nullptr, {"vklive"}}, app, nullptr), -1);
    EXPECT_EQ(cef_execute_process(MainArgs{nullptr, {"vklive", "-type=renderer"}}, app, nullptr), -1);
    ASSERT_EQ(app->processTypes.size(), 1u);
    EXPECT_EQ(app->processTypes[0], "renderer");
}

TEST_F(BrowserLayer, BrowsersAreRefusedBeforeInitialisation) {
    WindowInfo info;
    info.SetAsWindowless(nullptr);
    EXPECT_FALSE(cef_browser_host_create_browser(info, client_, "about:blank", {}, nullptr));
    EXPECT_EQ(cef_browser_host_create_browser_sync(info, client_, "about:blank", {}, nullptr), nullptr);
}

TEST_F(BrowserLayer, InitialiseKeepsSettingsAndTheApplicationsSwitches) {
    Init();
    EXPECT_TRUE(test::EngineCommandLine().HasSwitch("no-proxy-server"));
    EXPECT_TRUE(test::EngineSettings().single_process);
    EXPECT_EQ(cef_initialize(MainArgs{}, Settings{}, app_, nullptr), 0) << "a second initialisation is refused";
}

TEST_F(BrowserLayer, APageLoadsOverHttpsRunsItsProgramAndPaintsItsViewSize) {
    server_.Route("GET", "/page", vktest::ServerReply::Text("<html>page</html>", 200, "text/html"));
    std::string url = server_.HttpsUrl() + "/page";
    std::atomic<bool> ran{false};
    test::SetPageProgram(url, [&](Page& page) {
        EXPECT_EQ(page.Document(), "<html>page</html>");
        auto r = page.Call("bridge.twice", {ScriptValue::CreateInt(21)});
        EXPECT_EQ(r.value->GetIntValue(), 42);
        auto bad = page.Call("bridge.twice", {ScriptValue::CreateString("x")});
        EXPECT_EQ(bad.exception, "need an int");
        EXPECT_TRUE(page.Call("missing").Threw());
        page.SetPaintColor(0xFF102030);
        ran = true;
    });
    Init();
    ASSERT_TRUE(Open(url));
    EXPECT_TRUE(ran);
    EXPECT_EQ(client_->browser->GetMainFrame()->GetURL(), url);
    ASSERT_GE(client_->events.size(), 2u);
    EXPECT_EQ(client_->events[0], "after-created");
    EXPECT_EQ(client_->events[1], "load-end:200");
    ASSERT_EQ(client_->paints.size(), 1u);
    EXPECT_EQ(client_->paints[0], std::make_pair(40, 30));
    EXPECT_EQ(client_->lastPixel, 0xFF102030u);
    EXPECT_GT(app_->schedules.load(), 0);
}

TEST_F(BrowserLayer, LoadFailuresComeBackWithTheEnginesErrorNumbers) {
    server_.Route("GET", "/missing", vktest::ServerReply::Status(404));
    vktest::UnusedPort closed;
    Init();
    ASSERT_TRUE(Open("about:blank"));
    struct Case {
        std::string url;
        int code;
    };
    std::vector<Case> cases = {
        {closed.HttpUrl() + "/x", ERR_CONNECTION_REFUSED},
        {server_.HttpUrl() + "/missing", ERR_HTTP_RESPONSE_CODE_FAILURE},
        {"ftp://127.0.0.1/x", ERR_UNKNOWN_URL_SCHEME},
    };
    for (const Case& c : cases) {
        client_->errors.clear();
        client_->browser->GetMainFrame()->LoadURL(c.url);
        ASSERT_TRUE(PumpUntil([&] { return !client_->errors.empty(); })) << c.url;
        EXPECT_EQ(client_->errors[0].code, c.code) << c.url;
        EXPECT_EQ(client_->errors[0].url, c.url);
        EXPECT_EQ(client_->errors[0].text, ErrorText(c.code));
    }
}

TEST_F(BrowserLayer, HttpsWithoutTheTestCaIsRefused) {
    server_.Route("GET", "/page", vktest::ServerReply::Text("x"));
    ASSERT_EQ(cef_initialize(MainArgs{}, Settings{}, app_, nullptr), 1);
    WindowInfo info;
    info.SetAsWindowless(nullptr);
    ASSERT_TRUE(cef_browser_host_create_browser(info, client_, server_.HttpsUrl() + "/page", {}, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return !client_->errors.empty(); }));
    EXPECT_EQ(client_->errors[0].code, ERR_CERT_AUTHORITY_INVALID);
}

// The page fetcher in the trust table (support/TrustTable.h): its extra CA file is the engine's extra_ca_file
// setting (the client's "http.caFile"); a request is a page load in a new engine; its log is the engine's log file.
TEST_F(BrowserLayer, TrustTable) {
    vktest::TempDir logs("vktest-browser-trust");
    int run = 0;
    vktest::RunTrustTable([&](const std::string& caFile, const std::string& url) {
        client_ = std::make_shared<TestClient>();
        Settings s;
        s.single_process = true;
        s.extra_ca_file = caFile;
        const std::string logName = "engine" + std::to_string(run++) + ".log";
        s.log_file = logs.File(logName);
        EXPECT_EQ(cef_initialize(MainArgs{nullptr, {"vklive"}}, s, app_, nullptr), 1);
        EXPECT_TRUE(Open(url));
        const std::vector<std::string>& events = client_->events;
        vktest::TrustOutcome outcome;
        outcome.reached =
            client_->errors.empty() && std::find(events.begin(), events.end(), "load-end:200") != events.end();
        client_->browser.reset();
        test::Reset();
        std::istringstream log(logs.Read(logName));
        for (std::string line; std::getline(log, line);) outcome.lines.push_back(line);
        return outcome;
    });
}

TEST_F(BrowserLayer, ANewLoadAbortsTheRunningOne) {
    server_.Route("GET", "/slow", vktest::ServerReply::Text("slow").StalledAfter(0));
    Init();
    ASSERT_TRUE(Open("about:blank"));
    std::string slow = server_.HttpUrl() + "/slow";
    client_->browser->GetMainFrame()->LoadURL(slow);
    ASSERT_TRUE(server_.WaitForStalled(1));
    client_->browser->GetMainFrame()->LoadString("<p>second</p>", "http://example.test/second");
    ASSERT_TRUE(PumpUntil([&] { return !client_->browser->IsLoading(); }));
    ASSERT_EQ(client_->errors.size(), 1u);
    EXPECT_EQ(client_->errors[0].code, ERR_ABORTED);
    EXPECT_EQ(client_->errors[0].url, slow);
    EXPECT_EQ(client_->browser->GetMainFrame()->GetURL(), "http://example.test/second");
    server_.ReleaseStalls();
}

TEST_F(BrowserLayer, ProcessMessagesArriveInOrderOnBothSides) {
    Init();
    ASSERT_TRUE(Open("about:blank"));
    int id = client_->browser->GetIdentifier();
    ASSERT_TRUE(test::RunInPage(id, [](Page& page) {
        for (int i = 1; i <= 3; ++i) {
            auto m = ProcessMessage::Create("m");
            m->GetArgumentList()->SetInt(0, i);
            page.GetBrowser()->SendProcessMessage(PID_BROWSER, m);
        }
    }));
    ASSERT_TRUE(PumpUntil([&] { return client_->received.size() == 3; }));
    EXPECT_EQ(client_->received, (std::vector<std::string>{"m:1", "m:2", "m:3"}));
    for (const char* name : {"ping", "other"}) {
        auto m = ProcessMessage::Create(name);
        m->GetArgumentList()->SetString(0, "a");
        client_->browser->SendProcessMessage(PID_RENDERER, m);
    }
    ASSERT_TRUE(test::WaitForQuiet());
    auto records = test::Messages();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[3].name, "ping");
    EXPECT_TRUE(records[3].handled);
    EXPECT_FALSE(records[4].handled);
}

TEST_F(BrowserLayer, CloseRunsDoCloseReleasesTheContextThenBeforeClose) {
    Init();
    ASSERT_TRUE(Open("about:blank"));
    int id = client_->browser->GetIdentifier();
    client_->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&] { return !client_->browser; }));
    std::vector<std::string> tail(client_->events.end() - 2, client_->events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"do-close", "before-close"}));
    EXPECT_EQ(app_->Events().back(), "released");
    EXPECT_TRUE(test::BrowserIds().empty());
    EXPECT_FALSE(test::RunInPage(id, [](Page&) {}));
}

TEST_F(BrowserLayer, InputReachesThePageAndARightClickOpensAMenuOnlyWithItemsLeft) {
    Init();
    ASSERT_TRUE(Open("about:blank"));
    int id = client_->browser->GetIdentifier();
    std::atomic<int> seen{0};
    ASSERT_TRUE(test::RunInPage(id, [&](Page& page) { page.OnInput([&](const InputRecord&) { ++seen; }); }));
    test::WaitForQuiet();
    Browser* host = client_->browser->GetHost();
    host->SendMouseClickEvent(MouseEvent{5, 6, EVENTFLAG_RIGHT_MOUSE_BUTTON}, MBT_RIGHT, false, 1);
    host->SendMouseClickEvent(MouseEvent{5, 6, 0}, MBT_RIGHT, true, 1);
    KeyEvent key;
    key.windows_key_code = 65;
    host->SendKeyEvent(key);
    ASSERT_TRUE(PumpUntil([&] { return seen == 3; }));
    EXPECT_EQ(test::ShownMenuCount(), 1);
    auto inputs = test::Inputs(id);
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].mouse.modifiers, static_cast<uint32_t>(EVENTFLAG_RIGHT_MOUSE_BUTTON));
    EXPECT_EQ(inputs[2].key.windows_key_code, 65);

    client_->clearMenu = true;
    host->SendMouseClickEvent(MouseEvent{5, 6, 0}, MBT_RIGHT, true, 1);
    ASSERT_TRUE(PumpUntil([&] { return seen == 4; }));
    EXPECT_EQ(test::ShownMenuCount(), 1);
}

TEST_F(BrowserLayer, PopupsAndDeveloperToolsAreRecorded) {
    Init();
    ASSERT_TRUE(Open("about:blank"));
    int id = client_->browser->GetIdentifier();
    ASSERT_TRUE(test::RunInPage(id, [](Page& page) {
        page.OpenPopup("http://example.test/pop");
        page.OpenPopup("http://example.test/blocked");
    }));
    WindowInfo tools;
    tools.SetAsPopup(nullptr, "tools");
    client_->browser->GetHost()->ShowDevTools(tools, client_, {});
    ASSERT_TRUE(PumpUntil([&] { return test::Popups().size() == 2; }));
    auto popups = test::Popups();
    EXPECT_EQ(popups[0].url + popups[1].url, "http://example.test/pop");
    EXPECT_TRUE(popups[0].devTools || popups[1].devTools);
}

TEST_F(BrowserLayer, ResizingRepaintsAndATestCanDeliverAnotherSize) {
    Init();
    ASSERT_TRUE(Open("about:blank"));
    EXPECT_EQ(client_->lastPixel, 0xFFFFFFFFu) << "a blank page is white";
    client_->view = Rect{0, 0, 60, 50};
    client_->browser->GetHost()->WasResized();
    ASSERT_TRUE(PumpUntil([&] { return client_->paints.size() == 2; }));
    EXPECT_EQ(client_->paints[1], std::make_pair(60, 50));
    test::PaintWithSize(client_->browser->GetIdentifier(), 100, 10);
    ASSERT_TRUE(PumpUntil([&] { return client_->paints.size() == 3; }));
    EXPECT_EQ(client_->paints[2], std::make_pair(100, 10));
}

TEST_F(BrowserLayer, AWindowedBrowserIsAChildWindowOfItsRectangle) {
    Init();
    win::HWND parent =
        win::CreateWindowEx(nullptr, [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; });
    WindowInfo info;
    info.SetAsChild(parent, Rect{30, 50, 370, 350});
    info.style = win::WS_CHILD | win::WS_VISIBLE;
    BrowserPtr b = cef_browser_host_create_browser_sync(info, client_, "about:blank", {}, nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(client_->events.front(), "after-created") << "created before the answer";
    win::HWND hwnd = b->GetHost()->GetWindowHandle();
    EXPECT_EQ(win::GetParent(hwnd), parent);
    win::RECT rc;
    win::GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 370);
    EXPECT_EQ(rc.bottom - rc.top, 350);
    b->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&] { return !client_->browser; }));
    EXPECT_FALSE(win::IsWindow(hwnd));
    win::DestroyWindow(parent);
}

TEST_F(BrowserLayer, PumpRequestsComeFromTheLayersOwnThreads) {
    server_.Route("GET", "/page", vktest::ServerReply::Text("x", 200, "text/html"));
    std::mutex m;
    std::set<std::thread::id> threads;
    struct App2 : TestApp {
        std::function<void()> onSchedule;
        void OnScheduleMessagePumpWork(int64_t) override { onSchedule(); }
    };
    auto app = std::make_shared<App2>();
    app->onSchedule = [&] {
        std::lock_guard<std::mutex> lock(m);
        threads.insert(std::this_thread::get_id());
    };
    app_ = app;
    Init();
    ASSERT_TRUE(Open(server_.HttpUrl() + "/page"));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_GE(threads.size(), 2u) << "the loader or renderer thread asked for pump work";
}

}  // namespace
