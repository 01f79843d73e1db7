// The layer's class table of encoder transforms: the AAC encoder and the H.264 encoders tests register, how each is
// listed and what creating it answers, and the record of the transforms made.
//
// Threads: any thread; kept under one lock. A transform is made on the calling thread.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "mf/MfTestControl.h"
#include "mf/TransformBase.h"

namespace mf {

class TransformRegistry {
public:
    struct Entry {
        CLSID clsid;
        GUID category;
        GUID outputSubtype;
        UINT32 flags;  // MFT_ENUM_FLAG_* of the transform
        bool listFlags;
        bool listClassId;
        HRESULT createResult;
        std::function<ComPtr<TransformBase>()> make;
    };

    static TransformRegistry& Get();

    HRESULT Create(const CLSID& clsid, ComPtr<TransformBase>* out);
    std::vector<Entry> List(const GUID& category, const GUID* outputSubtype);
    std::optional<HRESULT> TakeEnumFailure();

    void Register(Entry entry);
    void Reset();
    void SetCreateResult(const CLSID& clsid, HRESULT result);
    void FailNextEnum(HRESULT result);
    std::vector<ComPtr<TransformBase>> Created();

    TransformRegistry();  // use Get()

private:
    static std::vector<Entry> Standard();

    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<ComPtr<TransformBase>> created_;
    std::optional<HRESULT> enumFailure_;
};

}  // namespace mf
