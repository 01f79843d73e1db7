// A test double of the user session module: an empty user record, a real application-server context (loaded from
// the settings a test gives) and a record of forced-offline calls.
#pragma once

#include "Service/UserSession/QBAppContext.h"
#include "src/Service/Doubles/UserSessionStub.h"

class FakeUserSession : public UserSessionStub<FakeUserSession> {
public:
    const SessionUserInfo& GetUserInfo() override { return info_; }
    HttpContext* GetAppContext(int) override { return AppContext(); }
    void OnForceOffline() override {
        ++forceOfflineCount_;
        ForceOfflineEvent.Fire();
    }

    // The one application-server context of the double (lives as long as the process).
    static QBAppContext* AppContext() {
        static QBAppContext* context = new QBAppContext;
        return context;
    }
    int ForceOfflineCount() const { return forceOfflineCount_; }

private:
    SessionUserInfo info_;
    int forceOfflineCount_ = 0;
};
