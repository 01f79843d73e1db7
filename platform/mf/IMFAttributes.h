// A store of values keyed by GUID: the base of media types, samples and activation objects.
#pragma once

#include "mf/Guids.h"
#include "mf/MfBase.h"

namespace mf {

class IMFAttributes : public IUnknown {
public:
    static constexpr IID Iid() { return detail::OwnGuid(4, 1); }

    // Reads answer MF_E_ATTRIBUTENOTFOUND for a missing key and MF_E_INVALIDTYPE for a value of another type.
    virtual HRESULT GetUINT32(const GUID& key, UINT32* value) = 0;
    virtual HRESULT GetUINT64(const GUID& key, UINT64* value) = 0;
    virtual HRESULT GetDouble(const GUID& key, double* value) = 0;
    virtual HRESULT GetGUID(const GUID& key, GUID* value) = 0;
    // A copy of a wide string in a task-allocator block, and its length without the terminator.
    virtual HRESULT GetAllocatedString(const GUID& key, LPWSTR* value, UINT32* length) = 0;
    virtual HRESULT GetBlobSize(const GUID& key, UINT32* size) = 0;
    // MF_E_BUFFERTOOSMALL when `bufferSize` is below the blob's size.
    virtual HRESULT GetBlob(const GUID& key, UINT8* buffer, UINT32 bufferSize, UINT32* size) = 0;
    virtual HRESULT GetUnknown(const GUID& key, const IID& iid, void** out) = 0;

    virtual HRESULT SetUINT32(const GUID& key, UINT32 value) = 0;
    virtual HRESULT SetUINT64(const GUID& key, UINT64 value) = 0;
    virtual HRESULT SetDouble(const GUID& key, double value) = 0;
    virtual HRESULT SetGUID(const GUID& key, const GUID& value) = 0;
    virtual HRESULT SetString(const GUID& key, LPCWSTR value) = 0;
    virtual HRESULT SetBlob(const GUID& key, const UINT8* data, UINT32 size) = 0;
    virtual HRESULT SetUnknown(const GUID& key, IUnknown* value) = 0;
    virtual HRESULT DeleteItem(const GUID& key) = 0;
    virtual HRESULT DeleteAllItems() = 0;

    // Items keep the order in which their keys were first set.
    virtual HRESULT GetCount(UINT32* count) = 0;
    // The key and a copy of the value (free it with PropVariantClear); E_INVALIDARG past the end.
    virtual HRESULT GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) = 0;
    // Copies every item into `destination` (its other items stay).
    virtual HRESULT CopyAllItems(IMFAttributes* destination) = 0;
};

}  // namespace mf
