// Endpoint ids and names between the layer's UTF-8 texts and the wide texts of its calls (a name the sound server
// gives may be any text).
//
// Threads: any thread.
#pragma once

#include <string>

namespace audio {

std::wstring WidenText(const std::string& text);
std::string NarrowText(const std::wstring& text);

}  // namespace audio
