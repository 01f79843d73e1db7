// The real-name verification window with the platform's page from a loopback server on the first test
// environment's port: its page address, the page's query and init info, closing by the page (a click on its button,
// never another browser's request), by the close button and from outside, input after its web control is gone,
// and its picture with the page's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "CefTestEnv.h"
#include "UI/RealNameVerifyWnd.h"
#include "browser/Api.h"
#include "browser/ProcessMessage.h"
#include "src/LogCapture.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "toolkit/SBitmap.h"
#include "win/WindowState.h"

namespace {

using namespace ceftest;

// The '?' comes after the '#', so the whole query, session id included, is part of the fragment
// and is not sent to the server.
TEST(RealNameVerifyAddress, TheEnvironmentChoosesTheHostAndTheValuesAreEscaped) {
    ConfigStore global;
    // With only stg1's host set, the other rows show the built-in hosts.
    global.SetString("server.quibra.h5Host.stg1", "h1.test");
    struct Case {
        std::string env, sid, enterprise, url;
    };
    const std::string path = "/app/pages/#/CertificatePerson/query";
    // The environments differ in scheme as well as in port: stg1 is plain http on 10517, stg5 is
    // https on 10518. Any other name here, such as "prod" or the differently cased "Stg5", gets
    // the default https host without a port. Reserved characters are percent-encoded ("a&b=c"
    // becomes a%26b%3Dc), and empty values leave their keys in place.
    const Case cases[] = {
        {"stg1", "S1", "E1", "http://h1.test:10517" + path + "?sid=S1&enterpriseId=E1"},
        {"stg5", "S1", "E1", "https://h5-stg5.quibra.com:10518" + path + "?sid=S1&enterpriseId=E1"},
        {"Stg5", "S1", "E1", "https://h5.quibra.com" + path + "?sid=S1&enterpriseId=E1"},
        {"", "S1", "E1", "https://h5.quibra.com" + path + "?sid=S1&enterpriseId=E1"},
        {"prod", "a&b=c", "1 2", "https://h5.quibra.com" + path + "?sid=a%26b%3Dc&enterpriseId=1%202"},
        {"prod", "", "", "https://h5.quibra.com" + path + "?sid=&enterpriseId="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RealNameVerifyWnd::PageUrl(&global, c.env, c.sid, c.enterprise), c.url) << c.env;
    }
}

class RealNameVerifyWndTest : public CefFixture {
protected:
    static vktest::PlatformServerOptions PageServer() {
        vktest::PlatformServerOptions options;
        // The stg1 address of this page is http, so the TLS listener stays off and no CA file has
        // to be configured.
        options.https = false;
        options.httpPort = 10517;  // the first test environment's page port
        return options;
    }
    void SetUp() override {
        CefFixture::SetUp();
        ASSERT_TRUE(server_.Running()) << "port 10517 is taken";
        // The path ends at the slash before '#', so this route answers the whole verification
        // address.
        server_.Route("GET", "/app/pages/",
                      vktest::ServerReply::Text(PageText("realname.html"), 200, "text/html; charset=utf-8")
                          .WithHeader("Connection", "close"));
        User().userId = "U7";
        StartBrowser();
        Global()->SetString("server.quibra.env", "stg1");
        Global()->SetString("server.quibra.h5Host.stg1", "127.0.0.1");
        // The session id and enterprise id end up in the page's address, and the user id and
        // session id in the init info it receives. All of them must be set before the page is
        // shown.
        User().sid = "SIDSECRET77";
        User().enterpriseId = "E5";
        wnd_ = RealNameVerifyWnd::Create(nullptr);
        ASSERT_NE(wnd_, nullptr);
        hwnd_ = wnd_->GetHwnd();
        wnd_->destroyHandlers += [this] { ++destroyed_; };
    }
    void TearDown() override {
        // A test may already have closed the window, so the handle decides, not wnd_. Any window
        // left must go before the fixture its handler captured.
        if (win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
        CefFixture::TearDown();
    }
    std::string Address() {
        return "http://127.0.0.1:10517/app/pages/#/CertificatePerson/query?sid=SIDSECRET77&enterpriseId=E5";
    }
    // Shows the page and waits until its load has ended (the page or the error page).
    int ShowAndWait() {
        wnd_->ShowVerifyPage();
        // This waits for the address only, not for the page's script; tests that read the report
        // wait for it themselves.
        EXPECT_TRUE(PumpUntil([&] {
            auto ids = browser::test::BrowserIds();
            return ids.size() == 1 && browser::test::Url(ids[0]) == Address();
        }));
        Settle();
        // If the wait failed with no browser open, at(0) throws and the test fails, where an index
        // would read past the end.
        return browser::test::BrowserIds().at(0);
    }

    // The page's report (its global `report` as JSON).
    std::string Report(int id) { return Script(id, "JSON.stringify(report)"); }

    // Constructed before SetUp and destroyed after TearDown, so it outlasts the window and its
    // browser.
    vktest::PlatformServer server_{PageServer()};
    RealNameVerifyWnd* wnd_ = nullptr;
    win::HWND hwnd_ = nullptr;
    int destroyed_ = 0;
};

TEST_F(RealNameVerifyWndTest, CreatedHiddenAndInitialisedThenShowsThePlatformsPage) {
    EXPECT_FALSE(wnd_->IsWindowVisible());
    ASSERT_NE(wnd_->GetWebCtrl(), nullptr);
    // The picture exists before any page has been asked for.
    EXPECT_NE(wnd_->GetWebCtrl()->GetPicture(), nullptr) << "prepared at initialisation";
    EXPECT_EQ(wnd_->GetClientSize(), toolkit::CSize(700, 560));
    // Started before the page is shown, so the lines logged on the way are caught.
    LogCapture log;
    ShowAndWait();
    EXPECT_TRUE(wnd_->IsWindowVisible());
    EXPECT_TRUE(wnd_->GetTitleCtrl()->IsVisible());
    EXPECT_EQ(wnd_->GetWebCtrl()->GetUrl(), Address());
    const int id = browser::test::BrowserIds().at(0);
    // The report grows in steps: the query first, then the info from the bridge. Waiting for
    // "info" keeps the exact comparison below from seeing only the first entry.
    ASSERT_TRUE(PumpUntil([&] { return Report(id).find("info") != std::string::npos; }));
    EXPECT_EQ(Report(id), R"(["sid=SIDSECRET77&enterpriseId=E5","info U7 SIDSECRET77"])")
        << "the page read its query and got the user's data";
    EXPECT_EQ(server_.RequestsTo("/app/pages/").size(), 1u);
    // This line must be present for the zero count below to mean anything: it shows that the
    // capture was receiving the window's log.
    EXPECT_TRUE(log.Contains("verify page: ")) << log.All();
    EXPECT_EQ(log.Count("SIDSECRET77"), 0u) << "no session id in any log line:\n" << log.All();
    std::ifstream engineLog(browser::test::EngineSettings().log_file);
    std::string text((std::istreambuf_iterator<char>(engineLog)), std::istreambuf_iterator<char>());
    // An empty or unreadable engine log would pass the search below without proving anything, so
    // it has to hold some text first.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("SIDSECRET77"), std::string::npos);
}

// A plain client for a second browser of the process.
class OtherClient : public browser::Client {};

TEST_F(RealNameVerifyWndTest, ThePagesCloseRequestClosesTheWindowButAnotherBrowsersDoesNot) {
    const int id = ShowAndWait();
    auto other = std::make_shared<OtherClient>();
    browser::WindowInfo info;
    // The second browser has no window of its own and no parent, so it is tied to the verification
    // window only by running in the same process.
    info.SetAsWindowless(nullptr);
    ASSERT_TRUE(browser::cef_browser_host_create_browser(info, other, Address(), {}, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return browser::test::BrowserIds().size() == 2; }));
    // The order of the ids is not relied on: the other browser is whichever id is not the
    // window's.
    const int otherId =
        browser::test::BrowserIds()[0] == id ? browser::test::BrowserIds()[1] : browser::test::BrowserIds()[0];
    // The second page's script must have run before it can be told to send a close request.
    ASSERT_TRUE(PumpUntil([&] { return Report(otherId).find("sid=") != std::string::npos; }));
    // The trailing 1 gives the script a plain value to return, whatever the close call gives back.
    Script(otherId, "android.closeWebView(); 1");
    // Nothing is expected to happen, so there is no condition to wait for; the request just gets
    // time to arrive before the window is checked.
    Settle();
    EXPECT_TRUE(win::IsWindow(hwnd_));
    EXPECT_EQ(destroyed_, 0);
    // The user presses the page's "完成" button, at (20, 100)-(140, 136) of the page; the page sits at (2, 32).
    wnd_->SendMessage(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(60, 150));
    // The press may have closed the window already, and then no release can be sent through wnd_.
    if (win::IsWindow(hwnd_)) wnd_->SendMessage(win::WM_LBUTTONUP, 0, win::MAKELPARAM(60, 150));
    ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd_); }));
    EXPECT_EQ(destroyed_, 1);
    // Exactly the window's own browser must end; the other one stays open although it shows the
    // same address.
    ASSERT_TRUE(PumpUntil([&] {
        auto ids = browser::test::BrowserIds();
        return ids.size() == 1 && ids[0] == otherId;
    })) << "its browser is closed";
}

TEST_F(RealNameVerifyWndTest, CloseFromOutsideAndTheCloseButtonCloseTheWindow) {
    // Closed before any page was shown, so closing does not depend on a loaded page.
    wnd_->Close();
    EXPECT_FALSE(win::IsWindow(hwnd_));
    EXPECT_EQ(destroyed_, 1);

    // The counter starts again, and the new window gets its own handler and handle, so the second
    // half is counted separately and TearDown checks the right window.
    destroyed_ = 0;
    wnd_ = RealNameVerifyWnd::Create(nullptr);
    hwnd_ = wnd_->GetHwnd();
    wnd_->destroyHandlers += [this] { ++destroyed_; };
    wnd_->ShowWindow(win::SW_SHOW);
    toolkit::test::RunUntilIdle();
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd_, "btn_close")));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd_));
    EXPECT_EQ(destroyed_, 1);
}

TEST_F(RealNameVerifyWndTest, AfterItsWebControlIsDestroyedTheWindowStillTakesInput) {
    ShowAndWait();
    // Only the control is destroyed here. The window has to drop its pointer to it, as the null
    // check below shows, or later messages would be passed to a dead object.
    wnd_->GetWebCtrl()->DestroyWindow();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(wnd_->GetWebCtrl(), nullptr);
    for (win::UINT msg : {win::WM_MOUSEMOVE, win::WM_LBUTTONDOWN, win::WM_LBUTTONUP, win::WM_KEYDOWN, win::WM_KEYUP,
                          win::WM_SETFOCUS, win::WM_PAINT}) {
        // All messages carry the same point, once covered by the page; what counts is that the
        // window survives them.
        wnd_->SendMessage(msg, 0, win::MAKELPARAM(100, 100));
    }
    EXPECT_TRUE(win::IsWindow(hwnd_));
    ASSERT_TRUE(toolkit::test::Click(toolkit::test::Find(wnd_, "btn_close")));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(win::IsWindow(hwnd_)) << "the toolkit still routes clicks";
}

TEST_F(RealNameVerifyWndTest, RendersToA700By560PngWithThePagesPixels) {
    ShowAndWait();
    // The page's banner (#3790e0) fills its top 60 rows; the page sits at (2, 32) of the window.
    auto banner = [&] {
        const toolkit::SBitmap* pic = wnd_->GetWebCtrl()->GetPicture();
        // Byte offset of the pixel at (300, 30), four bytes each, in the middle of the 60 banner
        // rows. The bytes run blue, green, red, so #3790e0 reads e0, 90, 37.
        const uint8_t* p = pic->GetPixelBits() + (static_cast<size_t>(30) * pic->Width() + 300) * 4;
        return p[0] == 0xe0 && p[1] == 0x90 && p[2] == 0x37;
    };
    // The page paints some time after its load, so the banner must be in the control's picture
    // before the window is rendered, or the PNG could miss it.
    ASSERT_TRUE(PumpUntil(banner));
    vktest::TempDir dir("realname");
    std::string png = dir.File("real_name_verify.png");
    ASSERT_TRUE(wnd_->RenderToPng(png));
    toolkit::SBitmap bmp;
    ASSERT_EQ(bmp.LoadFromFile(png), 0);
    EXPECT_EQ(bmp.Width(), 700);
    EXPECT_EQ(bmp.Height(), 560);
    // The same banner point seen from the window: x is 2 + 300 = 302 and y is 32 + 30 = 62, so the
    // pixel index is 62 * 700 + 302 = 43702.
    const uint8_t* p = bmp.GetPixelBits() + (static_cast<size_t>(32 + 30) * 700 + 2 + 300) * 4;
    EXPECT_EQ(p[0], 0xe0);
    EXPECT_EQ(p[1], 0x90);
    EXPECT_EQ(p[2], 0x37);
    size_t visible = 0;
    const uint8_t* all = bmp.GetPixelBits();
    // The fourth byte of a pixel is its alpha. More than half of the 392000 pixels, that is over
    // 196000, must not be fully transparent.
    for (size_t i = 0; i < static_cast<size_t>(700 * 560); ++i) visible += all[i * 4 + 3] != 0;
    EXPECT_GT(visible, 700u * 560u / 2);
    // What the controls draw on the popup's paper: the title's text and the close button's cross.
    // The title's row above the page (the page's own picture starts inside the title's rectangle).
    toolkit::CRect title = wnd_->FindChildByName("txt_title")->GetWindowRect();
    // Without this cut the page's own pixels would count as title ink.
    title.bottom = std::min(title.bottom, wnd_->FindChildByName("web_view")->GetWindowRect().top);
    // The paper colour is sampled 4 pixels in from the right edge at the cut row's mid height, so
    // the title's text must not reach that far.
    const toolkit::COLORREF paper = uitest::PixelAt(bmp, toolkit::CPoint(title.right - 4, title.CenterPoint().y));
    EXPECT_GT(uitest::InkIn(bmp, title, paper), 100) << "the title";
    EXPECT_GT(uitest::InkIn(bmp, wnd_->FindChildByName("btn_close")->GetWindowRect(), paper), 5) << "the close cross";
}

}  // namespace
