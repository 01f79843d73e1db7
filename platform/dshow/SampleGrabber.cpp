// The sample grabber filter.
#include "SampleGrabber.h"

#include <cstring>

#include "dshow/Guids.h"
#include "dshow/IMediaSample.h"
#include "dshow/SinkPin.h"
#include "dshow/SourcePin.h"

namespace dshow {

namespace {
// Builds a filter that watches the samples passing between its two pins. The constructor wires the
// input pin's callbacks back into the filter: Accepts judges a proposed type, a made connection
// hands its type to the output pin, and OnSample copies the sample while buffering is on, then
// forwards it. The mutex guards the wanted type, the buffering flag and the last copy, because
// samples and callers may arrive on different threads.
constexpr wchar_t kInputPin[] = L"Input";
constexpr wchar_t kOutputPin[] = L"Output";
}  // namespace

SampleGrabber::SampleGrabber() : FilterBase(CLSID_SampleGrabber, {}) {
    SinkPinSpec input;
    input.name = kInputPin;
    input.accepts = [this](const AM_MEDIA_TYPE& type) { return Accepts(type); };
    // output_ is set only at the end of this constructor; the callback may still use it because it
    // runs when a connection is made, not here.
    input.connected = [this](const MediaType& type) { output_->SetTypes({type}); };
    input.receive = [this](IMediaSample* sample) { return OnSample(sample); };
    input_ = AddPin(std::make_unique<SinkPin>(this, std::move(input)));
    SourcePinSpec output;
    output.name = kOutputPin;
    // With a null producer this pin starts no streaming thread; its samples come through Forward.
    output_ = AddPin(std::make_unique<SourcePin>(this, std::move(output), nullptr, nullptr));
}

void* SampleGrabber::ExtraInterface(const IID& iid) {
    return iid == ISampleGrabber::Iid() ? static_cast<ISampleGrabber*>(this) : nullptr;
}

bool SampleGrabber::Accepts(const AM_MEDIA_TYPE& type) {
    std::lock_guard lock(mutex_);
    if (!wanted_) {
        return true;
    }
    const AM_MEDIA_TYPE& wanted = wanted_->Get();
    return type.majortype == wanted.majortype && (wanted.subtype == GUID_NULL || type.subtype == wanted.subtype) &&
           (wanted.formattype == GUID_NULL || type.formattype == wanted.formattype);
}

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    wanted_.emplace(*type);
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    const MediaType connected = input_->Connected();
    if (connected.Empty()) {
        return VFW_E_NOT_CONNECTED;
    }
    return connected.CopyTo(type);
}

HRESULT SampleGrabber::SetBufferSamples(BOOL buffer) {
    std::lock_guard lock(mutex_);
    buffering_ = buffer != 0;
    return S_OK;
}

// A null buffer asks for the length alone, so a caller can size its memory and call again. Lengths
// are in bytes, although the pointer is to long.
HRESULT SampleGrabber::GetCurrentBuffer(long* size, long* buffer) {
    if (size == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    if (!last_) {
        return VFW_E_WRONG_STATE;
    }
    const long length = static_cast<long>(last_->size());
    if (buffer == nullptr) {
        *size = length;
        return S_OK;
    }
    if (*size < length) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(buffer, last_->data(), last_->size());
    *size = length;
    return S_OK;
}

HRESULT SampleGrabber::OnSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (SUCCEEDED(sample->GetPointer(&data)) && length > 0) {
        std::lock_guard lock(mutex_);
        if (buffering_) {
            last_.emplace(data, data + length);
        }
    }
    // Forwarded after the lock is released, so a slow receiver does not hold up GetCurrentBuffer.
    output_->Forward(sample);
    return S_OK;
}

}  // namespace dshow
