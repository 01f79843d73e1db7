// The filter graph manager.
#include "FilterGraph.h"

#include <algorithm>
#include <cwchar>

#include "dshow/IEnumFilters.h"
#include "dshow/IEnumPins.h"
#include "dshow/IFilterGraph.h"
#include "dshow/IPin.h"
#include "dshow/ListEnum.h"

namespace dshow {

namespace {
// Base name for a filter added with a null or empty name. A second such filter becomes "Filter
// 0001".
constexpr wchar_t kUnnamed[] = L"Filter";
}  // namespace

FilterGraph::FilterGraph() = default;

// As the system's graph manager does on its last release: stop, then take out every filter with its connections,
// so that no two connected filters keep each other alive.
FilterGraph::~FilterGraph() {
    // Must come before the loop, because RemoveFilter refuses with VFW_E_NOT_STOPPED while state_
    // is anything but stopped.
    Stop();
    // Iterates over a copy, since each RemoveFilter erases from entries_.
    for (const ComPtr<IBaseFilter>& filter : Filters()) {
        RemoveFilter(filter.Get());
    }
}

void* FilterGraph::InterfaceFor(const IID& iid) {
    // The ComObject base list names IGraphBuilder but not its base IFilterGraph, so that IID is
    // answered here; the others go to the base class.
    if (iid == IFilterGraph::Iid()) {
        return static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this));
    }
    return ComObject::InterfaceFor(iid);
}

// Copies the list under the lock so that callers can call into the filters with mutex_ free. The
// copied pointers also keep each filter alive if it is removed meanwhile.
std::vector<ComPtr<IBaseFilter>> FilterGraph::Filters() const {
    std::lock_guard lock(mutex_);
    std::vector<ComPtr<IBaseFilter>> filters;
    for (const Entry& entry : entries_) {
        filters.push_back(entry.filter);
    }
    return filters;
}

// Reads entries_ without locking, so the caller must hold mutex_; the mutex is not recursive. With
// "Cam" and "Cam 0001" taken, asking for "Cam" tries both and returns "Cam 0002".
std::wstring FilterGraph::UniqueName(const std::wstring& name) const {
    const auto taken = [&](const std::wstring& candidate) {
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == candidate; });
    };
    if (!taken(name)) {
        return name;
    }
    for (int n = 1;; ++n) {
        // Room for the space, up to ten digits of an int and the terminator; %04d is a minimum
        // width, so numbers above 9999 simply grow longer.
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L" %04d", n);
        if (!taken(name + suffix)) {
            return name + suffix;
        }
    }
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (filter == nullptr) {
        return E_POINTER;
    }
    std::wstring unique;
    bool renamed = false;
    {
        std::lock_guard lock(mutex_);
        // A filter can be in the graph only once; adding it again fails and leaves its entry and
        // name untouched.
        for (const Entry& entry : entries_) {
            if (entry.filter.Get() == filter) {
                return E_INVALIDARG;
            }
        }
        const std::wstring asked = name != nullptr && *name != L'\0' ? name : kUnnamed;
        unique = UniqueName(asked);
        renamed = unique != asked;
        // The entry goes in before the filter is told, so its name is already taken while
        // JoinFilterGraph runs. That call is made outside the lock.
        entries_.push_back(Entry{ComPtr<IBaseFilter>(filter), unique});
    }
    const HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
    if (FAILED(hr)) {
        std::lock_guard lock(mutex_);
        // Takes back the entry pushed above. This relies on it still being the last one, which
        // holds as long as the graph's methods are called on one thread at a time.
        entries_.pop_back();
        return hr;
    }
    // VFW_S_DUPLICATE_NAME is a success code: the filter was added, but under a changed name.
    // Callers should test with SUCCEEDED, not compare with S_OK.
    return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
    ComPtr<IBaseFilter> held;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State_Stopped) {
            return VFW_E_NOT_STOPPED;
        }
        auto it =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.filter.Get() == filter; });
        if (it == entries_.end()) {
            return VFW_E_NOT_FOUND;
        }
        // Keeps the filter alive after its entry is erased, as its pins and JoinFilterGraph are
        // still called below without the lock.
        held = it->filter;
        entries_.erase(it);
    }
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(held->EnumPins(pins.Put()))) {
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            // Next hands over a counted reference; adopting it releases the pin at the end of each
            // round.
            auto owned = ComPtr<IPin>::Adopt(pin);
            ComPtr<IPin> peer;
            // Both ends of a connection have to be disconnected, each by its own call. The peer is
            // asked for first because the pin no longer knows it after its own Disconnect.
            if (SUCCEEDED(owned->ConnectedTo(peer.Put())) && peer) {
                peer->Disconnect();
            }
            owned->Disconnect();
        }
    }
    // A null graph tells the filter it has left. Filters keep the graph pointer uncounted, so it
    // must not outlive the membership.
    held->JoinFilterGraph(nullptr, nullptr);
    return S_OK;
}

// The enumerator works on a snapshot of the list; filters added or removed later do not show in
// it.
HRESULT FilterGraph::EnumFilters(IEnumFilters** filters) {
    if (filters == nullptr) {
        return E_POINTER;
    }
    *filters = MakeCom<ListEnum<IEnumFilters, IBaseFilter>>(Filters()).Detach();
    return S_OK;
}

HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
    if (out == nullptr || in == nullptr) {
        return E_POINTER;
    }
    return out->Connect(in, type);
}

HRESULT FilterGraph::Disconnect(IPin* pin) {
    if (pin == nullptr) {
        return E_POINTER;
    }
    return pin->Disconnect();
}

// Two passes: every filter is paused, with its allocators committed, before the first one runs, so
// no source streams into a filter that is not ready. A failure in either pass stops all filters,
// including those not reached yet, and returns the failing filter's result rather than Stop's.
HRESULT FilterGraph::Run() {
    const std::vector<ComPtr<IBaseFilter>> filters = Filters();
    for (const auto& filter : filters) {
        const HRESULT hr = filter->Pause();
        if (FAILED(hr)) {
            Stop();
            return hr;
        }
    }
    for (const auto& filter : filters) {
        const HRESULT hr = filter->Run(0);
        if (FAILED(hr)) {
            Stop();
            return hr;
        }
    }
    // The lock covers only the state change; holding it during the filter calls would block any
    // that call back into the graph.
    std::lock_guard lock(mutex_);
    state_ = State_Running;
    return S_OK;
}

HRESULT FilterGraph::Pause() {
    for (const auto& filter : Filters()) {
        const HRESULT hr = filter->Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    std::lock_guard lock(mutex_);
    state_ = State_Paused;
    return S_OK;
}

HRESULT FilterGraph::Stop() {
    // In the reverse order of adding; every source joins its streaming threads in its Stop.
    std::vector<ComPtr<IBaseFilter>> filters = Filters();
    std::reverse(filters.begin(), filters.end());
    for (const auto& filter : filters) {
        // The result is not looked at, so one failing filter does not keep the rest from being
        // stopped.
        filter->Stop();
    }
    std::lock_guard lock(mutex_);
    state_ = State_Stopped;
    return S_OK;
}

// The timeout is unused: the answer is the state recorded by the last completed Run, Pause or
// Stop.
HRESULT FilterGraph::GetState(long, OAFilterState* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(mutex_);
    *state = state_;
    return S_OK;
}

// Searches in the order of adding and returns the call's own result, even a failure, without
// trying a later filter. The face is looked up anew on every call, so nothing goes stale when a
// renderer is removed.
template <class Face, class Call>
HRESULT FilterGraph::PassToRenderer(const Call& call) const {
    for (const ComPtr<IBaseFilter>& filter : Filters()) {
        ComPtr<Face> face;
        if (SUCCEEDED(filter->QueryInterface(Face::Iid(), face.PutVoid()))) {
            return call(face.Get());
        }
    }
    return E_NOINTERFACE;
}

// Nothing is remembered here: an owner set before a renderer is in the graph answers E_NOINTERFACE
// and has to be set again afterwards.
HRESULT FilterGraph::put_Owner(OAHWND owner) {
    return PassToRenderer<IVideoWindow>([&](IVideoWindow* window) { return window->put_Owner(owner); });
}

HRESULT FilterGraph::get_Owner(OAHWND* owner) {
    return PassToRenderer<IVideoWindow>([&](IVideoWindow* window) { return window->get_Owner(owner); });
}

HRESULT FilterGraph::put_WindowStyle(long style) {
    return PassToRenderer<IVideoWindow>([&](IVideoWindow* window) { return window->put_WindowStyle(style); });
}

HRESULT FilterGraph::get_WindowStyle(long* style) {
    return PassToRenderer<IVideoWindow>([&](IVideoWindow* window) { return window->get_WindowStyle(style); });
}

HRESULT FilterGraph::put_Visible(long visible) {
    return PassToRenderer<IVideoWindow>([&](IVideoWindow* window) { return window->put_Visible(visible); });
}

HRESULT FilterGraph::get_Visible(long* visible) {
    return PassToRenderer<IVideoWindow>([&](IVideoWindow* window) { return window->get_Visible(visible); });
}

HRESULT FilterGraph::SetWindowPosition(long left, long top, long width, long height) {
    return PassToRenderer<IVideoWindow>(
        [&](IVideoWindow* window) { return window->SetWindowPosition(left, top, width, height); });
}

HRESULT FilterGraph::GetWindowPosition(long* left, long* top, long* width, long* height) {
    return PassToRenderer<IVideoWindow>(
        [&](IVideoWindow* window) { return window->GetWindowPosition(left, top, width, height); });
}

HRESULT FilterGraph::GetVideoSize(long* width, long* height) {
    return PassToRenderer<IBasicVideo>([&](IBasicVideo* video) { return video->GetVideoSize(width, height); });
}

}  // namespace dshow
