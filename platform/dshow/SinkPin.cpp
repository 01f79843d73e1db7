// Input pins of the stand-in's filters.
#include "SinkPin.h"

#include <utility>

#include "dshow/FilterBase.h"
#include "dshow/MediaTypeEnum.h"

namespace dshow {

// Holds the receiving end of a connection and leaves the decisions to the callbacks in its spec.
// ReceiveConnection asks the accepts callback, stores peer and type under the mutex, then reports
// the type through the connected callback; Receive passes samples to the receive callback.
// Connecting and disconnecting both need a stopped filter. The spec itself is const, so it is read
// without the lock.
SinkPin::SinkPin(FilterBase* filter, SinkPinSpec spec)
    : PinBase(PinIdentity{filter->AsFilter(), PINDIR_INPUT, spec.name, spec.name}, filter->AsFilter()),
      filter_(filter),
      spec_(std::move(spec)) {}

void* SinkPin::InterfaceFor(const IID& iid) {
    if (iid == IKsPin::Iid() && !spec_.ksPin) {
        return nullptr;
    }
    return ComPart::InterfaceFor(iid);
}

HRESULT SinkPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT SinkPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr) {
        return E_POINTER;
    }
    if (filter_->State() != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    MediaType accepted;
    {
        std::lock_guard lock(mutex_);
        if (peer_) {
            return VFW_E_ALREADY_CONNECTED;
        }
        // A spec without an accepts callback refuses every type.
        if (!spec_.accepts || !spec_.accepts(*type)) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        peer_ = ComPtr<IPin>(connector);
        type_ = MediaType(*type);
        accepted = type_;
    }
    // Called outside the lock with a copy of the type, so the callback may use this or other pins;
    // the sample grabber changes its output pin's types here.
    if (spec_.connected) {
        spec_.connected(accepted);
    }
    return S_OK;
}

HRESULT SinkPin::Disconnect() {
    if (filter_->State() != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    // Declared before the lock so that it is destroyed after it: the peer's reference is released
    // with the mutex free.
    ComPtr<IPin> peer;
    std::lock_guard lock(mutex_);
    if (!peer_) {
        return S_FALSE;
    }
    peer = std::move(peer_);
    type_ = MediaType();
    return S_OK;
}

HRESULT SinkPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    return spec_.accepts && spec_.accepts(*type) ? S_OK : S_FALSE;
}

HRESULT SinkPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr) {
        return E_POINTER;
    }
    *types = MakeCom<MediaTypeEnum>(spec_.offered).Detach();
    return S_OK;
}

HRESULT SinkPin::GetAllocator(IMemAllocator** allocator) {
    if (allocator == nullptr) {
        return E_POINTER;
    }
    *allocator = nullptr;
    // This failure makes a connecting SourcePin create its own allocator.
    return VFW_E_NO_ALLOCATOR;
}

HRESULT SinkPin::NotifyAllocator(IMemAllocator*, BOOL) { return S_OK; }
HRESULT SinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT SinkPin::Receive(IMediaSample* sample) {
    // Checked before the null test, so while flushing even a null sample answers S_FALSE.
    if (Flushing()) {
        return S_FALSE;
    }
    if (sample == nullptr) {
        return E_POINTER;
    }
    return spec_.receive ? spec_.receive(sample) : S_OK;
}

HRESULT SinkPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    long done = 0;
    for (long i = 0; i < count; ++i) {
        if (FAILED(Receive(samples[i]))) {
            break;
        }
        ++done;
    }
    if (processed != nullptr) {
        *processed = done;
    }
    return S_OK;
}

HRESULT SinkPin::ReceiveCanBlock() { return S_FALSE; }

HRESULT SinkPin::KsQueryMediums(KSMULTIPLE_ITEM** mediums) { return QueryMediumsBlock(spec_.mediums, mediums); }

MediaType SinkPin::Connected() const {
    std::lock_guard lock(mutex_);
    return type_;
}

}  // namespace dshow
