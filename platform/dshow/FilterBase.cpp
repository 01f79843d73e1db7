// The common part of the stand-in's filters.
#include "FilterBase.h"

#include <algorithm>
#include <cstring>

#include "dshow/Guids.h"
#include "dshow/IEnumPins.h"
#include "dshow/IFilterGraph.h"
#include "dshow/IMediaFilter.h"
#include "dshow/IPersist.h"
#include "dshow/ListEnum.h"
#include "dshow/SinkPin.h"
#include "dshow/SourcePin.h"

namespace dshow {

// Gives filters their pin list, state changes and graph membership. Each added pin goes into the
// enumeration order, and source pins also into the list that state changes act on. Leaving the
// stopped state activates the source pins; Run then prepares all of them before it starts any, and
// Stop ends their streaming. The graph pointer and filter name are guarded by a mutex, while the
// state is atomic.
FilterBase::FilterBase(CLSID classId, std::vector<CLSID> pages) : classId_(classId), pages_(std::move(pages)) {}

FilterBase::~FilterBase() {
    // A filter released without Stop may still be streaming, so streaming ends here, before the
    // owned pins are destroyed.
    for (SourcePin* pin : sources_) {
        pin->StopStreaming();
    }
}

// The filter takes ownership; the returned pointer is for wiring and is valid as long as the
// filter lives.
SourcePin* FilterBase::AddPin(std::unique_ptr<SourcePin> pin) {
    SourcePin* raw = pin.get();
    order_.push_back(raw);
    sources_.push_back(raw);
    ownedSources_.push_back(std::move(pin));
    return raw;
}

SinkPin* FilterBase::AddPin(std::unique_ptr<SinkPin> pin) {
    SinkPin* raw = pin.get();
    order_.push_back(raw);
    ownedSinks_.push_back(std::move(pin));
    return raw;
}

void* FilterBase::InterfaceFor(const IID& iid) {
    // IBaseFilter derives from both interfaces, so its pointer answers for them.
    if (iid == IMediaFilter::Iid() || iid == IPersist::Iid()) {
        return static_cast<IBaseFilter*>(this);
    }
    // A filter without pages denies the interface, so a caller learns from QueryInterface that
    // there is nothing to show.
    if (iid == ISpecifyPropertyPages::Iid() && pages_.empty()) {
        return nullptr;
    }
    if (void* found = ComObject::InterfaceFor(iid)) {
        return found;
    }
    // Asked last, so a derived class can add interfaces but not replace the common ones.
    return ExtraInterface(iid);
}

HRESULT FilterBase::GetClassID(CLSID* classId) {
    if (classId == nullptr) {
        return E_POINTER;
    }
    *classId = classId_;
    return S_OK;
}

HRESULT FilterBase::Stop() {
    if (state_.load() == State_Stopped) {
        return S_OK;
    }
    for (SourcePin* pin : sources_) {
        pin->StopStreaming();
    }
    state_.store(State_Stopped);
    return S_OK;
}

HRESULT FilterBase::Pause() {
    // Pins are activated only on leaving the stopped state; a failure returns before the state
    // changes.
    if (state_.load() == State_Stopped) {
        for (SourcePin* pin : sources_) {
            const HRESULT hr = pin->Activate();
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    state_.store(State_Paused);
    return S_OK;
}

HRESULT FilterBase::Run(REFERENCE_TIME) {
    if (state_.load() == State_Running) {
        return S_OK;
    }
    // Checked before Pause, so a refused Run leaves a stopped filter stopped.
    const HRESULT check = CheckRun();
    if (FAILED(check)) {
        return check;
    }
    if (state_.load() == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Preparing every pin first means a failure leaves none started by this call. If the third of
    // three pins fails, the first two are unprepared and the filter stays paused.
    for (auto pin = sources_.begin(); pin != sources_.end(); ++pin) {
        const HRESULT hr = (*pin)->Prepare();
        if (FAILED(hr)) {
            for (auto prepared = sources_.begin(); prepared != pin; ++prepared) {
                (*prepared)->Unprepare();
            }
            return hr;
        }
    }
    for (SourcePin* pin : sources_) {
        pin->StartStreaming();
    }
    state_.store(State_Running);
    return S_OK;
}

// The timeout is ignored, since each state change is complete when its call returns.
HRESULT FilterBase::GetState(DWORD, FILTER_STATE* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = state_.load();
    return S_OK;
}

// The clock is accepted but not kept, so GetSyncSource answers null with S_OK.
HRESULT FilterBase::SetSyncSource(IReferenceClock*) { return S_OK; }

HRESULT FilterBase::GetSyncSource(IReferenceClock** clock) {
    if (clock == nullptr) {
        return E_POINTER;
    }
    *clock = nullptr;
    return S_OK;
}

HRESULT FilterBase::EnumPins(IEnumPins** pins) {
    if (pins == nullptr) {
        return E_POINTER;
    }
    // The enumerator gets its own snapshot: a pin added later shows only in a new enumerator.
    std::vector<ComPtr<IPin>> items;
    for (IPin* pin : order_) {
        items.emplace_back(pin);
    }
    *pins = MakeCom<ListEnum<IEnumPins, IPin>>(std::move(items)).Detach();
    return S_OK;
}

HRESULT FilterBase::FindPin(LPCWSTR id, IPin** pin) {
    if (id == nullptr || pin == nullptr) {
        return E_POINTER;
    }
    *pin = nullptr;
    for (IPin* candidate : order_) {
        PIN_INFO info;
        candidate->QueryPinInfo(&info);
        // QueryPinInfo hands out a counted reference to the filter; without this release each
        // lookup would leak one.
        if (info.pFilter != nullptr) {
            info.pFilter->Release();
        }
        // A pin's name serves as its id. The comparison is case-sensitive, and among equal names
        // the first added wins.
        if (std::wcscmp(info.achName, id) == 0) {
            candidate->AddRef();
            *pin = candidate;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT FilterBase::QueryFilterInfo(FILTER_INFO* info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    CopyName(name_, info->achName, MAX_FILTER_NAME);
    info->pGraph = graph_;
    // The caller receives a counted reference and must release it; the lock keeps JoinFilterGraph
    // from changing the graph meanwhile.
    if (graph_ != nullptr) {
        graph_->AddRef();
    }
    return S_OK;
}

HRESULT FilterBase::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    std::lock_guard lock(mutex_);
    // A null graph means the filter is leaving. No reference is taken, because the graph holds its
    // filters and a counted pointer back would be a cycle.
    graph_ = graph;
    name_ = name != nullptr ? name : L"";
    return S_OK;
}

HRESULT FilterBase::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT FilterBase::GetPages(CAUUID* pages) {
    if (pages == nullptr) {
        return E_POINTER;
    }
    // The count stays zero until the array is filled, so a failed allocation reports no pages. The
    // caller frees the array with CoTaskMemFree.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * pages_.size()));
    if (pages->pElems == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::copy(pages_.begin(), pages_.end(), pages->pElems);
    pages->cElems = static_cast<ULONG>(pages_.size());
    return S_OK;
}

}  // namespace dshow
