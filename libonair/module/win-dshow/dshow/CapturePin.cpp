// The input pin of the library's capture filter.
#include "CapturePin.h"

#include <cstring>

#include "Capabilities.h"
#include "CaptureFilter.h"
#include "GraphUtil.h"
#include "SingleItemEnums.h"
#include "dshow/Guids.h"
#include "dshow/PinAnswers.h"

namespace DShow {

using namespace dshow;

namespace {
// Runs an input pin in two stages: ReceiveConnection checks an upstream offer and stores peer_ and
// type_, then Receive and ReceiveMultiple pass samples straight to info_.callback.
// IsValidMediaType is the format test shared by Connect, ReceiveConnection and QueryAccept. mutex_
// guards peer_ and type_, since QueryAccept can replace the type on a streaming thread while
// NewTaskType copies it. Samples pass without that lock, held back only while Flushing() is true.
constexpr wchar_t kVideoName[] = L"Video Capture";
constexpr wchar_t kAudioName[] = L"Audio Capture";
constexpr wchar_t kPinId[] = L"Capture Pin";
}  // namespace

CapturePin::CapturePin(CaptureFilter* filter, const CapturePinInfo& info)
    : PinBase(PinIdentity{filter, PINDIR_INPUT, info.expectedMajorType == MEDIATYPE_Video ? kVideoName : kAudioName,
                          kPinId}),
      info_(info),
      filter_(filter) {
    // Gives the media-type enumerator the right major type to show before any connection;
    // ReceiveConnection later replaces the whole type.
    type_.Mutable().majortype = info.expectedMajorType;
}

bool CapturePin::IsValidMediaType(const AM_MEDIA_TYPE& type) const {
    // A type without a format block passes before its GUIDs are compared, so callers must check
    // the major type themselves.
    if (type.pbFormat == nullptr || type.cbFormat == 0) {
        return true;
    }
    if (type.subtype != info_.expectedSubtype || type.majortype != info_.expectedMajorType) {
        return false;
    }
    if (info_.expectedMajorType != MEDIATYPE_Video) {
        return true;
    }
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
    // A negative biHeight means a top-down picture and passes; only zero is refused.
    return header != nullptr && header->biWidth != 0 && header->biHeight != 0;
}

// Stores nothing: it only answers whether the proposed type would do, and peer_ is set by
// ReceiveConnection alone.
HRESULT CapturePin::Connect(IPin*, const AM_MEDIA_TYPE* type) {
    if (filter_->State() == State_Running) {
        return VFW_E_NOT_STOPPED;
    }
    {
        std::lock_guard lock(mutex_);
        if (peer_) {
            return VFW_E_ALREADY_CONNECTED;
        }
    }
    if (type == nullptr) {
        return S_OK;
    }
    if (type->majortype != GUID_NULL && type->majortype != info_.expectedMajorType) {
        return S_FALSE;
    }
    if (type->majortype == info_.expectedMajorType && !IsValidMediaType(*type)) {
        return S_FALSE;
    }
    return S_OK;
}

HRESULT CapturePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (filter_->State() != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    if (connector == nullptr || type == nullptr) {
        return E_POINTER;
    }
    {
        std::lock_guard lock(mutex_);
        if (peer_) {
            return VFW_E_ALREADY_CONNECTED;
        }
    }
    // Called before the lock is taken, because QueryAccept locks mutex_ itself. The test is
    // against S_OK because a refusal is S_FALSE, which SUCCEEDED would let through.
    if (QueryAccept(type) != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    std::lock_guard lock(mutex_);
    peer_ = ComPtr<IPin>(connector);
    type_ = MediaType(*type);
    return S_OK;
}

HRESULT CapturePin::Disconnect() {
    // Declared before the lock and so destroyed after it: the peer is released with mutex_ already
    // free.
    ComPtr<IPin> released;
    std::lock_guard lock(mutex_);
    if (!peer_) {
        return S_FALSE;
    }
    released = std::move(peer_);
    return S_OK;
}

HRESULT CapturePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (type->majortype != info_.expectedMajorType || !IsValidMediaType(*type)) {
        return S_FALSE;
    }
    std::lock_guard lock(mutex_);
    // Without a peer the call is only a question and type_ stays; with one, accepting the type is
    // the format change.
    if (peer_) {
        type_ = MediaType(*type);
    }
    return S_OK;
}

HRESULT CapturePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr) {
        return E_POINTER;
    }
    *types = CaptureEnumMediaTypes::Make(this);
    return *types != nullptr ? S_OK : E_OUTOFMEMORY;
}

AM_MEDIA_TYPE* CapturePin::NewTaskType() {
    std::lock_guard lock(mutex_);
    return type_.NewTaskCopy();
}

HRESULT CapturePin::GetAllocator(IMemAllocator** allocator) {
    if (allocator != nullptr) {
        *allocator = nullptr;
    }
    return VFW_E_NO_ALLOCATOR;
}

HRESULT CapturePin::NotifyAllocator(IMemAllocator*, BOOL) { return S_OK; }
HRESULT CapturePin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CapturePin::Receive(IMediaSample* sample) {
    if (Flushing()) {
        return S_FALSE;
    }
    if (sample == nullptr) {
        return S_OK;
    }
    info_.callback(sample);
    return S_OK;
}

HRESULT CapturePin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    if (Flushing()) {
        return S_FALSE;
    }
    for (long i = 0; i < count; ++i) {
        // Null entries are skipped but still counted: three samples with a null in the middle give
        // two callbacks and a processed value of 3.
        if (samples[i] != nullptr) {
            info_.callback(samples[i]);
        }
    }
    if (processed != nullptr) {
        *processed = count;
    }
    return S_OK;
}

HRESULT CapturePin::ReceiveCanBlock() { return S_FALSE; }

}  // namespace DShow
