// Conversions between the three text encodings the client meets: UTF-8 (services, JSON, configuration), the ANSI
// code page (GBK by default, through iconv) and wide text (std::wstring, UTF-32 on Linux).
//
// Every conversion follows kRepairText (base/TextCodec.h): it ends at the first NUL of its input, never fails and
// never reports: invalid UTF-8 becomes U+FFFD, a UTF-16 pair in wide text is joined, a character the ANSI code page
// lacks becomes "?", an unusable code page gives an empty result. The other policies of the tree are in
// base/TextCodec.h.
//
// Threads: every function is safe from any thread. Each thread keeps its own iconv converters, opened once per
// code page and reused.
#pragma once

#include <string>

namespace base {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::string Utf8ToAnsi(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
// A NUL-terminated wide string (null gives "").
std::string WcharToUtf8(const wchar_t* text);
// The wide string class of the Win32 edge is std::wstring here.
inline std::string CStringWToUtf8(const std::wstring& text) { return WideToUtf8(text); }

// The process-wide ANSI code page, an iconv encoding name ("CP936" by default). The configuration may change it;
// threads pick the change up at their next conversion.
void SetAnsiCodePage(const std::string& name);
std::string GetAnsiCodePage();

}  // namespace base
