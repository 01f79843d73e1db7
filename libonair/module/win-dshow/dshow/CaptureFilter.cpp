// The library's sink filter.
#include "CaptureFilter.h"

namespace DShow {

namespace {
constexpr wchar_t kFilterName[] = L"Capture Filter";
}  // namespace

CaptureFilter::CaptureFilter(const CapturePinInfo& info) : SinglePinFilter(kFilterName) {
    SetPin(new CapturePin(this, info));
}

}  // namespace DShow
