// A Media Foundation transform with one input and one output stream (stream 0).
#pragma once

#include "mf/IMFAttributes.h"
#include "mf/IMFMediaType.h"
#include "mf/IMFSample.h"

namespace mf {

class IMFTransform : public IUnknown {
public:
    static constexpr IID Iid() { return detail::OwnGuid(4, 9); }

    virtual HRESULT GetAttributes(IMFAttributes** attributes) = 0;
    virtual HRESULT GetOutputStreamInfo(DWORD stream, MFT_OUTPUT_STREAM_INFO* info) = 0;
    // MF_E_NO_MORE_TYPES past the last type.
    virtual HRESULT GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) = 0;
    // MF_E_TRANSFORM_TYPE_NOT_SET before one is set.
    virtual HRESULT GetOutputCurrentType(DWORD stream, IMFMediaType** type) = 0;
    // MF_E_INVALIDMEDIATYPE when the transform cannot take the type.
    virtual HRESULT SetInputType(DWORD stream, IMFMediaType* type, DWORD flags) = 0;
    virtual HRESULT SetOutputType(DWORD stream, IMFMediaType* type, DWORD flags) = 0;
    virtual HRESULT GetOutputStatus(DWORD* flags) = 0;
    virtual HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, uintptr_t param) = 0;
    virtual HRESULT ProcessInput(DWORD stream, IMFSample* sample, DWORD flags) = 0;
    virtual HRESULT ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) = 0;
};

}  // namespace mf
