// The common part of the stand-in's own filters (synthetic devices, converter, renderers, crossbar): the filter
// state, its pins in order, the graph it joined (not counted, as the system's filters keep it), its name there and
// its property pages. Pause activates the output pins (their allocators are committed), Run gets their devices ready (a
// failure there is Run's result) and starts their streams, Stop ends the streams and returns once no pin delivers any
// more.
//
// Threads: state changes on the graph's thread; pins read the state from their streaming threads.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/ComObject.h"
#include "dshow/IBaseFilter.h"
#include "dshow/ISpecifyPropertyPages.h"
#include "dshow/PinAnswers.h"

namespace dshow {

class SinkPin;
class SourcePin;

class FilterBase : public ComObject<IBaseFilter, ISpecifyPropertyPages> {
public:
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT QueryVendorInfo(LPWSTR* info) override;
    HRESULT GetPages(CAUUID* pages) override;

    FILTER_STATE State() const { return state_.load(); }
    IBaseFilter* AsFilter() { return this; }

protected:
    FilterBase(CLSID classId, std::vector<CLSID> pages);
    ~FilterBase() override;

    // Pins in the order EnumPins lists them.
    SourcePin* AddPin(std::unique_ptr<SourcePin> pin);
    SinkPin* AddPin(std::unique_ptr<SinkPin> pin);
    const std::vector<SourcePin*>& SourcePins() const { return sources_; }

    // The result a Run answers before any stream starts (a device in use).
    virtual HRESULT CheckRun() { return S_OK; }
    // Further interfaces of the filter object (IAMCrossbar), or null.
    virtual void* ExtraInterface(const IID&) { return nullptr; }

    void* InterfaceFor(const IID& iid) override;

private:
    const CLSID classId_;
    const std::vector<CLSID> pages_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    std::mutex mutex_;
    std::wstring name_;
    IFilterGraph* graph_ = nullptr;  // not counted
    std::vector<IPin*> order_;
    std::vector<SourcePin*> sources_;
    std::vector<std::unique_ptr<SourcePin>> ownedSources_;
    std::vector<std::unique_ptr<SinkPin>> ownedSinks_;
};

}  // namespace dshow
