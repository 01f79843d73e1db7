// Conversions between UTF-8, wide text and the ANSI code page (GBK through iconv).
#include <gtest/gtest.h>

#include <thread>

#include "base/TextConv.h"

namespace {

// "中文测试" in UTF-8 and in GBK.
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95";
// Two bytes per character in GBK against three in UTF-8: 8 bytes here, 12 above.
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";

TEST(TextConv, StopsAtTheFirstNulAndKeepsEmptyEmpty) {
    // The explicit length 5 carries the NUL and "cd" into the string; built from the bare literal
    // it would end at "ab" and the test would prove nothing.
    std::string withNul("ab\0cd", 5);
    EXPECT_EQ(base::Utf8ToWide(withNul), L"ab");
    EXPECT_EQ(base::WideToUtf8(std::wstring(L"xy\0z", 4)), "xy");
    EXPECT_EQ(base::Utf8ToAnsi(withNul), "ab");
    EXPECT_EQ(base::AnsiToUtf8(withNul), "ab");
    EXPECT_EQ(base::Utf8ToWide(""), L"");
    EXPECT_EQ(base::WideToUtf8(L""), "");
    EXPECT_EQ(base::WideToAnsi(L""), "");
    EXPECT_EQ(base::AnsiToWide(""), L"");
    // A null pointer is accepted and gives the same result as empty text.
    EXPECT_EQ(base::WcharToUtf8(nullptr), "");
    EXPECT_EQ(base::WcharToUtf8(L"ok"), "ok");
}

TEST(TextConv, Utf8AndWideRoundTripIncludingNonBmp) {
    const std::string text = "a\xC3\xA9" + kChineseUtf8 + "\xF0\x9F\x98\x80";  // a, é, Chinese, U+1F600
    std::wstring wide = base::Utf8ToWide(text);
    // One unit each for a, é, the four Chinese characters and U+1F600. This holds where wchar_t
    // has 32 bits, as on Linux; 16-bit units would need a pair for the last one and make 8.
    ASSERT_EQ(wide.size(), 7u);
    EXPECT_EQ(wide[1], L'\u00E9');
    EXPECT_EQ(static_cast<uint32_t>(wide[6]), 0x1F600u);
    EXPECT_EQ(base::WideToUtf8(wide), text);
}

TEST(TextConv, InvalidUtf8BecomesReplacementCharacters) {
    // The number of replacements is part of the contract: a cut sequence such as E4 B8 gives one
    // for both bytes, while C0 AF gives two, one for each byte.
    struct Case {
        std::string input;
        std::wstring expected;
    } cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},                    // byte that never starts a sequence
        {"\x80", L"\uFFFD"},              // stray continuation byte
        {"\xC0\xAF", L"\uFFFD\uFFFD"},    // overlong lead
        {"\xE4\xB8", L"\uFFFD"},          // truncated at the end
        {"\xE4\xB8z", L"\uFFFDz"},        // truncated before ASCII
        {"\xED\xA0\x80", L"\uFFFD"},      // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::Utf8ToWide(c.input), c.expected) << "input bytes: " << c.input.size();
    }
}

TEST(TextConv, WideSurrogatePairsJoinAndLoneHalvesAreReplaced) {
    // The halves join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as one four-byte
    // sequence rather than two encoded halves.
    std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    EXPECT_EQ(base::WideToUtf8(pair), "\xF0\x9F\x98\x80");
    std::wstring lone = {L'a', static_cast<wchar_t>(0xDC00), L'b'};
    EXPECT_EQ(base::WideToUtf8(lone),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(TextConv, GbkRoundTripOfChineseText) {
    // The GBK expectations in this file rest on this setting, so a test that changes it must put
    // it back.
    EXPECT_EQ(base::GetAnsiCodePage(), "CP936");
    EXPECT_EQ(base::Utf8ToAnsi(kChineseUtf8), kChineseGbk);
    EXPECT_EQ(base::AnsiToUtf8(kChineseGbk), kChineseUtf8);
    EXPECT_EQ(base::WideToAnsi(L"abc"), "abc");
}

TEST(TextConv, CharacterGbkLacksBecomesQuestionMark) {
    // U+1F600 and U+0E01 (Thai) have no GBK form.
    EXPECT_EQ(base::Utf8ToAnsi("x\xF0\x9F\x98\x80y\xE0\xB8\x81"), "x?y?");
}

TEST(TextConv, InvalidGbkInputIsReplacedNotDropped) {
    std::wstring wide = base::AnsiToWide("a\xD6");  // lead byte without its trail
    EXPECT_EQ(wide, L"a\uFFFD");
}

TEST(TextConv, CodePageSettingIsPickedUpByEveryThread) {
    base::SetAnsiCodePage("UTF-8");
    EXPECT_EQ(base::Utf8ToAnsi(kChineseUtf8), kChineseUtf8);
    std::string fromThread;
    // A new thread must see the setting made on this one; join makes its result ready to read.
    std::thread([&] { fromThread = base::Utf8ToAnsi(kChineseUtf8); }).join();
    EXPECT_EQ(fromThread, kChineseUtf8);
    base::SetAnsiCodePage("NO-SUCH-CODE-PAGE");
    // An unknown code page gives empty text in both directions, not the unconverted input.
    EXPECT_EQ(base::Utf8ToAnsi(kChineseUtf8), "");
    EXPECT_EQ(base::AnsiToWide("abc"), L"");
    // Restores the code page for the tests that run later in this process, and shows that
    // conversion recovers after a failed name.
    base::SetAnsiCodePage("CP936");
    EXPECT_EQ(base::Utf8ToAnsi(kChineseUtf8), kChineseGbk);
}

TEST(TextConv, LongTextConvertsWhole) {
    std::string text;
    // 5000 copies make 60000 bytes of UTF-8 and 40000 of GBK. The size check finds lost or added
    // bytes, and the way back finds characters damaged partway.
    for (int i = 0; i < 5000; ++i) text += kChineseUtf8;
    std::string gbk = base::Utf8ToAnsi(text);
    EXPECT_EQ(gbk.size(), 5000 * kChineseGbk.size());
    EXPECT_EQ(base::AnsiToUtf8(gbk), text);
}

}  // namespace
