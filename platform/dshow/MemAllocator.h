// The standard memory allocator (class CLSID_MemoryAllocator): a pool of equal buffers with alignment and prefix,
// committed before use. GetBuffer blocks until a buffer is free; Decommit wakes every waiter (which then fails with
// VFW_E_NOT_COMMITTED) and the memory goes once every buffer is back.
//
// Threads: every method is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "dshow/ComObject.h"
#include "dshow/IMemAllocator.h"
#include "win/Clock.h"

namespace dshow {

class MediaSample;

class MemAllocator : public ComObject<IMemAllocator> {
public:
    MemAllocator();

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

    // Buffers handed out and not yet back (tests).
    size_t Outstanding() const;

protected:
    ~MemAllocator() override;

private:
    void FreeBuffersLocked();

    mutable std::mutex mutex_;
    win::TimedCondition freed_;
    ALLOCATOR_PROPERTIES properties_;
    bool propertiesSet_ = false;
    bool committed_ = false;
    std::unique_ptr<BYTE[]> memory_;
    std::vector<std::unique_ptr<MediaSample>> samples_;
    std::vector<MediaSample*> free_;
};

}  // namespace dshow
