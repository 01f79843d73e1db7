// Stands in for an endpoint's read-only property store: the friendly name under
// {A45C254E-DF1C-4EFD-8020-67D146A850E0},14.
//
// Behaviour relied on: another key answers S_OK with an empty value (VT_EMPTY); a test can fail "GetValue".
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "win/HResult.h"

namespace audio {

struct PropertyKey {
    uint8_t fmtid[16];
    uint32_t pid;
};

// {A45C254E-DF1C-4EFD-8020-67D146A850E0},14
constexpr PropertyKey PKEY_Device_FriendlyName = {
    {0x4E, 0x25, 0x5C, 0xA4, 0x1C, 0xDF, 0xFD, 0x4E, 0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}, 14};

class PropertyStore {
public:
    explicit PropertyStore(std::wstring friendlyName);
    win::HRESULT GetValue(const PropertyKey& key, std::wstring* out) const;

private:
    std::wstring friendlyName_;
};

}  // namespace audio
