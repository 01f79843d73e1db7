// The recorded property frames.
#include "PropertyFrame.h"

#include <mutex>
#include <vector>

#include "dshow/IBaseFilter.h"
#include "dshow/IFilterGraph.h"
#include "dshow/TestDevices.h"
#include "win/LibraryUnload.h"

namespace dshow {

namespace {

// Stands in for the system's property dialog by recording each request instead of showing a
// window. OleCreatePropertyFrame checks its arrays, fills a record and appends it to a list shared
// by the whole library; PropertyFrames reads that list and ForgetPropertyFrames empties it. All
// three take the same mutex around the list.
struct FrameRecords {
    std::mutex mutex;
    std::vector<test::PropertyFrameRecord> frames;
};

// Never destroyed at exit, where streaming threads may still use it; freed when the library unloads.
FrameRecords& Records() { return win::LibraryObject<FrameRecords>(); }

// The name of the target's filter in its graph.
std::wstring TargetName(IUnknown* target) {
    ComPtr<IBaseFilter> filter;
    FILTER_INFO info;
    if (target == nullptr || FAILED(target->QueryInterface(IBaseFilter::Iid(), filter.PutVoid())) ||
        FAILED(filter->QueryFilterInfo(&info))) {
        return {};
    }
    if (info.pGraph != nullptr) {
        // QueryFilterInfo hands out the graph with a reference added, which would leak if not
        // released here.
        info.pGraph->Release();
    }
    return info.achName;
}

}  // namespace

HRESULT OleCreatePropertyFrame(OwnerWindow owner, int, int, LPCWSTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, uint32_t locale, DWORD, void*) {
    // A null array is accepted when its count is 0.
    if ((objectCount > 0 && objects == nullptr) || (pageCount > 0 && pages == nullptr)) {
        return E_POINTER;
    }
    test::PropertyFrameRecord record;
    // Only the first object names the target. The filter is queried before the mutex is taken, so
    // no outside call runs under the lock.
    record.target = objectCount > 0 ? TargetName(objects[0]) : std::wstring();
    record.owner = owner;
    record.caption = caption != nullptr ? caption : L"";
    record.objectCount = objectCount;
    record.pages.assign(pages, pages + pageCount);
    record.locale = locale;
    FrameRecords& records = Records();
    std::lock_guard lock(records.mutex);
    records.frames.push_back(std::move(record));
    return S_OK;
}

void ForgetPropertyFrames() {
    FrameRecords& records = Records();
    std::lock_guard lock(records.mutex);
    records.frames.clear();
}

namespace test {
std::vector<PropertyFrameRecord> PropertyFrames() {
    FrameRecords& records = Records();
    std::lock_guard lock(records.mutex);
    // Returns a copy made under the lock, so later requests don't change what the caller holds.
    return records.frames;
}
}  // namespace test

}  // namespace dshow
