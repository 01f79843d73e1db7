// The standard memory allocator.
#include "MemAllocator.h"

#include <new>
#include <utility>

#include "dshow/MediaSample.h"

namespace dshow {

// Runs a fixed pool of sample buffers cut from one memory block. SetProperties must come before
// Commit, which builds the pool; GetBuffer then lends samples, blocking while none is free, and
// ReleaseBuffer takes them back. Decommit stops the lending at once, but the memory goes only when
// the last lent sample is home. The lists and flags are guarded by mutex_, and freed_ wakes
// waiting GetBuffer calls.
MemAllocator::MemAllocator() = default;

MemAllocator::~MemAllocator() = default;

HRESULT MemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (request == nullptr || actual == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    if (committed_) {
        return VFW_E_ALREADY_COMMITTED;
    }
    if (free_.size() != samples_.size()) {
        return VFW_E_BUFFERS_OUTSTANDING;
    }
    const LONG align = request->cbAlign;
    // A power of two shares no bit with its predecessor: 16 & 15 is 0, while 12 & 11 is 8 and is
    // refused.
    if (align <= 0 || (align & (align - 1)) != 0) {
        return VFW_E_BADALIGN;
    }
    properties_ = *request;
    properties_.cBuffers = request->cBuffers < 1 ? 1 : request->cBuffers;
    properties_.cbBuffer = request->cbBuffer < 0 ? 0 : request->cbBuffer;
    properties_.cbPrefix = request->cbPrefix < 0 ? 0 : request->cbPrefix;
    propertiesSet_ = true;
    *actual = properties_;
    return S_OK;
}

HRESULT MemAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    if (properties == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    *properties = properties_;
    return S_OK;
}

HRESULT MemAllocator::Commit() {
    std::lock_guard lock(mutex_);
    if (!propertiesSet_ || properties_.cbBuffer == 0) {
        return VFW_E_SIZENOTSET;
    }
    if (committed_) {
        return S_OK;
    }
    // Samples still exist here when the pool was decommitted and is committed again with some
    // still out. The old pool is then reused, and it still fits the properties, as SetProperties
    // refuses changes while buffers are out.
    if (samples_.empty()) {
        // Each buffer: prefix, then the aligned data. The block is over-sized by one alignment for the first one.
        const size_t align = static_cast<size_t>(properties_.cbAlign);
        // Prefix 4, size 100 and alignment 16 give a stride of 112, and three buffers take 352
        // bytes. With the block at 0x1000, data starts at 0x1010, 0x1080 and 0x10F0.
        const size_t stride =
            (static_cast<size_t>(properties_.cbPrefix + properties_.cbBuffer) + align - 1) / align * align;
        const size_t total = stride * static_cast<size_t>(properties_.cBuffers) + align;
        memory_.reset(new (std::nothrow) BYTE[total]);
        if (!memory_) {
            return E_OUTOFMEMORY;
        }
        const auto base = reinterpret_cast<uintptr_t>(memory_.get()) + static_cast<uintptr_t>(properties_.cbPrefix);
        const uintptr_t first = (base + align - 1) / align * align;
        for (LONG i = 0; i < properties_.cBuffers; ++i) {
            BYTE* data = memory_.get() + (first - reinterpret_cast<uintptr_t>(memory_.get())) + stride * i;
            samples_.push_back(std::make_unique<MediaSample>(data, properties_.cbBuffer));
            free_.push_back(samples_.back().get());
        }
    }
    committed_ = true;
    return S_OK;
}

HRESULT MemAllocator::Decommit() {
    {
        std::lock_guard lock(mutex_);
        committed_ = false;
        if (free_.size() == samples_.size()) {
            FreeBuffersLocked();
        }
    }
    freed_.NotifyAll();
    return S_OK;
}

HRESULT MemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    *sample = nullptr;
    MediaSample* taken = nullptr;
    {
        std::unique_lock lock(mutex_);
        freed_.Wait(lock, [&] { return !committed_ || !free_.empty(); });
        // Tested before taking a sample, so a call woken by Decommit fails even if a buffer is
        // free.
        if (!committed_) {
            return VFW_E_NOT_COMMITTED;
        }
        taken = free_.back();
        free_.pop_back();
    }
    taken->Hand(ComPtr<MemAllocator>(this));
    *sample = taken;
    return S_OK;
}

HRESULT MemAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    {
        std::lock_guard lock(mutex_);
        free_.push_back(static_cast<MediaSample*>(sample));
        // The last sample home after Decommit triggers the freeing that Decommit had to put off.
        if (!committed_ && free_.size() == samples_.size()) {
            FreeBuffersLocked();
        }
    }
    freed_.NotifyAll();
    return S_OK;
}

size_t MemAllocator::Outstanding() const {
    std::lock_guard lock(mutex_);
    return samples_.size() - free_.size();
}

// The caller holds mutex_ and all samples are home. The free list goes before the samples it
// points to, and the samples before the memory they point into.
void MemAllocator::FreeBuffersLocked() {
    free_.clear();
    samples_.clear();
    memory_.reset();
}

}  // namespace dshow
