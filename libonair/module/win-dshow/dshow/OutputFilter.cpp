// The library's source filter.
#include "OutputFilter.h"

namespace DShow {

using namespace dshow;

namespace {
constexpr wchar_t kFilterName[] = L"Output Filter";
}  // namespace

OutputFilter::OutputFilter(const OutputPinInfo& info) : SinglePinFilter(kFilterName) {
    SetPin(new OutputPin(this, info));
}

// The flush makes the downstream pin discard data it still holds, and EndFlush must follow so that
// it accepts samples again. With no pin connected, only the state changes.
HRESULT OutputFilter::Stop() {
    if (State() != State_Stopped) {
        ComPtr<IPin> downstream;
        if (SUCCEEDED(Pin()->ConnectedTo(downstream.Put())) && downstream) {
            downstream->BeginFlush();
            downstream->EndFlush();
        }
    }
    SetState(State_Stopped);
    return S_OK;
}

}  // namespace DShow
