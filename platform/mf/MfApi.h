// Stands in for the Media Foundation functions the encoders call: making attribute stores, media types, samples and
// memory buffers, the image and frame-time helpers, the size and ratio attributes, CoCreateInstance of the encoder
// transforms and their enumeration (MFTEnumEx). The transforms are the layer's AAC encoder (always there) and the
// H.264 encoders tests register (mf/MfTestControl.h).
//
// Not provided: MFStartup/MFShutdown (nothing to start), other media-buffer kinds (2-D, DXGI), other image formats
// than NV12, input-type matching in MFTEnumEx, transforms of other categories.
//
// Threads: every function is safe from any thread.
#pragma once

#include "mf/IMFActivate.h"
#include "mf/IMFMediaType.h"
#include "mf/IMFSample.h"

namespace mf {

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize);
HRESULT MFCreateMediaType(IMFMediaType** type);
HRESULT MFCreateSample(IMFSample** sample);
HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer);

// Bytes of one image: NV12 only (a full luma plane and a half-height plane of interleaved chroma); E_INVALIDARG for
// other subtypes.
HRESULT MFCalculateImageSize(const GUID& subtype, UINT32 width, UINT32 height, UINT32* size);
// Copies `lines` rows of `widthInBytes` bytes from rows `sourceStride` apart to rows `destinationStride` apart.
HRESULT MFCopyImage(BYTE* destination, int32_t destinationStride, const BYTE* source, int32_t sourceStride,
                    DWORD widthInBytes, DWORD lines);
// The duration of one frame at numerator/denominator frames per second in 100-ns units, rounded to the nearest
// (30/1 gives 333333); 0 for a zero numerator.
HRESULT MFFrameRateToAverageTimePerFrame(UINT32 numerator, UINT32 denominator, UINT64* averageTimePerFrame);

// Two 32-bit values kept in one UINT64 attribute, the first in the high half.
HRESULT MFSetAttributeSize(IMFAttributes* attributes, const GUID& key, UINT32 width, UINT32 height);
HRESULT MFSetAttributeRatio(IMFAttributes* attributes, const GUID& key, UINT32 numerator, UINT32 denominator);
HRESULT MFGetAttributeSize(IMFAttributes* attributes, const GUID& key, UINT32* width, UINT32* height);
HRESULT MFGetAttributeRatio(IMFAttributes* attributes, const GUID& key, UINT32* numerator, UINT32* denominator);

// Makes the transform of class `clsid` and answers its interface `iid`: REGDB_E_CLASSNOTREG for an unknown class,
// CLASS_E_NOAGGREGATION with an outer object, the result a test set for the class (mf/MfTestControl.h).
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** out);

// Lists the registered transforms of `category` whose output subtype matches `outputType` (any when null), in the
// order they were registered, as activation objects carrying MF_TRANSFORM_FLAGS_Attribute and
// MFT_TRANSFORM_CLSID_Attribute. The array comes from the task allocator; the caller releases each object and frees
// it. `flags` and `inputType` are taken and not used for choosing.
HRESULT MFTEnumEx(const GUID& category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* inputType,
                  const MFT_REGISTER_TYPE_INFO* outputType, IMFActivate*** activates, UINT32* count);

}  // namespace mf
