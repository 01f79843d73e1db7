// The values behind every attribute store of the layer, and AttributesImpl<Base>, which answers Base's IMFAttributes
// calls from one of them (media types, samples, activation objects and the transforms' attributes).
//
// Threads: any thread; the values are kept under the store's lock.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mf/IMFAttributes.h"

namespace mf {

class AttributeStore {
public:
    // A value of a type that IMFAttributes cannot set (tests put one in to see it listed).
    struct Other {
        uint16_t vt;
    };
    using Value = std::variant<UINT32, UINT64, double, GUID, std::wstring, std::vector<UINT8>, ComPtr<IUnknown>, Other>;

    HRESULT Get(const GUID& key, Value* value) const;
    void Set(const GUID& key, Value value);
    HRESULT Delete(const GUID& key);
    void Clear();
    size_t Count() const;
    HRESULT ItemAt(size_t index, GUID* key, Value* value) const;
    std::vector<std::pair<GUID, Value>> Items() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<GUID, Value>> items_;
};

// Fills a PROPVARIANT with a copy of `value` (task-allocator blocks for GUIDs, strings and byte vectors).
HRESULT ToPropVariant(const AttributeStore::Value& value, PROPVARIANT* out);

template <class Base>
class AttributesImpl : public Base {
public:
    HRESULT GetUINT32(const GUID& key, UINT32* value) override { return Read(key, value); }
    HRESULT GetUINT64(const GUID& key, UINT64* value) override { return Read(key, value); }
    HRESULT GetDouble(const GUID& key, double* value) override { return Read(key, value); }
    HRESULT GetGUID(const GUID& key, GUID* value) override { return Read(key, value); }
    HRESULT GetAllocatedString(const GUID& key, LPWSTR* value, UINT32* length) override {
        std::wstring text;
        const HRESULT hr = Read(key, &text);
        if (FAILED(hr)) {
            return hr;
        }
        auto* block = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
        if (block == nullptr) {
            return E_OUTOFMEMORY;
        }
        text.copy(block, text.size());
        block[text.size()] = L'\0';
        *value = block;
        if (length != nullptr) {
            *length = static_cast<UINT32>(text.size());
        }
        return S_OK;
    }
    HRESULT GetBlobSize(const GUID& key, UINT32* size) override {
        std::vector<UINT8> blob;
        const HRESULT hr = Read(key, &blob);
        if (SUCCEEDED(hr) && size != nullptr) {
            *size = static_cast<UINT32>(blob.size());
        }
        return hr;
    }
    HRESULT GetBlob(const GUID& key, UINT8* buffer, UINT32 bufferSize, UINT32* size) override {
        std::vector<UINT8> blob;
        const HRESULT hr = Read(key, &blob);
        if (FAILED(hr)) {
            return hr;
        }
        if (blob.size() > bufferSize) {
            return MF_E_BUFFERTOOSMALL;
        }
        std::copy(blob.begin(), blob.end(), buffer);
        if (size != nullptr) {
            *size = static_cast<UINT32>(blob.size());
        }
        return S_OK;
    }
    HRESULT GetUnknown(const GUID& key, const IID& iid, void** out) override {
        ComPtr<IUnknown> object;
        const HRESULT hr = Read(key, &object);
        if (FAILED(hr)) {
            return hr;
        }
        return object->QueryInterface(iid, out);
    }

    HRESULT SetUINT32(const GUID& key, UINT32 value) override { return Write(key, value); }
    HRESULT SetUINT64(const GUID& key, UINT64 value) override { return Write(key, value); }
    HRESULT SetDouble(const GUID& key, double value) override { return Write(key, value); }
    HRESULT SetGUID(const GUID& key, const GUID& value) override { return Write(key, value); }
    HRESULT SetString(const GUID& key, LPCWSTR value) override {
        if (value == nullptr) {
            return E_POINTER;
        }
        return Write(key, std::wstring(value));
    }
    HRESULT SetBlob(const GUID& key, const UINT8* data, UINT32 size) override {
        if (data == nullptr && size > 0) {
            return E_POINTER;
        }
        return Write(key, std::vector<UINT8>(data, data + size));
    }
    HRESULT SetUnknown(const GUID& key, IUnknown* value) override { return Write(key, ComPtr<IUnknown>(value)); }
    HRESULT DeleteItem(const GUID& key) override { return store_.Delete(key); }
    HRESULT DeleteAllItems() override {
        store_.Clear();
        return S_OK;
    }
    HRESULT GetCount(UINT32* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = static_cast<UINT32>(store_.Count());
        return S_OK;
    }
    HRESULT GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) override {
        AttributeStore::Value item;
        GUID itemKey;
        const HRESULT hr = store_.ItemAt(index, &itemKey, &item);
        if (FAILED(hr)) {
            return hr;
        }
        if (key != nullptr) {
            *key = itemKey;
        }
        return value != nullptr ? ToPropVariant(item, value) : S_OK;
    }
    HRESULT CopyAllItems(IMFAttributes* destination) override;

    AttributeStore& Store() { return store_; }

protected:
    template <class T>
    HRESULT Read(const GUID& key, T* out) {
        if (out == nullptr) {
            return E_POINTER;
        }
        AttributeStore::Value value;
        const HRESULT hr = store_.Get(key, &value);
        if (FAILED(hr)) {
            return hr;
        }
        const T* typed = std::get_if<T>(&value);
        if (typed == nullptr) {
            return MF_E_INVALIDTYPE;
        }
        *out = *typed;
        return S_OK;
    }
    HRESULT Write(const GUID& key, AttributeStore::Value value) {
        store_.Set(key, std::move(value));
        return S_OK;
    }

private:
    AttributeStore store_;
};

// Copies every item of `from` into `to` through the interface, so any store takes them.
HRESULT CopyItems(AttributeStore& from, IMFAttributes* to);

template <class Base>
HRESULT AttributesImpl<Base>::CopyAllItems(IMFAttributes* destination) {
    if (destination == nullptr) {
        return E_POINTER;
    }
    return CopyItems(store_, destination);
}

namespace test {
// Puts a value of variant type `vt` (one IMFAttributes cannot set) into a store of this layer; false when
// `attributes` is not one.
bool SetOtherTypeItem(IMFAttributes* attributes, const GUID& key, uint16_t vt);
}  // namespace test

}  // namespace mf
