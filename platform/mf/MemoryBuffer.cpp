// A memory buffer: zeroed bytes of a fixed maximum length.
#include "mf/MemoryBuffer.h"

namespace mf {

// Holds one zero-filled block of fixed capacity and an atomic current length that starts at 0.
// Lock gives out the block's own address, not a copy.
MemoryBuffer::MemoryBuffer(DWORD maxLength)
    : data_(new BYTE[maxLength == 0 ? 1 : maxLength]()), maxLength_(maxLength) {}

HRESULT MemoryBuffer::Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) {
    if (data == nullptr) {
        return E_POINTER;
    }
    *data = data_.get();
    if (maxLength != nullptr) {
        *maxLength = maxLength_;
    }
    if (currentLength != nullptr) {
        *currentLength = currentLength_.load();
    }
    return S_OK;
}

HRESULT MemoryBuffer::Unlock() { return S_OK; }

HRESULT MemoryBuffer::GetCurrentLength(DWORD* length) {
    if (length == nullptr) {
        return E_POINTER;
    }
    *length = currentLength_.load();
    return S_OK;
}

HRESULT MemoryBuffer::SetCurrentLength(DWORD length) {
    // A length equal to the capacity passes; a larger one leaves the stored length unchanged.
    // Writing through the locked pointer does not move this length, so a writer sets it here.
    if (length > maxLength_) {
        return E_INVALIDARG;
    }
    currentLength_.store(length);
    return S_OK;
}

HRESULT MemoryBuffer::GetMaxLength(DWORD* length) {
    if (length == nullptr) {
        return E_POINTER;
    }
    *length = maxLength_;
    return S_OK;
}

}  // namespace mf
