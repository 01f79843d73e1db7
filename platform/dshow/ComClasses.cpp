// The class table of CoCreateInstance.
#include "ComClasses.h"

#include <mutex>
#include <utility>
#include <vector>

#include "dshow/AudioRenderer.h"
#include "dshow/CaptureGraphBuilder.h"
#include "dshow/DemuxFilter.h"
#include "dshow/FilterGraph.h"
#include "dshow/Guids.h"
#include "dshow/MemAllocator.h"
#include "dshow/SampleGrabber.h"
#include "dshow/SystemDeviceEnum.h"
#include "dshow/TestDevices.h"
#include "dshow/VideoRenderer.h"
#include "win/LibraryUnload.h"

namespace dshow {

namespace {

using Factory = std::function<ComPtr<IUnknown>()>;

// Face selects the base through which the object is turned into IUnknown; a class with several COM
// interfaces has several IUnknown bases, and a direct conversion would be ambiguous.
template <class T, class Face>
Factory Standard() {
    return [] { return ComPtr<IUnknown>(static_cast<Face*>(MakeCom<T>().Get())); };
}

// The class id is captured by value, since the factory outlives the reference passed in. One
// renderer type serves two classes and is told which one it stands for.
Factory Renderer(const CLSID& clsid) {
    return [clsid] { return ComPtr<IUnknown>(static_cast<IBaseFilter*>(MakeCom<AudioRenderer>(clsid).Get())); };
}

std::vector<std::pair<CLSID, Factory>> StandardClasses() {
    return {
        {CLSID_FilterGraph, Standard<FilterGraph, IGraphBuilder>()},
        {CLSID_CaptureGraphBuilder2, Standard<CaptureGraphBuilder, ICaptureGraphBuilder2>()},
        {CLSID_SystemDeviceEnum, Standard<SystemDeviceEnum, ICreateDevEnum>()},
        {CLSID_MemoryAllocator, Standard<MemAllocator, IMemAllocator>()},
        {CLSID_DSoundRender, Renderer(CLSID_DSoundRender)},
        {CLSID_AudioRender, Renderer(CLSID_AudioRender)},
        {CLSID_MPEG2Demultiplexer, Standard<DemuxFilter, IBaseFilter>()},
        {CLSID_SampleGrabber, Standard<SampleGrabber, IBaseFilter>()},
        {CLSID_VideoRenderer, Standard<VideoRenderer, IBaseFilter>()},
    };
}

struct ClassTable {
    std::mutex mutex;
    std::vector<std::pair<CLSID, Factory>> classes = StandardClasses();

    // Returns a copy, so the caller runs the factory without the lock and a concurrent Set or
    // Remove cannot pull it away. An unknown class gives an empty function.
    Factory Find(const CLSID& clsid) {
        std::lock_guard lock(mutex);
        for (const auto& [id, factory] : classes) {
            if (id == clsid) {
                return factory;
            }
        }
        return nullptr;
    }
    // Replacing in place keeps a single entry per class, which Find's first match and later
    // replacements rely on.
    void Set(const CLSID& clsid, Factory factory) {
        std::lock_guard lock(mutex);
        for (auto& [id, existing] : classes) {
            if (id == clsid) {
                existing = std::move(factory);
                return;
            }
        }
        classes.emplace_back(clsid, std::move(factory));
    }
    void Remove(const CLSID& clsid) {
        std::lock_guard lock(mutex);
        std::erase_if(classes, [&](const auto& entry) { return entry.first == clsid; });
    }
};

// Never destroyed at exit, where streaming threads may still use it; freed when the library unloads.
ClassTable& Table() { return win::LibraryObject<ClassTable>(); }

}  // namespace

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // From here on a failure leaves null in the caller's pointer, as it was cleared above.
    if (outer != nullptr) {
        return win::CLASS_E_NOAGGREGATION;
    }
    const Factory factory = Table().Find(clsid);
    if (!factory) {
        return win::REGDB_E_CLASSNOTREG;
    }
    ComPtr<IUnknown> object = factory();
    if (!object) {
        return E_OUTOFMEMORY;
    }
    // QueryInterface takes the caller's own reference. If the interface is lacking, the local
    // pointer holds the last one and the new object is released on return.
    return object->QueryInterface(iid, out);
}

// Drops classes added by SetClass and brings back removed or replaced ones; objects already made
// are not touched.
void RestoreClasses() {
    ClassTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.classes = StandardClasses();
}

namespace test {

void SetClass(const CLSID& clsid, std::function<ComPtr<IUnknown>()> factory) { Table().Set(clsid, std::move(factory)); }

void RemoveClass(const CLSID& clsid) { Table().Remove(clsid); }

}  // namespace test

}  // namespace dshow
