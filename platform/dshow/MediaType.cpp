// Owned media types and the task-allocator copies handed across the interfaces.
#include "MediaType.h"

#include <cstring>
#include <new>
#include <utility>

namespace dshow {

// Gives each media type record its own format block and its own reference on the holder, so that
// copies can be freed independently. CopyMediaTypeFields does the copying for the copying
// constructors, NewTaskCopy and CopyTo; FreeMediaTypeFields undoes it for the destructor, move
// assignment and DeleteMediaType. Blocks come from the task allocator throughout, as a copy may be
// freed by whoever receives it.
HRESULT CopyMediaTypeFields(AM_MEDIA_TYPE& destination, const AM_MEDIA_TYPE& source) {
    destination = source;
    // The plain copy brought the source's block pointer along; it is cleared before the allocation
    // can fail, so that freeing a failed copy leaves the source's block alone.
    destination.pbFormat = nullptr;
    destination.cbFormat = 0;
    if (destination.pUnk != nullptr) {
        destination.pUnk->AddRef();
    }
    if (source.cbFormat == 0 || source.pbFormat == nullptr) {
        return S_OK;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    if (block == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(block, source.pbFormat, source.cbFormat);
    destination.pbFormat = block;
    destination.cbFormat = source.cbFormat;
    return S_OK;
}

MediaType::MediaType(const AM_MEDIA_TYPE& source) { CopyMediaTypeFields(type_, source); }

MediaType::MediaType(const MediaType& other) : MediaType(other.type_) {}

// The emptied source has nothing left to free when its destructor runs.
MediaType::MediaType(MediaType&& other) noexcept : type_(std::exchange(other.type_, AM_MEDIA_TYPE{})) {}

MediaType& MediaType::operator=(const MediaType& other) {
    if (this != &other) {
        // The old fields leave in `copy` and are freed when it goes out of scope.
        MediaType copy(other);
        std::swap(type_, copy.type_);
    }
    return *this;
}

MediaType& MediaType::operator=(MediaType&& other) noexcept {
    if (this != &other) {
        FreeMediaTypeFields(type_);
        type_ = std::exchange(other.type_, AM_MEDIA_TYPE{});
    }
    return *this;
}

MediaType::~MediaType() { FreeMediaTypeFields(type_); }

bool MediaType::SetFormat(const GUID& formatType, const void* data, size_t size) {
    // The old block goes first, so `data` must not point into it, and a failed allocation leaves
    // the new format type without a block.
    CoTaskMemFree(type_.pbFormat);
    type_.pbFormat = nullptr;
    type_.cbFormat = 0;
    type_.formattype = formatType;
    if (size == 0) {
        return true;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (block == nullptr) {
        return false;
    }
    if (data != nullptr) {
        std::memcpy(block, data, size);
    } else {
        std::memset(block, 0, size);
    }
    type_.pbFormat = block;
    type_.cbFormat = static_cast<ULONG>(size);
    return true;
}

AM_MEDIA_TYPE* MediaType::NewTaskCopy() const {
    auto* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (record == nullptr) {
        return nullptr;
    }
    new (record) AM_MEDIA_TYPE;
    if (FAILED(CopyMediaTypeFields(*record, type_))) {
        // The failed copy has already taken its reference on the holder; this drops it along with
        // the record.
        DeleteMediaType(record);
        return nullptr;
    }
    return record;
}

HRESULT MediaType::CopyTo(AM_MEDIA_TYPE* destination) const {
    if (destination == nullptr) {
        return E_POINTER;
    }
    return CopyMediaTypeFields(*destination, type_);
}

void FreeMediaTypeFields(AM_MEDIA_TYPE& type) {
    CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    // Nulling the fields makes a second call on the same record harmless.
    if (IUnknown* holder = std::exchange(type.pUnk, nullptr)) {
        holder->Release();
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return;
    }
    FreeMediaTypeFields(*type);
    CoTaskMemFree(type);
}

}  // namespace dshow
