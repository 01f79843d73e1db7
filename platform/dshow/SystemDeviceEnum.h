// The system device enumerator (class CLSID_SystemDeviceEnum): the plugged synthetic devices of a category, in the
// order they were added, as monikers. An empty category answers S_FALSE with no enumerator, as the system's does.
//
// Threads: any thread.
#pragma once

#include "dshow/ComObject.h"
#include "dshow/ICreateDevEnum.h"

namespace dshow {

class SystemDeviceEnum : public ComObject<ICreateDevEnum> {
public:
    HRESULT CreateClassEnumerator(const CLSID& category, IEnumMoniker** devices, DWORD flags) override;
};

}  // namespace dshow
