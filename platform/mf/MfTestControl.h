// Test controls of the Media Foundation stand-in: which encoder transforms exist, how they are listed and created,
// and the transforms made so far (each one's own controls are on mf::TransformBase).
//
// Threads: any thread; the class table is kept under one lock.
#pragma once

#include <vector>

#include "mf/MfBase.h"
#include "mf/TransformBase.h"

namespace mf::test {

// An H.264 encoder transform over x264 (NV12 in, Annex B out) under class id `clsid`.
struct H264TransformClass {
    CLSID clsid;
    bool asynchronous = false;
    bool hardware = true;
    DWORD streamFlags = 0;        // MFT_OUTPUT_STREAM_PROVIDES_SAMPLES and the like
    HRESULT createResult = S_OK;  // what CoCreateInstance answers (a transform is made only on S_OK)
    bool listFlags = true;        // the activation object carries MF_TRANSFORM_FLAGS_Attribute
    bool listClassId = true;      // the activation object carries MFT_TRANSFORM_CLSID_Attribute
};

// Adds (or replaces) an H.264 encoder transform; it is listed after those registered before it.
void RegisterH264Transform(const H264TransformClass& transform);
// Back to the start: the AAC encoder transform only, created normally; the record of made transforms cleared.
void ResetTransforms();
// What CoCreateInstance of `clsid` answers from now on (S_OK makes the transform).
void SetCreateResult(const CLSID& clsid, HRESULT result);
// The next MFTEnumEx answers `result` and lists nothing.
void FailNextEnum(HRESULT result);
// The transforms CoCreateInstance made since the last reset, oldest first.
std::vector<ComPtr<TransformBase>> CreatedTransforms();
// The last of them, or null.
ComPtr<TransformBase> LastTransform();

}  // namespace mf::test
