// The filter graph manager (class CLSID_FilterGraph): the filters of a graph with their names, direct connections,
// and the media control that runs and stops them all. Run pauses every filter (allocators committed) and then runs
// them; a filter whose Run fails (a device in use) makes the graph stop again and answer that failure. Stop returns
// once every streaming thread of the graph has stopped delivering. Removing a filter disconnects its pins. The video
// window and basic video faces pass each call to the first filter of the graph that has the face (a video renderer),
// and answer E_NOINTERFACE while none has. The last release stops the graph and removes every filter.
//
// Not provided: intelligent connection (IGraphBuilder::Connect, Render), clocks, events, seeking.
//
// Threads: the graph's methods on one thread at a time (the application's); filters stream on their own threads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "dshow/ComObject.h"
#include "dshow/IBaseFilter.h"
#include "dshow/IBasicVideo.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"
#include "dshow/IVideoWindow.h"

namespace dshow {

class FilterGraph : public ComObject<IGraphBuilder, IMediaControl, IVideoWindow, IBasicVideo> {
public:
    FilterGraph();
    ~FilterGraph() override;

    // IFilterGraph
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** filters) override;
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect(IPin* pin) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(long timeoutMs, OAFilterState* state) override;

    // IVideoWindow
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* owner) override;
    HRESULT put_WindowStyle(long style) override;
    HRESULT get_WindowStyle(long* style) override;
    HRESULT put_Visible(long visible) override;
    HRESULT get_Visible(long* visible) override;
    HRESULT SetWindowPosition(long left, long top, long width, long height) override;
    HRESULT GetWindowPosition(long* left, long* top, long* width, long* height) override;

    // IBasicVideo
    HRESULT GetVideoSize(long* width, long* height) override;

protected:
    void* InterfaceFor(const IID& iid) override;

private:
    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::wstring name;
    };
    std::vector<ComPtr<IBaseFilter>> Filters() const;
    std::wstring UniqueName(const std::wstring& name) const;
    // Runs `call` on the face of the first filter that has it; E_NOINTERFACE when none has.
    template <class Face, class Call>
    HRESULT PassToRenderer(const Call& call) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    FILTER_STATE state_ = State_Stopped;
};

}  // namespace dshow
