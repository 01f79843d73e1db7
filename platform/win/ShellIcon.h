// Shell icons: stands in for SHGetFileInfoW asking for a file's small icon, and DestroyIcon. An existing file or
// folder gets a fresh icon handle; anything else none.
//
// Not provided: icon pixels, large icons, display names, file types, attributes.
//
// Threads: every call is safe from any thread.
#pragma once

#include <cstdint>

#include "win/Message.h"

namespace win {

struct HICON__;
using HICON = HICON__*;

constexpr UINT SHGFI_ICON = 0x000000100;
constexpr UINT SHGFI_SMALLICON = 0x000000001;

struct SHFILEINFOW {
    HICON hIcon = nullptr;
    int iIcon = 0;
    DWORD dwAttributes = 0;
    wchar_t szDisplayName[260] = {};
    wchar_t szTypeName[80] = {};
};

// Answers non-zero when the file exists and an icon was made (then `info->hIcon` holds it), else 0.
uintptr_t SHGetFileInfoW(const wchar_t* path, DWORD fileAttributes, SHFILEINFOW* info, UINT infoSize, UINT flags);
BOOL DestroyIcon(HICON icon);

namespace test {
// Icons made and not yet destroyed.
int LiveIcons();
}  // namespace test

}  // namespace win
