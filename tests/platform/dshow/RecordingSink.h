// A sink filter for tests of the DirectShow stand-in: one input pin taking the types a predicate admits, keeping a
// copy of every sample it receives (data, times, a new media type) and waking tests that wait for a count.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "dshow/FilterBase.h"
#include "dshow/IMediaSample.h"
#include "dshow/MediaType.h"

namespace dshow::testing {

struct ReceivedSample {
    std::vector<uint8_t> data;
    long bufferSize = 0;
    HRESULT timeResult = S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    std::optional<MediaType> newType;
};

class RecordingSink : public FilterBase {
public:
    static ComPtr<RecordingSink> Make(std::function<bool(const AM_MEDIA_TYPE&)> accepts);

    IPin* Input() const { return input_; }
    // Waits (real time, at most `timeoutMs`) until `count` samples arrived.
    bool WaitFor(size_t count, int timeoutMs = 10'000);
    std::vector<ReceivedSample> Samples();
    size_t Count();

    explicit RecordingSink(std::function<bool(const AM_MEDIA_TYPE&)> accepts);

private:
    HRESULT OnSample(IMediaSample* sample);

    IPin* input_ = nullptr;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ReceivedSample> samples_;
};

// Admits video or audio types of one subtype.
std::function<bool(const AM_MEDIA_TYPE&)> SubtypeIs(const GUID& subtype);

}  // namespace dshow::testing
