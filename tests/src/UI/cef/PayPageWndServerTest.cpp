// The two pay page windows with a pay page from a loopback server on the fifth test environment's port: the address
// the recharge window loads, the red packet's completion on the page's success report (once, only from a platform
// page host), the page's close request, the user's clicks on the page's buttons and the windows' renderings.
#include <gtest/gtest.h>

#include "CefTestEnv.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/RedPacketofZFBWnd.h"
#include "UI/cef/OsrWebCtrl.h"
#include "browser/Api.h"
#include "src/LogCapture.h"
#include "support/PlatformServer.h"
#include "support/TempDir.h"
#include "toolkit/SBitmap.h"
#include "win/WindowState.h"

namespace {

using namespace ceftest;

// Opens the recharge and red packet windows on a local pay page and follows them from the address
// they load to the moment they close. The server must own port 10519, and the environment settings
// must be in place before a window is made, so setup does both first. Tests then wait until the
// page has reported, act through script or real clicks, and watch the completion count and whether
// the window handle is still valid. A pay window can vanish during any such step, so tests keep
// its handle and ask about that instead of the object.
class PayPageWndTest : public CefFixture {
protected:
    // Runs while server_ is being constructed, before SetUp, so it relies on no other member.
    static vktest::PlatformServerOptions PageServer() {
        vktest::PlatformServerOptions options;
        options.https = false;
        options.httpPort = 10519;  // the fifth test environment's pay port
        return options;
    }
    void SetUp() override {
        CefFixture::SetUp();
        ASSERT_TRUE(server_.Running()) << "port 10519 is taken";
        // Both windows get the same page; only the path differs.
        for (const char* path : {"/qbPay/index.html", "/redpacket.html"}) {
            server_.Route("GET", path,
                          vktest::ServerReply::Text(PageText("pay.html"), 200, "text/html; charset=utf-8")
                              .WithHeader("Connection", "close"));
        }
        StartBrowser();
        // The environment's name is also the last part of the key that gives its pay host, so
        // these two settings belong together.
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
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method has to return an id.
        EXPECT_TRUE(PumpUntil([&] {
            // The count is checked before ids[0] is read. It also means that no other browser may
            // be alive, so an earlier pay window's must be gone before the next page is awaited.
            auto ids = browser::test::BrowserIds();
            return ids.size() == 1 && browser::test::Url(ids[0]) == url &&
                   Script(ids[0], "JSON.stringify(report)").find("http") != std::string::npos;
        }));
        Settle();
        return browser::test::BrowserIds().at(0);
    }

    // The user clicks the page's button `button`: a press and a release at its centre, sent to the host window.
    void ClickPageButton(PayPageWnd* wnd, int id, const std::string& button) {
        // Yields the centre in page coordinates as text. For "80,120" and a control at left 10,
        // top 40, the click goes to (90, 160) in the window.
        const std::string centre =
            Script(id, "(function(){var r=document.getElementById('" + button +
                           "').getBoundingClientRect();"
                           "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()");
        const size_t comma = centre.find(',');
        ASSERT_NE(comma, std::string::npos) << centre;
        const toolkit::CRect page = wnd->GetWebCtrl()->GetWindowRect();
        const int x = page.left + std::stoi(centre.substr(0, comma));
        const int y = page.top + std::stoi(centre.substr(comma + 1));
        // The handle is taken before the press because the press may already close the window; the
        // release is then sent only if the window still exists.
        const win::HWND hwnd = wnd->GetHwnd();
        wnd->SendMessage(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(x, y));
        if (win::IsWindow(hwnd)) wnd->SendMessage(win::WM_LBUTTONUP, 0, win::MAKELPARAM(x, y));
    }
    // Renders the window once the page's orange banner (#f88e47, its top 60 rows) is painted: a PNG of the window's
    // size with the banner's pixels under the page control.
    void ExpectRenderedWithPage(PayPageWnd* wnd, const std::string& name) {
        const toolkit::CRect page = wnd->GetWebCtrl()->GetWindowRect();
        auto banner = [&] {
            const toolkit::SBitmap* pic = wnd->GetWebCtrl()->GetPicture();
            // The probe at (150, 30) must lie inside the picture, which these minimum sizes
            // guarantee. A picture that is missing or still small just means waiting longer.
            if (!pic || pic->Width() < 200 || pic->Height() < 40) return false;
            const uint8_t* p = pic->GetPixelBits() + (static_cast<size_t>(30) * pic->Width() + 150) * 4;
            // Bytes are stored blue first, so #f88e47 reads as 47, 8e, f8.
            return p[0] == 0x47 && p[1] == 0x8e && p[2] == 0xf8;
        };
        // Without this wait the file could show the window before the page was painted into it.
        ASSERT_TRUE(PumpUntil(banner)) << name;
        vktest::TempDir dir("paypage");
        const std::string png = dir.File(name);
        ASSERT_TRUE(wnd->RenderToPng(png));
        toolkit::SBitmap bmp;
        ASSERT_EQ(bmp.LoadFromFile(png), 0);
        const toolkit::CRect rc = wnd->GetNativeWindowRect();
        EXPECT_EQ(bmp.Width(), rc.Width());
        EXPECT_EQ(bmp.Height(), rc.Height());
        // The same probe point, moved by the control's place in the window.
        const uint8_t* p =
            bmp.GetPixelBits() + (static_cast<size_t>(page.top + 30) * bmp.Width() + page.left + 150) * 4;
        EXPECT_EQ(p[0], 0x47);
        EXPECT_EQ(p[1], 0x8e);
        EXPECT_EQ(p[2], 0xf8);
    }

    vktest::PlatformServer server_{PageServer()};
    WndBase* owner_ = nullptr;  // deletes itself at its final message
};

TEST_F(PayPageWndTest, RechargeLoadsTheOrdersQueryOnTheEnvironmentsPayHost) {
    LogCapture log;
    ChargeRiceWnd* wnd = ChargeRiceWnd::CreateWnd(owner_->GetHwnd(), "H5ChargeCenter");
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(wnd->IsWindowVisible());
    // Only the query survives: scheme, host, port and path are replaced by those of the
    // environment's pay page, as `expected` shows.
    wnd->LoadPayPage("https://app.example/order/create?orderNo=88&sid=SIDSECRET9");
    const std::string expected = "http://127.0.0.1:10519/qbPay/index.html?orderNo=88&sid=SIDSECRET9";
    const int id = WaitForPage(expected);
    EXPECT_EQ(Script(id, "JSON.stringify(report)"), "[\"" + expected + "\"]");
    EXPECT_EQ(wnd->GetWebCtrl()->GetUrl(), expected);
    ASSERT_EQ(server_.RequestsTo("/qbPay/index.html").size(), 1u);
    // The session id is part of the loaded address but must not appear in any line logged along
    // the way.
    EXPECT_EQ(log.Count("SIDSECRET9"), 0u) << log.All();
    // Read before the close request, since the window may not be touched once it has closed.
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
    // Time for a wrong completion or close to happen before the checks that neither did.
    Settle();
    EXPECT_EQ(paid, 0);
    EXPECT_TRUE(win::IsWindow(hwnd));

    // Both reports go out in one script, so the second is made before the first can have closed
    // the window. The completion must still run only once.
    Script(id, "pay('SUCCESS'); pay('SUCCESS'); 1");
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
    // Pumps on after the window is gone, so that a late second completion would be counted.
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
    // The close request is accepted from this host although its payment report was not, and it
    // runs no completion.
    Script(id, "android.closeWebView(); 1");
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
    EXPECT_EQ(paid, 0);
}

TEST_F(PayPageWndTest, TheUsersClicksOnThePayPageButtonsReportThePaymentAndClose) {
    RedPacketofZFBWnd* wnd = RedPacketofZFBWnd::CreateWnd(owner_->GetHwnd(), "zfb");
    ASSERT_NE(wnd, nullptr);
    const win::HWND hwnd = wnd->GetHwnd();
    int paid = 0;
    wnd->AddCallback([&] { ++paid; });
    const std::string url = "http://127.0.0.1:10519/redpacket.html";
    wnd->OpenUrl(url);
    const int id = WaitForPage(url);
    ExpectRenderedWithPage(wnd, "redpacket_zfb.png");

    // A reported failure leaves the window open, so the user can still press the other button.
    ClickPageButton(wnd, id, "failed");
    Settle();
    EXPECT_EQ(paid, 0);
    EXPECT_TRUE(win::IsWindow(hwnd));
    ClickPageButton(wnd, id, "paid");
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(hwnd); }));
    EXPECT_EQ(paid, 1);

    // Made after the red packet window has closed, as WaitForPage accepts only a single browser.
    ChargeRiceWnd* charge = ChargeRiceWnd::CreateWnd(owner_->GetHwnd(), "H5ChargeCenter");
    ASSERT_NE(charge, nullptr);
    const win::HWND chargeHwnd = charge->GetHwnd();
    charge->LoadPayPage("https://app.example/order/create?orderNo=89");
    const int chargeId = WaitForPage("http://127.0.0.1:10519/qbPay/index.html?orderNo=89");
    ExpectRenderedWithPage(charge, "charge_main.png");
    // This window is closed by the page's own button, with no payment reported.
    ClickPageButton(charge, chargeId, "close");
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(chargeHwnd); }));
}

}  // namespace
