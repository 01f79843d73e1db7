// The names every part of the DirectShow stand-in shares: the COM basics of win/ under the dshow namespace, the
// scalar types of the DirectShow interfaces and DirectShow's own result codes.
//
// Threads: constants and types only.
#pragma once

#include <cstdint>

#include "win/Com.h"
#include "win/ComPtr.h"
#include "win/HResult.h"
#include "win/IUnknown.h"

namespace dshow {

using win::BOOL;
using win::BYTE;
using win::CLSID;
using win::ComPtr;
using win::DWORD;
using win::GUID;
using win::GUID_NULL;
using win::GuidOf;
using win::HRESULT;
using win::IID;
using win::IUnknown;
using win::LONG;
using win::LONGLONG;
using win::ULONG;

using win::E_ABORT;
using win::E_FAIL;
using win::E_INVALIDARG;
using win::E_NOINTERFACE;
using win::E_NOTIMPL;
using win::E_OUTOFMEMORY;
using win::E_POINTER;
using win::E_UNEXPECTED;
using win::FAILED;
using win::MakeHResult;
using win::S_FALSE;
using win::S_OK;
using win::SUCCEEDED;

using win::CoTaskMemAlloc;
using win::CoTaskMemFree;

using REFERENCE_TIME = int64_t;  // 100-ns units
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using OAFilterState = long;
// The owner window of a property frame: a pointer-sized value, recorded as given.
using OwnerWindow = uintptr_t;
// A video window's owner: the toolkit layer's window handle (win/Message.h HWND) as a pointer-sized value; 0 is none.
using OAHWND = intptr_t;
constexpr long OATRUE = -1;
constexpr long OAFALSE = 0;

constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;

// DirectShow's own result codes (facility 4).
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHResult(0x80040200u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x80040207u);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHResult(0x80040209u);
constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeHResult(0x8004020Au);
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = MakeHResult(0x8004020Du);
constexpr HRESULT VFW_E_BADALIGN = MakeHResult(0x8004020Eu);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = MakeHResult(0x8004020Fu);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = MakeHResult(0x80040210u);
constexpr HRESULT VFW_E_NOT_COMMITTED = MakeHResult(0x80040211u);
constexpr HRESULT VFW_E_SIZENOTSET = MakeHResult(0x80040212u);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHResult(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHResult(0x80040218u);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeHResult(0x80040224u);
constexpr HRESULT VFW_E_WRONG_STATE = MakeHResult(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022Au);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHResult(0x80040249u);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = MakeHResult(0x80040251u);
constexpr HRESULT VFW_S_DUPLICATE_NAME = MakeHResult(0x0004022Du);
constexpr HRESULT VFW_S_NO_STOP_TIME = MakeHResult(0x00040270u);
constexpr HRESULT VFW_S_NOPREVIEWPIN = MakeHResult(0x0004027Eu);
// Property-set results (HRESULT_FROM_WIN32 of ERROR_NOT_FOUND and ERROR_SET_NOT_FOUND).
constexpr HRESULT E_PROP_SET_UNSUPPORTED = win::HResultFromWin32(1168);
constexpr HRESULT E_PROP_ID_UNSUPPORTED = win::HResultFromWin32(1170);
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
// A device that another program holds: HRESULT_FROM_WIN32(ERROR_GEN_FAILURE).
constexpr HRESULT kDeviceInUse = win::HResultFromWin32(win::ERROR_GEN_FAILURE);

}  // namespace dshow
