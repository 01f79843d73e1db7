// UTF-32 to UTF-8 for the layer's wide names, through the base library's text converter.
#include "win/Utf8.h"

#include "base/TextCodec.h"

namespace win {

std::string WideToUtf8Bytes(const wchar_t* text) {
    if (!text) return std::string();
    return base::WideToUtf8(std::wstring_view(text), base::kPlatformText);
}

}  // namespace win
