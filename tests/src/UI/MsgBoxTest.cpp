// The modal message box over the program's own layouts: types, results, re-entry, button geometry, stale codes.
#include <gtest/gtest.h>

#include <functional>

#include "UI/MyMsgBox.h"
#include "UiTestEnv.h"
#include "toolkit/SHostWnd.h"

namespace {

// An idle handler that runs its action a single time. It returns false because it never needs a
// further idle pass.
struct FnIdle : toolkit::IIdleHandler {
    std::function<void()> fn;
    bool done = false;
    bool OnIdle() override {
        if (!done && fn) {
            // Marked before the call, so an idle pass that happens inside the action cannot start
            // the action a second time.
            done = true;
            fn();
        }
        return false;
    }
};

class MsgBoxTest : public uitest::UiFixture {
protected:
    // Runs `action` once the box's modal loop is idle.
    void OnceShown(MyMsgBox& box, std::function<void()> action) {
        // The same handler serves run after run. Clearing the flag arms it again, and a new action
        // replaces the previous one, so only one can be pending.
        idle_.fn = std::move(action);
        idle_.done = false;
        box.GetMsgLoop()->AddIdleHandler(&idle_);
    }
    // The loop is given a plain pointer to this handler, so it lives in the fixture and outlasts
    // the boxes that a test creates on its stack.
    FnIdle idle_;
};

TEST_F(MsgBoxTest, TypeZeroShowsTheTextAndOneButtonAnsweringCancel) {
    MyMsgBox box(L"网络异常", L"ignored", 0);
    // The findings are copied out while the box is up, since its window no longer exists once
    // DoModal has returned.
    std::wstring shownText;
    bool hasOk = true, hasTitle = true;
    toolkit::CSize size;
    OnceShown(box, [&] {
        shownText = box.FindChildByName("txt_content")->GetWindowText();
        hasOk = box.FindChildByName("btn_ok") != nullptr;
        hasTitle = box.FindChildByName("txt_title") != nullptr;
        size = box.GetClientSize();
        EXPECT_EQ(toolkit::test::TextUtf8(box.FindChildByName("btn_cancel")), "知道了");
        toolkit::test::Click(box.FindChildByName("btn_cancel"));
    });
    EXPECT_EQ(box.DoModal(nullptr), 2);
    EXPECT_EQ(shownText, L"网络异常");
    // Type 0 has neither an OK button nor a title control, so the title passed to the constructor
    // is shown nowhere.
    EXPECT_FALSE(hasOk);
    EXPECT_FALSE(hasTitle);
    EXPECT_EQ(size, toolkit::CSize(360, 202));
    EXPECT_FALSE(box.IsWindow());
    // DoModal answered 2, yet the stored code is back at -1, so an answer has to be taken from the
    // return value.
    EXPECT_EQ(box.GetResultCode(), -1);
}

TEST_F(MsgBoxTest, TypeOneAnswersOkAndCancelByButtonIds) {
    // The control IDs double as results: 1 for OK and 2 for cancel. The close button answers 2 as
    // well, so callers cannot tell it from cancel.
    struct Case {
        const char* button;
        int result;
    } cases[] = {{"btn_ok", 1}, {"btn_cancel", 2}, {"btn_close", 2}};
    for (const Case& c : cases) {
        MyMsgBox box(L"确定要结束直播吗？", L"提示", 1);
        std::wstring title;
        OnceShown(box, [&] {
            title = box.FindChildByName("txt_title")->GetWindowText();
            EXPECT_EQ(box.FindChildByName("btn_ok")->GetID(), 1);
            EXPECT_EQ(box.FindChildByName("btn_cancel")->GetID(), 2);
            toolkit::test::Click(box.FindChildByName(c.button));
        });
        EXPECT_EQ(box.DoModal(nullptr), c.result) << c.button;
        EXPECT_EQ(title, L"提示");
    }
}

TEST_F(MsgBoxTest, CancelAndDestructionAnswerTwoAndTheOwnerComesBack) {
    toolkit::SHostWnd owner;
    win::HWND ownerHwnd = owner.Create(nullptr, 0, 0, 600, 400);
    ASSERT_NE(ownerHwnd, nullptr);
    {
        MyMsgBox box(L"a", L"", 0);
        bool ownerDisabled = false;
        OnceShown(box, [&] {
            // The owner is disabled only for the length of the run. Afterwards it must be enabled
            // and active again, or the user would be left with a dead window.
            ownerDisabled = !win::IsWindowEnabled(ownerHwnd);
            box.Cancel();
        });
        EXPECT_EQ(box.DoModal(ownerHwnd), 2);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(win::IsWindowEnabled(ownerHwnd));
        EXPECT_EQ(win::GetActiveWindow(), ownerHwnd);
    }
    {
        MyMsgBox box(L"b", L"", 1);
        // A window destroyed without any code being set counts as cancelled and answers 2.
        OnceShown(box, [&] { box.DestroyWindow(); });
        EXPECT_EQ(box.DoModal(ownerHwnd), 2);
    }
    {
        MyMsgBox box(L"c", L"", 1);
        // The code is passed through as it is, so results are not limited to the button IDs 1 and
        // 2.
        OnceShown(box, [&] { box.OnBtnClick(5); });
        EXPECT_EQ(box.DoModal(ownerHwnd), 5);
        box.Cancel();  // no run: logged, nothing else
        box.OnBtnClick(1);
    }
    owner.DestroyWindow();
}

TEST_F(MsgBoxTest, ASecondRunWhileShownAnswersTwoAndTheFirstGoesOn) {
    MyMsgBox box(L"first", L"", 1);
    // Starts at 0 so that the 2 checked later can only come from the refused inner call.
    int inner = 0;
    OnceShown(box, [&] {
        // The refusal comes back at once and does not take over the new texts, so the content is
        // still "first". The outer run then ends by its own click with 1.
        inner = box.DoModal(nullptr, L"second", L"", 1);
        EXPECT_TRUE(box.IsShown());
        EXPECT_EQ(box.GetContent(), L"first");
        box.OnBtnClick(1);
    });
    EXPECT_EQ(box.DoModal(nullptr), 1);
    EXPECT_EQ(inner, 2);
    // The kept box runs again with new texts.
    std::wstring shown;
    OnceShown(box, [&] {
        shown = box.FindChildByName("txt_content")->GetWindowText();
        box.Cancel();
    });
    EXPECT_EQ(box.DoModal(nullptr, L"again", L"t", 1), 2);
    EXPECT_EQ(shown, L"again");
}

TEST_F(MsgBoxTest, ButtonsWidenAtSevenCharactersAndAnEmptyLabelHidesItsButton) {
    // The expected left edges and widths of both buttons. Either label reaching seven characters
    // widens both from 65 to 98, as the third row shows with a cancel label of only two
    // characters.
    struct Case {
        std::wstring cancel;
        std::wstring ok;
        int cancelX, cancelW, okX, okW;
        bool okVisible;
        bool cancelVisible;
    } cases[] = {
        {L"取消取消取消", L"确定", 173, 65, 266, 65, true, true},    // 6 characters: narrow
        {L"取消取消取消取", L"确定", 143, 98, 246, 98, true, true},  // 7 characters: wide
        {L"取消", L"确定确定确定确", 143, 98, 246, 98, true, true},
        {L"我知道了", L"", 173, 65, 266, 65, false, true},
    };
    // In the last row the empty OK label hides that button but keeps its place at 266, and cancel
    // stays at 173 instead of moving to the middle.
    for (const Case& c : cases) {
        MyMsgBox box(1);
        toolkit::CRect cancelRc, okRc;
        bool okVisible = false, cancelVisible = false;
        std::wstring cancelText;
        // The rectangles are read while the box is shown, because the labels and positions are
        // applied for this run and the window is gone after it.
        OnceShown(box, [&] {
            toolkit::SWindow* cancel = box.FindChildByName("btn_cancel");
            toolkit::SWindow* ok = box.FindChildByName("btn_ok");
            cancelRc = cancel->GetWindowRect();
            okRc = ok->GetWindowRect();
            okVisible = ok->IsVisible();
            cancelVisible = cancel->IsVisible();
            cancelText = cancel->GetWindowText();
            box.Cancel();
        });
        EXPECT_EQ(box.DoModalWithButtons(nullptr, L"内容", L"标题", c.cancel, c.ok), 2);
        EXPECT_EQ(cancelRc.left, c.cancelX);
        EXPECT_EQ(cancelRc.Width(), c.cancelW);
        EXPECT_EQ(okRc.left, c.okX);
        EXPECT_EQ(okRc.Width(), c.okW);
        EXPECT_EQ(okVisible, c.okVisible);
        EXPECT_EQ(cancelVisible, c.cancelVisible);
        EXPECT_EQ(cancelText, c.cancel);
    }
}

TEST_F(MsgBoxTest, AStaleCodeOfAnEarlierRunIsNotAnsweredAgain) {
    MyMsgBox box(1);
    // This run ends with code 1. The next run is destroyed without a code, so it would answer 1
    // again if the old value were still kept; it must answer 2.
    OnceShown(box, [&] { toolkit::test::Click(box.FindChildByName("btn_ok")); });
    EXPECT_EQ(box.DoModalWithButtons(nullptr, L"a", L"", L"取消", L"确定"), 1);
    OnceShown(box, [&] { box.DestroyWindow(); });
    EXPECT_EQ(box.DoModalWithButtons(nullptr, L"b", L"", L"取消", L"确定"), 2);
    // And a second run while shown is refused as DoModal refuses it.
    int inner = 0;
    OnceShown(box, [&] {
        inner = box.DoModalWithButtons(nullptr, L"c", L"", L"取消", L"确定");
        box.Cancel();
    });
    EXPECT_EQ(box.DoModalWithButtons(nullptr, L"d", L"", L"取消", L"确定"), 2);
    EXPECT_EQ(inner, 2);
}

TEST_F(MsgBoxTest, ShowBuildsRunsAndForgetsABox) {
    // A box whose window cannot be made (no layouts) answers cancel at once.
    app_.reset();
    // The previous application is released before this one is built, so two never exist at the
    // same time. This one is not given the program's layouts.
    app_ = std::make_unique<toolkit::SApplication>(std::make_shared<toolkit::SRenderFactory>(), nullptr, "SOUIHOST");
    EXPECT_EQ(MyMsgBox::Show(nullptr, L"x", L"", 1), 2);
}

TEST_F(MsgBoxTest, LayoutsRenderAtTheirSizeWithVisiblePixels) {
    for (const char* layout : {"layout:msg_box", "layout:msg_box2"}) {
        SCOPED_TRACE(layout);
        toolkit::SHostWnd host(layout);
        // A width and height of 0 leave the size to the layout, which the bitmap's size is
        // compared with below.
        ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
        host.FindChildByName("txt_content")->SetWindowText(L"网络异常");
        std::shared_ptr<toolkit::IBitmap> bmp = host.Render();
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bmp->Size(), host.GetLayoutSize());
        int visible = 0;
        // Each pixel takes four bytes and the fourth is its alpha, so this counts the pixels that
        // are not fully transparent. More than half of them must be.
        for (int i = 0; i < bmp->Width() * bmp->Height(); ++i) visible += bmp->GetPixelBits()[i * 4 + 3] != 0;
        EXPECT_GT(visible, bmp->Width() * bmp->Height() / 2);
        // What the controls draw on the box's paper: the content's text, each button's face with its label, the
        // close button's cross.
        const toolkit::COLORREF paper = uitest::PixelAt(*bmp, toolkit::CPoint(bmp->Width() / 2, 30));
        const toolkit::CRect content = host.FindChildByName("txt_content")->GetWindowRect();
        EXPECT_GT(uitest::InkIn(*bmp, content, paper), 40) << "the content's text";
        EXPECT_GT(uitest::InkIn(*bmp, host.FindChildByName("btn_close")->GetWindowRect(), paper), 5);
        for (const char* name : {"btn_cancel", "btn_ok"}) {
            toolkit::SWindow* button = host.FindChildByName(name);
            // Not every box layout has both buttons, so an absent one is passed over.
            if (!button) continue;
            const toolkit::CRect face = button->GetWindowRect();
            const toolkit::COLORREF faceColour =
                uitest::PixelAt(*bmp, toolkit::CPoint(face.left + 6, face.CenterPoint().y));
            EXPECT_FALSE(uitest::Near(faceColour, paper)) << name << ": its face";
            // The label area is inset by 10 pixels at the sides and 4 above and below, so the
            // button's edges do not count as ink. The face colour was sampled 6 pixels in, outside
            // this area.
            const toolkit::CRect label(face.left + 10, face.top + 4, face.right - 10, face.bottom - 4);
            EXPECT_GT(uitest::InkIn(*bmp, label, faceColour), 20) << name << ": its label";
        }
        // The first seven characters are the "layout:" prefix, so "layout:msg_box2" is written as
        // msg_box2.png.
        std::string png = ::testing::TempDir() + "/" + std::string(layout).substr(7) + ".png";
        EXPECT_TRUE(host.RenderToPng(png));
        host.DestroyWindow();
    }
}

}  // namespace
