// The login's progress window (greeting and slide-in), the token login's waiting box and the pass-code dialog,
// built from the program's own layouts and driven headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Config/ConfigStore.h"
#include "Service/UserSession/IUserSession.h"
#include "UI/Controls/MyImageMaskWnd.h"
#include "UI/Login/LoadingLoginSecretWnd.h"
#include "UI/Login/LoginSecretWnd.h"
#include "UI/Login/LogingWnd.h"
#include "UI/SoUILoader.h"
#include "base/TextConv.h"
#include "src/Service/Doubles/FakeApp.h"
#include "src/Service/Doubles/FakeConfig.h"
#include "src/UI/UiTestEnv.h"
#include "support/TempDir.h"
#include "toolkit/SComponents.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/Display.h"
#include "win/WindowState.h"

namespace {

using toolkit::test::RunUntilIdle;

// Checks the login windows by building them from the program's layouts and reading their texts,
// places and drawn pixels. One fixture supplies an application folder in a temporary directory,
// stored login values, a manual clock and a timer double whose pending timers can be counted. The
// progress window is judged by whether it greets the remembered account or falls back to its
// default page. The pass-code dialog blocks in its own message loop, so a second fixture runs each
// test's steps from inside that loop and collects the answer.
int VisiblePixels(const std::shared_ptr<toolkit::IBitmap>& bmp) {
    int n = 0;
    for (int i = 0; bmp && i < bmp->Width() * bmp->Height(); ++i) n += bmp->GetPixelBits()[i * 4 + 3] != 0;
    return n;
}

// Prepares the services and layouts before a window is made. The tests store account values and an
// avatar first and create the window afterwards, since it picks its page from them on creation.
class LoginWndsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunUntilIdle();
        // Comes before any window exists, so that timers started by a window land in the double
        // and can be counted.
        uitest::RegisterTimerDouble(&timer_);
        FakeApp::Create()->SetDir(docs_.Path() + "/");
        loader_.Load();
        // The resource folder has to be known before `LoadApp`, which loads the layouts from
        // there.
        loader_.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader_.LoadApp(nullptr));
    }
    void TearDown() override {
        RunUntilIdle();
        loader_.UnLoad();
        toolkit::SComponents::Reset();
        RunUntilIdle();
        // The double is a member of this fixture and about to be destroyed, so the static pointer
        // to it must not outlive it.
        uitest::ThreadTimerDouble::Current() = nullptr;
    }
    // Writes the three stored values that the progress window compares and shows: the account it
    // may greet, the name and the id.
    void Remember(const std::string& account, const std::string& name, const std::string& id) {
        ConfigStore* global = FakeConfig::Create()->GlobalStore();
        global->SetString("login.curAccount", account);
        global->SetString("login.name", name);
        global->SetString("login.id", id);
    }
    // The picture at "avatar_png/<account>.png", wherever that name points (its folders made).
    void WriteAvatar(const std::string& account) {
        const std::filesystem::path file = docs_.Path() + "/avatar_png/" + account + ".png";
        std::filesystem::create_directories(file.parent_path());
        // `copy_file` throws when the target exists, so an account can be given its avatar only
        // once per test.
        std::filesystem::copy_file(uitest::ResourcesDir() + "/imgx/login_avatar_default.png", file);
    }
    static std::string Text(toolkit::SHostWnd* wnd, const char* name) {
        return base::WideToUtf8(wnd->FindChildByName(name)->GetWindowText());
    }

    // The order of the members matters, as they are destroyed in reverse. The module scope is
    // opened before the two rows are registered in it, and the loader goes first while the clock
    // is the last to go.
    win::ScopedManualClock clock_;
    ModuleManager::TestScope scope_;
    ModuleRegistrar<FakeApp> appRow_;
    ModuleRegistrar<FakeConfig> configRow_;
    uitest::ThreadTimerDouble timer_;
    vktest::TempDir docs_{"loginwnds"};
    SoUILoader loader_;
};

TEST_F(LoginWndsTest, TheRememberedAccountWithAnAvatarIsGreetedAndSlidIn) {
    Remember("13800000000", "张老师", "42");
    WriteAvatar("13800000000");
    LogingWnd* wnd = LogingWnd::CreateWnd(nullptr, "13800000000");
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetId(), "13800000000");
    EXPECT_EQ(wnd->GetClientSize(), toolkit::CSize(336, 359));
    win::RECT placed{};
    ASSERT_TRUE(win::GetWindowRect(wnd->GetHwnd(), &placed));
    // Half of the 336 by 359 window, in whole pixels, is 168 and 179. The window is thus centred
    // on the screen.
    EXPECT_EQ(placed.left, win::GetSystemMetrics(win::SM_CXSCREEN) / 2 - 168);
    EXPECT_EQ(placed.top, win::GetSystemMetrics(win::SM_CYSCREEN) / 2 - 179);
    // Page 1 is the greeting, page 0 the default. The greeting needs both the remembered account
    // and its avatar file.
    EXPECT_EQ(wnd->FindChildByName2<toolkit::STabCtrl>("tab.loging")->GetCurSel(), 1);
    EXPECT_EQ(Text(wnd, "login_name"), "张老师");
    EXPECT_EQ(Text(wnd, "login_id"), "ID:42");

    auto* mask = wnd->FindChildByName("login_avatar_mask");
    auto* name = wnd->FindChildByName("login_name");
    // The starting places are read before the first tick, because the movement is checked relative
    // to them.
    const int maskTop = mask->GetWindowRect().top;
    const int nameTop = name->GetWindowRect().top;
    // Runs five ticks more than the 15 steps, so a slide that did not stop would overshoot. After
    // tick 5 the mask is 5 times 2, that is 10 pixels lower.
    for (int tick = 1; tick <= 20; ++tick) {
        clock_->Advance(LogingWnd::kAnimationIntervalMs);
        RunUntilIdle();
        if (tick == 5) {
            EXPECT_EQ(mask->GetWindowRect().top, maskTop + 10);
        }
    }
    EXPECT_EQ(mask->GetWindowRect().top, maskTop + 30) << "15 steps of 2 pixels, then the timer stops";
    // The name moves against the mask: up by 15 in the same 15 steps, while the mask goes down by
    // 30.
    EXPECT_EQ(name->GetWindowRect().top, nameTop - 15);
    EXPECT_EQ(timer_.Pending(), 0u);
    EXPECT_GT(VisiblePixels(wnd->Render()), 336 * 359 / 2);
    EXPECT_TRUE(wnd->RenderToPng(docs_.File("login_loading.png")));

    int destroyed = 0;
    // Counts instead of setting a flag, so a handler called twice would be noticed as well.
    wnd->destroyHandlers += [&] { ++destroyed; };
    wnd->Close();
    RunUntilIdle();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(LoginWndsTest, OtherAccountsAndUnusableNamesShowTheDefaultPage) {
    struct Case {
        const char* remembered;
        const char* id;
        const char* account;
        bool avatar;
        const char* name;
        const char* idText;
    } cases[] = {
        {"13800000000", "42", "13900000000", true, "", ""},       // another account: texts stay empty
        {"13700000000", "", "13700000000", false, "张老师", ""},  // no avatar file; an empty id shows nothing
        // Names no file directly in avatar_png: the picture written where the name points is never used.
        {"../evil", "7", "../evil", true, "张老师", "ID:7"},
        {"a/b", "7", "a/b", true, "张老师", "ID:7"},
    };
    // Each round stores new values and closes its window before the next one is built.
    for (const auto& c : cases) {
        Remember(c.remembered, "张老师", c.id);
        if (c.avatar) {
            WriteAvatar(c.remembered);
            // Proves that the picture really lies at the place the name points to. The default
            // page then comes from rejecting the name, not from a missing file.
            ASSERT_TRUE(std::filesystem::exists(docs_.Path() + "/avatar_png/" + c.remembered + ".png"));
        }
        LogingWnd* wnd = LogingWnd::CreateWnd(nullptr, c.account);
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(wnd->FindChildByName2<toolkit::STabCtrl>("tab.loging")->GetCurSel(), 0) << c.account;
        EXPECT_EQ(Text(wnd, "login_name"), c.name) << c.account;
        EXPECT_EQ(Text(wnd, "login_id"), c.idText) << c.account;
        // The default page does not slide, so no timer may be waiting.
        EXPECT_EQ(timer_.Pending(), 0u);
        EXPECT_GT(VisiblePixels(wnd->Render()), 0);
        wnd->Close();
        RunUntilIdle();
    }
    // A name that would leave the folder or enter a subfolder gets an empty path; a plain name
    // such as "138" gets its file directly in avatar_png.
    EXPECT_EQ(IUserSession::AvatarCopyPath("/d/", "../evil"), "");
    EXPECT_EQ(IUserSession::AvatarCopyPath("/d/", "a/b"), "");
    EXPECT_EQ(IUserSession::AvatarCopyPath("/d/", "138"), "/d/avatar_png/138.png");
}

TEST_F(LoginWndsTest, ClosingDuringTheSlideInStopsItsTimer) {
    Remember("138", "n", "1");
    WriteAvatar("138");
    LogingWnd* wnd = LogingWnd::CreateWnd(nullptr, "138");
    ASSERT_NE(wnd, nullptr);
    clock_->Advance(LogingWnd::kAnimationIntervalMs);
    RunUntilIdle();
    // After one of the 15 steps the slide is still under way, which is the state the close has to
    // end.
    EXPECT_EQ(timer_.Pending(), 1u);
    wnd->Close();
    RunUntilIdle();
    EXPECT_EQ(timer_.Pending(), 0u);
    clock_->Advance(1000);
    RunUntilIdle();  // no tick reaches the freed window
}

TEST_F(LoginWndsTest, TheTokenWaitingBoxIsTopmostAndSaysWhatItWaitsFor) {
    LoadingLoginSecretWnd* wnd = LoadingLoginSecretWnd::CreateWnd();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetClientSize(), toolkit::CSize(260, 118));
    // The test never shows the window itself, so `CreateWnd` must have done it.
    EXPECT_TRUE(win::IsWindowVisible(wnd->GetHwnd()));
    EXPECT_NE(win::GetWindowExStyle(wnd->GetHwnd()) & win::WS_EX_TOPMOST, 0u);
    EXPECT_EQ(Text(wnd, "txt_loading"), "正在启动直播客户端，请稍等");
    EXPECT_GT(VisiblePixels(wnd->Render()), 260 * 118 / 2);
    EXPECT_TRUE(wnd->RenderToPng(docs_.File("login_secret_loading.png")));
    int destroyed = 0;
    wnd->destroyHandlers += [&] { ++destroyed; };
    wnd->Close();
    RunUntilIdle();
    EXPECT_EQ(destroyed, 1);
}

// Adds the means to drive the modal dialog: `Run` opens it, performs the steps inside its loop and
// returns once it has ended.
class PassCodeTest : public LoginWndsTest {
protected:
    // The starting code -1 is neither of the two answers, 0 for enter and 1 for close, so a
    // missing callback cannot pass for one.
    struct Result {
        int calls = 0;
        int code = -1;
        std::string roomId, secret;
    };
    // Runs the dialog; `steps` drive it once its modal loop is idle.
    int Run(Result* r, std::function<void(LoginSecretWnd&)> steps, bool* enterWasDisabled = nullptr) {
        // `DoModal` does not return while the dialog is open, so the steps are handed to an idle
        // handler added beforehand. They must end the dialog themselves, or `Run` would never
        // return.
        LoginSecretWnd dlg;
        struct Idle : toolkit::IIdleHandler {
            std::function<void()> fn;
            bool OnIdle() override {
                if (fn) {
                    // The function is taken out and cleared before the call, because the steps run
                    // message loops of their own. An idle moment in one of those would otherwise
                    // start the steps a second time.
                    auto f = std::move(fn);
                    fn = nullptr;
                    f();
                }
                return false;
            }
        } idle;
        idle.fn = [&] {
            // Read before the steps type anything, so it tells the button's state as the dialog
            // opened.
            if (enterWasDisabled) *enterWasDisabled = dlg.FindChildByName("btn.enter")->IsDisabled();
            steps(dlg);
        };
        dlg.GetMsgLoop()->AddIdleHandler(&idle);
        return dlg.DoModal(nullptr, [r](int code, const std::string& roomId, const std::string& secret) {
            ++r->calls;
            r->code = code;
            r->roomId = roomId;
            r->secret = secret;
        });
    }
};

// The room number loses its outer blanks, while the blank inside "pass 1" stays. Entering ends the
// dialog with 1 and calls back with code 0; these are two different numbers.
TEST_F(PassCodeTest, EnterTrimsAnswersAndIsOfferedAgainNextTime) {
    Result r;
    bool disabledAtStart = false;
    bool disabledWithOneText = false;
    int end = Run(
        &r,
        [&](LoginSecretWnd& dlg) {
            toolkit::test::Type(dlg.FindChildByName("edit.roomId"), L"  1001 ");
            RunUntilIdle();
            // The two groups take turns: the one belonging to the edit typed into last is visible.
            EXPECT_TRUE(dlg.FindChildByName("group.secret.roomId")->IsVisible());
            EXPECT_FALSE(dlg.FindChildByName("group.secret.secreet")->IsVisible());
            // One filled edit is not enough; the button becomes usable once both hold text.
            disabledWithOneText = dlg.FindChildByName("btn.enter")->IsDisabled();
            toolkit::test::Type(dlg.FindChildByName("edit.secret"), L"pass 1");
            RunUntilIdle();
            EXPECT_FALSE(dlg.FindChildByName("group.secret.roomId")->IsVisible());
            EXPECT_TRUE(dlg.FindChildByName("group.secret.secreet")->IsVisible());
            EXPECT_FALSE(dlg.FindChildByName("btn.enter")->IsDisabled());
            EXPECT_EQ(dlg.GetClientSize(), toolkit::CSize(350, 223));
            EXPECT_GT(VisiblePixels(dlg.Render()), 350 * 223 / 2);
            // The return key has to do the same as a click on the enter button.
            toolkit::test::SendKey(&dlg, toolkit::VK_RETURN);
        },
        &disabledAtStart);
    EXPECT_TRUE(disabledAtStart);
    EXPECT_TRUE(disabledWithOneText);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.roomId, "1001");
    EXPECT_EQ(r.secret, "pass 1");

    // The next dialog offers the last values.
    Result again;
    std::string roomId, secret;
    // This is a new dialog object, so the offered values must have been kept somewhere outside the
    // first one. They are read before the close button ends it.
    Run(&again, [&](LoginSecretWnd& dlg) {
        roomId = base::WideToUtf8(dlg.FindChildByName("edit.roomId")->GetWindowText());
        secret = base::WideToUtf8(dlg.FindChildByName("edit.secret")->GetWindowText());
        toolkit::test::Click(dlg.FindChildByName("btn.close"));
    });
    EXPECT_EQ(roomId, "1001");
    EXPECT_EQ(secret, "pass 1");
    EXPECT_EQ(again.code, 1);
}

// Both ways out must look alike to the caller: the dialog ends with 2, and the callback comes once
// with code 1.
TEST_F(PassCodeTest, EscapeAndTheCloseButtonAnswerOneWithEmptyTexts) {
    for (bool escape : {true, false}) {
        Result r;
        int end = Run(&r, [&](LoginSecretWnd& dlg) {
            if (escape) {
                toolkit::test::SendKey(&dlg, toolkit::VK_ESCAPE);
            } else {
                toolkit::test::Click(dlg.FindChildByName("btn.close"));
            }
        });
        EXPECT_EQ(end, 2);
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.roomId, "");
        EXPECT_EQ(r.secret, "");
    }
}

TEST_F(PassCodeTest, BlankTextsAreRefusedWithAMessageAndTheDialogStays) {
    Result r;
    bool boxShown = false;
    int end = Run(&r, [&](LoginSecretWnd& dlg) {
        // Empties the field first, so that it holds nothing but the blanks typed next, whatever
        // the dialog offered.
        dlg.FindChildByName("edit.roomId")->SetWindowText(L"");
        toolkit::test::Type(dlg.FindChildByName("edit.roomId"), L"   ");
        toolkit::test::Type(dlg.FindChildByName("edit.secret"), L"x");
        RunUntilIdle();
        // Blanks count as text for the button, so it is usable. The refusal happens only on the
        // click, once the trimmed text turns out empty.
        ASSERT_FALSE(dlg.FindChildByName("btn.enter")->IsDisabled());
        // The refusal is a modal box: a message queued now is taken by the box's own loop, which it closes.
        static win::HWND dialog;
        // The window procedure below is a lambda without captures, so it can reach these values
        // only because they are static. They are set anew on each run.
        static bool* shown;
        dialog = dlg.GetHwnd();
        shown = &boxShown;
        win::HWND closer = win::CreateWindowEx(win::HWND_MESSAGE,
                                               [](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
                                                   if (msg != win::WM_APP) return 0;
                                                   // Closes the active window only if it is not the
                                                   // dialog. Without a box nothing is closed and
                                                   // `shown` stays false, which fails the test
                                                   // afterwards.
                                                   win::HWND box = win::GetActiveWindow();
                                                   *shown = box != nullptr && box != dialog;
                                                   if (*shown) win::SendMessage(box, win::WM_CLOSE, 0, 0);
                                                   return 0;
                                               });
        // Must be posted before the click, since the click does not return while the box is open.
        win::PostMessage(closer, win::WM_APP, 0, 0);
        toolkit::test::Click(dlg.FindChildByName("btn.enter"));
        // Still open: leave by Escape.
        EXPECT_TRUE(dlg.IsWindow());
        win::DestroyWindow(closer);
        toolkit::test::SendKey(&dlg, toolkit::VK_ESCAPE);
    });
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(end, 2);
    // The refusal itself must not call back, so the one call counted here belongs to the Escape.
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.code, 1) << "only the close answered";
}

}  // namespace
