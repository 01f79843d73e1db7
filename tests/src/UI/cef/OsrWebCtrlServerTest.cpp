// The off-screen browser control with pages from the loopback server: pending loads, close and transfer requests,
// error pages, the context menu, input routing with capture, modifiers, F5 and Shift+F12, and painting.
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
using browser::Page;

class OsrWebCtrlTest : public OsrFixture {
protected:
    void SetUp() override {
        OsrFixture::SetUp();
        ServePage("/a", "<p>a</p>");
        ServePage("/b", "<p>b</p>");
    }
    // Sends a message to the host's control and answers (handled, result).
    bool Forward(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
        bool handled = false;
        web_->ForwardMessage(msg, wp, lp, handled);
        return handled;
    }
    std::vector<InputRecord> Inputs() {
        Settle();
        return browser::test::Inputs(BrowserId(web_));
    }
    // The picture's pixel as 0xAARRGGBB.
    uint32_t Pixel(int x, int y) {
        const toolkit::SBitmap* pic = web_->GetPicture();
        const uint8_t* p = pic->GetPixelBits() + (static_cast<size_t>(y) * pic->Width() + x) * 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
};

TEST_F(OsrWebCtrlTest, TwoLoadsBeforeTheBrowserExistsLoadOnlyTheSecond) {
    web_->Load(Url("/a"));
    web_->Load(Url("/b"));
    EXPECT_TRUE(web_->GetHandler()->IsCreationPending());
    ASSERT_TRUE(PumpUntil([&] { return web_->GetUrl() == Url("/b"); }));
    Settle();
    EXPECT_TRUE(server_.RequestsTo("/a").empty());
    EXPECT_EQ(server_.RequestsTo("/b").size(), 1u);
}

TEST_F(OsrWebCtrlTest, LoadAndSubmitExamBeforeInitBrowserDoNothing) {
    auto* host = host_.get();
    ASSERT_TRUE(host->CreateChildren("<osrWebCtrl name=\"bare\" pos=\"0,0,@10,@10\"/>"));
    auto* bare = host->FindChildByName2<OsrWebCtrl>("bare");
    bare->Load(Url("/a"));
    bare->SubmitExam();
    bool handled = false;
    bare->ForwardMessage(win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(1, 1), handled);
    Settle();
    EXPECT_FALSE(handled);
    EXPECT_EQ(bare->GetUrl(), "");
    EXPECT_TRUE(server_.RequestsTo("/a").empty());
}

TEST_F(OsrWebCtrlTest, CloseWindowFiresCloseEventOnlyForTheControlsOwnBrowser) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    ASSERT_TRUE(LoadAndWait(web2_, Url("/b")));
    int closes = 0;
    web_->CloseEvent += [&] { ++closes; };
    const int other = BrowserId(web2_);
    InPage(web_, [other](Page& page) {
        auto forged = browser::ProcessMessage::Create("close_window");
        forged->GetArgumentList()->SetInt(0, other);
        page.GetBrowser()->SendProcessMessage(browser::PID_BROWSER, forged);
    });
    EXPECT_EQ(closes, 0);
    InPage(web_, [](Page& page) { page.Call("android.closeWebView"); });
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Answers("close_window"), (std::vector<bool>{false, true}));
}

TEST_F(OsrWebCtrlTest, TransferParamAnswersByItsJsonAndCallsBackOnlyOnSuccess) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    std::vector<int> callbacks;
    web_->TransferCallback = [&](int v) { callbacks.push_back(v); };
    struct Case {
        const char* json;
        bool forged;
        bool answer;
        size_t callbacks;
    };
    const Case cases[] = {
        {R"({"status":"SUCCESS"})", false, true, 1}, {R"({"status":"FAILED"})", false, true, 1},
        {R"({"status":1})", false, true, 1},         {"not json", false, false, 1},
        {R"({"status":"SUCCESS"})", true, false, 1},
    };
    const int own = BrowserId(web_);
    size_t index = 0;
    for (const Case& c : cases) {
        std::string json = c.json;
        int id = c.forged ? own + 100 : own;
        InPage(web_, [json, id](Page& page) {
            auto m = browser::ProcessMessage::Create("transferParam");
            m->GetArgumentList()->SetInt(0, id);
            m->GetArgumentList()->SetString(1, json);
            page.GetBrowser()->SendProcessMessage(browser::PID_BROWSER, m);
        });
        auto answers = Answers("transferParam");
        ASSERT_EQ(answers.size(), index + 1) << c.json;
        EXPECT_EQ(answers[index], c.answer) << c.json;
        EXPECT_EQ(callbacks.size(), c.callbacks) << c.json;
        ++index;
    }
    EXPECT_EQ(callbacks, std::vector<int>{1});
}

TEST_F(OsrWebCtrlTest, AFailedLoadShowsTheErrorPageUnderTheFailedUrl) {
    LogCapture log;
    vktest::UnusedPort closed;
    std::string failed = closed.HttpUrl() + "/page";
    web_->Load(failed);
    ASSERT_TRUE(PumpUntil([&] {
        return browser::test::Document(BrowserId(web_)).find("加载失败，请检查网络是否正常") != std::string::npos;
    }));
    EXPECT_EQ(web_->GetUrl(), failed);
    EXPECT_NE(browser::test::Document(BrowserId(web_)).find("<h2>"), std::string::npos);
    EXPECT_TRUE(log.Contains("load error: net::ERR_CONNECTION_REFUSED")) << log.All();
}

TEST_F(OsrWebCtrlTest, AnAbortedLoadShowsNoErrorPage) {
    server_.Route("GET", "/slow", vktest::ServerReply::Text("slow").StalledAfter(0));
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    LogCapture log;
    web_->Load(Url("/slow"));
    ASSERT_TRUE(server_.WaitForStalled(1));
    ASSERT_TRUE(LoadAndWait(web_, Url("/b")));
    Settle();
    EXPECT_TRUE(log.Contains("load error: net::ERR_ABORTED")) << log.All();
    EXPECT_EQ(browser::test::Document(BrowserId(web_)), "<p>b</p>");
    EXPECT_EQ(web_->GetUrl(), Url("/b"));
    server_.ReleaseStalls();
}

TEST_F(OsrWebCtrlTest, TheContextMenuNeverOpens) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    EXPECT_TRUE(Forward(win::WM_RBUTTONDOWN, win::MK_RBUTTON, win::MAKELPARAM(50, 50)));
    EXPECT_TRUE(Forward(win::WM_RBUTTONUP, 0, win::MAKELPARAM(50, 50)));
    auto inputs = Inputs();
    ASSERT_EQ(inputs.size(), 2u);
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
    EXPECT_TRUE(web_->GetHandler()->IsMouseCaptured());
    // A second press while captured is dropped (but still inside, so taken).
    EXPECT_TRUE(Forward(win::WM_MBUTTONDOWN, win::MK_MBUTTON, win::MAKELPARAM(60, 60)));
    // Released outside while captured: forwarded, capture released.
    EXPECT_TRUE(Forward(win::WM_LBUTTONUP, 0, win::MAKELPARAM(300, 250)));
    EXPECT_EQ(win::GetCapture(), nullptr);
    EXPECT_FALSE(web_->GetHandler()->IsMouseCaptured());
    auto inputs = Inputs();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].kind, InputRecord::Kind::MouseClick);
    EXPECT_EQ(inputs[0].mouse.x, 40);
    EXPECT_EQ(inputs[0].mouse.y, 40);
    EXPECT_FALSE(inputs[0].mouseUp);
    EXPECT_EQ(inputs[0].clickCount, 1);
    EXPECT_EQ(inputs[0].mouse.modifiers, static_cast<uint32_t>(browser::EVENTFLAG_LEFT_MOUSE_BUTTON));
    EXPECT_TRUE(inputs[1].mouseUp);
    EXPECT_EQ(inputs[1].mouse.x, 290);
}

TEST_F(OsrWebCtrlTest, MouseMovesWheelLeaveFocusAndCaptureLossReachThePage) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    win::test::SetKeyToggled(win::VK_CAPITAL, true);
    EXPECT_FALSE(Forward(win::WM_MOUSEMOVE, win::MK_SHIFT | win::MK_RBUTTON, win::MAKELPARAM(15, 25)));
    EXPECT_TRUE(Forward(win::WM_MOUSEWHEEL, (static_cast<win::WPARAM>(static_cast<uint16_t>(-120)) << 16),
                        win::MAKELPARAM(60, 70)));
    win::test::SetCursorPos(500, 500);
    Forward(win::WM_MOUSELEAVE, 0, 0);
    Forward(win::WM_SETFOCUS, 0, 0);
    Forward(win::WM_KILLFOCUS, 0, 0);
    Forward(win::WM_CAPTURECHANGED, 0, 0);
    Forward(win::WM_CANCELMODE, 0, 0);
    auto in = Inputs();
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
    EXPECT_EQ(in[5].kind, InputRecord::Kind::CaptureLost);
    EXPECT_EQ(in[6].kind, InputRecord::Kind::CaptureLost);
}

TEST_F(OsrWebCtrlTest, KeyEventsCarryTypeCodesAndModifierFlags) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    using browser::EventFlags;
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
        win::test::ResetInputState();
        win::test::SetKeyToggled(win::VK_NUMLOCK, true);
        for (int vk : c.down) win::test::SetKeyDown(vk, true);
        const size_t before = Inputs().size();
        Forward(c.msg, static_cast<win::WPARAM>(c.vk), c.lp);
        auto in = Inputs();
        ASSERT_EQ(in.size(), before + 1) << c.vk;
        const browser::KeyEvent& k = in.back().key;
        EXPECT_EQ(k.type, c.type) << c.vk;
        EXPECT_EQ(k.windows_key_code, c.vk);
        EXPECT_EQ(k.native_key_code, static_cast<int>(c.lp));
        EXPECT_EQ(k.modifiers, c.modifiers) << c.vk;
        EXPECT_EQ(k.is_system_key, c.system) << c.vk;
    }
}

TEST_F(OsrWebCtrlTest, F5ReloadsAndShiftF12OpensToolsOnlyBySetting) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    Forward(win::WM_KEYDOWN, win::VK_F5, 0);
    ASSERT_TRUE(PumpUntil([&] { return server_.RequestsTo("/a").size() == 2; }));
    Forward(win::WM_KEYUP, win::VK_F5, 0);
    auto in = Inputs();
    ASSERT_EQ(in.size(), 1u) << "the F5 key down is not passed on, its key up is";
    EXPECT_EQ(in[0].key.type, browser::KEYEVENT_KEYUP);

    win::test::SetKeyDown(win::VK_SHIFT, true);
    Forward(win::WM_KEYDOWN, win::VK_F12, 0);
    EXPECT_EQ(Inputs().size(), 2u) << "developer tools are off by default: an ordinary key";
    EXPECT_TRUE(browser::test::Popups().empty());

    Global()->SetInt("browser.devTools", 1);
    Forward(win::WM_KEYDOWN, win::VK_F12, 0);
    EXPECT_EQ(Inputs().size(), 2u);
    auto popups = browser::test::Popups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_TRUE(popups[0].devTools);
    EXPECT_EQ(popups[0].title, "debuger");
}

TEST_F(OsrWebCtrlTest, ThePictureStartsOpaqueWhiteAndShowsThePage) {
    const toolkit::SBitmap* pic = web_->GetPicture();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Width(), 200);
    EXPECT_EQ(pic->Height(), 100);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(199, 99), 0xFFFFFFFFu);
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    Settle();
    const uint32_t color = browser::test::PaintColor(BrowserId(web_));
    EXPECT_NE(color, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(0, 0), color);
    EXPECT_EQ(Pixel(199, 99), color);
    // The host draws the picture at the control's place.
    auto shot = host_->Render();
    const uint8_t* p = shot->GetPixelBits() + (static_cast<size_t>(70) * shot->Width() + 110) * 4;
    EXPECT_EQ(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24), color);
}

TEST_F(OsrWebCtrlTest, AResizeRepaintsAndBuffersOfAnotherSizeCopyOnlyTheOverlap) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    Settle();
    const int id = BrowserId(web_);
    const uint32_t first = browser::test::PaintColor(id);
    web_->Move(10, 20, 300, 150);
    Settle();
    ASSERT_EQ(web_->GetPicture()->Width(), 300);
    ASSERT_EQ(web_->GetPicture()->Height(), 150);
    EXPECT_EQ(Pixel(299, 149), first) << "repainted at the new size";

    struct Case {
        int width, height;
        uint32_t color;
    };
    const Case cases[] = {{600, 20, 0xFF112233u}, {20, 400, 0xFF445566u}, {1, 1, 0xFF778899u}};
    for (const Case& c : cases) {
        InPage(web_, [&](Page& page) { page.SetPaintColor(c.color); });
        const uint32_t before = Pixel(299, 149);
        browser::test::PaintWithSize(id, c.width, c.height);
        Settle();
        EXPECT_EQ(Pixel(0, 0), c.color);
        EXPECT_EQ(Pixel(std::min(c.width, 300) - 1, std::min(c.height, 150) - 1), c.color);
        if (c.width < 300 || c.height < 150) {
            EXPECT_EQ(Pixel(299, 149), before) << "outside the buffer unchanged";
        }
    }
}

TEST_F(OsrWebCtrlTest, DestroyingTheControlCallsBackAndClosesTheBrowser) {
    ASSERT_TRUE(LoadAndWait(web_, Url("/a")));
    int destroyed = 0;
    web_->DestroyCallback = [&] { ++destroyed; };
    web_->DestroyWindow();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(destroyed, 1);
    ASSERT_TRUE(PumpUntil([&] { return browser::test::BrowserIds().empty(); }));
}

}  // namespace
