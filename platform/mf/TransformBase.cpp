// The shared working of the layer's encoder transforms: types, messages, the output queue, events and test controls.
#include "mf/TransformBase.h"

#include <cstring>

#include "mf/MediaEvent.h"
#include "mf/MediaType.h"
#include "mf/MfApi.h"

namespace mf {

namespace {

// Drives an encoder through its stream: types are set, ProcessInput passes samples to Encode, and
// the results wait in outputs_ until ProcessOutput hands out the oldest. A synchronous transform
// limits input by the length of that queue; an asynchronous one takes one input per granted
// request and announces requests and outputs as events. mutex_ guards the stream state and
// eventMutex_ the events; where both are held, mutex_ is taken first. Scripted results let a test
// decide what a coming call answers in place of its normal work.
constexpr size_t kSyncOutputLimit = 2;

}  // namespace

TransformBase::TransformBase(bool async, DWORD streamFlags)
    : async_(async), streamFlags_(streamFlags), attributes_(win::MakeCom<Attributes>()) {
    if (async_) {
        attributes_->SetUINT32(MF_TRANSFORM_ASYNC, 1);
    }
}

void* TransformBase::InterfaceFor(const IID& iid) {
    // A synchronous transform denies the event interface even though the class implements it,
    // since only the asynchronous paths queue events.
    if (iid == IMFMediaEventGenerator::Iid() && !async_) {
        return nullptr;
    }
    return ComObject::InterfaceFor(iid);
}

HRESULT TransformBase::Usable(DWORD stream) const {
    // The stream number is checked first, so a wrong stream gets its own error even while the
    // transform is locked.
    if (stream != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    return Locked() ? MF_E_TRANSFORM_ASYNC_LOCKED : S_OK;
}

bool TransformBase::unlocked() const {
    UINT32 unlock = 0;
    // The value is read afresh on each call, so setting it on the store that GetAttributes hands
    // out takes effect at once. A missing key or one of another type counts as not unlocked.
    return SUCCEEDED(attributes_->GetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, &unlock)) && unlock != 0;
}

bool TransformBase::TakeScripted(Call call, HRESULT* result) {
    // Expects mutex_ to be held. An entry serves one call and is then gone; a scripted S_OK also
    // makes the caller return early without doing its work.
    const auto it = script_.find(call);
    if (it == script_.end()) {
        return false;
    }
    *result = it->second;
    script_.erase(it);
    return true;
}

void TransformBase::QueueEvent(MediaEventType type) {
    {
        std::lock_guard lock(eventMutex_);
        events_.push_back(type);
    }
    // Notifying after the inner scope has released eventMutex_ lets the woken thread take it
    // without waiting for this one.
    eventCv_.NotifyAll();
}

HRESULT TransformBase::GetAttributes(IMFAttributes** attributes) {
    if (attributes == nullptr) {
        return E_POINTER;
    }
    attributes_.CopyTo(attributes);
    return S_OK;
}

HRESULT TransformBase::GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT usable = Usable(stream); FAILED(usable)) {
        return usable;
    }
    std::lock_guard lock(mutex_);
    info->dwFlags = streamFlags_;
    info->cbSize = OutputBufferSize();
    info->cbAlignment = 0;
    return S_OK;
}

HRESULT TransformBase::GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT usable = Usable(stream); FAILED(usable)) {
        return usable;
    }
    std::lock_guard lock(mutex_);
    // Only one type is on offer, the current output type at index 0, so nothing is listed before
    // SetOutputType succeeds.
    if (index > 0 || !outputType_) {
        return MF_E_NO_MORE_TYPES;
    }
    ComPtr<IMFMediaType> available;
    MFCreateMediaType(available.Put());
    outputType_->CopyAllItems(available.Get());
    // The new bitrate goes into the copy alone, and only once ProcessOutput has announced the
    // change; the transform's own type keeps the old rate until the caller sets a new one.
    if (streamChanging_ && streamChangeBitrate_) {
        available->SetUINT32(MF_MT_AVG_BITRATE, *streamChangeBitrate_);
    }
    available.CopyTo(type);
    return S_OK;
}

HRESULT TransformBase::GetOutputCurrentType(DWORD stream, IMFMediaType** type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT usable = Usable(stream); FAILED(usable)) {
        return usable;
    }
    std::lock_guard lock(mutex_);
    if (!outputType_) {
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    outputType_.CopyTo(type);
    return S_OK;
}

HRESULT TransformBase::SetInputType(DWORD stream, IMFMediaType* type, DWORD) {
    if (const HRESULT usable = Usable(stream); FAILED(usable)) {
        return usable;
    }
    std::lock_guard lock(mutex_);
    HRESULT hr = S_OK;
    if (TakeScripted(Call::SetInputType, &hr)) {
        return hr;
    }
    if (type == nullptr) {
        inputType_ = nullptr;
        return S_OK;
    }
    hr = CheckInputType(type);
    if (FAILED(hr)) {
        return hr;
    }
    // The caller's object itself is kept, unlike the output type, which is copied. A rejected type
    // returns above and leaves the earlier one in place.
    inputType_ = ComPtr<IMFMediaType>(type);
    return S_OK;
}

HRESULT TransformBase::SetOutputType(DWORD stream, IMFMediaType* type, DWORD) {
    if (const HRESULT usable = Usable(stream); FAILED(usable)) {
        return usable;
    }
    std::lock_guard lock(mutex_);
    // Counted ahead of the script and the type check, so scripted failures, rejected types and
    // null types are included.
    ++setOutputTypeCalls_;
    HRESULT hr = S_OK;
    if (TakeScripted(Call::SetOutputType, &hr)) {
        return hr;
    }
    if (type == nullptr) {
        outputType_ = nullptr;
        return S_OK;
    }
    hr = CheckOutputType(type);
    if (FAILED(hr)) {
        return hr;
    }
    // A copy: the transform adds what it learns (the sequence header) to its own type.
    ComPtr<IMFMediaType> own;
    MFCreateMediaType(own.Put());
    type->CopyAllItems(own.Get());
    outputType_ = own;
    OnOutputTypeSet();
    // Setting a type completes a pending change. Clearing the bitrate matters too, or the next
    // ProcessOutput would announce the same change again.
    if (streamChanging_) {
        streamChanging_ = false;
        streamChangeBitrate_.reset();
        if (async_ && !outputs_.empty()) {
            QueueEvent(METransformHaveOutput);  // the output held back by the change is ready again
        }
    }
    return S_OK;
}

HRESULT TransformBase::GetOutputStatus(DWORD* flags) {
    if (flags == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT usable = Usable(0); FAILED(usable)) {
        return usable;
    }
    std::lock_guard lock(mutex_);
    HRESULT hr = S_OK;
    if (TakeScripted(Call::GetOutputStatus, &hr)) {
        return hr;
    }
    *flags = outputs_.empty() ? 0 : MFT_OUTPUT_STATUS_SAMPLE_READY;
    return S_OK;
}

HRESULT TransformBase::ProcessMessage(MFT_MESSAGE_TYPE message, uintptr_t) {
    if (const HRESULT usable = Usable(0); FAILED(usable)) {
        return usable;
    }
    std::lock_guard lock(mutex_);
    // Recorded before the script is consulted, so a message that is made to fail still appears in
    // Messages().
    messages_.push_back(message);
    HRESULT hr = S_OK;
    if (TakeScripted(Call::ProcessMessage, &hr)) {
        return hr;
    }
    switch (message) {
        case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
            if (!inputType_ || !outputType_) {
                return MF_E_TRANSFORM_TYPE_NOT_SET;
            }
            // A repeated begin does not start the codec twice, while a failed start leaves
            // started_ false so that a later call can try again.
            if (!started_) {
                hr = StartCodec();
                started_ = SUCCEEDED(hr);
            }
            return hr;
        case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
            // This grants the first input request; without it or GrantInputRequest, an
            // asynchronous ProcessInput answers MF_E_NOTACCEPTING.
            if (async_) {
                ++inputRequests_;
                QueueEvent(METransformNeedInput);
            }
            return S_OK;
        default:
            return S_OK;
    }
}

HRESULT TransformBase::ProcessInput(DWORD stream, IMFSample* sample, DWORD) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT usable = Usable(stream); FAILED(usable)) {
        return usable;
    }
    std::lock_guard lock(mutex_);
    HRESULT hr = S_OK;
    if (TakeScripted(Call::ProcessInput, &hr)) {
        return hr;
    }
    if (!inputType_ || !outputType_) {
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    // With a limit of 2, a synchronous transform refuses input while two outputs wait and accepts
    // again after one is fetched. The test runs before Encode, so an input that yields several
    // outputs can take the queue past the limit.
    if (async_ ? inputRequests_ == 0 : outputs_.size() >= kSyncOutputLimit) {
        return MF_E_NOTACCEPTING;
    }
    // Starts the codec for callers that never sent MFT_MESSAGE_NOTIFY_BEGIN_STREAMING.
    if (!started_) {
        hr = StartCodec();
        if (FAILED(hr)) {
            return hr;
        }
        started_ = true;
    }
    InputRecord record;
    LONGLONG value = 0;
    if (SUCCEEDED(sample->GetSampleTime(&value))) {
        record.time = value;
    }
    if (SUCCEEDED(sample->GetSampleDuration(&value))) {
        record.duration = value;
    }
    ComPtr<IMFMediaBuffer> buffer;
    // Only the first buffer is recorded, as a copy, so LastInput stays valid after the caller
    // reuses the sample. It is stored before encoding and thus also shows an input that Encode
    // refused.
    if (SUCCEEDED(sample->GetBufferByIndex(0, buffer.Put()))) {
        BYTE* data = nullptr;
        DWORD length = 0;
        buffer->Lock(&data, nullptr, &length);
        record.bytes.assign(data, data + length);
        buffer->Unlock();
    }
    lastInput_ = std::move(record);
    std::vector<ComPtr<IMFSample>> made;
    hr = Encode(sample, &made);
    if (FAILED(hr)) {
        return hr;
    }
    ++inputsTaken_;
    // The request is spent only after Encode succeeds, so a failed input can be sent again on the
    // same request.
    if (async_) {
        --inputRequests_;
    }
    for (ComPtr<IMFSample>& output : made) {
        if (outputDuration_) {
            output->SetSampleDuration(*outputDuration_);
        }
        outputs_.push_back(std::move(output));
        if (!async_) {
            continue;
        }
        // The output is already queued at this point; only its announcement is withheld, and
        // counted for HoldOutputEvents(false) to send later.
        if (holdOutputEvents_) {
            ++heldOutputEvents_;
        } else {
            QueueEvent(METransformHaveOutput);
        }
    }
    // The next request follows the output events, so a client reading events in order hears of
    // this input's outputs before it is asked for more.
    if (async_ && !holdInputRequests_) {
        ++inputRequests_;
        QueueEvent(METransformNeedInput);
    }
    return S_OK;
}

HRESULT TransformBase::HandOut(MFT_OUTPUT_DATA_BUFFER* buffer, ComPtr<IMFSample> output) {
    if (streamFlags_ & (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES)) {
        // The queued sample itself is passed on without copying bytes. `output` is a second
        // reference, so the queue's own can be dropped afterwards by ProcessOutput.
        if (buffer->pSample == nullptr) {
            buffer->pSample = output.Detach();
            return S_OK;
        }
    }
    if (buffer->pSample == nullptr) {
        return E_INVALIDARG;
    }
    ComPtr<IMFMediaBuffer> from;
    ComPtr<IMFMediaBuffer> to;
    HRESULT hr = output->GetBufferByIndex(0, from.Put());
    if (SUCCEEDED(hr)) {
        hr = buffer->pSample->GetBufferByIndex(0, to.Put());
    }
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* source = nullptr;
    DWORD length = 0;
    from->Lock(&source, nullptr, &length);
    BYTE* target = nullptr;
    DWORD capacity = 0;
    to->Lock(&target, &capacity, nullptr);
    // The output stays queued after this failure because ProcessOutput removes it only on success;
    // the caller can retry with a larger buffer.
    if (length > capacity) {
        to->Unlock();
        from->Unlock();
        return MF_E_BUFFERTOOSMALL;
    }
    std::memcpy(target, source, length);
    to->Unlock();
    from->Unlock();
    to->SetCurrentLength(length);
    LONGLONG value = 0;
    if (SUCCEEDED(output->GetSampleTime(&value))) {
        buffer->pSample->SetSampleTime(value);
    }
    if (SUCCEEDED(output->GetSampleDuration(&value))) {
        buffer->pSample->SetSampleDuration(value);
    }
    return output->CopyAllItems(buffer->pSample);
}

HRESULT TransformBase::ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) {
    if (buffers == nullptr || status == nullptr) {
        return E_POINTER;
    }
    if (count != 1) {
        return E_INVALIDARG;
    }
    if (const HRESULT usable = Usable(0); FAILED(usable)) {
        return usable;
    }
    std::lock_guard lock(mutex_);
    *status = 0;
    buffers[0].dwStatus = 0;
    buffers[0].pEvents = nullptr;
    HRESULT hr = S_OK;
    if (TakeScripted(Call::ProcessOutput, &hr)) {
        return hr;
    }
    if (outputs_.empty()) {
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
    }
    // A change is announced only when an output is waiting, and just once: the first call answers
    // MF_E_TRANSFORM_STREAM_CHANGE, later ones MF_E_TRANSFORM_TYPE_NOT_SET until SetOutputType is
    // called. The output stays queued throughout.
    if (streamChangeBitrate_ && !streamChanging_) {
        streamChanging_ = true;
        return MF_E_TRANSFORM_STREAM_CHANGE;
    }
    if (streamChanging_) {
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    hr = HandOut(&buffers[0], outputs_.front());
    if (FAILED(hr)) {
        return hr;
    }
    outputs_.pop_front();
    ++handedOut_;
    return S_OK;
}

HRESULT TransformBase::SetValue(const GUID* api, VARIANT* value) {
    if (api == nullptr || value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    HRESULT result = S_OK;
    // The first entry for this property is used up, so several results scripted for one property
    // are answered in the order they were added.
    for (auto it = setValueScript_.begin(); it != setValueScript_.end(); ++it) {
        if (it->first == *api) {
            result = it->second;
            setValueScript_.erase(it);
            break;
        }
    }
    // Refused values are recorded as well, with their result; Applied skips them when it looks for
    // the value in force.
    codecValues_.push_back({*api, *value, result});
    if (SUCCEEDED(result)) {
        OnCodecValue(*api, *value);
    }
    return result;
}

HRESULT TransformBase::GetEvent(DWORD flags, IMFMediaEvent** event) {
    if (event == nullptr) {
        return E_POINTER;
    }
    std::unique_lock lock(eventMutex_);
    if (events_.empty() && (flags & MF_EVENT_FLAG_NO_WAIT) != 0) {
        return MF_E_NO_EVENTS_AVAILABLE;
    }
    // Only eventMutex_ is involved, and waiting releases it, so another thread can run
    // ProcessInput and queue the awaited event.
    eventCv_.Wait(lock, [&] { return !events_.empty(); });
    const MediaEventType type = events_.front();
    events_.pop_front();
    *event = win::MakeCom<MediaEvent>(type, S_OK).Detach();
    return S_OK;
}

std::optional<VARIANT> TransformBase::Applied(const GUID& api) const {
    // Searching from the newest entry finds the last accepted value. No lock is taken here, so the
    // caller must hold mutex_, as AppliedValue does.
    for (auto it = codecValues_.rbegin(); it != codecValues_.rend(); ++it) {
        if (it->api == api && SUCCEEDED(it->result)) {
            return it->value;
        }
    }
    return std::nullopt;
}

void TransformBase::FailNext(Call call, HRESULT result) {
    std::lock_guard lock(mutex_);
    script_[call] = result;
}

void TransformBase::FailNextSetValue(const GUID& api, HRESULT result) {
    std::lock_guard lock(mutex_);
    setValueScript_.emplace_back(api, result);
}

std::vector<TransformBase::CodecValue> TransformBase::CodecValues() const {
    std::lock_guard lock(mutex_);
    return codecValues_;
}

std::optional<VARIANT> TransformBase::AppliedValue(const GUID& api) const {
    std::lock_guard lock(mutex_);
    return Applied(api);
}

void TransformBase::RequestStreamChange(UINT32 bitrate) {
    std::lock_guard lock(mutex_);
    streamChangeBitrate_ = bitrate;
    // Resetting this makes the next ProcessOutput with a waiting output announce the change, even
    // if an earlier one was still open.
    streamChanging_ = false;
}

void TransformBase::HoldInputRequests(bool hold) {
    std::lock_guard lock(mutex_);
    holdInputRequests_ = hold;
}

void TransformBase::GrantInputRequest() {
    std::lock_guard lock(mutex_);
    // ProcessInput checks this count, not whether the event was read, so both must go up together.
    // The grant works even while requests are held.
    ++inputRequests_;
    QueueEvent(METransformNeedInput);
}

void TransformBase::HoldOutputEvents(bool hold) {
    std::lock_guard lock(mutex_);
    holdOutputEvents_ = hold;
    if (hold) {
        return;
    }
    // One event goes out for each output held back: three withheld outputs give three events.
    for (; heldOutputEvents_ > 0; --heldOutputEvents_) {
        QueueEvent(METransformHaveOutput);
    }
}

void TransformBase::SetOutputDuration(LONGLONG duration) {
    // Applies to outputs made from now on; those already queued keep their duration.
    std::lock_guard lock(mutex_);
    outputDuration_ = duration;
}

size_t TransformBase::WaitingOutputs() const {
    std::lock_guard lock(mutex_);
    return outputs_.size();
}

size_t TransformBase::OutputsHandedOut() const {
    std::lock_guard lock(mutex_);
    return handedOut_;
}

std::optional<TransformBase::InputRecord> TransformBase::LastInput() const {
    std::lock_guard lock(mutex_);
    return lastInput_;
}

size_t TransformBase::InputsTaken() const {
    std::lock_guard lock(mutex_);
    return inputsTaken_;
}

int TransformBase::SetOutputTypeCalls() const {
    std::lock_guard lock(mutex_);
    return setOutputTypeCalls_;
}

std::vector<MFT_MESSAGE_TYPE> TransformBase::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

}  // namespace mf
