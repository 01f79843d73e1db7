// The ask-wall windows' layouts: each window renders at 396 x 480 with visible pixels and holds, by name and class,
// the controls that the windows' code drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Small/SmallWndsFixture.h"
#include "UI/Controls/ChatInput.h"
#include "UI/ImQueAnchorWnd.h"
#include "UI/ImQueAnswerWnd.h"
#include "UI/ImQueViewerWnd.h"
#include "toolkit/SListView.h"
#include "toolkit/TestDriver.h"
#include "win/WindowState.h"

namespace {

// Makes each ask-wall window through the registry, checks that the controls its code looks up by
// name are in the layout, then shows and renders it. The controls are checked while the window
// still has no questions, so the texts read are the layout's own. ExpectRendered shows the window
// itself, because the registry hands it out hidden. Each test closes its window at the end.
class ImQueWndsLayoutTest : public smalltest::SmallWndsFixture {
protected:
    // Every name is found and the chat inputs among them are the program's chat input.
    static void ExpectControls(toolkit::SHostWnd* wnd, const std::vector<std::string>& names,
                               const std::vector<std::string>& chatInputs) {
        // EXPECT is used with the name in the message, so one run reports every missing control
        // and not just the first.
        for (const std::string& name : names) EXPECT_NE(toolkit::test::Find(wnd, name), nullptr) << name;
        for (const std::string& name : chatInputs)
            EXPECT_NE(wnd->FindChildByName2<ChatInput>(name), nullptr) << name << ": a chat input";
    }
    static void ExpectRendered(toolkit::SHostWnd* wnd, const std::string& file) {
        wnd->ShowWindow(win::SW_SHOW);
        toolkit::CSize size;
        // At least half of the area has to be drawn: 396 * 480 / 2 is 95,040 pixels, so a blank or
        // mostly transparent window fails.
        EXPECT_GT(VisiblePixels(wnd, file, &size), 396 * 480 / 2);
        EXPECT_EQ(size, toolkit::CSize(396, 480));
    }
};

TEST_F(ImQueWndsLayoutTest, TheStaffWallHasTwoTabsTheSwitchAndTheMeasuringInput) {
    auto* wnd = IWndManager::GetOrCreate<ImQueAnchorWnd>(registry_.get(), nullptr);
    ASSERT_NE(wnd, nullptr);
    ExpectControls(wnd,
                   {"btn_refresh", "btn_close", "tab_question", "lv_question_show", "txt_no_data_show", "chk_auto_show",
                    "lv_question_all", "txt_no_data_all", "cv_measure"},
                   {"cv_measure"});
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(wnd, "txt_no_data_all")), "空空如也");
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(wnd, "chk_auto_show")), "学员提问自动上墙");
    // Finding it by name alone would accept another class; the typed lookup gives null unless it
    // is a list view.
    EXPECT_NE(wnd->FindChildByName2<toolkit::SListView>("lv_question_all"), nullptr);
    ExpectRendered(wnd, "im_que_anchor.png");
    wnd->Close();
}

TEST_F(ImQueWndsLayoutTest, TheViewerWallHasOneList) {
    auto* wnd = IWndManager::GetOrCreate<ImQueViewerWnd>(registry_.get(), nullptr);
    ASSERT_NE(wnd, nullptr);
    ExpectControls(wnd, {"btn_refresh", "btn_close", "lv_question_show", "txt_no_data_show", "cv_measure"},
                   {"cv_measure"});
    // The list of all questions belongs to the staff window, so its absence here tells the two
    // layouts apart.
    EXPECT_EQ(toolkit::test::Find(wnd, "lv_question_all"), nullptr);
    ExpectRendered(wnd, "im_que_viewer.png");
    wnd->Close();
}

TEST_F(ImQueWndsLayoutTest, TheAnswerWindowHasTheQuestionTheAnswerAndItsButtons) {
    // Answer windows are kept by question, so this one needs an id as well; the layout does not
    // depend on its value.
    auto* wnd = IWndManager::GetOrCreate<ImQueAnswerWnd>(registry_.get(), nullptr, "ask-1");
    ASSERT_NE(wnd, nullptr);
    ExpectControls(wnd, {"btn_close", "cv_content", "cv_answer", "btn_emoticon", "btn_send"},
                   {"cv_content", "cv_answer"});
    EXPECT_EQ(toolkit::test::TextUtf8(toolkit::test::Find(wnd, "btn_send")), "发送");
    ExpectRendered(wnd, "im_que_answer.png");
    wnd->Close();
}

}  // namespace
