// Number, text, URL, Base64, MD5 and code-page conversions of the media library, and unique ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "common/KeyValueStore.h"
#include "common/ObsExt.h"
#include "util/CUtils.h"
#include "util/StringUtils.h"
#include "util/TextConv.h"
#include "win/Guid.h"
#include "win/Version.h"

using namespace vklive;

namespace {

// Checks conversion helpers mostly by tables of input and expected text, with the edge cases
// beside the ordinary ones: full-width numbers, malformed escapes, missing padding, invalid byte
// sequences. Most of the helpers are plain functions of their arguments. The code-page setting,
// the log level, the CPU sampler, the fake OS version and the forced GUID failure are process-wide
// instead, so the tests that touch them put them back or use them up before they end.
TEST(ConversionsTest, NumbersToText) {
    // Binary text takes the full width of the type, so 5 becomes 29 zeros and 101. Hexadecimal and
    // octal show the two's complement pattern without padding: 32 one bits in groups of three give
    // a leading 3 and ten 7s. A minimum width only pads, so 1234 at width 3 stays whole.
    struct Case {
        std::string got;
        std::string want;
    } cases[] = {
        {IntToString(-1, 2), std::string(32, '1')},
        {IntToString(-1, 16), "ffffffff"},
        {IntToString(-1, 10), "-1"},
        {IntToString(-1, 8), "37777777777"},
        {IntToString(255, 7), "255"},  // unknown base means 10
        {IntToString(5, 10, 3, '0'), "005"},
        {IntToString(1234, 10, 3, '0'), "1234"},
        {IntToString(5, 2), std::string(29, '0') + "101"},
        {UIntToString(0xABCu, 16, 6, ' '), "   abc"},
        {Int64ToString(-1, 2), std::string(64, '1')},
        {Int64ToString(-5, 10), "-5"},
        {UInt64ToString(~0ull, 2), std::string(64, '1')},
        {UInt64ToString(1, 2), std::string(63, '0') + "1"},
        {UInt64ToString(~0ull, 16), "ffffffffffffffff"},
        {DoubleToString(3.14159265), "3.14159"},
        {BoolToString(true), "true"},
        {BoolToString(false), "false"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ConversionsTest, BytesToText) {
    const unsigned char bytes[] = {1, 171};
    // Each byte has a fixed width in base 16, 2 and 8, so 1 becomes 01, 00000001 or 001. Base 10
    // has no padding: 1 and 171 run together as 1171.
    EXPECT_EQ(BytesToString(bytes, 2, 16), "01ab");
    EXPECT_EQ(BytesToString(bytes, 2, 2), "0000000110101011");
    EXPECT_EQ(BytesToString(bytes, 2, 10), "1171");
    EXPECT_EQ(BytesToString(bytes, 2, 8), "001253");
    EXPECT_EQ(BytesToString(nullptr, 2, 16), "");
    EXPECT_EQ(BytesToString(bytes, 0, 16), "");
}

TEST(ConversionsTest, TextToNumbers) {
    EXPECT_EQ(StringToInt("ff", 16), 255);
    // Parsing stops at the first character that is no digit of the base: 102 in base 2 is read as
    // 10, which is 2. With no digit at all the result is 0.
    EXPECT_EQ(StringToInt("102", 2), 2);
    EXPECT_EQ(StringToInt("x", 10), 0);
    EXPECT_EQ(StringToInt("-17", 10), -17);
    EXPECT_EQ(StringToInt("17", 8), 15);
    EXPECT_EQ(StringToUInt("4294967295", 10), 4294967295u);
    EXPECT_EQ(StringToInt64("-9000000000", 10), -9000000000ll);
    EXPECT_EQ(StringToInt64("1111", 2), 15);
    EXPECT_EQ(StringToUInt64("ffffffffffffffff", 16), ~0ull);
    EXPECT_DOUBLE_EQ(StringToDouble("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(StringToDouble("abc"), 0.0);
}

TEST(ConversionsTest, TextToBool) {
    // The second argument is the answer for text that is neither word. Here it is the opposite of
    // the expected result, so a pass proves the word itself was recognised, whatever its case.
    EXPECT_TRUE(StringToBool("TRUE", false));
    EXPECT_FALSE(StringToBool("False", true));
    EXPECT_TRUE(StringToBool("yes", true));
    EXPECT_FALSE(StringToBool("yes", false));
    // The whole text has to match; a comparison of the first four letters would answer true here.
    EXPECT_FALSE(StringToBool("truex", false));
}

TEST(ConversionsTest, Md5Hex) {
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // Empty input gives empty text and not the digest MD5 defines for zero bytes.
    EXPECT_EQ(md5Hex(""), "");
}

TEST(ConversionsTest, UrlCoding) {
    EXPECT_EQ(CUtils::URLEncode("a b/c"), "a%20b%2Fc");
    // Hyphen and underscore are escaped as well, so a comparison with the output of a more lenient
    // encoder would fail.
    EXPECT_EQ(CUtils::URLEncode("\xe4\xb8\xad-_"), "%E4%B8%AD%2D%5F");
    struct Case {
        std::string in;
        std::string out;
    } decode[] = {
        {"a+b%2F", "a b/"}, {"%E4%B8%AD", "\xe4\xb8\xad"}, {"100%", "100%"},  // "%" at the end stays
        {"%4", "%4"},                                                         // one digit only
        {"%zz1", "%zz1"},                                                     // not hexadecimal
        {"%2f", "%2f"},                                                       // lower-case digits are not an escape
        {"%%41", "%A"},                                                       // the first "%" stays, the second escapes
    };
    // An escape needs two upper-case hexadecimal digits after the percent sign; anything else is
    // copied one character at a time. In "%%41" the first sign is followed by another sign and is
    // copied, then the scan meets %41 and writes A.
    for (const Case& c : decode) EXPECT_EQ(CUtils::URLDecode(c.in), c.out) << c.in;
}

TEST(ConversionsTest, Base64) {
    auto enc = [](const std::string& s) {
        return CUtils::base64_encode(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    EXPECT_EQ(enc("abc"), "YWJj");
    EXPECT_EQ(enc("ab"), "YWI=");
    EXPECT_EQ(enc("a"), "YQ==");
    EXPECT_EQ(enc(""), "");
    // The length is passed separately, so the zero byte is encoded like the others and does not
    // end the input.
    EXPECT_EQ(enc(std::string("\xff\xfe\x00", 3)), "//4A");
    EXPECT_EQ(CUtils::base64_decode("YWI="), "ab");
    EXPECT_EQ(CUtils::base64_decode("YWJj"), "abc");
    // Missing padding is accepted: two characters carry 12 bits, of which the first 8 are the
    // letter a.
    EXPECT_EQ(CUtils::base64_decode("YQ"), "a");
    EXPECT_EQ(CUtils::base64_decode("YWJj!YWJj"), "abc");  // stops at a foreign character
    EXPECT_EQ(CUtils::base64_decode("//4A"), std::string("\xff\xfe\x00", 3));
}

TEST(ConversionsTest, Split) {
    using V = std::vector<std::string>;
    // Empty fields at either end are kept, so "a;b;" has three parts. Empty text, an empty
    // separator and text shorter than the separator give no parts at all, while longer text
    // without the separator gives itself.
    struct Case {
        std::string text;
        std::string sep;
        V want;
    } cases[] = {
        {"a;b;", ";", {"a", "b", ""}},
        {";a", ";", {"", "a"}},
        {"abc", ";", {"abc"}},
        {"abc", "", {}},
        {"", ";", {}},
        {"a", "::", {}},
        {"k1;k2;k3;k4", ";", {"k1", "k2", "k3", "k4"}},
        {"a::b", "::", {"a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(StringSplit(c.text, c.sep), c.want) << c.text << " / " << c.sep;
}

TEST(ConversionsTest, Format) {
    EXPECT_EQ(StringFormat("%s-%d", "a", 42), "a-42");
    // A long result has to arrive whole, so formatting cannot stop at a small fixed buffer.
    EXPECT_EQ(StringFormat("%s", std::string(5000, 'x').c_str()).size(), 5000u);
    EXPECT_EQ(StringFormat("%s", ""), "");
}

TEST(ConversionsTest, CodePagesRoundTripChineseText) {
    const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87 live";  // "中文 live"
    const std::string gbk = "\xd6\xd0\xce\xc4 live";
    // With no setting stored the ANSI code page is GBK, two bytes for each of these Chinese
    // characters.
    EXPECT_EQ(Utf8ToAnsi(utf8), gbk);
    EXPECT_EQ(AnsiToUtf8(gbk), utf8);
    std::wstring wide = Utf8ToWide(utf8);
    // Two Chinese characters and the five of " live" make 7 wide characters, against 11 bytes in
    // UTF-8.
    ASSERT_EQ(wide.size(), 7u);
    EXPECT_EQ(wide[0], L'\u4e2d');
    EXPECT_EQ(WideToUtf8(wide), utf8);
    EXPECT_EQ(AnsiToWide(gbk), wide);
    EXPECT_EQ(WideToAnsi(wide), gbk);
}

TEST(ConversionsTest, InvalidOrEmptyInputGivesEmptyText) {
    // One bad sequence voids the whole result; the valid "ab" in front of it is not returned.
    EXPECT_EQ(Utf8ToWide("ab\xff\xfe"), L"");
    EXPECT_EQ(Utf8ToAnsi("\xe4\xb8"), "");     // cut short
    EXPECT_EQ(AnsiToUtf8("\x81"), "");         // a lead byte alone
    EXPECT_EQ(WideToAnsi(L"\U0001F600"), "");  // GBK lacks it
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(WideToUtf8(L""), "");
}

TEST(ConversionsTest, AnsiCodePageIsASetting) {
    // The setting takes effect on the next conversion, and removing it brings GBK back. Left in
    // place, it would change the result of other code-page tests in the same process.
    VKLIVE_COMMON::Settings().Set(kAnsiCodePageKey, "ISO-8859-1");
    EXPECT_EQ(AnsiToUtf8("\xe9"), "\xc3\xa9");
    VKLIVE_COMMON::Settings().Remove(kAnsiCodePageKey);
    EXPECT_EQ(AnsiToUtf8("\xd6\xd0"), "\xe4\xb8\xad");
}

TEST(ConversionsTest, TimeText) {
    std::string text = TimeToText(0);
    // Only the shape is checked, since the hour and even the date may depend on the local time
    // zone. A moment too far off to be written as a date gives empty text.
    ASSERT_EQ(text.size(), 19u) << text;
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[13], ':');
    EXPECT_EQ(TimeToText(INT64_MAX), "");
}

TEST(ConversionsTest, ExeDirectoryEndsWithSlash) {
    std::wstring dir = GetExeDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), L'/');
    EXPECT_EQ(dir.back(), L'/');
}

TEST(ConversionsTest, UniqueIdsAreNeverZeroAndDistinctAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    // Sized before the threads start, so each thread appends to its own inner vector and no lock
    // is needed.
    std::vector<std::vector<uint64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kEach; ++i) got[t].push_back(GetUniqueId());
        });
    for (auto& th : threads) th.join();
    std::set<uint64_t> all;
    for (auto& v : got) all.insert(v.begin(), v.end());
    // A set drops duplicates, so one repeated id among the 16000 would make it smaller.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(all.count(0), 0u);
}

TEST(ConversionsTest, LogLevelStoreAnswersZero) {
    // The level is shared by the whole process, so it is saved here and restored at the end. The
    // setter answers 0 and not the previous level.
    int before = _getLogLevel();
    EXPECT_EQ(_setLogLevel(401), 0);
    EXPECT_EQ(_getLogLevel(), 401);
    _setLogLevel(before);
}

TEST(ConversionsTest, CpuUsageWithoutSamplerIsZero) {
    // Called first so that the test starts without a sampler whatever ran before it. With the
    // sampler running, the load is unknown and only its lower bound can be checked.
    CUtils::UnInitUtils();
    EXPECT_EQ(CUtils::GetCPUUsage(), 0.0);
    CUtils::InitUtils();
    EXPECT_GE(CUtils::GetCPUUsage(), 0.0);
    CUtils::UnInitUtils();
}

TEST(ConversionsTest, StackTraceNamesThisFunction) {
    std::string text = CUtils::TraceStack();
    EXPECT_EQ(text.rfind("stack traceback: \n", 0), 0u);
    EXPECT_NE(text.find(" at "), std::string::npos) << text;
}

}  // namespace

namespace {

TEST(ConversionsTest, GuidTextShape) {
    std::string a = vklive::NewGuidText();
    // Groups of 8, 4, 4 and 16 digits with three hyphens make 35 characters, one less than the
    // usual GUID text, because the last two groups are not separated.
    ASSERT_EQ(a.size(), 35u) << a;
    EXPECT_EQ(a[8], '-');
    EXPECT_EQ(a[13], '-');
    EXPECT_EQ(a[18], '-');
    for (size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18) continue;
        unsigned char c = static_cast<unsigned char>(a[i]);
        EXPECT_TRUE(std::isxdigit(c) && !std::islower(c)) << a;
    }
    EXPECT_EQ(a[14], '4');  // version 4
    EXPECT_NE(a, vklive::NewGuidText());
    // The next GUID request is made to fail; the text is then empty and not a partial id.
    win::FailNextGuidsForTest(1);
    EXPECT_EQ(vklive::NewGuidText(), "");
}

TEST(ConversionsTest, OsVersionNames) {
    struct Case {
        uint32_t major, minor;
        const char* text;
        const char* name;
    } cases[] = {
        {6, 1, "6.1", "win7"}, {3, 51, "3.51", "win_Nt_3_5"}, {5, 1, "5.1", "win_xp"}, {10, 0, "10.0", "keep"}};
    for (const Case& c : cases) {
        win::SetOsVersionForTest(c.major, c.minor);
        // The buffer is filled again for each case. Version 10.0 writes no name, so "keep"
        // survives, while the number is still returned.
        char name[16] = "keep";
        EXPECT_EQ(vklive::CUtils::getOsVersion(name), c.text);
        EXPECT_STREQ(name, c.name);
    }
    // The fake version is process-wide and would otherwise reach later tests.
    win::ResetOsVersionForTest();
}

}  // namespace
