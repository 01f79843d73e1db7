// What the library's two filters share (CaptureFilter.h, OutputFilter.h): one pin, a misc-flags object, the state
// (stopped, paused, running; no transition does work unless the filter adds it to Stop), a counted reference to the
// graph it joined, and the COM answers: IUnknown, IPersist, IMediaFilter and IBaseFilter give the filter,
// IAMFilterMiscFlags the misc-flags object; class id, FindPin and vendor information are not implemented.
//
// Threads: the graph's thread; the state is also read by the pin on streaming threads.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "SingleItemEnums.h"
#include "dshow/IAMFilterMiscFlags.h"
#include "dshow/IBaseFilter.h"
#include "dshow/IFilterGraph.h"
#include "dshow/IPersist.h"
#include "dshow/PinAnswers.h"

namespace DShow {

template <class PinT, class MiscT>
class SinglePinFilter : public dshow::IBaseFilter {
public:
    SinglePinFilter(const SinglePinFilter&) = delete;
    SinglePinFilter& operator=(const SinglePinFilter&) = delete;

    dshow::HRESULT QueryInterface(const dshow::IID& iid, void** out) override {
        if (out == nullptr) {
            return dshow::E_POINTER;
        }
        if (iid == dshow::IUnknown::Iid() || iid == dshow::IPersist::Iid() || iid == dshow::IMediaFilter::Iid() ||
            iid == dshow::IBaseFilter::Iid()) {
            *out = static_cast<dshow::IBaseFilter*>(this);
            AddRef();
            return dshow::S_OK;
        }
        if (iid == dshow::IAMFilterMiscFlags::Iid()) {
            *out = static_cast<dshow::IAMFilterMiscFlags*>(miscFlags_.Get());
            miscFlags_->AddRef();
            return dshow::S_OK;
        }
        *out = nullptr;
        return dshow::E_NOINTERFACE;
    }
    dshow::ULONG AddRef() override { return count_.fetch_add(1) + 1; }
    dshow::ULONG Release() override {
        const dshow::ULONG left = count_.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    dshow::HRESULT GetClassID(dshow::CLSID*) override { return dshow::E_NOTIMPL; }
    dshow::HRESULT Stop() override {
        state_.store(dshow::State_Stopped);
        return dshow::S_OK;
    }
    dshow::HRESULT Pause() override {
        state_.store(dshow::State_Paused);
        return dshow::S_OK;
    }
    dshow::HRESULT Run(dshow::REFERENCE_TIME) override {
        state_.store(dshow::State_Running);
        return dshow::S_OK;
    }
    dshow::HRESULT GetState(dshow::DWORD, dshow::FILTER_STATE* state) override {
        if (state == nullptr) {
            return dshow::E_POINTER;
        }
        *state = state_.load();
        return dshow::S_OK;
    }
    dshow::HRESULT SetSyncSource(dshow::IReferenceClock*) override { return dshow::S_OK; }
    dshow::HRESULT GetSyncSource(dshow::IReferenceClock** clock) override {
        if (clock != nullptr) {
            *clock = nullptr;
        }
        return dshow::S_OK;
    }
    dshow::HRESULT EnumPins(dshow::IEnumPins** pins) override {
        if (pins == nullptr) {
            return dshow::E_POINTER;
        }
        *pins = SingleItemEnum<dshow::IEnumPins, dshow::IPin, SinglePinFilter>::Make(this);
        return *pins != nullptr ? dshow::S_OK : dshow::E_OUTOFMEMORY;
    }
    dshow::HRESULT FindPin(dshow::LPCWSTR, dshow::IPin**) override { return dshow::E_NOTIMPL; }
    dshow::HRESULT QueryFilterInfo(dshow::FILTER_INFO* info) override {
        if (info == nullptr) {
            return dshow::E_POINTER;
        }
        dshow::CopyName(name_, info->achName, dshow::MAX_FILTER_NAME);
        std::lock_guard lock(mutex_);
        graph_.CopyTo(&info->pGraph);
        return dshow::S_OK;
    }
    // Keeps a counted reference to the graph (releasing the previous one); the name is ignored.
    dshow::HRESULT JoinFilterGraph(dshow::IFilterGraph* graph, dshow::LPCWSTR) override {
        dshow::ComPtr<dshow::IFilterGraph> previous;
        std::lock_guard lock(mutex_);
        previous = std::move(graph_);
        graph_ = dshow::ComPtr<dshow::IFilterGraph>(graph);
        return dshow::S_OK;
    }
    dshow::HRESULT QueryVendorInfo(dshow::LPWSTR*) override { return dshow::E_NOTIMPL; }

    dshow::FILTER_STATE State() const { return state_.load(); }
    PinT* Pin() const { return pin_.Get(); }

protected:
    explicit SinglePinFilter(const wchar_t* name) : name_(name), miscFlags_(new MiscT) {}
    virtual ~SinglePinFilter() = default;

    // Takes the first counted reference to the filter's pin (made in the derived constructor).
    void SetPin(PinT* pin) { pin_ = dshow::ComPtr<PinT>(pin); }
    void SetState(dshow::FILTER_STATE state) { state_.store(state); }

private:
    std::atomic<dshow::ULONG> count_{0};
    std::atomic<dshow::FILTER_STATE> state_{dshow::State_Stopped};
    const std::wstring name_;
    std::mutex mutex_;
    dshow::ComPtr<dshow::IFilterGraph> graph_;
    dshow::ComPtr<PinT> pin_;
    dshow::ComPtr<MiscT> miscFlags_;
};

}  // namespace DShow
