// A test double of the user session module: an empty user record and a recognisable application-server context.
#pragma once

#include "Module/ModuleSingleton.h"
#include "Service/UserSession/IUserSession.h"

class FakeUserSession : public ModuleSingleton<FakeUserSession, IUserSession> {
public:
    const SessionUserInfo& GetUserInfo() override { return info_; }
    HttpContext* GetAppContext(int) override { return AppContext(); }

    // A marker the tests compare with; never used as a context.
    static HttpContext* AppContext() {
        static char marker;
        return reinterpret_cast<HttpContext*>(&marker);
    }

private:
    SessionUserInfo info_;
};
