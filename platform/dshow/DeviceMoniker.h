// One listed device (IMoniker): binds to its property bag ("FriendlyName", "DevicePath") and to a new filter of the
// device. A device that a test made unreadable or unbindable fails the bind with E_FAIL, as does an unplugged one.
//
// Threads: any thread.
#pragma once

#include <memory>

#include "dshow/ComObject.h"
#include "dshow/IMoniker.h"

namespace dshow {

class DeviceRecord;

class DeviceMoniker : public ComObject<IMoniker> {
public:
    explicit DeviceMoniker(std::shared_ptr<DeviceRecord> record);

    HRESULT BindToObject(void* bindContext, IMoniker* left, const IID& iid, void** out) override;
    HRESULT BindToStorage(void* bindContext, IMoniker* left, const IID& iid, void** out) override;

private:
    const std::shared_ptr<DeviceRecord> record_;
};

}  // namespace dshow
