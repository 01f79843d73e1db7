// The text converter's policies on bad input: one table row per kind of bad text, one column per policy.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/TextCodec.h"

namespace {

using base::TextPolicy;

constexpr std::array<TextPolicy, 5> kPolicies = {base::kRepairText, base::kStrictText, base::kWhiteboardText,
                                                 base::kPlatformText, base::kToolkitText};
constexpr const char* kPolicyNames[] = {"repair", "strict", "whiteboard", "platform", "toolkit"};

const std::string kUtf8;  // no code page: the hand-written UTF-8 codec
const std::string kGbk = "CP936";

const std::wstring kReplacement = L"\uFFFD";
const std::string kReplacementUtf8 = "\xEF\xBF\xBD";
const std::string kSmileUtf8 = "\xF0\x9F\x98\x80";   // U+1F600, which GBK lacks
const wchar_t kHigh = static_cast<wchar_t>(0xD83D);  // U+1F600 as a UTF-16 pair
const wchar_t kLow = static_cast<wchar_t>(0xDE00);
const wchar_t kAboveUnicode = static_cast<wchar_t>(0x110000);

std::string Bytes(const char* text, size_t length) { return std::string(text, length); }

// One kind of bad text: the input, and what each policy makes of it (in the order of kPolicies). An empty code page
// means UTF-8 through the hand-written codec.
template <typename In, typename Out>
struct Row {
    const char* what;
    std::string codePage;
    In input;
    std::array<Out, 5> expected;
};

std::wstring Convert(const Row<std::string, std::wstring>& row, const TextPolicy& policy) {
    if (row.codePage.empty()) return base::Utf8ToWide(row.input, policy);
    return base::CodePageToWide(row.input, row.codePage, policy);
}

std::string Convert(const Row<std::wstring, std::string>& row, const TextPolicy& policy) {
    if (row.codePage.empty()) return base::WideToUtf8(row.input, policy);
    return base::WideToCodePage(row.input, row.codePage, policy);
}

template <typename In, typename Out, size_t N>
void ExpectRows(const Row<In, Out> (&rows)[N]) {
    for (const Row<In, Out>& row : rows) {
        for (size_t p = 0; p < kPolicies.size(); ++p) {
            EXPECT_EQ(Convert(row, kPolicies[p]), row.expected[p]) << row.what << " / " << kPolicyNames[p];
        }
    }
}

TEST(TextCodec, BadBytesFollowEachPolicy) {
    const std::wstring r = kReplacement;
    const Row<std::string, std::wstring> rows[] = {
        {"invalid UTF-8", kUtf8, "a\xFF\x62", {L"a" + r + L"b", L"", L"", L"a" + r + L"b", L"a" + r + L"b"}},
        {"cut UTF-8", kUtf8, "a\xE4\xB8", {L"a" + r, L"", L"", L"a" + r, L"a" + r}},
        {"overlong UTF-8", kUtf8, "\xC0\xAF", {r + r, L"", L"", r + r, r + r}},
        {"encoded surrogate", kUtf8, "\xED\xA0\x80", {r, L"", L"", r, r}},
        {"above U+10FFFF", kUtf8, "\xF4\x90\x80\x80", {r, L"", L"", r, r}},
        {"embedded NUL",
         kUtf8,
         Bytes("a\0b", 3),
         {L"a", std::wstring(L"a\0b", 3), L"a", L"a", std::wstring(L"a\0b", 3)}},
        {"empty", kUtf8, "", {L"", L"", L"", L"", L""}},
        {"GBK lead byte alone", kGbk, "a\xD6", {L"a" + r, L"", L"", L"a" + r, L"a" + r}},
        {"GBK embedded NUL",
         kGbk,
         Bytes("a\0\xD6\xD0", 4),
         {L"a", std::wstring(L"a\0\u4E2D", 3), L"a", L"a", std::wstring(L"a\0\u4E2D", 3)}},
        {"GBK empty", kGbk, "", {L"", L"", L"", L"", L""}},
        // iconv's own UTF-8 decoder takes values above U+10FFFF; the policy still judges them.
        {"iconv UTF-8 above U+10FFFF", "UTF-8", "a\xF4\x90\x80\x80", {L"a" + r, L"", L"", L"a" + r, L"a" + r}},
        {"unknown code page", "NO-SUCH-CODE-PAGE", "abc", {L"", L"", L"", L"", L""}},
    };
    ExpectRows(rows);
}

TEST(TextCodec, BadWideTextFollowsEachPolicy) {
    const std::string r = kReplacementUtf8;
    const std::wstring pair = {L'x', kHigh, kLow};
    const std::wstring lone = {L'x', kLow};
    const std::wstring above = {L'x', kAboveUnicode};
    const std::wstring negative = {L'x', static_cast<wchar_t>(-1)};
    const std::wstring withNul(L"a\0b", 3);
    const Row<std::wstring, std::string> rows[] = {
        {"lone surrogate", kUtf8, lone, {"x" + r, "", "", "x" + r, "x" + r}},
        {"UTF-16 pair", kUtf8, pair, {"x" + kSmileUtf8, "", "", "x" + r + r, "x" + kSmileUtf8}},
        {"above U+10FFFF", kUtf8, above, {"x" + r, "", "", "x" + r, "x" + r}},
        {"negative unit", kUtf8, negative, {"x" + r, "", "", "x" + r, "x" + r}},
        {"embedded NUL", kUtf8, withNul, {"a", Bytes("a\0b", 3), "a", "a", Bytes("a\0b", 3)}},
        {"empty", kUtf8, L"", {"", "", "", "", ""}},
        {"character GBK lacks", kGbk, L"x\U0001F600", {"x?", "", "x?", "x?", "x?"}},
        {"GBK lone surrogate", kGbk, lone, {"x?", "", "", "x?", "x?"}},
        {"GBK UTF-16 pair", kGbk, pair, {"x?", "", "", "x??", "x?"}},
        {"GBK above U+10FFFF", kGbk, above, {"x?", "", "", "x?", "x?"}},
        {"GBK embedded NUL", kGbk, withNul, {"a", Bytes("a\0b", 3), "a", "a", Bytes("a\0b", 3)}},
        {"GBK empty", kGbk, L"", {"", "", "", "", ""}},
        // iconv's own UTF-8 encoder would write values above U+10FFFF; the policy judges them first.
        {"iconv UTF-8 above U+10FFFF", "UTF-8", above, {"x?", "", "", "x?", "x?"}},
        {"unknown code page", "NO-SUCH-CODE-PAGE", L"abc", {"", "", "", "", ""}},
    };
    ExpectRows(rows);
}

TEST(TextCodec, ValidTextConvertsAlikeUnderEveryPolicy) {
    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD" + kSmileUtf8;  // a, é, 中, U+1F600
    const std::wstring wide = L"a\u00E9\u4E2D\U0001F600";
    for (size_t p = 0; p < kPolicies.size(); ++p) {
        EXPECT_EQ(base::Utf8ToWide(utf8, kPolicies[p]), wide) << kPolicyNames[p];
        EXPECT_EQ(base::WideToUtf8(wide, kPolicies[p]), utf8) << kPolicyNames[p];
        EXPECT_EQ(base::Utf8ToCodePage("\xE4\xB8\xAD", kGbk, kPolicies[p]), "\xD6\xD0") << kPolicyNames[p];
        EXPECT_EQ(base::CodePageToUtf8("\xD6\xD0", kGbk, kPolicies[p]), "\xE4\xB8\xAD") << kPolicyNames[p];
    }
}

TEST(TextCodec, ConvertersOfSeveralCodePagesServeOneThread) {
    // More code pages than a thread keeps open: the oldest are closed and opened again when asked for.
    const char* pages[] = {"CP936",   "UTF-8",       "ISO-8859-1", "CP1252", "UTF-16LE", "CP936",
                           "GB18030", "ISO-8859-15", "CP437",      "CP850",  "KOI8-R",   "CP936"};
    for (const char* page : pages) {
        EXPECT_EQ(base::CodePageToUtf8("abc", page, base::kStrictText), page == std::string("UTF-16LE") ? "" : "abc")
            << page;  // "abc" is no whole UTF-16 text
    }
    EXPECT_EQ(base::CodePageToUtf8("\xE9", "ISO-8859-1", base::kStrictText), "\xC3\xA9");
    EXPECT_EQ(base::Utf8ToCodePage("\xE4\xB8\xAD", "CP936", base::kStrictText), "\xD6\xD0");
}

TEST(TextCodec, AStatefulCodePageStartsEachConversionInItsInitialState) {
    // ISO-2022-JP shifts into a Japanese set and back with escapes: a conversion that stops in the shifted set (a
    // character it cannot write, under the strict policy) must not leave the next conversion of the thread shifted.
    const std::string japanese = "\xE3\x81\x82";        // U+3042
    const std::string unmappable = "\xF0\x9F\x98\x80";  // U+1F600
    EXPECT_EQ(base::Utf8ToCodePage(japanese + unmappable, "ISO-2022-JP", base::kStrictText), "");
    EXPECT_EQ(base::Utf8ToCodePage("ab", "ISO-2022-JP", base::kStrictText), "ab");
    EXPECT_EQ(base::CodePageToUtf8("\x1B$B$\"", "ISO-2022-JP", base::kStrictText), japanese);  // ends shifted
    EXPECT_EQ(base::CodePageToUtf8("ab", "ISO-2022-JP", base::kStrictText), "ab");
}

}  // namespace
