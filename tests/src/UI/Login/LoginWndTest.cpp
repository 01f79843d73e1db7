// The login window driven headless: what closing reports in each mode, the account and secret rules, keys, the SMS
// code and its count-down, the update and identity pages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "UI/Login/LoginWnd.h"
#include "UI/SoUILoader.h"
#include "base/TextConv.h"
#include "src/Service/Doubles/FakeApp.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/Service/Doubles/UserSessionStub.h"
#include "src/UI/UiTestEnv.h"
#include "support/TempDir.h"
#include "toolkit/SComponents.h"
#include "toolkit/SListView.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/Ime.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::RunUntilIdle;

// Records code requests; the test answers them.
class CodeSession : public UserSessionStub<CodeSession> {
public:
    // Joins the three arguments with "|" so a test can compare a whole request as one string, and
    // stores the callback instead of calling it. The test thus decides when the answer comes and
    // whether it is a success or a failure.
    void sendVerCode(const std::string& phone, const std::string& appId, const std::string& device,
                     ResultCallback done) override {
        requests.push_back(phone + "|" + appId + "|" + device);
        pending = std::move(done);
    }
    std::vector<std::string> requests;
    // Holds the callback of the latest request only, as a new request overwrites it. Calling it
    // before any request was sent would throw, because an empty std::function cannot be called.
    ResultCallback pending;
};

// Gives each test its own login window, with the modules, the clock and the timer replaced by
// doubles. The tests drive the window through its controls by name and read back what its
// callbacks report.
class LoginWndTest : public ::testing::Test {
protected:
    // The order matters: the queue is drained first, the timer double is in place before a window
    // can start a timer, and the resource directory is set before LoadApp. CreateWnd comes last
    // because it needs a layout that can be loaded.
    void SetUp() override {
        RunUntilIdle();
        uitest::RegisterTimerDouble(&timer_);
        loader_.Load();
        loader_.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader_.LoadApp(nullptr));
        wnd_ = LoginWnd::CreateWnd();
        // A failed ASSERT here skips the test body, but gtest still runs TearDown, which is why
        // TearDown checks the pointer.
        ASSERT_NE(wnd_, nullptr);
    }
    // The window closes first and the queue is drained, so its last messages are handled while the
    // loader still has its resources. Only then are the loader and the components taken down.
    void TearDown() override {
        // Null when SetUp failed, or when a test closed the window itself and cleared the pointer.
        if (wnd_) wnd_->Close();
        RunUntilIdle();
        loader_.UnLoad();
        toolkit::SComponents::Reset();
        RunUntilIdle();
        // The double is a member of the fixture, so the global pointer to it must be cleared
        // before the fixture dies.
        uitest::ThreadTimerDouble::Current() = nullptr;
    }
    toolkit::SWindow* Ctl(const char* name) { return wnd_->FindChildByName(name); }
    // The control must exist, as the result of the lookup is used unchecked. The text comes back
    // as UTF-8, so it compares directly with the narrow literals in the tests.
    std::string Text(const char* name) { return base::WideToUtf8(Ctl(name)->GetWindowText()); }
    // Adds to the text already in the box, it does not replace it: typing "1" after "13800000000"
    // gives "138000000001".
    void Type(const char* name, const std::wstring& text) {
        toolkit::test::Type(Ctl(name), text);
        RunUntilIdle();
    }
    void Backspace(const char* name) {
        toolkit::test::Type(Ctl(name), L"\b");
        RunUntilIdle();
    }
    // Starts with action -1, which differs from the 0 of a login and the 2 of a close, so a
    // callback that never ran can be told apart.
    struct Login {
        int calls = 0, action = -1;
        std::string account, secret;
        bool passwordMode = false;
    };
    // The returned function keeps the raw pointer, so the record must live as long as the function
    // can still be called.
    LoginWnd::LoginFunc Recorder(Login* r) {
        return [r](int action, const std::string& account, const std::string& secret, bool pwd) {
            ++r->calls;
            r->action = action;
            r->account = account;
            r->secret = secret;
            r->passwordMode = pwd;
        };
    }
    // The login page ready for typing (the update check is over).
    void ReadyForLogin(Login* r, const std::string& account = "", const std::string& pwd = "", int flags = 0) {
        wnd_->Init(account, pwd, flags, Recorder(r));
        wnd_->SetChecking(false);
        RunUntilIdle();
    }

    // Members are built in this order and destroyed in reverse. The clock and the module scope
    // therefore exist before the module rows are registered, and they outlive the timer double and
    // the loader.
    win::ScopedManualClock clock_;
    ModuleManager::TestScope scope_;
    ModuleRegistrar<FakeApp> appRow_;
    ModuleRegistrar<FakeConfig> configRow_;
    ModuleRegistrar<CodeSession> sessionRow_;
    uitest::ThreadTimerDouble timer_;
    SoUILoader loader_;
    // Not owned here: the window goes away through Close. A test that closes it must set this to
    // null, or TearDown would use it again.
    LoginWnd* wnd_ = nullptr;
};

TEST_F(LoginWndTest, StartsOnTheLoginPageWithItsHeader) {
    EXPECT_EQ(wnd_->GetClientSize(), toolkit::CSize(332, 454));
    EXPECT_EQ(Text("ver"), "版本5.3.4");
    EXPECT_EQ(Text("company_name"), "Velkan互动直播");
    EXPECT_FALSE(Ctl("setting_title")->IsVisible());
    EXPECT_FALSE(Ctl("company_logo")->IsVisible());
    EXPECT_TRUE(Ctl("btn_verificationCode")->IsDisabled());
    // Page 1 of this tab is the login page. The update test finds page 0 and the identity test
    // page 2.
    EXPECT_EQ(wnd_->FindChildByName2<toolkit::STabCtrl>("tab.main")->GetCurSel(), 1);
    EXPECT_EQ(wnd_->FindChildByName2<toolkit::SRichEdit>("edit.account")->GetCueText(), L"手机号或邮箱");
    EXPECT_TRUE(win::ImmIsDetached(wnd_->GetHwnd()));
    EXPECT_EQ(win::GetWindowText(wnd_->GetHwnd()), L"Velkan互动直播");
    // Init has not run yet, so the window still has the mode it was created with.
    EXPECT_EQ(wnd_->GetMode(), LoginWnd::kModeNew);
    Login r;
    ReadyForLogin(&r, "13800000000", "secret", 1);
    EXPECT_TRUE(win::IsWindowVisible(wnd_->GetHwnd()));
    vktest::TempDir dir("loginwnd");
    EXPECT_TRUE(wnd_->RenderToPng(dir.File("login.png")));
    int visible = 0;
    auto bmp = wnd_->Render();
    // Each pixel takes four bytes and the fourth is its alpha, so pixel 2 is checked at byte 11.
    // The comparison adds 1 for each pixel that is not fully transparent.
    for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) visible += bmp->GetPixelBits()[i * 4 + 3] != 0;
    // More than half of the 150728 pixels, that is over 75364, must be drawn. An empty picture
    // fails while small changes in the design do not.
    EXPECT_GT(visible, 332 * 454 / 2);
}

TEST_F(LoginWndTest, ClosingHidesAndReportsToTheOwnerOfTheMode) {
    struct Seen {
        std::string what;
    } seen;
    // Runs Init anew for each case and then opens the page of that mode. Each callback writes a
    // text of its own, so the text left in "seen" names the owner that was asked.
    auto setUp = [&](int mode) {
        seen.what.clear();
        wnd_->Init("", "", 0, [&](int action, const std::string& a, const std::string& s, bool) {
            seen.what = "login " + std::to_string(action) + " [" + a + "][" + s + "]";
        });
        switch (mode) {
            case 0:
                wnd_->StartChecking([&] { seen.what = "checking-close"; });
                break;
            case 1:
                wnd_->ShowUpdatePage("5.4.0.1", "faster", [&](int c) { seen.what = "update " + std::to_string(c); });
                break;
            case 2:
                wnd_->ShowDownloadProgress([&] { seen.what = "progress-close"; });
                break;
            case 3:
                wnd_->ShowDownloadFailed([&](int c) { seen.what = "retry " + std::to_string(c); });
                break;
            case 4:
                wnd_->SetChecking(false);
                break;
            case 5: {
                auto* a = new DomainInfo;
                a->appId = "1";
                a->appName = "A";
                wnd_->ShowAppList({a}, [&](int c, const std::string&, DomainInfo* e) {
                    // Closing hands over no entry, so the pointer must be tested before it is
                    // used.
                    seen.what = "identity " + std::to_string(c) + (e ? " entry" : " none");
                });
                // Gives up the test's own reference once the list is handed over; the test does
                // not touch the entry afterwards.
                a->Release();
                break;
            }
        }
    };
    struct Case {
        int mode;
        const char* expected;
    } cases[] = {{0, "checking-close"}, {1, "update 1"},     {2, "progress-close"},
                 {3, "retry 1"},        {4, "login 2 [][]"}, {5, "identity 2 none"}};
    for (const auto& c : cases) {
        setUp(c.mode);
        if (c.mode == 0) wnd_->SetChecking(true);
        toolkit::test::Click(Ctl("btn_close"));
        RunUntilIdle();
        // The window is only hidden, which lets the next case open its page in the same window.
        EXPECT_FALSE(win::IsWindowVisible(wnd_->GetHwnd())) << c.mode;
        EXPECT_EQ(seen.what, c.expected) << "mode " << c.mode;
        EXPECT_TRUE(wnd_->IsWindow()) << "closing never destroys the window";
        // Ends the check started by mode 0. If it went on, the next close would go to the check's
        // owner and not to that of the mode.
        wnd_->SetChecking(false);
    }
    // While checking, closing asks the check's owner whatever the mode.
    wnd_->ShowUpdatePage("5.4.0.1", "x", [&](int c) { seen.what = "update " + std::to_string(c); });
    // The update page is still open with its own callback, so a wrong choice of owner would show
    // as "update 1".
    wnd_->StartChecking([&] { seen.what = "checking-close"; });
    toolkit::test::Click(Ctl("btn_close"));
    EXPECT_EQ(seen.what, "checking-close");
}

TEST_F(LoginWndTest, EditingTheAccountClearsARememberedPassword) {
    Login r;
    ReadyForLogin(&r, "13800000000", "remembered", 1);
    EXPECT_EQ(Text("edit.pwd"), "remembered");
    EXPECT_TRUE(Ctl("btn.chk.rcdpsw")->IsChecked());
    // One more digit is enough: the password belonged to the old account, so it is emptied and its
    // box unticked. With one of the two texts missing, the login button is disabled too.
    Type("edit.account", L"1");
    EXPECT_EQ(Text("edit.account"), "138000000001");
    EXPECT_EQ(Text("edit.pwd"), "");
    EXPECT_FALSE(Ctl("btn.chk.rcdpsw")->IsChecked());
    EXPECT_TRUE(Ctl("btn.login")->IsDisabled());

    // Bit 1 with an empty account empties the password box.
    wnd_->FindChildByName("edit.pwd")->SetWindowText(L"x");
    // Flags 2 sets bit 1 only. The "x" put in just before shows that Init itself empties the box.
    wnd_->Init("", "", 2, Recorder(&r));
    EXPECT_EQ(Text("edit.pwd"), "");
}

TEST_F(LoginWndTest, TheLoginButtonFollowsBothTextsOnlyInLoginModeAndEnterObeysIt) {
    Login r;
    wnd_->Init("", "", 0, Recorder(&r));
    wnd_->StartChecking([] {});
    Type("edit.account", L"13800000000");
    Type("edit.pwd", L"p");
    EXPECT_TRUE(Ctl("btn.login")->IsDisabled()) << "not while the update check runs";
    // The key goes to the window while both texts are filled in, so only the running check can
    // hold the login back.
    toolkit::test::SendKey(wnd_, toolkit::VK_RETURN);
    EXPECT_EQ(r.calls, 0);

    wnd_->SetChecking(false);
    EXPECT_FALSE(Ctl("btn.login")->IsDisabled()) << "the check's end enables it with both texts";
    Backspace("edit.pwd");
    EXPECT_TRUE(Ctl("btn.login")->IsDisabled()) << "deleting the last letter disables it";
    Type("edit.pwd", L"q");
    EXPECT_FALSE(Ctl("btn.login")->IsDisabled()) << "the first letter enables it in login mode";

    toolkit::test::SendKey(wnd_, toolkit::VK_RETURN);
    EXPECT_EQ(r.calls, 1);
    // Action 0 is a login, whereas closing the login page reports 2 through the same callback.
    EXPECT_EQ(r.action, 0);
    EXPECT_EQ(r.account, "13800000000");
    EXPECT_EQ(r.secret, "q");
    EXPECT_TRUE(r.passwordMode);
    // Once the login is handed over, the inputs and the switches are locked, so account and secret
    // cannot change while it is under way.
    for (const char* name : {"edit.account", "edit.pwd", "btn.login", "edit.verificationcode",
                             "btn.switch.verificationcode", "btn.chk.rcdpsw"})
        EXPECT_TRUE(Ctl(name)->IsDisabled()) << name;
    toolkit::test::SendKey(wnd_, toolkit::VK_RETURN);
    EXPECT_EQ(r.calls, 1) << "the disabled button keeps Enter out";

    // A further Init unlocks the same six controls, the login button included, as after a login
    // that has to be repeated.
    wnd_->Init("13800000000", "", 0, Recorder(&r));
    for (const char* name : {"edit.account", "edit.pwd", "btn.login", "edit.verificationcode",
                             "btn.switch.verificationcode", "btn.chk.rcdpsw"})
        EXPECT_FALSE(Ctl(name)->IsDisabled()) << name;
}

TEST_F(LoginWndTest, TabJumpsToTheSecretOfTheModeAndSelectsIt) {
    Login r;
    ReadyForLogin(&r, "13800000000", "pw", 0);
    auto* pwd = wnd_->FindChildByName2<toolkit::SRichEdit>("edit.pwd");
    auto* code = wnd_->FindChildByName2<toolkit::SRichEdit>("edit.verificationcode");
    Ctl("edit.account")->SetFocus();
    toolkit::test::SendKey(wnd_, toolkit::VK_TAB);
    EXPECT_EQ(wnd_->GetFocus(), pwd->GetSwnd());
    // The whole text is selected, so the next key typed replaces the old secret.
    EXPECT_EQ(pwd->GetSelText(), L"pw");

    toolkit::test::Click(Ctl("btn.switch.verificationcode"));
    // The hint loses its "or e-mail" part, because a code can only be sent to a phone number.
    EXPECT_EQ(wnd_->FindChildByName2<toolkit::SRichEdit>("edit.account")->GetCueText(), L"手机号");
    EXPECT_FALSE(Ctl("btn.chk.rcdpsw")->IsVisible());
    EXPECT_TRUE(Ctl("btn.switch.password")->IsVisible());
    code->SetWindowText(L"1234");
    Ctl("edit.account")->SetFocus();
    toolkit::test::SendKey(wnd_, toolkit::VK_TAB);
    EXPECT_EQ(wnd_->GetFocus(), code->GetSwnd());
    EXPECT_EQ(code->GetSelText(), L"1234");

    toolkit::test::Click(Ctl("btn.switch.password"));
    EXPECT_TRUE(Ctl("btn.chk.rcdpsw")->IsVisible());
    EXPECT_EQ(wnd_->FindChildByName2<toolkit::STabCtrl>("tab_password")->GetCurSel(), 0);
}

TEST_F(LoginWndTest, SmsCodeNeedsElevenBytesAndCountsDownOnTheClock) {
    Login r;
    ReadyForLogin(&r);
    auto* session = CodeSession::Create();
    toolkit::test::Click(Ctl("btn.switch.verificationcode"));
    // Seven digits are enough to enable the button; the length is checked only on the click.
    Type("edit.account", L"1380000");
    EXPECT_FALSE(Ctl("btn_verificationCode")->IsDisabled());
    // The toast is a window of its own, so a higher window count after the click shows that it
    // appeared.
    const size_t windows = win::test::WindowCount();
    toolkit::test::Click(Ctl("btn_verificationCode"));
    EXPECT_TRUE(session->requests.empty()) << "no request for a wrong number";
    EXPECT_GT(win::test::WindowCount(), windows) << "the warning toast";

    // Four more digits after the seven make the required eleven.
    Type("edit.account", L"0000");
    toolkit::test::Click(Ctl("btn_verificationCode"));
    ASSERT_EQ(session->requests.size(), 1u);
    EXPECT_EQ(session->requests[0], "13800000000|appId|Quibra");
    // Disabled while the answer is outstanding, so a second click cannot send another request.
    EXPECT_TRUE(Ctl("btn_verificationCode")->IsDisabled());
    session->pending(5, "发送太频繁");
    EXPECT_FALSE(Ctl("btn_verificationCode")->IsDisabled()) << "a failed request gives the button back";
    EXPECT_FALSE(Ctl("static_verificationCode_countdown")->IsVisible());

    toolkit::test::Click(Ctl("btn_verificationCode"));
    ASSERT_EQ(session->requests.size(), 2u);
    session->pending(0, "");
    EXPECT_FALSE(Ctl("btn_verificationCode")->IsVisible());
    EXPECT_TRUE(Ctl("static_verificationCode_countdown")->IsVisible());
    EXPECT_EQ(Text("static_verificationCode_countdown"), "60s");
    // The queue is drained after each second so that every tick is handled by itself. After 59
    // ticks the label has gone from 60s to 1s.
    for (int second = 1; second <= 59; ++second) {
        clock_->Advance(1000);
        RunUntilIdle();
    }
    EXPECT_EQ(Text("static_verificationCode_countdown"), "1s");
    EXPECT_FALSE(Ctl("btn_verificationCode")->IsVisible());
    clock_->Advance(1000);
    RunUntilIdle();
    EXPECT_TRUE(Ctl("btn_verificationCode")->IsVisible()) << "back after the 60th tick";
    EXPECT_FALSE(Ctl("static_verificationCode_countdown")->IsVisible());
    EXPECT_EQ(timer_.Pending(), 0u);

    // A count-down still running ends with the window.
    toolkit::test::Click(Ctl("btn_verificationCode"));
    session->pending(0, "");
    EXPECT_EQ(timer_.Pending(), 1u);
    wnd_->Close();
    RunUntilIdle();
    // The window is gone, so TearDown must not close it again.
    wnd_ = nullptr;
    EXPECT_EQ(timer_.Pending(), 0u);
}

TEST_F(LoginWndTest, UpdatePagesShowTheirTextsProgressAndRetry) {
    int update = -1, retry = -1;
    wnd_->ShowUpdatePage("5.4.1.200", "更快的直播", [&](int c) { update = c; });
    EXPECT_EQ(wnd_->GetMode(), LoginWnd::kModeUpdateInfo);
    EXPECT_EQ(wnd_->FindChildByName2<toolkit::STabCtrl>("tab.main")->GetCurSel(), 0);
    EXPECT_EQ(Text("updatetip.ver"), "Velkan互动直播5.4.1版本已提供更新下载");
    EXPECT_EQ(Text("updatetip.desc"), "此版本提供以下改善:\n更快的直播");
    toolkit::test::Click(Ctl("btn.update"));
    // The button reports 0 and closing the same page reports 1, so the callback can tell yes from
    // no. The retry page below does the same.
    EXPECT_EQ(update, 0);

    wnd_->ShowDownloadProgress([] {});
    EXPECT_EQ(wnd_->GetMode(), LoginWnd::kModeDownloading);
    EXPECT_EQ(Text("progress.value"), "0%");
    wnd_->SetProgress(42);
    EXPECT_EQ(Text("progress.value"), "42%");
    EXPECT_EQ(wnd_->FindChildByName2<toolkit::SProgress>("download.progress")->GetValue(), 42);

    wnd_->ShowDownloadFailed([&](int c) { retry = c; });
    EXPECT_EQ(wnd_->FindChildByName2<toolkit::STabCtrl>("tab.updateprogress")->GetCurSel(), 1);
    toolkit::test::Click(Ctl("btn.reupdate"));
    EXPECT_EQ(retry, 0);
}

TEST_F(LoginWndTest, TheIdentityPageMovesItsCheckAndReportsTheChoiceOnce) {
    Login r;
    ReadyForLogin(&r);
    std::vector<DomainInfo*> apps;
    for (const char* name : {"学校甲", "学校乙", "学校丙"}) {
        auto* e = new DomainInfo;
        e->appId = std::string("id-") + name;
        e->appName = name;
        apps.push_back(e);
    }
    int calls = 0;
    std::string chosen;
    // Counts each call but takes the name only for code 0 with an entry, so a cancelled page would
    // leave the name empty.
    wnd_->ShowAppList(apps, [&](int code, const std::string&, DomainInfo* e) {
        ++calls;
        if (code == 0 && e) chosen = e->appName;
    });
    RunUntilIdle();
    EXPECT_EQ(wnd_->GetMode(), LoginWnd::kModeIdentity);
    EXPECT_EQ(wnd_->FindChildByName2<toolkit::STabCtrl>("tab.main")->GetCurSel(), 2);
    // The check mark lives in the entry itself, so the test can read it without looking at the
    // row.
    EXPECT_TRUE(apps[0]->flag) << "the first row is selected";
    auto* list = wnd_->FindChildByName2<toolkit::SListView>("cbv_sel_company");
    list->SetSel(2, true);
    RunUntilIdle();
    EXPECT_FALSE(apps[0]->flag);
    EXPECT_TRUE(apps[2]->flag);
    toolkit::test::Click(Ctl("btn_setting_save"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(chosen, "学校丙");
    EXPECT_EQ(wnd_->GetMode(), LoginWnd::kModeLogin);
    // The test keeps its references until here because it reads the flags of the entries while the
    // page is in use.
    for (auto* e : apps) e->Release();
}

}  // namespace
