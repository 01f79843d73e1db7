// COM result codes: the HRESULT type, the generic codes every COM interface answers with, and the system's English
// message text of a code (stands in for FormatMessageW with FORMAT_MESSAGE_FROM_SYSTEM in language 1033).
//
// Not provided: facility-specific texts (DirectShow's VFW_E codes have none, as on the real system), message
// inserts, other languages. Texts carry no trailing line break.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace win {

using HRESULT = int32_t;

constexpr HRESULT MakeHResult(uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);

// A Win32 error code as an HRESULT (facility 7), as HRESULT_FROM_WIN32 makes it.
constexpr HRESULT HResultFromWin32(uint32_t error) {
    return error == 0 ? S_OK : MakeHResult((error & 0xFFFFu) | 0x80070000u);
}
constexpr uint32_t ERROR_GEN_FAILURE = 31;  // "A device attached to the system is not functioning."

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// The system's English text for `code`; empty when the system has none.
std::wstring SystemMessageText(HRESULT code);
// The message of a failed call as COM's error object words it (_com_error::ErrorMessage): the system's text, else
// "Unknown error 0xXXXXXXXX".
std::wstring ComErrorMessage(HRESULT code);

}  // namespace win
