// The filter of a synthetic hardware encoder behind a transport-stream card (dshow/TestDevices.h, AddTsEncoder): it
// passes the card's transport stream through unchanged, with its times, and takes the vendor's mode property through
// IKsPropertySet (recorded; refused when scripted).
//
// Threads: as FilterBase; samples pass on the upstream streaming thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "dshow/FilterBase.h"
#include "dshow/IKsPropertySet.h"
#include "dshow/IMediaSample.h"
#include "dshow/TestDevices.h"

namespace dshow {

class SourcePin;

struct test::TsEncoderHandle::State {
    std::mutex mutex;
    std::vector<uint32_t> modes;
    bool refuse = false;
};

class TsEncoderFilter : public FilterBase, public IKsPropertySet {
public:
    static ComPtr<IBaseFilter> Make(const test::TsEncoderSpec& spec,
                                    std::shared_ptr<test::TsEncoderHandle::State> state);

    explicit TsEncoderFilter(std::shared_ptr<test::TsEncoderHandle::State> state);

    HRESULT QueryInterface(const IID& iid, void** out) override { return FilterBase::QueryInterface(iid, out); }
    ULONG AddRef() override { return FilterBase::AddRef(); }
    ULONG Release() override { return FilterBase::Release(); }

    HRESULT Set(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize) override;
    HRESULT Get(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize,
                DWORD* returned) override;
    HRESULT QuerySupported(const GUID& set, DWORD id, DWORD* support) override;

protected:
    void* ExtraInterface(const IID& iid) override;

private:
    HRESULT OnSample(IMediaSample* sample);

    const std::shared_ptr<test::TsEncoderHandle::State> state_;
    SourcePin* output_ = nullptr;
};

}  // namespace dshow
