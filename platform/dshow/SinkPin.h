// An input pin of the stand-in's filters (converter and renderer inputs, a device's analog input): it accepts the
// types its filter admits, takes connections while its filter is stopped, asks for no allocator of its own and
// hands each received sample to its filter on the delivering thread. A pin with mediums answers IKsPin.
//
// Threads: connection on the graph's thread; Receive on the upstream streaming thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/ComObject.h"
#include "dshow/IKsPin.h"
#include "dshow/IMemInputPin.h"
#include "dshow/IPin.h"
#include "dshow/MediaType.h"
#include "dshow/PinBase.h"

namespace dshow {

class FilterBase;

struct SinkPinSpec {
    std::wstring name;
    std::function<bool(const AM_MEDIA_TYPE&)> accepts;
    // Called once a connection is made, with its type.
    std::function<void(const MediaType&)> connected;
    // Called for each sample (not while flushing); answers Receive's result.
    std::function<HRESULT(IMediaSample*)> receive;
    bool ksPin = false;
    std::vector<REGPINMEDIUM> mediums;
    std::vector<MediaType> offered;  // what EnumMediaTypes lists
};

class SinkPin : public PinBase<ComPart<IPin, IMemInputPin, IKsPin>> {
public:
    SinkPin(FilterBase* filter, SinkPinSpec spec);
    ~SinkPin() override = default;

    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;

    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    HRESULT ReceiveCanBlock() override;

    HRESULT KsQueryMediums(KSMULTIPLE_ITEM** mediums) override;

    MediaType Connected() const;

protected:
    void* InterfaceFor(const IID& iid) override;

private:
    FilterBase* const filter_;
    const SinkPinSpec spec_;
};

}  // namespace dshow
