// Test helpers of the SDK object: the object over a room engine of the test's own (the fresh engine of
// RoomEngineHarness), with the fields and steps its tests look at made public.
#pragma once

#include "libVKLive/impl/CVKLive.h"
#include "libVKLive_qb/impl/CVKLiveQb.h"

namespace onair_test {

class QbUnderTest : public NS_VelkanliveSdk::CVKLiveQb {
public:
    explicit QbUnderTest(VKLIVE_COMMON::CVKLive* live) : CVKLiveQb(live) {}

    using CVKLiveQb::EngineJoin;
    using CVKLiveQb::joinLivePending;
    using CVKLiveQb::keep;
    using CVKLiveQb::kept;
    using CVKLiveQb::m_bJoinLive;
    using CVKLiveQb::m_bRequestingLianmainew;
    using CVKLiveQb::m_deviceChange;
    using CVKLiveQb::m_lock;
    using CVKLiveQb::m_pInitTask;
    using CVKLiveQb::m_sRoomId;
    using CVKLiveQb::m_sUserId;
    using CVKLiveQb::MakeJoin;
    using CVKLiveQb::Report;
    using CVKLiveQb::vendorSelected;
    using VelkanLiveSDKImpl::m_bizType;
    using VelkanLiveSDKImpl::m_configValue;
    using VelkanLiveSDKImpl::m_env;
    using VelkanLiveSDKImpl::m_listeners;
    using VelkanLiveSDKImpl::sdkState;
};

// The object made without arguments (as fixtures make their SDK object) over the engine named by NextEngine.
class QbOverEngine : public QbUnderTest {
public:
    QbOverEngine() : QbUnderTest(NextEngine()) {}
    static VKLIVE_COMMON::CVKLive*& NextEngine() {
        static VKLIVE_COMMON::CVKLive* engine = nullptr;
        return engine;
    }
};

}  // namespace onair_test
