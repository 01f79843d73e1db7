// The capture-device filter of a synthetic encoder card (dshow/TestDevices.h, AddEncoderCard): frames arriving on
// "YUV In" leave unchanged on "Virtual Video Out" towards the card's encoder filter, and the vendor's encoder records
// are taken through IKsPropertySet and kept in the card's state, which the encoder filter reads.
//
// Threads: as FilterBase; frames pass on the upstream streaming thread.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "dshow/FilterBase.h"
#include "dshow/IKsPropertySet.h"
#include "dshow/IMediaSample.h"
#include "dshow/TestDevices.h"

namespace dshow {

class SourcePin;

struct test::EncoderCardHandle::State {
    std::mutex mutex;
    std::vector<std::array<uint32_t, 4>> records;
    int framesToLose = 0;
    uint64_t framesReceived = 0;
};

class EncoderCardFilter : public FilterBase, public IKsPropertySet {
public:
    static ComPtr<IBaseFilter> Make(const test::EncoderCardSpec& spec,
                                    std::shared_ptr<test::EncoderCardHandle::State> state);

    explicit EncoderCardFilter(std::shared_ptr<test::EncoderCardHandle::State> state);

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
    HRESULT OnFrame(IMediaSample* sample);

    const std::shared_ptr<test::EncoderCardHandle::State> state_;
    SourcePin* output_ = nullptr;
};

}  // namespace dshow
