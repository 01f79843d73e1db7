// The input pin of the library's capture filter (CaptureFilter.h): it accepts one expected major type (and, with a
// format block, the expected subtype; video also needs a bitmap header with a non-zero size), takes the connection an
// upstream output pin offers, follows format changes announced through QueryAccept, and hands every received sample
// to its callback on the delivering thread, unless it is flushing. It allocates nothing for the stream: GetAllocator
// answers VFW_E_NO_ALLOCATOR, so the upstream pin brings its own.
//
// Two faces on one object, with one count: IPin and IMemInputPin. Connection queries, information, direction, id and
// flushing are answered as every pin does (dshow/PinBase.h).
//
// Threads: connection calls on the graph's thread; Receive, ReceiveMultiple and QueryAccept (a format change) also
// on the upstream streaming thread. The callback must not call back into the graph's control methods.
#pragma once

#include <functional>

#include "dshow/ComObject.h"
#include "dshow/IMediaSample.h"
#include "dshow/IMemInputPin.h"
#include "dshow/IPin.h"
#include "dshow/PinBase.h"

namespace DShow {

class CaptureFilter;

// Creation record of a capture filter.
struct CapturePinInfo {
    std::function<void(dshow::IMediaSample* sample)> callback;
    dshow::GUID expectedMajorType{};
    dshow::GUID expectedSubtype{};
};

class CapturePin : public dshow::PinBase<dshow::ComObject<dshow::IPin, dshow::IMemInputPin>> {
public:
    CapturePin(CaptureFilter* filter, const CapturePinInfo& info);

    // IPin
    dshow::HRESULT Connect(dshow::IPin* receivePin, const dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT ReceiveConnection(dshow::IPin* connector, const dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT Disconnect() override;
    dshow::HRESULT QueryAccept(const dshow::AM_MEDIA_TYPE* type) override;
    dshow::HRESULT EnumMediaTypes(dshow::IEnumMediaTypes** types) override;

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
    ~CapturePin() override = default;

    const CapturePinInfo info_;
    CaptureFilter* const filter_;  // not counted: the filter holds this pin
};

}  // namespace DShow
