// The system's English message texts of the generic COM and Win32 codes.
#include "HResult.h"

#include <array>
#include <utility>

namespace win {

namespace {

// As FormatMessageW answers them in language 1033, without the trailing line break.
constexpr std::array<std::pair<uint32_t, const wchar_t*>, 16> kTexts{{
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
}};

}  // namespace

std::wstring SystemMessageText(HRESULT code) {
    const uint32_t bits = static_cast<uint32_t>(code);
    for (const auto& [value, text] : kTexts) {
        if (value == bits) {
            return text;
        }
    }
    return {};
}

}  // namespace win
