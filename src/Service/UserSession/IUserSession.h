// The user session module: the logged-in user and the session's events. This is the part the client foundation
// uses; the session module adds its login chains and queries.
//
// Threads: UI thread only; every event fires there.
#pragma once

#include "Module/HandlerList.h"
#include "Service/UserSession/SessionUserInfo.h"

class HttpContext;

class IUserSession {
public:
    virtual ~IUserSession() = default;

    // The logged-in user's record (empty before the first login).
    virtual const SessionUserInfo& GetUserInfo() = 0;
    // The application server's context for platform requests (the argument is ignored; callers pass 1).
    virtual HttpContext* GetAppContext(int kind) = 0;
    // The platform answered "-4": the user is logged in elsewhere. Fires ForceOfflineEvent.
    virtual void OnForceOffline() = 0;

    // Fired after a login has succeeded and the user's data folder exists.
    HandlerList<void()> LoginEvent;
    HandlerList<void()> LogoutEvent;
    HandlerList<void()> ForceOfflineEvent;
    HandlerList<void()> PlatformConnectedEvent;
    HandlerList<void()> UnusedEvent;  // fired and subscribed by nobody
    HandlerList<void()> KickOutEvent;
    HandlerList<void()> GreenScreenChangedEvent;
};
