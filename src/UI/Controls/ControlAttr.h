// Attribute readers shared by the program's own controls: names without case, colours through the toolkit's colour
// lookup, integers with "0x" allowed, decimal integers read through the ANSI code page.
// UI thread only (the colour lookup reads the toolkit application).
#pragma once

#include <string>

#include "toolkit/Types.h"

namespace ctrlattr {

// The attribute name in lower case (UTF-8), for comparisons without regard to case.
std::string Name(const std::wstring& name);
// The value as UTF-8.
std::string Value(const std::wstring& value);
// A toolkit colour ("#02B88C", "rgba(0,0,0,76)", "@color/x"); empty or unreadable text answers false.
bool ReadColor(const std::wstring& value, toolkit::COLORREF* out);
// An integer with "0x" allowed; text that is no number gives 0, as the toolkit's integer attributes do.
int ReadInt(const std::wstring& value);
// A decimal integer converted through the ANSI code page: empty or non-numeric text gives 0, "0x10" gives 0.
int ReadDecimal(const std::wstring& value);
// Text resolved through the toolkit's string table ("@string/x" or a plain name), then the translator.
std::wstring ReadString(const std::wstring& value);

}  // namespace ctrlattr
