// The library's forced-offline listener interface: the IM layer reports that the user was logged in elsewhere.
// Called on one of the library's threads.
#pragma once

namespace NS_VelkanliveSdk {

class TVelkanIMForceOfflineCallBack {
public:
    virtual ~TVelkanIMForceOfflineCallBack() = default;
    virtual void OnForceOffline() = 0;
};

}  // namespace NS_VelkanliveSdk
