// Byte and wide text conversion for the audio layer.
#include "audio/WideText.h"

#include "base/TextConv.h"
#include "win/Utf8.h"

namespace audio {

std::wstring WidenText(const std::string& text) { return base::Utf8ToWide(text); }

std::string NarrowText(const std::wstring& text) { return win::WideToUtf8Bytes(text.c_str()); }

}  // namespace audio
