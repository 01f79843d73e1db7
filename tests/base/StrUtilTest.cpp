// Formatting, numbers, booleans, search, replace, split and shortening of text.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/StrUtil.h"

namespace {

TEST(StrUtil, FormatsWithoutLengthLimit) {
    EXPECT_EQ(base::StrFormat("%d-%s", 7, "x"), "7-x");
    EXPECT_EQ(base::StrFormat("%lld", static_cast<long long>(1) << 40), "1099511627776");
    std::string big(10000, 'q');
    EXPECT_EQ(base::StrFormat("<%s>", big.c_str()).size(), 10002u);
    EXPECT_EQ(base::WStrFormat(L"%ls=%d", L"k", 5), L"k=5");
    std::wstring wideBig(5000, L'w');
    EXPECT_EQ(base::WStrFormat(L"%ls!", wideBig.c_str()).size(), 5001u);
    EXPECT_EQ(base::StrFormat("%s", ""), "");
    EXPECT_EQ(base::StrFormat("%s", std::string(511, 'a').c_str()).size(), 511u);  // the most one pass prints
    EXPECT_EQ(base::StrFormat("%s", std::string(512, 'a').c_str()).size(), 512u);
}

TEST(StrUtil, UnprintableArgumentGivesEmptyTextAtOnce) {
    // In the C locale a narrow UTF-8 argument of a wide format cannot be converted: an empty result, no retries.
    EXPECT_EQ(base::WStrFormat(L"%s", "\xE4\xB8\xAD"), L"");
    EXPECT_EQ(base::WStrFormat(L"%s", "ascii"), L"ascii");
}

TEST(StrUtil, NumbersToTextByBase) {
    struct Case {
        std::string got;
        std::string expected;
    } cases[] = {
        {base::IntToText(-1, 16), "ffffffff"},
        {base::IntToText(-1, 10), "-1"},
        {base::IntToText(5, 2), "101"},
        {base::IntToText(10, 7), "10"},
        {base::IntToText(0, 2), "0"},
        {base::IntToText(-1, 2), std::string(32, '1')},
        {base::IntToText(8, 8), "10"},
        {base::IntToText(255, 16), "ff"},
        {base::UIntToText(4294967295u, 10), "4294967295"},
        {base::Int64ToText(-1, 2), std::string(64, '1')},
        {base::Int64ToText(-5, 10), "-5"},
        {base::UInt64ToText(uint64_t(1) << 40, 2), "1" + std::string(40, '0')},
        {base::BoolToText(true), "true"},
        {base::BoolToText(false), "false"},
        {base::DoubleToText(0.5), "0.5"},
        {base::DoubleToText(1234567), "1.23457e+06"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_EQ(base::IntToWText(-1, 16), L"ffffffff");
}

TEST(StrUtil, TextToNumbers) {
    struct Case {
        const char* text;
        int base;
        int32_t expected;
    } cases[] = {
        {"12ab", 10, 12}, {"ab", 10, 0}, {"101", 2, 5},    {"", 2, 0},      {"", 8, 0},    {"", 10, 0},     {"", 16, 0},
        {"ff", 16, 255},  {"17", 8, 15}, {"  42", 10, 42}, {"-7x", 10, -7}, {"12", 3, 12}, {"-101", 2, -5}, {"2", 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::TextToInt(c.text, c.base), c.expected) << c.text << " base " << c.base;
    }
    EXPECT_EQ(base::TextToUInt("4294967295", 10), 4294967295u);
    EXPECT_EQ(base::TextToUInt("11", 2), 3u);
    EXPECT_EQ(base::TextToUInt64("ffffffffff", 16), 0xffffffffffull);
    EXPECT_EQ(base::TextToUInt64("", 16), 0u);
    EXPECT_DOUBLE_EQ(base::TextToDouble("2.5kg"), 2.5);
    EXPECT_DOUBLE_EQ(base::TextToDouble(""), 0);
    EXPECT_DOUBLE_EQ(base::TextToDouble("x"), 0);
}

TEST(StrUtil, ReadNumberTellsNumbersTooLargeApart) {
    struct Case {
        const char* text;
        int base;
        bool read;
        int64_t value;
    } cases[] = {
        {"42", 10, true, 42},
        {"x", 10, false, 0},
        {"", 10, false, 0},
        {"99999999999999999999", 10, false, INT64_MAX},
        {"-99999999999999999999", 10, false, INT64_MIN},
        {"7fffffffffffffff", 16, true, INT64_MAX},
        {"", 2, true, 0},
        {"110", 2, true, 6},
    };
    for (const auto& c : cases) {
        int64_t value = -1;
        EXPECT_EQ(base::ReadNumber(c.text, c.base, value), c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    int32_t small = 0;
    EXPECT_FALSE(base::ReadNumber("4294967296", 10, small));
    EXPECT_EQ(small, INT32_MAX);
    EXPECT_EQ(base::TextToInt("4294967296"), INT32_MAX);
    uint64_t big = 0;
    EXPECT_TRUE(base::ReadNumber("18446744073709551615", 10, big));
    EXPECT_EQ(big, UINT64_MAX);
    double real = -1;
    EXPECT_TRUE(base::ReadNumber("2.5kg", real));
    EXPECT_DOUBLE_EQ(real, 2.5);
    EXPECT_FALSE(base::ReadNumber("kg", real));
    EXPECT_DOUBLE_EQ(real, 0);
}

TEST(StrUtil, ReadWholeIntegerTakesOnlyATextThatIsAnInteger) {
    struct Case {
        const char* text;
        bool read;
        int64_t value;
    } cases[] = {
        {"0", true, 0},
        {"-4", true, -4},
        {"+7", true, 7},
        {"-04", true, -4},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"-4 ", false, 0},
        {" 1", false, 0},
        {"0x1F", false, 0},
        {"0.9", false, 0},
        {"1e3", false, 0},
        {"ok", false, 0},
        {"--1", false, 0},
    };
    for (const auto& c : cases) {
        int64_t value = -1;
        EXPECT_EQ(base::ReadWholeInteger(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(StrUtil, HexTextAndLowerText) {
    const unsigned char bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
    EXPECT_EQ(base::HexText(bytes, sizeof(bytes)), "000fa0ff");
    EXPECT_EQ(base::HexText(bytes, 0), "");
    EXPECT_EQ(base::LowerText("AbC-1"), "abc-1");
    EXPECT_EQ(base::LowerWText(L"AbC-1"), L"abc-1");
}

TEST(StrUtil, TextToBool) {
    struct Case {
        const char* text;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"TRUE", false, true}, {"true", false, true},   {"False", true, false}, {"yes", true, true},
        {"yes", false, false}, {" true", false, false}, {"", true, true},       {"truex", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::TextToBool(c.text, c.defaultValue), c.expected) << "'" << c.text << "'";
    }
}

TEST(StrUtil, FindCharInRange) {
    const std::string text = "abcabc";
    EXPECT_EQ(base::FindCharInRange(text, 'a', -5, 3), 0);
    EXPECT_EQ(base::FindCharInRange(text, 'c', 3, 100), 5);
    EXPECT_EQ(base::FindCharInRange(text, 'a', 1, 3), -1);
    EXPECT_EQ(base::FindCharInRange(text, 'z', 0, 100), -1);
    EXPECT_EQ(base::FindCharInRange("", 'a', 0, 10), -1);
}

TEST(StrUtil, ReplaceAllNoCase) {
    EXPECT_EQ(base::ReplaceAllNoCase("Bad bAD", "bad", "666"), "666 666");
    EXPECT_EQ(base::ReplaceAllNoCase("Bad", nullptr, "666"), "Bad");
    EXPECT_EQ(base::ReplaceAllNoCase("Bad", "bad", nullptr), "Bad");
    EXPECT_EQ(base::ReplaceAllNoCase("Bad", "", "666"), "Bad");
    EXPECT_EQ(base::ReplaceAllNoCase("aaa", "aa", "b"), "ba");
    EXPECT_EQ(base::ReplaceAllNoCase("xba", "bad", "!"), "xba");  // a shorter tail never matches
    std::string withNul("a\0bad", 5);
    EXPECT_EQ(base::ReplaceAllNoCase(withNul, "bad", "1"), std::string("a\0"
                                                                       "1",
                                                                       3));
}

TEST(StrUtil, SplitString) {
    struct Case {
        std::string text;
        std::string separator;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,b,", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"abc", ",", {"abc"}},
        {"", ",", {}},
        {"a::b", "::", {"a", "b"}},
        {"abc", "", {"abc"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out = {"kept"};
        base::SplitString(c.text, out, c.separator);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << "'" << c.text << "' at '" << c.separator << "'";
    }
}

TEST(StrUtil, SplitTextKeepsEveryPiece) {
    struct Case {
        std::string text;
        std::string separator;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,b,", ",", {"a", "b", ""}}, {",a", ",", {"", "a"}}, {"a,,b", ",", {"a", "", "b"}},
        {"abc", ",", {"abc"}},         {"", ",", {""}},        {"a::b", "::", {"a", "b"}},
        {"abc", "", {"abc"}},          {"", "", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::SplitText(c.text, c.separator), c.expected) << "'" << c.text << "' at '" << c.separator << "'";
    }
}

TEST(StrUtil, EllipsizeByWidth) {
    const std::string cjk = "\xE4\xB8\xAD";        // one CJK character (width 2)
    const std::string smile = "\xF0\x9F\x98\x80";  // outside the BMP (width 2)
    struct Case {
        std::string text;
        int n;
        std::string expected;
    } cases[] = {
        {"abcdefgh", 3, "abcdef..."},
        {"abcdef", 3, "abcdef"},
        {"abcde" + cjk, 3, "abcde..."},
        {cjk + cjk + cjk, 3, cjk + cjk + cjk},
        {"ab" + cjk + cjk + cjk, 3, "ab" + cjk + cjk + "..."},
        {"abcde" + smile, 3, "abcde..."},
        {"a" + smile + smile + "b", 2, "a" + smile + "..."},
        {"", 3, ""},
        {"abc", 0, "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::EllipsizeByWidth(c.text, c.n), c.expected) << c.text;
    }
}

TEST(StrUtil, Utf8PrefixNeverSplitsACharacter) {
    const std::string zhang = "\xE5\xBC\xA0";      // three bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // four bytes
    struct Case {
        std::string text;
        size_t maxBytes;
        std::string expected;
    } cases[] = {
        {"abcd", 6, "abcd"},
        {"abcdef", 6, "abcdef"},
        {"abcdefghij", 6, "abcdef"},
        {zhang + zhang + zhang, 6, zhang + zhang},
        {"ab" + zhang + zhang, 6, "ab" + zhang},
        {"abcde" + zhang, 6, "abcde"},
        {"abc" + smile, 6, "abc"},
        {"ab" + smile + "c", 6, "ab" + smile},
        {zhang, 2, ""},
        {"", 6, ""},
        {"abc", 0, ""},
        {"\x80\x80\x80\x80\x80\x80\x80", 5, "\x80\x80\x80\x80\x80"},  // no UTF-8: cut where it stands
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::Utf8Prefix(c.text, c.maxBytes), c.expected) << c.text << " / " << c.maxBytes;
    }
}

}  // namespace

TEST(TrimText, CutsTheGivenBlanksAtBothEndsOnly) {
    struct Case {
        const char* text;
        const char* blanks;
        const char* expected;
    } cases[] = {
        {"  a b  ", " ", "a b"}, {"\t a\t", " \t", "a"}, {"\ta ", " ", "\ta"}, {"   ", " ", ""}, {"", " ", ""}};
    for (const auto& c : cases) EXPECT_EQ(base::TrimText(c.text, c.blanks), c.expected) << c.text;
    EXPECT_EQ(base::TrimText(" x\t"), "x");
}

TEST(ToUpperAscii, UpperCasesAsciiLettersOnly) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {{"user@Mail.com", "USER@MAIL.COM"},
                 {"az AZ 09 _-", "AZ AZ 09 _-"},
                 {"", ""},
                 {"\xC3\xA4\xC3\xB6 ab", "\xC3\xA4\xC3\xB6 AB"},
                 {"\xe5\xbc\xa0x", "\xe5\xbc\xa0X"}};
    for (const auto& c : cases) EXPECT_EQ(base::ToUpperAscii(c.text), c.expected) << c.text;
}
