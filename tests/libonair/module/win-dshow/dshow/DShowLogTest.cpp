// The DirectShow library's log: dropped without a callback, the result-code form, long texts.
#include <gtest/gtest.h>

#include "DShowFixture.h"
#include "module/win-dshow/dshow/DShowLog.h"

namespace dshow_test {
namespace {

using DShow::LogLevel;

// Checks what the log functions hand to a callback: level, formatted text, result code with system
// text, and the length limit. The fixture's SetUp installs the callback, the tests log directly
// without any device, and Lines() gives back what arrived in order.
class DShowLogTest : public DShowFixture {};

TEST_F(DShowLogTest, NothingReachesAnyoneWithoutACallback) {
    // Takes away the callback that SetUp installed; anything still routed to it would show up in
    // Lines().
    DShow::setLogCallback(nullptr, nullptr);
    DShow::logError(L"dropped %d", 1);
    DShow::logWarningHR(L"dropped", static_cast<int32_t>(0x80004005u));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DShowLogTest, EachFormHasItsLevel) {
    DShow::logError(L"e %ls", L"wide");
    DShow::logWarning(L"w %d", 2);
    DShow::logInfo(L"i");
    DShow::logDebug(L"d");
    const auto lines = Lines();
    // Stops the test here on a wrong count, since the checks below index the vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_EQ(lines[0].text, L"e wide");
    EXPECT_EQ(lines[1].level, LogLevel::Warning);
    EXPECT_EQ(lines[1].text, L"w 2");
    EXPECT_EQ(lines[2].level, LogLevel::Info);
    EXPECT_EQ(lines[3].level, LogLevel::Debug);
}

TEST_F(DShowLogTest, ResultCodesPrintAsEightUpperCaseDigitsWithTheSystemText) {
    // The cast is needed because the code is written as an unsigned literal and the function takes
    // a signed 32-bit value.
    DShow::logErrorHR(L"Run failed", static_cast<int32_t>(0x8007001Fu));
    DShow::logWarningHR(L"Missing", static_cast<int32_t>(0x80004002u));
    DShow::logInfoHR(L"test", static_cast<int32_t>(0x80040209u));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, L"Run failed (0x8007001F): A device attached to the system is not functioning.");
    EXPECT_EQ(lines[1].level, LogLevel::Warning);
    EXPECT_EQ(lines[1].text, L"Missing (0x80004002): No such interface supported");
    EXPECT_EQ(lines[2].level, LogLevel::Info);
    EXPECT_EQ(lines[2].text, L"test (0x80040209): ");  // DirectShow's own codes have no system text
}

TEST_F(DShowLogTest, LongTextsAreCutAndStillDelivered) {
    const std::wstring text(5000, L'x');
    DShow::logWarning(L"%ls", text.c_str());
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    // One character less than the buffer holds, which leaves room for the terminating null.
    EXPECT_EQ(lines[0].text, std::wstring(DShow::kLogBufferChars - 1, L'x'));
}

}  // namespace
}  // namespace dshow_test
