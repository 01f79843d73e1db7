// Base64 with the standard alphabet and "=" padding: one line, or in lines of 76 characters as the client log
// writes its records; decoding that skips line breaks and checks the padding, and a loose decoding that never fails.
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

// What the loose decoder does at a character outside the alphabet ("=" included).
enum class Base64Foreign {
    kSkip,  // passes over it: the RSA key reader, which takes certificates with line breaks and blanks
    kStop,  // ends the text there: the media library's base64_decode
};
// Decodes the alphabet characters in order, six bits each. A last group of two or three characters gives one or two
// bytes, a lone one none. Never fails.
std::string Base64DecodeLoose(std::string_view text, Base64Foreign foreign);

}  // namespace base
