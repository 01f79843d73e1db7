// One buffer of the standard memory allocator (dshow/MemAllocator.h) with its data length, times, flags and an
// optional new media type. The last Release hands the buffer back to its allocator instead of destroying it.
//
// Threads: a sample is used by one thread at a time (the one that got it from the allocator, then the one it is
// delivered to); its count changes atomically.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "dshow/IMediaSample.h"
#include "dshow/MediaType.h"

namespace dshow {

class MemAllocator;

class MediaSample : public IMediaSample {
public:
    MediaSample(BYTE* buffer, long size);
    ~MediaSample() override = default;
    MediaSample(const MediaSample&) = delete;
    MediaSample& operator=(const MediaSample&) = delete;

    HRESULT QueryInterface(const IID& iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetPointer(BYTE** buffer) override;
    long GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(BOOL sync) override;
    HRESULT IsPreroll() override;
    HRESULT SetPreroll(BOOL preroll) override;
    long GetActualDataLength() override;
    HRESULT SetActualDataLength(long length) override;
    // S_OK with a task-allocator copy when the sample carries a new type; S_FALSE with null otherwise.
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(BOOL discontinuity) override;
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

private:
    friend class MemAllocator;
    // Called by the allocator when it hands the sample out: clears what the previous user set.
    void Hand(ComPtr<MemAllocator> allocator);

    BYTE* const buffer_;
    const long size_;
    std::atomic<ULONG> count_{0};
    ComPtr<MemAllocator> allocator_;  // held while the sample is out
    long actual_ = 0;
    bool hasStart_ = false;
    bool hasStop_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = 0;
    bool hasMediaTime_ = false;
    LONGLONG mediaStart_ = 0;
    LONGLONG mediaStop_ = 0;
    bool sync_ = false;
    bool preroll_ = false;
    bool discontinuity_ = false;
    std::optional<MediaType> type_;
};

}  // namespace dshow
