// Text conversions of the media library between UTF-8, the ANSI code page and wide text. Wide text is std::wstring
// (UTF-32); the ANSI code page is GBK ("CP936"), or the code page named by the setting "vksdk.ansiCodePage".
// Each function follows base::kStrictText (base/TextCodec.h): it answers an empty text when its input is empty or
// does not convert whole (an invalid byte sequence, a surrogate or a value above U+10FFFF in wide text, or a
// character the target cannot hold). NULs are carried over.
//
// Threads: any thread (converters are opened once per thread and code page).
#pragma once

#include <string>

namespace vklive {

extern const char* const kAnsiCodePageKey;  // "vksdk.ansiCodePage"

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

}  // namespace vklive
