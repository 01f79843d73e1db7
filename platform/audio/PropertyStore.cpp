// An endpoint's read-only property store.
#include "audio/PropertyStore.h"

#include <cstring>

#include "audio/AudioEndpoints.h"

namespace audio {

// Answers one key, the friendly name, with the text given at construction; GetValue compares both
// halves of the key.
PropertyStore::PropertyStore(std::wstring friendlyName) : friendlyName_(std::move(friendlyName)) {}

win::HRESULT PropertyStore::GetValue(const PropertyKey& key, std::wstring* out) const {
    if (out == nullptr) return win::E_POINTER;
    if (auto code = AudioEndpoints::Failure("GetValue")) return static_cast<win::HRESULT>(*code);
    // Cleared only after both failure returns, so a failing call leaves the caller's string as it
    // was.
    out->clear();
    const bool friendly = key.pid == PKEY_Device_FriendlyName.pid &&
                          std::memcmp(key.fmtid, PKEY_Device_FriendlyName.fmtid, sizeof(key.fmtid)) == 0;
    if (friendly) *out = friendlyName_;
    return win::S_OK;
}

}  // namespace audio
