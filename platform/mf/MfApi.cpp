// The Media Foundation functions of the stand-in.
#include "mf/MfApi.h"

#include <cstring>

#include "mf/Activate.h"
#include "mf/MediaType.h"
#include "mf/MemoryBuffer.h"
#include "mf/Sample.h"
#include "mf/TransformRegistry.h"

namespace mf {

namespace {

// Creates the basic media objects and offers helpers for image sizes, row copies, frame times and
// packed attributes, plus creation and listing of transforms. Objects are born in a ComPtr and
// detached into the out parameter, so the caller owns the one reference. Both CoCreateInstance and
// MFTEnumEx draw on the shared TransformRegistry: the first makes a transform at once, the second
// only wraps class ids in activation objects.
template <class Object, class Face>
HRESULT Make(Face** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = win::MakeCom<Object>().Detach();
    return S_OK;
}

}  // namespace

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32) { return Make<Attributes>(attributes); }

HRESULT MFCreateMediaType(IMFMediaType** type) { return Make<MediaType>(type); }

HRESULT MFCreateSample(IMFSample** sample) { return Make<Sample>(sample); }

HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
    if (buffer == nullptr) {
        return E_POINTER;
    }
    *buffer = win::MakeCom<MemoryBuffer>(maxLength).Detach();
    return S_OK;
}

HRESULT MFCalculateImageSize(const GUID& subtype, UINT32 width, UINT32 height, UINT32* size) {
    if (size == nullptr) {
        return E_POINTER;
    }
    *size = 0;
    if (subtype != MFVideoFormat_NV12) {
        return E_INVALIDARG;
    }
    // NV12 rows are rounded up to an even width and the chroma rows to half the height, rounded
    // up. A 5x3 image gives 6 * 3 + 6 * 2 = 30 bytes. Widening before the addition keeps a width
    // of UINT32_MAX from wrapping to 0.
    const uint64_t rowBytes = (uint64_t{width} + 1) & ~uint64_t{1};
    const uint64_t bytes = rowBytes * height + rowBytes * ((uint64_t{height} + 1) / 2);
    if (bytes > UINT32_MAX) {
        return E_INVALIDARG;
    }
    *size = static_cast<UINT32>(bytes);
    return S_OK;
}

HRESULT MFCopyImage(BYTE* destination, int32_t destinationStride, const BYTE* source, int32_t sourceStride,
                    DWORD widthInBytes, DWORD lines) {
    if (destination == nullptr || source == nullptr) {
        return E_POINTER;
    }
    // The strides are signed, so a negative one walks up through memory from the row the pointer
    // starts at. Only widthInBytes bytes of a row are written; padding in the destination keeps
    // its contents.
    for (DWORD row = 0; row < lines; ++row) {
        std::memcpy(destination, source, widthInBytes);
        destination += destinationStride;
        source += sourceStride;
    }
    return S_OK;
}

HRESULT MFFrameRateToAverageTimePerFrame(UINT32 numerator, UINT32 denominator, UINT64* averageTimePerFrame) {
    if (averageTimePerFrame == nullptr) {
        return E_POINTER;
    }
    if (numerator == 0) {
        *averageTimePerFrame = 0;
        return S_OK;
    }
    // Adding half the divisor turns truncation into rounding: 30000/1001 gives 10010015000 / 30000
    // = 333667, where plain division would give 333666.
    const UINT64 units = UINT64{denominator} * kUnitsPerSecond;
    *averageTimePerFrame = (units + numerator / 2) / numerator;
    return S_OK;
}

HRESULT MFSetAttributeSize(IMFAttributes* attributes, const GUID& key, UINT32 width, UINT32 height) {
    if (attributes == nullptr) {
        return E_POINTER;
    }
    return attributes->SetUINT64(key, PackUINT32AsUINT64(width, height));
}

HRESULT MFSetAttributeRatio(IMFAttributes* attributes, const GUID& key, UINT32 numerator, UINT32 denominator) {
    return MFSetAttributeSize(attributes, key, numerator, denominator);
}

HRESULT MFGetAttributeSize(IMFAttributes* attributes, const GUID& key, UINT32* width, UINT32* height) {
    if (attributes == nullptr || width == nullptr || height == nullptr) {
        return E_POINTER;
    }
    UINT64 packed = 0;
    const HRESULT hr = attributes->GetUINT64(key, &packed);
    // On failure the two out values stay untouched, so defaults the caller put there survive a
    // missing key.
    if (SUCCEEDED(hr)) {
        UnpackUINT64AsUINT32(packed, width, height);
    }
    return hr;
}

HRESULT MFGetAttributeRatio(IMFAttributes* attributes, const GUID& key, UINT32* numerator, UINT32* denominator) {
    return MFGetAttributeSize(attributes, key, numerator, denominator);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (outer != nullptr) {
        return win::CLASS_E_NOAGGREGATION;
    }
    ComPtr<TransformBase> transform;
    const HRESULT hr = TransformRegistry::Get().Create(clsid, &transform);
    if (FAILED(hr)) {
        return hr;
    }
    // QueryInterface takes the caller's own reference; the local one is dropped on return, so a
    // refused interface id does not leak the transform.
    return static_cast<IMFTransform*>(transform.Get())->QueryInterface(iid, out);
}

HRESULT MFTEnumEx(const GUID& category, UINT32, const MFT_REGISTER_TYPE_INFO*, const MFT_REGISTER_TYPE_INFO* outputType,
                  IMFActivate*** activates, UINT32* count) {
    if (activates == nullptr || count == nullptr) {
        return E_POINTER;
    }
    *activates = nullptr;
    *count = 0;
    TransformRegistry& registry = TransformRegistry::Get();
    if (const std::optional<HRESULT> failure = registry.TakeEnumFailure()) {
        return *failure;
    }
    const std::vector<TransformRegistry::Entry> listed =
        registry.List(category, outputType != nullptr ? &outputType->guidSubtype : nullptr);
    // No match is a success with a null array and a count of 0, so callers must look at the count
    // as well as the result.
    if (listed.empty()) {
        return S_OK;
    }
    auto* array = static_cast<IMFActivate**>(CoTaskMemAlloc(listed.size() * sizeof(IMFActivate*)));
    if (array == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        ComPtr<Activate> activate = win::MakeCom<Activate>(listed[i].clsid);
        if (listed[i].listFlags) {
            activate->SetUINT32(MF_TRANSFORM_FLAGS_Attribute, listed[i].flags);
        }
        if (listed[i].listClassId) {
            activate->SetGUID(MFT_TRANSFORM_CLSID_Attribute, listed[i].clsid);
        }
        // Detach moves the reference into the raw array slot, which has no destructor to release
        // it; that duty passes to the caller.
        array[i] = activate.Detach();
    }
    *activates = array;
    *count = static_cast<UINT32>(listed.size());
    return S_OK;
}

}  // namespace mf
