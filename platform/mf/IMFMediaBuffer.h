// A block of memory with a maximum and a current length.
#pragma once

#include "mf/Guids.h"
#include "mf/MfBase.h"

namespace mf {

class IMFMediaBuffer : public IUnknown {
public:
    static constexpr IID Iid() { return detail::OwnGuid(4, 3); }

    // Any of the out parameters may be null.
    virtual HRESULT Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetCurrentLength(DWORD* length) = 0;
    // E_INVALIDARG above the maximum length.
    virtual HRESULT SetCurrentLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* length) = 0;
};

}  // namespace mf
