// Endpoint ids and names between the layer's byte texts and the wide texts of its calls. Ids are ASCII, so the
// ANSI code page and UTF-8 agree on them.
//
// Threads: any thread.
#pragma once

#include <string>

namespace audio {

std::wstring WidenText(const std::string& text);
std::string NarrowText(const std::wstring& text);

}  // namespace audio
