// The SDK object the client program receives, and the library's exported way to it.
#include "libVKLive_qb/impl/CVKLiveQb.h"

#include "util/OnairLog.h"

namespace NS_VelkanliveSdk {

VelkanLiveSDK* VelkanLiveSDK::getInstance() {
    static CVKLiveQb instance;
    static const bool marked = (VelkanLiveSDKImpl::SetProcessObject(&instance), true);
    (void)marked;
    return &instance;
}

CVKLiveQb::~CVKLiveQb() { stopJoinWorker(true); }

int CVKLiveQb::Release() {
    ONAIR_LOGI("CVKLiveQb::Release()");
    return VelkanLiveSDKImpl::Release();
}

}  // namespace NS_VelkanliveSdk
