// Fixture of the session's loopback tests over the scripted media library: the modules, files, manual clock and
// loopback platform server of SessionServerBase, with the scripted library reset around each case.
#pragma once

#include "src/Service/UserSession/SessionServerBase.h"
#include "support/vksdk/ScriptedSdk.h"

namespace sessiontest {

class SessionServerTest : public SessionServerBase {
protected:
    void SetUp() override {
        SessionServerBase::SetUp();
        sdk = NS_VelkanliveSdk::ScriptedSdk::Instance();
        sdk->Reset();
    }
    void TearDown() override {
        SessionServerBase::TearDown();
        sdk->Reset();
    }
    void WaitSdkIdle() override { sdk->WaitIdle(); }

    NS_VelkanliveSdk::ScriptedSdk* sdk = nullptr;
};

}  // namespace sessiontest
