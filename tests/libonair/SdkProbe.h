// Test helper: the SDK object with the fields and steps its tests look at made public.
#pragma once

#include <string>
#include <vector>

#include "libVKLive_qb/impl/CVKLiveQb.h"

namespace onair_test {

class SdkProbe : public NS_VelkanliveSdk::CVKLiveQb {
public:
    using VelkanLiveSDKImpl::m_bizType;
    using VelkanLiveSDKImpl::m_configValue;
    using VelkanLiveSDKImpl::m_downFlag;
    using VelkanLiveSDKImpl::m_env;
    using VelkanLiveSDKImpl::m_exceptionLog;
    using VelkanLiveSDKImpl::m_listeners;
    using VelkanLiveSDKImpl::m_liveMsgLock;
    using VelkanLiveSDKImpl::m_liveMsgQuit;
    using VelkanLiveSDKImpl::m_liveMsgSignal;
    using VelkanLiveSDKImpl::m_logFile;
    using VelkanLiveSDKImpl::m_logUploader;
    using VelkanLiveSDKImpl::m_micLinkNumber;
    using VelkanLiveSDKImpl::m_pullVolume;
    using VelkanLiveSDKImpl::m_pushHeight;
    using VelkanLiveSDKImpl::m_pushWidth;
    using VelkanLiveSDKImpl::m_rcValue;
    using VelkanLiveSDKImpl::m_scheduleLock;
    using VelkanLiveSDKImpl::m_statusSchedule;
    using VelkanLiveSDKImpl::sdkState;
    using VelkanLiveSDKImpl::stopping;

    struct DeviceNotice {
        std::string id;
        int type;
        int state;
    };
    std::vector<DeviceNotice> notices;

protected:
    void OnDeviceChange(const char* deviceId, int type, int state) override {
        notices.push_back({deviceId != nullptr ? deviceId : "", type, state});
    }
};

}  // namespace onair_test
