// Base64 with the standard alphabet and "=" padding: one line, or in lines of 76 characters as the client log
// writes its records; and decoding that skips line breaks.
//
// Threads: every function is safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace base {

// One line, no breaks.
std::string Base64Encode(std::string_view bytes);
// Groups of complete three-byte blocks in lines of 19 groups (76 characters), each complete line followed by CR LF;
// no CR LF after a last line of fewer than 19 groups; the final padded group (for a length not divisible by 3)
// follows directly.
std::string Base64EncodeLines(std::string_view bytes);
// Decodes, skipping CR and LF. Answers false (and leaves *out empty) for any other character outside the alphabet
// or a wrong length or padding.
bool Base64Decode(std::string_view text, std::string* out);

}  // namespace base
