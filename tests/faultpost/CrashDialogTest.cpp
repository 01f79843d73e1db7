// The crash report dialog driven headless: its rendering and control rectangles, the unfocused edit with its cue
// text, the 200-character limit, the three ways to end it, and a failed set-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "CrashReportDlg.h"
#include "FaultPostFixture.h"
#include "MainApp.h"
#include "base/TextConv.h"
#include "toolkit/IIdleHandler.h"
#include "toolkit/SBitmap.h"
#include "toolkit/SComponents.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/TestDriver.h"

namespace fs = std::filesystem;

namespace fptest {
namespace {

// The tests drive the real CrashReportDlg from inside its modal loop. Show installs an observer on
// MainApp; when the dialog comes up, the observer arms the one idle handler and adds it to the
// dialog's loop, which then calls the test's callback. The callback has to end the dialog, by a
// click or EndDialog, so that Show can return; the outcome is then read from the MainApp
// singleton. The handler sets its flag before calling out, so idle work pumped by the callback
// does not enter it again.
struct OnceIdle : toolkit::IIdleHandler {
    std::function<void()> fn;
    bool done = false;
    bool OnIdle() override {
        if (done) return false;
        done = true;
        fn();
        return false;
    }
};

class CrashDialogTest : public FaultPostTest {
protected:
    void SetUp() override {
        FaultPostTest::SetUp();
        InstallResources();
        // Show calls ShowCrashDialog directly, so the program path is set here. The base set-up
        // must come first, as it builds the folder and resets MainApp.
        MainApp::Instance().SetExePath(ExePath());
    }
    void TearDown() override {
        // Components are removed from a registry shared by the whole process. If an assertion ends
        // a test early, this still restores them for the next one.
        toolkit::SComponents::Reset();
        FaultPostTest::TearDown();
    }
    // Shows the dialog; `drive` runs inside its modal loop once it is up.
    bool Show(std::function<void(CrashReportDlg&)> drive) {
        MainApp::Instance().SetDialogObserver([this, drive](CrashReportDlg& dlg) {
            // Re-armed for each dialog, so one test can call Show several times with the same
            // handler.
            idle_.done = false;
            idle_.fn = [&dlg, drive] { drive(dlg); };
            dlg.GetMsgLoop()->AddIdleHandler(&idle_);
        });
        return MainApp::Instance().ShowCrashDialog();
    }

    OnceIdle idle_;
};

TEST_F(CrashDialogTest, RendersAt584By341WithTheNamedControlsInPlace) {
    const std::string png = TmpDir() + "/crash_dialog.png";
    bool sawCue = false;
    Show([&](CrashReportDlg& dlg) {
        EXPECT_EQ(dlg.GetClientSize(), toolkit::CSize(584, 341));
        EXPECT_EQ(dlg.GetWindowTitle(), L"Quibra错误报告");
        // Each rectangle is the control's own offset moved by (12, 7). For example, btn.send
        // starts at 12 + 455 = 467 and 7 + 271 = 278 and is 53 by 25, so it ends at 520 and 303.
        struct Want {
            const char* name;
            toolkit::CRect rect;
        } wants[] = {
            {"btn.close", toolkit::CRect(12 + 532, 7 + 15, 12 + 532 + 16, 7 + 15 + 16)},
            {"btn.cancel", toolkit::CRect(12 + 356, 7 + 271, 12 + 356 + 80, 7 + 271 + 25)},
            {"btn.send", toolkit::CRect(12 + 455, 7 + 271, 12 + 455 + 53, 7 + 271 + 25)},
            {"content", toolkit::CRect(12 + 41 + 11, 7 + 87 + 4, 12 + 41 + 468 - 4, 7 + 87 + 170)},
        };
        for (const auto& w : wants) {
            toolkit::SWindow* c = toolkit::test::Find(&dlg, w.name);
            ASSERT_NE(c, nullptr) << w.name;
            EXPECT_EQ(c->GetWindowRect(), w.rect) << w.name;
        }
        // The edit has no focus, so its cue text shows; its limit is 200 characters.
        ASSERT_NE(dlg.Edit(), nullptr);
        EXPECT_FALSE(dlg.Edit()->IsFocused());
        EXPECT_EQ(dlg.Edit()->GetCueText(), L"告诉Quibra刚才发生了什么事情");
        EXPECT_EQ(dlg.Edit()->GetMaxBuf(), 200);
        sawCue = true;
        EXPECT_TRUE(dlg.RenderToPng(png));
        dlg.EndDialog(2);
    });
    EXPECT_TRUE(sawCue);
    toolkit::SBitmap bmp;
    // Read back from disk, so the size checked is that of the written picture and not of the
    // window.
    ASSERT_EQ(bmp.LoadFromFile(png), 0);
    EXPECT_EQ(bmp.Width(), 584);
    EXPECT_EQ(bmp.Height(), 341);
}

TEST_F(CrashDialogTest, SendEndsWithOneAndKeepsTheTextAsUtf8) {
    EXPECT_TRUE(Show([](CrashReportDlg& dlg) {
        toolkit::SWindow* edit = toolkit::test::Find(&dlg, "content");
        toolkit::test::Type(edit, L"点了开始上课就崩溃了 ok");
        toolkit::test::RunUntilIdle();
        toolkit::test::Click(toolkit::test::Find(&dlg, "btn.send"));
    }));
    EXPECT_EQ(MainApp::Instance().UserText(), "点了开始上课就崩溃了 ok");
}

TEST_F(CrashDialogTest, TheTwoHundredAndFirstCharacterIsRefused) {
    EXPECT_TRUE(Show([](CrashReportDlg& dlg) {
        toolkit::SWindow* edit = toolkit::test::Find(&dlg, "content");
        // 199 + 1 + 1 = 201 characters: 字 is the 200th and stays, the b is dropped. The kept text
        // is 199 + 3 = 202 bytes of UTF-8, so the limit counts characters and not bytes.
        toolkit::test::Type(edit, std::wstring(199, L'a') + L"字" + L"b");
        toolkit::test::RunUntilIdle();
        toolkit::test::Click(toolkit::test::Find(&dlg, "btn.send"));
    }));
    EXPECT_EQ(MainApp::Instance().UserText(), std::string(199, 'a') + "字");
}

TEST_F(CrashDialogTest, CancelAndCloseEndWithTwoAndKeepNoText) {
    for (const char* button : {"btn.cancel", "btn.close"}) {
        MainApp::Instance().ResetForTest();
        EXPECT_FALSE(Show([button](CrashReportDlg& dlg) {
            // Text is typed first, so an empty UserText shows that it was discarded and not merely
            // never entered.
            toolkit::test::Type(toolkit::test::Find(&dlg, "content"), L"typed but not sent");
            toolkit::test::RunUntilIdle();
            toolkit::test::Click(toolkit::test::Find(&dlg, button));
        })) << button;
        EXPECT_EQ(MainApp::Instance().UserText(), "") << button;
    }
}

TEST_F(CrashDialogTest, SendingAnEmptyEditEndsWithOneAndAnEmptyText) {
    // Only the return value tells this from a cancelled dialog, since UserText is empty in both
    // cases.
    EXPECT_TRUE(Show([](CrashReportDlg& dlg) { toolkit::test::Click(toolkit::test::Find(&dlg, "btn.send")); }));
    EXPECT_EQ(MainApp::Instance().UserText(), "");
}

TEST_F(CrashDialogTest, AFailedSetUpShowsNoDialog) {
    bool shown = false;
    auto drive = [&](CrashReportDlg& dlg) {
        shown = true;
        dlg.EndDialog(1);
    };
    // The program's own resources are missing.
    fs::remove_all(ProgDir() + "/" + MainApp::kResourceFolder);
    EXPECT_FALSE(Show(drive));
    // Put back so that the next failure has a single cause; the Reset before the next Remove
    // serves the same end.
    InstallResources();
    // The render component is missing.
    toolkit::SComponents::Remove("render-gdi");
    EXPECT_FALSE(Show(drive));
    toolkit::SComponents::Reset();
    toolkit::SComponents::Remove("imgdecoder-gdip");
    EXPECT_FALSE(Show(drive));
    EXPECT_FALSE(shown);
    toolkit::SComponents::Reset();
    EXPECT_TRUE(Show(drive));
    EXPECT_TRUE(shown);
    // Without the system resource component the dialog still runs.
    toolkit::SComponents::Remove("soui-sys-resource");
    shown = false;
    EXPECT_TRUE(Show(drive));
    EXPECT_TRUE(shown);
    // Compared whole and in order: the one difference from the full list below is that "system
    // resources" is absent between "notify center" and "resources". The list is expected to hold
    // the latest run's steps, not those of earlier calls.
    EXPECT_EQ(MainApp::Instance().SetUpSteps(),
              (std::vector<std::string>{"ole", "chdir", "host window", "components", "application", "classes",
                                        "notify center", "resources"}));
    toolkit::SComponents::Reset();
    EXPECT_TRUE(Show(drive));
    EXPECT_EQ(MainApp::Instance().SetUpSteps(),
              (std::vector<std::string>{"ole", "chdir", "host window", "components", "application", "classes",
                                        "notify center", "system resources", "resources"}));
}

}  // namespace
}  // namespace fptest
