// The COM basics the platform stand-ins share: GUIDs written as text, the per-thread initialisation count
// (CoInitialize/CoUninitialize), the task allocator (CoTaskMemAlloc/CoTaskMemFree) and the registry text of ids
// (StringFromCLSID/StringFromIID). Interfaces derive from
// win::IUnknown (win/IUnknown.h) and are held with win::ComPtr (win/ComPtr.h); each layer creates its own classes.
//
// Not provided: apartments and marshalling (every object is free-threaded), class registration (the layer that
// stands in for a platform interface keeps its own class table), aggregation, IDispatch, BSTR and SAFEARRAY.
//
// Threads: every function is safe from any thread; the initialisation count is the calling thread's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Guid.h"
#include "win/HResult.h"

namespace win {

using GUID = base::Guid;
using IID = base::Guid;
using CLSID = base::Guid;
using ULONG = uint32_t;
using DWORD = uint32_t;
using LONG = int32_t;
using LONGLONG = int64_t;
using BOOL = int;
using BYTE = uint8_t;

namespace detail {
consteval uint32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint32_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<uint32_t>(c - 'A' + 10);
    }
    throw "not a hexadecimal digit";  // stops compilation: GuidOf runs only at compile time
}
consteval uint32_t HexValue(const char* text, int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        value = (value << 4) | HexDigit(text[i]);
    }
    return value;
}
}  // namespace detail

// A GUID from its registry text without braces, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (compile time only).
consteval GUID GuidOf(const char (&text)[37]) {
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        throw "GUID text needs dashes at 8, 13, 18 and 23";
    }
    GUID guid;
    guid.data1 = detail::HexValue(text, 8);
    guid.data2 = static_cast<uint16_t>(detail::HexValue(text + 9, 4));
    guid.data3 = static_cast<uint16_t>(detail::HexValue(text + 14, 4));
    guid.data4[0] = static_cast<uint8_t>(detail::HexValue(text + 19, 2));
    guid.data4[1] = static_cast<uint8_t>(detail::HexValue(text + 21, 2));
    for (int i = 0; i < 6; ++i) {
        guid.data4[2 + i] = static_cast<uint8_t>(detail::HexValue(text + 24 + 2 * i, 2));
    }
    return guid;
}

constexpr GUID GUID_NULL{};

// Initialises COM on the calling thread: S_OK the first time, S_FALSE when it already was (each call counts).
HRESULT CoInitialize(void* reserved);
// Undoes one CoInitialize of the calling thread.
void CoUninitialize();
// How many CoInitialize calls of the calling thread are not yet undone.
int ComInitCount();

// The task allocator: memory handed across interfaces (media types, strings, medium lists). Null on failure.
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);

// The braced upper-case registry text of a class or interface id, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", in a
// task-allocator block the caller frees with CoTaskMemFree: S_OK, E_POINTER when `out` is null, E_OUTOFMEMORY.
HRESULT StringFromCLSID(const CLSID& clsid, wchar_t** out);
HRESULT StringFromIID(const IID& iid, wchar_t** out);

namespace test {
// The next `count` task-allocator requests fail (answer null).
void FailNextCoTaskMemAllocs(int count);
// The next CoInitialize of any thread answers `code` (a failure code) and counts nothing.
void FailNextCoInitialize(HRESULT code);
}  // namespace test

}  // namespace win
