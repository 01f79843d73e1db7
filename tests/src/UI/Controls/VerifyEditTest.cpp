// The verified edit: handlers that inspect and rewrite typed text, in order, and notifications that change nothing.
#include "InputControlsFixture.h"

namespace inputctl {
namespace {

// Attaches TextChanging handlers to an edit and checks what they are given, what text is left and
// where the caret ends up. An EN_UPDATE notification makes the edit call them with the last
// accepted text and the new one, which they may change through the reference. The tests trigger it
// by typing or by firing the notification themselves.
class VerifyEditTest : public InputControlsFixture {};

TEST_F(VerifyEditTest, ADigitsOnlyHandlerRewritesTypedTextAndPutsTheCaretAtTheEnd) {
    auto* host = Host(R"(<verifyedit name="e" pos="0,0,@200,@30"/>)");
    ASSERT_NE(host, nullptr);
    auto* edit = Find<VerifyEdit>(host, "e");
    ASSERT_NE(edit, nullptr);
    std::vector<std::pair<std::string, std::string>> calls;
    edit->TextChanging += [&](std::string old, std::string& next) {
        calls.emplace_back(old, next);
        std::string digits;
        for (char ch : next) {
            if (ch >= '0' && ch <= '9') digits.push_back(ch);
        }
        next = digits;
    };
    ASSERT_TRUE(toolkit::test::Type(edit, L"12a"));
    EXPECT_EQ(edit->GetText(), "12");
    int start = -1, end = -1;
    edit->GetSel(&start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 2);
    // Only the first three calls are pinned, one per typed character; further ones are allowed.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(std::string(""), std::string("1")));
    EXPECT_EQ(calls[1], std::make_pair(std::string("1"), std::string("12")));
    EXPECT_EQ(calls[2], std::make_pair(std::string("12"), std::string("12a")));
    // A notification whose text equals the accepted text calls no handler and counts as handled.
    size_t before = calls.size();
    // The accepted text is "12", which the edit still holds, so there is no change to report.
    toolkit::EventRENotify same(edit, toolkit::EN_UPDATE);
    EXPECT_TRUE(edit->FireEvent(same));
    EXPECT_EQ(calls.size(), before);
    // Other notifications are left alone.
    toolkit::EventRENotify change(edit, toolkit::EN_CHANGE);
    edit->FireEvent(change);
    EXPECT_EQ(change.handled, 0);
    EXPECT_EQ(calls.size(), before);
}

TEST_F(VerifyEditTest, HandlersSeeEachOthersRewriteInOrder) {
    auto* host = Host(R"(<verifyedit name="e" pos="0,0,@200,@30"/>)");
    ASSERT_NE(host, nullptr);
    auto* edit = Find<VerifyEdit>(host, "e");
    ASSERT_NE(edit, nullptr);
    std::vector<std::string> seen;
    edit->TextChanging += [&](std::string, std::string& next) {
        seen.push_back("1:" + next);
        // "abcdef" becomes "abc" here, so the second handler must see "abc" and turn it into
        // "ABC".
        if (next.size() > 3) next.resize(3);
    };
    edit->TextChanging += [&](std::string, std::string& next) {
        seen.push_back("2:" + next);
        // The cast matters: std::toupper is undefined for a negative char value.
        for (char& ch : next) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    };
    edit->SetText("abcdef");
    toolkit::EventRENotify update(edit, toolkit::EN_UPDATE);
    edit->FireEvent(update);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "1:abcdef");
    EXPECT_EQ(seen[1], "2:abc");
    EXPECT_EQ(edit->GetText(), "ABC");
    int start = -1, end = -1;
    edit->GetSel(&start, &end);
    EXPECT_EQ(end, 3);
    // UTF-8 text goes through whole.
    seen.clear();
    // These two characters take six bytes; had the first handler cut them to three, only one would
    // be left.
    edit->SetText("价格");
    EXPECT_EQ(edit->GetText(), "价格");
}

}  // namespace
}  // namespace inputctl
