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
constexpr wchar_t kVideoName[] = L"Video Capture";
constexpr wchar_t kAudioName[] = L"Audio Capture";
constexpr wchar_t kPinId[] = L"Capture Pin";
}  // namespace

CapturePin::CapturePin(CaptureFilter* filter, const CapturePinInfo& info) : info_(info), filter_(filter) {
    type_.majortype = info.expectedMajorType;
}

CapturePin::~CapturePin() { FreeMediaType(type_); }

HRESULT CapturePin::QueryInterface(const IID& iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (iid == IUnknown::Iid() || iid == IPin::Iid()) {
        *out = static_cast<IPin*>(this);
    } else if (iid == IMemInputPin::Iid()) {
        *out = static_cast<IMemInputPin*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CapturePin::AddRef() { return count_.fetch_add(1) + 1; }

ULONG CapturePin::Release() {
    const ULONG left = count_.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

bool CapturePin::IsValidMediaType(const AM_MEDIA_TYPE& type) const {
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
    return header != nullptr && header->biWidth != 0 && header->biHeight != 0;
}

HRESULT CapturePin::Connect(IPin*, const AM_MEDIA_TYPE* type) {
    if (filter_->State() == State_Running) {
        return VFW_E_NOT_STOPPED;
    }
    {
        std::lock_guard lock(mutex_);
        if (connected_) {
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
        if (connected_) {
            return VFW_E_ALREADY_CONNECTED;
        }
    }
    if (QueryAccept(type) != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    std::lock_guard lock(mutex_);
    connected_ = ComPtr<IPin>(connector);
    FreeMediaType(type_);
    CopyMediaType(&type_, type);
    return S_OK;
}

HRESULT CapturePin::Disconnect() {
    ComPtr<IPin> released;
    std::lock_guard lock(mutex_);
    if (!connected_) {
        return S_FALSE;
    }
    released = std::move(connected_);
    return S_OK;
}

HRESULT CapturePin::ConnectedTo(IPin** pin) {
    std::lock_guard lock(mutex_);
    return AnswerConnectedTo(connected_, pin);
}

HRESULT CapturePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    std::lock_guard lock(mutex_);
    return AnswerConnectionMediaType(static_cast<bool>(connected_), type_, type);
}

HRESULT CapturePin::QueryPinInfo(PIN_INFO* info) {
    return AnswerPinInfo(filter_, PINDIR_INPUT, info_.expectedMajorType == MEDIATYPE_Video ? kVideoName : kAudioName,
                         info);
}

HRESULT CapturePin::QueryDirection(PIN_DIRECTION* direction) { return AnswerDirection(PINDIR_INPUT, direction); }

HRESULT CapturePin::QueryId(LPWSTR* id) { return AnswerId(kPinId, id); }

HRESULT CapturePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (type->majortype != info_.expectedMajorType || !IsValidMediaType(*type)) {
        return S_FALSE;
    }
    std::lock_guard lock(mutex_);
    if (connected_) {
        FreeMediaType(type_);
        CopyMediaType(&type_, type);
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
    auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (copy == nullptr) {
        return nullptr;
    }
    *copy = AM_MEDIA_TYPE{};
    std::lock_guard lock(mutex_);
    if (FAILED(CopyMediaType(copy, &type_))) {
        DeleteMediaType(copy);
        return nullptr;
    }
    return copy;
}

HRESULT CapturePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT CapturePin::EndOfStream() { return S_OK; }

HRESULT CapturePin::BeginFlush() {
    flushing_.store(true);
    return S_OK;
}

HRESULT CapturePin::EndFlush() {
    flushing_.store(false);
    return S_OK;
}

HRESULT CapturePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT CapturePin::GetAllocator(IMemAllocator** allocator) {
    if (allocator != nullptr) {
        *allocator = nullptr;
    }
    return VFW_E_NO_ALLOCATOR;
}

HRESULT CapturePin::NotifyAllocator(IMemAllocator*, BOOL) { return S_OK; }
HRESULT CapturePin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CapturePin::Receive(IMediaSample* sample) {
    if (flushing_.load()) {
        return S_FALSE;
    }
    if (sample == nullptr) {
        return S_OK;
    }
    info_.callback(sample);
    return S_OK;
}

HRESULT CapturePin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    if (flushing_.load()) {
        return S_FALSE;
    }
    for (long i = 0; i < count; ++i) {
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
