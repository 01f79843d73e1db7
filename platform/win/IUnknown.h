// The root of every COM interface of the platform stand-ins: interface lookup by id and the reference count.
//
// Threads: as each implementing object states; the counts of the stand-ins' objects change atomically.
#pragma once

#include "win/Com.h"

namespace win {

class IUnknown {
public:
    static constexpr IID Iid() { return GuidOf("00000000-0000-0000-C000-000000000046"); }

    // Answers S_OK with a counted reference to the asked interface in `out`, or E_NOINTERFACE with null.
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    // Both answer the new count; Release destroys the object when it reaches 0.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

}  // namespace win
