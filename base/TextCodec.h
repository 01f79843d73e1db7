// The one text converter of the tree: UTF-8 and wide text (std::wstring, UTF-32 on Linux) by hand, code pages
// through iconv. Every conversion follows an explicit policy for input it cannot carry over.
//
// Bad input, in the words of the policies below:
// - invalid: UTF-8 or code-page bytes that do not form a character (stray, overlong or cut sequences, encoded
//   surrogates, code points above U+10FFFF); in wide text a surrogate (unless joined, see below) or a value above
//   U+10FFFF.
// - unmappable: a valid character the target code page lacks (U+1F600 in GBK).
// A replaced character becomes U+FFFD in wide text and UTF-8, "?" in a code page. A failed conversion answers an
// empty text. An empty input, and a code page iconv does not know, answer an empty text under every policy.
//
// Threads: every function is safe from any thread. Each thread keeps its own iconv converters, opened once per code
// page and reused; they close when the thread ends.
#pragma once

#include <string>
#include <string_view>

namespace base {

enum class OnBadText {
    kReplace,  // a substitute takes the bad character's place and the conversion goes on
    kFail,     // the whole conversion answers an empty text
};

struct TextPolicy {
    OnBadText invalid;
    OnBadText unmappable;
    // Wide input: a UTF-16 high surrogate followed by a low one is read as the one character the pair encodes.
    bool joinUtf16Pairs;
    // The input ends at its first NUL; otherwise a NUL is carried over like any other character.
    bool stopAtNul;
};

// The policies of the tree's public conversions (constants of each file that uses them: an inline variable would be a
// GNU unique symbol, which keeps a shared library from unloading). They differ where their callers were built to
// differ:
// - kRepairText: the client's and the crash sender's base::Utf8ToWide, base::WideToAnsi, ... Bad text is repaired,
//   a UTF-16 pair is joined, text ends at its first NUL.
constexpr TextPolicy kRepairText{OnBadText::kReplace, OnBadText::kReplace, true, true};
// - kStrictText: the media library's vklive::Utf8ToWide, ... Any bad character fails the whole conversion (no pair
//   is joined: a surrogate fails it); NULs are carried over.
constexpr TextPolicy kStrictText{OnBadText::kFail, OnBadText::kFail, false, false};
// - kWhiteboardText: the whiteboard's VKLiveWbss::Utf8ToWide, ... Invalid text fails the conversion, a character
//   the code page lacks becomes "?" (as the Windows default character does), text ends at its first NUL.
constexpr TextPolicy kWhiteboardText{OnBadText::kFail, OnBadText::kReplace, false, true};
// - kPlatformText: the platform layers' wide names and debugger output (win::WideToUtf8Bytes). Bad text is
//   repaired one code unit at a time (each half of a UTF-16 pair becomes U+FFFD), text ends at its first NUL.
constexpr TextPolicy kPlatformText{OnBadText::kReplace, OnBadText::kReplace, false, true};
// - kToolkitText: the toolkit's toolkit::ToWide and toolkit::ToUtf8. As kRepairText, but NULs are carried over.
constexpr TextPolicy kToolkitText{OnBadText::kReplace, OnBadText::kReplace, true, false};

std::wstring Utf8ToWide(std::string_view text, const TextPolicy& policy);
std::string WideToUtf8(std::wstring_view text, const TextPolicy& policy);

// `codePage` is an iconv encoding name ("CP936").
std::wstring CodePageToWide(std::string_view text, const std::string& codePage, const TextPolicy& policy);
std::string WideToCodePage(std::wstring_view text, const std::string& codePage, const TextPolicy& policy);
// Through wide text, under the one policy.
std::string Utf8ToCodePage(std::string_view text, const std::string& codePage, const TextPolicy& policy);
std::string CodePageToUtf8(std::string_view text, const std::string& codePage, const TextPolicy& policy);

}  // namespace base
