// Formatting, numbers and booleans to and from text, searching, replacing, splitting and shortening text.
// None of these functions logs or fails: bad input gives a usable value (often empty or 0).
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace base {

// printf-style formatting into a string of any length (glibc rules: a wide string argument is %ls).
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring WStrFormat(const wchar_t* format, ...);

// Numbers to text. Base 2, 8 and 16 print the value's bit pattern (lower-case hex, no prefix, a negative value as
// its two's complement); any other base prints decimal.
std::string IntToText(int32_t value, int base = 10);
std::string UIntToText(uint32_t value, int base = 10);
std::string Int64ToText(int64_t value, int base = 10);
std::string UInt64ToText(uint64_t value, int base = 10);
std::wstring IntToWText(int32_t value, int base = 10);
std::string BoolToText(bool value);
// Standard stream output: 6 significant digits, fixed or exponent form (1234567 gives "1.23457e+06").
std::string DoubleToText(double value);

// Text to numbers: empty text gives 0; base 2 reads like strtol with radix 2; base 8 and 16 read that base, any
// other base decimal, taking the longest number at the start (leading blanks skipped, the rest ignored).
int32_t TextToInt(const std::string& text, int base = 10);
uint32_t TextToUInt(const std::string& text, int base = 10);
uint64_t TextToUInt64(const std::string& text, int base = 10);
double TextToDouble(const std::string& text);
// "true"/"false" in any letter case; anything else (blanks included) gives `defaultValue`.
bool TextToBool(const std::string& text, bool defaultValue);

// Index of the first byte equal to `ch` in [start, end) (start below 0 counts from 0, end is clipped to the
// length), or -1.
int FindCharInRange(const std::string& text, char ch, int start, int end);
// Replaces every occurrence of `search` (ASCII letter case ignored, matched byte by byte) by `replacement`. A null
// or empty search text or a null replacement gives a copy of the text.
std::string ReplaceAllNoCase(const std::string& text, const char* search, const char* replacement);
// `text` with the ASCII letters a-z upper-cased (the C locale's rule); every other byte, UTF-8 included, unchanged.
std::string ToUpperAscii(std::string text);
// `text` without the characters of `blanks` at both ends (all of it when it holds nothing else).
std::string TrimText(const std::string& text, const char* blanks = " \t");
// Appends the pieces of `text` between occurrences of `separator` to `out` (not cleared). A trailing separator
// gives no empty last piece; an empty text gives no piece; an empty separator appends the whole non-empty text.
void SplitString(const std::string& text, std::vector<std::string>& out, const std::string& separator);
// Shortens UTF-8 text to a display width of n wide characters (2n units; a code point above U+00FF counts 2,
// others 1), appending "..." when it was cut. A code point is never cut in half.
std::string EllipsizeByWidth(const std::string& text, int n);

}  // namespace base
