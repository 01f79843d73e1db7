// The sample grabber filter (class CLSID_SampleGrabber): an in-place filter whose input admits only the type set
// through SetMediaType, whose output offers the input's connected type, and which passes every sample on unchanged,
// on the delivering thread, keeping a copy of the last one while buffering is on. With nothing connected to its
// output the samples end at the grabber.
//
// Not provided: one-shot mode, the sample callback.
//
// Threads: as FilterBase; configuration on the graph's thread; Receive on the upstream streaming thread;
// GetCurrentBuffer from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "dshow/FilterBase.h"
#include "dshow/ISampleGrabber.h"
#include "dshow/MediaType.h"

namespace dshow {

class IMediaSample;
class SinkPin;
class SourcePin;

class SampleGrabber : public FilterBase, public ISampleGrabber {
public:
    SampleGrabber();

    // IUnknown of both faces: the filter's.
    HRESULT QueryInterface(const IID& iid, void** out) override { return FilterBase::QueryInterface(iid, out); }
    ULONG AddRef() override { return FilterBase::AddRef(); }
    ULONG Release() override { return FilterBase::Release(); }

    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT SetBufferSamples(BOOL buffer) override;
    HRESULT GetCurrentBuffer(long* size, long* buffer) override;

protected:
    void* ExtraInterface(const IID& iid) override;

private:
    bool Accepts(const AM_MEDIA_TYPE& type);
    HRESULT OnSample(IMediaSample* sample);

    SinkPin* input_ = nullptr;
    SourcePin* output_ = nullptr;
    std::mutex mutex_;
    std::optional<MediaType> wanted_;
    bool buffering_ = false;
    std::optional<std::vector<BYTE>> last_;
};

}  // namespace dshow
