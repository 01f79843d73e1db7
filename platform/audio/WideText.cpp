// Byte and wide text conversion for the audio layer.
#include "audio/WideText.h"

#include "win/Utf8.h"

namespace audio {

std::wstring WidenText(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (unsigned char c : text) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

std::string NarrowText(const std::wstring& text) { return win::WideToUtf8Bytes(text.c_str()); }

}  // namespace audio
