// The class table of encoder transforms and its test controls.
#include "mf/TransformRegistry.h"

#include "mf/AacTransform.h"
#include "mf/H264Transform.h"
#include "win/LibraryUnload.h"

namespace mf {

namespace {

// The file's own holder, so each library keeps its own table (win/LibraryUnload.h).
struct RegistryHolder {
    TransformRegistry registry;
};

}  // namespace

// The table starts with the standard entries, the same ones Reset puts back, so tests begin from
// an identical state either way.
TransformRegistry::TransformRegistry() : entries_(Standard()) {}

// Never destroyed at exit; freed when the library unloads.
TransformRegistry& TransformRegistry::Get() { return win::LibraryObject<RegistryHolder>().registry; }

std::vector<TransformRegistry::Entry> TransformRegistry::Standard() {
    // The two true values are listFlags and listClassId, and S_OK lets Create go on to the
    // factory. This is the only standard entry; H.264 encoders appear only once a test registers
    // them.
    return {{CLSID_AACMFTEncoder, MFT_CATEGORY_AUDIO_ENCODER, MFAudioFormat_AAC, MFT_ENUM_FLAG_SYNCMFT, true, true,
             S_OK, [] { return ComPtr<TransformBase>(win::MakeCom<AacTransform>()); }}};
}

// Looks the class up under the lock, makes the object without it, then takes the lock again to
// record the result. Failures found during the lookup return before *out is written.
HRESULT TransformRegistry::Create(const CLSID& clsid, ComPtr<TransformBase>* out) {
    // The factory is copied out of the table because Register or Reset on another thread may
    // replace the entry once the lock is released.
    std::function<ComPtr<TransformBase>()> make;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            if (entry.clsid != clsid) {
                continue;
            }
            // A scripted result ends the call before any object is made, so Created shows nothing
            // for it.
            if (entry.createResult != S_OK) {
                return entry.createResult;
            }
            make = entry.make;
        }
    }
    // Still empty when no entry had this class ID.
    if (!make) {
        return win::REGDB_E_CLASSNOTREG;
    }
    *out = make();
    if (!*out) {
        return E_OUTOFMEMORY;
    }
    std::lock_guard lock(mutex_);
    // The record holds its own reference, so a transform outlives its caller's last release until
    // Reset clears the list.
    created_.push_back(*out);
    return S_OK;
}

// Returns copies in table order, so a caller can walk them without the lock. A null outputSubtype
// matches every entry of the category.
std::vector<TransformRegistry::Entry> TransformRegistry::List(const GUID& category, const GUID* outputSubtype) {
    std::lock_guard lock(mutex_);
    std::vector<Entry> listed;
    for (const Entry& entry : entries_) {
        if (entry.category == category && (outputSubtype == nullptr || *outputSubtype == entry.outputSubtype)) {
            listed.push_back(entry);
        }
    }
    return listed;
}

// Reads and clears the scripted failure in one locked step, so one FailNextEnum is handed to one
// caller only.
std::optional<HRESULT> TransformRegistry::TakeEnumFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(enumFailure_, std::nullopt);
}

void TransformRegistry::Register(Entry entry) {
    std::lock_guard lock(mutex_);
    for (Entry& existing : entries_) {
        if (existing.clsid == entry.clsid) {
            // Replacing in place keeps the entry's position in List and keeps class IDs unique in
            // the table.
            existing = std::move(entry);
            return;
        }
    }
    entries_.push_back(std::move(entry));
}

// Drops registered classes, changed create results, a pending enumeration failure and the
// registry's references to the transforms made.
void TransformRegistry::Reset() {
    std::lock_guard lock(mutex_);
    entries_ = Standard();
    created_.clear();
    enumFailure_.reset();
}

// Holds for each later Create of the class until it is changed, replaced or reset; an unregistered
// class ID changes nothing.
void TransformRegistry::SetCreateResult(const CLSID& clsid, HRESULT result) {
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
        if (entry.clsid == clsid) {
            entry.createResult = result;
        }
    }
}

void TransformRegistry::FailNextEnum(HRESULT result) {
    std::lock_guard lock(mutex_);
    enumFailure_ = result;
}

std::vector<ComPtr<TransformBase>> TransformRegistry::Created() {
    std::lock_guard lock(mutex_);
    return created_;
}

namespace test {

void RegisterH264Transform(const H264TransformClass& transform) {
    UINT32 flags = transform.asynchronous ? MFT_ENUM_FLAG_ASYNCMFT : MFT_ENUM_FLAG_SYNCMFT;
    if (transform.hardware) {
        flags |= MFT_ENUM_FLAG_HARDWARE;
    }
    // Copied into locals so that the stored factory captures plain values, not a reference to the
    // caller's struct, which may be gone when Create runs.
    const bool async = transform.asynchronous;
    const DWORD streamFlags = transform.streamFlags;
    TransformRegistry::Get().Register(
        {transform.clsid, MFT_CATEGORY_VIDEO_ENCODER, MFVideoFormat_H264, flags, transform.listFlags,
         transform.listClassId, transform.createResult,
         [async, streamFlags] { return ComPtr<TransformBase>(win::MakeCom<H264Transform>(async, streamFlags)); }});
}

void ResetTransforms() { TransformRegistry::Get().Reset(); }

void SetCreateResult(const CLSID& clsid, HRESULT result) { TransformRegistry::Get().SetCreateResult(clsid, result); }

void FailNextEnum(HRESULT result) { TransformRegistry::Get().FailNextEnum(result); }

std::vector<ComPtr<TransformBase>> CreatedTransforms() { return TransformRegistry::Get().Created(); }

// The list grows at its end, so the last element is the most recently recorded transform; null
// when none was made since the last Reset.
ComPtr<TransformBase> LastTransform() {
    const std::vector<ComPtr<TransformBase>> created = CreatedTransforms();
    return created.empty() ? nullptr : created.back();
}

}  // namespace test

}  // namespace mf
