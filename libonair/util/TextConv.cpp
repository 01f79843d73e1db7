// Text conversions of the media library: the strict policy over the shared text converter.
#include "util/TextConv.h"

#include "base/TextCodec.h"
#include "common/KeyValueStore.h"

namespace vklive {

// Wraps the shared converter, fixing the strict policy and, for the four functions that touch ANSI
// text, filling in the code page from the settings. The two between UTF-8 and wide text never
// consult the settings.
const char* const kAnsiCodePageKey = "vksdk.ansiCodePage";

namespace {

constexpr const char* kDefaultAnsiCodePage = "CP936";

// Asked anew for every conversion, so a text converted there and back needs the setting unchanged
// between the two calls.
std::string AnsiCodePage() { return VKLIVE_COMMON::Settings().Get(kAnsiCodePageKey, kDefaultAnsiCodePage); }

}  // namespace

std::wstring AnsiToWide(const std::string& text) {
    return base::CodePageToWide(text, AnsiCodePage(), base::kStrictText);
}
std::string WideToAnsi(const std::wstring& text) {
    return base::WideToCodePage(text, AnsiCodePage(), base::kStrictText);
}
std::wstring Utf8ToWide(const std::string& text) { return base::Utf8ToWide(text, base::kStrictText); }
std::string WideToUtf8(const std::wstring& text) { return base::WideToUtf8(text, base::kStrictText); }
std::string AnsiToUtf8(const std::string& text) {
    return base::CodePageToUtf8(text, AnsiCodePage(), base::kStrictText);
}
std::string Utf8ToAnsi(const std::string& text) {
    return base::Utf8ToCodePage(text, AnsiCodePage(), base::kStrictText);
}

}  // namespace vklive
