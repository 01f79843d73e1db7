// Font descriptions of layouts: "face:NAME,size:14,bold:1,italic:1,underline:1"; "height:-14", "weight:400",
// "charset:134" and "quality:5" as the drawing layer's font descriptions give them.
#include <cstdlib>

#include "toolkit/IRenderTarget.h"
#include "toolkit/StrUtil.h"

namespace toolkit {

bool FontDesc::Parse(const std::string& text) {
    FontDesc f = *this;
    for (const std::string& piece : Split(text, ',')) {
        std::string p = Trim(piece);
        if (p.empty()) continue;
        size_t colon = p.find(':');
        if (colon == std::string::npos) return false;
        std::string key = ToLower(Trim(p.substr(0, colon)));
        std::string value = Trim(p.substr(colon + 1));
        int n = 0;
        if (key == "face") {
            f.face = value;
            continue;
        }
        if (!ParseInt(value, &n)) return false;
        if (key == "size" || key == "adding") {
            if (key == "adding") n += size;
            if (n <= 0 || n > 400) return false;
            f.size = n;
        } else if (key == "bold" || key == "weight") {
            f.bold = key == "bold" ? n != 0 : n >= 600;
        } else if (key == "italic") {
            f.italic = n != 0;
        } else if (key == "underline") {
            f.underline = n != 0;
        } else if (key == "height") {
            // A font height as the drawing layer's font descriptions give it: -S is an em box of S pixels.
            if (n == 0 || n < -400 || n > 400) return false;
            f.size = n < 0 ? -n : n;
        } else if (key == "strike" || key == "charset" || key == "quality") {
            // Not drawn by this layer.
        } else {
            return false;
        }
    }
    *this = f;
    return true;
}

}  // namespace toolkit
