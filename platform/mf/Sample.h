// A media sample (MFCreateSample): its buffers, time, duration and attributes.
//
// Threads: any thread; kept under the sample's lock.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "mf/AttributeStore.h"
#include "mf/IMFSample.h"
#include "win/ComObject.h"

namespace mf {

class Sample : public win::ComObject<AttributesImpl<IMFSample>> {
public:
    HRESULT AddBuffer(IMFMediaBuffer* buffer) override;
    HRESULT RemoveAllBuffers() override;
    HRESULT GetBufferCount(DWORD* count) override;
    HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override;
    HRESULT GetSampleTime(LONGLONG* time) override;
    HRESULT SetSampleTime(LONGLONG time) override;
    HRESULT GetSampleDuration(LONGLONG* duration) override;
    HRESULT SetSampleDuration(LONGLONG duration) override;

protected:
    void* InterfaceFor(const IID& iid) override;

private:
    std::mutex mutex_;
    std::vector<ComPtr<IMFMediaBuffer>> buffers_;
    std::optional<LONGLONG> time_;
    std::optional<LONGLONG> duration_;
};

}  // namespace mf
