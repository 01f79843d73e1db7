// Keeps one raw-frame handle per open device kind and routes the device manager's requests to it.
#pragma once

#include <memory>

#include "avmanager/AVDeviceEntry.h"
#include "avmanager/avhandle/AVHandleCallback.h"
#include "avmanager/avhandle/tHandle.h"

namespace avmanager {

class IAVHandle {
public:
    virtual ~IAVHandle() = default;
    // Makes and readies the handle of the record's kind; true when it is ready.
    virtual bool addDevice(AVDeviceEntry* device) = 0;
    // Stops and drops the handle of a kind.
    virtual void removeDevice(int kind) = 0;
    // Routes a callback registration to the handle of its device kind; the handle's answer.
    virtual bool addDeviceCallback(const AVHandleCallback& callback) = 0;
    // The handle of a kind, or null; the caller shares it and may keep it past its removal.
    virtual std::shared_ptr<tHandle> getHandle(int kind) = 0;
};

}  // namespace avmanager
