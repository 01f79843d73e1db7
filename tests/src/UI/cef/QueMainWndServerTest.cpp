// The questionnaire page window: its page address on each environment's H5 page host, and the window with the
// platform's page from a loopback HTTPS server on the first test environment's port (verified with the run's CA):
// the session id reaching the page but no request and no log line, the title, closing by the page, the close button
// and from outside, and window messages reaching the page while the web control lives and the window after.
#include <gtest/gtest.h>

#include <fstream>

#include "CefTestEnv.h"
#include "Service/Config/ConfigStore.h"
#include "UI/QueMainWnd.h"
#include "browser/TestControl.h"
#include "src/LogCapture.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "toolkit/SBitmap.h"
#include "win/WindowState.h"

namespace {

using namespace ceftest;

// PageUrl takes the configuration and the environment as arguments, so this runs on a bare
// ConfigStore with no window, browser or server.
TEST(QueMainWndAddress, TheEnvironmentChoosesTheHostAndTheValuesRideEscapedInTheFragment) {
    ConfigStore global;
    // Only stg1's host is set, so the stg5 and default rows show the built-in hosts. The stg1 row
    // shows that a set host replaces the name alone: port 10516 is still added.
    global.SetString("server.quibra.h5Host.stg1", "h1.test");
    struct Case {
        std::string env, id, sid, room, url;
    };
    const std::string path = "/app/pages/index.html#/questionnaire/detail?id=";
    const std::string tail = "&noQbApi=1&isDeskCast=1";
    // Environment names match by exact case: "STG5" gets the same host as "", with no port. Values
    // are percent-encoded, so "a&b=c" becomes a%26b%3Dc and cannot start a new parameter, and the
    // space in "1 2" becomes %20, not a plus. Empty values keep their keys, giving
    // "?id=&sid=&roomId=".
    const Case cases[] = {
        {"", "Q1", "S1", "R1", "https://h5.quibra.com" + path + "Q1&sid=S1&roomId=R1" + tail},
        {"stg1", "Q1", "S1", "R1", "https://h1.test:10516" + path + "Q1&sid=S1&roomId=R1" + tail},
        {"stg5", "Q1", "S1", "R1", "https://h5-stg5.quibra.com:10518" + path + "Q1&sid=S1&roomId=R1" + tail},
        {"STG5", "Q1", "S1", "R1", "https://h5.quibra.com" + path + "Q1&sid=S1&roomId=R1" + tail},
        {"", "a&b=c", "s#1", "1 2", "https://h5.quibra.com" + path + "a%26b%3Dc&sid=s%231&roomId=1%202" + tail},
        {"", "", "", "", "https://h5.quibra.com" + path + "&sid=&roomId=" + tail},
    };
    for (const Case& c : cases) EXPECT_EQ(QueMainWnd::PageUrl(&global, c.env, c.id, c.sid, c.room), c.url) << c.env;
}

class QueMainWndTest : public CefFixture {
protected:
    static vktest::PlatformServerOptions PageServer() {
        vktest::PlatformServerOptions options;
        // The stg1 page address is https, so only the TLS listener is opened.
        options.http = false;
        options.httpsPort = 10516;  // the first test environment's page port
        return options;
    }
    void SetUp() override {
        CefFixture::SetUp();
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs,
        // with hwnd_ still null.
        ASSERT_TRUE(server_.Running()) << "port 10516 is taken";
        // The route is the bare path: a browser keeps everything from '#' on to itself, so one
        // route serves every fragment used in these tests.
        server_.Route("GET", "/app/pages/index.html",
                      vktest::ServerReply::Text(PageText("questionnaire.html"), 200, "text/html; charset=utf-8")
                          .WithHeader("Connection", "close"));
        Global()->SetString("http.caFile", vktest::PlatformServer::CaFile());
        StartBrowser();
        // Environment and host must be in place before a test opens the questionnaire, because the
        // expected address is built from both.
        Global()->SetString("server.quibra.env", "stg1");
        Global()->SetString("server.quibra.h5Host.stg1", "127.0.0.1");
        wnd_ = QueMainWnd::CreateWnd(nullptr, "Q9");
        ASSERT_NE(wnd_, nullptr);
        hwnd_ = wnd_->GetHwnd();
        // The handler captures the fixture, so the window must be gone before the fixture is.
        // TearDown sees to that.
        wnd_->destroyHandlers += [this] { ++destroyed_; };
    }
    void TearDown() override {
        // Tests that close the window leave wnd_ and hwnd_ set, so the handle is asked whether a
        // window is still there; wnd_ must not be used for that. A window still open is destroyed
        // before the base fixture shuts down.
        if (win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
        CefFixture::TearDown();
    }
    static std::string Address() {
        // The room "R 3" given to OpenQuestionnaire appears here as R%203.
        return "https://127.0.0.1:10516/app/pages/index.html"
               "#/questionnaire/detail?id=Q9&sid=SIDSECRET88&roomId=R%203&noQbApi=1&isDeskCast=1";
    }
    // Opens the questionnaire and waits until the page has loaded; answers its browser.
    int OpenAndWait() {
        wnd_->OpenQuestionnaire("Q9", "first text", "SIDSECRET88", "R 3");
        int id = 0;
        // The address can match before the page's script has run, so the wait also asks the page
        // for its own copy of the fragment. It needs exactly one browser in the process. If the
        // wait fails, the test is marked failed but continues, with 0 as the id.
        EXPECT_TRUE(PumpUntil([&] {
            auto ids = browser::test::BrowserIds();
            if (ids.size() != 1 || browser::test::Url(ids[0]) != Address()) return false;
            id = ids[0];
            return Script(id, "report.hash").find("SIDSECRET88") != std::string::npos;
        }));
        Settle();
        return id;
    }

    // Built with the fixture, before SetUp, and destroyed after TearDown, so it listens for as
    // long as the browser may ask for the page.
    vktest::PlatformServer server_{PageServer()};
    QueMainWnd* wnd_ = nullptr;
    win::HWND hwnd_ = nullptr;
    int destroyed_ = 0;
};

TEST_F(QueMainWndTest, ThePageGetsTheSessionIdInItsFragmentWhileNoRequestAndNoLogLineHoldsIt) {
    EXPECT_FALSE(wnd_->IsWindowVisible());
    EXPECT_EQ(wnd_->GetClientSize(), toolkit::CSize(405, 470));
    EXPECT_EQ(wnd_->GetId(), "Q9");
    // The capture starts before the page is opened, so that the lines written while opening it are
    // included.
    LogCapture log;
    const int id = OpenAndWait();
    EXPECT_TRUE(wnd_->IsWindowVisible());
    EXPECT_TRUE(wnd_->GetTitleCtrl()->IsVisible());
    EXPECT_EQ(wnd_->GetWebCtrl()->GetUrl(), Address());
    EXPECT_EQ(Script(id, "report.href"), Address());
    EXPECT_EQ(Script(id, "report.hash"),
              "#/questionnaire/detail?id=Q9&sid=SIDSECRET88&roomId=R%203&noQbApi=1&isDeskCast=1");
    auto requests = server_.RequestsTo("/app/pages/index.html");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tls);
    EXPECT_EQ(requests[0].target, "/app/pages/index.html") << "the fragment stays in the browser";
    // Every header value is searched, so a session id carried in a referrer or a cookie would be
    // found too.
    for (const auto& header : requests[0].headers) EXPECT_EQ(header.second.find("SIDSECRET88"), std::string::npos);
    // Finding the page's own log line shows that the capture works; without it, the zero count
    // below would prove nothing.
    EXPECT_TRUE(log.Contains("questionnaire page: ")) << log.All();
    EXPECT_EQ(log.Count("SIDSECRET88"), 0u) << "no session id in any log line:\n" << log.All();
    // The browser engine writes a log file of its own, which is read separately from the captured
    // lines.
    std::ifstream engineLog(browser::test::EngineSettings().log_file);
    std::string text((std::istreambuf_iterator<char>(engineLog)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("SIDSECRET88"), std::string::npos);
}

TEST_F(QueMainWndTest, AnotherPageHidesTheTitle) {
    // This is the same served document with another fragment, so the title is hidden because of
    // the address or the way it was opened, not because of different page content.
    const std::string url = "https://127.0.0.1:10516/app/pages/index.html#/agreement";
    wnd_->OpenUrl(url);
    ASSERT_TRUE(PumpUntil([&] {
        auto ids = browser::test::BrowserIds();
        return ids.size() == 1 && browser::test::Url(ids[0]) == url;
    }));
    EXPECT_TRUE(wnd_->IsWindowVisible());
    EXPECT_FALSE(wnd_->GetTitleCtrl()->IsVisible());
}

TEST_F(QueMainWndTest, ThePagesCloseRequestClosesTheWindowAndFiresItsDestroyedEvent) {
    OpenAndWait();
    // The viewer presses the page's "提交" button, at (20, 100)-(140, 136) of the page; the page sits at (2, 32).
    wnd_->SendMessage(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(60, 150));
    // The press alone may already have closed the window, and a message must not be sent through
    // wnd_ after that.
    if (win::IsWindow(hwnd_)) wnd_->SendMessage(win::WM_LBUTTONUP, 0, win::MAKELPARAM(60, 150));
    // The request comes from the page's script, so the window may close some time after the click;
    // the browser's own end is awaited separately below.
    ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd_); }));
    EXPECT_EQ(destroyed_, 1);
    EXPECT_TRUE(PumpUntil([&] { return browser::test::BrowserIds().empty(); })) << "its browser is closed";
}

TEST_F(QueMainWndTest, TheCloseButtonAndCloseFromOutsideCloseTheWindow) {
    // No page is opened in this test, so the hidden window has to be shown by hand before its
    // button is clicked.
    wnd_->ShowWindow(win::SW_SHOW);
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd_, "btn_close")));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd_));
    EXPECT_EQ(destroyed_, 1);

    // The second window needs its own handler and a counter back at zero. hwnd_ must follow it
    // too, so that TearDown looks at the right window.
    destroyed_ = 0;
    wnd_ = QueMainWnd::CreateWnd(nullptr, "Q10");
    hwnd_ = wnd_->GetHwnd();
    wnd_->destroyHandlers += [this] { ++destroyed_; };
    wnd_->Close();
    // Close is expected to finish before it returns, so nothing is pumped between the call and
    // this check.
    EXPECT_FALSE(win::IsWindow(hwnd_));
    EXPECT_EQ(destroyed_, 1);
}

TEST_F(QueMainWndTest, WindowMessagesReachThePageWhileItsControlLivesAndTheWindowAfter) {
    const int id = OpenAndWait();
    // Inputs recorded while the page loaded are skipped by counting from this index.
    const size_t before = browser::test::Inputs(id).size();
    // (300, 300) is (298, 268) in the page, clear of its close button, so the click does not end
    // the window.
    wnd_->SendMessage(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(300, 300));
    wnd_->SendMessage(win::WM_LBUTTONUP, 0, win::MAKELPARAM(300, 300));
    // In the key messages' last argument the low word is the repeat count 1 and bits 16 to 23 hold
    // scan code 0x1E. The release adds bits 30 and 31, hence 0xC01E0001.
    wnd_->SendMessage(win::WM_KEYDOWN, 'A', 0x1E0001);
    wnd_->SendMessage(win::WM_KEYUP, 'A', 0xC01E0001);
    Settle();
    int clicks = 0, keys = 0;
    const auto inputs = browser::test::Inputs(id);
    for (size_t i = before; i < inputs.size(); ++i) {
        // Each comparison adds 0 or 1. Press and release are separate records, so one click counts
        // 2.
        clicks += inputs[i].kind == browser::InputRecord::Kind::MouseClick;
        keys += inputs[i].kind == browser::InputRecord::Kind::Key;
    }
    EXPECT_EQ(clicks, 2) << "the press and the release reached the page";
    EXPECT_EQ(keys, 2) << "the key's down and up reached the page";

    wnd_->GetWebCtrl()->DestroyWindow();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(wnd_->GetWebCtrl(), nullptr);
    // The messages go to a point the page used to cover. The window must get through each of them
    // without its control.
    for (win::UINT msg : {win::WM_MOUSEMOVE, win::WM_LBUTTONDOWN, win::WM_LBUTTONUP, win::WM_KEYDOWN, win::WM_KEYUP,
                          win::WM_SETFOCUS, win::WM_PAINT}) {
        wnd_->SendMessage(msg, 0, win::MAKELPARAM(100, 100));
    }
    EXPECT_TRUE(win::IsWindow(hwnd_));
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd_, "btn_close")));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd_)) << "the toolkit still routes clicks";
    EXPECT_EQ(destroyed_, 1);
}

}  // namespace
