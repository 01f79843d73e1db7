// The names every part of the Media Foundation stand-in shares: the COM basics of win/ under the mf namespace, the
// scalar types and records of the interfaces the encoders call, and Media Foundation's own result codes.
//
// Threads: constants and types only.
#pragma once

#include <cstdint>

#include "win/Com.h"
#include "win/ComPtr.h"
#include "win/HResult.h"
#include "win/IUnknown.h"

namespace mf {

using win::BOOL;
using win::BYTE;
using win::CLSID;
using win::ComPtr;
using win::DWORD;
using win::GUID;
using win::GUID_NULL;
using win::GuidOf;
using win::HRESULT;
using win::IID;
using win::IUnknown;
using win::LONGLONG;
using win::ULONG;

using win::E_FAIL;
using win::E_INVALIDARG;
using win::E_NOINTERFACE;
using win::E_NOTIMPL;
using win::E_OUTOFMEMORY;
using win::E_POINTER;
using win::E_UNEXPECTED;
using win::FAILED;
using win::MakeHResult;
using win::S_FALSE;
using win::S_OK;
using win::SUCCEEDED;

using win::CoTaskMemAlloc;
using win::CoTaskMemFree;

using UINT32 = uint32_t;
using UINT64 = uint64_t;
using UINT8 = uint8_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using MediaEventType = DWORD;

constexpr LONGLONG kUnitsPerSecond = 10'000'000;  // Media Foundation counts time in 100-ns units

// Media Foundation's result codes (facility 0xD).
constexpr HRESULT MF_E_BUFFERTOOSMALL = MakeHResult(0xC00D36B1u);
constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = MakeHResult(0xC00D36B3u);
constexpr HRESULT MF_E_INVALIDMEDIATYPE = MakeHResult(0xC00D36B4u);
constexpr HRESULT MF_E_NOTACCEPTING = MakeHResult(0xC00D36B5u);
constexpr HRESULT MF_E_NO_MORE_TYPES = MakeHResult(0xC00D36B9u);
constexpr HRESULT MF_E_INVALIDTYPE = MakeHResult(0xC00D36BDu);
constexpr HRESULT MF_E_NO_SAMPLE_TIMESTAMP = MakeHResult(0xC00D36C8u);
constexpr HRESULT MF_E_NO_SAMPLE_DURATION = MakeHResult(0xC00D36C9u);
constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = MakeHResult(0xC00D36E6u);
constexpr HRESULT MF_E_NO_EVENTS_AVAILABLE = MakeHResult(0xC00D3E80u);
constexpr HRESULT MF_E_SHUTDOWN = MakeHResult(0xC00D3E85u);
constexpr HRESULT MF_E_TRANSFORM_TYPE_NOT_SET = MakeHResult(0xC00D6D60u);
constexpr HRESULT MF_E_TRANSFORM_STREAM_CHANGE = MakeHResult(0xC00D6D61u);
constexpr HRESULT MF_E_TRANSFORM_NEED_MORE_INPUT = MakeHResult(0xC00D6D72u);
constexpr HRESULT MF_E_TRANSFORM_ASYNC_LOCKED = MakeHResult(0xC00D6D77u);

// Variant types of attribute values (PROPVARIANT) and codec property values (VARIANT).
enum VARENUM : uint16_t {
    VT_EMPTY = 0,
    VT_R8 = 5,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_UI4 = 19,
    VT_UI8 = 21,
    VT_LPWSTR = 31,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
    VT_UI1 = 17,
};

// An attribute value as GetItemByIndex hands it out; PropVariantClear frees what it holds.
struct PROPVARIANT {
    uint16_t vt = VT_EMPTY;
    union {
        UINT32 ulVal;
        UINT64 uhVal;
        double dblVal;
        GUID* puuid;     // task-allocator block
        LPWSTR pwszVal;  // task-allocator block
        struct {
            ULONG cElems;
            UINT8* pElems;  // task-allocator block
        } caub;
        IUnknown* punkVal;  // counted reference
    };
    PROPVARIANT() : uhVal(0) {}
};
HRESULT PropVariantClear(PROPVARIANT* value);

// A codec property value (ICodecAPI::SetValue).
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
struct VARIANT {
    uint16_t vt = VT_EMPTY;
    union {
        UINT32 ulVal;
        UINT64 ullVal;
        VARIANT_BOOL boolVal;
    };
    VARIANT() : ullVal(0) {}
};

// Class contexts of CoCreateInstance.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Transform messages (ProcessMessage).
enum MFT_MESSAGE_TYPE : DWORD {
    MFT_MESSAGE_COMMAND_FLUSH = 0,
    MFT_MESSAGE_COMMAND_DRAIN = 1,
    MFT_MESSAGE_NOTIFY_BEGIN_STREAMING = 0x10000000,
    MFT_MESSAGE_NOTIFY_END_STREAMING = 0x10000001,
    MFT_MESSAGE_NOTIFY_END_OF_STREAM = 0x10000002,
    MFT_MESSAGE_NOTIFY_START_OF_STREAM = 0x10000003,
};

constexpr DWORD MFT_OUTPUT_STATUS_SAMPLE_READY = 0x1;
constexpr DWORD MFT_OUTPUT_STREAM_PROVIDES_SAMPLES = 0x100;
constexpr DWORD MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES = 0x200;

struct MFT_OUTPUT_STREAM_INFO {
    DWORD dwFlags = 0;
    DWORD cbSize = 0;
    DWORD cbAlignment = 0;
};

struct MFT_OUTPUT_DATA_BUFFER {
    DWORD dwStreamID = 0;
    class IMFSample* pSample = nullptr;  // the caller's sample, or a counted one the transform hands out
    DWORD dwStatus = 0;
    IUnknown* pEvents = nullptr;  // a counted event collection the caller releases (this layer hands none)
};

// Event types of an asynchronous transform and the flag of a non-blocking GetEvent.
constexpr MediaEventType METransformNeedInput = 601;
constexpr MediaEventType METransformHaveOutput = 602;
constexpr DWORD MF_EVENT_FLAG_NO_WAIT = 0x1;

// Transform flags of MFTEnumEx and of MF_TRANSFORM_FLAGS_Attribute.
constexpr UINT32 MFT_ENUM_FLAG_SYNCMFT = 0x1;
constexpr UINT32 MFT_ENUM_FLAG_ASYNCMFT = 0x2;
constexpr UINT32 MFT_ENUM_FLAG_HARDWARE = 0x4;
constexpr UINT32 MFT_ENUM_FLAG_LOCALMFT = 0x10;
constexpr UINT32 MFT_ENUM_FLAG_TRANSCODE_ONLY = 0x20;
constexpr UINT32 MFT_ENUM_FLAG_SORTANDFILTER = 0x40;

struct MFT_REGISTER_TYPE_INFO {
    GUID guidMajorType;
    GUID guidSubtype;
};

// Values of attributes the encoders set.
constexpr UINT32 MFVideoInterlace_Progressive = 2;
enum eAVEncH264VProfile : UINT32 {
    eAVEncH264VProfile_Base = 66,
    eAVEncH264VProfile_Main = 77,
    eAVEncH264VProfile_High = 100,
};
enum eAVEncCommonRateControlMode : UINT32 {
    eAVEncCommonRateControlMode_CBR = 0,
    eAVEncCommonRateControlMode_PeakConstrainedVBR = 1,
    eAVEncCommonRateControlMode_UnconstrainedVBR = 2,
    eAVEncCommonRateControlMode_Quality = 3,
};

// Sizes and ratios kept in one UINT64 attribute: the first value in the high 32 bits, the second in the low.
constexpr UINT64 PackUINT32AsUINT64(UINT32 high, UINT32 low) { return (UINT64{high} << 32) | low; }
constexpr void UnpackUINT64AsUINT32(UINT64 value, UINT32* high, UINT32* low) {
    *high = static_cast<UINT32>(value >> 32);
    *low = static_cast<UINT32>(value);
}

}  // namespace mf
