// The login window and the message box on a real X display (the tests' own Xvfb, no window manager), driven with
// XTest: what the screen shows, clicks and typing, Tab, the close button and the close request, and a modal message
// box over its disabled owner while timers and posted tasks go on.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "UI/Login/LoginWnd.h"
#include "UI/MyMsgBox.h"
#include "UI/SoUILoader.h"
#include "base/TextConv.h"
#include "src/Service/Doubles/FakeApp.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/Doubles/UserSessionStub.h"
#include "src/UI/UiTestEnv.h"
#include "support/x11/XvfbDisplay.h"
#include "toolkit/SComponents.h"
#include "toolkit/SRichEdit.h"
#include "win/Paint.h"
#include "win/WindowState.h"
#include "win/XServer.h"
#include "win/XWindows.h"

namespace {

using toolkit::CPoint;
using toolkit::test::RunUntilIdle;
using vktest::XvfbDisplay;

class NoSession : public UserSessionStub<NoSession> {};

class X11WindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = XvfbDisplay::ForHostWindows(); }
    static void TearDownTestSuite() { XvfbDisplay::HeadlessAgain(); }

    void SetUp() override {
        ASSERT_NE(xvfb_, nullptr) << XvfbDisplay::LastError();
        RunUntilIdle();
        uitest::RegisterTimerDouble(&timer_);
        loader_.Load();
        loader_.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader_.LoadApp(nullptr));
        ASSERT_TRUE(loader_.GetApp()->UsesX11());
    }
    void TearDown() override {
        if (wnd_ && win::IsWindow(hwnd_)) wnd_->Close();
        RunUntilIdle();
        loader_.UnLoad();
        toolkit::SComponents::Reset();
        RunUntilIdle();
        uitest::ThreadTimerDouble::Current() = nullptr;
    }

    // The login window shown on the login page, painted on the screen.
    void OpenLogin() {
        wnd_ = LoginWnd::CreateWnd();
        ASSERT_NE(wnd_, nullptr);
        hwnd_ = wnd_->GetHwnd();
        wnd_->Init("", "", 0, [this](int action, const std::string&, const std::string&, bool) {
            loginActions_.push_back(action);
        });
        wnd_->SetChecking(false);
        window_ = win::XServer::WindowOf(win::XDesktopHandle(hwnd_));
        ASSERT_NE(window_, 0u);
        ASSERT_TRUE(Until([&] { return xvfb_->Viewable(window_) && Painted(hwnd_); }));
    }
    static bool Until(const std::function<bool()>& done) {
        return XvfbDisplay::PumpUntil([] { RunUntilIdle(); }, done);
    }
    static bool Painted(win::HWND hwnd) {
        win::RECT r;
        if (win::GetUpdateRect(hwnd, &r)) return false;
        win::test::SyncXWindows();
        return true;
    }
    // The centre (or a point at `offset`) of a control in root coordinates.
    static CPoint OnScreen(toolkit::SHostWnd* host, const char* name, CPoint offset = CPoint(-1, -1)) {
        toolkit::SWindow* w = host->FindChildByName(name);
        EXPECT_NE(w, nullptr) << name;
        if (w == nullptr) return {};
        const toolkit::CRect r = w->GetWindowRect();
        CPoint pt = offset.x < 0 ? r.CenterPoint() : CPoint(r.left + offset.x, r.top + offset.y);
        host->ClientToScreen(&pt);
        return pt;
    }
    void Click(toolkit::SHostWnd* host, const char* name) {
        const CPoint pt = OnScreen(host, name);
        xvfb_->Click(pt.x, pt.y);
    }
    std::string Text(const char* name) { return base::WideToUtf8(wnd_->FindChildByName(name)->GetWindowText()); }
    std::string Focused() {
        toolkit::SWindow* w = toolkit::SWindow::FromSwnd(wnd_->GetFocus());
        return w ? w->GetName() : "";
    }

    static XvfbDisplay* xvfb_;
    ModuleManager::TestScope scope_;
    ModuleRegistrar<FakeApp> appRow_;
    ModuleRegistrar<FakeConfig> configRow_;
    ModuleRegistrar<NoSession> sessionRow_;
    uitest::ThreadTimerDouble timer_;
    SoUILoader loader_;
    LoginWnd* wnd_ = nullptr;
    win::HWND hwnd_ = nullptr;
    unsigned long window_ = 0;
    std::vector<int> loginActions_;
};

XvfbDisplay* X11WindowsTest::xvfb_ = nullptr;

TEST_F(X11WindowsTest, LoginWindowIsAMappedXWindowOfItsLayoutWithItsTitleAndPicture) {
    OpenLogin();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(xvfb_->Geometry(window_, &x, &y, &w, &h));
    EXPECT_EQ(w, 332);
    EXPECT_EQ(h, 454);
    // Centred on the X screen by the toolkit itself.
    EXPECT_EQ(x, (1920 - 332) / 2);
    EXPECT_EQ(y, (1080 - 454) / 2);
    EXPECT_EQ(xvfb_->TextProperty(window_, "_NET_WM_NAME"), "Velkan互动直播");
    EXPECT_EQ(xvfb_->TextProperty(window_, "WM_NAME"), "Velkan互动直播");

    std::vector<uint32_t> shot;
    int sw = 0, sh = 0;
    ASSERT_TRUE(xvfb_->Screenshot(window_, &shot, &sw, &sh));
    std::shared_ptr<toolkit::IBitmap> render = wnd_->Render();
    ASSERT_NE(render, nullptr);
    ASSERT_EQ(toolkit::CSize(sw, sh), render->Size());
    EXPECT_LE(vktest::LargestChannelDifference(shot, vktest::PremultipliedFromBgra(render->GetPixelBits(), sw, sh)), 2);
}

TEST_F(X11WindowsTest, ClickAndTypingFillTheAccountAndTabMovesToThePassword) {
    OpenLogin();
    Click(wnd_, "edit.account");
    ASSERT_TRUE(Until([&] { return Focused() == "edit.account"; }));
    win::test::SyncXWindows();  // the window's focus request is at the server before the keys
    xvfb_->Type("13800000000");
    ASSERT_TRUE(Until([&] { return Text("edit.account") == "13800000000"; })) << Text("edit.account");

    xvfb_->Key(XK_Tab);
    ASSERT_TRUE(Until([&] { return Focused() == "edit.pwd"; })) << Focused();
    xvfb_->Type("secret");
    ASSERT_TRUE(Until([&] { return Text("edit.pwd") == "secret"; }));
    EXPECT_EQ(Text("edit.account"), "13800000000");
    // The login button came on with both texts, as the window defines.
    EXPECT_TRUE(Until([&] { return !wnd_->FindChildByName("btn.login")->IsDisabled(); }));
}

TEST_F(X11WindowsTest, CloseButtonHidesTheWindowAndACloseRequestArrivesAsWmClose) {
    OpenLogin();
    Click(wnd_, "btn_close");
    ASSERT_TRUE(Until([&] { return !xvfb_->Mapped(window_); }));
    EXPECT_FALSE(win::IsWindowVisible(hwnd_));
    EXPECT_EQ(loginActions_, std::vector<int>{2}) << "closing is reported as action 2";

    wnd_->ShowWindow(win::SW_SHOWNORMAL);
    ASSERT_TRUE(Until([&] { return xvfb_->Viewable(window_); }));
    xvfb_->SendDeleteWindow(window_);
    // Every look for messages reads the X connection first, so the request may become WM_CLOSE and be dispatched
    // in one pass: each message is seen as it is taken.
    bool closeSeen = false;
    ASSERT_TRUE(XvfbDisplay::PumpUntil(
        [&] {
            win::MSG msg;
            while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
                if (msg.message == win::WM_CLOSE && msg.hwnd == hwnd_) closeSeen = true;
                win::TranslateMessage(&msg);
                win::DispatchMessage(&msg);
            }
        },
        [&] { return !win::IsWindow(hwnd_); }));
    EXPECT_TRUE(closeSeen);
    wnd_ = nullptr;  // WM_CLOSE destroyed it, and its final message deleted it
    EXPECT_TRUE(Until([&] { return !xvfb_->Exists(window_); }));
}

TEST_F(X11WindowsTest, MessageBoxRunsItsModalLoopWithTimersAndTasksAndItsOkButtonEndsItWithOne) {
    OpenLogin();
    // A task posted before the box opens runs inside its loop; a repeating timer plays the clicks from inside it.
    bool taskRan = false;
    MyMsgBox box(L"确定要结束直播吗？", L"提示", 1);
    int ticks = 0;
    int step = 0;
    int ticksAtOwnerClick = 0;
    unsigned long boxWindow = 0;
    timer_.SetRepeatTimer(10, [&](uint64_t) {
        ticks++;
        if (!box.IsWindow()) return;
        if (boxWindow == 0) boxWindow = win::XServer::WindowOf(win::XDesktopHandle(box.GetHwnd()));
        if (step == 0 && taskRan && boxWindow != 0 && xvfb_->Viewable(boxWindow) && Painted(box.GetHwnd())) {
            // The owner's close button lies outside the box: clicked while the owner is disabled, nothing happens.
            Click(wnd_, "btn_close");
            ticksAtOwnerClick = ticks;
            step = 1;
        } else if (step == 1 && ticks >= ticksAtOwnerClick + 5) {
            xvfb_->Sync();
            Click(&box, "btn_ok");
            step = 2;
        } else if (ticks > 3000) {
            box.Cancel();  // the clicks never arrived
        }
    });
    win::PostMessage(nullptr, win::WM_USER + 77, 0, 0);
    struct Filter : toolkit::IMessageFilter {
        bool* ran;
        bool PreTranslateMessage(win::MSG* msg) override {
            if (msg->message != win::WM_USER + 77) return false;
            *ran = true;
            return true;
        }
    } filter;
    filter.ran = &taskRan;
    box.GetMsgLoop()->AddMessageFilter(&filter);
    const int code = box.DoModal(hwnd_);
    timer_.DropThreadTimers();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(taskRan);
    EXPECT_GE(ticks, ticksAtOwnerClick + 5);
    EXPECT_TRUE(loginActions_.empty()) << "the disabled owner's close button did nothing";
    EXPECT_TRUE(win::IsWindowVisible(hwnd_));
    EXPECT_TRUE(win::IsWindowEnabled(hwnd_));
}

}  // namespace
