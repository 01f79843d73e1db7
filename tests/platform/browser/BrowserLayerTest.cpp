// The browser layer over WebKit with pages from the loopback server: start-up, real pages running their scripts,
// native functions and script values, process messages both ways (from sub-frames too), load results with the
// engine's error numbers, the time-out, TLS trust (the trust table), closing, input reaching the page's script,
// context menus, pop-ups and developer tools, painted pixels and resizes, windowed browsers, the pump's requests
// and the end of WebKit's processes.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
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
#include "browser/TestControl.h"
#include "support/PlatformServer.h"
#include "support/SourcePaths.h"
#include "support/TempDir.h"
#include "support/TrustTable.h"
#include "support/UnusedPort.h"
#include "win/Clock.h"
#include "win/InputState.h"
#include "win/WindowState.h"

namespace {

using namespace browser;

// The most real time any wait on the engine may take: WebKit starting its processes, loading a page or ending its
// processes takes many seconds on a loaded machine in a sanitizer build.
constexpr auto kRealLimit = std::chrono::seconds(60);

// Reads the whole file in binary, so the server sends exactly the bytes on disk. A name that
// doesn't open gives an empty string and no error here; the test then fails later, on what the
// page should have done.
std::string PageText(const std::string& name) {
    std::ifstream in(vktest::SourceRoot() + "/tests/platform/browser/pages/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The application and its own browser process handler in one object. The engine calls it and the
// tests read what it noted. Pump requests can come from several threads, so `requests` and
// `threads` are touched only under `mutex`.
class TestApp : public App, public BrowserProcessHandler {
public:
    void OnBeforeCommandLineProcessing(const std::string& type, CommandLine& cl) override {
        // Noted before the switch is added, so the list shows for which process types the engine
        // asked, in the order of asking.
        processTypes.push_back(type);
        cl.AppendSwitch("no-proxy-server");
    }
    BrowserProcessHandler* GetBrowserProcessHandler() override { return this; }
    // Only notes the request and wakes a waiter; it must not pump from here, because the caller
    // may be another thread than the one that runs the engine.
    void OnScheduleMessagePumpWork(int64_t delayMs) override {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(delayMs);
        threads.insert(std::this_thread::get_id());
        changed.notify_all();
    }
    std::vector<std::string> processTypes;
    std::mutex mutex;
    std::condition_variable changed;
    // Only ever appended to, so a reader can keep a count of the entries it has dealt with and go
    // on from there.
    std::vector<int64_t> requests;
    std::set<std::thread::id> threads;
};

// What reached the client: events in order, errors, paints, messages with their arguments and frames.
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
    // Answers with the current `view`, so a test resizes the browser by changing that field first
    // and then calling WasResized.
    bool GetViewRect(BrowserPtr, Rect& r) override {
        r = view;
        return true;
    }
    // Copies the picture, four bytes a pixel, so that the tests can look at it after the callback
    // has returned. Width and height are stored along with it because Pixel needs the width of
    // this very buffer to find a row.
    void OnPaint(BrowserPtr, PaintElementType, const std::vector<Rect>&, const void* buffer, int w, int h) override {
        width = w;
        height = h;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        pixels.assign(bytes, bytes + static_cast<size_t>(w) * h * 4);
        ++paints;
    }
    // From here on the tests can reach the browser. Open waits for this as well as for the end of
    // the load.
    void OnAfterCreated(BrowserPtr b) override {
        browser = b;
        events.push_back("after-created");
    }
    // False lets the close go on, so OnBeforeClose follows.
    bool DoClose(BrowserPtr) override {
        events.push_back("do-close");
        return false;
    }
    // Gives up the client's reference. The tests take the empty `browser` as the sign that closing
    // has finished.
    void OnBeforeClose(BrowserPtr) override {
        events.push_back("before-close");
        browser.reset();
    }
    // True refuses the pop-up. The event is noted before the decision, so refused and allowed
    // addresses both appear in `events`.
    bool OnBeforePopup(BrowserPtr, std::shared_ptr<Frame>, const std::string& url) override {
        events.push_back("popup:" + url);
        return url.find("blocked") != std::string::npos;
    }
    void OnLoadEnd(BrowserPtr, std::shared_ptr<Frame>, int status) override {
        events.push_back("load-end:" + std::to_string(status));
    }
    // Kept twice: `errors` has the details to compare, `events` has the place of the error among
    // the other callbacks.
    void OnLoadError(BrowserPtr, std::shared_ptr<Frame>, int code, const std::string& text,
                     const std::string& url) override {
        errors.push_back({code, text, url});
        events.push_back("load-error:" + std::to_string(code));
    }
    // Counts before clearing, so `menuItems` tells that the handler was asked even when the client
    // then empties the menu.
    void OnBeforeContextMenu(BrowserPtr, std::shared_ptr<Frame>, MenuModel& model) override {
        menuItems = model.GetCount();
        if (clearMenu) model.Clear();
    }
    // Flattens the arguments to text for easy comparison: the integer 7 becomes "i:7", the string
    // "seven" stays as it is, and any other type becomes "<empty>". Only messages named "page" are
    // answered as handled, and that answer shows up again in the `handled` field of
    // test::Messages.
    bool OnProcessMessageReceived(BrowserPtr, std::shared_ptr<Frame> frame, ProcessId, ProcessMessagePtr m) override {
        Message r{m->GetName(), {}, frame->IsMain(), frame->GetURL()};
        const ListValue* args = m->GetArgumentList();
        for (size_t i = 0; i < args->GetSize(); ++i) {
            if (args->GetType(i) == VTYPE_INT) {
                r.args.push_back("i:" + std::to_string(args->GetInt(i)));
            } else if (args->GetType(i) == VTYPE_STRING) {
                r.args.push_back(args->GetString(i));
            } else {
                r.args.push_back("<empty>");
            }
        }
        received.push_back(r);
        return m->GetName() == "page";
    }
    size_t Count(const std::string& name) const {
        return std::count_if(received.begin(), received.end(), [&](const Message& m) { return m.name == name; });
    }
    bool Has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    // The painted pixel as 0xAARRGGBB.
    uint32_t Pixel(int x, int y) const {
        // The bytes lie in the order blue, green, red, alpha. With a width of 200, pixel (30, 20)
        // starts at byte (20 * 200 + 30) * 4 = 16120, and the bytes 00 00 FF FF there give
        // 0xFFFF0000, opaque red. There must have been a paint, and x and y must lie inside it.
        const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }

    struct Error {
        int code;
        std::string text, url;
    };
    struct Message {
        std::string name;
        std::vector<std::string> args;
        bool main;
        std::string url;
    };
    Rect view{0, 0, 200, 120};
    // Empty before the browser is created and after it has closed; Script, Send, Load, Click and
    // Type need it set.
    BrowserPtr browser;
    std::vector<std::string> events;
    std::vector<Error> errors;
    std::vector<Message> received;
    int paints = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    size_t menuItems = 0;
    bool clearMenu = false;
};

// Gives each test its own application, client and loopback server. The engine isn't started in
// SetUp, because tests first add routes, choose settings or check what happens without a start;
// they call Init, then Open, and only then the helpers that use the browser.
class BrowserLayer : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_shared<TestApp>();
        client_ = std::make_shared<TestClient>();
    }
    // Lets go of the client's browser before the engine is reset, so the fixture holds no
    // reference to a browser of an engine that has ended. The server is a member and is destroyed
    // only after this, so it outlives the engine.
    void TearDown() override {
        client_->browser.reset();
        test::Reset();
    }
    void Init(Settings s = Settings{}) {
        // Without a CA file of its own, a test gets the one that signs the loopback server, so its
        // HTTPS pages load. A test that needs the setting to stay empty has to call cef_initialize
        // itself.
        if (s.extra_ca_file.empty()) s.extra_ca_file = vktest::PlatformServer::CaFile();
        ASSERT_EQ(cef_initialize(MainArgs{nullptr, {"vklive"}}, s, app_, nullptr), 1);
    }
    // Pumps the engine until `pred` holds (at most kRealLimit).
    template <class Pred>
    bool PumpUntil(Pred pred) {
        // Real time on purpose: a test that puts a manual clock in place still gets out of this
        // loop.
        const auto end = std::chrono::steady_clock::now() + kRealLimit;
        while (std::chrono::steady_clock::now() < end) {
            // Work first, then the question, then the pause: a condition that the work has just
            // fulfilled is seen without waiting.
            cef_do_message_loop_work();
            if (pred()) return true;
            test::WaitForWork(50);
        }
        // One last look, for a condition that came true during the final pause.
        return pred();
    }
    // Success and failure both count as an end, so callers must still check which one it was. The
    // whole list is searched, which is why an older load's events have to be cleared before
    // waiting for a new one.
    bool Ended() const {
        for (const std::string& e : client_->events) {
            // rfind with position 0 can match only at the start, which makes it a prefix test:
            // "load-end:404" matches whatever the status.
            if (e.rfind("load-end:", 0) == 0 || e.rfind("load-error:", 0) == 0) return true;
        }
        return false;
    }
    // Opens a windowless browser on `url` and waits for the load's end (or error).
    bool Open(const std::string& url) {
        WindowInfo info;
        info.SetAsWindowless(nullptr);
        // A refused creation returns at once instead of waiting out the limit for events that
        // can't come.
        if (!cef_browser_host_create_browser(info, client_, url, {}, nullptr)) return false;
        return PumpUntil([&] { return client_->browser && Ended(); });
    }
    // Loads `url` in the open browser and waits for its end (or error).
    bool Load(const std::string& url) {
        // Without this the previous load's "load-end:" would satisfy Ended at once, and its errors
        // would be counted as this load's. Messages in `received` are kept.
        client_->events.clear();
        client_->errors.clear();
        client_->browser->GetMainFrame()->LoadURL(url);
        return PumpUntil([&] { return Ended(); });
    }
    // WebKit keeps idle connections open; a closed one lets the server stop at once when the test ends.
    void Serve(const std::string& path, const std::string& page) {
        server_.Route("GET", path,
                      vktest::ServerReply::Text(PageText(page), 200, "text/html; charset=utf-8")
                          .WithHeader("Connection", "close"));
    }
    // Runs the script in the open browser and returns its result as text. "<no result>" stands for
    // an evaluation that gave no value, so a comparison fails with a readable message instead of
    // an exception.
    std::string Script(const std::string& js) {
        const auto limitMs = std::chrono::duration_cast<std::chrono::milliseconds>(kRealLimit).count();
        return test::EvaluateScript(client_->browser->GetIdentifier(), js, static_cast<uint64_t>(limitMs))
            .value_or("<no result>");
    }
    // Sends to the render side with the strings at positions 0, 1 and so on. Success here says
    // only that the message was sent; whether it was handled is found later with Answers.
    void Send(const std::string& name, std::vector<std::string> args) {
        auto m = ProcessMessage::Create(name);
        for (size_t i = 0; i < args.size(); ++i) m->GetArgumentList()->SetString(i, args[i]);
        ASSERT_TRUE(client_->browser->SendProcessMessage(PID_RENDERER, m));
    }
    // Picks from the log of messages the answers to those sent to the render side under this name,
    // in the log's order. Its size therefore also tells a waiting test how many have been dealt
    // with.
    std::vector<bool> Answers(const std::string& name) {
        std::vector<bool> answers;
        for (const auto& r : test::Messages()) {
            if (r.name == name && r.target == PID_RENDERER) answers.push_back(r.handled);
        }
        return answers;
    }
    // Three events: the pointer moves to the place, the button goes down (false), the button comes
    // up (true).
    void Click(int x, int y, MouseButtonType button = MBT_LEFT) {
        BrowserHost* host = client_->browser->GetHost();
        host->SendMouseMoveEvent(MouseEvent{x, y, 0}, false);
        host->SendMouseClickEvent(MouseEvent{x, y, 0}, button, false, 1);
        host->SendMouseClickEvent(MouseEvent{x, y, 0}, button, true, 1);
    }
    // Sends key down, the character if there is one, and key up: three events, or two when `ch` is
    // 0. The down and up events carry the virtual key code, the middle one the character itself.
    void Type(int vk, char16_t ch) {
        BrowserHost* host = client_->browser->GetHost();
        KeyEvent down;
        down.type = KEYEVENT_RAWKEYDOWN;
        down.windows_key_code = vk;
        host->SendKeyEvent(down);
        if (ch) {
            KeyEvent character;
            character.type = KEYEVENT_CHAR;
            character.windows_key_code = ch;
            host->SendKeyEvent(character);
        }
        KeyEvent up;
        up.type = KEYEVENT_KEYUP;
        up.windows_key_code = vk;
        host->SendKeyEvent(up);
    }

    std::shared_ptr<TestApp> app_;
    // Replaced by a fresh one in tests that start the engine more than once, so that events of an
    // earlier run can't pass for those of the next.
    std::shared_ptr<TestClient> client_;
    vktest::PlatformServer server_;
};

// Needs no fixture, as no engine is started. Two dashes make a sub-process command line; with a
// single dash, or without a type, the answer is -1 and the command line hook isn't run, hence just
// one noted type.
TEST(BrowserProcess, ExecuteProcessAnswersZeroOnlyForSubProcessCommandLines) {
    auto app = std::make_shared<TestApp>();
    EXPECT_EQ(cef_execute_process(MainArgs{nullptr, {"vklive", "--type=renderer"}}, app, nullptr), 0);
    EXPECT_EQ(cef_execute_process(MainArgs{nullptr, {"vklive"}}, app, nullptr), -1);
    EXPECT_EQ(cef_execute_process(MainArgs{nullptr, {"vklive", "-type=renderer"}}, app, nullptr), -1);
    ASSERT_EQ(app->processTypes.size(), 1u);
    EXPECT_EQ(app->processTypes[0], "renderer");
}

// There is no Init here, and both ways of creating a browser must say no: the one with false, the
// synchronous one with null.
TEST_F(BrowserLayer, BrowsersAreRefusedBeforeInitialisation) {
    WindowInfo info;
    info.SetAsWindowless(nullptr);
    EXPECT_FALSE(cef_browser_host_create_browser(info, client_, "about:blank", {}, nullptr));
    EXPECT_EQ(cef_browser_host_create_browser_sync(info, client_, "about:blank", {}, nullptr), nullptr);
}

// Runs first among the tests that start the engine (GTK has not started in this process yet), and before any test
// opens developer tools (the inspector's own processes stay with the program); the next start makes a new WebKit
// context.
TEST_F(BrowserLayer, WebKitsProcessesComeWithTheFirstBrowserAndShutdownEndsThem) {
    std::string names;
    // Walks /proc and reads the first four fields of each process's stat file: id, name, state and
    // parent. Entries without such a file fail to parse and are skipped. `names` collects every
    // direct child for the failure text, but only those with "WebKit" in their name are counted.
    auto children = [&names] {
        int count = 0;
        names.clear();
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state;
            int ppid = 0;
            if (!(stat >> pid >> name >> state >> ppid) || ppid != getpid()) continue;
            names += pid + name + state + " ";
            // State Z is a process that has ended but hasn't been waited for by its parent; it
            // counts as gone.
            if (name.find("WebKit") != std::string::npos && state != "Z") ++count;
        }
        return count;
    };
    Init();
    EXPECT_EQ(children(), 0) << "a started engine without browsers runs no WebKit process: " << names;
    EXPECT_EQ(gdk_display_get_default(), nullptr) << "GTK starts with the first browser, not with the engine";
    ASSERT_TRUE(Open("about:blank"));
    EXPECT_GT(children(), 0);
    EXPECT_NE(gdk_display_get_default(), nullptr);
    // The last reference the test holds goes before the engine shuts down.
    client_->browser.reset();
    cef_shutdown();
    // The processes end in their own time after the shutdown, so the test asks repeatedly instead
    // of once.
    const auto end = std::chrono::steady_clock::now() + kRealLimit;
    while (children() > 0 && std::chrono::steady_clock::now() < end) test::WaitForWork(50);
    EXPECT_EQ(children(), 0) << names;
}

TEST_F(BrowserLayer, InitialiseKeepsSettingsAndTheApplicationsSwitches) {
    Settings s;
    s.product_version = "VelkanQuibra Quibra Android Windows";
    Init(s);
    EXPECT_TRUE(test::EngineCommandLine().HasSwitch("no-proxy-server"));
    EXPECT_EQ(test::EngineSettings().product_version, s.product_version);
    // The refused call passes empty settings, and the steps below show that the first ones stay in
    // force.
    EXPECT_EQ(cef_initialize(MainArgs{}, Settings{}, app_, nullptr), 0) << "a second initialisation is refused";
    ASSERT_TRUE(Open("about:blank"));
    EXPECT_NE(Script("navigator.userAgent").find("VelkanQuibra Quibra Android Windows"), std::string::npos)
        << "the product names itself in the user agent";
}

TEST_F(BrowserLayer, APageLoadsOverHttpsAndItsScriptCallsTheNativeFunctions) {
    Serve("/script", "script.html");
    Init();
    const std::string url = server_.HttpsUrl() + "/script";
    ASSERT_TRUE(Open(url));
    EXPECT_EQ(client_->events.front(), "after-created");
    EXPECT_TRUE(client_->Has("load-end:200")) << client_->events.back();
    EXPECT_EQ(client_->browser->GetMainFrame()->GetURL(), url);
    // The page leaves its results in its title, and the test reads them from there.
    EXPECT_EQ(Script("document.title"), "42|need an int|function");
    ASSERT_GE(client_->Count("context-created"), 1u);
    // Index 0 also checks the order: the frame's context is reported before any message from the
    // page.
    EXPECT_EQ(client_->received[0].args, (std::vector<std::string>{"main", url}));
}

TEST_F(BrowserLayer, ScriptValuesCallPageFunctionsWithAndWithoutAReceiver) {
    Serve("/script", "script.html");
    Init();
    ASSERT_TRUE(Open(server_.HttpUrl() + "/script"));
    Send("ping", {"hi"});
    // Sending returns before the page has run its function, so the title may be read only after
    // the answer is in.
    ASSERT_TRUE(PumpUntil([&] { return Answers("ping").size() == 1; }));
    EXPECT_EQ(Script("document.title"), "pinged:hi:true") << "window is the receiver";
    Send("call", {"echo", "x"});
    Send("call", {"fails", "x"});
    Send("call", {"nothing", "x"});
    Send("other", {});
    // "other" was sent last; waiting for all four answers makes the counts below final.
    ASSERT_TRUE(PumpUntil([&] { return Answers("call").size() == 3 && Answers("other").size() == 1; }));
    EXPECT_EQ(Answers("ping"), std::vector<bool>{true});
    // The first two calls are handled, even though one of them throws. "nothing" is answered with
    // false and produces no "called" message, so two of those arrive for three calls.
    EXPECT_EQ(Answers("call"), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Answers("other"), std::vector<bool>{false});
    ASSERT_EQ(client_->Count("called"), 2u);
    // Each entry holds two strings, the function's result and the text of its exception; one of
    // them is empty.
    std::vector<std::vector<std::string>> called;
    for (const auto& m : client_->received) {
        if (m.name == "called") called.push_back(m.args);
    }
    EXPECT_EQ(called[0], (std::vector<std::string>{"echo x true", ""})) << "a plain call";
    EXPECT_EQ(called[1], (std::vector<std::string>{"", "page error"})) << "the page's exception reaches the caller";
}

TEST_F(BrowserLayer, PageMessagesArriveInOrderWithTheirArguments) {
    Serve("/messages", "messages.html");
    Init();
    ASSERT_TRUE(Open(server_.HttpUrl() + "/messages"));
    ASSERT_TRUE(PumpUntil([&] { return client_->Count("page") == 4; }));
    std::vector<std::vector<std::string>> args;
    for (const auto& m : client_->received) {
        if (m.name != "page") continue;
        args.push_back(m.args);
        EXPECT_TRUE(m.main);
    }
    EXPECT_EQ(args, (std::vector<std::vector<std::string>>{{"i:1"}, {"i:2"}, {"i:3"}, {"i:7", "seven", "<empty>"}}));
    // The log must agree with the client, which answered true for each "page" message.
    for (const auto& r : test::Messages()) {
        if (r.name == "page") {
            EXPECT_TRUE(r.handled && r.target == PID_BROWSER);
        }
    }
}

TEST_F(BrowserLayer, ASubFramesMessageNamesItsFrame) {
    Serve("/frames", "frames.html");
    Serve("/inner.html", "inner.html");
    Init();
    ASSERT_TRUE(Open(server_.HttpUrl() + "/frames"));
    ASSERT_TRUE(PumpUntil([&] { return client_->Count("page") == 1; }));
    const auto it = std::find_if(client_->received.begin(), client_->received.end(),
                                 [](const TestClient::Message& m) { return m.name == "page"; });
    // The iterator is valid because the wait above has already seen exactly one such message.
    EXPECT_EQ(it->args, std::vector<std::string>{"from inner"});
    EXPECT_FALSE(it->main);
    EXPECT_EQ(it->url, server_.HttpUrl() + "/inner.html");
    std::vector<std::string> kinds;
    for (const auto& m : client_->received) {
        if (m.name == "context-created") kinds.push_back(m.args[0]);
    }
    // The order matters too: the main frame's context comes before that of the frame inside it.
    EXPECT_EQ(kinds, (std::vector<std::string>{"main", "sub"})) << "every frame's window gets the bridge";
}

TEST_F(BrowserLayer, LoadResultsCarryTheEnginesErrorNumbers) {
    server_.Route("GET", "/missing", vktest::ServerReply::Status(404).WithHeader("Connection", "close"));
    // A port on which nobody listens, so connecting to it is refused.
    vktest::UnusedPort closed;
    vktest::PlatformServerOptions otherOptions;
    otherOptions.http = false;
    // This server's certificate comes from another CA than the one Init hands to the engine, so
    // its page must fail on trust although the server itself answers.
    otherOptions.otherCa = true;
    vktest::PlatformServer otherCa(otherOptions);
    otherCa.Route("GET", "/page",
                  vktest::ServerReply::Text("<p>x</p>", 200, "text/html").WithHeader("Connection", "close"));
    Init();
    // One browser serves all the cases; each Load clears the events and errors of the one before.
    ASSERT_TRUE(Open("about:blank"));
    struct Case {
        std::string url;
        int code;
    };
    // Each address fails at a different stage: connecting, name lookup, certificate, scheme, or
    // cancelled before it starts. The top-level name "invalid" is reserved and never resolves, so
    // the second case doesn't depend on the network.
    const std::vector<Case> cases = {
        {closed.HttpUrl() + "/x", ERR_CONNECTION_REFUSED},     {"http://nosuchhost.invalid/x", ERR_NAME_NOT_RESOLVED},
        {otherCa.HttpsUrl() + "/page", ERR_INSECURE_RESPONSE}, {"ftp://127.0.0.1/x", ERR_UNKNOWN_URL_SCHEME},
        {"file:///etc/hostname", ERR_DISALLOWED_URL_SCHEME},   {"data:text/html,<p>top</p>", ERR_DISALLOWED_URL_SCHEME},
        {server_.HttpUrl() + "/cancel-me", ERR_ABORTED},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load(c.url)) << c.url;
        std::string all;
        for (const auto& e : client_->events) all += e + " ";
        // Exactly one error for each load; a failure reported twice would be caught here.
        ASSERT_EQ(client_->errors.size(), 1u) << c.url << " " << all;
        EXPECT_EQ(client_->errors[0].code, c.code) << c.url;
        EXPECT_EQ(client_->errors[0].url, c.url);
        EXPECT_EQ(client_->errors[0].text, ErrorText(c.code));
    }
    EXPECT_TRUE(server_.RequestsTo("/cancel-me").empty()) << "the render side's OnBeforeNavigation cancelled it";
    // The server did answer, so this ends as a load with status 404 and leaves no entry in
    // `errors`.
    ASSERT_TRUE(Load(server_.HttpUrl() + "/missing"));
    EXPECT_TRUE(client_->errors.empty());
    EXPECT_TRUE(client_->Has("load-end:404")) << "an HTTP error page is a page";
}

TEST_F(BrowserLayer, ANewLoadAbortsTheRunningOne) {
    server_.Route("GET", "/slow", vktest::ServerReply::Text("slow").StalledAfter(0).WithHeader("Connection", "close"));
    Serve("/second", "script.html");
    Init();
    ASSERT_TRUE(Open("about:blank"));
    const std::string slow = server_.HttpUrl() + "/slow";
    // Drops the blank page's events, so that the wait for "load-end:200" below can be met only by
    // the second page.
    client_->events.clear();
    client_->browser->GetMainFrame()->LoadURL(slow);
    // The first load must really be under way, with its request at the server, before the second
    // one starts; otherwise there might be nothing to abort.
    ASSERT_TRUE(PumpUntil([&] { return server_.StalledCount() == 1; }));
    const std::string second = server_.HttpUrl() + "/second";
    client_->browser->GetMainFrame()->LoadURL(second);
    ASSERT_TRUE(PumpUntil([&] { return client_->Has("load-end:200"); }));
    ASSERT_EQ(client_->errors.size(), 1u);
    EXPECT_EQ(client_->errors[0].code, ERR_ABORTED);
    // The error names the address that was given up, not the one that replaced it.
    EXPECT_EQ(client_->errors[0].url, slow);
    EXPECT_EQ(client_->browser->GetMainFrame()->GetURL(), second);
    server_.ReleaseStalls();
}

TEST_F(BrowserLayer, ALoadStillRunningAtTheTimeOutFailsWithTimedOut) {
    server_.Route("GET", "/slow", vktest::ServerReply::Text("slow").StalledAfter(0).WithHeader("Connection", "close"));
    // In place before the engine starts, so the engine's time-out runs on this clock. It moves
    // only through Advance, so the real time spent waiting for the server doesn't count towards
    // the limit.
    win::ScopedManualClock clock;
    Settings s;
    s.load_timeout_ms = 5'000;
    Init(s);
    ASSERT_TRUE(Open("about:blank"));
    client_->events.clear();
    const std::string slow = server_.HttpUrl() + "/slow";
    client_->browser->GetMainFrame()->LoadURL(slow);
    ASSERT_TRUE(PumpUntil([&] { return server_.StalledCount() == 1; }));
    // 4,999 of the 5,000 ms: one round of work must not yet report anything. The single
    // millisecond added below reaches the limit exactly, and that is enough for the error.
    clock->Advance(4'999);
    cef_do_message_loop_work();
    EXPECT_TRUE(client_->errors.empty());
    clock->Advance(1);
    ASSERT_TRUE(PumpUntil([&] { return !client_->errors.empty(); }));
    EXPECT_EQ(client_->errors[0].code, ERR_TIMED_OUT);
    EXPECT_EQ(client_->errors[0].url, slow);
    server_.ReleaseStalls();
}

// The browser engine in the trust table (support/TrustTable.h): its extra CA file is the engine's extra_ca_file
// setting (the client's "http.caFile"); a request is a page load in a newly started engine; its log is the engine's
// log file.
TEST_F(BrowserLayer, TrustTable) {
    vktest::TempDir logs("vktest-browser-trust");
    int run = 0;
    vktest::RunTrustTable([&](const std::string& caFile, const std::string& url) {
        // A fresh client for every row, since the outcome is read from its events and errors.
        client_ = std::make_shared<TestClient>();
        Settings s;
        s.extra_ca_file = caFile;
        // Each run writes to its own file, engine0.log, engine1.log and so on, so the lines of one
        // row don't mix with another's.
        const std::string logName = "engine" + std::to_string(run++) + ".log";
        s.log_file = logs.File(logName);
        // Not through Init, which would replace an empty CA file with the server's own and so
        // change what the row tests.
        EXPECT_EQ(cef_initialize(MainArgs{nullptr, {"vklive"}}, s, app_, nullptr), 1);
        EXPECT_TRUE(Open(url));
        vktest::TrustOutcome outcome;
        // Reached means a page with status 200 and no error. If there is an error, it must be the
        // one for trust and not, say, a refused connection.
        outcome.reached = client_->errors.empty() && client_->Has("load-end:200");
        if (!client_->errors.empty()) {
            EXPECT_EQ(client_->errors[0].code, ERR_INSECURE_RESPONSE);
        }
        client_->browser.reset();
        // The engine is ended before its log is read, and the next row can then initialise it
        // again.
        test::Reset();
        std::istringstream log(logs.Read(logName));
        for (std::string line; std::getline(log, line);) outcome.lines.push_back(line);
        return outcome;
    });
}

TEST_F(BrowserLayer, ACertificateAcceptedEarlierIsRefusedOnceTheCaFileNoLongerSignsIt) {
    Serve("/page", "script.html");
    Init();
    const std::string url = server_.HttpsUrl() + "/page";
    ASSERT_TRUE(Open(url));
    ASSERT_TRUE(client_->Has("load-end:200"));
    // Ends the first engine within the same process. The second one loads the same address, so an
    // acceptance remembered from the first would show as a page without errors.
    client_->browser.reset();
    test::Reset();
    client_ = std::make_shared<TestClient>();
    // Left without a CA file, and passed straight to cef_initialize because Init would fill it in.
    Settings none;
    ASSERT_EQ(cef_initialize(MainArgs{nullptr, {"vklive"}}, none, app_, nullptr), 1);
    ASSERT_TRUE(Open(url));
    ASSERT_EQ(client_->errors.size(), 1u);
    EXPECT_EQ(client_->errors[0].code, ERR_INSECURE_RESPONSE);
}

TEST_F(BrowserLayer, CloseRunsDoCloseThenBeforeClose) {
    Init();
    ASSERT_TRUE(Open("about:blank"));
    // Taken now, since the browser can't be asked for it once it has closed.
    const int id = client_->browser->GetIdentifier();
    client_->browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(PumpUntil([&] { return !client_->browser; }));
    // The last two events. Open has already waited for the creation and the end of a load, so the
    // list holds at least that many.
    std::vector<std::string> tail(client_->events.end() - 2, client_->events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"do-close", "before-close"}));
    EXPECT_TRUE(test::BrowserIds().empty());
    // The old identifier no longer finds a browser, so there is no value at all, not even an empty
    // one.
    EXPECT_FALSE(test::EvaluateScript(id, "1").has_value());
}

TEST_F(BrowserLayer, AClickRunsThePagesHandlerAndTypedTextReachesIt) {
    Serve("/input", "input.html");
    Init();
    ASSERT_TRUE(Open(server_.HttpUrl() + "/input"));
    Click(40, 20);
    ASSERT_TRUE(PumpUntil([&] { return client_->Count("page") == 1; }));
    EXPECT_EQ(Script("String(window.clicks)"), "1");
    Click(50, 70);
    // Keys go to the element that has the focus, so typing must wait until the click has moved it
    // to the field.
    ASSERT_TRUE(PumpUntil([&] { return Script("document.activeElement.id") == "field"; }));
    Type('H', u'h');
    Type('I', u'i');
    Type('J', u'j');
    // Takes back the "j", which leaves "hi" and shows that editing keys work as well as
    // characters.
    Type(win::VK_BACK, u'\b');
    ASSERT_TRUE(PumpUntil([&] { return Script("document.getElementById('field').value") == "hi"; }))
        << Script("document.getElementById('field').value") << " active " << Script("document.activeElement.id")
        << Script("keys.join(',')");
    EXPECT_EQ(Script("document.activeElement.id"), "field");
    const auto inputs = test::Inputs(client_->browser->GetIdentifier());
    // Two clicks of three events make 6, and four keys of three events make 12; backspace counts
    // three because it is sent with a character too.
    EXPECT_EQ(inputs.size(), 18u) << "every event sent to the host is recorded";
}

TEST_F(BrowserLayer, ARightClickShowsTheHandlerTheMenuAndOnlyAMenuWithItemsCounts) {
    Serve("/input", "input.html");
    Init();
    ASSERT_TRUE(Open(server_.HttpUrl() + "/input"));
    Click(150, 100, MBT_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return test::ShownMenuCount() == 1; }));
    EXPECT_GT(client_->menuItems, 0u);
    client_->clearMenu = true;
    // Set back to zero so that the wait below reacts to the second menu and not to the count left
    // by the first.
    client_->menuItems = 0;
    Click(150, 100, MBT_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return client_->menuItems > 0; }));
    // Still 1: the handler was asked a second time, but the menu it emptied wasn't shown.
    EXPECT_EQ(test::ShownMenuCount(), 1);
}

TEST_F(BrowserLayer, PopupsGoThroughOnBeforePopupAndOpenNothing) {
    Serve("/popup", "popup.html");
    Init();
    ASSERT_TRUE(Open(server_.HttpUrl() + "/popup"));
    Click(50, 20);
    ASSERT_TRUE(PumpUntil([&] { return client_->Has("popup:http://example.test/pop"); }));
    Click(50, 20);
    ASSERT_TRUE(PumpUntil([&] { return client_->Has("popup:http://example.test/blocked"); }));
    // Read only after both pop-ups have passed the handler, so a single entry really means that
    // the second one was left out.
    auto popups = test::Popups();
    ASSERT_EQ(popups.size(), 1u) << "the blocked one is not recorded";
    EXPECT_EQ(popups[0].url, "http://example.test/pop");
    EXPECT_EQ(test::BrowserIds().size(), 1u) << "no window was opened";
}

TEST_F(BrowserLayer, DeveloperToolsOpenInAWindowWithTheGivenTitle) {
    Init();
    ASSERT_TRUE(Open("about:blank"));
    WindowInfo tools;
    tools.SetAsPopup(nullptr, "debuger");
    client_->browser->GetHost()->ShowDevTools(tools, client_, {});
    ASSERT_TRUE(PumpUntil([&] { return !test::Popups().empty(); }));
    // Developer tools are recorded in the same list as pop-ups; this flag tells them apart.
    EXPECT_TRUE(test::Popups()[0].devTools);
    EXPECT_EQ(test::Popups()[0].title, "debuger");
}

TEST_F(BrowserLayer, PaintsShowTheBlockAndTheTextAtTheirPlaceAndFollowResizes) {
    Serve("/pixels", "pixels.html");
    Init();
    ASSERT_TRUE(Open(server_.HttpUrl() + "/pixels"));
    // The end of the load doesn't promise that the page has been painted, so the test waits for
    // the red itself. The check on `paints` comes first because Pixel needs a buffer.
    ASSERT_TRUE(PumpUntil([&] { return client_->paints > 0 && client_->Pixel(30, 20) == 0xFFFF0000u; }));
    EXPECT_EQ(client_->width, 200);
    EXPECT_EQ(client_->height, 120);
    EXPECT_EQ(client_->Pixel(5, 5), 0xFFFFFFFFu) << "white outside the block";
    // This point and the next one close in on the block's lower right corner from inside and
    // outside, so a block shifted or scaled by a few pixels fails.
    EXPECT_EQ(client_->Pixel(59, 39), 0xFFFF0000u);
    EXPECT_EQ(client_->Pixel(61, 41), 0xFFFFFFFFu);
    int dark = 0;
    for (int y = 60; y < 100; ++y) {
        // Looks at the lowest byte, blue, and counts a pixel as dark below half. Of the 140 * 40 =
        // 5600 pixels in this area more than 200 must be dark, which leaves room for differences
        // in how the font is drawn.
        for (int x = 20; x < 160; ++x) dark += (client_->Pixel(x, y) & 0xFF) < 0x80;
    }
    EXPECT_GT(dark, 200) << "the CJK text is drawn";
    // The new size must be in `view` before WasResized, because the engine asks GetViewRect for
    // it.
    client_->view = Rect{0, 0, 300, 150};
    client_->browser->GetHost()->WasResized();
    ASSERT_TRUE(PumpUntil([&] { return client_->width == 300 && client_->height == 150; }));
    EXPECT_EQ(client_->Pixel(30, 20), 0xFFFF0000u);
}

TEST_F(BrowserLayer, AWindowedBrowserIsAChildWindowOfItsRectangleAndPaintsItsPicture) {
    Serve("/pixels", "pixels.html");
    Init();
    // The parent's window procedure answers 0 to everything; it is there only to hold the child.
    win::HWND parent =
        win::CreateWindowEx(nullptr, [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; });
    WindowInfo info;
    // The rectangle is left, top, width and height: the client area checked below is 370 by 350.
    info.SetAsChild(parent, Rect{30, 50, 370, 350});
    info.style = win::WS_CHILD | win::WS_VISIBLE;
    BrowserPtr b = cef_browser_host_create_browser_sync(info, client_, server_.HttpUrl() + "/pixels", {}, nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(client_->events.front(), "after-created") << "created before the answer";
    win::HWND hwnd = b->GetHost()->GetWindowHandle();
    EXPECT_EQ(win::GetParent(hwnd), parent);
    win::RECT rc;
    win::GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 370);
    EXPECT_EQ(rc.bottom - rc.top, 350);
    // Compares the size before touching the pixels, so the offset (20 * 370 + 30) * 4 = 29720 lies
    // inside the picture. Blue 0, green 0 and red 255 are the block's colour.
    auto red = [&] {
        test::Picture p = test::WindowPicture(b->GetIdentifier());
        if (p.width != 370 || p.height != 350) return false;
        const uint8_t* px = p.bgra.data() + (static_cast<size_t>(20) * p.width + 30) * 4;
        return px[0] == 0 && px[1] == 0 && px[2] == 0xFF;
    };
    ASSERT_TRUE(PumpUntil(red));
    EXPECT_EQ(client_->paints, 0) << "a windowed browser paints into its window";
    b->GetHost()->CloseBrowser(true);
    // The test holds a second reference beside the client's, and gives it up before waiting for
    // the close to finish.
    b.reset();
    ASSERT_TRUE(PumpUntil([&] { return !client_->browser; }));
    // Checked while the parent still exists, so the child window must have gone through the
    // browser's close and not along with its parent.
    EXPECT_FALSE(win::IsWindow(hwnd));
    win::DestroyWindow(parent);
}

// Driven only as the application is asked to: pump work when a request's delay has passed. The page still loads,
// and requests come from the pump thread and from the layer's watcher thread.
TEST_F(BrowserLayer, TheApplicationsPumpRequestsAloneDriveAPageLoad) {
    Serve("/script", "script.html");
    Init();
    WindowInfo info;
    info.SetAsWindowless(nullptr);
    ASSERT_TRUE(cef_browser_host_create_browser(info, client_, server_.HttpUrl() + "/script", {}, nullptr));
    const auto end = std::chrono::steady_clock::now() + kRealLimit;
    // How many of the application's requests have already been turned into a due time.
    size_t taken = 0;
    // The maximum stands for no work being due; the wait then lasts until a new request or the
    // overall limit.
    auto due = std::chrono::steady_clock::time_point::max();
    while (!Ended() && std::chrono::steady_clock::now() < end) {
        {
            // Held only while waiting and reading the list. The engine's work runs outside this
            // block, because it may request more work, and that callback takes the same mutex.
            std::unique_lock<std::mutex> lock(app_->mutex);
            // The condition compares counts, so a request made before the wait began is seen at
            // once and a wake-up without a new one is ignored.
            app_->changed.wait_until(lock, std::min(due, end), [&] { return app_->requests.size() > taken; });
            for (; taken < app_->requests.size(); ++taken) {
                // The delay counts from now, and the earliest time wins: with requests of 30 and 0
                // waiting, work is due immediately.
                const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(app_->requests[taken]);
                due = std::min(due, at);
            }
        }
        // Woken by a request whose delay hasn't passed yet: go back and wait for the rest of it.
        if (std::chrono::steady_clock::now() < due) continue;
        // One round of work answers all the requests taken so far. Those made during that round
        // lie beyond `taken` and set a new due time on the next pass.
        due = std::chrono::steady_clock::time_point::max();
        cef_do_message_loop_work();
    }
    EXPECT_TRUE(client_->Has("load-end:200"));
    // Other threads may still be adding requests, so the set of threads is read under the lock as
    // well.
    std::lock_guard<std::mutex> lock(app_->mutex);
    EXPECT_GE(app_->threads.size(), 2u) << "the watcher thread asked for pump work too";
}

}  // namespace
