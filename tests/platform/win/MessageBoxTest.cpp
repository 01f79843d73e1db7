/*
 * Checks that a message box answers IDOK with nobody there to press a button, records its text,
 * caption and style, and writes the text to stderr, captured around the call.
 */
#include <gtest/gtest.h>

#include "win/MessageBox.h"

namespace {

TEST(MessageBox, RecordsTextCaptionAndStyleAndAnswersOk) {
    win::test::ClearMessageBoxes();
    testing::internal::CaptureStderr();
    EXPECT_EQ(win::MessageBox(0, "应用程序已经在运行！", "提示", win::MB_ICONERROR), win::IDOK);
    std::string err = testing::internal::GetCapturedStderr();
    auto boxes = win::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "应用程序已经在运行！");
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].type, win::MB_ICONERROR);
    EXPECT_NE(err.find("应用程序已经在运行！"), std::string::npos);
}

}  // namespace
