// Wide (UTF-32) text as UTF-8 bytes, for the layer's calls that take wide names and reach Linux file calls.
// Invalid code points (surrogates, beyond U+10FFFF) become U+FFFD, one for each code unit (base::kPlatformText).
//
// Threads: any thread.
#pragma once

#include <string>

namespace win {

std::string WideToUtf8Bytes(const wchar_t* text);

}  // namespace win
