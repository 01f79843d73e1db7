// Shell icons as counted handles.
#include "win/ShellIcon.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "win/CursorImage.h"
#include "win/Utf8.h"

namespace win {
namespace {

// Hands out a fresh heap object as the icon handle for a path that exists, and counts the handles
// still out in an atomic that tests read. A handle to be destroyed is first offered to the cursor
// code.
std::atomic<int> gLiveIcons{0};

struct Icon {
    int magic = 0x1C0;
};

}  // namespace

uintptr_t SHGetFileInfoW(const wchar_t* path, DWORD, SHFILEINFOW* info, UINT, UINT flags) {
    if (!path || !info) return 0;
    info->hIcon = nullptr;
    if (!(flags & SHGFI_ICON)) return 0;
    // F_OK asks for existence alone, so a folder or an unreadable file gets an icon too.
    if (::access(WideToUtf8Bytes(path).c_str(), F_OK) != 0) return 0;
    info->hIcon = reinterpret_cast<HICON>(new Icon);
    ++gLiveIcons;
    return 1;
}

BOOL DestroyIcon(HICON icon) {
    if (!icon) return 0;
    // Cursor icons are not in this count, so one leaves before the decrement.
    if (DestroyCursorIcon(icon)) return 1;
    delete reinterpret_cast<Icon*>(icon);
    --gLiveIcons;
    return 1;
}

namespace test {
int LiveIcons() { return gLiveIcons.load(); }
}  // namespace test

}  // namespace win
