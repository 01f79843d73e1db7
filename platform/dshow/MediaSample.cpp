// Samples of the standard memory allocator.
#include "MediaSample.h"

#include <utility>

#include "dshow/MemAllocator.h"

namespace dshow {

// Keeps the state of one pooled buffer while it travels from the allocator to its user and back.
// Hand starts a trip with a count of one and blank metadata, the setters and getters work on that
// metadata, and the Release that reaches zero returns the sample to the pool. The buffer memory
// belongs to the allocator; the sample only points into it.
MediaSample::MediaSample(BYTE* buffer, long size) : buffer_(buffer), size_(size) {}

HRESULT MediaSample::QueryInterface(const IID& iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // Both ids get the same IMediaSample pointer; a refused id nulls the output and leaves the
    // count alone.
    if (iid != IUnknown::Iid() && iid != IMediaSample::Iid()) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<IMediaSample*>(this);
    return S_OK;
}

ULONG MediaSample::AddRef() { return count_.fetch_add(1) + 1; }

ULONG MediaSample::Release() {
    const ULONG left = count_.fetch_sub(1) - 1;
    if (left != 0) {
        return left;
    }
    // Back to the pool. The allocator reference goes last: dropping it may destroy the allocator and this sample.
    MemAllocator* allocator = allocator_.Detach();
    // After this call another thread may hold the sample, or a decommitted allocator may have
    // destroyed it, so no member is touched from here on and the allocator is reached through the
    // local pointer.
    allocator->ReleaseBuffer(this);
    allocator->Release();
    return 0;
}

void MediaSample::Hand(ComPtr<MemAllocator> allocator) {
    allocator_ = std::move(allocator);
    // This single reference passes to the caller of GetBuffer.
    count_.store(1);
    actual_ = 0;
    // Clearing the flags is enough: the getters check them before they read the stored times.
    hasStart_ = hasStop_ = hasMediaTime_ = false;
    sync_ = preroll_ = discontinuity_ = false;
    type_.reset();
}

HRESULT MediaSample::GetPointer(BYTE** buffer) {
    if (buffer == nullptr) {
        return E_POINTER;
    }
    *buffer = buffer_;
    return S_OK;
}

long MediaSample::GetSize() { return size_; }

HRESULT MediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    if (start == nullptr || stop == nullptr) {
        return E_POINTER;
    }
    if (!hasStart_) {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    *start = start_;
    // A start of 500 without a stop yields a stop of 501 and the success code VFW_S_NO_STOP_TIME.
    if (!hasStop_) {
        *stop = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *stop = stop_;
    return S_OK;
}

HRESULT MediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    // The pointers act as switches: a null start clears both times, and a stop without a start is
    // dropped.
    hasStart_ = start != nullptr;
    hasStop_ = hasStart_ && stop != nullptr;
    start_ = hasStart_ ? *start : 0;
    stop_ = hasStop_ ? *stop : 0;
    return S_OK;
}

HRESULT MediaSample::IsSyncPoint() { return sync_ ? S_OK : S_FALSE; }

HRESULT MediaSample::SetSyncPoint(BOOL sync) {
    sync_ = sync != 0;
    return S_OK;
}

HRESULT MediaSample::IsPreroll() { return preroll_ ? S_OK : S_FALSE; }

HRESULT MediaSample::SetPreroll(BOOL preroll) {
    preroll_ = preroll != 0;
    return S_OK;
}

long MediaSample::GetActualDataLength() { return actual_; }

HRESULT MediaSample::SetActualDataLength(long length) {
    // The length may equal the capacity; a rejected value leaves the old length in place.
    if (length < 0 || length > size_) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    actual_ = length;
    return S_OK;
}

HRESULT MediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    *type = nullptr;
    if (!type_) {
        return S_FALSE;
    }
    *type = type_->NewTaskCopy();
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT MediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        type_.reset();
        return S_OK;
    }
    type_.emplace(*type);
    return S_OK;
}

HRESULT MediaSample::IsDiscontinuity() { return discontinuity_ ? S_OK : S_FALSE; }

HRESULT MediaSample::SetDiscontinuity(BOOL discontinuity) {
    discontinuity_ = discontinuity != 0;
    return S_OK;
}

HRESULT MediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
    if (start == nullptr || stop == nullptr) {
        return E_POINTER;
    }
    if (!hasMediaTime_) {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    *start = mediaStart_;
    *stop = mediaStop_;
    return S_OK;
}

HRESULT MediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
    // Media times are set as a pair; one null pointer clears both.
    hasMediaTime_ = start != nullptr && stop != nullptr;
    mediaStart_ = hasMediaTime_ ? *start : 0;
    mediaStop_ = hasMediaTime_ ? *stop : 0;
    return S_OK;
}

}  // namespace dshow
