// A media sample: buffers in order, a time and a duration (100-ns units) and attributes of its own.
#pragma once

#include "mf/IMFAttributes.h"
#include "mf/IMFMediaBuffer.h"

namespace mf {

class IMFSample : public IMFAttributes {
public:
    static constexpr IID Iid() { return detail::OwnGuid(4, 4); }

    virtual HRESULT AddBuffer(IMFMediaBuffer* buffer) = 0;
    virtual HRESULT RemoveAllBuffers() = 0;
    virtual HRESULT GetBufferCount(DWORD* count) = 0;
    // E_INVALIDARG past the last buffer.
    virtual HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;
    // MF_E_NO_SAMPLE_TIMESTAMP and MF_E_NO_SAMPLE_DURATION while unset.
    virtual HRESULT GetSampleTime(LONGLONG* time) = 0;
    virtual HRESULT SetSampleTime(LONGLONG time) = 0;
    virtual HRESULT GetSampleDuration(LONGLONG* duration) = 0;
    virtual HRESULT SetSampleDuration(LONGLONG duration) = 0;
};

}  // namespace mf
