// A key/value store in place of the registry: RegOpenKeyExW (reading), RegEnumKeyExW, RegQueryValueExW (string
// values) and RegCloseKey under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, with the Win32 result codes. Key paths are
// separated by backslashes and compared without case, as the registry compares them. Tests fill the store; a normal
// run holds no keys.
//
// Not provided: writing through the Reg* calls, value types other than strings, security, notifications, other roots.
//
// Threads: every call is safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "win/Message.h"

namespace win {

struct HKEY__;
using HKEY = HKEY__*;
using LONG = int32_t;
using REGSAM = uint32_t;
using BYTE = uint8_t;

extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr REGSAM KEY_READ = 0x20019;
constexpr DWORD REG_SZ = 1;

LONG RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);
// The name of subkey `index` (in name order) into `name`; `nameLength` holds the buffer's size in characters and
// receives the name's length without the terminator. ERROR_MORE_DATA when the buffer is short.
LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD* reserved, wchar_t* className,
                   DWORD* classLength, void* lastWriteTime);
// A string value: `dataLength` holds the buffer's size in bytes and receives the value's size in bytes with its
// terminator. ERROR_MORE_DATA when the buffer is short; a null `data` only asks the size.
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataLength);
LONG RegCloseKey(HKEY key);

namespace test {
// Creates the key (and its parents) and sets a string value; an empty value name sets nothing but the key.
void SetRegistryString(HKEY root, const std::wstring& keyPath, const std::wstring& valueName,
                       const std::wstring& value);
void ClearRegistry();
// Keys opened and not yet closed.
int OpenRegistryKeys();
}  // namespace test

}  // namespace win
