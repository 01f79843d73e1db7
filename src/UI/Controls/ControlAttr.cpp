// Attribute readers of the program's own controls.
#include "UI/Controls/ControlAttr.h"

#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/SApplication.h"
#include "toolkit/StrUtil.h"

namespace ctrlattr {

// Converts wide attribute text to UTF-8 or ANSI and hands it to the shared parsers; colours and
// strings have a simpler route for when no application object exists.
std::string Name(const std::wstring& name) { return toolkit::ToLower(base::WideToUtf8(name)); }

std::string Value(const std::wstring& value) { return base::WideToUtf8(value); }

bool ReadColor(const std::wstring& value, toolkit::COLORREF* out) {
    std::string text = base::WideToUtf8(value);
    if (text.empty()) return false;
    toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
    return app ? app->GetColor(text, out) : toolkit::ParseColor(text, out);
}

int ReadInt(const std::wstring& value) {
    std::string text = toolkit::Trim(base::WideToUtf8(value));
    bool neg = !text.empty() && text[0] == '-';
    std::string body = neg ? text.substr(1) : text;
    // The sign is split off first so that the prefix test also works on negative numbers: "-0x10"
    // leaves "0x10", whose digits "10" are read in base 16, and the result is -16.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        int v = static_cast<int>(base::TextToUInt(body.substr(2), 16));
        return neg ? -v : v;
    }
    // Takes the whole text, not the stripped body, so the sign reaches the decimal parser.
    return base::TextToInt(text, 10);
}

int ReadDecimal(const std::wstring& value) { return base::TextToInt(base::WideToAnsi(value), 10); }

std::wstring ReadString(const std::wstring& value) {
    toolkit::SApplication* app = toolkit::SApplication::getSingletonPtr();
    if (!app) return value;
    std::wstring text = app->GetString(base::WideToUtf8(value), value);
    return app->tr(text);
}

}  // namespace ctrlattr
