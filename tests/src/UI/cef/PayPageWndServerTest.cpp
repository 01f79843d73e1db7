// The two pay page windows with a pay page from a loopback server on the fifth test environment's port: the address
// the recharge window loads, the red packet's completion on the page's success report (once, only from a platform
// page host) and the page's close request.
#include <gtest/gtest.h>

#include "CefTestEnv.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/RedPacketofZFBWnd.h"
#include "UI/cef/OsrWebCtrl.h"
#include "browser/Api.h"
#include "src/LogCapture.h"
#include "support/PlatformServer.h"
#include "win/WindowState.h"

namespace {

using namespace ceftest;

class PayPageWndTest : public CefFixture {
protected:
    static vktest::PlatformServerOptions PageServer() {
        vktest::PlatformServerOptions options;
        options.https = false;
        options.httpPort = 10519;  // the fifth test environment's pay port
        return options;
    }
    void SetUp() override {
        CefFixture::SetUp();
        ASSERT_TRUE(server_.Running()) << "port 10519 is taken";
        for (const char* path : {"/qbPay/index.html", "/redpacket.html"}) {
            server_.Route("GET", path,
                          vktest::ServerReply::Text(PageText("pay.html"), 200, "text/html; charset=utf-8")
                              .WithHeader("Connection", "close"));
        }
        StartBrowser();
        Global()->SetString("server.quibra.env", "stg5");
        Global()->SetString("server.quibra.h5Host.stg5", "127.0.0.1");
        owner_ = new WndBase();
        ASSERT_NE(owner_->Create(nullptr, 100, 100, 800, 600), nullptr);
    }
    void TearDown() override {
        if (owner_->IsWindow()) owner_->DestroyWindow();
        CefFixture::TearDown();
    }
    // Waits until the one browser shows `url` and its page has reported; answers the browser's id.
    int WaitForPage(const std::string& url) {
        EXPECT_TRUE(PumpUntil([&] {
            auto ids = browser::test::BrowserIds();
            return ids.size() == 1 && browser::test::Url(ids[0]) == url &&
                   Script(ids[0], "JSON.stringify(report)").find("http") != std::string::npos;
        }));
        Settle();
        return browser::test::BrowserIds().at(0);
    }

    vktest::PlatformServer server_{PageServer()};
    WndBase* owner_ = nullptr;  // deletes itself at its final message
};

TEST_F(PayPageWndTest, RechargeLoadsTheOrdersQueryOnTheEnvironmentsPayHost) {
    LogCapture log;
    ChargeRiceWnd* wnd = ChargeRiceWnd::CreateWnd(owner_->GetHwnd(), "H5ChargeCenter");
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(wnd->IsWindowVisible());
    wnd->LoadPayPage("https://app.example/order/create?orderNo=88&sid=SIDSECRET9");
    const std::string expected = "http://127.0.0.1:10519/qbPay/index.html?orderNo=88&sid=SIDSECRET9";
    const int id = WaitForPage(expected);
    EXPECT_EQ(Script(id, "JSON.stringify(report)"), "[\"" + expected + "\"]");
    EXPECT_EQ(wnd->GetWebCtrl()->GetUrl(), expected);
    ASSERT_EQ(server_.RequestsTo("/qbPay/index.html").size(), 1u);
    EXPECT_EQ(log.Count("SIDSECRET9"), 0u) << log.All();
    const win::HWND hwnd = wnd->GetHwnd();
    Script(id, "android.closeWebView(); 1");
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
}

TEST_F(PayPageWndTest, RedPacketRunsItsCompletionOnceOnSuccessFromAPlatformPageThenCloses) {
    RedPacketofZFBWnd* wnd = RedPacketofZFBWnd::CreateWnd(owner_->GetHwnd(), "zfb");
    ASSERT_NE(wnd, nullptr);
    win::HWND hwnd = wnd->GetHwnd();
    int paid = 0;
    wnd->AddCallback([&] { ++paid; });
    const std::string url = "http://127.0.0.1:10519/redpacket.html";
    wnd->OpenUrl(url);
    const int id = WaitForPage(url);

    Script(id, "pay('FAILED'); 1");
    Settle();
    EXPECT_EQ(paid, 0);
    EXPECT_TRUE(win::IsWindow(hwnd));

    Script(id, "pay('SUCCESS'); pay('SUCCESS'); 1");
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
    Settle();
    EXPECT_EQ(paid, 1);
}

TEST_F(PayPageWndTest, RedPacketIgnoresSuccessFromAnotherHostButHonoursItsCloseRequest) {
    RedPacketofZFBWnd* wnd = RedPacketofZFBWnd::CreateWnd(owner_->GetHwnd(), "zfb");
    ASSERT_NE(wnd, nullptr);
    win::HWND hwnd = wnd->GetHwnd();
    int paid = 0;
    wnd->AddCallback([&] { ++paid; });
    const std::string url = "http://localhost:10519/redpacket.html";  // not among the platform page hosts
    wnd->OpenUrl(url);
    const int id = WaitForPage(url);
    Script(id, "pay('SUCCESS'); 1");
    Settle();
    EXPECT_EQ(paid, 0);
    EXPECT_TRUE(win::IsWindow(hwnd));
    Script(id, "android.closeWebView(); 1");
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
    EXPECT_EQ(paid, 0);
}

}  // namespace
