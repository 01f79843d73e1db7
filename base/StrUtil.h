// Formatting, numbers and booleans to and from text, searching, replacing, splitting and shortening text.
// None of these functions logs or fails: bad input gives a usable value (often empty or 0).
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace base {

// printf-style formatting into a string of any length (glibc rules: a wide string argument is %ls).
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring WStrFormat(const wchar_t* format, ...);
// StrFormat over a va_list (left for the caller to end). An empty text when the arguments cannot be printed.
std::string StrFormatV(const char* format, va_list args);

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
// Lower-case hexadecimal digits, two for each byte.
std::string HexText(const void* data, size_t length);

// Text to numbers: empty text gives 0; base 2 reads like strtol with radix 2; base 8 and 16 read that base, any
// other base decimal, taking the longest number at the start (leading blanks skipped, the rest ignored). A number
// too large for the type gives the type's limit.
int32_t TextToInt(const std::string& text, int base = 10);
uint32_t TextToUInt(const std::string& text, int base = 10);
uint64_t TextToUInt64(const std::string& text, int base = 10);
double TextToDouble(const std::string& text);
// The reader under the TextTo... functions: false when the text holds no number where it starts or its number does
// not fit the type (`value` is then 0 or the type's limit). Base 2 reads like strtol and is never false.
bool ReadNumber(const std::string& text, int base, int32_t& value);
bool ReadNumber(const std::string& text, int base, uint32_t& value);
bool ReadNumber(const std::string& text, int base, int64_t& value);
bool ReadNumber(const std::string& text, int base, uint64_t& value);
bool ReadNumber(const std::string& text, double& value);
// A decimal integer that is the whole text: an optional "+" or "-", then digits only (no blanks, no other byte).
// False for anything else and for a number beyond int64_t (`value` is then 0).
bool ReadWholeInteger(const std::string& text, int64_t& value);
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
// Every byte through std::tolower, every wide character through std::towlower (as the C locale's character
// classes say).
std::string LowerText(std::string text);
std::wstring LowerWText(std::wstring text);
// Every piece of `text` between occurrences of `separator`, empty ones included: n separators give n + 1 pieces,
// an empty text gives one empty piece. An empty separator gives the whole text as the one piece.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator);
// Appends the pieces of SplitText to `out` (not cleared), without an empty last piece: a trailing separator gives
// no empty last piece; an empty text gives no piece; an empty separator appends the whole non-empty text.
void SplitString(const std::string& text, std::vector<std::string>& out, const std::string& separator);
// Shortens UTF-8 text to a display width of n wide characters (2n units; a code point above U+00FF counts 2,
// others 1), appending "..." when it was cut. A code point is never cut in half.
std::string EllipsizeByWidth(const std::string& text, int n);
// The first `maxBytes` bytes of UTF-8 text, cut back to the end of the last whole character: a character that does
// not fit is left out whole (the whole text when it is not longer). Bytes that are no UTF-8 are cut where they stand.
std::string Utf8Prefix(const std::string& text, size_t maxBytes);

}  // namespace base
