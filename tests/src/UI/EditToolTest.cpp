// The whiteboard's text editor: its size follows the text by the board's rule, and its text reaches the commit
// handlers line by line when it loses the focus while shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "UI/EditTool.h"
#include "UiTestEnv.h"
#include "toolkit/TestDriver.h"

namespace {

// Places one EditTool in a plain host window of 600 by 400 for each test. The host owns the editor
// through InsertChild, and editor_ only points to it, so it must not be used once TearDown has
// destroyed the host. The host goes before the base fixture is taken down.
class EditToolTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ASSERT_NE(host_.Create(nullptr, 0, 0, 600, 400), nullptr);
        editor_ = static_cast<EditTool*>(host_.InsertChild(std::make_unique<EditTool>()));
    }
    void TearDown() override {
        if (host_.IsWindow()) host_.DestroyWindow();
        UiFixture::TearDown();
    }
    // The rule's width of a text: (measured + 4 a character) / scale.
    int Measured(const std::wstring& text, float scale) {
        // The fraction is cut off only after the division by the scale. A text of 2 characters
        // measuring 21 at scale 2 gives (21 + 8) / 2 = 14.5, so 14.
        return static_cast<int>((editor_->MeasureText(text).cx + 4.0f * static_cast<float>(text.size())) / scale);
    }
    toolkit::SHostWnd host_;
    EditTool* editor_ = nullptr;
};

TEST_F(EditToolTest, TheEditorGrowsWithItsTextUpToTheBoardsEdge) {
    const toolkit::CRect area(20, 30, 320, 300);  // 300 wide at most
    editor_->Begin(L"", 23, 0x0000FF, area, 1.0f);
    ASSERT_TRUE(editor_->IsVisible());
    EXPECT_TRUE(editor_->IsFocused());
    EXPECT_EQ(editor_->GetMaxBuf(), EditTool::kTextLimit);
    // 23 points at 96 pixels an inch: 345 twips.
    EXPECT_EQ(editor_->GetDefaultCharFormat().heightTwips, 345);
    // With no text the editor has its smallest size, 100 wide and 30 high, with its corner at the
    // top left of the area.
    EXPECT_EQ(editor_->GetWindowRect(), toolkit::CRect(20, 30, 120, 60));

    const int charW = Measured(L"你", 1.0f);
    ASSERT_GT(charW, 0);
    const struct {
        const char* what;
        std::wstring text;
        float scale;
    } cases[] = {
        {"one short line keeps the narrowest width", L"ab", 1.0f},
        {"one longer line", L"abcdefghijklmnop", 1.0f},
        {"several lines take the widest", L"ab\nabcdefghijkl\nxy", 1.0f},
        {"the board's width limits it", L"你你你你你你你你你你你你你你你你你你你你你你", 1.0f},
        {"a scaled board", L"abcdefghijklmnop\nq", 2.0f},
    };
    for (const auto& c : cases) {
        editor_->Begin(L"", 23, 0x0000FF, area, c.scale);
        editor_->SetWindowText(c.text);
        editor_->Relayout();
        const int breaks = static_cast<int>(std::count(c.text.begin(), c.text.end(), L'\n'));
        const int scaledCharW = Measured(L"你", c.scale);
        const int scaledPerLine = std::max(1, 300 / scaledCharW);
        // The line count comes from the whole length, line breaks included, and not from each line
        // alone. The 18 characters of the third case have 2 breaks; if 18 is less than a full
        // line, that is 0 + 1 + 2 = 3 lines.
        int lines = static_cast<int>(c.text.size()) / scaledPerLine + 1 + breaks;
        int width = 0;
        size_t from = 0;
        // The comparison includes the end, so that the last line is measured even when it is
        // empty. Without a further break, to is the length and from goes one past it, which ends
        // the loop.
        while (from <= c.text.size()) {
            size_t to = std::min(c.text.find(L'\n', from), c.text.size());
            width = std::max(width, Measured(c.text.substr(from, to - from), c.scale) + 20);
            from = to + 1;
        }
        width = std::min(std::max(width, 100), 300);
        // The scale shrinks the height but not the width limits of 100 and 300. Two lines at scale
        // 2 are 60 / 2 = 30 high.
        const int height = static_cast<int>(static_cast<float>(std::max(lines * 30, 30)) / c.scale);
        EXPECT_EQ(editor_->GetLayoutWidth(), width) << c.what;
        EXPECT_EQ(editor_->GetWindowRect(), toolkit::CRect(20, 30, 20 + width, 30 + height)) << c.what;
    }
    // The limit case is the board's full width.
    editor_->Begin(L"", 23, 0x0000FF, area, 1.0f);
    editor_->SetWindowText(std::wstring(22, L'你'));
    editor_->Relayout();
    EXPECT_EQ(editor_->GetLayoutWidth(), 300);
}

TEST_F(EditToolTest, LosingTheFocusWhileShownCommitsTheTextLineByLine) {
    std::vector<std::string> commits;
    editor_->commitHandlers += [&](const std::string& text) { commits.push_back(text); };
    editor_->Begin(L"", 23, 0x0000FF, toolkit::CRect(10, 10, 400, 300), 1.0f);
    // The typed return becomes a line break. In the commit each line ends in a newline, the last
    // one too.
    ASSERT_TRUE(toolkit::test::Type(editor_, L"ab\r中文"));
    toolkit::test::RunUntilIdle();
    EXPECT_EQ(editor_->GetLineCount(), 2);
    EXPECT_EQ(editor_->GetLine(1), L"中文");
    // Typing re-lays the editor out: two lines are 60 high.
    EXPECT_EQ(editor_->GetWindowRect().Height(), 60);
    // End hides the editor and takes its focus, yet the text must be committed just once.
    editor_->End();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], "ab\n中文\n");
    EXPECT_FALSE(editor_->IsVisible());
    // Hidden, a focus loss commits nothing.
    editor_->SetFocus();
    editor_->KillFocus();
    EXPECT_EQ(commits.size(), 1u);
}

}  // namespace
