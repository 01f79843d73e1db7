// The system device enumerator over the synthetic devices.
#include "SystemDeviceEnum.h"

#include "dshow/DeviceMoniker.h"
#include "dshow/DeviceRegistry.h"
#include "dshow/IEnumMoniker.h"
#include "dshow/ListEnum.h"

namespace dshow {

// Wraps each record that DeviceRegistry lists for the category in a moniker and gives the caller
// an enumerator owning that list.
HRESULT SystemDeviceEnum::CreateClassEnumerator(const CLSID& category, IEnumMoniker** devices, DWORD) {
    if (devices == nullptr) {
        return E_POINTER;
    }
    *devices = nullptr;
    std::vector<ComPtr<IMoniker>> monikers;
    for (auto& record : DeviceRegistry::Listed(category)) {
        monikers.push_back(ComPtr<IMoniker>(MakeCom<DeviceMoniker>(record).Get()));
    }
    // The output is already null here, and S_FALSE passes a SUCCEEDED test, so callers must check
    // the pointer too.
    if (monikers.empty()) {
        return S_FALSE;
    }
    *devices = MakeCom<ListEnum<IEnumMoniker, IMoniker>>(std::move(monikers)).Detach();
    return S_OK;
}

}  // namespace dshow
