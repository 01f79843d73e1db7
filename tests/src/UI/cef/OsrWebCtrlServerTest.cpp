// The off-screen browser control with real pages from the loopback server: pending loads, close and transfer
// requests, error pages, the context menu, input routing with capture, modifiers, F5 and Shift+F12, clicks and
// typing that reach the page's script, and the page's pixels in the control's picture.
#include <gtest/gtest.h>

#include "OsrTestHost.h"
#include "browser/ProcessMessage.h"
#include "src/LogCapture.h"
#include "support/UnusedPort.h"
#include "toolkit/IRenderTarget.h"
#include "win/WindowState.h"

namespace {

using namespace ceftest;
using browser::InputRecord;

// Feeds window messages and page loads to an off-screen browser control and checks the outcome in
// the recorded inputs, in page state read back by script and in the pixels of the control's
// picture. The base fixture has already placed web_ at (10,20), 200 by 100, and web2_ at (10,150),
// 100 by 50, on one host window. Messages carry host coordinates, while recorded inputs are
// relative to the control. The browser does not exist straight after setup, so a test loads a page
// and pumps before it asks for a browser id, because that lookup dereferences the browser.
class OsrWebCtrlTest : public OsrFixture {
protected:
    // A fatal failure in the base SetUp returns only from that call, so the routes are still
    // registered here; gtest then skips the test body. Nothing is requested until a test loads an
    // address.
    void SetUp() override {
        OsrFixture::SetUp();
        ServePage("/a", "plain.html");
        ServePage("/b", "control.html");
    }
    // Sends a message to the host's control and answers (handled, result).
    bool Forward(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
        // Starts false, so a message the control leaves alone reads as not handled. Only this flag
        // is returned.
        bool handled = false;
        web_->ForwardMessage(msg, wp, lp, handled);
        return handled;
    }
    // Settles first so that inputs still on their way are in the list. The list is cumulative for
    // the browser, so tests either index it from the start or compare its size with an earlier
    // one. The control must already have a browser.
    std::vector<InputRecord> Inputs() {
        Settle();
        return browser::test::Inputs(BrowserId(web_));
    }
    // The order matches what Pixel builds: alpha FF, red 10, green 60, blue C0, stored in the
    // picture as the bytes C0 60 10 FF.
    static constexpr uint32_t kBlock = 0xFF1060C0u;  // the page's block colour (#1060c0)
    // The picture's pixel as 0xAARRGGBB.
    uint32_t Pixel(int x, int y) {
        // Rows run from the top without padding, four bytes to a pixel: Pixel(5, 5) in a picture
        // 200 wide reads at (5 * 200 + 5) * 4 = 4020. The point must lie inside the picture.
        const toolkit::SBitmap* pic = web_->GetPicture();
        const uint8_t* p = pic->GetPixelBits() + (static_cast<size_t>(y) * pic->Width() + x) * 4;
        // Blue is the first byte in memory, so p[2], the red one, moves to bits 16 to 23.
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
};

TEST_F(OsrWebCtrlTest, TwoLoadsBeforeTheBrowserExistsLoadOnlyTheSecond) {
    // Nothing has been pumped since setup, so both calls arrive while the browser is still to be
    // created, and the later address replaces the earlier one.
    web_->Load(Url("/a"));
    web_->Load(Url("/b"));
    EXPECT_TRUE(web_->GetHandler()->IsCreationPending());
    ASSERT_TRUE(PumpUntil([&] { return web_->GetUrl() == Url("/b"); }));
    // Gives a stray request for /a time to reach the server; without this the empty list below
    // would prove little.
    Settle();
    EXPECT_TRUE(server_.RequestsTo("/a").empty());
    EXPECT_EQ(server_.RequestsTo("/b").size(), 1u);
}

TEST_F(OsrWebCtrlTest, LoadAndSubmitExamBeforeInitBrowserDoNothing) {
    auto* host = host_.get();
    // This control gets no InitBrowser call, unlike the two from the fixture.
    ASSERT_TRUE(host->CreateChildren("<osrWebCtrl name=\"bare\" pos=\"0,0,@10,@10\"/>"));
    auto* bare = host->FindChildByName2<OsrWebCtrl>("bare");
    bare->Load(Url("/a"));
    bare->SubmitExam();
    bool handled = false;
    // The point (1, 1) is inside the 10 by 10 control at the origin, so the message is left
    // unhandled for want of a browser and not because it missed.
    bare->ForwardMessage(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(1, 1), handled);
    Settle();
    EXPECT_FALSE(handled);
    EXPECT_EQ(bare->GetUrl(), "");
    EXPECT_TRUE(server_.RequestsTo("/a").empty());
}

TEST_F(OsrWebCtrlTest, ThePagesCloseRequestFiresCloseEventOnlyForItsOwnControl) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    ASSERT_TRUE(LoadAndWait(web2_, Url("/a")));
    int closes = 0;
    int closes2 = 0;
    web_->CloseEvent += [&] { ++closes; };
    web2_->CloseEvent += [&] { ++closes2; };
    // web2_ asks first, so a close event delivered to the wrong control would show up in `closes`
    // while that must still be 0. The trailing 1 makes the script's value a plain number instead
    // of the bridge call's result.
    Script(BrowserId(web2_), "android.closeWebView(); 1");
    ASSERT_TRUE(PumpUntil([&] { return closes2 == 1; }));
    EXPECT_EQ(closes, 0) << "another browser's request";
    Script(BrowserId(web_), "android.closeWebView(); 1");
    ASSERT_TRUE(PumpUntil([&] { return closes == 1; }));
    // Answers does not tell browsers apart, so the two entries are one request from each control.
    EXPECT_EQ(Answers("close_window"), (std::vector<bool>{true, true}));
}

TEST_F(OsrWebCtrlTest, TransferParamAnswersByItsJsonAndCallsBackOnlyOnSuccessOfItsOwnPage) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    ASSERT_TRUE(LoadAndWait(web2_, Url("/a")));
    std::vector<int> callbacks;
    web_->TransferCallback = [&](int v) { callbacks.push_back(v); };
    // `answer` is whether the message was handled, and `callbacks` is the running total after the
    // case, not what the case adds.
    struct Case {
        const char* argument;  // a script expression
        OsrWebCtrl** from;
        bool answer;
        size_t callbacks;
    };
    // Any JSON that parses is answered true, but only the status string 'SUCCESS' runs the
    // callback; the number 1 does not. The last case succeeds on web2_, so it is answered true
    // while the callback set on web_ stays at one call.
    const Case cases[] = {
        {"JSON.stringify({status: 'SUCCESS'})", &web_, true, 1},
        {"JSON.stringify({status: 'FAILED'})", &web_, true, 1},
        {"JSON.stringify({status: 1})", &web_, true, 1},
        {"'not json'", &web_, false, 1},
        {"JSON.stringify({status: 'SUCCESS'})", &web2_, true, 1},
    };
    size_t index = 0;
    for (const Case& c : cases) {
        Script(BrowserId(*c.from), std::string("android.transferData(") + c.argument + "); 1");
        // The answers pile up over all cases and both browsers, so case `index` is done when there
        // are index + 1 of them, and its own answer is the one at `index`.
        ASSERT_TRUE(PumpUntil([&] { return Answers("transferParam").size() == index + 1; })) << c.argument;
        EXPECT_EQ(Answers("transferParam")[index], c.answer) << c.argument;
        EXPECT_EQ(callbacks.size(), c.callbacks) << c.argument;
        ++index;
    }
    // Checked again after the loop, so that a late extra call from one of the cases would still be
    // noticed. The callback receives 1 for success.
    EXPECT_EQ(callbacks, std::vector<int>{1});
}

TEST_F(OsrWebCtrlTest, APaymentReportFromAHostOutsideThePlatformPagesIsRefused) {
    LogCapture log;
    // The same server, port and page as Url("/a"), only under another host name, so the host alone
    // decides the refusal.
    const std::string foreign = "http://localhost:" + std::to_string(server_.HttpPort()) + "/a";
    ASSERT_TRUE(LoadAndWait(web_, foreign));
    std::vector<int> callbacks;
    web_->TransferCallback = [&](int v) { callbacks.push_back(v); };
    Script(BrowserId(web_), "android.transferData(JSON.stringify({status: 'SUCCESS'})); 1");
    // Waiting for the answer first matters: before it, an empty callback list would only mean that
    // the report had not arrived.
    ASSERT_TRUE(PumpUntil([&] { return Answers("transferParam").size() == 1; }));
    EXPECT_EQ(Answers("transferParam"), std::vector<bool>{false});
    EXPECT_TRUE(callbacks.empty());
    EXPECT_TRUE(log.Contains("pay report refused to a page on host \"localhost\"")) << log.All();

    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));  // the listed host's report still counts
    Script(BrowserId(web_), "android.transferData(JSON.stringify({status: 'SUCCESS'})); 1");
    // The refused report stays in the record, so the accepted one is the second answer.
    ASSERT_TRUE(PumpUntil([&] { return Answers("transferParam").size() == 2; }));
    EXPECT_EQ(callbacks, std::vector<int>{1});
}

TEST_F(OsrWebCtrlTest, AFailedLoadShowsTheErrorPageUnderTheFailedUrl) {
    LogCapture log;
    // Supplies an address where no server listens, so the connection is refused at once and no
    // reply has to time out.
    vktest::UnusedPort closed;
    std::string failed = closed.HttpUrl() + "/page";
    web_->Load(failed);
    // The body can be missing while a document is being built; the script then yields an empty
    // string instead of throwing.
    auto text = [&] { return Script(BrowserId(web_), "document.body ? document.body.innerText : ''"); };
    // The browser is tested first because `text` dereferences it, and the load was requested
    // before it existed.
    ASSERT_TRUE(PumpUntil([&] {
        return web_->GetHandler()->GetBrowser() && text().find("加载失败，请检查网络是否正常") != std::string::npos;
    }));
    // The control keeps reporting the address that failed, although the document shown is the
    // error page.
    EXPECT_EQ(web_->GetUrl(), failed);
    EXPECT_EQ(Script(BrowserId(web_), "document.querySelector('h2').textContent"), "加载失败，请检查网络是否正常");
    EXPECT_EQ(Script(BrowserId(web_), "getComputedStyle(document.body).backgroundColor"), "rgb(255, 255, 255)");
    EXPECT_TRUE(log.Contains("load error: net::ERR_CONNECTION_REFUSED")) << log.All();
}

TEST_F(OsrWebCtrlTest, AnAbortedLoadShowsNoErrorPage) {
    // The reply is held back by the server, so this load is still open when the next one replaces
    // it.
    server_.Route("GET", "/slow", vktest::ServerReply::Text("slow").StalledAfter(0).WithHeader("Connection", "close"));
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    LogCapture log;
    web_->Load(Url("/slow"));
    // The request must have reached the server before /b is loaded; otherwise there might be no
    // running load to abort.
    ASSERT_TRUE(PumpUntil([&] { return server_.StalledCount() == 1; }));
    ASSERT_TRUE(LoadAndWait(web_, Url("/b")));
    Settle();
    EXPECT_TRUE(log.Contains("load error: net::ERR_ABORTED")) << log.All();
    // The button's text comes from the page at /b, which shows that no error page was put over it
    // after the abort.
    EXPECT_EQ(Script(BrowserId(web_), "document.getElementById('button').textContent"), "press");
    EXPECT_EQ(web_->GetUrl(), Url("/b"));
    server_.ReleaseStalls();
}

TEST_F(OsrWebCtrlTest, TheContextMenuNeverOpens) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    EXPECT_TRUE(Forward(win::WM_RBUTTONDOWN, win::MK_RBUTTON, win::MAKELPARAM(50, 50)));
    EXPECT_TRUE(Forward(win::WM_RBUTTONUP, 0, win::MAKELPARAM(50, 50)));
    auto inputs = Inputs();
    ASSERT_EQ(inputs.size(), 2u);
    // inputs[1] is the release. Both right button messages reach the page, and still no menu is
    // counted.
    EXPECT_EQ(inputs[1].button, browser::MBT_RIGHT);
    EXPECT_EQ(browser::test::ShownMenuCount(), 0);
}

TEST_F(OsrWebCtrlTest, PressesInsideAreTakenAndCapturedPressesOutsideAreNot) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    const win::HWND host = host_->GetHwnd();
    // Outside the control (10,20)-(210,120): not forwarded, not handled.
    EXPECT_FALSE(Forward(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(300, 250)));
    EXPECT_FALSE(Forward(win::WM_LBUTTONUP, 0, win::MAKELPARAM(300, 250)));
    EXPECT_TRUE(Inputs().empty());
    // Inside: a press at the point relative to the control, the host captures and takes the focus.
    EXPECT_TRUE(Forward(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(50, 60)));
    EXPECT_EQ(win::GetCapture(), host);
    EXPECT_EQ(win::GetFocus(), host);
    // Capture is kept in two places, the window system's and the handler's own flag, and both must
    // change together here and at the release.
    EXPECT_TRUE(web_->GetHandler()->IsMouseCaptured());
    // A second press while captured is dropped (but still inside, so taken).
    EXPECT_TRUE(Forward(win::WM_MBUTTONDOWN, win::MK_MBUTTON, win::MAKELPARAM(60, 60)));
    // Released outside while captured: forwarded, capture released.
    EXPECT_TRUE(Forward(win::WM_LBUTTONUP, 0, win::MAKELPARAM(300, 250)));
    EXPECT_EQ(win::GetCapture(), nullptr);
    EXPECT_FALSE(web_->GetHandler()->IsMouseCaptured());
    auto inputs = Inputs();
    // Three messages were taken but two recorded: the middle button's press fell into the left
    // button's capture and was dropped.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].kind, InputRecord::Kind::MouseClick);
    // Host point (50, 60) less the control's origin (10, 20) gives (40, 40).
    EXPECT_EQ(inputs[0].mouse.x, 40);
    EXPECT_EQ(inputs[0].mouse.y, 40);
    EXPECT_FALSE(inputs[0].mouseUp);
    EXPECT_EQ(inputs[0].clickCount, 1);
    EXPECT_EQ(inputs[0].mouse.modifiers, static_cast<uint32_t>(browser::EVENTFLAG_LEFT_MOUSE_BUTTON));
    EXPECT_TRUE(inputs[1].mouseUp);
    // 300 - 10 = 290, beyond the control's width of 200: a release under capture is passed on
    // without clamping.
    EXPECT_EQ(inputs[1].mouse.x, 290);
}

TEST_F(OsrWebCtrlTest, MouseMovesWheelLeaveFocusAndCaptureLossReachThePage) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    // Caps lock is not part of the message's wParam, so its flag in the first input must come from
    // the key state.
    win::test::SetKeyToggled(win::VK_CAPITAL, true);
    // A move reaches the page but is reported as not handled, unlike the wheel below.
    EXPECT_FALSE(Forward(win::WM_MOUSEMOVE, win::MK_SHIFT | win::MK_RBUTTON, win::MAKELPARAM(15, 25)));
    // The delta travels in the high word: -120 becomes 0xFF88 as 16 bits and is then shifted.
    // Without the cast to uint16_t the sign would spread into the bits above that word.
    EXPECT_TRUE(Forward(win::WM_MOUSEWHEEL, (static_cast<win::WPARAM>(static_cast<uint16_t>(-120)) << 16),
                        win::MAKELPARAM(60, 70)));
    // The leave message carries no point, so the position comes from the cursor: 500 - 10 gives
    // the 490 expected below.
    win::test::SetCursorPos(500, 500);
    Forward(win::WM_MOUSELEAVE, 0, 0);
    Forward(win::WM_SETFOCUS, 0, 0);
    Forward(win::WM_KILLFOCUS, 0, 0);
    Forward(win::WM_CAPTURECHANGED, 0, 0);
    Forward(win::WM_CANCELMODE, 0, 0);
    auto in = Inputs();
    // One input for each of the seven messages, in the order sent.
    ASSERT_EQ(in.size(), 7u);
    EXPECT_EQ(in[0].kind, InputRecord::Kind::MouseMove);
    EXPECT_EQ(in[0].mouse.x, 5);
    EXPECT_EQ(in[0].mouse.y, 5);
    EXPECT_EQ(in[0].mouse.modifiers,
              static_cast<uint32_t>(browser::EVENTFLAG_SHIFT_DOWN | browser::EVENTFLAG_RIGHT_MOUSE_BUTTON |
                                    browser::EVENTFLAG_CAPS_LOCK_ON));
    EXPECT_EQ(in[1].kind, InputRecord::Kind::MouseWheel);
    EXPECT_EQ(in[1].deltaY, -120);
    EXPECT_EQ(in[2].kind, InputRecord::Kind::MouseMove);
    EXPECT_TRUE(in[2].mouseLeave);
    EXPECT_EQ(in[2].mouse.x, 490);
    EXPECT_TRUE(in[3].focus);
    EXPECT_FALSE(in[4].focus);
    // Losing capture and cancelling the mode both arrive as a capture loss, even though no button
    // was pressed in this test.
    EXPECT_EQ(in[5].kind, InputRecord::Kind::CaptureLost);
    EXPECT_EQ(in[6].kind, InputRecord::Kind::CaptureLost);
}

TEST_F(OsrWebCtrlTest, KeyEventsCarryTypeCodesAndModifierFlags) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    using browser::EventFlags;
    // Num lock is switched on for each case, so this flag is part of every expected mask.
    const uint32_t num = browser::EVENTFLAG_NUM_LOCK_ON;
    const uint32_t pad = browser::EVENTFLAG_IS_KEY_PAD;
    struct Case {
        win::UINT msg;
        int vk;
        win::LPARAM lp;
        std::vector<int> down;  // keys held
        browser::KeyEventType type;
        uint32_t modifiers;
        bool system;
    };
    const win::LPARAM ext = win::KF_EXTENDED_BIT;
    // The extended bit works in opposite ways: Left without it is the keypad's key, while Return
    // with it is the keypad's Enter. Left and right flags appear only when the key itself is a
    // modifier, so F with the left Alt held gets ALT_DOWN alone. VK_RWIN is marked right from its
    // code, with no key held.
    const std::vector<Case> cases = {
        {win::WM_KEYDOWN, 'A', 0x1E0001, {}, browser::KEYEVENT_RAWKEYDOWN, num, false},
        {win::WM_KEYUP, 'A', 0x1E0001, {}, browser::KEYEVENT_KEYUP, num, false},
        {win::WM_CHAR, 'a', 0x1E0001, {}, browser::KEYEVENT_CHAR, num, false},
        {win::WM_SYSKEYDOWN,
         'F',
         0,
         {win::VK_MENU, win::VK_LMENU},
         browser::KEYEVENT_RAWKEYDOWN,
         num | browser::EVENTFLAG_ALT_DOWN,
         true},
        {win::WM_SYSCHAR, 'f', 0, {}, browser::KEYEVENT_CHAR, num, true},
        {win::WM_KEYDOWN, win::VK_NUMPAD0 + 5, 0, {}, browser::KEYEVENT_RAWKEYDOWN, num | pad, false},
        {win::WM_KEYDOWN, win::VK_ADD, 0, {}, browser::KEYEVENT_RAWKEYDOWN, num | pad, false},
        {win::WM_KEYDOWN, win::VK_LEFT, 0, {}, browser::KEYEVENT_RAWKEYDOWN, num | pad, false},
        {win::WM_KEYDOWN, win::VK_LEFT, ext, {}, browser::KEYEVENT_RAWKEYDOWN, num, false},
        {win::WM_KEYDOWN, win::VK_RETURN, ext, {}, browser::KEYEVENT_RAWKEYDOWN, num | pad, false},
        {win::WM_KEYDOWN, win::VK_RETURN, 0, {}, browser::KEYEVENT_RAWKEYDOWN, num, false},
        {win::WM_KEYDOWN,
         win::VK_SHIFT,
         0,
         {win::VK_SHIFT, win::VK_RSHIFT},
         browser::KEYEVENT_RAWKEYDOWN,
         num | browser::EVENTFLAG_SHIFT_DOWN | browser::EVENTFLAG_IS_RIGHT,
         false},
        {win::WM_KEYDOWN,
         win::VK_CONTROL,
         0,
         {win::VK_CONTROL, win::VK_LCONTROL},
         browser::KEYEVENT_RAWKEYDOWN,
         num | browser::EVENTFLAG_CONTROL_DOWN | browser::EVENTFLAG_IS_LEFT,
         false},
        {win::WM_KEYDOWN, win::VK_RWIN, 0, {}, browser::KEYEVENT_RAWKEYDOWN, num | browser::EVENTFLAG_IS_RIGHT, false},
        {win::WM_KEYDOWN, win::VK_F12, 0, {}, browser::KEYEVENT_RAWKEYDOWN, num, false},
    };
    for (const Case& c : cases) {
        // Clears keys held for the case before, such as VK_RSHIFT, which would otherwise leak into
        // this mask. Num lock is set again afterwards.
        win::test::ResetInputState();
        win::test::SetKeyToggled(win::VK_NUMLOCK, true);
        for (int vk : c.down) win::test::SetKeyDown(vk, true);
        const size_t before = Inputs().size();
        Forward(c.msg, static_cast<win::WPARAM>(c.vk), c.lp);
        auto in = Inputs();
        ASSERT_EQ(in.size(), before + 1) << c.vk;
        const browser::KeyEvent& k = in.back().key;
        EXPECT_EQ(k.type, c.type) << c.vk;
        // The key code and lParam pass through unchanged, also for characters, where the code is
        // the character: 'a', not 'A'.
        EXPECT_EQ(k.windows_key_code, c.vk);
        EXPECT_EQ(k.native_key_code, static_cast<int>(c.lp));
        EXPECT_EQ(k.modifiers, c.modifiers) << c.vk;
        EXPECT_EQ(k.is_system_key, c.system) << c.vk;
    }
}

TEST_F(OsrWebCtrlTest, F5ReloadsAndShiftF12OpensToolsOnlyBySetting) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    Forward(win::WM_KEYDOWN, win::VK_F5, 0);
    // The first request is the initial load and the second the reload.
    ASSERT_TRUE(PumpUntil([&] { return server_.RequestsTo("/a").size() == 2; }));
    Forward(win::WM_KEYUP, win::VK_F5, 0);
    auto in = Inputs();
    ASSERT_EQ(in.size(), 1u) << "the F5 key down is not passed on, its key up is";
    EXPECT_EQ(in[0].key.type, browser::KEYEVENT_KEYUP);

    // Shift stays held for both F12 presses, so only the setting differs between them.
    win::test::SetKeyDown(win::VK_SHIFT, true);
    Forward(win::WM_KEYDOWN, win::VK_F12, 0);
    EXPECT_EQ(Inputs().size(), 2u) << "developer tools are off by default: an ordinary key";
    EXPECT_TRUE(browser::test::Popups().empty());

    // Changed while the browser is running: the next key press already follows it.
    Global()->SetInt("browser.devTools", 1);
    Forward(win::WM_KEYDOWN, win::VK_F12, 0);
    // Still two, so the press that opens the tools is kept from the page.
    EXPECT_EQ(Inputs().size(), 2u);
    auto popups = browser::test::Popups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_TRUE(popups[0].devTools);
    EXPECT_EQ(popups[0].title, "debuger");
}

TEST_F(OsrWebCtrlTest, ThePictureStartsOpaqueWhiteAndShowsThePage) {
    // No page has been loaded yet, so the white pixels come from the picture itself.
    const toolkit::SBitmap* pic = web_->GetPicture();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Width(), 200);
    EXPECT_EQ(pic->Height(), 100);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(199, 99), 0xFFFFFFFFu);
    // The end of a load does not mean that a frame was painted, so the block's colour is polled
    // for afterwards.
    ASSERT_TRUE(LoadAndWait(web_, Url("/b")));
    // The page's blue block fills its top 40 rows; white below.
    ASSERT_TRUE(PumpUntil([&] { return Pixel(5, 5) == kBlock; }));
    // The last column of the block's last row, which shows that it spans the full width of 200.
    EXPECT_EQ(Pixel(199, 39), kBlock);
    EXPECT_EQ(Pixel(5, 95), 0xFFFFFFFFu);
    // The host draws the picture at the control's place.
    auto shot = host_->Render();
    // Host point (110, 30) is (100, 10) in the control, inside the block's 40 rows.
    const uint8_t* p = shot->GetPixelBits() + (static_cast<size_t>(30) * shot->Width() + 110) * 4;
    EXPECT_EQ(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24), kBlock);
}

TEST_F(OsrWebCtrlTest, AResizeRepaintsAndBuffersOfAnotherSizeCopyOnlyTheOverlap) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/b")));
    ASSERT_TRUE(PumpUntil([&] { return Pixel(5, 5) == kBlock; }));
    // Only the size changes. The checks that follow run before anything is pumped, so they see the
    // new picture before the browser repaints it.
    web_->Move(10, 20, 300, 150);
    ASSERT_EQ(web_->GetPicture()->Width(), 300);
    ASSERT_EQ(web_->GetPicture()->Height(), 150);
    EXPECT_EQ(Pixel(5, 5), 0xFFFFFFFFu) << "a new picture starts white";
    ASSERT_TRUE(PumpUntil([&] { return Pixel(5, 5) == kBlock && Pixel(295, 39) == kBlock; }))
        << "repainted at the new size: the block follows the page's width";

    struct Case {
        int width, height;
        uint32_t color;
    };
    // Wider but shorter than the 300 by 150 picture, narrower but taller, and a single pixel.
    const Case cases[] = {{600, 20, 0xFF112233u}, {20, 400, 0xFF445566u}, {1, 1, 0xFF778899u}};
    for (const Case& c : cases) {
        const uint32_t before = Pixel(299, 149);
        std::vector<uint32_t> buffer(static_cast<size_t>(c.width) * c.height, c.color);
        // Called directly, as if the browser had painted. Nothing in the loop pumps, so the
        // picture holds just what these calls put there.
        web_->OnBrowserPaint(buffer.data(), c.width, c.height);
        EXPECT_EQ(Pixel(0, 0), c.color);
        // The overlap's far corner: (299, 19) for 600 by 20, (19, 149) for 20 by 400 and (0, 0)
        // for the single pixel.
        EXPECT_EQ(Pixel(std::min(c.width, 300) - 1, std::min(c.height, 150) - 1), c.color);
        if (c.width < 300 || c.height < 150) {
            EXPECT_EQ(Pixel(299, 149), before) << "outside the buffer unchanged";
        }
    }
}

TEST_F(OsrWebCtrlTest, AClickAndTypedTextReachThePagesScriptThroughTheControl) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/b")));
    const int id = BrowserId(web_);
    // The page's button at (10, 50)-(90, 70) of the control, which sits at (10, 20) of the host.
    EXPECT_TRUE(Forward(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(40, 80)));
    // Host point (40, 80) is (30, 60) in the control, inside the button; the later click at (150,
    // 80) is (140, 60), to the right of it on the text field.
    EXPECT_TRUE(Forward(win::WM_LBUTTONUP, 0, win::MAKELPARAM(40, 80)));
    ASSERT_TRUE(PumpUntil([&] { return Script(id, "String(window.clicks)") == "1"; }));
    EXPECT_TRUE(Forward(win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(150, 80)));
    EXPECT_TRUE(Forward(win::WM_LBUTTONUP, 0, win::MAKELPARAM(150, 80)));
    // Typed keys go to the focused element, so the field must have the focus before the first one
    // is sent.
    ASSERT_TRUE(PumpUntil([&] { return Script(id, "document.activeElement.id") == "field"; }));
    for (char c : std::string("hi")) {
        // Key messages carry the virtual key, which for a letter is its capital: 'h' gives 'H'.
        // The character message between them carries the 'h' itself, and that is the text entered.
        const auto vk = static_cast<win::WPARAM>(c - 'a' + 'A');
        Forward(win::WM_KEYDOWN, vk, 0x1);
        Forward(win::WM_CHAR, static_cast<win::WPARAM>(c), 0x1);
        // Repeat count 1 with bits 30 and 31 set, as Windows sends for a key that was down and is
        // now released.
        Forward(win::WM_KEYUP, vk, 0xC0000001);
    }
    ASSERT_TRUE(PumpUntil([&] { return Script(id, "document.getElementById('field').value") == "hi"; }));
}

TEST_F(OsrWebCtrlTest, DestroyingTheControlCallsBackAndClosesTheBrowser) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    int destroyed = 0;
    web_->DestroyCallback = [&] { ++destroyed; };
    web_->DestroyWindow();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(destroyed, 1);
    // The whole list must become empty, so web2_, for which nothing was loaded, may not have a
    // browser in it either.
    ASSERT_TRUE(PumpUntil([&] { return browser::test::BrowserIds().empty(); }));
}

}  // namespace
