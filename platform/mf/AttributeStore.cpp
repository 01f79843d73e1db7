// The attribute values of the layer's stores, their PROPVARIANT copies and PropVariantClear.
#include "mf/AttributeStore.h"

#include <cstring>

#include "mf/IMFActivate.h"
#include "mf/IMFMediaType.h"
#include "mf/IMFSample.h"

namespace mf {

// Keeps attributes as a list of key and variant pairs, and converts them to and from the forms
// callers use. Lookups are linear and keys are unique, because Set replaces an existing entry in
// place. Each method locks only for itself, so an index from Count can be stale by the time ItemAt
// runs; Items gives one consistent snapshot. ToPropVariant makes copies that own their memory, and
// PropVariantClear is the matching release.
HRESULT AttributeStore::Get(const GUID& key, Value* value) const {
    std::lock_guard lock(mutex_);
    for (const auto& [itemKey, itemValue] : items_) {
        if (itemKey == key) {
            *value = itemValue;
            return S_OK;
        }
    }
    return MF_E_ATTRIBUTENOTFOUND;
}

// Replacing in place keeps the item's index, while a new key goes to the end, so ItemAt follows
// the order of first insertion.
void AttributeStore::Set(const GUID& key, Value value) {
    std::lock_guard lock(mutex_);
    for (auto& [itemKey, itemValue] : items_) {
        if (itemKey == key) {
            itemValue = std::move(value);
            return;
        }
    }
    items_.emplace_back(key, std::move(value));
}

// Succeeds for an absent key too. Items behind a deleted one move down by one index.
HRESULT AttributeStore::Delete(const GUID& key) {
    std::lock_guard lock(mutex_);
    std::erase_if(items_, [&](const auto& item) { return item.first == key; });
    return S_OK;
}

void AttributeStore::Clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
}

size_t AttributeStore::Count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

HRESULT AttributeStore::ItemAt(size_t index, GUID* key, Value* value) const {
    std::lock_guard lock(mutex_);
    // On a bad index key and value are left untouched.
    if (index >= items_.size()) {
        return E_INVALIDARG;
    }
    *key = items_[index].first;
    *value = items_[index].second;
    return S_OK;
}

std::vector<std::pair<GUID, AttributeStore::Value>> AttributeStore::Items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

namespace {

// Allocates with CoTaskMemAlloc because PropVariantClear frees with CoTaskMemFree. The count test
// keeps memcpy away from an empty vector, whose data pointer may be null.
template <class T>
T* AllocCopy(const T* data, size_t count) {
    auto* block = static_cast<T*>(CoTaskMemAlloc(count * sizeof(T)));
    if (block != nullptr && count > 0) {
        std::memcpy(block, data, count * sizeof(T));
    }
    return block;
}

}  // namespace

// For types that allocate, vt is set only after the allocation succeeded. After E_OUTOFMEMORY the
// result is therefore still VT_EMPTY, and PropVariantClear frees nothing.
HRESULT ToPropVariant(const AttributeStore::Value& value, PROPVARIANT* out) {
    *out = PROPVARIANT{};
    if (const auto* v = std::get_if<UINT32>(&value)) {
        out->vt = VT_UI4;
        out->ulVal = *v;
    } else if (const auto* v = std::get_if<UINT64>(&value)) {
        out->vt = VT_UI8;
        out->uhVal = *v;
    } else if (const auto* v = std::get_if<double>(&value)) {
        out->vt = VT_R8;
        out->dblVal = *v;
    } else if (const auto* v = std::get_if<GUID>(&value)) {
        out->puuid = AllocCopy(v, 1);
        if (out->puuid == nullptr) {
            return E_OUTOFMEMORY;
        }
        out->vt = VT_CLSID;
    } else if (const auto* v = std::get_if<std::wstring>(&value)) {
        // One more than the length, to take the terminator along: "abc" copies 4 characters.
        out->pwszVal = AllocCopy(v->c_str(), v->size() + 1);
        if (out->pwszVal == nullptr) {
            return E_OUTOFMEMORY;
        }
        out->vt = VT_LPWSTR;
    } else if (const auto* v = std::get_if<std::vector<UINT8>>(&value)) {
        out->caub.cElems = static_cast<ULONG>(v->size());
        out->caub.pElems = AllocCopy(v->data(), v->size());
        if (out->caub.pElems == nullptr) {
            return E_OUTOFMEMORY;
        }
        out->vt = VT_VECTOR | VT_UI1;
    } else if (const auto* v = std::get_if<ComPtr<IUnknown>>(&value)) {
        // The caller's copy holds its own reference, which PropVariantClear releases.
        v->CopyTo(&out->punkVal);
        out->vt = VT_UNKNOWN;
    } else if (const auto* v = std::get_if<AttributeStore::Other>(&value)) {
        // Only the type tag is passed on; the payload stays zero from the reset at the top.
        out->vt = v->vt;  // std::get_if throughout: nothing here throws bad_variant_access
    }
    return S_OK;
}

HRESULT PropVariantClear(PROPVARIANT* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    switch (value->vt) {
        case VT_CLSID:
            CoTaskMemFree(value->puuid);
            break;
        case VT_LPWSTR:
            CoTaskMemFree(value->pwszVal);
            break;
        case VT_VECTOR | VT_UI1:
            CoTaskMemFree(value->caub.pElems);
            break;
        case VT_UNKNOWN:
            // A null pointer is possible here, for instance from an Other item tagged VT_UNKNOWN.
            if (value->punkVal != nullptr) {
                value->punkVal->Release();
            }
            break;
        // Numbers are stored inside the PROPVARIANT itself, so there is nothing to free.
        default:
            break;
    }
    *value = PROPVARIANT{};
    // The reset to empty makes a second clear of the same value do nothing.
    return S_OK;
}

// Works on a snapshot, so the source's lock is not held while the target's setters run; copying a
// store onto itself would otherwise deadlock. The first failing setter ends the copy, and items
// set before it remain in the target. An Other item matches no branch and is skipped.
HRESULT CopyItems(AttributeStore& from, IMFAttributes* to) {
    for (const auto& [key, value] : from.Items()) {
        HRESULT hr = S_OK;
        if (const auto* v = std::get_if<UINT32>(&value)) {
            hr = to->SetUINT32(key, *v);
        } else if (const auto* v = std::get_if<UINT64>(&value)) {
            hr = to->SetUINT64(key, *v);
        } else if (const auto* v = std::get_if<double>(&value)) {
            hr = to->SetDouble(key, *v);
        } else if (const auto* v = std::get_if<GUID>(&value)) {
            hr = to->SetGUID(key, *v);
        } else if (const auto* v = std::get_if<std::wstring>(&value)) {
            hr = to->SetString(key, v->c_str());
        } else if (const auto* v = std::get_if<std::vector<UINT8>>(&value)) {
            hr = to->SetBlob(key, v->data(), static_cast<UINT32>(v->size()));
        } else if (const auto* v = std::get_if<ComPtr<IUnknown>>(&value)) {
            hr = to->SetUnknown(key, v->Get());
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

namespace test {

// Each AttributesImpl instantiation is a separate class with no common base to cast to, so the
// supported ones are tried in turn. A null pointer or another implementation of IMFAttributes
// fails every cast and gives false.
bool SetOtherTypeItem(IMFAttributes* attributes, const GUID& key, uint16_t vt) {
    AttributeStore* store = nullptr;
    if (auto* type = dynamic_cast<AttributesImpl<IMFMediaType>*>(attributes)) {
        store = &type->Store();
    } else if (auto* sample = dynamic_cast<AttributesImpl<IMFSample>*>(attributes)) {
        store = &sample->Store();
    } else if (auto* plain = dynamic_cast<AttributesImpl<IMFAttributes>*>(attributes)) {
        store = &plain->Store();
    } else if (auto* activate = dynamic_cast<AttributesImpl<IMFActivate>*>(attributes)) {
        store = &activate->Store();
    }
    if (store == nullptr) {
        return false;
    }
    store->Set(key, AttributeStore::Other{vt});
    return true;
}

}  // namespace test

}  // namespace mf
