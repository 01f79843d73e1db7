// The media library's log line form, levels and secret masking.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "util/OnairLog.h"

namespace {

// Sends lines through the log macros into a LogCapture and checks their level, prefix and text,
// then the identity of the format pointer, and last the masking of secrets. Each logging test
// creates its capture before the first macro, because lines are kept only while the capture lives.
TEST(OnairLogTest, LinesCarryFileLineAndLevelAtLibobsLevels) {
    onair_test::LogCapture capture;
    ONAIR_LOGE("e %d", 1);
    ONAIR_LOGW("w %s", "x");
    ONAIR_LOGI("i");
    ONAIR_LOGD("d");
    ONAIR_LOGV("v");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 5u);
    struct Expect {
        int level;
        const char* word;
        const char* text;
    } expect[] = {
        {100, "ERROR", "e 1"}, {200, "WARN", "w x"}, {300, "INFO", "i"}, {400, "DEBUG", "d"}, {401, "VVVV", "v"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, expect[i].level);
        std::string prefix = "[f:OnairLogTest.cpp:";
        EXPECT_EQ(lines[i].text.rfind(prefix, 0), 0u) << lines[i].text;
        std::string tail = std::string("][") + expect[i].word + "] " + expect[i].text;
        EXPECT_NE(lines[i].text.find(tail), std::string::npos) << lines[i].text;
    }
}

TEST(OnairLogTest, EachCallSiteKeepsItsOwnFormatText) {
    onair_test::LogCapture capture;
    for (int i = 0; i < 2; ++i) ONAIR_LOGI("same %d", i);
    ONAIR_LOGI("same %d", 2);
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // Compares addresses, not text: the loop logs twice from one call site, while the third line
    // has equal text at another site and must still differ.
    EXPECT_EQ(lines[0].format, lines[1].format);
    EXPECT_NE(lines[0].format, lines[2].format);
}

TEST(OnairLogTest, SecretsShowFourCharactersAndStars) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {{"", ""},
                 {"ab", "ab***"},
                 {"abcd", "abcd***"},
                 {"abcdefgh", "abcd***"},
                 {"\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe7\xac\xa6\xe4\xb8\xb2",
                  "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe7\xac\xa6***"}};
    // The last case has five characters of three bytes each; the first four, 12 bytes, stay whole,
    // so the cut counts characters rather than bytes.
    for (const Case& c : cases) EXPECT_EQ(vklive::MaskSecret(c.in), c.out) << c.in;
}

}  // namespace
