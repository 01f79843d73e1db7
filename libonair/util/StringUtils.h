// The media library's number and text conversions and small generators (unique ids, time texts, MD5, formatting and
// splitting). Failures answer an empty text, 0 or false; nothing throws.
//
// Bases: 2, 8 or 16; any other value means 10. Width and fill apply when the width is above 0: the text is
// right-aligned in that width, padded with the fill character.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vklive {

// Base 2 gives every bit of the value (32 or 64 digits); bases 8 and 16 print the bits as unsigned (lower-case hex);
// base 10 prints a sign.
std::string IntToString(int value, int base = 10, int width = 0, char fill = ' ');
std::string UIntToString(unsigned int value, int base = 10, int width = 0, char fill = ' ');
std::string Int64ToString(int64_t value, int base = 10, int width = 0, char fill = ' ');
std::string UInt64ToString(uint64_t value, int base = 10, int width = 0, char fill = ' ');

// Base 2 reads up to the first character that is not 0 or 1; other bases read by stream extraction. 0 when nothing
// can be read.
int StringToInt(const std::string& text, int base = 10);
unsigned int StringToUInt(const std::string& text, int base = 10);
int64_t StringToInt64(const std::string& text, int base = 10);
uint64_t StringToUInt64(const std::string& text, int base = 10);

std::string DoubleToString(double value);
double StringToDouble(const std::string& text);
std::string BoolToString(bool value);
// "true"/"false" in any case; anything else gives `def`.
bool StringToBool(const std::string& text, bool def = false);
// Every byte without separators: base 2 as 8 digits, 8 as 3 digits, 16 as 2 lower-case digits, else plain decimal.
std::string BytesToString(const unsigned char* data, unsigned int length, int base = 16);

std::string StringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Pieces between separators, the rest after the last one included (possibly empty); no pieces at all when the
// separator or the text is empty or the text is shorter than the separator.
std::vector<std::string> StringSplit(const std::string& text, const std::string& separator);

// Folder of the program file, ending with "/"; empty when unknown.
std::wstring GetExeDirectory();
// A new random GUID as "XXXXXXXX-XXXX-XXXX-XXXXXXXXXXXXXXXX" (upper case); empty when none can be made.
std::string NewGuidText();
// A process-wide unique number, never 0.
uint64_t GetUniqueId();
// Local time as "YYYY-MM-DD hh:mm:ss"; empty when the time cannot be converted.
std::string TimeToText(int64_t seconds);
// MD5 of the bytes as 32 lower-case hexadecimal digits; an empty text gives an empty text.
std::string md5Hex(const std::string& text);

}  // namespace vklive
