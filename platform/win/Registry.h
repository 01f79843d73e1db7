// A key/value store in place of the registry under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, with the Win32 result
// codes: the wide RegOpenKeyExW (reading), RegEnumKeyExW and RegQueryValueExW (string values), the ANSI
// RegOpenKeyExA, RegQueryInfoKeyA, RegEnumKeyExA, RegEnumValueA and RegSetValueExA (REG_SZ, REG_BINARY, REG_DWORD),
// and RegCloseKey. Key paths are separated by backslashes and compared without case, as the registry compares them;
// ANSI names and string data are in the ANSI code page (base/TextConv.h). Keys and values enumerate in name order.
// Writing needs a key opened with KEY_SET_VALUE (else ERROR_ACCESS_DENIED). Tests fill the store; a normal run holds
// no keys.
//
// Not provided: creating or deleting keys through the Reg* calls, other value types, security, notifications, other
// roots; the registry views (KEY_WOW64_64KEY is accepted and changes nothing: the store has one view).
//
// Threads: every call is safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

LONG RegOpenKeyExW(HKEY root, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);
// The name of subkey `index` (in name order) into `name`; `nameLength` holds the buffer's size in characters and
// receives the name's length without the terminator. ERROR_MORE_DATA when the buffer is short.
LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD* reserved, wchar_t* className,
                   DWORD* classLength, void* lastWriteTime);
// A string value: `dataLength` holds the buffer's size in bytes and receives the value's size in bytes with its
// terminator. ERROR_MORE_DATA when the buffer is short; a null `data` only asks the size.
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataLength);

// The ANSI calls. Buffer sizes follow the wide calls': names in characters (bytes here), data in bytes.
LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Counts (and longest name and data sizes) of the key's subkeys and values; every out pointer may be null.
LONG RegQueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptorLength, void* lastWriteTime);
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* className,
                   DWORD* classLength, void* lastWriteTime);
// Value `index` (in name order): its name into `name` (`nameLength` in characters, receives the length without the
// terminator), its type and data (`dataLength` in bytes, receives the data's size; a string's includes its
// terminator). ERROR_MORE_DATA when a buffer is short.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataLength);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegCloseKey(HKEY key);

namespace test {
// Creates the key (and its parents) and sets a string value; an empty value name sets nothing but the key.
void SetRegistryString(HKEY root, const std::wstring& keyPath, const std::wstring& valueName,
                       const std::wstring& value);
// Creates the key (and its parents) and sets a value of any type with its raw data.
void SetRegistryValue(HKEY root, const std::wstring& keyPath, const std::wstring& valueName, DWORD type,
                      const std::vector<BYTE>& data);
struct RegistryValue {
    DWORD type = 0;
    std::vector<BYTE> data;  // a string value: its UTF-32 text with the terminator
};
// The value as stored; nothing when the key or the value is missing.
std::optional<RegistryValue> GetRegistryValue(HKEY root, const std::wstring& keyPath, const std::wstring& valueName);
// Makes the ANSI call `call` ("RegOpenKeyExA", "RegQueryInfoKeyA", "RegEnumKeyExA", "RegEnumValueA",
// "RegSetValueExA") answer `code` when its subject contains `subject` (the key path for opens, the value name for
// writes; "" matches every call) until ClearRegistry.
void FailRegistryCall(const std::string& call, LONG code, const std::string& subject = "");
// Removes every key and every scripted failure.
void ClearRegistry();
// Keys opened and not yet closed.
int OpenRegistryKeys();
}  // namespace test

}  // namespace win
