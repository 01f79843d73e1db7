// The system's English message texts of the generic COM and Win32 codes.
#include "HResult.h"

#include <array>
#include <cwchar>
#include <iterator>
#include <utility>

namespace win {

namespace {

// As FormatMessageW answers them in language 1033, without the trailing line break.
constexpr std::array<std::pair<uint32_t, const wchar_t*>, 27> kTexts{{
    {0x00000000u, L"The operation completed successfully."},
    {0x00000001u, L"Incorrect function."},
    {0x80004001u, L"Not implemented"},
    {0x80004002u, L"No such interface supported"},
    {0x80004003u, L"Invalid pointer"},
    {0x80004004u, L"Operation aborted"},
    {0x80004005u, L"Unspecified error"},
    {0x8000FFFFu, L"Catastrophic failure"},
    {0x80070005u, L"Access is denied."},
    {0x80070006u, L"The handle is invalid."},
    {0x8007000Eu, L"Not enough memory resources are available to complete this operation."},
    {0x80070057u, L"The parameter is incorrect."},
    {0x8007001Fu, L"A device attached to the system is not functioning."},
    {0x80040154u, L"Class not registered"},
    {0x80040110u, L"Class does not support aggregation (or class object is remote)"},
    {0x800401F0u, L"CoInitialize has not been called."},
    // Media Foundation (facility 0xD).
    {0xC00D36B1u, L"The buffer was too small to carry out the requested action."},
    {0xC00D36B3u, L"The stream number provided was invalid."},
    {0xC00D36B4u, L"The data specified for the media type is invalid, inconsistent, or not supported by this object."},
    {0xC00D36B5u, L"The callee is currently not accepting further input."},
    {0xC00D36B9u, L"There are no more types available."},
    {0xC00D36E6u, L"The requested attribute was not found."},
    {0xC00D3E80u, L"No events available."},
    {0xC00D3E85u, L"The object was shut down."},
    {0xC00D6D60u, L"A valid type has not been set for this stream or a stream that it depends on."},
    {0xC00D6D61u, L"The stream format has changed. Output types must be renegotiated."},
    {0xC00D6D72u, L"The transform cannot produce output until it gets more input samples."},
}};

}  // namespace

// Scans the table from the top and copies out the text of the first exact match. Success codes get
// text too: S_FALSE (1) answers "Incorrect function."
std::wstring SystemMessageText(HRESULT code) {
    // HRESULT is signed while the table's keys are unsigned: E_FAIL is held as -2147467259 and
    // becomes 0x80004005 here, the form the keys are written in.
    const uint32_t bits = static_cast<uint32_t>(code);
    for (const auto& [value, text] : kTexts) {
        if (value == bits) {
            return text;
        }
    }
    // An empty string means "no entry". ComErrorMessage relies on that, so no text in the table
    // may be empty.
    return {};
}

// The lookup is exact, with no facility added or removed: HResultFromWin32(31) is 0x8007001F and
// finds its text, while a bare 31 has no entry and gives "Unknown error 0x0000001F".
std::wstring ComErrorMessage(HRESULT code) {
    std::wstring text = SystemMessageText(code);
    if (!text.empty()) {
        return text;
    }
    // The result takes 16 characters of prefix, 8 hex digits and the terminator, 25 in all, so it
    // fits; a longer wording must be checked against this size.
    wchar_t generic[32] = {};
    std::swprintf(generic, std::size(generic), L"Unknown error 0x%08X", static_cast<unsigned>(code));
    return generic;
}

}  // namespace win
