// The output pin of the library's source filter.
#include "OutputPin.h"

#include <cstring>

#include "DShowLog.h"
#include "GraphUtil.h"
#include "OutputFilter.h"
#include "SingleItemEnums.h"
#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/IMediaSample.h"
#include "dshow/IMemInputPin.h"
#include "dshow/PinAnswers.h"

namespace DShow {

using namespace dshow;

namespace {
constexpr wchar_t kVideoName[] = L"Video Output";
constexpr wchar_t kAudioName[] = L"Audio Output";
constexpr wchar_t kPinId[] = L"Output Pin";
constexpr wchar_t kReceiveFailed[] = L"test";
constexpr wchar_t kFrameTooLarge[] = L"OutputPin::SendFrame: frame of %zu bytes exceeds the sample buffer of %u bytes";
constexpr LONG kBuffers = 4;
constexpr LONG kAlign = 32;
}  // namespace

// Any major type other than video gives the pin its audio name.
OutputPin::OutputPin(OutputFilter* filter, const OutputPinInfo& info)
    : PinBase(PinIdentity{filter, PINDIR_OUTPUT, info.expectedMajorType == MEDIATYPE_Video ? kVideoName : kAudioName,
                          kPinId}),
      expectedMajorType_(info.expectedMajorType),
      expectedSubtype_(info.expectedSubtype),
      width_(info.width),
      height_(info.height),
      filter_(filter) {
    type_ = MediaType(info.mediaType);
}

// Ignores the requested type and offers the pin's own. The peer must accept that type before an
// allocator is negotiated, and allocator_ and peer_ are set only at the end, so after a failed
// attempt SendFrame still finds no peer and drops its frames.
HRESULT OutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE*) {
    if (receivePin == nullptr) {
        return E_POINTER;
    }
    if (filter_->State() == State_Running) {
        return VFW_E_NOT_STOPPED;
    }
    std::lock_guard lock(mutex_);
    if (peer_) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (FAILED(receivePin->ReceiveConnection(this, &type_.Get()))) {
        return E_FAIL;
    }
    ComPtr<IMemInputPin> input;
    if (FAILED(receivePin->QueryInterface(IMemInputPin::Iid(), input.PutVoid()))) {
        return E_FAIL;
    }
    // Disconnect decommits the allocator but keeps the pointer, so one from an earlier link can
    // still be here.
    if (allocator_) {
        allocator_->Decommit();
        allocator_ = nullptr;
    }
    ComPtr<IMemAllocator> allocator;
    HRESULT hr = input->GetAllocator(allocator.Put());
    if (hr == VFW_E_NO_ALLOCATOR) {
        hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IMemAllocator::Iid(),
                              allocator.PutVoid());
    }
    if (FAILED(hr) || !allocator) {
        return E_FAIL;
    }
    // Size of one 12-bit planar frame, computed in 64 bits: 1920x1080 gives 2073600 + 1036800 =
    // 3110400 bytes.
    const int64_t pixels = static_cast<int64_t>(width_) * height_;
    bufferSize_ = static_cast<uint32_t>(pixels + pixels / 2);
    ALLOCATOR_PROPERTIES properties;
    hr = input->GetAllocatorRequirements(&properties);
    if (hr == E_NOTIMPL) {
        properties = ALLOCATOR_PROPERTIES{kBuffers, static_cast<LONG>(bufferSize_), kAlign, 0};
    } else if (FAILED(hr)) {
        return E_FAIL;
    }
    ALLOCATOR_PROPERTIES actual;
    if (FAILED(allocator->SetProperties(&properties, &actual)) || FAILED(allocator->Commit())) {
        return E_FAIL;
    }
    input->NotifyAllocator(allocator.Get(), 0);
    allocator_ = std::move(allocator);
    peer_ = ComPtr<IPin>(receivePin);
    return S_OK;
}

HRESULT OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return S_OK; }

HRESULT OutputPin::Disconnect() {
    // Declared before the lock so that it is destroyed after the lock is released; the peer's
    // reference is thus dropped outside mutex_.
    ComPtr<IPin> released;
    std::lock_guard lock(mutex_);
    if (!peer_) {
        return S_FALSE;
    }
    if (allocator_) {
        // Decommitting also wakes a SendFrame that is waiting in GetBuffer, which then fails and
        // drops its frame.
        allocator_->Decommit();
    }
    released = std::move(peer_);
    return S_OK;
}

HRESULT OutputPin::QueryAccept(const AM_MEDIA_TYPE*) { return S_OK; }

HRESULT OutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr) {
        return E_POINTER;
    }
    *types = OutputEnumMediaTypes::Make(this);
    return *types != nullptr ? S_OK : E_OUTOFMEMORY;
}

AM_MEDIA_TYPE* OutputPin::NewTaskType() { return type_.NewTaskCopy(); }

void OutputPin::SendFrame(const uint8_t* const* planes, const size_t* sizes, int64_t start, int64_t stop) {
    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
    uint32_t bufferSize = 0;
    {
        // Takes its own references under the lock and then lets it go. GetBuffer can block, and
        // Disconnect needs mutex_ to reach the Decommit that ends such a wait.
        std::lock_guard lock(mutex_);
        if (!peer_ || !allocator_ || FAILED(peer_.As(&input))) {
            return;
        }
        allocator = allocator_;
        bufferSize = bufferSize_;
    }
    size_t total = 0;
    // For 1920x1080 the sizes 2073600, 518400, 518400, 0 add up to 3110400, exactly one buffer,
    // which passes the check below.
    for (size_t i = 0; i < kMaxPlanes && sizes[i] != 0; ++i) {
        total += sizes[i];
    }
    if (total > bufferSize) {
        logWarning(kFrameTooLarge, total, bufferSize);
        return;
    }
    REFERENCE_TIME startTime = start;
    REFERENCE_TIME stopTime = stop;
    IMediaSample* raw = nullptr;
    if (FAILED(allocator->GetBuffer(&raw, &startTime, &stopTime, 0)) || raw == nullptr) {
        return;
    }
    // Takes over the reference GetBuffer handed out, so every return from here on gives the buffer
    // back to the allocator.
    auto sample = ComPtr<IMediaSample>::Adopt(raw);
    if (FAILED(sample->SetActualDataLength(static_cast<long>(bufferSize))) || FAILED(sample->SetDiscontinuity(0)) ||
        FAILED(sample->SetMediaTime(&startTime, &stopTime)) || FAILED(sample->SetPreroll(0)) ||
        FAILED(sample->SetTime(&startTime, &stopTime))) {
        return;
    }
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer))) {
        return;
    }
    // Planes are packed back to back in the order given, with no row padding added or removed, so
    // the caller must supply them already in the layout of the pin's type.
    for (size_t i = 0; i < kMaxPlanes && sizes[i] != 0; ++i) {
        std::memcpy(buffer, planes[i], sizes[i]);
        buffer += sizes[i];
    }
    const HRESULT hr = input->Receive(sample.Get());
    // A refused sample is only logged; the caller gets no sign of it.
    if (FAILED(hr)) {
        logInfoHR(kReceiveFailed, hr);
    }
}

}  // namespace DShow
