// Shell icons as counted handles.
#include "win/ShellIcon.h"

#include <unistd.h>

#include <atomic>
#include <string>

namespace win {
namespace {

std::atomic<int> gLiveIcons{0};

struct Icon {
    int magic = 0x1C0;
};

std::string ToUtf8(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p; ++p) {
        uint32_t c = static_cast<uint32_t>(*p);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

uintptr_t SHGetFileInfoW(const wchar_t* path, DWORD, SHFILEINFOW* info, UINT, UINT flags) {
    if (!path || !info) return 0;
    info->hIcon = nullptr;
    if (!(flags & SHGFI_ICON)) return 0;
    if (::access(ToUtf8(path).c_str(), F_OK) != 0) return 0;
    info->hIcon = reinterpret_cast<HICON>(new Icon);
    ++gLiveIcons;
    return 1;
}

BOOL DestroyIcon(HICON icon) {
    if (!icon) return 0;
    delete reinterpret_cast<Icon*>(icon);
    --gLiveIcons;
    return 1;
}

namespace test {
int LiveIcons() { return gLiveIcons.load(); }
}  // namespace test

}  // namespace win
