// The recording sink of the stand-in's tests.
#include "RecordingSink.h"

#include <chrono>

#include "dshow/SinkPin.h"

namespace dshow::testing {

namespace {
// Implements a filter with one input pin that stores a copy of each sample for tests to inspect.
// The pin calls OnSample on the thread that delivers the sample, while tests call WaitFor, Samples
// and Count on their own, so the list of samples is guarded by a mutex and a condition variable
// signals each arrival.
constexpr GUID kClassRecordingSink = GuidOf("5D1A00FF-3C6F-4B3E-9E52-7A1C00D500FF");
}  // namespace

RecordingSink::RecordingSink(std::function<bool(const AM_MEDIA_TYPE&)> accepts) : FilterBase(kClassRecordingSink, {}) {
    SinkPinSpec spec;
    spec.name = L"In";
    spec.accepts = std::move(accepts);
    spec.receive = [this](IMediaSample* sample) { return OnSample(sample); };
    // AddPin takes over the pin; input_ is only a plain pointer to it.
    input_ = AddPin(std::make_unique<SinkPin>(this, std::move(spec)));
}

ComPtr<RecordingSink> RecordingSink::Make(std::function<bool(const AM_MEDIA_TYPE&)> accepts) {
    return MakeCom<RecordingSink>(std::move(accepts));
}

HRESULT RecordingSink::OnSample(IMediaSample* sample) {
    ReceivedSample copy;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The bytes are copied because the sample's buffer may be reused once it is released.
    copy.data.assign(data, data + sample->GetActualDataLength());
    copy.bufferSize = sample->GetSize();
    // The result is kept so that a test can tell missing times from times of zero.
    copy.timeResult = sample->GetTime(&copy.start, &copy.stop);
    AM_MEDIA_TYPE* type = nullptr;
    if (sample->GetMediaType(&type) == S_OK) {
        copy.newType.emplace(*type);
    }
    DeleteMediaType(type);
    {
        std::lock_guard lock(mutex_);
        samples_.push_back(std::move(copy));
    }
    arrived_.notify_all();
    return S_OK;
}

bool RecordingSink::WaitFor(size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // Returns at once if enough samples are already there, and false if the time runs out first.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return samples_.size() >= count; });
}

std::vector<ReceivedSample> RecordingSink::Samples() {
    std::lock_guard lock(mutex_);
    return samples_;
}

size_t RecordingSink::Count() {
    std::lock_guard lock(mutex_);
    return samples_.size();
}

std::function<bool(const AM_MEDIA_TYPE&)> SubtypeIs(const GUID& subtype) {
    return [subtype](const AM_MEDIA_TYPE& type) { return type.subtype == subtype; };
}

}  // namespace dshow::testing
