// The client's receiver of the media library's forced log-out: tells the user session.
//
// Threads: any thread (the library's IM threads); the session hops to its own thread.
#pragma once

#include "libVkLiveSdk/VelkanLiveSDK.h"

class IUserSession;

class IMTForceOfflineCallBack : public NS_VelkanliveSdk::TVelkanIMForceOfflineCallBack {
public:
    // `session` (may be null: the notice is then dropped) outlives this object.
    explicit IMTForceOfflineCallBack(IUserSession* session) : session_(session) {}

    void OnForceOffline() override;

private:
    IUserSession* const session_;
};
