// The windowed web view and the "cef_view" branch of the real-window loader.
#include <gtest/gtest.h>

#include "CefTestEnv.h"
#include "UI/RealWndLoader.h"
#include "UI/cef/WebView.h"
#include "browser/Frame.h"
#include "src/LogCapture.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRealWnd.h"
#include "win/WindowState.h"

namespace {

using namespace ceftest;

// Exercises the windowed web view along two paths: created directly on a parent window, and
// created by the real-window loader from a layout element. The fixture starts the browser before
// it creates the 500 by 500 host, and the tests then reach pages and windows through the view's
// browser object. Loading and closing finish asynchronously, so results are awaited by pumping on
// a condition instead of being read right after the call. The host is destroyed before the base
// fixture is torn down.
class WebViewTest : public CefFixture {
protected:
    void SetUp() override {
        CefFixture::SetUp();
        StartBrowser();
        host_ = std::make_unique<toolkit::SHostWnd>();
        ASSERT_NE(host_->Create(nullptr, 0, 0, 500, 500), nullptr);
    }
    void TearDown() override {
        if (host_ && host_->IsWindow()) host_->DestroyWindow();
        host_.reset();
        CefFixture::TearDown();
    }
    std::unique_ptr<toolkit::SHostWnd> host_;
};

TEST_F(WebViewTest, TheViewIsAChildWindowAt30By50To400By400) {
    auto view = std::make_shared<WebView>();
    win::HWND hwnd = view->Create(host_->GetHwnd(), "about:blank");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(win::GetParent(hwnd), host_->GetHwnd());
    EXPECT_TRUE(win::GetWindowStyle(hwnd) & win::WS_CHILD);
    EXPECT_TRUE(win::GetWindowStyle(hwnd) & win::WS_VISIBLE);
    win::RECT rc;
    ASSERT_TRUE(win::GetWindowRect(hwnd, &rc));
    // These are edges, not a size: 30 to 400 across and 50 to 400 down make the view 370 wide and
    // 350 high. The host stands at 0,0.
    EXPECT_EQ(rc.left, 30);
    EXPECT_EQ(rc.top, 50);
    EXPECT_EQ(rc.right, 400);
    EXPECT_EQ(rc.bottom, 400);
    ASSERT_TRUE(PumpUntil([&] { return browser::test::Url(view->GetBrowser()->GetIdentifier()) == "about:blank"; }));
    // A popup would follow the load, so pending work has to run first; checked at once, the list
    // could be empty merely because it is early.
    Settle();
    EXPECT_TRUE(browser::test::Popups().empty()) << "no developer tools after a load by default";
    view->Close();
    ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
}

TEST_F(WebViewTest, DeveloperToolsOpenAfterALoadOnlyBySettingAndLoadErrorsAreLogged) {
    Global()->SetInt("browser.devTools", 1);
    auto view = std::make_shared<WebView>();
    ASSERT_NE(view->Create(host_->GetHwnd(), "about:blank"), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return browser::test::Popups().size() == 1; }));
    EXPECT_EQ(browser::test::Popups()[0].title, "debuger");
    // The capture has to exist before the failing load starts, or the error line could be written
    // unseen.
    LogCapture log;
    view->GetBrowser()->GetMainFrame()->LoadURL("ftp://127.0.0.1/x");
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("load error: net::ERR_UNKNOWN_URL_SCHEME"); }));
    view->Close();
}

TEST_F(WebViewTest, ACefViewElementHasNoWindowOfItsOwnAndItsViewGoesWithIt) {
    app_->SetRealWndHandler(std::make_shared<RealWndLoader>());
    app_->RegisterWindowClass<toolkit::SRealWnd>();
    ASSERT_TRUE(host_->CreateChildren("<realwnd name=\"rw\" wndclass=\"cef_view\" pos=\"0,0,@100,@100\"/>"));
    toolkit::test::RunUntilIdle();
    auto* rw = host_->FindChildByName2<toolkit::SRealWnd>("rw");
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(rw->GetRealHwnd(), nullptr);
    // The element has no window handle, so the view is reached through its data pointer. The cast
    // is unchecked and relies on the loader having stored a WebView there.
    auto* view = static_cast<WebView*>(rw->GetData());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetBrowser());
    // Read now, because the view must not be used once its element is destroyed below.
    win::HWND child = view->GetBrowser()->GetHost()->GetWindowHandle();
    EXPECT_EQ(win::GetParent(child), host_->GetHwnd());
    ASSERT_TRUE(PumpUntil([&] { return browser::test::Url(view->GetBrowser()->GetIdentifier()) == "about:blank"; }));
    host_->DestroyChild(rw);
    ASSERT_TRUE(PumpUntil([&] { return browser::test::BrowserIds().empty(); }));
    EXPECT_FALSE(win::IsWindow(child));
}

}  // namespace
