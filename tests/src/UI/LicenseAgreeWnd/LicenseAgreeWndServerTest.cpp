// The live agreement dialog over the main window with the real controller: the answer given exactly once by each
// way the dialog goes away, no answer from a dialog never shown, the agreement page opened by the detail button with
// the answer left pending, and the dialog's picture at its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/WndGroup.h"
#include "UI/LicenseAgreeWnd/LicenseAgreeWnd.h"
#include "UI/QueMainWnd.h"
#include "src/UI/RoomWndsFixture.h"
#include "toolkit/IRenderTarget.h"

namespace {

// What the dialog answered.
struct Answers {
    std::vector<int> codes;
    std::vector<std::string> texts;
};

class LicenseAgreeWndTest : public roomwndtest::RoomWndsTest {
protected:
    LicenseAgreeWnd* Open() {
        LicenseAgreeWnd* dlg = IWndManager::GetOrCreate<LicenseAgreeWnd>(Registry());
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }
    LicenseAgreeWnd* Shown(Answers& answers) {
        LicenseAgreeWnd* dlg = Open();
        if (!dlg) return nullptr;
        dlg->Show([&answers](int code, const std::string& text) {
            answers.codes.push_back(code);
            answers.texts.push_back(text);
        });
        toolkit::test::RunUntilIdle();
        return dlg;
    }
    bool Registered() { return Registry()->FindWnd(IWndManager::KeyOf<LicenseAgreeWnd>()) != nullptr; }
};

TEST_F(LicenseAgreeWndTest, AcceptAnswersZeroOnceAndTheFollowingDestructionAddsNothing) {
    Answers answers;
    LicenseAgreeWnd* dlg = Shown(answers);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsWindowVisible());
    // One dialog at a time: the registry hands the open one back.
    EXPECT_EQ(Open(), dlg);
    ASSERT_TRUE(toolkit::test::Click(In(dlg, "btn_ok")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(answers.codes, std::vector<int>{0});
    EXPECT_EQ(answers.texts, std::vector<std::string>{""});
    EXPECT_FALSE(Registered());
}

TEST_F(LicenseAgreeWndTest, EveryOtherWayOutAnswersOneOnce) {
    for (const char* how : {"btn_cancel", "btn_close", "Close", "DestroyWindow"}) {
        SCOPED_TRACE(how);
        Answers answers;
        LicenseAgreeWnd* dlg = Shown(answers);
        ASSERT_NE(dlg, nullptr);
        const std::string way = how;
        if (way == "Close") {
            dlg->Close();
        } else if (way == "DestroyWindow") {
            dlg->DestroyWindow();
        } else {
            ASSERT_TRUE(toolkit::test::Click(In(dlg, how)));
        }
        toolkit::test::RunUntilIdle();
        EXPECT_EQ(answers.codes, std::vector<int>{1});
        EXPECT_EQ(answers.texts, std::vector<std::string>{""});
        EXPECT_FALSE(Registered());
    }
}

TEST_F(LicenseAgreeWndTest, ADialogNeverShownAnswersNothingAndStaysHiddenUntilShown) {
    LicenseAgreeWnd* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->IsWindowVisible());
    bool destroyed = false;
    dlg->destroyHandlers += [&destroyed] { destroyed = true; };
    dlg->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(Registered());
}

TEST_F(LicenseAgreeWndTest, TheDetailButtonOpensTheAgreementPageEachTimeAndLeavesTheAnswerPending) {
    Answers answers;
    LicenseAgreeWnd* dlg = Shown(answers);
    ASSERT_NE(dlg, nullptr);
    // Each click opens the live agreement page; the page keeps its one named window.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(toolkit::test::Click(In(dlg, "btn_license_detail")));
        toolkit::test::RunUntilIdle();
        WndGroup* pages = Get<IWndManager>()->FindGroup(IWndManager::KeyOf<QueMainWnd>());
        ASSERT_NE(pages, nullptr);
        EXPECT_NE(pages->Find("liveProto"), nullptr);
        EXPECT_EQ(pages->Windows().size(), 1u);
    }
    EXPECT_TRUE(answers.codes.empty());
    EXPECT_TRUE(Registered());
    EXPECT_TRUE(dlg->IsWindowVisible());
    ASSERT_TRUE(toolkit::test::Click(In(dlg, "btn_ok")));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(answers.codes, std::vector<int>{0});
}

TEST_F(LicenseAgreeWndTest, RendersItsTextAndButtonsAtItsSize) {
    Answers answers;
    LicenseAgreeWnd* dlg = Shown(answers);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, "btn_ok"), "同意");
    EXPECT_EQ(Text(dlg, "btn_cancel"), "取消");
    EXPECT_EQ(Text(dlg, "btn_license_detail"), "直播协议");
    EXPECT_EQ(Text(dlg, "txt_title"), "");
    std::shared_ptr<toolkit::IBitmap> shot = dlg->Render();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->Size(), toolkit::CSize(380, 230));
    EXPECT_TRUE(dlg->RenderToPng((std::filesystem::path(::testing::TempDir()) / "license_agree.png").string()));
    const toolkit::COLORREF paper = uitest::PixelAt(*shot, toolkit::CPoint(30, 150));
    // The sentence and the link draw on the middle line.
    EXPECT_GT(uitest::InkIn(*shot, toolkit::CRect(70, 100, 330, 124), paper), 100);
    dlg->Close();
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(answers.codes, std::vector<int>{1});
}

}  // namespace
