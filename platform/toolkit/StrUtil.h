// Small text helpers of the toolkit layer: attribute parsing, UTF-8/wide conversion, case-insensitive compares, over
// the base library's text converter and string helpers. Safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "toolkit/Types.h"

namespace toolkit {

// base::kToolkitText: invalid UTF-8 and invalid code points become U+FFFD, a UTF-16 pair in wide text is joined,
// NULs are carried over.
std::wstring ToWide(const std::string& utf8);
std::string ToUtf8(const std::wstring& wide);

// Without blanks, tabs and line ends at both ends.
std::string Trim(const std::string& s);
std::string ToLower(std::string s);
std::wstring ToLowerW(std::wstring s);
bool EqualsNoCase(const std::string& a, const std::string& b);
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
// Splits keeping empty pieces.
std::vector<std::string> Split(const std::string& s, char sep);

// Integers: decimal, or hexadecimal with "0x". Answers false on anything else.
bool ParseInt(const std::string& s, int* out);
bool ParseBool(const std::string& s, bool* out);
// "a,b,c,d" (or one value for all four) into a rectangle of margins.
bool ParseRectMargins(const std::string& s, CRect* out);
// "w,h".
bool ParseSizeValue(const std::string& s, CSize* out);
// Colours: "#RRGGBB", "#RRGGBBAA", "rgb(r,g,b)", "rgba(r,g,b,a)". Red in the lowest byte, alpha in the highest.
bool ParseColor(const std::string& s, COLORREF* out);

}  // namespace toolkit
