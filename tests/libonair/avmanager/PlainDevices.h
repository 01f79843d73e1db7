// Test double of the device factory: every open succeeds with a plain record of the request's kind, identifier and
// profile, without a source, and no device is listed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avmanager/AVDeviceEntry.h"
#include "avmanager/IAVDevice.h"

namespace onair_test {

class PlainDevices : public avmanager::IAVDevice {
public:
    void UnInit() override {}
    std::unique_ptr<avmanager::AVDeviceEntry> createDevice(const avmanager::AVDeviceEntry& params,
                                                           config_t* profile) override {
        auto device = std::make_unique<avmanager::AVDeviceEntry>();
        device->kind = params.kind;
        device->identifier = params.identifier;
        device->profile = profile;
        return device;
    }
    void destroyDevice(avmanager::AVDeviceEntry*) override {}
    int enumDevices(int, std::vector<NS_VelkanliveSdk::DeviceInfo>*) override { return 0; }
    int findDevice(const std::string&, NS_VelkanliveSdk::DeviceInfo*) override { return -1; }
    void watchDeviceChange(avmanager::DeviceChangeCallback, void*) override {}
};

}  // namespace onair_test
