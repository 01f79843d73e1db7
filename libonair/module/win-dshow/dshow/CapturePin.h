// The input pin of the library's capture filter (CaptureFilter.h): it accepts one expected major type (and, with a
// format block, the expected subtype; video also needs a bitmap header with a non-zero size), takes the connection an
// upstream output pin offers, follows format changes announced through QueryAccept, and hands every received sample
// to its callback on the delivering thread, unless it is flushing. It allocates nothing for the stream: GetAllocator
// answers VFW_E_NO_ALLOCATOR, so the upstream pin brings its own.
//
// Two faces on one object, with one count: IPin and IMemInputPin.
//
// Threads: connection calls on the graph's thread; Receive, ReceiveMultiple and QueryAccept (a format change) also
// on the upstream streaming thread. The callback must not call back into the graph's control methods.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "dshow/IMediaSample.h"
#include "dshow/IMemInputPin.h"
#include "dshow/IPin.h"

namespace DShow {

class CaptureFilter;

// Creation record of a capture filter.
struct CapturePinInfo {
    std::function<void(dshow::IMediaSample* sample)> callback;
    dshow::GUID expectedMajorType{};
    dshow::GUID expectedSubtype{};
};

class CapturePin : public dshow::IPin, public dshow::IMemInputPin {
public:
    CapturePin(CaptureFilter* filter, const CapturePinInfo& info);
    CapturePin(const CapturePin&) = delete;
    CapturePin& operator=(const CapturePin&) = delete;

    dshow::HRESULT QueryInterface(const dshow::IID& iid, void** out) override;
    dshow::ULONG AddRef() override;
    dshow::ULONG Release() override;

    // IPin
    dshow::HRESULT Connect(dshow::IPin* receivePin, const dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT ReceiveConnection(dshow::IPin* connector, const dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT Disconnect() override;
    dshow::HRESULT ConnectedTo(dshow::IPin** pin) override;
    dshow::HRESULT ConnectionMediaType(dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT QueryPinInfo(dshow::PIN_INFO* info) override;
    dshow::HRESULT QueryDirection(dshow::PIN_DIRECTION* direction) override;
    dshow::HRESULT QueryId(dshow::LPWSTR* id) override;
    dshow::HRESULT QueryAccept(const dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT EnumMediaTypes(dshow::IEnumMediaTypes** types) override;
    dshow::HRESULT QueryInternalConnections(dshow::IPin** pins, dshow::ULONG* count) override;
    dshow::HRESULT EndOfStream() override;
    dshow::HRESULT BeginFlush() override;
    dshow::HRESULT EndFlush() override;
    dshow::HRESULT NewSegment(dshow::REFERENCE_TIME start, dshow::REFERENCE_TIME stop, double rate) override;

    // IMemInputPin
    dshow::HRESULT GetAllocator(dshow::IMemAllocator** allocator) override;
    dshow::HRESULT NotifyAllocator(dshow::IMemAllocator* allocator, dshow::BOOL readOnly) override;
    dshow::HRESULT GetAllocatorRequirements(dshow::ALLOCATOR_PROPERTIES* properties) override;
    dshow::HRESULT Receive(dshow::IMediaSample* sample) override;
    dshow::HRESULT ReceiveMultiple(dshow::IMediaSample** samples, long count, long* processed) override;
    dshow::HRESULT ReceiveCanBlock() override;

    // Whether the type is one this pin takes (see the header's first paragraph).
    bool IsValidMediaType(const dshow::AM_MEDIA_TYPE& type) const;
    // A task-allocator copy of the connected type (the media-type enumerator's item); null when memory runs out.
    dshow::AM_MEDIA_TYPE* NewTaskType();

private:
    ~CapturePin();

    std::atomic<dshow::ULONG> count_{0};
    const CapturePinInfo info_;
    CaptureFilter* const filter_;  // not counted: the filter holds this pin
    std::atomic<bool> flushing_{false};
    mutable std::mutex mutex_;  // the connection, also changed by a format change on the streaming thread
    dshow::ComPtr<dshow::IPin> connected_;
    dshow::AM_MEDIA_TYPE type_;
};

}  // namespace DShow
